// The advanced colour dialog offscreen: the initial colour fills every field, each field drives
// the others (hue, RGB, "#12" with zeros appended, hue 360 as red), a value out of range changes
// nothing, a click on the initial colour brings it back, "Add to Custom Colors" lands in the
// profile and the palette; the pane's version previews one burst of changes once. The colour
// button's swatch pop-up: the no-colour button (shown only in its mode) and the more-colours
// button, whose dialog's OK gives the button its colour, both also taking a press begun on the
// colour button and released over them; the chosen colour's values; the drop-down loop of a
// press: dragging over another widget picks its pixel under the eyedropper and releasing there
// takes it, a key closes unchanged.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <optional>
#include <vector>

#include "panels/pickermaps.h"
#include "panels/ui/coloradvanced.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorstatics.h"
#include "panels/ui/flatbuttons.h"
#include "panels/ui/statictext.h"
#include "app/base/ui/numberedit.h"
#include "platform/profile.h"
#include "platform/ui/cursorlibrary.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "tests/support/modal_watchdog.h"

namespace {

using F = CDlgColorAdvanced::Field;

std::vector<int32_t> Fields(const CDlgColorAdvanced& d)
{
    std::vector<int32_t> out;
    for (int f = 0; f < CDlgColorAdvanced::kFieldCount; ++f) out.push_back(d.FieldValue(F(f)));
    return out;
}

// A click the window system's way: through the widget's window, so that what watches the
// window's pointer sees it (the passive buttons do); then the click's queued work runs.
void ClickThroughWindow(QWidget* widget, std::optional<QPoint> local = std::nullopt)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = widget->mapTo(widget->window(), local.value_or(widget->rect().center()));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

const QCursor& Eyedropper() { return CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kProgramEyedropper); }

}  // namespace

TEST(ColorAdvanced, FieldsFollowEachOtherAndBadValuesChangeNothing)
{
    CDlgColorAdvanced dialog;
    QSignalSpy changes(&dialog, &CDlgColorAdvanced::colorChanged);
    dialog.SetColor(MakeColorRef(255, 0, 0), 128);
    // H S V R G B A(%)
    EXPECT_EQ(Fields(dialog), (std::vector<int32_t>{0, 100, 100, 255, 0, 0, 50}));
    EXPECT_EQ(dialog.HexEdit()->text(), QStringLiteral("#ff0000"));
    EXPECT_EQ(dialog.Edit(F::kRed)->text(), QStringLiteral("255"));
    EXPECT_EQ(dialog.GetAlpha(), 127);  // 50 % of 255
    EXPECT_EQ(dialog.NewColour()->GetColor(), MakeColorRef(255, 0, 0));

    dialog.Edit(F::kHue)->setText(QStringLiteral("120"));
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(0, 255, 0));
    EXPECT_EQ(dialog.HexEdit()->text(), QStringLiteral("#00ff00"));
    EXPECT_EQ(dialog.HueBar()->GetHue(), 120);
    EXPECT_EQ(dialog.Square()->GetHue(), 120);
    dialog.Edit(F::kHue)->setText(QStringLiteral("360"));
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(255, 0, 0));

    dialog.Edit(F::kBlue)->setText(QStringLiteral("255"));  // RGB drives HSV
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(255, 0, 255));
    EXPECT_EQ(dialog.FieldValue(F::kHue), 300);

    dialog.HexEdit()->setText(QStringLiteral("#12"));  // zeros appended
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(0x12, 0, 0));
    EXPECT_EQ(dialog.Edit(F::kRed)->text(), QStringLiteral("18"));

    const std::vector<int32_t> before = Fields(dialog);
    const auto heard = changes.count();
    dialog.Edit(F::kGreen)->setText(QStringLiteral("300"));  // out of range
    EXPECT_EQ(Fields(dialog), before);
    EXPECT_EQ(changes.count(), heard);

    dialog.Edit(F::kGreen)->setText(QStringLiteral("10"));
    dialog.Edit(F::kAlpha)->setText(QStringLiteral("100"));
    EXPECT_EQ(dialog.GetAlpha(), 255);
    // A click on the initial colour puts it back.
    Press(dialog.InitialColour(), QPoint(3, 3));
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(255, 0, 0));
    EXPECT_EQ(dialog.FieldValue(F::kAlpha), 50);

    dialog.SetAlphaEnabled(false);
    EXPECT_FALSE(dialog.Edit(F::kAlpha)->isEnabled());
}

TEST(ColorAdvanced, SquareDragRoundsPercentagesAndAddsCustomColours)
{
    CMemoryProfile profile;
    SetProfile(&profile);
    CDlgColorAdvanced dialog;
    dialog.SetColor(MakeColorRef(0, 0, 255), 255);
    dialog.Square()->resize(256, 256);
    // Saturation 191 is 74.9 %: rounded, not cut.
    Press(dialog.Square(), QPoint(65, 0));
    Release(dialog.Square(), QPoint(65, 0));
    ASSERT_EQ(dialog.Square()->GetSaturation(), 191);
    EXPECT_EQ(dialog.FieldValue(F::kSaturation), 75);
    EXPECT_EQ(dialog.FieldValue(F::kValue), 100);
    // The top-left corner: full saturation and value of the hue (blue, 240).
    Press(dialog.Square(), QPoint(0, 0));
    Release(dialog.Square(), QPoint(0, 0));
    EXPECT_EQ(dialog.FieldValue(F::kSaturation), 100);
    EXPECT_EQ(dialog.FieldValue(F::kValue), 100);
    EXPECT_EQ(dialog.GetRGB(), MakeColorRef(0, 0, 255));

    dialog.AddCustomButton()->click();
    EXPECT_EQ(profile.GetInt("Color Swatch", "Color #0", -1), int32_t(MakeColorRef(0, 0, 255)));
    EXPECT_EQ(PaletteColor(0, 13), MakeColorRef(0, 0, 255));
    SetProfile(nullptr);
    LoadCustomColors(CMemoryProfile());  // the custom rows free again
}

TEST(ColorAdvanced, PaneDialogPreviewsOneBurstOnce)
{
    std::vector<uint32_t> previews;
    CColorDialogAdvanced dialog([&](uint32_t packed) { previews.push_back(packed); });
    dialog.SetColor(MakeColorRef(0, 0, 0), 255);
    QApplication::processEvents();
    previews.clear();
    for (int hue = 0; hue <= 120; hue += 10) {
        dialog.Edit(F::kValue)->setText(QStringLiteral("100"));
        dialog.Edit(F::kSaturation)->setText(QStringLiteral("100"));
        dialog.Edit(F::kHue)->setText(QString::number(hue));
    }
    EXPECT_TRUE(previews.empty());  // nothing before the events run
    QApplication::processEvents();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], MakeColorRef(0, 255, 0) | 0xFF000000u);
}

TEST(ColorSwatchButtons, NoColourAndMoreColours)
{
    auto top = ShownTopLevel(300, 200);
    auto* button = new CFlatColorButton(top.get());
    button->setGeometry(10, 10, 40, 22);
    button->show();
    button->SetColor(MakeColorRef(10, 20, 30), 200);
    QSignalSpy notes(button, &CFlatColorButton::notify);

    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    button->DropDown();
    EXPECT_TRUE(swatch->isVisible());
    EXPECT_FALSE(swatch->NoneButton()->isVisibleTo(swatch));  // mode 0: no such button
    swatch->Close(false);

    button->SetSwatchMode(1);
    button->DropDown();
    ASSERT_TRUE(swatch->NoneButton()->isVisibleTo(swatch));
    ClickThroughWindow(swatch->NoneButton());
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), kNoColor);
    EXPECT_EQ(button->GetAlpha(), 255);
    EXPECT_EQ(notes.count(), 3);  // two drop-downs and one change
    EXPECT_EQ(notes.last().at(0).toInt(), FCN_COLORCHANGE);

    // More colours: the dialog opens once the click is over; its OK gives colour and alpha.
    button->SetColor(MakeColorRef(10, 20, 30), 200);
    button->DropDown();
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgColorAdvanced*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        seen = true;
        EXPECT_EQ(dialog->GetRGB(), MakeColorRef(10, 20, 30));
        dialog->HexEdit()->setText(QStringLiteral("#00ff00"));
        dialog->accept();
    });
    poll.start();
    ClickThroughWindow(swatch->MoreButton());  // runs the dialog
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_TRUE(seen);
    EXPECT_EQ(button->GetColor(), MakeColorRef(0, 255, 0));
    EXPECT_EQ(button->GetAlpha(), 198);  // 200 is 78 %, which is 198
    EXPECT_EQ(notes.last().at(0).toInt(), FCN_COLORCHANGE);
    CDlgColorSwatch::DestroyInstance();
}

TEST(ColorSwatchButtons, DropDownDragPicksAPixelAndAKeyClosesUnchanged)
{
    auto top = ShownTopLevel(400, 300);
    auto* button = new CFlatColorButton(top.get());
    button->setGeometry(10, 10, 40, 22);
    auto* target = new QWidget(top.get());
    target->setGeometry(300, 200, 60, 60);
    target->setAutoFillBackground(true);
    QPalette pal = target->palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 255));
    target->setPalette(pal);
    button->show();
    target->show();
    QApplication::processEvents();
    button->SetColor(MakeColorRef(10, 20, 30), 200);
    QSignalSpy notes(button, &CFlatColorButton::notify);
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    const QPoint overTarget = target->mapToGlobal(QPoint(30, 30));

    // Pressed on the button, dragged over the blue widget and released there; the pointer is the
    // eyedropper while it picks, not over the pop-up.
    ColorRef shownDuringDrag = 0;
    bool openDuringDrag = false;
    std::optional<QCursor> picking;
    bool plainOverPopup = false;
    ModalWatchdog watchdog;
    watchdog.Start();
    QTimer::singleShot(0, [&] {
        openDuringDrag = swatch->isVisible();
        SendMouse(button, QEvent::MouseMove, button->mapFromGlobal(overTarget), Qt::NoButton, Qt::LeftButton);
        shownDuringDrag = swatch->GetColor();
        if (const QCursor* shown = QApplication::overrideCursor()) picking = *shown;
        const QPoint overPopup = swatch->mapToGlobal(QPoint(swatch->width() / 2, 10));
        SendMouse(button, QEvent::MouseMove, button->mapFromGlobal(overPopup), Qt::NoButton, Qt::LeftButton);
        plainOverPopup = QApplication::overrideCursor() == nullptr;
        SendMouse(button, QEvent::MouseMove, button->mapFromGlobal(overTarget), Qt::NoButton, Qt::LeftButton);
        SendMouse(button, QEvent::MouseButtonRelease, button->mapFromGlobal(overTarget), Qt::LeftButton, Qt::NoButton);
    });
    Press(button, QPoint(5, 5));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(openDuringDrag);
    EXPECT_EQ(shownDuringDrag, MakeColorRef(0, 128, 255));
    ASSERT_TRUE(picking.has_value());
    EXPECT_TRUE(*picking == Eyedropper());
    EXPECT_TRUE(plainOverPopup);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The palette's cells show the eyedropper too.
    EXPECT_TRUE(swatch->Swatch()->cursor() == Eyedropper());
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), MakeColorRef(0, 128, 255));
    EXPECT_EQ(button->GetAlpha(), 200);  // the alpha is kept
    ASSERT_GE(notes.count(), 2);
    EXPECT_EQ(notes.first().at(0).toInt(), FCN_DROPDOWN);
    EXPECT_EQ(notes.last().at(0).toInt(), FCN_COLORCHANGE);

    // A click opens it; a key closes it without a change and ends the loop.
    notes.clear();
    QTimer::singleShot(0, [&] {
        SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
        openDuringDrag = swatch->isVisible();  // still open after the release on the button
        QTest::keyClick(button, Qt::Key_A);
    });
    Press(button, QPoint(5, 5));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(openDuringDrag);
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), MakeColorRef(0, 128, 255));
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.first().at(0).toInt(), FCN_DROPDOWN);
    CDlgColorSwatch::DestroyInstance();
}

// The pop-up shows the chosen colour's red, green, blue and alpha (in percent, rounded half up),
// nothing for no colour, and follows a cell chosen in it.
TEST(ColorSwatchPopup, ShowsTheChosenColoursValues)
{
    auto top = ShownTopLevel(300, 200);
    auto* button = new CFlatColorButton(top.get());
    button->setGeometry(10, 10, 40, 22);
    button->show();
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    const auto values = [&] {
        std::vector<QString> out;
        for (int i = 0; i < 4; ++i) out.push_back(swatch->ValueText(i)->text());
        return out;
    };
    const std::vector<QString> ids = {"1031", "1032", "1033", "1035"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(swatch->ValueText(i)->objectName(), ids[size_t(i)]);
    button->SetColor(MakeColorRef(10, 20, 30), 191);  // 74.9 %
    button->DropDown();
    ASSERT_TRUE(swatch->isVisible());
    EXPECT_EQ(values(), (std::vector<QString>{"10", "20", "30", "75"}));
    EXPECT_TRUE(swatch->ValueText(0)->isVisible());
    swatch->Close(false);

    button->SetColor(kNoColor, 255);
    button->DropDown();
    EXPECT_EQ(values(), (std::vector<QString>{"", "", "", ""}));
    // A cell clicked as the window system delivers it (to the pop-up's window, then the cell):
    // its colour's values show, the alpha kept, and the button takes the colour.
    CColorSwatch* cells = swatch->Swatch();
    const int cw = cells->width() / 19, ch = cells->height() / 15;
    ClickThroughWindow(cells, QPoint(4 * cw + 2, 6 * ch + 2));
    const ColorRef chosen = cells->GetColor();
    ASSERT_NE(chosen, kNoColor);
    EXPECT_EQ(values(), (std::vector<QString>{QString::number(RedOf(chosen)), QString::number(GreenOf(chosen)),
                                              QString::number(BlueOf(chosen)), "100"}));
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), chosen);
    CDlgColorSwatch::DestroyInstance();
}

// A press begun on the colour button and released over the pop-up's no-colour or more-colours
// button is that button's click; the button looks pressed while the drag is over it.
TEST(ColorSwatchPopup, ADragReleasedOnItsButtonsClicksThem)
{
    auto top = ShownTopLevel(400, 300);
    auto* button = new CFlatColorButton(top.get());
    button->setGeometry(10, 10, 40, 22);
    button->SetSwatchMode(1);
    button->show();
    QApplication::processEvents();
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint onButton = button->mapTo(top.get(), QPoint(5, 5));
    // The point of the top window over a pop-up button's centre (the press holds the pointer).
    const auto over = [&](QWidget* popupButton) {
        return top->mapFromGlobal(popupButton->mapToGlobal(popupButton->rect().center()));
    };
    ModalWatchdog watchdog;
    watchdog.Start();

    // No colour.
    button->SetColor(MakeColorRef(10, 20, 30), 200);
    QSignalSpy notes(button, &CFlatColorButton::notify);
    bool hot = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(swatch->isVisible());
        ASSERT_TRUE(swatch->NoneButton()->isVisible());
        QTest::mouseMove(window, over(swatch->NoneButton()));
        hot = swatch->NoneButton()->IsHot();
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, over(swatch->NoneButton()));
    });
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onButton);
    QApplication::processEvents();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(hot);
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), kNoColor);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().at(0).toInt(), FCN_COLORCHANGE);

    // More colours: the advanced dialog, whose OK gives the colour.
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgColorAdvanced*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        seen = true;
        dialog->HexEdit()->setText(QStringLiteral("#00ff00"));
        dialog->accept();
    });
    poll.start();
    QTimer::singleShot(0, [&] {
        QTest::mouseMove(window, over(swatch->MoreButton()));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, over(swatch->MoreButton()));
    });
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
    QApplication::processEvents();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(swatch->isVisible());
    EXPECT_EQ(button->GetColor(), MakeColorRef(0, 255, 0));
    CDlgColorSwatch::DestroyInstance();
}
