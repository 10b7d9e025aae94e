// What a user of a GNOME or KDE desktop expects of the real program, offscreen (and on a virtual X
// display through scripts/screenshots.sh): the window fits a laptop's screen with every ribbon
// label whole and every Effects row within reach; F10 and Alt with an underlined letter reach the
// menu and the ribbon, F6 the panes; the document's keys work after a click in a pane; Esc closes
// every pop-up and every dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/modal_watchdog.h"
#include "../support/screenshots.h"
#include "../support/template_fixtures.h"
#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/base/ui/dlgprogress.h"
#include "app/ribbon/ui/fontcombos.h"
#include "app/update/ui/dlgupdate.h"
#include "app/update/ui/dlgupdatesettings.h"
#include "canvas/shapetools.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/ui/respane.h"
#include "model/library.h"
#include "panels/colorapply.h"
#include "panels/colorscheme.h"
#include "panels/ui/coloradvanced.h"
#include "panels/ui/colorspane.h"
#include "panels/ui/effectpopups.h"
#include "panels/ui/effectspage.h"
#include "panels/ui/gradientcustomdlg.h"
#include "shell_fixture.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "timeline/charkey.h"
#include "timeline/mcobj.h"

namespace {

constexpr int kHome = 4000, kView = 4001, kHelp = 4002, kFormat = 4003;

class DesktopTest : public ProgramOnHomeTest {
protected:
    // Message boxes and file dialogs are scripted.
    CUiServicesDouble services;
    ScopedUiServices scope{services};

    // A key as the window system delivers it: to the window that has the keyboard.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_NE(target, nullptr) << "no window has the keyboard";
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }

    // An opaque square at (x, y) twips, selected.
    kepCharacterKey* SelectSquare(kepColor colour, int32_t x = 2000, int32_t y = 2000) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = colour;
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)));
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key = Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }

    // The Colors pane's scheme strip with the shipped catalogue in it (the test program's folder
    // has none).
    CColorSchemeItemListCtrl* SchemeStrip() {
        ColorSchemeLibrary::Create()->Load(std::string(PLINDORIA_SOURCE_DIR) + "/res/Effects/color.scheme");
        auto* pane = qobject_cast<CColorProperBar*>(frame->ColorsPane()->widget());
        if (pane == nullptr) return nullptr;
        pane->Page()->FillFilters();
        pane->Page()->UpdateControls();
        QApplication::processEvents();
        return pane->Page()->Strip();
    }

    // Every ribbon button of the page shown whose label is cut, or that lies (partly) beyond the
    // ribbon's right edge: "name: why".
    std::vector<std::string> CutButtons() {
        std::vector<std::string> cut;
        auto* pages = ribbon->findChild<QStackedWidget*>();
        QWidget* page = pages->currentWidget();
        for (QToolButton* button : page->findChildren<QToolButton*>()) {
            if (!button->isVisible()) continue;
            const std::string name = button->toolTip().toStdString();
            const QRect inRibbon(button->mapTo(ribbon, QPoint(0, 0)), button->size());
            if (inRibbon.right() >= ribbon->width()) cut.push_back(name + ": beyond the ribbon's edge");
            if (button->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;  // no label drawn
            QString text = button->text();
            text.remove(u'&');
            const int textWidth = button->fontMetrics().horizontalAdvance(text);
            if (textWidth > button->width()) cut.push_back(name + ": text wider than the button");
            // Below its size hint a button elides its label.
            if (button->width() < button->sizeHint().width()) cut.push_back(name + ": narrower than its label needs");
        }
        return cut;
    }

    // The window as a maximised window of the given size shows it.
    void ShowAt(QSize size) {
        frame->showNormal();
        frame->resize(size);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
};

// ---- the window on a laptop screen ----

TEST_F(DesktopTest, TheMinimumFitsALaptopScreenAndNoRibbonLabelIsCutAtAnyWidth) {
    Start();
    if (HasFailure()) return;
    // 1366 x 768 less a desktop panel leaves about 1366 x 700, and a title bar takes up to 40 of it.
    const QSize minimum = frame->minimumSize();
    EXPECT_LE(minimum.width(), 1366);
    EXPECT_LE(minimum.height() + 40, 700);
    // What the window holds fits in it at that size: nothing is squeezed out.
    const QSize needed = frame->layout()->totalMinimumSize();
    EXPECT_LE(needed.width(), minimum.width());
    EXPECT_LE(needed.height(), minimum.height());
    for (const QSize size : {minimum, QSize(1000, 640), QSize(1100, 660), QSize(1366, 700), QSize(1366, 720)}) {
        const std::string named = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(named);
        ShowAt(size);
        ASSERT_EQ(frame->size(), size);
        ribbon->SetCategory(ribbon->CategoryIndex(kHome));
        QApplication::processEvents();
        EXPECT_TRUE(SaveScreenshot(*frame, "window_" + named));
        // The status bar shows whole at the bottom, under a canvas that keeps some room.
        QStatusBar* status = frame->statusBar();
        EXPECT_TRUE(status->isVisible());
        EXPECT_GE(status->height(), status->sizeHint().height());
        EXPECT_LE(status->geometry().bottom(), frame->height() - 1);
        EXPECT_GE(canvas->viewport()->height(), 150);
        // Every row of the Effects pane can be reached: shown, or brought into view by scrolling.
        auto* effects = frame->EffectsPane()->findChild<CPropEffctPage*>();
        ASSERT_NE(effects, nullptr);
        auto* scroll = frame->EffectsPane()->findChild<QScrollArea*>();
        for (int row = 0; row < effects->RowCount(); ++row) {
            const QPoint centre = effects->RowCentre(row);
            if (scroll != nullptr) scroll->ensureVisible(centre.x(), centre.y());
            QApplication::processEvents();
            EXPECT_TRUE(effects->visibleRegion().contains(effects->RowCentre(row))) << "effect row " << row;
        }
        if (scroll != nullptr) scroll->ensureVisible(0, 0);
        for (int category : {kHome, kFormat, kView, kHelp}) {
            SCOPED_TRACE(category);
            ribbon->SetCategory(ribbon->CategoryIndex(category));
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            for (const std::string& why : CutButtons()) ADD_FAILURE() << why;
            if (size == minimum) {
                EXPECT_TRUE(SaveScreenshot(*ribbon, "ribbon_minimum_" + std::to_string(category)));
            }
        }
    }
    // On the laptop's whole width every label shows.
    ShowAt(QSize(1366, 700));
    for (int category : {kHome, kFormat, kView, kHelp}) {
        ribbon->SetCategory(ribbon->CategoryIndex(category));
        QApplication::processEvents();
        for (QToolButton* button : ribbon->findChild<QStackedWidget*>()->currentWidget()->findChildren<QToolButton*>())
            if (!button->text().isEmpty() && button->property("ribbonFullStyle").isValid()) {
                EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << button->toolTip().toStdString();
            }
    }
}

// ---- the keyboard reaches the menu, the ribbon and the panes ----

TEST_F(DesktopTest, F10AndAltFOpenTheApplicationMenuWithItsFirstItemHighlighted) {
    Start();
    if (HasFailure()) return;
    CColorSchemeItemListCtrl* strip = SchemeStrip();
    ASSERT_NE(strip, nullptr);
    SelectSquare(kepColor(0, 0, 255, 200));  // the strip takes the keyboard while it applies
    struct Where {
        const char* name;
        QWidget* focus;
    } places[] = {{"canvas", canvas}, {"Colors pane", strip}, {"ribbon tabs", ribbon->Categories()}};
    for (const Where& where : places) {
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_F10), Qt::ALT | Qt::Key_F}) {
            SCOPED_TRACE(std::string(where.name) + " " + QKeySequence(key).toString().toStdString());
            // (A closed menu leaves no window active on the offscreen platform.)
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
            where.focus->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(where.focus->hasFocus());
            bool opened = false;
            bool highlighted = false;
            ModalWatchdog watchdog([] {
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            });
            watchdog.Start(5000);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* popup = QApplication::activePopupWidget();
                if (popup == nullptr) return;
                if (popup == ribbon->ApplicationMenu()) opened = true;
                if (ribbon->ApplicationMenu()->activeAction() == nullptr) return;  // at the next turn
                highlighted = ribbon->ApplicationMenu()->activeAction() == ribbon->ApplicationMenu()->actions().first();
                QTest::keyClick(popup, Qt::Key_Escape);
            });
            poll.start(5);
            Key(key.key(), key.keyboardModifiers());
            (void)QTest::qWaitFor([&] { return opened && QApplication::activePopupWidget() == nullptr; }, 3000);
            poll.stop();
            watchdog.Stop();
            EXPECT_TRUE(opened);
            EXPECT_TRUE(highlighted);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
    }
}

TEST_F(DesktopTest, AltWithACategorysUnderlinedLetterShowsItsPage) {
    Start();
    if (HasFailure()) return;
    QTabBar* tabs = ribbon->Categories();
    // Every category and the application button have an access key of their own.
    QList<int> letters{QKeySequence::mnemonic(ribbon->ApplicationButton()->text())[0].key()};
    EXPECT_EQ(letters[0], int(Qt::Key_F));
    for (int i = 0; i < tabs->count(); ++i) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(tabs->tabText(i));
        ASSERT_FALSE(mnemonic.isEmpty()) << tabs->tabText(i).toStdString();
        const int letter = mnemonic[0].key();
        EXPECT_FALSE(letters.contains(letter)) << tabs->tabText(i).toStdString();
        letters.push_back(letter);
    }
    canvas->setFocus();
    for (int i = tabs->count() - 1; i >= 0; --i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        const QKeyCombination key = QKeySequence::mnemonic(tabs->tabText(i))[0];
        Key(key.key(), key.keyboardModifiers());
        EXPECT_EQ(tabs->currentIndex(), i);
        EXPECT_EQ(ribbon->findChild<QStackedWidget*>()->currentIndex(), i);
    }
}

TEST_F(DesktopTest, F6GoesThroughRibbonPanesAndCanvasAndTabReachesTheTools) {
    Start();
    if (HasFailure()) return;
    SchemeStrip();
    QWidget* tabs = ribbon->Categories();
    const auto partOf = [&](QWidget* w) -> std::string {
        for (; w != nullptr; w = w->parentWidget()) {
            if (w == ribbon) return "ribbon";
            if (w == canvas) return "canvas";
            if (w == frame->EffectsPane()) return "Effects";
            if (w == frame->ResourcesPane()) return "Resources";
            if (w == frame->ColorsPane()) return "Colors";
        }
        return "nothing";
    };
    canvas->setFocus();
    QApplication::processEvents();
    std::vector<std::string> forward, backward;
    SelectSquare(kepColor(0, 0, 255, 200));
    for (int i = 0; i < 6; ++i) {
        Key(Qt::Key_F6);
        forward.push_back(partOf(QApplication::focusWidget()));
    }
    for (int i = 0; i < 6; ++i) {
        Key(Qt::Key_F6, Qt::ShiftModifier);
        backward.push_back(partOf(QApplication::focusWidget()));
    }
    // Every part it reaches is a part, the canvas comes back once a turn, and Shift+F6 walks the
    // same way back to the canvas.
    // Every part it reaches is a part; the turn passes the canvas once and then repeats; Shift+F6
    // walks the same parts the other way.
    EXPECT_EQ(std::count(forward.begin(), forward.end(), "nothing"), 0);
    EXPECT_EQ(forward[0], "Resources");
    const size_t turn = static_cast<size_t>(std::find(forward.begin(), forward.end(), "canvas") - forward.begin()) + 1;
    ASSERT_LE(turn, forward.size());
    EXPECT_GE(turn, 4u);  // Resources, Colors, the ribbon and the canvas at least
    for (const char* part : {"ribbon", "Colors"})
        EXPECT_NE(std::find(forward.begin(), forward.begin() + static_cast<std::ptrdiff_t>(turn), part),
                  forward.begin() + static_cast<std::ptrdiff_t>(turn)) << part;
    for (size_t i = 0; i + turn < forward.size(); ++i) EXPECT_EQ(forward[i + turn], forward[i]) << i;
    for (size_t i = 0; i + 1 < forward.size(); ++i) EXPECT_EQ(backward[i], forward[forward.size() - 2 - i]) << i;
    EXPECT_EQ(backward.back(), "canvas");  // where the walk began
    // From the category tabs Tab goes on into the page: the tools are reached.
    tabs->setFocus();
    ribbon->SetCategory(ribbon->CategoryIndex(kHome));
    QApplication::processEvents();
    bool reachedTool = false;
    for (int i = 0; i < 60 && !reachedTool; ++i) {
        Key(Qt::Key_Tab);
        const QWidget* now = QApplication::focusWidget();
        bool ok = false;
        const int id = now != nullptr ? now->objectName().toInt(&ok) : 0;
        reachedTool = ok && id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST && ribbon->isAncestorOf(now);
    }
    EXPECT_TRUE(reachedTool);
    // Space on a focused tool chooses it.
    const int tool = QApplication::focusWidget()->objectName().toInt() - ID_TOOL_FIRST;
    Key(Qt::Key_Space);
    EXPECT_EQ(Editor().GetCurrentToolId(), tool);
}

// ---- the document's keys after a click in a pane ----

TEST_F(DesktopTest, CtrlZAfterASchemeClickInTheColorsPaneUndoesItAndTheOtherDocumentKeysWork) {
    Start();
    if (HasFailure()) return;
    CColorSchemeItemListCtrl* strip = SchemeStrip();
    ASSERT_NE(strip, nullptr);
    SelectSquare(kepColor(0, 0, 255, 200));
    ASSERT_TRUE(strip->isEnabled());
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    // A click on a scheme's circle, as the mouse gives it: the strip takes the keyboard.
    const QPoint centre = strip->CircleCentre(2, 0);
    HoverMove(strip->viewport(), centre);
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QApplication::processEvents();
    ASSERT_EQ(History(), steps + 1);
    const std::vector<uint8_t> schemed = DocumentBytes();
    ASSERT_NE(schemed, before);
    ASSERT_TRUE(strip->hasFocus() || strip->viewport()->hasFocus());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(DocumentBytes(), before) << "Ctrl+Z did not undo the scheme";
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(DocumentBytes(), schemed) << "Ctrl+Y did not redo it";
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(DocumentBytes(), schemed);  // nothing left to redo
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(DocumentBytes(), schemed) << "Ctrl+Shift+Z did not redo";

    // Copy and Paste add a second square; Delete takes the pasted one away again; Select All and
    // Cut take what is left. (The pane's controls follow the selection meanwhile.)
    const auto placed = [&] { return Editor().GetFrameCharacters().size(); };
    ASSERT_EQ(placed(), 1u);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(placed(), 2u);
    Key(Qt::Key_Delete);
    EXPECT_EQ(placed(), 1u);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Editor().GetSelection().size(), 1u);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(placed(), 0u);
    EXPECT_TRUE(Editor().GetSelection().empty());
}

TEST_F(DesktopTest, TheDocumentsKeysLeaveATextFieldAlone) {
    Start();
    if (HasFailure()) return;
    SelectSquare(kepColor(0, 0, 255, 200));
    // A step undone: Redo would have something to do.
    ASSERT_TRUE(ApplyColorToSelection(0xFF00FF00u, true));
    frame->RouteCommand(ID_EDIT_UNDO);
    const std::vector<uint8_t> before = DocumentBytes();
    const auto position = Editor().GetCommands().GetCurrent();
    const size_t steps = History();
    auto* page = qobject_cast<CResourcePage*>(frame->ResourcesPane()->widget());
    ASSERT_NE(page, nullptr);
    QLineEdit* search = page->SearchEdit();
    search->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(search->hasFocus());
    Key(Qt::Key_A);
    Key(Qt::Key_B);
    Key(Qt::Key_A, Qt::ControlModifier);  // selects the field's text, not the document
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(search->text().isEmpty());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(search->text(), QStringLiteral("ab"));
    Key(Qt::Key_Y, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(search->text().endsWith(QStringLiteral("ab")));
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
    EXPECT_EQ(Editor().GetCommands().GetCurrent(), position);
    EXPECT_EQ(Editor().GetSelection().size(), 1u);
}

// A list open from a ribbon box has the keyboard: its keys (Backspace takes back a typed letter,
// Delete) never act on the document beneath it, and Esc closes it.
TEST_F(DesktopTest, TheDocumentsKeysLeaveAnOpenListAlone) {
    Start();
    if (HasFailure()) return;
    ChooseTool(kToolText);
    ClickCanvas(QPoint(300, 250));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ab"));
    Key(Qt::Key_Return);
    ChooseTool(kToolSelection);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    ribbon->SetCategory(ribbon->CategoryIndex(kFormat));
    frame->Commands().UpdateAll();
    QApplication::processEvents();
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    for (QComboBox* box : {static_cast<QComboBox*>(ribbon->findChild<CZvFontFaceComboBox*>(QString::number(ID_COMBO_FONT))),
                           ribbon->findChild<QComboBox*>(QString::number(ID_COMBO_FONTSIZE))}) {
        ASSERT_NE(box, nullptr);
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isEnabled());
        box->setFocus();
        box->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 3000));
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_B), QKeyCombination(Qt::Key_Backspace),
                                          QKeyCombination(Qt::Key_Delete), Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_X}) {
            Key(key.key(), key.keyboardModifiers());
            EXPECT_TRUE(box->view()->isVisible()) << QKeySequence(key).toString().toStdString();
        }
        EXPECT_EQ(Editor().GetSelection().size(), 1u);
        EXPECT_EQ(DocumentBytes(), before);
        EXPECT_EQ(History(), steps);
        Key(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->view()->isVisible(); }, 3000));
        EXPECT_EQ(DocumentBytes(), before);
    }
}

// ---- the pop-ups ----

TEST_F(DesktopTest, EscAsTypedClosesEveryEffectPopUpWithoutAChange) {
    Start();
    if (HasFailure()) return;
    auto* page = frame->EffectsPane()->findChild<CPropEffctPage*>();
    ASSERT_NE(page, nullptr);
    SelectSquare(kepColor(200, 60, 20, 255));
    page->UpdateEffectRows();
    for (int row = 0; row < page->RowCount(); ++row) {
        SCOPED_TRACE(row);
        // The keyboard where a click on the row leaves it: in the pane.
        page->setFocus();
        QApplication::processEvents();
        const std::vector<uint8_t> before = DocumentBytes();
        const size_t steps = History();
        page->OpenRow(page->Row(row));
        CEffectsPopDialog* popup = page->Row(row)->popup;
        if (popup == nullptr) continue;  // a row that opens no pop-up of its own
        ASSERT_TRUE(popup->IsShown());
        QApplication::processEvents();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(popup->IsShown());
        EXPECT_EQ(popup->LastResult(), IDCANCEL);
        EXPECT_EQ(DocumentBytes(), before);
        EXPECT_EQ(History(), steps);
    }
}

// ---- Esc closes every dialog ----

class DialogsTest : public DesktopTest {
protected:
    // Runs open, which shows a dialog (modal or not); once it is up Esc is typed as the window
    // system delivers it, to the window that has the keyboard. Returns the dialog's class and
    // whether Esc closed it (a dialog Esc leaves open is closed here, so that the walk goes on).
    struct Outcome {
        std::string dialog;
        bool closedByEsc = false;
    };
    Outcome EscCloses(const std::function<void()>& open) {
        Outcome out;
        QPointer<QWidget> dialog;
        QElapsedTimer since;
        bool seen = false, sent = false, done = false;
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(QDialog::Rejected);
        });
        watchdog.Start(20000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done) return;
            if (seen && dialog == nullptr) {  // closed and gone already
                out.closedByEsc = sent;
                done = true;
                return;
            }
            if (!seen) {
                QWidget* up = QApplication::activeModalWidget();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (up == nullptr && w != frame && w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) up = w;
                if (up == nullptr) return;
                dialog = up;
                seen = true;
                out.dialog = up->metaObject()->className();
                since.start();
                return;
            }
            if (!sent) {
                if (since.elapsed() < 100) return;  // the window system has shown it
                // and given it the keyboard (slow on a loaded machine; after 3 s Esc goes to
                // whatever has it, and a dialog that never took it fails).
                const QWindow* own = dialog->window()->windowHandle();
                if (QGuiApplication::focusWindow() != own && since.elapsed() < 3000) return;
                sent = true;
                since.restart();
                if (QWindow* target = QGuiApplication::focusWindow()) QTest::keyClick(target, Qt::Key_Escape);
                return;
            }
            if (!dialog->isVisible()) {
                out.closedByEsc = true;
                done = true;
            } else if (since.elapsed() > 3000) {
                done = true;
                // (done, not reject: a dialog may refuse the reject Esc sends.)
                if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                    d->done(QDialog::Rejected);
                else
                    dialog->close();
            }
        });
        poll.start(5);
        open();
        (void)QTest::qWaitFor([&] { return done; }, 20000);
        poll.stop();
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Fired());
        QApplication::processEvents();
        return out;
    }
    void Trigger(int id) {
        frame->Commands().UpdateAll();
        QAction* action = frame->Commands().Action(id);
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
};

TEST_F(DialogsTest, EscClosesEveryDialogTheProgramOpens) {
    // One installed template, for the chooser.
    const auto installed = InstallOneTemplate(Path("prog"));
    Start();
    if (HasFailure()) return;
    // A text, for the Font dialog.
    ChooseTool(kToolText);
    ClickCanvas(QPoint(300, 250));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ab"));
    QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
    ChooseTool(kToolSelection);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    kepCharacterKey* text = Editor().GetSelection()[0]->key;
    const auto selectText = [&] {
        Editor().UnselectAll();
        Editor().SelectKey(text, false);
        frame->Commands().UpdateAll();
    };
    // A square, for the shape's dialogs.
    kepCharacterKey* square = SelectSquare(kepColor(200, 0, 0, 255), 200, 200);
    const auto selectSquare = [&] {
        Editor().UnselectAll();
        Editor().SelectKey(square, false);
        frame->Commands().UpdateAll();
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* dialog;
    };
    const std::vector<Case> cases = {
        {"About", [&] { Trigger(ID_APP_ABOUT); }, "CDlgAbout"},
        {"Auto Fit padding", [&] { Trigger(ID_VIEW_FIT_OTHERS); }, "CDlgAutoFitMovieSize"},
        {"Grid", [&] {
             if (!Editor().IsGridShown()) Trigger(ID_VIEW_SHOWGRID);  // its settings are offered while it shows
             Trigger(ID_VIEW_GRIDSETTING);
         }, "CPropGrid"},
        {"Export Logo", [&] { Trigger(ID_FILE_EXPORTLOGO); }, "CDlgExport"},
        {"Send As Email", [&] { Trigger(ID_FILE_EMAIL); }, "CSendMailDlg"},
        {"Page Setup", [&] { Trigger(ID_FILE_PAGE_SETUP); }, "CDlgPrint"},
        {"New From Template", [&] { Trigger(ID_FILE_NEW_FROM_TEMPLATE); }, "CDlgTemplates"},
        {"SWF resources", [&] { Trigger(ID_RESOURCE_SWFRESOURCE); }, "CDlgExResource"},
        {"keyword editor", [&] { frame->RouteCommand(ID_RESOURCE_KEYWORDS); }, "CSearchKeyDlg"},
        {"Color Effects", [&] { selectSquare(); Trigger(ID_COLOR_EFFECTS); }, "CCustomSheet"},
        {"Rotate More...", [&] { selectSquare(); Trigger(ID_EDIT_ROTATE_LAST); }, "CNumDialog"},
        {"Font", [&] { selectText(); Trigger(ID_TEXT_FONT); }, "CTextFontDlg"},
        {"Update Setting", [&] { Trigger(ID_HELP_UPDATESETTING); }, "CDlgCheckForUpdatesSettings"},
        // Those the windows above open in their turn, as they open them.
        {"network settings", [&] { CDlgNetwork(frame).exec(); }, "CDlgNetwork"},
        {"update check", [&] { CDlgCheckForUpdatesProgress(frame).exec(); }, "CDlgCheckForUpdatesProgress"},
        {"gradient editor", [&] { selectSquare(); CGradientCustomDlg(frame).exec(); }, "CGradientCustomDlg"},
        {"more colours", [&] { CDlgColorAdvanced(frame).exec(); }, "CDlgColorAdvanced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->setFocus();
        QApplication::processEvents();
        const Outcome outcome = EscCloses(c.open);
        EXPECT_EQ(outcome.dialog, c.dialog);
        EXPECT_TRUE(outcome.closedByEsc) << "Esc left " << outcome.dialog << " open";
    }
    // The progress window of a long task: Esc cancels the task (its owner then closes it).
    CDlgProgress progress;
    progress.Create(frame);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.windowHandle() != nullptr && QGuiApplication::focusWindow() == progress.windowHandle(); }, 5000))
        << "the progress window did not take the focus";
    QWindow* target = QGuiApplication::focusWindow();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_TRUE(progress.CheckCancel());
    progress.DestroyWindow();
}

}  // namespace
