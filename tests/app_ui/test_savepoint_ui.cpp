// The document's modified mark in the real program offscreen: the state the file holds reads clean
// and every other state modified, through a text edit cancelled with Esc (recorded already undone,
// so that Undo brings the typing back), Undo, Redo and Save in any order; the title's mark and the
// quit prompt follow it. A movie imported into a new document is held by no file: modified.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "../import/import_fixtures.h"
#include "app/base/command_ids.h"
#include "app/document/documentfile.h"
#include "canvas/tooltext.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "model/library.h"
#include "shell_fixture.h"
#include "text/paragraph.h"
#include "text/textobj.h"

namespace {

class SavePointTest : public ProgramOnHomeTest {
protected:
    static std::u16string TextOf(const kepObj& object) {
        std::u16string s;
        if (const auto* t = dynamic_cast<const kepText*>(&object))
            for (const auto& p : t->paragraphs) s += p->GetText();
        return s;
    }
    static std::vector<std::u16string> TextsOf(const kepLibrary& library) {
        std::vector<std::u16string> texts;
        for (const auto& obj : library.GetObjects())
            if (obj->IsKindOf(kepObjText)) texts.push_back(TextOf(*obj));
        return texts;
    }
    // The texts of the file, read as Open reads it.
    static std::vector<std::u16string> TextsInFile(const std::string& path) {
        const std::string bytes = ReadFile(path);
        DocumentReadResult read =
            ReadDocumentBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
        if (!read.ok()) return {u"(unreadable)"};
        return TextsOf(*read.library);
    }
    bool TitleMarked() { return frame->windowTitle().endsWith(QStringLiteral("*]")); }
    // Ctrl+Q answered with Cancel: whether the program asked to save (the window stays either way).
    bool QuitAsks() {
        const size_t before = services.CallsOf("MessageBox").size();
        services.messageAnswers = {IDCANCEL};
        Key(Qt::Key_Q, Qt::ControlModifier);
        services.messageAnswers.clear();
        EXPECT_TRUE(frame->isVisible());
        return services.CallsOf("MessageBox").size() == before + 1;
    }
    // Double-clicks the text's ink, types at its end and cancels with Esc.
    void TypeAtEndAndCancel(const QString& typed) {
        ChooseTool(kToolFreeTransform);
        ASSERT_GE(DoubleClickObjectIn(QRect(110, 110, 90, 60)).x(), 0);
        CToolText* tool = CurrentTextTool();
        ASSERT_TRUE(tool != nullptr && tool->IsEditing());
        canvas->setFocus();
        Key(Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QApplication::processEvents();
        Key(Qt::Key_Escape);
        ASSERT_FALSE(tool->IsEditing());
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

// A text "Alpha" saved, then edits cancelled with Esc, undone, redone and saved in turn: after every
// step the text shown, the file, the document's flag, the title's mark and the quit prompt agree.
TEST_F(SavePointTest, TheFilesStateIsCleanAndEveryOtherModifiedThroughEscUndoRedoAndSave) {
    Start();
    ASSERT_FALSE(HasFailure());
    ChooseTool(kToolText);
    Drag(QPoint(120, 120), {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Alpha"));
    Key(Qt::Key_Return);
    const std::string file = Path("alpha.pdz");
    services.fileAnswers = {file};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(TextsInFile(file), std::vector<std::u16string>{u"Alpha"});
    ASSERT_FALSE(shell->Document()->IsModified());

    // The document's flag, the title's mark and the file agree: clean exactly where the document
    // is what the file holds.
    const auto expectAgreement = [&] {
        const bool differs = TextsOf(*Library()) != TextsInFile(file);
        EXPECT_EQ(shell->Document()->IsModified(), differs);
        EXPECT_EQ(TitleMarked(), differs) << frame->windowTitle().toStdString();
    };
    const auto undo = [&] { Key(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [&] { Key(Qt::Key_Y, Qt::ControlModifier); };
    const auto save = [&] { Key(Qt::Key_S, Qt::ControlModifier); };
    // Esc, and the cancelled typing is one step for Undo.
    const auto cancel = [&](const QString& typed) {
        return [&, typed] {
            ASSERT_NO_FATAL_FAILURE(TypeAtEndAndCancel(typed));
            frame->Commands().UpdateAll();
            EXPECT_TRUE(frame->Commands().Action(ID_EDIT_UNDO)->isEnabled());
        };
    };
    // Undo or Redo until the document shows the texts, each state on the way checked too.
    const auto until = [&](const std::function<void()>& key, std::vector<std::u16string> texts) {
        return [&, key, texts] {
            for (int i = 0; i < 6 && TextsOf(*Library()) != texts; ++i) {
                key();
                expectAgreement();
            }
        };
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::u16string> shown;  // the document's texts afterwards
        bool modified;
    };
    const std::vector<Step> steps = {
        {"Esc drops the typing: the file's state", cancel(QStringLiteral("zz")), {u"Alpha"}, false},
        {"Undo brings the typing back", undo, {u"Alphazz"}, true},
        {"Redo drops it again", redo, {u"Alpha"}, false},
        {"Undo once more", undo, {u"Alphazz"}, true},
        {"Save writes the typing", save, {u"Alphazz"}, false},
        {"Redo drops what the file holds", redo, {u"Alpha"}, true},
        {"Undo back to the file", undo, {u"Alphazz"}, false},
        {"a second edit cancelled", cancel(QStringLiteral("yy")), {u"Alphazz"}, false},
        {"Undo brings the second typing", undo, {u"Alphazzyy"}, true},
        {"Undo back past the text", until(undo, {}), {}, true},
        {"Redo to the second typing", until(redo, {u"Alphazzyy"}), {u"Alphazzyy"}, true},
        {"Redo the cancel: the file's state", until(redo, {u"Alphazz"}), {u"Alphazz"}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_NO_FATAL_FAILURE(step.run());
        EXPECT_EQ(TextsOf(*Library()), step.shown);
        EXPECT_EQ(shell->Document()->IsModified(), step.modified);
        expectAgreement();
        if (step.modified) {
            EXPECT_TRUE(QuitAsks());
        }
    }
    // In the file's state Ctrl+Q quits without a question.
    const size_t boxes = services.CallsOf("MessageBox").size();
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(services.CallsOf("MessageBox").size(), boxes);
}

// A movie imported into a new document: no file holds it, so the title is marked and quitting or a
// new document asks first; Undo has nothing to take back and the mark stays.
TEST_F(SavePointTest, AMovieImportedIntoANewDocumentIsModified) {
    using namespace importtest;
    Start();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(shell->Document()->IsModified());
    const swftest::Bytes movie = swftest::Movie({{2, Shape(1)}, {26, Place(1, 1)}, {1, {}}});
    const std::string path = Path("movie.swf");
    Put(path, std::string(movie.begin(), movie.end()));
    services.fileAnswers = {path};
    frame->Commands().Action(ID_FILE_IMPORTSWF)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 0u);
    ASSERT_FALSE(Clip()->keys.empty());

    EXPECT_TRUE(shell->Document()->IsModified());
    EXPECT_TRUE(TitleMarked()) << frame->windowTitle().toStdString();
    EXPECT_TRUE(QuitAsks());
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands().Action(ID_EDIT_UNDO)->isEnabled());
    // File > New asks too, and Cancel keeps the movie.
    services.messageAnswers = {IDCANCEL};
    frame->Commands().Action(ID_FILE_NEW)->trigger();
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 2u);
    EXPECT_FALSE(Clip()->keys.empty());
    // Saved, it is clean.
    services.fileAnswers = {Path("movie.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_FALSE(shell->Document()->IsModified());
    EXPECT_FALSE(TitleMarked());
}

}  // namespace
