/*
 * Lets the user reshape a gradient or bitmap fill by dragging handles drawn over it.
 * CToolGradientTransform finds the fill or stroke under a press, chooses one of four sub-tools by
 * fill type and gives it the target; later messages go to that sub-tool first. A sub-tool derives
 * its handles from the fill's current matrix, runs a drag loop when one is pressed, and writes the
 * new matrix through CommitMatrix only when the drag ends. Selection and document changes drop the
 * target, except those raised while g_committing is set by that commit.
 */
#include "canvas/filltransform.h"

#include <algorithm>
#include <climits>

#include "editor/editorlock.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "geometry/regions.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/image.h"
#include "timeline/charkey.h"

namespace {

constexpr std::uint32_t kTransformFillName = 171;
// Shared by all instances of the tool; CObserverDrop reads it through IsCommittingFillTransform to
// tell the tool's own change from others.
bool g_committing = false;

// Marks the tool's own commit for one scope.
class CommitScope {
public:
    CommitScope() : previous_(g_committing) { g_committing = true; }
    // Puts back the earlier value instead of false, so an inner scope that ends does not clear the
    // mark of an outer one.
    ~CommitScope() { g_committing = previous_; }
    CommitScope(const CommitScope&) = delete;
    CommitScope& operator=(const CommitScope&) = delete;

private:
    bool previous_;
};

// Bounds the end points and control points of the outer edges. A control point may lie off its
// curve, so the box can be larger than the region: a curve from (0,0) to (100,0) with control
// (50,80) gives a bottom of 80, though the curve itself only reaches 40.
RECT RegionBounds(const v2::Region& region)
{
    // Starts inside out, so that the first point added sets all four sides.
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const auto add = [&](const POINT& p) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    };
    for (const v2::Edge* e : region.outer) {
        add(e->start);
        add(e->end);
        if (!e->straight) add(e->control);
    }
    // Without outer edges the sides are still inside out; an empty rectangle is returned in their
    // place.
    if (r.left > r.right) return RECT{};
    return r;
}

// Covers p - 3 up to p + 4, which matches the hit test of the gradient handles: it accepts offsets
// from -3 to 3.
void DrawSquare(IOverlayPainter& painter, const POINT& p)
{
    const POINT square[4] = {{p.x - 3, p.y - 3}, {p.x + 4, p.y - 3}, {p.x + 4, p.y + 4}, {p.x - 3, p.y + 4}};
    painter.Polygon(square, 4);
}

void DrawCircle(IOverlayPainter& painter, const POINT& p) { painter.Ellipse(RECT{p.x - 3, p.y - 3, p.x + 4, p.y + 4}); }

}  // namespace

bool IsCommittingFillTransform() { return g_committing; }

// ---- the base of the sub-tools ------------------------------------------------------------------

namespace {
const EventMapEntry kBaseEntries[] = {
    EVENT_ENTRY(CM_ACTIVATE, &CToolGradientTransformBase::OnActivate),
};
}  // namespace

const EventMap CToolGradientTransformBase::s_eventMap{&CTool::s_eventMap, kBaseEntries};

// Zero means the press was not used, and the tool then searches the frame for a fill at that
// point.
int32_t CToolGradientTransformBase::PressAt(int32_t, int32_t) { return 0; }

// Ignores the argument, so activation and deactivation both forget the target.
// CToolGradientTransform::Deactivate relies on this when it sends CM_ACTIVATE with 0.
int32_t CToolGradientTransformBase::OnActivate(uintptr_t)
{
    DropTarget();
    return 0;
}

// The editor's screen units are 20 to a pixel, so pixel (10,5) enters the view conversion as
// (200,100).
POINT CToolGradientTransformBase::ToLogical(const POINT& pixel) const
{
    return ToolEditor()->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
}

// The division truncates towards zero: 39 gives pixel 1, and everything from -19 to 19 gives pixel
// 0.
POINT CToolGradientTransformBase::ToPixel(const POINT& logical) const
{
    const POINT s = ToolEditor()->LogicalToScreen(logical);
    return POINT{s.x / 20, s.y / 20};
}

// Looks the fill up anew on each call and keeps no pointer to it. If the shape has left the frame,
// the style is gone or its type no longer suits this sub-tool, the target is dropped, so a plain
// query can change target_. Callers must handle null.
kepFillStyle* CToolGradientTransformBase::TargetFill()
{
    if (target_.shape == nullptr || target_.styleIndex < 1) return nullptr;
    // The shape must still be a drawing of the frame shown.
    kepCharacterList& frame = ToolEditor()->GetFrameCharacters();
    // The stored shape pointer is only compared here and is followed only after a match, so a
    // shape no longer in the frame is not read.
    bool present = false;
    for (size_t i = 0; i < frame.size() && !present; ++i)
        present = frame[i]->kind == kepCharacter::kShape && frame[i]->shape == target_.shape;
    kepFillStyle* fill = nullptr;
    if (present) {
        if (target_.isFill) {
            fill = target_.shape->GetFillStyle(target_.styleIndex);
        } else if (kepLineStyle* line = target_.shape->GetLineStyle(target_.styleIndex)) {
            fill = line->fill.get();
        }
    }
    if (fill == nullptr || !AcceptsType(fill->type)) {
        DropTarget();
        return nullptr;
    }
    return fill;
}

// Stores m in the bitmap or the gradient matrix of the target's fill and passes the resulting memo
// to DoCommand. Returns false without a change if the target has gone.
bool CToolGradientTransformBase::CommitMatrix(const kepMatrix& m, bool bitmap)
{
    if (TargetFill() == nullptr) return false;
    TShapeEditor* ed = ToolEditor();
    // Must stay alive until DoCommand has returned; otherwise a change notification raised there
    // would drop the target and the handles would vanish after each drag.
    CommitScope scope;
    auto memo = ChangeWithMemo(kTransformFillName, target_.shape, [&] {
        // Relies on the null test at the top of the method: nothing between the two lookups may
        // drop the target.
        kepFillStyle* fill = TargetFill();
        (bitmap ? fill->bitmapMatrix : fill->gradientMatrix) = m;
    });
    return ed->DoCommand(std::move(memo));
}

// ---- gradient sub-tools ---------------------------------------------------------------------------

namespace {
const EventMapEntry kLinearEntries[] = {
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolLinearGradientTransform::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolLinearGradientTransform::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolLinearGradientTransform::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolLinearGradientTransform::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolLinearGradientTransform::OnSetCursor),
    EVENT_ENTRY(CM_PAINT, &CToolLinearGradientTransform::OnPaint),
};
const EventMapEntry kRadialEntries[] = {
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolRadialGradientTransform::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolRadialGradientTransform::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolRadialGradientTransform::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolRadialGradientTransform::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolRadialGradientTransform::OnSetCursor),
    EVENT_ENTRY(CM_PAINT, &CToolRadialGradientTransform::OnPaint),
};
}  // namespace

const EventMap CToolLinearGradientTransform::s_eventMap{&CToolGradientTransformBase::s_eventMap, kLinearEntries};
const EventMap CToolRadialGradientTransform::s_eventMap{&CToolGradientTransformBase::s_eventMap, kRadialEntries};

bool CToolGradientHandles::AcceptsType(uint32_t type) const
{
    return type == (linear_ ? kepFillLinearGradient : kepFillRadialGradient);
}

// The target has to be stored first, because ComputeHandles reads it through TargetFill.
void CToolGradientHandles::SetTarget(const FillTransformTarget& target)
{
    CToolGradientTransformBase::SetTarget(target);
    ComputeHandles();
}

// Runs before each press, cursor query and paint, so the handles follow a matrix that changed in
// between. During a drag the fill is still unchanged, so this yields the starting handles, to
// which MatrixForDrag is then applied.
bool CToolGradientHandles::ComputeHandles()
{
    hasHandles_ = false;
    const kepFillStyle* fill = TargetFill();
    if (fill == nullptr) return false;
    if (linear_) {
        const auto h = ComputeLinearGradientHandles(fill->gradientMatrix, target_.bounds);
        if (h) linear_handles_ = *h;
        hasHandles_ = h.has_value();
    } else {
        const auto h = ComputeRadialGradientHandles(fill->gradientMatrix);
        if (h) radial_ = *h;
        hasHandles_ = h.has_value();
    }
    return hasHandles_;
}

// Returns the kind of the first handle within reach, or 0, and sets handlePixel only on a hit.
// Where handles overlap, the order of the candidates decides: a, the centre, then b for a linear
// gradient; the four turn handles before the centre for a radial one.
int32_t CToolGradientHandles::HitTestHandle(const POINT& pixel, POINT& handlePixel)
{
    if (!hasHandles_) return 0;
    struct Candidate {
        POINT logical;
        int32_t kind;
    };
    // Five places suffice for the larger case, the radial one with four turn handles and a centre;
    // a linear gradient fills three.
    std::array<Candidate, 5> candidates{};
    size_t n = 0;
    if (linear_) {
        candidates[n++] = {linear_handles_.a, kGradientTurnKind};
        candidates[n++] = {linear_handles_.c, kGradientMoveKind};
        candidates[n++] = {linear_handles_.b, kGradientTurnKind};
    } else {
        for (int32_t i = 0; i < 4; ++i) candidates[n++] = {radial_.Handle(i), kGradientTurnKind};
        candidates[n++] = {radial_.centre, kGradientMoveKind};
    }
    for (size_t i = 0; i < n; ++i) {
        const POINT p = ToPixel(candidates[i].logical);
        // A handle at (100,50) takes x from 97 to 103 and y from 47 to 53. The 64-bit difference
        // cannot overflow for distant points.
        if (std::abs(int64_t{pixel.x} - p.x) < 4 && std::abs(int64_t{pixel.y} - p.y) < 4) {
            handlePixel = p;
            return candidates[i].kind;
        }
    }
    return 0;
}

int32_t CToolGradientHandles::PressAt(int32_t x, int32_t y)
{
    if (!ComputeHandles()) return 0;
    POINT handle{};
    const int32_t kind = HitTestHandle(POINT{x, y}, handle);
    if (kind == 0) return 0;
    kind_ = kind;
    // The drag is measured from the handle's own point, not from the pressed pixel. Pressing at
    // (102,51) on a handle at (100,50) starts at (100,50), so the offset of the press counts as
    // movement once the pointer moves.
    press_ = ToLogical(handle);
    current_ = press_;
    shift_ = false;
    RunDragLoop(handle);
    return 1;
}

// Gives the change made by the drag, not the finished gradient matrix: OnPaint applies it to the
// handles and OnDragEnd appends it to the fill's matrix. The end points a and b matter to linear
// gradients only, so a radial one passes zero points.
kepMatrix CToolGradientHandles::MatrixForDrag() const
{
    const POINT a = linear_ ? linear_handles_.a : POINT{}, b = linear_ ? linear_handles_.b : POINT{};
    return GradientDragMatrix(linear_, kind_, press_, current_, a, b, Centre(), shift_);
}

// While moving, only a turn is held out of the dead zone around the centre. At the release a move
// is tested too, and a point rejected there leaves the result at the last point accepted during
// the drag.
void CToolGradientHandles::UpdateCurrent(const POINT& pixel, bool endOfDrag)
{
    const POINT p = ToLogical(pixel);
    // An end handle brought onto the centre would collapse the gradient: the last point stays.
    if ((kind_ == kGradientTurnKind || endOfDrag) && InFillDeadZone(p, Centre())) return;
    current_ = p;
}

int32_t CToolGradientHandles::OnDragBegin(uintptr_t keys, int32_t, int32_t)
{
    // A paint that arrives during UpdateView draws no handles, so the view is refreshed without
    // them before the drag feedback appears.
    overlayHidden_ = true;
    ToolEditor()->UpdateView();
    overlayHidden_ = false;
    dragging_ = true;
    shift_ = (keys & MK_SHIFT) != 0;
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

// Only the drag state changes here; the fill keeps its matrix until OnDragEnd.
int32_t CToolGradientHandles::OnDragMove(uintptr_t keys, int32_t x, int32_t y)
{
    shift_ = (keys & MK_SHIFT) != 0;
    UpdateCurrent(POINT{x, y}, false);
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolGradientHandles::OnDragEnd(uintptr_t keys, int32_t x, int32_t y)
{
    dragging_ = false;
    shift_ = (keys & MK_SHIFT) != 0;
    UpdateCurrent(POINT{x, y}, true);
    // The target may have been dropped while the drag ran; nothing is committed then.
    if (const kepFillStyle* fill = TargetFill()) {
        // The drag is expressed in logical coordinates, as the handles are, so it is appended
        // after the gradient's own matrix.
        const kepMatrix next = fill->gradientMatrix.Concat(MatrixForDrag());
        CommitMatrix(next, false);
    }
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

// There is no matrix to restore, since the moves never wrote to the fill; clearing dragging_
// brings the handles back to their old places.
int32_t CToolGradientHandles::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    dragging_ = false;
    ToolEditor()->UpdateView();
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

// Returns 0 when the pointer is outside the client area or on no handle, leaving the cursor unset.
int32_t CToolGradientHandles::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr || hitCode != HT_CLIENT || !ComputeHandles()) return 0;
    POINT handle{};
    const int32_t kind = HitTestHandle(w->GetCursorPos(), handle);
    if (kind == kGradientMoveKind) {
        w->SetCursorId(kCursorMove);
        return 1;
    }
    if (kind == kGradientTurnKind) {
        // The direction is taken between pixel positions, so the cursor matches the handle as it
        // appears in the current view.
        w->SetCursorId(ScaleCursorForDirection(handle, ToPixel(Centre())));
        return 1;
    }
    return 0;
}

int32_t CToolGradientHandles::OnPaint(IOverlayPainter* painter)
{
    if (painter == nullptr || overlayHidden_ || !ComputeHandles()) return 0;
    TShapeEditor* ed = ToolEditor();
    // While dragging, the handles as the drag would leave them.
    const kepMatrix m = dragging_ ? MatrixForDrag() : kepMatrix();
    const auto px = [&](POINT p) {
        m.TransformPoint(p);
        return ToPixel(p);
    };
    painter->SetPen(ed->GetPen(kPenMarks));
    painter->SetBrush(ed->GetBrush(1));
    if (linear_) {
        const POINT a = px(linear_handles_.a), b = px(linear_handles_.b), c = px(linear_handles_.c);
        painter->Line(a, b);
        if (!dragging_) {
            DrawSquare(*painter, a);
            DrawSquare(*painter, b);
            DrawCircle(*painter, c);
        }
    } else {
        // Points alternate between curve ends and control points, and neighbouring curves share an
        // end. Nine points give curves starting at 0, 2, 4 and 6. Adding to i avoids the wrap that
        // size() - 2 would have for a shorter list.
        for (size_t i = 0; i + 2 < radial_.outline.size(); i += 2)
            painter->QuadCurve(px(radial_.outline[i]), px(radial_.outline[i + 1]), px(radial_.outline[i + 2]));
        if (!dragging_) {
            for (int32_t i = 0; i < 4; ++i) DrawSquare(*painter, px(radial_.Handle(i)));
            DrawCircle(*painter, px(radial_.centre));
        }
    }
    return 1;
}

// ---- bitmap sub-tools -----------------------------------------------------------------------------

namespace {
const EventMapEntry kBitmapEntries[] = {
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolBitmapFillTransform::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolBitmapFillTransform::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolBitmapFillTransform::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolBitmapFillTransform::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolBitmapFillTransform::OnSetCursor),
    EVENT_ENTRY(CM_PAINT, &CToolBitmapFillTransform::OnPaint),
};
}  // namespace

const EventMap CToolBitmapFillTransform::s_eventMap{&CToolGradientTransformBase::s_eventMap, kBitmapEntries};
const EventMap CToolClippedBitmapTransform::s_eventMap{&CToolBitmapFillTransform::s_eventMap, {}};
const EventMap CToolTiledBitmapTransform::s_eventMap{&CToolBitmapFillTransform::s_eventMap, {}};

bool CToolBitmapFillTransform::AcceptsType(uint32_t type) const
{
    return type == kepFillClippedBitmap || type == kepFillTiledBitmap;
}

// Leaves w and h alone on failure. A true answer also proves that the target's fill exists, which
// lets RecomputeHandles use TargetFill() straight afterwards without a test.
bool CToolBitmapFillTransform::ImageSize(int32_t& w, int32_t& h)
{
    const kepFillStyle* fill = TargetFill();
    if (fill == nullptr || fill->image == nullptr) return false;
    w = fill->image->GetWidth();
    h = fill->image->GetHeight();
    return true;
}

// Keeps the matrix and size as the base for the next drag. Of the nine handles, 0 to 3 form the
// outline, 0 to 7 are drawn as squares and 8 as the circle. A matrix that cannot be inverted
// leaves hasHandles_ false, so the handles are neither hit nor drawn.
void CToolBitmapFillTransform::PlaceHandles(const kepMatrix& m, int32_t w, int32_t h)
{
    handleMatrix_ = m;
    w_ = w;
    h_ = h;
    handles_ = MakeBitmapHandles(m, w, h);
    kepMatrix inverse;
    hasHandles_ = m.Invert(inverse);
}

void CToolBitmapFillTransform::SetTarget(const FillTransformTarget& target)
{
    CToolGradientTransformBase::SetTarget(target);
    RecomputeHandles();
}

// Compares in pixels, so the handles are converted first and the scale of the view does not alter
// the units of the test.
BitmapHit CToolBitmapFillTransform::HitTest(const POINT& pixel) const
{
    if (!hasHandles_) return BitmapHit{};
    BitmapHandles px{};
    for (size_t i = 0; i < 9; ++i) px[i] = ToPixel(handles_[i]);
    return HitTestBitmapHandles(px, pixel);
}

int32_t CToolBitmapFillTransform::PressAt(int32_t x, int32_t y)
{
    if (!RecomputeHandles()) return 0;
    const BitmapHit hit = HitTest(POINT{x, y});
    if (hit.code == 0) return 0;
    code_ = hit.code;
    index_ = hit.index;
    // The drag is measured from the snapped point of the hit, while the loop itself starts at the
    // pixel pressed.
    press_ = ToLogical(hit.snapped);
    current_ = press_;
    RunDragLoop(POINT{x, y});
    return 1;
}

// With hit code 4 every point is tested against the dead zone around handle 8; with other codes
// only the release is. A rejected point leaves current_ as it was.
void CToolBitmapFillTransform::UpdateCurrent(const POINT& pixel, bool endOfDrag)
{
    const POINT p = ToLogical(pixel);
    if ((code_ == 4 || endOfDrag) && InFillDeadZone(p, handles_[8])) return;
    current_ = p;
}

int32_t CToolBitmapFillTransform::OnDragBegin(uintptr_t keys, int32_t, int32_t)
{
    overlayHidden_ = true;
    ToolEditor()->UpdateView();
    overlayHidden_ = false;
    keyFlags_ = keys;
    dragging_ = true;
    // Starts the feedback at the present outline, so a paint before the first move does not show
    // the end of an earlier drag.
    for (size_t i = 0; i < 4; ++i) feedback_[i] = handles_[i];
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolBitmapFillTransform::OnDragMove(uintptr_t keys, int32_t x, int32_t y)
{
    keyFlags_ = keys;
    UpdateCurrent(POINT{x, y}, false);
    // Each move is computed from the matrix and point at the press, not from the previous move, so
    // rounding errors do not add up.
    const kepMatrix m = BitmapDragMatrix(handleMatrix_, code_, index_, press_, current_, w_, h_, (keys & MK_SHIFT) != 0);
    const BitmapHandles moved = MakeBitmapHandles(m, w_, h_);
    for (size_t i = 0; i < 4; ++i) feedback_[i] = moved[i];
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolBitmapFillTransform::OnDragEnd(uintptr_t keys, int32_t x, int32_t y)
{
    dragging_ = false;
    keyFlags_ = keys;
    UpdateCurrent(POINT{x, y}, true);
    if (const kepFillStyle* fill = TargetFill()) {
        // The drag is applied to the fill's own matrix, not to handleMatrix_. The two can differ
        // for a tiled bitmap, whose handles are placed by the matrix from TiledHandleMatrix.
        const kepMatrix m =
            BitmapDragMatrix(fill->bitmapMatrix, code_, index_, press_, current_, w_, h_, (keys & MK_SHIFT) != 0);
        handleMatrix_ = m;
        CommitMatrix(m, true);
    }
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolBitmapFillTransform::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    dragging_ = false;
    ToolEditor()->UpdateView();
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

// A tiled bitmap whose handles are not placed yet ends in the first test, so it sets no cursor.
int32_t CToolBitmapFillTransform::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr || hitCode != HT_CLIENT || !RecomputeHandles()) return 0;
    const BitmapHit hit = HitTest(w->GetCursorPos());
    BitmapHandles px{};
    for (size_t i = 0; i < 9; ++i) px[i] = ToPixel(handles_[i]);
    const int32_t cursor = BitmapCursorForHit(px, hit);
    if (cursor == 0) return 0;
    w->SetCursorId(cursor);
    return 1;
}

int32_t CToolBitmapFillTransform::OnPaint(IOverlayPainter* painter)
{
    if (painter == nullptr || overlayHidden_ || !RecomputeHandles()) return 0;
    TShapeEditor* ed = ToolEditor();
    painter->SetPen(ed->GetPen(kPenMarks));
    painter->SetBrush(ed->GetBrush(1));
    // The feedback points already include the drag, so they are only converted to pixels. The null
    // brush leaves the picture inside the outline visible.
    if (dragging_) {
        const POINT outline[4] = {ToPixel(feedback_[0]), ToPixel(feedback_[1]), ToPixel(feedback_[2]),
                                  ToPixel(feedback_[3])};
        painter->SetBrush(nullptr);
        painter->Polygon(outline, 4);
        return 1;
    }
    BitmapHandles px{};
    for (size_t i = 0; i < 9; ++i) px[i] = ToPixel(handles_[i]);
    const POINT outline[4] = {px[0], px[1], px[2], px[3]};
    painter->SetBrush(nullptr);
    painter->Polygon(outline, 4);
    painter->SetBrush(ed->GetBrush(1));
    for (size_t i = 0; i < 8; ++i) DrawSquare(*painter, px[i]);
    painter->SetPen(ed->GetPen(kPenFeedbackBlack));
    painter->SetBrush(ed->GetBrush(2));
    DrawCircle(*painter, px[8]);
    return 1;
}

bool CToolClippedBitmapTransform::RecomputeHandles()
{
    // Cleared before the checks, so an early return cannot leave old handles active.
    hasHandles_ = false;
    int32_t w = 0, h = 0;
    if (!ImageSize(w, h)) return false;
    PlaceHandles(TargetFill()->bitmapMatrix, w, h);
    return hasHandles_;
}

// Skips the bitmap base's SetTarget, which would compute handles at once: those of a tiled bitmap
// depend on firstPress_, which PressAt supplies.
void CToolTiledBitmapTransform::SetTarget(const FillTransformTarget& target)
{
    CToolGradientTransformBase::SetTarget(target);
    placed_ = false;
    hasHandles_ = false;
}

bool CToolTiledBitmapTransform::RecomputeHandles()
{
    hasHandles_ = false;
    int32_t w = 0, h = 0;
    if (!placed_ || !ImageSize(w, h)) return false;
    const auto m = TiledHandleMatrix(TargetFill()->bitmapMatrix, w, h, firstPress_);
    if (!m) return false;
    PlaceHandles(*m, w, h);
    return hasHandles_;
}

// The first press on a picked fill places the handles by the point pressed. A later press that
// misses them but falls within the target's bounds, edges included, places them anew; one outside
// returns 0, so that the tool searches again.
int32_t CToolTiledBitmapTransform::PressAt(int32_t x, int32_t y)
{
    // Placed handles that were hit: the drag has run; the tool then looks at the press anew.
    if (placed_ && CToolBitmapFillTransform::PressAt(x, y) != 0) return 0;
    const POINT press = ToLogical(POINT{x, y});
    // A press away from the picked fill belongs to whatever lies there.
    if (placed_ && (press.x < target_.bounds.left || press.x > target_.bounds.right || press.y < target_.bounds.top ||
                    press.y > target_.bounds.bottom))
        return 0;
    if (TargetFill() == nullptr) return 0;
    firstPress_ = press;
    placed_ = true;
    // The result is not needed: the press counts as used even if no handles could be placed.
    RecomputeHandles();
    ToolEditor()->UpdateView();
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

// ---- the fill transform tool -----------------------------------------------------------------------

class CToolGradientTransform::CObserverDrop final : public CObserver {
public:
    explicit CObserverDrop(CToolGradientTransform& owner) : owner_(owner) {}
    void Update(NotifyArg) override
    {
        // What changed is not examined: outside the tool's own commit, a notification from either
        // subject drops the target.
        if (!IsCommittingFillTransform()) owner_.DropTarget();
    }

private:
    CToolGradientTransform& owner_;
};

namespace {
const EventMapEntry kGradientToolEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolGradientTransform::OnLButtonDown),
    EVENT_ENTRY(CM_ACTIVATE, &CToolGradientTransform::OnActivate),
};
}  // namespace

const EventMap CToolGradientTransform::s_eventMap{&CTool::s_eventMap, kGradientToolEntries};

CToolGradientTransform::CToolGradientTransform()
    : selectObserver_(std::make_unique<CObserverDrop>(*this)), modifyObserver_(std::make_unique<CObserverDrop>(*this))
{
    // The positions must agree with the numbers SubToolForType returns.
    subTools_[0] = std::make_unique<CToolLinearGradientTransform>();
    subTools_[1] = std::make_unique<CToolRadialGradientTransform>();
    subTools_[2] = std::make_unique<CToolClippedBitmapTransform>();
    subTools_[3] = std::make_unique<CToolTiledBitmapTransform>();
    if (CSubject* s = FindSubject(kSubjectSelect)) s->Attach(selectObserver_.get());
    if (CSubject* s = FindSubject(kSubjectModifyDocument)) s->Attach(modifyObserver_.get());
}

CToolGradientTransform::~CToolGradientTransform()
{
    // The subjects would otherwise still list observers that are destroyed along with this object.
    if (CSubject* s = FindSubject(kSubjectSelect)) s->Detach(selectObserver_.get());
    if (CSubject* s = FindSubject(kSubjectModifyDocument)) s->Detach(modifyObserver_.get());
}

// Accepts the -1 that SubToolForType gives for a fill without handles, such as a solid one, and
// answers null for it.
CToolGradientTransformBase* CToolGradientTransform::GetSubTool(int32_t index) const
{
    return index >= 0 && index < 4 ? subTools_[size_t(index)].get() : nullptr;
}

int32_t CToolGradientTransform::SubToolForType(uint32_t type)
{
    switch (type) {
    case kepFillLinearGradient: return 0;
    case kepFillRadialGradient: return 1;
    case kepFillClippedBitmap: return 2;
    case kepFillTiledBitmap: return 3;
    default: return -1;
    }
}

void CToolGradientTransform::DropTarget()
{
    if (CToolGradientTransformBase* sub = GetCurrent()) sub->DropTarget();
}

// Drag, cursor and paint messages reach the sub-tool this way, since the tool's own entries cover
// just the left press and activation. Whatever the sub-tool does not consume goes through the
// tool's own map.
DispatchResult CToolGradientTransform::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (CToolGradientTransformBase* sub = GetCurrent()) {
        const DispatchResult r = sub->Dispatch(message, wParam, lParam);
        if (r == DispatchResult::Consumed) return r;
    }
    return CMessageHandler::Dispatch(message, wParam, lParam);
}

void CToolGradientTransform::Deactivate()
{
    // Must come before current_ is reset, or the sub-tool could no longer be found and would keep
    // its target.
    if (CToolGradientTransformBase* sub = GetCurrent()) sub->Dispatch(CM_ACTIVATE, 0, 0);
    current_ = -1;
}

int32_t CToolGradientTransform::OnActivate(uintptr_t active)
{
    Deactivate();
    if (active != 0) ToolEditor()->UnselectAll();
    return 0;
}

// Offers the press to the current sub-tool first. If it is not used there, the old target is
// dropped and the frame is searched for a new one.
int32_t CToolGradientTransform::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    ed->LockRepaint(false);
    // The destructor turns repainting back on at both returns, including the early one after a
    // press the sub-tool used.
    struct Unlock {
        TShapeEditor* ed;
        ~Unlock() { ed->LockRepaint(true); }
    } unlock{ed};
    if (CToolGradientTransformBase* sub = GetCurrent(); sub != nullptr && sub->PressAt(x, y) != 0) return 1;
    Deactivate();

    const POINT pixel{x, y};
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    FillTransformTarget target;
    uint32_t type = kepFillSolid;
    bool found = false;
    // Walks from the last character to the first and stops at the first hit. With three characters
    // i is 2, 1, 0; an empty frame skips the body, because i is tested before it is decremented.
    for (size_t i = frame.size(); i-- > 0 && !found;) {
        kepCharacter& c = *frame[i];
        if (c.kind != kepCharacter::kShape || c.shape == nullptr || c.excluded) continue;
        const THitPoint hit(pixel, c.matrix.Concat(view));
        // Strokes are tried before regions, so where a line runs over a fill of the same shape the
        // line is picked.
        if (v2::Path* path = c.shape->HitTestStrokePath(hit)) {
            // Set even if the style proves unusable: the shape hit still hides those after it in
            // the search, and the press then picks nothing.
            found = true;
            if (kepLineStyle* line = c.shape->GetLineStyle(path->lineIndex)) {
                kepTransformSpec spec;
                // A stroke's target carries the bounds of the whole shape with its strokes,
                // whereas a region's carries just the box of its own outer edges. Linear handles
                // and the tiled press test both use these bounds.
                spec.mode = BoundsMode::ExactWithStrokes;
                RECT bounds{};
                c.shape->GetBounds(bounds, spec);
                target = FillTransformTarget{c.shape, false, path->lineIndex, bounds};
                type = line->fill != nullptr ? line->fill->type : kepFillSolid;
            }
            continue;
        }
        v2::Region region(c.shape);
        if (c.shape->FindRegionAt(hit, region)) {
            found = true;
            // Fill styles count from 1, so a region with index 0 has no fill to transform.
            if (const kepFillStyle* fill = c.shape->GetFillStyle(region.fill); fill != nullptr && region.fill >= 1) {
                target = FillTransformTarget{c.shape, true, region.fill, RegionBounds(region)};
                type = fill->type;
            }
        }
    }
    const int32_t index = target.shape != nullptr ? SubToolForType(type) : -1;
    if (index >= 0) {
        current_ = index;
        CToolGradientTransformBase* sub = GetCurrent();
        // The window and view matrix go in before the target, because SetTarget may compute
        // handles and PressAt may start a drag at once.
        sub->SetWindow(GetWindow());
        sub->SetViewMatrix(GetViewMatrix());
        sub->SetTarget(target);
        // Passes on the same press, so a handle already under the pointer can be dragged without a
        // second click, and a tiled fill gets its handles placed.
        sub->PressAt(x, y);
    }
    // Needed even when nothing was picked, to remove the handles of the previous target.
    ed->UpdateView();
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}
