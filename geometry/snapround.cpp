// Exact snap rounding: crossings found over the segments active on each row band, hot points
// handed to every segment whose band part meets their pixels.

#include "geometry/snapround.h"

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
    for (int k = 0; k < 4; ++k) {
        const int sg = Sign(i128(dx) * (cornerY[k] - ay) - i128(dy) * (cornerX[k] - ax));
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

    std::vector<Box> box(n);
    std::vector<uint32_t> order;
    order.reserve(n);
    std::vector<POINT> hot;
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
        hot.push_back(s.b);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
        return box[i].y0 < box[j].y0 || (box[i].y0 == box[j].y0 && i < j);
    });

    // Proper crossings: every pair whose y ranges overlap is met once, when the later-starting
    // segment arrives.
    std::vector<uint32_t> active;
    for (const uint32_t i : order) {
        const Box& bi = box[i];
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const uint32_t j = active[k];
            const Box& bj = box[j];
            if (bj.y1 < bi.y0) continue;
            active[w++] = j;
            if (bj.x1 < bi.x0 || bj.x0 > bi.x1) continue;
            POINT c;
            if (ProperCrossing(segs[j], segs[i], &c)) {
                hot.push_back(c);
                ++out.crossings;
            }
        }
        active.resize(w);
        active.push_back(i);
    }

    const auto pointLess = [](const POINT& a, const POINT& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    };
    std::sort(hot.begin(), hot.end(), pointLess);
    hot.erase(std::unique(hot.begin(), hot.end()), hot.end());

    // Rows of hot points, top to bottom; the segments whose y range holds the row are active.
    struct Hit {
        uint32_t seg;
        POINT p;
    };
    std::vector<Hit> hits;
    // Active segments carry their line in doubles for a quick look at the row; the exact test
    // decides.
    struct Active {
        double ax, ay, slope, halfWidth;  // x = ax + (y - ay) slope; band half width
        int32_t x0, x1, y1;
        uint32_t seg;
    };
    std::vector<Active> live;
    size_t next = 0;
    for (size_t h = 0; h < hot.size();) {
        const int32_t y = hot[h].y;
        size_t rowEnd = h;
        while (rowEnd < hot.size() && hot[rowEnd].y == y) ++rowEnd;
        while (next < order.size() && box[order[next]].y0 <= y) {
            const uint32_t j = order[next++];
            const SnapSegment& s = segs[j];
            const Box& b = box[j];
            Active a{double(s.a.x), double(s.a.y), 0.0, 0.0, b.x0, b.x1, b.y1, j};
            if (s.a.y != s.b.y) {
                a.slope = (double(s.b.x) - s.a.x) / (double(s.b.y) - s.a.y);
                a.halfWidth = 0.5 * std::fabs(a.slope) + 2.0;
            }
            live.push_back(a);
        }
        const auto rowBegin = hot.begin() + static_cast<std::ptrdiff_t>(h);
        const auto rowStop = hot.begin() + static_cast<std::ptrdiff_t>(rowEnd);
        const double rowLo = double(rowBegin->x) - 1.0, rowHi = double((rowStop - 1)->x) + 1.0;
        size_t w = 0;
        for (size_t k = 0; k < live.size(); ++k) {
            const Active& a = live[k];
            if (a.y1 < y) continue;
            live[w++] = a;
            // A pixel of the row can only be met near the segment's x on the row.
            double lo, hi;
            if (a.slope == 0.0 && a.halfWidth == 0.0) {
                lo = a.x0;
                hi = a.x1;
            } else {
                const double xc = a.ax + (double(y) - a.ay) * a.slope;
                lo = std::max(xc - a.halfWidth, double(a.x0));
                hi = std::min(xc + a.halfWidth, double(a.x1));
            }
            if (hi < rowLo || lo > rowHi) continue;
            const SnapSegment& s = segs[a.seg];
            auto it = std::lower_bound(rowBegin, rowStop, lo - 1.0,
                                       [](const POINT& p, double x) { return double(p.x) < x; });
            for (; it != rowStop && double(it->x) <= hi + 1.0; ++it) {
                if (*it == s.a || *it == s.b) continue;
                if (SegmentMeetsPixel(s, *it)) hits.push_back(Hit{a.seg, *it});
            }
        }
        live.resize(w);
        h = rowEnd;
    }

    // Order along each segment: rows in its vertical direction, and within a row its
    // horizontal direction.
    std::sort(hits.begin(), hits.end(), [&](const Hit& u, const Hit& v) {
        if (u.seg != v.seg) return u.seg < v.seg;
        const SnapSegment& s = segs[u.seg];
        const int64_t sy = (s.b.y > s.a.y) - (s.b.y < s.a.y);
        const int64_t sx = (s.b.x > s.a.x) - (s.b.x < s.a.x);
        const int64_t uy = sy * u.p.y, vy = sy * v.p.y;
        if (uy != vy) return uy < vy;
        return sx * u.p.x < sx * v.p.x;
    });
    out.points.resize(hits.size());
    for (size_t k = 0; k < hits.size(); ++k) {
        out.points[k] = hits[k].p;
        ++out.begin[hits[k].seg + 1];
    }
    for (size_t i = 0; i < n; ++i) out.begin[i + 1] += out.begin[i];
}

}  // namespace v2
