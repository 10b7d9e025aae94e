#pragma once
// The lasso (tool 2): the user draws a free outline; the parts of the frame's drawings inside it
// become the selection, and a lasso that picked something hands over to the arrow tool.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/tool.h"
#include "model/wintypes.h"

class kepShape;

// The closed area of a lasso outline given in logical twips: the outer boundary of the
// freehand shape through the points (closed from the last point back to the first), as a shape
// whose inside carries fill 1. Null for fewer than two points or an outline without an inside.
std::unique_ptr<kepShape> MakeLassoArea(std::vector<POINT> logicalPoints);

class CToolLasso : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);

    // The outline so far is drawn over the canvas while the drag runs.
    void Paint(IOverlayPainter& painter) override;

    const std::vector<POINT>& GetPoints() const { return points_; }

private:
    void Drop();

    std::vector<POINT> points_;  // canvas pixels while dragging
};
