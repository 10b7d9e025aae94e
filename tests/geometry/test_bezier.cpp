/*
 * Checks integer-coordinate curve, line and ring geometry in two ways: hand-worked tables with
 * exact expected values, and seeded random inputs compared with independent long double
 * calculations. The reference helpers at the top evaluate a curve directly and search for
 * distances by brute force, so they share no solving code with the routines under test. Random
 * tests repeat the same checks at growing coordinate ranges, up to 2^30, with tolerances that
 * allow for integer rounding. The ring tests build linked rings from node triples and read them
 * back by walking the links, which checks the order of nodes as well as their count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "geometry/bezier.h"

namespace {

// Two coordinates at opposite ends of this range differ by 2^31, one more than INT32_MAX, so tests
// that use it also exercise the widening of coordinate differences.
constexpr int32_t kBig = 1 << 30;

// Exact point of the quadratic at t, in long double.
void CurveAt(const QuadBezier& q, long double t, long double& x, long double& y) {
    const long double u = 1 - t;
    x = u * u * q.start.x + 2 * t * u * q.control.x + t * t * q.end.x;
    y = u * u * q.start.y + 2 * t * u * q.control.y + t * t * q.end.y;
}

// Brute-force distance from p to a parametric curve on [0, 1]: dense sampling, then a ternary
// refinement around the best few samples.
template <class F>
long double DistanceToParamCurve(F eval, long double px, long double py) {
    const int n = 400;
    // Each sample pairs its distance with its index, so sorting orders by distance first and the
    // index still gives back the parameter.
    std::vector<std::pair<long double, int>> samples;
    for (int i = 0; i <= n; ++i) {
        long double x, y;
        eval((long double)i / n, x, y);
        samples.push_back({std::hypot(x - px, y - py), i});
    }
    // Only the three nearest samples need to be in order. Keeping more than one matters when two
    // separate stretches of the curve pass at almost the same distance, since the closest sample
    // may not sit beside the true minimum.
    std::partial_sort(samples.begin(), samples.begin() + 3, samples.end());
    long double best = samples[0].first;
    for (int s = 0; s < 3; ++s) {
        const long double bt = (long double)samples[s].second / n;
        // The bracket reaches one sample step to either side, clipped so that the search never
        // leaves the curve's ends.
        long double lo = std::max<long double>(0, bt - 1.0L / n);
        long double hi = std::min<long double>(1, bt + 1.0L / n);
        // Each round keeps two thirds of the bracket, so 60 rounds shrink its width of at most
        // 2/400 to about 1e-13. This assumes the distance has a single minimum inside the bracket.
        for (int it = 0; it < 60; ++it) {
            const long double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            long double x1, y1, x2, y2;
            eval(m1, x1, y1);
            eval(m2, x2, y2);
            if (std::hypot(x1 - px, y1 - py) < std::hypot(x2 - px, y2 - py))
                hi = m2;
            else
                lo = m1;
        }
        long double x, y;
        eval(lo, x, y);
        // The nearest raw sample seeded the result, so refinement can only lower it.
        best = std::min(best, std::hypot(x - px, y - py));
    }
    return best;
}

long double DistanceToCurve(const QuadBezier& q, long double px, long double py) {
    return DistanceToParamCurve(
        [&q](long double t, long double& x, long double& y) { CurveAt(q, t, x, y); }, px, py);
}

// Projects the point on the line through a and b, then clamps the parameter to [0, 1] so that
// points beyond an end measure to that end.
long double DistanceToSegment(long double px, long double py, const POINT& a, const POINT& b) {
    // Converting before subtracting keeps full-range differences from overflowing int32_t.
    const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
    const long double l2 = dx * dx + dy * dy;
    // A segment of zero length has no direction to project on; t = 0 turns the result into the
    // distance to a.
    long double t = l2 == 0 ? 0 : ((px - a.x) * dx + (py - a.y) * dy) / l2;
    t = std::clamp<long double>(t, 0, 1);
    return std::hypot(a.x + t * dx - px, a.y + t * dy - py);
}

// Returns the smallest distance over consecutive pairs. An empty list gives infinity, which fails
// an upper-bound check, and a single point is measured directly because it forms no pair.
long double DistanceToPolyline(long double px, long double py, const std::vector<POINT>& pts) {
    long double best = INFINITY;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        best = std::min(best, DistanceToSegment(px, py, pts[i], pts[i + 1]));
    if (pts.size() == 1) best = std::hypot(px - pts[0].x, py - pts[0].y);
    return best;
}

// Draws each coordinate from [-range, range], both ends included. The callers' fixed seeds make a
// failing case repeatable with the same toolchain, but the distribution's algorithm is left to the
// standard library, so other toolchains may see other curves.
QuadBezier RandomQuad(std::mt19937& rng, int32_t range) {
    std::uniform_int_distribution<int32_t> d(-range, range);
    return QuadBezier({d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Worked examples

TEST(QuadBezierTest, PointAtRoundsAwayFromZero) {
    // Any fraction moves away from zero, not to the nearest whole number. In the first row x = 0.5
    // * 1 + 0.25 * 2 is exactly 1, while y = 0.25 * 1 leaves a fraction.
    struct Case {
        QuadBezier q;
        double t;
        POINT expected;
    } cases[] = {
        {{{0, 0}, {1, 0}, {2, 1}}, 0.5, {1, 1}},         // 0.25 rounds up to 1
        {{{0, 0}, {-1, 0}, {-2, -1}}, 0.5, {-1, -1}},    // -0.25 rounds down to -1
        {{{0, 0}, {10, 20}, {20, 0}}, 0.0, {0, 0}},
        {{{0, 0}, {10, 20}, {20, 0}}, 1.0, {20, 0}},
        {{{0, 0}, {10, 20}, {20, 0}}, 0.5, {10, 10}},    // whole values stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.q.PointAt(c.t), c.expected) << c.t;
    }
}

TEST(QuadBezierTest, BoundsTable) {
    // With both ends at 0 the extremum falls at t = 0.5 and is half the control's value, so a
    // control at 100 gives 50. In the row ending at (20, 40), x peaks at t = 30 / 40 = 0.75 with
    // 11.25 + 11.25 = 22.5, stored as 22, while the y extremum would be at t = 1.5 and the end
    // value 40 is used instead.
    struct Case {
        QuadBezier q;
        RECT expected;
    } cases[] = {
        {{{0, 0}, {10, 100}, {20, 0}}, {0, 0, 20, 50}},
        {{{0, 0}, {10, -100}, {20, 0}}, {0, -50, 20, 0}},
        // |C - P0| above 16384 on the y axis: the 16.16 extremum still exact.
        {{{0, 0}, {10, 20000}, {20, 0}}, {0, 0, 20, 10000}},
        {{{0, 0}, {10, 40000}, {20, 0}}, {0, 0, 20, 20000}},
        // Extremum outside the curve's parameter range: the ends bound it.
        {{{0, 0}, {30, 30}, {20, 40}}, {0, 0, 22, 40}},
        {{{5, 5}, {5, 5}, {5, 5}}, {5, 5, 5, 5}},
        // Full 2^30 coordinates.
        {{{-kBig, 0}, {0, kBig}, {kBig, 0}}, {-kBig, 0, kBig, kBig / 2}},
        {{{-kBig, -kBig}, {kBig, kBig}, {-kBig, kBig}}, {-kBig, -kBig, 0, kBig}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.q.GetBounds(), c.expected)
            << c.q.start.x << "," << c.q.start.y << " " << c.q.control.x << "," << c.q.control.y;
    }
}

TEST(QuadBezierTest, BoundsContainTheCurve) {
    std::mt19937 rng(7);
    for (int32_t range : {1000, 100000, kBig}) {
        for (int i = 0; i < 300; ++i) {
            const QuadBezier q = RandomQuad(rng, range);
            const RECT r = q.GetBounds();
            long double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
            for (int k = 0; k <= 512; ++k) {
                long double x, y;
                CurveAt(q, k / 512.0L, x, y);
                minx = std::min(minx, x), maxx = std::max(maxx, x);
                miny = std::min(miny, y), maxy = std::max(maxy, y);
            }
            // The 16.16 extremum parameter may miss the true extremum by 2^-16 of the range.
            const long double slack = 2 + std::fabs((long double)range) * 2 / 65536.0L;
            // The slack is about 2.03 at range 1000 and 32770 at 2^30. These checks ask that the
            // box does not cut into the curve; the exact box sizes are pinned by the table test
            // above.
            EXPECT_LE(r.left, minx + slack);
            EXPECT_GE(r.right, maxx - slack);
            EXPECT_LE(r.top, miny + slack);
            EXPECT_GE(r.bottom, maxy - slack);
            EXPECT_LE(r.left, r.right);
            EXPECT_LE(r.top, r.bottom);
        }
    }
}

// Side gives 0 where the cross product of the direction and the offset from the start is positive,
// 1 where it is negative and 2 where it is zero. The point (20, 0) lies past the end and still
// gives 2, so the test is against the infinite line.
TEST(LineSegTest, SideTable) {
    const LineSeg s({0, 0}, {10, 0});
    EXPECT_EQ(s.Side({5, 5}), 0);
    EXPECT_EQ(s.Side({5, -5}), 1);
    EXPECT_EQ(s.Side({20, 0}), 2);
    // Products that leave 64 bits: a diagonal across the whole 2^31 range.
    const LineSeg d({-kBig, -kBig}, {kBig, kBig});
    // The two products here are 2^62 and 2^31 * (2^31 - 1). They differ by only 2^31, so the sign
    // depends on keeping their low bits.
    EXPECT_EQ(d.Side({kBig - 1, kBig}), 0);
    EXPECT_EQ(d.Side({kBig, kBig - 1}), 1);
    EXPECT_EQ(d.Side({0, 0}), 2);
    // Both deltas are now 2^32 - 1, so a single product is close to 2^64 and no longer fits a
    // signed 64-bit integer.
    const LineSeg e({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX});
    EXPECT_EQ(e.Side({INT32_MAX - 1, INT32_MAX}), 0);
    EXPECT_EQ(e.Side({INT32_MAX, INT32_MAX - 1}), 1);
    EXPECT_EQ(e.Side({-7, -7}), 2);
}

TEST(LineSegTest, DistanceSquared) {
    // The expected value is cross^2 / length^2, truncated. For the line to (3, 4) and the point
    // (4, -3) the cross product is 3 * -3 - 4 * 4 = -25, and 625 / 25 = 25.
    struct Case {
        LineSeg s;
        POINT p;
        int64_t expected;
    } cases[] = {
        {{{0, 0}, {10, 0}}, {5, 3}, 9},
        {{{0, 0}, {10, 0}}, {50, -3}, 9},    // infinite line
        {{{0, 0}, {3, 4}}, {4, -3}, 25},
        {{{0, 0}, {3, 4}}, {1, 0}, 0},       // 16/25 truncates to 0
        {{{0, 0}, {3, 4}}, {2, 0}, 2},       // 64/25
        {{{5, 5}, {5, 5}}, {8, 9}, 25},      // degenerate: distance to the start
        {{{-kBig, 0}, {kBig, 0}}, {0, kBig}, int64_t(kBig) * kBig},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s.DistanceSquared64(c.p), c.expected);
        // The 32-bit form must saturate instead of wrapping. The last row, with 2^60, is the one
        // that reaches this limit.
        EXPECT_EQ(c.s.DistanceSquared(c.p), c.expected > INT32_MAX ? INT32_MAX : c.expected);
    }
}

TEST(LineSegTest, DistanceSquaredMatchesExactQuotientAtFullRange) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> d(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 2000; ++i) {
        const LineSeg s({d(rng), d(rng)}, {d(rng), d(rng)});
        const POINT p{d(rng), d(rng)};
        const long double dx = (long double)s.end.x - s.start.x, dy = (long double)s.end.y - s.start.y;
        // Each coordinate is widened before the subtraction because full-range deltas reach 2^32 -
        // 1; the products and the square of n then go far beyond 64 bits.
        const long double n = dy * ((long double)p.x - s.start.x) - dx * ((long double)p.y - s.start.y);
        const long double exact = n * n / (dx * dx + dy * dy);
        const int64_t got = s.DistanceSquared64(p);
        // The squared distance can approach 2^65, the square of the full-range diagonal, so
        // results too large for int64_t are expected as INT64_MAX.
        if (exact >= 9.2e18L) {
            EXPECT_EQ(got, INT64_MAX);
        } else {
            // The relative term covers rounding in the long double reference; the constant 2
            // covers truncation of the quotient.
            EXPECT_NEAR((long double)got, exact, exact * 1e-15L + 2);
        }
    }
}

// The tolerance is compared with the squared distance to the infinite line, and the segment's
// bounds then limit how far along that line a hit counts.
TEST(LineSegTest, HitTestBoundsRules) {
    EXPECT_FALSE(LineSeg({0, 0}, {100, 100}).HitTest({100, 100}, 4));  // half-open bounds
    EXPECT_TRUE(LineSeg({0, 0}, {100, 100}).HitTest({50, 51}, 4));
    // A horizontal segment has a box of zero height, which would hold no point at all if its far
    // edge were excluded.
    EXPECT_TRUE(LineSeg({0, 0}, {100, 0}).HitTest({100, 0}, 4));       // horizontal: closed
    EXPECT_TRUE(LineSeg({0, 0}, {0, 100}).HitTest({1, 100}, 4));       // vertical: closed
    // The point is 2 away, and 2 squared is 4. Compared as a plain distance, 2 would have been a
    // hit.
    EXPECT_FALSE(LineSeg({0, 0}, {0, 100}).HitTest({2, 50}, 4));       // 4 is not below 4
    EXPECT_FALSE(LineSeg({0, 0}, {100, 0}).HitTest({101, 0}, 4));
}

// Crossing points are kept as fractions with positive denominators, so the tests compare by
// multiplying across and need no division.
TEST(LineSegTest, CrossingTable) {
    // Parallel and collinear: no crossing, denominators 1.
    for (const auto& [a, b] : {std::pair{LineSeg({0, 0}, {10, 0}), LineSeg({0, 5}, {20, 5})},
                               std::pair{LineSeg({0, 0}, {10, 10}), LineSeg({20, 20}, {30, 30})}}) {
        const SegmentCrossing c = a.Crossing(b);
        EXPECT_FALSE(c.crosses);
        EXPECT_TRUE(c.xNum == 0 && c.yNum == 0 && c.xDen == 1 && c.yDen == 1);
    }
    // (0,0)-(21,40) against (0,40)-(21,0): crossing at (10.5, 20).
    const SegmentCrossing c = LineSeg({0, 0}, {21, 40}).Crossing(LineSeg({0, 40}, {21, 0}));
    ASSERT_TRUE(c.crosses);
    EXPECT_GT(c.xDen, 0);
    // This states x = 21 / 2 without rounding, since 10.5 is not a whole coordinate.
    EXPECT_TRUE(c.xNum * 2 == c.xDen * 21);
    EXPECT_TRUE(c.yNum == c.yDen * 20);
    // Denominators stay positive whichever segment comes first.
    const SegmentCrossing r = LineSeg({0, 40}, {21, 0}).Crossing(LineSeg({0, 0}, {21, 40}));
    EXPECT_GT(r.xDen, 0);
    EXPECT_TRUE(r.xNum * 2 == r.xDen * 21);
}

TEST(LineSegTest, CrossingLiesOnBothLinesAtFullRange) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> d(-kBig, kBig);
    for (int i = 0; i < 2000; ++i) {
        const LineSeg a({d(rng), d(rng)}, {d(rng), d(rng)});
        const LineSeg b({d(rng), d(rng)}, {d(rng), d(rng)});
        const SegmentCrossing c = a.Crossing(b);
        // Pairs that do not cross have no point to verify, and their placeholder values would not
        // satisfy the line equations.
        if (!c.crosses) continue;
        ASSERT_GT(c.xDen, 0);
        // The check below multiplies a whole cross product by one denominator, which is valid only
        // if x and y share it.
        ASSERT_TRUE(c.xDen == c.yDen);
        // cross(dir, X - start) = 0 with X = num / den, multiplied through by den.
        for (const LineSeg& s : {a, b}) {
            // Deltas are taken in 64 bits and stored in 128, because the products that follow
            // combine them with numerators that are themselves products of coordinates. Everything
            // stays an integer, so zero means exactly on the line.
            const int128 dx = int64_t(s.end.x) - s.start.x, dy = int64_t(s.end.y) - s.start.y;
            const int128 v = dx * (c.yNum - int128(s.start.y) * c.yDen) -
                             dy * (c.xNum - int128(s.start.x) * c.xDen);
            EXPECT_TRUE(v == 0);
        }
    }
}

TEST(HelpersTest, ClassifyDirection8Table) {
    // Codes 0 and 1 stand for positive and negative x, 2 and 3 for negative and positive y, and 4
    // to 7 for the diagonals. With |dx| = 10, a |dy| of 4 still counts as horizontal, 5 is already
    // diagonal and 25 is vertical. A zero-length segment gives 2.
    struct Case {
        int32_t dx, dy, expected;
    } cases[] = {
        {10, 4, 0}, {10, 5, 4}, {10, 25, 3}, {10, -4, 0}, {10, -5, 5}, {10, -25, 2},
        {-10, 4, 1}, {-10, 5, 7}, {-10, 25, 3}, {-10, -4, 1}, {-10, -5, 6}, {-10, -25, 2},
        {0, 7, 3}, {0, -7, 2}, {0, 0, 2}, {5, 0, 0}, {-5, 0, 1},
    };
    for (const Case& c : cases) {
        // Starting at (100, 100) instead of the origin shows that the result depends on the
        // difference of the ends, not on the end's own coordinates.
        const int32_t s[4] = {100, 100, 100 + c.dx, 100 + c.dy};
        EXPECT_EQ(ClassifyDirection8(s), c.expected) << c.dx << "," << c.dy;
    }
}

// The tolerance here is a plain distance, unlike in LineSeg::HitTest: a point 3 away passes with
// 4, although 9 would not.
TEST(HelpersTest, PointNearSegment) {
    const int32_t seg[4] = {0, 0, 100, 0};
    EXPECT_TRUE(PointNearSegment({50, 3}, seg, 4));
    EXPECT_FALSE(PointNearSegment({50, 4}, seg, 4));    // box holds it, distance 4 is not < 4
    EXPECT_FALSE(PointNearSegment({105, 0}, seg, 4));   // outside the grown box
    EXPECT_TRUE(PointNearSegment({103, 0}, seg, 4));
    const int32_t diag[4] = {0, 0, 30, 40};
    EXPECT_TRUE(PointNearSegment({4, 0}, diag, 4));     // distance 3.2 truncates to 3
    // The offset from the line is 8 * 40 / 50 = 6.4, so the distance rejects this point even
    // though the segment's box holds it.
    EXPECT_FALSE(PointNearSegment({8, 0}, diag, 4));    // 6.4
    const int32_t dot[4] = {10, 10, 10, 10};            // a point-sized segment
    EXPECT_TRUE(PointNearSegment({12, 11}, dot, 4));
    // The offset (3, 3) has length 4.24, outside the tolerance, while (2, 1) above has length
    // 2.24.
    EXPECT_FALSE(PointNearSegment({13, 13}, dot, 4));
}

// Coefficients run from the highest power down and roots come back in ascending order. A double
// root counts once, a zero leading coefficient falls back to the linear equation, and a constant
// has no roots.
TEST(HelpersTest, SolveQuadratic) {
    double r[2];
    // The count is asserted, not merely expected, because the reads below depend on that many
    // entries having been written.
    ASSERT_EQ(SolveQuadratic(1, -3, 2, r), 2);
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_DOUBLE_EQ(r[1], 2);
    ASSERT_EQ(SolveQuadratic(1, -2, 1, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r), 0);
    ASSERT_EQ(SolveQuadratic(0, 2, -1, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_EQ(SolveQuadratic(0, 0, 1, r), 0);
}

TEST(HelpersTest, SolveCubicInRange) {
    double r[3];
    // (t - 0.2)(t - 0.5)(t - 0.9)
    const double k[4] = {1, -1.6, 0.73, -0.09};
    ASSERT_EQ(SolveCubicInRange(k, 0, 1, 1e-9, r), 3);
    EXPECT_NEAR(r[0], 0.2, 1e-7);
    EXPECT_NEAR(r[1], 0.5, 1e-7);
    EXPECT_NEAR(r[2], 0.9, 1e-7);
    // Raising the lower limit to 0.3 drops the root at 0.2, and the remaining roots move to the
    // front of the array.
    ASSERT_EQ(SolveCubicInRange(k, 0.3, 1, 1e-9, r), 2);
    EXPECT_NEAR(r[0], 0.5, 1e-7);
    // No sign change inside the range: nothing.
    const double pos[4] = {1, 0, 1, 1};
    EXPECT_EQ(SolveCubicInRange(pos, 0, 1, 1e-6, r), 0);
    // A flat polynomial yields nothing and no division by zero.
    const double flat[4] = {0, 0, 0, 0};
    EXPECT_EQ(SolveCubicInRange(flat, 0, 1, 1e-6, r), 0);
}

// ---------------------------------------------------------------------------------------------
// Nearest points and splitting

TEST(QuadBezierTest, NearestTWorkedCases) {
    // The curve peaks at (50, 50) for t = 0.5. Points above the peak project on it, and points out
    // past an end give exactly 0 or 1.
    const QuadBezier q({0, 0}, {50, 100}, {100, 0});
    EXPECT_NEAR(q.NearestT({50, 50}), 0.5, 1e-9);
    EXPECT_NEAR(q.NearestT({50, 200}), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(q.NearestT({-50, -10}), 0.0);
    EXPECT_DOUBLE_EQ(q.NearestT({150, -10}), 1.0);
    // A straight curve (control on the chord): the projection.
    const QuadBezier s({0, 0}, {50, 0}, {100, 0});
    EXPECT_NEAR(s.NearestT({30, 40}), 0.3, 1e-9);
}

TEST(QuadBezierTest, NearestTMatchesBruteForce) {
    std::mt19937 rng(3);
    for (int32_t range : {200, 20000, kBig}) {
        std::uniform_int_distribution<int32_t> d(-range, range);
        for (int i = 0; i < 200; ++i) {
            const QuadBezier q = RandomQuad(rng, range);
            const POINT p{d(rng), d(rng)};
            const double t = q.NearestT(p);
            ASSERT_GE(t, 0.0);
            ASSERT_LE(t, 1.0);
            long double x, y;
            CurveAt(q, t, x, y);
            const long double got = std::hypot(x - p.x, y - p.y);
            const long double best = DistanceToCurve(q, p.x, p.y);
            // Distances are compared, not parameters, because two far apart values of t can be
            // equally near. The allowance grows with the range: about 0.001 twips at 200 and about
            // 1074 at 2^30, plus a millionth of the distance itself.
            EXPECT_LE(got, best * (1 + 1e-6L) + 1e-6L * range + 1e-3L) << i << " range " << range;
        }
    }
}

TEST(QuadBezierTest, NearestOnQuadAgreesWithNearestT) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int32_t> d(-5000, 5000);
    for (int i = 0; i < 300; ++i) {
        const QuadBezier q = RandomQuad(rng, 5000);
        const int32_t a[6] = {q.start.x, q.start.y, q.control.x, q.control.y, q.end.x, q.end.y};
        const POINT p{d(rng), d(rng)};
        // The starting value lies outside [0, 1], so the range checks also fail if the call leaves
        // t unwritten.
        double t = -1;
        const double dist = NearestOnQuad(p, a, t);
        ASSERT_GE(t, 0.0);
        ASSERT_LE(t, 1.0);
        // The reference is the brute-force search, not NearestT, so an error common to both
        // routines would still show.
        const long double best = DistanceToCurve(q, p.x, p.y);
        EXPECT_NEAR(dist, (double)best, 1e-3 + best * 1e-6);
    }
}

TEST(QuadBezierTest, SplitControlsHalvesFollowTheCurve) {
    std::mt19937 rng(17);
    // Staying away from 0 and 1 keeps both halves from shrinking to almost nothing.
    std::uniform_real_distribution<double> tt(0.05, 0.95);
    for (int32_t range : {1000, 100000, kBig}) {
        for (int i = 0; i < 100; ++i) {
            const QuadBezier q = RandomQuad(rng, range);
            const POINT p = q.PointAt(tt(rng));
            POINT l, r;
            // The split receives only the rounded point, not the parameter, so it has to recover
            // the position on the curve from p.
            q.SplitControlsAt(p, l, r);
            const QuadBezier left(q.start, l, p), right(p, r, q.end);
            // Every point of the halves lies near the original curve: the split point and the
            // controls are rounded to whole twips, so a few twips of drift at most.
            long double worst = 0;
            for (const QuadBezier& h : {left, right}) {
                for (int k = 0; k <= 16; ++k) {
                    long double x, y;
                    CurveAt(h, k / 16.0L, x, y);
                    worst = std::max(worst, DistanceToCurve(q, x, y));
                }
            }
            EXPECT_LE(worst, 4.0L + range * 1e-9L) << "range " << range << " case " << i;
        }
    }
}

// At t = 0.5 the control solves X = 0.25 * start + 0.5 * control + 0.25 * end. For x this is (45 -
// 25) / 0.5 = 40, and for y it is 40 / 0.5 = 80.
TEST(QuadBezierTest, ControlForPointAtRoundTrips) {
    const QuadBezier q({0, 0}, {40, 80}, {100, 0});
    // B(0.5) = (45, 40): the control that passes through it at 0.5 is the original one.
    EXPECT_EQ(q.PointAt(0.5), (POINT{45, 40}));
    EXPECT_EQ(q.ControlForPointAt(0.5, {45, 40}), (POINT{40, 80}));
    // Truncation toward zero on negative values.
    const QuadBezier n({0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(n.ControlForPointAt(0.5, {-3, 3}), (POINT{-6, 6}));
}

TEST(QuadBezierTest, HitTest) {
    const QuadBezier q({0, 0}, {50, 100}, {100, 0});
    EXPECT_TRUE(q.HitTest({50, 49}, 9));
    // The point is 5 below the peak at (50, 50). The tolerance is squared, so 25 is compared with
    // 9 and misses.
    EXPECT_FALSE(q.HitTest({50, 45}, 9));
    EXPECT_FALSE(q.HitTest({100, 0}, 9));  // on the curve, but the maximum edge is excluded
    EXPECT_TRUE(q.HitTest({0, 0}, 9));
}

TEST(HelpersTest, SplitQuadAtPoint) {
    const int32_t q[6] = {0, 0, 50, 100, 100, 0};
    POINT c1, c2;
    // The x equation 100t = 50 gives t = 0.5, so the new controls are the midpoints of the two
    // control legs. For x = 200 it would give t = 2, outside the curve, and the call returns
    // false.
    ASSERT_TRUE(SplitQuadAtPoint(q, {50, 50}, c1, c2));
    EXPECT_EQ(c1, (POINT{25, 50}));
    EXPECT_EQ(c2, (POINT{75, 50}));
    EXPECT_FALSE(SplitQuadAtPoint(q, {200, 0}, c1, c2));
    // A vertical curve: x gives no root, y is used.
    const int32_t v[6] = {10, 0, 10, 50, 10, 100};
    // Here y = 100t gives t = 0.25. The controls fall at 12.5 and 50 + 0.25 * 50 = 62.5, and both
    // are truncated.
    ASSERT_TRUE(SplitQuadAtPoint(v, {10, 25}, c1, c2));
    EXPECT_EQ(c1, (POINT{10, 12}));
    EXPECT_EQ(c2, (POINT{10, 62}));
}

// The rounding differs from PointAt: fractions are dropped toward zero here, so the two functions
// are not interchangeable on the same curve.
TEST(HelpersTest, EvalQuadAtTruncates) {
    const int32_t q[6] = {0, 0, -1, -1, -3, 1};
    // x = 2*0.5*0.5*(-1) + 0.25*(-3) = -1.25 -> -1; y = -0.5 + 0.25 = -0.25 -> 0
    EXPECT_EQ(EvalQuadAt(q, 0.5), (POINT{-1, 0}));
}

// ---------------------------------------------------------------------------------------------
// Flattening

TEST(FlattenTest, WorkedCases) {
    std::vector<POINT> pts;
    QuadBezier({5, 5}, {5, 5}, {5, 5}).Flatten(pts);
    EXPECT_TRUE(pts.empty());
    // Control within 40 twips of the chord: one chord.
    QuadBezier({0, 0}, {500, 39}, {1000, 0}).Flatten(pts);
    EXPECT_EQ(pts, (std::vector<POINT>{{0, 0}, {1000, 0}}));
    // Control exactly 40 away: subdivided once, halving at integer midpoints.
    pts.clear();
    // One halving puts the middle at (500, 20) with controls (250, 20) and (750, 20). Each lies
    // only about 10 from its new chord, below the limit, so subdivision stops.
    QuadBezier({0, 0}, {500, 40}, {1000, 0}).Flatten(pts);
    EXPECT_EQ(pts, (std::vector<POINT>{{0, 0}, {500, 20}, {1000, 0}}));
    // Start equal to end: only the start.
    pts.clear();
    // The control is far off, yet the chord has no length and no direction to measure against, so
    // no subdivision takes place.
    QuadBezier({0, 0}, {500, 500}, {0, 0}).Flatten(pts);
    EXPECT_EQ(pts, (std::vector<POINT>{{0, 0}}));
}

TEST(FlattenTest, ChordsStayWithinToleranceOfTheCurve) {
    // The tolerance bounds the control's distance from each chord's line (40 twips), so the
    // curve between two chord points stays within 20 twips of that line; integer halving moves
    // the chord points off the curve by about a twip per level.
    std::mt19937 rng(19);
    for (auto [range, count] : {std::pair{2000, 60}, std::pair{200000, 30}, std::pair{kBig, 4}}) {
        for (int i = 0; i < count; ++i) {
            const QuadBezier q = RandomQuad(rng, range);
            std::vector<POINT> pts;
            q.Flatten(pts);
            // A curve that ends where it starts flattens to its start alone, so the chord checks
            // below do not apply.
            if (q.start == q.end) continue;
            ASSERT_GE(pts.size(), 2u);
            EXPECT_EQ(pts.front(), q.start);
            EXPECT_EQ(pts.back(), q.end);
            // The log2 of the point count estimates the number of halving levels, with about a
            // twip allowed for each.
            const long double slack = std::log2((long double)pts.size()) + 2;
            std::vector<long double> ts;
            for (size_t k = 0; k < pts.size(); ++k) {
                if (k > 0) {
                    // Equal neighbours would give a chord of length zero, and the division by len
                    // below needs a real length.
                    EXPECT_NE(pts[k], pts[k - 1]);
                }
                // The ends have known parameters, so 0 and 1 are set directly; only interior
                // points need a search. The stored values later mark the stretch of curve that
                // belongs to each chord.
                const long double t = k == 0 ? 0 : k + 1 == pts.size() ? 1 : q.NearestT(pts[k]);
                long double x, y;
                CurveAt(q, t, x, y);
                EXPECT_LE(std::hypot(x - pts[k].x, y - pts[k].y), slack);
                ts.push_back(t);
            }
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                const POINT a = pts[k], b = pts[k + 1];
                const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
                const long double len = std::hypot(dx, dy);
                for (int j = 1; j < 8; ++j) {
                    long double x, y;
                    CurveAt(q, ts[k] + (ts[k + 1] - ts[k]) * j / 8, x, y);
                    const long double off = std::fabs(dy * (x - a.x) - dx * (y - a.y)) / len;
                    // A quadratic strays from its chord's line by 2t(1 - t) times the control's
                    // distance. That factor peaks at 1/2, which turns the limit of 40 into 20.
                    EXPECT_LE(off, 20 + slack) << "range " << range << " case " << i;
                }
            }
        }
    }
}

TEST(FlattenTest, RingFlattenFollowsTheCurveWithinATwip) {
    std::mt19937 rng(23);
    for (int i = 0; i < 50; ++i) {
        const QuadBezier q = RandomQuad(rng, 3000);
        const int32_t a[6] = {q.start.x, q.start.y, q.control.x, q.control.y, q.end.x, q.end.y};
        std::vector<POINT> pts;
        BezierRing::Flatten(a, pts);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front(), q.start);
        EXPECT_EQ(pts.back(), q.end);
        long double worst = 0;
        for (int k = 0; k <= 300; ++k) {
            long double x, y;
            CurveAt(q, k / 300.0L, x, y);
            // Measuring from the curve to the polyline catches a skipped stretch of curve, which
            // checking the polyline's own points could miss.
            worst = std::max(worst, DistanceToPolyline(x, y, pts));
        }
        EXPECT_LE(worst, 2.0L);  // half a twip of chord error plus truncation
    }
    // A second call appends only chord ends.
    std::vector<POINT> pts;
    const int32_t a[6] = {0, 0, 0, 0, 10, 0};
    BezierRing::Flatten(a, pts);
    // The list is no longer empty, so the start is left out. Segments flattened one after another
    // into the same list therefore share their joints instead of repeating them.
    BezierRing::Flatten(a, pts);
    EXPECT_EQ(pts, (std::vector<POINT>{{0, 0}, {10, 0}, {10, 0}}));
}

// ---------------------------------------------------------------------------------------------
// Cubic to quadratics

TEST(CubicTest, ApproximationChainsAndFollowsTheCubic) {
    std::mt19937 rng(29);
    for (auto [range, count] : {std::pair{500, 40}, std::pair{50000, 20}, std::pair{kBig, 3}}) {
        std::uniform_int_distribution<int32_t> d(-range, range);
        for (int i = 0; i < count; ++i) {
            const CubicBezier c({d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)});
            std::vector<QuadBezier> out;
            // The tolerance is a squared distance: 1600 is 40 * 40, the midpoint distance used in
            // the bound below.
            ApproximateCubicByQuadratics(c, out, 1600);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.front().start, c.start);
            EXPECT_EQ(out.back().end, c.end);
            // Each piece must begin exactly where the previous one ended, since even a one-twip
            // gap would break the outline.
            for (size_t k = 1; k < out.size(); ++k) EXPECT_EQ(out[k].start, out[k - 1].end);
            // Each piece matches its sub-cubic's start tangent and ends, so it strays at most
            // 32/27 of the accepted midpoint distance (40) from the cubic, plus integer halving.
            auto cubicAt = [&](long double t, long double& x, long double& y) {
                const long double u = 1 - t;
                x = u * u * u * c.start.x + 3 * u * u * t * c.control1.x +
                    3 * u * t * t * c.control2.x + t * t * t * c.end.x;
                y = u * u * u * c.start.y + 3 * u * u * t * c.control1.y +
                    3 * u * t * t * c.control2.y + t * t * t * c.end.y;
            };
            long double worst = 0;
            for (const QuadBezier& q : out) {
                for (int k = 1; k < 4; ++k) {
                    long double qx, qy;
                    CurveAt(q, k / 4.0L, qx, qy);
                    worst = std::max(worst, DistanceToParamCurve(cubicAt, qx, qy));
                }
            }
            // The 48 is 40 * 32 / 27, about 47.4, rounded up. The logarithm allows two twips for
            // each estimated level of halving.
            EXPECT_LE(worst, 48 + 2 * std::log2((long double)out.size() + 1) + 2)
                << "range " << range << " case " << i;
        }
    }
}

TEST(CubicTest, EdgeCases) {
    std::vector<QuadBezier> out;
    // A cubic with all points equal adds no piece at all, which also leaves the list empty for the
    // size check that follows.
    ApproximateCubicByQuadratics(CubicBezier({3, 3}, {3, 3}, {3, 3}, {3, 3}), out, 1600);
    EXPECT_TRUE(out.empty());
    // A degree-raised quadratic is one piece: the control (3 P1 - P0) / 2 is exact.
    ApproximateCubicByQuadratics(CubicBezier({0, 0}, {20, 40}, {40, 40}, {60, 0}), out, 1600);
    ASSERT_EQ(out.size(), 1u);
    // From the start side the control is (3 * 20 - 0) / 2 = 30 and 3 * 40 / 2 = 60. The end side
    // gives (3 * 40 - 60) / 2 = 30 and 60 too, so no subdivision is needed.
    EXPECT_EQ(out[0], QuadBezier({0, 0}, {30, 60}, {60, 0}));
    // A tolerance that can never be met still ends.
    out.clear();
    ApproximateCubicByQuadratics(CubicBezier({0, 0}, {1000, 3000}, {-2000, 3000}, {1000, 0}),
                                 out, 0);
    EXPECT_FALSE(out.empty());
    // With a tolerance of 0 the distance test cannot be relied on to stop the splitting, so the
    // piece count must be bounded some other way.
    EXPECT_LT(out.size(), 1u << 20);
}

// ---------------------------------------------------------------------------------------------
// BezierRing

namespace {

// Each triple is x, y and kind. In these rings kind 3 marks the points on the curve and kind 4 the
// controls between them.
BezierRing MakeRing(std::initializer_list<std::array<int32_t, 3>> nodes) {
    BezierRing r;
    for (const auto& n : nodes) r.AddNode(n[0], n[1], n[2]);
    return r;
}

// Walks the links from the first node and stops at the sentinel, which closes the ring but carries
// no data. Reading through the links lets the tests compare real contents with Count.
std::vector<std::array<int32_t, 3>> Nodes(const BezierRing& r) {
    std::vector<std::array<int32_t, 3>> out;
    for (BezierRing::Node* n = r.First(); n != r.Sentinel(); n = n->next)
        out.push_back({n->x, n->y, n->kind});
    return out;
}

}  // namespace

TEST(BezierRingTest, CreateAppendFree) {
    BezierRing r;
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.Count(), 0);
    BezierRing a = MakeRing({{0, 0, 3}, {50, 100, 4}, {100, 0, 3}});
    r.Append(a);
    // The source grows while it is being read, so the copy must stop after the original three
    // nodes instead of chasing its own additions.
    r.Append(r);  // appending itself doubles it
    EXPECT_EQ(r.Count(), 6);
    EXPECT_EQ(Nodes(r).size(), 6u);
    r.Free();
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.Count(), 0);
    r.Create();
    EXPECT_TRUE(r.IsEmpty());
}

TEST(BezierRingTest, SegmentsFindAndNearest) {
    // A closed ring of two segments: (0,0)-(50,-50)-(100,0) and (100,0)-(50,50)-(0,0) wrapping.
    BezierRing r = MakeRing({{0, 0, 3}, {50, -50, 4}, {100, 0, 3}, {50, 50, 4}});
    int32_t seg[6];
    // The third node is the last anchor, so its segment has to pass over the sentinel to find its
    // end at the first node.
    r.GetSegment(r.First()->next->next, seg, false);
    EXPECT_EQ(std::vector<int32_t>(seg, seg + 6), (std::vector<int32_t>{100, 0, 50, 50, 0, 0}));
    // The flag reads the segment backwards from the same node: the control before it, then the
    // anchor before that, again across the sentinel.
    r.GetSegment(r.First(), seg, true);
    EXPECT_EQ(std::vector<int32_t>(seg, seg + 6), (std::vector<int32_t>{0, 0, 50, 50, 100, 0}));

    // The offsets are 2 in both directions, and each must be below the tolerance of 3.
    EXPECT_EQ(r.FindNode(52, -48, 3), r.First()->next);
    EXPECT_EQ(r.FindNode(53, -50, 3), r.Sentinel());  // |dx| = 3 is not below 3

    BezierRing::Node* start = nullptr;
    POINT p;
    // The lower segment peaks at y = 0.5 * 50 = 25, so the point at y = 30 is 5 away. The call
    // also reports the anchor that starts the nearest segment.
    const double d = r.NearestPoint({50, 30}, start, p);
    EXPECT_EQ(start, r.First()->next->next);
    EXPECT_EQ(p, (POINT{50, 25}));
    EXPECT_NEAR(d, 5.0, 1e-9);
    const double up = r.NearestPoint({50, -40}, start, p);
    EXPECT_EQ(start, r.First());
    EXPECT_NEAR(up, 15.0, 1e-9);
}

TEST(BezierRingTest, SplitAtAddsTwoNodes) {
    BezierRing r = MakeRing({{0, 0, 3}, {50, 100, 4}, {100, 0, 3}});
    ASSERT_TRUE(r.SplitAt(r.First(), {50, 50}));
    EXPECT_EQ(r.Count(), 5);
    // The old control gives way to a control, an anchor and a second control, which is a net gain
    // of two nodes.
    EXPECT_EQ(Nodes(r), (std::vector<std::array<int32_t, 3>>{
                            {0, 0, 3}, {25, 50, 4}, {50, 50, 3}, {75, 50, 4}, {100, 0, 3}}));
    // Kind 1 and 2 nodes are never split; a point off the segment leaves the ring alone.
    BezierRing k = MakeRing({{0, 0, 1}, {50, 100, 4}, {100, 0, 3}});
    EXPECT_FALSE(k.SplitAt(k.First(), {50, 50}));
    EXPECT_FALSE(r.SplitAt(r.First(), {500, 500}));
    EXPECT_EQ(r.Count(), 5);
    // The segment of the last anchor of an even ring wraps over the first node.
    BezierRing w = MakeRing({{0, 0, 3}, {50, -100, 4}, {100, 0, 3}, {50, 100, 4}});
    ASSERT_TRUE(w.SplitAt(w.First()->next->next, {50, 50}));
    // The new nodes go at the end of the ring, before the sentinel, so the first node stays first
    // even though the split segment ends on it.
    EXPECT_EQ(Nodes(w), (std::vector<std::array<int32_t, 3>>{
                            {0, 0, 3}, {50, -100, 4}, {100, 0, 3}, {75, 50, 4}, {50, 50, 3},
                            {25, 50, 4}}));
}

TEST(BezierRingTest, CopyIsDeep) {
    BezierRing a = MakeRing({{1, 2, 3}, {4, 5, 4}});
    BezierRing b = a;
    // Changing the copy must leave the source at two nodes; the assignment below then replaces
    // contents of a different length.
    b.AddNode(7, 8, 3);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(b.Count(), 3);
    a = b;
    EXPECT_EQ(Nodes(a), Nodes(b));
}
