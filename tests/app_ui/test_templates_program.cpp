// New From Template in the real program, offscreen, on a test folder of templates beside the
// program: the chooser opens at start while "Show at Startup" is set, clearing it keeps the next
// start quiet; a chosen template opens untitled and modified; an unreadable one cannot be chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/base/fileutils.h"
#include "library/ui/dlgtemplates.h"
#include "model/library.h"
#include "platform/profile.h"
#include "shell_fixture.h"
#include "text/font.h"
#include "text/textobj.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/screenshots.h"
#include "tests/support/template_fixtures.h"

namespace {

class TemplatesProgramTest : public ShellTest {
protected:
    TemplatesProgramTest() { keepStartupTemplates = true; }
    void SetUp() override {
        ShellTest::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(Path("prog/Templates/01_Logo"));
        fs::create_directories(Path("prog/Templates/02_Other"));
        templatetest::WriteBytes(Path("prog/Templates/01_Logo/wide.pdz"),
                                 templatetest::TemplateBytes(640, 200, 0x00FFFF, 0, 0, 100, kepColor(255, 0, 0, 255)));
        std::ofstream(Path("prog/Templates/01_Logo/broken.pdz")) << std::string(80, 'z');
        SetAppFolder(Path("prog"));
    }
    void TearDown() override {
        m_act = nullptr;
        ShellTest::TearDown();
        SetAppFolder(std::string());
    }
    // From now on, every chooser that opens is handed to act, which must end it.
    void OnChooser(std::function<void(CDlgTemplates&)> act) {
        m_act = std::move(act);
        m_seen = 0;
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* chooser = qobject_cast<CDlgTemplates*>(QApplication::activeModalWidget());
            if (chooser == nullptr || chooser == m_last || !m_act) return;
            m_last = chooser;
            ++m_seen;
            m_act(*chooser);
        });
        m_poll.start();
    }
    // Lets the start-up's deferred steps run (the chooser among them).
    void Settle() {
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::function<void(CDlgTemplates&)> m_act;
    QTimer m_poll;
    CDlgTemplates* m_last = nullptr;
    int m_seen = 0;
};

TEST_F(TemplatesProgramTest, StartupChooserUntilClearedAndAChosenTemplateOpensUntitled) {
    ModalWatchdog watchdog([] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    watchdog.Start(30000);
    // First start: the chooser opens by itself; its setting is cleared and it is closed.
    OnChooser([](CDlgTemplates& chooser) {
        EXPECT_EQ(chooser.Labels(), (QStringList{"Logo", "Other"}));
        chooser.ShowAtStartup()->setChecked(false);
        chooser.reject();
    });
    Start();
    Settle();
    EXPECT_EQ(m_seen, 1);
    shell->ExitInstance();
    shell.reset();

    // The next start shows none.
    m_last = nullptr;
    Start();
    Settle();
    EXPECT_EQ(m_seen, 1);
    EXPECT_FALSE(shell->Document()->IsModified());

    // The command: the unreadable template cannot be chosen, the readable one opens untitled and
    // modified with its stage.
    std::string chosenPath;
    OnChooser([&](CDlgTemplates& chooser) {
        chooser.WaitForThumbnails();
        QListWidget* grid = chooser.Grid(0);
        ASSERT_EQ(grid->count(), 2);
        for (int i = 0; i < grid->count(); ++i) {
            QListWidgetItem* item = grid->item(i);
            if (CDlgTemplates::IsUnreadable(item)) {
                chooser.Choose(item);
                EXPECT_TRUE(chooser.ChosenPath().empty());
            }
        }
        for (int i = 0; i < grid->count(); ++i)
            if (CDlgTemplates::IsDrawn(grid->item(i))) chooser.Choose(grid->item(i));
        chosenPath = chooser.ChosenPath();
        if (chosenPath.empty()) chooser.reject();
    });
    frame->RouteCommand(ID_FILE_NEW_FROM_TEMPLATE);
    EXPECT_EQ(chosenPath, Path("prog/Templates/01_Logo/wide.pdz"));
    EXPECT_TRUE(shell->Document()->GetPathName().empty());
    EXPECT_TRUE(shell->Document()->IsModified());
    EXPECT_EQ(shell->Document()->GetSettings()->canvasWidth, 640);
    EXPECT_EQ(shell->Document()->GetSettings()->background, 0x00FFFF);
    EXPECT_FALSE(watchdog.Fired());
    m_poll.stop();
}

// The program with the templates the build ships: the start-up chooser offers them, and the one
// picked opens as an untitled, modified document with its texts and their fonts.
TEST_F(TemplatesProgramTest, AShippedTemplatePickedAtStartOpensUntitled) {
    SetAppFolder(std::filesystem::path(PLINDORIA_PROGRAM).parent_path().string());
    ModalWatchdog watchdog([] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    watchdog.Start(30000);
    std::string chosen;
    OnChooser([&](CDlgTemplates& chooser) {
        chooser.WaitForThumbnails();
        chooser.Choose(chooser.Grid(0)->item(0));
        chosen = chooser.ChosenPath();
        if (chosen.empty()) chooser.reject();
    });
    Start();
    Settle();
    m_poll.stop();
    EXPECT_EQ(m_seen, 1);
    ASSERT_FALSE(chosen.empty());
    EXPECT_NE(chosen.find("/Templates/01_Business/"), std::string::npos);
    EXPECT_TRUE(shell->Document()->GetPathName().empty());
    EXPECT_TRUE(shell->Document()->IsModified());
    size_t texts = 0, fonts = 0;
    for (const auto& object : kepDataKeeper::GetInstance()->GetDocumentLibrary()->GetObjects()) {
        texts += dynamic_cast<const kepText*>(object.get()) != nullptr;
        fonts += dynamic_cast<const kepFont*>(object.get()) != nullptr;
    }
    EXPECT_GE(texts, 2u);
    EXPECT_GE(fonts, 1u);
    EXPECT_FALSE(watchdog.Fired());
}

// The templates the build ships beside the program, in the chooser: the categories in their order,
// every thumbnail drawn by the worker, none unreadable, and a click on one chooses it.
TEST(ShippedTemplatesChooser, ListsTheCategoriesInOrderAndDrawsEveryTemplate) {
    CMemoryProfile profile;
    SetProfile(&profile);
    const std::filesystem::path program(PLINDORIA_PROGRAM);
    CDlgTemplates chooser((program.parent_path() / "Templates").string());
    ASSERT_EQ(chooser.Labels(), (QStringList{"Business", "Sports", "Technology", "Nature"}));
    for (int category = 0; category < chooser.CategoryCount(); ++category) {
        SCOPED_TRACE(category);
        chooser.ShowCategory(category);
        chooser.WaitForThumbnails();
        QListWidget* grid = chooser.Grid(category);
        EXPECT_GE(grid->count(), 3);
        for (int i = 0; i < grid->count(); ++i) {
            EXPECT_TRUE(CDlgTemplates::IsDrawn(grid->item(i))) << CDlgTemplates::PathOf(grid->item(i));
            EXPECT_FALSE(CDlgTemplates::IsUnreadable(grid->item(i)));
        }
    }
    chooser.show();
    chooser.ShowCategory(0);
    chooser.WaitForThumbnails();
    SaveScreenshot(chooser, "template_chooser_shipped");
    QListWidgetItem* last = chooser.Grid(chooser.CategoryCount() - 1)->item(0);
    chooser.Choose(last);
    EXPECT_EQ(chooser.ChosenPath(), CDlgTemplates::PathOf(last));
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    SetProfile(nullptr);
}

}  // namespace
