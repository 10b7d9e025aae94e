// Paint bucket, ink bottle and eyedropper on the fake canvas, through the canvas input and the
// dispatcher; the bucket's gradient matrix as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "canvas/colourtools.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "geometry/styles.h"
#include "render/device.h"
#include "tests/canvas/standard_tools_fixture.h"

namespace {

// The bottom layer's drawing in the selection document: red squares (0, 4000)-(1000, 5000) and
// (2000, 4000)-(3000, 5000), i.e. pixels (0, 200)-(50, 250) and (100, 200)-(150, 250).
constexpr POINT kLeftSquarePx{25, 225};
constexpr POINT kRightSquarePx{125, 225};

POINT Mapped(const kepMatrix& m, POINT p)
{
    m.TransformPoint(p);
    return p;
}

void ExpectNear(const POINT& got, const POINT& want, int32_t tolerance)
{
    EXPECT_LE(std::abs(got.x - want.x), tolerance) << got.x << " vs " << want.x;
    EXPECT_LE(std::abs(got.y - want.y), tolerance) << got.y << " vs " << want.y;
}

TEST(BucketGradientMatrix, LaysTheGradientFromThePress)
{
    const RECT bounds{0, 4000, 1000, 5000};
    struct Case {
        int32_t type;
        POINT press, release;
    } cases[] = {
        {kepFillLinearGradient, {500, 4500}, {800, 4500}},    // to the right
        {kepFillLinearGradient, {500, 4500}, {500, 4900}},    // straight down
        {kepFillLinearGradient, {500, 4500}, {100, 4100}},    // up and left
        {kepFillLinearGradient, {-7000, 300}, {-6999, 300}},  // one twip, negative side
        {kepFillLinearGradient, {500, 4500}, {500, 1000}},    // straight up
        {kepFillRadialGradient, {500, 4500}, {800, 4900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.release.x) + "," + std::to_string(c.release.y));
        const kepMatrix m = BucketGradientMatrix(c.type, c.press, c.release, bounds);
        const double length = std::hypot(double(c.release.x) - c.press.x, double(c.release.y) - c.press.y);
        if (c.type == kepFillLinearGradient) {
            // The gradient's start line goes through the press, its end line through the release.
            ExpectNear(Mapped(m, POINT{-16384, 0}), c.press, 1);
            ExpectNear(Mapped(m, POINT{16384, 0}), c.release, 1);
        } else {
            ExpectNear(Mapped(m, POINT{0, 0}), c.press, 0);
            ExpectNear(Mapped(m, POINT{16384, 0}), POINT{c.press.x + int32_t(std::lround(length)), c.press.y}, 1);
            EXPECT_FLOAT_EQ(m.ScaleX, m.ScaleY);
        }
        EXPECT_TRUE(std::isfinite(m.ScaleX) && std::isfinite(m.ScaleY) && std::isfinite(m.RotateSkew0) &&
                    std::isfinite(m.RotateSkew1));
    }
    // A click: the gradient square spans the region's size, centred on the press, both kinds.
    for (int32_t type : {kepFillLinearGradient, kepFillRadialGradient}) {
        const kepMatrix m = BucketGradientMatrix(type, POINT{300, 4200}, POINT{300, 4200}, bounds);
        ExpectNear(Mapped(m, POINT{-16384, -16384}), POINT{300 - 500, 4200 - 500}, 1);
        ExpectNear(Mapped(m, POINT{16384, 16384}), POINT{300 + 500, 4200 + 500}, 1);
        EXPECT_EQ(m.RotateSkew0, 0.0f);
        EXPECT_EQ(m.RotateSkew1, 0.0f);
    }
}

class ColourToolsTest : public StandardToolsTest {
public:
    // The current fill: a solid colour or a gradient of the type.
    void SetCurrentFill(int32_t type, kepColor colour = kepColor(0, 160, 0, 255))
    {
        ed->NewDocumentStyles();
        kepFillStyle fill(type);
        fill.color = colour;
        ed->ApplyFillStyle(&fill);  // nothing selected: it becomes the current fill
        ASSERT_NE(ed->GetCurrentFillStyle(), nullptr);
        ASSERT_EQ(ed->GetCurrentFillStyle()->type, type);
    }
    const kepFillStyle* FillAt(kepShape* shape, int32_t x, int32_t y) { return shape->GetFillStyle(shape->GetFillAt(POINT{x, y})); }
};

TEST_F(ColourToolsTest, BucketClickFillsTheRegionInOneUndoStep)
{
    kepShape* drawing = Drawing();
    SetCurrentFill(kepFillSolid);
    ed->SwitchTool(kToolPaintBucket);
    const std::vector<uint8_t> before = Bytes();
    const size_t history = HistoryCount();

    EXPECT_TRUE(Press(kLeftSquarePx));  // a solid fill: no drag loop
    EXPECT_TRUE(window.sent.empty());
    EXPECT_TRUE(Release(kLeftSquarePx));
    ASSERT_EQ(HistoryCount(), history + 1);
    ASSERT_NE(FillAt(drawing, 500, 4500), nullptr);
    EXPECT_EQ(FillAt(drawing, 500, 4500)->color, kepColor(0, 160, 0, 255));
    EXPECT_EQ(FillAt(drawing, 2500, 4500)->color, kepColor(255, 0, 0, 255));  // the other square keeps its fill
    const std::vector<uint8_t> after = Bytes();

    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(Bytes(), after);

    // Outside every region: nothing happens and the press goes on to the canvas.
    EXPECT_FALSE(Press(POINT{300, 50}));
    EXPECT_FALSE(Release(POINT{300, 50}));
    EXPECT_EQ(HistoryCount(), history + 1);
}

TEST_F(ColourToolsTest, BucketWithoutCurrentFillClearsTheRegion)
{
    kepShape* drawing = Drawing();
    ed->ApplyFillStyle(nullptr);
    ASSERT_EQ(ed->GetCurrentFillStyle(), nullptr);
    ed->SwitchTool(kToolPaintBucket);
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(Press(kRightSquarePx));
    EXPECT_TRUE(Release(kRightSquarePx));
    EXPECT_EQ(drawing->GetFillAt(POINT{2500, 4500}), 0);
    EXPECT_NE(drawing->GetFillAt(POINT{500, 4500}), 0);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ColourToolsTest, BucketGradientClickCentresOnThePressAndDragLaysItToTheRelease)
{
    kepShape* drawing = Drawing();
    SetCurrentFill(kepFillLinearGradient);
    ed->SwitchTool(kToolPaintBucket);
    const std::vector<uint8_t> before = Bytes();

    // A click without a drag: the drag loop hands the button-up back to the canvas.
    EXPECT_TRUE(Drag(POINT{20, 210}, {}));
    const kepFillStyle* clicked = FillAt(drawing, 500, 4500);
    ASSERT_NE(clicked, nullptr);
    ASSERT_EQ(clicked->type, kepFillLinearGradient);
    EXPECT_EQ(clicked->gradientMatrix.TranslateX, 400);
    EXPECT_EQ(clicked->gradientMatrix.TranslateY, 4200);
    EXPECT_FLOAT_EQ(clicked->gradientMatrix.ScaleX, 1000.0f / 32768.0f);

    // A drag on the other square, left to right: (−16384, 0) of the gradient lands on the press.
    EXPECT_TRUE(Drag(kRightSquarePx, {POINT{130, 225}, POINT{140, 226}, POINT{145, 225}}));
    const kepFillStyle* dragged = FillAt(drawing, 2500, 4500);
    ASSERT_NE(dragged, nullptr);
    ASSERT_EQ(dragged->type, kepFillLinearGradient);
    ExpectNear(Mapped(dragged->gradientMatrix, POINT{-16384, 0}), POINT{2500, 4500}, 1);
    ExpectNear(Mapped(dragged->gradientMatrix, POINT{16384, 0}), POINT{2900, 4500}, 1);
    EXPECT_EQ(HistoryCount(), 2u);

    ASSERT_TRUE(ed->GetCommands().Undo());
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ColourToolsTest, BucketPickDroppedWhenTheDocumentMovesUnderIt)
{
    Drawing();
    SetCurrentFill(kepFillSolid);
    ed->SwitchTool(kToolPaintBucket);
    const std::vector<uint8_t> original = Bytes();
    EXPECT_TRUE(Press(kLeftSquarePx));
    EXPECT_TRUE(Release(kLeftSquarePx));
    ASSERT_EQ(HistoryCount(), 1u);

    // A gradient drag ended with Esc keeps the shape picked for the button-up that follows ...
    SetCurrentFill(kepFillRadialGradient);
    auto& bucket = dynamic_cast<CToolPaintBucket&>(*ed->GetCurrentTool());
    EXPECT_TRUE(DragThenEscape(kRightSquarePx, {POINT{140, 230}}));
    ASSERT_NE(bucket.GetPicked(), nullptr);
    // ... but an undo in between swaps the shape's contents: the pick must go, and the late
    // button-up changes nothing.
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(bucket.GetPicked(), nullptr);
    EXPECT_FALSE(Release(kRightSquarePx));
    EXPECT_EQ(Bytes(), original);
    EXPECT_TRUE(ed->GetCommands().CanRedo());

    // "Select" drops it too.
    EXPECT_TRUE(DragThenEscape(kRightSquarePx, {POINT{140, 230}}));
    ASSERT_NE(bucket.GetPicked(), nullptr);
    NotifySubject(kSubjectSelect, 0);
    EXPECT_EQ(bucket.GetPicked(), nullptr);
    EXPECT_FALSE(Release(kRightSquarePx));
    EXPECT_EQ(Bytes(), original);

    // Without either, the button-up after Esc lays the fill to the last tracked point.
    EXPECT_TRUE(DragThenEscape(kRightSquarePx, {POINT{140, 230}}));
    EXPECT_TRUE(Release(POINT{140, 230}));
    EXPECT_NE(Bytes(), original);
}

TEST_F(ColourToolsTest, BucketCapabilitiesAndCursor)
{
    ed->SwitchTool(kToolPaintBucket);
    uint32_t flags = 0x10;
    ed->GetCurrentTool()->QueryCapabilities(flags);
    EXPECT_EQ(flags, 0x110u);
    flags = 0;
    ed->GetTools().GetAt(kToolInkBottle)->QueryCapabilities(flags);
    EXPECT_EQ(flags, 0x80u);
    window.cursor = POINT{10, 10};
    EXPECT_TRUE(Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)));
    ASSERT_FALSE(window.cursorIds.empty());
    EXPECT_EQ(window.cursorIds.back(), 120);
}

// A drawing of one outlined rectangle (0, 4000)-(2000, 5000): black 20-twip stroke, red fill.
kepShape* OutlinedDrawing(SelectionTest&, kepFrameClip* clip, TShapeEditor* ed)
{
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 255);
    s->MakeRect(RECT{0, 4000, 2000, 5000}, std::move(fill), std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    clip->SetShape(std::move(s));
    ed->OnSelectionChanged();
    return clip->GetShape();
}

// The sides of the rectangle each edge lies on: 't', 'r', 'b', 'l', with its stroke colour's
// blue byte (or '-' for no stroke).
std::string SideStrokes(kepShape& shape)
{
    std::vector<std::pair<char, char>> sides;
    for (v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        for (v2::Edge* e = p->first; e != nullptr; e = e->next) {
            char side = '?';
            if (e->start.y == 4000 && e->end.y == 4000) side = 't';
            else if (e->start.x == 2000 && e->end.x == 2000) side = 'r';
            else if (e->start.y == 5000 && e->end.y == 5000) side = 'b';
            else if (e->start.x == 0 && e->end.x == 0) side = 'l';
            const kepLineStyle* line = shape.GetLineStyle(p->lineIndex);
            sides.push_back({side, line == nullptr ? '-' : line->color.blue == 255 ? 'B' : 'k'});
        }
    std::sort(sides.begin(), sides.end());
    std::string out;
    for (auto [side, stroke] : sides) out += std::string(1, side) + stroke;
    return out;
}

TEST_F(ColourToolsTest, InkBottleRestylesTheClickedEdgeOrWithCtrlItsPath)
{
    struct Case {
        POINT pixel;
        uintptr_t keys;
        bool currentLine;
        const char* strokes;  // by side: b l r t
    } cases[] = {
        // Without a current line (the editor has no styles yet) the stroke goes.
        {{50, 250}, 0, false, "b-lkrktk"},
        {{50, 250}, MK_CONTROL, false, "b-l-r-t-"},
        {{50, 200}, 0, true, "bklkrktB"},             // top edge alone
        {{100, 225}, 0, true, "bklkrBtk"},            // right edge alone
        {{50, 250}, 0, true, "bBlkrktk"},             // bottom
        {{0, 225}, 0, true, "bklBrktk"},              // left
        {{100, 225}, MK_CONTROL, true, "bBlBrBtB"},  // the whole path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokes);
        kepShape* drawing = OutlinedDrawing(*this, Clip(1), ed);
        ed->SwitchTool(kToolInkBottle);
        if (c.currentLine) {
            ed->NewDocumentStyles();
            ed->GetEditorLineStyle()->color = kepColor(0, 0, 255, 255);
            ed->GetEditorLineStyle()->width = 60;
        }
        ASSERT_EQ(ed->GetCurrentLineStyle() != nullptr, c.currentLine);
        ASSERT_EQ(SideStrokes(*drawing), "bklkrktk");
        ed->GetCommands().Clear();  // the last case's undone step
        const std::vector<uint8_t> before = Bytes();
        const size_t history = HistoryCount();
        EXPECT_TRUE(Press(c.pixel, c.keys));
        EXPECT_EQ(HistoryCount(), history + 1);
        EXPECT_EQ(SideStrokes(*drawing), c.strokes);
        EXPECT_NE(drawing->GetFillAt(POINT{1000, 4500}), 0);  // the fill is untouched
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(ColourToolsTest, InkBottleMissesLeaveEverything)
{
    OutlinedDrawing(*this, Clip(1), ed);
    ed->SwitchTool(kToolInkBottle);
    const std::vector<uint8_t> before = Bytes();
    EXPECT_FALSE(Press(POINT{50, 225}));  // inside the fill, away from the stroke
    EXPECT_FALSE(Press(POINT{300, 50}));  // nothing at all
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ColourToolsTest, EyedropperTakesTheBackBufferColourAndEndsInTheBucket)
{
    ed->SwitchTool(kToolEyedropper);
    CVGDevice* device = ed->GetDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->HasBitmap());
    device->FillRect(10, 10, 20, 20, kepColor(12, 34, 56, 0));  // the canvas shows it opaque
    selectHeard.heard.clear();

    EXPECT_TRUE(Press(POINT{15, 15}));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolPaintBucket);
    const kepFillStyle* fill = ed->GetCurrentFillStyle();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->type, kepFillSolid);
    EXPECT_EQ(fill->color, kepColor(12, 34, 56, 255));
    EXPECT_FALSE(selectHeard.heard.empty());

    // Outside the picture nothing is read and the tool stays.
    ed->SwitchTool(kToolEyedropper);
    EXPECT_FALSE(Press(POINT{-1, 15}));
    EXPECT_FALSE(Press(POINT{15, device->Height()}));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolEyedropper);
    // Its cursor is left to the window.
    auto* eyedropper = dynamic_cast<CMessageHandler*>(ed->GetCurrentTool());
    ASSERT_NE(eyedropper, nullptr);
    EXPECT_EQ(eyedropper->Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)),
              DispatchResult::NotConsumed);
}

}  // namespace

namespace {

// Seeded random drawings (overlapping rectangles and ovals, some stroked) and random bucket and
// ink-bottle presses and drags: every recorded edit undoes to the bytes before it, redoes, and
// leaves only finite gradient matrices.
TEST_F(ColourToolsTest, RandomEditsUndoToTheBytesBefore)
{
    std::mt19937 rng(20261214);
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t fillTypes[] = {0, kepFillSolid, kepFillLinearGradient, kepFillRadialGradient};
    for (int32_t document = 0; document < 8; ++document) {
        SCOPED_TRACE(document);
        if (document == 2) ed->NewDocumentStyles();  // from here on the ink bottle has a line to give
        auto drawing = std::make_unique<kepShape>();
        for (int32_t k = 0; k < 4; ++k) {
            auto part = std::make_unique<kepShape>();
            const int32_t x = uniform(0, 5000), y = uniform(0, 4000);
            const RECT r{x, y, x + uniform(400, 3000), y + uniform(400, 3000)};
            auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
            fill->color = kepColor(uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255)), 90, 255);
            auto line = uniform(0, 1) == 0 ? nullptr : std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255));
            if (uniform(0, 1) == 0)
                part->MakeRect(r, std::move(fill), std::move(line));
            else
                part->MakeOval(r, std::move(fill), std::move(line));
            drawing->Merge(*part);
        }
        Clip(1)->SetShape(std::move(drawing));
        ed->OnSelectionChanged();
        for (int32_t step = 0; step < 16; ++step) {
            SCOPED_TRACE(step);
            const int32_t type = fillTypes[uniform(0, 3)];
            if (type == 0) {
                ed->ApplyFillStyle(nullptr);
            } else {
                kepFillStyle fill(type);
                fill.color = kepColor(0, 0, uint8_t(uniform(0, 255)), 255);
                ed->ApplyFillStyle(&fill);
            }
            const bool bucket = uniform(0, 2) != 0;
            ed->SwitchTool(bucket ? kToolPaintBucket : kToolInkBottle);
            const std::vector<uint8_t> before = Bytes();
            const size_t history = HistoryCount();
            // Mostly on the drawing: an edge's end (strokes) or a point within its bounds (regions).
            kepShape* shape = Clip(1)->GetShape();
            std::vector<POINT> ends;
            for (v2::Path* p = shape->firstPath; p != nullptr; p = p->next)
                for (v2::Edge* e = p->first; e != nullptr; e = e->next) ends.push_back(e->end);
            const RECT b = shape->GetBounds();
            POINT press{uniform(-5, 400), uniform(-5, 320)};
            if (const int32_t pick = uniform(0, 4); pick <= 1 && !ends.empty())
                press = Px(ends[size_t(uniform(0, int32_t(ends.size()) - 1))].x, ends[size_t(uniform(0, int32_t(ends.size()) - 1))].y);
            else if (pick <= 3 && b.right > b.left && b.bottom > b.top)
                press = Px(uniform(b.left, b.right), uniform(b.top, b.bottom));
            if (!bucket) {
                Press(press, uniform(0, 1) == 0 ? 0 : MK_CONTROL);
            } else if (type == kepFillLinearGradient || type == kepFillRadialGradient) {
                std::vector<POINT> moves;
                for (int32_t m = uniform(0, 3); m > 0; --m) moves.push_back(POINT{uniform(-50, 450), uniform(-50, 350)});
                Drag(press, moves);
                window.script.clear();  // a press outside every region runs no loop
            } else {
                Press(press);
                Release(press);
            }
            if (HistoryCount() == history) {
                EXPECT_EQ(Bytes(), before);
                continue;
            }
            ASSERT_EQ(HistoryCount(), history + 1);
            for (const auto& f : Clip(1)->GetShape()->FillStyles())
                EXPECT_TRUE(std::isfinite(f->gradientMatrix.ScaleX) && std::isfinite(f->gradientMatrix.ScaleY) &&
                            std::isfinite(f->gradientMatrix.RotateSkew0) && std::isfinite(f->gradientMatrix.RotateSkew1));
            const std::vector<uint8_t> after = Bytes();
            ASSERT_TRUE(ed->GetCommands().Undo());
            EXPECT_EQ(Bytes(), before);
            ASSERT_TRUE(ed->GetCommands().Redo());
            EXPECT_EQ(Bytes(), after);
        }
    }
}

}  // namespace
