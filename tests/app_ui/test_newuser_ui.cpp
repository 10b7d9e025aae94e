// What a new user meets in the real program, offscreen, judged on the stored bytes and the
// history: the keyboard comes back to the canvas after a dialog, menu or pop-up; the Auto Fit
// button itself acts; a help page that no browser shows names its address; a picture cut short is
// refused; the standard keys answer and every ribbon button explains itself and shows an icon.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/image_fixtures.h"
#include "../support/modal_watchdog.h"
#include "../support/screenshots.h"
#include "../support/template_fixtures.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app/base/fileutils.h"
#include "app/ribbon/fontcontrols.h"
#include "app/commands/ui/commands.h"
#include "app/ribbon/ui/fontcombos.h"
#include "app/ribbon/ui/toolspanel.h"
#include "canvas/shapetools.h"
#include "library/ui/dlgtemplates.h"
#include "canvas/ui/canvasqtinput.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "shell_fixture.h"

namespace {

class NewUserTest : public ProgramOnHomeTest {
protected:
    // The program with one rectangle drawn by the Rect tool, selected by the Selection tool.
    void StartWithSelectedRectangle() {
        Start();
        ASSERT_FALSE(HasFailure());
        ChooseTool(kToolRect);
        Drag(from, {(from + to) / 2, to});
        ChooseTool(kToolSelection);
        Editor().GetCommands().Clear();
        SelectRectangle();
    }
    void SelectRectangle() {
        Editor().UnselectAll();
        Editor().SelectKey(Editor().HitTestKeys(POINT{Centre().x(), Centre().y()}), false);
        ASSERT_EQ(Editor().GetSelection().size(), 1u);
        QApplication::processEvents();
    }
    QPoint Centre() const { return (from + to) / 2; }

    // Runs `open`, which shows a modal dialog or a pop-up; once one is up it is closed (the
    // dialog rejected, the pop-up sent Esc).
    void OpenAndClose(const std::function<void()>& open) {
        ModalWatchdog watchdog;
        watchdog.Start();
        QTimer poll;
        bool closed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (closed) return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closed = true;
                dialog->reject();
            } else if (QWidget* popup = QApplication::activePopupWidget()) {
                closed = true;
                // As the keyboard gives it: to the pop-up's focused part (a combo box's list).
                QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup, Qt::Key_Escape);
            }
        });
        poll.start(5);
        open();
        (void)QTest::qWaitFor([&] { return closed; }, 20000);  // the assertion below tells
        poll.stop();
        watchdog.Stop();
        ASSERT_TRUE(closed) << "nothing came up";
        ASSERT_FALSE(watchdog.Fired());
        // Closed: the main window is active again with the focus back where it was, as the window
        // system hands it back a moment after the dialog or pop-up goes.
        const bool back = QTest::qWaitFor(
            [&] { return QApplication::activePopupWidget() == nullptr && frame->isActiveWindow() && canvas->hasFocus(); }, 5000);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << "the pop-up stayed open";
        ASSERT_TRUE(back) << "the focus did not come back to the canvas";
    }
    void Click(QToolButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    const QPoint from{140, 110}, to{240, 180};
};

TEST_F(NewUserTest, KeysReachTheCanvasAgainAfterADialogAMenuOrAPopUpCloses) {
    StartWithSelectedRectangle();
    if (HasFailure()) return;
    constexpr int kView = 4001, kHelp = 4002, kFormat = 4003;
    struct Case {
        const char* name;
        int category;
        std::function<void()> open;
    } cases[] = {
        {"About", kHelp, [&] { Click(ribbon->Button(kHelp, ID_APP_ABOUT)); }},
        {"Auto Fit dialog", kView, [&] { frame->Commands().Action(ID_VIEW_FIT_OTHERS)->trigger(); }},
        {"application menu", kView, [&] { Click(ribbon->findChild<QToolButton*>(QStringLiteral("4030"))); }},
        {"font size list", kFormat, [&] {
             // Enabled as with a text selected: a disabled box opens no list to the user.
             auto* sizes = ribbon->findChild<QComboBox*>(QString::number(ID_COMBO_FONTSIZE));
             sizes->setEnabled(true);
             sizes->showPopup();
         }},
        {"canvas context menu", kView, [&] {
             Mouse(QEvent::MouseButtonPress, Centre(), Qt::RightButton, Qt::RightButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ribbon->SetCategory(ribbon->CategoryIndex(c.category));
        canvas->setFocus();
        QApplication::processEvents();
        SelectRectangle();
        const std::vector<uint8_t> before = DocumentBytes();
        const size_t steps = History();
        OpenAndClose(c.open);
        if (HasFailure()) return;
        // Delete, then Ctrl+Z, as typed: the shape goes in one step and comes back.
        Key(Qt::Key_Delete);
        EXPECT_EQ(History(), steps + 1);
        EXPECT_NE(DocumentBytes(), before);
        // Undo's shortcut works once the idle update has enabled it, as it has for a typist.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Commands().Action(ID_EDIT_UNDO)->isEnabled(); }, 20000));
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(DocumentBytes(), before);
    }
}

TEST_F(NewUserTest, TheAutoFitButtonItselfAsksForThePaddingAndFitsTheStage) {
    StartWithSelectedRectangle();
    if (HasFailure()) return;
    constexpr int kView = 4001;
    ribbon->SetCategory(ribbon->CategoryIndex(kView));
    QApplication::processEvents();
    const POINT stage0 = Editor().GetStageSize();
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = true;
        dialog->findChild<QSpinBox*>(QStringLiteral("1005"))->setValue(10);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Click(ribbon->Button(kView, ID_VIEW_SIZE_AUTOFIT));
    QApplication::processEvents();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());  // not "not yet available"
    ASSERT_EQ(History(), steps + 1);
    const POINT stage1 = Editor().GetStageSize();
    // The rectangle's 100 × 70 pixels and 10 pixels round them.
    EXPECT_NE(stage1.x, stage0.x);
    EXPECT_NE(DocumentBytes(), before);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(DocumentBytes(), before);
}

TEST_F(NewUserTest, AHelpPageNoBrowserShowsNamesItsAddress) {
    Start();
    if (HasFailure()) return;
    services.openUrlResult = false;
    for (int id : {ID_HELP_HOMEPAGE, ID_HELP_QUICKSTART, ID_HELP_ONLINE}) {
        SCOPED_TRACE(id);
        services.calls.clear();
        frame->Commands().Action(id)->trigger();
        const auto urls = services.CallsOf("OpenUrl");
        ASSERT_EQ(urls.size(), 1u);
        const auto boxes = services.CallsOf("MessageBox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(urls[0].text), std::string::npos) << boxes[0].text;
    }
    // A page that opens says nothing.
    services.openUrlResult = true;
    services.calls.clear();
    frame->Commands().Action(ID_HELP_HOMEPAGE)->trigger();
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());
}

TEST_F(NewUserTest, APictureCutShortIsRefusedByImportImage) {
    Start();
    if (HasFailure()) return;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 40 * 30; ++i) {
        rgba.push_back(uint8_t(i * 7));
        rgba.push_back(uint8_t(i * 3));
        rgba.push_back(uint8_t(i));
        rgba.push_back(255);
    }
    const std::vector<uint8_t> png = test_images::EncodePng(rgba.data(), 40, 30, PNG_FORMAT_RGBA);
    const std::string path = Path("cut.png");
    Put(path, std::string(png.begin(), png.begin() + ptrdiff_t(png.size() * 3 / 4)));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    services.fileAnswers.push_back(path);
    frame->Commands().Action(ID_RESOURCE_IMPORTIMAGE)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(History(), steps);
    EXPECT_EQ(DocumentBytes(), before);
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(path), std::string::npos) << boxes[0].text;
}

TEST_F(NewUserTest, SwitchingToolsOrEscEndsAHalfMadeStar) {
    Start();
    if (HasFailure()) return;
    const auto shown = [&] { return canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto star = [&]() -> CToolStar& { return dynamic_cast<CToolStar&>(*Editor().GetCurrentTool()); };
    const auto done = [&] { return Editor().GetCommands().GetCurrent(); };
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "tool switch");
        ChooseTool(kToolStar);
        const QImage clean = shown();
        const std::vector<uint8_t> before = DocumentBytes();
        const auto steps = done();
        // The first drag sets the circle of the outer points and shows it.
        Drag(QPoint(150, 150), {QPoint(170, 150), QPoint(200, 150)});
        ASSERT_TRUE(star().InSecondStage());
        EXPECT_NE(shown(), clean);
        if (escape) {
            Key(Qt::Key_Escape);
        } else {
            ChooseTool(kToolRect);
            ChooseTool(kToolStar);
        }
        EXPECT_FALSE(star().InSecondStage());
        EXPECT_EQ(shown(), clean) << "the circle stayed";
        // The next drag starts a new star where it is made: nothing goes into the document.
        Drag(QPoint(300, 200), {QPoint(320, 200), QPoint(340, 200)});
        EXPECT_EQ(done(), steps);
        EXPECT_EQ(DocumentBytes(), before);
        ASSERT_TRUE(star().InSecondStage());
        EXPECT_EQ(star().GetCentre().x, 300);
        EXPECT_EQ(star().GetCentre().y, 200);
        // Its second drag makes the star, in one step.
        Drag(QPoint(330, 200), {QPoint(325, 205), QPoint(320, 210)});
        EXPECT_EQ(done(), steps + 1);
        EXPECT_NE(DocumentBytes(), before);
        EXPECT_NE(Editor().HitTestKeys(POINT{300, 200}), nullptr);
        // (Undo takes the star away; the library's name counter it moved on stays, as after any
        // drawing.)
        canvas->setFocus();
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(done(), steps);
        EXPECT_EQ(Editor().HitTestKeys(POINT{300, 200}), nullptr);
    }
}

TEST_F(NewUserTest, EscInTheTextToolKeepsTheTypedTextOneUndoAway) {
    Start();
    if (HasFailure()) return;
    ChooseTool(kToolText);
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const QPoint at(200, 150);
    Drag(at, {});
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello"));
    QApplication::processEvents();
    Key(Qt::Key_Escape);
    // The document is as it was ...
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(Editor().HitTestKeys(POINT{at.x() + 8, at.y() + 8}), nullptr);
    // ... and Undo brings the text back, Redo takes it away again.
    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(DocumentBytes(), before);
    kepCharacterKey* back = Editor().HitTestKeys(POINT{at.x() + 8, at.y() + 8});
    ASSERT_NE(back, nullptr);
    const auto* text = dynamic_cast<const kepText*>(back->GetObject());
    ASSERT_NE(text, nullptr);
    std::u16string typed;
    for (const auto& p : text->paragraphs) typed += p->GetText();
    EXPECT_EQ(typed, u"Hello");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps + 1);
}

TEST_F(NewUserTest, TheFaceBoxShowsTheTextsFaceFollowsUndoAndListsEachFamilyOnce) {
    Start();
    if (HasFailure()) return;
    auto* box = ribbon->findChild<CZvFontFaceComboBox*>(QString::number(ID_COMBO_FONT));
    ASSERT_NE(box, nullptr);
    const auto shownFace = [&] { return box->currentIndex() >= 0 ? box->currentText() : box->placeholderText(); };
    // One entry per family: no foundry suffixes, no name twice in any case.
    QStringList seen;
    for (int i = 0; i < box->count(); ++i) {
        const QString name = box->itemText(i);
        EXPECT_FALSE(name.endsWith(u']')) << name.toStdString();
        EXPECT_FALSE(seen.contains(name, Qt::CaseInsensitive)) << name.toStdString();
        seen.push_back(name);
    }
    ASSERT_GT(box->count(), 1);

    // A new text in the default face, selected after Enter: the box shows that face.
    ChooseTool(kToolText);
    Drag(QPoint(200, 150), {});
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ab"));
    Key(Qt::Key_Return);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    CZvFontHolder& holder = CZvFontHolder::GetInstance();
    holder.Refresh();
    ASSERT_TRUE(holder.IsEnabled());
    const QString face = QString::fromStdU16String(holder.Current().face);
    ASSERT_FALSE(face.isEmpty());
    EXPECT_EQ(shownFace(), face);
    const std::vector<uint8_t> before = DocumentBytes();

    // Another face chosen from the list changes the text; Undo brings the box back with it.
    int other = 0;
    while (other < box->count() && box->itemText(other).compare(face, Qt::CaseInsensitive) == 0) ++other;
    const QString otherFace = box->itemText(other);
    box->setCurrentIndex(other);
    emit box->activated(other);
    QApplication::processEvents();
    EXPECT_NE(DocumentBytes(), before);
    EXPECT_EQ(shownFace(), otherFace);
    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(shownFace(), face);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shownFace(), otherFace);
}

TEST_F(NewUserTest, StandardKeysAnswerAndEveryButtonHasATooltipAndItsIcon) {
    StartWithSelectedRectangle();
    if (HasFailure()) return;
    // Every key of every command with keys reaches the command: the window's shortcuts trigger
    // the command's action, the canvas's reach the canvas's command.
    std::vector<int> routed;
    for (int id : CommandsWithKeys()) {
        const CommandKeys keys = KeysOfCommand(id);
        ASSERT_FALSE(keys.keys.isEmpty()) << id;
        QAction* action = frame->Commands().Action(id);
        // The keys are shown.
        for (const QKeySequence& key : keys.keys) {
            EXPECT_TRUE(action->toolTip().contains(key.toString(QKeySequence::NativeText))) << id << " "
                << action->toolTip().toStdString();
        }
        if (keys.canvas) {
            // The canvas runs Undo and Redo under its own ids.
            const int canvasId = id == ID_EDIT_UNDO ? ID_CANVAS_UNDO : id == ID_EDIT_REDO ? ID_CANVAS_REDO : id;
            for (const QKeySequence& key : keys.keys) {
                bool bound = false;
                for (const TCanvasKey& k : CanvasKeys()) bound = bound || (QKeySequence(k.key) == key && k.command == canvasId);
                EXPECT_TRUE(bound) << id << " " << key.toString().toStdString();
            }
            continue;
        }
        EXPECT_EQ(action->shortcuts(), keys.keys) << id;
    }
    // Ctrl+D duplicates the selection, Ctrl+Shift+Z redoes what Ctrl+Z undid.
    canvas->setFocus();
    const std::vector<uint8_t> one = DocumentBytes();
    const auto done = [&] { return Editor().GetCommands().GetCurrent(); };
    const auto steps = done();
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_GT(done(), steps);
    const std::vector<uint8_t> two = DocumentBytes();
    EXPECT_NE(two, one);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(DocumentBytes(), two);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(DocumentBytes(), two);
    // Ctrl+G groups the two, Ctrl+Shift+G ungroups them.
    Editor().NetSelect(RECT{-1000000, -1000000, 1000000, 1000000}, false);
    ASSERT_EQ(Editor().GetSelection().size(), 2u);
    frame->Commands().UpdateAll();
    const auto beforeGroup = done();
    Key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(done(), beforeGroup + 1);
    frame->Commands().UpdateAll();
    Key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(done(), beforeGroup + 2);

    // Every window shortcut, pressed on the focused canvas, triggers its action (a spy stands in
    // for the commands that would open a window or end the program).
    Editor().NetSelect(RECT{-1000000, -1000000, 1000000, 1000000}, false);
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_EXIT, ID_HELP_ONLINE, ID_EDIT_GROUP,
                   ID_EDIT_DUPLICATE}) {
        QAction* action = frame->Commands().Action(id);
        for (const QKeySequence& key : KeysOfCommand(id).keys) {
            SCOPED_TRACE(std::to_string(id) + " " + key.toString().toStdString());
            int fired = 0;
            const QMetaObject::Connection spy = QObject::connect(action, &QAction::triggered, [&] { ++fired; });
            frame->Commands().UpdateAll();
            ASSERT_TRUE(action->isEnabled());
            frame->Commands().SetBlocked(true);  // the spy sees the key; the command does not run
            canvas->setFocus();
            QApplication::processEvents();
            QTest::keyClick(frame->windowHandle(), key[0].key(), key[0].keyboardModifiers());
            QApplication::processEvents();
            frame->Commands().SetBlocked(false);
            QObject::disconnect(spy);
            EXPECT_EQ(fired, 1);
        }
    }

    // Every button of the ribbon has a tooltip; a command's button has an icon.
    int buttons = 0;
    for (QToolButton* button : ribbon->findChildren<QToolButton*>()) {
        if (button->parentWidget() != nullptr && button->parentWidget()->inherits("QTabBar")) continue;  // tab scrollers
        ++buttons;
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->toolTip().isEmpty());
        bool ok = false;
        const int id = button->objectName().toInt(&ok);
        if (ok && id != 4030) {
            EXPECT_FALSE(button->icon().isNull());
        }
    }
    EXPECT_GT(buttons, 60);
    // The ribbon's pages with their icons, kept for a look.
    for (int category : {4000, 4003, 4001, 4002}) {
        ribbon->SetCategory(ribbon->CategoryIndex(category));
        QApplication::processEvents();
        EXPECT_TRUE(SaveScreenshot(*ribbon, "ribbon_icons_" + std::to_string(category)));
    }
    for (QWidget* control : {static_cast<QWidget*>(ribbon->findChild<QWidget*>(QString::number(ID_COMBO_FONT))),
                             static_cast<QWidget*>(ribbon->findChild<QWidget*>(QString::number(ID_COMBO_FONTSIZE)))}) {
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->toolTip().isEmpty());
    }
}

// The File menu offers every window that works on whole documents and packages: the template
// chooser (otherwise shown only at start-up, and only when templates are installed) and the SWF
// resources window among them. Each entry is enabled, named and has an icon; the template entry
// opens the chooser.
TEST_F(NewUserTest, TheFileMenuOffersTheTemplatesAndTheSwfResourcesWindow) {
    // One installed template, so that the chooser has something to show.
    const auto installed = InstallOneTemplate(Path("prog"));
    CQtProfile().WriteInt(kTemplatesSection, kShowAtStartupEntry, 0);  // not at start-up: from the menu
    Start();
    auto* appButton = ribbon->findChild<QToolButton*>(QStringLiteral("4030"));
    ASSERT_NE(appButton, nullptr);
    QMenu* menu = appButton->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();  // the entries' states, as when the menu opens
    for (int id : {ID_FILE_NEW, ID_FILE_NEW_FROM_TEMPLATE, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS,
                   ID_RESOURCE_IMPORTIMAGE, ID_FILE_IMPORTSWF, ID_RESOURCE_SWFRESOURCE, ID_FILE_EXPORTLOGO,
                   ID_FILE_EXPORTSVG, ID_FILE_EMAIL, ID_FILE_PAGE_SETUP, ID_FILE_PRINT1, ID_APP_EXIT}) {
        SCOPED_TRACE(id);
        QAction* action = frame->Commands().Action(id);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(menu->actions().contains(action));
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->text().isEmpty());
        EXPECT_FALSE(action->icon().isNull());
    }
    // The menu's New From Template runs the chooser.
    QString shown;
    ModalWatchdog watchdog([] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    watchdog.Start(20000);
    QTimer poll;  // the chooser sets itself up before it shows
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* open = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(open->metaObject()->className());
            open->close();
        }
    });
    poll.start();
    frame->Commands().Action(ID_FILE_NEW_FROM_TEMPLATE)->trigger();
    poll.stop();
    QApplication::processEvents();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(shown.toStdString(), "CDlgTemplates");
}

}  // namespace

