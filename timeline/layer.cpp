/*
 * Keeps a layer's frame clips in order as a tiling that starts at frame 0. The clip lengths decide
 * which clip covers a frame, and the stored starts are derived from them, so code that inserts or
 * removes a clip in the middle restacks the starts behind it. Inserting past the end first closes
 * the gap, with an empty clip or by lengthening the last one. Each clip put into a layer has its
 * back pointer set to that layer.
 */
#include "timeline/layer.h"

#include <algorithm>

#include "model/binstream.h"
#include "platform/errors.h"

kepLayer::kepLayer(const std::string& n, uint32_t frameCount) : name(n) {
    // The count is capped before narrowing: 70000 gives 65535 frames, where a plain cast would
    // give 4464. A count of 0 leaves the layer without clips.
    if (frameCount) Append(std::make_unique<kepFrameClip>(0, static_cast<uint16_t>(std::min<uint32_t>(frameCount, 0xFFFF))));
}

void kepLayer::Append(std::unique_ptr<kepFrameClip> clip) {
    clip->layer = this;
    clips.push_back(std::move(clip));
}

void kepLayer::Write(oBinStream& out) {
    out.WriteU32(number);
    out.WriteString(name);
    out.WriteBool(visible).WriteBool(faded).WriteBool(thirdFlag).WriteBool(masked);
    out.WriteU32(static_cast<uint32_t>(clips.size()));
    for (const auto& c : clips) c->Write(out);
    out.WriteU32(static_cast<uint32_t>(guides.size()));
    for (const auto& g : guides) WriteLayerPointList(*g, out);
}

void kepLayer::Read(iBinStream& in) {
    in.ReadU32(number);
    in.ReadString(name);
    in.ReadBool(visible).ReadBool(faded).ReadBool(thirdFlag).ReadBool(masked);
    // A clip record takes at least 8 bytes before its keys.
    const uint32_t n = in.ReadCount(8);
    for (uint32_t i = 0; i < n; ++i) {
        auto c = std::make_unique<kepFrameClip>(0, 1);
        c->layer = this;
        c->Read(in);
        clips.push_back(std::move(c));
    }
    // The smallest guide path is its node count alone, 4 bytes.
    const uint32_t m = in.ReadCount(4);
    for (uint32_t i = 0; i < m; ++i) guides.push_back(ReadLayerPointList(in));
}

void kepLayer::Clear() {
    clips.clear();
    guides.clear();
}

// The copy starts with no frames so that it holds nothing but the cloned clips. Its owner, number
// and current flag keep their defaults, and the caller has to attach it to a movie clip.
std::unique_ptr<kepLayer> kepLayer::Clone() {
    auto l = std::make_unique<kepLayer>(name, 0);
    l->visible = visible;
    l->faded = faded;
    l->thirdFlag = thirdFlag;
    l->masked = masked;
    for (const auto& c : clips) {
        auto copy = c->Clone();
        copy->layer = l.get();
        l->clips.push_back(std::move(copy));
    }
    for (const auto& g : guides) l->guides.push_back(std::make_unique<BezierRing>(*g));
    return l;
}

int32_t kepLayer::GetFrameCount() const {
    // Reads the last clip's start, so the starts must be up to date: a last clip at 5 with length
    // 3 gives 8.
    return clips.empty() ? 0 : int32_t{clips.back()->start} + clips.back()->length;
}

bool kepLayer::IsEmpty() const {
    // A layer without clips counts as empty too.
    return std::all_of(clips.begin(), clips.end(), [](const auto& c) { return c->IsEmpty(); });
}

// Adds up lengths instead of reading starts, so it works even before a restack. With lengths 3 and
// 2, frame 3 gives index 1 and frame 5 gives 2, the clip count. The sum is 32 bits wide and does
// not wrap at the last frames.
size_t kepLayer::FindFrameClip(uint16_t frame) const {
    int32_t s = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const int32_t e = s + clips[i]->length;
        if (s <= frame && frame < e) return i;
        s = e;
    }
    return clips.size();
}

kepFrameClip* kepLayer::GetFrameClip(uint16_t frame) const {
    const size_t i = FindFrameClip(frame);
    return i < clips.size() ? clips[i].get() : nullptr;
}

size_t kepLayer::IndexOf(const kepFrameClip* clip) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip) return i;
    return clips.size();
}

void kepLayer::Restack() {
    if (clips.empty()) return;
    clips[0]->start = 0;
    RestackFrom(0);
}

// Trusts the start of the clip at index and recomputes those after it, so that start has to be
// right before the call.
void kepLayer::RestackFrom(size_t index) {
    for (size_t i = index + 1; i < clips.size(); ++i)
        clips[i]->start = static_cast<uint16_t>(clips[i - 1]->start + clips[i - 1]->length);
}

kepFrameClip* kepLayer::SplitFrameClip(uint16_t frame) {
    const size_t i = FindFrameClip(frame);
    if (i >= clips.size()) return nullptr;
    // A clip already starting here is returned as it is; splitting it would leave a front part of
    // length 0.
    if (clips[i]->start == frame) return clips[i].get();
    return SplitFrameClipAt(i, frame);
}

// A clip at 10 with length 8 split at 13 keeps length 3, and the new clip starts at 13 with length
// 5. The total is unchanged, so no restack is needed.
kepFrameClip* kepLayer::SplitFrameClipAt(size_t index, uint16_t frame) {
    kepFrameClip* c = clips[index].get();
    const uint16_t off = static_cast<uint16_t>(frame - c->start);
    auto n = std::make_unique<kepFrameClip>(frame, static_cast<uint16_t>(c->length - off));
    n->tweenKind = c->tweenKind;
    n->layer = this;
    for (const auto& k : c->keys) {
        auto part = k->SplitAt(off);
        part->clip = n.get();
        n->keys.push_back(std::move(part));
    }
    // Shortened last, because the new clip's length was worked out from the old one.
    c->length = off;
    kepFrameClip* raw = n.get();
    clips.insert(clips.begin() + static_cast<long>(index) + 1, std::move(n));
    return raw;
}

// On a covered frame the clip goes in there and later clips move back by its length. Past the end
// the gap is closed first: with 5 frames and an insertion at 8, either an empty clip of 3 frames
// is added or, with extendLast, the last clip is lengthened to end at 8.
void kepLayer::InsertFrameClip(std::unique_ptr<kepFrameClip> clip, uint16_t frame, bool extendLast) {
    clip->layer = this;
    if (GetFrameClip(frame)) {
        kepFrameClip* at = SplitFrameClip(frame);
        // The split may have added a clip, so the position is looked up afterwards.
        const size_t i = IndexOf(at);
        clip->start = frame;
        clips.insert(clips.begin() + static_cast<long>(i), std::move(clip));
        RestackFrom(i);
        return;
    }
    const int32_t end = GetFrameCount();
    if (clips.empty()) {
        if (frame != 0) Append(std::make_unique<kepFrameClip>(0, frame));
    } else if (!extendLast) {
        if (frame > end) Append(std::make_unique<kepFrameClip>(static_cast<uint16_t>(end), static_cast<uint16_t>(frame - end)));
    } else {
        clips.back()->SetLength(static_cast<uint16_t>(frame - clips.back()->start));
    }
    clip->start = static_cast<uint16_t>(GetFrameCount());
    Append(std::move(clip));
}

// Takes the position from the clip's own start. Past the end, the last clip is stretched up to it,
// or an empty clip fills the front of a layer that has none.
void kepLayer::InsertFrameClipAtStart(std::unique_ptr<kepFrameClip> clip) {
    const uint16_t s = clip->start;
    clip->layer = this;
    const size_t i = FindFrameClip(s);
    if (i >= clips.size()) {
        if (clips.empty()) {
            if (s != 0) Append(std::make_unique<kepFrameClip>(0, s));
        } else {
            clips.back()->SetLength(static_cast<uint16_t>(s - clips.back()->start));
        }
        Append(std::move(clip));
        return;
    }
    kepFrameClip* c = clips[i].get();
    if (c->start < s) {
        // The covering clip is cut in two around the new one. With a clip of 10 frames at 0 and a
        // new one of 2 frames at 4, the result is 4 frames at 0, 2 at 4 and the remaining 6 at 6.
        // The rest is copied before the front is shortened, since its length depends on the old
        // one.
        auto rest = c->CopyRange(s, static_cast<uint16_t>(c->start + c->length - s));
        rest->layer = this;
        c->length = static_cast<uint16_t>(s - c->start);
        // Both go in at the same position, so the rest must be inserted first to end up behind the
        // new clip.
        clips.insert(clips.begin() + static_cast<long>(i) + 1, std::move(rest));
        clips.insert(clips.begin() + static_cast<long>(i) + 1, std::move(clip));
        RestackFrom(i + 1);
        return;
    }
    clips.insert(clips.begin() + static_cast<long>(i), std::move(clip));
    RestackFrom(i);
}

std::unique_ptr<kepFrameClip> kepLayer::RemoveFrameClip(uint16_t frame) {
    const size_t i = FindFrameClip(frame);
    std::unique_ptr<kepFrameClip> taken;
    if (i < clips.size()) {
        taken = std::move(clips[i]);
        clips.erase(clips.begin() + static_cast<long>(i));
        taken->layer = nullptr;
    }
    // Starts again from 0, as the clip taken out may have been the first. The caller owns the
    // returned clip, which is null when no clip covered the frame.
    Restack();
    return taken;
}

void kepLayer::CollectUsedObjects(std::vector<kepObj*>& used) const {
    for (const auto& c : clips) c->CollectUsedObjects(used);
}

// The current frame of a layer that is not faded is collected as it is; other frames are faded by
// their place in the range. With first 2 and count 4, frame 2 gets an alpha factor of 0.25 and
// frame 5 gets 1.
void kepLayer::CollectCharacters(kepCharacterList& out, const kepFrameRange& range) {
    for (int32_t t = range.first; t < int32_t{range.first} + range.count && t <= 0xFFFF; ++t) {
        kepFrameClip* c = GetFrameClip(static_cast<uint16_t>(t));
        // Clips leave no gaps, so no later frame is covered either.
        if (!c) break;
        if (t == range.current && !faded) {
            c->GetCharactersAt(out, static_cast<uint16_t>(t));
            continue;
        }
        kepCharacterList tmp;
        c->GetCharactersAt(tmp, static_cast<uint16_t>(t));
        kepCxform fade;
        fade.AlphaMult = static_cast<float>(t - range.first + 1) / static_cast<float>(range.count);
        for (auto& ch : tmp.Items()) {
            ch->excluded = true;  // a faded copy is never selected or marked
            ch->cxform = ch->cxform.Concat(fade);
            out.push_back(std::move(ch));
        }
    }
}

void kepLayer::GetBounds(RECT* out, uint16_t frame) {
    *out = RECT{};
    if (kepFrameClip* c = GetFrameClip(frame)) c->GetBoundsAt(*out, frame);
}

void WriteLayerPointList(const BezierRing& ring, oBinStream& out) {
    out.WriteInt(ring.Count());
    if (ring.Count() == 0) return;
    BezierRing::Node* n = ring.First();
    // The walk is limited by the count, since a ring has no end node to stop at.
    for (int32_t i = 0; i < ring.Count(); ++i, n = ring.NextOf(n)) out.WriteInt(n->kind).WriteInt(n->x).WriteInt(n->y);
}

std::unique_ptr<BezierRing> ReadLayerPointList(iBinStream& in) {
    int32_t k = 0;
    in.ReadInt(k);
    if (k < 0) throw DamagedDataError("a negative guide-path node count");
    // Each node is three 4-byte integers. The product is taken in 64 bits because a large damaged
    // count times 12 would overflow 32, and it is checked before any node is added.
    in.Require(static_cast<uint64_t>(k) * 12);
    auto ring = std::make_unique<BezierRing>();
    for (int32_t i = 0; i < k; ++i) {
        int32_t kind = 0, x = 0, y = 0;
        in.ReadInt(kind).ReadInt(x).ReadInt(y);
        ring->AddNode(x, y, kind);
    }
    return ring;
}
