// What a desktop user expects of the program's modified mark, in the real program offscreen:
// selecting leaves the document unmodified (no "*", no save prompt) while it stays one undo step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <string>

#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "shell_fixture.h"

namespace {

class DesktopNamesTest : public ProgramOnHomeTest {
protected:
    std::string Title() const { return frame->windowTitle().toStdString(); }
    CPlindoriaDoc* Document() { return shell->Document(); }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    const QPoint from{140, 110}, to{240, 180};
};

// Clicking objects selects them, an undo step as ever, but nothing the file keeps changes: the
// title gets no "*" and closing asks nothing.
TEST_F(DesktopNamesTest, SelectingLeavesTheTitleUnmarkedAndClosingAsksNothing) {
    Start();
    ASSERT_FALSE(HasFailure());
    ChooseTool(kToolRect);
    Drag(from, {(from + to) / 2, to});
    ASSERT_NE(Title().find('*'), std::string::npos) << "drawing modifies";
    std::filesystem::create_directories(Path("work"));
    services.fileAnswers = {Path("work/logo.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(Title(), "Zarvek Plindoria - [" + Path("work/logo.pdz") + "]");

    ChooseTool(kToolSelection);
    const size_t steps = History();
    ClickCanvas(QPoint(40, 40));           // off the drawing: everything unselected
    ClickCanvas((from + to) / 2);         // on it: selected
    ASSERT_TRUE(HasFailure() || History() >= steps + 2) << "each selection is an undo step";
    ASSERT_FALSE(Editor().GetSelection().empty());
    EXPECT_EQ(Title().find('*'), std::string::npos) << Title();
    EXPECT_FALSE(Document()->IsModified());

    // The history keeps the selection: Ctrl+Z takes it back, and still nothing is modified.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Commands().Action(ID_EDIT_UNDO)->isEnabled(); }, 20000));
    QTest::keyClick(frame->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(Editor().GetSelection().empty());
    EXPECT_EQ(Title().find('*'), std::string::npos) << Title();

    // Quitting asks nothing (a question would be answered Cancel and keep the window).
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());
}

}  // namespace
