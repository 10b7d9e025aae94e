#pragma once
// The arrow tool (tool 0): a press selects, moves (Ctrl: copies), rubber-band selects, or bends
// an edge of a drawing; a double-click on the drawing picks the run of strokes connected to the
// one under it (a double-click on a placed object is left to the canvas, which edits a text).
// Also the small curve helper the point-editing tools share.
// Thread safety: user-interface thread only; QuadControlThrough may run on any thread.

#include <cstdint>

#include "canvas/tool.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class kepShape;
class kepCharacter;
namespace v2 {
class Edge;
}

// The control point C for which the quadratic from start to end passes through p at t:
// C = (p − (1−t)²·start − t²·end) / (2t(1−t)) per axis, truncated toward zero and held inside
// the 32-bit range. t must lie strictly inside 0 .. 1; otherwise the chord's midpoint.
POINT QuadControlThrough(const POINT& start, const POINT& end, double t, const POINT& p);

// The nearest parameter of a press on a stroke edge when it may start a bend: strictly inside
// 0 .. 1 and at least 1e-6 from either end. The edge's quadratic (a straight edge takes the
// midpoint of its ends as control) is searched for the point (the edge's own coordinates).
bool BendParameter(const v2::Edge& edge, const POINT& local, double& t);

// Selection drag modes.
enum SelectionDragMode : int32_t { kSelectMarquee = 1, kSelectMove = 2, kSelectReline = 3 };

class CToolSelection : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    int32_t CanStartDrag(const POINT& press) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;

    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnPaint(IOverlayPainter* painter);
    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonDblClk(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragRect(uintptr_t wParam, intptr_t lParam);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y) { return CToolDragDrop::OnDragEnd(keys, x, y); }
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y) { return CToolDragDrop::OnDragCancel(keys, x, y); }

    // The drag a press at the pixel would start (changes nothing).
    int32_t HitTestMode(const POINT& pixel);
    bool IsMovingSelection() const override { return dragging_ && dragMode_ == kSelectMove; }

private:
    struct Bend {
        kepShape* shape = nullptr;  // non-owning: a drawing shape of the frame
        v2::Edge* edge = nullptr;   // non-owning: an edge of that shape
        kepMatrix matrix;           // the shape's twips to logical twips
        double t = 0;
    };
    // The topmost drawing edge under the pixel that may be bent.
    bool FindBend(const POINT& pixel, Bend& out);
    // An editable character of the selection is under the pixel.
    bool HitsSelection(const POINT& pixel);
    // The pixel in the bend shape's own twips; false when its matrix is singular.
    bool ToShape(const POINT& pixel, POINT& local) const;
    // The bend is still a drawing of the frame holding its edge.
    bool BendIsLive();
    // The one selected character's reference point (logical twips) and snap mask.
    bool ReferencePoint(POINT& logical, int32_t& mask);

    Bend bend_;
    bool moveBegun_ = false;  // the drag's begin has passed through AdjustPoint
};
