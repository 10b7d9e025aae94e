// The text tool's engine side: new-text properties and region, the formats an edit starts with,
// the tool's keys and the format query over texts.

#include <gtest/gtest.h>

#include "tests/text/text_fixture.h"
#include "text/effects.h"
#include "text/texttool.h"

namespace {

using texttest::TextFixture;

// Runs the text tool's core without a window: properties go onto a bare text, regions are computed
// as plain rectangles, and edits are fed with keys. An edit is open from StartNewText or
// BeginEditing until TakeNewText or EndEditing, and in that time GetEditor gives the text's own
// editor. The view here only counts calls, so a test can tell that drawing was asked for. The
// format query is checked both with no edit open, over a list of texts, and inside one.
struct RecordingView : TextEditView {
    int paragraphs = 0, selChanges = 0;
    void DrawParagraphs(int32_t) override { ++paragraphs; }
    void OnSelChange() override { ++selChanges; }
};

using TextTool = TextFixture;

TEST(TextToolProps, AppliedToANewText) {
    struct Case {
        TEEditTextProps props;
        uint32_t type;
        uint16_t set;    // flags that must be set
        uint16_t clear;  // flags that must be clear
    } cases[] = {
        {{0, 1, 1, 1, u"v", 9, 0}, kepTextStatic, kEditReadOnly, 0},  // static: the record is not touched
        {{1, 0, 0, 0, u"", 0, 1}, kepTextEdit, kEditReadOnly | kEditNoSelect | kEditWordWrap | kEditMultiline,
         kEditHtml | kEditBorder | kEditPassword},
        {{2, 1, 1, 1, u"name", 40, 3}, kepTextEdit, kEditHtml | kEditBorder | kEditPassword,
         kEditReadOnly | kEditNoSelect | kEditWordWrap | kEditMultiline},
        {{5, 0, 1, 0, u"", 70000, 0}, kepTextEdit, kEditReadOnly, kEditHtml | kEditNoSelect | kEditMultiline},
    };
    for (const Case& c : cases) {
        kepText t;
        ApplyEditTextProps(t, c.props);
        EXPECT_EQ(t.textType, c.type) << c.props.kind;
        // Comparing with the whole mask demands every listed bit, not just one of them. Flags in
        // neither mask are left open: the row of kind 5 says nothing about the border, for
        // example.
        EXPECT_EQ(t.editInfo.flags & c.set, c.set) << c.props.kind;
        EXPECT_EQ(t.editInfo.flags & c.clear, 0) << c.props.kind;
        if (c.type == kepTextEdit) {
            // The limit is stored in 16 bits, so 70000 is expected back as 70000 - 65536 = 4464.
            EXPECT_EQ(t.editInfo.maxLength, static_cast<uint16_t>(c.props.maxLength));
            EXPECT_EQ(t.editInfo.variableName, c.props.variableName);
        }
    }
}

// A negative height puts the region above the start point, and top and bottom are swapped to stay
// in order: 20 with -30 gives -10 to 20. Edges past the 32-bit range stop at its limits, so in the
// last case the width shrinks to 10 and the height to 0.
TEST(TextToolRegion, ThreeThousandTwipsWideOrderedAndClamped) {
    EXPECT_EQ(NewTextRegion(1000, 1000, 551), (RECT{1000, 1000, 4000, 1551}));
    EXPECT_EQ(NewTextRegion(-500, 20, -30), (RECT{-500, -10, 2500, 20}));
    EXPECT_EQ(NewTextRegion(INT32_MAX - 10, INT32_MIN, -5), (RECT{INT32_MAX - 10, INT32_MIN, INT32_MAX, INT32_MIN}));
}

TEST_F(TextTool, NewTextShowsSelectedPlaceholderInTheDefaults) {
    // Declared before the tool, so it is destroyed after the tool that was given its address.
    RecordingView view;
    CTextToolCore tool(&view);
    tool.settings.kind = 1;
    tool.settings.variableName = u"score";
    tool.paragraphDefaults.leftMargin = 60;
    // The tool owns the new text until TakeNewText, so this pointer is only borrowed.
    kepText* t = tool.StartNewText(1000, 2000);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(tool.IsEditing());
    EXPECT_TRUE(tool.IsNewText());
    EXPECT_EQ(&tool.GetEditor(), &t->GetEditor());
    // The refused call leaves the running edit alone; everything below still works on the first
    // text.
    EXPECT_EQ(tool.StartNewText(0, 0), nullptr);  // one edit at a time

    // The region is as high as one line of "Arial" at 480 twips.
    const int32_t height = CellHeight(Format(u"Arial", 480));
    EXPECT_EQ(t->layoutRect.left, 1000);
    EXPECT_EQ(t->storedRegion, (RECT{1000, 2000, 4000, 2000 + height}));
    EXPECT_EQ(t->textType, kepTextEdit);
    EXPECT_EQ(t->editInfo.variableName, u"score");

    ASSERT_EQ(t->paragraphs.size(), 1u);
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"Input text here");
    EXPECT_EQ(t->paragraphs[0]->runs[0]->format, tool.defaultFormat);
    EXPECT_EQ(t->paragraphs[0]->leftMargin, 60);
    TEPosition s, e;
    t->GetEditor().GetSelection(s, e);
    // Positions are character, then line: the placeholder has 15 characters, so the selection ends
    // behind its last one. That the selection covers all of it shows below, where one typed letter
    // replaces the whole text.
    EXPECT_EQ(e, (TEPosition{15, 0}));
    EXPECT_GT(view.paragraphs, 0);
    // Putting in the placeholder is no undo step, so the user cannot undo to a state before it.
    EXPECT_FALSE(t->GetEditor().CanUndo());

    EXPECT_EQ(tool.OnChar(u'H'), kTEToolCharTyped);
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"H");
    // Ownership passes to the caller here, which keeps the borrowed pointer valid. The call also
    // ends the edit and takes the tool's view off the editor.
    std::unique_ptr<kepText> taken = tool.TakeNewText();
    EXPECT_EQ(taken.get(), t);
    EXPECT_FALSE(tool.IsEditing());
    EXPECT_TRUE(taken->GetEditor().GetViews().empty());
}

TEST_F(TextTool, ExistingTextLendsItsFirstRunAndLineAsDefaults) {
    kepText* t = NewText();
    t->layoutRect = {0, 0, 5000, 2000};
    CParagraph* l = AddLine(t, 1, kTEAlignCenter, 120);
    l->leading = 40;
    l->leftMargin = 80;
    TECharFormat first = Format(u"DejaVu Sans", 300);
    first.italic = 1;
    l->AppendRun(std::make_unique<TERun>(first, u"ab"));
    l->AppendRun(std::make_unique<TERun>(Format(u"DejaVu Sans", 600), u"cd"));
    // The runs were appended straight to the line, past the editor, so the layout has to be built
    // before an edit starts.
    t->GetEditor().RelayoutFrom(0);

    RecordingView view;
    CTextToolCore tool(&view);
    tool.BeginEditing(t);
    CTextEditBase& e = tool.GetEditor();
    EXPECT_EQ(&e, &t->GetEditor());
    EXPECT_EQ(e.paragraphDefaults.alignment, kTEAlignCenter);
    EXPECT_EQ(e.paragraphDefaults.leading, 40);
    EXPECT_EQ(e.paragraphDefaults.leftMargin, 80);
    EXPECT_EQ(e.paragraphDefaults.indent, 120);
    EXPECT_EQ(e.GetCaret(), (TEPosition{0, 0}));
    // With the caret before the first character, typing continues the first run, italic at 300,
    // and not the second one at 600.
    EXPECT_EQ(e.insertionFormat, first);
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"abcd");  // no placeholder for a text with lines
    // Lending formats to the editor only sets its defaults. Were it recorded as a change, opening
    // and closing a text would already count as an edit.
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.IsChanged());
    ASSERT_EQ(e.GetViews().size(), 1u);
    tool.EndEditing();
    EXPECT_TRUE(t->GetEditor().GetViews().empty());
    EXPECT_NE(&tool.GetEditor(), &t->GetEditor());  // the tool's own editor again
}

TEST_F(TextTool, TextWithAnEffectStartsChanged) {
    kepText* t = NewText();
    t->layoutRect = {0, 0, 5000, 2000};
    AddLine(t)->AppendRun(std::make_unique<TERun>(Format(u"DejaVu Sans", 300), u"arc"));
    t->GetEditor().RelayoutFrom(0);
    auto holder = std::make_unique<kepTextTrans>();
    holder->SetEffect(CreateTextEffect(kTextEffectArc));
    t->SetTextTrans(holder.get());
    CTextToolCore tool;
    tool.BeginEditing(t);
    EXPECT_TRUE(t->GetEditor().IsChanged());
    // Merely opening this text records one step, unlike the text without an effect above. The
    // characters stay the same, so the step is not about typed text.
    EXPECT_EQ(t->GetEditor().GetUndoCount(), 1u);
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"arc");
    tool.EndEditing();
}

TEST_F(TextTool, EscapeCancelsEnterCommitsTabIsIgnored) {
    CTextToolCore tool;
    EXPECT_EQ(tool.OnChar(u'a'), kTEToolCharNone);  // not editing
    kepText* t = tool.StartNewText(0, 0);
    ASSERT_NE(t, nullptr);
    // This letter replaces the selected placeholder, so the text compared in the rows below is
    // just "a".
    tool.OnChar(u'a');
    const std::u16string typed = t->paragraphs[0]->GetText();
    struct Case {
        char16_t c;
        TEToolCharAction action;
        std::u16string text;
    } cases[] = {
        {27, kTEToolCharCancel, typed},
        {13, kTEToolCharCommit, typed},
        {u'\t', kTEToolCharNone, typed},
        {u'b', kTEToolCharTyped, typed + u"b"},
    };
    // The rows share one running edit, so their order matters. Escape and Enter only report an
    // action and leave ending the edit to the caller, which is why the "b" after them still
    // reaches the text.
    for (const Case& c : cases) {
        EXPECT_EQ(tool.OnChar(c.c), c.action) << int(c.c);
        EXPECT_EQ(t->paragraphs[0]->GetText(), c.text) << int(c.c);
    }
    EXPECT_EQ(t->paragraphs[0]->GetText(), u"ab");
    // One step for "a" over the placeholder and one for "b"; the three keys between them add none.
    EXPECT_EQ(t->GetEditor().GetUndoCount(), 2u);
}

TEST_F(TextTool, FormatQueryMergesTheMasksOfSelectedTexts) {
    // Builds a text of one line with a run "xy" for each format, so characters 0 to 2 carry the
    // first format and 2 to 4 the second.
    auto make = [&](std::vector<TECharFormat> formats) {
        kepText* t = NewText();
        t->layoutRect = {0, 0, 8000, 2000};
        CParagraph* l = AddLine(t);
        for (const auto& f : formats) l->AppendRun(std::make_unique<TERun>(f, u"xy"));
        t->GetEditor().RelayoutFrom(0);
        return t;
    };
    const TECharFormat plain = Format(u"DejaVu Sans", 300);
    TECharFormat bold = plain;
    bold.bold = 1;
    TECharFormat big = plain;
    big.size = 600;
    TECharFormat red = plain;
    red.color = 0xFF;
    kepText* a = make({plain, bold});  // bold differs inside a
    kepText* b = make({plain});
    kepText* c = make({big});
    kepText* d = make({red, red});

    CTextToolCore tool;
    TECharFormat f;
    struct Case {
        std::vector<kepText*> texts;
        uint32_t mask;
    } cases[] = {
        {{}, kTEMaskAll},
        {{b}, kTEMaskAll},
        {{a}, kTEMaskAll & ~uint32_t(kTEMaskBold)},
        {{b, a}, kTEMaskAll & ~uint32_t(kTEMaskBold)},  // a's mask lacks bold
        {{b, c}, kTEMaskAll & ~uint32_t(kTEMaskSize)},
        {{a, c, d}, kTEMaskAll & ~uint32_t(kTEMaskBold | kTEMaskSize | kTEMaskColor)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(tool.GetSelectionCharFormat(f, k.texts), k.mask) << k.texts.size();
        // The format comes from the start of the first text, and the mask tells which of its
        // fields hold for all texts. Each filled row therefore begins with a or b, whose first run
        // is plain. Without texts the tool's default answers with a full mask.
        EXPECT_EQ(f, k.texts.empty() ? tool.defaultFormat : plain);
    }
    // The query leaves no history, locks or views behind.
    EXPECT_FALSE(a->GetEditor().CanUndo());
    EXPECT_EQ(a->GetEditor().GetUpdateLock(), 0);
    EXPECT_EQ(a->GetEditor().GetDrawLock(), 0);

    // While editing, the editor's selection answers.
    tool.BeginEditing(a);
    // Covers just the plain "xy" of a, so bold no longer differs. The list passed below names the
    // bigger text c, yet neither its size nor a cleared mask bit shows up: the list is ignored
    // during an edit.
    a->GetEditor().SetSelection(0, 0, 2, 0, 0);
    EXPECT_EQ(tool.GetSelectionCharFormat(f, {c}), kTEMaskAll);
    EXPECT_EQ(f, plain);
    tool.EndEditing();
}

}  // namespace
