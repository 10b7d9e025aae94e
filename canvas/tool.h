#pragma once
// The tool base (CTool: a message handler the editor knows as its tool), the global dispatcher
// that sits first in the canvas's handler list (CToolDispatch), and the base of the tools that
// work by dragging (CToolDragDrop): it runs the drag loop on a press, snaps and constrains the
// dragged points, keeps its rubber band as state that the canvas paints, and calls four hooks.
// Thread safety: user-interface thread only.

#include <cstdint>

#include "canvas/messagehandler.h"
#include "editor/tooltable.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class TShapeEditor;

// The editor the tools work on: the process's editor unless a test installs another.
TShapeEditor* ToolEditor();
void SetToolEditor(TShapeEditor* editor);

class CTool : public CMessageHandler, public IEditorTool {
public:
    // The editor's window interface reaches the handler too when it is the canvas's.
    void SetCanvasWindow(ICanvasWindow* window) override;
    // The capability query, activation and painting go through the event map.
    void QueryCapabilities(uint32_t& flags) override;
    void Activate(bool active) override;
    void Paint(IOverlayPainter& painter) override;
};

// Shared bodies of the tools' handlers: becoming current (active 1) clears the selection; a
// cursor over the client area is set on the window the message names, else on fallback (1 when
// set, 0 otherwise).
void UnselectOnActivate(uintptr_t active);
int32_t SetClientCursor(ICanvasInputWindow* fallback, ICanvasInputWindow* window, uint32_t hitCode, int32_t id);

class CToolDragDrop : public CTool {
    DECLARE_EVENT_MAP()
public:
    // The hooks of the concrete tools.
    virtual POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) { (void)keyFlags; return in; }
    virtual int32_t CanStartDrag(const POINT& press) { (void)press; return 0; }
    // The rubber band for the current start and current points (client pixels).
    virtual void DrawFeedback(IOverlayPainter& painter) { (void)painter; }
    virtual void EndDrag(bool cancelled) { (void)cancelled; }

    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);

    // Paints the snap hint and the feedback while a drag runs.
    void Paint(IOverlayPainter& painter) override;
    int32_t GetDragMode() const override { return dragMode_; }
    POINT GetDragVector() const override { return POINT{current_.x - start_.x, current_.y - start_.y}; }

    bool IsDragging() const { return dragging_; }
    const POINT& GetStart() const { return start_; }
    const POINT& GetCurrent() const { return current_; }

protected:
    POINT start_{};
    POINT current_{};
    int32_t dragMode_ = 0;
    bool dragging_ = false;

private:
    POINT ViewPoint(const POINT& pixel) const;
    void InvalidateFeedback();
};

// First in the canvas's handler list: settles presses on motion-tween in-betweens, hands presses
// on the stage-size handle to the stage-resize handler, and clears the selection before a press
// when the current tool asks for it.
class CToolDispatch : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);

    // Waits, with the mouse captured, while a press on an in-between instance of a motion tween
    // settles: until the button is released, a key goes down or the pointer moves a pixel. True
    // when it waited.
    bool SettlePress(const POINT& press);
    // A visible, unlocked character of the frame or a guide of the current layer is there.
    bool IsObjectOrGuideAt(const POINT& pixel);

    // The stage-resize handler and its handle test (filled by the stage tools; null: none).
    static CMessageHandler* s_resizeMovie;
    static bool (*s_resizeMovieHitTest)(const POINT& pixel);
};

// The process's dispatcher.
CToolDispatch& GetToolDispatch();
