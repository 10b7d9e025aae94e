/*
 * Routes canvas messages to member functions through chained event maps, and turns raw mouse and
 * key input into drag messages. Dispatch finds an entry by walking from the handler's own map to
 * its bases, then calls through it. RunDragLoop takes the capture, pumps messages until release,
 * cancel or lost capture, and sends each drag step back through Dispatch, so tools handle drags as
 * ordinary entries. Registered messages get their ids at run time, which is why lookup asks a
 * function for them.
 */
#include "canvas/messagehandler.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/vk.h"

// The null base here ends the walk in FindEventEntry.
const EventMap CMessageHandler::s_eventMap{nullptr, {}};

namespace canvas_detail {
ICanvasInputWindow* WindowFromParam(uintptr_t wParam) { return reinterpret_cast<ICanvasInputWindow*>(wParam); }
}  // namespace canvas_detail

uintptr_t WindowParam(ICanvasInputWindow* window) { return reinterpret_cast<uintptr_t>(window); }

uint32_t RegisterCanvasMessage(std::string_view name)
{
    static std::mutex lock;
    static std::map<std::string, uint32_t, std::less<>> ids;
    std::lock_guard<std::mutex> guard(lock);
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    // Names are not removed, so the map's size yields a fresh id: the first name gets
    // CM_REGISTERED, the second CM_REGISTERED + 1. Ids depend on the order of registration and
    // hold for this run.
    const uint32_t id = CM_REGISTERED + static_cast<uint32_t>(ids.size());
    ids.emplace(std::string(name), id);
    return id;
}

uint32_t CapabilityQueryMessage()
{
    static const uint32_t id = RegisterCanvasMessage("{C55A86D1-4CA5-4a4b-A866-DD1B66D9EBD9}");
    return id;
}

uint32_t DragRectMessage()
{
    static const uint32_t id = RegisterCanvasMessage("{EC185E8F-206C-47ee-A40C-E39690B40101}");
    return id;
}

const EventMapEntry* CMessageHandler::FindEventEntry(uint32_t message) const
{
    for (const EventMap* map = GetEventMap(); map != nullptr; map = map->base) {
        for (const EventMapEntry& e : map->entries) {
            // Leaves this map alone; the search goes on in its base.
            if (e.kind == 0) break;
            if (e.code == CM_REGISTERED) {
                if (e.registeredId != nullptr && e.registeredId() == message) return &e;
            } else if (e.code == message) {
                return &e;
            }
        }
    }
    return nullptr;
}

DispatchResult CMessageHandler::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const EventMapEntry* e = FindEventEntry(message);
    if (e == nullptr) return DispatchResult::NoEntry;
    if (e->kind < 1 || e->kind > 9 || e->call == nullptr) return DispatchResult::NotConsumed;
    // A handler returning 0 does not pass the message on to a base map's entry.
    return e->call(*this, wParam, lParam) != 0 ? DispatchResult::Consumed : DispatchResult::NotConsumed;
}

uintptr_t CMessageHandler::GetKeyFlags() const
{
    if (window_ == nullptr) return 0;
    uintptr_t flags = 0;
    if (window_->IsKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
    if (window_->IsKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
}

bool CMessageHandler::RunDragLoop(const POINT& press)
{
    ICanvasInputWindow* w = window_;
    // An existing capture also keeps a second loop from starting inside a running one.
    if (w == nullptr || w->IsAnyCaptureHeld()) return false;
    w->SetCapture();
    w->UpdateNow();
    inDragLoop_ = true;
    bool dragging = false;
    bool ended = false;
    const POINT start = press;

    // Re-sends the pointer position so the tool re-evaluates its constraints with new key flags.
    auto resendPosition = [&] {
        Dispatch(CM_DRAGMOVE, GetKeyFlags(), PointParam(w->GetCursorPos()));
        Dispatch(CM_SETCURSOR, WindowParam(w), MakePointParam(static_cast<int32_t>(HT_CLIENT), 0));
    };

    TLoopMessage m;
    while (!ended && w->NextLoopMessage(m)) {
        if (!m.forCanvas) {
            w->DispatchNormally(m);
            continue;
        }
        // The message in hand is dropped here, and ended stays false.
        if (!w->HasCapture()) break;  // lost to another window: a running drag is cancelled below
        const CanvasMsg& msg = m.msg;
        switch (msg.code) {
        case CM_MOUSEMOVE: {
            const POINT p = PointFromParam(msg.lParam);
            if ((msg.wParam & MK_LBUTTON) != 0) {
                if (!dragging) {
                    // A move without a change of position starts no drag: after a press at (50,
                    // 50), (50, 50) is ignored and (51, 50) begins one. The 64-bit difference
                    // cannot overflow.
                    if (std::abs(int64_t{p.x} - start.x) < 1 && std::abs(int64_t{p.y} - start.y) < 1) break;
                    dragging = true;
                    // Begin carries the press point, and the same mouse message then goes on as
                    // the first move.
                    Dispatch(CM_DRAGBEGIN, GetKeyFlags(), PointParam(start));
                }
                Dispatch(CM_DRAGMOVE, GetKeyFlags(), PointParam(p));
            } else {
                // A move with the button up means the release was not seen here: a plain click
                // gets a button-up made for it, while a running drag is cancelled, not completed.
                if (!dragging)
                    w->SendToCanvas(CanvasMsg{CM_LBUTTONUP, GetKeyFlags(), PointParam(p)});
                else
                    Dispatch(CM_DRAGCANCEL, GetKeyFlags(), PointParam(p));
                ended = true;
            }
            break;
        }
        case CM_LBUTTONUP:
            if (dragging)
                Dispatch(CM_DRAGEND, GetKeyFlags(), msg.lParam);
            else
                w->DispatchNormally(m);
            ended = true;
            break;
        case CM_KEYDOWN:
            if (!dragging) break;
            if (msg.wParam == VK_ESCAPE) {
                Dispatch(CM_DRAGCANCEL, GetKeyFlags(), PointParam(w->GetCursorPos()));
                ended = true;
            } else if (msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL) {
                resendPosition();
            }
            break;
        case CM_KEYUP:
            if (dragging && (msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL)) resendPosition();
            break;
        case CM_DRAGBEGIN:
        case CM_DRAGMOVE:
        case CM_DRAGEND:
        case CM_DRAGCANCEL:
            // Passed on without touching dragging or ended, so the loop keeps running.
            Dispatch(msg.code, msg.wParam, msg.lParam);
            break;
        default:
            break;  // everything else for the canvas waits until the drag is over
        }
    }
    w->ReleaseCapture();
    // Reached with a drag still open after lost capture or when NextLoopMessage returns false. The
    // flag is cleared afterwards, so the cancel handler still sees IsInDragLoop as true.
    if (dragging && !ended) Dispatch(CM_DRAGCANCEL, GetKeyFlags(), PointParam(w->GetCursorPos()));
    inDragLoop_ = false;
    return true;
}
