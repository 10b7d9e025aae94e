#pragma once
// A canvas window without a screen, for tests and fuzz targets: its modal loops play a scripted
// list of messages, and it records what the handlers asked of it (cursor ids, invalidated
// rectangles, messages sent to the canvas or passed on, overlay calls through its recording
// painter). The key state, the pointer position and the capture follow the scripted messages.
// Thread safety: one thread at a time.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "canvas/canvaswindow.h"

class CFakeCanvasWindow final : public ICanvasInputWindow {
public:
    // ICanvasWindow
    void SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw) override;
    bool HasKeyboardFocus() const override { return focused; }
    IOverlayPainter* BeginPaint() override;
    void EndPaint(IOverlayPainter* painter) override;

    // ICanvasInputWindow
    RECT GetClientRect() const override { return RECT{0, 0, width, height}; }
    TScrollBarState GetScrollBar(bool vert) const override { return vert ? vertical : horizontal; }
    void SetCursorId(int32_t id) override { cursorIds.push_back(id); }
    bool SetFigureCursor(const TFigureCursor& figure) override
    {
        figureCursors.push_back(figure);
        return true;
    }
    POINT GetCursorPos() const override { return cursor; }
    bool IsKeyDown(uint32_t vk) const override { return keysDown.count(vk) != 0; }
    bool IsAnyCaptureHeld() const override { return capture || otherCapture; }
    bool HasCapture() const override { return capture; }
    void SetCapture() override;
    void ReleaseCapture() override { capture = false; }
    void SetFocus() override { focused = true; }
    void ActivateTopLevel() override { ++activations; }
    bool NextLoopMessage(TLoopMessage& out) override;
    void DispatchNormally(const TLoopMessage& message) override;
    void SendToCanvas(const CanvasMsg& msg) override;
    void Invalidate(const RECT* rect) override;
    void UpdateNow() override { ++updates; }
    uint32_t TickCount() const override { return now; }
    void StartCaretBlink(std::function<void()> tick) override { caretBlink = std::move(tick); }
    void StopCaretBlink() override { caretBlink = nullptr; }

    // Script helpers: a message for the canvas or for another window.
    void Queue(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) { script.push_back({{code, wParam, lParam}, true}); }
    void QueueOther(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) { script.push_back({{code, wParam, lParam}, false}); }
    void QueueMove(int32_t x, int32_t y, uintptr_t keys = MK_LBUTTON) { Queue(CM_MOUSEMOVE, keys, MakePointParam(x, y)); }

    int32_t width = 400;
    int32_t height = 300;
    bool focused = true;
    POINT cursor{};
    std::set<uint32_t> keysDown;
    bool capture = false;
    bool otherCapture = false;  // another window holds the mouse
    uint32_t now = 0;
    std::deque<TLoopMessage> script;
    // Called for every message sent to the canvas (after recording it), e.g. the canvas's input.
    std::function<void(const CanvasMsg&)> onSend;
    // The caret's blink while one runs (a test calls it as the timer would).
    std::function<void()> caretBlink;

    std::vector<int32_t> cursorIds;
    std::vector<TFigureCursor> figureCursors;
    std::vector<std::optional<RECT>> invalidated;  // nullopt: the whole window
    std::vector<CanvasMsg> sent;
    std::vector<TLoopMessage> passedOn;
    int32_t captures = 0;
    int32_t activations = 0;
    int32_t updates = 0;
    int32_t loopReads = 0;
    TScrollBarState horizontal;
    TScrollBarState vertical;
    CRecordingPainter painter;

private:
    void Track(const TLoopMessage& m);
};
