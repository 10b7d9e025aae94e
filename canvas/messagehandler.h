#pragma once
// Message handlers: every consumer of canvas input. A handler class keeps a static event map of
// {event code, signature kind, member function}, chained to its base class's map; Dispatch
// looks a message up (own entries first, so they hide the base's), cracks its parameters by the
// entry's kind and calls the member. RunDragLoop is the modal capture loop that turns raw mouse
// and key messages into drag begin, move, end and cancel.
//
// Signature kinds (x, y: the two halves of lParam):
//   1 (wParam)                   activation        2 (wParam, signed x, signed y)  buttons, drags
//   3 (wParam, unsigned x, y)    keys and chars    4 (window, unsigned x, y)        set-cursor
//   5 ()                         -                 6 (window)                       focus
//   7 (low wParam, high wParam, signed x, y)       8 (painter)                      paint
//   9 (wParam, lParam)           IME and every registered message
// EVENT_ENTRY(code, &Class::Handler) takes the kind from the member's signature at compile time.
//
// Thread safety: user-interface thread only; the event maps are constant data.

#include <cstdint>
#include <span>
#include <type_traits>

#include "canvas/canvasmsg.h"
#include "canvas/canvaswindow.h"

class CMessageHandler;
class IOverlayPainter;

enum class DispatchResult { Consumed = 0, NoEntry = 1, NotConsumed = 2 };

struct EventMapEntry {
    uint32_t code = 0;
    uint32_t kind = 0;  // 1 .. 9; 0 ends a map
    // For code CM_REGISTERED: the registered message's id, asked at lookup time.
    uint32_t (*registeredId)() = nullptr;
    int32_t (*call)(CMessageHandler& handler, uintptr_t wParam, intptr_t lParam) = nullptr;
};

struct EventMap {
    const EventMap* base = nullptr;
    std::span<const EventMapEntry> entries;
};

namespace canvas_detail {

template <class T>
struct MemberTraits;
template <class C, class... A>
struct MemberTraits<int32_t (C::*)(A...)> {
    using Class = C;
    using Args = void (*)(A...);
};

template <class Args>
constexpr uint32_t KindOf()
{
    if constexpr (std::is_same_v<Args, void (*)(uintptr_t)>) return 1;
    else if constexpr (std::is_same_v<Args, void (*)(uintptr_t, int32_t, int32_t)>) return 2;
    else if constexpr (std::is_same_v<Args, void (*)(uintptr_t, uint32_t, uint32_t)>) return 3;
    else if constexpr (std::is_same_v<Args, void (*)(ICanvasInputWindow*, uint32_t, uint32_t)>) return 4;
    else if constexpr (std::is_same_v<Args, void (*)()>) return 5;
    else if constexpr (std::is_same_v<Args, void (*)(ICanvasInputWindow*)>) return 6;
    else if constexpr (std::is_same_v<Args, void (*)(uint16_t, uint16_t, int32_t, int32_t)>) return 7;
    else if constexpr (std::is_same_v<Args, void (*)(IOverlayPainter*)>) return 8;
    else if constexpr (std::is_same_v<Args, void (*)(uintptr_t, intptr_t)>) return 9;
    else return 0;
}

ICanvasInputWindow* WindowFromParam(uintptr_t wParam);

template <auto Member>
int32_t Call(CMessageHandler& handler, uintptr_t w, intptr_t l)
{
    using Traits = MemberTraits<decltype(Member)>;
    auto& self = static_cast<typename Traits::Class&>(handler);
    constexpr uint32_t kind = KindOf<typename Traits::Args>();
    if constexpr (kind == 1) return (self.*Member)(w);
    else if constexpr (kind == 2) return (self.*Member)(w, ParamLowSigned(l), ParamHighSigned(l));
    else if constexpr (kind == 3) return (self.*Member)(w, ParamLow(l), ParamHigh(l));
    else if constexpr (kind == 4) return (self.*Member)(WindowFromParam(w), ParamLow(l), ParamHigh(l));
    else if constexpr (kind == 5) return (self.*Member)();
    else if constexpr (kind == 6) return (self.*Member)(WindowFromParam(w));
    else if constexpr (kind == 7)
        return (self.*Member)(static_cast<uint16_t>(w & 0xFFFF), static_cast<uint16_t>((w >> 16) & 0xFFFF),
                              ParamLowSigned(l), ParamHighSigned(l));
    else if constexpr (kind == 8) return (self.*Member)(reinterpret_cast<IOverlayPainter*>(w));
    else return (self.*Member)(w, l);
}

template <auto Member>
constexpr EventMapEntry MakeEntry(uint32_t code)
{
    using Traits = MemberTraits<decltype(Member)>;
    constexpr uint32_t kind = KindOf<typename Traits::Args>();
    static_assert(kind != 0, "a handler's parameters must match one of the nine signature kinds");
    return EventMapEntry{code, kind, nullptr, &Call<Member>};
}

template <auto Member>
constexpr EventMapEntry MakeRegisteredEntry(uint32_t (*id)())
{
    using Traits = MemberTraits<decltype(Member)>;
    static_assert(std::is_same_v<typename Traits::Args, void (*)(uintptr_t, intptr_t)>,
                  "a registered message's handler takes (wParam, lParam)");
    return EventMapEntry{CM_REGISTERED, 9, id, &Call<Member>};
}

}  // namespace canvas_detail

#define EVENT_ENTRY(code, member) canvas_detail::MakeEntry<member>(code)
#define REGISTERED_ENTRY(idFunction, member) canvas_detail::MakeRegisteredEntry<member>(idFunction)
// In a handler class: its map and the override that answers it.
#define DECLARE_EVENT_MAP()                                           \
public:                                                               \
    static const EventMap s_eventMap;                                 \
    const EventMap* GetEventMap() const override { return &s_eventMap; }

// A set-cursor or focus message carries the window in wParam.
uintptr_t WindowParam(ICanvasInputWindow* window);

class CMessageHandler {
public:
    CMessageHandler() = default;
    virtual ~CMessageHandler() = default;
    CMessageHandler(const CMessageHandler&) = delete;
    CMessageHandler& operator=(const CMessageHandler&) = delete;

    virtual void SetWindow(ICanvasInputWindow* window) { window_ = window; }
    ICanvasInputWindow* GetWindow() const { return window_; }

    // Looks the message up and calls its handler: NoEntry without a matching entry, Consumed
    // when the handler returned non-zero, NotConsumed when it returned 0 or the entry's kind is
    // outside 1 .. 9.
    virtual DispatchResult Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);
    virtual const EventMap* GetEventMap() const { return &s_eventMap; }
    static const EventMap s_eventMap;  // empty

    // The first entry for the message: the class's own map, then each base map in turn.
    const EventMapEntry* FindEventEntry(uint32_t message) const;

    // MK_SHIFT while Shift is down, ORed with MK_CONTROL while Ctrl is down.
    uintptr_t GetKeyFlags() const;

    // The modal drag loop from the press point (client pixels). False when it did not run (no
    // window, or the mouse is captured already); true after it ran.
    bool RunDragLoop(const POINT& press);
    bool IsInDragLoop() const { return inDragLoop_; }
    void SetInDragLoop(bool on) { inDragLoop_ = on; }

private:
    ICanvasInputWindow* window_ = nullptr;  // non-owning: the canvas window, which outlives its handlers
    bool inDragLoop_ = false;
};
