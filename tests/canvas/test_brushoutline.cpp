/*
 * Checks the brush outline engine from its parts up to whole strokes. Tip polygons and single
 * track steps are compared with hand-computed coordinates. Fitted, joined and emitted pieces are
 * then checked at their ends, and whole strokes are turned into records and closed loops. The last
 * test rebuilds the swept area independently from tip placements and convex hulls, and compares it
 * with the planarized shape. Coordinates are integer twips, 20 to the pixel, on a y-down canvas,
 * so a positive shoelace sum means clockwise on screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "canvas/brushoutline.h"
#include "geometry/shape.h"
#include "tests/geometry/planar_oracle.h"

#ifdef PLINDORIA_HAVE_CLIPPER
#include <clipper.hpp>
#endif

namespace {

// Shoelace sum over the closed polygon, with the modulo supplying the edge from the last vertex
// back to the first. It stays doubled so that the result is an exact integer; an empty polygon
// gives 0.
int64_t TwiceSignedArea(const std::vector<POINT>& poly) {
    int64_t s = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const POINT& a = poly[i];
        const POINT& b = poly[(i + 1) % poly.size()];
        // Widening before the product matters: a tip of size 5000 reaches 50000 twips from the
        // centre, and 50000 * 50000 no longer fits in 32 bits.
        s += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    return s;
}

// Clockwise on the y-down canvas (positive shoelace) and convex.
bool IsClockwiseConvex(const std::vector<POINT>& poly) {
    // This also rejects empty polygons and those collapsed onto a line, so the loop below never
    // sees a zero-area shape.
    if (TwiceSignedArea(poly) <= 0) return false;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const POINT& a = poly[i];
        const POINT& b = poly[(i + 1) % n];
        const POINT& c = poly[(i + 2) % n];
        // Cross product of two successive edges. The differences are taken in the coordinate type
        // and only the product is 64-bit, so neighbouring vertices must not lie further apart than
        // that type can hold.
        const int64_t cross = int64_t(b.x - a.x) * (c.y - b.y) - int64_t(b.y - a.y) * (c.x - b.x);
        // Zero is accepted, so collinear vertices and repeated points pass; only a turn to the
        // left fails.
        if (cross < 0) return false;
    }
    return true;
}

std::vector<POINT> TipOf(int32_t size, int32_t style) {
    TBrushTip tip;
    tip.size = size;
    tip.style = style;
    return MakeBrushTipPolygon(tip);
}

// The pen positions a record list visits, one list per path.
std::vector<std::vector<POINT>> PenPaths(const std::vector<kepShapeRecord>& records) {
    // Replays the records as a renderer would: a style change gives an absolute position and
    // starts a new path, while edges move relative to the pen. The first record must be a style
    // change, because an edge appends to the path opened last.
    std::vector<std::vector<POINT>> out;
    POINT pen{};
    for (const kepShapeRecord& r : records) {
        if (r.IsStyleChange()) {
            pen = {r.x, r.y};
            out.push_back({pen});
        } else if (r.kind == kShapeRecordStraightEdge) {
            pen = {pen.x + r.dx, pen.y + r.dy};
            out.back().push_back(pen);
        } else {
            // A quadratic edge stores its control point relative to the pen and its anchor
            // relative to that control point, so the end of the curve is the sum of both deltas.
            pen = {pen.x + r.dx + r.ax, pen.y + r.dy + r.ay};
            out.back().push_back(pen);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tips

TEST(BrushTip, PolygonTable) {
    struct Case {
        int32_t size, style;
        std::vector<POINT> expected;  // empty: only the count is checked
        size_t count;
    };
    const std::vector<Case> cases = {
        // The default round tip: ten vertices from angle 0, clockwise on screen.
        {24, 0, {}, 10},
        // Squares and bars: corners x 20 in table order; q is at least 2 px.
        {10, 3, {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}, 4},
        {10, 4, {{-100, -40}, {100, -40}, {100, 40}, {-100, 40}}, 4},
        {20, 5, {{-100, -200}, {100, -200}, {100, 200}, {-100, 200}}, 4},
        {10, 6, {{60, -100}, {100, -100}, {-60, 100}, {-100, 100}}, 4},
        // r below 2: four vertices.
        {4, 0, {{40, 0}, {0, 20}, {-20, 0}, {0, -20}}, 4},
        {5, 0, {{40, 0}, {0, 20}, {-20, 0}, {0, -20}}, 4},
        // A 2-px ellipse truncates onto a line: its rectangle stands in. Sizes 0 and 1 act as 2.
        {2, 0, {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 4},
        {1, 0, {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 4},
        {0, 0, {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 4},
        {-7, 3, {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 4},
        // Styles outside 0 ... 6 are the round tip.
        {24, -1, {}, 10},
        {24, 7, {}, 10},
        // Huge tips are capped at 100 vertices.
        {5000, 0, {}, 100},
        {INT32_MAX, 0, {}, 100},
    };
    for (const Case& c : cases) {
        // The label is attached to each check, since one loop runs the whole table and a bare
        // failure would not tell which row broke.
        const std::string label = "size " + std::to_string(c.size) + " style " + std::to_string(c.style);
        const std::vector<POINT> poly = TipOf(c.size, c.style);
        EXPECT_EQ(poly.size(), c.count) << label;
        if (!c.expected.empty()) {
            EXPECT_EQ(poly, c.expected) << label;
        }
        EXPECT_TRUE(IsClockwiseConvex(poly)) << label;
    }
    const std::vector<POINT> round = TipOf(24, 0);
    ASSERT_EQ(round.size(), 10u);
    EXPECT_EQ(round[0], (POINT{240, 0}));
    EXPECT_EQ(round[1], (POINT{180, 140}));  // trunc(12 cos 36 deg), trunc(12 sin 36 deg)
    // At 72 degrees 12 cos is 3.7 and 12 sin is 11.4. They truncate to 3 and 11 whole pixels,
    // which times 20 gives 60 and 220; truncating after scaling to twips would give 74 and 228.
    EXPECT_EQ(round[2], (POINT{60, 220}));
    // An unknown style has to yield the very same vertices as the round tip, not just the same
    // number of them.
    EXPECT_EQ(TipOf(24, 7), round);
}

TEST(BrushTip, EveryStyleAndSizeIsAConvexTipWithAreaAroundTheCentre) {
    // Runs one style past either end of the valid range 0 to 6, so the fallback to the round tip
    // is held to the same rules.
    for (int32_t style = -1; style <= 7; ++style) {
        for (int32_t size : {0, 1, 2, 3, 5, 11, 12, 13, 24, 99, 2000, 5000, 100000}) {
            const std::vector<POINT> poly = TipOf(size, style);
            const std::string label = "size " + std::to_string(size) + " style " + std::to_string(style);
            ASSERT_GE(poly.size(), 4u) << label;
            ASSERT_LE(poly.size(), 100u) << label;
            EXPECT_TRUE(IsClockwiseConvex(poly)) << label;
            // The centre must be covered, or a stroke would not paint the line it was drawn along.
            // The fractional probe cannot fall on a vertex, as those have integer coordinates.
            EXPECT_TRUE(oracle::InsidePolygon(poly, 0.25, 0.25)) << label;
        }
    }
    // Only the style is set here, so the rectangle comes from the default size. It is half as wide
    // as it is high, 12 by 24, and centred on the origin.
    TBrushTip tip;
    tip.style = 2;
    const RECT r = tip.GetRect();
    EXPECT_EQ(r.left, -6);
    EXPECT_EQ(r.top, -12);
    EXPECT_EQ(r.right, 6);
    EXPECT_EQ(r.bottom, 12);
}

// ---------------------------------------------------------------------------------------------
// Engine steps

TEST(BrushOutline, SmoothingNumbers) {
    struct Case {
        int32_t percent;
        double tolerance;
        int32_t spacing;
    };
    // The rows fit a tolerance of (0.9 * percent) squared and a spacing of 1.5 * percent, with
    // percent clamped to 0 through 100. For 50 that is 45 * 45 = 2025 and 75.
    for (const Case& c : std::vector<Case>{{50, 2025, 75}, {0, 0, 0}, {100, 8100, 150}, {-40, 0, 0}, {INT32_MAX, 8100, 150}}) {
        CBrushOutline e;
        e.SetSmoothing(c.percent);
        EXPECT_DOUBLE_EQ(e.GetSmoothTolerance(), c.tolerance) << c.percent;
        EXPECT_EQ(e.GetSpacing(), c.spacing) << c.percent;
    }
    // A new engine starts at 50 percent smoothing and without a tip, so a tip has to be set before
    // a build can give an outline.
    CBrushOutline fresh;
    EXPECT_EQ(fresh.GetSmoothing(), 50);
    EXPECT_EQ(fresh.GetTipCount(), 0);
}

TEST(BrushOutline, SettersIgnoreShortTracksAndNegativeCounts) {
    CBrushOutline e;
    const std::vector<POINT> tip = TipOf(10, 3);
    e.SetTipPolygon(tip.data(), 4);
    // A negative count leaves the earlier tip in place. That differs from a count of 0, which
    // clears the tip and makes the next build come out empty.
    e.SetTipPolygon(tip.data(), -1);
    EXPECT_EQ(e.GetTipCount(), 4);
    std::vector<POINT> many(150, POINT{1, 1});
    // Tips longer than 100 vertices are cut to the first 100 allowed by the engine, the same limit
    // the tip polygons are held to.
    e.SetTipPolygon(many.data(), 150);
    EXPECT_EQ(e.GetTipCount(), 100);
    e.SetTrack({{0, 0}, {10, 0}});
    // One point has no direction to sweep along, so the call is ignored and the earlier two-point
    // track survives.
    e.SetTrack({{5, 5}});
    EXPECT_EQ(e.GetTrack().size(), 2u);
}

TEST(BrushOutline, SimplifyKeepsCornersAndFarPoints) {
    struct Case {
        std::vector<POINT> in, out;
    };
    // In the second case (100, 40) is kept because 40 * 40 = 1600 exceeds 1200. The next point,
    // (200, 0), is then measured against the chord from (100, 40) to (300, 0); it lies about 19.6
    // twips off, 385 squared, and is dropped.
    const std::vector<Case> cases = {
        // Within 1200 square twips of the chord: only the ends stay.
        {{{0, 0}, {100, 20}, {200, -20}, {300, 0}}, {{0, 0}, {300, 0}}},
        // 40 twips off (1600): kept.
        {{{0, 0}, {100, 40}, {200, 0}, {300, 0}}, {{0, 0}, {100, 40}, {300, 0}}},
        // Repeats dropped; a right angle is a corner even on a small detour.
        {{{0, 0}, {0, 0}, {500, 0}, {500, 0}, {500, 10}}, {{0, 0}, {500, 0}, {500, 10}}},
        // Two distinct points stay as they are.
        {{{7, 7}, {7, 7}, {9, 9}}, {{7, 7}, {9, 9}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        CBrushOutline e;
        e.SetTrack(cases[i].in);
        // Works in place on the stored track, so the result is read back through GetTrack.
        e.SimplifyTrack();
        EXPECT_EQ(e.GetTrack(), cases[i].out) << "case " << i;
    }
}

TEST(BrushOutline, ResampleKeepsPointsAtTheSpacing) {
    const std::vector<POINT> track = {{0, 0}, {30, 0}, {60, 0}, {90, 0}, {120, 0}, {150, 0}, {180, 0}};
    CBrushOutline e;
    e.SetTrack(track);
    // At the default 50 percent the spacing is 75. From (0, 0) the points at 30 and 60 are too
    // close and 90 is kept; from there 120 and 150 are too close and 180 is kept.
    e.ResampleTrack();
    EXPECT_EQ(e.GetTrack(), (std::vector<POINT>{{0, 0}, {90, 0}, {180, 0}}));
    CBrushOutline zero;
    // Zero smoothing gives zero spacing, so no point counts as too close and the track comes back
    // unchanged.
    zero.SetSmoothing(0);
    zero.SetTrack(track);
    zero.ResampleTrack();
    EXPECT_EQ(zero.GetTrack(), track);
    // A short out-and-back stroke does not end on a second copy of its start.
    CBrushOutline back;
    // Here (40, 0) lies within the spacing of 75. Dropping it would leave two equal points and no
    // segment to sweep, so it has to stay.
    back.SetTrack({{0, 0}, {40, 0}, {0, 0}});
    back.ResampleTrack();
    EXPECT_EQ(back.GetTrack(), (std::vector<POINT>{{0, 0}, {40, 0}, {0, 0}}));
}

TEST(BrushOutline, SupportVerticesAndTies) {
    CBrushOutline e;
    const std::vector<POINT> sq = TipOf(10, 3);  // (-100,-100) (100,-100) (100,100) (-100,100)
    e.SetTipPolygon(sq.data(), 4);
    // With y pointing down, the left of an eastward stroke is the top of the screen, and the left
    // of a southward stroke is its east side.
    const POINT o{0, 0}, east{1000, 0}, south{0, 1000}, se{1000, 1000};
    // East: the top corners tie on the left (lowest index, unless the previous one is among
    // them); the bottom corners tie on the right (highest index).
    EXPECT_EQ(e.FindLeftSupport(-1, o, east), 0);
    // Vertex 1 was the previous support and is still among the tied ones, so it is kept over the
    // lower index 0.
    EXPECT_EQ(e.FindLeftSupport(1, o, east), 1);
    EXPECT_EQ(e.FindRightSupport(-1, o, east), 3);
    // On the right the highest index wins even though the previous vertex, 2, is also tied.
    EXPECT_EQ(e.FindRightSupport(2, o, east), 3);
    // Going south, vertices 1 and 2 tie on the east side and 0 and 3 on the west, which gives the
    // lowest index 1 and the highest index 3.
    EXPECT_EQ(e.FindLeftSupport(-1, o, south), 1);
    EXPECT_EQ(e.FindRightSupport(-1, o, south), 3);
    // A diagonal stroke has a single extreme corner on each side, so no tie rule is involved.
    EXPECT_EQ(e.FindLeftSupport(-1, o, se), 1);
    EXPECT_EQ(e.FindRightSupport(-1, o, se), 3);
    // A zero-length segment still gets a support.
    EXPECT_GE(e.FindLeftSupport(-1, o, o), 0);
    EXPECT_GE(e.FindRightSupport(-1, o, o), 0);
}

TEST(BrushOutline, StraightSquareStrokeIsOneLoopInOrder) {
    CBrushOutline e;
    const std::vector<POINT> sq = TipOf(10, 3);
    e.SetTipPolygon(sq.data(), 4);
    e.SetTrack({{0, 0}, {1000, 0}});
    const OutlinePieceList& out = e.Build();
    ASSERT_EQ(out.size(), 4u);
    // Left side, end cap, right side (backwards), start cap.
    std::vector<int32_t> kinds;
    for (const OutlinePiece& p : out) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{kOutlineSideRun, kOutlineJoint, kOutlineSideRun, kOutlineJoint}));
    // Collects a joint or side run, where PointCount counts plain points, so that whole pieces can
    // be compared at once.
    auto points = [](const OutlinePiece& p) {
        std::vector<POINT> v;
        for (int32_t i = 0; i < p.PointCount(); ++i) v.push_back(p.PointAt(i));
        return v;
    };
    // The left side is the path of tip vertex 0 at (-100, -100), shifted along the track from (0,
    // 0) to (1000, 0).
    EXPECT_EQ(points(out[0]), (std::vector<POINT>{{-100, -100}, {900, -100}}));
    // The end cap goes from left support 0 through 1 and 2 to right support 3, all placed at the
    // track's end. It repeats the last point of the run before it and the first point of the run
    // after it.
    EXPECT_EQ(points(out[1]), (std::vector<POINT>{{900, -100}, {1100, -100}, {1100, 100}, {900, 100}}));
    EXPECT_EQ(points(out[2]), (std::vector<POINT>{{900, 100}, {-100, 100}}));
    EXPECT_EQ(points(out[3]), (std::vector<POINT>{{-100, 100}, {-100, -100}}));
    // A second build without a tip gives no outline, not the last one again.
    e.SetTipPolygon(nullptr, 0);
    EXPECT_TRUE(e.Build().empty());

    std::vector<kepShapeRecord> records;
    // Coordinates are truncated toward zero: 0.7 and -0.4 become 0 and 1000.9 becomes 1000, which
    // gives the same track as above. Rounding to nearest would start the outline at x = -99, and
    // flooring would tilt the line by one twip.
    const double track[] = {0.7, 0.2, 1000.9, -0.4};
    TBrushTip tip;
    tip.size = 10;
    tip.style = 3;
    BrushStrokeToOutline(track, 2, tip, 50, records);
    // One style change and six edges: one for each side, three for the end cap and one for the
    // start cap. The points shared by neighbouring pieces add no edges of their own.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_TRUE(records[0].IsStyleChange());
    EXPECT_EQ(records[0].flags, 0x10001u);
    EXPECT_EQ(records[0].fill0, 0);
    EXPECT_EQ(records[0].fill1, 1);
    EXPECT_EQ(records[0].line, 0);
    EXPECT_EQ((POINT{records[0].x, records[0].y}), (POINT{-100, -100}));
    // The deltas sum to zero on both axes, so the pen ends exactly where the path began.
    const std::vector<std::pair<int32_t, int32_t>> deltas = {{1000, 0}, {200, 0}, {0, 200}, {-200, 0}, {-1000, 0}, {0, -200}};
    for (size_t i = 0; i < deltas.size(); ++i) {
        EXPECT_EQ(records[i + 1].kind, kShapeRecordStraightEdge);
        EXPECT_EQ(records[i + 1].dx, deltas[i].first) << i;
        EXPECT_EQ(records[i + 1].dy, deltas[i].second) << i;
    }
    kepShape shape;
    // The overlay steps run in this order: the raw records are loaded, split where edges meet or
    // cross, and then freed of edges with fill on both sides, so the area is that of the union.
    shape.SetRecords(records, false);
    shape.Planarize();
    shape.RemoveInnerEdges();
    // The stroke covers the track length plus half a tip at either end, 1000 + 200, by the tip
    // height of 200.
    EXPECT_DOUBLE_EQ(oracle::FilledArea(shape), 1200.0 * 200.0);
}

TEST(BrushOutline, TurnWalksTheOutsideAndConnectsTheInside) {
    CBrushOutline e;
    const std::vector<POINT> tip = TipOf(24, 0);
    e.SetTipPolygon(tip.data(), static_cast<int32_t>(tip.size()));
    // East, then almost straight back, bending right (down) on the y-down canvas.
    e.SetTrack({{0, 0}, {1000, 0}, {0, 50}});
    const OutlinePieceList& out = e.Build();
    // Left: run, joint, run, end cap; right (reversed): run, joint, run, start cap.
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[1].kind, kOutlineJoint);
    EXPECT_GT(out[1].PointCount(), 2);  // the outside of the turn walks around the tip
    EXPECT_EQ(out[5].kind, kOutlineJoint);
    EXPECT_EQ(out[5].PointCount(), 2);  // the inside is a straight connector
    // The pieces form a ring: each must end on the exact point where the next begins, and the last
    // must meet the first.
    for (size_t i = 0; i < out.size(); ++i) {
        const OutlinePiece& next = out[(i + 1) % out.size()];
        EXPECT_EQ(out[i].PointAt(out[i].PointCount() - 1), next.PointAt(0)) << "piece " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Curve fitting and emission

OutlinePiece Piece(int32_t kind, const std::vector<POINT>& pts) {
    OutlinePiece p;
    p.kind = kind;
    // For joints and side runs the count is the number of points. For cubic runs it is the number
    // of curves, so a caller building one has to overwrite it.
    p.points.count = static_cast<int32_t>(pts.size());
    for (const POINT& q : pts) {
        p.points.points.push_back(q.x);
        p.points.points.push_back(q.y);
    }
    return p;
}

TEST(BrushOutline, FitPathTurnsTwoPointRunsIntoJoints) {
    OutlinePieceList pieces;
    pieces.push_back(Piece(kOutlineSideRun, {{0, 0}, {500, 100}}));
    // The tolerance 2025 is the one that 50 percent smoothing gives. The last argument says
    // whether joints are to be fitted as well.
    CBrushOutline::FitPath(pieces, 2025, false);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].kind, kOutlineJoint);
    EXPECT_EQ(pieces[0].PointAt(0), (POINT{0, 0}));
    EXPECT_EQ(pieces[0].PointAt(1), (POINT{500, 100}));
}

TEST(BrushOutline, FitPathSplitsAtSharpCornersAndKeepsJoints) {
    OutlinePieceList pieces;
    // A gentle arc, a sharp corner at (1000, 0), then straight up.
    std::vector<POINT> run;
    for (int i = 0; i <= 10; ++i) run.push_back({i * 100, -int32_t(std::lround(400 * std::sin(i * 0.314159)))});
    // Pins the corner exactly, whatever the sine rounds to, because the checks below compare the
    // split point for equality.
    run.back() = {1000, 0};
    // Starts at 1 so that the corner is not entered twice.
    for (int i = 1; i <= 5; ++i) run.push_back({1000, -i * 150});
    pieces.push_back(Piece(kOutlineSideRun, run));
    pieces.push_back(Piece(kOutlineJoint, {{1000, -750}, {1050, -760}, {1100, -750}}));
    CBrushOutline::FitPath(pieces, 2025, false);
    // The side run has become two fitted pieces, one on either side of the corner, and the joint
    // has moved from index 1 to 2.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].kind, kOutlineCubicRun);
    EXPECT_EQ(pieces[1].kind, kOutlineCubicRun);
    EXPECT_EQ(pieces[2].kind, kOutlineJoint);  // joints stay unless asked
    EXPECT_EQ(pieces[0].PointAt(0), (POINT{0, 0}));
    // A run of n cubics holds 3n + 1 points, since neighbouring curves share an anchor, so index
    // 3n is its last point.
    EXPECT_EQ(pieces[0].PointAt(3 * pieces[0].points.count), (POINT{1000, 0}));
    EXPECT_EQ(pieces[1].PointAt(0), (POINT{1000, 0}));
    EXPECT_EQ(pieces[1].PointAt(3 * pieces[1].points.count), (POINT{1000, -750}));

    // Runs again on the fitted list, this time with joints included; the two cubic runs have to
    // come through as they are.
    CBrushOutline::FitPath(pieces, 2025, true);
    EXPECT_EQ(pieces[2].kind, kOutlineCubicRun);

    // Emitted, the path runs from the first point to the last through quadratic edges.
    pieces[2].SetPoint(0, {1000, -751});
    CBrushOutline::ConnectPieces(pieces, false);
    EXPECT_EQ(pieces[1].PointAt(3 * pieces[1].points.count), (POINT{1000, -751}));
    std::vector<kepShapeRecord> records;
    CBrushOutline::EmitCurves(pieces, records);
    ASSERT_GT(records.size(), 3u);
    EXPECT_EQ(records[0].flags, 0x10001u);
    for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].kind, kShapeRecordCurvedEdge) << i;
    const auto paths = PenPaths(records);
    // A single path proves that no style change was put between pieces.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].front(), (POINT{0, 0}));
    EXPECT_EQ(paths[0].back(), (POINT{1100, -750}));
}

TEST(BrushOutline, ConnectPiecesClosesTheLoopWhenAsked) {
    OutlinePieceList pieces;
    pieces.push_back(Piece(kOutlineJoint, {{0, 0}, {100, 0}}));
    pieces.push_back(Piece(kOutlineJoint, {{101, 1}, {100, 100}}));
    pieces.push_back(Piece(kOutlineJoint, {{100, 100}, {2, 3}}));
    // Each gap is closed by moving the end of the earlier piece: (100, 0) becomes (101, 1).
    // Without closing, the end of the last piece is left alone.
    CBrushOutline::ConnectPieces(pieces, false);
    EXPECT_EQ(pieces[0].PointAt(1), (POINT{101, 1}));
    EXPECT_EQ(pieces[2].PointAt(1), (POINT{2, 3}));
    CBrushOutline::ConnectPieces(pieces, true);
    EXPECT_EQ(pieces[2].PointAt(1), (POINT{0, 0}));
}

TEST(BrushOutline, EmitCubicRuns) {
    struct Case {
        std::vector<POINT> cubic;
        size_t curves;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {300, 0}, {600, 0}, {900, 0}}, 1},             // controls on the chord: one quadratic
        {{{0, 0}, {0, 3000}, {3000, 3000}, {3000, 0}}, 0},       // 0: nested halves (more than one)
        {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0},                   // a point: nothing at all
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        OutlinePieceList pieces;
        OutlinePiece p = Piece(kOutlineCubicRun, cases[i].cubic);
        // The helper stored 4, the number of points, but for a cubic run this field counts curves,
        // and four points make one curve.
        p.points.count = 1;
        pieces.push_back(p);
        std::vector<kepShapeRecord> records;
        CBrushOutline::EmitCurves(pieces, records);
        if (i == 2) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_FALSE(records.empty()) << i;
        if (cases[i].curves) {
            // The extra record is the style change that opens the path.
            EXPECT_EQ(records.size(), cases[i].curves + 1) << i;
        } else {
            // More than three records means at least three quadratics, so the deep bulge was
            // halved more than once.
            EXPECT_GT(records.size(), 3u) << i;
        }
        const auto paths = PenPaths(records);
        // However often a cubic is split, the pen has to land on its exact end, or rounding errors
        // would pile up from curve to curve.
        EXPECT_EQ(paths[0].back(), cases[i].cubic.back()) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Degenerate input ends cleanly

TEST(BrushStrokeToOutline, DegenerateInputEndsCleanly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> xy;
        bool records;
    };
    // No outline is expected when the input has fewer than two distinct points after truncation,
    // or when it is not a number. The value 1e300 is far outside the integer range, yet it still
    // has to give a closed outline.
    const std::vector<Case> cases = {
        {{}, false},
        {{100, 100}, false},
        {{100, 100, 100.5, 100.9, 100, 100}, false},  // collapses to one point
        {{nan, 0, 0, nan}, false},
        {{0, 0, 1e300, -1e300, 0, 0}, true},
        {{0, 0, 40, 0, 0, 0}, true},  // out and back within the spacing
        {{0, 0, 1, 0}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int32_t size : {0, 1, 24, 5000}) {
            for (int32_t style : {-1, 0, 3, 6, 7}) {
                std::vector<kepShapeRecord> records;
                TBrushTip tip;
                tip.size = size;
                tip.style = style;
                // The count is in points, so the flat list of x and y values is halved.
                BrushStrokeToOutline(cases[i].xy.data(), static_cast<int32_t>(cases[i].xy.size() / 2), tip, 50, records);
                EXPECT_EQ(!records.empty(), cases[i].records) << i << " size " << size << " style " << style;
                // Without records there is no path to look at, and front() on an empty list would
                // be undefined.
                if (records.empty()) continue;
                const auto paths = PenPaths(records);
                ASSERT_EQ(paths.size(), 1u);
                // The edges are relative, so an exact return to the start shows that all deltas
                // cancel, even for the huge coordinates.
                EXPECT_EQ(paths[0].front(), paths[0].back());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The swept area against an oracle: the union of the tip at every vertex of the swept track and
// the convex hulls of the tips at consecutive vertices.

std::vector<POINT> Hull(std::vector<POINT> pts) {
    // Monotone chain: the points are sorted by x and then y, and two chains are built from
    // opposite ends. The hull comes out with a positive shoelace sum, the same orientation as the
    // tips.
    std::sort(pts.begin(), pts.end(), [](const POINT& a, const POINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // Duplicates are common because neighbouring placements can share corners; they would also
    // distort the size check below.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    auto cross = [](const POINT& o, const POINT& a, const POINT& b) {
        return int64_t(a.x - o.x) * (b.y - o.y) - int64_t(a.y - o.y) * (b.x - o.x);
    };
    // The two chains together can briefly hold more entries than there are points, so the buffer
    // has twice the room.
    std::vector<POINT> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    // The second chain starts at the next to last point, as the last one already ended the first
    // chain. The bound t keeps the popping from eating into that chain.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    // The second chain ends on the starting point again, so this last entry is cut off.
    h.resize(k - 1);
    return h;
}

// Signed distance of p into a convex polygon of either orientation (negative outside).
double DepthInside(const std::vector<POINT>& poly, double px, double py) {
    // Flips the sign for the opposite orientation, so inside is positive either way.
    const double sign = TwiceSignedArea(poly) >= 0 ? 1 : -1;
    double depth = INFINITY;
    for (size_t i = 0; i < poly.size(); ++i) {
        const POINT& a = poly[i];
        const POINT& b = poly[(i + 1) % poly.size()];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        const double len = std::hypot(ex, ey);
        // A repeated vertex has no direction, and dividing by its length would produce NaN.
        if (len == 0) continue;
        // The smallest distance to any edge line decides. Beyond a corner this understates the
        // true distance, which only makes the probe test below skip a few more points.
        depth = std::min(depth, sign * (ex * (py - a.y) - ey * (px - a.x)) / len);
    }
    return depth;
}

TEST(BrushStrokeToOutline, SweptAreaMatchesTheUnionOfTipPlacements) {
    // The fixed seed makes a failing case repeatable with the same standard library; the
    // distributions may draw other numbers with another one.
    std::mt19937 rng(35);
    for (int32_t style = 0; style <= 6; ++style) {
        for (int iter = 0; iter < 3; ++iter) {
            std::uniform_int_distribution<int32_t> sizeDist(6, 60), countDist(2, 25), stepDist(-900, 900);
            const int32_t size = sizeDist(rng);
            // The three rounds use 0, 50 and 100 percent.
            const int32_t smoothing = (iter * 50) % 150;
            std::vector<POINT> raw{{0, 0}};
            const int32_t n = countDist(rng);
            for (int32_t k = 1; k < n; ++k) raw.push_back({raw.back().x + stepDist(rng), raw.back().y + stepDist(rng)});
            const std::string label = "style " + std::to_string(style) + " size " + std::to_string(size) +
                                      " smoothing " + std::to_string(smoothing) + " points " + std::to_string(n);

            TBrushTip tip;
            tip.size = size;
            tip.style = style;
            const std::vector<POINT> poly = MakeBrushTipPolygon(tip);
            CBrushOutline engine;
            engine.SetTipPolygon(poly.data(), static_cast<int32_t>(poly.size()));
            engine.SetSmoothing(smoothing);
            engine.SetTrack(raw);
            std::vector<kepShapeRecord> records;
            CBrushOutline::EmitCurves(engine.Build(), records);
            // Has to be read after the build, which simplifies and resamples the track. The oracle
            // sweeps this final track, so the test measures the outline and not the loss of detail
            // in the drawn points.
            const std::vector<POINT> track = engine.GetTrack();
            ASSERT_GE(track.size(), 2u) << label;

            // The same records through the public entry point.
            std::vector<double> xy;
            // The raw points are whole numbers, so the truncation in the entry point leaves them
            // unchanged and both routes start from the same track.
            for (const POINT& p : raw) xy.insert(xy.end(), {double(p.x), double(p.y)});
            std::vector<kepShapeRecord> viaEntry;
            BrushStrokeToOutline(xy.data(), n, tip, smoothing, viaEntry);
            ASSERT_EQ(viaEntry.size(), records.size()) << label;

            kepShape shape;
            shape.SetRecords(records, false);
            shape.Planarize();
            shape.RemoveInnerEdges();
            const double area = oracle::FilledArea(shape);

            std::vector<std::vector<POINT>> parts;
            auto placed = [&](const POINT& c) {
                std::vector<POINT> v;
                for (const POINT& q : poly) v.push_back({q.x + c.x, q.y + c.y});
                return v;
            };
            for (size_t k = 0; k < track.size(); ++k) {
                parts.push_back(placed(track[k]));
                if (k + 1 < track.size()) {
                    std::vector<POINT> both = placed(track[k]);
                    const std::vector<POINT> next = placed(track[k + 1]);
                    both.insert(both.end(), next.begin(), next.end());
                    // A convex tip moved along a straight segment covers exactly the convex hull
                    // of its two end placements, which makes the union of these parts the expected
                    // area.
                    parts.push_back(Hull(both));
                }
            }
            // Roughly the length of the outline: both sides of the track plus once around the tip.
            // It gives the area check an allowance of one twip along the whole boundary.
            double perimeter = 0;
            for (size_t k = 0; k + 1 < track.size(); ++k)
                perimeter += 2 * std::hypot(double(track[k + 1].x) - track[k].x, double(track[k + 1].y) - track[k].y);
            for (size_t k = 0; k < poly.size(); ++k) {
                const POINT& a = poly[k];
                const POINT& b = poly[(k + 1) % poly.size()];
                perimeter += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            }

#ifdef PLINDORIA_HAVE_CLIPPER
            {
                ClipperLib::Path pattern, path;
                for (const POINT& q : poly) pattern.push_back(ClipperLib::IntPoint(q.x, q.y));
                for (const POINT& q : track) path.push_back(ClipperLib::IntPoint(q.x, q.y));
                ClipperLib::Paths sum, merged;
                ClipperLib::MinkowskiSum(pattern, path, sum, false);
                // The placements and hulls all wind the same way, so under the nonzero rule their
                // overlaps add up and cannot cancel to a hole.
                for (const auto& part : parts) {
                    ClipperLib::Path cp;
                    for (const POINT& q : part) cp.push_back(ClipperLib::IntPoint(q.x, q.y));
                    sum.push_back(cp);
                }
                ClipperLib::Clipper c;
                c.AddPaths(sum, ClipperLib::ptSubject, true);
                c.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                double expected = 0;
                // Holes in the merged result have the opposite sign to outer loops, so the plain
                // sum already subtracts them.
                for (const auto& p : merged) expected += ClipperLib::Area(p);
                expected = std::fabs(expected);
                EXPECT_NEAR(area, expected, expected * 0.01 + perimeter) << label;
            }
#endif
            // Every vertex of the swept track, and (without smoothing, for tips wider than the
            // simplification's 35 twips) every point drawn, lies inside.
            for (const POINT& p : track) EXPECT_NE(shape.GetFillAt(p), 0) << label << " at " << p.x << "," << p.y;
            // The 35 twips are the root of the 1200 used by the simplification. The slash is left
            // out because it is thin across its slant: at size 10 its sides lie only about 17
            // twips from the centre, so a dropped point could fall outside.
            if (smoothing == 0 && style != kBrushTipSlash && size >= 16) {
                for (const POINT& p : raw) EXPECT_NE(shape.GetFillAt(p), 0) << label << " drawn " << p.x << "," << p.y;
            }
            // Probes away from the oracle's boundary agree with it.
            RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            // The box starts inverted, with the largest values at left and top and the smallest at
            // right and bottom, so the first point sets all four sides.
            for (const auto& part : parts) {
                for (const POINT& q : part) {
                    box.left = std::min(box.left, q.x), box.top = std::min(box.top, q.y);
                    box.right = std::max(box.right, q.x), box.bottom = std::max(box.bottom, q.y);
                }
            }
            int disagreements = 0, probes = 0;
            // A grid of 31 by 31 probes that reaches up to 50 twips beyond the box, so that
            // unfilled ground is tested too.
            for (int gy = 0; gy <= 30; ++gy) {
                for (int gx = 0; gx <= 30; ++gx) {
                    const double px = box.left - 50 + (box.right - box.left + 100) * (gx + 0.37) / 31;
                    const double py = box.top - 50 + (box.bottom - box.top + 100) * (gy + 0.61) / 31;
                    double depth = -INFINITY;
                    // A point is inside the union when it is inside at least one part, so the
                    // largest depth counts.
                    for (const auto& part : parts) depth = std::max(depth, DepthInside(part, px, py));
                    // Close to the boundary the two may differ rightly: the outline has rounded
                    // coordinates and fitted curves, and the probe itself is rounded to a whole
                    // twip below.
                    if (std::fabs(depth) < 4) continue;
                    ++probes;
                    const POINT p{int32_t(std::lround(px)), int32_t(std::lround(py))};
                    // Both sides are reduced to filled or not filled, so holes and the ground
                    // outside are checked as strictly as the stroke.
                    if ((shape.GetFillAt(p) != 0) != (depth > 0)) ++disagreements;
                }
            }
            EXPECT_EQ(disagreements, 0) << label << " of " << probes;
            // Setting the BRUSH_DEBUG environment variable prints the area of each case; it has no
            // effect on the checks.
            if (std::getenv("BRUSH_DEBUG")) std::printf("%s area %.0f\n", label.c_str(), area);
        }
    }
}

}  // namespace
