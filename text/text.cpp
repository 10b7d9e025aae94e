#include "text/text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/library.h"
#include "model/objfactory.h"
#include "text/effecttext.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {
kepFont* AsFont(kepObj* obj) { return dynamic_cast<kepFont*>(obj); }
bool IsSameFace(const kepFont* font, const std::u16string& face, bool bold, bool italic) {
    return font->IsSameFace(face, bold, italic);
}
std::unique_ptr<kepObj> CreateFont(const std::u16string& face, bool bold, bool italic) {
    return std::make_unique<kepFont>(face, bold, italic);
}
std::unique_ptr<kepObj> CreateDefaultFont() { return std::make_unique<kepFont>(); }
std::unique_ptr<kepObj> CreateText() { return std::make_unique<kepText>(); }

// The index of the text's effect clip: the clip's keys and their hit boxes, when the clip has the
// form its builder gives it (one layer, one frame clip of keys from frame 0, nothing in the other
// states a clip's hit test looks at) and every glyph has a hit box; unusable otherwise.
std::unique_ptr<kepTextHitIndex> MakeHitIndex(const kepObj* clipObject) {
    auto index = std::make_unique<kepTextHitIndex>();
    const auto* clip = dynamic_cast<const kepMCObj*>(clipObject);
    kepMovieClip* movie = clip != nullptr ? clip->GetMovieClip() : nullptr;
    if (movie == nullptr || movie->layers.size() != 1) return index;
    kepFrameClip* frame = movie->layers.front()->GetFrameClip(0);
    if (frame == nullptr || frame->start != 0 || frame->GetShape() != nullptr) return index;
    for (uint16_t other : {uint16_t(3), uint16_t(1), uint16_t(2)}) {
        kepCharacterList list;
        movie->CollectCharacters(list, kepFrameRange{other, 1, other, true});
        if (!list.empty()) return index;
    }
    // Glyphs that look alike share one clip object: its box is taken once.
    std::unordered_map<kepObj*, std::optional<RECT>> own;
    index->glyphs.reserve(frame->keys.size());
    index->boxes.reserve(frame->keys.size());
    for (const auto& key : frame->keys) {
        // The key's character: the key with its matrix (kepCharacterKey::GetKeyCharacter).
        kepObj* object = key->GetObject();
        RECT box{};
        if (object != nullptr) {
            const auto [at, fresh] = own.try_emplace(object);
            if (fresh) at->second = kepCharacter::GetObjectHitBox(object);
            if (!at->second) return index;
            box = MapHitBox(key->matrix, *at->second);
        }
        index->glyphs.push_back(key.get());
        index->boxes.push_back(box);
    }
    const std::vector<kepCharacterKey*>& glyphs = index->glyphs;
    index->holdsArea =
        HitCharactersHoldArea(glyphs.size(), [&glyphs](size_t i) { return glyphs[i]->GetKeyCharacter(); });
    index->usable = true;
    return index;
}

// Where a hit point lies in the text's twips, and how far the tests of the glyphs may see it
// elsewhere: the composed matrices truncate their translations to whole screen twips and round in
// float. Nothing where that cannot be bounded (the full test then answers).
struct LocalHit {
    double x = 0, y = 0, room = 0;
};
std::optional<LocalHit> LocalHitOf(const THitPoint& combined) {
    kepMatrix inverse;
    if (!combined.matrix.Invert(inverse)) return std::nullopt;
    POINT q;
    combined.GetLocalPoint(q);
    const double px = double(combined.point.x) * 20.0, py = double(combined.point.y) * 20.0;
    constexpr double kSaturated = 1073741824.0;
    if (std::fabs(px) >= kSaturated || std::fabs(py) >= kSaturated || std::fabs(double(q.x)) >= kSaturated ||
        std::fabs(double(q.y)) >= kSaturated)
        return std::nullopt;
    const double spread = std::max(std::fabs(double(inverse.ScaleX)) + std::fabs(double(inverse.RotateSkew1)),
                                   std::fabs(double(inverse.RotateSkew0)) + std::fabs(double(inverse.ScaleY)));
    const double size = spread * (std::fabs(px) + std::fabs(py)) + std::fabs(double(inverse.TranslateX)) +
                        std::fabs(double(inverse.TranslateY)) + std::fabs(double(q.x)) + std::fabs(double(q.y));
    return LocalHit{double(q.x), double(q.y), 8.0 + 8.0 * spread + size * 1e-4};
}

bool Holds(const RECT& b, const LocalHit& at) {
    return !(at.x < b.left - at.room || at.x > b.right + at.room || at.y < b.top - at.room || at.y > b.bottom + at.room);
}

// Whether a glyph of the index whose hit box holds the point is hit.
bool HitIndexedGlyphs(const kepTextHitIndex& index, const THitPoint& combined, const LocalHit& at) {
    for (size_t i = index.boxes.size(); i-- > 0;)
        if (Holds(index.boxes[i], at) && index.glyphs[i]->GetKeyCharacter()->HitTest(combined)) return true;
    return false;
}

// The answer of the display character's hit test, taken from the glyphs whose hit boxes hold the
// point; nothing when the index cannot answer (the full test then does).
std::optional<bool> HitGlyphs(kepText& text, const kepCharacter& shown, const THitPoint& hit) {
    // As kepCharacter::HitTest of the display character and its clip.
    const THitPoint combined(hit.point, shown.matrix.Concat(hit.matrix));
    const auto* clip = dynamic_cast<const kepMCObj*>(text.effectKey ? text.effectKey->GetObject() : nullptr);
    if (clip == nullptr || clip != text.effectClip.get()) return std::nullopt;
    if (!(clip->IsKindOf(kepObjSymbol) || clip->GetType() == kepObjButton || clip->GetType() == kepObjShapeClip))
        return std::nullopt;
    const std::optional<LocalHit> at = LocalHitOf(combined);
    if (!at) return std::nullopt;
    kepVisitGuard guard(clip);
    if (!guard.entered()) return std::nullopt;
    if (!text.hitIndex) text.hitIndex = MakeHitIndex(text.effectClip.get());
    const kepTextHitIndex& index = *text.hitIndex;
    if (!index.usable) return std::nullopt;
    // The first state whose glyphs hold an area is the one tested; the others are empty.
    if (!index.holdsArea) return false;
    return HitIndexedGlyphs(index, combined, *at);
}

// The same answer from the text's groups of glyphs: only the groups whose boxes hold the point are
// built and tested. Nothing when the text has no groups or one cannot answer.
std::optional<bool> HitGlyphGroups(kepText& text, const THitPoint& combined) {
    kepTextGlyphs* glyphs = text.GetGlyphGroups();
    if (glyphs == nullptr || !glyphs->wholeHitBoxes) return std::nullopt;
    const std::optional<LocalHit> at = LocalHitOf(combined);
    if (!at) return std::nullopt;
    if (!glyphs->holdsArea) return false;
    for (size_t g = glyphs->groups.size(); g-- > 0;) {
        kepTextGlyphGroup& group = glyphs->groups[g];
        const RECT& b = group.box;
        if (!(b.left < b.right && b.top < b.bottom) || !Holds(b, *at)) continue;
        if (!group.key) BuildTextGlyphGroup(text, *glyphs, g);
        if (!group.clip) continue;
        if (!group.hitIndex) group.hitIndex = MakeHitIndex(group.clip.get());
        if (!group.hitIndex->usable) return std::nullopt;
        if (HitIndexedGlyphs(*group.hitIndex, combined, *at)) return true;
    }
    return false;
}

// A placed text is hit where its display character (the clip of its drawn glyphs) is. Only the
// glyphs near the point are tested, as a text may hold many thousands: of a text drawn without an
// effect only the groups of glyphs near it are even built.
bool HitText(kepObj* object, const THitPoint& hit) {
    auto* text = dynamic_cast<kepText*>(object);
    if (!text) return false;
    if (const std::optional<bool> answer = HitGlyphGroups(*text, hit)) return *answer;
    kepCharacterList shown;
    text->AppendDisplayCharacter(shown);
    if (const std::optional<bool> answer = HitGlyphs(*text, *shown[0], hit)) return *answer;
    return shown.HitTest(hit) != nullptr;
}
}  // namespace

void RegisterTextTypes() {
    RegisterObjectType(kepObjFont, &CreateDefaultFont);
    RegisterObjectType(kepObjText, &CreateText);
    kepLibrary::s_fontHooks = kepFontHooks{&AsFont, &IsSameFace, &CreateFont};
    InstallTextEffectHooks();
    kepCharacter::s_objectHitTest = &HitText;
}
