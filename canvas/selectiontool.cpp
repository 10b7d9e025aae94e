/*
 * Selects, moves, copies and bends objects of the current frame. CanStartDrag chooses the mode of
 * a press and, for a bend, remembers the edge in bend_; DrawFeedback previews the drag from start_
 * and current_, and EndDrag turns it into an edit. Hit tests run from the last object to the
 * first, so the one on top wins. Since bend_ holds raw pointers into a drawing that may change
 * meanwhile, BendIsLive has to succeed before they are used. The mouse works in pixels, edits in
 * logical twips, 20 to a screen pixel.
 */
#include "canvas/selectiontool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/transformdc.h"
#include "geometry/bezier.h"
#include "geometry/hitpoint.h"
#include "geometry/planarshape.h"
#include "geometry/shape.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"

namespace {

constexpr uint32_t kSelectNameId = 131;
constexpr uint32_t kRelineEdgeNameId = 146;
constexpr int32_t kCursorArrow = 108;
constexpr int32_t kCursorMove = 109;
constexpr int32_t kCursorReline = 134;
constexpr int32_t kCursorCopy = 138;
constexpr uint32_t kShapeOrImageTween = kepFrameClip::kShapeTween | kepFrameClip::kImageTween;

// The hit loops below skip an object that fails this test, so it can neither start a move nor
// offer a bend.
bool IsEditable(const kepCharacter& c) { return !c.excluded && !c.OwnsTarget(); }
bool IsDrawing(const kepCharacter& c) { return c.kind == kepCharacter::kShape && c.shape != nullptr; }
bool IsKey(const kepCharacter& c) { return c.kind == kepCharacter::kKey && c.key != nullptr; }

int32_t Saturate(double v)
{
    // NaN is the one value that differs from itself. It and the out-of-range values are caught
    // first because casting them to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // truncates toward zero
}

// Compares addresses and never reads through edge, so it can be asked about an edge the drawing no
// longer has.
bool HasEdge(const kepShape& shape, const v2::Edge* edge)
{
    for (const v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        for (const v2::Edge* e = p->first; e != nullptr; e = e->next)
            if (e == edge) return true;
    return false;
}

// A path without edges does not count, so a shape holding only such paths is empty here.
bool HasEdges(const kepShape& shape)
{
    for (const v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        if (p->first != nullptr) return true;
    return false;
}

}  // namespace

// Solves the quadratic curve p = u²·start + 2tu·control + t²·end for its control, so that the
// curve passes through p at t. From (0, 0) to (100, 0) with t = 0.5 and p = (50, 50), the control
// is (50, 100).
POINT QuadControlThrough(const POINT& start, const POINT& end, double t, const POINT& p)
{
    // At either end the divisor would be 0. The negated test also catches a NaN t; the midpoint
    // returned instead gives a straight edge.
    if (!(t > 0.0 && t < 1.0))
        return POINT{Saturate((double(start.x) + end.x) / 2), Saturate((double(start.y) + end.y) / 2)};
    const double u = 1.0 - t;
    const double den = 2.0 * t * u;
    return POINT{Saturate((p.x - u * u * start.x - t * t * end.x) / den),
                 Saturate((p.y - u * u * start.y - t * t * end.y) / den)};
}

// Finds where along the edge the press lies. A straight edge is treated as a curve with its
// control at the midpoint, so both kinds share one search; t is written only on success.
bool BendParameter(const v2::Edge& edge, const POINT& local, double& t)
{
    POINT control = edge.control;
    if (edge.straight)
        control = POINT{Saturate((double(edge.start.x) + edge.end.x) / 2), Saturate((double(edge.start.y) + edge.end.y) / 2)};
    const double nearest = QuadBezier(edge.start, control, edge.end).NearestT(local);
    // Close to an end 2tu is nearly 0, and QuadControlThrough would throw the control far away for
    // a tiny movement, so the last millionth at each end is refused.
    if (!(nearest > 0.0 && nearest < 1.0) || std::fabs(nearest) < 1e-6 || std::fabs(nearest - 1.0) < 1e-6) return false;
    t = nearest;
    return true;
}

// ---- event map ------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kSelectionEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &CToolSelection::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolSelection::OnActivate),
    EVENT_ENTRY(CM_PAINT, &CToolSelection::OnPaint),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolSelection::OnLButtonUp),
    EVENT_ENTRY(CM_LBUTTONDBLCLK, &CToolSelection::OnLButtonDblClk),
    REGISTERED_ENTRY(&DragRectMessage, &CToolSelection::OnDragRect),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolSelection::OnCapabilityQuery),
    EVENT_ENTRY(CM_DRAGEND, &CToolSelection::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolSelection::OnDragCancel),
};
}  // namespace

const EventMap CToolSelection::s_eventMap{&CToolDragDrop::s_eventMap, kSelectionEntries};

// ---- hit tests ------------------------------------------------------------------------------

bool CToolSelection::HitsSelection(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    const THitPoint hit(pixel, ed->GetLogicalToScreenMatrix());
    kepCharacterList& sel = ed->GetSelection();
    for (size_t i = sel.size(); i-- > 0;)
        if (IsEditable(*sel[i]) && sel[i]->HitTest(hit)) return true;
    return false;
}

// Takes a canvas pixel into the coordinates of the remembered edge. Pixel 15 becomes 300 screen
// twips, then a logical point, then goes back through the bend matrix. A matrix without an inverse
// returns false and leaves local untouched.
bool CToolSelection::ToShape(const POINT& pixel, POINT& local) const
{
    kepMatrix inverse;
    if (!bend_.matrix.Invert(inverse)) return false;
    local = ToolEditor()->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
    inverse.TransformPoint(local);
    return true;
}

bool CToolSelection::FindBend(const POINT& pixel, Bend& out)
{
    TShapeEditor* ed = ToolEditor();
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsEditable(c) || !IsDrawing(c)) continue;
        v2::Edge* edge = c.shape->HitTestStroke(THitPoint(pixel, c.matrix.Concat(view)));
        if (edge == nullptr) continue;
        Bend b;
        b.shape = c.shape;
        b.edge = edge;
        // The edge's coordinates pass through the drawing's own transform and then its placement,
        // so both have to be undone to bring the pointer to the edge.
        b.matrix = c.shape->transform.Concat(c.matrix);
        kepMatrix inverse;
        if (!b.matrix.Invert(inverse)) continue;  // a collapsed drawing offers no bend
        POINT local = ed->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
        inverse.TransformPoint(local);
        // A press too near an end of this edge does not stop the search; a drawing further down
        // may still offer a bend.
        if (!BendParameter(*edge, local, b.t)) continue;
        out = b;
        return true;
    }
    return false;
}

// The shape pointer is first looked for among the frame's drawings and read only when found there,
// so a drawing that has left the frame is not touched.
bool CToolSelection::BendIsLive()
{
    if (bend_.shape == nullptr || bend_.edge == nullptr) return false;
    kepCharacterList& frame = ToolEditor()->GetFrameCharacters();
    for (size_t i = 0; i < frame.size(); ++i)
        if (IsEditable(*frame[i]) && IsDrawing(*frame[i]) && frame[i]->shape == bend_.shape)
            return HasEdge(*bend_.shape, bend_.edge);
    return false;
}

int32_t CToolSelection::CanStartDrag(const POINT& press)
{
    // The bend and the move flag belong to one press, so leftovers of the previous one are cleared
    // before any return.
    bend_ = Bend{};
    moveBegun_ = false;
    // The selection comes first: pressing a stroke of a selected object moves it rather than
    // bending it.
    if (HitsSelection(press)) return kSelectMove;
    Bend b;
    if (FindBend(press, b)) {
        bend_ = b;
        return kSelectReline;
    }
    TShapeEditor* ed = ToolEditor();
    ed->SelectAtPoint(press, (GetKeyFlags() & MK_SHIFT) != 0);
    ed->UpdateView();
    // The second test sees the result of the selection just made: an object picked by this press
    // can be dragged at once, and a press on nothing opens a marquee.
    return HitsSelection(press) ? kSelectMove : kSelectMarquee;
}

// Predicts the mode for the cursor while no drag runs. Unlike CanStartDrag it leaves the selection
// and bend_ unchanged, so it can run at every pointer move.
int32_t CToolSelection::HitTestMode(const POINT& pixel)
{
    Bend b;
    if (FindBend(pixel, b)) return kSelectReline;
    TShapeEditor* ed = ToolEditor();
    const THitPoint hit(pixel, ed->GetLogicalToScreenMatrix());
    kepCharacterList& frame = ed->GetFrameCharacters();
    const std::vector<bool> hits = frame.HitEach(hit);  // as the frame is drawn
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsEditable(c) || !hits[i]) continue;
        // A key whose clip has a shape or image tween offers no move here, and the search ends
        // with it instead of looking underneath.
        if (IsKey(c) && c.key->clip != nullptr && (c.key->clip->tweenKind & kShapeOrImageTween) != 0) return kSelectMarquee;
        return kSelectMove;
    }
    return HitsSelection(pixel) ? kSelectMove : kSelectMarquee;
}

// ---- the move's reference point -------------------------------------------------------------

bool CToolSelection::ReferencePoint(POINT& logical, int32_t& mask)
{
    kepCharacterList& sel = ToolEditor()->GetSelection();
    // Snapping needs one definite point, so an empty or multiple selection has none and the move
    // follows the pointer freely.
    if (sel.size() != 1) return false;
    const kepCharacter& c = *sel[0];
    if (IsDrawing(c)) {
        RECT b{};
        c.shape->GetBounds(b, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
        logical = POINT{Saturate((double(b.left) + b.right) / 2), Saturate((double(b.top) + b.bottom) / 2)};
        mask = 6;
        return true;
    }
    if (IsKey(c)) {
        // The centre is kept in the key's own coordinates; its matrix brings it to where the
        // object is placed.
        logical = POINT{c.key->centreX, c.key->centreY};
        c.key->matrix.TransformPoint(logical);
        mask = 7;
        return true;
    }
    return false;
}

POINT CToolSelection::AdjustPoint(uintptr_t, const POINT& in)
{
    if (!IsInDragLoop() || dragMode_ != kSelectMove) return in;
    // The first call of a drag is its begin, where the start point is being set from it.
    if (!moveBegun_) {
        moveBegun_ = true;
        return in;
    }
    POINT refLogical{};
    int32_t mask = 0;
    if (!ReferencePoint(refLogical, mask)) return in;
    TShapeEditor* ed = ToolEditor();
    const POINT screen = ed->LogicalToScreen(refLogical);
    // This is the pixel the reference point would reach with the pointer at in. If the drag began
    // at 100, in is 130 and the reference lies at pixel 200, it is 230; a snap to 240 moves the
    // returned pointer by the same 10, to 140.
    const POINT ref{in.x - start_.x + screen.x / 20, in.y - start_.y + screen.y / 20};
    const POINT snapped = ed->SnapPoint(ref, mask);
    return POINT{in.x + (snapped.x - ref.x), in.y + (snapped.y - ref.y)};
}

// ---- feedback -------------------------------------------------------------------------------

void CToolSelection::DrawFeedback(IOverlayPainter& painter)
{
    TShapeEditor* ed = ToolEditor();
    painter.SetRasterOp(TRasterOp::NotXorPen);
    if (dragMode_ == kSelectMarquee) {
        painter.SetPen(ed->GetPen(kPenFeedbackDotted));
        painter.SetBrush(nullptr);
        // The two corners between start and pointer are made from one coordinate of each, so the
        // box holds for a drag in any direction.
        const POINT box[4] = {start_, POINT{current_.x, start_.y}, current_, POINT{start_.x, current_.y}};
        painter.Polygon(box, 4);
    } else if (dragMode_ == kSelectReline) {
        if (!BendIsLive()) return;
        POINT local{};
        if (!ToShape(current_, local)) return;
        painter.SetPen(ed->GetPen(kPenSelection));
        CTransformDC dc(painter);
        // With both matrices joined, the edge and its new control can be drawn in the edge's own
        // coordinates.
        dc.SetMatrix(bend_.matrix.Concat(ed->GetLogicalToPixelMatrix()));
        const v2::Edge& e = *bend_.edge;
        dc.MoveTo(e.start.x, e.start.y);
        // EndDrag computes the control with the same function and the same t, so the curve shown
        // is the one the edge is given.
        dc.QuadToPoints(QuadControlThrough(e.start, e.end, bend_.t, local), e.end);
    } else if (dragMode_ == kSelectMove) {
        painter.SetPen(ed->GetPen(kPenSelection));
        painter.SetBrush(nullptr);
        // The shift is in pixels, so it has to follow the conversion to pixels; placed before it,
        // the zoom would scale it.
        const kepMatrix delta(1.0f, 1.0f, 0.0f, 0.0f, current_.x - start_.x, current_.y - start_.y);
        const kepMatrix toPixels = ed->GetLogicalToPixelMatrix().Concat(delta);
        CTransformDC dc(painter);
        kepCharacterList& sel = ed->GetSelection();
        for (size_t i = 0; i < sel.size(); ++i) {
            const kepCharacter& c = *sel[i];
            if (IsDrawing(c)) {
                dc.SetMatrix(c.shape->transform.Concat(c.matrix).Concat(toPixels));
                dc.DrawPaths(*c.shape);
            } else if (IsKey(c)) {
                RECT b{};
                // The box is measured in the key's own space and drawn through its matrix, so a
                // rotated object shows a rotated outline.
                c.key->GetBounds(b, kepTransformSpec{BoundsMode::Own, kepMatrix()});
                dc.SetMatrix(c.key->matrix.Concat(toPixels));
                dc.Rectangle(b.left, b.top, b.right, b.bottom);
            }
        }
        POINT ref{};
        int32_t mask = 0;
        if (ReferencePoint(ref, mask)) {
            dc.SetMatrix(toPixels);
            dc.DrawHandle(ref, 2, 40);
        }
    }
    painter.SetRasterOp(TRasterOp::Copy);
}

// ---- the end of a drag ----------------------------------------------------------------------

void CToolSelection::EndDrag(bool cancelled)
{
    // With the flag cleared, AdjustPoint returns points unchanged again.
    SetInDragLoop(false);
    // The drag so far was only drawn, so a cancel has no edit to take back; a selection made by
    // the press stays.
    if (cancelled) {
        bend_ = Bend{};
        return;
    }
    TShapeEditor* ed = ToolEditor();
    const bool shift = (GetKeyFlags() & MK_SHIFT) != 0;
    // Both ends go through the same conversion, so their difference is the movement in logical
    // twips at the current zoom.
    const POINT a = ed->ScreenToLogical(POINT{start_.x * 20, start_.y * 20});
    const POINT b = ed->ScreenToLogical(POINT{current_.x * 20, current_.y * 20});
    if (dragMode_ == kSelectMarquee) {
        // The rectangle keeps the drag's direction: dragged leftward or upward it takes what it
        // touches, otherwise what lies wholly inside it.
        ed->NetSelect(RECT{a.x, a.y, b.x, b.y}, shift);
    } else if (dragMode_ == kSelectReline) {
        // The drawing may have changed under the press (an undo, another edit): bend only an
        // edge that is still there.
        POINT local{};
        if (BendIsLive() && ToShape(current_, local)) {
            kepShape* shape = bend_.shape;
            v2::Edge* edge = bend_.edge;
            const POINT control = QuadControlThrough(edge->start, edge->end, bend_.t, local);
            auto memo = ChangeWithMemo(kRelineEdgeNameId, shape, [&] {
                edge->control = control;
                // A straight edge's stored control is ignored, as BendParameter shows, so the flag
                // has to go for the new control to count.
                edge->straight = false;
                shape->MarkDirty();
                shape->Planarize();
                shape->Normalize();
            });
            ed->DoCommand(std::move(memo));
        }
    } else if (dragMode_ == kSelectMove) {
        // The difference of two int32 values may need 33 bits, so it is taken in 64. A distance
        // that does not fit back is dropped, and a zero one makes no edit.
        const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
        if ((dx != 0 || dy != 0) && dx >= INT32_MIN && dx <= INT32_MAX && dy >= INT32_MIN && dy <= INT32_MAX) {
            // The Control key is read at release, so it can be pressed or let go during the drag.
            if ((GetKeyFlags() & MK_CONTROL) != 0)
                ed->CopyMoveSelection(static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                                      TShapeEditor::TKeyObjectCopy::kShare);
            else
                ed->TransformSelection(kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, static_cast<int32_t>(dx), static_cast<int32_t>(dy)));
        }
    }
    // The edit may have replaced the edges, so the pointers are not kept beyond the drag.
    bend_ = Bend{};
}

// ---- the tool's own events ------------------------------------------------------------------

int32_t CToolSelection::OnLButtonUp(uintptr_t, int32_t x, int32_t y)
{
    SetInDragLoop(false);
    const bool shift = (GetKeyFlags() & MK_SHIFT) != 0;
    // CanStartDrag returns for a bend without selecting anything, so a click that did not become a
    // drag selects here.
    if (dragMode_ == kSelectReline) {
        ToolEditor()->SelectAtPoint(POINT{x, y}, shift);
        return 1;
    }
    // A plain click on a selected object also left the selection as it was at the press, so the
    // choice at the point is made now. A marquee press has already made it in CanStartDrag.
    if (dragMode_ == kSelectMove && !shift) {
        ToolEditor()->SelectAtPoint(POINT{x, y}, false);
        return 1;
    }
    return 0;
}

int32_t CToolSelection::OnLButtonDblClk(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    const POINT pixel{x, y};
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    // A text or any other placed object on top at the point is the canvas's (it edits a text
    // there); the tool acts on the strokes of the drawing.
    {
        const THitPoint hit(pixel, view);
        const kepCharacterList& shown = ed->GetFrameCharacters();
        const std::vector<bool> hits = shown.HitEach(hit);
        for (size_t i = shown.size(); i-- > 0;) {
            const kepCharacter& c = *shown[i];
            if (!IsEditable(c) || !hits[i]) continue;
            // This return comes before the unselecting, so the selection is unchanged when the
            // canvas handles the click.
            if (!IsDrawing(c)) return 0;
            break;
        }
    }
    ed->UnselectAll();
    // The list is fetched again so that the search sees the frame as it stands after the
    // unselecting.
    kepCharacterList& frame = ed->GetFrameCharacters();
    kepShape* container = nullptr;
    kepMatrix matrix;
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        // This test can also succeed on a fill; whether a stroke lies under the point is settled
        // separately below.
        if (IsEditable(c) && IsDrawing(c) && c.shape->HitTest(THitPoint(pixel, c.matrix.Concat(view)))) {
            container = c.shape;
            matrix = c.matrix;
            break;
        }
    }
    if (container == nullptr) return 0;
    // Only a stroke under the point starts a run (the extraction would take a fill's region).
    const THitPoint hit(pixel, matrix.Concat(view));
    const v2::Edge* stroke = container->HitTestStroke(hit);
    if (stroke == nullptr || stroke->path == nullptr || container->GetLineStyle(stroke->path->lineIndex) == nullptr) return 0;
    auto run = std::make_unique<kepShape>();
    container->ExtractConnectedStrokeAt(hit, *run);
    // An empty extraction stops before the bracketed edit, so no command is made for it.
    if (!HasEdges(*run)) return 0;
    // The run is cut out of the drawing and then becomes the selection, both in one command group.
    // The order matters: Subtract reads the run, and the second command takes ownership of it.
    ed->RunBracketedEdit(kSelectNameId, [&](TCommandGroup& g) {
        g.Add(ChangeWithMemo(kSelectNameId, container, [&] { container->Subtract(*run); }));
        g.Add(std::make_unique<CCmdSelectShape>(container, std::move(run), kSelectNameId));
    });
    return 1;
}

int32_t CToolSelection::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    if (hitCode != HT_CLIENT) return 0;
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr) return 0;
    // During a drag the mode stays the one chosen at the press, whatever the pointer passes over.
    const int32_t mode = dragging_ ? dragMode_ : HitTestMode(w->GetCursorPos());
    int32_t id = kCursorArrow;
    if (mode == kSelectReline) id = kCursorReline;
    else if (mode == kSelectMove) id = dragging_ && (GetKeyFlags() & MK_CONTROL) != 0 ? kCursorCopy : kCursorMove;
    w->SetCursorId(id);
    return 1;
}

int32_t CToolSelection::OnActivate(uintptr_t active)
{
    if (active == 1) ToolEditor()->UpdateView();
    return 0;
}

int32_t CToolSelection::OnPaint(IOverlayPainter* painter)
{
    // While a drag runs, DrawFeedback shows the outlines at their moved place, so the resting ones
    // are left out.
    if (dragging_ || painter == nullptr) return 0;
    TShapeEditor* ed = ToolEditor();
    painter->SetPen(ed->GetPen(kPenSelection));
    painter->SetBrush(nullptr);
    const kepMatrix toPixels = ed->GetLogicalToPixelMatrix();
    CTransformDC dc(*painter);
    kepCharacterList& sel = ed->GetSelection();
    for (size_t i = 0; i < sel.size(); ++i) {
        const kepCharacter& c = *sel[i];
        if (!IsKey(c)) continue;
        RECT b{};
        c.key->GetBounds(b, kepTransformSpec{BoundsMode::Own, kepMatrix()});
        dc.SetMatrix(c.key->matrix.Concat(toPixels));
        dc.Rectangle(b.left, b.top, b.right, b.bottom);
    }
    return 0;
}

// lParam carries the address of a RECT to fill. It is written only during a move; in other modes
// the caller's rectangle stays as it was, though the result is still 1.
int32_t CToolSelection::OnDragRect(uintptr_t, intptr_t lParam)
{
    if (lParam == 0) return 1;
    if (dragging_ && dragMode_ == kSelectMove) {
        TShapeEditor* ed = ToolEditor();
        RECT b{};
        const kepTransformSpec spec{BoundsMode::Box, kepMatrix()};
        ed->GetSelection().GetBounds(&b, &spec);
        // The selection itself has not moved yet, so the drag's offset is added in pixels: a left
        // edge at 40 with the pointer gone from 100 to 115 is reported as 55.
        const RECT px = TwipsRectToPixels(ed->LogicalToScreen(b));
        const int32_t dx = current_.x - start_.x, dy = current_.y - start_.y;
        *reinterpret_cast<RECT*>(lParam) = RECT{px.left + dx, px.top + dy, px.right + dx, px.bottom + dy};
    }
    return 1;
}

int32_t CToolSelection::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // The answer is a 32-bit zero written through lParam; a null pointer is accepted and skipped.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) = 0;
    return 1;
}
