// The About, Online Help, Auto Fit and Choose Language commands in the real frame, started by the
// application shell with the scripted services and a "Languages" folder of its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>

#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/ui/appshell.h"
#include "app/commands/ui/dlgabout.h"
#include "app/base/ui/languagemanager.h"
#include "app/ui/mainframe.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "app/commands/ui/uikitcommands.h"
#include "platform/profile.h"
#include "platform/ui/qtprofile.h"
#include "shell_fixture.h"

namespace {

// Starts the real frame through the shell and runs its commands as a menu or ribbon would, then
// judges them by the calls the services double recorded and the values left in the profile. The
// fixture puts the language file and the application folder in place before a test calls Start().
// Triggering a dialog command does not return until the dialog closes, so each test queues its
// answer with OnModal first. The language test opens the menu directly and needs no queued answer.
class UiKitFrame : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::filesystem::create_directories(dir_ / "Languages");
        // One file gives two entries in Entries(), the other being a language that needs no file
        // here.
        Put(Path("Languages/deutsch.ini"), "[main]\nenabled=1\nlangid=0x407\n[dict]\nBuild=Version\n");
        SetAppFolder(dir_.string());
    }
    void TearDown() override {
        ShellTest::TearDown();
        // The folder setting is global and would otherwise carry over into the next test.
        SetAppFolder(std::string());
    }
    // Presses a button of the modal dialog once it is up, after check.
    static void OnModal(QDialogButtonBox::StandardButton button, std::function<void(QDialog*)> check = {}) {
        // A zero timer fires only once events are processed, which here is the dialog's own modal
        // loop. The check is moved into the closure because OnModal has returned by then; whatever
        // it captures by reference must live until the dialog closes.
        QTimer::singleShot(0, [button, check = std::move(check)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda; the test goes on after the trigger.
            ASSERT_NE(dialog, nullptr);
            if (check) check(dialog);
            dialog->findChild<QDialogButtonBox*>()->button(button)->click();
        });
    }
};

TEST_F(UiKitFrame, AboutAndHelpRunFromTheFrame) {
    Start();
    bool sawAbout = false;
    OnModal(QDialogButtonBox::Ok, [&](QDialog* d) { sawAbout = qobject_cast<CDlgAbout*>(d) != nullptr; });
    frame->Commands().Action(ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(sawAbout);
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());  // not "not yet available"

    QAction* help = frame->Commands().Action(ID_HELP_ONLINE);
    // Compared with the platform's standard help key rather than a fixed one, since it differs
    // between systems.
    EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
    help->trigger();
    ASSERT_EQ(services.CallsOf("OpenUrl").size(), 1u);
    EXPECT_EQ(services.CallsOf("OpenUrl")[0].text, "https://www.example.org/plindoria/help/design/introduction.htm");
}

TEST_F(UiKitFrame, AutoFitCancelStoresNothing) {
    Start();
    OnModal(QDialogButtonBox::Cancel, [](QDialog* d) {
        // The spin box is found by its object name, and typing goes to its inner line edit as a
        // user's would. Without selectAll the digits would join the old value instead of replacing
        // it.
        auto* edit = d->findChild<QSpinBox*>(QStringLiteral("1005"))->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("35"));
    });
    frame->Commands().Action(ID_VIEW_FIT_OTHERS)->trigger();
    // has_value tells a missing entry from a stored one that happens to equal a default.
    EXPECT_FALSE(GetProfile().ReadString("MovieSize", "Padding").has_value());
    OnModal(QDialogButtonBox::Ok, [](QDialog* d) {
        auto* edit = d->findChild<QSpinBox*>(QStringLiteral("1005"))->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("35"));
    });
    frame->Commands().Action(ID_VIEW_FIT_OTHERS)->trigger();
    // The same keystrokes confirmed with OK do store 35, so the empty profile above is due to
    // Cancel and not to lost typing.
    EXPECT_EQ(GetProfile().GetInt("MovieSize", "Padding", 0), 35);
}

TEST_F(UiKitFrame, LanguagesButtonAsksForARestartOnlyForAnotherLanguage) {
    Start();
    ASSERT_EQ(CLanguageManager::GetInstance().Entries().size(), 2u);
    CZvRibbonBar* ribbon = frame->GetRibbonBar();
    ribbon->SetCategory(ribbon->CategoryIndex(4002));
    QToolButton* button = ribbon->Button(4002, ID_LANGUAGE_BUTTON);
    ASSERT_NE(button, nullptr);
    frame->Commands().UpdateAll();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);  // a click opens the menu
    QMenu* menu = button->menu();
    ASSERT_EQ(menu, ribbon->LanguageMenu());

    const uint16_t running = CLanguageManager::GetInstance().GetCurrentLanguage();
    // Each showing lists the languages with the running one checked.
    const auto show = [&](QAction*& same, QAction*& other) {
        // Triggering an action from code leaves the menu open, so it is hidden first to make the
        // next popup a new showing.
        menu->hide();
        menu->popup(QPoint(0, 0));
        same = other = nullptr;
        // Sorts the two items by check mark. If both or neither were checked, one pointer would
        // stay null and an ASSERT below would catch it.
        for (QAction* item : menu->actions()) (item->isChecked() ? same : other) = item;
        ASSERT_EQ(menu->actions().size(), 2);
        ASSERT_NE(same, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(same->data().toUInt(), running);
    };
    QAction* same = nullptr;
    QAction* other = nullptr;
    show(same, other);
    same->trigger();
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());
    EXPECT_EQ(GetProfile().GetInt("Language", "Language", 0), running);

    show(same, other);
    other->trigger();
    // The mark moves at once in the open menu, although the running language has not changed.
    EXPECT_TRUE(other->isChecked());
    EXPECT_FALSE(same->isChecked());
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.CallsOf("MessageBox")[0].text, "Please restart Plindoria to apply the new language.");
    EXPECT_NE(GetProfile().GetInt("Language", "Language", 0), running);

    // The language in effect keeps the check mark after another one was stored, so Choose
    // Language now stores the running one again, without a message.
    show(same, other);
    frame->Commands().Action(ID_LANGUAGE_CHOOSE)->trigger();
    menu->hide();
    // The recorded calls are not cleared, so 1 means that no second message followed the first.
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(GetProfile().GetInt("Language", "Language", 0), running);
}

}  // namespace
