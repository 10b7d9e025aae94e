#pragma once
// The motion tween: the in-between state of a character key on the frames of a motion-tweened
// frame clip, interpolated from the key towards its partner (the key at the same position in
// the next clip of the layer). Positions, scales and axis angles follow an eased quadratic;
// positions may follow a guide path of the layer, with the key turned along the path; colour
// transforms are eased; filters of the same layout are interpolated field by field.
//
// Frame offsets i run 0 .. n - 1 inside a clip of n frames; offset 0 (and anything outside the
// clip) is the key's own state.
//
// Thread safety: the functions keep no state; they only read the clip, its layer and the keys.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/bezier.h"
#include "model/valuetypes.h"
#include "swf/swffilter.h"
#include "timeline/filterentry.h"

class kepFrameClip;
class kepCharacterKey;

// from + v·i + acc·i²/2, with v the start speed (ease 0 linear, 100 decelerating to rest at
// i = n, -100 accelerating from rest). from when n = 0 or i lies outside 0 .. n - 1.
float EaseValue(float from, float to, int32_t n, int32_t ease, int32_t i);
// Byte by byte a + (b - a)·i/n, truncating, clamped to 0 .. 255. a when n is 0.
uint32_t ColorLerp(uint32_t a, uint32_t b, int32_t i, int32_t n);

// The tweened position of key a's centre; true when it followed a guide path.
bool TweenPosition(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, float& x, float& y,
                   int32_t i);
// A guide path of the clip's layer passing within 39 twips of both points: a new copy of it
// with anchors at the nearest points (from, to are nodes of the copy), and whether the walk from
// `from` to `to` runs backwards. Null when there is none.
struct kepGuideRoute {
    std::unique_ptr<BezierRing> path;
    BezierRing::Node* from = nullptr;
    BezierRing::Node* to = nullptr;
    bool reverse = false;
};
std::optional<kepGuideRoute> FindGuidePath(const kepFrameClip& clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The point at the eased length along the route at frame i of n.
void FollowPath(const kepGuideRoute& route, int32_t ease, int32_t n, float& x, float& y, int32_t i);

kepMatrix TweenMatrix(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, int32_t i);
kepCxform TweenCxform(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, int32_t i);

using kepFilterEntries = std::vector<std::unique_ptr<kepFilterEntry>>;
// Same length and, position by position, the same filter type and hidden flag.
bool SameFilterLayout(const kepFilterEntries& a, const kepFilterEntries& b);
// Appends the filters shown at frame i of n: a's visible filters at i = 0 or when the layouts
// differ, else new filters interpolated between the visible pairs.
void TweenFilters(const kepFilterEntries& a, const kepFilterEntries& b, int32_t i, int32_t n, SwfFilterList& out);
// The entries of a with each visible filter replaced by its state at frame i of n (a's layout
// kept, hidden entries unchanged).
kepFilterEntries TweenFilterEntries(const kepFilterEntries& a, const kepFilterEntries& b, int32_t i, int32_t n);

