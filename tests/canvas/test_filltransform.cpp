// The fill transform tool on the fake canvas: a press picks the fill under it, handle drags
// change the fill's matrix as one "Transform Fill Style" step, and a stale target is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "canvas/fakecanvas.h"
#include "canvas/filltransform.h"
#include "editor/shapeeditor.h"
#include "model/image.h"
#include "platform/vk.h"
#include "tests/editor/selection_fixture.h"
#include "tests/support/image_fixtures.h"

namespace {

class FillTransformTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        tool = std::make_unique<CToolGradientTransform>();
        tool->SetWindow(&window);
    }
    void TearDown() override
    {
        tool.reset();
        SelectionTest::TearDown();
    }
    // The bottom layer's drawing: one rectangle with the fill.
    kepShape* Drawing(const RECT& r, std::unique_ptr<kepFillStyle> fill)
    {
        auto s = std::make_unique<kepShape>();
        s->MakeRect(r, std::move(fill), nullptr);
        Clip(1)->SetShape(std::move(s));
        ed->OnSelectionChanged();
        return Clip(1)->GetShape();
    }
    kepFillStyle& Fill() { return *Clip(1)->GetShape()->GetFillStyle(1); }
    kepImage* Picture(uint32_t w, uint32_t h)
    {
        const std::vector<uint8_t> rgba(4 * size_t(w) * h, 0x80);
        auto image = std::make_unique<kepImage>();
        image->SetData(test_images::EncodePng(rgba.data(), w, h, PNG_FORMAT_RGBA), kepImage::kPng);
        return lib->Add(std::move(image));
    }
    // A press at `from`, then (when `to` is given) a drag there through the given points.
    void Press(POINT from, std::vector<POINT> path = {})
    {
        for (const POINT& p : path) window.QueueMove(p.x, p.y);
        const POINT end = path.empty() ? from : path.back();
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(end.x, end.y));
        window.cursor = from;
        tool->Dispatch(CM_LBUTTONDOWN, 0, MakePointParam(from.x, from.y));
        window.script.clear();
    }

    CFakeCanvasWindow window;
    std::unique_ptr<CToolGradientTransform> tool;
};

// A 4000 × 2000 rectangle at (0, 4000) with a linear gradient spanning it: A (0, 250), C (100,
// 250), B (200, 250) in pixels.
std::unique_ptr<kepFillStyle> SpanningLinear()
{
    auto fill = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    const float s = 4000.0f / 32768.0f;
    fill->gradientMatrix = kepMatrix(s, s, 0.0f, 0.0f, 2000, 5000);
    return fill;
}

TEST_F(FillTransformTest, PressPicksTheFillAndItsSubTool)
{
    // A solid fill shows nothing.
    Drawing(RECT{0, 4000, 4000, 6000}, [] {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        return f;
    }());
    Press(POINT{50, 220});
    EXPECT_EQ(tool->GetCurrentIndex(), -1);
    // Empty canvas neither.
    Drawing(RECT{0, 4000, 4000, 6000}, SpanningLinear());
    Press(POINT{300, 20});
    EXPECT_EQ(tool->GetCurrentIndex(), -1);
    // A linear gradient: the linear sub-tool with its target and handles.
    Press(POINT{50, 220});
    ASSERT_EQ(tool->GetCurrentIndex(), 0);
    auto* linear = dynamic_cast<CToolLinearGradientTransform*>(tool->GetCurrent());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->GetTarget().styleIndex, 1);
    EXPECT_TRUE(linear->HasHandles());
    EXPECT_EQ(linear->Centre(), (POINT{2000, 5000}));
    // Cursors: the centre moves, the ends scale along the axis, elsewhere nothing.
    const struct {
        POINT pixel;
        int32_t cursor;
    } cursors[] = {{{100, 250}, kCursorMove}, {{200, 250}, kCursorScaleHorizontal}, {{1, 249}, kCursorScaleHorizontal},
                   {{150, 280}, 0}};
    for (const auto& c : cursors) {
        window.cursor = c.pixel;
        window.cursorIds.clear();
        tool->Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE));
        EXPECT_EQ(window.cursorIds.empty() ? 0 : window.cursorIds[0], c.cursor) << c.pixel.x;
    }
    const struct {
        uint32_t type;
        int32_t index;
    } kinds[] = {{kepFillLinearGradient, 0}, {kepFillRadialGradient, 1}, {kepFillClippedBitmap, 2},
                 {kepFillTiledBitmap, 3}, {kepFillSolid, -1}, {kepFillNone, -1}, {99, -1}};
    for (const auto& k : kinds) EXPECT_EQ(CToolGradientTransform::SubToolForType(k.type), k.index) << k.type;
}

TEST_F(FillTransformTest, CentreSlidesAlongTheAxisOnlyAsOneStep)
{
    Drawing(RECT{0, 4000, 4000, 6000}, SpanningLinear());
    const auto before = Bytes();
    const size_t history = HistoryCount();
    Press(POINT{100, 250}, {{110, 270}, {130, 290}});
    EXPECT_EQ(Fill().gradientMatrix.TranslateX, 2600);
    EXPECT_EQ(Fill().gradientMatrix.TranslateY, 5000);
    ASSERT_EQ(HistoryCount(), history + 1);
    EXPECT_EQ(ed->GetCommands().GetCommand(history)->GetNameId(), 171u);
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FillTransformTest, ShiftStretchKeepsTheAngleAndTheCentreIsADeadZone)
{
    Drawing(RECT{0, 4000, 4000, 6000}, SpanningLinear());
    const float s = Fill().gradientMatrix.ScaleX;
    Press(POINT{50, 220});  // picks the fill: its end handle B lies on the shape's edge
    window.keysDown.insert(VK_SHIFT);
    Press(POINT{200, 250}, {{230, 260}, {250, 250}});
    window.keysDown.clear();
    EXPECT_NEAR(Fill().gradientMatrix.ScaleX, s * 1.5f, 1e-6);
    EXPECT_FLOAT_EQ(Fill().gradientMatrix.ScaleY, s);
    EXPECT_EQ(Fill().gradientMatrix.RotateSkew0, 0.0f);
    EXPECT_EQ(Fill().gradientMatrix.RotateSkew1, 0.0f);
    // The end handle (now at pixel 250) dragged onto the centre: the last point outside the
    // dead zone counts, so the gradient keeps a size.
    const kepMatrix before = Fill().gradientMatrix;
    Press(POINT{250, 250}, {{175, 250}, {101, 251}});
    EXPECT_NEAR(Fill().gradientMatrix.ScaleX, before.ScaleX * 0.5f, 1e-6);
    EXPECT_TRUE(std::isfinite(Fill().gradientMatrix.ScaleY));
}

TEST_F(FillTransformTest, StaleTargetIsDroppedNotFollowed)
{
    kepShape* shape = Drawing(RECT{0, 4000, 4000, 6000}, SpanningLinear());
    Press(POINT{100, 250}, {{130, 250}});
    CToolGradientTransformBase* sub = tool->GetCurrent();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetTarget().styleIndex, 1);  // kept after its own commit
    // Undo drops it; painting afterwards draws nothing.
    ed->GetCommands().Undo();
    EXPECT_EQ(sub->GetTarget().shape, nullptr);
    window.painter.ops.clear();
    tool->Paint(window.painter);
    EXPECT_TRUE(window.painter.ops.empty());
    // A target whose style went away behind the tool's back is checked at use.
    Press(POINT{50, 220});
    sub = tool->GetCurrent();
    ASSERT_NE(sub, nullptr);
    shape->ClearFillStyles();
    tool->Paint(window.painter);
    EXPECT_EQ(sub->TargetFill(), nullptr);
    EXPECT_EQ(sub->GetTarget().styleIndex, -1);
}

TEST_F(FillTransformTest, RadialCentreMovesTheWholeGradient)
{
    auto fill = std::make_unique<kepFillStyle>(kepFillRadialGradient);
    fill->gradientMatrix = kepMatrix(0.05f, 0.05f, 0.0f, 0.0f, 2000, 5000);
    Drawing(RECT{0, 4000, 4000, 6000}, std::move(fill));
    const auto before = Bytes();
    Press(POINT{100, 250});  // picks the fill; a click on a handle changes nothing
    auto* radial = dynamic_cast<CToolRadialGradientTransform*>(tool->GetCurrent());
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(Bytes(), before);
    const POINT c{radial->Centre().x / 20, radial->Centre().y / 20};
    Press(c, {{c.x + 20, c.y - 10}, {c.x + 30, c.y + 10}});
    EXPECT_EQ(Fill().gradientMatrix.TranslateX, 2600);
    EXPECT_EQ(Fill().gradientMatrix.TranslateY, 5200);
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FillTransformTest, ClippedBitmapCornerWithShift)
{
    auto fill = std::make_unique<kepFillStyle>(kepFillClippedBitmap);
    fill->image = Picture(100, 50);
    fill->bitmapMatrix = kepMatrix(20.0f, 20.0f, 0.0f, 0.0f, 1000, 4000);
    Drawing(RECT{1000, 4000, 3000, 5000}, std::move(fill));
    const auto before = Bytes();
    Press(POINT{80, 220});  // picks the fill (a click inside drags nothing)
    EXPECT_EQ(Bytes(), before);
    window.keysDown.insert(VK_SHIFT);
    Press(POINT{150, 250}, {{200, 260}, {250, 275}});
    window.keysDown.clear();
    EXPECT_EQ(tool->GetCurrentIndex(), 2);
    EXPECT_EQ(Fill().bitmapMatrix, kepMatrix(40.0f, 40.0f, 0.0f, 0.0f, 1000, 4000));
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FillTransformTest, TiledFirstPressPlacesHandlesThenAPressDrags)
{
    auto fill = std::make_unique<kepFillStyle>(kepFillTiledBitmap);
    fill->image = Picture(100, 50);
    fill->bitmapMatrix = kepMatrix(20.0f, 20.0f, 0.0f, 0.0f, 1000, 4000);
    Drawing(RECT{1000, 4000, 5000, 6000}, std::move(fill));
    const size_t history = HistoryCount();
    Press(POINT{180, 260});
    ASSERT_EQ(tool->GetCurrentIndex(), 3);
    auto* tiled = dynamic_cast<CToolTiledBitmapTransform*>(tool->GetCurrent());
    ASSERT_NE(tiled, nullptr);
    EXPECT_TRUE(tiled->HandlesPlaced());
    EXPECT_EQ(HistoryCount(), history);
    EXPECT_EQ(tiled->GetHandles()[0], (POINT{3040, 5040}));
    EXPECT_EQ(tiled->GetHandles()[8], (POINT{4040, 5540}));
    // The centre of the placed tile drags the fill.
    Press(POINT{202, 277}, {{207, 277}, {212, 277}});
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_EQ(Fill().bitmapMatrix, kepMatrix(20.0f, 20.0f, 0.0f, 0.0f, 1200, 4000));
    // A press away from the picked fill is not kept by the tiled sub-tool: it goes to what lies
    // there (nothing).
    Press(POINT{390, 20});
    EXPECT_EQ(tool->GetCurrentIndex(), -1);
}

}  // namespace
