#pragma once
// The tools that change the view rather than the drawing, and the stage-size handle: the hand
// (scrolls by dragging), the zoom (in: doubles about the click or fits a dragged rectangle; out:
// halves about the click) and the stage-resize handler, which the dispatcher hands presses on the
// stage's right edge, bottom edge or corner while Free Transform is current; the new stage size
// is one undo step.
// Thread safety: user-interface thread only; the free functions are pure and may run concurrently.

#include <cstdint>

#include "canvas/tool.h"
#include "model/wintypes.h"

struct DocSettings;

// The stage handle under a logical point for a stage of width × height logical twips at the zoom
// percent: 3 corner, 1 right edge (alongside the stage only), 2 bottom edge, 0 none. The grab
// distance is 8000 / percent twips, 4 pixels at every zoom.
int32_t StageHandleAt(const POINT& logical, int32_t width, int32_t height, int32_t zoomPercent);
// The stage size in pixels a dragged logical point gives: each side the point's coordinate in
// whole pixels (rounded half up), clamped to 10 .. 2880.
POINT StageSizeAt(const POINT& logical);

class CToolHand : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);  // also the drag's begin
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);

private:
    POINT last_{};  // canvas pixels
};

class CToolZoom : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    enum Mode : int32_t { kZoomIn = 0, kZoomOut = 1 };
    explicit CToolZoom(int32_t mode = kZoomIn) : mode_(mode) {}
    int32_t GetMode() const { return mode_; }

    // Only the zoom-in tool drags a rectangle; the zoom-out tool hears the plain button-up.
    int32_t CanStartDrag(const POINT& press) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    // Fits the dragged rectangle; a drag ended with Esc changes nothing.
    void EndDrag(bool cancelled) override;

    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);

private:
    int32_t mode_;
};

// Made by the factory as tool 15 and tool 16.
class CToolZoomOut final : public CToolZoom {
public:
    CToolZoomOut() : CToolZoom(kZoomOut) {}
};

class CToolResizeMovie : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    enum StageResizeMode : int32_t { kNone = 0, kRightEdge = 1, kBottomEdge = 2, kCorner = 3 };

    // The stage handle under the canvas pixel (StageResizeMode).
    int32_t HitTest(uintptr_t keyFlags, int32_t x, int32_t y);
    int32_t CanStartDrag(const POINT& press) override { return HitTest(0, press.x, press.y); }
    // Keeps the dragged point where the stage stays 10 .. 2880 pixels.
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;

    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);

    // The stage size the current drag point gives, the undragged side kept.
    POINT DraggedSize() const;

    // The settings the stage-size command changes: the open document's unless a test installs
    // its own (null: no document, the drag changes nothing).
    static DocSettings* (*s_settings)();
};

// The process's stage-resize handler.
CToolResizeMovie& GetStageResizeHandler();
// Fills the dispatcher's stage-handle seam with it.
void InstallStageResizeHandler();
