#include "timeline/frameclip.h"

#include <algorithm>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "timeline/layer.h"
#include "timeline/motiontween.h"
#include "timeline/movieclip.h"

namespace {

bool ShapeHasRecords(const kepShape& s) { return !s.EnumRecords().AtEnd(); }

}  // namespace

kepFrameClip::kepFrameClip(uint16_t s, uint16_t l) : start(s), length(l), sound(std::make_unique<kepSoundInstance>()) {}

kepFrameClip::~kepFrameClip() = default;

void kepFrameClip::WriteRange(oBinStream& out, uint16_t first, uint16_t count) {
    const int32_t end = int32_t{start} + length;
    const int32_t avail = std::max(0, end - int32_t{first});
    count = static_cast<uint16_t>(std::min<int32_t>(count, avail));
    out.WriteU32(tweenKind);
    out.WriteU16(first);
    out.WriteU16(count);
    uint32_t n = 0;
    for (const auto& k : keys) n += k->GetObject() != nullptr;
    out.WriteU32(n);
    const uint16_t offset = static_cast<uint16_t>(first >= start ? first - start : 0);
    for (const auto& k : keys)
        if (k->GetObject()) k->WriteRange(out, offset, count);
    out.WriteString(label);
    out.WriteByte(static_cast<uint8_t>((action ? 1 : 0) | (sound ? 2 : 0)));
    if (action) action->Write(out);
    if (sound) {
        sound->Write(out);
    } else {
        kepSoundInstance none;
        none.Write(out);
    }
    out.WriteByte(motion.tweenPosition).WriteByte(motion.tweenScale).WriteByte(motion.rotationMode);
    out.WriteByte(motion.tweenColor);
    out.WriteInt(motion.extraTurns).WriteInt(motion.positionEase).WriteInt(motion.scaleEase);
    out.WriteInt(motion.rotationEase).WriteInt(motion.colorEase);
    out.WriteBool(motion.orientToPath).WriteBool(motion.followGuide);
    WriteTweenHints(out, shapeTween);
    imageMorph.Write(out);
    out.WriteBool(m_shape != nullptr);
    if (m_shape) {
        m_shape->Write(out);
        out.WriteInt(static_cast<int32_t>(m_shape->Attached().size()));
        for (const auto& part : m_shape->Attached()) part->Write(out);
    }
}

void kepFrameClip::Read(iBinStream& in) {
    const bool v10 = in.CompareVersion(1, 0) == 0;
    const bool upTo260 = in.CompareVersion(2, 60) <= 0;
    uint32_t kind = 0;
    in.ReadU32(kind);
    if (upTo260) kind = ((kind & 0x2) && (kind & 0x200)) ? kMotionTween : kNoTween;
    tweenKind = kind;
    in.ReadU16(start).ReadU16(length);
    keys.clear();
    // A key record holds at least its 11-byte object reference.
    const uint32_t n = in.ReadCount(11);
    for (uint32_t i = 0; i < n; ++i) {
        auto k = std::make_unique<kepCharacterKey>();
        k->clip = this;
        k->Read(in);
        keys.push_back(std::move(k));
    }
    in.ReadString(label);
    uint8_t contents = 0;
    in.ReadByte(contents);
    action.reset();
    if (contents & 1) {
        action = std::make_unique<kepAction>();
        action->Read(in);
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
                    if (!owner->action) {
                        owner->action = std::make_unique<kepAction>();
                        owner->action->kind = kepAction::kInit;
                    }
                    owner->action->records.push_back(std::move(*it));
                    it = records.erase(it);
                }
                if (owner->action) owner->action->BuildSourceText();
            }
        }
    }
    if (!sound) sound = std::make_unique<kepSoundInstance>();
    sound->Read(in);
    if (v10) return;
    in.ReadByte(motion.tweenPosition).ReadByte(motion.tweenScale).ReadByte(motion.rotationMode);
    in.ReadByte(motion.tweenColor);
    in.ReadInt(motion.extraTurns).ReadInt(motion.positionEase).ReadInt(motion.scaleEase);
    in.ReadInt(motion.rotationEase).ReadInt(motion.colorEase);
    in.ReadBool(motion.orientToPath).ReadBool(motion.followGuide);
    if (upTo260) return;
    ReadTweenHints(in, shapeTween);
    imageMorph.Read(in);
    m_shape.reset();
    MarkShapeTweensStale();
    bool hasShape = false;
    in.ReadBool(hasShape);
    if (!hasShape) return;
    auto shape = std::make_unique<kepShape>();
    shape->Read(in);
    if (in.CompareVersion(2, 91) > 0) {
        int32_t m = 0;
        in.ReadInt(m);
        if (m < 0) throw DamagedDataError("a negative count of attached shapes");
        in.Require(static_cast<uint64_t>(m) * 12);
        for (int32_t i = 0; i < m; ++i) {
            auto part = std::make_unique<kepShape>();
            part->Read(in);
            shape->Attach(std::move(part));
        }
    }
    m_shape = std::move(shape);
}

kepCharacterKey* kepFrameClip::PlaceObject(kepObj* object, const kepMatrix& m, const kepCxform& c, uint16_t ratio,
                                           const SwfFilterList* filters, bool append) {
    auto key = std::make_unique<kepCharacterKey>();
    key->SetObject(object);
    key->SetColorFromCxform(c);
    key->matrix = m;
    key->cxform = c;
    auto ch = std::make_unique<kepCharacter>(key.get(), m, c);
    ch->ratio = ratio;
    if (filters) {
        ch->CopyFilters(*filters);
        for (const auto& f : *filters)
            if (f) key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
    }
    key->SetCharacters(std::move(ch), length, false);
    key->clip = this;
    kepCharacterKey* raw = key.get();
    if (append)
        keys.push_back(std::move(key));
    else
        keys.insert(keys.begin(), std::move(key));
    return raw;
}

void kepFrameClip::GetCharactersAt(kepCharacterList& out, uint16_t frame) {
    if (frame < start || frame >= int32_t{start} + length) return;
    const auto offset = static_cast<uint16_t>(frame - start);
    for (const auto& k : keys) out.push_back(k->GetTweenedCharacter(k->FindMotionPartner(), offset));
    if (m_shape && !AppendShapeTweenFrame(out, offset))
        out.push_back(std::make_unique<kepCharacter>(m_shape.get(), false));
}

bool kepFrameClip::AppendShapeTweenFrame(kepCharacterList& out, uint16_t i) {
    if (!(tweenKind & kShapeTween) || (tweenKind & (kNoTween | kMotionTween | kImageTween)) || i == 0) return false;
    kepFrameClip* next = GetNextFrameClip();
    if (!next || !next->m_shape || !CanTween(tweenKind)) return false;
    shapeTween.frameCount = length;
    shapeTween.frameIndex = i;
    auto from = GetMergedShape();
    auto to = next->GetMergedShape();
    if (auto drawing = ShapeTweenFrame(from.get(), to.get(), shapeTween))
        out.push_back(std::make_unique<kepCharacter>(std::move(drawing)));
    return true;
}

void kepFrameClip::MarkShapeTweensStale() {
    shapeTween.MarkStartChanged();
    if (layer && start > 0)
        if (kepFrameClip* previous = layer->GetFrameClip(static_cast<uint16_t>(start - 1)))
            if (previous != this) previous->shapeTween.MarkEndChanged();
}

void kepFrameClip::GetBoundsAt(RECT& out, uint16_t frame) {
    out = RECT{};
    bool any = false;
    kepCharacterList list;
    GetCharactersAt(list, frame);
    for (size_t i = 0; i < list.size(); ++i) {
        const kepCharacter* c = list[i];
        RECT r{};
        if (c->kind == kepCharacter::kShape && c->shape) {
            kepTransformSpec spec;
            spec.mode = 1;
            c->shape->GetBounds(r, spec);
        } else if (c->kind == kepCharacter::kObject && c->object) {
            c->object->GetBounds(&r);
        } else if (c->kind == kepCharacter::kKey && c->key && c->key->GetObject()) {
            c->key->GetObject()->GetBounds(&r);
        } else {
            continue;
        }
        UniteBounds(out, c->matrix.TransformRect(r), any);
    }
}

std::unique_ptr<kepShape> kepFrameClip::GetMergedShape() const {
    if (!m_shape) return nullptr;
    auto merged = m_shape->Clone();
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
    return !keys.empty() || (m_shape && (ShapeHasRecords(*m_shape) || !m_shape->Attached().empty()));
}

bool kepFrameClip::IsEmpty() const {
    if (!keys.empty() || action || !label.empty()) return false;
    if (m_shape && ShapeHasRecords(*m_shape)) return false;
    return !(sound && (sound->sound || sound->hasSound));
}

void kepFrameClip::SetLength(uint16_t n) {
    if (n != length && layer) {
        const size_t i = layer->IndexOf(this);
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
    kepFrameClip* next = (layer && after <= 0xFFFF) ? layer->GetFrameClip(static_cast<uint16_t>(after)) : nullptr;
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
        auto kc = k->Clone(obj->GetLibrary());
        if (!kc) continue;
        // A range starting inside a motion tween starts from the in-between state.
        if (first > start && first < int32_t{start} + length) {
            if (const kepCharacterKey* partner = k->FindMotionPartner()) {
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
    if (sound) copy->sound = sound->Clone();
    copy->motion = motion;
    if (m_shape) copy->m_shape = GetMergedShape();
    return copy;
}

void kepFrameClip::CollectUsedObjects(std::vector<kepObj*>& used) const {
    auto add = [&used](kepObj* o) {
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
