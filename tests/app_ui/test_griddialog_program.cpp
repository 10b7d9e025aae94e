// The Grid Setting dialog in the real program, offscreen: enabled only while the grid shows;
// constrain with width 30 gives a 600 x 600-twip grid at once; a width of 3 becomes 4 with the
// range message; Cancel restores colour and sizes; nothing enters the history. Also the colour
// button's swatch pop-up.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

#include "../support/modal_watchdog.h"
#include "app/base/command_ids.h"
#include "editor/shapeeditor.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/flatbuttons.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/propgrid.h"
#include "shell_fixture.h"
#include "tests/panels_ui/panels_ui_support.h"

namespace {

// Drives the dialog through its own widgets and reads the outcome back from the editor, both while
// the dialog is open and after it has closed. RunWithDialog queues a test's steps before it sends
// the command, since the steps have to run while the modal dialog holds the call; they end by
// accepting or rejecting the dialog. The fields show a twentieth of the twips that the editor's
// settings hold, so 10 in a field is 200 there. The last test leaves the dialog out and works the
// colour button directly.
class GridDialogProgramTest : public ProgramOnHomeTest {
protected:
    // UpdateAll comes first so that the action reflects the grid's present state. A missing action
    // counts as disabled.
    bool Enabled() {
        frame->Commands().UpdateAll();
        QAction* a = frame->Commands().Action(ID_VIEW_GRIDSETTING);
        return a != nullptr && a->isEnabled();
    }
    // True only if a CPropGrid was the active modal window when the timer fired; otherwise answer
    // never ran.
    bool RunWithDialog(std::function<void(CPropGrid&)> answer) {
        bool seen = false;
        // Rejects a dialog that the steps left open, so that a failed step ends in a failed check
        // and not in a hang.
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        // The lambda holds seen and answer by reference, so it has to run before this function
        // returns; processEvents below gives it a last chance when no dialog opened.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CPropGrid*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seen = true;
            answer(*dialog);
        });
        frame->RouteCommand(ID_VIEW_GRIDSETTING);
        QApplication::processEvents();
        EXPECT_FALSE(watchdog.Fired());
        return seen;
    }
    // Selecting all makes the keys replace the old number, and Commit applies it without Enter or
    // a change of focus.
    static void Type(CNumberEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        edit->Commit(true);
    }
};

TEST_F(GridDialogProgramTest, EnabledOnlyWhileTheGridShows) {
    Start();
    Editor().ShowGrid(false);
    EXPECT_FALSE(Enabled());
    Editor().ShowGrid(true);
    EXPECT_TRUE(Enabled());
}

TEST_F(GridDialogProgramTest, ConstrainedWidthSetsBothSizesLiveAndCancelRestores) {
    Start();
    Editor().ShowGrid(true);
    Editor().SetGridConstrain(false);
    TGridSettings start;
    start.color = 0x112233;
    start.xDistance = 200;
    start.yDistance = 500;
    Editor().SetGrid(start);
    // Counted after SetGrid, so that only steps added by the dialog could change it.
    const size_t steps = Editor().GetCommands().GetCount();
    ASSERT_TRUE(RunWithDialog([&](CPropGrid& dialog) {
        EXPECT_EQ(dialog.WidthEdit()->text(), "10");
        EXPECT_EQ(dialog.HeightEdit()->text(), "25");
        dialog.ConstrainButton()->click();  // on: the height takes the width at once
        EXPECT_TRUE(Editor().IsGridConstrained());
        EXPECT_EQ(dialog.HeightEdit()->text(), "10");
        EXPECT_EQ(Editor().GetGridSettings().yDistance, 200);
        Type(dialog.WidthEdit(), "30");
        EXPECT_EQ(dialog.HeightEdit()->text(), "30");
        EXPECT_EQ(Editor().GetGridSettings().xDistance, 600);
        EXPECT_EQ(Editor().GetGridSettings().yDistance, 600);
        // A new colour through the swatch pop-up, live.
        dialog.ColorButton()->DropDown();
        CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
        // A failed ASSERT leaves only this lambda, so the dialog stays open until the watchdog
        // rejects it.
        ASSERT_TRUE(swatch->isVisible());
        CColorSwatch* cells = swatch->Swatch();
        // Takes the swatch as 19 by 15 cells and clicks two pixels inside column 9, row 8, counted
        // from zero.
        const int cw = cells->width() / 19, ch = cells->height() / 15;
        Click(cells, QPoint(9 * cw + 2, 8 * ch + 2));
        EXPECT_FALSE(swatch->isVisible());
        EXPECT_EQ(Editor().GetGridSettings().color, 0x0000FFu);
        dialog.reject();
    }));
    EXPECT_EQ(Editor().GetGridSettings(), start);
    EXPECT_TRUE(Editor().IsGridConstrained());  // the flag outlives the dialog
    EXPECT_EQ(Editor().GetCommands().GetCount(), steps);
}

TEST_F(GridDialogProgramTest, WidthBelowTheRangeBecomesFourWithTheMessage) {
    Start();
    Editor().ShowGrid(true);
    Editor().SetGridConstrain(false);
    ASSERT_TRUE(RunWithDialog([&](CPropGrid& dialog) {
        Type(dialog.WidthEdit(), "3");
        EXPECT_EQ(dialog.WidthEdit()->text(), "4");
        EXPECT_TRUE(dialog.WidthEdit()->PendingMessage().contains("between 4 and 40"));
        // 4 x 20 twips: the corrected width reaches the grid, not the typed 3.
        EXPECT_EQ(Editor().GetGridSettings().xDistance, 80);
        // 40 is the top of the range and is taken as typed: 800 twips.
        Type(dialog.HeightEdit(), "40");
        EXPECT_EQ(Editor().GetGridSettings().yDistance, 800);
        dialog.accept();
    }));
    QApplication::processEvents();
    EXPECT_EQ(Editor().GetGridSettings().xDistance, 80);
}

TEST_F(GridDialogProgramTest, SwatchOpensBelowOrAboveAndAKeyClosesItUnchanged) {
    Start();
    CFlatColorButton button(frame);
    button.setGeometry(10, 10, 40, 22);
    button.show();
    button.SetColor(0x00FF00, 255);
    QSignalSpy spy(&button, &CFlatColorButton::notify);
    button.DropDown();
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    ASSERT_TRUE(swatch->isVisible());
    EXPECT_EQ(swatch->pos(), button.mapToGlobal(QPoint(-1, button.height())));
    QTest::keyClick(frame, Qt::Key_A);
    EXPECT_FALSE(swatch->isVisible());
    // The drop-down is the sole notification; closing by a key sends none.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), FCN_DROPDOWN);
    EXPECT_EQ(button.GetColor(), 0x00FF00u);
    // Near the bottom of the screen it opens above the button.
    const QRect screen = frame->screen()->geometry();
    QWidget low(nullptr, Qt::FramelessWindowHint);
    // The button's top is 40 pixels above the screen's last row and it is 22 high, which leaves
    // too little room below it for the pop-up.
    low.setGeometry(screen.left() + 10, screen.bottom() - 40, 60, 30);
    CFlatColorButton bottom(&low);
    bottom.setGeometry(0, 0, 40, 22);
    low.show();
    bottom.DropDown();
    // QRect's bottom is its last row, so one more is the row where the button must begin.
    EXPECT_EQ(swatch->geometry().bottom() + 1, bottom.mapToGlobal(QPoint(0, 0)).y());
    swatch->Close(false);
}

}  // namespace
