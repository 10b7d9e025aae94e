// The canvas's small parts: the overlay pen and brush table, the transforming drawing context over
// the recording painter, the grid-line maths and the tool table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/canvasports.h"
#include "editor/editordraw.h"
#include "editor/tooltable.h"
#include "editor/transformdc.h"
#include "geometry/shape.h"

// ---- pens and brushes ----

TEST(OverlayPens, FocusPicksThePairMemberAndOutOfRangeGivesNone)
{
    struct Case {
        int32_t index;
        bool focused;
        int32_t tableIndex;  // -1: none
    };
    // The twelve pens form two sets of six. Below 6, a view without focus adds 6, so 5 becomes 11.
    // Indexes 6 to 11 name their entry directly and ignore the focus, and everything outside 0 to
    // 11 gives null instead of reading past the table.
    const Case cases[] = {{0, true, 0},   {0, false, 6},  {5, false, 11}, {4, true, 4},
                          {10, true, 10}, {10, false, 10}, {6, false, 6},  {12, true, -1},
                          {-1, false, -1}, {1000, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PickPen(c.index, c.focused), c.tableIndex < 0 ? nullptr : OverlayPen(c.tableIndex));
    }
    // Brushes follow the same rule with two sets of three, so 0 without focus becomes 3 and 6 is
    // already out of range.
    EXPECT_EQ(PickBrush(0, false), OverlayBrush(3));
    EXPECT_EQ(PickBrush(3, true), OverlayBrush(3));
    EXPECT_EQ(PickBrush(6, true), nullptr);
    EXPECT_EQ(PickBrush(-2, true), nullptr);
}

TEST(OverlayPens, TableHoldsTheCanvasColours)
{
    EXPECT_EQ(*OverlayPen(0), (TPenSpec{TPenStyle::Solid, 1, kepColor(0, 128, 255, 255)}));
    EXPECT_EQ(*OverlayPen(6), (TPenSpec{TPenStyle::Dotted, 1, kepColor(200, 200, 200, 255)}));
    EXPECT_EQ(*OverlayPen(7), (TPenSpec{TPenStyle::Dotted, 1, kepColor(128, 128, 128, 255)}));
    EXPECT_EQ(*OverlayPen(3), (TPenSpec{TPenStyle::Solid, 1, kepColor(0, 0, 0, 255)}));
    // Compares the contents, not the addresses: the pair has two entries with equal values.
    EXPECT_EQ(*OverlayPen(5), *OverlayPen(11));  // ruler guides look the same either way
    EXPECT_EQ(OverlayBrush(0)->colour, kepColor(197, 214, 252, 255));
    for (int32_t i = 1; i < kOverlayBrushCount; ++i)
        EXPECT_EQ(OverlayBrush(i)->colour, kepColor(255, 255, 255, 255));
}

// ---- CTransformDC ----

TEST(TransformDC, IdentityWithinTolerance)
{
    // A scale that is off by 0.0000005 still counts as identity, but a shift by one unit or a skew
    // of 0.001 does not.
    EXPECT_TRUE(IsNearIdentity(kepMatrix(1.0000005f, 1.0f, 0, 0, 0, 0)));
    EXPECT_FALSE(IsNearIdentity(kepMatrix(1.0f, 1.0f, 0, 0, 1, 0)));
    EXPECT_FALSE(IsNearIdentity(kepMatrix(1.0f, 1.0f, 0.001f, 0, 0, 0)));
}

TEST(TransformDC, LinesAndCurvesAreMappedAndTruncated)
{
    CRecordingPainter painter;
    CTransformDC dc(painter);
    dc.SetMatrix(kepMatrix(0.05f, 0.05f, 0, 0, 10, -10));  // twips to pixels, moved
    dc.MoveTo(-39, 39);
    // Maps to 400 · 0.05 + 10 = 30 and 200 · 0.05 - 10 = 0. The curve's control point and end
    // become (40, 0) and (50, 10) in the same way.
    dc.LineTo(400, 200);
    dc.QuadTo(600, 200, 800, 400);
    // Three calls give two operations: MoveTo only sets the anchor, and each segment is recorded
    // with its own start point.
    ASSERT_EQ(painter.ops.size(), 2u);
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{8, -8}, {30, 0}}));  // 8.05 and -8.05 truncate toward zero
    EXPECT_EQ(painter.ops[1].kind, TPaintOp::Quad);
    EXPECT_EQ(painter.ops[1].points, (std::vector<POINT>{{30, 0}, {40, 0}, {50, 10}}));
    EXPECT_EQ(dc.CurrentPoint(), (POINT{800, 400}));  // untransformed anchor
    // SetMatrix hands back the matrix it replaces, so a caller can change it for a while and
    // restore it afterwards.
    const kepMatrix old = dc.SetMatrix(kepMatrix());
    EXPECT_FLOAT_EQ(old.ScaleX, 0.05f);
}

TEST(TransformDC, HandlesAndRectangles)
{
    CRecordingPainter painter;
    CTransformDC dc(painter);
    dc.DrawHandle(POINT{50, 60}, 0, 100);  // h = 5: an 11 x 11 box
    dc.DrawHandle(POINT{50, 60}, 1, 100);
    // This kind is drawn as a cross of two separate lines, which is why three handles make four
    // operations.
    dc.DrawHandle(POINT{50, 60}, 7, 40);
    ASSERT_EQ(painter.ops.size(), 4u);
    // The size is divided by 20, so 100 gives h = 5. The near edge is 50 - 5 = 45 and the far edge
    // 50 + 5 + 1 = 56. The extra one makes the width odd and keeps the point in the middle.
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{45, 55}, {56, 55}, {56, 66}, {45, 66}}));
    EXPECT_EQ(painter.ops[1].kind, TPaintOp::Ellipse);
    EXPECT_EQ(painter.ops[1].points, (std::vector<POINT>{{45, 55}, {56, 66}}));
    EXPECT_EQ(painter.ops[2].points, (std::vector<POINT>{{48, 60}, {53, 60}}));  // cross, h = 2
    EXPECT_EQ(painter.ops[3].points, (std::vector<POINT>{{50, 58}, {50, 63}}));

    painter.ops.clear();
    // Maps (x, y) to (-y, x), so the corner (10, 20) goes to (-20, 10). The rectangle is sent as
    // four mapped corners, because two corners cannot describe one that is turned or skewed.
    dc.SetMatrix(kepMatrix(0, 0, 1, -1, 0, 0));  // a quarter turn
    dc.Rectangle(0, 0, 10, 20);
    ASSERT_EQ(painter.ops.size(), 1u);
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{0, 0}, {0, 10}, {-20, 10}, {-20, 0}}));
}

TEST(TransformDC, PathsDrawEdgesAndSkipEmptyOnes)
{
    kepShape shape;
    shape.AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    // Record coordinates are steps from the previous point. The line ends at (100, 0), the curve's
    // control point is (100, 0) + (0, 100), and its end is (100, 100) + (-100, 0) = (0, 100).
    shape.SetRecords({kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, 0, 0),
                      kepShapeRecord::Straight(100, 0), kepShapeRecord::Curve(0, 100, -100, 0)},
                     false);
    shape.InsertPath(new v2::Path(1), nullptr);  // empty: draws nothing, not even a move
    CRecordingPainter painter;
    CTransformDC dc(painter);
    dc.DrawPaths(shape);
    ASSERT_EQ(painter.ops.size(), 2u);
    EXPECT_EQ(painter.ops[0].points, (std::vector<POINT>{{0, 0}, {100, 0}}));
    EXPECT_EQ(painter.ops[1].points, (std::vector<POINT>{{100, 0}, {100, 100}, {0, 100}}));
}

// ---- grid maths ----

TEST(GridLines, StepsRoundToPixelsAndAStepBelowOnePixelDrawsNothing)
{
    // Twips times zoom, divided by 20: 400 gives 20 pixels, and 80 at a zoom of 0.25 gives exactly
    // one.
    EXPECT_EQ(GridStepPixels(400, 1.0), 20);
    EXPECT_EQ(GridStepPixels(80, 0.25), 1);
    EXPECT_EQ(GridStepPixels(80, 0.1), 0);  // 8 twips: below one pixel
    const RECT stage{10, 10, 110, 60};
    const RECT all{0, 0, 1000, 1000};
    EXPECT_TRUE(ComputeGridLines(stage, 0, 0, true, all).empty());
    // A step of 0 switches that direction off, here the columns. Rows start one step below the
    // stage's top, at 10 + 20 = 30, then 50. The next, 70, lies beyond the bottom at 60.
    const auto onlyRows = ComputeGridLines(stage, 0, 20, false, all);
    EXPECT_EQ(onlyRows, (std::vector<TGridLine>{{{10, 30}, {110, 30}}, {{10, 50}, {110, 50}}}));
}

TEST(GridLines, LinesStayInsideTheStageAndOffItsOutline)
{
    const RECT stage{0, 0, 41, 41};
    const RECT all{0, 0, 1000, 1000};
    // Steps of 20 put a line on row and column 40: the outline's last ones. With the border it goes.
    const auto plain = ComputeGridLines(stage, 20, 20, false, all);
    EXPECT_EQ(plain.size(), 4u);
    const auto bordered = ComputeGridLines(stage, 20, 20, true, all);
    ASSERT_EQ(bordered.size(), 2u);
    // Rows come before columns. With the border the ends also move in, from 0 to 1 at the start
    // and from 41 to 40 at the end.
    EXPECT_EQ(bordered[0], (TGridLine{{1, 20}, {40, 20}}));
    EXPECT_EQ(bordered[1], (TGridLine{{20, 1}, {20, 40}}));
}

TEST(GridLines, OnlyLinesCrossingTheVisibleAreaAreListed)
{
    const RECT stage{-100000, -100000, 100000, 100000};  // far larger than the window
    const auto lines = ComputeGridLines(stage, 1, 1, true, RECT{0, 0, 30, 20});
    // Columns 0 to 29 and rows 0 to 19 make 50. Without the limit, a step of one pixel would give
    // close to 200000 lines in each direction.
    EXPECT_EQ(lines.size(), 50u);
    for (const TGridLine& l : lines) {
        EXPECT_TRUE((l.from.x == l.to.x && l.from.x >= 0 && l.from.x < 30) ||
                    (l.from.y == l.to.y && l.from.y >= 0 && l.from.y < 20));
    }
}

TEST(GridLines, StageRectFollowsTheView)
{
    TViewMapping view{0.5, 1000.0, -399.0};
    const RECT r = StagePixelRect(view, 400, 300);
    // Each edge is mapped and truncated by itself. The bottom is (300 · 20 · 0.5 - 399) / 20 =
    // 130.05, so 130, whereas adding the height of 150 to the truncated top of -19 would give 131.
    EXPECT_EQ(r, (RECT{50, -19, 250, 130}));  // (0 + 1000) / 20; -399 / 20 truncates toward zero
}

// ---- tool table ----

namespace {
// Carries a number so that a test can tell which tool the table handed back.
class NumberedTool : public IEditorTool {
public:
    explicit NumberedTool(int n) : n(n) {}
    int n;
};
}  // namespace

TEST(ToolTable, IdsAreIndexesAndRoomGrowsByTen)
{
    CToolTable table;
    EXPECT_EQ(table.GetCapacity(), 10u);
    EXPECT_EQ(table.GetCurrentIndex(), kToolNone);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(table.Add(std::make_unique<NumberedTool>(i)), i);
    // Room goes from 10 to 20 with the eleventh tool and to 30 with the twenty-first, so 23 tools
    // leave seven places free.
    EXPECT_EQ(table.GetCapacity(), 30u);
    EXPECT_EQ(static_cast<NumberedTool*>(table.GetAt(22))->n, 22);
    EXPECT_EQ(table.GetAt(23), nullptr);
    EXPECT_EQ(table.GetAt(-1), nullptr);
    EXPECT_EQ(table.SetCurrent(40), nullptr);
    EXPECT_EQ(table.GetCurrentIndex(), 40);  // kept even out of range
    EXPECT_EQ(table.GetCurrent(), nullptr);
    EXPECT_EQ(static_cast<NumberedTool*>(table.SetCurrent(3))->n, 3);
    // Tool 3 is current at this point. Deleting the tools must also reset the index, or it would
    // go on naming a tool that no longer exists.
    table.DeleteAll();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetCurrentIndex(), kToolNone);
}
