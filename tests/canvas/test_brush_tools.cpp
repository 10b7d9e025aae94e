// The brush and the eraser on a scripted canvas: strokes, clicks, the tip cursor, the on-screen
// dabs, the remembered options and what one undo gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "canvas/brushtools.h"
#include "tests/canvas/drawing_tools_fixture.h"

namespace {

constexpr uint32_t kEraserStep = 136;

// An arc of pixels: a quarter circle of radius 80 around (150, 200).
std::vector<POINT> Arc()
{
    // Twenty-five points 3.75 degrees apart, from (230, 200) to (150, 120). The sine is subtracted
    // because y grows downward, and the casts cut fractions off: i = 12 gives 206.57 and 143.43,
    // stored as (206, 143).
    std::vector<POINT> p;
    for (int i = 0; i <= 24; ++i) {
        const double a = i * (3.14159265358979 / 2) / 24;
        p.push_back(POINT{int32_t(150 + 80 * std::cos(a)), int32_t(200 - 80 * std::sin(a))});
    }
    return p;
}

}  // namespace

class BrushToolTest : public DrawingToolsTest {};

TEST_F(BrushToolTest, StrokeGivesOneFilledShapeCoveringTheTrackAndOneUndoRemovesIt)
{
    const std::vector<uint8_t> before = Bytes();
    const std::ptrdiff_t steps = Steps();
    Use<CToolBrush>(kToolBrush);
    const std::vector<POINT> track{{100, 100}, {130, 110}, {160, 100}, {200, 130}, {240, 120}};
    Drag(std::vector<POINT>(track));

    const std::vector<kepShape*> parts = DrawnParts();
    ASSERT_EQ(parts.size(), 1u);
    kepShape& s = *parts[0];
    ASSERT_EQ(s.FillStyles().size(), 1u);
    EXPECT_EQ(s.FillStyles()[0]->type, uint32_t{kepFillSolid});
    EXPECT_EQ(s.FillStyles()[0]->color, kepColor(255, 0, 0, 255));
    EXPECT_TRUE(s.LineStyles().empty());
    for (const POINT& p : track) EXPECT_NE(s.GetFillAt(POINT{p.x * 20, p.y * 20}), 0) << p.x << "," << p.y;
    // The 24-pixel tip reaches 12 pixels beside the track (which smoothing may cut by a few).
    const RECT b = s.GetBounds();
    // At 20 twips a pixel the track's left end lies at 2000 and the tip reaches 240 further, to
    // 1760; on the right 4800 + 240 = 5040. The tolerance of 100 twips is five pixels.
    EXPECT_NEAR(b.left, 100 * 20 - 240, 100);
    EXPECT_NEAR(b.right, 240 * 20 + 240, 100);
    EXPECT_NEAR(b.top, 100 * 20 - 240, 100);
    EXPECT_NEAR(b.bottom, 130 * 20 + 240, 100);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolSelection);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(BrushToolTest, AfterDrawingSwitchesBySettingWithoutSubselection)
{
    struct Case {
        int32_t drawAs;
        int32_t tool;
    };
    for (const Case c : {Case{0, kToolSelection}, Case{1, kToolFreeTransform}, Case{2, kToolFreeTransform}}) {
        ed->SetDrawAs(c.drawAs);
        // The stroke of the round before has switched the tool away, so the brush has to be chosen
        // again here. Draw As 0 leads to the selection tool, 1 and 2 to free transform.
        Use<CToolBrush>(kToolBrush);
        Drag({{100, 100}, {150, 100}, {200, 120}});
        EXPECT_EQ(ed->GetCurrentToolId(), c.tool) << "draw as " << c.drawAs;
    }
}

TEST_F(BrushToolTest, NothingIsDrawnWithoutACurrentFill)
{
    ed->ApplyFillStyle(nullptr);  // nothing selected: the current fill goes
    ASSERT_EQ(ed->GetCurrentFillStyle(), nullptr);
    const std::vector<uint8_t> before = Bytes();
    const std::ptrdiff_t steps = Steps();
    Use<CToolBrush>(kToolBrush);
    // A drag makes a stroke and a click stamps a tip, so both are tried. Without a fill neither
    // files a step, and the brush stays current since nothing was drawn.
    Drag({{100, 100}, {150, 100}, {200, 120}});
    Click(POINT{120, 120});
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolBrush);
}

// A smoothing of 0 leaves the outline a polygon, so no curved edge may appear and the arc needs
// more than 8 straight ones; 50 fits curves. In both rounds the fill has to cover the points of
// the arc, so smoothing may not pull the outline inside the track.
TEST_F(BrushToolTest, SmoothingZeroKeepsStraightEdgesAndFiftyFitsCurves)
{
    for (const int32_t smoothing : {0, 50}) {
        CToolBrush& brush = Use<CToolBrush>(kToolBrush);
        brush.SetSmoothing(smoothing);
        Drag(Arc());
        const std::vector<kepShape*> parts = DrawnParts();
        ASSERT_FALSE(parts.empty());
        int32_t curved = 0;
        const int32_t straight = StraightEdges(*parts.back(), &curved);
        if (smoothing == 0) {
            EXPECT_EQ(curved, 0);
            EXPECT_GT(straight, 8);
        } else {
            EXPECT_GT(curved, 0);
        }
        for (const POINT& p : Arc()) EXPECT_NE(parts.back()->GetFillAt(POINT{p.x * 20, p.y * 20}), 0) << smoothing;
        ASSERT_TRUE(Undo());
    }
}

TEST_F(BrushToolTest, SmoothShapeFitsCurvesKeepingTheFillInsideWhicheverSideItWasOn)
{
    // A 64-sided ring of radius 2000 twips, run clockwise on screen with its fill on the right
    // (fill 1) or anticlockwise with it on the left (fill 0).
    constexpr double kPi = 3.14159265358979;
    for (const bool clockwise : {true, false}) {
        kepShape s;
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(0, 128, 0, 255);
        s.AddFillStyle(std::move(fill));
        std::vector<kepShapeRecord> records;
        // The fill index on the ring's inner side is 1, the shape's first style, and the outer one
        // is 0, no fill. Line index 0 leaves the ring without a line, and the pen starts at (2000,
        // 0).
        records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1, clockwise ? 0 : 1,
                                                      clockwise ? 1 : 0, 0, 2000, 0));
        POINT pen{2000, 0};
        for (int i = 1; i <= 64; ++i) {
            const double a = (clockwise ? 1 : -1) * i * 2 * kPi / 64;
            const POINT p{int32_t(std::lround(2000 * std::cos(a))), int32_t(std::lround(2000 * std::sin(a)))};
            // Records are relative, and the step is taken between rounded points, so rounding
            // errors do not add up and the ring ends exactly on (2000, 0). The first clockwise
            // step goes to (1990, 196), a record of (-10, 196).
            records.push_back(kepShapeRecord::Straight(p.x - pen.x, p.y - pen.y));
            pen = p;
        }
        s.SetRecords(records, true);
        CToolBrush& brush = Use<CToolBrush>(kToolBrush);
        brush.SetSmoothing(50);
        brush.SmoothShape(&s);

        int32_t curved = 0;
        StraightEdges(s, &curved);
        EXPECT_GT(curved, 0) << clockwise;
        ASSERT_EQ(s.FillStyles().size(), 1u);
        EXPECT_EQ(s.FillStyles()[0]->color, kepColor(0, 128, 0, 255));
        // Within the 45-twip tolerance of the ring, filled inside and empty outside.
        EXPECT_NE(s.GetFillAt(POINT{0, 0}), 0) << clockwise;
        // The radii 1920 and 2080 lie 80 twips either side of the ring. That leaves room for the
        // 45-twip tolerance and for the roughly 2 twips by which the 64 chords cut inside the true
        // circle.
        for (int i = 0; i < 16; ++i) {
            const double a = i * 2 * kPi / 16 + 0.1;
            EXPECT_NE(s.GetFillAt(POINT{int32_t(1920 * std::cos(a)), int32_t(1920 * std::sin(a))}), 0) << clockwise << " " << i;
            EXPECT_EQ(s.GetFillAt(POINT{int32_t(2080 * std::cos(a)), int32_t(2080 * std::sin(a))}), 0) << clockwise << " " << i;
        }
    }
}

// The click lands at twips (4000, 3000) and the 24-pixel tip reaches 240 around it. The probe at
// (-230, -230) from the centre is about 325 away, beyond the round tip's 240 but inside the square
// one, so the same check tells the two apart.
TEST_F(BrushToolTest, ClickStampsOneTip)
{
    struct Case {
        int32_t style;
        bool ellipse;
    };
    for (const Case c : {Case{kBrushTipRound, true}, Case{kBrushTipSquare, false}}) {
        const std::vector<uint8_t> before = Bytes();
        CToolBrush& brush = Use<CToolBrush>(kToolBrush);
        brush.SetTip(TBrushTip{24, c.style});
        Click(POINT{200, 150});
        const std::vector<kepShape*> parts = DrawnParts();
        ASSERT_EQ(parts.size(), 1u) << c.style;
        const RECT b = parts[0]->GetBounds();
        EXPECT_NEAR(b.left, 4000 - 240, 1);
        EXPECT_NEAR(b.right, 4000 + 240, 1);
        EXPECT_NEAR(b.top, 3000 - 240, 1);
        EXPECT_NEAR(b.bottom, 3000 + 240, 1);
        int32_t curved = 0;
        StraightEdges(*parts[0], &curved);
        EXPECT_EQ(curved > 0, c.ellipse);
        // The corner of the tip's square lies outside the round tip only.
        EXPECT_EQ(parts[0]->GetFillAt(POINT{4000 - 230, 3000 - 230}) == 0, c.ellipse);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before);
    }
}

// The track is a flat list of x, y pairs whose fourth point is put near the first. An end less
// than 3 away is moved onto the start: (2, 2) is about 2.83 away and closes, while exactly 3 stays
// open.
TEST_F(BrushToolTest, StrokeEndingNearItsStartIsClosedExactly)
{
    struct Case {
        double dx, dy;
        bool closed;
    };
    for (const Case c : {Case{2, 2, true}, Case{-2.9, 0, true}, Case{3, 0, false}, Case{0, -3, false}}) {
        std::vector<double> track{10, 20, 60, 20, 40, 60, 10 + c.dx, 20 + c.dy};
        CTipStroke::CloseTrack(track);
        EXPECT_EQ(track[6] == 10 && track[7] == 20, c.closed) << c.dx << "," << c.dy;
    }
}

TEST_F(BrushToolTest, DabsFollowTheTrackAndScaleWithTheZoomButTheCursorDoesNot)
{
    for (const int32_t zoom : {100, 200}) {
        ed->SetZoom(zoom);
        CToolBrush& brush = Use<CToolBrush>(kToolBrush);
        brush.Dispatch(CM_DRAGBEGIN, 0, MakePointParam(10, 10));
        brush.Dispatch(CM_DRAGMOVE, 0, MakePointParam(20, 10));
        CRecordingPainter painter;
        brush.Paint(painter);
        // Dabs from 10 to 20, a quarter of the tip apart at most, each the 24-pixel tip at the
        // zoom, in the fill's red.
        const int32_t half = 12 * zoom / 100;
        std::vector<int32_t> centres;
        for (const TPaintOp& op : painter.ops)
            if (op.kind == TPaintOp::Ellipse) centres.push_back((op.points[0].x + op.points[1].x) / 2);
        ASSERT_GE(centres.size(), 2u);
        EXPECT_EQ(centres.front(), 10);
        EXPECT_EQ(centres.back(), 20);
        // The spacing is bounded by half / 2, a quarter of the tip: 6 pixels at 100 % and 12 at
        // 200 %.
        for (size_t i = 1; i < centres.size(); ++i) EXPECT_LE(centres[i] - centres[i - 1], half / 2) << zoom;
        const TPaintOp& last = painter.ops.back();
        EXPECT_EQ(last.points[0], (POINT{20 - half, 10 - half}));
        EXPECT_EQ(last.points[1], (POINT{20 + half, 10 + half}));
        ASSERT_NE(last.brush, nullptr);
        EXPECT_EQ(last.brush->colour, kepColor(255, 0, 0, 255));
        EXPECT_EQ(last.pen, nullptr);

        // A cancelled stroke leaves nothing behind.
        brush.Dispatch(CM_DRAGCANCEL, 0, MakePointParam(20, 10));
        CRecordingPainter after;
        brush.Paint(after);
        EXPECT_EQ(after.Count(TPaintOp::Ellipse), 0u);
        EXPECT_TRUE(DrawnParts().empty());

        window.figureCursors.clear();
        EXPECT_EQ(brush.Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, 0)), DispatchResult::Consumed);
        ASSERT_EQ(window.figureCursors.size(), 1u);
        // The cursor is laid out in a 32-pixel square around (16, 16), and 16 - 12 = 4 and 16 + 12
        // = 28 give the same box at both zooms.
        EXPECT_EQ(window.figureCursors[0].box, (RECT{4, 4, 28, 28}));
    }
}

// The cursor is built on the first CM_SETCURSOR in the client area and kept; SetTip drops it, so
// the next such message builds one for the new tip.
TEST_F(BrushToolTest, TipCursorIsBuiltOncePerTip)
{
    CToolBrush& brush = Use<CToolBrush>(kToolBrush);
    auto setCursor = [&](uint32_t hit) { return brush.Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(int32_t(hit), 0)); };
    EXPECT_EQ(setCursor(2), DispatchResult::NotConsumed);  // outside the client area
    EXPECT_FALSE(brush.GetStroke().GetCachedCursor().has_value());
    EXPECT_EQ(setCursor(HT_CLIENT), DispatchResult::Consumed);
    ASSERT_TRUE(brush.GetStroke().GetCachedCursor().has_value());
    EXPECT_TRUE(window.figureCursors.back().ellipse);
    EXPECT_EQ(window.figureCursors.back().hotspot, (POINT{16, 16}));

    brush.SetTip(TBrushTip{10, kBrushTipHorizontalBar});
    EXPECT_FALSE(brush.GetStroke().GetCachedCursor().has_value());
    setCursor(HT_CLIENT);
    const TFigureCursor& bar = window.figureCursors.back();
    EXPECT_FALSE(bar.ellipse);
    EXPECT_EQ(bar.corners[0], (POINT{11, 14}));
    EXPECT_EQ(bar.corners[2], (POINT{21, 18}));

    // A tip wider than the cursor is cut at its edges.
    brush.SetTip(TBrushTip{200, kBrushTipRound});
    setCursor(HT_CLIENT);
    EXPECT_EQ(window.figureCursors.back().box, (RECT{0, 0, 32, 32}));
}

// Sizes are clamped to 2 to 200 and smoothing to 0 to 100, but a style outside 0 to 6 becomes 0
// and not the nearest bound: 7 gives 0, while 6 stays 6.
TEST_F(BrushToolTest, RememberedOptionsAreBoundedEvenWhenSetDirectly)
{
    struct Case {
        int32_t size, style, smoothing;
        int32_t wantSize, wantStyle, wantSmoothing;
    };
    const Case cases[] = {
        {24, 3, 50, 24, 3, 50},        {0, -1, -5, 2, 0, 0},        {1, 7, 101, 2, 0, 100},
        {5000, 6, 100, 200, 6, 100},   {INT32_MIN, INT32_MAX, INT32_MAX, 2, 0, 100},
    };
    CToolBrush& brush = Use<CToolBrush>(kToolBrush);
    auto& eraser = *dynamic_cast<CToolEraser*>(ed->GetTools().GetAt(kToolEraser));
    for (const Case& c : cases) {
        TToolSettings in;
        in.brushSize = c.size, in.brushStyle = c.style, in.brushSmoothing = c.smoothing;
        in.eraserSize = c.size, in.eraserStyle = c.style;
        brush.SetRememberedOptions(in);
        eraser.SetRememberedOptions(in);
        // The answer is written into a copy of the settings passed in, so from fresh defaults the
        // other tool's fields must come back as defaults, although both tools were given the same
        // input.
        const TToolSettings out = *brush.GetRememberedOptions(TToolSettings{});
        EXPECT_EQ(out.brushSize, c.wantSize) << c.size;
        EXPECT_EQ(out.brushStyle, c.wantStyle) << c.style;
        EXPECT_EQ(out.brushSmoothing, c.wantSmoothing) << c.smoothing;
        const TToolSettings er = *eraser.GetRememberedOptions(TToolSettings{});
        EXPECT_EQ(er.eraserSize, c.wantSize);
        EXPECT_EQ(er.eraserStyle, c.wantStyle);
        // Each answers its own fields only.
        EXPECT_EQ(er.brushSize, TToolSettings{}.brushSize);
        EXPECT_EQ(out.eraserSize, TToolSettings{}.eraserSize);
    }
    // The smallest tip still paints and stamps.
    brush.SetRememberedOptions(TToolSettings{.brushSize = 1, .brushStyle = 0, .brushSmoothing = 0});
    // Size 1 is raised to 2, a tip reaching 20 twips from the track; the probe (2800, 2000) is the
    // track's own second point, (140, 100) in pixels.
    Drag({{100, 100}, {140, 100}, {180, 110}});
    ASSERT_EQ(DrawnParts().size(), 1u);
    EXPECT_NE(DrawnParts()[0]->GetFillAt(POINT{2800, 2000}), 0);
}

TEST_F(BrushToolTest, TamperedProfileGivesBoundedTools)
{
    profile.WriteString("Tools\\Brush", "Size", "-40");
    profile.WriteString("Tools\\Brush", "Style", "9");
    profile.WriteString("Tools\\Brush", "Smoothing", "900");
    profile.WriteString("Tools\\Eraser", "Size", "99999");
    // SetUp created its tools before these values were written, so they are created again to read
    // them; the tool pointers are fetched afterwards, from the new set.
    ed->CreateTools();
    ed->SetToolsWindow(&window);
    const auto* brush = dynamic_cast<CToolBrush*>(ed->GetTools().GetAt(kToolBrush));
    const auto* eraser = dynamic_cast<CToolEraser*>(ed->GetTools().GetAt(kToolEraser));
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(eraser, nullptr);
    EXPECT_EQ(brush->GetTip().size, 2);
    EXPECT_GE(brush->GetTip().style, 0);
    EXPECT_LE(brush->GetTip().style, 6);
    EXPECT_EQ(brush->GetSmoothing(), 100);
    EXPECT_EQ(eraser->GetTip().size, 200);
}

TEST_F(BrushToolTest, CapabilityAnswers)
{
    struct Case {
        int32_t tool;
        uint32_t want;
    };
    // The brush adds to what the asker preset; the eraser replaces it.
    for (const Case c : {Case{kToolBrush, 0x150}, Case{kToolEraser, 0x40}, Case{kToolPencil, 0x1D0}, Case{kToolPen, 0x1D0}}) {
        // The preset 0x10 shows the difference: the brush returns 0x10 | 0x140 = 0x150, while the
        // eraser's 0x40 has lost it.
        uint32_t flags = 0x10;
        ed->GetTools().GetAt(c.tool)->QueryCapabilities(flags);
        EXPECT_EQ(flags, c.want) << c.tool;
    }
}

class EraserToolTest : public DrawingToolsTest {};

// The stroke runs from left of the first square to x = 75, halfway between the squares, so it
// crosses the full width of the first, twips 0 to 1000, along y = 4500. The second starts at 2000,
// 500 twips beyond the stroke's last point at 1500, and must stay whole. Unlike the brush, the
// eraser remains the current tool.
TEST_F(EraserToolTest, StrokeAcrossARectangleCutsItInTwoAsOneStep)
{
    kepShape* drawing = Drawing();  // red squares at pixels (0, 200)-(50, 250) and (100, 200)-(150, 250)
    const std::vector<uint8_t> before = Bytes();
    const std::ptrdiff_t steps = Steps();
    Use<CToolEraser>(kToolEraser);
    Drag({{-20, 225}, {20, 226}, {75, 225}});

    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStepName(), kEraserStep);
    EXPECT_NE(drawing->GetFillAt(POINT{500, 4050}), 0);  // above the cut
    EXPECT_NE(drawing->GetFillAt(POINT{500, 4950}), 0);  // below it
    EXPECT_EQ(drawing->GetFillAt(POINT{500, 4500}), 0);  // the cut
    EXPECT_EQ(drawing->GetFillAt(POINT{10, 4500}), 0);   // across the whole width
    EXPECT_EQ(drawing->GetFillAt(POINT{990, 4500}), 0);
    EXPECT_NE(drawing->GetFillAt(POINT{2500, 4500}), 0);  // the other square is out of reach
    EXPECT_EQ(ed->GetCurrentToolId(), kToolEraser);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), before);
}

// The end is about 2.83 pixels from the start, under the 3 at which CloseTrack joins ends, and
// such a short drag files no step. A click at the same spot does erase: the tip clears the centre
// of the square at (500, 4500) and leaves (500, 4050), near its top edge, filled.
TEST_F(EraserToolTest, TwoPointsWithinThreePixelsEraseNothingButAClickErasesATip)
{
    kepShape* drawing = Drawing();
    const std::vector<uint8_t> before = Bytes();
    const std::ptrdiff_t steps = Steps();
    Use<CToolEraser>(kToolEraser);
    Drag({{25, 225}, {27, 227}});
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Bytes(), before);

    Click(POINT{25, 225});
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStepName(), kEraserStep);
    EXPECT_EQ(drawing->GetFillAt(POINT{500, 4500}), 0);
    EXPECT_NE(drawing->GetFillAt(POINT{500, 4050}), 0);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), before);
}
