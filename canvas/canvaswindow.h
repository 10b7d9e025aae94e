#pragma once
// The canvas window as the canvas handlers see it: the editor's canvas-window interface plus the
// client rectangle, the cursor, the pointer and key state, mouse capture, the modal message loop
// that drag loops, the settle wait and the format painter run, invalidation, a clock and the text
// caret's blink timer.
// The user-interface layer implements it over its widget; CFakeCanvasWindow (canvas/fakecanvas.h)
// plays scripted messages for tests.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>

#include "canvas/canvasmsg.h"
#include "editor/canvasports.h"
#include "model/wintypes.h"

// A cursor drawn from a figure inside a square of kFigureCursorSize pixels (a brush tip at its
// size on screen): the ellipse inscribed in `box`, or the polygon of the four `corners`; the
// hotspot is a point of the square.
inline constexpr int32_t kFigureCursorSize = 32;
struct TFigureCursor {
    bool ellipse = true;
    RECT box{};
    POINT corners[4]{};
    POINT hotspot{};
    friend bool operator==(const TFigureCursor&, const TFigureCursor&) = default;
};

// One message taken by a modal loop.
struct TLoopMessage {
    CanvasMsg msg;
    // False: the message is for another window of the program.
    bool forCanvas = true;
};

class ICanvasInputWindow : public ICanvasWindow {
public:
    // The client area in pixels, (0, 0) at the top left.
    virtual RECT GetClientRect() const = 0;
    // The scroll bar as the editor last set it.
    virtual TScrollBarState GetScrollBar(bool vertical) const = 0;
    // Shows the cursor of a resource id (0: the arrow).
    virtual void SetCursorId(int32_t id) = 0;
    // Shows a cursor drawn from the figure; false when the window has no such cursors (it keeps
    // the cursor it shows).
    virtual bool SetFigureCursor(const TFigureCursor& figure)
    {
        (void)figure;
        return false;
    }
    // The pointer position in client pixels.
    virtual POINT GetCursorPos() const = 0;
    // Whether the key (platform/vk.h) is held down now.
    virtual bool IsKeyDown(uint32_t vk) const = 0;

    // Mouse capture: whether any window of the program holds it, and the canvas's own.
    virtual bool IsAnyCaptureHeld() const = 0;
    virtual bool HasCapture() const = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual void SetFocus() = 0;
    // Makes the window's top-level window the active one (a drop from another program).
    virtual void ActivateTopLevel() {}

    // The next message of a modal loop (blocking). False when no more messages will come (the
    // application quits or the window goes away): every loop ends at once.
    virtual bool NextLoopMessage(TLoopMessage& out) = 0;
    // Hands a message the loop does not consume to its window's normal processing.
    virtual void DispatchNormally(const TLoopMessage& message) = 0;
    // Sends a message to the canvas itself (through its whole handler list).
    virtual void SendToCanvas(const CanvasMsg& msg) = 0;

    // Marks a client rectangle (null: all) to be painted; UpdateNow paints what is marked.
    virtual void Invalidate(const RECT* rect) = 0;
    virtual void UpdateNow() = 0;

    // Milliseconds of a monotonic clock.
    virtual uint32_t TickCount() const = 0;

    // The text caret's blink: calls tick at the desktop's caret blink rate (every half cycle of
    // it) until StopCaretBlink; a second start replaces the first. A desktop that does not blink
    // carets never ticks, and the caret stays shown.
    virtual void StartCaretBlink(std::function<void()> tick) { (void)tick; }
    virtual void StopCaretBlink() {}
};
