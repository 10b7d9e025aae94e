// The snap search maths: reach, pixel rounding, grid, ruler guides, object alignment, drawing
// vertices and edges, guide rings, the settings of the snap state and its hint.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/canvasports.h"
#include "editor/snap.h"
#include "geometry/bezier.h"
#include "geometry/shape.h"
#include "platform/profile.h"

TEST(SnapMaths, ReachIsElevenPixelsAtAnyZoom)
{
    // The reach is 11 pixels of 20 units each, divided by the zoom: 220 / 2.0 = 110 and 220 / 0.1
    // = 2200. A zoom of 0 has no such quotient and gives a reach of 0.
    EXPECT_EQ(SnapReach(1.0), 220);
    EXPECT_EQ(SnapReach(2.0), 110);
    EXPECT_EQ(SnapReach(0.1), 2200);
    EXPECT_EQ(SnapReach(0.0), 0);
}

TEST(SnapMaths, RoundToPixelGoesAwayFromZeroOnHalves)
{
    struct Case {
        POINT in, out;
    };
    // A pixel is 20 units, so 25 (1.25 pixels) goes to 20 and 30 (1.5 pixels) to 40. The last case
    // holds both ends of the 32-bit range: 2147483640 is the last multiple of 20 that fits, and
    // adding half a pixel to the input before dividing would overflow an int32_t.
    const Case cases[] = {{{-15, 25}, {-20, 20}}, {{9, -9}, {0, 0}},       {{10, -10}, {20, -20}},
                          {{30, -30}, {40, -40}}, {{2147483647, -2147483647 - 1}, {2147483640, -2147483640}}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundToPixel(c.in.x, c.in.y), c.out) << c.in.x;
}

TEST(SnapMaths, GridSnapsWithinReachPerAxis)
{
    struct Case {
        POINT p;
        int32_t distance;
        int32_t reach;
        bool snapped;
        POINT out;
    };
    // Each axis looks for its own nearest line and compares that gap with the reach. In the fifth
    // case -601 is 199 from -800 and 201 from -400, so it goes to -800. A point that does not snap
    // comes back unchanged.
    const Case cases[] = {
        {{419, 700}, 400, 220, true, {400, 800}},       // 19 past a line at 100 %; 700 is 100 from 800
        {{1100, 1100}, 800, 220, false, {1100, 1100}},  // 300 from the nearest line
        {{419, 419}, 400, 110, true, {400, 400}},       // 200 %: reach 110
        {{520, 520}, 400, 110, false, {520, 520}},      // 120 away at 200 %
        {{-419, -601}, 400, 220, true, {-400, -800}},   // negative halves round away from zero
        {{5, 5}, 0, 220, false, {5, 5}},                // a distance below 1 never snaps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        const auto r = SnapToGridLines(c.p, c.distance, c.distance, c.reach);
        EXPECT_EQ(r.snapped, c.snapped);
        EXPECT_EQ(r.point, c.out);
    }
}

TEST(SnapMaths, RulerGuidesTakeTheNearerNeighbourAndTheSmallerOnTies)
{
    // The reach itself is excluded: 1219 is 219 from the guide at 1000 and snaps, 1220 is 220 away
    // and does not. Positions outside the outermost guides, such as -700, have just one neighbour
    // to try.
    const std::vector<int32_t> guides{-500, 100, 300, 1000};
    EXPECT_EQ(NearestGuide(guides, 200, 220), 100);  // a tie goes to the smaller
    EXPECT_EQ(NearestGuide(guides, 201, 220), 300);
    EXPECT_EQ(NearestGuide(guides, -700, 220), -500);
    EXPECT_EQ(NearestGuide(guides, 1219, 220), 1000);
    EXPECT_EQ(NearestGuide(guides, 1220, 220), std::nullopt);
    EXPECT_EQ(NearestGuide({}, 0, 220), std::nullopt);
    // The first list holds y positions and the second x positions: 1300 moves by 50 to 1250, and
    // 90 moves by 10 to 100.
    const auto r = SnapToGuideLines(POINT{90, 1300}, {1250}, {-500, 100}, 220);
    EXPECT_TRUE(r.snapped);
    EXPECT_EQ(r.point, (POINT{100, 1250}));
}

TEST(SnapMaths, CentreAlignmentBeatsEdgeAlignment)
{
    // The switches are left as constructed, which has both centre and edge alignment on.
    TSnapInfo info;
    // M's centre x 150 is 10 from the candidate's 160, and M's left 100 is 5 from its left 105:
    // the centre wins on x and no edge line is drawn for x.
    const RECT m{100, 0, 200, 100};
    const std::vector<RECT> c{{105, 2000, 215, 2100}};
    const auto r = SnapRectToObjects(POINT{7, 7}, m, c, 220, info);
    EXPECT_TRUE(r.snapped);
    // The point moves by the offset that aligns the rectangle, not onto the line itself: 7 + 10 =
    // 17.
    EXPECT_EQ(r.point.x, 17);
    EXPECT_FALSE(info.edgeLineX.IsSet());
    EXPECT_TRUE(info.centerLineX.IsSet());
    // A centre line runs from 200 units above M's centre (y 50) to 200 below the candidate's
    // centre (y 2050).
    EXPECT_EQ(info.centerLineX, (TSnapLine{{160, 50 - 200}, {160, 2050 + 200}}));
    EXPECT_EQ(info.hintKind, kSnapHintLines);
    EXPECT_EQ(r.point.y, 7);  // y: centres 2000 apart, edges 1900 apart: nothing
}

TEST(SnapMaths, EdgeKindsAndSwitches)
{
    const RECT m{0, 0, 100, 100};
    // M's right (100) to the candidate's left (150): 50 away; M's left to its left: 150.
    const std::vector<RECT> c{{150, 1000, 600, 1400}};
    TSnapInfo info;
    // With both centre kinds off, edges alone decide. Two pairs on x lie within 220, and the
    // smaller offset, 50, wins over 150.
    info.hcenter = info.vcenter = false;
    auto r = SnapRectToObjects(POINT{0, 0}, m, c, 220, info);
    EXPECT_EQ(r.point, (POINT{50, 0}));
    // Edge lines reach further than centre lines: 1000 units beyond the outer ends of the two
    // rectangles, here M's top at 0 and the candidate's bottom at 1400. On y the closest edges are
    // 900 apart, so that line stays unset.
    EXPECT_EQ(info.edgeLineX, (TSnapLine{{150, -1000}, {150, 1400 + 1000}}));
    EXPECT_FALSE(info.edgeLineY.IsSet());

    TSnapInfo off;
    off.hcenter = off.vcenter = off.edge = false;
    r = SnapRectToObjects(POINT{3, 4}, m, c, 220, off);
    EXPECT_FALSE(r.snapped);
    EXPECT_EQ(off.hintKind, kSnapHintNone);
}

namespace {

// Builds a shape from records that draw with line style 1, the one added here. The style goes in
// before the records that refer to it.
std::unique_ptr<kepShape> DrawingOf(const std::vector<kepShapeRecord>& records)
{
    auto s = std::make_unique<kepShape>();
    s->AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    s->SetRecords(records, false);
    return s;
}

}  // namespace

TEST(SnapMaths, DrawingVerticesComeBeforeTheEdgeMiddle)
{
    using R = kepShapeRecord;
    const auto shape = DrawingOf({R::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, 0, 0), R::Straight(2000, 0)});
    struct Case {
        POINT p;
        bool snaps;
        POINT to;
        bool middle;
    };
    // The edge runs from (0, 0) to (2000, 0). The first two points are also within reach of the
    // line between the vertices, yet the vertex is the answer; the third is 1000 along from either
    // vertex, so only the middle is left. The reach is again exclusive.
    const Case cases[] = {
        {{150, 100}, true, {0, 0}, false},       // the start vertex
        {{1900, -150}, true, {2000, 0}, false},  // the end vertex
        {{1000, 219}, true, {1000, 0}, true},    // the edge's middle
        {{1000, 220}, false, {}, false},         // just out of reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.y);
        const auto hit = SnapToShapeEdges(*shape, c.p, 220);
        ASSERT_EQ(hit.has_value(), c.snaps);
        // A miss has no hit to read, so the checks below must be skipped.
        if (!c.snaps)
            continue;
        EXPECT_EQ(hit->snap.point, c.to);
        EXPECT_EQ(hit->snap.onMiddle, c.middle);
        EXPECT_EQ(hit->edge, shape->firstPath->first);
    }
}

TEST(SnapMaths, CurvedEdgesSnapToTheirNearestPoint)
{
    using R = kepShapeRecord;
    const auto shape = DrawingOf({R::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, 0, 0), R::Curve(1000, 1000, 1000, -1000)});
    const v2::Edge& e = *shape->firstPath->first;
    ASSERT_FALSE(e.straight);
    // The control point is (1000, 1000), so at t = 1/2 the height is half of 1000. The point lies
    // 60 beyond that, within reach, and the result carries the same onMiddle flag as a straight
    // edge's middle.
    const auto hit = SnapToEdge(e, POINT{1000, 560}, 220);  // the curve's top lies at (1000, 500)
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->onMiddle);
    EXPECT_EQ(hit->point, (POINT{1000, 500}));
}

TEST(SnapMaths, GuideRingsGiveTheNearestPointWithinReach)
{
    std::vector<std::unique_ptr<BezierRing>> rings;
    rings.push_back(std::make_unique<BezierRing>());
    BezierRing& ring = *rings.back();
    // The nodes go out along y = 0 to x = 1000 and back, so the nearest point is straight above or
    // below the query: 100 away for (300, 100), and 300 away, out of reach, for (300, 300).
    ring.AddNode(0, 0, 3);
    ring.AddNode(500, 0, 4);
    ring.AddNode(1000, 0, 3);
    ring.AddNode(500, 0, 4);  // closes back over the first node along the same line
    rings.push_back(std::make_unique<BezierRing>());  // an empty ring is passed over
    const auto hit = NearestGuideRingPoint(rings, POINT{300, 100}, 220);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->ring, rings[0].get());
    EXPECT_EQ(hit->point, (POINT{300, 0}));
    EXPECT_FALSE(NearestGuideRingPoint(rings, POINT{300, 300}, 220));
}

TEST(SnapInfo, SettingsKeepKnownBitsAndWriteWhatIsHeld)
{
    CMemoryProfile profile;
    TSnapInfo defaults;
    defaults.LoadSettings(profile);
    EXPECT_EQ(defaults.options, 16);
    EXPECT_TRUE(defaults.hcenter && defaults.vcenter && defaults.edge);

    // Of -1, which has all bits set, only the low six are kept: 0x3F, or 63. The switches read any
    // non-zero number as on, so 7 is saved as 1. The missing vcenter is still written, which makes
    // four writes.
    profile.WriteString("View\\Snap", "options", "-1");
    profile.WriteString("View\\Snap", "hcenter", "0");
    profile.WriteString("View\\Snap", "edge", "7");
    TSnapInfo s;
    s.LoadSettings(profile);
    EXPECT_EQ(s.options, 0x3F);
    EXPECT_FALSE(s.hcenter);
    EXPECT_TRUE(s.edge);
    CMemoryProfile out;
    s.SaveSettings(out);
    EXPECT_EQ(out.ReadString("View\\Snap", "options"), "63");
    EXPECT_EQ(out.ReadString("View\\Snap", "edge"), "1");
    EXPECT_EQ(out.WriteCount(), 4u);
}

TEST(SnapInfo, ClearKeepsTheSplitRecords)
{
    TSnapInfo s;
    v2::Edge e(POINT{0, 0}, POINT{1, 1}, 0, 0);
    s.startSplit.edge = s.endSplit.edge = &e;
    s.hintKind = kSnapHintPoint;
    s.hintPoint = POINT{4, 5};
    s.centerLineX = TSnapLine{{1, 2}, {1, 9}};
    s.Clear();
    EXPECT_EQ(s.hintKind, kSnapHintNone);
    EXPECT_FALSE(s.centerLineX.IsSet());
    EXPECT_TRUE(s.startSplit.IsSet() && s.endSplit.IsSet());
    // The argument picks the record: true clears the start split, false the end split.
    s.ClearSplitRecord(true);
    EXPECT_FALSE(s.startSplit.IsSet());
    EXPECT_TRUE(s.endSplit.IsSet());
    s.ClearSplitRecord(false);
    EXPECT_FALSE(s.endSplit.IsSet());
}

TEST(SnapInfo, HintIsACircleOrTheSwitchedOnLines)
{
    TSnapView view{2.0, 200.0, -400.0};
    CRecordingPainter painter;
    TSnapInfo s;
    s.hintKind = kSnapHintPoint;
    s.hintPoint = POINT{30, 40};
    s.DrawHint(painter, false, view);
    ASSERT_EQ(painter.ops.size(), 1u);
    EXPECT_EQ(painter.ops[0].kind, TPaintOp::Ellipse);
    // The circle's box is 5 to each side of the hint point, which is used as it is: the view's
    // zoom and offsets do not touch it, unlike the lines below.
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{25, 35}, {35, 45}}));
    EXPECT_EQ(painter.ops[0].pen, PickPen(0, false));
    EXPECT_EQ(painter.ops[0].brush, nullptr);

    painter.ops.clear();
    s.hintKind = kSnapHintLines;
    s.edgeLineX = TSnapLine{{100, 0}, {100, 1000}};
    s.centerLineX = TSnapLine{{50, 0}, {50, 1000}};
    s.centerLineY = TSnapLine{{0, 10}, {0, 10}};  // both points equal: not drawn
    s.hcenter = false;                            // the centre line along x is switched off
    s.DrawHint(painter, true, view);
    ASSERT_EQ(painter.ops.size(), 1u);
    // Lines do go through the view: units times zoom plus offset, divided by 20. So x is (100 * 2
    // + 200) / 20 = 20, and y runs from (0 - 400) / 20 = -20 to (2000 - 400) / 20 = 80.
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{20, -20}, {20, 80}}));
    EXPECT_EQ(painter.ops[0].pen->style, TPenStyle::Dotted);
    EXPECT_EQ(painter.ops[0].pen->colour, kepColor(0, 0, 0, 255));
}
