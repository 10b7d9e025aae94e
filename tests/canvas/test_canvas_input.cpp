// The canvas input on the fake window: presses through the handler list into the drag tools,
// the swallow-press flag, handler-list changes during a dispatch, nudging on the injectable
// clock, the wheel, the right button and context menus, command states and dropped files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/strings.h"
#include "platform/vk.h"
#include "tests/canvas/canvas_fixture.h"
#include "text/textobj.h"
#include "timeline/frameclip.h"

namespace {

using Log = std::vector<std::string>;

// Every message of the gesture is queued before the press is sent, because the press itself runs
// the loop that reads them. By the time Send returns, both moves and the release have been
// consumed, so the checks look at a finished drag.
TEST_F(CanvasTest, PressMoveReleaseRunsTheCurrentToolsDrag)
{
    window.QueueMove(60, 50);
    window.QueueMove(20, 10);
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(20, 10));
    EXPECT_TRUE(Send(CM_LBUTTONDOWN, 0, MakePointParam(50, 40)));
    EXPECT_EQ(Current().log, (Log{"end"}));
    EXPECT_EQ(Current().GetStart(), (POINT{50, 40}));
    EXPECT_EQ(Current().GetCurrent(), (POINT{20, 10}));
    // The drag rectangle is normalised whichever way the drag goes.
    ASSERT_EQ(Current().rects.size(), 2u);
    // The first move goes right and down from the start at 50,40, so the start is the top left
    // corner. The second goes to 20,10, above and left of it, so the corners swap and the start
    // becomes the bottom right one.
    EXPECT_EQ(Current().rects[0], (RECT{50, 40, 60, 50}));
    EXPECT_EQ(Current().rects[1], (RECT{20, 10, 50, 40}));
    EXPECT_FALSE(Current().IsDragging());
}

TEST_F(CanvasTest, EscCancelsOnceAndLeavesNoFeedback)
{
    window.QueueMove(60, 50);
    window.Queue(CM_KEYDOWN, VK_ESCAPE);
    window.QueueMove(70, 70);  // after the loop: not read
    EXPECT_TRUE(Send(CM_LBUTTONDOWN, 0, MakePointParam(50, 40)));
    EXPECT_EQ(Current().log, (Log{"end cancelled"}));
    // Earlier drawing is dropped so that the count covers this Paint alone. A cancelled drag must
    // not leave its outline behind for the next repaint.
    window.painter.ops.clear();
    Current().Paint(window.painter);
    EXPECT_EQ(window.painter.Count(TPaintOp::Line), 0u);
    EXPECT_FALSE(window.invalidated.empty());
}

// The press is unhandled both times, since a tool with dragMode 0 starts no drag. What differs is
// the 0x40 bit in the tool's capabilities: without it the selection survives the press, with it
// the same press clears the selection.
TEST_F(CanvasTest, AToolThatDoesNotDragPassesThePressOnAndMayClearTheSelection)
{
    kepCharacterKey* key = Place(0, 0, 0);
    Current().dragMode = 0;
    Select(key);
    EXPECT_FALSE(Send(CM_LBUTTONDOWN, 0, MakePointParam(5, 5)));
    EXPECT_TRUE(Selected(key));
    Current().capabilities = 0x40;
    EXPECT_FALSE(Send(CM_LBUTTONDOWN, 0, MakePointParam(5, 5)));
    EXPECT_FALSE(Selected(key));
}

TEST_F(CanvasTest, SwallowedPressAndReleaseReachNoHandler)
{
    // The flag covers one whole click: the press is taken but leaves the flag set, and it is the
    // matching release that clears it. Were it cleared at the press, the release would reach the
    // tools without its press.
    input->SetSwallowPress(true);
    window.QueueMove(60, 50);
    EXPECT_TRUE(Send(CM_LBUTTONDOWN, 0, MakePointParam(50, 40)));
    EXPECT_EQ(window.script.size(), 1u);  // no drag loop ran
    EXPECT_TRUE(input->GetSwallowPress());
    EXPECT_TRUE(Send(CM_LBUTTONUP, 0, MakePointParam(50, 40)));
    EXPECT_FALSE(input->GetSwallowPress());
    EXPECT_TRUE(Current().log.empty());
    // The queued move was never read, so it is taken out by hand.
    window.script.clear();
}

// A handler that switches tools twice from inside its own dispatch.
class SwitchingHandler : public CMessageHandler {
    DECLARE_EVENT_MAP()
public:
    int32_t OnKey(uintptr_t, uint32_t, uint32_t)
    {
        // Both switches are made while the input is still walking its handler list. The list size
        // is taken right after them and must still be 3, which shows that changes wait until the
        // dispatch has ended.
        ToolEditor()->SwitchTool(kToolLine);
        ToolEditor()->SwitchTool(kToolOval);
        listSizeDuring = static_cast<int32_t>(input->Handlers().size());
        return 1;
    }
    // Borrowed, and set by the test before the handler is added; OnKey uses it without a null
    // check.
    CDesignInput* input = nullptr;
    int32_t listSizeDuring = 0;
};
constexpr EventMapEntry kSwitchingEntries[] = {EVENT_ENTRY(CM_KEYDOWN, &SwitchingHandler::OnKey)};
// The map chains to the base class's map, so messages without an entry in this class's table are
// looked up there.
const EventMap SwitchingHandler::s_eventMap{&CMessageHandler::s_eventMap, kSwitchingEntries};

TEST_F(CanvasTest, ToolSwitchesDuringADispatchApplyInOrderAfterIt)
{
    ASSERT_EQ(input->Handlers().size(), 2u);
    EXPECT_EQ(input->Handlers()[0], &GetToolDispatch());
    EXPECT_EQ(input->Handlers()[1], &Tool(kToolFreeTransform));
    SwitchingHandler switcher;
    switcher.input = input.get();
    // Added with false, the handler lands at the head of the list, in front of the tool dispatch
    // and the current tool.
    input->AddHandler(&switcher, false);
    EXPECT_TRUE(Send(CM_KEYDOWN, 'Q', 1));
    EXPECT_EQ(switcher.listSizeDuring, 3);
    // Line replaces Free Transform, then Oval replaces Line, so one tool remains and the length is
    // 3 again. Applied the other way round, the two switches would leave Line at the end.
    EXPECT_EQ(input->Handlers(), (std::vector<CMessageHandler*>{&switcher, &GetToolDispatch(), &Tool(kToolOval)}));
    // The list holds plain pointers and belongs to the fixture, while the switcher is a local of
    // this test. It has to leave the list before it is destroyed.
    input->RemoveHandler(&switcher);
}

// The step is 20 plus one twip for each 25 ms since the run began, so 100 ms gives 24 and 250 ms
// gives 30. Time counts from the first press of the run, not from the previous one: the press at
// 11300 comes 150 ms after its predecessor but 300 ms into the run, and so moves 32.
TEST_F(CanvasTest, NudgeStartsAt20TwipsRampsWhileHeldAndCapsAt160)
{
    kepCharacterKey* key = Place(0, 1000, 1000);
    Select(key);
    int32_t x = key->matrix.TranslateX;
    struct Step {
        uint32_t at;
        uint32_t repeat;
        int32_t moved;
    } steps[] = {
        {10000, 1, 20},   // first press
        {10100, 1, 24},   // 100 ms into the run: + 4
        {10250, 1, 30},   // 250 ms: + 10
        {10250, 3, 90},   // the repeat count multiplies
        {11000, 1, 20},   // a pause over 200 ms starts again
        {11150, 1, 26},
        {11300, 1, 32},
    };
    for (const Step& s : steps) {
        window.now = s.at;
        // The low half of the parameter carries the key's repeat count, which is why a point maker
        // can build it: a count of 3 at a step of 30 moves 90 in one message.
        EXPECT_TRUE(Send(CM_KEYDOWN, VK_RIGHT, MakePointParam(static_cast<int32_t>(s.repeat), 0)));
        EXPECT_EQ(key->matrix.TranslateX - x, s.moved) << s.at;
        // The reference moves along with the object, so each row checks the distance of its own
        // press and not the sum so far.
        x = key->matrix.TranslateX;
    }
    // Held for five seconds: the step stops at 160.
    for (uint32_t t = 11450; t <= 16000; t += 150) {
        // Presses 150 ms apart stay under the 200 ms pause, so the run is never restarted. The
        // last one here is at 15950, and the measured press at 16100 still belongs to the run.
        // Without the cap its step would be over 200.
        window.now = t;
        Send(CM_KEYDOWN, VK_DOWN, MakePointParam(1, 0));
    }
    const int32_t y = key->matrix.TranslateY;
    window.now = 16100;
    Send(CM_KEYDOWN, VK_DOWN, MakePointParam(1, 0));
    EXPECT_EQ(key->matrix.TranslateY - y, 160);
    // Esc clears the selection; then arrows move nothing.
    Send(CM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(Selected(key));
    const kepMatrix before = key->matrix;
    Send(CM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(key->matrix, before);
}

TEST_F(CanvasTest, WheelDeltasAddUpToNotches)
{
    window.vertical = TScrollBarState{0, 1000, 100, 500};
    const double origin = ed->GetOriginY();
    // Half a notch is kept and not acted on, so the call reports false and the origin stays put.
    // The next -60 completes -120 and scrolls.
    EXPECT_FALSE(input->OnMouseWheel(-60));
    EXPECT_EQ(ed->GetOriginY(), origin);
    window.vertical = TScrollBarState{0, 1000, 100, 500};
    EXPECT_TRUE(input->OnMouseWheel(-60));  // two halves make one notch: 10 units down
    EXPECT_NE(ed->GetOriginY(), origin);
    // At the top of the range the wheel does nothing.
    window.vertical = TScrollBarState{0, 1000, 100, 0};
    // This is a full notch upwards, so the refusal comes from the position being 0 already and not
    // from a partial delta.
    EXPECT_FALSE(input->OnMouseWheel(120));
}

// The right press that leaves the Hand tool is taken, and the context menu request that follows it
// is dropped once. The second press finds Free Transform current and passes on, after which menus
// open normally. The order of the calls matters, because the first request uses up the skip.
TEST_F(CanvasTest, RightButtonWithTheHandSwitchesToolsAndSkipsOneMenu)
{
    ed->SwitchTool(kToolHand);
    std::vector<int32_t> shown;
    // Only menus that really open reach this hook. The final list of two ids therefore also proves
    // that the skipped request and the one outside the client area showed nothing.
    input->Hooks().showContextMenu = [&](int32_t id, const std::vector<TMenuItem>&, const POINT&) { shown.push_back(id); };
    EXPECT_TRUE(Send(CM_RBUTTONDOWN, 0, MakePointParam(10, 10)));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolFreeTransform);
    EXPECT_EQ(input->OnContextMenu(POINT{10, 10}), 0);
    EXPECT_FALSE(Send(CM_RBUTTONDOWN, 0, MakePointParam(10, 10)));
    EXPECT_EQ(input->OnContextMenu(POINT{500, 10}), 0);  // outside the client area
    EXPECT_EQ(input->OnContextMenu(POINT{10, 10}), 134);
    // The menu is chosen at each request: 134 for objects, 133 as soon as a text is being edited.
    input->Hooks().isEditingText = [] { return true; };
    EXPECT_EQ(input->OnContextMenu(POINT{10, 10}), 133);
    EXPECT_EQ(shown, (std::vector<int32_t>{134, 133}));
}

TEST_F(CanvasTest, RightPressOnAnObjectSelectsItForItsMenu)
{
    kepCharacterKey* key = Place(0, 0, 0);
    ed->SwitchTool(kToolLine);
    // The press selects the object and changes the tool, yet returns false, so it is not consumed
    // and the menu can still follow.
    EXPECT_FALSE(Send(CM_RBUTTONDOWN, 0, MakePointParam(10, 10)));
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolFreeTransform);
}

TEST(CanvasMenus, SeparatorsAreTrimmed)
{
    const std::vector<TMenuItem> objects = CanvasContextMenu(134);
    // This has to stop the test, since front and back on an empty vector are undefined.
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.front().id, 32782);
    EXPECT_STREQ(LoadString(objects.back().textId), "A&rrange");
    EXPECT_EQ(objects.back().items.size(), 4u);
    // A separator is an item with id 0, and no two may stand next to each other.
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_FALSE(objects[i].id == 0 && objects[i - 1].id == 0);
    const std::vector<TMenuItem> text = CanvasContextMenu(133);
    EXPECT_EQ(text.size(), 9u);
    EXPECT_STREQ(LoadString(text.front().textId), "&Undo\tCtrl+Z");
    // An unknown menu id gives an empty list, not an error.
    EXPECT_TRUE(CanvasContextMenu(1).empty());
    // Every item's text is in the string table, whose texts the language translates.
    std::function<void(const std::vector<TMenuItem>&)> check = [&](const std::vector<TMenuItem>& items) {
        for (const TMenuItem& item : items) {
            EXPECT_EQ(item.id == 0, item.textId == 0);
            if (item.id != 0) {
                EXPECT_TRUE(HasString(item.textId)) << item.textId;
            }
            // Submenus are checked by the same rule to any depth. The check is a std::function
            // because a lambda cannot call itself by name.
            check(item.items);
        }
    };
    check(objects);
    check(text);
}

TEST_F(CanvasTest, CommandStatesFollowSelectionToolAndClipboard)
{
    struct Case {
        int32_t id;
        bool enabled;
    };
    // Nothing selected, Free Transform current, an empty frame, an empty clipboard.
    for (const Case& c : {Case{ID_EDIT_COPY, false}, Case{ID_EDIT_CUT, false}, Case{ID_EDIT_PASTE, false},
                          Case{ID_EDIT_SELECT_ALL, false}, Case{ID_EDIT_DELETE, false}, Case{ID_EDIT_DUPLICATE, false},
                          Case{ID_CANVAS_UNDO, true}, Case{ID_CANVAS_BACKSPACE, false}, Case{ID_EDIT_COPYEFFECTS, false}}) {
        const auto s = input->QueryCommand(c.id);
        // A known command is reported as handled even while it is disabled. Only an id the canvas
        // does not know, such as 12345 below, comes back unhandled.
        EXPECT_TRUE(s.handled) << c.id;
        EXPECT_EQ(s.enabled, c.enabled) << c.id;
    }
    EXPECT_FALSE(input->QueryCommand(12345).handled);

    kepCharacterKey* key = Place(0, 0, 0);
    ed->OnSelectionChanged();
    EXPECT_TRUE(input->QueryCommand(ID_EDIT_SELECT_ALL).enabled);
    ed->SwitchTool(kToolSelection);
    EXPECT_FALSE(input->QueryCommand(ID_EDIT_SELECT_ALL).enabled);  // only with Free Transform
    Select(key);
    EXPECT_TRUE(input->QueryCommand(ID_EDIT_COPY).enabled);
    EXPECT_TRUE(input->QueryCommand(ID_EDIT_COPYEFFECTS).enabled);  // one shape clip

    // A guide line alone does not enable Paste; a picture does.
    clipboard.formats[GuideLineMime()] = {1, 2, 3};
    EXPECT_FALSE(input->QueryCommand(ID_EDIT_PASTE).enabled);
    clipboard.image = TClipboardImage{1, 1, {0xFFFFFFFFu}};
    EXPECT_TRUE(input->QueryCommand(ID_EDIT_PASTE).enabled);

    // While a preview runs, commands are dropped.
    ed->SetPreviewRunning(true);
    // The command message still counts as taken during a preview, so the return value does not
    // tell a dropped command from one that ran. The surviving selection does.
    EXPECT_TRUE(Send(CM_COMMAND, ID_EDIT_DELETE));
    EXPECT_TRUE(Selected(key));
    ed->SetPreviewRunning(false);
    EXPECT_TRUE(Send(CM_COMMAND, ID_EDIT_DELETE));
    EXPECT_TRUE(Clip(0)->keys.empty());
}

// For the main window the canvas ids are translated into its own undo and redo ids, while the text
// hook receives the canvas id unchanged. The third command goes to the text alone, so the main
// window's list stays at two.
TEST_F(CanvasTest, UndoAndRedoGoToTheMainWindowUnlessATextIsEdited)
{
    std::vector<int32_t> sent, text;
    input->Hooks().mainWindowCommand = [&](int32_t id) { sent.push_back(id); };
    input->Hooks().runTextCommand = [&](int32_t id) { text.push_back(id); };
    input->Hooks().textCommandEnabled = [](int32_t) { return true; };
    EXPECT_TRUE(input->RunCommand(ID_CANVAS_UNDO));
    EXPECT_TRUE(input->RunCommand(ID_CANVAS_REDO));
    input->Hooks().isEditingText = [] { return true; };
    EXPECT_TRUE(input->RunCommand(ID_CANVAS_UNDO));
    EXPECT_EQ(sent, (std::vector<int32_t>{ID_EDIT_UNDO, ID_EDIT_REDO}));
    EXPECT_EQ(text.front(), ID_CANVAS_UNDO);
}

TEST_F(CanvasTest, SelectAllIsOneStepOverInstancesAndTheDrawing)
{
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    kepShape* drawing = Drawing();
    const std::vector<uint8_t> before = Bytes();
    const size_t steps = HistoryCount();
    EXPECT_TRUE(input->RunCommand(ID_EDIT_SELECT_ALL));
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_EQ(SelectedParts(*drawing), 1u);
    // Two instances and a part of the drawing are selected by one command, so a single Undo must
    // release all of them and give back the same document bytes.
    EXPECT_EQ(HistoryCount(), steps + 1);
    ed->GetCommands().Undo();
    EXPECT_FALSE(Selected(a));
    EXPECT_EQ(SelectedParts(*drawing), 0u);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(CanvasTest, DroppedFilesOpenStartOrImportByExtension)
{
    Log opened, started, imported;
    POINT at{};
    input->Hooks().openDocument = [&](const std::string& p) { opened.push_back(p); return true; };
    input->Hooks().startProcess = [&](const std::string& p) { started.push_back(p); return true; };
    input->Hooks().importImageAt = [&](const std::string& p, const POINT& l) { imported.push_back(p); at = l; return true; };
    input->Hooks().importGifAt = [&](const std::string& p, const POINT&) { imported.push_back("gif " + p); return true; };
    // The names probe the extension rule: case is ignored, an unknown extension does nothing, and
    // in /a.png/noext the dot belongs to the folder, so the file has no extension and is skipped.
    Log drop = {"/a/notes.txt", "/a/one.pdz", "/a/TWO.PDZ", "/a/pic.PNG", "/a/x.gif", "/a.png/noext", "/a/b.jpeg"};
    // With TWO.PDZ these make eleven further documents after the one that opens here. The limit of
    // eight lets TWO.PDZ and more0 to more6 start, and the last three are dropped.
    for (int i = 0; i < 10; ++i) drop.push_back("/a/more" + std::to_string(i) + ".pdz");
    window.focused = false;
    input->OnDropFiles(drop, POINT{30, 40});
    // The drop makes the main window the active one and gives the canvas the keyboard.
    EXPECT_EQ(window.activations, 1);
    EXPECT_TRUE(window.focused);
    EXPECT_EQ(opened, (Log{"/a/one.pdz"}));
    ASSERT_EQ(started.size(), 8u);  // at most eight new programs
    EXPECT_EQ(started[0], "/a/TWO.PDZ");
    EXPECT_EQ(imported, (Log{"/a/pic.PNG", "gif /a/x.gif", "/a/b.jpeg"}));
    // The drop point is in pixels and a pixel is 20 twips, so 30,40 becomes 600,800 before it is
    // mapped to logical coordinates.
    EXPECT_EQ(at, ed->ScreenToLogical(POINT{600, 800}));
}

TEST_F(CanvasTest, SettleWaitEndsOnMoveReleaseOrKey)
{
    // An instance on a motion-tweened clip seen at a frame after the clip's start.
    kepFrameClip* clip = Clip(0);
    clip->length = 5;
    clip->tweenKind = kepFrameClip::kMotionTween;
    Place(0, 0, 0);
    scene->currentFrame = 2;
    ed->OnSelectionChanged();
    ed->SwitchTool(kToolSelection);
    Tool(kToolSelection).dragMode = 0;
    struct Case {
        std::vector<TLoopMessage> script;
        // Each script ends with a paint that must stay unread, so one message left shows that the
        // wait stopped exactly at the message before it. In the first row the move to 5,5 does not
        // end the wait, as it is the press point itself; the move to 5,6 does.
        size_t left;  // messages left unread
        size_t passed;
    } cases[] = {
        {{{{CM_MOUSEMOVE, 0, MakePointParam(5, 5)}, true}, {{CM_MOUSEMOVE, 0, MakePointParam(5, 6)}, true}, {{CM_PAINT}, true}}, 1, 0},
        {{{{CM_MOUSEWHEEL, 0, 120}, true}, {{CM_PAINT}, true}, {{CM_LBUTTONUP}, true}, {{CM_PAINT}, true}}, 1, 1},
        {{{{CM_KEYDOWN, 'A', 1}, true}, {{CM_PAINT}, true}}, 1, 0},
        {{{{CM_CAPTURECHANGED}, true}, {{CM_PAINT}, true}}, 1, 0},
    };
    for (const Case& c : cases) {
        window.script.assign(c.script.begin(), c.script.end());
        window.passedOn.clear();
        EXPECT_TRUE(GetToolDispatch().SettlePress(POINT{5, 5}));
        EXPECT_EQ(window.script.size(), c.left);
        EXPECT_EQ(window.passedOn.size(), c.passed);
        // The mouse capture must be given back whichever message ends the wait, including the loss
        // of the capture itself.
        EXPECT_FALSE(window.capture);
    }
    // At the clip's own first frame nothing waits.
    scene->currentFrame = 0;
    ed->OnSelectionChanged();
    window.script.clear();
    EXPECT_FALSE(GetToolDispatch().SettlePress(POINT{5, 5}));
}

TEST(ToolTableGrowth, ElevenToolsGrowTheRoomFrom10To20AndKeepTheirOrder)
{
    CToolTable table;
    EXPECT_EQ(table.GetCapacity(), 10u);
    std::vector<IEditorTool*> added;
    for (int i = 0; i < 11; ++i) {
        auto tool = std::make_unique<RecordingTool>();
        // The plain pointer is taken before the move, because the table owns the tool afterwards
        // and the local is empty.
        added.push_back(tool.get());
        EXPECT_EQ(table.Add(std::move(tool)), i);
        // Index 9 is the tenth tool, which still fits in the first 10 places. The growth comes
        // with the eleventh, and the pointers are compared afterwards to show that it neither
        // reorders nor replaces tools.
        if (i == 9) {
            EXPECT_EQ(table.GetCapacity(), 10u);
        }
    }
    EXPECT_EQ(table.GetCapacity(), 20u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(table.GetAt(i), added[static_cast<size_t>(i)]);
}

}  // namespace

namespace {

TEST_F(CanvasTest, TabWalksTheObjectsAndPicksTheToolForIt)
{
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    ed->OnSelectionChanged();
    ed->SwitchTool(kToolLine);
    EXPECT_TRUE(Send(CM_KEYDOWN, VK_TAB, 1));
    // Exactly one object is selected, but the test does not fix which one comes first. The choice
    // is remembered and the following steps are checked against it.
    EXPECT_EQ(Selected(a) + Selected(b), 1);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolFreeTransform);
    const bool firstWasA = Selected(a);
    EXPECT_TRUE(Send(CM_KEYDOWN, VK_TAB, 1));
    EXPECT_EQ(Selected(a), !firstWasA);
    window.keysDown.insert(VK_SHIFT);
    EXPECT_TRUE(Send(CM_KEYDOWN, VK_TAB, 1));
    // With two objects, this third step comes back to the one selected first.
    EXPECT_EQ(Selected(a), firstWasA);
    window.keysDown.clear();
    // While a text is edited in place, keys other than Tab are left to the text.
    input->Hooks().isEditingText = [] { return true; };
    ed->SwitchTool(kToolText);
    Select(a);
    const kepMatrix before = a->matrix;
    Send(CM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(a->matrix, before);
}

TEST_F(CanvasTest, DoubleClickEditsTextsOnlyAndPassesOtherPlacesOn)
{
    kepText* text = lib->Add(std::make_unique<kepText>());
    kepCharacterKey* t = Clip(0)->AddInstance(text, Translate(2000, 2000), kepCxform(), 0, nullptr);
    Place(0, 0, 0);
    ed->OnSelectionChanged();
    std::vector<POINT> edits;
    input->Hooks().beginEditText = [&](kepCharacterKey* key, const POINT& at) {
        EXPECT_EQ(key, t);
        edits.push_back(at);
    };
    RECT r{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    t->GetBounds(r, spec);
    const POINT onText = Px((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A shape clip: taken (nothing else happens), no edit.
    EXPECT_TRUE(Send(CM_LBUTTONDBLCLK, 0, PointParam(Px(500, 500))));
    EXPECT_TRUE(edits.empty());
    EXPECT_FALSE(Send(CM_LBUTTONDBLCLK, 0, MakePointParam(390, 290)));  // nothing there
    // A text without content may have empty bounds, and then there is no point inside it to
    // double-click.
    if (!IsRectEmpty(r)) {
        EXPECT_TRUE(Send(CM_LBUTTONDBLCLK, 0, PointParam(onText)));
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0], ed->ScreenToLogical(POINT{onText.x * 20, onText.y * 20}));
        EXPECT_EQ(ed->GetCurrentToolId(), kToolText);
    }
    ed->SwitchTool(kToolPen);
    // The same spot on the shape clip was taken under the earlier tool; with the Pen the double
    // click is left to others.
    EXPECT_FALSE(Send(CM_LBUTTONDBLCLK, 0, PointParam(Px(500, 500))));
}

// The stage-resize handler: takes presses on its handle while Free Transform is current.
class ResizeHandler : public CMessageHandler {
    DECLARE_EVENT_MAP()
public:
    int32_t OnDown(uintptr_t, int32_t x, int32_t y)
    {
        presses.push_back(POINT{x, y});
        return 1;
    }
    std::vector<POINT> presses;
};
constexpr EventMapEntry kResizeEntries[] = {EVENT_ENTRY(CM_LBUTTONDOWN, &ResizeHandler::OnDown)};
const EventMap ResizeHandler::s_eventMap{&CMessageHandler::s_eventMap, kResizeEntries};

TEST_F(CanvasTest, PressesOnTheStageHandleGoToTheResizeHandlerUnlessAnObjectIsThere)
{
    ResizeHandler resize;
    CToolDispatch::s_resizeMovie = &resize;
    // The hit test accepts every point, so only the current tool and an object under the mouse
    // decide who gets the press.
    CToolDispatch::s_resizeMovieHitTest = [](const POINT&) { return true; };
    Place(0, 0, 0);
    ed->OnSelectionChanged();
    Current().dragMode = 0;
    EXPECT_TRUE(Send(CM_LBUTTONDOWN, 0, MakePointParam(300, 200)));
    EXPECT_EQ(resize.presses.size(), 1u);
    EXPECT_FALSE(Send(CM_LBUTTONDOWN, 0, PointParam(Px(500, 500))));  // on the object: Free Transform's
    ed->SwitchTool(kToolSelection);
    // Set again because Current now returns the Selection tool, a different object from the one
    // changed above.
    Current().dragMode = 0;
    EXPECT_FALSE(Send(CM_LBUTTONDOWN, 0, MakePointParam(300, 200)));
    EXPECT_EQ(resize.presses.size(), 1u);
    // Both are static and outlive the test, while the handler is a local. Left set, the pointer
    // would dangle for later tests.
    CToolDispatch::s_resizeMovie = nullptr;
    CToolDispatch::s_resizeMovieHitTest = nullptr;
}

}  // namespace

