#include "text/effecttext.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "geometry/shape.h"
#include "model/binstream.h"
#include "text/font.h"
#include "text/paragraph.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {
std::unique_ptr<kepObj> MakeEffectClipObject(std::unique_ptr<kepMovieClip> clip);
}  // namespace

std::unique_ptr<kepObj> MakeGlyphClipObject(kepGlyphPiece& piece) {
    auto clip = std::make_unique<kepMCObj>(kepObjShapeClip);
    clip->SetShapes(std::move(piece.shapes));
    clip->bounds = piece.bounds;
    return clip;
}

kepShape* GetGlyphClipShape(const kepObj* clip) {
    const auto* c = dynamic_cast<const kepMCObj*>(clip);
    return c ? c->GetFirstShape() : nullptr;
}

kepEffectSource MakeEffectSource(kepText& text) {
    kepEffectSource source;
    source.trans = text.textTrans.get();
    source.effectDirty = text.effectDirty != 0;

    const size_t count = text.glyphRecords.size();
    std::vector<int32_t> advances;
    if (!text.paragraphs.empty()) {
        std::vector<std::vector<kepEffectCharacter>> lines;
        for (const auto& p : text.paragraphs) {
            std::vector<kepEffectCharacter>& line = lines.emplace_back();
            for (const auto& run : p->runs)
                for (int32_t i = 0; i < run->GetLength(); ++i)
                    line.push_back(kepEffectCharacter{run->text[size_t(i)], run->GetCharWidth(i)});
        }
        advances = CollectGlyphAdvances(lines, count);
    }

    // A text drawn in its runs' colours does so while its fill is a plain colour; a gradient or
    // picture fill, or no fill, paints it as usual.
    const bool runColours = text.DrawsRunColours() && text.fillStyle && text.fillStyle->type == kepFillSolid;
    source.glyphs.reserve(count);
    // Each outline's bounds, measured once however often its glyph comes.
    std::unordered_map<const kepShape*, RECT> outlineBounds;
    for (size_t i = 0; i < count; ++i) {
        const kepTextGlyphRecord& r = *text.glyphRecords[i];
        kepEffectSourceGlyph g;
        g.code = r.code;
        if (runColours) g.colour = r.color;
        g.layout.x = r.x;
        g.layout.y = r.y;
        g.layout.height = r.height;
        if (r.font) {
            if (const kepGlyphEntry* entry = r.font->GetGlyph(r.code); entry && entry->shape) {
                g.outline = entry->shape.get();
                const auto [at, fresh] = outlineBounds.try_emplace(g.outline);
                if (fresh) entry->shape->GetBounds(at->second, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
                g.layout.outline = at->second;
            }
        }
        if (!advances.empty()) {
            g.layout.advance = advances[i];
        } else if (r.font) {
            g.layout.advance = int32_t(int64_t(r.font->GetAdvance(r.code)) * r.height / 1024);
        }
        source.glyphs.push_back(g);
    }
    return source;
}

namespace {

// The builder of a text's glyphs: its fill, or its runs' colours, and its outline.
void SetUpBuilder(CTextEffect& builder, const kepText& text) {
    builder.shareEqualGlyphs = true;
    builder.SetFillStyle(text.fillStyle.get());
    if (text.lineStyle)
        builder.SetLineStyle(text.lineStyle->width, text.lineStyle->color);
    else
        builder.SetLineStyle(0, kepColor(0, 0, 0, 255));
}

// An edit text with a border shows its box: white inside, a black hairline of one pixel around,
// under the glyphs. Null for any other text.
std::unique_ptr<kepObj> MakeBorderClip(const kepText& text) {
    if (text.textType != kepTextEdit || !text.editInfo.HasFlag(kEditBorder)) return nullptr;
    const RECT& box = text.layoutRect;
    if (!(box.right > box.left && box.bottom > box.top)) return nullptr;
    kepGlyphPiece frame;
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 255, 255, 255);
    shape->MakeRect(box, std::move(fill), std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    frame.shapes.push_back(std::move(shape));
    frame.bounds = box;
    return MakeGlyphClipObject(frame);
}

bool DrawsRunColoursNow(const kepText& text) {
    return text.DrawsRunColours() && text.fillStyle && text.fillStyle->type == kepFillSolid;
}

// A glyph's matrix without an effect: the outline's em square to the record's height, at its place.
kepMatrix PlainGlyphMatrix(const kepTextGlyphRecord& r) {
    const float em = float(double(r.height) * 0.0009765625);
    return kepMatrix(em, em, 0.0f, 0.0f, r.x, r.y).Concat(kepMatrix());
}

// The look of a record's glyph, made on first use; null when the record draws nothing (a space,
// or no outline for its code).
const kepTextGlyphLook* LookOf(kepTextGlyphs& glyphs, const CTextEffect& builder, const kepTextGlyphRecord& r,
                               bool runColours) {
    if (r.code == 0x20 || r.font == nullptr) return nullptr;
    const kepColor& c = r.color;
    const uint64_t colour = runColours ? (uint64_t(1) << 32 | uint64_t(c.red) << 24 | uint64_t(c.green) << 16 |
                                          uint64_t(c.blue) << 8 | c.alpha)
                                       : 0;
    const auto [at, fresh] =
        glyphs.looks.try_emplace(std::make_tuple(static_cast<const void*>(r.font), r.font->GetUniqueId(), r.code, colour));
    kepTextGlyphLook& look = at->second;
    if (fresh) {
        const kepGlyphEntry* entry = r.font->GetGlyph(r.code);
        if (entry != nullptr && entry->shape) {
            kepGlyphPiece piece;
            piece.shapes = builder.MakeFittedGlyphShapes(entry->shape.get(), piece.bounds, runColours ? &c : nullptr,
                                                         &glyphs.budget);
            if (!piece.shapes.empty()) {
                look.bounds = piece.bounds;
                look.clip = std::shared_ptr<kepObj>(MakeGlyphClipObject(piece));
                look.hitBox = kepCharacter::GetObjectHitBox(look.clip.get());
            }
        }
    }
    return look.clip ? &look : nullptr;
}

constexpr RECT kEveryPoint{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// A symbol of one layer whose first frame holds the given keys' objects at their matrices, and
// the key that places it.
void PlaceGroup(kepTextGlyphGroup& group, std::unique_ptr<kepMovieClip> clip) {
    group.clip = MakeEffectClipObject(std::move(clip));
    group.key = std::make_unique<kepCharacterKey>();
    group.key->SetObject(group.clip.get());
}

}  // namespace

namespace {

// The group of records [first, end): its hit box, ink and whether every glyph has a hit box.
kepTextGlyphGroup MakeRecordGroup(const kepText& text, kepTextGlyphs& glyphs, const CTextEffect& builder,
                                  bool runColours, size_t first, size_t end) {
    kepTextGlyphGroup group;
    group.first = first;
    group.end = end;
    bool any = false;
    for (size_t i = first; i < end; ++i) {
        const kepTextGlyphRecord& r = *text.glyphRecords[i];
        // A glyph of no height is placed flat: it draws nothing and nothing hits it.
        if (r.height == 0) continue;
        const kepTextGlyphLook* look = LookOf(glyphs, builder, r, runColours);
        if (look == nullptr) continue;
        const kepMatrix m = PlainGlyphMatrix(r);
        UniteBounds(group.ink, m.TransformRect(look->bounds), group.hasInk);
        if (!look->hitBox) {
            group.wholeHitBoxes = false;
            group.box = kEveryPoint;
            any = true;
        } else if (!(group.box == kEveryPoint)) {
            UniteBounds(group.box, MapHitBox(m, *look->hitBox), any);
        }
    }
    return group;
}

// Groups of at most kGroupSize records over [first, end), appended to out.
void AppendRecordGroups(const kepText& text, kepTextGlyphs& glyphs, const CTextEffect& builder, bool runColours,
                        size_t first, size_t end, std::vector<kepTextGlyphGroup>& out) {
    for (size_t at = first; at < end; at += kepTextGlyphs::kGroupSize)
        out.push_back(MakeRecordGroup(text, glyphs, builder, runColours, at, std::min(end, at + kepTextGlyphs::kGroupSize)));
}

// The group of an edit text's border (none for any other text).
std::optional<kepTextGlyphGroup> MakeBorderGroup(const kepText& text) {
    std::unique_ptr<kepObj> border = MakeBorderClip(text);
    if (!border) return std::nullopt;
    kepTextGlyphGroup group;
    group.border = true;
    const std::optional<RECT> hit = kepCharacter::GetObjectHitBox(border.get());
    group.box = hit ? *hit : kEveryPoint;
    group.wholeHitBoxes = hit.has_value();
    UniteBounds(group.ink, text.layoutRect, group.hasInk);
    auto clip = std::make_unique<kepMovieClip>();
    kepLayer* layer = clip->AddLayer(std::make_unique<kepLayer>("", 1));
    if (!layer->clips.empty()) layer->clips.front()->AddInstance(border.get(), kepMatrix(), kepCxform(), 0, nullptr);
    group.borderClip = std::move(border);
    PlaceGroup(group, std::move(clip));
    return group;
}

// What the groups hold together: whether the glyphs' bounds hold an area, and whether every
// glyph has a hit box.
void SumUpGroups(kepTextGlyphs& glyphs) {
    RECT ink{};
    bool anyInk = false;
    glyphs.wholeHitBoxes = true;
    for (const kepTextGlyphGroup& g : glyphs.groups) {
        if (g.hasInk) UniteBounds(ink, g.ink, anyInk);
        if (!g.wholeHitBoxes) glyphs.wholeHitBoxes = false;
    }
    glyphs.holdsArea = anyInk && ink.left < ink.right && ink.top < ink.bottom;
}

}  // namespace

bool GroupTextGlyphs(kepText& text, kepTextGlyphs& out) {
    if (text.textTrans) return false;
    CTextEffect builder(nullptr, nullptr, true);
    SetUpBuilder(builder, text);
    const bool runColours = DrawsRunColoursNow(text);
    const size_t n = text.glyphRecords.size();
    out.recordCount = n;
    out.groups.reserve(n / kepTextGlyphs::kGroupSize + 2);
    if (std::optional<kepTextGlyphGroup> border = MakeBorderGroup(text)) out.groups.push_back(std::move(*border));
    AppendRecordGroups(text, out, builder, runColours, 0, n, out.groups);
    SumUpGroups(out);
    return true;
}

void RegroupTextGlyphs(kepText& text, kepTextGlyphs& glyphs, const std::vector<kepTextSplice>& splices) {
    CTextEffect builder(nullptr, nullptr, true);
    SetUpBuilder(builder, text);
    const bool runColours = DrawsRunColoursNow(text);
    const size_t n = text.glyphRecords.size();
    // The groups that hold no replaced record, moved to where their records are now. A splice lies
    // before a group when it ends at or before the group's first record (an insertion at the
    // group's start comes before it), after it when it starts at or after the group's end.
    std::vector<kepTextGlyphGroup> kept;
    kept.reserve(glyphs.groups.size() + 2);
    size_t s = 0;
    int64_t shift = 0;
    for (kepTextGlyphGroup& group : glyphs.groups) {
        if (group.border) continue;  // made anew: the box follows the layout rectangle
        while (s < splices.size() && splices[s].before + splices[s].removed <= group.first) {
            shift += int64_t(splices[s].added) - int64_t(splices[s].removed);
            ++s;
        }
        if (s < splices.size() && splices[s].before < group.end) continue;  // holds replaced records
        group.first = size_t(int64_t(group.first) + shift);
        group.end = size_t(int64_t(group.end) + shift);
        kept.push_back(std::move(group));
    }
    // The old groups' keys leave their looks' users newest first, as the destructor does.
    while (!glyphs.groups.empty()) glyphs.groups.pop_back();
    std::vector<kepTextGlyphGroup> groups;
    groups.reserve(kept.size() + 8);
    if (std::optional<kepTextGlyphGroup> border = MakeBorderGroup(text)) groups.push_back(std::move(*border));
    size_t at = 0;
    for (kepTextGlyphGroup& group : kept) {
        if (group.first > at) AppendRecordGroups(text, glyphs, builder, runColours, at, group.first, groups);
        at = group.end;
        groups.push_back(std::move(group));
    }
    if (at < n) AppendRecordGroups(text, glyphs, builder, runColours, at, n, groups);
    glyphs.groups = std::move(groups);
    glyphs.recordCount = n;
    SumUpGroups(glyphs);
}

void BuildTextGlyphGroup(kepText& text, kepTextGlyphs& glyphs, size_t g) {
    if (g >= glyphs.groups.size()) return;
    kepTextGlyphGroup& group = glyphs.groups[g];
    if (group.key || group.border) return;
    CTextEffect builder(nullptr, nullptr, true);
    SetUpBuilder(builder, text);
    const bool runColours = DrawsRunColoursNow(text);
    auto clip = std::make_unique<kepMovieClip>();
    kepLayer* layer = clip->AddLayer(std::make_unique<kepLayer>("", 1));
    if (!layer->clips.empty()) {
        kepFrameClip* frame = layer->clips.front().get();
        const size_t end = std::min(group.end, text.glyphRecords.size());
        for (size_t i = group.first; i < end; ++i) {
            const kepTextGlyphRecord& r = *text.glyphRecords[i];
            if (const kepTextGlyphLook* look = LookOf(glyphs, builder, r, runColours))
                frame->AddInstance(look->clip.get(), PlainGlyphMatrix(r), kepCxform(), 0, nullptr);
        }
    }
    PlaceGroup(group, std::move(clip));
}

void BuildTextEffectClipFor(kepText& text, const kepMatrix& matrix, const kepCxform& cxform,
                            std::vector<kepPlacement>& out) {
    CTextEffect builder(nullptr, nullptr, true);
    SetUpBuilder(builder, text);
    builder.matrix = matrix;
    builder.cxform = cxform;

    if (std::unique_ptr<kepObj> border = MakeBorderClip(text)) {
        kepPlacement p;
        p.matrix = matrix;
        p.cxform = cxform;
        p.target = std::move(border);
        out.push_back(std::move(p));
    }

    kepEffectSource source = MakeEffectSource(text);
    kepEffectBuild build = builder.BuildCharacters(source);
    text.effectDirty = source.effectDirty ? 1 : 0;
    if (build.recomputed) {
        text.effectRect = build.effectBounds;
        text.bounds = build.effectBounds;
    }
    // Glyphs that look alike place one clip.
    std::vector<std::shared_ptr<kepObj>> clips(build.pieces.size());
    out.reserve(out.size() + build.pieces.size());
    for (size_t i = 0; i < build.pieces.size(); ++i) {
        kepGlyphPiece& piece = build.pieces[i];
        kepPlacement p;
        p.matrix = piece.matrix;
        p.cxform = piece.cxform;
        p.depth = piece.depth;
        const bool shared = piece.sameAs >= 0 && size_t(piece.sameAs) < i && clips[size_t(piece.sameAs)];
        clips[i] = shared ? clips[size_t(piece.sameAs)] : std::shared_ptr<kepObj>(MakeGlyphClipObject(piece));
        p.target = clips[i];
        out.push_back(std::move(p));
    }
}

namespace {

void DestroyTrans(kepTextTrans* trans) { delete trans; }

kepTextTransPtr CloneTrans(const kepTextTrans& trans) { return kepTextTransPtr(trans.Clone().release()); }

void WriteTrans(const kepTextTrans& trans, oBinStream& out) { trans.Write(out); }

kepTextTransPtr ReadTrans(iBinStream& in) {
    auto trans = std::make_unique<kepTextTrans>();
    trans->Read(in);
    return kepTextTransPtr(trans.release());
}

}  // namespace

namespace {

// A text's effect clip: a symbol holding the clip of its placed glyphs.
std::unique_ptr<kepObj> MakeEffectClipObject(std::unique_ptr<kepMovieClip> clip) {
    auto object = std::make_unique<kepMCObj>(kepObjSymbol);
    object->SetMovieClip(std::move(clip));
    return object;
}

}  // namespace

void InstallTextEffectHooks() {
    TextEffectHooks hooks = GetTextEffectHooks();
    hooks.buildClip = &BuildTextEffectClipFor;
    hooks.makeClipObject = &MakeEffectClipObject;
    hooks.groupGlyphs = &GroupTextGlyphs;
    hooks.buildGlyphGroup = &BuildTextGlyphGroup;
    hooks.regroupGlyphs = &RegroupTextGlyphs;
    hooks.destroyTrans = &DestroyTrans;
    hooks.cloneTrans = &CloneTrans;
    hooks.writeTrans = &WriteTrans;
    hooks.readTrans = &ReadTrans;
    SetTextEffectHooks(hooks);
}
