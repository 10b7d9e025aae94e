// The shape creators driven through the canvas input with scripted drags: what lands in the
// model, the history, the tool that follows, the Shift constraints, the two-drag star and the
// remembered options; and the geometry helpers on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/formatpainter.h"
#include "editor/shapecmds.h"
#include "canvas/shapetools.h"
#include "canvas/toolfactory.h"
#include "editor/shapeeditor.h"
#include "platform/profile.h"
#include "platform/vk.h"
#include "tests/editor/selection_fixture.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"

namespace {

RECT Bounds(kepShape& s)
{
    RECT r{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::Own;
    s.GetBounds(r, spec);
    return r;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r)
{
    return std::string("(").append(std::to_string(r.left)) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class ShapeToolTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        SetToolFactory(&MakeStandardTools);
        ed->NewDocumentStyles();
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        ed->UpdateToolMatrices();
        input = std::make_unique<CDesignInput>(window, clipboard);
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
        ed->SetDrawAs(0);
    }
    void TearDown() override
    {
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SelectionTest::TearDown();
    }

    // Presses at from, moves in two steps and releases at to (client pixels).
    void Drag(POINT from, POINT to, bool shift = false)
    {
        if (shift)
            window.keysDown.insert(VK_SHIFT);
        else
            window.keysDown.erase(VK_SHIFT);
        window.QueueMove(from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2 + 1);
        window.QueueMove(to.x, to.y);
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(to.x, to.y));
        window.cursor = to;
        input->OnWndMsg(CanvasMsg{CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(from.x, from.y)});
        window.keysDown.erase(VK_SHIFT);
    }
    void Use(int32_t tool)
    {
        ed->SwitchTool(tool);
        input->ApplyQueuedChanges();
    }
    // The shape just drawn into the top layer's drawing (Draw As 0): the selected part attached
    // last. The next press unselects it, which merges it into the drawing.
    kepShape* Drawn()
    {
        kepShape* drawing = Clip(0)->GetShape();
        return drawing == nullptr || drawing->Attached().empty() ? nullptr : drawing->Attached().back().get();
    }

    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};

// ---- Rect: where the shape lands, undo, zoom, Draw As -------------------------------------------

TEST_F(ShapeToolTest, RectDragMakesOneShapeInTwipsAndOneUndoRestoresTheModel)
{
    Use(kToolRect);
    const std::vector<uint8_t> before = Bytes();
    Drag({100, 100}, {300, 200});
    ASSERT_NE(Drawn(), nullptr);
    ASSERT_EQ(Clip(0)->GetShape()->Attached().size(), 1u);
    EXPECT_PRED2(SameRect, Bounds(*Drawn()), (RECT{2000, 2000, 6000, 4000})) << Str(Bounds(*Drawn()));
    // The editor's current styles, cloned: red fill and the 20-twip black line.
    ASSERT_EQ(Drawn()->FillStyles().size(), 1u);
    ASSERT_EQ(Drawn()->LineStyles().size(), 1u);
    EXPECT_EQ(Drawn()->LineStyles()[0]->width, 20u);
    EXPECT_NE(Drawn()->FillStyles()[0].get(), ed->GetEditorFillStyle());
    EXPECT_EQ(HistoryCount(), 1u);

    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ShapeToolTest, AtTwiceTheZoomTheSameDragIsHalfAsLarge)
{
    ed->SetZoom(200);
    ed->UpdateToolMatrices();
    Use(kToolRect);
    Drag({100, 100}, {300, 200});
    ASSERT_NE(Drawn(), nullptr);
    const RECT r = Bounds(*Drawn());
    EXPECT_EQ(r.right - r.left, 2000);
    EXPECT_EQ(r.bottom - r.top, 1000);
    const POINT topLeft = ed->ScreenToLogical(POINT{2000, 2000});
    EXPECT_EQ(r.left, topLeft.x);
    EXPECT_EQ(r.top, topLeft.y);
}

TEST_F(ShapeToolTest, TheToolAfterDrawingFollowsDrawAs)
{
    struct Case {
        int32_t drawAs;
        int32_t toolAfter;
        bool asInstance;
    };
    for (const Case c : {Case{0, kToolSelection, false}, Case{1, kToolFreeTransform, true}, Case{2, kToolSubselection, true}}) {
        SCOPED_TRACE(c.drawAs);
        ed->SetDrawAs(c.drawAs);
        const size_t keys = Clip(0)->keys.size();
        Use(kToolOval);
        Drag({50, 50}, {150, 120});
        EXPECT_EQ(ed->GetCurrentToolId(), c.toolAfter);
        EXPECT_EQ(Clip(0)->keys.size(), keys + (c.asInstance ? 1 : 0));
        EXPECT_EQ(Drawn() != nullptr, !c.asInstance);
    }
    // The instance of Draw As 1 sits where the oval was dragged, its shape centred on it.
    kepCharacterKey* key = Clip(0)->keys.back().get();
    EXPECT_NEAR(key->matrix.TranslateX, 2000, 2);
    EXPECT_NEAR(key->matrix.TranslateY, (1000 + 2400) / 2, 2);
}

TEST_F(ShapeToolTest, NothingIsDrawnForASlipOfTheHandACancelOrALockedFrame)
{
    for (int32_t tool : {kToolRect, kToolOval, kToolLine}) {
        SCOPED_TRACE(tool);
        Use(tool);
        Drag({100, 100}, {103, 97});  // under 4 pixels on both axes
        EXPECT_EQ(Clip(0)->GetShape(), nullptr);
        EXPECT_EQ(HistoryCount(), 0u);
        EXPECT_EQ(ed->GetCurrentToolId(), tool);
    }
    // Esc during the drag.
    Use(kToolRect);
    window.QueueMove(150, 150);
    window.Queue(CM_KEYDOWN, VK_ESCAPE, 0);
    input->OnWndMsg(CanvasMsg{CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(100, 100)});
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
    EXPECT_EQ(HistoryCount(), 0u);
    // A hidden layer cannot be drawn on: the press starts no drag and the cursor refuses.
    scene->layers[0]->visible = false;
    Drag({100, 100}, {200, 200});
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
    window.cursorIds.clear();
    input->OnWndMsg(CanvasMsg{CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)});
    ASSERT_FALSE(window.cursorIds.empty());
    EXPECT_EQ(window.cursorIds.back(), shape_creator::kCursorNoDraw);
    scene->layers[0]->visible = true;
    input->OnWndMsg(CanvasMsg{CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)});
    EXPECT_EQ(window.cursorIds.back(), shape_creator::kCursorDraw);
}

// ---- Shift ------------------------------------------------------------------------------------

std::vector<POINT> Anchors(const kepShape& s)
{
    std::vector<POINT> out;
    POINT pen{};
    for (const kepShapeRecord& r : s.GetRecords()) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) pen = POINT{r.x, r.y};
            out.push_back(pen);
        } else if (r.kind == kShapeRecordStraightEdge) {
            pen = POINT{pen.x + r.dx, pen.y + r.dy};
            out.push_back(pen);
        } else {
            pen = POINT{pen.x + r.dx + r.ax, pen.y + r.dy + r.ay};
            out.push_back(pen);
        }
    }
    return out;
}

TEST_F(ShapeToolTest, ShiftSquaresRectanglesAndSnapsLinesTo45Degrees)
{
    struct Case {
        const char* name;
        int32_t tool;
        POINT to;        // from (100, 100)
        RECT expected;   // bounds in twips
    };
    const Case cases[] = {
        {"rect +50,-20: a 50 x 50 square above", kToolRect, {150, 80}, {2000, 1000, 3000, 2000}},
        {"line at 20 degrees: horizontal", kToolLine, {200, 64}, {2000, 2000, 4000, 2000}},
        {"line at 30 degrees: 45 degrees", kToolLine, {200, 42}, {2000, 0, 4000, 2000}},
        {"line straight down stays vertical", kToolLine, {100, 180}, {2000, 2000, 2000, 3600}},
        {"line nearly vertical: vertical", kToolLine, {110, 200}, {2000, 2000, 2000, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.tool);
        const size_t steps = HistoryCount();
        Drag({100, 100}, c.to, true);
        ASSERT_GT(HistoryCount(), steps);
        ASSERT_NE(Drawn(), nullptr);
        const std::vector<POINT> pts = Anchors(*Drawn());
        ASSERT_FALSE(pts.empty());
        RECT b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
        for (const POINT& p : pts) b = RECT{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
        EXPECT_PRED2(SameRect, b, c.expected) << Str(b);
    }
}

TEST_F(ShapeToolTest, ShiftHeldAtThePressLeavesTheStartWhereItWas)
{
    Use(kToolLine);
    Drag({100, 100}, {200, 100}, true);
    Use(kToolLine);
    // Measured from the previous start this press would snap onto y = 100.
    Drag({300, 130}, {400, 130}, true);
    ASSERT_NE(Drawn(), nullptr);
    const std::vector<POINT> pts = Anchors(*Drawn());
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front().y, 2600);
    EXPECT_EQ(pts.back().y, 2600);
}

// ---- Polygon, RoundRect, Star -------------------------------------------------------------------

TEST(ShapeGeometry, RegularPolygonHasItsFirstCornerAtTheDragEndAndTheOthersEvenlyAround)
{
    const std::vector<POINT> tri = MakeRegularPolygon(3, POINT{0, 0}, POINT{1000, 0});
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_EQ(tri[0].x, 1000);
    EXPECT_EQ(tri[0].y, 0);
    EXPECT_NEAR(tri[1].x, -500, 1);
    EXPECT_NEAR(tri[1].y, 866, 1);
    EXPECT_NEAR(tri[2].x, -500, 1);
    EXPECT_NEAR(tri[2].y, -866, 1);
    // Every corner of a 100-gon lies on the circle.
    for (const POINT& p : MakeRegularPolygon(100, POINT{500, -300}, POINT{500 + 3000, -300 + 4000}))
        EXPECT_NEAR(std::hypot(p.x - 500.0, p.y + 300.0), 5000.0, 1.5);
    // A drag that did not move leaves every corner on the centre; no count, no corners.
    for (const POINT& p : MakeRegularPolygon(5, POINT{7, 7}, POINT{7, 7})) EXPECT_EQ(p.x + p.y, 14);
    EXPECT_TRUE(MakeRegularPolygon(0, POINT{}, POINT{10, 0}).empty());
}

TEST(ShapeGeometry, RoundRectIsTwentyPointsAndThirteenRecords)
{
    // 4000 x 2000 twips with a 400-twip radius.
    const std::array<POINT, 20> p = MakeRoundRectPoints(POINT{4000, 2000}, POINT{0, 0}, 400);
    // Starts on the right side, one radius above the bottom, and ends one radius below the top
    // (the circle's points are truncated: a twip inside at most).
    EXPECT_NEAR(p[0].x, 4000, 1);
    EXPECT_EQ(p[0].y, 1600);
    EXPECT_EQ(p[4].x, 3600);
    EXPECT_NEAR(p[4].y, 2000, 1);
    EXPECT_NEAR(p[19].x, 4000, 1);
    EXPECT_EQ(p[19].y, 400);
    for (const POINT& q : p) {
        EXPECT_GE(q.x, 0);
        EXPECT_LE(q.x, 4000);
        EXPECT_GE(q.y, 0);
        EXPECT_LE(q.y, 2000);
    }
    const std::vector<kepShapeRecord> records = MakeRoundRectRecords(p, 1, 1);
    ASSERT_EQ(records.size(), 13u);
    EXPECT_TRUE(records[0].IsStyleChange());
    EXPECT_EQ(records[0].flags, kStyleMoveTo | kStyleFill0 | kStyleLine);
    for (size_t q = 0; q < 4; ++q) {
        EXPECT_EQ(records[1 + 3 * q].kind, kShapeRecordCurvedEdge);
        EXPECT_EQ(records[2 + 3 * q].kind, kShapeRecordCurvedEdge);
        EXPECT_EQ(records[3 + 3 * q].kind, kShapeRecordStraightEdge);
    }
    // The outline closes: the deltas add up to nothing.
    int64_t sx = 0, sy = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        sx += records[i].dx + records[i].ax;
        sy += records[i].dy + records[i].ay;
    }
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);

    // A radius beyond half the height gives semicircular ends: the vertical sides vanish.
    const std::array<POINT, 20> pill = MakeRoundRectPoints(POINT{0, 0}, POINT{4000, 1000}, 5000);
    EXPECT_EQ(pill[19].x, pill[0].x);
    EXPECT_EQ(pill[19].y, pill[0].y);
    EXPECT_EQ(pill[9].y, pill[10].y);
    EXPECT_NEAR(pill[4].y, 1000, 1);
}

TEST(ShapeGeometry, StarRingsAlternateFromTheSecondPoint)
{
    const TStarRings r = MakeStarPoints(5, POINT{0, 0}, POINT{0, -1000}, POINT{400, 0});
    ASSERT_EQ(r.a.size(), 5u);
    ASSERT_EQ(r.b.size(), 5u);
    EXPECT_EQ(r.b[0].x, 400);
    EXPECT_EQ(r.b[0].y, 0);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(std::hypot(r.a[i].x, r.a[i].y), 1000.0, 1.5);
        EXPECT_NEAR(std::hypot(r.b[i].x, r.b[i].y), 400.0, 1.5);
    }
    // Ring a lies half a step (36°) after ring b.
    EXPECT_NEAR(std::atan2(r.a[0].y, r.a[0].x) * 180 / 3.14159265358979, 36.0, 0.2);
    // A second point on the centre: no NaN, ring b on the centre.
    const TStarRings flat = MakeStarPoints(3, POINT{10, 10}, POINT{110, 10}, POINT{10, 10});
    for (const POINT& p : flat.b) EXPECT_EQ(p.x + p.y, 20);
    for (const POINT& p : flat.a) EXPECT_NEAR(std::hypot(p.x - 10.0, p.y - 10.0), 100.0, 1.5);
}

TEST_F(ShapeToolTest, PolygonAndRoundRectDragsBuildTheirShapes)
{
    Use(kToolPolygon);
    Drag({200, 150}, {260, 230});  // from the centre out 100 pixels: 3 corners, the first at the end
    ASSERT_NE(Drawn(), nullptr);
    const std::vector<POINT> corners = Anchors(*Drawn());
    ASSERT_EQ(corners.size(), 4u);  // move-to, then three sides back to it
    EXPECT_TRUE(std::any_of(corners.begin(), corners.end(), [](const POINT& p) { return p.x == 5200 && p.y == 4600; }));
    for (const POINT& p : corners) EXPECT_NEAR(std::hypot(p.x - 4000.0, p.y - 3000.0), 2000.0, 2.0);

    // A drag shorter than 4 pixels still gives a polygon 4 pixels out on each axis.
    Use(kToolPolygon);
    Drag({100, 100}, {101, 102});
    ASSERT_NE(Drawn(), nullptr);
    const RECT small = Bounds(*Drawn());
    EXPECT_GE(small.right - small.left, 80);

    Use(kToolRoundRect);
    Drag({100, 100}, {300, 200});
    ASSERT_NE(Drawn(), nullptr);
    const RECT rounded = Bounds(*Drawn());
    EXPECT_NEAR(rounded.left, 2000, 1);
    EXPECT_NEAR(rounded.top, 2000, 1);
    EXPECT_NEAR(rounded.right, 6000, 1);
    EXPECT_NEAR(rounded.bottom, 4000, 1);
    size_t curves = 0;
    for (const kepShapeRecord& r : Drawn()->GetRecords()) curves += r.kind == kShapeRecordCurvedEdge ? 1 : 0;
    EXPECT_EQ(curves, 8u);
}

TEST_F(ShapeToolTest, StarTakesTwoDragsAndACancelledSecondDragKeepsTheCircle)
{
    Use(kToolStar);
    auto& star = dynamic_cast<CToolStar&>(*ed->GetCurrentTool());
    Drag({200, 150}, {230, 110});  // the circle: radius 50 px
    EXPECT_TRUE(star.InSecondStage());
    EXPECT_EQ(Drawn(), nullptr);
    // Painting shows the circle with the black pen.
    window.painter.ops.clear();
    star.Paint(window.painter);
    ASSERT_EQ(window.painter.Count(TPaintOp::Ellipse), 1u);
    const TPaintOp& circle = window.painter.ops.back();
    EXPECT_EQ(circle.points[0].x, 150);
    EXPECT_EQ(circle.points[1].x, 250);

    // Esc on the second drag: still waiting for it.
    window.QueueMove(230, 150);
    window.Queue(CM_KEYDOWN, VK_ESCAPE, 0);
    input->OnWndMsg(CanvasMsg{CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(200, 150)});
    EXPECT_TRUE(star.InSecondStage());

    // The second drag ends outside the circle: its end is the first point of the outer ring.
    Drag({200, 150}, {248, 214});
    EXPECT_FALSE(star.InSecondStage());
    ASSERT_NE(Drawn(), nullptr);
    const std::vector<POINT> pts = Anchors(*Drawn());
    ASSERT_EQ(pts.size(), 11u);  // move-to, then 10 sides
    EXPECT_EQ(pts[0].x, 4960);
    EXPECT_EQ(pts[0].y, 4280);
    // Alternating radii 1600 and 1000 twips about the centre (4000, 3000).
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(std::hypot(pts[i].x - 4000.0, pts[i].y - 3000.0), i % 2 == 0 ? 1600.0 : 1000.0, 2.0) << i;
    EXPECT_EQ(HistoryCount(), 1u);
}

// ---- event maps, options, fills -----------------------------------------------------------------

TEST_F(ShapeToolTest, CapabilitiesAndActivation)
{
    struct Case {
        int32_t tool;
        uint32_t flags;
    };
    for (const Case c : {Case{kToolLine, 0xC0}, Case{kToolLine2, 0xC0}, Case{kToolOval, 0x1C0}, Case{kToolRect, 0x1C0},
                         Case{kToolPolygon, 0x1C0}, Case{kToolRoundRect, 0x1C0}, Case{kToolStar, 0x1C0}}) {
        uint32_t flags = 0x10;
        ed->GetTools().GetAt(c.tool)->QueryCapabilities(flags);
        EXPECT_EQ(flags, 0x10 | c.flags) << c.tool;
        EXPECT_TRUE(IsStandardToolAvailable(c.tool));
    }
    // Becoming current clears the selection.
    kepCharacterKey* key = Place(0, 0, 0);
    ed->OnSelectionChanged();
    ed->SwitchTool(kToolSelection);
    ed->SelectKey(key, false);
    ASSERT_TRUE(Selected(key));
    ed->SwitchTool(kToolStar);
    EXPECT_FALSE(Selected(key));
}

TEST_F(ShapeToolTest, RememberedOptionsAreHeldToTheirBoundsEvenWhenSetDirectly)
{
    auto& polygon = dynamic_cast<CToolPolygon&>(*ed->GetTools().GetAt(kToolPolygon));
    auto& star = dynamic_cast<CToolStar&>(*ed->GetTools().GetAt(kToolStar));
    auto& round = dynamic_cast<CToolRoundRect&>(*ed->GetTools().GetAt(kToolRoundRect));
    EXPECT_EQ(polygon.GetVertexCount(), 3);
    EXPECT_EQ(star.GetVertexCount(), 5);
    EXPECT_EQ(round.GetRadius(), 4);

    TToolSettings tampered;
    tampered.polygonVertices = 2000000000;
    tampered.starVertices = -7;
    tampered.roundRectRadius = 0;
    for (IEditorTool* t : {static_cast<IEditorTool*>(&polygon), static_cast<IEditorTool*>(&star), static_cast<IEditorTool*>(&round)})
        t->SetRememberedOptions(tampered);
    EXPECT_EQ(polygon.GetVertexCount(), kVertexCountMax);
    EXPECT_EQ(star.GetVertexCount(), kVertexCountMin);
    EXPECT_EQ(round.GetRadius(), kRoundRectRadiusMin);
    polygon.SetVertexCount(INT32_MAX);
    EXPECT_EQ(polygon.GetVertexCount(), kVertexCountMax);

    // Each answers its own field and passes the others through.
    TToolSettings others;
    others.brushSize = 77;
    const std::optional<TToolSettings> own = star.GetRememberedOptions(others);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->starVertices, kVertexCountMin);
    EXPECT_EQ(own->brushSize, 77);

    // The profile's values reach the tools when they are made.
    CMemoryProfile profile;
    profile.WriteInt("Tools\\Polygon", "Vertex", 7);
    profile.WriteInt("Tools\\Round Rect", "Radius", 12);
    profile.WriteInt("Tools\\Star", "Vertex", 2);
    SetProfile(&profile);
    ed->CreateTools();
    SetProfile(nullptr);
    EXPECT_EQ(dynamic_cast<CToolPolygon&>(*ed->GetTools().GetAt(kToolPolygon)).GetVertexCount(), 7);
    EXPECT_EQ(dynamic_cast<CToolRoundRect&>(*ed->GetTools().GetAt(kToolRoundRect)).GetRadius(), 12);
    EXPECT_EQ(dynamic_cast<CToolStar&>(*ed->GetTools().GetAt(kToolStar)).GetVertexCount(), 3);
}

TEST_F(ShapeToolTest, GradientFillsAreFittedToTheDrawnShape)
{
    kepFillStyle* fill = ed->GetEditorFillStyle();
    fill->type = kepFillLinearGradient;
    fill->gradient = kepFillStyle(kepFillLinearGradient).gradient->Clone();
    Use(kToolRect);
    Drag({100, 100}, {300, 200});
    ASSERT_NE(Drawn(), nullptr);
    const kepMatrix& m = Drawn()->FillStyles()[0]->gradientMatrix;
    EXPECT_FLOAT_EQ(m.ScaleX, 4000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(m.ScaleY, 2000.0f / 32768.0f);
    EXPECT_EQ(m.TranslateX, 4000);
    EXPECT_EQ(m.TranslateY, 3000);
}

TEST(FitFillStyleToRect, ZeroExtentsAndMissingImagesLeaveNoZeroScale)
{
    kepFillStyle gradient(kepFillRadialGradient);
    FitFillStyleToRect(gradient, RECT{100, 0, 100, 16384});
    EXPECT_FLOAT_EQ(gradient.gradientMatrix.ScaleX, 1.0f / 32768.0f);
    EXPECT_FLOAT_EQ(gradient.gradientMatrix.ScaleY, 0.5f);
    EXPECT_EQ(gradient.gradientMatrix.TranslateX, 100);

    kepFillStyle clipped(kepFillClippedBitmap);
    clipped.bitmapMatrix = kepMatrix(2.0f, 3.0f, 0.0f, 0.0f, 5, 6);
    FitFillStyleToRect(clipped, RECT{0, 0, 400, 400});
    EXPECT_FLOAT_EQ(clipped.bitmapMatrix.ScaleX, 2.0f);
    EXPECT_EQ(clipped.bitmapMatrix.TranslateY, 6);

    kepFillStyle tiled(kepFillTiledBitmap);
    FitFillStyleToRect(tiled, RECT{-40, 60, 0, 80});
    EXPECT_FLOAT_EQ(tiled.bitmapMatrix.ScaleX, 20.0f);
    EXPECT_EQ(tiled.bitmapMatrix.TranslateX, -40);
    EXPECT_EQ(tiled.bitmapMatrix.TranslateY, 60);
}

TEST_F(ShapeToolTest, FeedbackFollowsTheDrag)
{
    Use(kToolRoundRect);
    auto& tool = dynamic_cast<CToolRoundRect&>(*ed->GetCurrentTool());
    // The drag events straight to the tool: the rubber band is painted while the drag runs.
    tool.Dispatch(CM_DRAGBEGIN, 0, MakePointParam(100, 100));
    tool.Dispatch(CM_DRAGMOVE, 0, MakePointParam(200, 180));
    window.painter.ops.clear();
    tool.Paint(window.painter);
    EXPECT_EQ(window.painter.Count(TPaintOp::Quad), 8u);
    EXPECT_EQ(window.painter.Count(TPaintOp::Line), 4u);
    tool.Dispatch(CM_DRAGCANCEL, 0, MakePointParam(200, 180));
    window.painter.ops.clear();
    tool.Paint(window.painter);
    EXPECT_EQ(window.painter.Count(TPaintOp::Quad), 0u);
    EXPECT_EQ(Drawn(), nullptr);
}

}  // namespace
