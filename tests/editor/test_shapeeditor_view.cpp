// The editor's view: zoom, scroll ranges, fit state, conversions, redraw and repaint locks,
// scrolling and EnsureVisible, and DoCommand's guard.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/editor/shapeeditor_fixture.h"

namespace {

using ViewTest = ShapeEditorTest;

// Each row is an action and its check, run on a newly created editor, so rows do not depend on
// each other and can be reordered.
TEST_F(ViewTest, ViewFacts)
{
    // A table of the view's defining numbers; each row starts from a fresh 100 % view.
    struct Row {
        const char* what;
        // The editor is passed in because the fixture's `ed` still holds the pointer from before
        // the row loop released the instance.
        std::function<void(TShapeEditor&)> act;
        std::function<void(TShapeEditor&)> check;
    };
    const std::vector<Row> rows = {
        {"SetZoom(5) clamps to 10 %", [](TShapeEditor& e) { e.SetZoom(5); },
         [](TShapeEditor& e) { EXPECT_EQ(e.GetZoomPercent(), 10); }},
        {"ZoomIn at 800 % clamps to 1000 %",
         [](TShapeEditor& e) {
             // 800 is within the limits, so the cut to 1000 can only come from ZoomIn.
             e.SetZoom(800);
             e.ZoomIn(0, 0);
         },
         [](TShapeEditor& e) { EXPECT_EQ(e.GetZoomPercent(), 1000); }},
        {"ZoomOut at 15 % halves to 7, clamped to 10 %",
         [](TShapeEditor& e) {
             e.SetZoom(15);
             e.ZoomOut(0, 0);
         },
         [](TShapeEditor& e) { EXPECT_EQ(e.GetZoomPercent(), 10); }},
        {"extent at 100 % is 3277 each", [](TShapeEditor&) {},
         [](TShapeEditor& e) { EXPECT_EQ(e.GetScrollExtent(), (POINT{3277, 3277})); }},
        {"extent at 10 % is max(client, 328)", [](TShapeEditor& e) { e.SetZoom(10); },
         [](TShapeEditor& e) { EXPECT_EQ(e.GetScrollExtent(), (POINT{400, 328})); }},
        {"scroll range -30270 .. 27270 (client 400, stage 550)",
         [](TShapeEditor& e) { e.SetStageSize(550, 400, false); },
         [](TShapeEditor& e) {
             // The range is as long as the extent less the client, 3277 · 20 - 400 · 20 = 57540,
             // and lies evenly around the centring origin -1500: -1500 ± 28770.
             EXPECT_EQ(e.GetScrollMin(true), -30270.0);
             EXPECT_EQ(e.GetScrollMax(true), 27270.0);
         }},
        {"fit origin (-1500, -1000) for stage 550 x 400 in client 400 x 300",
         [](TShapeEditor& e) { e.SetStageSize(550, 400, false); },
         [](TShapeEditor& e) {
             // The stage is centred, not shrunk: (400 - 550) · 20 / 2 = -1500 and (300 - 400) · 20
             // / 2 = -1000, with the zoom left at 1.
             const TViewState fit = e.GetFitViewState(1);
             EXPECT_EQ(fit.originX, -1500.0);
             EXPECT_EQ(fit.originY, -1000.0);
             EXPECT_EQ(fit.zoom, 1.0);
             EXPECT_EQ(fit.extentWidth, 3277);
         }},
        {"rounding half away from zero",
         [](TShapeEditor& e) {
             // At zoom 2 with origin 0, odd screen values land exactly on halves, the one case
             // where rounding rules differ.
             const TViewState s{2.0, 0.0, 0.0, 3277, 3277, 1};
             e.SetViewState(&s, false);
         },
         [](TShapeEditor& e) {
             // Rounding half to even would give 2 here, and adding 0.5 and flooring would give -2
             // for -2.5.
             EXPECT_EQ(e.ScreenToLogical(POINT{5, -5}), (POINT{3, -3}));  // 2.5 and -2.5
             EXPECT_EQ(e.ScreenToLogical(POINT{-3, 3}), (POINT{-2, 2}));  // -1.5 and 1.5
             EXPECT_EQ(e.LogicalToScreen(POINT{3, -3}), (POINT{6, -6}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TShapeEditor::ReleaseInstance();
        TShapeEditor* e = TShapeEditor::GetInstance();
        row.act(*e);
        row.check(*e);
    }
}

TEST_F(ViewTest, ZoomAboutPointKeepsItsScreenPosition)
{
    const POINT logical{1000, 800};
    const POINT before = ed->LogicalToScreen(logical);
    // A screen position is logical · zoom + origin, so doubling the zoom must lower the origin by
    // exactly 1000 across and 800 down to hold this point still.
    ed->SetZoomAt(200, logical.x, logical.y);
    EXPECT_EQ(ed->GetZoomPercent(), 200);
    EXPECT_EQ(ed->LogicalToScreen(logical), before);
    EXPECT_EQ(zoomHeard.heard.size(), 1u);
    // The matrices agree with the point conversions.
    POINT p = logical;
    ed->GetLogicalToScreenMatrix().TransformPoint(p);
    EXPECT_EQ(p, before);
}

TEST_F(ViewTest, SameZoomDoesNothing)
{
    // A new view is already at 100 %, so the setter must return before it notifies, renders or
    // paints.
    ed->SetZoom(100);
    EXPECT_TRUE(zoomHeard.heard.empty());
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(paints, 0);
}

TEST_F(ViewTest, ZoomToRectFitsAndEmptyRectChangesNothing)
{
    const TViewState before = ed->GetViewState();
    // Zero width, zero height, left beyond right, and the empty rectangle: none gives a usable
    // zoom factor.
    for (const RECT& r : {RECT{0, 0, 0, 100}, RECT{0, 0, 100, 0}, RECT{100, 0, 0, 100}, MakeEmptyRect()}) {
        ed->ZoomToRect(r);
        EXPECT_EQ(ed->GetViewState(), before);
    }
    EXPECT_TRUE(zoomHeard.heard.empty());

    // Client 400 x 300: (399 × 20) / 8000 = 0.9975 and (299 × 20) / 2000 = 2.99 → 100 %.
    ed->ZoomToRect(RECT{0, 0, 8000, 2000});
    // The smaller factor wins so that the whole rectangle fits; 99.75 % reads as 100.
    EXPECT_EQ(ed->GetZoomPercent(), 100);
    EXPECT_EQ(zoomHeard.heard.size(), 1u);
    // The rectangle's centre lands on the client area's centre.
    EXPECT_EQ(ed->LogicalToScreen(POINT{4000, 1000}), (POINT{4000, 3000}));
}

TEST_F(ViewTest, StageAndClientSizesAreClamped)
{
    ed->SetStageSize(5, 5000, false);
    // Too small is raised to 10 and too large is cut to 2880, each dimension on its own.
    EXPECT_EQ(ed->GetStageSize(), (POINT{10, 2880}));
    ed->SetClientSize(0, -3);
    // Zero and negative sizes become 1, so the device keeps at least one pixel.
    EXPECT_EQ(ed->GetCanvasSize(), (POINT{1, 1}));
    EXPECT_EQ(ed->GetDevice()->Width(), 1);
    ed->SetClientSize(640, 480);
    EXPECT_EQ(ed->GetDevice()->Width(), 640);
    EXPECT_EQ(ed->GetDevice()->Height(), 480);
    ASSERT_FALSE(scrollBars.empty());
    // The vertical bar is the last one set. Its range counts from 0, so the maximum is the extent
    // less one and the page is the client height less one.
    const ScrollBarCall& v = scrollBars.back();
    EXPECT_FALSE(v.horizontal);
    EXPECT_EQ(v.max, 3277 - 1);
    EXPECT_EQ(v.page, 480 - 1);
}

TEST_F(ViewTest, RedrawsWhileLockedAreDeferredAndDrawnOnceAsTheirUnion)
{
    // The argument reads backwards: false takes a lock and true releases one. Locks nest by
    // counting.
    ed->LockRedraw(false);
    ed->LockRedraw(false);
    ed->RedrawRect(RECT{0, 0, 100, 100});
    ed->RedrawRect(RECT{200, -50, 300, 40});
    EXPECT_TRUE(rendered.empty());
    ed->LockRedraw(true);
    EXPECT_TRUE(rendered.empty());  // only the outermost unlock draws
    ed->LockRedraw(true);
    ASSERT_EQ(rendered.size(), 1u);
    // The union takes the outermost edge on each side: left 0, top -50, right 300, bottom 100.
    EXPECT_EQ(rendered[0], (RECT{0, -50, 300, 100}));
    EXPECT_TRUE(IsRectEmpty(ed->GetRedrawPending()));
    // More unlocks than locks keep the counter at 0 and draw nothing more.
    ed->LockRedraw(true);
    ed->LockRedraw(true);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    EXPECT_EQ(rendered.size(), 1u);

    // Repainting has its own counter, and any number of UpdateView calls under it collapse into
    // one paint at the release.
    ed->LockRepaint(false);
    ed->UpdateView();
    ed->UpdateView();
    EXPECT_EQ(paints, 0);
    ed->LockRepaint(true);
    EXPECT_EQ(paints, 1);
    ed->LockRepaint(true);
    EXPECT_EQ(ed->GetRepaintLockCount(), 0);
    EXPECT_EQ(paints, 1);
}

TEST_F(ViewTest, EditorLockGuardDrawsOnceAtTheEnd)
{
    {
        // The guard takes no editor argument; it acts on the installed one and holds back both
        // drawing and painting until its scope ends.
        TEditorLock outer;  // the process's editor is installed
        ed->InvalidateView();
        ed->UpdateView();
        {
            TEditorLock inner;
            // The far left edge serves as a marker: finding it in the final rectangle proves that
            // the inner request was merged, not dropped.
            ed->RedrawRect(RECT{-100000, 0, 10, 10});
        }
        // The inner guard has ended, but the outer one still holds its locks.
        EXPECT_TRUE(rendered.empty());
        EXPECT_EQ(paints, 0);
    }
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].left, -100000);
    EXPECT_EQ(paints, 1);
}

TEST_F(ViewTest, ScrollingRedrawsOnlyTheUncoveredStrip)
{
    ed->SetClientSize(400, 300);
    // Drops whatever the resize itself drew, so that only scrolling is counted below.
    ClearRecords();
    ed->ScrollHorz(0);
    EXPECT_TRUE(rendered.empty());
    const double x0 = ed->GetOriginX();
    ed->ScrollHorz(10);
    // Scrolling by 10 pixels lowers the origin by 10 · 20 units, so the content moves left and the
    // gap opens on the right.
    EXPECT_EQ(ed->GetOriginX(), x0 - 200);
    ASSERT_EQ(rendered.size(), 1u);
    // Pixel columns 390 .. 400, converted to logical.
    EXPECT_EQ(rendered[0], ed->ScreenToLogical(RECT{390 * 20, 0, 400 * 20, 300 * 20}));
    ClearRecords();
    ed->ScrollVert(-4);
    ASSERT_EQ(rendered.size(), 1u);
    // A negative scroll moves the content down and uncovers four pixel rows at the top.
    EXPECT_EQ(rendered[0], ed->ScreenToLogical(RECT{0, 0, 400 * 20, 4 * 20}));

    // Against the end of the range the clamp leaves nothing to scroll.
    ed->ScrollHorz(-100000);
    ClearRecords();
    ed->ScrollHorz(-5);
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(toolMatrixCalls, 0);
}

TEST_F(ViewTest, EnsureVisible)
{
    ed->CenterStage();
    ClearRecords();
    const TViewState before = ed->GetViewState();
    ed->EnsureVisible(RECT{100, 100, 200, 200});  // well inside the 400 × 300 stage view
    EXPECT_EQ(ed->GetViewState(), before);
    EXPECT_TRUE(rendered.empty());

    // Wider than the view: centred.
    ed->EnsureVisible(RECT{-20000, 1000, 20000, 1200});
    EXPECT_EQ(rendered.size(), 1u);  // drawn once under the lock
    const RECT v = ed->ScreenToLogical(RECT{0, 0, 400 * 20, 300 * 20});
    // The rectangle's centre is x = 0; one pixel, 20 units, is allowed for rounding.
    EXPECT_NEAR((v.left + v.right) / 2.0, 0.0, 20.0);

    // Off to the right: scrolled just enough.
    ed->EnsureVisible(RECT{9000, 1000, 9500, 1200});
    const RECT w = ed->ScreenToLogical(RECT{0, 0, 400 * 20, 300 * 20});
    // The view moves from about -4000 .. 4000 to 1500 .. 9500: the rectangle's right edge meets
    // the view's, and no further.
    EXPECT_EQ(w.right, 9500);
}

TEST_F(ViewTest, SetViewStateNullFitsAndStoredZoomIsBounded)
{
    ed->SetStageSize(550, 400, false);
    // A null state means the fitted view, so the origin matches the centred one for this stage.
    ed->SetViewState(nullptr, true);
    EXPECT_EQ(ed->GetOriginX(), -1500.0);
    EXPECT_EQ(ed->GetOriginY(), -1000.0);
    // A state handed in from outside goes through the same zoom limit as SetZoom.
    const TViewState wild{1e9, 0.0, 0.0, 3277, 3277, 1};
    ed->SetViewState(&wild, false);
    EXPECT_EQ(ed->GetZoomPercent(), 1000);
}

TEST_F(ViewTest, DoCommandSurvivesAThrowingGroupAndReleasesItsLocks)
{
    auto group = std::make_unique<TCommandGroup>(131);
    // Built without executing: children go in through a not-yet-done group.
    std::vector<std::string> trace;
    // TCommandGroup::Add executes; build the bracket around a command that throws on redo.
    auto thrower = std::make_unique<TraceCmd>(trace, "t");
    thrower->fault = TraceCmd::Fault::ThrowOnExecute;
    // Add runs the child at once, so it must stay harmless until the group is complete.
    thrower->armed = false;
    // Kept so the command can be armed after the group has taken ownership.
    TraceCmd* t = thrower.get();
    ASSERT_TRUE(group->Add(std::make_unique<CCmdLockEditorUpdate>(true)));
    ASSERT_TRUE(group->Add(std::move(thrower)));
    ASSERT_TRUE(group->Add(std::make_unique<CCmdLockEditorUpdate>(false)));
    // Undoing also runs the bracket backwards, which leaves the locks even before DoCommand
    // starts.
    ASSERT_TRUE(group->Unexecute());  // not done: DoCommand runs it again
    t->armed = true;
    // The opening lock is taken, then the child throws before the closing one is reached.
    // DoCommand must undo what was done, return false and let no exception out.
    EXPECT_FALSE(ed->DoCommand(std::move(group)));
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    EXPECT_EQ(ed->GetRepaintLockCount(), 0);
    EXPECT_EQ(ed->GetCommands().GetCount(), 0u);
}

TEST_F(ViewTest, SettersRedrawOnlyWhenSomethingChanged)
{
    struct Row {
        const char* what;
        std::function<void(TShapeEditor&)> act;
        size_t renders;
    };
    // These rows share one editor and build on each other: setting the grid draws only once the
    // third row has shown it. Keep their order.
    const std::vector<Row> rows = {
        {"grid shown again", [](TShapeEditor& e) { e.ShowGrid(false); }, 0},
        {"hidden grid set", [](TShapeEditor& e) { e.SetGrid(TGridSettings{0x808080, 200, 200}); }, 0},
        {"grid shown", [](TShapeEditor& e) { e.ShowGrid(true); }, 1},
        {"shown grid set", [](TShapeEditor& e) { e.SetGrid(TGridSettings{0x808080, 400, 400}); }, 1},
        {"stage border unchanged", [](TShapeEditor& e) { e.ShowStageBorder(true); }, 0},
        {"stage border off", [](TShapeEditor& e) { e.ShowStageBorder(false); }, 1},
        {"same colour", [](TShapeEditor& e) { e.SetBackgroundColor(0xFFFFFF, true); }, 0},
        {"new colour without redraw", [](TShapeEditor& e) { e.SetBackgroundColor(0x00FF00, false); }, 0},
        {"new colour", [](TShapeEditor& e) { e.SetBackgroundColor(0x0000FF, true); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared before every action, so the expected count belongs to that row alone.
        rendered.clear();
        row.act(*ed);
        EXPECT_EQ(rendered.size(), row.renders);
    }
    EXPECT_EQ(ed->GetReferenceColor(), 0x0000FFu);
}

TEST_F(ViewTest, TheProcessEditorIsTheOneLocksActOn)
{
    EXPECT_EQ(GetEditorRedraw(), ed);
    // Constructing an editor directly must not replace the one that GetInstance installed, or
    // guards would lock the wrong one.
    TShapeEditor other;  // a free-standing editor is not installed
    EXPECT_EQ(GetEditorRedraw(), ed);
    TShapeEditor::ReleaseInstance();
    EXPECT_EQ(GetEditorRedraw(), nullptr);
    // The fixture's pointer is renewed, since the editor it named has been released.
    ed = TShapeEditor::GetInstance();
    EXPECT_EQ(GetEditorRedraw(), ed);
    // Tool matrices and "ChangeMapMode" follow every view change.
    Recorder mapMode;
    FindSubject(kSubjectChangeMapMode)->Attach(&mapMode);
    int calls = 0;
    ed->GetViewHooks().setToolMatrices = [&calls](const kepMatrix& m) {
        ++calls;
        // The matrix handed to tools runs from screen to logical units, so a zoom of 200 % appears
        // as a scale of 1 / 2.
        EXPECT_FLOAT_EQ(m.ScaleX, 0.5f);
    };
    ed->SetZoom(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mapMode.heard.size(), 1u);
    // The recorder is a local variable, so it is detached before it goes out of scope.
    FindSubject(kSubjectChangeMapMode)->Detach(&mapMode);
}

}  // namespace
