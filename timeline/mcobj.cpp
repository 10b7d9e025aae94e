/*
 * Implements the library objects that wrap a movie clip: shape clips, buttons, symbols and groups.
 * The clip is built from shapes, from a document stream in its current or older layouts, or from a
 * button tag, and its owner is set to the object holding it. Bounds queries first ask the thread's
 * walk meter for a kept answer, then enter a visit guard so that clips containing themselves come
 * to an end. An answer is kept only if nothing was cut while it was taken. Old shape lists pass
 * through the object's own style and record members, which serve as working storage.
 */
#include "timeline/mcobj.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "geometry/morphshape.h"
#include "model/binstream.h"
#include "model/layernames.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "swf/swfrecords.h"
#include "swf/tagcodes.h"
#include "timeline/legacymorph.h"
#include "timeline/walkmeter.h"

namespace {

// The clip objects each thread is visiting (bounds, hit tests), innermost last.
thread_local std::vector<const kepObj*> t_visiting;

// Distinct depths a button tag may use: real buttons use a handful; more is damaged data (each
// depth is a layer of four frame clips).
constexpr size_t kMaxButtonLayers = 4096;

// Deeper nesting than this is treated as a cycle too: the answer is empty, not a stack overflow.
constexpr size_t kMaxVisitDepth = 256;

// A rectangle with no width or no height is empty, so a straight horizontal line counts as empty
// as well.
bool IsEmptyRect(const RECT& r) { return r.left == r.right || r.top == r.bottom; }

// What a meter keeps of a clip besides its bounds in each mode (kepWalkMeter::FindKept): the box of
// its layers (GetBounds).
constexpr int32_t kKeptLayersBox = 6;

bool IsTranslation(const kepMatrix& m) {
    return m.ScaleX == 1.0f && m.ScaleY == 1.0f && m.RotateSkew0 == 0.0f && m.RotateSkew1 == 0.0f;
}

// Adds in 64 bits and clamps, so a box near the limit stops there instead of wrapping to the other
// side: 2147483000 moved by 1000 gives 2147483647.
int32_t Moved(int32_t v, int32_t by) { return int32_t(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX)); }

}  // namespace

// One character with area settles the answer. Otherwise the flat boxes are united and the union is
// tested, so thin characters can still count together when they span both directions.
bool HitCharactersHoldArea(size_t count, const std::function<const kepCharacter*(size_t)>& at) {
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    RECT total{};
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        RECT r{};
        at(i)->GetBounds(r, spec);
        if (r.left < r.right && r.top < r.bottom) return true;
        UniteBounds(total, r, any);
    }
    return any && !IsEmptyRect(total);
}

// Entry is refused when the object is already being visited on this thread or the nesting has
// reached 256. Callers must test entered() and give an empty answer when it is false.
kepVisitGuard::kepVisitGuard(const kepObj* obj) : m_obj(obj) {
    m_entered = t_visiting.size() < kMaxVisitDepth &&
                std::find(t_visiting.begin(), t_visiting.end(), obj) == t_visiting.end();
    if (m_entered) {
        t_visiting.push_back(obj);
    } else if (kepWalkMeter* meter = CurrentWalkMeter()) {
        meter->NoteCut();  // the answer lacks what the clip holds: not one to keep
    }
}

kepVisitGuard::~kepVisitGuard() {
    // Guards are local variables and end in reverse order, so the last entry is this guard's own.
    // One that was refused pushed nothing and must pop nothing.
    if (m_entered && !t_visiting.empty()) t_visiting.pop_back();
}

kepMCObj::kepMCObj(uint32_t type) : kepObj(type) { NewClip(); }

// Leaves the clip without layers, because Read replaces it; the other constructors supply a first
// layer.
kepMCObj::kepMCObj(uint32_t type, ForReading) : kepObj(type), m_clip(std::make_unique<kepMovieClip>()) {
    m_clip->owner = this;
}

kepMCObj::kepMCObj(std::unique_ptr<kepShape> shape) : kepObj(kepObjShapeClip) {
    NewClip();
    // The clip already exists at this point, so a null shape still gives a usable object with one
    // empty frame.
    if (!shape) return;
    kepTransformSpec spec;
    spec.mode = BoundsMode::OwnWithStrokes;
    // Measured before the shape is moved into the clip.
    shape->GetBounds(bounds, spec);
    kepFrameClip* clip = m_clip->layers[0]->GetFrameClip(0);
    if (clip) clip->SetShape(std::move(shape));
}

kepMCObj::~kepMCObj() = default;

// A new clip gets one layer of one frame, which callers rely on when they take the first layer and
// its first clip without a check.
void kepMCObj::NewClip() {
    m_clip = std::make_unique<kepMovieClip>();
    m_clip->owner = this;
    std::string name;
    m_clip->NewLayerName(name);
    m_clip->AddLayer(std::make_unique<kepLayer>(name, 1));
}

// The clip keeps ownership of the shape. Null means there is no layer, no clip at frame 0, or no
// shape in it.
kepShape* kepMCObj::GetFirstShape() const {
    if (!m_clip || m_clip->layers.empty()) return nullptr;
    const kepFrameClip* c = m_clip->layers[0]->GetFrameClip(0);
    return c ? c->GetShape() : nullptr;
}

// Button actions and loose shape data belong to the old content and are dropped with it. A null
// clip is replaced by a fresh default one, so the object is not left without a clip.
void kepMCObj::SetMovieClip(std::unique_ptr<kepMovieClip> clip) {
    buttonActions.reset();
    ClearShapeData();
    defineButton2 = 0;
    if (!clip) {
        NewClip();
    } else {
        m_clip = std::move(clip);
        m_clip->owner = this;
    }
    RECT r{};
    // Called for its side effect of storing the new box in bounds; the local result is not used.
    GetBounds(&r);
}

// Turns the object into a shape clip with one layer per shape, added from the last shape to the
// first. The number in the layer name also advances over null shapes: if the middle one of three
// is null, the layers are named Layer 1 and Layer 3.
void kepMCObj::SetShapes(std::vector<std::unique_ptr<kepShape>> shapes) {
    buttonActions.reset();
    m_clip.reset();
    ClearShapeData();
    bounds = RECT{};
    m_type = kepObjShapeClip;
    defineButton2 = 0;
    m_clip = std::make_unique<kepMovieClip>();
    m_clip->owner = this;
    bool any = false;
    int i = 1;
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it, ++i) {
        if (!*it) continue;
        RECT r{};
        kepTransformSpec spec;
        spec.mode = BoundsMode::OwnWithStrokes;
        (*it)->GetBounds(r, spec);
        // The bounds grow from each shape before it is moved away.
        UniteBounds(bounds, r, any);
        auto clip = std::make_unique<kepFrameClip>(0, 1);
        clip->SetShape(std::move(*it));
        auto layer = std::make_unique<kepLayer>("Layer " + std::to_string(i), 0);
        layer->InsertFrameClipAtStart(std::move(clip));
        m_clip->AddLayer(std::move(layer));
    }
    if (!m_clip->layers.empty()) m_clip->SetCurrentLayerIndex(0);
}

void kepMCObj::Write(oBinStream& out) {
    kepObj::Write(out);
    m_clip->Write(out);
    // Only symbols carry this string in the current layout; Read has to test the same type or the
    // stream position goes wrong.
    if (IsKindOf(kepObjSymbol)) out.WriteString(symbol);
}

void kepMCObj::Read(iBinStream& in) {
    kepObj::Read(in);
    m_clip = std::make_unique<kepMovieClip>();
    m_clip->owner = this;
    // Versions above 2.60 use the layout Write produces. Older ones differ by type: a shape clip
    // is a list of shapes, a button has an extra bool in front, and the rest end with the symbol
    // string and two bools.
    if (in.CompareVersion(2, 60) > 0) {
        m_clip->Read(in);
        if (IsKindOf(kepObjSymbol)) in.ReadString(symbol);
        return;
    }
    if (m_type == kepObjShapeClip) {
        auto shapes = ReadOldShapeList(in);
        for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
            auto clip = std::make_unique<kepFrameClip>(0, 1);
            clip->SetShape(std::move(*it));
            auto layer = std::make_unique<kepLayer>("Layer", 0);
            layer->InsertFrameClipAtStart(std::move(clip));
            m_clip->AddLayer(std::move(layer));
        }
        if (!m_clip->layers.empty()) m_clip->SetCurrentLayerIndex(0);
        return;
    }
    if (m_type == kepObjButton) {
        bool ignored = false;
        // Read only to move the stream on to the clip.
        in.ReadBool(ignored);
        m_clip->Read(in);
        return;
    }
    m_clip->Read(in);
    in.ReadString(symbol);
    bool group = false, oldSymbol = false;
    in.ReadBool(group).ReadBool(oldSymbol);
    // These flags correct the type after the fact. If both are set, the second assignment wins and
    // the object is an old symbol.
    if (group) m_type = kepObjGroup;
    if (oldSymbol) m_type = kepObjOldSymbol;
}

// Gathers styles and records in the object's members and turns them into a shape at each flush. A
// flush happens at new styles, at a record kind other than 1 to 3, and at the end, so the result
// holds at least one shape, which may be empty. The members are left clear for the caller.
std::vector<std::unique_ptr<kepShape>> kepMCObj::ReadOldShapeList(iBinStream& in) {
    std::vector<std::unique_ptr<kepShape>> result;
    ClearShapeData();
    auto readStyles = [&in](auto& fills, auto& lines) {
        // A fill record takes at least 4 bytes, a line record at least 8.
        uint32_t n = in.ReadCount(4);
        for (uint32_t i = 0; i < n; ++i) {
            auto f = std::make_unique<kepFillStyle>();
            f->Read(in);
            fills.push_back(std::move(f));
        }
        n = in.ReadCount(8);
        for (uint32_t i = 0; i < n; ++i) {
            auto l = std::make_unique<kepLineStyle>();
            l->Read(in);
            lines.push_back(std::move(l));
        }
    };
    auto flush = [&]() {
        // Within what the read's planarizing total has left.
        kepStreamPlanarizeBudget budget(in);
        result.push_back(BuildShape(&budget.Get()));
        ClearShapeData();
    };
    readStyles(fillStyles, lineStyles);
    // The smallest record is its kind alone.
    const uint32_t r = in.ReadCount(4);
    for (uint32_t i = 0; i < r; ++i) {
        int32_t kind = 0;
        in.ReadInt(kind);
        if (kind == 1) {
            uint32_t newStyles, lineSet, fill0Set, fill1Set, moveTo, fill0, fill1, line;
            int32_t x, y;
            in.ReadU32(newStyles).ReadU32(lineSet).ReadU32(fill0Set).ReadU32(fill1Set).ReadU32(moveTo);
            in.ReadInt(x).ReadInt(y).ReadU32(fill0).ReadU32(fill1).ReadU32(line);
            std::vector<std::unique_ptr<kepFillStyle>> fills;
            std::vector<std::unique_ptr<kepLineStyle>> lines;
            // The two style lists are part of each style record, so they are read even when the
            // record does not use them; skipping them would misplace the next read.
            readStyles(fills, lines);
            if (newStyles != 0) {
                // Must come before the new styles are moved in, because flush builds from the
                // members and then clears them.
                flush();
                fillStyles = std::move(fills);
                lineStyles = std::move(lines);
            }
            uint32_t flags = 0;
            if (lineSet) flags |= kStyleLine;
            if (fill0Set) flags |= kStyleFill0;
            if (fill1Set) flags |= kStyleFill1;
            if (moveTo) flags |= 0x1;
            shapeRecords.push_back(kepShapeRecord::StyleChange(flags, static_cast<uint16_t>(fill0),
                                                               static_cast<uint16_t>(fill1),
                                                               static_cast<uint16_t>(line), x, y));
        } else if (kind == 2) {
            int32_t dx, dy;
            in.ReadInt(dx).ReadInt(dy);
            shapeRecords.push_back(kepShapeRecord::Straight(dx, dy));
        } else if (kind == 3) {
            int32_t ax, ay, cx, cy;
            in.ReadInt(ax).ReadInt(ay).ReadInt(cx).ReadInt(cy);
            kepShapeRecord rec;
            // The stream gives the two points in the opposite order to the one SetCurve takes.
            rec.SetCurve(cx, cy, ax, ay);
            shapeRecords.push_back(rec);
        } else {
            flush();
        }
    }
    flush();
    bool ignored = false;
    // The value is not needed, but the bool has to be consumed to leave the stream behind this
    // record.
    in.ReadBool(ignored);
    return result;
}

// Styles are cloned, so the shape owns its own and the members remain until ClearShapeData.
std::unique_ptr<kepShape> kepMCObj::BuildShape(v2::PlanarizeBudget* budget) const {
    auto shape = std::make_unique<kepShape>();
    for (const auto& f : fillStyles) shape->AddFillStyle(f->Clone());
    for (const auto& l : lineStyles) shape->AddLineStyle(l->Clone());
    if (!shapeRecords.empty()) shape->SetRecords(shapeRecords, true, budget);
    return shape;
}

void kepMCObj::ClearShapeData() {
    fillStyles.clear();
    lineStyles.clear();
    shapeRecords.clear();
}

std::unique_ptr<kepObj> kepMCObj::Clone() const {
    auto c = std::make_unique<kepMCObj>(m_type);
    // Replaces the default clip made by the constructor, and the owner must then be set to the
    // copy. The stored bounds are not copied here; GetBounds fills them when asked.
    c->m_clip = m_clip->Clone();
    c->m_clip->owner = c.get();
    c->symbol = symbol;
    if (buttonActions) c->buttonActions = buttonActions->CloneAction();
    c->defineButton2 = defineButton2;
    return c;
}

void kepMCObj::CollectUsedObjects(std::vector<kepObj*>& used) const {
    if (m_clip) m_clip->CollectUsedObjects(used);
}

// Besides answering, this stores the box in bounds, which is why a const method casts the const
// away. A kept answer is used before the guard is entered, so repeated placements of a clip need
// no new walk.
void kepMCObj::GetBounds(RECT* rect) const {
    auto* self = const_cast<kepMCObj*>(this);
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    if (m_clip) {
        if (const RECT* kept = meter.FindKept(*this, kKeptLayersBox)) {
            self->bounds = *kept;
            *rect = *kept;
            return;
        }
    }
    kepVisitGuard guard(this);
    if (m_clip && guard.entered()) {
        // The count goes up when something inside is cut short. If it has changed after the walk,
        // the box may lack content and is not kept for later queries.
        const uint64_t before = meter.Incomplete();
        RECT r{};
        m_clip->GetLayersBounds(&r, 0);
        // In a button, frames 0 to 3 are the up, over, down and hit states. One that shows nothing
        // when up is measured by its hit area.
        if (m_type == kepObjButton && IsEmptyRect(r)) m_clip->GetLayersBounds(&r, 3);
        self->bounds = r;
        if (meter.Incomplete() == before) meter.Keep(*this, kKeptLayersBox, r);
    } else if (m_clip) {
        // Met again while its own bounds are being taken: it adds nothing.
        *rect = RECT{};
        return;
    }
    *rect = bounds;
}

void kepMCObj::GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const {
    *rect = RECT{};
    if (!m_clip) return;
    const kepTransformSpec s = spec != nullptr ? *spec : kepTransformSpec{};
    // Under a translation the clip's bounds are its own bounds moved: measured once, however often
    // the clip is placed.
    if (UsesMatrix(s.mode) && IsTranslation(s.matrix) && (s.matrix.TranslateX != 0 || s.matrix.TranslateY != 0)) {
        const kepTransformSpec own{s.mode, kepMatrix()};
        RECT r{};
        // The inner call passes the identity matrix, so it cannot take this branch again.
        GetBoundsWith(&r, &own);
        // An empty box is returned unmoved; otherwise an empty clip would report a point at the
        // translation. A box of 0, 0, 100, 50 moved by 20, 30 becomes 20, 30, 120, 80.
        if (r == RECT{}) return;
        *rect = RECT{Moved(r.left, s.matrix.TranslateX), Moved(r.top, s.matrix.TranslateY),
                     Moved(r.right, s.matrix.TranslateX), Moved(r.bottom, s.matrix.TranslateY)};
        return;
    }
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    // The own modes leave the matrix unused; the others are kept at the identity.
    const bool keepable = !UsesMatrix(s.mode) || s.matrix.IsIdentity();
    // The mode number is the key under which the box is kept. It shares its range with
    // kKeptLayersBox, so no mode may have the value 6.
    const int32_t what = static_cast<int32_t>(s.mode);
    if (keepable)
        if (const RECT* kept = meter.FindKept(*this, what)) {
            *rect = *kept;
            return;
        }
    kepVisitGuard guard(this);
    // The rectangle was cleared at the start, so a clip met inside itself adds nothing.
    if (!guard.entered()) return;
    const uint64_t before = meter.Incomplete();
    m_clip->GetBounds(rect, 0, &s);
    if (m_type == kepObjButton && IsEmptyRect(*rect)) m_clip->GetBounds(rect, 3, &s);
    if (keepable && meter.Incomplete() == before) meter.Keep(*this, what, *rect);
}

// Tries the frames in the order up, hit, over, down and hands over the characters of the first one
// that holds area. If none does, the output is left as it was.
void kepMCObj::CollectHitCharacters(kepCharacterList& out) const {
    if (!m_clip) return;
    static constexpr uint16_t kOrder[] = {0, 3, 1, 2};
    for (uint16_t frame : kOrder) {
        kepCharacterList list;
        // The current frame equals the single frame asked for, so layers that are not faded give
        // their characters without fading.
        m_clip->CollectCharacters(list, kepFrameRange{frame, 1, frame, true});
        if (HitCharactersHoldArea(list.size(), [&list](size_t i) { return list[i]; })) {
            for (auto& c : list.Items()) out.push_back(std::move(c));
            return;
        }
    }
}

// ---- buttons

void kepMCObj::ReadButtonTag(kepLibrary* library) {
    // An existing clip is reused with its layers removed. The depth map holds pointers to those
    // layers, so it is emptied along with them.
    if (!m_clip) {
        m_clip = std::make_unique<kepMovieClip>();
        m_clip->owner = this;
    }
    m_clip->layers.clear();
    m_clip->SetCurrentLayerIndex(-1);
    m_buttonLayers.clear();
    buttonActions.reset();
    SetTagPosition(0);
    const SwfTag code = ToSwfTag(ReadTagHeader());
    // The tag's stated end is limited to the data at hand, since later steps measure action
    // lengths from it.
    const uint32_t end = std::min(GetTagEnd(), GetDataSize());
    if (code == SwfTag::DefineButton) {
        SetObjectId(ReadU16());
        for (;;) {
            const uint8_t flags = ReadU8();
            // A zero flags byte ends the list of records.
            if (flags == 0) break;
            ReadButtonRecord(library, flags, false);
        }
        // In this older tag the rest is a single action block without a condition.
        if (GetTagPosition() < end) AddButtonAction(0, static_cast<int32_t>(end - GetTagPosition()));
    } else if (code == SwfTag::DefineButton2) {
        defineButton2 = 1;
        SetObjectId(ReadU16());
        ReadU8();
        const uint32_t offsetField = GetTagPosition();
        const uint16_t actionOffset = ReadU16();
        for (;;) {
            const uint8_t flags = ReadU8();
            if (flags == 0) break;
            ReadButtonRecord(library, flags, true);
        }
        // The offset counts from its own field: a field at position 5 holding 40 puts the actions
        // at 45. Zero means there are none, and an offset that leads back into the button records
        // or past the end is ignored.
        const uint32_t actions = offsetField + actionOffset;
        if (actionOffset != 0 && actions < end && actions >= GetTagPosition()) {
            SetTagPosition(actions);
            while (GetTagPosition() + 4 <= end) {
                const uint32_t recordStart = GetTagPosition();
                const uint16_t size = ReadU16();
                // The size covers the whole record, including its own two bytes and the two of the
                // condition, so 10 leaves 6 bytes of actions. A size of 0 marks the last record,
                // which runs to the end of the tag.
                const uint32_t recordEnd = size == 0 ? end : recordStart + size;
                if (recordEnd > end) break;
                const uint16_t condition = ReadU16();
                if (recordEnd < GetTagPosition()) break;  // a size too small for its own header
                AddButtonAction(condition, static_cast<int32_t>(recordEnd - GetTagPosition()));
                if (size == 0 || recordEnd >= end) break;
                SetTagPosition(recordEnd);
            }
        }
    } else {
        throw DamagedDataError("a button tag of an unknown kind");
    }
    // The map is needed only while records are read; its pointers would not follow later changes
    // to the layers.
    m_buttonLayers.clear();
    // A button without records still gets one layer with its four state frames.
    if (m_clip->layers.empty()) {
        std::string name;
        m_clip->NewLayerName(name);
        m_clip->AddLayer(std::make_unique<kepLayer>(name, 4));
    }
    m_clip->SetCurrentLayerIndex(0);
    if (buttonActions) {
        buttonActions->kind = kepAction::kButton;
        buttonActions->DecompileActions();
    }
}

// The low four bits of flags choose the states: 0x0B places the character in frames 0, 1 and 3. In
// the newer tag, 0x10 announces a filter list and 0x20 a blend byte.
void kepMCObj::ReadButtonRecord(kepLibrary* library, uint8_t flags, bool withCxform) {
    const uint16_t id = ReadU16();
    const uint16_t depth = ReadU16();
    kepLayer* layer = EnsureButtonLayer(depth);
    kepMatrix m;
    ReadMatrix(&m);
    kepCxform c;
    if (withCxform) ReadCxform(&c, true);
    std::vector<std::unique_ptr<CSWFFilter>> filters;
    if (withCxform && (flags & 0x10)) ReadFilterList(filters);
    const uint8_t blend = (withCxform && (flags & 0x20)) ? ReadU8() : 0;
    kepObj* obj = (id != 0 && library) ? library->FindById(id) : nullptr;
    // An unknown id is skipped only here, after the whole record has been read, so the position is
    // right for the next one. The layer for its depth remains.
    if (!obj) return;
    for (uint16_t state = 0; state < 4; ++state) {
        if (!(flags & (1u << state))) continue;
        kepFrameClip* clip = layer->GetFrameClip(state);
        if (!clip) continue;
        if (obj->GetType() == kepObjMorphShape) {
            // A morph has no tween in a single button frame, so a copy of its start shape is drawn
            // into the frame instead of a key.
            clip->SetShape(static_cast<kepMorphShape*>(obj)->StartShape().Clone());
            continue;
        }
        kepCharacterKey* key = clip->AddInstance(obj, m, c, 0, nullptr);
        if (obj->GetType() == kepObjButton) {
            const auto* button = static_cast<const kepMCObj*>(obj);
            // Each key gets its own copy of the nested button's actions, as it owns what it holds.
            if (button->buttonActions) key->clipActions = button->buttonActions->CloneAction();
        }
        for (const auto& f : filters)
            if (f) key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
        key->placement[0] = blend;
    }
}

kepLayer* kepMCObj::EnsureButtonLayer(uint16_t depth) {
    // The layers of this tag by depth (the tag's read began with no layers): the one above which
    // a new depth goes is the deepest one below it.
    if (auto it = m_buttonLayers.find(depth); it != m_buttonLayers.end()) return it->second;
    // Checked after the lookup, so records at a depth already known are still accepted at the
    // limit.
    if (m_buttonLayers.size() >= kMaxButtonLayers) throw DamagedDataError("a button with too many depths");
    const std::string name = LayerTypeName(LayerTypeNameId::Layer) + " " + std::to_string(depth);
    auto layer = std::make_unique<kepLayer>(name, 0);
    // One single-frame clip per state, so that each state can be filled separately.
    for (uint16_t f = 0; f < 4; ++f) layer->InsertFrameClip(std::make_unique<kepFrameClip>(f, 1), f, false);
    // The depth is not in the map yet, so this finds the next deeper layer and the entry before it
    // is the nearest one below. With depths 1 and 5 present, depth 3 is inserted relative to the
    // layer of depth 1.
    auto below = m_buttonLayers.lower_bound(depth);
    kepLayer* added = below == m_buttonLayers.begin() ? m_clip->AddLayer(std::move(layer))
                                                       : m_clip->InsertLayer(std::prev(below)->second, std::move(layer));
    m_buttonLayers.emplace(depth, added);
    return added;
}

void kepMCObj::ReadFilterList(std::vector<std::unique_ptr<CSWFFilter>>& out) {
    const uint32_t pos = GetTagPosition();
    const uint32_t end = std::min(GetTagEnd(), GetDataSize());
    if (pos >= end) throw DamagedDataError("a button's filter list runs past its tag");
    // The cursor covers the data from its first byte up to the tag's end, so positions mean the
    // same in both readers and can be passed back afterwards.
    SwfCursor cursor(GetData().data(), end);
    cursor.Seek(pos);
    // A list cut short keeps the filters read; its end is then the tag's end.
    ::ReadFilterList(cursor, out);
    SetTagPosition(static_cast<uint32_t>(cursor.Pos()));
}

void kepMCObj::AddButtonAction(uint16_t condition, int32_t length) {
    // A negative length adds nothing, while 0 adds a record with no bytes.
    if (length < 0) return;
    const uint32_t pos = GetTagPosition();
    Need(static_cast<uint32_t>(length));
    kepActionRecord rec;
    rec.bytes.assign(GetData().begin() + pos, GetData().begin() + pos + length);
    rec.condition = condition;
    // Created with the first record, so a null pointer means the button has no actions.
    if (!buttonActions) {
        buttonActions = std::make_unique<kepAction>();
        buttonActions->kind = kepAction::kButton;
    }
    buttonActions->records.push_back(std::move(rec));
}

// ---- registration

namespace {

std::unique_ptr<kepObj> MakeShapeClip() { return std::make_unique<kepMCObj>(kepObjShapeClip, kepMCObj::ForReading{}); }
std::unique_ptr<kepObj> MakeButton() { return std::make_unique<kepMCObj>(kepObjButton, kepMCObj::ForReading{}); }
std::unique_ptr<kepObj> MakeSymbol() { return std::make_unique<kepMCObj>(kepObjSymbol, kepMCObj::ForReading{}); }
std::unique_ptr<kepObj> MakeOldSymbol() { return std::make_unique<kepMCObj>(kepObjOldSymbol, kepMCObj::ForReading{}); }
std::unique_ptr<kepObj> MakeGroup() { return std::make_unique<kepMCObj>(kepObjGroup, kepMCObj::ForReading{}); }

}  // namespace

// The five clip types share one class and differ in the type number given to the constructor. The
// legacy morph reader is installed here as well, because the symbols it makes are of this class.
void RegisterClipObjectTypes() {
    RegisterGeometryTypes();
    RegisterObjectType(kepObjShapeClip, &MakeShapeClip);
    RegisterObjectType(kepObjButton, &MakeButton);
    RegisterObjectType(kepObjSymbol, &MakeSymbol);
    RegisterObjectType(kepObjOldSymbol, &MakeOldSymbol);
    RegisterObjectType(kepObjGroup, &MakeGroup);
    InstallLegacyMorphReader();
}
