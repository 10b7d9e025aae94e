/*
 * Plays a scripted message queue to a modal loop and records what comes back. NextLoopMessage
 * updates the keys, pointer and capture before it returns, so code that then asks IsKeyDown or
 * GetCursorPos sees the state as of that message. Messages sent or passed on are recorded first
 * and then forwarded through onSend, if it is set.
 */
#include "canvas/fakecanvas.h"

void CFakeCanvasWindow::SetScrollBar(bool vert, const TScrollBarState& state, bool)
{
    (vert ? vertical : horizontal) = state;
}

IOverlayPainter* CFakeCanvasWindow::BeginPaint() { return &painter; }
void CFakeCanvasWindow::EndPaint(IOverlayPainter*) {}

void CFakeCanvasWindow::SetCapture()
{
    capture = true;
    ++captures;
}

void CFakeCanvasWindow::Track(const TLoopMessage& m)
{
    // A message for another window leaves the keys, pointer and capture as they were.
    if (!m.forCanvas) return;
    switch (m.msg.code) {
    case CM_KEYDOWN:
        keysDown.insert(static_cast<uint32_t>(m.msg.wParam));
        break;
    case CM_KEYUP:
        keysDown.erase(static_cast<uint32_t>(m.msg.wParam));
        break;
    case CM_CAPTURECHANGED:
        capture = false;
        break;
    case CM_MOUSEMOVE:
    case CM_LBUTTONDOWN:
    case CM_LBUTTONUP:
    case CM_RBUTTONDOWN:
    case CM_RBUTTONUP:
        cursor = PointFromParam(m.msg.lParam);
        break;
    default:
        break;
    }
}

bool CFakeCanvasWindow::NextLoopMessage(TLoopMessage& out)
{
    // An exhausted script answers false at once and leaves out untouched.
    if (script.empty()) return false;
    out = script.front();
    script.pop_front();
    ++loopReads;
    Track(out);
    return true;
}

void CFakeCanvasWindow::DispatchNormally(const TLoopMessage& message)
{
    passedOn.push_back(message);
    if (message.forCanvas && onSend) onSend(message.msg);
}

void CFakeCanvasWindow::SendToCanvas(const CanvasMsg& msg)
{
    sent.push_back(msg);
    if (onSend) onSend(msg);
}

void CFakeCanvasWindow::Invalidate(const RECT* rect)
{
    if (rect != nullptr)
        invalidated.emplace_back(*rect);
    else
        invalidated.emplace_back(std::nullopt);
}
