/*
 * Gathers pointer positions in canvas pixels while the modal drag loop runs, paints them as a
 * dotted polyline, and at the end turns them into a closed shape that selects what lies inside. A
 * press enters RunDragLoop, which reaches the drag handlers through the event map: begin restarts
 * the list, moves extend it, end and cancel empty it. Conversion to logical coordinates waits for
 * the end, so painting can use the stored pixels as they are.
 */
#include "canvas/lassotool.h"

#include <memory>
#include <utility>

#include "editor/shapeeditor.h"
#include "geometry/regions.h"
#include "geometry/shape.h"
#include "geometry/styles.h"

namespace {
constexpr int32_t kCursorLasso = 141;
constexpr double kLassoFitError = 6400.0;

constexpr EventMapEntry kLassoEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolLasso::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolLasso::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolLasso::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolLasso::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolLasso::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolLasso::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolLasso::OnActivate),
};
}  // namespace

const EventMap CToolLasso::s_eventMap{&CMessageHandler::s_eventMap, kLassoEntries};

std::unique_ptr<kepShape> MakeLassoArea(std::vector<POINT> points)
{
    // A list A, B, C becomes A, B, C, A; one that already ends at its first point is left alone.
    if (points.size() < 2) return nullptr;
    if (!(points.back() == points.front())) points.push_back(points.front());
    kepShape outline;
    outline.MakeFromFreehand(points.data(), static_cast<int32_t>(points.size()), std::make_unique<kepFillStyle>(kepFillSolid),
                             nullptr, kLassoFitError, true);
    v2::Loop loop(&outline);
    if (!outline.GetOuterLoop(loop) || loop.empty()) return nullptr;
    // The fitted outline is a local used to find the boundary; the caller owns a fresh shape built
    // from the outer loop.
    auto area = std::make_unique<kepShape>();
    area->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
    loop.AppendToShape(*area);
    return area;
}

void CToolLasso::Drop()
{
    points_.clear();
    points_.shrink_to_fit();
}

int32_t CToolLasso::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    // Returns after the whole drag is over, with its end or cancel handler already run.
    if (ToolEditor()->CanEditCurrentFrame()) RunDragLoop(POINT{x, y});
    return 1;
}

int32_t CToolLasso::OnDragBegin(uintptr_t, int32_t x, int32_t y)
{
    points_.clear();
    points_.push_back(POINT{x, y});
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolLasso::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    points_.push_back(POINT{x, y});
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolLasso::OnDragEnd(uintptr_t keys, int32_t, int32_t)
{
    TShapeEditor* ed = ToolEditor();
    std::vector<POINT> logical;
    logical.reserve(points_.size() + 1);
    // Pixels are scaled by 20 first: (30, 10) goes in as (600, 200).
    for (const POINT& p : points_) logical.push_back(ed->ScreenToLogical(POINT{p.x * 20, p.y * 20}));
    // Emptied before the selection or tool changes, so a later repaint finds no outline; the
    // converted copy is separate.
    Drop();
    if (logical.size() >= 2) {
        if (std::unique_ptr<kepShape> area = MakeLassoArea(std::move(logical))) {
            ed->SelectByArea(*area, (keys & MK_SHIFT) != 0);
            if (!ed->GetSelection().empty()) ed->SwitchTool(kToolSelection);
        }
    }
    ed->UpdateView();
    return 1;
}

int32_t CToolLasso::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    Drop();
    ToolEditor()->UpdateView();
    return 1;
}

int32_t CToolLasso::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (hitCode != HT_CLIENT || w == nullptr) return 0;
    w->SetCursorId(kCursorLasso);
    return 1;
}

int32_t CToolLasso::OnActivate(uintptr_t active)
{
    if (active == 1) ToolEditor()->UnselectAll();
    return 0;
}

void CToolLasso::Paint(IOverlayPainter& painter)
{
    CTool::Paint(painter);
    if (points_.size() < 2) return;
    painter.SetPen(ToolEditor()->GetPen(kPenFeedbackDotted));
    painter.SetRasterOp(TRasterOp::Copy);
    // The closing segment back to the first point is not drawn, though the area includes it.
    for (size_t i = 1; i < points_.size(); ++i) painter.Line(points_[i - 1], points_[i]);
}
