// The in-place text editor: editing, history, caret, selection text and the clipboard bytes.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "model/binstream.h"
#include "tests/text/text_fixture.h"
#include "tests/text/text_state.h"
#include "text/tecommands.h"
#include "text/textobj.h"

namespace {

using texttest::TextFixture;

// A view that records what the editor asks of it.
struct RecordingView : TextEditView {
    // Each override bumps its own counter and does nothing else, so attaching this view gives the
    // editor something to call without changing the text under test.
    int redraws = 0, paragraphs = 0, selChanges = 0, regionChanges = 0, caretUpdates = 0;
    void Redraw() override { ++redraws; }
    void DrawParagraphs(int32_t) override { ++paragraphs; }
    void OnSelChange() override { ++selChanges; }
    void OnRegionChanged(int32_t) override { ++regionChanges; }
    void UpdateCaret() override { ++caretUpdates; }
};

// Make builds a laid-out text with an empty history, a test drives its editor, and Texts and Dump
// read the result. Texts shows the wording and the line breaks; Dump gives bytes to compare when
// an undo or redo must restore a state exactly.
class TextEdit : public TextFixture {
protected:
    // Each pair is one line: its startsParagraph flag (1 starts a paragraph, 0 continues the line
    // above) and the texts of its runs. Runs alternate between plain and bold, starting plain, so
    // {1, {u"ab", u"cd"}} is one line with plain "ab" and bold "cd". The size is in twentieths of
    // a point, so the default 240 is 12 points.
    kepText* Make(std::vector<std::pair<int32_t, std::vector<std::u16string>>> lines, int32_t size = 240) {
        kepText* t = NewText();
        t->layoutRect = {0, 0, 6000, 2000};
        for (auto& [starts, runs] : lines) {
            CParagraph* l = AddLine(t, starts);
            bool bold = false;
            for (auto& s : runs) {
                TECharFormat f = Format(u"DejaVu Sans", size);
                // Neighbouring runs get different formats so that the boundary between them is a
                // real one. The flag restarts at plain on each line.
                f.bold = bold ? 1 : 0;
                bold = !bold;
                l->AppendRun(std::make_unique<TERun>(f, s));
            }
        }
        t->GetEditor().RelayoutFrom(0);
        t->GetEditor().AttachView(&view);
        // Clearing comes last, so undo counts and undo-until-false loops cover just the test's own
        // edits.
        t->GetEditor().ClearHistory();
        return t;
    }
    static std::vector<uint8_t> Dump(kepText* t) { return texttest::EditStateBytes(*t); }
    // A line that starts a paragraph is preceded by "|", a continuation line by "~": "ab" followed
    // by a continuation "cd" reads "ab~cd". The separator depends on text already collected, so
    // leading empty lines leave no mark.
    static std::u16string Texts(kepText* t) {
        std::u16string s;
        for (const auto& l : t->paragraphs) {
            if (!s.empty()) s += l->startsParagraph ? u"|" : u"~";
            s += l->GetText();
        }
        return s;
    }
    // One view serves all the texts a test makes, so its counters add up over their editors.
    RecordingView view;
};

TEST_F(TextEdit, BeginEditGivesSelectedPlaceholderThatCannotBeUndone) {
    kepText* t = NewText();
    t->layoutRect = {0, 0, 3000, 500};
    CTextEditBase& e = t->GetEditor();
    // The test adds no lines to the text, so there is no run here whose format the placeholder
    // could take; the insertion format is set before BeginEdit.
    e.insertionFormat = Format(u"DejaVu Sans", 480);
    e.AttachView(&view);
    e.BeginEdit();
    ASSERT_EQ(t->paragraphs.size(), 1u);
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"Input text here");
    TEPosition s, en;
    e.GetSelection(s, en);
    EXPECT_EQ(s, (TEPosition{0, 0}));
    // "Input text here" has 15 characters, so the selection runs from the first to past the last
    // and the next typed character replaces it all.
    EXPECT_EQ(en, (TEPosition{15, 0}));
    // Inserting the placeholder must leave neither an undo step nor the changed flag, otherwise
    // opening an empty text would count as an edit.
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.IsChanged());
    e.OnChar(u'x');
    EXPECT_EQ(Texts(t), u"x");
    // Replacing the placeholder is a single step: the first undo brings all 15 characters back and
    // the second finds nothing left.
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(Texts(t), u"Input text here");
    EXPECT_FALSE(e.Undo());
}

TEST_F(TextEdit, TypingMakesOneStepPerCharacterAndSkipsTabsAndEmptySteps) {
    kepText* t = Make({{1, {u"ab"}}});
    CTextEditBase& e = t->GetEditor();
    // SetCaret followed by CollapseSelection is how these tests place an empty selection at a
    // position; arguments run character first, then line.
    e.SetCaret(2, 0, 0);
    e.CollapseSelection(0);
    e.OnChar(u'c');
    e.OnChar(u'd');
    e.OnChar(u'\t');
    EXPECT_EQ(Texts(t), u"abcd");
    // Three characters were sent but the tab was dropped, leaving one step for "c" and one for
    // "d".
    EXPECT_EQ(e.GetUndoCount(), 2u);
    // A character that arrives while the mouse button is down is ignored, so the text stays
    // "abcd".
    e.OnChar(u'e', /*mouseDown=*/true);
    EXPECT_EQ(Texts(t), u"abcd");
    // Backspace at the start of a line and Delete at the end of the text add no step.
    e.SetCaret(0, 0, 0);
    e.CollapseSelection(0);
    e.Backspace();
    e.SetCaret(4, 0, 0);
    e.CollapseSelection(0);
    e.DeleteForward();
    // The count is still 2 after the ignored character, the Backspace and the Delete. An empty
    // step here would make the next undo appear to do nothing.
    EXPECT_EQ(e.GetUndoCount(), 2u);
    e.Undo();
    EXPECT_EQ(Texts(t), u"abc");
    e.Undo();
    EXPECT_EQ(Texts(t), u"ab");
    e.Redo();
    EXPECT_EQ(Texts(t), u"abc");
}

TEST_F(TextEdit, TypingAtTheStartOfALineKeepsItsText) {
    // Positions are {character, line}. The texts use the notation of Texts, so "x~cd" means that
    // the second line has lost its paragraph start and become a continuation.
    struct Case {
        TEPosition from, to;
        std::u16string texts;
    } cases[] = {
        {{0, 0}, {0, 0}, u"xab|cd"},  // empty selection at char 0: the first run keeps its text
        {{0, 1}, {0, 1}, u"ab|xcd"},
        {{0, 0}, {1, 0}, u"xb|cd"},   // a selection from char 0 inside the first run
        {{0, 0}, {2, 0}, u"x|cd"},
        {{0, 0}, {0, 1}, u"x~cd"},    // across the break: the lines join
    };
    // A new text for each case keeps one case's edits and history out of the next.
    for (const Case& c : cases) {
        kepText* t = Make({{1, {u"ab"}}, {1, {u"cd"}}});
        CTextEditBase& e = t->GetEditor();
        const auto before = Dump(t);
        e.SetCaret(c.from.ch, c.from.line, 0);
        e.SetSelection(c.from.ch, c.from.line, c.to.ch, c.to.line, 0);
        e.OnChar(u'x');
        EXPECT_EQ(Texts(t), c.texts);
        // The typed character lands where the selection began, so the caret ends just after it, at
        // character 1 of the starting line, even when the selection spanned two lines.
        EXPECT_EQ(e.GetCaret(), (TEPosition{1, c.from.line}));
        e.Undo();
        EXPECT_EQ(Dump(t), before);
    }
}

TEST_F(TextEdit, BytesTypedAndPastedAreWindows1252) {
    kepText* t = Make({{1, {u"ab"}}});
    CTextEditBase& e = t->GetEditor();
    e.SetCaret(2, 0, 0);
    e.CollapseSelection(0);
    // The unicode field tells InsertChar how to read the value: 0 takes it as a Windows-1252 byte,
    // 1 as a Unicode character. Byte 0x80 therefore becomes the euro sign, U+20AC.
    struct Case {
        uint32_t c;
        int32_t unicode;
    } typed[] = {{0xE9, 0}, {0x80, 0}, {0x09, 0}, {0x1F, 0}, {0x141, 0}, {0x141, 1}, {0x1F600, 1}};
    for (const Case& c : typed) e.InsertChar(c.c, c.unicode);
    EXPECT_EQ(Texts(t), u"ab\u00e9\u20ac\u0141");  // tabs, controls and characters past 16 bits are skipped
    // Seven values go in and three steps come out: 0xE9, 0x80 and 0x141 sent as Unicode. The same
    // 0x141 sent as a byte does not fit in one and adds nothing.
    EXPECT_EQ(e.GetUndoCount(), 3u);
    const std::string ansi = "caf\xe9\r\nx";
    e.PasteData(std::vector<uint8_t>(ansi.begin(), ansi.end()), kTEClipAnsi);
    // The pair "\r\n" makes one paragraph break, not two, and byte 0xE9 is converted just as it is
    // when typed.
    EXPECT_EQ(Texts(t), u"ab\u00e9\u20ac\u0141caf\u00e9|x");
    e.SelectAll();
    // Going back to bytes, U+0141 has no place in Windows-1252 and turns into "?", while the euro
    // sign returns to 0x80 and the paragraph break to "\r\n".
    EXPECT_EQ(e.GetSelectionAnsiText(), "ab\xe9\x80?caf\xe9\r\nx");
}

TEST_F(TextEdit, ArrowKeysAcrossContinuationLinesAndCollapse) {
    kepText* t = Make({{1, {u"abc"}}, {0, {u"def"}}, {1, {u"gh"}}});
    CTextEditBase& e = t->GetEditor();
    // On a wrapped paragraph, {3, 0} and {0, 1} are the same place in the text, between "c" and
    // "d". That is why Right from {3, 0} goes to {1, 1}: stopping at {0, 1} would pass no
    // character. Where the next line starts a paragraph, the break itself is the step, so {3, 1}
    // goes to {0, 2}.
    struct Case {
        TEPosition from;
        int32_t key;
        TEPosition to;
    } cases[] = {
        {{0, 1}, kTEKeyLeft, {3, 0}},   // start of a continuation line: end of the previous line
        {{3, 0}, kTEKeyRight, {1, 1}},  // full length, next continues a word: char 1 of the next line
        {{2, 0}, kTEKeyRight, {0, 1}},  // line-end position (length - 1): char 0 of the next line
        {{3, 1}, kTEKeyRight, {0, 2}},  // next line starts a paragraph
        {{2, 2}, kTEKeyRight, {2, 2}},  // last line: nothing
        {{0, 0}, kTEKeyLeft, {0, 0}},
        {{1, 1}, kTEKeyEnd, {3, 1}},
        {{1, 1}, kTEKeyHome, {0, 1}},
    };
    for (const Case& c : cases) {
        e.SetCaret(c.from.ch, c.from.line, 0);
        e.CollapseSelection(0);
        // Confirms that the starting position was accepted as given, so that a mismatch after the
        // key press comes from the key handling and not from an adjusted start.
        ASSERT_EQ(e.GetCaret(), c.from);
        e.OnKeyDown(c.key, false);
        EXPECT_EQ(e.GetCaret(), c.to) << c.key << " from " << c.from.ch << "," << c.from.line;
    }
    // Shift extends from the anchor; Left or Right without Shift only collapses to the start.
    e.SetCaret(1, 0, 0);
    e.CollapseSelection(0);
    e.OnKeyDown(kTEKeyRight, true);
    // The first press moves the end from {1, 0} to {2, 0}. The second starts at length - 1 and so
    // goes to {0, 1}, not {3, 0}, while the anchor stays at {1, 0}.
    e.OnKeyDown(kTEKeyRight, true);
    TEPosition s, en;
    e.GetSelection(s, en);
    EXPECT_EQ(s, (TEPosition{1, 0}));
    EXPECT_EQ(en, (TEPosition{0, 1}));
    // Without Shift, Right neither advances nor goes to the selection's end: the caret comes back
    // to {1, 0}.
    e.OnKeyDown(kTEKeyRight, false);
    e.GetSelection(s, en);
    EXPECT_EQ(s, (TEPosition{1, 0}));
    EXPECT_EQ(en, s);
    EXPECT_EQ(e.GetCaret(), s);
}

TEST_F(TextEdit, CaretWidthCoversTheCharacterInOverwriteMode) {
    // Spacing brings the first character's advance to 239 twips: (239 + 1) / 20 = 12 pixels.
    kepText* t = Make({{1, {u"ab"}}}, 480);
    TERun& run = *t->paragraphs[0]->runs[0];
    TECharFormat f = run.format;
    // The natural advance of "a" before "b" depends on the font, so the spacing is computed as
    // whatever is missing to reach 239. This keeps the expected pixel width fixed whatever the
    // font's metrics are.
    f.spacing = 239 - Advance(f, u'a', u'b');
    // The mask restricts the change to the spacing, and the layout after it brings the line up to
    // date with the new widths.
    run.SetFormat(f, kTEMaskSpacing);
    t->GetEditor().RelayoutFrom(0);
    ASSERT_EQ(run.GetCharWidth(0), 239);
    CTextEditBase& e = t->GetEditor();
    // Insert mode 0 is overwriting. At character 0 the caret covers "a" and is 12 wide; at
    // character 2, the end of the line, there is nothing to cover and it falls back to the 2 it
    // has in insert mode.
    struct Case {
        int32_t insertMode, ch, width;
    } cases[] = {{0, 0, 12}, {0, 2, 2}, {1, 0, 2}, {1, 2, 2}};
    for (const Case& c : cases) {
        e.insertMode = c.insertMode;
        e.SetCaret(c.ch, 0, 0);
        EXPECT_EQ(e.GetCaretWidth(), c.width) << c.insertMode << " " << c.ch;
    }
}

TEST_F(TextEdit, HitsLeftOfAndBelowTheLines) {
    kepText* t = Make({{1, {u"abc"}}, {1, {u"de"}}});
    CTextEditBase& e = t->GetEditor();
    // Points outside the text are pulled to the nearest place in it: left of a line gives its
    // character 0, below the last line gives the last line, and right of a line's end gives its
    // length, here 2.
    EXPECT_EQ(e.HitTest(-50, 0), (TEPosition{0, 0}));
    EXPECT_EQ(e.HitTest(5, 100000), (TEPosition{0, 1}));
    EXPECT_EQ(e.HitTest(100000, 100000), (TEPosition{2, 1}));
    const int32_t x0 = t->paragraphs[0]->GetLineStartX();
    const int32_t w0 = t->paragraphs[0]->runs[0]->GetCharWidth(0);
    // A point exactly on the edge between "a" and "b" belongs to the position after "a".
    EXPECT_EQ(e.HitTest(x0 + w0, t->paragraphs[0]->topY), (TEPosition{1, 0}));
}

TEST_F(TextEdit, CharIteratorStaysInsideItsParagraph) {
    kepText* t = Make({{1, {u"ab"}}, {0, {u"c"}}, {1, {u"d"}}});
    CCharIterator it(t->paragraphs[0].get(), 0);
    // The iterator stands on character 0 but reports position 1: GetPosition gives the place just
    // after the current character.
    EXPECT_EQ(it.GetPosition(), (TEPosition{1, 0}));
    it.Next();
    it.Next();
    EXPECT_EQ(it.GetChar(), u'c');
    EXPECT_EQ(it.GetPosition(), (TEPosition{1, 1}));
    it.Next();
    EXPECT_TRUE(it.AtEnd());  // stops before the next paragraph
    CCharIterator first(t->paragraphs[0].get(), 0);
    CCharIterator moved = first;
    // Stepping back from the paragraph's first character leaves the iterator where it was, so
    // Differs finds no difference from the untouched copy.
    moved.Prev();
    EXPECT_EQ(moved.Differs(first), 0);
}

TEST_F(TextEdit, FormatQueryComparesEverySelectedRun) {
    kepText* t = Make({{1, {u"ab", u"cd"}}});
    CTextEditBase& e = t->GetEditor();
    e.SetSelection(0, 0, 4, 0, 0);
    TECharFormat f;
    // The returned mask has a bit set for each property the whole selection agrees on. The
    // selection spans plain "ab" and bold "cd", so the bold bit is clear while the face bit stays
    // set.
    const uint32_t mask = e.GetSelectionCharFormat(f);
    EXPECT_EQ(mask & kTEMaskBold, 0u);
    EXPECT_NE(mask & kTEMaskFace, 0u);
    // Characters 0 to 2 lie within the plain run alone, so there is nothing to disagree and all
    // bits are set.
    e.SetSelection(0, 0, 2, 0, 0);
    EXPECT_EQ(e.GetSelectionCharFormat(f), kTEMaskAll);
}

TEST_F(TextEdit, BoldOnEmptySelectionMakesTheNextCharacterBold) {
    kepText* t = Make({{1, {u"ab"}}});
    CTextEditBase& e = t->GetEditor();
    e.SetCaret(2, 0, 0);
    e.CollapseSelection(0);
    const auto before = Dump(t);
    e.SetBold(1);
    // With nothing selected, SetBold touches no run; the format is held for the next typed
    // character.
    EXPECT_EQ(Dump(t), before);
    e.OnChar(u'c');
    // The bold "c" must get its own run, because joining it to "ab" would lose either its format
    // or theirs.
    ASSERT_EQ(t->paragraphs[0]->runs.size(), 2u);
    EXPECT_EQ(t->paragraphs[0]->runs[1]->text, u"c");
    EXPECT_EQ(t->paragraphs[0]->runs[1]->format.bold, 1);
}

TEST_F(TextEdit, SelectionTextSeparatesParagraphsAndJoinsContinuations) {
    kepText* t = Make({{1, {u"first"}}, {1, {u"sec"}}, {0, {u"ond"}}});
    CTextEditBase& e = t->GetEditor();
    e.SelectAll();
    EXPECT_EQ(e.GetSelectionUnicodeText(), u"first\r\nsecond");
    EXPECT_EQ(e.GetSelectionAnsiText(), "first\r\nsecond");
    e.SetSelection(2, 0, 2, 0, 0);
    // An empty selection gives no bytes at all, not a header with a count of zero.
    EXPECT_TRUE(e.SerializeSelection().empty());
}

TEST_F(TextEdit, SerialisedSelectionBytes) {
    kepText* t = Make({{1, {u"xy"}}});
    CTextEditBase& e = t->GetEditor();
    e.SetSelection(1, 0, 2, 0, 0);
    // The expected bytes are written out field by field: one paragraph, one run in it, the run's
    // format, then its text. The selection starts inside the run, so just "y" is stored, with the
    // full format.
    oBinStream o;
    o.WriteU32(1);
    o.WriteU32(1);
    t->paragraphs[0]->runs[0]->format.Write(o);
    o.WriteWString(u"y");
    EXPECT_EQ(e.SerializeSelection(), o.ToVector());
}

TEST_F(TextEdit, CopyAndPasteKeepRunsFormatsAndParagraphBreaks) {
    kepText* a = Make({{1, {u"ab", u"cd"}}, {1, {u"ef"}}});
    kepText* b = Make({{1, {u"XY"}}});
    a->GetEditor().SelectAll();
    // The clipboard content is taken from one text and pasted into another, so it has to carry the
    // formats by itself.
    const auto clip = a->GetEditor().CopySelection();
    CTextEditBase& e = b->GetEditor();
    e.SetCaret(1, 0, 0);
    e.CollapseSelection(0);
    const auto before = Dump(b);
    e.PasteData(clip.rich, kTEClipRich);
    // The paste splits "XY" at the caret. The first pasted paragraph continues after "X", and "Y"
    // follows the last one, giving "Xabcd" and "efY".
    EXPECT_EQ(Texts(b), u"Xabcd|efY");
    // The pasted plain "ab" has the same format as "X", so the two merge into one run and the line
    // has two runs, not three.
    ASSERT_EQ(b->paragraphs[0]->runs.size(), 2u);  // "Xab" and bold "cd"
    EXPECT_EQ(b->paragraphs[0]->runs[1]->format.bold, 1);
    EXPECT_EQ(e.GetUndoCount(), 1u);
    e.Undo();
    EXPECT_EQ(Dump(b), before);
    // Plain text pastes as paragraphs; carriage returns are dropped.
    const std::u16string plain = u"one\r\ntwo";
    std::vector<uint8_t> bytes;
    // The Unicode clipboard data is UTF-16 with the low byte first, so "o" becomes 6F 00.
    for (char16_t c : plain) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The undo above has brought "XY" back, so character 2 is again the end of its only line.
    e.SetCaret(2, 0, 0);
    e.CollapseSelection(0);
    e.PasteData(bytes, kTEClipUnicode);
    EXPECT_EQ(Texts(b), u"XYone|two");
}

TEST_F(TextEdit, DamagedRichDataInsertsNothing) {
    kepText* t = Make({{1, {u"ab"}}});
    CTextEditBase& e = t->GetEditor();
    const auto before = Dump(t);
    // The counts are 32-bit with the low byte first: FF FF FF 7F is 2147483647, and FF FF FF FF is
    // the largest unsigned value, or -1 when read as signed. The third entry has believable counts
    // of one and fails later, inside the run's format.
    const std::vector<std::vector<uint8_t>> bad = {
        {0xFF, 0xFF, 0xFF, 0x7F},                        // huge paragraph count
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},            // huge run count
        {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, // face longer than the data
    };
    for (const auto& b : bad) {
        // Rejection has to come before any line is changed: the return value says that the data
        // was refused, and the dump shows that no part of it was inserted.
        EXPECT_FALSE(e.InsertRichData(b.data(), b.size()));
        EXPECT_EQ(Dump(t), before);
    }
}

TEST_F(TextEdit, MarginAndIndentClampsAndUndoOverTwoParagraphs) {
    kepText* t = Make({{1, {u"abc"}}, {0, {u"de"}}, {1, {u"fg"}}});
    t->paragraphs[0]->leftMargin = 100;
    t->paragraphs[1]->leftMargin = 100;
    t->paragraphs[2]->leftMargin = 300;
    CTextEditBase& e = t->GetEditor();
    const auto before = Dump(t);
    e.SetSelection(1, 1, 1, 2, 0);
    e.SetMarginLeft(-50);  // a negative request becomes 0
    for (const auto& l : t->paragraphs) EXPECT_EQ(l->leftMargin, 0);
    // The margin is 0 by now, so the lowest indent allowed is also 0 and the request for -200 has
    // no room.
    e.SetIndent(-200);     // a negative indent stops at minus the left margin
    EXPECT_EQ(t->paragraphs[0]->indent, 0);
    EXPECT_EQ(t->paragraphs[1]->indent, 0);
    e.Undo();
    e.Undo();
    // The left margins were 100, 100 and 300, so undo has to bring back each line's own value, not
    // one shared by the selection.
    EXPECT_EQ(Dump(t), before);
}

TEST_F(TextEdit, MarginClampNumbers) {
    // Each case on a fresh line in a region 3000 wide: W = 3000 - 79 = 2921, m = widest
    // character + 1, i = the indent of a paragraph-start line.
    const int32_t m = [&] {
        kepText* probe = Make({{1, {u"mW"}}});
        return probe->GetEditor().GetMinContentWidth();
    }();
    ASSERT_GT(m, 1);
    // Where a limit is reached through a lack of room, left + right + indent + m comes to exactly
    // W. In the fourth case a left margin of 400 is granted and the right one shrinks from 2800 to
    // 2921 - m - 400. In the last, a left margin of 100 leaves 2921 - 100 - m = 2821 - m for the
    // indent.
    struct Case {
        int kind;  // 0 left margin, 1 right margin, 2 indent
        int32_t left0, right0, indent0, value;
        int32_t left, right, indent;
    } cases[] = {
        {0, 0, 0, 0, 5000, 2921 - m, 0, 0},              // left = W - m - i
        {0, 0, 0, 200, 5000, 2921 - m - 200, 0, 200},    // ... less the indent
        {0, 300, 0, 0, -50, 0, 0, 0},                    // a negative request is 0
        {0, 0, 2800, 0, 400, 400, 2921 - m - 400, 0},    // the right margin gives way
        {1, 2921 - m, 0, 0, 5000, 1, 2920 - m, 0},       // left drops to 1, right takes the shortfall
        {1, 0, 0, 0, 700, 0, 700, 0},
        {2, 1, 2920 - m, 0, -500, 1, 2920 - m, -1},      // a negative indent stops at minus the left margin
        {2, 1, 2920 - m, 0, 5000, 1, 2920 - m, 0},       // no room left: W - right - left - m = 0
        {2, 100, 0, 0, 5000, 100, 0, 2821 - m},
    };
    for (const Case& c : cases) {
        kepText* t = Make({{1, {u"mW"}}});
        CParagraph& l = *t->paragraphs[0];
        // The starting values are written straight into the line, so they go through none of the
        // clamps being tested and leave no undo step.
        l.leftMargin = c.left0;
        l.rightMargin = c.right0;
        l.indent = c.indent0;
        t->layoutRect = {0, 0, 3000, 2000};
        CTextEditBase& e = t->GetEditor();
        e.SelectAll();
        // Taken after the starting values and the narrower region are in place, because that is
        // the state undo has to return to.
        const auto before = Dump(t);
        if (c.kind == 0) e.SetMarginLeft(c.value);
        if (c.kind == 1) e.SetMarginRight(c.value);
        if (c.kind == 2) e.SetIndent(c.value);
        EXPECT_EQ(l.leftMargin, c.left) << c.kind << " " << c.value;
        EXPECT_EQ(l.rightMargin, c.right) << c.kind << " " << c.value;
        EXPECT_EQ(l.indent, c.indent) << c.kind << " " << c.value;
        e.Undo();
        EXPECT_EQ(Dump(t), before);
    }
}

TEST_F(TextEdit, DeletingAcrossParagraphsMakesAContinuationAndUndoRestoresTheLines) {
    kepText* t = Make({{1, {u"ab", u"cd"}}, {1, {u"ef"}}, {1, {u"gh"}}});
    CTextEditBase& e = t->GetEditor();
    const auto before = Dump(t);
    // The selection runs from after "a" to after "g". The bold run "cd" and the whole line "ef"
    // fall inside it, and since the break before "gh" goes as well, "h" is left as a continuation
    // line.
    e.SetSelection(1, 0, 1, 2, 0);
    e.DeleteForward();
    EXPECT_EQ(Texts(t), u"a~h");
    e.Undo();
    EXPECT_EQ(Dump(t), before);
    e.Redo();
    EXPECT_EQ(Texts(t), u"a~h");
}

TEST_F(TextEdit, RegionGrowthIsUndoneWithItsReplacement) {
    kepText* t = Make({{1, {u"a"}}, {1, {u"b"}}});
    CTextEditBase& e = t->GetEditor();
    // The region is narrowed directly, outside the history, so that the wide "W" may need more
    // room than it offers.
    t->layoutRect.right = 200;
    const auto before = Dump(t);
    e.SetSelection(0, 0, 1, 1, 0);
    e.OnChar(u'W');
    // The replaced selection, the new character and any growth of the region form one step, so a
    // single undo must bring back the old region together with the old text.
    EXPECT_EQ(e.GetUndoCount(), 1u);
    e.Undo();
    EXPECT_EQ(Dump(t), before);
}

// Whether the region holds every line: the lines stand 40 twips below its top edge, one under the
// other, and each lies wholly inside it.
::testing::AssertionResult HoldsEveryLine(const kepText& t) {
    const RECT r = t.layoutRect;
    // Sums are done in 64 bits so that extreme coordinates cannot overflow. Tops and line starts
    // are compared with the region's height and width, not its bottom and right, because they are
    // measured from its top left corner.
    const int64_t height = int64_t(r.bottom) - r.top, width = int64_t(r.right) - r.left;
    for (size_t i = 0; i < t.paragraphs.size(); ++i) {
        const CParagraph& l = *t.paragraphs[i];
        if (int64_t(l.topY) + l.height > height)
            return ::testing::AssertionFailure() << "line " << i << " of " << t.paragraphs.size() << " ends at "
                                                 << int64_t(l.topY) + l.height << ", the region is " << height
                                                 << " high";
        if (int64_t(l.GetLineStartX()) + l.GetRunsWidth() > width)
            return ::testing::AssertionFailure() << "line " << i << " ends at x "
                                                 << int64_t(l.GetLineStartX()) + l.GetRunsWidth()
                                                 << ", the region is " << width << " wide";
    }
    return ::testing::AssertionSuccess();
}

// Gives the bytes PasteData takes as kTEClipUnicode: two for each UTF-16 unit, low byte first,
// with no terminator. "A" becomes 41 00.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
    std::vector<uint8_t> bytes;
    for (char16_t c : s) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

// Each step that changes the lines leaves a region holding every line, in the edit and after its
// undo and redo: a word or the whole text set larger, typing into the enlarged line, pasted lines
// (plain and rich), a paragraph break, and deletions. The text starts as a placed text of one
// line at 24 points, its region one line high.
TEST_F(TextEdit, TheRegionHoldsEveryLineThroughFormatPasteBreakAndDeletionAndTheirUndo) {
    std::u16string many;
    for (int i = 0; i < 73; ++i) many += u"line " + std::u16string(1, char16_t(u'A' + i % 26)) + u"\r\n";
    // The source text is set at 960, or 48 points, twice the size of the text it is pasted into,
    // so the pasted lines are taller as well as more numerous.
    const std::vector<uint8_t> rich = [&] {
        kepText* source = Make({{1, {u"first", u"BIG"}}, {1, {u"second"}}, {1, {u"third"}}}, 960);
        source->GetEditor().SelectAll();
        return source->GetEditor().CopySelection().rich;
    }();
    // A step may make several undo entries, so the loop below undoes and redoes until the editor
    // reports that nothing is left instead of counting.
    struct Case {
        const char* what;
        std::function<void(CTextEditBase&)> step;
    } cases[] = {
        {"a word at 48 points", [](CTextEditBase& e) { e.SetSelection(6, 0, 9, 0, 0); e.SetFontSize(960); }},
        {"the whole text at 60 points", [](CTextEditBase& e) { e.SelectAll(); e.SetFontSize(1200); }},
        {"typing into the enlarged word",
         [](CTextEditBase& e) {
             e.SetSelection(6, 0, 9, 0, 0);
             e.SetFontSize(960);
             // Characters 6 to 9 are "Big", so position 8 is between "Bi" and "g" and the typed
             // letters land inside the enlarged word.
             e.SetCaret(8, 0, 0);
             e.CollapseSelection(0);
             e.OnChar(u'X');
             e.OnChar(u'Y');
         }},
        {"73 pasted lines",
         [&](CTextEditBase& e) { e.SetCaret(5, 0, 0); e.CollapseSelection(0); e.PasteData(Utf16Bytes(many), kTEClipUnicode); }},
        {"pasted rich paragraphs",
         [&](CTextEditBase& e) { e.SetSelection(6, 0, 9, 0, 0); e.PasteData(rich, kTEClipRich); }},
        {"a paragraph break", [](CTextEditBase& e) { e.SetCaret(5, 0, 0); e.CollapseSelection(0); e.InsertParagraphBreak(); }},
        {"deleting across pasted lines",
         [&](CTextEditBase& e) {
             e.SetCaret(5, 0, 0);
             e.CollapseSelection(0);
             // Pasting after "Hello" gives "Helloone", "TWO" and "three Big World". The next
             // selection enlarges "WO" and "th", and the deletion then removes "loone", the break
             // and "T", so the tall "WO" is joined to "Hel".
             e.PasteData(Utf16Bytes(u"one\r\nTWO\r\nthree"), kTEClipUnicode);
             e.SetSelection(1, 1, 2, 2, 0);
             e.SetFontSize(1400);
             e.SetSelection(3, 0, 1, 1, 0);
             e.DeleteForward();
         }},
    };
    for (const Case& c : cases) {
        kepText* t = Make({{1, {u"Hello Big World"}}}, 480);
        // Placed as a committed text of one line: a region one line high.
        t->layoutRect.bottom = t->layoutRect.top + t->paragraphs[0]->height + 80;
        t->bounds = t->layoutRect;
        CTextEditBase& e = t->GetEditor();
        // If the starting region did not hold its line, the checks after the step would say
        // nothing about the step itself.
        ASSERT_TRUE(HoldsEveryLine(*t)) << c.what;
        const auto before = Dump(t);
        c.step(e);
        EXPECT_TRUE(HoldsEveryLine(*t)) << c.what;
        EXPECT_EQ(t->bounds, t->layoutRect) << c.what << ": the text's bounds follow its region";
        // The state after the step is kept so that redo can be compared with it. The region is
        // checked after each single undo and redo as well, since a middle state could be too small
        // even when both ends are right.
        const auto after = Dump(t);
        while (e.Undo()) EXPECT_TRUE(HoldsEveryLine(*t)) << c.what << ", undone";
        EXPECT_EQ(Dump(t), before) << c.what;
        while (e.Redo()) EXPECT_TRUE(HoldsEveryLine(*t)) << c.what << ", redone";
        EXPECT_EQ(Dump(t), after) << c.what;
        EXPECT_TRUE(HoldsEveryLine(*t)) << c.what << ", redone";
    }
}

TEST_F(TextEdit, RandomEditsUndoToTheStartAndRedoToTheEnd) {
    // The fixed seed makes the generator repeat its sequence from run to run. It is shared by the
    // four rounds, so each round continues the sequence and gets other edits.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        kepText* t = Make({{1, {u"alpha ", u"beta"}}, {0, {u"gamma"}}, {1, {u"delta ", u"eps"}}});
        CTextEditBase& e = t->GetEditor();
        const auto start = Dump(t);
        for (int step = 0; step < 40; ++step) {
            // Returns a value from 0 to n - 1; n must be above zero because it is the divisor.
            auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
            // Read again at each step, because the edits add and remove lines.
            const int32_t nl = static_cast<int32_t>(t->paragraphs.size());
            const int32_t l1 = pick(nl), l2 = pick(nl);
            // Characters are picked from 0 to 7 whatever the line's length, and the second line
            // may be above the first. The editor is thus given ends past a line's end, such as 7
            // in "gamma", and selections that run backwards.
            e.SetSelection(pick(8), l1, pick(8), l2, 0);
            e.SetCaret(e.GetCaret().ch, e.GetCaret().line, 0);
            switch (pick(8)) {
                case 0: e.OnChar(static_cast<char16_t>(u'a' + pick(26))); break;
                case 1: e.Backspace(); break;
                case 2: e.DeleteForward(); break;
                case 3: e.SetBold(pick(2)); break;
                case 4: e.SetMarginLeft(pick(400)); break;
                case 5: e.SetIndent(pick(400) - 200); break;
                case 6: {
                    // Pasting the selection over itself exercises copying and rich insertion
                    // together, whatever runs and breaks happen to be selected.
                    const auto clip = e.CopySelection();
                    e.PasteData(clip.rich, kTEClipRich);
                    break;
                }
                default: e.InsertParagraphBreak(); break;
            }
        }
        const auto end = Dump(t);
        // The loop runs until Undo returns false; some of the 40 edits may change nothing, so the
        // number of steps is not known in advance.
        while (e.Undo()) {
        }
        EXPECT_EQ(Dump(t), start) << round;
        while (e.Redo()) {
        }
        EXPECT_EQ(Dump(t), end) << round;
    }
}

TEST_F(TextEdit, SavedStatesShareUnchangedLines) {
    kepText* t = Make({{1, {u"ab"}}, {1, {u"cd"}}, {1, {u"ef"}}});
    CTextEditBase& e = t->GetEditor();
    e.SetCaret(1, 1, 0);
    e.CollapseSelection(0);
    e.OnChar(u'x');
    // Both captures are held in locals, since the next edit puts a new one in lastCapture.
    const auto first = e.lastCapture;
    e.OnChar(u'y');
    const auto second = e.lastCapture;
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->lines.size(), 3u);
    // These compare pointers, not contents: the untouched lines must be the same objects in both
    // captures. Equal copies would fail here, and would mean that each typed character costs a
    // copy of the whole text.
    EXPECT_EQ(first->lines[0], second->lines[0]);
    EXPECT_EQ(first->lines[2], second->lines[2]);
    EXPECT_NE(first->lines[1], second->lines[1]);
    EXPECT_EQ(second->lines[1]->GetText(), u"cxyd");
    e.ClearHistory();
    // Clearing the history must also let go of the last capture, so that later edits do not build
    // on a state that no longer belongs to it.
    EXPECT_EQ(e.lastCapture, nullptr);
}

// What a full layout of the text's lines gives against what the edit's running totals left:
// the same region and bounds and every line the same, its top included.
::testing::AssertionResult AsAFullLayoutGives(kepText& t, kepLibrary& lib) {
    kepText* full = lib.Add(std::make_unique<kepText>());
    full->layoutRect = t.layoutRect;
    full->bounds = t.bounds;
    for (const auto& l : t.paragraphs) full->paragraphs.push_back(CloneLine(*l, &full->GetEditor()));
    full->GetEditor().RelayoutFrom(0);
    const bool same = texttest::EditStateBytes(*full) == texttest::EditStateBytes(t) && full->bounds == t.bounds;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!same) {
        result = ::testing::AssertionFailure() << "the region is (" << t.layoutRect.right << ", " << t.layoutRect.bottom
                                               << "), a full layout makes it (" << full->layoutRect.right << ", "
                                               << full->layoutRect.bottom << ")";
        // The copy received one clone for each line, in order, so the same index names the same
        // line in both texts.
        for (size_t i = 0; i < t.paragraphs.size(); ++i)
            if (!SameLine(*t.paragraphs[i], *full->paragraphs[i]))
                result << "; line " << i << " top " << t.paragraphs[i]->topY << " height " << t.paragraphs[i]->height
                       << ", laid out afresh " << full->paragraphs[i]->topY << " " << full->paragraphs[i]->height;
    }
    // Removed after the failure message is built, because the message reads from it. Taking it out
    // keeps repeated calls from filling the library with copies.
    lib.Remove(full);
    CTextEditBase& e = t.GetEditor();
    // The running totals are compared separately with values computed from the lines, as a stale
    // total could go unnoticed until a later edit uses it. Testing the result first keeps an
    // earlier failure message from being overwritten.
    if (result && e.CountedTotalHeight() != e.GetTotalHeight())
        result = ::testing::AssertionFailure() << "the counted height " << e.CountedTotalHeight() << " is not the lines' "
                                               << e.GetTotalHeight();
    if (result && e.CountedWidestLine() != CParagraph::WidestLine(t.paragraphs))
        result = ::testing::AssertionFailure() << "the counted widest line " << e.CountedWidestLine()
                                               << " is not the lines' " << CParagraph::WidestLine(t.paragraphs);
    return result;
}

// Each edit lays out only the lines it changed and keeps the text's summed height, its widest
// line and the lines' tops as running values: where those could go stale (the widest line
// shortened, deleted or set smaller, lines set taller, broken, joined and pasted, a margin, the
// last line), the text after the edit, its undo and its redo is what laying every line out
// afresh gives.
TEST_F(TextEdit, EditsLeaveTheTextAsAFullLayoutWouldThroughUndoAndRedo) {
    struct Case {
        const char* what;
        std::function<void(CTextEditBase&)> step;
    } cases[] = {
        {"the widest line shortened", [](CTextEditBase& e) { e.SetSelection(3, 2, 30, 2, 0); e.Backspace(); }},
        {"the widest line deleted with its neighbours' ends",
         [](CTextEditBase& e) { e.SetSelection(2, 1, 2, 3, 0); e.DeleteForward(); }},
        {"the widest line's characters set smaller", [](CTextEditBase& e) { e.SetSelection(0, 2, 40, 2, 0); e.SetFontSize(120); }},
        {"a line set taller", [](CTextEditBase& e) { e.SetSelection(1, 1, 4, 1, 0); e.SetFontSize(900); }},
        {"a paragraph break", [](CTextEditBase& e) { e.SetCaret(3, 2, 0); e.CollapseSelection(0); e.InsertParagraphBreak(); }},
        {"a paragraph break at the end", [](CTextEditBase& e) { e.MoveToEnd(); e.InsertParagraphBreak(); e.OnChar(u'z'); }},
        {"lines joined", [](CTextEditBase& e) { e.SetSelection(2, 3, 1, 5, 0); e.OnChar(u'j'); }},
        {"lines pasted",
         [](CTextEditBase& e) {
             e.SetCaret(2, 1, 0);
             e.CollapseSelection(0);
             // Pasted at character 2 of "gamma", this gives "gaone", the long middle line as the
             // new widest, and "threemma".
             e.PasteData(Utf16Bytes(u"one\r\nsomewhat longer than any other line of the text\r\nthree"), kTEClipUnicode);
         }},
        {"typing that makes a line the widest",
         [](CTextEditBase& e) {
             e.SetCaret(1, 4, 0);
             e.CollapseSelection(0);
             // Each character is its own step, so the undo and redo loops check the totals at each
             // length while "zeta" grows.
             for (char16_t c : std::u16string(u"a good many more letters than before")) e.OnChar(c);
         }},
        {"a left margin on the widest line", [](CTextEditBase& e) { e.SetSelection(0, 2, 0, 2, 0); e.SetMarginLeft(700); }},
        {"the whole text set larger", [](CTextEditBase& e) { e.SelectAll(); e.SetFontSize(480); }},
    };
    for (const Case& c : cases) {
        kepText* t = Make({{1, {u"alpha ", u"beta"}},
                           {1, {u"gamma"}},
                           {1, {u"the widest line of them all by far", u" indeed"}},
                           {0, {u"delta ", u"eps"}},
                           {1, {u"zeta"}},
                           {1, {u"eta ", u"theta"}}});
        CTextEditBase& e = t->GetEditor();
        e.BeginEdit();
        c.step(e);
        EXPECT_TRUE(AsAFullLayoutGives(*t, lib)) << c.what;
        while (e.Undo()) EXPECT_TRUE(AsAFullLayoutGives(*t, lib)) << c.what << ", undone";
        while (e.Redo()) EXPECT_TRUE(AsAFullLayoutGives(*t, lib)) << c.what << ", redone";
        // The running values carry on from a restored state.
        e.SetCaret(0, 0, 0);
        e.CollapseSelection(0);
        e.OnChar(u'q');
        EXPECT_TRUE(AsAFullLayoutGives(*t, lib)) << c.what << ", then typed into";
    }
}

// A paragraph break in a long text saves only the two lines it changed: the lines below it are
// the same lines one further down, shared with the state before (their tops are kept apart). Its
// undo and redo give the exact texts and put back only the lines they change: the others stay
// the very lines they were.
TEST_F(TextEdit, AParagraphBreakSavesTheTwoLinesItChangedAndItsUndoPutsBackOnlyThose) {
    std::vector<std::pair<int32_t, std::vector<std::u16string>>> lines;
    for (int i = 0; i < 40; ++i) lines.push_back({1, {u"line " + std::u16string(1, char16_t(u'a' + i % 26))}});
    kepText* t = Make(lines);
    CTextEditBase& e = t->GetEditor();
    e.SetCaret(2, 10, 0);
    e.CollapseSelection(0);
    e.OnChar(u'x');
    const auto before = e.lastCapture;
    const auto typed = Dump(t);
    e.InsertParagraphBreak();
    const auto after = e.lastCapture;
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->lines.size(), 41u);
    int copied = 0;
    for (size_t i = 0; i < after->lines.size(); ++i) {
        const size_t was = i <= 10 ? i : i - 1;
        if (after->lines[i] != before->lines[was]) ++copied;
    }
    EXPECT_EQ(copied, 2) << "the split line and the new one";
    const auto broken = Dump(t);
    // The addresses are kept to check identity: lines far from the break must not be replaced by
    // equal copies when undo and redo restore the text.
    const CParagraph* first = t->paragraphs.front().get();
    const CParagraph* last = t->paragraphs.back().get();
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(Dump(t), typed);
    EXPECT_EQ(t->paragraphs.front().get(), first);
    EXPECT_EQ(t->paragraphs.back().get(), last);
    ASSERT_TRUE(e.Redo());
    EXPECT_EQ(Dump(t), broken);
    EXPECT_EQ(t->paragraphs.front().get(), first);
    EXPECT_EQ(t->paragraphs.back().get(), last);
}

TEST_F(TextEdit, CaretShowsAfterMovesAndBlinksOnlyWhileOn) {
    kepText* t = Make({{1, {u"ab"}}});
    CTextEditBase& e = t->GetEditor();
    e.BeginEdit();
    CTextCaret& c = e.GetCaretObject();
    // Just the address of this variable is used, passed to start, tick and stop alike.
    int dummy = 0;
    c.StartBlink(&dummy);
    // The caret starts out shown, so the first tick hides it and the second shows it again.
    c.Tick(&dummy);
    EXPECT_EQ(c.shown, 0);
    c.Tick(&dummy);
    EXPECT_EQ(c.shown, 1);
    // This tick hides the caret, so the check after the key press proves that moving shows it at
    // once without waiting for another tick.
    c.Tick(&dummy);
    e.OnKeyDown(kTEKeyRight, false);
    EXPECT_EQ(c.shown, 1);
    // With the caret switched off, a tick leaves the shown state as it is.
    c.on = 0;
    c.Tick(&dummy);
    EXPECT_EQ(c.shown, 1);
    c.StopBlink(&dummy);
    // Switching it back on after StopBlink isolates the other condition: on is 1 again, yet the
    // tick has no effect because blinking was stopped.
    c.on = 1;
    c.Tick(&dummy);
    EXPECT_EQ(c.shown, 1);
}

}  // namespace
