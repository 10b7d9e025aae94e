// A command that fails while the real program runs (offscreen): Undo (Ctrl+Z) and Redo (Ctrl+Y)
// of a command planted to throw show the fatal-error message in an error box, write the error log
// where the program writes its files, with the command named by its string-table text, and the
// program goes on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/command.h"
#include "editor/history.h"
#include "editor/shapeeditor.h"
#include "model/codepage.h"
#include "shell_fixture.h"
#include "tests/support/ui_services_double.h"

namespace {

// Does nothing to the document; throws from Unexecute, or from an Execute after the first.
class CPlantedFault final : public TCommand {
public:
    CPlantedFault(uint32_t nameId, bool failUndo) : TCommand(nameId), m_failUndo(failUndo) {}
    bool Execute() override {
        if (!m_failUndo && m_runs++ > 0) throw std::runtime_error("planted");
        return TCommand::Execute();
    }
    bool Unexecute() override {
        if (m_failUndo) throw std::runtime_error("planted");
        return TCommand::Unexecute();
    }

private:
    bool m_failUndo;
    int m_runs = 0;
};

class ErrorLogTest : public ProgramOnHomeTest {
protected:
    // The log's lines (UTF-16 little-endian, CR LF).
    static std::vector<std::string> LogLines(const std::string& path) {
        const std::string bytes = ReadFile(path);
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
            lines.push_back(Utf16ToUtf8(text.substr(start, end - start)));
        return lines;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(ErrorLogTest, AFailingUndoOrRedoIsShownAndLoggedByName) {
    Start();
    ASSERT_FALSE(HasFailure());
    TCommands& history = Editor().GetCommands();
    // The log lives where the program writes its other files.
    const std::string log =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/error.log";
    EXPECT_EQ(history.GetErrorLogPath(), log);

    const struct {
        const char* what;
        uint32_t nameId;
        const char* name;
        bool failUndo;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        const char* description;
    } cases[] = {
        {"undo", 152, "Break Apart", true, Qt::ControlModifier, Qt::Key_Z,
         "unexecute command 'Break Apart' (0xe0000003)"},
        {"redo", 168, "Add Text", false, Qt::ControlModifier, Qt::Key_Y, "execute command 'Add Text' (0xe0000003)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        services.calls.clear();
        history.Clear();
        ASSERT_TRUE(Editor().DoCommand(std::make_unique<CPlantedFault>(c.nameId, c.failUndo)));
        if (!c.failUndo) {
            ASSERT_TRUE(history.SafeUndo());
        }
        const std::ptrdiff_t current = history.GetCurrent();
        frame->Commands().UpdateAll();
        QTest::keyClick(frame->windowHandle(), c.key, c.modifiers);
        QApplication::processEvents();

        // The message, in an error box, with the log's path.
        const auto boxes = services.CallsOf("MessageBox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
        EXPECT_EQ(boxes[0].caption, "Plindoria");
        const std::string expected = std::string("A fatal error occurred while ") + c.description +
                                     ". The error log has been written to '" + log + "'.";
        EXPECT_EQ(boxes[0].text.substr(0, expected.size()), expected) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("\n\nPlease save you work now and restart this program."), std::string::npos);

        // The log names the failing command and lists the history by name.
        const std::string named = std::string(c.name) + (c.failUndo ? "\t\t\t<Current>" : "");
        EXPECT_EQ(LogLines(log), (std::vector<std::string>{std::string("Exception caught while ") + c.description,
                                                           "[BEGIN COMMAND LIST]", named, "[END COMMAND LIST]"}));

        // The program goes on, the history where it was.
        EXPECT_EQ(history.GetCurrent(), current);
        EXPECT_TRUE(frame->isVisible());
    }
}

}  // namespace
