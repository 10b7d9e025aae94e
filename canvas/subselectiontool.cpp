/*
 * Turns a press on the canvas into an edit of one drawing's points, edges or position, or into a
 * preview over a guide path. Classify decides what a press means and serves both the cursor, which
 * only asks, and CanStartDrag, which also picks the drawing or guide. During the drag AdjustPoint
 * may correct the pointer and DrawFeedback previews the result; EndDrag then repeats the same
 * arithmetic inside one undoable command. The steps share shape_, guide_, press_ and stamp_, and
 * the raw pointers among them have to pass GetEditedShape, GetGuidePath or PressIsLive before they
 * are read.
 */
#include "canvas/subselectiontool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "canvas/selectiontool.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "editor/transformdc.h"
#include "geometry/bezier.h"
#include "geometry/hitpoint.h"
#include "geometry/planarshape.h"
#include "geometry/shape.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"

namespace {

constexpr uint32_t kMoveControlPointNameId = 144;
constexpr uint32_t kMoveAnchorPointNameId = 145;
constexpr uint32_t kRelineEdgeNameId = 146;
constexpr int32_t kCursorMove = 109;
constexpr int32_t kCursorIdle = 131;
constexpr int32_t kCursorPoint = 133;
constexpr int32_t kCursorReline = 134;
constexpr int32_t kHandleSize = 60;

// The picking code in Classify and the later recheck in FindDrawing share this test, so a drawing
// whose character becomes excluded or gets a target stops being editable at its next use.
bool IsEditable(const kepCharacter& c) { return !c.excluded && !c.OwnsTarget(); }
bool IsDrawing(const kepCharacter& c) { return c.kind == kepCharacter::kShape && c.shape != nullptr; }

// Saturates instead of wrapping: 2147483640 moved by 100 becomes 2147483647, not a large negative
// coordinate. The sums passed in are formed in 64 bits, so they are still exact when they get
// here.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

POINT Offset(const POINT& p, int64_t dx, int64_t dy) { return POINT{Clamp32(p.x + dx), Clamp32(p.y + dy)}; }

// The frame's editable drawing character of the shape, or null.
const kepCharacter* FindDrawing(kepShape* shape)
{
    if (shape == nullptr) return nullptr;
    kepCharacterList& frame = ToolEditor()->GetFrameCharacters();
    // The shape is matched by address and is not read, so a remembered pointer can be tested even
    // when its drawing may have left the frame.
    for (size_t i = 0; i < frame.size(); ++i)
        if (IsEditable(*frame[i]) && IsDrawing(*frame[i]) && frame[i]->shape == shape) return frame[i];
    return nullptr;
}

// Compares addresses only and never reads through edge. That lets PressIsLive ask about an edge
// that a rebuild of the paths may have removed.
bool HasEdge(const kepShape& shape, const v2::Edge* edge)
{
    for (const v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        for (const v2::Edge* e = p->first; e != nullptr; e = e->next)
            if (e == edge) return true;
    return false;
}

// Looks in the current layer alone, so a guide picked on one layer stops counting as live once
// another layer becomes current.
bool IsLayerGuide(const BezierRing* guide)
{
    if (guide == nullptr) return false;
    const kepLayer* layer = ToolEditor()->GetCurrentLayer();
    if (layer == nullptr) return false;
    for (const auto& g : layer->guides)
        if (g.get() == guide) return true;
    return false;
}

// Uses the kinds of Press::pointKind; a value other than 0 or 1 gives the end point.
POINT PointOf(const v2::Edge& e, int32_t kind) { return kind == 0 ? e.start : kind == 1 ? e.control : e.end; }

}  // namespace

std::vector<v2::Edge*> CollectEdgesAtPoint(kepShape& shape, const POINT& point)
{
    // Points must be equal to the unit; an end one unit away is not collected and stays behind
    // when the anchor moves. The edges are gathered before the caller changes anything, so moving
    // the first one cannot hide the others from the search.
    std::vector<v2::Edge*> edges;
    for (v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        for (v2::Edge* e = p->first; e != nullptr; e = e->next)
            if (e->start == point || e->end == point) edges.push_back(e);
    return edges;
}

// ---- observer, life cycle -------------------------------------------------------------------

CToolSubselection::CObserverSelect::CObserverSelect(CToolSubselection& owner)
    : CNamedObserver(std::string(kSubjectSelect)), owner_(owner)
{
}

// Drops the links at once rather than checking them, because the notification does not say what
// became of the drawing.
void CToolSubselection::CObserverSelect::Update(NotifyArg) { owner_.OnSelectionChanged(); }

CToolSubselection::CToolSubselection() : observer_(*this) {}
CToolSubselection::~CToolSubselection() = default;

void CToolSubselection::OnSelectionChanged() { Forget(); }

// The three go together because press_ points into the drawing or the guide. The stamp can stay:
// it is compared only while one of the links is set. Highlights are left alone, so callers that
// want them gone also call ClearHighlight.
void CToolSubselection::Forget()
{
    shape_ = nullptr;
    guide_ = nullptr;
    press_ = Press{};
}

void CToolSubselection::ClearHighlight()
{
    TShapeEditor* ed = ToolEditor();
    ed->SetHighlightGuide(nullptr);
    if (ed->GetHighlight() != nullptr) ed->SetHighlight(nullptr);
}

// Index and count alone do not identify a state of the history. If an undone command is replaced
// by a new one, both numbers can come out as before, so the address of the current command is
// compared as well.
CToolSubselection::HistoryStamp CToolSubselection::Stamp()
{
    TCommands& commands = ToolEditor()->GetCommands();
    HistoryStamp s;
    s.current = commands.GetCurrent();
    s.count = commands.GetCount();
    // An index of -1 or one past the end leaves the command null, which still compares equal to
    // another stamp taken in that state.
    if (s.current >= 0 && static_cast<size_t>(s.current) < s.count) s.command = commands.GetCommand(static_cast<size_t>(s.current));
    return s;
}

// The stamp is compared before the frame is searched, so the search runs only when the history has
// not moved.
bool CToolSubselection::ShapeIsLive() { return shape_ != nullptr && stamp_ == Stamp() && FindDrawing(shape_) != nullptr; }

kepShape* CToolSubselection::GetEditedShape()
{
    // Forget also resets press_ and guide_. Code that needs the press after this call has to copy
    // it first, as EndDrag does.
    if (shape_ != nullptr && !ShapeIsLive()) Forget();
    return shape_;
}

const BezierRing* CToolSubselection::GetGuidePath()
{
    // A guide that passes may still have no nodes, so callers test IsEmpty before walking it.
    if (guide_ != nullptr && (stamp_ != Stamp() || !IsLayerGuide(guide_))) Forget();
    return guide_;
}

bool CToolSubselection::ShapeMatrix(kepMatrix& out)
{
    // The character is looked up on each call because the matrix belongs to it and not to the
    // shape. Without a character there is no place on the canvas, and out is left untouched.
    const kepCharacter* c = FindDrawing(shape_);
    if (c == nullptr) return false;
    out = shape_->transform.Concat(c->matrix);
    return true;
}

bool CToolSubselection::ToShape(const POINT& pixel, POINT& local)
{
    kepMatrix m, inverse;
    // A drawing squeezed to zero width or height has no inverse, so no pixel can be mapped back
    // into it. In that case local is not written and the caller gives up the edit or the preview.
    if (!ShapeMatrix(m) || !m.Invert(inverse)) return false;
    // Pixels become twips at 20 to the pixel, then logical units, then the shape's own units. In a
    // drawing scaled by 2, a logical distance of 200 is 100 here.
    local = ToolEditor()->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
    inverse.TransformPoint(local);
    return true;
}

bool CToolSubselection::PressIsLive()
{
    if (GetEditedShape() == nullptr) return false;
    // The drawing can outlive one of its edges, so modes that use press_.edge check it separately.
    // Moving the whole drawing needs no edge.
    if (press_.mode == kSubMovePoint || press_.mode == kSubBendEdge)
        return press_.edge != nullptr && HasEdge(*shape_, press_.edge);
    return true;
}

// ---- the press ------------------------------------------------------------------------------

int32_t CToolSubselection::Classify(const POINT& pixel, bool commit, Press& press)
{
    // The order of the tests is the rule: the picked guide, or failing that a guide under the
    // pointer, then the picked drawing, then the other drawings of the frame. The first hit wins.
    // The mode is returned, and press receives only the details that go with it.
    TShapeEditor* ed = ToolEditor();
    const double zoomPercent = std::max(1, ed->GetZoomPercent());
    // Keeps the reach constant on the screen: 60 logical units at 100 percent, 30 at 200 percent
    // and 120 at 50 percent, which is three pixels each time. The lower bound of 1 on the zoom
    // prevents a division by zero.
    const double r = 60.0 * 100.0 / zoomPercent;
    const POINT logical = ed->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
    const kepMatrix view = ed->GetLogicalToScreenMatrix();

    const BezierRing* guide = GetGuidePath();
    // Other guides are tested only while no guide with nodes is picked, so a picked guide is not
    // swapped for another one lying close to it.
    if (guide == nullptr || guide->IsEmpty()) {
        if (const BezierRing* hit = ed->HitTestGuide(logical)) {
            if (commit) {
                // Picking a guide drops the drawing, and picking a drawing below drops the guide,
                // so at most one of the two links is set.
                shape_ = nullptr;
                guide_ = hit;
                stamp_ = Stamp();
                ed->SetHighlightGuide(hit);
            }
            return kSubDragGuide;
        }
    } else {
        // Nodes are tried before segments because a node lies on the path: the segment test would
        // succeed there too and the node could not be grabbed.
        BezierRing::Node* node = guide->FindNode(logical.x, logical.y, static_cast<int32_t>(r));
        if (node != guide->Sentinel()) {
            press.guideNode = node;
            press.guideNodePoint = POINT{node->x, node->y};
            return kSubDragGuideNode;
        }
        BezierRing::Node* segment = nullptr;
        POINT nearest{};
        if (guide->NearestPoint(logical, segment, nearest) < r) return kSubDragGuide;
    }

    if (kepShape* shape = GetEditedShape()) {
        const kepCharacter* c = FindDrawing(shape);
        const kepMatrix charView = c->matrix.Concat(view);
        v2::EdgePointHit near;
        // Points come before edges and edges before the body, since each lies on or within the
        // next and would otherwise be hidden by it.
        if (shape->FindPointNear(THitPoint(pixel, shape->transform.Concat(charView)), near) && near.edge != nullptr) {
            press.edge = near.edge;
            press.pointKind = near.kind;
            return kSubMovePoint;
        }
        POINT local{};
        if (v2::Edge* e = shape->HitTestStroke(THitPoint(pixel, charView)); e != nullptr && ToShape(pixel, local)) {
            double t = 0;
            // If BendParameter finds no usable position on the edge, the press falls through to
            // the body test and can still move the drawing.
            if (BendParameter(*e, local, t)) {
                press.edge = e;
                press.t = t;
                return kSubBendEdge;
            }
        }
        if (shape->HitTest(THitPoint(pixel, charView))) return kSubMoveShape;
    }

    kepCharacterList& frame = ed->GetFrameCharacters();
    // Runs from the last character to the first, so the later one wins where two overlap. With
    // three characters the order is 2, 1, 0, and the test before the decrement keeps the unsigned
    // index from wrapping. Anchor and control points are not tested here: a drawing has to be
    // picked before its points can be grabbed.
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsEditable(c) || !IsDrawing(c)) continue;
        const kepMatrix charView = c.matrix.Concat(view);
        int32_t mode = kSubNone;
        if (v2::Edge* e = c.shape->HitTestStroke(THitPoint(pixel, charView))) {
            kepMatrix inverse;
            // ToShape cannot be used here because it works on shape_, which is not yet this
            // drawing, so the same inverse is built from this character.
            POINT local = logical;
            if (c.shape->transform.Concat(c.matrix).Invert(inverse)) {
                inverse.TransformPoint(local);
                double t = 0;
                if (BendParameter(*e, local, t)) {
                    press.edge = e;
                    press.t = t;
                    mode = kSubBendEdge;
                }
            }
        }
        if (mode == kSubNone && c.shape->HitTest(THitPoint(pixel, charView))) mode = kSubMoveShape;
        if (mode == kSubNone) continue;
        if (commit) {
            guide_ = nullptr;
            shape_ = c.shape;
            stamp_ = Stamp();
            ClearHighlight();
        }
        return mode;
    }
    // A press that hits nothing drops the picked drawing or guide, and the next paint shows no
    // points.
    if (commit) {
        Forget();
        ClearHighlight();
    }
    return kSubNone;
}

int32_t CToolSubselection::CanStartDrag(const POINT& press)
{
    // Cleared before Classify and filled from a local after it, because Classify may call Forget,
    // which would wipe details written directly into press_. Returning kSubNone makes
    // OnLButtonDown skip the drag loop.
    press_ = Press{};
    moveBegun_ = false;
    Press p;
    const int32_t mode = Classify(press, true, p);
    p.mode = mode;
    press_ = p;
    ToolEditor()->UpdateView();
    return mode;
}

int32_t CToolSubselection::HitTestMode(const POINT& pixel)
{
    // Classify without committing changes nothing but may forget stale links, which is sound.
    Press p;
    return Classify(pixel, false, p);
}

POINT CToolSubselection::AdjustPoint(uintptr_t, const POINT& in)
{
    // Only a move of the whole drawing is corrected here; in the other modes the pointer itself is
    // what the base class snaps.
    if (!IsInDragLoop() || dragMode_ != kSubMoveShape || GetEditedShape() == nullptr) return in;
    // The first call of a drag is its begin, where the start point is being set from it.
    if (!moveBegun_) {
        moveBegun_ = true;
        return in;
    }
    kepMatrix m;
    if (!ShapeMatrix(m)) return in;
    RECT b{};
    shape_->GetBounds(b, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
    // Added in 64 bits, since two large coordinates could overflow before the halving.
    POINT centre{Clamp32((int64_t{b.left} + b.right) / 2), Clamp32((int64_t{b.top} + b.bottom) / 2)};
    m.TransformPoint(centre);
    TShapeEditor* ed = ToolEditor();
    const POINT screen = ed->LogicalToScreen(centre);
    // Where the drawing's centre would be, in pixels, if the drag ended at this pointer position.
    // The centre is what gets snapped, and its correction is handed back to the pointer. With
    // start 100, pointer 110 and centre 200, ref is 210; if it snaps to 216, the result is 116,
    // which puts the centre on 216.
    const POINT ref{in.x - start_.x + screen.x / 20, in.y - start_.y + screen.y / 20};
    const POINT snapped = ed->SnapPoint(ref, 0);
    return POINT{in.x + (snapped.x - ref.x), in.y + (snapped.y - ref.y)};
}

// ---- feedback -------------------------------------------------------------------------------

void CToolSubselection::DrawFeedback(IOverlayPainter& painter)
{
    // Draws only from the current state of the document plus the drag offset and changes neither,
    // so it can run again for each repaint.
    TShapeEditor* ed = ToolEditor();
    const int32_t dxPx = current_.x - start_.x, dyPx = current_.y - start_.y;
    const kepMatrix toPixels = ed->GetLogicalToPixelMatrix();
    CTransformDC dc(painter);
    painter.SetRasterOp(TRasterOp::NotXorPen);
    painter.SetBrush(nullptr);
    if (dragMode_ == kSubDragGuide || dragMode_ == kSubDragGuideNode) {
        const BezierRing* guide = GetGuidePath();
        if (guide == nullptr || guide->IsEmpty()) return;
        const POINT a = ed->ScreenToLogical(POINT{start_.x * 20, start_.y * 20});
        const POINT b = ed->ScreenToLogical(POINT{current_.x * 20, current_.y * 20});
        // Both ends of the drag are converted and then subtracted, so the scroll position cancels
        // out and only the zoomed distance remains.
        const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
        dc.SetMatrix(toPixels);
        painter.SetPen(ed->GetPen(dragMode_ == kSubDragGuide ? kPenRulerGuides : kPenSelection));
        BezierRing::Node* first = guide->First();
        BezierRing::Node* n = first;
        bool startPoint = true;
        // The body runs before the test, which relies on the IsEmpty check above. The walk stops
        // on returning to the first node or on reaching the sentinel, which is not a node to draw.
        do {
            const bool moved = dragMode_ == kSubDragGuide || n == press_.guideNode;
            const POINT p = moved ? Offset(POINT{n->x, n->y}, dx, dy) : POINT{n->x, n->y};
            if (startPoint) dc.MoveTo(p.x, p.y);
            else dc.LineTo(p.x, p.y);
            startPoint = false;
            n = guide->NextOf(n);
        } while (n != first && n != guide->Sentinel());
        painter.SetRasterOp(TRasterOp::Copy);
        return;
    }
    // Must come before press_.edge is read below, because the paths may have changed since the
    // press.
    if (!PressIsLive()) return;
    kepMatrix m;
    if (!ShapeMatrix(m)) return;
    const kepMatrix shapePixels = m.Concat(toPixels);
    POINT a{}, b{};
    if (!ToShape(start_, a) || !ToShape(current_, b)) return;
    // The offset is in the shape's own units, because it is added to raw edge coordinates that
    // shapePixels later transforms. A pixel offset would be scaled and rotated a second time.
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    dc.SetMatrix(shapePixels);
    if (dragMode_ == kSubMovePoint) {
        const v2::Edge& e = *press_.edge;
        if (press_.pointKind == 1) {
            const POINT c = Offset(e.control, dx, dy);
            painter.SetPen(ed->GetPen(kPenRulerGuides));
            dc.MoveTo(e.start.x, e.start.y);
            dc.LineTo(c.x, c.y);
            dc.LineTo(e.end.x, e.end.y);
            painter.SetPen(ed->GetPen(kPenMarks));
            dc.DrawHandle(c, 1, kHandleSize);
            painter.SetPen(ed->GetPen(kPenSelection));
            dc.MoveTo(e.start.x, e.start.y);
            dc.QuadToPoints(c, e.end);
        } else {
            const POINT old = PointOf(e, press_.pointKind);
            const POINT moved = Offset(old, dx, dy);
            painter.SetPen(ed->GetPen(kPenSelection));
            // The edges still hold their old points, so the new position replaces the matching end
            // only in the drawn copy. EndDrag chooses the end by the same test, so preview and
            // result agree.
            for (v2::Edge* edge : CollectEdgesAtPoint(*shape_, old)) {
                const POINT s = edge->start == old ? moved : edge->start;
                const POINT t = edge->start == old ? edge->end : moved;
                dc.MoveTo(s.x, s.y);
                if (edge->straight) dc.LineTo(t.x, t.y);
                else dc.QuadToPoints(edge->control, t);
            }
        }
    } else if (dragMode_ == kSubBendEdge) {
        const v2::Edge& e = *press_.edge;
        painter.SetPen(ed->GetPen(kPenSelection));
        dc.MoveTo(e.start.x, e.start.y);
        // The curve is made to pass through the pointer at the parameter where it was grabbed. For
        // example, a quadratic from (0,0) to (100,0) that passes (50,30) at t = 0.5 has its
        // control point at (50,60).
        dc.QuadToPoints(QuadControlThrough(e.start, e.end, press_.t, b), e.end);
    } else if (dragMode_ == kSubMoveShape) {
        painter.SetPen(ed->GetPen(kPenRulerGuides));
        // The shift is added after the conversion to pixels, so dxPx and dyPx are not scaled by
        // the zoom or turned by the drawing's matrix. The handle drawn below marks the centre that
        // AdjustPoint snaps.
        dc.SetMatrix(shapePixels.Concat(kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, dxPx, dyPx)));
        dc.DrawPaths(*shape_);
        RECT r{};
        shape_->GetBounds(r, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
        dc.DrawHandle(POINT{Clamp32((int64_t{r.left} + r.right) / 2), Clamp32((int64_t{r.top} + r.bottom) / 2)}, 2, kHandleSize);
    }
    painter.SetRasterOp(TRasterOp::Copy);
}

// ---- the end of a drag ----------------------------------------------------------------------

void CToolSubselection::EndDrag(bool cancelled)
{
    // The drag handlers call AdjustPoint before EndDrag, so the last point is still adjusted with
    // the flag as it was during the drag.
    SetInDragLoop(false);
    TShapeEditor* ed = ToolEditor();
    // Copied before the reset because the checks below can call Forget, which clears press_. A
    // cancelled drag ends here with the document unchanged and the drawing still picked.
    const Press press = press_;
    press_ = Press{};
    if (cancelled) return;
    // Guide drags leave here: they have a preview but no command.
    if (press.mode < kSubMovePoint || press.mode > kSubMoveShape) {
        ed->UpdateView();
        return;
    }
    // PressIsLive reads the member, so the copy is put back for the length of that one call.
    press_ = press;
    const bool live = PressIsLive();
    press_ = Press{};
    if (!live) {
        ed->UpdateView();
        return;
    }
    // Kept in a local because a Select notification during the command would call Forget and null
    // shape_. It is put back at the end.
    kepShape* shape = shape_;
    POINT a{}, b{};
    if (!ToShape(start_, a) || !ToShape(current_, b)) {
        ed->UpdateView();
        return;
    }
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    v2::Edge* edge = press.edge;
    // Called last in each callback, inside the same command, so the rebuilt geometry belongs to
    // the same undo step. The callbacks are finished with their edges by then, as the rebuild may
    // replace them.
    const auto rebuild = [shape] {
        shape->MarkDirty();
        shape->Planarize();
        shape->Normalize();
    };
    if (press.mode == kSubMovePoint && (dx != 0 || dy != 0)) {
        if (press.pointKind == 1) {
            ed->DoCommand(ChangeWithMemo(kMoveControlPointNameId, shape, [&] {
                edge->control = Offset(edge->control, dx, dy);
                // An edge marked straight is drawn as a line and its control point is ignored, so
                // the mark has to go for the new control point to show.
                edge->straight = false;
                rebuild();
            }));
        } else {
            // Both positions are taken by value before the change, because the loop overwrites the
            // very edge that old was read from.
            const POINT old = PointOf(*edge, press.pointKind);
            const POINT moved = Offset(old, dx, dy);
            ed->DoCommand(ChangeWithMemo(kMoveAnchorPointNameId, shape, [&] {
                for (v2::Edge* e : CollectEdgesAtPoint(*shape, old)) {
                    if (e->start == old) e->start = moved;
                    else e->end = moved;
                }
                rebuild();
            }));
        }
    } else if (press.mode == kSubBendEdge) {
        const POINT control = QuadControlThrough(edge->start, edge->end, press.t, b);
        ed->DoCommand(ChangeWithMemo(kRelineEdgeNameId, shape, [&] {
            edge->control = control;
            edge->straight = false;
            rebuild();
        }));
    } else if (press.mode == kSubMoveShape) {
        const POINT la = ed->ScreenToLogical(POINT{start_.x * 20, start_.y * 20});
        const POINT lb = ed->ScreenToLogical(POINT{current_.x * 20, current_.y * 20});
        // Measured in logical units, without the inverse that dx and dy went through. A distance
        // of zero adds no command, so a plain click on a drawing leaves the history alone.
        const int64_t ldx = int64_t{lb.x} - la.x, ldy = int64_t{lb.y} - la.y;
        if (ldx != 0 || ldy != 0) ed->DoCommand(std::make_unique<CCmdMoveShape>(shape, Clamp32(ldx), Clamp32(ldy)));
    }
    // The drawing stays picked across the tool's own edit.
    shape_ = shape;
    guide_ = nullptr;
    // Must follow DoCommand. A stamp from before it would differ from the new history, and the
    // next GetEditedShape would drop the drawing after each edit.
    stamp_ = Stamp();
    ed->UpdateView();
}

// ---- the tool's own events ------------------------------------------------------------------

namespace {
constexpr EventMapEntry kSubselectionEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &CToolSubselection::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolSubselection::OnActivate),
    EVENT_ENTRY(CM_PAINT, &CToolSubselection::OnPaint),
    REGISTERED_ENTRY(&DragRectMessage, &CToolSubselection::OnDragRect),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolSubselection::OnCapabilityQuery),
};
}  // namespace

// The base map is the parent, so button and drag messages that the table does not list reach the
// handlers of CToolDragDrop.
const EventMap CToolSubselection::s_eventMap{&CToolDragDrop::s_eventMap, kSubselectionEntries};

int32_t CToolSubselection::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    if (hitCode != HT_CLIENT) return 0;
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr) return 0;
    // During a drag the mode is fixed, so the cursor does not change as the pointer crosses other
    // drawings. Otherwise it comes from the same tests a press would run.
    const int32_t mode = dragging_ ? dragMode_ : HitTestMode(w->GetCursorPos());
    int32_t id = kCursorIdle;
    if (mode == kSubMovePoint || mode == kSubDragGuideNode) id = kCursorPoint;
    else if (mode == kSubBendEdge) id = kCursorReline;
    else if (mode == kSubMoveShape || mode == kSubDragGuide) id = kCursorMove;
    w->SetCursorId(id);
    return 1;
}

int32_t CToolSubselection::OnActivate(uintptr_t active)
{
    // Links are dropped on both entering and leaving, so the tool starts with nothing picked.
    Forget();
    TShapeEditor* ed = ToolEditor();
    if (active == 1) {
        ed->UnselectAll();
        ed->UpdateView();
    } else {
        ClearHighlight();
    }
    return 0;
}

int32_t CToolSubselection::OnPaint(IOverlayPainter* painter)
{
    // While dragging, DrawFeedback shows the points at their new place; drawing them here as well
    // would show the old ones too.
    if (dragging_ || painter == nullptr) return 0;
    TShapeEditor* ed = ToolEditor();
    CTransformDC dc(*painter);
    painter->SetRasterOp(TRasterOp::Copy);
    if (const BezierRing* guide = GetGuidePath()) {
        if (guide->IsEmpty()) return 0;
        dc.SetMatrix(ed->GetLogicalToPixelMatrix());
        BezierRing::Node* first = guide->First();
        BezierRing::Node* n = first;
        do {
            BezierRing::Node* next = guide->NextOf(n);
            // These nodes are drawn like the control point of an edge, with lines to both
            // neighbours and the same handle form; the others get the anchor form.
            if (n->kind == 4) {
                painter->SetPen(ed->GetPen(kPenRulerGuides));
                BezierRing::Node* prev = guide->PrevOf(n);
                dc.MoveTo(prev->x, prev->y);
                dc.LineTo(n->x, n->y);
                dc.LineTo(next->x, next->y);
                painter->SetPen(ed->GetPen(kPenMarks));
                painter->SetBrush(ed->GetBrush(1));
                dc.DrawHandle(POINT{n->x, n->y}, 1, kHandleSize);
            } else {
                painter->SetPen(ed->GetPen(kPenMarks));
                painter->SetBrush(ed->GetBrush(1));
                dc.DrawHandle(POINT{n->x, n->y}, 0, kHandleSize);
            }
            n = next;
        } while (n != first && n != guide->Sentinel());
        return 0;
    }
    kepShape* shape = GetEditedShape();
    kepMatrix m;
    if (shape == nullptr || !ShapeMatrix(m)) return 0;
    dc.SetMatrix(m.Concat(ed->GetLogicalToPixelMatrix()));
    painter->SetBrush(ed->GetBrush(0));
    for (const v2::Path* p = shape->firstPath; p != nullptr; p = p->next) {
        for (const v2::Edge* e = p->first; e != nullptr; e = e->next) {
            if (!e->straight) {
                painter->SetPen(ed->GetPen(kPenRulerGuides));
                dc.MoveTo(e->start.x, e->start.y);
                dc.LineTo(e->control.x, e->control.y);
                dc.LineTo(e->end.x, e->end.y);
            }
            painter->SetPen(ed->GetPen(kPenMarks));
            // An anchor shared by two edges gets its handle twice. With the Copy raster op the
            // second drawing leaves it as it was, where an inverting one would erase it.
            dc.DrawHandle(e->start, 0, kHandleSize);
            if (!e->straight) dc.DrawHandle(e->control, 1, kHandleSize);
            dc.DrawHandle(e->end, 0, kHandleSize);
        }
    }
    return 0;
}

int32_t CToolSubselection::OnDragRect(uintptr_t, intptr_t lParam)
{
    if (lParam == 0) return 1;
    // OnDragMove sends the rectangle between start and pointer. For a moved drawing it is replaced
    // by the drawing's own pixel bounds, strokes included, shifted by the drag: a left side at 40
    // dragged from 100 to 115 becomes 55. Other modes leave it as sent.
    if (dragging_ && dragMode_ == kSubMoveShape && GetEditedShape() != nullptr) {
        const kepCharacter* c = FindDrawing(shape_);
        TShapeEditor* ed = ToolEditor();
        RECT b{};
        shape_->GetBounds(b, kepTransformSpec{BoundsMode::ExactWithStrokes, c->matrix});
        const RECT px = TwipsRectToPixels(ed->LogicalToScreen(b));
        const int32_t dx = current_.x - start_.x, dy = current_.y - start_.y;
        *reinterpret_cast<RECT*>(lParam) = RECT{px.left + dx, px.top + dy, px.right + dx, px.bottom + dy};
    }
    return 1;
}

int32_t CToolSubselection::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // Answering with no flags keeps CToolDispatch from clearing the selection on a press, so this
    // tool's own press handling decides what stays picked.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) = 0;
    return 1;
}
