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
#include "shell_fixture.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/template_fixtures.h"

namespace {

class TemplatesProgramTest : public ShellTest {
protected:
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

}  // namespace
