#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/curvefit.h"

namespace {

struct Pt {
    double x, y;
};

std::vector<Pt> Points(const PointArray& a) {
    std::vector<Pt> out;
    if (a.count == 0) return out;
    for (int32_t i = 0; i < 3 * a.count + 1; ++i) out.push_back({a.points[2 * i], a.points[2 * i + 1]});
    return out;
}

PointArray Fit(const std::vector<Pt>& in, double error) {
    std::vector<double> flat;
    for (const Pt& p : in) flat.insert(flat.end(), {p.x, p.y});
    PointArray out;
    FitCurve(flat.data(), static_cast<int32_t>(in.size()), error, out);
    return out;
}

Pt CubicAt(const Pt* b, double t) {
    const double u = 1 - t;
    return {u * u * u * b[0].x + 3 * u * u * t * b[1].x + 3 * u * t * t * b[2].x + t * t * t * b[3].x,
            u * u * u * b[0].y + 3 * u * u * t * b[1].y + 3 * u * t * t * b[2].y + t * t * t * b[3].y};
}

// Distance from p to the fitted run, by dense sampling of every segment.
double DistanceToFit(const std::vector<Pt>& ctrl, Pt p) {
    double best = INFINITY;
    for (size_t s = 0; s + 3 < ctrl.size(); s += 3)
        for (int k = 0; k <= 400; ++k) {
            const Pt q = CubicAt(&ctrl[s], k / 400.0);
            best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
        }
    return best;
}

}  // namespace

TEST(CurveFitTest, TwoPointsGiveThirdLengthHandles) {
    PointArray a = Fit({{0, 0}, {90, 0}}, 25);
    ASSERT_EQ(a.count, 1);
    const std::vector<Pt> p = Points(a);
    EXPECT_DOUBLE_EQ(p[1].x, 30);
    EXPECT_DOUBLE_EQ(p[1].y, 0);
    EXPECT_DOUBLE_EQ(p[2].x, 60);
    EXPECT_DOUBLE_EQ(p[3].x, 90);
    FreePointArray(a);
    EXPECT_EQ(a.count, 0);
    EXPECT_TRUE(a.points.empty());
}

TEST(CurveFitTest, NearPointsAreDroppedFirst) {
    // Three points closer than 4 on both axes to their predecessor: one segment between the
    // surviving ends.
    PointArray a = Fit({{0, 0}, {2, 1}, {3, 3}, {5, 2}, {100, 0}}, 25);
    ASSERT_EQ(a.count, 1);
    const std::vector<Pt> p = Points(a);
    EXPECT_DOUBLE_EQ(p[0].x, 0);
    EXPECT_DOUBLE_EQ(p[3].x, 100);
    FreePointArray(a);
    // The walk compares every point with its predecessor, the last one included: a last
    // point within 4 goes and the run ends at the point before it.
    a = Fit({{0, 0}, {50, 0}, {100, 0}, {102, 1}}, 25);
    const std::vector<Pt> q = Points(a);
    EXPECT_DOUBLE_EQ(q.back().x, 100);
    EXPECT_DOUBLE_EQ(q.back().y, 0);
    FreePointArray(a);
}

TEST(CurveFitTest, CollinearRunIsOneSegment) {
    std::vector<Pt> in;
    for (int i = 0; i <= 20; ++i) in.push_back({i * 15.0, i * 10.0});
    PointArray a = Fit(in, 4);
    ASSERT_EQ(a.count, 1);
    const std::vector<Pt> p = Points(a);
    // Both handles lie on the line.
    for (const Pt& c : p) EXPECT_NEAR(c.x * 10 - c.y * 15, 0, 1e-6);
    FreePointArray(a);
}

TEST(CurveFitTest, DegenerateInputs) {
    PointArray a;
    FitCurve(nullptr, 0, 4, a);
    EXPECT_EQ(a.count, 0);
    const double one[2] = {5, 5};
    FitCurve(one, 1, 4, a);
    EXPECT_EQ(a.count, 0);
    // All points equal: one segment collapsed on the point.
    const double same[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    FitCurve(same, 4, 4, a);
    ASSERT_EQ(a.count, 1);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(a.points[i], 5);
    // A non-positive error never accepts a fit: the run splits down to two-point segments and
    // still ends.
    std::vector<double> wave;
    for (int i = 0; i < 30; ++i) wave.insert(wave.end(), {i * 10.0, (i % 2) * 30.0});
    FitCurve(wave.data(), 30, 0, a);
    EXPECT_EQ(a.count, 29);
    // Not-a-number input ends too.
    const double bad[8] = {0, 0, NAN, 5, 20, NAN, 30, 0};
    FitCurve(bad, 4, 4, a);
    EXPECT_GE(a.count, 1);
    FreePointArray(a);
}

TEST(CurveFitTest, FittedRunsFollowTheInput) {
    // Arcs, waves and random walks: segments chain, ends are kept, every input point lies near
    // the fitted curve (squared error below `error`, plus what near-point removal drops).
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int run = 0; run < 30; ++run) {
        std::vector<Pt> in;
        const int n = 20 + run * 3;
        for (int i = 0; i < n; ++i) {
            const double a = i * 0.1;
            switch (run % 3) {
                case 0: in.push_back({1000 * std::cos(a), 1000 * std::sin(a)}); break;
                case 1: in.push_back({i * 20.0, 200 * std::sin(a * 2)}); break;
                default:
                    in.push_back(i == 0 ? Pt{0, 0}
                                        : Pt{in.back().x + 30 * u(rng), in.back().y + 30 * u(rng)});
            }
        }
        const double error = 100;  // 10 twips
        PointArray a = Fit(in, error);
        ASSERT_GE(a.count, 1);
        const std::vector<Pt> p = Points(a);
        EXPECT_DOUBLE_EQ(p.front().x, in.front().x);
        EXPECT_DOUBLE_EQ(p.front().y, in.front().y);
        EXPECT_DOUBLE_EQ(p.back().x, in.back().x);
        EXPECT_DOUBLE_EQ(p.back().y, in.back().y);
        for (const Pt& q : in) EXPECT_LE(DistanceToFit(p, q), std::sqrt(error) + 6) << run;
        FreePointArray(a);
    }
}

TEST(CurveFitTest, CopiedRunsOwnTheirPoints) {
    // A copy used to share the original's memory, so freeing both freed it twice.
    PointArray a = Fit({{0, 0}, {90, 0}}, 25);
    PointArray b = a;
    b.points[0] = 123;
    FreePointArray(a);
    EXPECT_EQ(b.count, 1);
    EXPECT_DOUBLE_EQ(b.points[0], 123);
    EXPECT_DOUBLE_EQ(b.points[6], 90);
}
