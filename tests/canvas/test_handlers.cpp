// Event maps, dispatch results and the drag loop on the fake window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/fakecanvas.h"
#include "canvas/messagehandler.h"
#include "platform/vk.h"

namespace {

// A base class with three entries and a derived class that hides one and adds one.
class BaseHandler : public CMessageHandler {
    // Each class that uses this macro needs its own s_eventMap definition; the ones below link a
    // class's entry table to its parent's map.
    DECLARE_EVENT_MAP()
public:
    int32_t OnDown(uintptr_t, int32_t x, int32_t y) { heard.push_back("base down " + std::to_string(x) + "," + std::to_string(y)); return 1; }
    // Returning 0 makes Dispatch report NotConsumed even though the handler ran, while the 1
    // returned by OnDown and OnActivate gives Consumed.
    int32_t OnKey(uintptr_t key, uint32_t repeat, uint32_t scan) { heard.push_back("key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(scan)); return 0; }
    int32_t OnActivate(uintptr_t on) { heard.push_back("activate " + std::to_string(on)); return 1; }
    std::vector<std::string> heard;
};
constexpr EventMapEntry kBaseEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &BaseHandler::OnDown),
    EVENT_ENTRY(CM_KEYDOWN, &BaseHandler::OnKey),
    EVENT_ENTRY(CM_ACTIVATE, &BaseHandler::OnActivate),
};
// The first member points to the parent's map, where lookup goes on when this table has no entry
// for a code.
const EventMap BaseHandler::s_eventMap{&CMessageHandler::s_eventMap, kBaseEntries};

class DerivedHandler : public BaseHandler {
    DECLARE_EVENT_MAP()
public:
    int32_t OnOwnDown(uintptr_t, int32_t x, int32_t y) { heard.push_back("own down " + std::to_string(x) + "," + std::to_string(y)); return 1; }
    int32_t OnCursor(ICanvasInputWindow* w, uint32_t hit, uint32_t mouse) { heard.push_back(std::string(w ? "window " : "none ") + std::to_string(hit) + " " + std::to_string(mouse)); return 1; }
    // The message's lParam carries the address of a uint32_t. The handler ORs its bit in, so bits
    // that are already set survive, and it answers 0, so the caller has to read the flags rather
    // than the dispatch result.
    int32_t OnQuery(uintptr_t, intptr_t l) { *reinterpret_cast<uint32_t*>(l) |= 0x40; return 0; }
    int32_t OnPaint(IOverlayPainter* p) { heard.push_back(p ? "paint" : "paint none"); return 1; }
};
// Order matters here: the empty entry stops the scan of this table, but lookup still goes on to
// the base map, which is how CM_ACTIVATE reaches BaseHandler. The registered entry takes a
// function rather than a number because its message id is obtained by a call at run time.
constexpr EventMapEntry kDerivedEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &DerivedHandler::OnOwnDown),
    EVENT_ENTRY(CM_SETCURSOR, &DerivedHandler::OnCursor),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &DerivedHandler::OnQuery),
    EVENT_ENTRY(CM_PAINT, &DerivedHandler::OnPaint),
    // An entry of a kind no handler can have.
    EventMapEntry{CM_CHAR, 12, nullptr, nullptr},
    // The end of the map: nothing after it is looked at.
    EventMapEntry{},
    EVENT_ENTRY(CM_RBUTTONDOWN, &DerivedHandler::OnOwnDown),
};
const EventMap DerivedHandler::s_eventMap{&BaseHandler::s_eventMap, kDerivedEntries};

TEST(EventMaps, OwnEntriesHideTheBaseAndLookupChains)
{
    DerivedHandler d;
    BaseHandler b;
    CFakeCanvasWindow w;
    uint32_t flags = 0x10;
    // A nonzero handler return gives Consumed, a zero return gives NotConsumed, and a code found
    // nowhere in the chain gives NoEntry. The CM_CHAR entry is found but cannot be called, so it
    // counts as NotConsumed and not as NoEntry.
    struct Case {
        CMessageHandler* handler;
        uint32_t code;
        uintptr_t w;
        intptr_t l;
        DispatchResult result;
        const char* heard;  // the handler's last line, or "" when nothing was called
    } cases[] = {
        {&d, CM_LBUTTONDOWN, 0, MakePointParam(-3, 70000), DispatchResult::Consumed, "own down -3,70000"},
        {&b, CM_LBUTTONDOWN, 0, MakePointParam(5, 6), DispatchResult::Consumed, "base down 5,6"},
        {&d, CM_ACTIVATE, 1, 0, DispatchResult::Consumed, "activate 1"},        // chained to the base
        {&d, CM_KEYDOWN, VK_LEFT, MakePointParam(3, 75), DispatchResult::NotConsumed, "key 37 3 75"},
        {&d, CM_SETCURSOR, WindowParam(&w), MakePointParam(1, 0x200), DispatchResult::Consumed, "window 1 512"},
        {&d, CapabilityQueryMessage(), 0, reinterpret_cast<intptr_t>(&flags), DispatchResult::NotConsumed, ""},
        {&d, CM_PAINT, reinterpret_cast<uintptr_t>(&w.painter), 0, DispatchResult::Consumed, "paint"},
        {&d, CM_CHAR, 'a', 1, DispatchResult::NotConsumed, ""},                 // kind outside 1 .. 9
        {&d, CM_RBUTTONDOWN, 0, 0, DispatchResult::NoEntry, ""},                // after the end marker
        {&b, CM_SETCURSOR, 0, 0, DispatchResult::NoEntry, ""},
        {&d, DragRectMessage(), 0, 0, DispatchResult::NoEntry, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both handlers log into the list they have from BaseHandler, so one cast serves every
        // case. Clearing it first keeps an earlier case's line from passing for this one's.
        auto& heard = dynamic_cast<BaseHandler*>(c.handler)->heard;
        heard.clear();
        EXPECT_EQ(c.handler->Dispatch(c.code, c.w, c.l), c.result);
        EXPECT_EQ(heard.empty() ? std::string() : heard.back(), c.heard);
    }
    // The query added its bit to the starting value: 0x10 | 0x40 = 0x50.
    EXPECT_EQ(flags, 0x50u);
    EXPECT_EQ(CMessageHandler().Dispatch(CM_LBUTTONDOWN, 0, 0), DispatchResult::NoEntry);
}

TEST(EventMaps, RegisteredMessagesHaveStableDistinctIds)
{
    // 0xC000 is where Win32 starts the ids of messages registered by name.
    EXPECT_GE(CapabilityQueryMessage(), 0xC000u);
    EXPECT_NE(CapabilityQueryMessage(), DragRectMessage());
    EXPECT_EQ(RegisterCanvasMessage("{C55A86D1-4CA5-4a4b-A866-DD1B66D9EBD9}"), CapabilityQueryMessage());
    EXPECT_EQ(RegisterCanvasMessage("some other name"), RegisterCanvasMessage("some other name"));
    // Neither coordinate fits in a signed 16-bit value, so packing must keep the full width and
    // the sign of both.
    EXPECT_EQ(PointFromParam(MakePointParam(-40000, 123456)), (POINT{-40000, 123456}));
}

// A handler that logs the four drag events and the set-cursor re-send.
class DragLogger : public CMessageHandler {
    DECLARE_EVENT_MAP()
public:
    // Writes the event, position and key state as one line, such as "move 20,20 k4", and returns 1
    // so that each drag event counts as consumed.
    int32_t Log(const char* what, uintptr_t keys, int32_t x, int32_t y)
    {
        log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " k" + std::to_string(keys));
        return 1;
    }
    int32_t OnBegin(uintptr_t k, int32_t x, int32_t y) { return Log("begin", k, x, y); }
    int32_t OnMove(uintptr_t k, int32_t x, int32_t y) { return Log("move", k, x, y); }
    int32_t OnEnd(uintptr_t k, int32_t x, int32_t y) { return Log("end", k, x, y); }
    int32_t OnCancel(uintptr_t k, int32_t x, int32_t y) { return Log("cancel", k, x, y); }
    int32_t OnCursor(ICanvasInputWindow*, uint32_t hit, uint32_t) { log.push_back("cursor " + std::to_string(hit)); return 1; }
    std::vector<std::string> log;
};
constexpr EventMapEntry kDragLoggerEntries[] = {
    EVENT_ENTRY(CM_DRAGBEGIN, &DragLogger::OnBegin), EVENT_ENTRY(CM_DRAGMOVE, &DragLogger::OnMove),
    EVENT_ENTRY(CM_DRAGEND, &DragLogger::OnEnd),     EVENT_ENTRY(CM_DRAGCANCEL, &DragLogger::OnCancel),
    EVENT_ENTRY(CM_SETCURSOR, &DragLogger::OnCursor),
};
const EventMap DragLogger::s_eventMap{&CMessageHandler::s_eventMap, kDragLoggerEntries};

using Log = std::vector<std::string>;

class DragLoop : public ::testing::Test {
public:
    void SetUp() override { handler.SetWindow(&window); }
    // Runs the loop from a press at (10, 10) over the queued script.
    bool Run() { return handler.RunDragLoop(POINT{10, 10}); }
    // Declared before the handler, so it is destroyed after it and outlives the window pointer the
    // handler was given.
    CFakeCanvasWindow window;
    DragLogger handler;
};

TEST_F(DragLoop, MovesOfAPixelStartTheDragWithThePressPoint)
{
    window.QueueMove(10, 10);  // no movement: ignored
    window.QueueMove(11, 10);
    window.QueueMove(30, 40);
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(31, 41));
    EXPECT_TRUE(Run());
    // The first real move yields two events: a begin at the press point (10, 10), then a move at
    // its own position. The end takes its position from the button-up.
    EXPECT_EQ(handler.log, (Log{"begin 10,10 k0", "move 11,10 k0", "move 30,40 k0", "end 31,41 k0"}));
    EXPECT_FALSE(window.capture);
    EXPECT_FALSE(handler.IsInDragLoop());
    EXPECT_TRUE(window.sent.empty());
}

TEST_F(DragLoop, AClickEndsAsAPlainButtonUp)
{
    // Without a drag there is nothing to cancel, so the loop reads on to the button-up.
    window.Queue(CM_KEYDOWN, VK_ESCAPE);  // Esc before any move is discarded
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(10, 10));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(handler.log.empty());
    ASSERT_EQ(window.passedOn.size(), 1u);
    EXPECT_EQ(window.passedOn[0].msg.code, CM_LBUTTONUP);
}

TEST_F(DragLoop, ButtonUpSeenOnlyAsAMoveEndsAsClickOrCancel)
{
    // Key state 0 says the button is no longer down. This is tested before the distance, so the
    // two-pixel move starts no drag, and the loop sends a button-up of its own at (12, 10).
    window.QueueMove(12, 10, 0);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(handler.log.empty());
    ASSERT_EQ(window.sent.size(), 1u);
    EXPECT_EQ(window.sent[0].code, CM_LBUTTONUP);
    EXPECT_EQ(PointFromParam(window.sent[0].lParam), (POINT{12, 10}));

    handler.log.clear();
    window.QueueMove(20, 10);
    // Once a drag has begun, the same sign gives a cancel at this move's position instead of a
    // button-up.
    window.QueueMove(25, 10, 0);
    window.QueueMove(99, 99);  // never read: the loop ended
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.log, (Log{"begin 10,10 k0", "move 20,10 k0", "cancel 25,10 k0"}));
    EXPECT_EQ(window.script.size(), 1u);
}

TEST_F(DragLoop, EscCancelsAndModifierKeysResendThePosition)
{
    window.QueueMove(20, 20);
    window.Queue(CM_KEYDOWN, VK_SHIFT);
    window.Queue(CM_KEYDOWN, 'A');  // other keys are discarded
    window.Queue(CM_KEYUP, VK_SHIFT);
    window.Queue(CM_KEYDOWN, VK_CONTROL);
    window.Queue(CM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(Run());
    // Each modifier change repeats the last position with the new key state, 4 for Shift and 8 for
    // Ctrl, then asks for the cursor again. Ctrl is still down at Esc, so the cancel carries k8.
    EXPECT_EQ(handler.log, (Log{"begin 10,10 k0", "move 20,20 k0", "move 20,20 k4", "cursor 1", "move 20,20 k0",
                                "cursor 1", "move 20,20 k8", "cursor 1", "cancel 20,20 k8"}));
}

TEST_F(DragLoop, LostCaptureCancelsOnceAndOtherWindowsKeepWorking)
{
    window.QueueMove(20, 20);
    // Input for another window is passed on and leaves the drag running.
    window.QueueOther(CM_LBUTTONDOWN, 0, 0);
    window.Queue(CM_CAPTURECHANGED);
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.log, (Log{"begin 10,10 k0", "move 20,20 k0", "cancel 20,20 k0"}));
    ASSERT_EQ(window.passedOn.size(), 1u);
    EXPECT_FALSE(window.passedOn[0].forCanvas);

    // The window goes away mid-drag: the loop ends with one cancel, no hang.
    handler.log.clear();
    // The script ends here without a button-up, and the cancel falls back on the last known
    // position.
    window.QueueMove(30, 30);
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.log, (Log{"begin 10,10 k0", "move 30,30 k0", "cancel 30,30 k0"}));
}

TEST_F(DragLoop, DoesNotRunWithoutWindowOrWhileTheMouseIsCaptured)
{
    window.otherCapture = true;
    window.QueueMove(20, 20);
    EXPECT_FALSE(Run());
    // The move is still queued, so the loop refused before reading any input.
    EXPECT_EQ(window.script.size(), 1u);
    DragLogger orphan;
    EXPECT_FALSE(orphan.RunDragLoop(POINT{}));
    EXPECT_TRUE(handler.log.empty());
}

TEST_F(DragLoop, PostedDragEventsReachTheHandlerAndOtherCanvasInputWaits)
{
    // A posted drag event goes straight to the handler without a begin and does not start a drag,
    // so the button-up at the press point still ends as a click.
    window.Queue(CM_DRAGMOVE, 0, MakePointParam(1, 2));
    window.Queue(CM_RBUTTONDOWN, 0, MakePointParam(3, 3));
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(10, 10));
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.log, (Log{"move 1,2 k0"}));
    ASSERT_EQ(window.passedOn.size(), 1u);  // only the click's button-up
}

}  // namespace
