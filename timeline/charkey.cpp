/*
 * Turns the characters placed on timeline frames into bounds, hit tests, copies and stream
 * records. A key points at a library object and registers itself as that object's user; the
 * characters it makes carry the state for one frame and hand bounds and hit questions on to a
 * shape, an object or back to the key. Walks over nested clips share one work meter and a guard
 * against a clip inside itself, so the order and number of tests matter as well as their results.
 * A key's per-frame characters are either individual or one shared character with a count, and the
 * code after the stream functions keeps those two forms consistent.
 */
#include "timeline/charkey.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "geometry/shape.h"
#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "model/video.h"
#include "timeline/frameclip.h"
#include "timeline/mcobj.h"
#include "timeline/motiontween.h"
#include "timeline/movieclip.h"
#include "timeline/walkmeter.h"

namespace {

// Nothing at all: the empty result, or a point. A flat rectangle (a horizontal or vertical line)
// still has its length.
bool HoldsNothing(const RECT& r) { return r.left == r.right && r.top == r.bottom; }

}  // namespace

// Grows out by r, with the caller carrying any from one call to the next. While any is false the
// old value of out is ignored, so a zeroed total does not pull the union to the origin: a first
// box of 50..80 gives 50..80, not 0..80.
void UniteBounds(RECT& out, const RECT& r, bool& any) {
    if (HoldsNothing(r)) return;
    if (!any) {
        out = r;
        any = true;
        return;
    }
    out.left = std::min(out.left, r.left);
    out.top = std::min(out.top, r.top);
    out.right = std::max(out.right, r.right);
    out.bottom = std::max(out.bottom, r.bottom);
}

kepCharacterKey::kepCharacterKey() = default;

// The cast is unchecked: it holds only while every registered user of an object is a character
// key, as AttachObject registers them. The result is a snapshot, so attaching or detaching keys
// does not disturb a loop over it, but the pointers do not keep the keys alive.
std::vector<kepCharacterKey*> KeysPlacing(const kepObj& object) {
    std::vector<kepCharacterKey*> keys;
    keys.reserve(object.GetUsers().size());
    for (kepObjUser* user : object.GetUsers()) keys.push_back(static_cast<kepCharacterKey*>(user));
    return keys;
}

// ---- characters

kepCharacter::kepCharacter(kepShape* s, bool owns) : kind(kShape), shape(s) {
    // The raw pointer is what the other functions read; the owning one only decides lifetime.
    // Without owns the shape must outlive the character.
    if (owns) m_ownedShape.reset(s);
}
// Members are initialised in the order they are declared, so the raw pointer has to be declared
// before the owning one: after the move s is empty and s.get() would give null.
kepCharacter::kepCharacter(std::unique_ptr<kepShape> s) : kind(kShape), shape(s.get()), m_ownedShape(std::move(s)) {}
kepCharacter::kepCharacter(kepObj* o, bool owns) : kind(kObject), object(o) {
    if (owns) m_ownedObject.reset(o);
}
kepCharacter::kepCharacter(std::unique_ptr<kepObj> o) : kind(kObject), object(o.get()), m_ownedObject(std::move(o)) {}

kepCharacter::~kepCharacter() = default;

// Only the placement goes to the stream. Kind, target and filters are not written, so a reader
// must construct the character for its target first, as the key's Read does.
void kepCharacter::Write(oBinStream& out) const {
    matrix.Write(out);
    cxform.Write(out);
    out.WriteU16(ratio);
}

void kepCharacter::Read(iBinStream& in) {
    matrix.Read(in);
    cxform.Read(in);
    in.ReadU16(ratio);
}

// A borrowed target stays shared between the two characters. An owned one is cloned, and the raw
// pointer then has to be moved to the clone; left alone, it would dangle once the source character
// is destroyed.
std::unique_ptr<kepCharacter> kepCharacter::Clone() const {
    auto c = std::make_unique<kepCharacter>();
    c->matrix = matrix;
    c->cxform = cxform;
    c->ratio = ratio;
    c->filters = CloneFilters(filters);
    c->kind = kind;
    c->excluded = excluded;
    c->key = key;
    c->shape = shape;
    c->object = object;
    if (m_ownedShape) {
        c->m_ownedShape = m_ownedShape->Clone();
        c->shape = c->m_ownedShape.get();
    }
    if (m_ownedObject) {
        c->m_ownedObject = m_ownedObject->Clone();
        c->object = c->m_ownedObject.get();
    }
    if (m_ownedKey) {
        // New objects made by the key's copy go to the library of the object it already places.
        // CloneBeside can return null, and the clone's key pointer is then null too, which the
        // other functions test for.
        c->m_ownedKey = m_ownedKey->CloneBeside(m_ownedKey->GetObject() ? m_ownedKey->GetObject()->GetLibrary() : nullptr);
        c->key = c->m_ownedKey.get();
    }
    return c;
}

// Selection is read from the target, so characters sharing one shape or key are selected together.
// A character of the object kind, an excluded one or one that owns its target reports false.
bool kepCharacter::IsSelected() const {
    if (excluded || OwnsTarget()) return false;
    if (kind == kShape) return shape && shape->selectedFlag;
    if (kind == kKey) return key && key->IsSelected();
    return false;
}

bool kepCharacter::IsMarked() const {
    return kind == kKey && !excluded && !OwnsTarget() && key && key->IsMarked();
}

// The character's own matrix takes no part here: spec goes to the target unchanged, and a key
// applies its own matrix itself. A target that is null leaves the empty rectangle.
void kepCharacter::GetBounds(RECT& out, const kepTransformSpec& spec) const {
    out = RECT{};
    if (kind == kKey && key) {
        key->GetBounds(out, spec);
    } else if (kind == kShape && shape) {
        shape->GetBounds(out, spec);
    } else if (kind == kObject && object) {
        object->GetBoundsWith(&out, &spec);
    }
}

// Hook for object types the walk below does not test itself. While it is null those objects are
// not hit.
bool (*kepCharacter::s_objectHitTest)(kepObj* object, const THitPoint& hit) = nullptr;

bool kepCharacter::HitTest(const THitPoint& hit) const { return HitTestWalk(hit, false); }

bool kepCharacter::HitTestWhole(const THitPoint& hit) const { return HitTestWalk(hit, true); }

// The character's matrix is joined to the one handed down, so each nested level tests the same
// point through a longer chain. With whole set, the walk goes on after a hit, for the sake of the
// meter and not of the answer.
bool kepCharacter::HitTestWalk(const THitPoint& hit, bool whole) const {
    const THitPoint combined(hit.point, matrix.Concat(hit.matrix));
    if (kind == kShape) {
        if (!shape) return false;
        // The test costs the walk the edges it may test (timeline/walkmeter.h).
        if (kepWalkMeter* meter = CurrentWalkMeter()) {
            int64_t edges = 0;
            for (const v2::Path* p = shape->firstPath; p; p = p->next)
                for (const v2::Edge* e = p->first; e; e = e->next) ++edges;
            // The charge is made before the test and whatever its result, so a miss costs as much
            // as a hit.
            meter->MeetShape(shape, edges);
            meter->Charge(edges * kWalkWorkPerEdge);
        }
        return shape->HitTest(combined);  // maps through its own transform
    }
    if (kind != kKey || !key || !key->GetObject()) return false;
    kepObj* obj = key->GetObject();
    const uint32_t type = obj->GetType();
    if (type == kepObjImage || type == kepObjVideo) {
        if (!combined.HasLocalPoint()) return false;  // a matrix that cannot be inverted hits nothing
        POINT p;
        combined.GetLocalPoint(p);
        RECT b{};
        obj->GetBounds(&b);
        // Half-open on both axes: with bounds 0..100, x = 0 hits and x = 100 misses, so two images
        // sharing an edge do not both take a point on it.
        return b.left <= p.x && p.x < b.right && b.top <= p.y && p.y < b.bottom;
    }
    if (obj->IsKindOf(kepObjSymbol) || type == kepObjButton || type == kepObjShapeClip) {
        const auto* clip = dynamic_cast<const kepMCObj*>(obj);
        if (!clip) return false;
        kepWalkScope scope;  // the clip's characters and their tests count into one meter
        kepVisitGuard guard(clip);
        if (!guard.entered()) return false;  // a clip met inside itself hits nothing more
        kepCharacterList list;
        clip->CollectHitCharacters(list);
        // Any character hit will do: they are tested in drawing order, so that a test cut at the
        // meter's bound has tested the copies a drawing cut there shows. Whole, every one is
        // tested, so that the meter has counted what a drawing counts when the walk goes on.
        kepWalkMeter& meter = scope.Meter();
        bool hitAny = false;
        for (size_t i = 0; i < list.size() && !(hitAny && !whole); ++i) {
            if (!meter.Visit()) break;
            // The child is tested before hitAny is looked at. Writing this as hitAny || test would
            // skip later children and leave their work uncounted when whole is set.
            if (list[i]->HitTestWalk(combined, whole)) hitAny = true;
        }
        return hitAny;
    }
    return s_objectHitTest && s_objectHitTest(obj, combined);
}

namespace {

// A rectangle in double, for mapping hit boxes without overflow.
struct HitBoxD {
    double left, top, right, bottom;
};

constexpr RECT kWholePlane{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// One side at the limit is enough: that side has no real bound, and scaling it by 0.5, say, would
// turn it into a finite side that wrongly excludes points.
bool IsWholePlane(const RECT& r) {
    return r.left == INT32_MIN || r.top == INT32_MIN || r.right == INT32_MAX || r.bottom == INT32_MAX;
}

// r grown by the room a mapped point may be off by in its space.
HitBoxD WithRoom(const HitBoxD& r) {
    // The room grows with the largest coordinate because float error does. For a box of 0..20000
    // it is 4 + 2 = 6, giving -6..20006.
    const double size = std::max({std::fabs(r.left), std::fabs(r.top), std::fabs(r.right), std::fabs(r.bottom)});
    const double room = 4.0 + size * 1e-4;
    return HitBoxD{r.left - room, r.top - room, r.right + room, r.bottom + room};
}

HitBoxD Mapped(const kepMatrix& m, const HitBoxD& r) {
    const double xs[2] = {r.left, r.right};
    const double ys[2] = {r.top, r.bottom};
    HitBoxD out{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (double x : xs)
        for (double y : ys) {
            const double nx = x * double(m.ScaleX) + y * double(m.RotateSkew1) + double(m.TranslateX);
            const double ny = x * double(m.RotateSkew0) + y * double(m.ScaleY) + double(m.TranslateY);
            out = HitBoxD{std::min(out.left, nx), std::min(out.top, ny), std::max(out.right, nx), std::max(out.bottom, ny)};
        }
    return out;
}

// The whole plane once a side reaches the 32-bit range, where mapped points saturate.
RECT ToHitRect(const HitBoxD& r) {
    // Slightly inside the 32-bit range, so rounding outward cannot overflow the conversion. The
    // negated test also sends a NaN side to the whole plane, as every comparison with NaN is
    // false.
    const double limit = 2147483000.0;
    if (!(r.left > -limit && r.top > -limit && r.right < limit && r.bottom < limit)) return kWholePlane;
    return RECT{int32_t(std::floor(r.left)), int32_t(std::floor(r.top)), int32_t(std::ceil(r.right)),
                int32_t(std::ceil(r.bottom))};
}

}  // namespace

// The result may be larger than the true area but must not be smaller, as a caller may use it to
// reject points. Room is added before and after mapping. For 0..100 on both axes at scale 2:
// -4.01..104.01, then -8.02..208.02, then about -12.04..212.04, returned as -13..213.
RECT MapHitBox(const kepMatrix& m, const RECT& r) {
    // Has to come first: adding room to an empty box would give it an area.
    if (IsEmptyHitBox(r)) return RECT{};
    kepMatrix inverse;
    if (IsWholePlane(r) || !m.Invert(inverse)) return kWholePlane;
    const HitBoxD d{double(r.left), double(r.top), double(r.right), double(r.bottom)};
    return ToHitRect(WithRoom(Mapped(m, WithRoom(d))));
}

// Follows HitTest branch by branch: each box holds the points its branch's test can take.
std::optional<RECT> kepCharacter::GetHitBox() const {
    if (kind == kShape) {
        if (!shape) return RECT{};
        // The shape's own test rejects outside its bounds with strokes grown by the tolerance.
        RECT b{};
        shape->GetBounds(b, kepTransformSpec{BoundsMode::OwnWithStrokes, kepMatrix()});
        // Clamping puts an overflowing side exactly on the 32-bit limit, which MapHitBox then
        // reads as the whole plane.
        const auto grow = [](int32_t v, double d) { return int32_t(std::clamp(double(v) + d, double(INT32_MIN), double(INT32_MAX))); };
        const RECT grown{grow(b.left, -kShapeHitTolerance), grow(b.top, -kShapeHitTolerance),
                         grow(b.right, kShapeHitTolerance), grow(b.bottom, kShapeHitTolerance)};
        // The inner call applies the shape's own transform and the outer one the character's
        // matrix, matching the order in which the hit test combines them.
        return MapHitBox(matrix, MapHitBox(shape->transform, grown));
    }
    // The object kind ends here as well, with an empty box, because HitTestWalk returns false for
    // it.
    if (kind != kKey || !key || !key->GetObject()) return RECT{};
    const std::optional<RECT> own = GetObjectHitBox(key->GetObject());
    if (!own) return std::nullopt;
    return MapHitBox(matrix, *own);
}

std::optional<RECT> kepCharacter::GetObjectHitBox(kepObj* obj) {
    if (!obj) return RECT{};
    const uint32_t type = obj->GetType();
    if (type == kepObjImage || type == kepObjVideo) {
        RECT b{};
        obj->GetBounds(&b);
        return b;
    }
    if (obj->IsKindOf(kepObjSymbol) || type == kepObjButton || type == kepObjShapeClip) {
        const auto* clip = dynamic_cast<const kepMCObj*>(obj);
        if (!clip || !clip->GetMovieClip()) return RECT{};
        kepWalkScope scope;
        kepWalkMeter& meter = scope.Meter();
        kepVisitGuard guard(clip);
        // The hit test simply misses here, but the outer visit of the same clip is still open, so
        // no finished box exists to return.
        if (!guard.entered()) return std::nullopt;
        // The hit test takes the characters of one of these frames: the box holds them all.
        RECT total{};
        bool any = false;
        for (uint16_t frame : {uint16_t(0), uint16_t(3), uint16_t(1), uint16_t(2)}) {
            kepCharacterList list;
            clip->GetMovieClip()->CollectCharacters(list, kepFrameRange{frame, 1, frame, true});
            // Begun again for each of the four frames, with the number of characters that frame
            // gave.
            meter.Begin(list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                // Past the meter's bound no box is known that holds what is left out.
                if (!meter.Visit()) return std::nullopt;
                // A child's box is empty or grown on every side, never flat.
                const std::optional<RECT> b = list[i]->GetHitBox();
                // One child without a known box leaves the whole clip without one; a union of the
                // others could reject a point that child takes.
                if (!b) return std::nullopt;
                UniteBounds(total, *b, any);
            }
        }
        return any ? total : RECT{};
    }
    // Reached by the types that HitTestWalk hands to the hook, whose reach cannot be told from
    // here.
    return std::nullopt;
}

// One answer per character in list order. The single scope makes all the tests draw on the same
// meter; entries past the place where it stops keep their initial false.
std::vector<bool> kepCharacterList::HitEach(const THitPoint& hit) const {
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    meter.Begin(m_items.size());
    std::vector<bool> hits(m_items.size(), false);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!meter.Visit()) break;  // past the bound: what the drawing leaves out is not hit
        // All but the last walked whole: the characters after them are tested as far as a
        // drawing reaches them.
        hits[i] = i + 1 < m_items.size() ? m_items[i]->HitTestWhole(hit) : m_items[i]->HitTest(hit);
    }
    return hits;
}

// The last hit in drawing order wins, being the one on top. The tests still have to run from the
// first character on, because the meter's cut depends on that order, so the backward search runs
// over the finished answers.
kepCharacter* kepCharacterList::HitTest(const THitPoint& hit) const {
    const std::vector<bool> hits = HitEach(hit);
    for (size_t i = hits.size(); i-- > 0;)
        if (hits[i]) return m_items[i].get();
    return nullptr;
}

// Appends to the filters already present; a caller wanting an exact copy clears them first. Null
// entries are dropped.
void kepCharacter::CopyFilters(const SwfFilterList& source) {
    for (const auto& f : source)
        if (f) filters.push_back(f->Clone());
}

// Deep copy of the characters, though each clone still refers to the same key, shape or object
// unless its source owned it.
kepCharacterList::kepCharacterList(const kepCharacterList& other) {
    for (const auto& c : other.m_items) m_items.push_back(c->Clone());
}

// A null spec means the default one. An empty list, or one whose members all have empty bounds,
// gives the zero rectangle.
void kepCharacterList::GetBounds(RECT* out, const kepTransformSpec* spec) const {
    const kepTransformSpec none;
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    meter.Begin(m_items.size());
    RECT total{};
    bool any = false;
    for (const auto& c : m_items) {
        if (!meter.Visit()) break;  // past the bound: the union of what was measured
        RECT r{};
        c->GetBounds(r, spec ? *spec : none);
        UniteBounds(total, r, any);
    }
    *out = total;
}

kepCharacter* kepCharacterList::FindFirstSelected() const {
    for (const auto& c : m_items)
        if (c->IsSelected()) return c.get();
    return nullptr;
}

// ---- keys

kepCharacterKey::~kepCharacterKey() {
    // The object must still be alive here, so whoever destroys both has to destroy the key first.
    // Without this call KeysPlacing would hand out a pointer to a dead key.
    if (m_object) m_object->RemoveUser(this);
}

// The one place where the object pointer changes, which keeps it in step with the object's user
// list. Null detaches; attaching the same object again is a no-op and adds no second registration.
void kepCharacterKey::AttachObject(kepObj* object) {
    if (m_object == object) return;
    if (m_object) m_object->RemoveUser(this);
    m_object = object;
    if (m_object) m_object->AddUser(this);
}

// Also recomputes the centre, which AttachObject leaves alone; Read and SplitAt use AttachObject
// because they bring their own centre. With null the old centre stays.
void kepCharacterKey::SetObject(kepObj* object) {
    AttachObject(object);
    if (!m_object) return;
    RECT r{};
    GetBounds(r, kepTransformSpec{});
    // Sides may come in either order, and the sum of two 32-bit values needs 64 bits. The division
    // truncates toward zero: -3 and 10 give 3, and -10 and 3 give -3.
    const int64_t l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int64_t t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
    centreX = static_cast<int32_t>((l + rr) / 2);
    centreY = static_cast<int32_t>((t + b) / 2);
}

void kepCharacterKey::GetBounds(RECT& out, const kepTransformSpec& spec) const {
    out = RECT{};
    if (!m_object) return;
    kepTransformSpec s = spec;
    // A mode that ignores matrices must not reach the object as it is: it would mean the object's
    // own frame of reference, not the key's. It is replaced by the exact mode with an identity
    // matrix, keeping the choice about strokes.
    if (!UsesMatrix(spec.mode)) {
        // The object's exact bounds in its own coordinates.
        s.mode = spec.mode == BoundsMode::Own ? BoundsMode::Exact : BoundsMode::ExactWithStrokes;
        s.matrix = kepMatrix();
    } else {
        s.matrix = matrix.Concat(spec.matrix);
    }
    m_object->GetBoundsWith(&out, &s);
}

// Finds the simplest mode that describes the transform, so the order of the tests matters. Equal
// colour multipliers with untouched alpha count as a tint, a change of AlphaMult alone as alpha,
// and all other changes as advanced. Only the tint case writes tintColor; the other modes keep its
// old value.
void kepCharacterKey::SetColorFromCxform(const kepCxform& c) {
    const bool identityMult = c.RedMult == 1.0f && c.GreenMult == 1.0f && c.BlueMult == 1.0f && c.AlphaMult == 1.0f;
    const bool zeroAdd = c.RedAdd == 0 && c.GreenAdd == 0 && c.BlueAdd == 0 && c.AlphaAdd == 0;
    if (identityMult && zeroAdd) {
        colorMode = kColorNone;
        return;
    }
    if (c.AlphaMult == 1.0f && c.AlphaAdd == 0 && c.RedMult == c.GreenMult && c.RedMult == c.BlueMult) {
        colorMode = kColorTint;
        // A tint of strength t leaves 1 - t of the original and adds t times the colour, so
        // dividing an added part by t gives the colour back. Multipliers of 0.5 with red 100 and
        // green 50 added give t = 0.5, parts 200 and 100, amount 127 and tintColor 0x7F0064C8.
        const float t = 1.0f - c.RedMult;
        // Multipliers of 1 with something added: there is no strength to divide by.
        if (t == 0.0f) {
            tintColor = 0;
            return;
        }
        // Each part truncated toward zero and kept as its low byte; out-of-range values (a
        // negative or huge quotient) saturate instead of overflowing the conversion.
        auto part = [t](double v) -> uint32_t {
            const double q = std::trunc(v / t);
            if (!(q > -2147483648.0 && q < 2147483648.0)) return 0;
            return static_cast<uint32_t>(static_cast<int32_t>(q)) & 0xFF;
        };
        const float amount = t * 255.0f;
        const uint32_t a = (amount > -2147483648.0f && amount < 2147483648.0f)
                               ? static_cast<uint32_t>(static_cast<int32_t>(amount)) & 0xFF
                               : 0;
        tintColor = part(c.RedAdd) | part(c.GreenAdd) << 8 | part(c.BlueAdd) << 16 | a << 24;
        return;
    }
    if (c.RedMult == 1.0f && c.GreenMult == 1.0f && c.BlueMult == 1.0f && zeroAdd) {
        colorMode = kColorAlpha;
        return;
    }
    colorMode = kColorAdvanced;
}

bool kepCharacterKey::IsImage() const { return m_object && m_object->GetType() == kepObjImage; }

// Returns one cached character, brought up to date from the key on each call. The next call
// overwrites it and the key owns it, so a caller that needs a lasting state clones it. Hidden
// filter entries are left out.
kepCharacter* kepCharacterKey::GetKeyCharacter() {
    if (!m_keyCharacter) m_keyCharacter = std::make_unique<kepCharacter>(this);
    m_keyCharacter->matrix = matrix;
    m_keyCharacter->cxform = cxform;
    m_keyCharacter->ratio = ratio;
    m_keyCharacter->ClearFilters();
    for (const auto& e : filterEntries)
        if (!e->hidden && e->filter) m_keyCharacter->filters.push_back(e->filter->Clone());
    return m_keyCharacter.get();
}

// Keys are paired by their position in the two clips, so reordering the keys of one clip changes
// the partners. The next clip must follow without a gap: a clip at 10 with length 5 needs one
// starting at 15.
const kepCharacterKey* kepCharacterKey::FindMotionPartner() const {
    if (!clip || !(clip->tweenKind & kepFrameClip::kMotionTween)) return nullptr;
    const kepFrameClip* next = clip->GetNextFrameClip();
    if (!next || next->start != int32_t{clip->start} + clip->length) return nullptr;
    for (size_t i = 0; i < clip->keys.size(); ++i)
        if (clip->keys[i].get() == this) return i < next->keys.size() ? next->keys[i].get() : nullptr;
    return nullptr;
}

// The caller owns the result. With length 10, offsets 1 to 9 are in-between states; offset 0,
// offsets from 10 on and a missing partner give the key's own state.
std::unique_ptr<kepCharacter> kepCharacterKey::GetTweenedCharacter(const kepCharacterKey* partner, uint16_t offset) {
    auto c = GetKeyCharacter()->Clone();
    if (!partner || !clip || !(clip->tweenKind & kepFrameClip::kMotionTween) || offset == 0 || offset >= clip->length)
        return c;
    c->matrix = TweenMatrix(*clip, this, partner, offset);
    c->cxform = TweenCxform(*clip, this, partner, offset);
    c->ClearFilters();
    TweenFilters(filterEntries, partner->filterEntries, offset, clip->length, c->filters);
    return c;
}

// Field order must match the newest branch of Read. Matrix, colour transform and filters are those
// at the offset, while the centre, colour mode, tint and the rest come from the key unchanged. The
// check for an object comes before the first byte, so a failure writes nothing.
void kepCharacterKey::WriteRange(oBinStream& out, uint16_t offset, uint16_t) {
    if (!m_object) throw std::invalid_argument("a character key without an object cannot be written");
    const kepCharacterKey* partner = FindMotionPartner();
    auto state = GetTweenedCharacter(partner, offset);
    out.WriteObjectRef(m_object);
    out.WriteU16(ratio);
    out.WriteString(name);
    out.WriteU16(clipDepth);
    out.WriteBool(clipActions != nullptr);
    if (clipActions) clipActions->Write(out);
    out.WriteInt(centreX).WriteInt(centreY);
    out.WriteInt(colorMode);
    out.WriteU32(tintColor);
    out.WriteU16(flags);
    state->matrix.Write(out);
    state->cxform.Write(out);
    // The entries at the offset: a's layout, visible filters in their in-between state.
    const auto entries = partner && clip ? TweenFilterEntries(filterEntries, partner->filterEntries, offset, clip->length)
                                         : kepFilterEntries{};
    const auto& written = partner && clip ? entries : filterEntries;
    out.WriteU32(static_cast<uint32_t>(written.size()));
    for (const auto& e : written) WriteFilterEntry(*e, out);
}

void kepCharacterKey::Read(iBinStream& in) {
    // Bare ids up to 2.90 (an id the library lacks places nothing), the reference protocol after.
    AttachObject(ReadObjectRef(in));
    in.ReadU16(ratio);
    in.ReadString(name);
    in.ReadU16(clipDepth);
    bool hasActions = false;
    in.ReadBool(hasActions);
    clipActions.reset();
    if (hasActions) {
        clipActions = std::make_unique<kepAction>();
        clipActions->Read(in);
    }
    in.ReadInt(centreX).ReadInt(centreY);
    in.ReadInt(colorMode);
    in.ReadU32(tintColor);
    // Old characters go before either stream form is read, since the newer form carries none and
    // would otherwise leave stale ones behind.
    DeleteCharacters();
    filterEntries.clear();
    if (in.CompareVersion(2, 60) <= 0) {
        bool individual = true;
        // Older streams have no such flag, and their characters are read as individual.
        if (in.CompareVersion(2, 2) > 0) in.ReadBool(individual);
        // A character record takes 58 bytes (matrix, colour transform, ratio). A shared record
        // stands for one character per frame, and a clip has at most 65535 frames.
        const uint32_t c = in.ReadCount(individual ? 58 : 0);
        if (!individual && c > 0xFFFF) throw DamagedDataError("more shared characters than frames");
        if (individual) {
            m_individual = true;
            for (uint32_t i = 0; i < c; ++i) {
                auto ch = std::make_unique<kepCharacter>(this);
                ch->Read(in);
                m_chars.push_back(std::move(ch));
            }
            m_count = c;
        } else {
            auto ch = std::make_unique<kepCharacter>(this);
            // The shared record is present even when the count is 0, so it must be read to keep
            // the stream position right; SetCharacters then discards it.
            ch->Read(in);
            SetCharacters(std::move(ch), c, false);
        }
        if (m_count > 0) {
            // This form has no matrix of its own for the key, so the first character supplies it.
            // Without characters the key keeps the values it had.
            matrix = GetCharacter(0)->matrix;
            cxform = GetCharacter(0)->cxform;
        }
        flags = 0;
        return;
    }
    in.ReadU16(flags);
    matrix.Read(in);
    cxform.Read(in);
    if (in.CompareVersion(2, 92) > 0) {
        const uint32_t f = in.ReadCount(2);
        for (uint32_t i = 0; i < f; ++i) {
            auto e = std::make_unique<kepFilterEntry>();
            ReadFilterEntry(*e, in);
            filterEntries.push_back(std::move(e));
        }
    }
}

// Copies by writing the key and reading it back against a temporary library. Objects that end up
// in that library leave through newObjects, and the caller must keep them alive as long as the
// key. A stream that cannot be read back gives a null key and no objects.
kepCharacterKey::Copy kepCharacterKey::Clone(kepLibrary* documentLibrary) {
    Copy result;
    auto copy = std::make_unique<kepCharacterKey>();
    oBinStream out(1);
    Write(out);
    const std::vector<uint8_t> bytes = out.ToVector();
    kepLibrary temp;
    iBinStream in(&temp, 1);
    in.SetCheckLibrary(documentLibrary);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    try {
        copy->Read(in);
    } catch (const DamagedDataError&) {
        // Locals are destroyed in reverse order, so temp would go before copy, and the key's
        // destructor would then call RemoveUser on a dead object.
        copy.reset();  // before the temporary library and its objects go
        return result;
    }
    // The clip is not part of the stream, so it is set by hand. The copy is not added to that
    // clip's keys.
    copy->clip = clip;
    result.newObjects.reserve(temp.GetCount());
    while (temp.GetCount() > 0) result.newObjects.push_back(temp.Remove(temp.GetAt(0)));
    result.key = std::move(copy);
    return result;
}

// Null when the copy failed, or when it brought new objects and there is no library to own them.
// Moving the objects into the library does not change their addresses, so the key's pointer stays
// valid.
std::unique_ptr<kepCharacterKey> kepCharacterKey::CloneBeside(kepLibrary* library) {
    Copy copy = Clone(library);
    if (copy.key == nullptr) return nullptr;
    if (!copy.newObjects.empty()) {
        if (library == nullptr) return nullptr;  // the key goes before the objects it points at
        for (std::unique_ptr<kepObj>& object : copy.newObjects) library->Add(std::move(object));
    }
    return std::move(copy.key);
}

// In the shared form any index below the count gives the first character: with a count of 5, index
// 4 returns m_chars[0], and changing it changes all five frames.
kepCharacter* kepCharacterKey::GetCharacter(uint32_t i) const {
    if (i >= m_count || m_chars.empty()) return nullptr;
    return m_individual ? m_chars[i].get() : m_chars[0].get();
}

// Replaces whatever was there; a null character or a count of 0 leaves the key without any. The
// individual form stores n characters, the shared form stores one and only counts.
void kepCharacterKey::SetCharacters(std::unique_ptr<kepCharacter> c, uint32_t n, bool individual) {
    DeleteCharacters();
    if (!c || n == 0) return;
    m_individual = individual;
    m_chars.push_back(std::move(c));
    if (individual)
        for (uint32_t i = 1; i < n; ++i) m_chars.push_back(m_chars[0]->Clone());
    m_count = n;
}

void kepCharacterKey::SetCharacterCount(uint32_t n) {
    if (n == m_count) return;
    if (m_count == 0) return;  // nothing to grow from
    if (n < m_count) {
        // The individual form must keep as many characters as the count. The shared form keeps its
        // single one until the count reaches 0.
        if (m_individual) m_chars.resize(n);
        else if (n == 0) m_chars.clear();
        m_count = n;
        return;
    }
    if (m_individual) {
        const kepCharacter* first = m_chars[0].get();
        while (m_chars.size() < n) {
            // Added characters take the first one's key, matrix and colour transform only; unlike
            // Clone, this does not bring its ratio or filters.
            auto c = std::make_unique<kepCharacter>(first->key, first->matrix, first->cxform);
            m_chars.push_back(std::move(c));
        }
    }
    m_count = n;
}

// In the shared form the given character is discarded and only the count rises. Call
// SplitCharacters first if its own state has to survive.
void kepCharacterKey::AppendCharacter(std::unique_ptr<kepCharacter> c) {
    if (!c) return;
    if (!m_individual && m_count > 0) {
        ++m_count;  // shared: the first character stands for the new entry too
        return;
    }
    // Entries can remain while the count is 0, for instance after Read threw partway through the
    // individual records; they would shift the index of the new one.
    if (m_count == 0) m_chars.clear();
    m_chars.push_back(std::move(c));
    ++m_count;
}

// The count stays, but the states of all characters after the first are lost, so SplitCharacters
// afterwards gives equal copies and not the old ones.
void kepCharacterKey::ShareFirstCharacter() {
    if (!m_individual || m_count == 0) return;
    m_chars.resize(1);
    m_individual = false;
}

void kepCharacterKey::SplitCharacters() {
    if (m_individual || m_count == 0) return;
    for (uint32_t i = 1; i < m_count; ++i) m_chars.push_back(m_chars[0]->Clone());
    m_individual = true;
}

void kepCharacterKey::DeleteCharacters() {
    m_chars.clear();
    m_count = 0;
}

// Moves the frames from offset on into a new key and keeps the earlier ones here: 10 characters
// split at 4 leave 4 here and 6 in the new key. Name, clip depth, clip actions, flags and clip are
// not carried over, so a caller that needs them sets them itself.
std::unique_ptr<kepCharacterKey> kepCharacterKey::SplitAt(uint16_t offset) {
    auto k = std::make_unique<kepCharacterKey>();
    k->AttachObject(m_object);
    k->centreX = centreX;
    k->centreY = centreY;
    k->ratio = ratio;
    k->m_individual = m_individual;
    const kepCharacter* at = GetCharacter(offset);
    // Refers into this key's storage, so it has to be read before the characters are moved or
    // dropped below.
    const kepCharacter& state = at ? *at : *GetKeyCharacter();
    k->SetColorFromCxform(state.cxform);
    k->matrix = state.matrix;
    k->cxform = state.cxform;
    if (offset >= m_count) {
        // No per-frame characters there: the new key carries this key's entries.
        for (const auto& e : filterEntries) k->filterEntries.push_back(e->Clone());
        return k;
    }
    const uint32_t rest = m_count - offset;
    if (!m_individual) {
        auto c = m_chars[0]->Clone();
        // The clone still points at this key, so it is redirected; otherwise its bounds and hit
        // tests would follow the wrong key.
        c->key = k.get();
        k->SetCharacters(std::move(c), rest, false);
        for (const auto& e : filterEntries) k->filterEntries.push_back(e->Clone());
        m_count = offset;
        // Splitting at 0 takes every frame away, and an empty key holds no shared character.
        if (m_count == 0) m_chars.clear();
    } else {
        for (uint32_t i = offset; i < m_count; ++i) {
            m_chars[i]->key = k.get();
            k->m_chars.push_back(std::move(m_chars[i]));
        }
        k->m_count = rest;
        // Individual characters carry their own filters, so the new key's entries are built from
        // its first character and not from this key's entries. That character exists, because
        // offset is below the count here.
        for (const auto& f : k->m_chars[0]->filters)
            if (f) k->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
        // The slots from offset on are null after the moves and must go before anything indexes
        // them.
        m_chars.resize(offset);
        m_count = offset;
    }
    return k;
}
