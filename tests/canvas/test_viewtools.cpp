// Hand, zoom and the stage-size handle on the fake canvas, through the canvas input and the
// dispatcher; the handle test and the dragged size as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "timeline/docsettings.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "tests/canvas/standard_tools_fixture.h"

namespace {

TEST(StageHandle, CodesAroundTheStageAtEveryZoom)
{
    // A 550 x 400 pixel stage: 11000 x 8000 twips.
    struct Case {
        int32_t percent;
        POINT p;
        int32_t code;
    } cases[] = {
        {100, {11000, 8000}, 3},  {100, {11079, 8079}, 3},  {100, {10921, 7921}, 3},
        {100, {11080, 8000}, 0},  // 80 twips out: beyond the 4 pixels
        {100, {11050, 4000}, 1},  {100, {11050, 0}, 1},     {100, {11050, -1}, 0},  // only alongside the stage
        {100, {5000, 8070}, 2},   {100, {0, 8070}, 2},      {100, {-1, 8070}, 0},
        {100, {5000, 4000}, 0},   {100, {11079, 8080}, 0},  // below the corner zone, off the edge's span
        {10, {11799, 4000}, 1},   {10, {11800, 4000}, 0},   {10, {11000, 8799}, 3},
        {1000, {11007, 4000}, 1}, {1000, {11008, 4000}, 0}, {1000, {11000, 8007}, 3},
        {0, {11000, 8000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "% " + std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(StageHandleAt(c.p, 11000, 8000, c.percent), c.code);
    }
}

TEST(StageHandle, DraggedSizeRoundsAndStaysInRange)
{
    struct Case {
        POINT logical;
        POINT size;
    } cases[] = {
        {{6000, 4000}, {300, 200}}, {{6009, 4010}, {300, 201}}, {{-500, 0}, {10, 10}},
        {{200, 57600}, {10, 2880}}, {{57610, 57620}, {2880, 2880}}, {{INT32_MAX, INT32_MIN}, {2880, 10}},
    };
    for (const Case& c : cases) {
        const POINT s = StageSizeAt(c.logical);
        EXPECT_EQ(s.x, c.size.x) << c.logical.x;
        EXPECT_EQ(s.y, c.size.y) << c.logical.y;
    }
}

class ViewToolsTest : public StandardToolsTest {
public:
    // The canvas pixel (rounded) that shows the logical point.
    POINT Shown(const POINT& logical) const
    {
        const POINT s = ed->LogicalToScreen(logical);
        return POINT{int32_t(std::lround(s.x / 20.0)), int32_t(std::lround(s.y / 20.0))};
    }
};

TEST_F(ViewToolsTest, HandScrollsByTheDrag)
{
    ed->SetZoom(400);
    ed->SwitchTool(kToolHand);
    const POINT anchor{4000, 3000};
    const POINT before = Shown(anchor);
    EXPECT_TRUE(Drag(POINT{100, 100}, {POINT{110, 105}, POINT{130, 120}}));
    const POINT after = Shown(anchor);
    EXPECT_EQ(after.x - before.x, 30);
    EXPECT_EQ(after.y - before.y, 20);
    window.cursor = POINT{5, 5};
    EXPECT_TRUE(Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)));
    EXPECT_EQ(window.cursorIds.back(), 129);
}

TEST_F(ViewToolsTest, ZoomClicksDoubleOrHalveAboutThePointWithinTheRange)
{
    ed->SetZoom(100);
    ed->SwitchTool(kToolZoomIn);
    const POINT click{120, 90};
    const POINT underClick = ed->ScreenToLogical(POINT{click.x * 20, click.y * 20});
    EXPECT_TRUE(Drag(click, {}));  // a click: the drag loop hands the button-up back
    EXPECT_EQ(ed->GetZoomPercent(), 200);
    const POINT shown = Shown(underClick);
    EXPECT_LE(std::abs(shown.x - click.x), 1);
    EXPECT_LE(std::abs(shown.y - click.y), 1);

    // At 1000 % a click changes nothing.
    ed->SetZoom(1000);
    const TViewState top = ed->GetViewState();
    EXPECT_TRUE(Drag(click, {}));
    EXPECT_EQ(ed->GetViewState(), top);
    window.cursor = click;
    EXPECT_TRUE(Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)));
    EXPECT_EQ(window.cursorIds.back(), 128);

    // The zoom-out tool runs no drag loop: a dragged press zooms out once, on release.
    ed->SwitchTool(kToolZoomOut);
    ed->SetZoom(400);
    const int32_t captures = window.captures;
    EXPECT_FALSE(Press(click));
    EXPECT_EQ(window.captures, captures);
    Send(CM_MOUSEMOVE, MK_LBUTTON, MakePointParam(160, 120));
    EXPECT_TRUE(Release(POINT{160, 120}));
    EXPECT_EQ(ed->GetZoomPercent(), 200);
    ed->SetZoom(10);
    EXPECT_TRUE(Release(click));
    EXPECT_EQ(ed->GetZoomPercent(), 10);
    EXPECT_TRUE(Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)));
    EXPECT_EQ(window.cursorIds.back(), 127);
}

TEST_F(ViewToolsTest, ZoomMarqueeFitsTheRectangleAndEscChangesNothing)
{
    ed->SetZoom(100);
    ed->SwitchTool(kToolZoomIn);
    const TViewState start = ed->GetViewState();
    EXPECT_TRUE(DragThenEscape(POINT{100, 100}, {POINT{150, 120}, POINT{200, 150}}));
    EXPECT_EQ(ed->GetViewState(), start);

    const POINT a = ed->ScreenToLogical(POINT{2000, 2000}), b = ed->ScreenToLogical(POINT{4000, 3000});
    EXPECT_TRUE(Drag(POINT{100, 100}, {POINT{150, 120}, POINT{200, 150}}));
    EXPECT_GT(ed->GetZoomPercent(), 100);
    // The dragged rectangle now fills the view: its corners lie inside the client area and it
    // spans the whole width or the whole height.
    const POINT ta = Shown(a), tb = Shown(b);
    EXPECT_GE(ta.x, -1);
    EXPECT_GE(ta.y, -1);
    EXPECT_LE(tb.x, 401);
    EXPECT_LE(tb.y, 301);
    EXPECT_TRUE(tb.x - ta.x >= 396 || tb.y - ta.y >= 296) << ta.x << "," << ta.y << " " << tb.x << "," << tb.y;
}

class StageResizeTest : public ViewToolsTest {
public:
    void SetUp() override
    {
        ViewToolsTest::SetUp();
        settings.canvasWidth = 300;
        settings.canvasHeight = 200;
        settings.background = 0x00336699;
        s_current = &settings;
        CToolResizeMovie::s_settings = [] { return s_current; };
        ed->SetStageSize(300, 200, false);
        InstallStageResizeHandler();
        GetStageResizeHandler().SetWindow(&window);
        ed->SwitchTool(kToolFreeTransform);
        FindSubject(kSubjectChangeMovieSize)->Attach(&sizeHeard);
    }
    void TearDown() override
    {
        FindSubject(kSubjectChangeMovieSize)->Detach(&sizeHeard);
        CToolResizeMovie::s_settings = savedSettings;
        s_current = nullptr;
        ViewToolsTest::TearDown();
    }
    POINT Stage() const { return ed->GetStageSize(); }

    static inline DocSettings* s_current = nullptr;
    DocSettings* (*savedSettings)() = CToolResizeMovie::s_settings;
    DocSettings settings;
    Recorder sizeHeard;
};

TEST_F(StageResizeTest, CornerDragIsOneUndoStepAndEdgesKeepTheOtherSide)
{
    struct Case {
        POINT press;
        std::vector<POINT> moves;
        POINT size;
    } cases[] = {
        {{300, 200}, {{320, 220}, {350, 260}}, {350, 260}},  // the corner: both sides
        {{302, 100}, {{330, 180}}, {330, 200}},              // the right edge keeps the height
        {{150, 198}, {{100, 240}}, {300, 240}},              // the bottom edge keeps the width
        {{300, 200}, {{-50, -80}}, {10, 10}},                // never below 10 pixels
        {{300, 200}, {{5000, 9000}}, {2880, 2880}},          // nor above 2880
    };
    // The pixels are counted from the stage's top-left corner.
    const POINT o = PixelOf(POINT{0, 0});
    ASSERT_EQ(ed->LogicalToScreen(POINT{0, 0}).x % 20, 0);
    auto at = [&](const POINT& p) { return POINT{p.x + o.x, p.y + o.y}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        sizeHeard.heard.clear();
        ed->GetCommands().Clear();  // the last case's undone step
        const size_t history = HistoryCount();
        std::vector<POINT> moves;
        for (const POINT& m : c.moves) moves.push_back(at(m));
        EXPECT_TRUE(Drag(at(c.press), moves));
        EXPECT_EQ(Stage().x, c.size.x);
        EXPECT_EQ(Stage().y, c.size.y);
        EXPECT_EQ(settings.canvasWidth, c.size.x);
        EXPECT_EQ(settings.canvasHeight, c.size.y);
        EXPECT_EQ(settings.background, 0x00336699);
        EXPECT_EQ(HistoryCount(), history + 1);
        // The ribbon heard the size while dragging.
        ASSERT_FALSE(sizeHeard.heard.empty());
        EXPECT_EQ(sizeHeard.heard.back(), NotifyArg((uint32_t(c.size.y) << 16) | uint32_t(c.size.x)));
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Stage().x, 300);
        EXPECT_EQ(Stage().y, 200);
        EXPECT_EQ(settings.canvasWidth, 300);
        EXPECT_EQ(settings.canvasHeight, 200);
    }
}

TEST_F(StageResizeTest, EscOtherToolsAndObjectsLeaveTheStage)
{
    const POINT corner = PixelOf(POINT{6000, 4000});
    const POINT away{corner.x + 50, corner.y + 60};
    // Esc ends the drag without a change.
    EXPECT_TRUE(DragThenEscape(corner, {away}));
    EXPECT_EQ(Stage().x, 300);
    EXPECT_EQ(HistoryCount(), 0u);

    // Only with Free Transform current.
    ed->SwitchTool(kToolHand);
    EXPECT_TRUE(Drag(corner, {away}));
    EXPECT_EQ(Stage().x, 300);
    EXPECT_EQ(HistoryCount(), 0u);

    // Not where an object lies over the handle.
    ed->SwitchTool(kToolFreeTransform);
    Place(0, 5500, 3500);  // a 1000-twip square over the corner
    ed->OnSelectionChanged();
    Drag(corner, {away});
    window.script.clear();
    EXPECT_EQ(Stage().x, 300);
    EXPECT_EQ(HistoryCount(), 0u);
}

// Paints the current tool, as the canvas does, each time the ribbon hears the size mid-drag.
class PaintOnSize : public CObserver {
public:
    explicit PaintOnSize(TShapeEditor& editor) : ed(editor) { FindSubject(kSubjectChangeMovieSize)->Attach(this); }
    ~PaintOnSize() override { FindSubject(kSubjectChangeMovieSize)->Detach(this); }
    void Update(NotifyArg) override
    {
        CRecordingPainter painter;
        ed.GetCurrentTool()->Paint(painter);
        frames.push_back(painter.ops);
    }
    TShapeEditor& ed;
    std::vector<std::vector<TPaintOp>> frames;
};

TEST_F(StageResizeTest, FeedbackLinesArePaintedWhileTheHandleIsDragged)
{
    const POINT corner = PixelOf(POINT{6000, 4000});
    const POINT right = PixelOf(POINT{6000, 2000});
    struct Case {
        POINT press;
        POINT move;
        size_t vertical, horizontal;
    } cases[] = {
        {corner, {corner.x + 40, corner.y + 30}, 1, 1},
        {right, {right.x + 25, right.y + 50}, 1, 0},  // the right edge: the vertical line only
    };
    auto painted = std::make_unique<PaintOnSize>(*ed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal);
        painted->frames.clear();
        DragThenEscape(c.press, {c.move});
        ASSERT_FALSE(painted->frames.empty());
        size_t vertical = 0, horizontal = 0;
        for (const TPaintOp& op : painted->frames.back()) {
            if (op.kind != TPaintOp::Line) continue;
            EXPECT_EQ(op.op, TRasterOp::NotXorPen);
            const POINT a = op.points[0], b = op.points[1];
            if (a.x == c.move.x && b.x == c.move.x && a.y == 0 && b.y == window.height) ++vertical;
            if (a.y == c.move.y && b.y == c.move.y && a.x == 0 && b.x == window.width) ++horizontal;
        }
        EXPECT_EQ(vertical, c.vertical);
        EXPECT_EQ(horizontal, c.horizontal);
    }
    painted.reset();
    // After the drag no line is left.
    CRecordingPainter after;
    ed->GetCurrentTool()->Paint(after);
    EXPECT_EQ(after.Count(TPaintOp::Line), 0u);
    EXPECT_EQ(Stage().x, 300);
}

TEST_F(StageResizeTest, HandleIsGrabbableWithinFourPixelsAtTheZoomLimits)
{
    for (int32_t percent : {10, 100, 1000}) {
        SCOPED_TRACE(percent);
        ed->SetZoomAt(percent, 6000, 2000);  // the middle of the right edge stays in view
        const POINT edge = ed->LogicalToScreen(POINT{6000, 2000});
        ASSERT_GT(edge.x, 20 * 10);
        ASSERT_LT(edge.x, 20 * 390);
        const int32_t y = edge.y / 20;
        // The pixel whose centre is nearest the edge line, then 3 and 5 pixels out and in.
        const int32_t x = int32_t(std::lround((edge.x - 10) / 20.0));
        CToolResizeMovie& handle = GetStageResizeHandler();
        EXPECT_EQ(handle.HitTest(0, x, y), 1);
        EXPECT_EQ(handle.HitTest(0, x + 3, y), 1);
        EXPECT_EQ(handle.HitTest(0, x - 3, y), 1);
        EXPECT_EQ(handle.HitTest(0, x + 5, y), 0);
        EXPECT_EQ(handle.HitTest(0, x - 5, y), 0);
        // The cursor over the handle, through the dispatcher.
        window.cursor = POINT{x + 2, y};
        EXPECT_TRUE(Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)));
        EXPECT_EQ(window.cursorIds.back(), 112);
        window.cursor = POINT{x + 8, y};
        EXPECT_EQ(handle.Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)),
                  DispatchResult::NotConsumed);
    }
}

}  // namespace
