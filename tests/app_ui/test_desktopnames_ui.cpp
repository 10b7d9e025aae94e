// What a desktop user expects of the program's names and of its modified mark, in the real
// program offscreen: selecting leaves the document unmodified (no "*", no save prompt) while it
// stays one undo step; Save As and print to a file propose the document's name (a template's
// for a document made from one) in the document's folder or the one last used.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <string>

#include "../support/template_fixtures.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "platform/ui/appprinter.h"
#include "shell_fixture.h"

namespace {

class DesktopNamesTest : public ProgramOnHomeTest {
protected:
    std::string Title() const { return frame->windowTitle().toStdString(); }
    CPlindoriaDoc* Document() { return shell->Document(); }
    // The path the last file dialog of the kind opened at.
    std::string LastInitial(const char* kind) const {
        const auto calls = services.CallsOf(kind);
        return calls.empty() ? std::string("(none)") : calls.back().initial;
    }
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

// Save As and print to a file propose the document's own name; the file dialogs open in the
// document's folder, else in the folder last used, else in the documents folder, never in the
// working folder.
TEST_F(DesktopNamesTest, FilesProposeTheDocumentsNameInItsFolder) {
    const std::string documents = Path("Documents");
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(Path("work"));
    std::filesystem::create_directories(Path("app/Templates/01_Food"));
    services.SetFallbackFolder(documents);
    ResetApplicationPrinter();
    // What the print dialog was given: the file of a print to a file, or the job's name for a
    // system printer (whose dialog names the file after it).
    std::string printFile, printJob;
    bool toFile = false;
    services.duringPrintDialog = [&] {
        QPrinter& printer = ApplicationPrinter();
        toFile = printer.outputFormat() == QPrinter::PdfFormat;
        printFile = printer.outputFileName().toStdString();
        printJob = printer.docName().toStdString();
    };
    const auto expectPrintProposes = [&](const std::string& folder, const std::string& name) {
        frame->RouteCommand(ID_FILE_PRINT1);
        if (toFile)
            EXPECT_EQ(printFile, folder + "/" + name + ".pdf");
        else
            EXPECT_EQ(printJob, name);
    };
    Start();
    ASSERT_FALSE(HasFailure());

    // A new document: the documents folder, the title as the name.
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(LastInitial("GetOpenFileName"), documents);
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), documents + "/Untitled.pdz");

    // A document made from a template proposes the template's name; it stays modified, selecting
    // included, until it is saved.
    const std::string templ = Path("app/Templates/01_Food/Sunrise Bakery.pdz");
    templatetest::WriteBytes(templ, templatetest::TemplateBytes(400, 300, 0xFFFFFF, 20, 20, 100, kepColor(255, 0, 0, 255)));
    ASSERT_TRUE(Document()->NewFromTemplate(templ));
    Editor().SelectAtPoint(POINT{60, 60}, false);
    Editor().UnselectAll();
    EXPECT_TRUE(Document()->IsModified());
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), documents + "/Sunrise Bakery.pdz");
    expectPrintProposes(documents, "Sunrise Bakery");
    EXPECT_EQ(ApplicationPrinter().docName(), QStringLiteral("Plindoria Printing File")) << "the job keeps its name";

    // Saved in a folder: the dialogs open there, and print proposes the file's name.
    services.fileAnswers = {Path("work/shop.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(Document()->GetPathName(), Path("work/shop.pdz"));
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), Path("work/shop.pdz"));
    frame->RouteCommand(ID_RESOURCE_IMPORTIMAGE);
    EXPECT_EQ(LastInitial("GetOpenFileName"), Path("work"));
    expectPrintProposes(Path("work"), "shop");

    // A new document again: the folder last used.
    frame->Commands().Action(ID_FILE_NEW)->trigger();
    ASSERT_TRUE(Document()->GetPathName().empty());
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(LastInitial("GetOpenFileName"), Path("work"));
}

}  // namespace
