// Strokes as filled outlines: each straight segment is offset by half the width on both sides,
// consecutive segments are joined (round, bevel, miter) and open ends capped (round, none,
// square). The outline edges wind their fill (non-zero rule), so overlaps paint once.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/raster.h"

namespace render {

namespace {

// Turns a polyline into the edges of its stroked outline. Begin() sets width and fill,
// AddSegment() takes the segments in path order, and End() closes the shape. Each segment adds its
// left border backwards and its right border forwards, Join() links both to the previous segment,
// and End() adds the last joins of a closed path or the two caps of an open one. AddEdgeRec()
// stores the edges with y increasing and a direction, so the point order given to AddLine()
// decides the winding.
constexpr int64_t kDeg = int64_t{1} << 16;  // one degree in 16.16

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// (x, y) scaled to length L (rounded); a zero vector stays zero. Long vectors are shortened
// first, so the ratio keeps its precision.
SubPoint ScaleVectorTo(int64_t x, int64_t y, int64_t L) {
    while (Abs(x) > (int64_t{1} << 30) || Abs(y) > (int64_t{1} << 30)) {
        x /= 2;
        y /= 2;
    }
    const int128 len = int128(GradientDistance(x, y)) << 16;
    if (len <= 0) return {0, 0};
    // k is L divided by the length, in 16.16: for (0, -50) with a length of 50 and L = 10 it is
    // 13107, and the rounded product gives y = -10.
    const int128 k = (int128(L) << 32) / len;
    return {static_cast<int64_t>((int128(x) * k + 0x8000) >> 16), static_cast<int64_t>((int128(y) * k + 0x8000) >> 16)};
}

int64_t VectorAngle(SubPoint p, SubPoint c) { return FixedAtan2(p.y - c.y, p.x - c.x, 16, 16); }

// r in 16.16; the point rounded to sub-units.
SubPoint PolarPoint(int64_t r, int64_t a, SubPoint c) {
    const int128 half = int128(1) << 31;
    return {c.x + static_cast<int64_t>((int128(r) * FixedCos(a, 16, 16) + half) >> 32),
            c.y + static_cast<int64_t>((int128(r) * FixedSin(a, 16, 16) + half) >> 32)};
}

int64_t HalfChebyshev(SubPoint p, SubPoint q) { return std::max(Abs(p.x - q.x), Abs(p.y - q.y)) >> 1; }

int64_t Flatness(SubPoint p0, SubPoint c, SubPoint p1) {
    const int64_t dx = Abs(((p0.x + p1.x) >> 1) - c.x), dy = Abs(((p0.y + p1.y) >> 1) - c.y);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

SubPoint Mid(SubPoint a, SubPoint b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

}  // namespace

void StrokeBuilder::Begin(int32_t width, FillRecord* fill) {
    hasSegment_ = false;
    width_ = std::max(width, minWidth);
    fill_ = fill;
}

void StrokeBuilder::AddLine(SubPoint p, SubPoint q) { AddEdge(p, Mid(p, q), q, true); }

void StrokeBuilder::AddEdge(SubPoint p0, SubPoint c, SubPoint p1, bool straight) { AddEdgeRec(p0, c, p1, straight, 0); }

void StrokeBuilder::AddEdgeRec(SubPoint p0, SubPoint c, SubPoint p1, bool straight, int depth) {
    int8_t dir = 1;
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        dir = -1;
    }
    if (!straight) {
        const bool outside = c.y < p0.y - 2 || c.y > p1.y + 2;
        if (outside || p1.y - p0.y > 256) {
            if (depth >= 16) return;  // deeper pieces are dropped
            // Split at the y extremum, or at one half.
            double t = 0.5;
            if (outside) {
                const double den = double(p0.y) - 2.0 * double(c.y) + double(p1.y);
                // With y values 0, 40 and 20, t is -40 / -60 = 0.67: the curve turns near y = 26,
                // and each half then runs one way in y.
                if (den != 0) t = std::clamp((double(p0.y) - double(c.y)) / den, 0.0, 1.0);
            }
            const int64_t tf = static_cast<int64_t>(t * 65536.0);
            auto lerp = [tf](SubPoint a, SubPoint b) {
                return SubPoint{a.x + static_cast<int64_t>((int128(b.x - a.x) * tf) >> 16),
                                a.y + static_cast<int64_t>((int128(b.y - a.y) * tf) >> 16)};
            };
            const SubPoint m1 = lerp(p0, c), m2 = lerp(c, p1), m = lerp(m1, m2);
            // Keep the outline's direction: the halves are added start to end.
            if (dir > 0) {
                AddEdgeRec(p0, m1, m, false, depth + 1);
                AddEdgeRec(m, m2, p1, false, depth + 1);
            } else {
                // p0 and p1 were swapped above, so each half is passed with its points turned
                // back; the recursive call finds its own dir from their order.
                AddEdgeRec(m, m1, p0, false, depth + 1);
                AddEdgeRec(p1, m2, m, false, depth + 1);
            }
            return;
        }
        // The control may still lie up to 2 sub-units beyond the ends; clamped between them, the
        // curve cannot turn back in y.
        c.y = std::clamp(c.y, p0.y, p1.y);
    }
    if (p0.y == p1.y) return;
    constexpr int F = kEdgeFractionBits;
    auto push = [this, dir](SubPoint a, SubPoint b) {  // a line in 1/256 sub-units, a.y <= b.y
        if (a.y == b.y) return;
        EdgeRecord e;
        e.x0 = a.x;
        e.y0 = a.y;
        e.x2 = b.x;
        e.y2 = b.y;
        e.cx = (a.x + b.x) / 2;
        e.cy = (a.y + b.y) / 2;
        e.straight = true;
        e.rule = 2;
        e.direction = dir;
        e.fill0 = fill_;
        edges_->push_back(e);
    };
    const SubPoint a{p0.x * (1 << F), p0.y * (1 << F)}, b{p1.x * (1 << F), p1.y * (1 << F)};
    if (straight || Flatness(p0, c, p1) == 0) {
        push(a, b);
        return;
    }
    // Round caps and joins: chords in 1/256 sub-units, the control within 1/8 sub-unit of each
    // chord (the piece is monotonic in y here, so the chords are too).
    const SubPoint cc{c.x * (1 << F), c.y * (1 << F)};
    int pieces = 1;
    {
        // Cutting a quadratic into n equal pieces divides this deviation by n squared: 2048 needs
        // 8 pieces, as 2048 / 64 = 32.
        const int64_t dev = std::max(Abs(((a.x + b.x) >> 1) - cc.x), Abs(((a.y + b.y) >> 1) - cc.y));
        while (pieces < 64 && dev / (int64_t(pieces) * pieces) > 32) pieces *= 2;
    }
    SubPoint prev = a;
    for (int k = 1; k <= pieces; ++k) {
        const double t = double(k) / pieces, u = 1 - t;
        const SubPoint q = k == pieces ? b
                                       : SubPoint{std::llround(u * u * double(a.x) + 2 * u * t * double(cc.x) + t * t * double(b.x)),
                                                  std::llround(u * u * double(a.y) + 2 * u * t * double(cc.y) + t * t * double(b.y))};
        // Rounding could give a point a smaller y than the one before; raising it keeps the order
        // that push needs.
        push(prev, SubPoint{q.x, std::max(q.y, prev.y)});
        prev = SubPoint{q.x, std::max(q.y, prev.y)};
    }
}

void StrokeBuilder::AddSegment(SubPoint p0, SubPoint p1) {
    if (p0 == p1) return;
    if (width_ == 4 || width_ == 12 || width_ == 8) {
        // Moves the centre line so that both borders fall on multiples of 4: a width of 8 takes 5
        // to 4, while widths 4 and 12, with halves of 2 and 6, take it to 6.
        auto snap = [this](int64_t v) { return width_ == 8 ? (v + 2) & ~int64_t{3} : (v & ~int64_t{3}) + 2; };
        if (p0.x == p1.x && Abs(p1.y - p0.y) > 12) {
            p0.x = p1.x = snap(p0.x);
        } else if (p0.y == p1.y && Abs(p1.x - p0.x) > 12) {
            p0.y = p1.y = snap(p0.y);
        }
    }
    const int64_t h = width_ / 2;
    const SubPoint c = Mid(p0, p1);
    int64_t nx = c.y - p0.y, ny = p0.x - c.x;
    // Mid rounds down, so a segment one sub-unit long can have its middle at p0; the full
    // difference then gives the normal.
    if (nx == 0 && ny == 0) {
        nx = p1.y - p0.y;
        ny = p0.x - p1.x;
    }
    const SubPoint n = ScaleVectorTo(nx, ny, h);
    SubPoint L0{p0.x + n.x, p0.y + n.y}, L1{p1.x + n.x, p1.y + n.y};
    SubPoint R0{p0.x - n.x, p0.y - n.y}, R1{p1.x - n.x, p1.y - n.y};
    if (pixelHinting) {
        auto snap = [](int64_t v) { return (v + 2) & ~int64_t{3}; };
        auto hint = [&](SubPoint& L, SubPoint& R) {
            const SubPoint l{snap(L.x), snap(L.y)};
            // The thickness is rounded apart from the position, so it is the same at both ends: 5
            // and 11 become 4 and 12. L is replaced last because R is measured from its unrounded
            // value.
            R = {l.x + snap(R.x - L.x), l.y + snap(R.y - L.y)};
            L = l;
        };
        hint(L0, R0);
        hint(L1, R1);
    }
    AddLine(L1, L0);
    AddLine(R0, R1);
    if (!hasSegment_) {
        firstLeft_ = L0;
        firstPoint_ = p0;
        firstRight_ = R0;
        hasSegment_ = true;
    } else {
        // The left border runs backwards, so its join goes from the new segment to the old one;
        // the right one goes from old to new.
        Join(L0, lastLeft_, lastPoint_, join, false);
        Join(lastRight_, R0, lastPoint_, join, false);
    }
    lastLeft_ = L1;
    lastPoint_ = p1;
    lastRight_ = R1;
}

void StrokeBuilder::End() {
    if (!hasSegment_) return;
    hasSegment_ = false;
    if (firstPoint_ == lastPoint_) {
        Join(firstLeft_, lastLeft_, lastPoint_, join, false);
        Join(lastRight_, firstRight_, lastPoint_, join, false);
    } else {
        Join(firstLeft_, firstRight_, firstPoint_, cap, true);
        Join(lastRight_, lastLeft_, lastPoint_, cap, true);
    }
}

void StrokeBuilder::Join(SubPoint p, SubPoint q, SubPoint c, int style, bool isCap) {
    if (HalfChebyshev(p, q) <= 3) {
        AddLine(p, q);
        return;
    }
    int64_t a1 = VectorAngle(p, c);
    const int64_t a2 = VectorAngle(q, c);
    while (a1 < a2) a1 += 360 * kDeg;
    const int64_t sweep = a1 - a2;
    // On the inner side of a turn the sweep exceeds 180 degrees: heading right and then down (y
    // downwards), the left side sweeps 90 and the right side 270, so only the left gets a join
    // shape. 180 itself must pass, because a cap sweeps half a circle.
    if (sweep <= kDeg || sweep > 180 * kDeg) {
        AddLine(p, q);
        return;
    }
    if (isCap) {
        if (style == 1) AddLine(p, q);
        else if (style == 2) SquareCap(p, q, c);
        else RoundArc(p, q, c, a1, sweep);
        return;
    }
    if (style == 1) AddLine(p, q);
    else if (style == 2) MiterJoin(p, q, c);
    else RoundArc(p, q, c, a1, sweep);
}

void StrokeBuilder::RoundArc(SubPoint p, SubPoint q, SubPoint c, int64_t a1, int64_t sweep) {
    // About one curve for each 45 degrees: 180 gives 224 / 45 = 4, 46 gives 2 and 45 gives 1.
    const int64_t n = std::max<int64_t>(1, (sweep + 44 * kDeg) / (45 * kDeg));
    const int64_t step = sweep / n;
    const int64_t h = width_ / 2;
    // Each control lies where the tangents at its curve's two ends meet, at h / cos(step / 2) from
    // the centre, about 1.08 h for a step of 45 degrees.
    const int64_t cosv = FixedCos(-step / 2, 16, 16);
    // The control radius in 16.16, so small arcs keep their size.
    const int64_t R = cosv == 0 ? 0 : static_cast<int64_t>((int128(h) << 32) / cosv);
    SubPoint start = p;
    SubPoint prevCtrl = PolarPoint(R, a1 - step / 2, c);
    for (int64_t k = 0; k < n; ++k) {
        // The midpoint of two neighbouring controls lies on the circle again, and both curves
        // share their tangent there. The last end is q itself, so rounding leaves no gap.
        const SubPoint end = k + 1 < n ? Mid(prevCtrl, PolarPoint(R, a1 - step / 2 - (k + 1) * step, c)) : q;
        AddEdge(start, prevCtrl, end, false);
        start = end;
        if (k + 1 < n) prevCtrl = PolarPoint(R, a1 - step / 2 - (k + 1) * step, c);
    }
}

void StrokeBuilder::MiterJoin(SubPoint p, SubPoint q, SubPoint c) {
    // Exact in double: offsets from the corner are at most a few hundred thousand sub-units.
    const double px = double(p.x - c.x), py = double(p.y - c.y), qx = double(q.x - c.x), qy = double(q.y - c.y);
    const double det = px * qy - py * qx;
    if (det == 0) {
        AddLine(p, q);
        return;
    }
    const double pp = px * px + py * py, qq = qx * qx + qy * qy;
    // The tip is where the perpendiculars to the two offsets, drawn at p and q, meet: offsets (10,
    // 0) and (0, -10) give (10, -10). With det = 0 they are parallel and there is no tip.
    const double mx = (pp * qy - qq * py) / det, my = (px * qq - qx * pp) / det;
    const SubPoint M{c.x + std::llround(mx), c.y + std::llround(my)};
    const int64_t d = GradientDistance(M.x - c.x, M.y - c.y);
    // Half the width times miterLimit (16.16), rounded: width 20 and a limit of 3.0 give 30.
    const int64_t limit = ((((int64_t(width_) & ~int64_t{1}) << 15) * miterLimit >> 16) + 0x8000) >> 16;
    if (d <= limit) {
        AddLine(p, M);
        AddLine(M, q);
        return;
    }
    // Where the line from the corner to the tip meets the chord.
    const double ex = qx - px, ey = qy - py;
    const double cr = ex * my - ey * mx;
    if (cr == 0) {
        AddLine(p, q);
        return;
    }
    const double s = -(px * my - py * mx) / cr;
    const double Qx = px + s * ex, Qy = py + s * ey;
    const int64_t e = GradientDistance(std::llround(Qx), std::llround(Qy));
    if (e >= limit || d <= e) {
        AddLine(p, q);
        return;
    }
    // Cuts the tip parallel to the chord at the limit: e = 10, d = 40 and limit = 30 give f = 2/3,
    // so A and B lie two thirds of the way from p and q to the tip.
    const double f = double(limit - e) / double(d - e);
    const SubPoint A{p.x + std::llround((M.x - p.x) * f), p.y + std::llround((M.y - p.y) * f)};
    const SubPoint B{q.x + std::llround((M.x - q.x) * f), q.y + std::llround((M.y - q.y) * f)};
    AddLine(p, A);
    AddLine(A, B);
    AddLine(B, q);
}

void StrokeBuilder::SquareCap(SubPoint p, SubPoint q, SubPoint c) {
    const int64_t h = width_ / 2;
    // Both offsets are the radius turned by a quarter, pointing away from the segment. An odd
    // width is split unevenly: 5 gives 2 on the p side and 3 on the q side.
    const SubPoint s = ScaleVectorTo(p.y - c.y, c.x - p.x, h);
    const SubPoint t = ScaleVectorTo(c.y - q.y, q.x - c.x, width_ - h);
    const SubPoint A{p.x + s.x, p.y + s.y}, B{q.x + t.x, q.y + t.y};
    AddLine(p, A);
    AddLine(A, B);
    AddLine(B, q);
}

}  // namespace render
