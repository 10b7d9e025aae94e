// The in-place editor's clipboard through the application's QClipboard (offscreen): copy and
// paste between editors, foreign plain text, damaged private data.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "tests/text/text_fixture.h"
#include "text/textobj.h"
#include "text/ui/teclipboardqt.h"

namespace {

// Moves text between editors by way of the application's single clipboard. Tests build texts from
// lists of lines and runs, place a caret or selection, copy or paste, and compare the result
// flattened to one string. A copy offers both a private rich format and plain text; a paste takes
// the rich data when present and plain text otherwise. The clipboard is shared state, so each test
// fills or clears it before pasting.
class TextClipboard : public texttest::TextFixture {
protected:
    // Each pair holds the starts-paragraph flag and the runs of one line. Bold alternates from 0
    // in every line, so neighbouring runs differ in format: "ab", "cd" becomes plain "ab" and bold
    // "cd".
    kepText* Make(std::vector<std::pair<int32_t, std::vector<std::u16string>>> lines) {
        kepText* t = NewText();
        t->layoutRect = {0, 0, 6000, 2000};
        for (auto& [starts, runs] : lines) {
            CParagraph* l = AddLine(t, starts);
            int32_t bold = 0;
            for (auto& s : runs) {
                TECharFormat f = Format(u"DejaVu Sans", 240);
                f.bold = bold;
                bold = 1 - bold;
                l->AppendRun(std::make_unique<TERun>(f, s));
            }
        }
        t->GetEditor().RelayoutFrom(0);
        // Undo counts in the tests start from zero only with the history emptied here.
        t->GetEditor().ClearHistory();
        return t;
    }
    static std::u16string Texts(kepText* t) {
        std::u16string s;
        for (const auto& l : t->paragraphs) {
            // "|" marks a line that starts a paragraph, "~" one that continues it. Nothing is
            // written while the result is empty, so an empty leading line does not show.
            if (!s.empty()) s += l->startsParagraph ? u"|" : u"~";
            s += l->GetText();
        }
        return s;
    }
    // Collapsing leaves no range selected, so a paste inserts here without replacing anything.
    static void CaretAt(CTextEditBase& e, int32_t ch, int32_t line) {
        e.SetCaret(ch, line, 0);
        e.CollapseSelection(0);
    }
    // Owned by the application object, which must exist before a fixture is constructed.
    QClipboard* board = QGuiApplication::clipboard();
};

TEST_F(TextClipboard, CopyAndPasteBetweenEditorsKeepsRunsFormatsAndParagraphs) {
    kepText* a = Make({{1, {u"ab", u"cd"}}, {0, {u"ef"}}, {1, {u"gh"}}});
    kepText* b = Make({{1, {u"XY"}}});
    // From behind "a" to behind "g": "b", "cd", "ef" and "g" over three lines.
    a->GetEditor().SetSelection(1, 0, 1, 2, 0);
    CopyTextEditSelection(a->GetEditor());
    const QMimeData* mime = board->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(kTERichMimeType));
    EXPECT_EQ(mime->text(), QStringLiteral("bcdef\ng"));  // continuation joined, "\n" between paragraphs
    EXPECT_TRUE(CanPasteIntoTextEdit());

    CTextEditBase& e = b->GetEditor();
    CaretAt(e, 1, 0);
    EXPECT_TRUE(PasteIntoTextEdit(e));
    EXPECT_EQ(Texts(b), u"Xbcdef|gY");
    // The plain "b" joins the run of "X" because their formats match, so four pieces make three
    // runs.
    ASSERT_EQ(b->paragraphs[0]->runs.size(), 3u);  // "Xb", bold "cd", "ef"
    EXPECT_EQ(b->paragraphs[0]->runs[1]->text, u"cd");
    EXPECT_EQ(b->paragraphs[0]->runs[1]->format.bold, 1);
    EXPECT_EQ(b->paragraphs[0]->runs[2]->format.bold, 0);
    EXPECT_EQ(e.GetUndoCount(), 1u);
    e.Undo();
    EXPECT_EQ(Texts(b), u"XY");

    // Cut removes the selection as one step and leaves it on the clipboard.
    a->GetEditor().SetSelection(0, 2, 2, 2, 0);
    CutTextEditSelection(a->GetEditor());
    // The emptied third line stays as a paragraph, hence the "|" at the end.
    EXPECT_EQ(Texts(a), u"abcd~ef|");
    EXPECT_EQ(board->text(), QStringLiteral("gh"));
}

TEST_F(TextClipboard, ForeignPlainTextPastesAsParagraphs) {
    kepText* t = Make({{1, {u"XY"}}});
    CTextEditBase& e = t->GetEditor();
    // "\r\n" has to count as one break; as two it would leave an empty paragraph between "one" and
    // "two".
    board->setText(QStringLiteral("one\r\ntwo\nthr\u00e9e"));
    EXPECT_TRUE(CanPasteIntoTextEdit());
    CaretAt(e, 1, 0);
    EXPECT_TRUE(PasteIntoTextEdit(e));
    EXPECT_EQ(Texts(t), u"Xone|two|thr\u00e9eY");
    // Every pasted character takes the format at the caret.
    for (const auto& l : t->paragraphs)
        for (const auto& r : l->runs) EXPECT_EQ(r->format.bold, 0);
    e.Undo();
    EXPECT_EQ(Texts(t), u"XY");
}

TEST_F(TextClipboard, PrivateDataWinsAndDamageInsertsNothing) {
    kepText* t = Make({{1, {u"XY"}}});
    CTextEditBase& e = t->GetEditor();
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("plain"));
    mime->setData(kTERichMimeType, QByteArray("\x01\x00\x00\x00\xff\xff\xff\xff", 8));  // a run count past the data
    // The clipboard takes ownership of the data, hence the release.
    board->setMimeData(mime.release());
    CaretAt(e, 2, 0);
    // The valid plain text beside the damaged data is not used as a fallback.
    EXPECT_FALSE(PasteIntoTextEdit(e));
    EXPECT_EQ(Texts(t), u"XY");
    EXPECT_FALSE(e.CanUndo());  // nothing inserted, nothing removed: no step

    board->clear();
    EXPECT_FALSE(CanPasteIntoTextEdit());
    e.SetSelection(0, 0, 1, 0, 0);
    // The result tells whether something was inserted, not whether the text changed.
    EXPECT_FALSE(PasteIntoTextEdit(e));
    EXPECT_EQ(Texts(t), u"Y");  // the selection still goes, as one step
    EXPECT_EQ(e.GetUndoCount(), 1u);
    e.Undo();
    EXPECT_EQ(Texts(t), u"XY");
}

TEST_F(TextClipboard, EmptySelectionCopiesEmptyData) {
    kepText* t = Make({{1, {u"XY"}}});
    CaretAt(t->GetEditor(), 1, 0);
    CopyTextEditSelection(t->GetEditor());
    const QMimeData* mime = board->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(kTERichMimeType));
    // The format is announced even with no bytes behind it, so its presence alone does not mean
    // there is content.
    EXPECT_TRUE(mime->data(kTERichMimeType).isEmpty());
    EXPECT_TRUE(mime->text().isEmpty());
}

}  // namespace
