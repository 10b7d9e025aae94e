// Exact snap rounding: crossings found by a sweep over the rows, hot points handed to every
// segment that meets their pixels by a binary search in each row of points it passes (or, where
// segments pass many such rows, by one walk of all segments down a k-d tree, or where that walk
// would test many more points than the segments meet, by two more sweeps).

#include "geometry/snapround.h"

#include "geometry/largeblocks.h"
#include "geometry/scratch.h"
#include "geometry/sortkeys.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

namespace v2 {

namespace {

using i128 = __int128;

i128 Orient(const POINT& a, const POINT& b, const POINT& c) {
    return i128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) -
           i128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
}

int Sign(i128 v) { return (v > 0) - (v < 0); }
int Sign64(int64_t v) { return (v > 0) - (v < 0); }

struct Box {
    int32_t x0, x1, y0, y1;
};

// Every other bit from the low 32 bits of v.
uint64_t SpreadBits(uint32_t v) {
    uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return x;
}

uint32_t GatherBits(uint64_t x) {
    x &= 0x5555555555555555ull;
    x = (x | x >> 1) & 0x3333333333333333ull;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    x = (x | x >> 16) & 0x00000000FFFFFFFFull;
    return uint32_t(x);
}

uint64_t MortonCode(const POINT& p) {
    return SpreadBits(uint32_t(p.x) ^ 0x80000000u) | SpreadBits(uint32_t(p.y) ^ 0x80000000u) << 1;
}

POINT MortonPoint(uint64_t c) {
    return POINT{int32_t(GatherBits(c) ^ 0x80000000u), int32_t(GatherBits(c >> 1) ^ 0x80000000u)};
}

// Marks the whole huge pages inside [p, p + bytes) as wanting huge pages, before they are first
// written: a hint only, which spares most page faults of a large output array.
void AdviseHugePages(void* p, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Room for at least count items in a scratch array. Past a megabyte it takes at least the size
// from which large blocks come in huge pages: the few huge pages touched cost far less than the
// hundreds of small page faults of a block just under that size.
template <class T>
void ReserveScratch(std::vector<T, LargeBlockAllocator<T>>& v, size_t count) {
    constexpr size_t kSmall = size_t(1) << 20, kHuge = size_t(4) << 20;
    if (count * sizeof(T) >= kSmall) count = std::max(count, kHuge / sizeof(T) + 1);
    v.reserve(count);
}

// Whether the pixel of centre c (one axis) owns the boundary coordinate v (doubled units):
// the boundary belongs to the pixel farther from zero.
bool OwnsBoundary(int64_t v, int32_t c) {
    if (v < 2 * int64_t(c)) return c > 0;  // lower boundary
    return c < 0;                          // upper boundary
}

template <class T>
using Big = std::vector<T, LargeBlockAllocator<T>>;

// The search by rows is taken while the segments pass at most this many rows holding hot
// points each on average (each such row costs a binary search); past that the k-d tree is used.
constexpr uint64_t kRowSearchRowsPerSegment = 32;
// A row of at most this many points is tested whole, without a binary search for the window.
constexpr uint32_t kRowWhole = 8;
// A search down the tree may take kTreeStepsBase steps (boxes and points tested) and, for every
// segment it searches for and every point it finds met, kTreeStepsPerItem times log2 of the
// segments and hot points (the tree's depth, about); past that it is given up and the sweeps do
// the search, whose cost follows the segments, the points and the points met alone. A step of the
// sweeps (a search of their status) costs several of the tree's: the tree is left where it would
// cost more than the sweeps, not sooner.
constexpr uint64_t kTreeStepsBase = uint64_t(1) << 16;
constexpr uint64_t kTreeStepsPerItem = 8;

// A node of the k-d tree of hot points.
struct Node {
    int32_t x0, x1, y0, y1;  // bounds of the node's points
    uint32_t lo, hi;         // its points: byCode[lo .. hi)
    int32_t left, right;     // children, -1 for a leaf
};

// One segment as the tree descent tests it.
// Doubled coordinates: a node's grown box runs from 2 x0 - 1 to 2 x1 + 1. A segment lies in
// its own box, so it meets a node's box exactly when it meets the part of that box inside
// its own box grown by one, which keeps every corner near the segment.
struct Query {
    int64_t ax, ay, dx, dy;      // a and b - a, doubled
    int64_t sx0, sx1, sy0, sy1;  // the segment's box, doubled
    int64_t reach;               // |dx| + |dy|
    uint32_t x0, xSpan, y0, ySpan;
    POINT a, b;
    // Corner offsets from a stay within |dx| + 1 and |dy| + 1: with both spans under 2^30
    // every product of the box test is under 2^62 and the sum fits 64 bits.
    bool small;
    // A point taken lies in the segment's box: with both spans under 2^31 each product
    // of the pixel test is under 2^62.
    bool nearSmall;
    // The line's value dx (y - ay) - dy (x - ax) is largest at the corner with y high when
    // dx > 0 and x low when dy > 0, smallest at the opposite corner; the box is missed when
    // both have the same strict sign.
    bool maxYHigh, maxXLow;
};

struct Hit {
    uint32_t segment;
    uint32_t point;  // in hot
};

struct HitBlock {
    Big<Hit> hits;
    size_t used = 0;
};

// ---- The crossing sweep ----
//
// The sweep runs down integer rows. Between two rows where something happens (an end, a
// horizontal segment, a crossing that rounds up to the row) the active segments keep their
// order except where adjacent ones cross, so the status is a list ordered by x, and only pairs
// that become neighbours are ever tested (Bentley and Ottmann's sweep with its events batched by
// row). Every comparison is at an integer row, so all of them are exact in 128 bits:
// - a pair of neighbours that crosses below the current row is looked at again at the row the
//   crossing rounds up to; neighbours that cross strictly above that row are out of order there,
//   and are swapped (each swap is one crossing) until the list is in order at just above it;
// - segments that cross exactly on a row pass through one point of it: each such run of the
//   list is reversed there (after the ends on the row leave), and every pair of it that is not
//   collinear crosses;
// - a horizontal segment is never in the list: it crosses the segments that pass its row
//   strictly between its ends, found by searching the list by x on that row.
// Collinear segments keep their order by index. The cost is (n + k) log n for k crossings.

// A segment from its top (smallest y, then smallest x) to its bottom.
struct SweepSeg {
    POINT t;
    int64_t dx, dy;  // bottom - top; dy >= 0, dx > 0 when dy == 0
    int32_t y1;      // the bottom's y
};

struct SweepEvent {
    int64_t row;
    uint32_t u, v;  // u was left of v when they became neighbours
};

struct SweepEventLater {
    bool operator()(const SweepEvent& a, const SweepEvent& b) const { return a.row > b.row; }
};

// kScale: the sweep's rows are 1 / kScale of the segments' units apart. With 2 the rows halfway
// between integer rows are rows of the sweep too, on which the pixel search (below) reads the
// status; every x it compares is then in the same halved units.
template <int kScale>
struct CrossingSweepOf {
    // A place in the status: the segment there changes when neighbours swap.
    struct Slot {
        mutable uint32_t seg;
    };
    // The segments through x on the row: lower_bound(AtX{x}) is the first of them (or the first
    // right of x), upper_bound the first right of x.
    struct AtX {
        int64_t x;
    };
    // Among the segments through x on the row, those running left below it come first
    // (smaller slope), then those running straight down, then those running right: a TieSplit
    // stands between the first and the last kind.
    struct TieSplit {
        int64_t x;
    };
    // Orders slots at just below the current row (row + epsilon), and finds the first segment
    // passing a row right of an x (a bare int64_t), or the segments by AtX and TieSplit.
    struct Less {
        using is_transparent = void;
        const CrossingSweepOf* sweep;
        bool operator()(const Slot& a, const Slot& b) const { return sweep->BelowLess(a.seg, b.seg); }
        bool operator()(const Slot& a, int64_t x) const { return sweep->XAtRowCmp(a.seg, x) <= 0; }
        bool operator()(int64_t x, const Slot& a) const { return sweep->XAtRowCmp(a.seg, x) > 0; }
        bool operator()(const Slot& a, AtX k) const { return sweep->XAtRowCmp(a.seg, k.x) < 0; }
        bool operator()(AtX k, const Slot& a) const { return sweep->XAtRowCmp(a.seg, k.x) > 0; }
        bool operator()(const Slot& a, TieSplit k) const {
            const int c = sweep->XAtRowCmp(a.seg, k.x);
            return c < 0 || (c == 0 && sweep->seg[a.seg].dx < 0);
        }
        bool operator()(TieSplit k, const Slot& a) const {
            const int c = sweep->XAtRowCmp(a.seg, k.x);
            return c > 0 || (c == 0 && sweep->seg[a.seg].dx > 0);
        }
    };
    using Status = std::set<Slot, Less>;

    std::vector<SweepSeg> seg;
    Big<uint64_t> starts, ends, spare;  // by row, then index
    std::vector<typename Status::iterator> where;
    std::vector<uint8_t> inList;
    std::vector<int64_t> groupRow;
    std::vector<SweepEvent> heap, work, ties;
    std::vector<uint32_t> group;
    Status status{Less{this}};
    int64_t row = 0;
    // Every change to the status, every pair of neighbours tested and every row stopped at.
    uint64_t steps = 0;
    // The sweep stops once it has reported more than limit crossings.
    uint64_t limit = UINT64_MAX;
    uint64_t reported = 0;
    bool stopped = false;

    CrossingSweepOf() = default;
    CrossingSweepOf(const CrossingSweepOf&) = delete;  // the status points back here
    CrossingSweepOf& operator=(const CrossingSweepOf&) = delete;

    void Recycle(ScratchBudget& budget) {
        status.clear();
        RecycleScratchAll(budget, seg, starts, ends, spare, where, inList, groupRow, heap, work, ties, group);
    }

    // x of segment i at the current row (which it spans) as num / dy, in the sweep's units.
    i128 XNum(uint32_t i) const {
        const SweepSeg& s = seg[i];
        return i128(kScale * int64_t(s.t.x)) * s.dy + i128(row - kScale * int64_t(s.t.y)) * s.dx;
    }
    // Sign of x(i) - x(j) at the current row.
    int XCmp(uint32_t i, uint32_t j) const { return Sign(XNum(i) * seg[j].dy - XNum(j) * seg[i].dy); }
    // Sign of x(i) - x at the current row.
    int XAtRowCmp(uint32_t i, int64_t x) const { return Sign(XNum(i) - i128(x) * seg[i].dy); }
    // Sign of slope(i) - slope(j), slopes dx / dy.
    int SlopeCmp(uint32_t i, uint32_t j) const {
        return Sign(i128(seg[i].dx) * seg[j].dy - i128(seg[j].dx) * seg[i].dy);
    }
    // Order at just below the row: by x, then by slope (the larger runs further right), then
    // by index.
    bool BelowLess(uint32_t i, uint32_t j) const {
        if (const int c = XCmp(i, j)) return c < 0;
        if (const int c = SlopeCmp(i, j)) return c < 0;
        return i < j;
    }

    bool Adjacent(uint32_t u, uint32_t v) const {
        if (!inList[u] || !inList[v]) return false;
        auto it = where[u];
        return ++it != status.end() && it == where[v];
    }

    // Neighbours u (left) and v, just met: a crossing below the row is put off to the row it
    // rounds up to, one on the row waits for the runs, and one above it whose pair is still in
    // its order from before is to be swapped now.
    void Meet(const std::vector<SnapSegment>& segs, uint32_t u, uint32_t v) {
        ++steps;
        if (!ProperCrossing(segs[u], segs[v], nullptr)) return;
        const SweepSeg &s = seg[u], &t = seg[v];
        // The crossing is s.t + w (s.b - s.t), w = num / den; its y is yn / den.
        i128 den = i128(s.dx) * t.dy - i128(s.dy) * t.dx;
        i128 num = i128(int64_t(t.t.x) - s.t.x) * t.dy - i128(int64_t(t.t.y) - s.t.y) * t.dx;
        if (den < 0) den = -den, num = -num;
        const i128 yn = (i128(s.t.y) * den + i128(s.dy) * num) * kScale;  // in the sweep's units
        const i128 here = i128(row) * den;
        if (yn > here) {
            i128 up = yn / den;
            if (up * den < yn) ++up;
            heap.push_back(SweepEvent{static_cast<int64_t>(up), u, v});
            std::push_heap(heap.begin(), heap.end(), SweepEventLater{});
        } else if (yn == here) {
            ties.push_back(SweepEvent{row, u, v});
        } else if (XCmp(u, v) > 0) {
            work.push_back(SweepEvent{row, u, v});
        }
    }

    // Calls report(i, j, rounded) once for every pair of segments that cross properly, and
    // query(row) on each of the rows listed (ascending) once the status is in order just below it.
    template <class Report, class Query>
    void Run(const std::vector<SnapSegment>& segs, Report&& report, std::span<const int64_t> queryRows, Query&& query) {
        const size_t n = segs.size();
        seg.resize(n);
        where.resize(n);
        inList.assign(n, 0);
        groupRow.assign(n, INT64_MIN);
        heap.clear(), work.clear(), ties.clear();
        starts.clear(), ends.clear();
        status.clear();
        reported = 0;
        steps = 0;
        stopped = false;
        for (size_t i = 0; i < n; ++i) {
            const SnapSegment& g = segs[i];
            if (g.a == g.b) continue;
            const bool aFirst = g.a.y < g.b.y || (g.a.y == g.b.y && g.a.x < g.b.x);
            const POINT top = aFirst ? g.a : g.b, bottom = aFirst ? g.b : g.a;
            seg[i] = SweepSeg{top, int64_t(bottom.x) - top.x, int64_t(bottom.y) - top.y, bottom.y};
            starts.push_back(uint64_t(uint32_t(top.y) ^ 0x80000000u) << 32 | i);
            if (bottom.y != top.y) ends.push_back(uint64_t(uint32_t(bottom.y) ^ 0x80000000u) << 32 | i);
        }
        SortKeys(starts, spare);
        SortKeys(ends, spare);
        const auto rowOf = [](uint64_t key) { return kScale * int64_t(int32_t(uint32_t(key >> 32) ^ 0x80000000u)); };
        const auto crossing = [&](uint32_t i, uint32_t j) {
            POINT c;
            if (!ProperCrossing(segs[i], segs[j], &c)) return;
            report(std::min(i, j), std::max(i, j), c);
            if (++reported > limit) stopped = true;
        };
        const auto next = [&](uint32_t i) -> int64_t {
            auto it = where[i];
            return ++it == status.end() ? -1 : int64_t(it->seg);
        };
        const auto prev = [&](uint32_t i) -> int64_t {
            auto it = where[i];
            return it == status.begin() ? -1 : int64_t((--it)->seg);
        };
        size_t si = 0, ei = 0, qi = 0;
        while (!stopped && (si < starts.size() || ei < ends.size() || !heap.empty() || qi < queryRows.size())) {
            int64_t r = INT64_MAX;
            if (si < starts.size()) r = std::min<int64_t>(r, rowOf(starts[si]));
            if (ei < ends.size()) r = std::min<int64_t>(r, rowOf(ends[ei]));
            if (!heap.empty()) r = std::min<int64_t>(r, heap.front().row);
            if (qi < queryRows.size()) r = std::min<int64_t>(r, queryRows[qi]);
            row = r;
            ++steps;
            // Neighbours whose crossing rounds up to this row.
            while (!heap.empty() && heap.front().row == row) {
                const SweepEvent e = heap.front();
                std::pop_heap(heap.begin(), heap.end(), SweepEventLater{});
                heap.pop_back();
                if (Adjacent(e.u, e.v)) Meet(segs, e.u, e.v);
            }
            // Swapped until in order just above the row: each swap is a crossing.
            while (!work.empty() && !stopped) {
                const SweepEvent e = work.back();
                work.pop_back();
                if (!Adjacent(e.u, e.v) || XCmp(e.u, e.v) <= 0) continue;
                crossing(e.u, e.v);
                ++steps;
                where[e.u]->seg = e.v, where[e.v]->seg = e.u;
                std::swap(where[e.u], where[e.v]);
                if (const int64_t p = prev(e.v); p >= 0) Meet(segs, uint32_t(p), e.v);
                if (const int64_t q = next(e.u); q >= 0) Meet(segs, e.u, uint32_t(q));
            }
            // The segments ending on the row leave.
            for (; ei < ends.size() && rowOf(ends[ei]) == row; ++ei) {
                const auto i = static_cast<uint32_t>(ends[ei]);
                const int64_t p = prev(i), q = next(i);
                ++steps;
                status.erase(where[i]);
                inList[i] = 0;
                if (p >= 0 && q >= 0) Meet(segs, uint32_t(p), uint32_t(q));
            }
            // Runs through one point of the row: reversed but for collinear segments, every
            // pair of them that is not collinear crossing there.
            for (size_t k = 0; k < ties.size(); ++k) {
                const uint32_t u = ties[k].u;
                if (!inList[u] || groupRow[u] == row) continue;
                auto lo = where[u], hi = where[u];
                while (lo != status.begin() && XCmp(std::prev(lo)->seg, u) == 0) --lo;
                for (auto it = std::next(hi); it != status.end() && XCmp(it->seg, u) == 0; ++it) hi = it;
                group.clear();
                for (auto it = lo;; ++it) {
                    group.push_back(it->seg);
                    groupRow[it->seg] = row;
                    ++steps;
                    if (it == hi) break;
                }
                std::sort(group.begin(), group.end(), [this](uint32_t i, uint32_t j) { return BelowLess(i, j); });
                for (size_t a = 0; a < group.size() && !stopped; ++a) {
                    for (size_t b = a + 1; b < group.size() && !stopped; ++b) {
                        if (SlopeCmp(group[a], group[b]) != 0) crossing(group[a], group[b]);
                    }
                }
                // (A run of collinear segments only, if any, is left as it was: sorted.)
                auto it = lo;
                for (const uint32_t i : group) {
                    it->seg = i;
                    where[i] = it;
                    ++it;
                }
                if (const int64_t p = prev(group.front()); p >= 0) Meet(segs, uint32_t(p), group.front());
                if (const int64_t q = next(group.back()); q >= 0) Meet(segs, group.back(), uint32_t(q));
            }
            ties.clear();
            // Horizontal segments on the row cross what passes strictly between their ends.
            const size_t rowStart = si;
            for (; si < starts.size() && rowOf(starts[si]) == row; ++si) {
                const auto h = static_cast<uint32_t>(starts[si]);
                if (seg[h].dy != 0) continue;
                const int64_t x0 = kScale * int64_t(seg[h].t.x), x1 = kScale * (int64_t(seg[h].t.x) + seg[h].dx);
                for (auto it = status.upper_bound(x0); !stopped && it != status.end() && XAtRowCmp(it->seg, x1) < 0;
                     ++it) {
                    crossing(h, it->seg);
                    ++steps;
                }
            }
            // The segments starting on the row come in.
            for (size_t k = rowStart; k < si; ++k) {
                const auto i = static_cast<uint32_t>(starts[k]);
                if (seg[i].dy == 0) continue;
                ++steps;
                where[i] = status.insert(Slot{i}).first;
                inList[i] = 1;
                if (const int64_t p = prev(i); p >= 0) Meet(segs, uint32_t(p), i);
                if (const int64_t q = next(i); q >= 0) Meet(segs, i, uint32_t(q));
            }
            for (; !stopped && qi < queryRows.size() && queryRows[qi] == row; ++qi) query(row);
        }
        status.clear();
    }
    template <class Report>
    void Run(const std::vector<SnapSegment>& segs, Report&& report) {
        Run(segs, report, {}, [](int64_t) {});
    }
};

using CrossingSweep = CrossingSweepOf<1>;

// Calls report(i, j, rounded) (i < j) once for every pair of segments that cross properly, or
// stops once it has called it limit + 1 times; false when it stopped.
template <class Report>
bool ForEachProperCrossing(const std::vector<SnapSegment>& segs, CrossingSweep& sweep, uint64_t limit, Report&& report) {
    sweep.limit = limit;
    sweep.Run(segs, report);
    return !sweep.stopped;
}

// ---- The pixel search by sweeps ----
//
// A segment meets the pixel of a hot point p other than its ends exactly when
// - it crosses the column of p strictly inside the pixel's rows, or
// - it crosses the line of the pixel's top or bottom side within the pixel's columns with points
//   of the pixel on it right beside that line: strictly between the side's corners, at a corner
//   the pixel owns, or at any other corner running on into the pixel.
// For otherwise the part of it in the pixel's closure would run from the left side to the right
// one without crossing the column of p, or lie on a side's line; a segment with integer ends
// does neither. So one sweep with the rows halfway between the integer rows among its own (every
// x in halved units, kScale 2) reads the segments crossing the sides' lines, and one over the
// columns (the segments with x and y exchanged) those crossing the columns. Both keep their status
// in order through the crossings as the crossing sweep does, so the segments of each pixel are a
// few runs of the status found by binary search, and the search costs (n + k + h) log n for n
// segments, k crossings and h hot points, plus a step per segment and pixel met, however the
// segments and points lie (the tree's cost, by contrast, follows the points near each segment,
// met or not).

// The arrays of the pixel search by sweeps.
struct PixelSweepScratch {
    CrossingSweepOf<2> sweep;
    std::vector<SnapSegment> segs;
    std::vector<int64_t> rows;
    std::vector<uint32_t> byColumn;  // indexes of the hot points by x, then y
    void Recycle(ScratchBudget& budget) {
        sweep.Recycle(budget);
        RecycleScratchAll(budget, segs, rows, byColumn);
    }
};

// Calls take(k, h) for segment segs[k] and hot point h whenever the segment meets the point's
// pixel: hot sorted by rows (y, then x) and unique, row r holding y = rowY[r] and the points
// hot[rowStart[r] .. rowStart[r + 1]). A pair may come more than once, and the segment's own
// ends come too. Stops once take returns false. Returns the steps taken: the sweeps' own, one per
// binary search and one per pair handed over. segs is overwritten (with the segments transposed).
template <class Take>
uint64_t SweepPixels(PixelSweepScratch& s, std::span<const POINT> hot, std::span<const int32_t> rowY,
                     std::span<const uint32_t> rowStart, Take&& take) {
    using Sweep = CrossingSweepOf<2>;
    using AtX = typename Sweep::AtX;
    Sweep& sweep = s.sweep;
    uint64_t steps = 0;
    bool stopped = false;
    const auto none = [](uint32_t, uint32_t, const POINT&) {};
    // Hands over the segments of the status from it up to end.
    const auto handOver = [&](typename Sweep::Status::const_iterator it, typename Sweep::Status::const_iterator end,
                              uint32_t h) {
        for (; it != end && !stopped; ++it) {
            ++steps;
            if (!take(it->seg, h)) stopped = sweep.stopped = true;
        }
    };
    // The rows: the lines of the pixels' top and bottom sides, halfway between integer rows.
    auto& rows = s.rows;
    rows.clear();
    for (const int32_t y : rowY) {
        if (rows.empty() || rows.back() < 2 * int64_t(y) - 1) rows.push_back(2 * int64_t(y) - 1);
        rows.push_back(2 * int64_t(y) + 1);
    }
    // On the line L: the pixels of the row below it (whose top side lies on L) and above it.
    sweep.Run(s.segs, none, rows, [&](int64_t line) {
        const auto& status = sweep.status;
        for (const bool below : {true, false}) {
            const int64_t y = below ? (line + 1) / 2 : (line - 1) / 2;
            const auto r = size_t(std::lower_bound(rowY.begin(), rowY.end(), y) - rowY.begin());
            ++steps;
            if (r == rowY.size() || rowY[r] != y) continue;
            const bool lineOwned = OwnsBoundary(line, int32_t(y));
            for (uint32_t h = rowStart[r]; h < rowStart[r + 1] && !stopped; ++h) {
                const POINT p = hot[h];
                const int64_t a = 2 * int64_t(p.x) - 1, b = a + 2;  // the pixel's sides
                steps += 3;
                const auto atA = status.lower_bound(AtX{a}), pastA = status.upper_bound(AtX{a});
                const auto atB = status.lower_bound(AtX{b});
                // Through the corner at a: all when the pixel owns it, else those running right
                // into the pixel (below the line to the right of a when dx > 0, above it when dx < 0).
                if (atA != pastA) {
                    ++steps;
                    if (lineOwned && OwnsBoundary(a, p.x)) {
                        handOver(atA, pastA, h);
                    } else {
                        const auto split = status.lower_bound(typename Sweep::TieSplit{a});
                        if (below) handOver(split, pastA, h);
                        else handOver(atA, split, h);
                    }
                }
                handOver(pastA, atB, h);
                if (atB == status.end()) continue;
                ++steps;
                const auto pastB = status.upper_bound(AtX{b});
                if (atB == pastB) continue;
                // Through the corner at b: those running left into the pixel.
                if (lineOwned && OwnsBoundary(b, p.x)) {
                    handOver(atB, pastB, h);
                } else {
                    ++steps;
                    const auto split = status.lower_bound(typename Sweep::TieSplit{b});
                    if (below) handOver(atB, split, h);
                    else handOver(split, pastB, h);
                }
            }
        }
    });
    steps += sweep.steps;
    if (stopped) return steps;
    // The columns: the segments with x and y exchanged, the points by x then y.
    for (SnapSegment& g : s.segs) g = SnapSegment{POINT{g.a.y, g.a.x}, POINT{g.b.y, g.b.x}};
    auto& byColumn = s.byColumn;
    byColumn.resize(hot.size());
    for (uint32_t h = 0; h < hot.size(); ++h) byColumn[h] = h;
    std::sort(byColumn.begin(), byColumn.end(), [&hot](uint32_t u, uint32_t v) {
        return hot[u].x < hot[v].x || (hot[u].x == hot[v].x && hot[u].y < hot[v].y);
    });
    rows.clear();
    for (const uint32_t h : byColumn)
        if (rows.empty() || rows.back() != 2 * int64_t(hot[h].x)) rows.push_back(2 * int64_t(hot[h].x));
    size_t next = 0;  // the first point of the column being read
    sweep.Run(s.segs, none, rows, [&](int64_t column) {
        const auto& status = sweep.status;
        for (; next < byColumn.size() && 2 * int64_t(hot[byColumn[next]].x) == column && !stopped; ++next) {
            const uint32_t h = byColumn[next];
            const int64_t y = hot[h].y;
            steps += 2;
            handOver(status.upper_bound(AtX{2 * y - 1}), status.lower_bound(AtX{2 * y + 1}), h);
        }
    });
    return steps + sweep.steps;
}

// The working arrays of one snap rounding, kept per thread (geometry/scratch.h).
struct SnapScratch {
    Big<Box> box;
    Big<POINT> hot, byCode;
    Big<uint64_t> keys, codes, spare;
    CrossingSweep sweep;
    PixelSweepScratch pixelSweep;
    Big<Node> nodes;
    Big<Query> queries;
    Big<uint32_t> list;
    std::vector<HitBlock> blocks;  // blocks beyond those a pass uses stay empty
    std::vector<uint32_t> count, fill, place, rowStart, rowFirst, rowEnd;
    std::vector<int32_t> rowY;
    // The rounds over the pieces of the cut segments.
    std::vector<POINT> chain, nextChain, piecePoints;
    std::vector<uint32_t> chainOf, chainBegin, queryOf, pieceBegin;
    std::vector<uint8_t> recheck, nextRecheck;
    void Recycle(ScratchBudget& budget) {
        RecycleScratchAll(budget, box, hot, byCode, keys, codes, spare, nodes, queries, list, count, fill, place, rowStart,
                          rowFirst, rowEnd, rowY, chain, nextChain, piecePoints, chainOf, chainBegin, queryOf,
                          pieceBegin, recheck, nextRecheck);
        sweep.Recycle(budget);
        pixelSweep.Recycle(budget);
        for (HitBlock& b : blocks) {
            RecycleScratch(budget, b.hits);
            b.used = 0;
        }
    }
};

}  // namespace

int64_t RoundRational(i128 num, i128 den) {
    i128 q = num / den;
    const i128 r = num % den;
    if (r < 0) {
        if (-2 * r >= den) --q;
    } else if (2 * r >= den) {
        ++q;
    }
    return static_cast<int64_t>(q);
}

bool ProperCrossing(const SnapSegment& s, const SnapSegment& t, POINT* rounded) {
    const int o1 = Sign(Orient(s.a, s.b, t.a));
    const int o2 = Sign(Orient(s.a, s.b, t.b));
    if (o1 == 0 || o2 == 0 || o1 == o2) return false;
    const int o3 = Sign(Orient(t.a, t.b, s.a));
    const int o4 = Sign(Orient(t.a, t.b, s.b));
    if (o3 == 0 || o4 == 0 || o3 == o4) return false;
    if (rounded) {
        const int64_t dsx = int64_t(s.b.x) - s.a.x, dsy = int64_t(s.b.y) - s.a.y;
        const int64_t dtx = int64_t(t.b.x) - t.a.x, dty = int64_t(t.b.y) - t.a.y;
        // The crossing is s.a + u (s.b - s.a) with u = num / den.
        i128 den = i128(dsx) * dty - i128(dsy) * dtx;
        i128 num = i128(int64_t(t.a.x) - s.a.x) * dty - i128(int64_t(t.a.y) - s.a.y) * dtx;
        if (den < 0) {
            den = -den;
            num = -num;
        }
        const i128 xn = i128(s.a.x) * den + i128(dsx) * num;
        const i128 yn = i128(s.a.y) * den + i128(dsy) * num;
        rounded->x = static_cast<int32_t>(RoundRational(xn, den));
        rounded->y = static_cast<int32_t>(RoundRational(yn, den));
    }
    return true;
}

bool SegmentMeetsPixel(const SnapSegment& s, const POINT& p) {
    // Doubled coordinates: end points even, pixel boundaries odd.
    const int64_t ax = 2 * int64_t(s.a.x), ay = 2 * int64_t(s.a.y);
    const int64_t bx = 2 * int64_t(s.b.x), by = 2 * int64_t(s.b.y);
    const int64_t cx = 2 * int64_t(p.x), cy = 2 * int64_t(p.y);
    const int64_t lx = cx - 1, hx = cx + 1, ly = cy - 1, hy = cy + 1;
    const int64_t sx0 = std::min(ax, bx), sx1 = std::max(ax, bx);
    const int64_t sy0 = std::min(ay, by), sy1 = std::max(ay, by);
    if (sx1 < lx || sx0 > hx || sy1 < ly || sy0 > hy) return false;
    const int64_t dx = bx - ax, dy = by - ay;
    const int64_t cornerX[4] = {lx, hx, hx, lx};
    const int64_t cornerY[4] = {ly, ly, hy, hy};
    int pos = 0, neg = 0, zero = 0, zeroAt[4] = {0, 0, 0, 0};
    // Both factors of each product under 2^31 in magnitude: exact in 64 bits.
    constexpr int64_t kSmall = int64_t(1) << 31;
    const bool small = dx > -kSmall && dx < kSmall && dy > -kSmall && dy < kSmall && lx - ax > -kSmall &&
                       hx - ax < kSmall && ly - ay > -kSmall && hy - ay < kSmall;
    if (small) {
        // The corners' cross products are the centre's plus (+-dx) + (-+dy): all of one sign
        // when the centre's exceeds |dx| + |dy|, of both signs when it is below. Only a line
        // through a corner needs the corner by corner test.
        const int64_t centre = dx * (cy - ay) - dy * (cx - ax);
        const int64_t reach = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (centre > reach || centre < -reach) return false;
        if (centre < reach && centre > -reach) return true;
    }
    for (int k = 0; k < 4; ++k) {
        const int sg = small ? Sign64(dx * (cornerY[k] - ay) - dy * (cornerX[k] - ax))
                             : Sign(i128(dx) * (cornerY[k] - ay) - i128(dy) * (cornerX[k] - ax));
        if (sg > 0) ++pos;
        else if (sg < 0) ++neg;
        else zeroAt[zero++] = k;
    }
    if (pos == 4 || neg == 4) return false;
    // The line passes through the square's inside; the end points are never on a pixel
    // boundary, so a segment that reaches the square enters it.
    if (pos > 0 && neg > 0) return true;
    if (zero == 1) {
        // Touches one corner only: that corner must be on the segment and owned by the pixel.
        const int64_t x = cornerX[zeroAt[0]], y = cornerY[zeroAt[0]];
        if (x < sx0 || x > sx1 || y < sy0 || y > sy1) return false;
        return OwnsBoundary(x, p.x) && OwnsBoundary(y, p.y);
    }
    // Runs along one side: it meets the pixel when the pixel owns that side.
    const int k0 = zeroAt[0], k1 = zeroAt[1];
    if (cornerX[k0] == cornerX[k1]) return OwnsBoundary(cornerX[k0], p.x);
    return OwnsBoundary(cornerY[k0], p.y);
}

void ProperCrossingPairs(const std::vector<SnapSegment>& segments, std::vector<CrossingPair>& out) {
    out.clear();
    CrossingSweep sweep;
    ForEachProperCrossing(segments, sweep, UINT64_MAX, [&out](uint32_t i, uint32_t j, const POINT& c) {
        out.push_back(CrossingPair{i, j, c});
    });
}

uint64_t CountProperCrossings(const std::vector<SnapSegment>& segments, uint64_t limit) {
    ScratchLease<SnapScratch> scratch;
    uint64_t count = 0;
    ForEachProperCrossing(segments, scratch->sweep, limit, [&count](uint32_t, uint32_t, const POINT&) { ++count; });
    return count;
}

void SnapRound(const std::vector<SnapSegment>& segs, SnapCuts& out) { SnapRound(segs, out, UINT64_MAX); }

bool SnapRound(const std::vector<SnapSegment>& segs, SnapCuts& out, uint64_t workLimit, PixelSearch method) {
    const size_t n = segs.size();
    out.begin.assign(n + 1, 0);
    out.points.clear();
    out.crossings = 0;
    out.searchSteps = 0;

    ScratchLease<SnapScratch> scratch;
    auto& box = scratch->box;
    box.resize(n);
    auto& hot = scratch->hot;
    ReserveScratch(hot, 2 * n);
    for (size_t i = 0; i < n; ++i) {
        const SnapSegment& s = segs[i];
        if (s.a == s.b) {
            hot.push_back(s.a);  // a lone point of the map still cuts what passes by
            continue;
        }
        box[i] = Box{std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                     std::max(s.a.y, s.b.y)};
        hot.push_back(s.a);
        // Outlines come chained: an end that the next segment starts from is pushed by it.
        if (i + 1 == n || !(segs[i + 1].a == s.b)) hot.push_back(s.b);
    }
    // Proper crossings, each pair once, by the sweep below.
    const bool swept = ForEachProperCrossing(segs, scratch->sweep, workLimit, [&](uint32_t, uint32_t, const POINT& c) {
        if (hot.size() == hot.capacity()) ReserveScratch(hot, 2 * hot.size());
        hot.push_back(c);
        ++out.crossings;
    });
    if (!swept) return false;
    // The cuts still allowed: what the limit leaves after the crossings.
    uint64_t cutsLeft = workLimit - uint64_t(out.crossings);

    // The hot points sorted and made unique by rows (y, then x), with an index of their rows: a
    // segment meets only pixels of points within its own box, so in each row of points that its
    // box spans it tests the points whose pixels lie under its run across that row, found by a
    // binary search by x. That costs each segment (log n + rows met + points met), the same way
    // at every size; only where the segments pass many rows of points each (long steep segments
    // over many rows of ends) do the points go into the k-d tree below instead. Both test the
    // same points' pixels with the same exact predicate, so the cuts are the same.
    auto& codes = scratch->codes;
    auto& spare = scratch->spare;
    ReserveScratch(codes, hot.size());
    ReserveScratch(spare, hot.size());
    codes.resize(hot.size());
    const auto rowKey = [](const POINT& p) {
        return uint64_t(uint32_t(p.y) ^ 0x80000000u) << 32 | (uint32_t(p.x) ^ 0x80000000u);
    };
    const auto rowPoint = [](uint64_t c) {
        return POINT{int32_t(uint32_t(c) ^ 0x80000000u), int32_t(uint32_t(c >> 32) ^ 0x80000000u)};
    };
    for (size_t k = 0; k < hot.size(); ++k) codes[k] = rowKey(hot[k]);
    SortKeys(codes, spare);
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    hot.resize(codes.size());
    for (size_t k = 0; k < codes.size(); ++k) hot[k] = rowPoint(codes[k]);

    // Each segment's values for the exact tests, made once. In the tree the segments go down
    // together: a node passes on to each child the segments that meet the child's box, so
    // every node and every point is read once, with the few segments near it, instead of once
    // per segment from all over memory.
    auto& queries = scratch->queries;
    queries.resize(n);  // read only for the segments listed below, each written first
    // The segments of the nodes on the current path, node by node, after all segments.
    auto& list = scratch->list;
    list.resize(2 * n);
    size_t listUsed = 0;
    // The query of segment s, as number i (its box set first).
    const auto setQuery = [&queries, &box](size_t i, const SnapSegment& s) {
        Query& q = queries[i];
        q.ax = 2 * int64_t(s.a.x), q.ay = 2 * int64_t(s.a.y);
        q.dx = 2 * (int64_t(s.b.x) - s.a.x), q.dy = 2 * (int64_t(s.b.y) - s.a.y);
        q.sx0 = 2 * int64_t(box[i].x0), q.sx1 = 2 * int64_t(box[i].x1);
        q.sy0 = 2 * int64_t(box[i].y0), q.sy1 = 2 * int64_t(box[i].y1);
        q.reach = (q.dx < 0 ? -q.dx : q.dx) + (q.dy < 0 ? -q.dy : q.dy);
        q.x0 = uint32_t(box[i].x0), q.xSpan = uint32_t(box[i].x1) - q.x0;
        q.y0 = uint32_t(box[i].y0), q.ySpan = uint32_t(box[i].y1) - q.y0;
        q.a = s.a, q.b = s.b;
        constexpr int64_t kSmall = int64_t(1) << 30, kNear = int64_t(1) << 31;
        q.small = q.dx > -kSmall && q.dx < kSmall && q.dy > -kSmall && q.dy < kSmall;
        q.nearSmall = q.dx > -kNear && q.dx < kNear && q.dy > -kNear && q.dy < kNear;
        q.maxYHigh = q.dx > 0, q.maxXLow = q.dy > 0;
    };
    for (size_t i = 0; i < n; ++i) {
        const SnapSegment& s = segs[i];
        if (s.a == s.b) continue;
        setQuery(i, s);
        list[listUsed++] = static_cast<uint32_t>(i);
    }
    // The rows of points: row r is y = rowY[r], its points hot[rowStart[r] .. rowStart[r + 1]),
    // sorted by x. Bands of y, each of a power of two rows, at most as many as rows: the rows of
    // band b are bandRow[b] .. bandRow[b + 1].
    auto& rowY = scratch->rowY;
    auto& rowStart = scratch->rowStart;
    auto& bandRow = scratch->fill;
    rowY.clear(), rowStart.clear();
    for (size_t k = 0; k < hot.size(); ++k) {
        if (k == 0 || hot[k].y != hot[k - 1].y) {
            rowY.push_back(hot[k].y);
            rowStart.push_back(static_cast<uint32_t>(k));
        }
    }
    rowStart.push_back(static_cast<uint32_t>(hot.size()));
    const size_t rows = rowY.size();
    const int64_t rowLo = rows ? rowY.front() : 0, rowHi = rows ? rowY.back() : 0;
    int bandShift = 0;
    while ((uint64_t(rowHi - rowLo) >> bandShift) + 1 > std::max<size_t>(rows, 1)) ++bandShift;
    const size_t bands = size_t(uint64_t(rowHi - rowLo) >> bandShift) + 1;
    const auto bandOf = [&](int64_t y) { return size_t(uint64_t(y - rowLo) >> bandShift); };
    bandRow.assign(bands + 1, 0);
    for (size_t r = 0; r < rows; ++r) ++bandRow[bandOf(rowY[r]) + 1];
    for (size_t b = 0; b < bands; ++b) bandRow[b + 1] += bandRow[b];
    // The first row at or below y (rowLo <= y <= rowHi).
    const auto firstRow = [&](int64_t y) -> size_t {
        const size_t b = bandOf(y);
        return size_t(std::lower_bound(rowY.begin() + bandRow[b], rowY.begin() + bandRow[b + 1], y) - rowY.begin());
    };
    // The rows of points that the box of segment i spans: [from, to).
    const auto rowsOf = [&](uint32_t i) -> std::pair<size_t, size_t> {
        const int64_t y0 = std::max<int64_t>(box[i].y0, rowLo), y1 = std::min<int64_t>(box[i].y1, rowHi);
        if (rows == 0 || y0 > y1) return {0, 0};
        return {firstRow(y0), y1 == rowHi ? rows : firstRow(y1 + 1)};
    };
    // The segments' rows, kept for the first search: segment i's are rowFirst[i] .. rowEnd[i].
    auto& rowFirst = scratch->rowFirst;
    auto& rowEnd = scratch->rowEnd;
    rowFirst.resize(n), rowEnd.resize(n);
    uint64_t work = 0;
    for (size_t k = 0; k < listUsed; ++k) {
        const uint32_t i = list[k];
        const auto [from, to] = rowsOf(i);
        rowFirst[i] = static_cast<uint32_t>(from), rowEnd[i] = static_cast<uint32_t>(to);
        work += to - from;
    }
    // Each search goes by the rows, or down the tree and on by the sweeps when the tree would
    // cost more than they do, or by the sweeps alone when asked.
    enum class Search { Rows, Tree, Sweeps };
    const Search mode = method == PixelSearch::Sweeps                                  ? Search::Sweeps
                        : work <= kRowSearchRowsPerSegment * (uint64_t(listUsed) + 1) ? Search::Rows
                                                                                       : Search::Tree;
    const bool byRows = mode == Search::Rows;
    // For the tree, the points again in the order of their Morton codes.
    auto& byCode = scratch->byCode;
    byCode.clear();
    if (mode == Search::Tree) {
        for (size_t k = 0; k < hot.size(); ++k) codes[k] = MortonCode(hot[k]);
        SortKeys(codes, spare);
        byCode.resize(codes.size());
        for (size_t k = 0; k < codes.size(); ++k) byCode[k] = MortonPoint(codes[k]);
    }

    // byCode holds the hot points in the order of their Morton codes (the bits of x and y,
    // sign bits flipped, interleaved): the order of a quadtree, in which every run of codes
    // sharing their high bits is one square of the plane, so the k-d tree is read off the
    // sorted codes.
    // The hot points in a k-d tree; each segment takes the points whose pixels it meets, found
    // by descending only into boxes (grown by half a pixel) that the segment meets. A node
    // splits its run of codes at their highest differing bit, so both children hold points
    // and the tree is at most 64 levels deep.
    auto& nodes = scratch->nodes;
    ReserveScratch(nodes, hot.size() / 4 + 1);
    constexpr uint32_t kLeafSize = 16;
    const auto build = [&](auto& self, uint32_t lo, uint32_t hi) -> int32_t {
        const auto at = static_cast<int32_t>(nodes.size());
        nodes.push_back(Node{});
        Node node{byCode[lo].x, byCode[lo].x, byCode[lo].y, byCode[lo].y, lo, hi, -1, -1};
        if (hi - lo > kLeafSize) {
            const int bit = 63 - __builtin_clzll(codes[lo] ^ codes[hi - 1]);
            const uint32_t mid = static_cast<uint32_t>(
                std::partition_point(codes.begin() + lo, codes.begin() + hi,
                                     [bit](uint64_t c) { return ((c >> bit) & 1) == 0; }) -
                codes.begin());
            node.left = self(self, lo, mid);
            node.right = self(self, mid, hi);
            const Node &l = nodes[size_t(node.left)], &r = nodes[size_t(node.right)];
            node.x0 = std::min(l.x0, r.x0), node.x1 = std::max(l.x1, r.x1);
            node.y0 = std::min(l.y0, r.y0), node.y1 = std::max(l.y1, r.y1);
        } else {
            for (uint32_t k = lo + 1; k < hi; ++k) {
                node.x0 = std::min(node.x0, byCode[k].x), node.x1 = std::max(node.x1, byCode[k].x);
                node.y0 = std::min(node.y0, byCode[k].y), node.y1 = std::max(node.y1, byCode[k].y);
            }
        }
        nodes[size_t(at)] = node;
        return at;
    };
    if (mode == Search::Tree && !byCode.empty()) build(build, 0, static_cast<uint32_t>(byCode.size()));

    const auto meetsBox = [](const Query& q, const Node& nd) -> bool {
        const int64_t bx0 = std::max(2 * int64_t(nd.x0) - 1, q.sx0 - 1);
        const int64_t bx1 = std::min(2 * int64_t(nd.x1) + 1, q.sx1 + 1);
        const int64_t by0 = std::max(2 * int64_t(nd.y0) - 1, q.sy0 - 1);
        const int64_t by1 = std::min(2 * int64_t(nd.y1) + 1, q.sy1 + 1);
        if (bx0 > bx1 || by0 > by1) return false;
        const int64_t hiX = (q.maxXLow ? bx0 : bx1) - q.ax, hiY = (q.maxYHigh ? by1 : by0) - q.ay;
        const int64_t loX = (q.maxXLow ? bx1 : bx0) - q.ax, loY = (q.maxYHigh ? by0 : by1) - q.ay;
        if (q.small) {
            const int64_t hi = q.dx * hiY - q.dy * hiX, lo = q.dx * loY - q.dy * loX;
            return (hi >= 0) & (lo <= 0);
        }
        const i128 hi = i128(q.dx) * hiY - i128(q.dy) * hiX, lo = i128(q.dx) * loY - i128(q.dy) * loX;
        return (hi >= 0) & (lo <= 0);
    };
    // The hits and the lists grow by hand, written without branching on the data: an entry is
    // always written, and kept when it counts. The hits go to blocks filled one after the
    // other, the first with room for two cuts per crossing (one on each segment), so that
    // nothing is copied or touched twice.
    auto& blocks = scratch->blocks;
    size_t blockCount = 0;  // blocks in use
    Hit* hitAt = nullptr;
    Hit* hitEnd = nullptr;
    // A search stops once it has more hits than hitLimit (overLimit then set): the hits in the
    // blocks before the current one, and those of the current one.
    size_t closedHits = 0;
    uint64_t hitLimit = UINT64_MAX;
    bool overLimit = false;
    const auto checkHits = [&] {
        const size_t current = blockCount > 0 ? size_t(hitAt - blocks[blockCount - 1].hits.data()) : 0;
        if (closedHits + current > hitLimit) overLimit = true;
        return !overLimit;
    };
    const size_t firstBlock = size_t(2 * out.crossings) + n;
    const auto roomForHits = [&](size_t need) {
        if (size_t(hitEnd - hitAt) >= need) return;
        if (blockCount > 0) {
            blocks[blockCount - 1].used = size_t(hitAt - blocks[blockCount - 1].hits.data());
            closedHits += blocks[blockCount - 1].used;
        }
        if (blockCount == blocks.size()) blocks.emplace_back();
        HitBlock& block = blocks[blockCount++];
        const size_t size = std::max(need, blockCount == 1 ? firstBlock : firstBlock / 4 + 1024);
        ReserveScratch(block.hits, size);
        block.hits.resize(size);
        hitAt = block.hits.data();
        hitEnd = hitAt + block.hits.size();
    };
    // Whether the pixel of each point of a leaf meets a segment: SegmentMeetsPixel with the
    // segment's values made once. Its first step compares the centre's cross product with the
    // reach of the corners; only a line through a corner needs the full test.
    const auto leafHits = [&](const Query& q, uint32_t i, const POINT* points, uint32_t lo, uint32_t hi) {
        if (!q.nearSmall) {
            // The same in 128 bits, which hold the products for any 32-bit coordinates.
            for (uint32_t h = lo; h < hi; ++h) {
                const POINT p = points[h];
                const bool take = (uint32_t(p.x) - q.x0 <= q.xSpan) & (uint32_t(p.y) - q.y0 <= q.ySpan) &
                                  (p != q.a) & (p != q.b);
                const i128 centre = i128(q.dx) * (2 * int64_t(p.y) - q.ay) - i128(q.dy) * (2 * int64_t(p.x) - q.ax);
                bool meets = take & (centre < q.reach) & (centre > -q.reach);
                if (take & ((centre == q.reach) | (centre == -q.reach))) meets = SegmentMeetsPixel({q.a, q.b}, p);
                *hitAt = Hit{i, h};
                hitAt += meets;
            }
            return;
        }
        for (uint32_t h = lo; h < hi; ++h) {
            const POINT p = points[h];
            const bool take = (uint32_t(p.x) - q.x0 <= q.xSpan) & (uint32_t(p.y) - q.y0 <= q.ySpan) &
                              (p != q.a) & (p != q.b);
            // Exact for points in the box; wraps harmlessly for the others, which are not taken.
            const auto centre = static_cast<int64_t>(
                uint64_t(q.dx) * uint64_t(2 * int64_t(p.y) - q.ay) - uint64_t(q.dy) * uint64_t(2 * int64_t(p.x) - q.ax));
            bool meets = take & (centre < q.reach) & (centre > -q.reach);
            if (take & ((centre == q.reach) | (centre == -q.reach))) meets = SegmentMeetsPixel({q.a, q.b}, p);
            *hitAt = Hit{i, h};
            hitAt += meets;
        }
    };
    // The tree's steps in the current search, every box and every point tested: past treeCap
    // plus treePerHit per point met so far the search leaves the tree for the sweeps.
    uint64_t treeSteps = 0, treeCap = UINT64_MAX, treePerHit = 0;
    bool leftTree = false;
    const auto visit = [&](auto& self, int32_t at, size_t from, size_t to) -> void {
        const Node& nd = nodes[size_t(at)];
        if (nd.left < 0) {
            roomForHits((to - from) * (nd.hi - nd.lo));
            for (size_t k = from; k < to; ++k) leafHits(queries[list[k]], list[k], byCode.data(), nd.lo, nd.hi);
            treeSteps += (to - from) * (nd.hi - nd.lo);
            checkHits();
            const size_t met = closedHits + size_t(hitAt - blocks[blockCount - 1].hits.data());
            if (treeSteps > treeCap + treePerHit * met) leftTree = true;
            return;
        }
        for (const int32_t child : {nd.left, nd.right}) {
            if (overLimit || leftTree) return;
            const Node& c = nodes[size_t(child)];
            treeSteps += to - from;
            if (to + (to - from) > list.size()) list.resize(std::max(to + (to - from), 2 * list.size()));
            size_t w = to;
            for (size_t k = from; k < to; ++k) {
                const uint32_t i = list[k];
                list[w] = i;
                w += meetsBox(queries[i], c);
            }
            if (w > to) self(self, child, to, w);
        }
    };
    // Every segment listed in list[0 .. count) takes the hot points whose pixels it meets, into
    // the hit blocks (emptied first): each hit names a point of `searched`, by the sweeps when
    // `bySweeps` (a pair there may come more than once).
    const POINT* searched = hot.data();
    bool bySweeps = false;
    const auto emptyHits = [&] {
        for (size_t b = 0; b < blockCount; ++b) blocks[b].used = 0;
        blockCount = 0;
        hitAt = hitEnd = nullptr;
        closedHits = 0;
    };
    const auto search = [&](size_t count, uint64_t limit) {
        emptyHits();
        hitLimit = limit;
        overLimit = false;
        searched = hot.data();
        bySweeps = mode == Search::Sweeps;
        if (mode == Search::Tree && !nodes.empty()) {
            searched = byCode.data();
            treeSteps = count;
            treePerHit = kTreeStepsPerItem * uint64_t(64 - __builtin_clzll(uint64_t(count) + hot.size()));
            treeCap = kTreeStepsBase + treePerHit * count;
            leftTree = false;
            if (list.size() < 2 * count) list.resize(2 * count);
            size_t w = count;
            for (size_t k = 0; k < count; ++k) {
                const uint32_t i = list[k];
                list[w] = i;
                w += meetsBox(queries[i], nodes[0]);
            }
            if (w > count) visit(visit, 0, count, w);
            out.searchSteps += treeSteps;
            if (leftTree && !overLimit) {
                // The points near the segments are many more than those they meet: the sweeps
                // find the same hits in a time that follows the segments and the points alone.
                emptyHits();
                searched = hot.data();
                bySweeps = true;
            }
        }
        if (bySweeps) {
            // A pair may be handed over up to three times (by both sides' lines and the column)
            // and is kept once: the hits are bounded at three times the limit here, and the
            // cuts left after gathering them are checked against it.
            hitLimit = limit > (UINT64_MAX - 3) / 3 ? UINT64_MAX : 3 * limit + 3;
            auto& sweep = scratch->pixelSweep;
            sweep.segs.clear();
            for (size_t k = 0; k < count; ++k)
                sweep.segs.push_back(SnapSegment{queries[list[k]].a, queries[list[k]].b});
            out.searchSteps += SweepPixels(sweep, hot, rowY, rowStart, [&](uint32_t k, uint32_t h) {
                const uint32_t i = list[k];
                const Query& q = queries[i];
                if (hot[h] == q.a || hot[h] == q.b) return true;
                roomForHits(1);
                *hitAt++ = Hit{i, h};
                return checkHits();
            });
        }
        if (byRows) {
            const POINT* const row = hot.data();
            for (size_t k = 0; k < count && checkHits(); ++k) {
                const uint32_t i = list[k];
                const auto [rFrom, rTo] = i < n ? std::pair<size_t, size_t>(rowFirst[i], rowEnd[i]) : rowsOf(i);
                const Query& q = queries[i];
                out.searchSteps += rTo - rFrom;
                for (size_t r = rFrom; r < rTo; ++r) {
                    uint32_t from = rowStart[r], to = rowStart[r + 1];
                    if (to - from > kRowWhole) {
                        // The segment's run across the row's pixels (doubled y from 2 y - 1 to
                        // 2 y + 1), widened by a pixel each way past any rounding: the pixels it
                        // meets in the row have their centres in x0 .. x1.
                        int64_t x0 = box[i].x0, x1 = box[i].x1;
                        if (q.dy != 0) {
                            const int64_t y = rowY[r];
                            const int64_t ya = std::max(2 * y - 1, q.sy0), yb = std::min(2 * y + 1, q.sy1);
                            const double slope = double(q.dx) / double(q.dy);
                            const double xa = double(q.ax) + slope * double(ya - q.ay);
                            const double xb = double(q.ax) + slope * double(yb - q.ay);
                            const double lo = std::min(xa, xb), hi = std::max(xa, xb);
                            x0 = std::max(x0, int64_t(std::floor((lo - 1) / 2)) - 1);
                            x1 = std::min(x1, int64_t(std::ceil((hi + 1) / 2)) + 1);
                            if (x0 > x1) continue;
                        }
                        const auto before = [](const POINT& p, int64_t x) { return p.x < x; };
                        const auto after = [](int64_t x, const POINT& p) { return x < p.x; };
                        from = static_cast<uint32_t>(std::lower_bound(row + from, row + to, x0, before) - row);
                        to = static_cast<uint32_t>(std::upper_bound(row + from, row + to, x1, after) - row);
                        if (from == to) continue;
                    }
                    roomForHits(to - from);
                    leafHits(q, i, hot.data(), from, to);
                    out.searchSteps += to - from;
                }
            }
        }
        checkHits();
        if (blockCount > 0) blocks[blockCount - 1].used = size_t(hitAt - blocks[blockCount - 1].hits.data());
    };
    search(listUsed, cutsLeft);
    if (overLimit) return false;
    const auto usedBlocks = [&blocks, &blockCount] { return std::span<const HitBlock>(blocks.data(), blockCount); };
    // The hits of the queries first .. first + count, each query's points in order along it from
    // its a to its b, into points[begin[k] .. begin[k + 1]) for query first + k: rows in its
    // vertical direction, and within a row its horizontal direction. Sorted as rows and columns
    // with the axes that run down reversed through ~v (which keeps the range of 32 bits, and
    // undoes itself).
    auto& count = scratch->count;
    const auto gather = [&](size_t first, size_t queryCount, std::vector<uint32_t>& begin, std::vector<POINT>& points,
                            bool adviseHuge) {
        count.assign(queryCount + 1, 0);
        for (const HitBlock& block : usedBlocks())
            for (size_t k = 0; k < block.used; ++k) ++count[block.hits[k].segment - first];
        begin.assign(queryCount + 1, 0);
        for (size_t k = 0; k < queryCount; ++k) begin[k + 1] = begin[k] + count[k];
        points.clear();
        points.reserve(begin[queryCount]);
        if (adviseHuge) AdviseHugePages(points.data(), points.capacity() * sizeof(POINT));
        points.resize(begin[queryCount]);
        auto& place = scratch->place;
        place.assign(begin.begin(), begin.end() - 1);
        for (const HitBlock& block : usedBlocks()) {
            for (size_t k = 0; k < block.used; ++k) {
                const Hit& h = block.hits[k];
                const Query& q = queries[h.segment];
                const bool downY = q.b.y < q.a.y, downX = q.b.x < q.a.x;
                const POINT p = searched[h.point];
                points[place[h.segment - first]++] = POINT{downX ? ~p.x : p.x, downY ? ~p.y : p.y};
            }
        }
        const auto key = [](const POINT& p) {
            return uint64_t(uint32_t(p.y) ^ 0x80000000u) << 32 | (uint32_t(p.x) ^ 0x80000000u);
        };
        for (size_t k = 0; k < queryCount; ++k) {
            const auto from = points.begin() + begin[k], to = points.begin() + begin[k + 1];
            if (from == to) continue;
            std::sort(from, to, [&key](const POINT& u, const POINT& v) { return key(u) < key(v); });
            const Query& q = queries[first + k];
            const bool downY = q.b.y < q.a.y, downX = q.b.x < q.a.x;
            if (downX)
                for (auto it = from; it != to; ++it) it->x = ~it->x;
            if (downY)
                for (auto it = from; it != to; ++it) it->y = ~it->y;
        }
        if (bySweeps) {
            // Each point once.
            size_t w = 0;
            for (size_t k = 0; k < queryCount; ++k) {
                const size_t from = begin[k], to = begin[k + 1];
                begin[k] = static_cast<uint32_t>(w);
                for (size_t j = from; j < to; ++j)
                    if (j == from || points[j] != points[j - 1]) points[w++] = points[j];
            }
            begin[queryCount] = static_cast<uint32_t>(w);
            points.resize(w);
        }
    };
    gather(0, n, out.begin, out.points, true);
    if (out.points.size() > cutsLeft) return false;

    // A piece between two cuts runs up to half a pixel off its segment, so it may pass through
    // the pixel of a hot point that the whole segment missed; snapping the pieces again would cut
    // it there. Such a piece is cut there now, and its new pieces looked at again, until no piece
    // meets a pixel but its ends' (iterated snap rounding): the pieces are then stable, and
    // planarizing what this made changes nothing. The hot points stay the same: pieces never
    // cross. Each piece lies in the box of its segment and every cut keeps the run of points
    // monotone along it, so no point comes twice and the rounds end. Only the cut segments'
    // pieces are looked at; on most inputs one round finds nothing.
    auto& chain = scratch->chain;      // per cut segment: a, its cuts, b
    auto& chainOf = scratch->chainOf;  // the segment of each chain
    auto& chainBegin = scratch->chainBegin;
    auto& recheck = scratch->recheck;  // per chain point: whether the piece after it is to be looked at
    chain.clear(), chainOf.clear(), chainBegin.clear(), recheck.clear();
    for (size_t i = 0; i < n; ++i) {
        if (out.begin[i + 1] == out.begin[i]) continue;
        chainOf.push_back(static_cast<uint32_t>(i));
        chainBegin.push_back(static_cast<uint32_t>(chain.size()));
        chain.push_back(segs[i].a);
        chain.insert(chain.end(), out.points.begin() + out.begin[i], out.points.begin() + out.begin[i + 1]);
        chain.push_back(segs[i].b);
    }
    if (chain.empty()) return true;
    cutsLeft -= out.points.size();
    chainBegin.push_back(static_cast<uint32_t>(chain.size()));
    recheck.assign(chain.size(), 1);
    auto& queryOf = scratch->queryOf;  // per chain point: the query of the piece after it
    auto& pieceBegin = scratch->pieceBegin;
    auto& piecePoints = scratch->piecePoints;
    auto& next = scratch->nextChain;
    auto& nextRecheck = scratch->nextRecheck;
    bool changed = false;
    for (;;) {
        queryOf.assign(chain.size(), UINT32_MAX);
        uint32_t m = 0;
        for (size_t c = 0; c + 1 < chainBegin.size(); ++c) {
            for (uint32_t k = chainBegin[c]; k + 1 < chainBegin[c + 1]; ++k) {
                if (recheck[k]) queryOf[k] = m++;
            }
        }
        if (m == 0) break;
        box.resize(n + m);
        queries.resize(n + m);
        if (list.size() < 2 * size_t(m)) list.resize(2 * size_t(m));
        for (size_t k = 0; k < chain.size(); ++k) {
            if (queryOf[k] == UINT32_MAX) continue;
            const SnapSegment piece{chain[k], chain[k + 1]};
            const size_t i = n + queryOf[k];
            box[i] = Box{std::min(piece.a.x, piece.b.x), std::max(piece.a.x, piece.b.x), std::min(piece.a.y, piece.b.y),
                         std::max(piece.a.y, piece.b.y)};
            setQuery(i, piece);
            list[queryOf[k]] = static_cast<uint32_t>(i);
        }
        search(m, cutsLeft);
        if (overLimit) return false;
        gather(n, m, pieceBegin, piecePoints, false);
        if (piecePoints.size() > cutsLeft) return false;
        if (piecePoints.empty()) break;
        cutsLeft -= piecePoints.size();
        changed = true;
        next.clear(), nextRecheck.clear();
        for (size_t c = 0; c + 1 < chainBegin.size(); ++c) {
            const uint32_t from = chainBegin[c], to = chainBegin[c + 1];
            chainBegin[c] = static_cast<uint32_t>(next.size());
            for (uint32_t k = from; k < to; ++k) {
                const uint32_t q = queryOf[k];
                const uint32_t cuts = q == UINT32_MAX ? 0 : pieceBegin[q + 1] - pieceBegin[q];
                next.push_back(chain[k]);
                nextRecheck.push_back(cuts > 0);
                for (uint32_t j = 0; j < cuts; ++j) {
                    next.push_back(piecePoints[pieceBegin[q] + j]);
                    nextRecheck.push_back(1);
                }
            }
        }
        chainBegin.back() = static_cast<uint32_t>(next.size());
        std::swap(chain, next);
        std::swap(recheck, nextRecheck);
    }
    if (!changed) return true;
    // The chains' inner points are the cuts.
    std::vector<uint32_t>& begin = out.begin;
    out.points.clear();
    size_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        begin[i] = static_cast<uint32_t>(out.points.size());
        if (c < chainOf.size() && chainOf[c] == i) {
            out.points.insert(out.points.end(), chain.begin() + chainBegin[c] + 1, chain.begin() + chainBegin[c + 1] - 1);
            ++c;
        }
    }
    begin[n] = static_cast<uint32_t>(out.points.size());
    return true;
}
}  // namespace v2
