// The Colors pane in the real program, offscreen: hovering a scheme circle previews its colour
// with Undo disabled and leaving takes it back; a click applies it as one undo step. Judged on
// the saved bytes and the history.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTest>

#include <memory>
#include <vector>

#include "app/command_ids.h"
#include "app/document.h"
#include "app/documentfile.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "panels/colorapply.h"
#include "panels/colorscheme.h"
#include "panels/ui/colorspane.h"
#include "shell_fixture.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

class ColorsPaneProgramTest : public ProgramOnHomeTest {
protected:
    bool UndoEnabled() {
        frame->Commands().UpdateAll();
        return frame->Commands().Action(ID_EDIT_UNDO)->isEnabled();
    }
    CColorProperBar* Pane() { return qobject_cast<CColorProperBar*>(frame->ColorsPane()->widget()); }

    // Loads the shipped catalogue (the test program's folder has none) and shows every scheme.
    CColorSchemeItemListCtrl* Strip() {
        ColorSchemeLibrary::Create()->Load(std::string(PLINDORIA_SOURCE_DIR) + "/res/Effects/color.scheme");
        CColorProperBar* pane = Pane();
        pane->Page()->FillFilters();
        pane->Page()->UpdateControls();
        frame->ColorsPane()->resize(900, 200);
        pane->resize(900, 180);
        pane->Page()->resize(880, 180);
        QApplication::processEvents();
        return pane->Page()->Strip();
    }

    kepCharacterKey* SelectSquare(kepColor colour, bool withLine) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = colour;
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill),
                    withLine ? std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)) : nullptr);
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key = Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }
};

TEST_F(ColorsPaneProgramTest, ThePaneReplacesThePlaceholderAndFollowsTheSelection) {
    Start();
    ASSERT_NE(Pane(), nullptr);
    EXPECT_EQ(Pane()->objectName(), QStringLiteral("ColorsPage"));
    CColorSchemeItemListCtrl* strip = Strip();
    EXPECT_GT(strip->GetItemCount(), 0);
    EXPECT_FALSE(strip->isEnabled());
    EXPECT_FALSE(Pane()->LastColorButton()->isEnabled());
    SelectSquare(kepColor(0, 0, 255, 200), true);
    EXPECT_TRUE(strip->isEnabled());
    EXPECT_TRUE(Pane()->LastColorButton()->isEnabled());
}

TEST_F(ColorsPaneProgramTest, HoverPreviewsWithUndoDisabledAndLeavingRestoresTheBytes) {
    Start();
    CColorSchemeItemListCtrl* strip = Strip();
    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 200), true);
    ASSERT_TRUE(strip->isEnabled());
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const QPoint centre = strip->CircleCentre(0, 1);
    HoverMove(strip->viewport(), centre);
    EXPECT_EQ(strip->HoverCircle(), 1);
    QTest::qWait(CColorSchemeItemListCtrl::kHoverDelayMs + 150);
    ASSERT_TRUE(IsColorPreviewRunning());
    const ColorRef c = strip->SchemeColor(0, 1);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 200));
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(History(), steps);
    // Leaving the strip ends the preview.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip->viewport(), &leave);
    EXPECT_FALSE(IsColorPreviewRunning());
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

TEST_F(ColorsPaneProgramTest, ClickAppliesTheSchemeColourWithTheOldAlphaInOneUndoStep) {
    Start();
    CColorSchemeItemListCtrl* strip = Strip();
    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 200), true);
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const QPoint centre = strip->CircleCentre(2, 0);
    HoverMove(strip->viewport(), centre);
    QTest::qWait(CColorSchemeItemListCtrl::kHoverDelayMs + 150);
    ASSERT_TRUE(IsColorPreviewRunning());
    Click(strip->viewport(), centre);
    EXPECT_FALSE(IsColorPreviewRunning());
    EXPECT_EQ(History(), steps + 1);
    const ColorRef c = strip->SchemeColor(2, 0);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 200));
    ASSERT_TRUE(UndoEnabled());
    frame->Commands().Action(ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(DocumentBytes(), before);
}

TEST_F(ColorsPaneProgramTest, LastColourButtonAppliesOpaqueWhite) {
    Start();
    Strip();
    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 100), false);
    const size_t steps = History();
    Pane()->LastColorButton()->click();
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(255, 255, 255, 255));
}

}  // namespace
