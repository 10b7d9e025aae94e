// Exact snap rounding: crossings found among the segments whose y ranges overlap, hot points
// handed to every segment that meets their pixels through a k-d tree of the points.

#include "geometry/snapround.h"

#include "geometry/largeblocks.h"
#include "geometry/sortkeys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// Whether the pixel of centre c (one axis) owns the boundary coordinate v (doubled units):
// the boundary belongs to the pixel farther from zero.
bool OwnsBoundary(int64_t v, int32_t c) {
    if (v < 2 * int64_t(c)) return c > 0;  // lower boundary
    return c < 0;                          // upper boundary
}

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

void SnapRound(const std::vector<SnapSegment>& segs, SnapCuts& out) {
    const size_t n = segs.size();
    out.begin.assign(n + 1, 0);
    out.points.clear();
    out.crossings = 0;

    std::vector<Box, LargeBlockAllocator<Box>> box(n);
    std::vector<uint32_t, LargeBlockAllocator<uint32_t>> order;
    order.reserve(n);
    std::vector<POINT, LargeBlockAllocator<POINT>> hot;
    hot.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const SnapSegment& s = segs[i];
        if (s.a == s.b) {
            hot.push_back(s.a);  // a lone point of the map still cuts what passes by
            continue;
        }
        box[i] = Box{std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                     std::max(s.a.y, s.b.y)};
        order.push_back(static_cast<uint32_t>(i));
        hot.push_back(s.a);
        // Outlines come chained: an end that the next segment starts from is pushed by it.
        if (i + 1 == n || !(segs[i + 1].a == s.b)) hot.push_back(s.b);
    }
    // By top, ties by index: one 64-bit key each (the top with its sign bit flipped, so that
    // unsigned order is signed order, above the index).
    {
        std::vector<uint64_t, LargeBlockAllocator<uint64_t>> keys(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const uint32_t i = order[k];
            keys[k] = uint64_t(uint32_t(box[i].y0) ^ 0x80000000u) << 32 | i;
        }
        SortKeys(keys);
        for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(keys[k]);
    }

    // Proper crossings: every pair whose y ranges overlap is met once, when the later-starting
    // segment arrives.
    // The active segments keep their boxes beside them, so the scan reads one array.
    struct Active {
        Box box;
        uint32_t index;
    };
    std::vector<Active> active;
    for (const uint32_t i : order) {
        const Box bi = box[i];
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const Active a = active[k];
            const Box& bj = a.box;
            // Kept while it reaches down to this top; written in place either way (no branch on
            // the keep, which follows the data).
            const bool keep = bj.y1 >= bi.y0;
            active[w] = a;
            w += keep;
            if (!keep | (bj.x1 < bi.x0) | (bj.x0 > bi.x1)) continue;
            POINT c;
            if (ProperCrossing(segs[a.index], segs[i], &c)) {
                hot.push_back(c);
                ++out.crossings;
            }
        }
        active.resize(w);
        active.push_back(Active{bi, i});
    }

    const auto pointLess = [](const POINT& a, const POINT& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    };
    // Sorted and made unique as 64-bit keys (row above column, sign bits flipped so that
    // unsigned order is signed order): the same order as pointLess, at a fraction of the cost.
    {
        std::vector<uint64_t, LargeBlockAllocator<uint64_t>> keys(hot.size());
        for (size_t k = 0; k < hot.size(); ++k)
            keys[k] = uint64_t(uint32_t(hot[k].y) ^ 0x80000000u) << 32 | (uint32_t(hot[k].x) ^ 0x80000000u);
        SortKeys(keys);
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        hot.resize(keys.size());
        for (size_t k = 0; k < keys.size(); ++k)
            hot[k] = POINT{int32_t(uint32_t(keys[k]) ^ 0x80000000u), int32_t(uint32_t(keys[k] >> 32) ^ 0x80000000u)};
    }

    // The hot points in a k-d tree; each segment takes the points whose pixels it meets, found
    // by descending only into boxes (grown by half a pixel) that the segment meets.
    struct Node {
        int32_t x0, x1, y0, y1;  // bounds of the node's points
        uint32_t lo, hi;         // its points: hot[lo .. hi)
        int32_t left, right;     // children, -1 for a leaf
    };
    std::vector<Node, LargeBlockAllocator<Node>> nodes;
    nodes.reserve(hot.size() / 4 + 1);
    constexpr uint32_t kLeafSize = 16;
    struct Job {
        uint32_t lo, hi;
        int32_t node;
    };
    std::vector<Job> jobs;
    if (!hot.empty()) {
        nodes.push_back(Node{0, 0, 0, 0, 0, static_cast<uint32_t>(hot.size()), -1, -1});
        jobs.push_back(Job{0, static_cast<uint32_t>(hot.size()), 0});
    }
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        const auto first = hot.begin() + job.lo, last = hot.begin() + job.hi;
        Node node{first->x, first->x, first->y, first->y, job.lo, job.hi, -1, -1};
        for (auto it = first; it != last; ++it) {
            node.x0 = std::min(node.x0, it->x), node.x1 = std::max(node.x1, it->x);
            node.y0 = std::min(node.y0, it->y), node.y1 = std::max(node.y1, it->y);
        }
        if (job.hi - job.lo > kLeafSize) {
            const uint32_t mid = job.lo + (job.hi - job.lo) / 2;
            const bool byX = int64_t(node.x1) - node.x0 >= int64_t(node.y1) - node.y0;
            if (byX)
                std::nth_element(first, hot.begin() + mid, last, [](const POINT& a, const POINT& b) {
                    return a.x < b.x || (a.x == b.x && a.y < b.y);
                });
            else
                std::nth_element(first, hot.begin() + mid, last, pointLess);
            node.left = static_cast<int32_t>(nodes.size());
            nodes.push_back(Node{});
            node.right = static_cast<int32_t>(nodes.size());
            nodes.push_back(Node{});
            jobs.push_back(Job{job.lo, mid, node.left});
            jobs.push_back(Job{mid, job.hi, node.right});
        }
        nodes[static_cast<size_t>(job.node)] = node;
    }

    // Pending nodes of one descent: each visit replaces one node by its two children, so the
    // stack never holds more than the tree's depth plus one (under 64 for 2^32 points).
    int32_t stack[80];
    std::vector<POINT> found;
    for (size_t i = 0; i < n; ++i) {
        const SnapSegment& s = segs[i];
        if (s.a == s.b || nodes.empty()) {
            out.begin[i + 1] = static_cast<uint32_t>(out.points.size());
            continue;
        }
        // Doubled coordinates: a node's grown box runs from 2 x0 - 1 to 2 x1 + 1. The segment
        // lies in its own box, so it meets a node's box exactly when it meets the part of that
        // box inside its own box grown by one, which keeps every corner near the segment.
        const int64_t ax = 2 * int64_t(s.a.x), ay = 2 * int64_t(s.a.y);
        const int64_t dx = 2 * (int64_t(s.b.x) - s.a.x), dy = 2 * (int64_t(s.b.y) - s.a.y);
        const int64_t sx0 = 2 * int64_t(box[i].x0), sx1 = 2 * int64_t(box[i].x1);
        const int64_t sy0 = 2 * int64_t(box[i].y0), sy1 = 2 * int64_t(box[i].y1);
        // Corner offsets from a then stay within |dx| + 1 and |dy| + 1: with both spans under
        // 2^30 every product is under 2^62 and the sum fits 64 bits.
        constexpr int64_t kSmall = int64_t(1) << 30;
        const bool small = dx > -kSmall && dx < kSmall && dy > -kSmall && dy < kSmall;
        // The line's value dx (y - ay) - dy (x - ax) is largest at the corner with y high when
        // dx > 0 and x low when dy > 0, smallest at the opposite corner; the box is missed when
        // both have the same strict sign.
        const bool maxYHigh = dx > 0, maxXLow = dy > 0;
        auto meetsBox = [&](const Node& nd) -> bool {
            const int64_t bx0 = std::max(2 * int64_t(nd.x0) - 1, sx0 - 1);
            const int64_t bx1 = std::min(2 * int64_t(nd.x1) + 1, sx1 + 1);
            const int64_t by0 = std::max(2 * int64_t(nd.y0) - 1, sy0 - 1);
            const int64_t by1 = std::min(2 * int64_t(nd.y1) + 1, sy1 + 1);
            if (bx0 > bx1 || by0 > by1) return false;
            const int64_t hiX = (maxXLow ? bx0 : bx1) - ax, hiY = (maxYHigh ? by1 : by0) - ay;
            const int64_t loX = (maxXLow ? bx1 : bx0) - ax, loY = (maxYHigh ? by0 : by1) - ay;
            if (small) {
                const int64_t hi = dx * hiY - dy * hiX, lo = dx * loY - dy * loX;
                return (hi >= 0) & (lo <= 0);
            }
            const i128 hi = i128(dx) * hiY - i128(dy) * hiX, lo = i128(dx) * loY - i128(dy) * loX;
            return (hi >= 0) & (lo <= 0);
        };
        // A point's pixel meets the segment's box exactly when the point lies in the box.
        const uint32_t x0 = uint32_t(box[i].x0), xSpan = uint32_t(box[i].x1) - x0;
        const uint32_t y0 = uint32_t(box[i].y0), ySpan = uint32_t(box[i].y1) - y0;
        found.clear();
        size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& nd = nodes[static_cast<size_t>(stack[--top])];
            if (!meetsBox(nd)) continue;
            if (nd.left < 0) {
                for (uint32_t k = nd.lo; k < nd.hi; ++k) {
                    const POINT& p = hot[k];
                    // The segment's box against the pixel first, which turns most away.
                    const bool inBox = (uint32_t(p.x) - x0 <= xSpan) & (uint32_t(p.y) - y0 <= ySpan);
                    if (!inBox) continue;
                    if (p != s.a && p != s.b && SegmentMeetsPixel(s, p)) found.push_back(p);
                }
            } else {
                stack[top++] = nd.left;
                stack[top++] = nd.right;
            }
        }
        // Order along the segment: rows in its vertical direction, and within a row its
        // horizontal direction.
        const int64_t sy = (s.b.y > s.a.y) - (s.b.y < s.a.y);
        const int64_t sx = (s.b.x > s.a.x) - (s.b.x < s.a.x);
        std::sort(found.begin(), found.end(), [sx, sy](const POINT& u, const POINT& v) {
            const int64_t uy = sy * u.y, vy = sy * v.y;
            if (uy != vy) return uy < vy;
            return sx * u.x < sx * v.x;
        });
        out.points.insert(out.points.end(), found.begin(), found.end());
        out.begin[i + 1] = static_cast<uint32_t>(out.points.size());
    }
}

}  // namespace v2
