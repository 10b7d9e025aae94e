#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/sketchpad.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "tests/geometry/planar_oracle.h"
#include "tests/support/shape_segments.h"

namespace {

QSketchpad Pencil() { return QSketchpad::ForPencil(); }

void ExpectNear(const QSVector2F& v, float x, float y, float tol, const std::string& label) {
    EXPECT_NEAR(v.x, x, tol) << label;
    EXPECT_NEAR(v.y, y, tol) << label;
}

bool Finite(const QSEdge& e) {
    for (float v : {e.start.x, e.start.y, e.control.x, e.control.y, e.end.x, e.end.y}) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Edges follow each other without gaps.
void ExpectChained(const QSEdgeList& edges, const std::string& label) {
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_TRUE(Finite(edges[i])) << label << " edge " << i;
        if (i > 0) {
            EXPECT_TRUE(edges[i].start == edges[i - 1].end) << label << " edge " << i;
        }
    }
}

std::vector<POINT> RectangleStroke(int32_t l, int32_t t, int32_t r, int32_t b, int32_t step, int32_t jitter) {
    std::vector<POINT> pts;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> j(-jitter, jitter);
    for (int32_t x = l; x < r; x += step) pts.push_back({x, t + j(rng)});
    for (int32_t y = t; y < b; y += step) pts.push_back({r + j(rng), y});
    for (int32_t x = r; x > l; x -= step) pts.push_back({x, b + j(rng)});
    for (int32_t y = b; y > t; y -= step) pts.push_back({l + j(rng), y});
    pts.push_back(pts.front());
    pts.front() = {l, t};
    pts.back() = {l, t};
    return pts;
}

TEST(Sketchpad, RectangleBecomesFourEdgesOnItsBounds) {
    QSVectorList2F stroke(RectangleStroke(1000, 2000, 5000, 4000, 200, 30));
    ASSERT_TRUE(stroke.IsClosed());
    QSketchpad pad = Pencil();
    ASSERT_TRUE(pad.Recognize(stroke));
    const QSEdgeList& e = pad.GetEdges();
    ASSERT_EQ(e.size(), 4u);
    // Bounds of the drawn points ("top" is the largest y).
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const QSVector2F& p : stroke.points) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        bottom = std::min(bottom, p.y), top = std::max(top, p.y);
    }
    const QSVector2F corners[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].curved, 0);
        EXPECT_TRUE(e[i].start == corners[i]) << i;
        EXPECT_TRUE(e[i].end == corners[i + 1]) << i;
    }
}

TEST(Sketchpad, CircleBecomesEightArcsWithTangentControls) {
    const float cx = 5000.5f, cy = 3000, radius = 2000;
    std::vector<POINT> pts;
    for (int k = 0; k < 64; ++k) {
        const double a = k * 2 * M_PI / 64;
        pts.push_back({int32_t(std::lround(cx - 0.5 + radius * std::cos(a))), int32_t(std::lround(cy + radius * std::sin(a)))});
    }
    pts.push_back(pts.front());
    QSVectorList2F stroke(pts);
    QSketchpad pad = Pencil();
    ASSERT_TRUE(pad.Recognize(stroke));
    const QSEdgeList& e = pad.GetEdges();
    ASSERT_EQ(e.size(), 8u);
    const float c = radius * (std::sqrt(2.0f) - 1);  // control offset from the axis points
    const float d = radius / std::sqrt(2.0f);
    const float ccx = cx - 0.5f;
    ExpectNear(e[0].start, ccx, cy + radius, 0.5f, "top");
    ExpectNear(e[0].control, ccx + c, cy + radius, 0.5f, "arc 1 control");
    ExpectNear(e[0].end, ccx + d, cy + d, 0.5f, "arc 1 end");
    ExpectNear(e[1].control, ccx + radius, cy + c, 0.5f, "arc 2 control");
    ExpectNear(e[1].end, ccx + radius, cy, 0.5f, "right");
    ExpectNear(e[3].control, ccx + c, cy - radius, 0.5f, "arc 4 control");
    ExpectNear(e[5].control, ccx - radius, cy - c, 0.5f, "arc 6 control");
    ExpectNear(e[7].control, ccx - c, cy + radius, 0.5f, "arc 8 control");
    for (const QSEdge& arc : e) EXPECT_EQ(arc.curved, 1);
    ExpectChained(e, "circle");
    EXPECT_TRUE(e[7].end == e[0].start);

    // Written with a fill, the fractional points still make one closed, filled path.
    kepShape shape;
    ASSERT_TRUE(pad.BuildShape(shape, std::make_unique<kepFillStyle>(1), nullptr, false));
    ASSERT_EQ(shape.PathCount(), 1);
    EXPECT_EQ(shape.firstPath->first->start, shape.firstPath->last->end);
}

TEST(Sketchpad, ClosingTheStroke) {
    struct Case {
        std::vector<POINT> pts;
        bool closed;
        size_t count;   // points afterwards
        POINT first;    // first (= last when closed) point afterwards
    };
    const std::vector<Case> cases = {
        // Ends 150 twips apart: the first point is appended.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {90, 120}}, true, 6, {0, 0}},
        // Exactly 200 apart still joins.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 200}}, true, 6, {0, 0}},
        // 255 apart, but the first and last segments cross near both ends: closed at the crossing.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {-50, 1000}, {-50, -250}}, true, 5, {-50, 0}},
        // Parallel first and last segments: no crossing, stays open.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {-2000, 1000}, {-1000, 1000}}, false, 5, {0, 0}},
        // Far apart, crossing far away.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {3000, 3000}, {3000, 5000}}, false, 5, {0, 0}},
        // Fewer than four points.
        {{{0, 0}, {1000, 0}, {10, 10}}, false, 3, {0, 0}},
        // Already closed.
        {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}, true, 4, {0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        QSVectorList2F s(cases[i].pts);
        EXPECT_EQ(s.CloseStroke(0.3f, 200), cases[i].closed) << i;
        EXPECT_EQ(s.IsClosed(), cases[i].closed) << i;
        EXPECT_EQ(s.points.size(), cases[i].count) << i;
        EXPECT_TRUE(s.points.front() == QSVector2F(float(cases[i].first.x), float(cases[i].first.y))) << i;
    }
    // The crossing case is then a rectangle.
    QSVectorList2F s(cases[2].pts);
    ASSERT_TRUE(s.CloseStroke(0.3f, 200));
    QSketchpad pad = Pencil();
    ASSERT_TRUE(pad.Recognize(s));
    EXPECT_EQ(pad.GetEdges().size(), 4u);
}

TEST(Sketchpad, IsClosedAndPointConversion) {
    EXPECT_FALSE(QSVectorList2F({{0, 0}, {10, 0}, {0, 0}}).IsClosed());
    EXPECT_TRUE(QSVectorList2F({{0, 0}, {10, 0}, {10, 10}, {0, 0}}).IsClosed());
    EXPECT_FALSE(QSVectorList2F({{0, 0}, {10, 0}, {10, 10}, {0, 1}}).IsClosed());
    // Repeats are skipped on the way in.
    const QSVectorList2F s({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 0}});
    EXPECT_EQ(s.points.size(), 4u);
    EXPECT_EQ(s.ToPoints(), (std::vector<POINT>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
}

TEST(Sketchpad, OpenStrokes) {
    QSketchpad pad = Pencil();
    // Three collinear points: one straight edge.
    ASSERT_TRUE(pad.Recognize(QSVectorList2F({{0, 0}, {500, 0}, {1000, 0}})));
    ASSERT_EQ(pad.GetEdges().size(), 1u);
    EXPECT_EQ(pad.GetEdges()[0].curved, 0);
    EXPECT_TRUE(pad.GetEdges()[0].start == QSVector2F(0, 0));
    EXPECT_TRUE(pad.GetEdges()[0].end == QSVector2F(1000, 0));

    // A gentle arc: curves from end to end.
    std::vector<POINT> arc;
    for (int k = 0; k <= 40; ++k) {
        const double a = k * M_PI / 40;
        arc.push_back({int32_t(std::lround(3000 - 3000 * std::cos(a))), int32_t(std::lround(-1500 * std::sin(a)))});
    }
    ASSERT_TRUE(pad.Recognize(QSVectorList2F(arc)));
    const QSEdgeList& e = pad.GetEdges();
    ExpectChained(e, "arc");
    EXPECT_TRUE(e.front().start == QSVector2F(0, 0));
    EXPECT_TRUE(e.back().end == QSVector2F(6000, 0));
    bool anyCurve = false;
    for (const QSEdge& edge : e) anyCurve |= edge.curved != 0;
    EXPECT_TRUE(anyCurve);
    // Every drawn point lies near the recognised edges (within t7 = 200 twips).
    for (const POINT& p : arc) {
        float best = 1e9f;
        for (const QSEdge& edge : e)
            for (int k = 0; k <= 64; ++k)
                best = std::min(best, QSVector2F::Distance(edge.PointAt(k / 64.0f), QSVector2F(float(p.x), float(p.y))));
        EXPECT_LT(best, 200) << p.x << "," << p.y;
    }

    // A single point: nothing.
    EXPECT_FALSE(pad.Recognize(QSVectorList2F({{5, 5}, {5, 5}, {5, 5}})));
    EXPECT_TRUE(pad.GetEdges().empty());
}

TEST(Sketchpad, FlatAndRepeatedStrokesGiveNoNaN) {
    const std::vector<std::vector<POINT>> strokes = {
        {{0, 0}, {1000, 0}, {2000, 0}, {1000, 0}, {0, 0}},              // flat and closed
        {{0, 0}, {0, 1000}, {0, 2000}, {0, 0}},                          // flat vertical, closed
        {{0, 0}, {100, 0}, {0, 0}, {100, 0}, {0, 0}},                    // back and forth
        {{0, 0}, {100, 0}, {0, 0}, {100, 0}},                            // open back and forth
        {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}},                        // one point
        {{0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 0}},                        // tiny
        {{0, 0}, {5000, 10}, {0, 20}, {5000, 30}, {0, 0}},               // zigzag closed
    };
    for (size_t i = 0; i < strokes.size(); ++i) {
        QSVectorList2F s(strokes[i]);
        s.CloseStroke(0.3f, 200);
        QSketchpad pad = Pencil();
        pad.Recognize(s);
        ExpectChained(pad.GetEdges(), "stroke " + std::to_string(i));
        for (const QSEdge& e : pad.GetEdges()) EXPECT_FALSE(e.IsDegenerate()) << i;
    }
    std::mt19937 rng(110);
    std::uniform_int_distribution<int32_t> coord(-3000, 3000), len(2, 40);
    for (int iter = 0; iter < 200; ++iter) {
        std::vector<POINT> pts(static_cast<size_t>(len(rng)));
        for (POINT& p : pts) p = {coord(rng) / (iter % 3 ? 1 : 300), coord(rng) / (iter % 5 ? 1 : 300)};
        QSVectorList2F s(pts);
        s.CloseStroke(0.3f, 200);
        QSketchpad pad = Pencil();
        pad.Recognize(s);
        ExpectChained(pad.GetEdges(), "random " + std::to_string(iter));
    }
}

TEST(Sketchpad, EstimateControl) {
    // Points on the parabola with control (500, 1000): the distance-ratio parameters put the
    // estimate near it, on the same side of the chord.
    std::vector<QSVector2F> run;
    for (int k = 0; k <= 8; ++k) {
        const float u = k / 8.0f;
        run.push_back({2 * u * (1 - u) * 500 + u * u * 1000, 2 * u * (1 - u) * 1000});
    }
    const QSVector2F c = QSVectorList2F::EstimateControl(run, 0, 8);
    EXPECT_NEAR(c.x, 500, 30);
    EXPECT_GT(c.y, 750);
    EXPECT_LT(c.y, 1100);
    // Every point between lies on an end: no weight, so the chord's midpoint (and no NaN).
    const std::vector<QSVector2F> ends = {{0, 0}, {1000, 10}, {0, 0}, {1000, 10}};
    const QSVector2F m = QSVectorList2F::EstimateControl(ends, 0, 3);
    EXPECT_TRUE(m == QSVector2F(500, 5));
}

TEST(QSEdge, Normalize) {
    struct Case {
        QSEdge edge;
        int32_t curved;
        QSVector2F control;
    };
    const std::vector<Case> cases = {
        {QSEdge({0, 0}, {100, 40}), 0, {50, 20}},                 // straight: chord midpoint
        {QSEdge({0, 0}, {30, 0.4f}, {100, 0}), 0, {50, 0}},       // within 0.5 of the chord
        {QSEdge({0, 0}, {30, 0.6f}, {100, 0}), 1, {30, 0.6f}},    // beyond
        {QSEdge({0, 0}, {130, 0}, {100, 0}), 1, {130, 0}},        // on the line but past the end
        {QSEdge({0, 0}, {0, 0}, {0, 0}), 0, {0, 0}},              // a point
        {QSEdge({0, 0}, {50, 50}, {0, 0}), 1, {50, 50}},          // a loop back to the start
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const QSEdge copy = cases[i].edge;
        EXPECT_EQ(copy.curved, cases[i].curved) << i;
        EXPECT_TRUE(copy.control == cases[i].control) << i;
        EXPECT_TRUE(Finite(copy)) << i;
    }
    // Copies normalise: a curve whose control was moved onto the chord by hand becomes straight.
    QSEdge e({0, 0}, {50, 30}, {100, 0});
    e.control = {20, 0};
    QSEdge assigned;
    assigned = e;
    EXPECT_EQ(assigned.curved, 0);
    EXPECT_TRUE(assigned.control == QSVector2F(50, 0));
}

TEST(QSEdge, GeometryHelpers) {
    const QSEdge curve({0, 0}, {100, 100}, {200, 0});
    ExpectNear(curve.PointAt(0.5f), 100, 50, 1e-4f, "midpoint");
    EXPECT_EQ(curve.NearestParameter({0, 0}), 0);
    EXPECT_EQ(curve.NearestParameter({200, 0}), 1);
    EXPECT_NEAR(curve.NearestParameter({100, 50}), 0.5f, 1e-6f);
    const QSEdge line({0, 0}, {100, 0});
    EXPECT_NEAR(line.NearestParameter({150, 30}), 1.5f, 1e-6f);  // unclamped
    // Segment area of a parabola: 2/3 of the triangle (start, control, end) = 2/3 * 10000.
    EXPECT_NEAR(curve.SegmentArea(0.5f), 20000.0f / 3, 20000.0f / 3 * 0.01f);
    EXPECT_NEAR(line.SegmentArea(0.5f), 1e-07f, 1e-9f);
    QSEdge a, b;
    ASSERT_TRUE(curve.Split(0.5f, a, b));
    ExpectNear(a.end, 100, 50, 1e-4f, "split");
    EXPECT_FALSE(line.Split(0.5f, a, b));
    // Far from the origin the subdivision still ends.
    const QSEdge far({3.0e7f, 3.0e7f}, {3.0e7f + 4000, 3.0e7f + 9000}, {3.0e7f + 8000, 3.0e7f});
    EXPECT_TRUE(std::isfinite(far.SegmentArea(0.5f)));
    EXPECT_FLOAT_EQ(QSVector2F::Cosine({0, 0}, {1, 0}), 1);
    ExpectNear(QSVector2F(3, 4).ProjectOnto({1, 0}), 3, 0, 0, "projection");
}

TEST(Sketchpad, BuildShapeWritesStylesAndTheClosingEdge) {
    const QSEdgeList edges = {QSEdge({0, 0}, {1000, 0}), QSEdge({1000, 0}, {1000, 1000})};
    {
        const QSketchpad pad(0.3f, 200, 0.15f, 0.1f, 80, 0.99f, 0.2f, 200, edges);
        kepShape shape;
        ASSERT_TRUE(pad.BuildShape(shape, std::make_unique<kepFillStyle>(1), std::make_unique<kepLineStyle>(20, kepColor{}), false));
        EXPECT_EQ(shape.FillStyles().size(), 1u);
        EXPECT_EQ(shape.LineStyles().size(), 1u);
        EXPECT_EQ(shape.EdgeCount(), 3);  // the fill closes the path back to the start
        EXPECT_DOUBLE_EQ(std::fabs(oracle::FilledArea(shape)), 500000.0);
        auto it = shape.EnumRecords();
        ASSERT_FALSE(it.AtEnd());
        const kepShapeRecord head = *it.Next();
        EXPECT_TRUE(head.IsStyleChange());
        EXPECT_EQ(head.flags & (kStyleFill0 | kStyleLine), kStyleFill0 | kStyleLine);
        EXPECT_EQ(head.fill0, 1);
        EXPECT_EQ(head.line, 1);
    }
    {
        const QSketchpad pad(0.3f, 200, 0.15f, 0.1f, 80, 0.99f, 0.2f, 200, edges);
        kepShape shape;
        ASSERT_TRUE(pad.BuildShape(shape, nullptr, std::make_unique<kepLineStyle>(20, kepColor{}), false));
        EXPECT_EQ(shape.EdgeCount(), 2);  // a stroke only: no closing edge
        EXPECT_TRUE(shape.FillStyles().empty());
    }
    {
        const QSketchpad pad(0.3f, 200, 0.15f, 0.1f, 80, 0.99f, 0.2f, 200, {});
        kepShape shape;
        EXPECT_FALSE(pad.BuildShape(shape, nullptr, nullptr, false));
    }
}

TEST(Sketchpad, BuildShapeKeepsFarPointsWithinTheRecordRange) {
    // Points far apart on both sides of the origin: every edge's delta still fits a record.
    const QSEdgeList edges = {QSEdge({-3e9f, 0}, {3e9f, 0}), QSEdge({3e9f, 0}, {0, 3e9f}, {-3e9f, -3e9f})};
    const QSketchpad pad(0.3f, 200, 0.15f, 0.1f, 80, 0.99f, 0.2f, 200, edges);
    kepShape shape;
    ASSERT_TRUE(pad.BuildShape(shape, std::make_unique<kepFillStyle>(1), nullptr, false));
    const std::vector<testshape::Segment> segments = testshape::Segments(shape.GetRecords());
    ASSERT_FALSE(segments.empty());
    for (const testshape::Segment& s : segments) {
        for (int64_t v : {std::get<1>(s), std::get<2>(s), std::get<3>(s), std::get<4>(s), std::get<5>(s), std::get<6>(s)})
            EXPECT_LE(std::llabs(v), int64_t{INT32_MAX});
    }
    // The fill's closing edge is back at the clamped start.
    EXPECT_EQ(std::get<5>(segments.back()), -1000000000);
    EXPECT_EQ(std::get<6>(segments.back()), 0);
}

}  // namespace
