// The text tool on a scripted canvas: creating a text with a click, typing and committing it as
// one undo step, Escape, input-method compositions, editing and emptying an existing text, tool
// switches while editing, the text commands, cursors, painting (an edited text shows only its
// edit) and the profile settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/toolfactory.h"
#include "canvas/tooltext.h"
#include "editor/shapeeditor.h"
#include "platform/profile.h"
#include "platform/vk.h"
#include "render/device.h"
#include "tests/editor/selection_fixture.h"
#include "model/binstream.h"
#include "model/codepage.h"
#include "text/effects.h"
#include "text/font.h"
#include "text/tecommands.h"
#include "text/text.h"
#include "text/textobj.h"

namespace {

class TextToolTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        RegisterTextTypes();
        InstallStandardTools();
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        input = std::make_unique<CDesignInput>(window, clipboard);
        InstallTextToolHooks(*input);
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
        ed->SwitchTool(kToolText);
    }
    void TearDown() override
    {
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SelectionTest::TearDown();
    }

    CToolText& Tool() { return *CurrentTextTool(); }
    bool Send(uint32_t code, uintptr_t w = 0, intptr_t l = 0) { return input->OnWndMsg(CanvasMsg{code, w, l}); }
    // A press and release at a client pixel without moving.
    void Click(int32_t x, int32_t y)
    {
        window.cursor = POINT{x, y};
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(x, y));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y));
    }
    void Type(const std::u16string& s)
    {
        for (char16_t c : s) Send(CM_CHAR, c, MakePointParam(1, 0));
    }
    bool Compose(const std::u16string& composition, const std::u16string& result, intptr_t flags)
    {
        TImeComposition ime{composition, result};
        return Send(CM_IME_COMPOSITION, reinterpret_cast<uintptr_t>(&ime), flags);
    }
    std::u16string EditedText()
    {
        kepText* t = Tool().GetEditedText();
        std::u16string s;
        if (t == nullptr) return s;
        for (size_t i = 0; i < t->paragraphs.size(); ++i) s.append(i ? u"\n" : u"").append(t->paragraphs[i]->GetText());
        return s;
    }
    static std::u16string TextOf(const kepObj* obj)
    {
        const auto* t = static_cast<const kepText*>(obj);
        std::u16string s;
        for (const auto& p : t->paragraphs) s += p->GetText();
        return s;
    }
    // Creates and commits a text "Ab" at the client pixel; the key showing it.
    kepCharacterKey* MakeText(int32_t x, int32_t y)
    {
        ed->SwitchTool(kToolText);
        Click(x, y);
        Type(u"Ab\r");
        return Clip(0)->keys.empty() ? nullptr : Clip(0)->keys.back().get();
    }

    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};

TEST_F(TextToolTest, ClickTypeClickElsewhereAddsOneTextInOneUndoStep)
{
    const auto before = Bytes();
    const size_t history = HistoryCount();
    const size_t objects = lib->GetCount();
    Click(100, 100);
    ASSERT_TRUE(Tool().IsEditing());
    EXPECT_EQ(EditedText(), u"Input text here");
    EXPECT_EQ(HistoryCount(), history);  // nothing reaches the document while typing
    Type(u"Ab");
    EXPECT_EQ(EditedText(), u"Ab");
    EXPECT_TRUE(input->QueryCommand(ID_CANVAS_UNDO).enabled);

    Click(390, 290);  // outside the text: commits, and does nothing more
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(HistoryCount(), history + 1);
    ASSERT_EQ(lib->GetCount(), objects + 2);  // the text and the font it was measured with
    EXPECT_TRUE(lib->GetAt(objects)->IsKindOf(kepObjFont));
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    const kepCharacterKey& key = *Clip(0)->keys[0];
    ASSERT_TRUE(key.GetObject()->IsKindOf(kepObjText));
    const auto& text = *static_cast<const kepText*>(key.GetObject());
    EXPECT_EQ(TextOf(&text), u"Ab");
    // Placed where the press was: the text's own rectangle starts at (0, 0).
    EXPECT_EQ(key.matrix.TranslateX, 2000);
    EXPECT_EQ(key.matrix.TranslateY, 2000);
    EXPECT_EQ(text.layoutRect.left, 0);
    EXPECT_EQ(text.layoutRect.top, 0);
    EXPECT_GT(text.bounds.right, 0);
    EXPECT_LT(text.bounds.right, 3000);  // shrunk to the typed width
    EXPECT_FALSE(text.glyphRecords.empty());
    EXPECT_EQ(ed->GetCurrentToolId(), kToolFreeTransform);

    const auto after = Bytes();
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(Bytes(), after);
}

TEST_F(TextToolTest, EscapeOnANewTextLeavesNothingButUndoBringsTheTypedTextBack)
{
    const auto before = Bytes();
    const size_t history = HistoryCount();
    // Nothing typed: nothing to keep.
    Click(100, 100);
    Send(CM_CHAR, 27, MakePointParam(1, 0));
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(HistoryCount(), history);
    EXPECT_EQ(Bytes(), before);

    ed->SwitchTool(kToolText);
    Click(100, 100);
    Type(u"Ab");
    Send(CM_CHAR, 27, MakePointParam(1, 0));
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(Clip(0)->keys.empty());
    // The typed text is one Undo away, and Redo takes it away again.
    ASSERT_EQ(HistoryCount(), history + 1);
    ASSERT_TRUE(ed->GetCommands().Undo());
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(TextOf(Clip(0)->keys[0]->GetObject()), u"Ab");
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(TextToolTest, ABlankNewTextIsDroppedAtCommit)
{
    const auto before = Bytes();
    Click(100, 100);
    Type(u" \r");
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(TextToolTest, CompositionThenResultInsertsTheResultOnly)
{
    Click(100, 100);
    Type(u"A");
    // Pre-edit steps show inside the text, selected; each replaces the previous one.
    EXPECT_FALSE(Compose(u"n", u"", kImeCompositionString));
    EXPECT_EQ(EditedText(), u"An");
    EXPECT_TRUE(Tool().IsCompositionInserted());
    EXPECT_FALSE(Compose(u"ni", u"", kImeCompositionString));
    EXPECT_EQ(EditedText(), u"Ani");
    // The result replaces the composition and is consumed (the glue types nothing more).
    EXPECT_TRUE(Compose(u"", u"\u4F60", kImeResultString));
    EXPECT_EQ(EditedText(), u"A\u4F60");
    EXPECT_FALSE(Tool().IsCompositionInserted());
    // The whole composition is one step of the editor's history.
    Send(CM_COMMAND, ID_CANVAS_UNDO);
    EXPECT_EQ(EditedText(), u"A");
    Type(u"\r");
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(TextOf(Clip(0)->keys[0]->GetObject()), u"A");
}

TEST_F(TextToolTest, AnEmptiedCompositionLeavesTheTextAsItWas)
{
    Click(100, 100);
    Type(u"A");
    Compose(u"xy", u"", kImeCompositionString);
    EXPECT_EQ(EditedText(), u"Axy");
    Compose(u"", u"", kImeCompositionString);
    EXPECT_EQ(EditedText(), u"A");
    EXPECT_FALSE(Tool().IsCompositionInserted());
    Type(u"b");
    EXPECT_EQ(EditedText(), u"Ab");
    // Not editing: nothing is taken, and a result does not type.
    Type(u"\r");
    EXPECT_FALSE(Compose(u"", u"z", kImeResultString));
    EXPECT_EQ(TextOf(Clip(0)->keys[0]->GetObject()), u"Ab");
}

TEST_F(TextToolTest, EmptyingAnExistingTextRemovesItInOneStep)
{
    kepCharacterKey* key = MakeText(100, 100);
    ASSERT_NE(key, nullptr);
    ed->SwitchTool(kToolText);
    const auto before = Bytes();
    const size_t history = HistoryCount();
    Click(105, 105);  // on the text: edits it
    ASSERT_TRUE(Tool().IsEditing());
    EXPECT_EQ(Tool().GetEditedKey(), key);
    EXPECT_EQ(HistoryCount(), history);
    Send(CM_COMMAND, ID_EDIT_SELECT_ALL);
    Send(CM_COMMAND, ID_EDIT_DELETE);
    EXPECT_EQ(EditedText(), u"");
    Type(u"\r");
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_TRUE(Clip(0)->keys.empty());
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(TextOf(Clip(0)->keys[0]->GetObject()), u"Ab");
}

TEST_F(TextToolTest, ChangingAnExistingTextIsOneStepAndNoChangeIsNone)
{
    kepCharacterKey* key = MakeText(100, 100);
    ASSERT_NE(key, nullptr);
    auto* text = static_cast<kepText*>(key->GetObject());
    ed->SwitchTool(kToolText);
    const auto before = Bytes();
    const size_t history = HistoryCount();

    // Opened and left without a change: nothing for the history.
    Click(105, 105);
    ASSERT_TRUE(Tool().IsEditing());
    Type(u"\r");
    EXPECT_EQ(HistoryCount(), history);
    EXPECT_EQ(Bytes(), before);

    ed->SwitchTool(kToolText);
    Click(105, 105);
    Send(CM_COMMAND, ID_CANVAS_CTRL_END);
    Type(u"c");
    EXPECT_EQ(EditedText(), u"Abc");
    Click(390, 290);
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_EQ(TextOf(text), u"Abc");
    EXPECT_EQ(Clip(0)->keys.size(), 1u);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(TextOf(text), u"Ab");
}

TEST_F(TextToolTest, EscapeOnAnExistingTextRestoresItAndUndoBringsTheEditBack)
{
    kepCharacterKey* key = MakeText(100, 100);
    ASSERT_NE(key, nullptr);
    ed->SwitchTool(kToolText);
    const auto before = Bytes();
    const size_t history = HistoryCount();
    Click(105, 105);
    Send(CM_COMMAND, ID_EDIT_SELECT_ALL);
    Type(u"xyz");
    Send(CM_CHAR, 27, MakePointParam(1, 0));
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(TextOf(key->GetObject()), u"Ab");
    EXPECT_EQ(Bytes(), before);
    // The edit is one Undo away.
    ASSERT_EQ(HistoryCount(), history + 1);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(TextOf(key->GetObject()), u"xyz");
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(TextOf(key->GetObject()), u"Ab");
    EXPECT_EQ(Bytes(), before);
}

// A text without lines (as a file may hold one) gets the editor's placeholder line when its edit
// starts: Escape leaves the text as it was, and a typed edit's Undo gives it back as it was, not
// with the placeholder.
TEST_F(TextToolTest, ATextWithoutLinesComesBackAsItWasAfterEscapeAndAfterUndo)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed and committed, then undone" : "left with Escape");
        kepCharacterKey* key = MakeText(100 + (typed ? 60 : 0), 100);
        ASSERT_NE(key, nullptr);
        auto* text = static_cast<kepText*>(key->GetObject());
        text->ClearParagraphs();
        const std::vector<uint8_t> before = SaveObjectToBuffer(*text);
        const size_t history = HistoryCount();
        ed->SwitchTool(kToolText);
        Tool().BeginEditInstance(key, nullptr);  // as a double-click on it does
        ASSERT_TRUE(Tool().IsEditing());
        if (typed) {
            Type(u"xyz");
            Click(390, 290);
            ASSERT_FALSE(Tool().IsEditing());
            EXPECT_EQ(TextOf(text), u"xyz");
            ASSERT_GT(HistoryCount(), history);
            for (size_t i = history; i < HistoryCount(); ++i) ASSERT_TRUE(ed->GetCommands().Undo());
        } else {
            Send(CM_CHAR, 27, MakePointParam(1, 0));
            ASSERT_FALSE(Tool().IsEditing());
        }
        EXPECT_TRUE(text->paragraphs.empty());
        EXPECT_EQ(SaveObjectToBuffer(*text), before);
    }
}

TEST_F(TextToolTest, SwitchingToolsWhileEditingCommitsAndKeepsTheNewTool)
{
    Click(100, 100);
    Type(u"Ab");
    ed->SwitchTool(kToolRect);
    EXPECT_FALSE(Tool().IsEditing());
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolRect);

    // Losing the focus commits too.
    ed->SwitchTool(kToolText);
    Click(200, 200);
    Type(u"Cd");
    Send(CM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_EQ(Clip(0)->keys.size(), 2u);
}

TEST_F(TextToolTest, CanvasCommandsGoToTheEditorWhileEditing)
{
    const size_t history = HistoryCount();
    Click(100, 100);
    Type(u"Abc");
    Send(CM_COMMAND, ID_CANVAS_BACKSPACE);
    EXPECT_EQ(EditedText(), u"Ab");
    Send(CM_COMMAND, ID_CANVAS_CTRL_HOME);
    Send(CM_COMMAND, ID_EDIT_DELETE);
    EXPECT_EQ(EditedText(), u"b");
    Send(CM_COMMAND, ID_CANVAS_UNDO);
    EXPECT_EQ(EditedText(), u"Ab");
    Send(CM_COMMAND, ID_CANVAS_REDO);
    EXPECT_EQ(EditedText(), u"b");
    // Arrow keys move the caret; Shift extends the selection.
    Send(CM_KEYDOWN, VK_END, MakePointParam(1, 0));
    window.keysDown.insert(VK_SHIFT);
    Send(CM_KEYDOWN, VK_LEFT, MakePointParam(1, 0));
    window.keysDown.erase(VK_SHIFT);
    Type(u"X");
    EXPECT_EQ(EditedText(), u"X");
    EXPECT_EQ(HistoryCount(), history);  // the document heard nothing yet
}

TEST_F(TextToolTest, CursorsSayWhatAPressWouldDo)
{
    MakeText(100, 100);
    ed->SwitchTool(kToolText);
    struct Case {
        POINT at;
        int32_t cursor;
    } cases[] = {{{105, 105}, CToolText::kCursorOverText}, {{300, 250}, CToolText::kCursorNewText}};
    for (const Case& c : cases) {
        window.cursor = c.at;
        window.cursorIds.clear();
        Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(static_cast<int32_t>(HT_CLIENT), CM_MOUSEMOVE));
        ASSERT_EQ(window.cursorIds.size(), 1u);
        EXPECT_EQ(window.cursorIds[0], c.cursor) << c.at.x;
    }
    // While editing, outside the text the canvas decides.
    Click(105, 105);
    window.cursor = POINT{300, 250};
    window.cursorIds.clear();
    Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(static_cast<int32_t>(HT_CLIENT), CM_MOUSEMOVE));
    EXPECT_TRUE(window.cursorIds.empty() || window.cursorIds.back() != CToolText::kCursorOverText);
}

TEST_F(TextToolTest, PaintShowsTheTextBoxFrameAndSelection)
{
    ed->SetClientSize(400, 300);
    ed->GetDevice()->Create(400, 300);
    ed->GetDevice()->FillRect(0, 0, 400, 300, kepColor(0, 0, 255, 255));
    Click(100, 100);
    CRecordingPainter painter;
    Tool().Paint(painter);
    ASSERT_EQ(painter.Count(TPaintOp::Picture), 1u);
    ASSERT_EQ(painter.Count(TPaintOp::Polygon), 1u);
    // The frame: the region grown by one pixel, from the press point.
    const TPaintOp* frame = nullptr;
    for (const TPaintOp& op : painter.ops)
        if (op.kind == TPaintOp::Polygon) frame = &op;
    ASSERT_EQ(frame->points.size(), 4u);
    EXPECT_EQ(frame->points[0].x, 99);
    EXPECT_EQ(frame->points[0].y, 99);
    EXPECT_GE(frame->points[1].x, 100 + 150 + 1);  // 3000 twips at least (the placeholder may widen it)
    // The placeholder is selected: the box shows inverted (dark), with the glyphs light.
    auto count = [&](auto pred) {
        size_t n = 0;
        for (uint32_t px : painter.picture) n += pred(px) ? 1 : 0;
        return n;
    };
    const auto dark = [](uint32_t px) { return (px & 0xFFFFFF) == 0; };
    const auto light = [](uint32_t px) { return (px & 0xFF) > 0x80 && ((px >> 8) & 0xFF) > 0x80; };
    EXPECT_GT(count(dark), 100u);
    EXPECT_GT(count(light), 20u);
    // The caret shows over the selection too: an inverting line.
    ASSERT_EQ(painter.Count(TPaintOp::Line), 1u);

    // Typed text: white box, dark glyphs, a caret.
    Type(u"W");
    CRecordingPainter typed;
    Tool().Paint(typed);
    const auto white = [](uint32_t px) { return (px & 0xFFFFFF) == 0xFFFFFF; };
    size_t whites = 0, inks = 0;
    for (uint32_t px : typed.picture) {
        whites += white(px) ? 1 : 0;
        inks += (px & 0xFF) < 0x40 && ((px >> 8) & 0xFF) < 0x40 && ((px >> 16) & 0xFF) < 0x40 ? 1 : 0;
    }
    EXPECT_GT(whites, 100u);
    EXPECT_GT(inks, 5u);
    EXPECT_EQ(typed.Count(TPaintOp::Line), 1u);
}

TEST(TextToolColour, NearWhiteShowsGrey)
{
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0xFFFFFF, 0x959595}, {0xFEFFFD, 0x959595}, {0xFDFDFD, 0x959595},
        {0xFCFFFF, 0xFCFFFF}, {0x000000, 0x000000}, {0x1234FF, 0x1234FF},
    };
    for (const Case& c : cases) EXPECT_EQ(CToolText::EditingColour(c.in), c.out) << std::hex << c.in;
}

TEST_F(TextToolTest, SettingsAreBoundedWhenRead)
{
    struct Case {
        const char* entry;
        const char* value;
        int32_t maxLength, size, spacing, bold;
    } cases[] = {
        {"MaxLength", "150", 0, 480, 0, 0},
        {"MaxLength", "100", 100, 480, 0, 0},
        {"Font size", "200", 0, 480, 0, 0},
        {"Font size", "36", 0, 720, 0, 0},
        {"Font size", "-99999999", 0, 480, 0, 0},
        {"Char Spacing", "-700", 0, 480, 0, 0},
        {"Char Spacing", "-600", 0, 480, -600, 0},
        {"Bold", "1", 0, 480, 0, 1},
    };
    for (const Case& c : cases) {
        CMemoryProfile profile;
        profile.WriteString(CToolText::kSection, c.entry, c.value);
        profile.WriteString(CToolText::kSection, "TextType", "2");
        Tool().LoadSettings(profile);
        const CTextToolCore& core = Tool().Core();
        EXPECT_EQ(core.settings.maxLength, c.maxLength) << c.entry << " " << c.value;
        EXPECT_EQ(core.defaultFormat.size, c.size) << c.entry << " " << c.value;
        EXPECT_EQ(core.defaultFormat.spacing, c.spacing) << c.entry << " " << c.value;
        EXPECT_EQ(core.defaultFormat.bold, c.bold) << c.entry << " " << c.value;
        EXPECT_EQ(core.settings.kind, 0);  // new texts are always static
        EXPECT_EQ(core.defaultFormat.face, DefaultTextFace());
    }
    CMemoryProfile out;
    Tool().LoadSettings(CMemoryProfile());
    Tool().SaveSettings(out);
    EXPECT_EQ(out.GetInt(CToolText::kSection, "Font size", 0), 24);
    EXPECT_EQ(out.ReadString(CToolText::kSection, "Font face"), std::optional<std::string>(Utf16ToUtf8(DefaultTextFace())));
}

// Reading the settings names the face and style new texts start with, so that the application
// can load that style's font: from a profile, and when a document's tools are made.
TEST_F(TextToolTest, ReadingTheSettingsAsksForTheStyleFontOfNewTexts)
{
    struct Asked {
        std::u16string face;
        bool bold, italic;
    };
    std::vector<Asked> asked;
    CToolText::Services().settingsRead = [&](const std::u16string& face, bool bold, bool italic) {
        asked.push_back({face, bold, italic});
    };
    CMemoryProfile profile;
    profile.WriteInt(CToolText::kSection, "Bold", 1);
    profile.WriteInt(CToolText::kSection, "Italic", 1);
    Tool().LoadSettings(profile);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].face, DefaultTextFace());
    EXPECT_TRUE(asked[0].bold);
    EXPECT_TRUE(asked[0].italic);
    // The next document's tools: the tool going writes its style, the new one reads it back.
    Tool().Core().defaultFormat.bold = 1;
    Tool().Core().defaultFormat.italic = 0;
    asked.clear();
    ed->CreateTools();
    CToolText::Services().settingsRead = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].bold);
    EXPECT_FALSE(asked[0].italic);
    Tool().Core().defaultFormat.bold = 0;  // the profile of the next tests as it was
}

}  // namespace

namespace {

TEST_F(TextToolTest, AddTextStartsANewTextAtTheFixedPlace)
{
    ed->SwitchTool(kToolRect);
    window.focused = false;
    ASSERT_TRUE(RunAddTextCommand());
    EXPECT_EQ(ed->GetCurrentToolId(), kToolText);
    ASSERT_TRUE(Tool().IsEditing());
    EXPECT_EQ(Tool().GetEditedText()->layoutRect.left, 1000);
    EXPECT_EQ(Tool().GetEditedText()->layoutRect.top, 1000);
    EXPECT_TRUE(window.focused);
    // Without a frame to put it in, nothing starts.
    Send(CM_CHAR, 27, MakePointParam(1, 0));
    scene->SetCurrentLayerIndex(9);
    EXPECT_FALSE(RunAddTextCommand());
}

}  // namespace

namespace {

// Moving the caret finishes a running composition: it stays in the text as typed, once, even
// when the input method answers "finish" by sending its result straight away.
TEST_F(TextToolTest, MovingTheCaretFinishesACompositionAsTyped)
{
    int asked = 0;
    CToolText::Services().completeComposition = [&] {
        ++asked;
        EXPECT_TRUE(Compose(u"", u"xy", kImeResultString));
    };
    Click(100, 100);
    Type(u"A");
    Compose(u"xy", u"", kImeCompositionString);
    Send(CM_COMMAND, ID_CANVAS_CTRL_HOME);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(EditedText(), u"Axy");
    EXPECT_FALSE(Tool().IsCompositionInserted());
    Type(u"z");
    EXPECT_EQ(EditedText(), u"zAxy");
    CToolText::Services() = TTextToolServices{};
}

TEST_F(TextToolTest, DoubleClickOnATextWithAnotherToolEditsIt)
{
    kepCharacterKey* key = MakeText(100, 100);
    ASSERT_NE(key, nullptr);
    ed->SwitchTool(kToolFreeTransform);
    // A placed text is hit on its glyphs: the first pixel with ink.
    POINT ink{-1, -1};
    for (int32_t y = 100; y < 130 && ink.x < 0; ++y)
        for (int32_t x = 100; x < 130 && ink.x < 0; ++x)
            if (ed->HitTestFrame(POINT{x, y}) != nullptr) ink = POINT{x, y};
    ASSERT_GE(ink.x, 0);
    ASSERT_TRUE(Send(CM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(ink)));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolText);
    ASSERT_TRUE(Tool().IsEditing());
    EXPECT_EQ(Tool().GetEditedKey(), key);
    Send(CM_CHAR, 27, MakePointParam(1, 0));
}

}  // namespace

namespace {

// Typing past the right edge scrolls the canvas so the caret stays in view.
TEST_F(TextToolTest, TypingPastTheEdgeKeepsTheCaretInView)
{
    const double origin = ed->GetOriginX();
    Click(370, 100);
    Type(u"Abcd");
    CTextEditBase& e = Tool().GetEditor();
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    e.MapCaretRect(e.GetCaretPoint().x, e.GetCaretPoint().y, &x1, &y1, &x2, &y2, 0);
    EXPECT_NE(ed->GetOriginX(), origin);
    EXPECT_LT(x1, 400 - 20);
    EXPECT_GT(x1, 0);
    // The text stays where it was typed in the document.
    Type(u"\r");
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(Clip(0)->keys[0]->matrix.TranslateX, 370 * 20);
}

}  // namespace

namespace {

// A press with the text tool first clears the selection; the new text selects nothing either.
TEST_F(TextToolTest, APressClearsTheSelection)
{
    kepCharacterKey* square = Place(0, 6000, 4000);
    ed->OnSelectionChanged();
    ed->SelectKey(square, false);
    ASSERT_TRUE(Selected(square));
    Click(50, 50);
    EXPECT_FALSE(Selected(square));
    EXPECT_TRUE(Tool().IsEditing());
    EXPECT_TRUE(ed->GetSelection().empty());
}

}  // namespace

namespace {

// While an arced text is edited, the canvas shows the edit's one flat picture of it: the bent copy
// the document draws is gone from around the edit box, and back once the edit ends.
TEST_F(TextToolTest, AnArcedTextShowsOnlyItsEditWhileEdited)
{
    ed->GetDevice()->Create(400, 300);
    ed->SwitchTool(kToolText);
    Click(60, 120);
    Type(u"Arched words");
    Type(u"\r");
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    kepCharacterKey* key = Clip(0)->keys[0].get();
    auto* text = static_cast<kepText*>(key->GetObject());
    kepTextTrans arc;
    arc.SetEffect(CreateTextEffect(kTextEffectArc));
    arc.effect->parameter = 160;
    text->SetTextTrans(&arc);
    text->RebuildEffectClip();
    ed->OnSelectionChanged();

    // Dark pixels of the back buffer outside the box (the edit's frame, one pixel of slack).
    const auto inkOutside = [&](const RECT& box) {
        ed->InvalidateView();
        size_t n = 0;
        const CVGDevice& back = *ed->GetDevice();
        for (int32_t y = 0; y < back.Height(); ++y)
            for (int32_t x = 0; x < back.Width(); ++x) {
                if (x >= box.left - 1 && x <= box.right + 1 && y >= box.top - 1 && y <= box.bottom + 1) continue;
                const uint32_t px = back.PixelAt(x, y);
                if ((px & 0xFF) < 0x60 && ((px >> 8) & 0xFF) < 0x60 && ((px >> 16) & 0xFF) < 0x60) ++n;
            }
        return n;
    };
    ed->SwitchTool(kToolText);
    Tool().BeginEditInstance(key, nullptr);  // as a double-click on it does
    ASSERT_TRUE(Tool().IsEditing());
    CRecordingPainter painter;
    Tool().Paint(painter);
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TPaintOp& op : painter.ops)
        if (op.kind == TPaintOp::Polygon)
            for (const POINT& p : op.points) {
                box.left = std::min(box.left, p.x);
                box.top = std::min(box.top, p.y);
                box.right = std::max(box.right, p.x);
                box.bottom = std::max(box.bottom, p.y);
            }
    ASSERT_LT(box.left, box.right);
    EXPECT_EQ(inkOutside(box), 0u);
    // Moving the caret or a redraw of the whole frame does not bring the bent copy back.
    Send(CM_COMMAND, ID_CANVAS_CTRL_END);
    ed->OnSelectionChanged();
    EXPECT_EQ(inkOutside(box), 0u);

    Type(u"\r");
    ASSERT_FALSE(Tool().IsEditing());
    EXPECT_GT(inkOutside(box), 20u) << "the arc reaches beyond the flat text's box";
}

}  // namespace

namespace {

// The lines of the texts the end-of-edit tests edit: of different widths, line 7 among the widest.
std::u16string LineText(int i)
{
    std::u16string s = u"L" + std::u16string(1, char16_t(u'a' + i % 26)) + u" ";
    for (int k = 0; int(s.size()) < 6 + (i * 5) % 9; ++k) s.push_back(char16_t(u'a' + (k * 7 + i) % 26));
    return s;
}

class TextEndTest : public TextToolTest {
public:
    static constexpr int kLines = 40;

    // A static text of kLines lines made with the tool at the client pixel, its key.
    kepCharacterKey* MakeLines(int32_t x, int32_t y)
    {
        kepCharacterKey* key = MakeText(x, y);
        if (key == nullptr) return nullptr;
        ed->SwitchTool(kToolText);
        Tool().BeginEditInstance(key, nullptr);
        CTextEditBase& e = Tool().GetEditor();
        e.SelectAll();
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kLines; ++i)
            for (char16_t c : LineText(i) + (i + 1 < kLines ? u"\n" : u"")) {
                bytes.push_back(uint8_t(c & 0xFF));
                bytes.push_back(uint8_t(c >> 8));
            }
        e.PasteData(bytes, kTEClipUnicode);
        Type(u"\r");
        return key;
    }

    // A static text as a movie gives one (its lines laid out from its glyph records), placed at the
    // logical point: in each line, characters 3 to 5 lie 120 twips above the others, and the
    // records of every third line lie a twip to the right of where its layout puts them (records
    // that are not its lines', as a document may hold).
    kepCharacterKey* PlaceRaisedText(int32_t x, int32_t y)
    {
        auto text = std::make_unique<kepText>();
        kepFont* font = text->GetLibraryFont(DefaultTextFace(), false, false);
        for (int i = 0; i < kLines; ++i) {
            const std::u16string line = LineText(i);
            for (size_t k = 0; k < line.size(); ++k)
                text->AddGlyphRecord(line[k], font, kepColor(0, 0, 0, 255), int32_t(k) * 300,
                                     600 + i * 600 - (k >= 3 && k < 6 ? 120 : 0), 480, 0);
        }
        // As an import lays its texts out.
        text->UpdateLayout();
        text->UpdateRecords();
        size_t at = 0;
        for (int i = 0; i < kLines; ++i) {
            const size_t shown = kepText::ShownCharacters(*text->paragraphs[size_t(i)]);
            for (size_t k = 0; k < shown && i % 3 == 1; ++k) ++text->glyphRecords[at + k]->x;
            at += shown;
        }
        text->storedRegion = text->layoutRect;
        text->bounds = text->layoutRect;
        text->InvalidateEffectClip();
        kepObj* added = lib->Add(std::move(text));
        kepCharacterKey* key = Clip(0)->AddInstance(added, Translate(x, y), kepCxform(), 0, nullptr);
        ed->OnSelectionChanged();
        return key;
    }

    // What ending the edit made of the text when every record was built again and the edited text
    // was written and read back as its own and the document's content: the bytes of the text the
    // live edit would end as. Taken from the edited lines before the end, the text left as it is.
    static std::vector<uint8_t> FullRebuild(const kepText& text)
    {
        std::unique_ptr<kepObj> cloned = text.Clone();
        auto* copy = dynamic_cast<kepText*>(cloned.get());
        if (copy == nullptr) return {};
        copy->paragraphs.clear();
        for (const auto& line : text.paragraphs) copy->paragraphs.push_back(CloneLine(*line, &copy->GetEditor()));
        copy->layoutRect = text.layoutRect;
        copy->GetEditor().InvalidateLineTotals();
        copy->GetEditor().ShrinkRegionWidth();
        copy->bounds = copy->layoutRect;
        copy->storedRegion = copy->bounds;
        if (copy->textTrans) copy->effectDirty = 1;
        copy->UpdateRecords();
        std::vector<uint8_t> bytes = SaveObjectToBuffer(*copy);
        for (int round = 0; round < 2; ++round) {
            kepText read;
            iBinStream in(kepDataKeeper::GetInstance()->GetLibrary());
            in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
            read.Read(in);
            read.InvalidateEffectClip();
            bytes = SaveObjectToBuffer(read);
        }
        return bytes;
    }

    // The text's lines are what reading it back makes of them (runs, their rises, metrics, tops).
    static void ExpectLinesAsReadBack(const kepText& text)
    {
        std::unique_ptr<kepObj> cloned = text.Clone();
        const auto* back = dynamic_cast<const kepText*>(cloned.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->paragraphs.size(), text.paragraphs.size());
        for (size_t i = 0; i < text.paragraphs.size(); ++i)
            EXPECT_TRUE(SameLine(*back->paragraphs[i], *text.paragraphs[i])) << "line " << i;
    }

    // The text drawn as the canvas draws it (the groups of glyphs its picture reaches) and as its
    // whole glyph clip, at half its size, in pictures 300 x 80 pixels over its top, middle and
    // bottom (its top alone when asked): the pixels that differ, and the inked pixels.
    static std::pair<size_t, size_t> GroupsAgainstWholeClip(kepText& text, bool topOnly = false)
    {
        const RECT r = text.bounds;
        const int32_t height = int32_t((int64_t(r.bottom) - r.top) / 40);
        size_t differ = 0, ink = 0;
        for (const int32_t top : {0, height / 2 - 40, height - 80}) {
            if (topOnly && top != 0) continue;
            const kepMatrix m = kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, -r.left, -r.top)
                                    .Concat(kepMatrix(0.5f, 0.5f, 0.0f, 0.0f, 0, -top * 20));
            auto draw = [&](bool whole) {
                CVGDevice device;
                device.Create(300, 80);
                device.background = kepColor(255, 255, 255, 255);
                device.Clear();
                if (whole) {
                    kepCharacterList shown;
                    text.AppendDisplayCharacter(shown);
                    device.DrawCharacterList(shown, m, kepCxform());
                } else {
                    device.DrawObject(&text, 0, m, kepCxform());
                }
                return device.Detach();
            };
            // The whole clip first: building it drops the groups, which the canvas keeps.
            const std::vector<uint32_t> whole = draw(true), grouped = draw(false);
            for (size_t i = 0; i < grouped.size() && i < whole.size(); ++i) {
                differ += (grouped[i] & 0xFFFFFF) != (whole[i] & 0xFFFFFF) ? 1 : 0;
                ink += (whole[i] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
            }
        }
        return {differ, ink};
    }

    // Every check of one state of the text: its groups hold each record once, in order; its glyphs
    // drawn by groups as by its whole clip; its lines as read back.
    static void ExpectDrawnAndReadBack(kepText& text)
    {
        if (text.glyphs) {
            size_t at = 0;
            for (const kepTextGlyphGroup& g : text.glyphs->groups) {
                if (g.border) continue;
                EXPECT_EQ(g.first, at);
                EXPECT_LT(g.first, g.end);
                at = g.end;
            }
            EXPECT_EQ(at, text.glyphRecords.size()) << "records the groups hold";
        }
        const auto [differ, ink] = GroupsAgainstWholeClip(text);
        EXPECT_GT(ink, 200u);
        EXPECT_EQ(differ, 0u) << "pixels the groups draw otherwise than the whole clip";
        ExpectLinesAsReadBack(text);
    }
};

void KeyAt(CTextEditBase& e, int32_t ch, int32_t line, char16_t c)
{
    e.SetCaret(ch, line, 0);
    e.CollapseSelection(0);
    e.InsertChar(c, 1);
}

struct EndCase {
    const char* name;
    std::function<void(CTextEditBase&)> edit;
};
const EndCase kEndCases[] = {
    {"AKeyInTheWidestLine", [](CTextEditBase& e) { KeyAt(e, 3, 7, u'x'); }},
    {"AParagraphBreak", [](CTextEditBase& e) {
         e.SetCaret(2, 4, 0);
         e.CollapseSelection(0);
         e.InsertParagraphBreak();
     }},
    {"ADeletionAcrossLines", [](CTextEditBase& e) {
         e.SetSelection(2, 3, 4, 6, 0);
         e.Backspace();
     }},
    {"TheStartOfALineDeleted", [](CTextEditBase& e) {
         e.SetSelection(0, 2, 3, 2, 0);
         e.Backspace();
     }},
    {"AFormatChange", [](CTextEditBase& e) {
         e.SetSelection(1, 2, 5, 8, 0);
         e.SetFontSize(720);
     }},
    {"KeysFarApart", [](CTextEditBase& e) {
         KeyAt(e, 3, 1, u'x');
         KeyAt(e, 2, 10, u'y');
     }},
};
enum EndKind { kStaticText, kCentredEditText, kRaisedText, kArcedText };
const char* const kEndKinds[] = {"StaticText", "CentredEditText", "MoviesTextWithRaisedCharacters", "ArcedText"};

class TextEndCases : public TextEndTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

// An edit ends keeping only what it changed: the text is then what building every record again
// and reading the text back make of the edited lines (its bytes and the document's, its lines, the
// glyphs drawn); Undo gives back the text the edit found and Redo the edited one. Each text is
// edited twice: the first end finds records made otherwise (by the text's creation or import), the
// second the records the first built.
TEST_P(TextEndCases, AnEndedEditIsWhatAFullRebuildMakesThroughUndoAndRedo)
{
    const auto kind = EndKind(std::get<0>(GetParam()));
    const EndCase& c = kEndCases[std::get<1>(GetParam())];
    kepCharacterKey* key = kind == kRaisedText ? PlaceRaisedText(200, 200) : MakeLines(10, 10);
    ASSERT_NE(key, nullptr);
    auto* text = static_cast<kepText*>(key->GetObject());
    ASSERT_EQ(text->paragraphs.size(), size_t(kLines));
    if (kind == kCentredEditText) {
        text->textType = kepTextEdit;
        text->editInfo.SetLineType(1);
        for (const auto& line : text->paragraphs) line->alignment = kTEAlignCenter;
        text->UpdateRecords();
        // As an import leaves an edit text: in the movie's box, wider than its lines were laid
        // out in, so that its centred records are not where its lines would put them now.
        text->layoutRect.right += 2000;
        text->storedRegion = text->bounds = text->layoutRect;
        text->InvalidateEffectClip();
    } else if (kind == kArcedText) {
        kepTextTrans arc;
        arc.SetEffect(CreateTextEffect(kTextEffectArc));
        arc.effect->parameter = 120;
        text->SetTextTrans(&arc);
        text->RebuildEffectClip();
    }
    // The canvas has drawn its first lines: their groups are built, the others stand unbuilt.
    GroupsAgainstWholeClip(*text, true);
    const std::function<void(CTextEditBase&)> first = [](CTextEditBase& e) { KeyAt(e, 1, 0, u'q'); };
    for (const auto* edit : {&first, &c.edit}) {
        SCOPED_TRACE(edit == &first ? "the first end" : "the second end");
        const std::vector<uint8_t> before = Bytes(), textBefore = SaveObjectToBuffer(*text);
        ed->SwitchTool(kToolText);
        Tool().BeginEditInstance(key, nullptr);
        ASSERT_TRUE(Tool().IsEditing());
        (*edit)(Tool().GetEditor());
        const std::vector<uint8_t> rebuilt = FullRebuild(*text);
        const size_t history = HistoryCount();
        Type(u"\r");
        ASSERT_FALSE(Tool().IsEditing());
        ASSERT_GT(HistoryCount(), history);
        const size_t steps = HistoryCount() - history;
        const std::vector<uint8_t> after = Bytes();
        EXPECT_EQ(SaveObjectToBuffer(*text), rebuilt) << "the ended edit";
        ExpectDrawnAndReadBack(*text);
        for (size_t i = 0; i < steps; ++i) ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Bytes(), before) << "undone";
        EXPECT_EQ(SaveObjectToBuffer(*text), textBefore) << "undone";
        ExpectDrawnAndReadBack(*text);
        for (size_t i = 0; i < steps; ++i) ASSERT_TRUE(ed->GetCommands().Redo());
        EXPECT_EQ(Bytes(), after) << "redone";
        EXPECT_EQ(SaveObjectToBuffer(*text), rebuilt) << "redone";
        ExpectDrawnAndReadBack(*text);
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndEdits, TextEndCases,
                         ::testing::Combine(::testing::Range(0, int(std::size(kEndKinds))),
                                            ::testing::Range(0, int(std::size(kEndCases)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kEndKinds[std::get<0>(info.param)]) + "_" +
                                    kEndCases[std::get<1>(info.param)].name;
                         });

// The end of an edit builds the glyph records of the lines it changed: the records of the lines
// it left are the very ones they were, and so are the groups of glyphs that hold none of the
// changed records; Undo and Redo swap the changed ones only.
TEST_F(TextEndTest, AnEndedEditBuildsTheRecordsAndGroupsOfTheChangedLinesOnly)
{
    kepCharacterKey* key = MakeLines(10, 10);
    ASSERT_NE(key, nullptr);
    auto* text = static_cast<kepText*>(key->GetObject());
    auto edit = [&](int32_t line, char16_t c) {
        ed->SwitchTool(kToolText);
        Tool().BeginEditInstance(key, nullptr);
        KeyAt(Tool().GetEditor(), 2, line, c);
        Type(u"\r");
        ASSERT_FALSE(Tool().IsEditing());
    };
    edit(0, u'q');  // records of the text's own making
    GroupsAgainstWholeClip(*text);
    ASSERT_NE(text->glyphs, nullptr);
    ASSERT_GT(text->glyphs->groups.size(), 1u);
    const std::vector<kepTextGlyphRecord*> records = [&] {
        std::vector<kepTextGlyphRecord*> r;
        for (const auto& g : text->glyphRecords) r.push_back(g.get());
        return r;
    }();
    const kepObj* firstGroup = text->glyphs->groups.front().clip.get();
    ASSERT_NE(firstGroup, nullptr);
    // A key in the last line changes the last line only.
    const size_t lastLine = records.size() - LineText(kLines - 1).size();
    auto sameRecords = [&](size_t end) {
        size_t same = 0;
        for (size_t i = 0; i < end && i < text->glyphRecords.size(); ++i) same += text->glyphRecords[i].get() == records[i] ? 1 : 0;
        return same;
    };
    const size_t history = HistoryCount();
    edit(kLines - 1, u'x');
    ASSERT_EQ(text->glyphRecords.size(), records.size() + 1);
    EXPECT_EQ(sameRecords(lastLine), lastLine) << "records of the lines the edit left, of " << records.size();
    ASSERT_NE(text->glyphs, nullptr);
    EXPECT_EQ(text->glyphs->groups.front().clip.get(), firstGroup) << "the first group's glyph clip";
    const size_t steps = HistoryCount() - history;
    for (size_t i = 0; i < steps; ++i) ASSERT_TRUE(ed->GetCommands().Undo());
    ASSERT_EQ(text->glyphRecords.size(), records.size());
    EXPECT_EQ(sameRecords(records.size()), records.size()) << "undone, every record is the one it was";
    ASSERT_NE(text->glyphs, nullptr);
    EXPECT_EQ(text->glyphs->groups.front().clip.get(), firstGroup) << "undone";
}

}  // namespace

namespace {

// The caret's lines a paint drew.
std::vector<TPaintOp> CaretLines(const CRecordingPainter& painter)
{
    std::vector<TPaintOp> lines;
    for (const TPaintOp& op : painter.ops)
        if (op.kind == TPaintOp::Line) lines.push_back(op);
    return lines;
}

// The caret blinks on the window's caret timer from the start of an edit to its end, and is drawn
// as an inverting line of its width.
TEST_F(TextToolTest, TheCaretBlinksOnItsTimerWhileATextIsEdited)
{
    ed->SetClientSize(400, 300);
    ed->GetDevice()->Create(400, 300);
    EXPECT_FALSE(window.caretBlink);
    Click(100, 100);
    ASSERT_TRUE(Tool().IsEditing());
    ASSERT_TRUE(window.caretBlink) << "no blink timer while editing";
    Type(u"W");
    auto paint = [&] {
        CRecordingPainter painter;
        Tool().Paint(painter);
        return CaretLines(painter);
    };
    const std::vector<TPaintOp> shown = paint();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].op, TRasterOp::NotXorPen);
    ASSERT_NE(shown[0].pen, nullptr);
    EXPECT_EQ(shown[0].pen->width, 2);  // insert mode
    EXPECT_EQ(shown[0].pen->colour, kepColor(0, 0, 0, 255));  // not-xor of black inverts
    EXPECT_EQ(shown[0].points[0].x, shown[0].points[1].x);
    EXPECT_GT(shown[0].points[1].y - shown[0].points[0].y, 10);  // as tall as the line

    // Each tick toggles the caret and repaints.
    const size_t invalidated = window.invalidated.size();
    window.caretBlink();
    EXPECT_GT(window.invalidated.size(), invalidated);
    EXPECT_TRUE(paint().empty());
    window.caretBlink();
    EXPECT_EQ(paint().size(), 1u);
    window.caretBlink();
    EXPECT_TRUE(paint().empty());
    // A typed key shows the caret at once.
    Type(u"x");
    EXPECT_EQ(paint().size(), 1u);

    // The commit detaches the tool from the text: the blink stops.
    Type(u"\r");
    EXPECT_FALSE(Tool().IsEditing());
    EXPECT_FALSE(window.caretBlink) << "the blink timer outlived the edit";

    // Escape ends it as well.
    ed->SwitchTool(kToolText);
    Click(100, 200);
    ASSERT_TRUE(window.caretBlink);
    Type(u"\x1b");
    EXPECT_FALSE(window.caretBlink);
}

// A character typed while the left or right mouse button is held is not typed.
TEST_F(TextToolTest, ACharacterTypedWithAMouseButtonHeldIsIgnored)
{
    Click(100, 100);
    Type(u"A");
    for (uint32_t button : {VK_LBUTTON, VK_RBUTTON}) {
        window.keysDown.insert(button);
        Type(u"b");
        EXPECT_EQ(EditedText(), u"A") << "button " << button;
        window.keysDown.erase(button);
    }
    Type(u"c");
    EXPECT_EQ(EditedText(), u"Ac");
}

// The input method's cursor is the caret's box, as tall as its line, and it composes in the font
// of what is typed next.
TEST_F(TextToolTest, TheInputMethodGetsTheCaretBoxAndTheTypingFont)
{
    Click(100, 100);
    Type(u"A");
    CTextEditBase& e = Tool().GetEditor();
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    e.MapCaretRect(e.GetCaretPoint().x, e.GetCaretPoint().y, &x1, &y1, &x2, &y2, 0);
    const RECT box = Tool().GetCompositionRect();
    EXPECT_EQ(box.left, x1);
    EXPECT_EQ(box.top, y1);
    EXPECT_EQ(box.bottom, y2);
    EXPECT_GT(box.bottom - box.top, 10);
    EXPECT_EQ(box.right - box.left, 1);

    CToolText::TCompositionFont font = Tool().GetCompositionFont();
    EXPECT_EQ(font.face, e.insertionFormat.face);
    EXPECT_EQ(font.pixelSize, e.insertionFormat.size / 20);
    EXPECT_FALSE(font.bold);
    TECharFormat bold;
    bold.bold = 1;
    bold.size = 960;
    ASSERT_TRUE(Tool().ApplyCharFormat(bold, kTEMaskBold | kTEMaskSize));
    font = Tool().GetCompositionFont();
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.pixelSize, 48);
    Type(u"\x1b");
}

}  // namespace
