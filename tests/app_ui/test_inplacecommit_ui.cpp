// A text still being typed in place when the document is written, in the real program offscreen:
// saving (Ctrl+S, Save As, the save prompt of closing), exporting, mailing and printing first end
// the edit as Enter does, one "Add Text" step, so that what is written is what the user sees.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/document/documentfile.h"
#include "canvas/tooltext.h"
#include "editor/shapeeditor.h"
#include "editor/textcmds.h"
#include "editor/tooltable.h"
#include "export/ui/exportpages.h"
#include "export/ui/printdlg.h"
#include "model/library.h"
#include "shell_fixture.h"
#include "tests/support/ui_services_double.h"
#include "text/textobj.h"

namespace {

class InPlaceCommitTest : public ProgramOnHomeTest {
protected:
    void SetUp() override {
        ProgramOnHomeTest::SetUp();
        std::filesystem::create_directories(Path("work"));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(frame->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    // A new text with the Text tool, typed and left in the edit (no Enter).
    CToolText* TypeNewText(QPoint at, const QString& text) {
        // An edit a failed check left running ends here, so that the drag starts a new text.
        if (CToolText* running = CurrentTextTool(); running != nullptr && running->IsEditing())
            running->CommitIfEditing();
        ChooseTool(kToolText);
        Drag(at, {});
        QTest::keyClicks(QApplication::focusWidget(), text);
        QApplication::processEvents();
        CToolText* tool = CurrentTextTool();
        EXPECT_TRUE(tool != nullptr && tool->IsEditing());
        return tool;
    }
    static std::u16string TextOf(const kepObj* object) {
        std::u16string s;
        if (const auto* t = dynamic_cast<const kepText*>(object))
            for (const auto& p : t->paragraphs) s += p->GetText();
        return s;
    }
    static std::vector<std::u16string> TextsOf(const kepLibrary& library) {
        std::vector<std::u16string> texts;
        for (const auto& obj : library.GetObjects())
            if (obj->IsKindOf(kepObjText)) texts.push_back(TextOf(obj.get()));
        return texts;
    }
    // The texts of a saved document, read back as Open reads it.
    static std::vector<std::u16string> TextsInFile(const std::string& path) {
        const std::string bytes = ReadFile(path);
        DocumentReadResult read =
            ReadDocumentBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
        if (!read.ok()) return {u"(unreadable: " + std::u16string(read.detail.begin(), read.detail.end()) + u")"};
        return TextsOf(*read.library);
    }
    // The name id of the step the history stands on.
    uint32_t CurrentStep() {
        TCommands& history = Editor().GetCommands();
        return history.GetCurrent() == TCommands::kEnd ? 0 : history.GetCommand(history.GetCurrent())->GetNameId();
    }
    // Runs f on the modal window the command opens, then closes that window.
    template <class Dialog>
    bool RunOnModal(int command, const std::function<void(Dialog&)>& f) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                f(*dialog);
                ran = true;
                dialog->reject();
            }
        });
        frame->Commands().UpdateAll();
        frame->Commands().Action(command)->trigger();
        QApplication::processEvents();
        return ran;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

// Ctrl+S on a document that has its file, Save As, and Yes to the save prompt of closing each
// write the text being typed, after one "Add Text" step; the document is then unmodified.
TEST_F(InPlaceCommitTest, SavesWriteTheTextBeingTyped) {
    Start();
    ASSERT_FALSE(HasFailure());
    const std::string file = Path("work/logo.pdz");
    services.fileAnswers = {file};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(shell->Document()->GetPathName(), file);
    ASSERT_EQ(TextsInFile(file), std::vector<std::u16string>{});

    // Ctrl+S while typing: no dialog, the file gets the text.
    CToolText* tool = TypeNewText({150, 150}, QStringLiteral("Hi"));
    ASSERT_NE(tool, nullptr);
    size_t steps = History();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(CurrentStep(), CCmdAddText::kNameId);
    EXPECT_EQ(TextsInFile(file), std::vector<std::u16string>{u"Hi"});
    EXPECT_FALSE(shell->Document()->IsModified());
    EXPECT_EQ(services.CallsOf("GetSaveFileName").size(), 1u);
    // The step is undone as any other: the text goes, and comes back with Redo.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TextsOf(*Library()), std::vector<std::u16string>{});
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(TextsOf(*Library()), std::vector<std::u16string>{u"Hi"});

    // Save As (Ctrl+Shift+S) while typing a second text.
    tool = TypeNewText({150, 250}, QStringLiteral("Ho"));
    steps = History();
    const std::string other = Path("work/other.pdz");
    services.fileAnswers = {other};
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(TextsInFile(other), (std::vector<std::u16string>{u"Hi", u"Ho"}));
    EXPECT_EQ(shell->Document()->GetPathName(), other);

    // Closing while typing a third: the document counts as modified, the prompt asks, Yes saves.
    tool = TypeNewText({150, 350}, QStringLiteral("Hu"));
    services.messageAnswers = {IDYES};
    EXPECT_TRUE(frame->close());
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_EQ(TextsInFile(other), (std::vector<std::u16string>{u"Hi", u"Ho", u"Hu"}));
}

// Export SVG, Export Image, Send As Email, Print and Page Setup, each while a text is being typed: the edit
// ends first (one "Add Text" step), and what is written is what writing again once nothing is
// edited gives, not what the document was before the text.
TEST_F(InPlaceCommitTest, ExportsMailAndPrintTakeTheTextBeingTyped) {
    Start();
    ASSERT_FALSE(HasFailure());
    int n = 0;
    const auto fresh = [&](const char* extension) { return Path("work/out" + std::to_string(++n) + extension); };

    struct Way {
        const char* name;
        // Writes the document with the way; the written file, or "" for none.
        std::function<std::string()> write;
    };
    const std::vector<Way> ways = {
        {"Export SVG",
         [&] {
             const std::string out = fresh(".svg");
             services.fileAnswers = {out};
             frame->Commands().UpdateAll();
             frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
             QApplication::processEvents();
             return out;
         }},
        {"Export Image",
         [&] {
             const std::string out = fresh(".png");
             services.fileAnswers = {out};
             EXPECT_TRUE(RunOnModal<CDlgExport>(ID_FILE_EXPORTLOGO,
                                                [](CDlgExport& dlg) { EXPECT_TRUE(dlg.OnExport()); }));
             return out;
         }},
        {"Send As Email",
         [&] {
             const size_t before = services.CallsOf("RunProcess").size();
             EXPECT_TRUE(RunOnModal<CSendMailDlg>(ID_FILE_EMAIL, [](CSendMailDlg& dlg) { EXPECT_TRUE(dlg.OnSend()); }));
             const auto runs = services.CallsOf("RunProcess");
             if (runs.size() != before + 1) return std::string();
             // The attachment: the argument after "--attach".
             std::vector<std::string> args;
             std::string arg;
             for (char c : runs.back().caption) {
                 if (c == '\0') {
                     args.push_back(arg);
                     arg.clear();
                 } else {
                     arg.push_back(c);
                 }
             }
             for (size_t i = 0; i + 1 < args.size(); ++i)
                 if (args[i] == "--attach") return args[i + 1];
             return std::string();
         }},
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        const Way& way = ways[i];
        SCOPED_TRACE(way.name);
        const std::string before = ReadFile(way.write());
        ASSERT_FALSE(before.empty());
        const std::u16string typed = {u'T', char16_t(u'0' + i)};
        CToolText* tool = TypeNewText({150, 120 + 60 * static_cast<int>(i)}, QString::fromStdU16String(typed));
        ASSERT_NE(tool, nullptr);
        const size_t steps = History();
        const std::string during = ReadFile(way.write());
        EXPECT_FALSE(tool->IsEditing());
        EXPECT_EQ(History(), steps + 1);
        EXPECT_EQ(CurrentStep(), CCmdAddText::kNameId);
        const std::vector<std::u16string> texts = TextsOf(*Library());
        EXPECT_NE(std::find(texts.begin(), texts.end(), typed), texts.end());
        const std::string after = ReadFile(way.write());
        EXPECT_EQ(History(), steps + 1);
        EXPECT_NE(during, before) << "the text is not in what was written";
        EXPECT_EQ(during, after);
    }

    // Print and Page Setup (whose miniature shows the page as it prints): by the time the window
    // shows, the edit has ended in one step and the text is the document's.
    struct Window {
        const char* name;
        const char16_t* typed;
        // Opens the window; at, run while it shows.
        std::function<void(const std::function<void()>& at)> open;
    };
    const std::vector<Window> windows = {
        {"Print", u"Pr",
         [&](const std::function<void()>& at) {
             const size_t before = services.CallsOf("PrintDialog").size();
             services.duringPrintDialog = at;
             Key(Qt::Key_P, Qt::ControlModifier);
             services.duringPrintDialog = nullptr;
             EXPECT_EQ(services.CallsOf("PrintDialog").size(), before + 1);
         }},
        {"Page Setup", u"Pv",
         [&](const std::function<void()>& at) {
             EXPECT_TRUE(RunOnModal<CDlgPrint>(ID_FILE_PAGE_SETUP, [&](CDlgPrint&) { at(); }));
         }},
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window& window = windows[i];
        SCOPED_TRACE(window.name);
        CToolText* tool = TypeNewText({320, 150 + 80 * static_cast<int>(i)}, QString::fromStdU16String(window.typed));
        ASSERT_NE(tool, nullptr);
        const size_t steps = History();
        bool editingAtWindow = true;
        std::vector<std::u16string> textsAtWindow;
        window.open([&] {
            editingAtWindow = tool->IsEditing();
            textsAtWindow = TextsOf(*Library());
        });
        EXPECT_FALSE(editingAtWindow);
        EXPECT_NE(std::find(textsAtWindow.begin(), textsAtWindow.end(), window.typed), textsAtWindow.end());
        EXPECT_EQ(History(), steps + 1);
        EXPECT_EQ(CurrentStep(), CCmdAddText::kNameId);
    }
}

}  // namespace
