/*
 * Implements a layer's frame clips: their document record, the characters shown at a frame, and
 * the editing steps that copy, resize and convert them. A frame number is turned into an offset
 * from the clip's start, and GetCharactersAt uses that offset to choose between key states, a
 * motion tween, an image tween and a shape tween. The tweens need the following clip, found
 * through the layer pointer, so a detached clip shows its keys and shape untweened. Changing a
 * start or length affects neighbouring clips, which is why SetLength shifts those that follow.
 */
#include "timeline/frameclip.h"

#include <algorithm>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "geometry/morphshape.h"
#include "model/image.h"
#include "timeline/keeper.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/motiontween.h"
#include "timeline/movieclip.h"
#include "timeline/walkmeter.h"

namespace {

bool ShapeHasRecords(const kepShape& s) { return !s.EnumRecords().AtEnd(); }

// The record of a clip without a placed sound: an instance naming none.
const kepSoundInstance& NoSound() {
    // Built once, on the first call, and shared by the clips that write a record without owning a
    // sound instance.
    static const kepSoundInstance none;
    return none;
}

// True when the instance writes the same record as one naming no sound.
bool IsNoSound(const kepSoundInstance& s) {
    const kepSoundInfo& i = s.info;
    // The two loop counts have different neutral values, 0 in the info and 1 in the instance.
    // hasSound matters here just when a sound is named.
    return (s.sound ? s.hasSound : 0) == 0 && i.flags == 0 && i.inPoint == 0 && i.outPoint == 0 &&
           i.loopCount == 0 && i.effect == 0 && i.points.empty() && !s.loop && s.loopCount == 1;
}

}  // namespace

bool kepFrameClipContains(const kepFrameClip& clip, int32_t frame) {
    // The end is computed in 32 bits, so it cannot wrap: start 65000 and length 1000 end at 66000.
    // For start 10 and length 5 the frames are 10 to 14.
    return frame >= clip.start && frame < int32_t{clip.start} + clip.length;
}

kepFrameClip::kepFrameClip(uint16_t s, uint16_t l) : start(s), length(l) {}

CImageMorph& kepFrameClip::GetImageMorph() {
    if (!m_imageMorph) m_imageMorph = std::make_unique<CImageMorph>();
    return *m_imageMorph;
}

kepSoundInstance& kepFrameClip::GetSound() {
    if (!sound) sound = std::make_unique<kepSoundInstance>();
    return *sound;
}

kepFrameClip::~kepFrameClip() {
    // The newest key first: each leaves its object's users list from its end, so that an object
    // placed by many keys here (a glyph repeated through a text) is not searched once per key.
    while (!keys.empty()) keys.pop_back();
}

void kepFrameClip::WriteRange(oBinStream& out, uint16_t first, uint16_t count) {
    const int32_t end = int32_t{start} + length;
    // A clip at 10 with length 5 ends at 15, so asking for 10 frames from 12 leaves 3. A first
    // frame past the end gives a count of 0, not a negative number.
    const int32_t avail = std::max(0, end - int32_t{first});
    count = static_cast<uint16_t>(std::min<int32_t>(count, avail));
    out.WriteU32(tweenKind);
    out.WriteU16(first);
    out.WriteU16(count);
    uint32_t n = 0;
    // This count must use the same test as the loop that writes the keys, since the reader takes
    // exactly that many key records.
    for (const auto& k : keys) n += k->GetObject() != nullptr;
    out.WriteU32(n);
    // Keys measure frames from the clip's start: first 12 in a clip starting at 10 is offset 2.
    const uint16_t offset = static_cast<uint16_t>(first >= start ? first - start : 0);
    for (const auto& k : keys)
        if (k->GetObject()) k->WriteRange(out, offset, count);
    out.WriteString(label);
    // Every clip has its placed sound, named or not: bit 1 is always set.
    out.WriteByte(static_cast<uint8_t>((action ? 1 : 0) | 2));
    if (action) action->Write(out);
    (sound ? *sound : NoSound()).Write(out);
    out.WriteByte(motion.tweenPosition).WriteByte(motion.tweenScale).WriteByte(motion.rotationMode);
    out.WriteByte(motion.tweenColor);
    out.WriteInt(motion.extraTurns).WriteInt(motion.positionEase).WriteInt(motion.scaleEase);
    out.WriteInt(motion.rotationEase).WriteInt(motion.colorEase);
    out.WriteBool(motion.orientToPath).WriteBool(motion.followGuide);
    WriteTweenHints(out, shapeTween);
    if (m_imageMorph) {
        m_imageMorph->Write(out);
    } else {
        // One shared engine without points supplies the empty record, so writing does not create
        // an engine in the clip.
        static const CImageMorph none;
        none.Write(out);
    }
    out.WriteBool(m_shape != nullptr);
    if (m_shape) {
        m_shape->Write(out);
        // Attached parts follow the main shape inside the same branch; a clip without a main shape
        // writes just the false flag.
        out.WriteInt(static_cast<int32_t>(m_shape->Attached().size()));
        for (const auto& part : m_shape->Attached()) part->Write(out);
    }
}

void kepFrameClip::Read(iBinStream& in) {
    const bool v10 = in.CompareVersion(1, 0) == 0;
    const bool upTo260 = in.CompareVersion(2, 60) <= 0;
    uint32_t kind = 0;
    in.ReadU32(kind);
    // Old kinds are folded into the present ones, and a motion tween needs both bits: 0x202
    // becomes kMotionTween, while 0x200 alone becomes kNoTween.
    if (upTo260) kind = ((kind & 0x2) && (kind & 0x200)) ? kMotionTween : kNoTween;
    tweenKind = kind;
    in.ReadU16(start).ReadU16(length);
    keys.clear();
    // A key record holds at least its 11-byte object reference.
    const uint32_t n = in.ReadCount(11);
    const bool legacy = in.CompareVersion(2, 90) <= 0;
    for (uint32_t i = 0; i < n; ++i) {
        auto k = kepSWFLibFactory::Instance().CreateCharacterKey();
        // The back pointer is set before the key reads its record, so the clip is already
        // reachable from the key during that read. The start and length are in place by then as
        // well, and FixLegacyMorphLength below depends on the length.
        k->clip = this;
        k->Read(in);
        keys.push_back(std::move(k));
        if (legacy) FixLegacyMorphLength(keys.back().get());
    }
    in.ReadString(label);
    uint8_t contents = 0;
    in.ReadByte(contents);
    action.reset();
    if (contents & 1) {
        action = std::make_unique<kepAction>();
        action->Read(in);
        // In 1.0 documents an init action sits on a frame. The frame keeps its ordinary records as
        // a frame action, and the records marked init move to the action of the movie clip that
        // owns the layer. This needs the layer pointer set before Read; without an owner the kind
        // changes and the records stay put.
        if (v10 && action->kind == kepAction::kInit) {
            action->kind = kepAction::kFrame;
            kepMovieClip* owner = layer ? layer->owner : nullptr;
            if (owner) {
                auto& records = action->records;
                for (auto it = records.begin(); it != records.end();) {
                    if (!it->init) {
                        ++it;
                        continue;
                    }
                    // An action the movie clip already has is kept and added to, so init records
                    // from several frames gather there in reading order.
                    if (!owner->action) {
                        owner->action = std::make_unique<kepAction>();
                        owner->action->kind = kepAction::kInit;
                    }
                    owner->action->records.push_back(std::move(*it));
                    // erase returns the record after the removed one, so the iterator is not
                    // advanced in this branch; doing so would skip a record.
                    it = records.erase(it);
                }
                // The source text is rebuilt once, after the whole loop, because it has to reflect
                // the records just moved in.
                if (owner->action) owner->action->BuildSourceText();
            }
        }
    }
    // Most clips place no sound: the record is read into a scratch instance and kept only when it
    // names one (or settings of its own), so reading does not build a placed sound per clip.
    thread_local kepSoundInstance scratch;
    scratch.Read(in);
    if (IsNoSound(scratch)) {
        sound.reset();
    } else {
        sound = scratch.Clone();
    }
    // The scratch lives as long as the thread, so the sound it names is dropped to avoid holding
    // on to an object of a document that may be closed.
    scratch.sound = nullptr;
    // A 1.0 record ends here; the motion settings, tween data and shape keep the values the clip
    // had before.
    if (v10) return;
    in.ReadByte(motion.tweenPosition).ReadByte(motion.tweenScale).ReadByte(motion.rotationMode);
    in.ReadByte(motion.tweenColor);
    in.ReadInt(motion.extraTurns).ReadInt(motion.positionEase).ReadInt(motion.scaleEase);
    in.ReadInt(motion.rotationEase).ReadInt(motion.colorEase);
    in.ReadBool(motion.orientToPath).ReadBool(motion.followGuide);
    // Records up to 2.60 hold no hints, image-tween engine or shape.
    if (upTo260) return;
    ReadTweenHints(in, shapeTween);
    // Read into a scratch engine; one with feature points becomes the clip's.
    thread_local std::unique_ptr<CImageMorph> scratchMorph;
    // When an engine is handed to a clip below, this pointer becomes null, so the next read on the
    // thread has to make a new one.
    if (!scratchMorph) scratchMorph = std::make_unique<CImageMorph>();
    scratchMorph->Read(in);
    // Parked points count too: an engine that has just those is kept, or they would be lost on the
    // next save.
    if (scratchMorph->Pairs().empty() && scratchMorph->Parked().empty()) {
        m_imageMorph.reset();
    } else {
        m_imageMorph = std::move(scratchMorph);
    }
    m_shape.reset();
    // Done before the early return, since losing a shape changes the tweens as much as gaining
    // one. The start has already been read, and the lookup of the previous clip relies on it.
    MarkShapeTweensStale();
    bool hasShape = false;
    in.ReadBool(hasShape);
    if (!hasShape) return;
    auto shape = std::make_unique<kepShape>();
    shape->Read(in);
    if (in.CompareVersion(2, 91) > 0) {
        int32_t m = 0;
        in.ReadInt(m);
        // Checked before the cast below, which would turn -1 into a huge unsigned number.
        if (m < 0) throw DamagedDataError("a negative count of attached shapes");
        // Counting 12 bytes for a part, a claim of 100 parts asks for 1200 bytes before the first
        // is built.
        in.Require(static_cast<uint64_t>(m) * 12);
        for (int32_t i = 0; i < m; ++i) {
            auto part = std::make_unique<kepShape>();
            part->Read(in);
            shape->Attach(std::move(part));
        }
    }
    // The shape is installed after its parts are read, so an exception among them leaves the clip
    // without a shape, not with an incomplete one.
    m_shape = std::move(shape);
}

kepCharacterKey* kepFrameClip::PlaceObject(kepObj* object, const kepMatrix& m, const kepCxform& c, uint16_t ratio,
                                           const SwfFilterList* filters, bool append) {
    auto key = kepSWFLibFactory::Instance().CreateCharacterKey();
    key->SetObject(object);
    key->SetColorFromCxform(c);
    key->matrix = m;
    key->cxform = c;
    key->ratio = ratio;
    // The character keeps the key's raw address, which stays valid when the unique_ptr is moved
    // into the list because the key itself does not move.
    auto ch = std::make_unique<kepCharacter>(key.get(), m, c);
    ch->ratio = ratio;
    if (filters) {
        ch->CopyFilters(*filters);
        // Null filters get no entry; the others are cloned into visible entries, with hidden set
        // to 0.
        for (const auto& f : *filters)
            if (f) key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
    }
    key->SetCharacters(std::move(ch), length, false);
    key->clip = this;
    kepCharacterKey* raw = key.get();
    // The list order is the order in which GetCharactersAt emits characters, so append puts the
    // object after the existing ones and insertion puts it before them. The returned pointer
    // remains owned by the clip.
    if (append)
        keys.push_back(std::move(key));
    else
        keys.insert(keys.begin(), std::move(key));
    return raw;
}

void kepFrameClip::GetCharactersAt(kepCharacterList& out, uint16_t frame) {
    if (frame < start || frame >= int32_t{start} + length) return;
    const auto offset = static_cast<uint16_t>(frame - start);
    kepFrameClip* next = GetNextFrameClip();
    // Offset 0 is the key frame itself and shows the stored state. The kNoTween bit wins over the
    // tween bits, so 0x300 is not tweened.
    const bool tweened = next && !(tweenKind & kNoTween) && offset != 0 && CanTween(tweenKind);
    if (tweened && (tweenKind & kMotionTween)) {
        for (const auto& k : keys) out.push_back(k->GetTweenedCharacter(k->FindMotionPartner(), offset));
        if (m_shape) out.push_back(std::make_unique<kepCharacter>(m_shape.get(), false));
        return;
    }
    if (tweened && (tweenKind & kImageTween)) {
        AppendImageTweenCharacters(out, *next, offset);
        return;
    }
    for (const auto& k : keys) out.push_back(k->GetTweenedCharacter(nullptr, offset));
    if (!m_shape) return;
    // The clip's own shape is the fallback, used when the shape tween reports that it does not
    // apply to this frame.
    if (!AppendShapeTweenFrame(out, offset)) out.push_back(std::make_unique<kepCharacter>(m_shape.get(), false));
}

void kepFrameClip::AppendImageTweenCharacters(kepCharacterList& out, kepFrameClip& next, uint16_t offset) {
    size_t p = 0;
    for (const auto& k : keys) {
        const kepCharacterKey* partner = p < next.keys.size() ? next.keys[p].get() : nullptr;
        if (k->IsImage() && partner && partner->IsImage()) {
            // The partner index moves on when a pair is made, so other keys in this clip do not
            // use up a partner: image, symbol, image against two images pairs the first with the
            // first and the third with the second.
            ++p;
            CImageMorph& morph = GetImageMorph();
            // The index and count have to be set before MakeFrameImage, which receives just the
            // two images and takes the position from the engine.
            morph.SetFrameIndex(offset);
            morph.SetFrameCount(length);
            std::unique_ptr<kepImage> image = morph.MakeFrameImage(static_cast<const kepImage*>(k->GetObject()),
                                                                        static_cast<const kepImage*>(partner->GetObject()));
            // If no picture can be made, control falls through and the key shows its own untweened
            // character.
            if (image) {
                auto c = std::make_unique<kepCharacter>(std::unique_ptr<kepObj>(std::move(image)));
                c->matrix = TweenMatrix(*this, k.get(), partner, offset);
                c->cxform = TweenCxform(*this, k.get(), partner, offset);
                out.push_back(std::move(c));
                continue;
            }
        }
        out.push_back(k->GetTweenedCharacter(nullptr, offset));
    }
}

bool kepFrameClip::AppendShapeTweenFrame(kepCharacterList& out, uint16_t i) {
    // The shape bit must stand without the other kinds, so 0x900 is refused. False tells the
    // caller to draw the stored shape.
    if (!(tweenKind & kShapeTween) || (tweenKind & (kNoTween | kMotionTween | kImageTween)) || i == 0) return false;
    kepFrameClip* next = GetNextFrameClip();
    if (!next || !next->m_shape || !CanTween(tweenKind)) return false;
    shapeTween.frameCount = length;
    shapeTween.frameIndex = i;
    // Merging gives the tween one outline per end, with attached parts included and transforms
    // applied. Both are temporary copies, so the stored shapes stay unchanged.
    auto from = GetMergedShape();
    auto to = next->GetMergedShape();
    if (auto drawing = ShapeTweenFrame(from.get(), to.get(), shapeTween))
        out.push_back(std::make_unique<kepCharacter>(std::move(drawing)));
    // True even when no drawing came back: the tween has claimed the frame, and the caller must
    // not add the stored shape on top.
    return true;
}

void kepFrameClip::MarkShapeTweensStale() {
    // This clip's shape is the start of its own tween and the end of the previous clip's, so both
    // are marked. The test for start > 0 keeps start - 1 from wrapping to 65535.
    shapeTween.MarkStartChanged();
    if (layer && start > 0)
        if (kepFrameClip* previous = layer->GetFrameClip(static_cast<uint16_t>(start - 1)))
            if (previous != this) previous->shapeTween.MarkEndChanged();
}

void kepFrameClip::GetBoundsAt(RECT& out, uint16_t frame) {
    out = RECT{};
    // Passed along with each union to tell the initial zero rectangle from real bounds; otherwise
    // the result would stretch to the origin.
    bool any = false;
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    kepCharacterList list;
    GetCharactersAt(list, frame);
    meter.Begin(list.size());
    meter.Meet(this, frame, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // When the meter refuses a visit, the walk stops and the result covers the characters
        // united so far.
        if (!meter.Visit()) break;
        const kepCharacter* c = list[i];
        RECT r{};
        if (c->kind == kepCharacter::kShape && c->shape) {
            kepTransformSpec spec;
            spec.mode = BoundsMode::OwnWithStrokes;
            c->shape->GetBounds(r, spec);
        } else if (c->kind == kepCharacter::kObject && c->object) {
            c->object->GetBounds(&r);
        } else if (c->kind == kepCharacter::kKey && c->key && c->key->GetObject()) {
            c->key->GetObject()->GetBounds(&r);
        } else {
            continue;
        }
        // The rectangle is in the object's own coordinates, so the character's matrix is applied
        // before the union.
        UniteBounds(out, c->matrix.TransformRect(r), any);
    }
}

std::unique_ptr<kepShape> kepFrameClip::GetMergedShape() const {
    if (!m_shape) return nullptr;
    auto merged = m_shape->Clone();
    // The shape and its parts each have their transform applied before merging, so their outlines
    // meet in one coordinate space.
    merged->ApplyMatrix();
    for (const auto& part : m_shape->Attached()) {
        auto copy = part->Clone();
        copy->ApplyMatrix();
        merged->Merge(*copy);
    }
    return merged;
}

bool kepFrameClip::IsShapeEmpty() const {
    if (!m_shape) return true;
    if (ShapeHasRecords(*m_shape)) return false;
    for (const auto& part : m_shape->Attached())
        if (ShapeHasRecords(*part)) return false;
    return true;
}

bool kepFrameClip::HasContent() const {
    // An attached part counts as content even without records, whereas IsShapeEmpty looks for
    // records inside the parts.
    return !keys.empty() || (m_shape && (ShapeHasRecords(*m_shape) || !m_shape->Attached().empty()));
}

bool kepFrameClip::IsEmpty() const {
    if (!keys.empty() || action || !label.empty()) return false;
    if (m_shape && ShapeHasRecords(*m_shape)) return false;
    // A sound instance that was merely created, with no sound named and hasSound clear, does not
    // make the clip occupied.
    return !(sound && (sound->sound || sound->hasSound));
}

void kepFrameClip::SetLength(uint16_t n) {
    if (n != length && layer) {
        const size_t i = layer->IndexOf(this);
        // Going from length 10 to 7 moves a following clip from 20 to 17. The shift must come
        // before the assignment below, because it is computed from the old length.
        for (size_t j = i + 1; j < layer->clips.size(); ++j)
            layer->clips[j]->start = static_cast<uint16_t>(layer->clips[j]->start + (int32_t{n} - length));
    }
    length = n;
}

kepFrameClip* kepFrameClip::GetNextFrameClip() const {
    if (!layer) return nullptr;
    const size_t i = layer->IndexOf(this);
    return i + 1 < layer->clips.size() ? layer->clips[i + 1].get() : nullptr;
}

bool kepFrameClip::CanTween(uint32_t kind) const {
    const int32_t after = int32_t{start} + length;
    // The next clip is looked up by frame number, here the first frame after this clip; an end
    // beyond 65535 has no such frame and would wrap in the cast.
    kepFrameClip* next = (layer && after <= 0xFFFF) ? layer->GetFrameClip(static_cast<uint16_t>(after)) : nullptr;
    // Kinds are tested in the order motion, shape, image, and the first bit present decides. A
    // motion tween also needs the bit in this clip's own tweenKind, so asking about it does not
    // succeed for a clip not set to it.
    if (kind & kMotionTween) return next && !keys.empty() && !next->keys.empty() && (tweenKind & kMotionTween);
    if (kind & kShapeTween) return next && m_shape && next->m_shape && !IsShapeEmpty() && !next->IsShapeEmpty();
    if (kind & kImageTween)
        return next && !keys.empty() && !next->keys.empty() && keys[0]->IsImage() && next->keys[0]->IsImage();
    return true;
}

std::unique_ptr<kepFrameClip> kepFrameClip::CopyRange(uint16_t first, uint16_t count) {
    auto copy = std::make_unique<kepFrameClip>(first, count);
    copy->tweenKind = tweenKind;
    for (const auto& k : keys) {
        kepObj* obj = k->GetObject();
        if (!obj) continue;
        auto kc = k->CloneBeside(obj->GetLibrary());
        if (!kc) continue;
        // A range starting inside a motion tween starts from the in-between state.
        if (first > start && first < int32_t{start} + length) {
            if (const kepCharacterKey* partner = k->FindMotionPartner()) {
                // For a clip at 10 with length 10, a copy from 15 takes the state at offset 5,
                // filters included. Starting at the clip's first frame needs none of this, as the
                // key already holds that state.
                const auto offset = static_cast<uint16_t>(first - start);
                auto state = k->GetTweenedCharacter(partner, offset);
                kc->matrix = state->matrix;
                kc->cxform = state->cxform;
                kc->filterEntries = TweenFilterEntries(k->filterEntries, partner->filterEntries, offset, length);
            }
        }
        kc->clip = copy.get();
        copy->keys.push_back(std::move(kc));
    }
    copy->label = label;
    if (action) copy->action = action->CloneAction();
    if (sound) copy->sound = sound->Clone();  // null stays null: no placed sound
    copy->motion = motion;
    // The copy gets one merged shape, with the attached parts folded in instead of carried over
    // separately.
    if (m_shape) copy->m_shape = GetMergedShape();
    return copy;
}

void kepFrameClip::CollectUsedObjects(std::vector<kepObj*>& used) const {
    auto add = [&used](kepObj* o) {
        // The search covers what the caller had already gathered, so the list can be passed from
        // clip to clip without repeats, in order of first use.
        if (o && std::find(used.begin(), used.end(), o) == used.end()) used.push_back(o);
    };
    for (const auto& k : keys) add(k->GetObject());
    if (sound && sound->sound) add(sound->sound);
    if (m_shape) {
        std::vector<kepObj*> images;
        m_shape->CollectImages(images);
        for (kepObj* o : images) add(o);
    }
}

void kepFrameClip::ConvertLegacyMorph() {
    if (keys.size() != 1) return;
    kepObj* obj = keys[0]->GetObject();
    if (!obj || obj->GetType() != kepObjMorphShape) return;
    const auto* morph = static_cast<const kepMorphShape*>(obj);
    // The morph belongs to the object the key places, so its start shape is cloned before the keys
    // are cleared.
    SetShape(morph->StartShape().Clone());
    keys.clear();
    if (length <= 1) return;
    tweenKind = kShapeTween;
    if (!layer) return;
    // A clip at 10 with length 5 splits at frame 14: frames 10 to 13 tween, and 14 shows the end
    // shape.
    const auto last = static_cast<uint16_t>(start + length - 1);
    if (kepFrameClip* end = layer->SplitFrameClip(last)) {
        // The split-off clip is the tween's target, so its kind is reset to keep it from starting
        // a tween towards whatever follows.
        end->tweenKind = kNoTween;
        end->SetShape(morph->EndShape().Clone());
    }
}

void kepFrameClip::FixLegacyMorphLength(const kepCharacterKey* key) {
    kepObj* obj = key ? key->GetObject() : nullptr;
    kepLibrary* lib = obj ? obj->GetLibrary() : nullptr;
    // Limits the change to objects that the library's legacy lookup returns for their own id;
    // other symbols keep their timelines.
    if (!lib || lib->FindLegacyObject(obj->GetObjectId()) != obj) return;
    auto* symbol = dynamic_cast<kepMCObj*>(obj);
    kepMovieClip* mc = symbol ? symbol->GetMovieClip() : nullptr;
    if (!mc || mc->layers.empty() || mc->layers[0]->clips.empty()) return;
    // The tween takes all but the last frame of the placing clip, the end shape that one; a
    // single-frame placement keeps one tween frame.
    mc->layers[0]->clips[0]->SetLength(static_cast<uint16_t>(std::max(1, int32_t{length} - 1)));
}
