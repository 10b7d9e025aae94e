// The Colors pane in the real program, offscreen: hovering a scheme circle previews its colour
// with Undo disabled and leaving takes it back; a click applies it as one undo step; the
// eyedropper dragged over a canvas pixel and released on the last-colour button applies that
// colour opaque, Esc puts the old picked colour back; "More Colors..." previews while open,
// Cancel leaves the object and the history as they were, OK is one undo step; custom colours
// come from the profile at start-up. Judged on the saved bytes and the history.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "panels/colorapply.h"
#include "panels/colorscheme.h"
#include "panels/pickermaps.h"
#include "panels/ui/coloradvanced.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorspane.h"
#include "platform/ui/cursorlibrary.h"
#include "platform/ui/qtprofile.h"
#include "tests/support/modal_watchdog.h"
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

    // An opaque square of the colour at (x, y) twips, not selected.
    kepCharacterKey* PlaceSquare(kepColor colour, int32_t x, int32_t y) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = colour;
        s->MakeRect(RECT{0, 0, 1200, 1200}, std::move(fill), nullptr);
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key = Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        return key;
    }
    // A point of the canvas's viewport showing the colour (within 2), with the exact pixel.
    bool FindOnCanvas(QRgb colour, QPoint* at, QRgb* exact) {
        QApplication::processEvents();
        const QImage shot = canvas->viewport()->grab().toImage();
        for (int y = 2; y < shot.height() - 2; ++y)
            for (int x = 2; x < shot.width() - 2; ++x) {
                const QRgb px = shot.pixel(x, y);
                if (std::abs(qRed(px) - qRed(colour)) <= 2 && std::abs(qGreen(px) - qGreen(colour)) <= 2 &&
                    std::abs(qBlue(px) - qBlue(colour)) <= 2 && shot.pixel(x + 2, y + 2) == px) {
                    *at = QPoint(x + 2, y + 2);
                    *exact = px;
                    return true;
                }
            }
        return false;
    }
    // A mouse event for the eyedropper button at a global point (the button holds the pointer).
    void ToEyedropper(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* b = Pane()->EyedropperButton();
        QMouseEvent e(type, QPointF(b->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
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
    // The last-colour button's face: disabled, two greys whatever the picked colour; enabled, the
    // picked colour in a black frame.
    Pane()->SetPickedColor(0x0000FF);
    auto face = [&](QPoint at) { return Pane()->LastColorButton()->grab().toImage().pixel(at) & 0xFFFFFFu; };
    EXPECT_EQ(face(QPoint(2, 2)), 0x838383u);
    EXPECT_EQ(face(QPoint(15, 15)), 0x838383u);
    EXPECT_EQ(face(QPoint(3, 3)), 0xAFAFAFu);
    EXPECT_EQ(face(QPoint(9, 9)), 0xAFAFAFu);
    SelectSquare(kepColor(0, 0, 255, 200), true);
    EXPECT_TRUE(strip->isEnabled());
    EXPECT_TRUE(Pane()->LastColorButton()->isEnabled());
    EXPECT_EQ(face(QPoint(2, 2)), 0x000000u);
    EXPECT_EQ(face(QPoint(9, 9)), 0xFF0000u);
}

// The strip's own scroll bar, under it and always shown: its far end brings the last of the
// shipped schemes wholly into view, where a click applies it; a wheel over the strip moves the
// bar with it; a strip whose schemes all show keeps the bar, disabled.
TEST_F(ColorsPaneProgramTest, TheStripsScrollBarReachesTheLastScheme) {
    Start();
    CColorSchemeItemListCtrl* strip = Strip();
    QScrollBar* bar = Pane()->Page()->findChild<QScrollBar*>(QStringLiteral("1149"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, Pane()->Page()->StripScrollBar());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_GE(bar->geometry().top(), strip->geometry().bottom()) << "under the strip";
    EXPECT_EQ(bar->geometry().left(), strip->geometry().left());
    EXPECT_EQ(bar->width(), strip->width());
    const int count = strip->GetItemCount();
    ASSERT_EQ(count, 174) << "the schemes the program ships";
    const QRect view = strip->viewport()->rect();
    const auto wholeInView = [&](int item) { return view.contains(strip->GetItemRect(item)); };
    EXPECT_FALSE(wholeInView(count - 1));
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);

    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 255), false);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    EXPECT_EQ(strip->GetStripScrollPos(), bar->value());
    EXPECT_TRUE(wholeInView(count - 1)) << "the last scheme shows whole at the bar's end";
    const QPoint last = strip->CircleCentre(count - 1, 0);
    ASSERT_EQ(strip->HitTest(last), count - 1);
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, last);
    const ColorRef c = strip->SchemeColor(count - 1, 0);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(uint8_t(RedOf(c)), uint8_t(GreenOf(c)), uint8_t(BlueOf(c)), 255));

    // One step back by the bar's arrow, then a wheel notch away from the user: the bar follows.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(strip->GetStripScrollPos(), bar->maximum() - 1);
    ASSERT_TRUE(SendWheel(strip->viewport(), QPoint(20, 20), 120));
    EXPECT_EQ(strip->GetStripScrollPos(), bar->maximum() - 2);
    EXPECT_EQ(bar->value(), strip->GetStripScrollPos());

    // Three schemes all show: nothing scrolls, the bar stays.
    std::vector<ColorScheme> few(3);
    strip->SetSchemes(few);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(strip->GetStripScrollPos(), 0);
}

// A hue cell filters the schemes where a new user expects a recolour: its tip says what a click
// does, and so does a scheme's. Tips show before anything is selected as well.
TEST_F(ColorsPaneProgramTest, HueCellsAndSchemesSayWhatAClickDoes) {
    Start();
    CColorSchemeItemListCtrl* strip = Strip();
    CColorSelectorCtrl* selector = Pane()->Page()->Selector();
    const std::vector<ColorSchemeHue>& hues = ColorSchemeLibrary::Create()->Hues();
    ASSERT_GE(hues.size(), 2u);
    const auto tipAt = [](QWidget* widget, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The cells lie 17 pixels wide from (7, 7), one pixel apart: the first two of the top row.
    for (size_t i = 0; i < 2; ++i) {
        const QString tip = tipAt(selector, QPoint(15 + 18 * int(i), 15));
        EXPECT_TRUE(tip.startsWith(QString::fromStdString(hues[i].desc))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("lists the color schemes of this hue"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("To recolor the selected object"))) << tip.toStdString();
    }
    EXPECT_TRUE(selector->ToolTipAt(QPoint(2, 2)).isEmpty()) << "the margin has no tip";
    const QString schemeTip = tipAt(strip->viewport(), strip->CircleCentre(0, 1));
    EXPECT_TRUE(schemeTip.contains(QStringLiteral("preview it on the selected object"))) << schemeTip.toStdString();
    EXPECT_TRUE(schemeTip.contains(QStringLiteral("click it to apply it"))) << schemeTip.toStdString();
    QToolTip::hideText();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane()->Page()->Preview().IsRunning(); }, 20000));  // after the hover delay
    const ColorRef c = strip->SchemeColor(0, 1);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 200));
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(History(), steps);
    // Leaving the strip ends the preview.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip->viewport(), &leave);
    EXPECT_FALSE(Pane()->Page()->Preview().IsRunning());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane()->Page()->Preview().IsRunning(); }, 20000));  // after the hover delay
    Click(strip->viewport(), centre);
    EXPECT_FALSE(Pane()->Page()->Preview().IsRunning());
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

TEST_F(ColorsPaneProgramTest, EyedropperOverACanvasPixelReleasedOnTheLastColourButtonAppliesIt) {
    Start();
    Strip();
    PlaceSquare(kepColor(0, 200, 0, 255), 6000, 2000);
    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 100), false);
    ASSERT_TRUE(Pane()->EyedropperButton()->isEnabled());
    QPoint green;
    QRgb exact = 0;
    ASSERT_TRUE(FindOnCanvas(qRgb(0, 200, 0), &green, &exact));
    const size_t steps = History();
    const QPoint overCanvas = canvas->viewport()->mapToGlobal(green);
    const QPoint overLast = Pane()->LastColorButton()->mapToGlobal(QPoint(9, 9));
    ColorRef pickedDuringDrag = 0;
    std::optional<QCursor> cursorDuringDrag;
    ModalWatchdog watchdog;
    watchdog.Start();
    QTimer::singleShot(0, [&] {
        ToEyedropper(QEvent::MouseMove, overCanvas, Qt::NoButton, Qt::LeftButton);
        pickedDuringDrag = Pane()->PickedColor();
        if (const QCursor* shown = QApplication::overrideCursor()) cursorDuringDrag = *shown;
        // Over the last-colour button nothing is picked; releasing there applies.
        ToEyedropper(QEvent::MouseMove, overLast, Qt::NoButton, Qt::LeftButton);
        ToEyedropper(QEvent::MouseButtonRelease, overLast, Qt::LeftButton, Qt::NoButton);
    });
    Press(Pane()->EyedropperButton(), QPoint(9, 9));
    EXPECT_FALSE(watchdog.Fired());
    const ColorRef expected = MakeColorRef(qRed(exact), qGreen(exact), qBlue(exact));
    EXPECT_EQ(pickedDuringDrag, expected);
    // The drag shows the eyedropper, and its end the usual pointer again.
    ASSERT_TRUE(cursorDuringDrag.has_value());
    EXPECT_TRUE(*cursorDuringDrag == CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kProgramEyedropper));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Pane()->PickedColor(), expected);
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(qRed(exact), qGreen(exact), qBlue(exact), 255));
    EXPECT_FALSE(Pane()->EyedropperButton()->isDown());
}

TEST_F(ColorsPaneProgramTest, EyedropperEscOrReleaseOnItselfRestoresThePickedColour) {
    Start();
    Strip();
    PlaceSquare(kepColor(0, 200, 0, 255), 6000, 2000);
    SelectSquare(kepColor(0, 0, 255, 100), false);
    QPoint green;
    QRgb exact = 0;
    ASSERT_TRUE(FindOnCanvas(qRgb(0, 200, 0), &green, &exact));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const QPoint overCanvas = canvas->viewport()->mapToGlobal(green);
    const QPoint overDropper = Pane()->EyedropperButton()->mapToGlobal(QPoint(9, 9));
    for (int ending = 0; ending < 2; ++ending) {
        SCOPED_TRACE(ending == 0 ? "Esc" : "released on the eyedropper");
        ColorRef pickedDuringDrag = 0;
        ModalWatchdog watchdog;
        watchdog.Start();
        QTimer::singleShot(0, [&] {
            ToEyedropper(QEvent::MouseMove, overCanvas, Qt::NoButton, Qt::LeftButton);
            pickedDuringDrag = Pane()->PickedColor();
            if (ending == 0)
                QTest::keyClick(Pane()->EyedropperButton(), Qt::Key_Escape);
            else
                ToEyedropper(QEvent::MouseButtonRelease, overDropper, Qt::LeftButton, Qt::NoButton);
        });
        Press(Pane()->EyedropperButton(), QPoint(9, 9));
        EXPECT_FALSE(watchdog.Fired());
        EXPECT_EQ(pickedDuringDrag, MakeColorRef(qRed(exact), qGreen(exact), qBlue(exact)));
        EXPECT_EQ(Pane()->PickedColor(), 0xFFFFFFu);  // the colour from before
        EXPECT_EQ(History(), steps);
        EXPECT_EQ(DocumentBytes(), before);
    }
}

TEST_F(ColorsPaneProgramTest, MoreColorsPreviewsCancelChangesNothingAndOkIsOneUndoStep) {
    Start();
    Strip();
    kepCharacterKey* key = SelectSquare(kepColor(0, 0, 255, 200), true);
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        bool seen = false;
        kepColor during;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CColorDialogAdvanced*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll.stop();
            seen = true;
            // It opens on the object's fill colour and alpha.
            EXPECT_EQ(dialog->GetRGB(), MakeColorRef(0, 0, 255));
            dialog->HexEdit()->setText(QStringLiteral("#00ff00"));
            QApplication::processEvents();  // the preview
            during = GetCharacterFillStyle(key)->color;
            EXPECT_FALSE(UndoEnabled());
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        poll.start();
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        emit Pane()->Page()->Selector()->moreClicked();
        EXPECT_FALSE(watchdog.Fired());
        ASSERT_TRUE(seen);
        EXPECT_EQ(during, kepColor(0, 255, 0, 198));  // alpha 200 is 78 %, which is 198
        if (!ok) {
            EXPECT_EQ(DocumentBytes(), before);
            EXPECT_EQ(History(), steps);
        } else {
            EXPECT_EQ(History(), steps + 1);
            EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(0, 255, 0, 198));
            EXPECT_EQ(Pane()->Page()->Selector()->CurrentColor(), MakeColorRef(0, 255, 0) | 198u << 24);
            ASSERT_TRUE(UndoEnabled());
            frame->Commands().Action(ID_EDIT_UNDO)->trigger();
            EXPECT_EQ(DocumentBytes(), before);
        }
    }
}

TEST_F(ColorsPaneProgramTest, CustomColoursComeFromTheProfileAtStartUp) {
    {
        CQtProfile profile;
        profile.WriteInt("Color Swatch", "Color #0", int32_t(MakeColorRef(1, 2, 3)));
        profile.WriteInt("Color Swatch", "Color #19", int32_t(MakeColorRef(4, 5, 6)));
        profile.Sync();
    }
    Start();
    EXPECT_EQ(PaletteColor(0, 13), MakeColorRef(1, 2, 3));
    EXPECT_EQ(PaletteColor(0, 14), MakeColorRef(4, 5, 6));
    EXPECT_EQ(PaletteColor(1, 13), 0xFFFFFFu);
    LoadCustomColors(CMemoryProfile());  // the custom rows free again
}

}  // namespace
