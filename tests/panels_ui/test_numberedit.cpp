// The number edits in a test dialog, offscreen: Enter commits once and a second Enter presses the
// default button; leaving the field corrects the text with one message through the services;
// a text that is no number is replaced by the stored value; the slider and the edit move each
// other with one commit per drag; the integer edit refuses key by key; Undo and Redo go to the
// window's undo router; the number dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "../support/ui_services_double.h"
#include "app/base/ui/windowhooks.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/numdialog.h"

namespace {

// Makes the window active with the focus in it. A bare virtual X display has no window manager to
// hand a window the focus: there the focus tests are skipped (they run offscreen).
#define ACTIVATE_OR_SKIP(window)                                                                          \
    do {                                                                                                  \
        QApplication::setActiveWindow(window);                                                            \
        if (!QTest::qWaitForWindowActive(window, 2000)) {                                                 \
            if (QGuiApplication::platformName() != QStringLiteral("offscreen")) GTEST_SKIP() << "no focus here"; \
            FAIL() << "the window did not become active";                                                 \
        }                                                                                                 \
    } while (false)

// The slider with its handle's place.
class TestSlider : public CSliderCtrlEx {
public:
    using CSliderCtrlEx::CSliderCtrlEx;
    // The style works out the handle's rectangle from the value, range and size of the moment, so
    // ask for it once the slider is laid out; after the value changes the point is out of date.
    // initStyleOption() is protected, which is why the slider is derived from.
    QPoint HandleCentre() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    }
};

// Each test gets a dialog with the edit, a plain line edit to leave it for, a slider buddied with
// the edit and a default button. Message boxes land in the services double, where the tests count
// them; they come only after the current event, so a test runs processEvents() before it looks for
// one or states that none came.
class NumberEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        edit = new CNumberEditEx(dialog.get());
        other = new QLineEdit(dialog.get());
        slider = new TestSlider(Qt::Horizontal, dialog.get());
        slider->setRange(-179, 180);
        slider->setFixedWidth(360 + 40);
        slider->SetBuddy(edit);
        ok = new QPushButton(QStringLiteral("OK"), dialog.get());
        ok->setDefault(true);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(other), static_cast<QWidget*>(slider),
                           static_cast<QWidget*>(ok)})
            layout->addWidget(w);
        // Minimum, maximum, stored value, whether empty text is allowed, and whether a correction
        // is reported in a message box.
        edit->SetIntRange(-179, 180, 0, false, true);
        edit->SetText(QStringLiteral("0"));
        dialog->show();
        // The macro returns from SetUp() when the window gets no focus; gtest then leaves out the
        // test body but still runs TearDown().
        ACTIVATE_OR_SKIP(dialog.get());
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit);
    }
    // The dialog owns the widgets, so the raw pointers dangle from here on. It goes while the
    // services double is still installed.
    void TearDown() override { dialog.reset(); }

    // Replaces the old text through key events, so the edit counts as modified, as setText() would
    // not make it. Empty text sends no key and leaves the old text selected.
    void Type(const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    CUiServicesDouble services;
    // Declared after services, which it refers to, so that it is built later and destroyed
    // earlier.
    ScopedUiServices scope{services};
    std::unique_ptr<QDialog> dialog;
    CNumberEditEx* edit = nullptr;
    QLineEdit* other = nullptr;
    TestSlider* slider = nullptr;
    QPushButton* ok = nullptr;
};

TEST_F(NumberEditTest, EnterCommitsOnceThenPressesTheDefaultButton) {
    // "-179", the longest text in the range, has four characters.
    EXPECT_EQ(edit->maxLength(), 4);
    QSignalSpy commits(edit, &CSmartEdit::committed);
    QSignalSpy clicks(ok, &QPushButton::clicked);
    Type(QStringLiteral("45"));
    EXPECT_TRUE(edit->IsModified());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(clicks.count(), 0) << "the first Enter only commits";
    EXPECT_EQ(edit->StoredInt(), 45);
    EXPECT_EQ(slider->value(), 45) << "the slider follows a commit";
    // The text is unmodified since the commit, so this Enter has nothing to commit and passes on
    // to the dialog.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(clicks.count(), 1) << "the second Enter presses the default button";
    EXPECT_TRUE(dialog->isVisible());
    // Esc closes the dialog; what was typed since (out of range here) is dropped, not committed
    // and not reported.
    Type(QStringLiteral("200"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "Esc closes the dialog";
    // Gives a deferred box its chance to come; without this the empty call list would prove
    // nothing.
    QApplication::processEvents();
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(edit->StoredInt(), 45);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(NumberEditTest, LeavingTheFieldClampsWithOneMessage) {
    QSignalSpy commits(edit, &CSmartEdit::committed);
    Type(QStringLiteral("200"));
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("180"));
    EXPECT_EQ(edit->StoredInt(), 180);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_TRUE(services.calls.empty()) << "the box waits for the focus change to finish";
    // One pass for the deferred box, another for what the first pass may have queued, such as the
    // focus going back.
    QApplication::processEvents();
    QApplication::processEvents();
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A number between -179 and 180 is required. Closest value inserted.");
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "a reporting edit takes the focus back";
    other->setFocus();  // nothing changed since: no second commit, no second box
    QApplication::processEvents();
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 1u);
}

TEST_F(NumberEditTest, NotANumberPutsTheStoredValueBack) {
    edit->SetIntRange(0, 100, 42, false, true);
    edit->SetText(QStringLiteral("42"));
    // An exponent is no integer here: the text is refused as a number before 1000 is held against
    // 0 to 100, so the stored value returns and not the closest bound.
    Type(QStringLiteral("1e3"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    QApplication::processEvents();
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'1e3' is not a valid number.");

    // Empty text: the stored value with message 188; allowed empty: nothing.
    Type(QString());
    // Type() with empty text sends no key, so the edit is emptied directly and then marked as
    // modified by hand for Validate() to see an edited field.
    edit->clear();
    edit->SetModified(true);
    EXPECT_FALSE(edit->Validate());
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    QApplication::processEvents();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 2u);
    EXPECT_EQ(services.CallsOf("MessageBox")[1].text, "A number between 0 and 100 is required.");
    edit->SetIntRange(0, 100, 42, true, true);
    edit->clear();
    EXPECT_TRUE(edit->Validate());
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(NumberEditTest, DecimalRangeShowsTrimmedText) {
    // Decimals come first, then the arguments of SetIntRange() in the same order.
    edit->SetDoubleRange(2, 0.0, 100.0, 12.5, false, false);
    EXPECT_EQ(edit->maxLength(), 7);
    // The last argument drops trailing zeros: 12.5 at two decimals shows as 12.5 and not 12.50.
    // SetDlgItemDouble() below passes false and keeps 1.50.
    SetEditDouble(*edit, 12.5, 2, true);
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    Type(QStringLiteral("150.25"));
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(edit->StoredDouble(), 100.0);
    QApplication::processEvents();
    EXPECT_TRUE(services.calls.empty()) << "no report flag, no message";
    edit->SetDoubleRange(2, 0.0, 100.0, 100.0, false, true);
    edit->setFocus();
    Type(QStringLiteral("-1"));
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    QApplication::processEvents();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.CallsOf("MessageBox")[0].text, "A number between 0.00 and 100.00 is required. Closest value inserted.");
    // setText() bypasses the commit, so the stored value is still the 0 to which -1 was corrected.
    edit->setText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(edit->GetDouble(), 0.0) << "not a number: the stored value";
    // A decimal edit does read an exponent, unlike the integer edit with 1e3.
    edit->setText(QStringLiteral("1e1"));
    EXPECT_DOUBLE_EQ(edit->GetDouble(), 10.0);

    // The dialog item functions find a control by its object name, the id written as a decimal
    // number.
    other->setObjectName(QStringLiteral("1147"));
    SetDlgItemDouble(dialog.get(), 1147, 1.5, 2, false);
    EXPECT_EQ(other->text(), QStringLiteral("1.50"));
    EXPECT_EQ(GetDlgItemDouble(dialog.get(), 1147), 1.5);
    other->setText(QStringLiteral("1.5x"));
    // This tests for a missing value, not for zero: the x after 1.5 spoils the whole text.
    EXPECT_FALSE(GetDlgItemDouble(dialog.get(), 1147));
    EXPECT_FALSE(GetDlgItemDouble(dialog.get(), 9999));
    SetDlgItemDouble(dialog.get(), 9999, 1.0, 1, true);  // no such control: nothing
}

TEST_F(NumberEditTest, SliderDragUpdatesOnEveryMoveWithOneCommit) {
    QSignalSpy commits(edit, &CSmartEdit::committed);
    QSignalSpy edits(edit, &QLineEdit::textChanged);
    slider->setValue(0);
    const QPoint handle = slider->HandleCentre();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    int moves = 0;
    for (int dx = 10; dx <= 60; dx += 10) {
        QTest::mouseMove(slider, handle + QPoint(dx, 0));
        ++moves;
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(60, 0));
    // Six moves must change the text at least five times; textChanged() stays silent for a move
    // that leaves the value as it was.
    EXPECT_GE(edits.count(), moves - 1) << "the edit follows every move";
    EXPECT_EQ(edit->text(), QString::number(slider->value()));
    EXPECT_NE(slider->value(), 0);
    EXPECT_EQ(commits.count(), 1) << "one commit when the drag ends";
    EXPECT_EQ(edit->StoredInt(), slider->value());
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // A key on the slider: one step, one commit.
    slider->setFocus();
    const int before = slider->value();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(edit->text(), QString::number(before + 1));
    EXPECT_EQ(commits.count(), 2);
}

TEST_F(NumberEditTest, SliderBuddySide) {
    QSignalSpy commits(edit, &CSmartEdit::committed);
    QSignalSpy inits(edit, &CNumberEdit::sliderInit);
    ISliderBuddy& buddy = *edit;
    EXPECT_EQ(buddy.OnSliderPosInit(), std::nullopt) << "no owner answer: the slider reads the text";
    edit->SetSliderInitHandler([] { return std::optional<int>(77); });
    EXPECT_EQ(buddy.OnSliderPosInit(), 77);
    EXPECT_EQ(inits.count(), 2);
    // As in a drag, each position goes into the text at once and nothing is committed until the
    // tracking ends.
    for (int v : {10, 11, 12}) EXPECT_TRUE(buddy.OnSliderPosChanged(v));
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(commits.count(), 0);
    buddy.OnSliderEndTracking();
    buddy.OnSliderEndTracking();  // nothing changed since: no second commit
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(edit->StoredInt(), 12);
}

TEST_F(NumberEditTest, CommitFocusedSmartEditCommitsTheFocusedOne) {
    QSignalSpy commits(edit, &CSmartEdit::committed);
    Type(QStringLiteral("30"));
    EXPECT_TRUE(CommitFocusedSmartEdit());
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(edit->StoredInt(), 30);
    // The text was committed already, so leaving the edit adds no commit. The plain line edit that
    // now has the focus is no smart edit, hence false.
    other->setFocus();
    EXPECT_FALSE(CommitFocusedSmartEdit());
    EXPECT_EQ(commits.count(), 1);
}

// Undo and Redo typed in an edit go to the undo router its window has (the main window installs
// the document's); elsewhere they are the edit's own.
TEST(SmartEditUndo, GoesToItsWindowsRouterElseStaysTheEdits) {
    struct Router : IUndoRouter {
        std::vector<bool> calls;  // redo flags
        void RouteUndo(bool redo) override { calls.push_back(redo); }
    } router;
    QWidget window;
    auto* edit = new CSmartEdit(&window);
    QWidget other;
    auto* dialogEdit = new CSmartEdit(&other);
    InstallUndoRouter(&window, &router);
    EXPECT_EQ(FindUndoRouter(edit), &router);
    EXPECT_EQ(FindUndoRouter(dialogEdit), nullptr) << "only its own window's";

    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keySequence(edit, QKeySequence::Undo);
    QTest::keySequence(edit, QKeySequence::Redo);
    EXPECT_EQ(router.calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(edit->text(), QStringLiteral("ab")) << "the edit's own undo is not run";

    // A null router uninstalls. "ab" never left the edit's own history, so a single Undo now takes
    // both letters back.
    InstallUndoRouter(&window, nullptr);
    QTest::keySequence(edit, QKeySequence::Undo);
    EXPECT_EQ(router.calls.size(), 2u);
    EXPECT_EQ(edit->text(), QString()) << "without a router Undo is the edit's own";
    QTest::keyClicks(dialogEdit, QStringLiteral("c"));
    QTest::keySequence(dialogEdit, QKeySequence::Undo);
    EXPECT_EQ(dialogEdit->text(), QString());
    EXPECT_EQ(router.calls.size(), 2u);
}

class NumEditTest : public ::testing::Test {
protected:
    // The range goes first because SetText() refuses a number outside it. The text is left
    // selected, so that the first key replaces it, and the spy starts last, so it counts only
    // hints from the test itself.
    void Show(int32_t minimum, int32_t maximum, const QString& text) {
        edit = std::make_unique<CNumEdit>();
        edit->SetRange(minimum, maximum);
        edit->SetText(text);
        edit->show();
        QApplication::setActiveWindow(edit.get());
        edit->setFocus();
        edit->selectAll();
        hints = std::make_unique<QSignalSpy>(edit.get(), &CNumEdit::hintRequested);
    }
    QString LastHint() const { return hints->isEmpty() ? QString() : hints->last().at(0).toString(); }

    std::unique_ptr<CNumEdit> edit;
    std::unique_ptr<QSignalSpy> hints;
};

TEST_F(NumEditTest, RefusesKeysThatLeaveTheRange) {
    Show(10, 100, QStringLiteral("50"));
    QTest::keyClick(edit.get(), Qt::Key_5);  // replaces the selection: "5" < 10
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    EXPECT_EQ(LastHint(), QStringLiteral("Enter an integer between 10 and 100."));
    // A refused key leaves text and selection alone, so each 7 is judged as the whole text, and 7
    // is below 10.
    QTest::keyClicks(edit.get(), QStringLiteral("77"));  // "7" refused, then "77" refused too
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    // Drops the selection and goes behind the 0, so Backspace leaves 5. That is below the minimum
    // but must be allowed, or no number could be edited step by step.
    edit->end(false);
    QTest::keyClick(edit.get(), Qt::Key_Backspace);  // deletions are not filtered
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    QTest::keyClick(edit.get(), Qt::Key_5);
    EXPECT_EQ(edit->text(), QStringLiteral("55"));
    QTest::keyClick(edit.get(), Qt::Key_Minus);
    EXPECT_EQ(edit->text(), QStringLiteral("55")) << "no minus at a positive minimum";
    edit->selectAll();
    QTest::keyClick(edit.get(), Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("10")) << "an emptied edit takes the minimum";
    EXPECT_FALSE(edit->SetText(QStringLiteral("500")));
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
}

TEST_F(NumEditTest, MinusFullWidthAndPaste) {
    Show(-10, 100, QStringLiteral("0"));
    // With a negative minimum a lone minus may stand as the start of a number; it reads as 0 until
    // a digit follows.
    QTest::keyClick(edit.get(), Qt::Key_Minus);
    EXPECT_EQ(edit->text(), QStringLiteral("-"));
    EXPECT_EQ(edit->GetValue(), 0);
    QTest::keyClicks(edit.get(), QStringLiteral("5"));
    EXPECT_EQ(edit->GetValue(), -5);
    edit->selectAll();
    for (char16_t c : {u'\uFF11', u'\uFF12'}) {  // full-width digits, as an input method sends them
        // The key code is 0, so the edit has only the event's text to go by. The first digit
        // replaces the selection with 1, the second makes 12.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit.get(), &press);
    }
    EXPECT_EQ(edit->GetValue(), 12);

    // 4294967301 is 2^32 + 5. Cut to 32 bits it would pass as 5, which is in range, so the paste
    // must be refused on the full number: 12 stays and one hint comes.
    QApplication::clipboard()->setText(QStringLiteral("4294967301"));  // wraps to 5 in 32 bits
    edit->selectAll();
    hints->clear();
    QTest::keySequence(edit.get(), QKeySequence::Paste);
    EXPECT_EQ(edit->GetValue(), 12);
    EXPECT_EQ(hints->count(), 1);
    QApplication::clipboard()->setText(QStringLiteral("99"));
    edit->selectAll();
    QTest::keySequence(edit.get(), QKeySequence::Paste);
    EXPECT_EQ(edit->text(), QStringLiteral("99"));
}

TEST(NumDialog, SplitsThePromptAndRefusesOutOfRangeInput) {
    CUiServicesDouble services;
    ScopedUiServices scope(services);
    // Prompt id, minimum, maximum, starting value, parent and fallback text. A prompt is split at
    // line breaks into caption, label and unit, in the form of the last dialog's text below; this
    // one has no unit.
    CNumDialog dialog(263, -4, 60, 2, nullptr, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Space Setting"));
    EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Letter Space"));
    EXPECT_EQ(dialog.Unit()->text(), QString());
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.Edit()->selectedText(), QStringLiteral("2"));
    dialog.show();
    ACTIVATE_OR_SKIP(&dialog);
    CNumEdit* edit = dialog.Edit();
    edit->setFocus();
    edit->selectAll();
    // 7 lies in the range and is taken; 0 would make 70, above 60, and is refused with the hint
    // shown in the dialog and not in a box.
    QTest::keyClicks(edit, QStringLiteral("70"));
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    EXPECT_EQ(dialog.ShownHint(), QStringLiteral("Enter an integer between -4 and 60."));
    // Twenty digits are more than a signed 64-bit integer holds, so this paste checks overflow and
    // not just the range.
    QApplication::clipboard()->setText(QStringLiteral("12345678901234567890"));
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), 7);
    EXPECT_TRUE(services.calls.empty());

    CNumDialog rotate(261, -179, 180, 500, nullptr, QString());
    EXPECT_EQ(rotate.windowTitle(), QStringLiteral("Rotate Setting"));
    EXPECT_EQ(rotate.Unit()->text(), QStringLiteral("Deg"));
    EXPECT_EQ(rotate.Edit()->text(), QStringLiteral("180")) << "a starting value outside the range starts at the bound";
    // No prompt is found for this id, so the fallback text supplies the caption.
    CNumDialog fallback(99999, 0, 100, 5, nullptr, QStringLiteral("Caption\nLabel\nUnit"));
    EXPECT_EQ(fallback.windowTitle(), QStringLiteral("Caption"));
}

}  // namespace
