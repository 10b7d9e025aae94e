// The number dialog in the real program, offscreen: Rotate and Opacity "More..." and the
// letter-space "More..." ask through CNumDialog and leave one undoable step of the typed value
// (Cancel and 0 leave the document and its history alone); Ctrl+Z in a changed number edit of the
// main window commits the edit before the undo, and Redo there redoes the document. Judged on the
// saved bytes and the history.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "../support/modal_watchdog.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/ui/dropbutton.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/numdialog.h"
#include "shell_fixture.h"
#include "text/paragraph.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

// Builds a one-item document in the running main window, fires a command that opens a modal
// dialog, and answers that dialog from a timer queued beforehand. The answer travels as a
// callable: Type makes one that enters text and presses Return, while Cancel rejects. Tests record
// the document bytes or the history count after the item is placed and selected, then compare once
// the dialog has closed, so the setup must come before the snapshot. The letter-space test
// triggers a menu action instead of a command id, so it repeats the timer and watchdog steps
// itself. The last test sends shortcuts to an edit placed in the active main window.
class NumDialogProgramTest : public ProgramOnHomeTest {
protected:

    // Places a blue 1000 by 1000 square at (2000, 2000), unscaled and unrotated, and selects it.
    // The library takes the object over, so the instance is made from the pointer Add returns. The
    // starting matrix matters: Turn reads 0 degrees until a command changes it.
    kepCharacterKey* SelectSquare() {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(0, 0, 255, 255);
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key = Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }

    // Runs the command; when the number dialog opens, answer(dialog) fills it in and closes it.
    // Returns whether a dialog was seen.
    bool RunWithDialog(int id, std::function<void(CNumDialog&)> answer) {
        bool seen = false;
        // The handler rejects whichever QDialog is modal, so a dialog that the timer below did not
        // recognise cannot hold the test forever.
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        // Queued before the command is routed, because a modal dialog runs its own event loop and
        // the code after RouteCommand would not be reached until it closes. The timer fires inside
        // that loop and finds the dialog there.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CNumDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seen = true;
            answer(*dialog);
        });
        frame->RouteCommand(id);
        // If no dialog opened, the timer may still be pending. It holds references to seen and
        // answer, so it gets its chance to fire here, while both still exist.
        QApplication::processEvents();
        EXPECT_FALSE(watchdog.Fired());
        return seen;
    }
    // The text is captured by value because the callable runs later, from the timer.
    static std::function<void(CNumDialog&)> Type(const QString& text) {
        return [text](CNumDialog& dialog) {
            CNumEdit* edit = dialog.Edit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);  // an emptied edit shows 0 (or the minimum), selected
            // Selects the 0 or minimum that the emptied edit put back, so the typed keys replace
            // it instead of joining it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
    }
    static void Cancel(CNumDialog& dialog) { dialog.reject(); }

    // Measures the turn in degrees from the matrix. Taking the absolute value of the skew drops
    // the direction, so the result lies between 0 and 180: a skew of 0.5 or -0.5 with a scale of
    // 0.866 both give 30.
    static double Turn(const kepCharacterKey* key) {
        return std::atan2(std::fabs(double(key->matrix.RotateSkew0)), double(key->matrix.ScaleX)) * 180.0 / 3.14159265358979;
    }
};

TEST_F(NumDialogProgramTest, RotateMoreTurnsByTheTypedAngleInOneStep) {
    Start();
    kepCharacterKey* key = SelectSquare();
    const std::vector<uint8_t> start = DocumentBytes();
    const size_t steps = History();

    ASSERT_TRUE(RunWithDialog(ID_EDIT_ROTATE_LAST, Cancel));
    EXPECT_EQ(DocumentBytes(), start);
    EXPECT_EQ(History(), steps);
    ASSERT_TRUE(RunWithDialog(ID_EDIT_ROTATE_LAST, Type(QStringLiteral("0"))));
    EXPECT_EQ(DocumentBytes(), start) << "0 turns nothing";
    EXPECT_EQ(History(), steps);

    QString caption;
    // Wraps the typing so that the title is read first, while the dialog is still open; Type
    // returns a callable, which is invoked at once.
    ASSERT_TRUE(RunWithDialog(ID_EDIT_ROTATE_LAST, [&](CNumDialog& dialog) {
        caption = dialog.windowTitle();
        Type(QStringLiteral("30"))(dialog);
    }));
    EXPECT_EQ(caption, QStringLiteral("Rotate Setting"));
    ASSERT_EQ(History(), steps + 1);
    EXPECT_NEAR(Turn(key), 30.0, 0.01);
    ASSERT_TRUE(Editor().GetCommands().Undo());
    EXPECT_EQ(DocumentBytes(), start);

    // The menu's "More..." (33016) asks the same way.
    ASSERT_TRUE(RunWithDialog(ID_EDIT_ROTATE, Type(QStringLiteral("30"))));
    // Reads through the pointer obtained before the undo, so this relies on undo keeping the same
    // key object. The angle is 30 and not 60 because the first turn was undone.
    EXPECT_NEAR(Turn(key), 30.0, 0.01);
}

TEST_F(NumDialogProgramTest, OpacityMoreZeroMakesTheItemTransparentInOneStep) {
    Start();
    kepCharacterKey* key = SelectSquare();
    const std::vector<uint8_t> start = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunWithDialog(ID_EDIT_OPACITY_LAST, Cancel));
    EXPECT_EQ(DocumentBytes(), start);
    // "700" is refused at its third key, with the hint.
    ASSERT_TRUE(RunWithDialog(ID_EDIT_OPACITY_LAST, [](CNumDialog& dialog) {
        dialog.Edit()->setFocus();
        dialog.Edit()->selectAll();
        QTest::keyClicks(dialog.Edit(), QStringLiteral("700"));
        EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("70"));
        EXPECT_EQ(dialog.ShownHint(), QStringLiteral("Enter an integer between 0 and 100."));
        dialog.reject();
    }));
    ASSERT_TRUE(RunWithDialog(ID_EDIT_OPACITY, Type(QStringLiteral("0"))));
    // The count was taken before the two rejected dialogs, so a single extra step also shows that
    // neither of them left one.
    ASSERT_EQ(History(), steps + 1);
    // Unlike a rotation by 0, an opacity of 0 is a real change and must be recorded.
    EXPECT_FLOAT_EQ(key->cxform.AlphaMult, 0.0f);
    ASSERT_TRUE(Editor().GetCommands().Undo());
    EXPECT_EQ(DocumentBytes(), start);
}

TEST_F(NumDialogProgramTest, LetterSpaceMoreSetsTheTypedSpacingInOneStep) {
    Start();
    auto made = std::make_unique<kepText>();
    kepText* text = static_cast<kepText*>(Library()->Add(std::move(made)));
    TECharFormat f;
    f.face = u"Arial";
    f.size = 240;
    text->paragraphs.push_back(std::make_unique<CParagraph>(&text->GetEditor(), 1, 0, 0, 0, 0, 0));
    text->paragraphs.back()->AppendRun(std::make_unique<TERun>(f, u"Logo"));
    // Layout and records are refreshed after the run is appended, and before the text is placed on
    // the canvas.
    text->UpdateLayout();
    text->UpdateRecords();
    kepCharacterKey* key = Clip()->AddInstance(text, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 1000, 1000), kepCxform(), 0, nullptr);
    Editor().OnSelectionChanged();
    Editor().SelectKey(key, false);
    frame->Commands().UpdateAll();
    CZvFontHolder::GetInstance().Refresh();
    const size_t steps = History();

    CZvDropButton* button = ribbon->LetterSpaceButton();
    ASSERT_NE(button, nullptr);
    QAction* more = nullptr;
    // Each non-separator action overwrites the last, so the loop ends with the bottom entry of the
    // menu; the test depends on "More..." staying there.
    for (QAction* a : button->Menu()->actions()) {
        if (!a->isSeparator()) more = a;
    }
    ASSERT_NE(more, nullptr);
    const auto triggerMore = [&] { more->trigger(); };

    QString caption;
    bool seen = false;
    ModalWatchdog watchdog([] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    watchdog.Start();
    // Must be queued before triggerMore, which may not return until the dialog closes.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CNumDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        caption = dialog->windowTitle();
        EXPECT_EQ(dialog->Label()->text(), QStringLiteral("Letter Space"));
        dialog->reject();
    });
    triggerMore();
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Space Setting"));
    EXPECT_EQ(History(), steps) << "Cancel ends the apply";

    // Cleared so that the second dialog has to be seen in its own right.
    seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CNumDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        Type(QStringLiteral("12"))(*dialog);
    });
    triggerMore();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_EQ(History(), steps + 1);
    // The typed value is stored times twenty: 12 becomes 240.
    EXPECT_EQ(text->paragraphs.at(0)->runs.at(0)->format.spacing, 240);
}

TEST_F(NumDialogProgramTest, UndoKeyInAChangedEditCommitsItFirst) {
    Start();
    SelectSquare();
    const std::vector<uint8_t> start = DocumentBytes();
    ASSERT_TRUE(RunWithDialog(ID_EDIT_ROTATE_LAST, Type(QStringLiteral("45"))));
    // Counted after the rotation, so the step to be undone is already included.
    const size_t steps = History();
    ASSERT_GE(steps, 1u);
    const std::vector<uint8_t> rotated = DocumentBytes();

    auto* edit = new CNumberEdit(frame);  // as a pane's edit in the main window
    edit->SetIntRange(0, 100, 5, false, true);
    edit->SetText(QStringLiteral("5"));
    edit->move(10, 10);
    edit->show();
    // Keyboard focus needs an active window; without this the focus check below could fail.
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // The key lands after the existing "5", making 50, which is within the 0 to 100 range.
    QTest::keyClicks(edit, QStringLiteral("0"));
    ASSERT_TRUE(edit->IsModified());
    std::vector<size_t> stepsAtCommit;
    // Samples the history at the moment of the commit. A count still equal to steps means the
    // rotation had not yet been undone, an order that checking after the shortcut could not
    // reveal.
    QObject::connect(edit, &CSmartEdit::committed, [&] { stepsAtCommit.push_back(History()); });
    QTest::keySequence(edit, QKeySequence::Undo);
    ASSERT_EQ(stepsAtCommit.size(), 1u) << "one commit";
    EXPECT_EQ(stepsAtCommit[0], steps) << "before the undo";
    EXPECT_EQ(edit->StoredInt(), 50);
    EXPECT_EQ(DocumentBytes(), start) << "the rotation is undone";
    QTest::keySequence(edit, QKeySequence::Redo);
    EXPECT_EQ(DocumentBytes(), rotated) << "Redo from the edit is the document's too";
    // Removes the edit from the frame, ending its connection while the captured vector is still
    // alive.
    delete edit;
}

}  // namespace
