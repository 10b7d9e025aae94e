#pragma once
// The brush and the eraser. Both sweep a tip along the mouse track: while the button is held they
// stamp the tip on the canvas at every pixel of the track, and when it is released they build the
// exact swept outline (BrushStrokeToOutline). The brush turns it into a new shape filled with the
// current fill, smoothed into curves by its smoothing percent; the eraser cuts it out of the
// drawings of the current frame as one undo step. A click without movement stamps one tip. Both
// show their tip as the mouse cursor.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/brushoutline.h"
#include "canvas/shapecreator.h"
#include "editor/canvasports.h"

class kepShape;

// The cursor of a tip: the figure in a cursor square of kFigureCursorSize pixels.
TFigureCursor MakeTipCursor(const TBrushTip& tip);

// What the brush and the eraser share: the tip, the stroke and the cached tip cursor.
class CTipStroke {
public:
    // Presses reach the drag loop only on an editable frame; the press is consumed either way.
    int32_t Press(CMessageHandler& tool, int32_t x, int32_t y);
    void Begin(int32_t x, int32_t y);
    // Appends the point and marks the dabs of the new segment for painting.
    void Move(ICanvasInputWindow* window, int32_t x, int32_t y);
    // Ends the stroke on screen (the dabs go with the next repaint) and gives its track.
    std::vector<double> Finish();
    void Cancel();
    void Clear() { track_.clear(); stroking_ = false; }
    // Stamps the tip along the track, a quarter of the tip apart, with the brush (which the
    // painter keeps).
    void PaintDabs(IOverlayPainter& painter, const TBrushSpec& brush) const;
    // The tip cursor (made once per tip) for the client area; true when the window showed it.
    bool ShowCursor(ICanvasInputWindow* window, uint32_t hitCode);

    void SetTip(const TBrushTip& tip);
    const TBrushTip& GetTip() const { return tip_; }
    bool IsStroking() const { return stroking_; }
    // x, y pairs in canvas pixels.
    const std::vector<double>& GetTrack() const { return track_; }
    const std::optional<TFigureCursor>& GetCachedCursor() const { return cursor_; }

    // When the last point is within 3 pixels of the first on both axes, it becomes the first.
    static void CloseTrack(std::vector<double>& track);
    // Canvas pixels (truncated) × 20 through the editor's screen-to-logical conversion.
    static void TrackToLogical(std::vector<double>& track);

private:
    std::vector<double> track_;
    bool stroking_ = false;
    TBrushTip tip_;
    std::optional<TFigureCursor> cursor_;
};

class CToolBrush : public CToolFreehandCreator {
    DECLARE_EVENT_MAP()
public:
    static constexpr int32_t kDefaultSmoothing = 50;

    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

    // A new tip drops the cached cursor.
    void SetTip(const TBrushTip& tip) { stroke_.SetTip(tip); }
    const TBrushTip& GetTip() const { return stroke_.GetTip(); }
    void SetSmoothing(int32_t percent);
    int32_t GetSmoothing() const { return smoothing_; }
    // Re-fits the straight outline of a brush shape into curves within the smoothing tolerance.
    void SmoothShape(kepShape* shape) const;

    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override;
    void SetRememberedOptions(const TToolSettings& settings) override;
    void Paint(IOverlayPainter& painter) override;

    const CTipStroke& GetStroke() const { return stroke_; }

private:
    void SwitchAfterBrush();

    CTipStroke stroke_;
    int32_t smoothing_ = kDefaultSmoothing;
    TBrushSpec dabBrush_;  // the dabs' brush, kept while the painter may refer to it
};

class CToolEraser : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

    void SetTip(const TBrushTip& tip) { stroke_.SetTip(tip); }
    const TBrushTip& GetTip() const { return stroke_.GetTip(); }

    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override;
    void SetRememberedOptions(const TToolSettings& settings) override;
    void Paint(IOverlayPainter& painter) override;

    const CTipStroke& GetStroke() const { return stroke_; }

private:
    // Cuts the figure (a fresh shape with its fill style 1) out of the frame's drawings.
    void Erase(kepShape& figure);

    CTipStroke stroke_;
};
