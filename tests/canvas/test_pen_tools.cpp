// The pencil and the pen on a scripted canvas: strokes by mode, closing and filling, the pen's
// curves and commit keys, and what one undo gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "canvas/pentools.h"
#include "platform/vk.h"
#include "tests/canvas/drawing_tools_fixture.h"

namespace {

// A hand-drawn loop: a circle of radius 50 pixels around (200, 150), starting at its right and
// ending `gap` pixels short of its start (below it).
std::vector<POINT> Loop(int32_t gap)
{
    std::vector<POINT> p;
    // Step 36 is a full turn and rounds to the same pixel as step 0, (250, 150), so the loop is
    // exactly closed until the gap is added to its last point.
    for (int i = 0; i <= 36; ++i) {
        const double a = i * 2 * 3.14159265358979 / 36;
        p.push_back(POINT{int32_t(std::lround(200 + 50 * std::cos(a))), int32_t(std::lround(150 + 50 * std::sin(a)))});
    }
    p.back().y += gap;
    return p;
}

// A rectangle drawn by hand from (100, 100) to (200, 180), a point every 5 pixels, ending 2 pixels
// below its start.
std::vector<POINT> HandRectangle()
{
    std::vector<POINT> p;
    // Each side stops short of its far corner, and the next side's first point supplies it, so no
    // corner appears twice in the stroke.
    for (int x = 100; x < 200; x += 5) p.push_back(POINT{x, 100});
    for (int y = 100; y < 180; y += 5) p.push_back(POINT{200, y});
    for (int x = 200; x > 100; x -= 5) p.push_back(POINT{x, 180});
    // The last side ends at y = 105, and the point pushed after it at y = 102 leaves the gap of 2
    // pixels to the start.
    for (int y = 180; y > 102; y -= 5) p.push_back(POINT{100, y});
    p.push_back(POINT{100, 102});
    return p;
}

}  // namespace

class PencilToolTest : public DrawingToolsTest {};

TEST_F(PencilToolTest, ModeIsReadAtEachStrokeStartAndUnknownValuesSmooth)
{
    struct Case {
        const char* stored;
        int32_t mode;
    };
    // Only "0" and "2" select a mode of their own. A missing value, an out-of-range number and
    // text that is not a number all give 1, so "x" must not be taken for 0.
    for (const Case c : {Case{nullptr, 1}, Case{"0", 0}, Case{"2", 2}, Case{"1", 1}, Case{"3", 1}, Case{"-1", 1}, Case{"x", 1}}) {
        CMemoryProfile p;
        if (c.stored != nullptr) p.WriteString("Tools\\Pencil", "Mode", c.stored);
        EXPECT_EQ(ReadPencilMode(p), c.mode) << (c.stored ? c.stored : "missing");
    }
    // The pencil is chosen before the mode is written, so seeing mode 2 after the drag shows that
    // the value is read when the stroke starts, not when the tool is chosen.
    CToolPencil& pencil = Use<CToolPencil>(kToolPencil);
    profile.WriteString("Tools\\Pencil", "Mode", "2");
    Drag({{100, 100}, {150, 120}, {200, 110}});
    EXPECT_EQ(pencil.GetMode(), 2);
    profile.WriteString("Tools\\Pencil", "Mode", "7");
    // The pencil has to be chosen again because a finished stroke hands over to the selection
    // tool.
    Use<CToolPencil>(kToolPencil);
    Drag({{100, 100}, {150, 120}, {200, 110}});
    EXPECT_EQ(pencil.GetMode(), 1);
}

TEST_F(PencilToolTest, OnScreenStrokeWidthFollowsZoomAndLine)
{
    struct Case {
        int32_t zoom;
        uint32_t lineWidth;  // twips
        bool gradientLine;
        int32_t pixels;
    };
    // A line's width is its twips / 20 scaled by the zoom, and at least 1: 20 twips at 200 % gives
    // 2 pixels, at 50 % half a pixel becomes 1. A gradient line is shown as if it were one pixel
    // wide at 100 %, so 100 twips at 300 % gives 3 pixels, not 15.
    const Case cases[] = {
        {50, 20, false, 1},  {100, 20, false, 1}, {200, 20, false, 2},
        {100, 100, false, 5}, {300, 100, true, 3}, {50, 100, true, 1},
    };
    for (const Case& c : cases) {
        ed->SetZoom(c.zoom);
        kepLineStyle* line = ed->GetEditorLineStyle();
        line->width = c.lineWidth;
        // A line without a fill object is a solid one, drawn in its plain colour.
        line->fill = c.gradientLine ? std::make_unique<kepFillStyle>(kepFillLinearGradient) : nullptr;
        CToolPencil& pencil = Use<CToolPencil>(kToolPencil);
        // The messages go straight to the tool without an end of the drag, so the stroke is still
        // under way when it is painted. Two points give exactly one line.
        pencil.Dispatch(CM_DRAGBEGIN, 0, MakePointParam(10, 10));
        pencil.Dispatch(CM_DRAGMOVE, 0, MakePointParam(30, 12));
        CRecordingPainter painter;
        pencil.Paint(painter);
        ASSERT_EQ(painter.Count(TPaintOp::Line), 1u);
        ASSERT_NE(painter.ops.back().pen, nullptr);
        EXPECT_EQ(painter.ops.back().pen->width, c.pixels) << c.zoom << " " << c.lineWidth;
        EXPECT_EQ(painter.ops.back().pen->colour, kepColor(0, 0, 0, 255));
        // Cancelling drops the stroke without committing it, which is why no drawn part may exist
        // after all the cases.
        pencil.Dispatch(CM_DRAGCANCEL, 0, MakePointParam(30, 12));
        EXPECT_FALSE(pencil.IsStroking());
    }
    EXPECT_TRUE(DrawnParts().empty());
}

TEST_F(PencilToolTest, ClosedStrokeIsFilledAndOpenOneOnlyStroked)
{
    struct Case {
        int32_t gap;  // pixels between the ends
        bool filled;
    };
    // A gap of 5 pixels still counts as closed and one of 30 does not; the limit itself is not
    // pinned down here.
    for (const Case c : {Case{5, true}, Case{30, false}}) {
        const std::vector<uint8_t> before = Bytes();
        Use<CToolPencil>(kToolPencil);
        Drag(Loop(c.gap));
        const std::vector<kepShape*> parts = DrawnParts();
        ASSERT_EQ(parts.size(), 1u) << c.gap;
        kepShape& s = *parts[0];
        EXPECT_EQ(s.LineStyles().size(), 1u);
        EXPECT_EQ(s.FillStyles().size(), c.filled ? 1u : 0u) << c.gap;
        // The loop's centre, pixel (200, 150), is (4000, 3000) in twips at 20 to the pixel. The
        // radius of 50 pixels likewise puts the sides at 3000 and 5000.
        EXPECT_EQ(s.GetFillAt(POINT{4000, 3000}) != 0, c.filled);
        // The slack of 100 twips is 5 pixels, room for the stroke's points being fitted rather
        // than kept exactly.
        const RECT b = s.GetBounds();
        EXPECT_NEAR(b.left, 3000, 100);
        EXPECT_NEAR(b.right, 5000, 100);
        EXPECT_NEAR(b.top, 2000, 100);
        EXPECT_EQ(ed->GetCurrentToolId(), kToolSelection);
        // A single undo must take back outline and fill together, down to the same document bytes.
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(PencilToolTest, RecogniseTurnsADrawnRectangleIntoFourEdges)
{
    struct Case {
        const char* mode;
        bool fourEdges;
    };
    // Mode 0 recognises shapes, while mode 1 must leave the same stroke as something other than
    // four straight edges.
    for (const Case c : {Case{"0", true}, Case{"1", false}}) {
        profile.WriteString("Tools\\Pencil", "Mode", c.mode);
        const std::vector<uint8_t> before = Bytes();
        Use<CToolPencil>(kToolPencil);
        Drag(HandRectangle());
        const std::vector<kepShape*> parts = DrawnParts();
        ASSERT_EQ(parts.size(), 1u);
        int32_t curved = 0;
        const int32_t straight = StraightEdges(*parts[0], &curved);
        EXPECT_EQ(straight == 4 && curved == 0, c.fourEdges) << "mode " << c.mode << ": " << straight << " straight, " << curved << " curved";
        if (c.fourEdges) {
            const RECT b = parts[0]->GetBounds();
            // The corners (100, 100) and (200, 180) in pixels are (2000, 2000) and (4000, 3600) in
            // twips; 40 twips allow for the 2 pixels by which the stroke misses its start.
            EXPECT_NEAR(b.left, 2000, 40);
            EXPECT_NEAR(b.top, 2000, 40);
            EXPECT_NEAR(b.right, 4000, 40);
            EXPECT_NEAR(b.bottom, 3600, 40);
            EXPECT_EQ(parts[0]->FillStyles().size(), 1u);
        }
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before);
    }
}

class PenToolTest : public DrawingToolsTest {
public:
    // Clicks each point in turn.
    void Path(const std::vector<POINT>& clicks)
    {
        for (const POINT& p : clicks) Click(p);
    }
    // The curved edges of a shape.
    static std::vector<v2::Edge*> Curves(kepShape& s)
    {
        // The pointers lead into the shape's own edge lists, so they must not be used after the
        // shape is changed or undone.
        std::vector<v2::Edge*> out;
        for (v2::Path* p = s.firstPath; p != nullptr; p = p->next)
            for (v2::Edge* e = p->first; e != nullptr; e = e->next)
                if (!e->straight) out.push_back(e);
        return out;
    }
};

TEST_F(PenToolTest, DragRightPutsTheControlLeftOfThePoint)
{
    const std::vector<uint8_t> before = Bytes();
    CToolPen& pen = Use<CToolPen>(kToolPen);
    Click(POINT{100, 150});
    ASSERT_EQ(pen.GetPoints().size(), 1u);

    // Mid-drag the overlay shows the curve into the press point and the mirrored handle.
    window.QueueMove(215, 100);
    window.QueueMove(230, 100);
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(230, 100));
    // The moves and the release are queued first because the whole drag is followed while the
    // press is being handled; when this call returns, the curve's points are final.
    Send(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(200, 100));
    // The control mirrors the release point across the press point: 2 * 200 - 230 = 170. The
    // earlier move to 215 leaves no trace.
    const std::vector<POINT> want{{100, 150}, {170, 100}, {200, 100}};
    EXPECT_EQ(pen.GetPoints(), want);
    EXPECT_EQ(pen.GetKinds(), (std::vector<int32_t>{CToolPen::kAnchor, CToolPen::kControl, CToolPen::kAnchor}));

    CRecordingPainter painter;
    pen.Paint(painter);
    ASSERT_EQ(painter.Count(TPaintOp::Quad), 1u);
    EXPECT_EQ(painter.Count(TPaintOp::Polygon), 2u);  // one square per anchor

    EXPECT_EQ(Send(CM_KEYDOWN, VK_RETURN, 0), true);
    EXPECT_TRUE(pen.GetPoints().empty());
    const std::vector<kepShape*> parts = DrawnParts();
    ASSERT_EQ(parts.size(), 1u);
    const std::vector<v2::Edge*> curves = Curves(*parts[0]);
    ASSERT_EQ(curves.size(), 1u);
    // Pixel (170, 100) becomes (3400, 2000) in twips.
    EXPECT_EQ(curves[0]->control, (POINT{3400, 2000}));
    // The shape may store the edge in either direction. The control point is the same both ways,
    // so only the ends need sorting out.
    const bool forward = curves[0]->end == POINT{4000, 2000};
    EXPECT_EQ(forward ? curves[0]->start : curves[0]->end, (POINT{2000, 3000}));
    EXPECT_TRUE(parts[0]->FillStyles().empty());  // open
    EXPECT_EQ(ed->GetCurrentToolId(), kToolSelection);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PenToolTest, LastClickWithinThreePixelsOfTheFirstClosesAndFills)
{
    struct Case {
        int32_t offset;
        bool closed;
    };
    for (const Case c : {Case{3, true}, Case{-3, true}, Case{4, false}}) {
        Use<CToolPen>(kToolPen);
        // The last click is off by the same amount on both axes. At 3 pixels it lies about 4.2
        // away in a straight line and still closes, so the limit holds for each axis separately.
        Path({{100, 100}, {200, 100}, {150, 180}, {100 + c.offset, 100 + c.offset}});
        Send(CM_KEYDOWN, VK_RETURN, 0);
        const std::vector<kepShape*> parts = DrawnParts();
        ASSERT_EQ(parts.size(), 1u) << c.offset;
        EXPECT_EQ(parts[0]->FillStyles().size(), c.closed ? 1u : 0u) << c.offset;
        // Pixel (150, 125) lies inside the triangle of the first three clicks.
        EXPECT_EQ(parts[0]->GetFillAt(POINT{3000, 2500}) != 0, c.closed) << c.offset;
        EXPECT_EQ(parts[0]->LineStyles().size(), 1u);
        ASSERT_TRUE(Undo());
    }
}

TEST_F(PenToolTest, EveryCommitGestureMakesOneShapeInOneStep)
{
    enum Gesture { kEnter, kDoubleClick, kRightClick, kOtherTool };
    for (const Gesture g : {kEnter, kDoubleClick, kRightClick, kOtherTool}) {
        const std::vector<uint8_t> before = Bytes();
        const std::ptrdiff_t steps = Steps();
        CToolPen& pen = Use<CToolPen>(kToolPen);
        // Three clicks well apart make an open path, so the gesture alone ends it and closing
        // plays no part.
        Path({{100, 100}, {200, 100}, {150, 180}});
        switch (g) {
        case kEnter: EXPECT_TRUE(Send(CM_KEYDOWN, VK_RETURN, 0)); break;
        case kDoubleClick: EXPECT_TRUE(Send(CM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(150, 180))); break;
        case kRightClick: EXPECT_TRUE(Send(CM_RBUTTONDOWN, 0, MakePointParam(150, 180))); break;
        case kOtherTool: ed->SwitchTool(kToolRect); break;
        }
        EXPECT_TRUE(pen.GetPoints().empty()) << g;
        // Choosing a drawing tool also clears the selection: the path's step, then the selection's
        // (which puts the drawn part back into the drawing).
        const std::ptrdiff_t made = Steps() - steps;
        EXPECT_EQ(made, g == kOtherTool ? 2 : 1) << g;
        if (g != kOtherTool) {
            EXPECT_EQ(DrawnParts().size(), 1u) << g;
        }
        EXPECT_NE(Bytes(), before) << g;
        // Leaving the tool keeps the tool the user chose.
        EXPECT_EQ(ed->GetCurrentToolId(), g == kOtherTool ? kToolRect : kToolSelection) << g;
        // As many undos as steps were made, so the tool switch has its selection step taken back
        // as well as its path.
        for (std::ptrdiff_t i = 0; i < made; ++i) ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before) << g;
    }
}

TEST_F(PenToolTest, ToolAfterDrawingFollowsDrawAs)
{
    struct Case {
        int32_t drawAs;
        int32_t tool;
    };
    for (const Case c : {Case{0, kToolSelection}, Case{1, kToolFreeTransform}, Case{2, kToolSubselection}}) {
        ed->SetDrawAs(c.drawAs);
        // Taken afresh for each case, because a symbol number used up by an earlier case stays in
        // the bytes.
        const std::vector<uint8_t> before = Bytes();
        const std::ptrdiff_t steps = Steps();
        Use<CToolPen>(kToolPen);
        // The last click is one pixel from the first on each axis, so the path is closed.
        Path({{100, 100}, {200, 100}, {150, 180}, {101, 101}});
        Send(CM_KEYDOWN, VK_RETURN, 0);
        // The Subselection tool clears the selection as it becomes current: a second step.
        const std::ptrdiff_t made = Steps() - steps;
        EXPECT_EQ(made, c.tool == kToolSubselection ? 2 : 1) << c.drawAs;
        EXPECT_EQ(ed->GetCurrentToolId(), c.tool) << c.drawAs;
        for (std::ptrdiff_t i = 0; i < made; ++i) ASSERT_TRUE(Undo());
        // A new symbol's number stays taken after the undo (the library's first u32); the rest
        // of the document is as before.
        const std::vector<uint8_t> after = Bytes();
        // The sizes must match before the comparison, which reads as many bytes from the old copy
        // as the new one holds.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin() + 4, after.end(), before.begin() + 4)) << c.drawAs;
    }
}

TEST_F(PenToolTest, PointsStayWhereTheyWerePutWhenTheViewZoomsBetweenClicks)
{
    CToolPen& pen = Use<CToolPen>(kToolPen);
    Click(POINT{100, 100});  // (2000, 2000) at 100 %
    ed->SetZoom(200);
    // The place under the coming click is worked out at 200 %, the zoom in force when it is made.
    // ScreenToLogical takes screen twips, hence the factor of 20.
    const POINT second = ed->ScreenToLogical(POINT{150 * 20, 150 * 20});
    Click(POINT{150, 150});
    // The first point moved on the screen with the drawing.
    const std::vector<POINT> shown = pen.GetPoints();
    ASSERT_EQ(shown.size(), 2u);
    POINT firstShown{2000, 2000};
    ed->GetLogicalToPixelMatrix().TransformPoint(firstShown);
    // The points are handed out in pixels of the current view, so the first one must follow the
    // zoom while its place in the drawing stays (2000, 2000).
    EXPECT_EQ(shown[0], firstShown);
    Send(CM_KEYDOWN, VK_RETURN, 0);
    const std::vector<kepShape*> parts = DrawnParts();
    ASSERT_EQ(parts.size(), 1u);
    const RECT b = parts[0]->GetBounds();
    // The second point may fall on either side of the first after the zoom, so the expected box is
    // built from the smaller and larger coordinates, with 2 twips for rounding.
    EXPECT_NEAR(b.left, std::min(2000, second.x), 2);
    EXPECT_NEAR(b.top, std::min(2000, second.y), 2);
    EXPECT_NEAR(b.right, std::max(2000, second.x), 2);
    EXPECT_NEAR(b.bottom, std::max(2000, second.y), 2);
}

TEST_F(PenToolTest, OnePointIsDiscardedAndOtherKeysPassOn)
{
    const std::vector<uint8_t> before = Bytes();
    const std::ptrdiff_t steps = Steps();
    CToolPen& pen = Use<CToolPen>(kToolPen);
    Click(POINT{100, 100});
    // Escape is passed on and does not drop the path; the point is still there until Enter
    // discards it.
    EXPECT_EQ(pen.Dispatch(CM_KEYDOWN, VK_ESCAPE, 0), DispatchResult::NotConsumed);
    EXPECT_EQ(pen.GetPoints().size(), 1u);
    Send(CM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(pen.GetPoints().empty());
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Bytes(), before);
    // Clicks that all close onto the first point draw nothing either.
    Use<CToolPen>(kToolPen);
    // Both later clicks are within 3 pixels of the first on each axis, so the path never gets a
    // second distinct place.
    Path({{100, 100}, {100, 100}, {102, 101}});
    Send(CM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Steps(), steps);
    // With no path, the commit gestures are not the pen's.
    EXPECT_EQ(pen.Dispatch(CM_RBUTTONDOWN, 0, MakePointParam(5, 5)), DispatchResult::NotConsumed);
}

TEST_F(PenToolTest, LockedLayerIgnoresPresses)
{
    // Setting this flag on the layer is what makes the pen refuse presses. The release must be
    // passed on too, since no press was taken.
    scene->layers[0]->faded = true;
    CToolPen& pen = Use<CToolPen>(kToolPen);
    EXPECT_EQ(pen.Dispatch(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 10)), DispatchResult::NotConsumed);
    EXPECT_EQ(pen.Dispatch(CM_LBUTTONUP, 0, MakePointParam(10, 10)), DispatchResult::NotConsumed);
    EXPECT_TRUE(pen.GetPoints().empty());
    EXPECT_EQ(pen.Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, 0)), DispatchResult::Consumed);
    EXPECT_EQ(window.cursorIds.back(), 105);
    scene->layers[0]->faded = false;
    // The cursor is chosen anew at each message, so clearing the flag changes it from 105 to 104
    // without choosing the tool again.
    pen.Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, 0));
    EXPECT_EQ(window.cursorIds.back(), 104);
}
