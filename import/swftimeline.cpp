// Timeline import: a parsed sprite (or the main movie) into a movie clip, one layer per depth.
#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <unordered_map>

#include "import/swfimporter.h"
#include "model/layernames.h"
#include "model/sound.h"
#include "model/sounddecode.h"
#include "platform/errors.h"
#include "timeline/action.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

// Little-endian read of two bytes; the caller has to make sure both lie inside the buffer.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// These names double as lookup keys: ImportTimeline finds the layer of a depth again by building
// the same text, so the format here and in LM must stay the same for creation and lookup.
std::string L(LayerTypeNameId word, uint32_t n) { return LayerTypeName(word) + " " + std::to_string(n); }
// The name carries the masked depth and then its mask's depth, so depth 7 under mask 3 ("7 - 3")
// and depth 7 under mask 5 ("7 - 5") land on different layers.
std::string LM(LayerTypeNameId word, uint32_t d, uint32_t m) {
    return LayerTypeName(word) + " " + std::to_string(d) + " - " + std::to_string(m);
}

kepMatrix ToMatrix(const SwfMatrix& m) {
    // The four linear terms are 16.16 fixed point, so 65536 becomes 1.0; note that they are passed
    // in the order 0, 3, 1, 2. The last two values go through unscaled.
    return kepMatrix(static_cast<float>(m.m[0]) / 65536.0f, static_cast<float>(m.m[3]) / 65536.0f,
                     static_cast<float>(m.m[1]) / 65536.0f, static_cast<float>(m.m[2]) / 65536.0f, m.m[4], m.m[5]);
}

// The record's order: alpha, red, green, blue, each a multiplier (8.8) and an addend.
kepCxform ToCxform(const SwfCxform& c) {
    kepCxform out;
    // A multiplier of 256 becomes 1.0 and 128 becomes 0.5; the addends are copied without scaling.
    out.AlphaMult = static_cast<float>(c.c[0]) / 256.0f;
    out.AlphaAdd = c.c[1];
    out.RedMult = static_cast<float>(c.c[2]) / 256.0f;
    out.RedAdd = c.c[3];
    out.GreenMult = static_cast<float>(c.c[4]) / 256.0f;
    out.GreenAdd = c.c[5];
    out.BlueMult = static_cast<float>(c.c[6]) / 256.0f;
    out.BlueAdd = c.c[7];
    return out;
}

// A new clip for the layer at the frame. Clips come in frame order, so the common case appends
// (after an empty filler up to the frame) without a search of the layer.
void PutClip(kepLayer* layer, std::unique_ptr<kepFrameClip> clip, uint16_t frame) {
    // One past the layer's last covered frame. A clip that falls before it has to go through the
    // layer's own insertion, while the other cases are plain appends.
    const int32_t end = layer->GetFrameCount();
    if (frame < end) {
        layer->InsertFrameClip(std::move(clip), frame, false);
        return;
    }
    if (frame > end) {
        // With 3 frames on the layer and a clip for frame 5, the filler starts at 3 with length 2,
        // so the clips stay contiguous. Later tests for a span ending at a frame rely on start
        // plus length of the last clip.
        auto filler = std::make_unique<kepFrameClip>(static_cast<uint16_t>(end), static_cast<uint16_t>(frame - end));
        filler->layer = layer;
        layer->clips.push_back(std::move(filler));
    }
    // The append goes straight into the clip vector, so the start and the back pointer are set by
    // hand here. AddStartSound sorts by that back pointer.
    clip->start = frame;
    clip->layer = layer;
    layer->clips.push_back(std::move(clip));
}

// The clip covering the frame; the last clip is tried first.
kepFrameClip* ClipAt(const kepLayer* layer, uint16_t frame) {
    if (layer->clips.empty()) return nullptr;
    kepFrameClip* last = layer->clips.back().get();
    if (last->start <= frame && frame < last->start + last->length) return last;
    // Clips lie in frame order, so a frame at or past the last clip's start that this clip does
    // not cover is covered by no clip.
    if (frame >= last->start) return nullptr;
    return layer->GetFrameClip(frame);
}

// Splits the layer's last clip at the frame; the part from the frame on is returned (the clip
// itself when it starts there).
kepFrameClip* SplitLastClip(kepLayer* layer, uint16_t frame) {
    // The layer must have at least one clip, since back() on an empty vector is undefined. A last
    // clip that starts after the frame is returned unsplit as well.
    kepFrameClip* c = layer->clips.back().get();
    if (c->start >= frame) return c;
    return layer->SplitFrameClipAt(layer->clips.size() - 1, frame);
}

// A clip counts as taken when it has a sound object or a nonzero hasSound mark, so stream sounds
// (2) and started sounds (1) both block it.
bool HasSound(const kepFrameClip& c) { return c.sound && (c.sound->sound != nullptr || c.sound->hasSound != 0); }

}  // namespace

// The layers of a timeline being rebuilt, in their order. The clip owns the layers (appended as
// they are made); their order is kept here as a linked list with sortable keys, so a layer goes
// in next to another in constant time however many layers there are, and is written back to the
// clip once at the end. Names are looked up through an index.
class SwfLayerStack {
public:
    explicit SwfLayerStack(kepMovieClip* clip) : m_clip(clip) {}

    kepLayer* Append(const std::string& name) { return Place(name, m_order.end()); }
    // Before the anchor (appended when the anchor is null or not in the stack).
    kepLayer* InsertBefore(const kepLayer* anchor, const std::string& name) { return Place(name, Position(anchor)); }
    // An anchor that is null or not in the stack gives the end position, which is not advanced, so
    // the layer is then appended.
    kepLayer* InsertAfter(const kepLayer* anchor, const std::string& name) {
        auto it = Position(anchor);
        if (it != m_order.end()) ++it;
        return Place(name, it);
    }
    // A masked layer numbered own goes below its mask, among the mask's masked layers in
    // descending number order: after the one with the smallest number above own.
    kepLayer* InsertMasked(const kepLayer* mask, uint32_t own, const std::string& name) {
        // With masked layers 9, 6 and 3 under the mask and own equal to 5, upper_bound finds 6 and
        // the new layer goes right after it, ahead of 3. With no larger number in the run it goes
        // directly after the mask.
        auto& run = m_masked[mask];
        auto above = run.upper_bound(own);
        kepLayer* layer = InsertAfter(above != run.end() ? above->second : mask, name);
        run.emplace(own, layer);
        return layer;
    }
    kepLayer* Find(const std::string& name) const {
        auto it = m_byName.find(name);
        return it != m_byName.end() ? it->second : nullptr;
    }
    // Gives a layer's place as a number, so two layers are ordered by comparing keys without
    // walking the list. A layer the stack does not know sorts last.
    uint64_t Key(const kepLayer* layer) const {
        auto it = m_where.find(layer);
        return it != m_where.end() ? it->second->key : UINT64_MAX;
    }
    // The layers from the third on (after the stream-sound and action layers), in order.
    template <class F>
    void ForEachFromThird(F&& f) const {
        // The skip is by position, so it depends on ImportTimeline appending the stream-sound and
        // action layers before the others. The callback returns true to go on and false to stop.
        auto it = m_order.begin();
        for (int i = 0; i < 2 && it != m_order.end(); ++i) ++it;
        for (; it != m_order.end(); ++it)
            if (!f(it->layer)) return;
    }
    // Puts the clip's layers in the stack's order.
    void Commit() {
        std::unordered_map<const kepLayer*, std::unique_ptr<kepLayer>> owned;
        // Ownership moves into a map keyed by the raw pointer, then back in list order. The layers
        // themselves do not move in memory, so the layer pointers held by their clips stay valid.
        // Reading l.get() beside std::move(l) is fine because the move happens only when the map
        // node is built.
        for (auto& l : m_clip->layers) owned.emplace(l.get(), std::move(l));
        m_clip->layers.clear();
        for (const Node& n : m_order) {
            auto it = owned.find(n.layer);
            if (it != owned.end() && it->second) m_clip->layers.push_back(std::move(it->second));
        }
    }

private:
    // Keys rise strictly along the list; Place and Respace both keep this, and Key depends on it.
    struct Node {
        kepLayer* layer;
        uint64_t key;
    };
    using Iter = std::list<Node>::iterator;
    // Appended layers lie 2^32 apart. Each insertion at one spot halves the gap there, so about 32
    // of them fit before the keys have to be spread again.
    static constexpr uint64_t kSpacing = uint64_t{1} << 32;
    // The smallest spacing Respace settles for; a gap of 2^16 leaves room for about 16 more
    // insertions at the same spot.
    static constexpr uint64_t kMinGap = uint64_t{1} << 16;

    Iter Position(const kepLayer* anchor) {
        // Finds the anchor's list node through the index, so no walk of the list is needed; the
        // end iterator stands for "append".
        auto it = anchor != nullptr ? m_where.find(anchor) : m_where.end();
        return it != m_where.end() ? it->second : m_order.end();
    }
    kepLayer* Place(const std::string& name, Iter before) {
        // The clip takes ownership at once, in creation order; the position in the clip's own
        // vector means nothing until Commit.
        kepLayer* layer = m_clip->AddLayer(std::make_unique<kepLayer>(name, 0));
        const uint64_t lo = before == m_order.begin() ? 0 : std::prev(before)->key;
        // With a gap below 2 the midpoint would equal lo and two layers would share a key. Respace
        // changes the key of `before`, so hi is read only after it.
        if (before != m_order.end() && before->key - lo < 2) Respace(before, lo);
        const uint64_t hi = before == m_order.end() ? lo + 2 * kSpacing : before->key;
        // For an append, hi is lo plus twice the spacing, so the midpoint is lo + 2^32. The very
        // first layer gets 2^32, which leaves room for insertions ahead of it.
        const Iter it = m_order.insert(before, Node{layer, lo + (hi - lo) / 2});
        // List iterators survive insertions elsewhere in the list, which is why they can be stored
        // in the index.
        m_where.emplace(layer, it);
        m_byName.emplace(name, layer);  // the first layer of a name is the one found
        return layer;
    }
    // Spreads the keys from `from` on over a window wide enough to leave room below each key,
    // doubling the window until it is (the last layer's key bounds nothing), so that repeated
    // insertions at one place cost logarithmic time each on average.
    void Respace(Iter from, uint64_t lo) {
        // Expects `from` to be a real node and lo to be the key just before it (0 at the front).
        // The window is [from, end), and its nodes get evenly spaced keys between lo and the key
        // of the node at end.
        Iter end = from;
        uint64_t count = 0;
        for (uint64_t want = 1;; want *= 2) {
            while (count < want && end != m_order.end()) {
                ++end;
                ++count;
            }
            const uint64_t hi = end == m_order.end() ? lo + (count + 1) * kSpacing : end->key;
            // For a window of one node whose successor's key is lo + 2^32, the step is 2^31 and
            // the node moves to lo + 2^31. The last node gets lo + count * step, still below hi,
            // so the order across the window's edge holds.
            if (end == m_order.end() || (hi - lo) / (count + 1) >= kMinGap) {
                const uint64_t step = (hi - lo) / (count + 1);
                uint64_t k = lo;
                for (Iter it = from; it != end; ++it) it->key = (k += step);
                return;
            }
        }
    }

    kepMovieClip* m_clip;
    std::list<Node> m_order;
    std::unordered_map<const kepLayer*, Iter> m_where;
    std::unordered_map<std::string, kepLayer*> m_byName;
    std::unordered_map<const kepLayer*, std::map<uint32_t, kepLayer*>> m_masked;  // per mask layer
};

// The clips placed at one frame that can take a StartSound, in layer order once asked for.
struct SwfSoundTargets {
    // Filled while the frame's characters are placed and used while its control tags are read. The
    // pointers refer to clips owned by their layers.
    std::vector<kepFrameClip*> placed;
    bool sorted = false;
    // Moves only forward: a clip passed over already holds a sound, and nothing in the frame's
    // later steps takes it away, so several StartSound tags cost one pass together.
    size_t next = 0;
};


kepObj* SWFImporter::ObjectFor(const CSWFCharacterVal& v) {
    // The library comes first, then the class placeholder for id 0, and last an import on the spot
    // for a character that is defined but not yet in the library. Null means that the placement
    // has nothing to show.
    kepObj* obj = m_library->FindById(v.characterId);
    if (obj == nullptr && v.characterId == 0 && !v.className.empty()) {
        auto it = classMap.find(v.className);
        if (it != classMap.end()) obj = it->second;
    }
    if (obj == nullptr && v.characterId != 0) {
        if (CSWFTag* def = m_parser->FindCharacter(v.characterId)) {
            try {
                // ImportTag returns null for kinds that add their objects themselves, and obj then
                // stays null. The raw pointer is taken before the object is handed over to the
                // library.
                std::unique_ptr<kepObj> made = ImportTag(def);
                if (made) {
                    obj = made.get();
                    NameAndAdd(std::move(made));
                }
            } catch (const DamagedDataError&) {
                // Damage in the definition costs this one placement its object, and the timeline
                // goes on. Exceptions of other types pass through to the caller.
                obj = nullptr;
            }
        }
    }
    return obj;
}

kepFrameClip* SWFImporter::PlaceCharacter(kepLayer* layer, uint16_t frame, const CSWFCharacterVal& v) {
    // The object is fetched before the clip is made, so an exception from importing it leaves the
    // layer unchanged. The clip is then added even without an object; ImportTimeline lengthens
    // such an empty clip while the placement lasts, which keeps the layer's frames in step.
    kepObj* obj = ObjectFor(v);
    auto fc = std::make_unique<kepFrameClip>(frame, 1);
    kepFrameClip* clip = fc.get();
    PutClip(layer, std::move(fc), frame);
    if (obj == nullptr) return clip;
    const uint32_t type = obj->GetType();
    // These types get no instance, so the clip stays without keys and holds the frames as an empty
    // span.
    if (type == kepObjFont || type == kepObjImage || type == kepObjSound || type == 0) return clip;
    kepCharacterKey* key = clip->AddInstance(obj, ToMatrix(v.matrix), ToCxform(v.cxform), v.ratio, &v.filters);
    if (key == nullptr) return clip;
    key->name = v.name;
    key->clipDepth = v.clipDepth;
    if (v.clipActions != nullptr && v.clipActionLength > 0) {
        auto action = std::make_unique<kepAction>();
        action->kind = kepAction::kClipEvent;
        action->swfVersion = m_parser->headerVersion;
        const bool v6 = v.clipActionVersion >= 6;
        const uint8_t* p = v.clipActions;
        const uint8_t* end = p + v.clipActionLength;
        const uint32_t flagSize = v6 ? 4 : 2;
        // The list starts with two reserved bytes and the combined event flags. Both are skipped,
        // since each record carries its own flags.
        if (static_cast<size_t>(end - p) >= 2 + flagSize) {
            p += 2 + flagSize;
            // A record needs its flag word and a four-byte size. The closing zero flag word may be
            // all that is left, and the loop then ends on this test instead of the zero test.
            while (static_cast<size_t>(end - p) >= flagSize + 4) {
                // The top byte is widened to uint32_t before the shift, because as an int a value
                // of 0x80 or more would not fit after shifting by 24.
                const uint32_t flags = v6 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24) : (p[0] | p[1] << 8);
                if (flags == 0) break;
                p += flagSize;
                uint32_t size = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
                p += 4;
                // A size past the end of the data stops the reading; the records already taken are
                // kept.
                if (size > static_cast<size_t>(end - p)) break;
                kepActionRecord rec;
                rec.condition = flags;
                // With this flag the first byte of the body is the record's option and counts in
                // its size: a size of 10 gives the option and 9 bytes of actions.
                if ((flags & 0x20000) != 0 && size > 0) {
                    rec.option = *p++;
                    --size;
                }
                rec.bytes.assign(p, p + size);
                p += size;
                action->records.push_back(std::move(rec));
            }
        }
        if (!action->records.empty()) {
            action->DecompileActions();
            action->fromModel = false;
            key->clipActions = std::move(action);
        }
    }
    // A button's own actions replace whatever clip events were read above. They are cloned so that
    // each placement owns its copy.
    if (type == kepObjButton) {
        auto* button = static_cast<kepMCObj*>(obj);
        if (button->buttonActions) key->clipActions = button->buttonActions->CloneAction();
    }
    return clip;
}

void SWFImporter::AddFrameAction(kepLayer* layer, uint16_t frame, const uint8_t* bytes, uint32_t size) {
    kepFrameClip* fc = ClipAt(layer, frame);
    if (fc == nullptr) {
        auto made = std::make_unique<kepFrameClip>(frame, 1);
        fc = made.get();
        PutClip(layer, std::move(made), frame);
    }
    if (!fc->action) {
        fc->action = std::make_unique<kepAction>();
        fc->action->kind = kepAction::kFrame;
        fc->action->swfVersion = m_parser->headerVersion;
    }
    kepActionRecord rec;
    // The bytes are copied, so the action does not depend on the parser's buffer.
    rec.bytes.assign(bytes, bytes + size);
    fc->action->records.push_back(std::move(rec));
}

void SWFImporter::AddFrameLabel(SwfLayerStack& stack, uint16_t frame, const std::string& label) {
    const std::string& word = LayerTypeName(LayerTypeNameId::LabelLayer);
    kepLayer* target = nullptr;
    const kepLayer* before = nullptr;
    // Label layers form a run ahead of the first other layer. The walk passes those whose frame is
    // taken and stops at a free one or at the first other layer. A second label on one frame
    // therefore finds the first label layer occupied and gets a new one right after it.
    stack.ForEachFromThird([&](kepLayer* l) {
        if (l->name == word) {
            if (ClipAt(l, frame) != nullptr) return true;
            target = l;
        } else {
            before = l;
        }
        return false;
    });
    if (target == nullptr) target = before != nullptr ? stack.InsertBefore(before, word) : stack.Append(word);
    auto fc = std::make_unique<kepFrameClip>(frame, 1);
    fc->label = label;
    PutClip(target, std::move(fc), frame);
}

namespace {

// A SOUNDINFO record from p; false when it runs past end (p is then anywhere in between).
bool ReadSoundInfo(const uint8_t*& p, const uint8_t* end, kepSoundInfo& info) {
    // Compares against the bytes left instead of forming p + n, which could point outside the
    // buffer. The readers below do not check, so a need() call has to precede them.
    auto need = [&](size_t n) { return static_cast<size_t>(end - p) >= n; };
    auto u16 = [&] { const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8); p += 2; return v; };
    auto u32 = [&] { const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; p += 4; return v; };
    if (!need(1)) return false;
    info.flags = *p++;
    if (info.flags & kepSoundInfo::kHasInPoint) {
        if (!need(4)) return false;
        info.inPoint = u32();
    }
    if (info.flags & kepSoundInfo::kHasOutPoint) {
        if (!need(4)) return false;
        info.outPoint = u32();
    }
    if (info.flags & kepSoundInfo::kHasLoops) {
        if (!need(2)) return false;
        info.loopCount = u16();
    }
    if (info.flags & kepSoundInfo::kHasEnvelope) {
        if (!need(1)) return false;
        const uint8_t n = *p++;
        // A point takes 8 bytes (position 4, left 2, right 2), so 4 points need 32. The whole
        // array is checked at once, and the loop can then read without further tests.
        if (!need(size_t{n} * 8)) return false;
        for (uint8_t i = 0; i < n; ++i) {
            kepSoundEnvelope e;
            e.position = u32();
            e.leftLevel = u16();
            e.rightLevel = u16();
            info.points.push_back(e);
        }
    }
    return true;
}

// The effect the envelope stands for (sound length in 44 kHz samples); two points matching no
// effect leave it as it was.
void DeriveEffect(kepSoundInfo& info, uint32_t length) {
    const auto& pt = info.points;
    // Levels must match exactly; 32767 in place of 32768 matches no effect. A single point that
    // matches nothing also leaves the effect unchanged.
    auto is = [](const kepSoundEnvelope& e, uint16_t l, uint16_t r) { return e.leftLevel == l && e.rightLevel == r; };
    if (pt.size() == 1) {
        if (pt[0].position == 0 && is(pt[0], 0, 32768)) info.effect = kepSoundInfo::kRightChannel;
        else if (pt[0].position == 0 && is(pt[0], 32768, 0)) info.effect = kepSoundInfo::kLeftChannel;
    } else if (pt.size() == 2) {
        const bool firstAt0 = pt[0].position == 0;
        const bool secondAtEnd = pt[1].position == length;
        if (firstAt0 && is(pt[0], 0, 32768) && secondAtEnd && is(pt[1], 32768, 0)) info.effect = kepSoundInfo::kFadeRightToLeft;
        else if (firstAt0 && is(pt[0], 32768, 0) && secondAtEnd && is(pt[1], 0, 32768)) info.effect = kepSoundInfo::kFadeLeftToRight;
        else if (firstAt0 && is(pt[0], 0, 0) && is(pt[1], 32768, 32768)) info.effect = kepSoundInfo::kFadeIn;
        else if (is(pt[0], 32768, 32768) && secondAtEnd && is(pt[1], 0, 0)) info.effect = kepSoundInfo::kFadeOut;
    } else {
        // Reached for no points and for three or more.
        info.effect = kepSoundInfo::kNone;
    }
}

}  // namespace

bool SWFImporter::FillSoundInstance(const uint8_t* body, uint32_t size, kepSoundInstance& instance) const {
    // Two bytes of id and at least the flag byte of the sound record.
    if (size < 3) return false;
    auto* sound = dynamic_cast<kepSound*>(m_library->FindById(static_cast<uint16_t>(body[0] | body[1] << 8)));
    if (sound == nullptr || sound->GetSoundData().empty()) return false;
    const uint8_t* p = body + 2;
    // The record is read into a local first, so the instance stays untouched when the record turns
    // out to be cut short.
    kepSoundInfo info;
    if (!ReadSoundInfo(p, body + size, info)) return false;
    if (info.flags & kepSoundInfo::kHasEnvelope) DeriveEffect(info, sound->GetLength44k());
    instance.hasSound = 1;
    instance.sound = sound;
    instance.info = info;
    // Without this flag the instance keeps the loop settings it had.
    if (info.flags & kepSoundInfo::kHasLoops) {
        instance.loop = true;
        instance.loopCount = info.loopCount;
    }
    return true;
}

void SWFImporter::AddStartSound(SwfLayerStack& stack, uint16_t frame, const CSWFTag& tag, SwfSoundTargets& targets) {
    const Record r = RecordOf(tag);
    kepSoundInstance probe;
    // A trial fill before anything is changed: a tag whose sound is missing or damaged leaves no
    // empty clip or layer behind.
    if (!FillSoundInstance(r.body, r.bodySize, probe)) return;
    // The first clip in layer order placed at this frame that holds no sound yet.
    if (!targets.sorted) {
        // Characters come in record order, not layer order. The frame's placements are complete
        // before its control tags are read, and later insertions or respacing do not alter the
        // order of these layers, so one sort per frame is enough.
        std::stable_sort(targets.placed.begin(), targets.placed.end(), [&](const kepFrameClip* a, const kepFrameClip* b) {
            return stack.Key(a->layer) < stack.Key(b->layer);
        });
        targets.sorted = true;
    }
    while (targets.next < targets.placed.size() && HasSound(*targets.placed[targets.next])) ++targets.next;
    kepFrameClip* target = targets.next < targets.placed.size() ? targets.placed[targets.next] : nullptr;
    if (target == nullptr) {
        const std::string& word = LayerTypeName(LayerTypeNameId::EventSoundLayer);
        const std::string& labelWord = LayerTypeName(LayerTypeNameId::LabelLayer);
        kepLayer* layer = nullptr;
        const kepLayer* before = nullptr;
        // Label layers are passed over, and so are event-sound layers already used at this frame.
        // A further sound at the same frame thus opens another event-sound layer, which goes
        // before the first layer of another kind and so stays after the labels.
        stack.ForEachFromThird([&](kepLayer* l) {
            if (l->name == labelWord) return true;
            if (l->name == word) {
                if (ClipAt(l, frame) != nullptr) return true;
                layer = l;
            } else {
                before = l;
            }
            return false;
        });
        if (layer == nullptr) layer = before != nullptr ? stack.InsertBefore(before, word) : stack.Append(word);
        auto fc = std::make_unique<kepFrameClip>(frame, 1);
        target = fc.get();
        PutClip(layer, std::move(fc), frame);
    }
    FillSoundInstance(r.body, r.bodySize, target->GetSound());
}

void SWFImporter::AddStreamSound(kepLayer* streamLayer, const CSWFTag& head) {
    std::vector<CSWFTag*> blocks;
    for (CSWFTag* c : head.children)
        if (c != nullptr && c->code == SwfTag::SoundStreamBlock) blocks.push_back(c);
    // Runs of blocks on consecutive frames; each becomes a sound of its own on the stream layer.
    size_t i = 0;
    while (i < blocks.size()) {
        // A block's serial is the frame it belongs to. The cast makes the sum wrap at 16 bits like
        // the serial itself; without it 65535 + 1 would be compared as 65536.
        size_t j = i + 1;
        while (j < blocks.size() && blocks[j]->serial == static_cast<uint16_t>(blocks[j - 1]->serial + 1)) ++j;
        const uint16_t first = blocks[i]->serial;
        // Keeps first + count within 65535: a run of 10 blocks from frame 65530 gets a clip of 5
        // frames. A run starting at 65535 gets none and is skipped.
        const size_t count = std::min<size_t>(j - i, 0xFFFFu - first);
        // A stand-alone head with the same record but just this run's blocks, so GetSoundBytes
        // gathers the sound of this run alone.
        CSWFTag run(head.id, head.code, head.serial, head.recordOffset, head.recordSize);
        run.children.assign(blocks.begin() + static_cast<long>(i), blocks.begin() + static_cast<long>(j));
        // Advanced before the `continue` statements below, so a run that yields no sound cannot
        // stall the loop.
        i = j;
        if (count == 0) continue;
        std::vector<uint8_t> bytes;
        bool isMp3 = false;
        if (!m_parser->GetSoundBytes(run, bytes, isMp3) || bytes.empty()) continue;
        auto sound = std::make_unique<kepSound>();
        sound->sourceTagCode = TagCodeNumber(head.code);
        if (!sound->SetData(std::move(bytes))) continue;  // no sound object without a sound
        m_library->NewSymbolName(sound->name, true);
        kepSound* added = m_library->Add(std::move(sound));
        auto fc = std::make_unique<kepFrameClip>(first, static_cast<uint16_t>(count));
        kepSoundInstance& instance = fc->GetSound();
        // Stream clips are marked 2, where StartSound and button sounds use 1.
        instance.hasSound = 2;
        instance.sound = added;
        instance.loop = false;
        instance.loopCount = 1;
        PutClip(streamLayer, std::move(fc), first);
    }
}

void SWFImporter::ImportButtonSound(CSWFTag* tag) {
    const Record r = RecordOf(*tag);
    // The body is the button's id followed by up to four entries, one per state.
    if (r.bodySize < 2) return;
    auto* button = dynamic_cast<kepMCObj*>(m_library->FindById(Get16(r.body)));
    if (button == nullptr || button->GetType() != kepObjButton) return;
    kepMovieClip* clip = button->GetMovieClip();
    const uint8_t* p = r.body + 2;
    const uint8_t* end = r.body + r.bodySize;
    for (uint16_t state = 0; state < 4; ++state) {
        // A body that ends between entries just leaves the remaining states without a sound,
        // whereas a record cut in the middle throws below.
        if (end - p < 2) break;
        const uint16_t soundId = Get16(p);
        p += 2;
        // A zero id has no sound record after it, so the next entry follows directly.
        if (soundId == 0) continue;
        kepSoundInfo info;
        // The record is read before the sound is looked up, since p has to reach the next state's
        // entry even when this sound is not in the library.
        if (!ReadSoundInfo(p, end, info)) throw DamagedDataError("button sound record runs past its tag");
        kepObj* obj = m_library->FindById(soundId);
        if (obj == nullptr) continue;
        auto* sound = dynamic_cast<kepSound*>(obj);
        // An id that names something other than a sound ends the loop, unlike an unknown id, which
        // costs just its own state.
        if (sound == nullptr) break;
        const std::string& word = LayerTypeName(LayerTypeNameId::EventSoundLayer);
        kepLayer* layer = clip->FindLayer(word.c_str());
        if (layer == nullptr) {
            layer = clip->AddLayer(std::make_unique<kepLayer>(word, 0));
            // One single-frame clip per state, so that a sound set on one state does not spread to
            // the others.
            for (uint16_t f = 0; f < 4; ++f) PutClip(layer, std::make_unique<kepFrameClip>(f, 1), f);
        }
        kepFrameClip* fc = ClipAt(layer, state);
        // On a layer that was there before, a clip may span several states; the sound needs a clip
        // that starts at its own state.
        if (fc == nullptr || fc->start != state) {
            auto made = std::make_unique<kepFrameClip>(state, 1);
            fc = made.get();
            PutClip(layer, std::move(made), state);
        }
        kepSoundInstance& instance = fc->GetSound();
        instance.hasSound = 1;
        instance.sound = sound;
        instance.info = info;
    }
}

void SWFImporter::AddInitAction(CSWFSpriteTag* sprite, kepMovieClip* clip) {
    bool definesClass = false;
    // The sprite's init-action blocks are collected into one action on the clip, one record per
    // block.
    for (const auto& seg : sprite->actions) {
        if (seg == nullptr || seg->Kind() != CSWFActionSegment::kInitAction) continue;
        if (!clip->action) {
            clip->action = std::make_unique<kepAction>();
            clip->action->kind = kepAction::kInit;
            clip->action->swfVersion = m_parser->headerVersion;
        }
        kepActionRecord rec;
        seg->CopyBytes(rec.bytes);
        rec.option = seg->GetInitActionOption();
        rec.init = true;
        // Whether this block defines a class is asked of the block alone; the whole text is
        // decompiled once below, so many blocks cost no more than their sum.
        kepAction alone;
        alone.kind = kepAction::kInit;
        alone.swfVersion = clip->action->swfVersion;
        // A copy goes into the trial action, because rec itself is moved into the clip's action
        // afterwards.
        alone.records.push_back(rec);
        alone.DecompileActions();
        definesClass |= alone.lastClassFound;
        clip->action->records.push_back(std::move(rec));
    }
    if (!clip->action) return;
    clip->action->DecompileActions();
    clip->action->fromModel = false;
    if (definesClass) clip->action->definesClass = true;
    if (!clip->action) return;
    std::string className;
    // A text that does nothing but register a class is reduced to the owner's class name, and the
    // action is dropped. Other texts stay on the clip as an action.
    if (!FindRegisteredClass(clip->action->source, className)) return;
    if (clip->owner != nullptr) clip->owner->className = className;
    clip->action.reset();
}

bool SWFImporter::FindRegisteredClass(const std::string& src, std::string& className) {
    const size_t firstBreak = src.find("\r\n");
    if (firstBreak == std::string::npos) return false;
    // The opening line is skipped whatever it says. For a remainder of Object.registerClass("a",
    // Foo); followed by a line break and the closing line, the result is Foo.
    std::string rest = src.substr(firstBreak + 2);
    // Without the closing line (and its line break) there is no registration: a text too short
    // to hold it registers nothing.
    static const std::string kClosing = "#endinitclip";
    const size_t close = rest.rfind(kClosing);
    if (close == std::string::npos) return false;
    // Cuts the closing word and everything after it, leaving the line break ahead of it for the
    // next test.
    rest.resize(close);
    static const std::string kRegister = "Object.registerClass(";
    if (rest.size() < 2 || rest.compare(rest.size() - 2, 2, "\r\n") != 0) return false;
    // The first line break must also be the last two characters, which allows exactly one line
    // between the opening and the closing one. rfind with position 0 is a test for the prefix.
    if (rest.find("\r\n") != rest.size() - 2 || rest.rfind(kRegister, 0) != 0) return false;
    const size_t comma = rest.find(", ");
    const size_t paren = rest.find(')');
    // The bracket must come after the ", "; otherwise the length computed below would wrap around
    // to a huge value.
    if (comma == std::string::npos || paren == std::string::npos || paren < comma + 2) return false;
    className = rest.substr(comma + 2, paren - comma - 2);
    // For an empty second argument the result is false, but className has already been overwritten
    // with the empty text.
    return !className.empty();
}

// Makes the fixed layers and one plain layer per depth, then goes through the frames in order. In
// each frame characters start or lengthen clips, then control tags add actions, labels and sounds.
// The clip's own layer list is reordered and trimmed only at the end.
void SWFImporter::ImportTimeline(CSWFSpriteTag* sprite, kepMovieClip* clip) {
    if (sprite == nullptr || clip == nullptr) return;
    clip->layers.clear();
    SwfLayerStack stack(clip);
    // These two must come first and in this order, as ForEachFromThird skips them by position.
    kepLayer* streamLayer = stack.Append(LayerTypeName(LayerTypeNameId::StreamSoundLayer));
    kepLayer* actionLayer = stack.Append(LayerTypeName(LayerTypeNameId::ActionLayer));
    std::set<uint16_t> depths;
    for (const auto& frame : sprite->frames)
        for (const auto& ch : frame->characters) depths.insert(ch->values->depth);
    // Plain layers are made for the depths of the whole timeline up front, from the highest down,
    // so that a character appearing late still gets its right place. Layers left unused are
    // dropped at the end.
    for (auto it = depths.rbegin(); it != depths.rend(); ++it) stack.Append(L(LayerTypeNameId::Layer, *it));
    // Only ever raised, so the counter is at least the highest depth number used in a layer name.
    if (!depths.empty() && clip->layerCounter < *depths.rbegin()) clip->layerCounter = *depths.rbegin();

    AddInitAction(sprite, clip);

    // Frame numbers and clip lengths are 16-bit, so at most 65535 frames are taken and the last
    // index is 65534.
    const size_t frameTotal = std::min<size_t>(sprite->frames.size(), 0xFFFF);
    for (size_t fi = 0; fi < frameTotal; ++fi) {
        const CSWFFrame& frame = *sprite->frames[fi];
        const uint16_t f = static_cast<uint16_t>(fi);
        SwfSoundTargets soundTargets;
        auto place = [&](kepLayer* layer, const CSWFCharacterVal& v) {
            kepFrameClip* placed = PlaceCharacter(layer, f, v);
            // A clip without an instance is no target for a StartSound on this frame.
            if (placed != nullptr && !placed->keys.empty()) soundTargets.placed.push_back(placed);
        };
        bool maskOpen = false;
        uint32_t m = 0, e = 0;
        for (const auto& ch : frame.characters) {
            const CSWFCharacterVal& v = *ch->values;
            const uint32_t depth = v.depth;
            // m is the open mask's depth and e the last depth it covers. With a mask at 2 reaching
            // to 10, a clip depth on 5 opens nothing and 5 is just masked by 2, while one on 12
            // lies outside the range and opens a new mask.
            if (v.hasClipDepth && v.clipDepth > 0 && (!maskOpen || depth <= m || depth > e)) {
                maskOpen = true;
                m = depth;
                e = v.clipDepth;
            }
            const bool isMask = maskOpen && depth == m;
            const bool isMasked = maskOpen && depth > m && depth <= e;
            const std::string name = isMask     ? L(LayerTypeNameId::MaskLayer, depth)
                                     : isMasked ? LM(LayerTypeNameId::MaskedLayer, depth, m)
                                                : L(LayerTypeNameId::Layer, depth);
            kepLayer* layer = stack.Find(name);
            kepLayer* plain = stack.Find(L(LayerTypeNameId::Layer, depth));
            bool moved = false;
            // The plain layers already exist for these depths, so this is the first use of a mask
            // or masked layer.
            if (layer == nullptr) {
                if (isMask) {
                    layer = stack.InsertBefore(stack.Find(L(LayerTypeNameId::Layer, m)), name);
                } else if (const kepLayer* mask = stack.Find(L(LayerTypeNameId::MaskLayer, m)); mask != nullptr) {
                    layer = stack.InsertMasked(mask, depth, name);
                    layer->masked = true;
                } else {
                    // Its mask layer is missing: the placements go on a plain layer.
                    layer = stack.InsertBefore(plain, name);
                }
                // A character that goes on from the previous frame but has just become a mask or
                // masked takes its span along. With frames 0 to 3 on the plain layer and a mask
                // opening at 4, that span moves to the new layer and the code below extends it to
                // frame 4, so it remains one clip.
                if (!ch->newPlacement && plain != nullptr && !plain->clips.empty() &&
                    plain->clips.back()->start + plain->clips.back()->length == f) {
                    std::unique_ptr<kepFrameClip> span = plain->RemoveFrameClip(plain->clips.back()->start);
                    if (span) {
                        layer->InsertFrameClipAtStart(std::move(span));
                        moved = true;
                    }
                }
                if (!moved) {
                    place(layer, v);
                    continue;
                }
            }
            kepFrameClip* last = layer->clips.empty() ? nullptr : layer->clips.back().get();
            // Lengthening is right only when the last clip ends exactly at this frame. After a
            // gap, or when the character spent the last frames on another layer, a new clip starts
            // here.
            if (ch->newPlacement || last == nullptr || last->start + last->length != f) {
                place(layer, v);
                continue;
            }
            if (last->keys.empty()) {
                last->SetLength(static_cast<uint16_t>(last->length + 1));
                continue;
            }
            kepCharacterKey* key = last->keys.front().get();
            if (!ch->changedValues) {
                // A character shared by the whole span only needs its count raised, together with
                // the clip's length; the two have to stay equal.
                if (!key->IsIndividual()) {
                    key->SetCharacterCount(key->GetCharacterCount() + 1);
                    last->SetLength(static_cast<uint16_t>(last->length + 1));
                    continue;
                }
                // Per-frame characters followed by an unchanged frame: the last changed frame
                // and this one go in a clip of their own sharing one character.
                kepFrameClip* tail = SplitLastClip(layer, static_cast<uint16_t>(f - 1));
                for (const auto& k : tail->keys) {
                    k->ShareFirstCharacter();
                    k->SetCharacterCount(2);
                    k->flags = 0x100;
                }
                tail->SetLength(2);
                continue;
            }
            // A changed frame: the shared character is split into per-frame copies first (also
            // on a span just moved to a new mask or masked layer, whose change would otherwise
            // be lost), then the frame's own character is appended.
            if (!key->IsIndividual()) key->SplitCharacters();
            // A per-frame character carries its own matrix, colour, ratio and filters, so the
            // frame's complete values are copied, not just those that changed.
            auto c = std::make_unique<kepCharacter>(key, ToMatrix(v.matrix), ToCxform(v.cxform));
            c->ratio = v.ratio;
            c->CopyFilters(v.filters);
            key->AppendCharacter(std::move(c));
            key->flags = 0x200;
            // Counts both ends: a clip from frame 2 that now reaches frame 6 has length 5.
            last->SetLength(static_cast<uint16_t>(f - last->start + 1));
        }
        // Control tags come after the characters because a StartSound looks for a clip placed on
        // this same frame.
        for (const auto& tag : frame.controlTags) {
            if (tag->code == SwfTag::DoAction) {
                const Record r = RecordOf(*tag);
                AddFrameAction(actionLayer, f, r.body, r.bodySize);
            } else if (tag->code == SwfTag::FrameLabel) {
                AddFrameLabel(stack, f, tag->name);
            } else if (tag->code == SwfTag::StartSound) {
                AddStartSound(stack, f, *tag, soundTargets);
            }
        }
        if (kepFrameClip* fc = ClipAt(actionLayer, f); fc != nullptr && fc->start == f && fc->action) {
            fc->action->DecompileActions();
            fc->action->fromModel = false;
        }
        if (frame.soundStreamHead != nullptr) AddStreamSound(streamLayer, *frame.soundStreamHead);
    }
    // Comes before empty layers are erased, and the stack is not used afterwards: it holds plain
    // pointers, some of which are about to dangle.
    stack.Commit();
    clip->layers.erase(std::remove_if(clip->layers.begin(), clip->layers.end(), [](const auto& l) { return l->IsEmpty(); }),
                       clip->layers.end());
    // Keeps the movie's length when its last frames show nothing: 20 frames with content up to the
    // 12th get an extra layer holding one empty clip of 20 frames.
    if (clip->GetFrameCount() < frameTotal) {
        auto dummy = std::make_unique<kepLayer>(LayerTypeName(LayerTypeNameId::DummyLayer), 0);
        dummy->InsertFrameClip(std::make_unique<kepFrameClip>(0, static_cast<uint16_t>(frameTotal)), 0, false);
        clip->AddLayer(std::move(dummy));
    }
    // A sprite without frames ends with no layers, and -1 marks that there is no current one.
    clip->SetCurrentLayerIndex(clip->layers.empty() ? -1 : 0);
}
