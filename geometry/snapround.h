#pragma once
// Exact snap rounding of straight segments with integer end points.
//
// Every end point and every proper crossing of two segments (rounded to the nearest integer
// point, halves away from zero) is a "hot" point. Each segment is then cut at every hot point
// whose unit pixel it meets, so that after cutting no two pieces cross: they meet only at end
// points or coincide. The pixel of a point (px, py) is the square of side 1 around it; pixels
// tile the plane, the boundary between two pixels belonging to the one farther from zero on
// that axis, exactly as the rounding of crossings does. So a crossing always lies in the pixel
// of its own rounded point, and each piece stays within half a pixel's diagonal of its segment.
// A piece may then pass through the pixel of a hot point that its segment missed; it is cut
// there as well, and so on until no piece meets a pixel but its ends' (iterated snap rounding).
// Those pieces are stable: snap rounding them again cuts nothing. Each further cut moves a piece
// by at most half a pixel's diagonal from the piece it was cut from.
//
// All predicates are exact in 128-bit integers for any 32-bit coordinates.
//
// Thread safety: the functions keep no state and may run on several threads at once on different
// data.

#include <cstdint>
#include <vector>

#include "model/wintypes.h"

namespace v2 {

// Nearest integer to num / den (den > 0), halves away from zero.
int64_t RoundRational(__int128 num, __int128 den);

struct SnapSegment {
    POINT a;
    POINT b;
};

// Cut points of segment i: points[begin[i] .. begin[i + 1]) in order from a to b, both ends
// excluded.
struct SnapCuts {
    std::vector<uint32_t> begin;
    std::vector<POINT> points;
    int64_t crossings = 0;  // proper crossings found (each pair once)
    // The steps of the search for the pixels each segment meets: every row, box and point
    // tested, every change to a sweep's status and every segment handed over by one.
    uint64_t searchSteps = 0;
};

// How SnapRound finds the hot pixels each segment meets. Automatic: by binary searches in the
// rows of points the segments pass where they pass few, else down a k-d tree of the points; the
// tree turns to the sweeps where it would test many more points than the segments meet, so the
// search costs at most (n + k + h) log n for n segments, k crossings and h hot points, plus a
// step per cut. Sweeps: by the sweeps alone (the same cuts).
enum class PixelSearch { Automatic, Sweeps };

// True when s and t cross at one point interior to both; rounded receives the crossing rounded
// to the nearest integer point.
bool ProperCrossing(const SnapSegment& s, const SnapSegment& t, POINT* rounded);

// True when the segment (end points distinct) has a point in the pixel of p.
bool SegmentMeetsPixel(const SnapSegment& s, const POINT& p);

struct CrossingPair {
    uint32_t i, j;  // i < j
    POINT rounded;  // as ProperCrossing rounds it
};

// Every pair of segments that cross properly, in no particular order: what SnapRound takes
// its crossings from, found by a sweep in (n + k) log n for k crossings.
void ProperCrossingPairs(const std::vector<SnapSegment>& segments, std::vector<CrossingPair>& out);

// The number of pairs that cross properly, by the same sweep, or limit + 1 once there are more:
// (n + min(k, limit)) log n.
uint64_t CountProperCrossings(const std::vector<SnapSegment>& segments, uint64_t limit);

// Cuts every segment at the hot points whose pixels it or its pieces meet. A zero-length segment
// gets no cuts; its point is hot (it stands for a lone vertex).
void SnapRound(const std::vector<SnapSegment>& segments, SnapCuts& out);
// The same within a bound on its work, the proper crossings plus the cuts (out.crossings and
// out.points.size()): false once that would pass workLimit, found in time and memory that grow
// with the segments and workLimit, not with what lies beyond it (out is then of no use).
bool SnapRound(const std::vector<SnapSegment>& segments, SnapCuts& out, uint64_t workLimit,
               PixelSearch search = PixelSearch::Automatic);

}  // namespace v2

namespace v2 {

class PlanarMap;

// Fills the map's split-point set of every piece pair with the snapped points the pair must be
// cut at, by snap rounding the map's pieces. An empty map is left untouched.
void Sweep(PlanarMap& map);

}  // namespace v2
