// The Colors pane's preview and lasting change, judged on model bytes and the history.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/formatpainter.h"
#include "editor/history.h"
#include "geometry/styles.h"
#include "panels/colorapply.h"
#include "tests/editor/selection_fixture.h"
#include "text/textobj.h"
#include "timeline/mcobj.h"

namespace {

// Colours a selected clip or text in a real library in two ways: as a preview, which changes the
// model and gives it back when it ends, and as a lasting change, which stays and can add one
// history step. A test places and selects its target, notes the bytes or the history count, shows
// or applies a colour and reads the styles back. Undo or the preview's end must then restore the
// starting state.
class ColorApplyTest : public SelectionTest {
public:
    // The preview ends while the fixture's document still stands, because a failed ASSERT can
    // leave a test early with a preview still running.
    void TearDown() override
    {
        preview.End();
        SelectionTest::TearDown();
    }
    kepCharacterKey* PlaceShape(std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line)
    {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::move(line));
        kepObj* obj = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        kepCharacterKey* k = Clip(0)->AddInstance(obj, Translate(2000, 0), kepCxform(), 0, nullptr);
        ed->OnSelectionChanged();
        ed->SelectKey(k, true);
        return k;
    }
    static std::unique_ptr<kepFillStyle> Solid(kepColor c)
    {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        return f;
    }
    // Model bytes with fresh bounds (the bounds cache follows the last query).
    std::vector<uint8_t> Settled()
    {
        // Needed on both sides of a comparison: without it a bounds query made in between could
        // change the bytes although the styles are back.
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }

    CColorPreview preview;
};

TEST_F(ColorApplyTest, ColourableSelectionIsOneShapeClipOrText) {
    EXPECT_FALSE(IsSelectionColorable());
    kepCharacterKey* a = PlaceShape(Solid(kepColor(10, 20, 30, 200)), nullptr);
    EXPECT_TRUE(IsSelectionColorable());
    EXPECT_EQ(ColorableSelectionKey(), a);
    kepCharacterKey* b = Place(0, 0, 0);
    ed->OnSelectionChanged();
    ed->SelectKey(a, true);
    ed->SelectKey(b, true);
    EXPECT_FALSE(IsSelectionColorable());  // two entries
    EXPECT_FALSE(ApplyColorToSelection(0xFF0000FF, true));
}

TEST_F(ColorApplyTest, PreviewChangesTheModelWithoutHistoryAndEndingRestoresTheBytes) {
    kepCharacterKey* k = PlaceShape(Solid(kepColor(10, 20, 30, 200)), std::make_unique<kepLineStyle>(60, kepColor(1, 1, 1, 255)));
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    preview.Show(0xFF0000FFu);  // red, opaque
    EXPECT_TRUE(ed->IsPreviewRunning());
    ASSERT_NE(GetCharacterFillStyle(k), nullptr);
    // In 0xFF0000FF the lowest byte is red and the highest alpha; that 0xFF alpha is dropped and
    // the 200 of the placed fill stays.
    EXPECT_EQ(GetCharacterFillStyle(k)->color, kepColor(0xFF, 0, 0, 200));  // the fill keeps its alpha
    preview.Show(0xFF00FF00u);  // the next replaces it
    EXPECT_EQ(GetCharacterFillStyle(k)->color, kepColor(0, 0xFF, 0, 200));
    EXPECT_EQ(HistoryCount(), steps);
    // The colour dialog's preview shows its own alpha, as applying it would.
    preview.Show(0x4000FF00u, true);
    EXPECT_EQ(GetCharacterFillStyle(k)->color, kepColor(0, 0xFF, 0, 0x40));
    EXPECT_EQ(HistoryCount(), steps);
    preview.Show(std::nullopt);
    EXPECT_FALSE(ed->IsPreviewRunning());
    // Three colours were shown without an end between them; the bytes must return to the placed
    // fill, not to the colour shown before the last.
    EXPECT_EQ(Settled(), before);
}

TEST_F(ColorApplyTest, SchemeClickKeepsTheFillAlphaAsOneUndoStep) {
    kepCharacterKey* k = PlaceShape(Solid(kepColor(10, 20, 30, 200)), std::make_unique<kepLineStyle>(60, kepColor(1, 1, 1, 255)));
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    preview.Show(0xFF00FF00u);
    // The green preview has to be gone before the step is recorded, else undo would bring back
    // green. The scheme colour has no alpha of its own, so 200 comes from the fill.
    EXPECT_TRUE(ApplySchemeColor(preview, 0x0000FF));  // COLORREF red
    EXPECT_FALSE(preview.IsRunning());
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_EQ(GetCharacterFillStyle(k)->color, kepColor(0xFF, 0, 0, 200));
    ed->GetCommands().Undo();
    EXPECT_EQ(Settled(), before);
}

TEST_F(ColorApplyTest, NoFillMarkerGetsAnOpaqueFortyTwipOutline) {
    kepCharacterKey* k = PlaceShape(Solid(kepColor(kNoFillRed, kNoFillGreen, kNoFillBlue, kNoFillAlpha)), nullptr);
    ASSERT_TRUE(IsNoFillMarker(GetCharacterFillStyle(k)));
    ASSERT_EQ(GetCharacterLineStyle(k), nullptr);
    // The marker stands for no fill, so the alpha is looked for on the line; there is none here,
    // which gives opaque.
    EXPECT_EQ(SchemeClickAlpha(k), 0xFF);
    const std::vector<uint8_t> before = Settled();
    EXPECT_TRUE(ApplySchemeColor(preview, 0x00FF00));
    EXPECT_TRUE(IsNoFillMarker(GetCharacterFillStyle(k)));  // the marker stays
    const kepLineStyle* line = GetCharacterLineStyle(k);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width, 40u);
    EXPECT_EQ(line->color, kepColor(0, 0xFF, 0, 0xFF));
    ed->GetCommands().Undo();
    EXPECT_EQ(Settled(), before);
}

TEST_F(ColorApplyTest, MarkerWithALineTakesTheLineAlphaAndWidth) {
    kepCharacterKey* k = PlaceShape(Solid(kepColor(kNoFillRed, kNoFillGreen, kNoFillBlue, kNoFillAlpha)),
                                    std::make_unique<kepLineStyle>(100, kepColor(5, 5, 5, 90)));
    // A line exists this time, so its alpha 90 counts and its width 100 is kept instead of the 40
    // given to a new one.
    EXPECT_EQ(SchemeClickAlpha(k), 90);
    EXPECT_TRUE(ApplySchemeColor(preview, 0x112233));
    EXPECT_EQ(GetCharacterLineStyle(k)->width, 100u);
    EXPECT_EQ(GetCharacterLineStyle(k)->color, kepColor(0x33, 0x22, 0x11, 90));
}

TEST_F(ColorApplyTest, GradientIsReplacedAndUnrecordedApplyLeavesNoEntry) {
    auto gradient = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    kepCharacterKey* k = PlaceShape(std::move(gradient), nullptr);
    EXPECT_EQ(SchemeClickAlpha(k), 0xFF);
    const size_t steps = HistoryCount();
    // The false leaves out the history entry while the model changes all the same. The colour
    // brings its own alpha here: 0x80102030 gives red 0x30, green 0x20, blue 0x10 and alpha 0x80,
    // not the 0xFF of a scheme click.
    EXPECT_TRUE(ApplyColorToSelection(0x80102030u, false));
    EXPECT_EQ(HistoryCount(), steps);
    ASSERT_NE(GetCharacterFillStyle(k), nullptr);
    EXPECT_EQ(GetCharacterFillStyle(k)->type, uint32_t(kepFillSolid));
    EXPECT_EQ(GetCharacterFillStyle(k)->color, kepColor(0x30, 0x20, 0x10, 0x80));
}

TEST_F(ColorApplyTest, TextWithoutFillGetsItsOutlineColoured) {
    kepText* text = lib->Add(std::make_unique<kepText>());
    // A text without a fill has a null pointer where a shape has the marker colour; both send the
    // colour to the outline.
    text->fillStyle.reset();
    kepCharacterKey* t = Clip(0)->AddInstance(text, Translate(6000, 0), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    ed->SelectKey(t, true);
    ASSERT_TRUE(IsSelectionColorable());
    ASSERT_EQ(text->fillStyle, nullptr);
    const size_t steps = HistoryCount();
    EXPECT_TRUE(ApplySchemeColor(preview, 0x0000FF));
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_EQ(text->fillStyle, nullptr);
    ASSERT_NE(text->lineStyle, nullptr);
    EXPECT_EQ(text->lineStyle->width, 40u);
    EXPECT_EQ(text->lineStyle->color, kepColor(0xFF, 0, 0, 0xFF));
    ed->GetCommands().Undo();
    EXPECT_EQ(text->lineStyle, nullptr);
}

}  // namespace
