// The progress, language, About, Auto Fit and help windows and the message boxes, offscreen with
// the services double and a memory profile.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/commands/ui/dlgabout.h"
#include "app/commands/ui/dlgautofit.h"
#include "app/base/ui/dlgprogress.h"
#include "app/base/ui/languagemanager.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/onlinehelp.h"
#include "app/commands/ui/uikitcommands.h"
#include "app/base/ui/uistrings.h"
#include "panels/ui/statictext.h"
#include "platform/profile.h"
#include "../support/screenshots.h"

namespace {

// Services double and a memory profile for one test.
class UiKit : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetProfile(&profile);
    }
    void TearDown() override {
        CLanguageManager::DestroyInstance();
        SetProfile(nullptr);
        TempFolder::TearDown();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& call : services.CallsOf("MessageBox")) texts.push_back(call.text);
        return texts;
    }

    CMemoryProfile profile;
    CUiServicesDouble services;
    ScopedUiServices scoped{services};
};

// Runs check on the modal dialog once it is up (the caller then starts the blocking call).
void WithModal(std::function<void(QDialog*)> check) {
    QTimer::singleShot(0, [check = std::move(check)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        check(dialog);
    });
}

// ---- progress ---------------------------------------------------------------------------------

TEST_F(UiKit, ProgressPercentAndCancel) {
    QWidget owner;
    owner.show();
    {
        CDlgProgress progress(0);
        ASSERT_TRUE(progress.Create(&owner));
        EXPECT_EQ(progress.windowTitle(), "Importing SWF Resources...");
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(progress.isEnabled());
        EXPECT_TRUE(progress.CancelButton()->isEnabled());

        struct Case {
            int pos;
            const char* text;
        };
        for (const Case& c : {Case{37, "37%"}, Case{100, "100%"}, Case{150, "50%"}, Case{0, "0%"}}) {
            progress.SetPos(c.pos);
            EXPECT_EQ(progress.PercentText(), c.text) << c.pos;
        }
        SaveScreenshot(progress, "progress_dialog");
        progress.SetRange(0, 0);  // an empty range shows 0 %, not a division by zero
        progress.SetPos(0);
        EXPECT_EQ(progress.PercentText(), "0%");
        progress.SetRange(0, 4);
        progress.SetStep(1);
        progress.SetPos(0);
        EXPECT_EQ(progress.StepIt(), 0);
        EXPECT_EQ(progress.StepIt(), 1);
        EXPECT_EQ(progress.PercentText(), "50%");

        // Two presses of Cancel between two checks are reported once; Escape and the close box
        // ask to cancel too, and the dialog stays up.
        QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(progress.CheckCancel());
        EXPECT_FALSE(progress.CheckCancel());
        QTest::keyClick(&progress, Qt::Key_Escape);
        EXPECT_TRUE(progress.CheckCancel());
        progress.close();
        EXPECT_TRUE(progress.CheckCancel());
        EXPECT_TRUE(progress.isVisible());
        progress.DestroyWindow();
        EXPECT_TRUE(owner.isEnabled());
    }
    // The destructor gives the owner back when the caller forgot DestroyWindow.
    {
        CDlgProgress progress(216);
        progress.Create(&owner);
        EXPECT_FALSE(owner.isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());
    // An owner that was disabled before stays disabled.
    owner.setEnabled(false);
    {
        CDlgProgress progress;
        progress.Create(&owner);
        progress.DestroyWindow();
    }
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(UiKit, ProgressOwnerIsTheTopLevelWindow) {
    QWidget window;
    auto* child = new QWidget(&window);
    window.show();
    CDlgProgress progress;
    progress.Create(child);
    EXPECT_FALSE(window.isEnabled());
    progress.DestroyWindow();
    EXPECT_TRUE(window.isEnabled());
}

// ---- strings and message boxes ---------------------------------------------------------------

TEST_F(UiKit, TranslatedStringsAndFormats) {
    CDictTranslator translator({{"Please restart %s to apply the new language.", "Bitte %d neu starten."},
                                {"Failed to change language to '%s'.", "Sprache '%s' nicht gewechselt."},
                                {"Build", "Version"},
                                {"Zoom in\\nZoom In", "Vergr\xC3\xB6\xC3\x9F" "ern\\nGr\xC3\xB6\xC3\x9F" "er"}});
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(Str(kStrBuild), "Version");
    EXPECT_EQ(Str(ID_VIEW_ZOOMIN), QString::fromUtf8("Vergr\xC3\xB6\xC3\x9F" "ern\nGr\xC3\xB6\xC3\x9F" "er"));
    EXPECT_EQ(Str(kStrAutoFitPadding), "Padding:");  // not in the dictionary
    EXPECT_EQ(Str(999999), "");
    EXPECT_EQ(FormatStr(kStrFailedChangeLanguage, "Deutsch"), "Sprache 'Deutsch' nicht gewechselt.");
    // The translation has %d where the English text has %s: English is used.
    EXPECT_EQ(FormatStr(kStrRestartToApplyLanguage, "Plindoria"), "Please restart Plindoria to apply the new language.");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(Str(kStrBuild), "Build");
}

TEST_F(UiKit, MessageBoxesThroughTheServices) {
    services.messageAnswers = {IDYES};
    EXPECT_EQ(MessageBoxF(MB_YESNO | MB_ICONQUESTION, "Delete %d of %s?", 3, "Logo"), IDYES);
    EXPECT_EQ(MessageBoxF(MB_OK, "%n bad"), IDOK);  // not ours: shown as it stands, never interpreted
    ErrorBoxWithLastError(199, ENOENT);
    ShowLastErrorBox(987654);
    const auto calls = services.CallsOf("MessageBox");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].text, "Delete 3 of Logo?");
    EXPECT_EQ(calls[0].caption, "Plindoria");
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(calls[1].text, "%n bad");
    EXPECT_EQ(calls[2].text, "Failed to open document: No such file or directory");
    EXPECT_EQ(calls[2].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(calls[3].text, "(987654)");
}

// ---- languages ---------------------------------------------------------------------------------

class Languages : public UiKit {
protected:
    std::string Folder() {
        const std::string folder = Path("Languages");
        std::filesystem::create_directories(folder);
        return folder;
    }
    void Lang(const std::string& name, const std::string& langid, const std::string& dict) {
        Put(Folder() + "/" + name + ".ini", "[main]\nenabled=1\nlangid=" + langid + "\n[dict]\n" + dict);
    }
};

TEST_F(Languages, LocaleTable) {
    EXPECT_EQ(LangIdFromLocale(QLocale(QStringLiteral("de_DE"))), 0x407);
    EXPECT_EQ(LangIdFromLocale(QLocale(QStringLiteral("de_AT"))), 0xC07);
    EXPECT_EQ(LangIdFromLocale(QLocale(QStringLiteral("de_LU"))), 0x407);  // its language's first entry
    EXPECT_EQ(LangIdFromLocale(QLocale::c()), 0x409);
    EXPECT_EQ(LocaleFromLangId(0x0C04)->name(), "zh_HK");
    EXPECT_FALSE(LocaleFromLangId(0x0001).has_value());
    EXPECT_EQ(GetLanguageDisplayName(0x409), "English");
    EXPECT_EQ(GetLanguageDisplayName(0x809), "English");
    EXPECT_EQ(GetLanguageDisplayName(0x407), "Deutsch");
    EXPECT_EQ(GetLanguageDisplayName(0x0001), "");
}

TEST_F(Languages, StartupInstallsTheDictionary) {
    Lang("deutsch", "0x407", "Build=Version\nPadding:=Abstand:\n");
    CLanguageManager& manager = CLanguageManager::GetInstance();
    manager.SetSystemLanguage(0xC07);  // German (Austria): the German file
    ASSERT_TRUE(manager.InitStartupLanguage({Folder(), Path("absent")}));
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x407);
    ASSERT_NE(manager.Translator(), nullptr);
    EXPECT_EQ(Str(kStrBuild), "Version");
    CLanguageManager::DestroyInstance();  // removes the translator
    EXPECT_EQ(Str(kStrBuild), "Build");
}

TEST_F(Languages, WithoutFoldersTheProgramStaysEnglish) {
    CLanguageManager& manager = CLanguageManager::GetInstance();
    EXPECT_FALSE(manager.InitStartupLanguage({Path("none")}));
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x409);
    EXPECT_TRUE(manager.Entries().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Languages, StoredChoiceThatFailsFallsBack) {
    Lang("deutsch", "0x407", "Build=Version\n");
    Lang("francais", "0x40C", "Build=Construction\n");
    profile.WriteInt("Language", "Language", 0x40C);
    CLanguageManager& manager = CLanguageManager::GetInstance();
    manager.SetSystemLanguage(0x407);
    manager.ScanLanguages({Folder()});
    // The French file is damaged after the scan: the switch says so and German follows.
    Put(Folder() + "/francais.ini", "[main]\nenabled=1\nlangid=0x40C\n");
    ASSERT_TRUE(manager.InitStartupLanguage({Folder()}));
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x407);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to change language to 'Fran\xC3\xA7" "ais'."}));
    EXPECT_EQ(Str(kStrBuild), "Version");
}

TEST_F(Languages, ChooseLanguageAsksForARestartOnce) {
    Lang("deutsch", "0x407", "Build=Version\n");
    CLanguageManager& manager = CLanguageManager::GetInstance();
    manager.SetSystemLanguage(0x409);
    ASSERT_TRUE(manager.InitStartupLanguage({Folder()}));
    ASSERT_EQ(manager.GetCurrentLanguage(), 0x409);
    ASSERT_EQ(manager.Entries().size(), 2u);

    // The running language: stored, no message.
    RunChooseLanguage(nullptr, 0x409);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(profile.GetInt("Language", "Language", 0), 0x409);

    // Another language: remembered, one restart message, nothing installed now.
    RunChooseLanguage(nullptr, 0x407);
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(Messages()[0], "Please restart Plindoria to apply the new language.");
    EXPECT_EQ(services.CallsOf("MessageBox")[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(profile.GetInt("Language", "Language", 0), 0x407);
    EXPECT_EQ(manager.Translator(), nullptr);
    EXPECT_EQ(Str(kStrBuild), "Build");

    // A language nothing offers: refused, nothing stored, no message.
    RunChooseLanguage(nullptr, 0x411);
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(profile.GetInt("Language", "Language", 0), 0x407);

    // Through the command and the ribbon's selection seam.
    RegisterUiKitCommands();
    SetLanguageSelection([] { return std::optional<uint16_t>(0x407); });
    EXPECT_TRUE(RegisteredUiCommands().OnCommand(ID_LANGUAGE_CHOOSE));
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 2u);
    SetLanguageSelection(nullptr);

    // Through the language menu: the running language checked, a pick routes the command.
    QMenu menu;
    FillLanguageMenu(&menu, [] { RegisteredUiCommands().OnCommand(ID_LANGUAGE_CHOOSE); });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "English");
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_EQ(menu.actions()[1]->text(), "Deutsch");
    EXPECT_FALSE(menu.actions()[1]->isChecked());
    menu.actions()[0]->trigger();  // the running language: stored, no message
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 2u);
    EXPECT_EQ(profile.GetInt("Language", "Language", 0), 0x409);
    menu.actions()[1]->trigger();
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 3u);
    EXPECT_EQ(profile.GetInt("Language", "Language", 0), 0x407);
}

// ---- About, Auto Fit ---------------------------------------------------------------------------

TEST_F(UiKit, AboutShowsBuildAndOpensLinks) {
    CDlgAbout about;
    EXPECT_TRUE(CDlgAbout::BuildLine().startsWith("Build"));
    auto* build = about.findChild<QLabel*>(QStringLiteral("1460"));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->text(), CDlgAbout::BuildLine());
    // Title and notice are the program's statics; the title 12 points, bold.
    auto* title = about.findChild<CStaticText*>(QStringLiteral("1059"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->TextFont().bold());
    EXPECT_EQ(title->TextFont().pixelSize(), 12 * title->logicalDpiY() / 72);
    auto* notice = about.findChild<CStaticText*>(QStringLiteral("1060"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), Str(kStrAboutNotice));
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    SaveScreenshot(about, "about_dialog");
    // The whole notice shows: its lines fit the height it was given.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_LE(notice->width(), about.width());
    auto* web = about.findChild<CStaticLink*>(QStringLiteral("1055"));
    auto* support = about.findChild<CStaticLink*>(QStringLiteral("1053"));
    ASSERT_NE(web, nullptr);
    ASSERT_NE(support, nullptr);
    // A link lights up while the pointer is over it, and is drawn so.
    const QColor normal(0, 0, 0xC0), hover(0, 0, 0xFF);
    auto drawsIn = [](QWidget* w, const QColor& colour) {
        const QImage image = w->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    };
    EXPECT_EQ(web->TextColor(), normal);
    EXPECT_TRUE(drawsIn(web, normal));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), web->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(web, &move);
    EXPECT_EQ(web->TextColor(), hover);
    EXPECT_TRUE(drawsIn(web, hover));
    EXPECT_FALSE(drawsIn(web, normal));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(web, &leave);
    EXPECT_EQ(web->TextColor(), normal);
    QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(support, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    const auto opened = services.CallsOf("OpenUrl");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].text, Str(kStrWebSiteUrl).toStdString());
    EXPECT_EQ(opened[1].text, Str(kStrSupportUrl).toStdString());

    // Under the links, the labelled rows of telephone, fax and postal address.
    auto* grid = qobject_cast<QGridLayout*>(web->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    auto textAt = [&](int row, int column) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_EQ(textAt(0, 0), QStringLiteral("Website:"));
    EXPECT_EQ(textAt(1, 0), QStringLiteral("Support:"));
    const QString rows[][2] = {{QStringLiteral("Tel:"), Str(kStrAboutTelNumber)},
                               {QStringLiteral("Fax:"), Str(kStrAboutFaxNumber)},
                               {QStringLiteral("Postal:"), Str(kStrAboutPostalAddress)}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textAt(2 + i, 0), rows[i][0]);
        EXPECT_EQ(textAt(2 + i, 1), rows[i][1]);
        EXPECT_FALSE(rows[i][1].isEmpty());
    }
}

// Types text into the Auto Fit dialog's padding and presses the button.
void TypeAndPress(QDialog* dialog, const QString& text, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QSpinBox*>(QStringLiteral("1005"));
    ASSERT_NE(box, nullptr);
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(which)->click();
}

TEST_F(UiKit, AutoFitStoresOnOkOnly) {
    // 35 and Cancel: nothing stored, the next dialog starts from 20 again.
    WithModal([](QDialog* d) { TypeAndPress(d, "35", QDialogButtonBox::Cancel); });
    EXPECT_EQ(RunAutoFitDialog(nullptr), std::nullopt);
    EXPECT_EQ(profile.WriteCount(), 0u);
    EXPECT_EQ(CDlgAutoFitMovieSize::StoredPadding(), 20);

    // 35 and OK: stored and returned.
    WithModal([](QDialog* d) { TypeAndPress(d, "35", QDialogButtonBox::Ok); });
    EXPECT_EQ(RunAutoFitDialog(nullptr), 35);
    EXPECT_EQ(profile.GetInt("MovieSize", "Padding", 0), 35);

    // 150 cannot be typed: the box keeps 15, within the range.
    WithModal([](QDialog* d) { TypeAndPress(d, "150", QDialogButtonBox::Ok); });
    EXPECT_EQ(RunAutoFitDialog(nullptr), 15);

    // A stored value out of range (an edited settings file) starts from 20.
    profile.WriteInt("MovieSize", "Padding", 500);
    EXPECT_EQ(CDlgAutoFitMovieSize::StoredPadding(), 20);
    profile.WriteInt("MovieSize", "Padding", -1);
    CDlgAutoFitMovieSize fresh;
    EXPECT_EQ(fresh.Padding(), 20);
    fresh.show();
    SaveScreenshot(fresh, "autofit_dialog");

    // The command applies the padding through its seam.
    RegisterUiKitCommands();
    int applied = -1;
    SetAutoFitApply([&](int padding) { applied = padding; });
    WithModal([](QDialog* d) { TypeAndPress(d, "7", QDialogButtonBox::Ok); });
    EXPECT_TRUE(RegisteredUiCommands().OnCommand(ID_VIEW_FIT_OTHERS));
    EXPECT_EQ(applied, 7);
    SetAutoFitApply(nullptr);
}

// ---- online help ---------------------------------------------------------------------------------

TEST_F(UiKit, HelpOpensThePageOfTheFocusedDialog) {
    struct Case {
        int id;
        const char* page;
    };
    for (const Case& c : {Case{264, "design/effect-settings.htm#glow"}, Case{108, "design/resources-panel.htm"},
                          Case{28680, "design/print.htm"}, Case{4127, "design/introduction.htm"}}) {
        services.calls.clear();
        EXPECT_TRUE(OpenHelpTopic(c.id));
        ASSERT_EQ(services.CallsOf("OpenUrl").size(), 1u);
        EXPECT_EQ(services.CallsOf("OpenUrl")[0].text, "https://www.example.org/plindoria/help/" + std::string(c.page));
    }

    // The focus inside a dialog with a help id; a plain window; a dialog that is not ours.
    QDialog glow;
    glow.setProperty(kHelpIdProperty, 264);
    auto* edit = new QLineEdit(&glow);
    EXPECT_EQ(HelpIdForFocus(edit), 264);
    QWidget window;
    auto* inner = new QLineEdit(&window);
    EXPECT_EQ(HelpIdForFocus(inner), 0);
    QDialog system;
    auto* field = new QLineEdit(&system);
    EXPECT_EQ(HelpIdForFocus(field), std::nullopt);
    // A dialog owned by our dialog finds no id of its own and stops there.
    QDialog owned(&glow);
    EXPECT_EQ(HelpIdForFocus(&owned), std::nullopt);
    // Ids beyond 16 bits count as none; a pop-up answers when no dialog has the focus.
    glow.setProperty(kHelpIdProperty, 70000);
    EXPECT_EQ(HelpIdForFocus(edit), 0);
    SetActivePopupHelpId([] { return std::optional<int>(4230); });
    EXPECT_EQ(HelpIdForFocus(inner), 4230);
    SetActivePopupHelpId(nullptr);

    // The configured site: an http(s) address is used, anything else is not.
    profile.WriteString("Help", "BaseURL", "http://intranet.example/plhelp");
    EXPECT_EQ(HelpBaseUrl(), "http://intranet.example/plhelp");
    profile.WriteString("Help", "BaseURL", "file:///etc/passwd");
    EXPECT_EQ(HelpBaseUrl(), "https://www.example.org/plindoria/help/");
}

TEST_F(UiKit, HelpCommandFollowsTheFocusAndWaitsOutDrags) {
    RegisterUiKitCommands();
    QDialog glow;
    glow.setProperty(kHelpIdProperty, 264);
    auto* edit = new QLineEdit(&glow);
    glow.show();
    QApplication::setActiveWindow(&glow);
    edit->setFocus();
    if (!QTest::qWaitForWindowActive(&glow)) {
        // A bare virtual X display has no window manager to hand a window the focus.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) GTEST_SKIP() << "no window gets the focus here";
        FAIL() << "the dialog did not become active";
    }
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(RegisteredUiCommands().OnCommand(ID_HELP_ONLINE));
    ASSERT_EQ(services.CallsOf("OpenUrl").size(), 1u);
    EXPECT_EQ(services.CallsOf("OpenUrl")[0].text, "https://www.example.org/plindoria/help/design/effect-settings.htm#glow");

    // A held mouse button (a drag on the canvas) runs no help.
    QTest::mousePress(edit, Qt::LeftButton);
    RunOnlineHelp();
    QTest::mouseRelease(edit, Qt::LeftButton);
    EXPECT_EQ(services.CallsOf("OpenUrl").size(), 1u);
}

}  // namespace
