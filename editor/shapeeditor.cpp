/*
 * Keeps the view of the editor (zoom, origins, scroll extent, client and stage sizes) and turns
 * changes to it into rendering and painting. Most view changes set the extents and origins, clamp
 * them with ClampScroll, pass the new matrix to the tools and then refresh the scroll bars.
 * Drawing has two stages: RedrawRect renders a logical area into the back buffer through one hook,
 * and UpdateView paints the window through another. Each stage has its own lock counter and its
 * own deferred rectangle, settled when the last lock goes. Scrolling shifts the back buffer and
 * renders just the uncovered strip.
 */
#include "editor/shapeeditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/saturate.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

// The slot is a function-local static, so it is built on first use and shared by GetInstance and
// ReleaseInstance. An empty slot is what makes GetInstance build an editor.
std::unique_ptr<TShapeEditor>& InstanceSlot()
{
    static std::unique_ptr<TShapeEditor> instance;
    return instance;
}

}  // namespace

RECT MakeEmptyRect()
{
    // The sides are the neutral values for min and max, and right lies below left, so IsRectEmpty
    // also reports the marker as empty.
    return RECT{0x7FFFFFFF, 0x7FFFFFFF, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
}

bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT ZeroIfEmptyRect(const RECT& r) { return IsRectEmpty(r) ? RECT{} : r; }

RECT UnionRects(const RECT& a, const RECT& b)
{
    // Empty inputs are sorted out before min and max, because a rectangle without area still has
    // coordinates: (5, 5, 5, 5) would otherwise stretch the union to that point. Two empty inputs
    // give the marker, whatever their own sides were.
    if (IsRectEmpty(a))
        return IsRectEmpty(b) ? MakeEmptyRect() : b;
    if (IsRectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT TwipsRectToPixels(const RECT& r) { return RECT{r.left / 20, r.top / 20, r.right / 20, r.bottom / 20}; }

// ---- construction ----

TShapeEditor::TShapeEditor() : device_(std::make_unique<CVGDevice>())
{
    device_->keptPictures = &keptPictures_;
    commands_.SetGenerationSource([this] { return DocumentGeneration(); });
}

TShapeEditor::~TShapeEditor()
{
    // A free-standing editor must not uninstall the process's one, so the registration is cleared
    // only when it points to this object.
    if (GetEditorRedraw() == this)
        SetEditorRedraw(nullptr);
}

TShapeEditor* TShapeEditor::GetInstance()
{
    auto& slot = InstanceSlot();
    if (!slot) {
        slot = std::make_unique<TShapeEditor>();
        SetEditorRedraw(slot.get());
    }
    return slot.get();
}

void TShapeEditor::ReleaseInstance() { InstanceSlot().reset(); }

bool TShapeEditor::DoCommand(TCommandPtr command) { return commands_.SafeDo(std::move(command)); }

void TShapeEditor::NewDocumentStyles()
{
    currentLineStyle_ = std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255));
    currentFillStyle_ = std::make_unique<kepFillStyle>(kepFillSolid);
    currentFillStyle_->color = kepColor(255, 0, 0, 255);
    pageLineStyle_ = std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255));
    pageFillStyle_ = std::make_unique<kepFillStyle>(kepFillSolid);
    pageFillStyle_->color = kepColor(255, 0, 0, 255);
}

// ---- coordinates ----

POINT TShapeEditor::ScreenToLogical(const POINT& p) const
{
    // The inverse of LogicalToScreen: with zoom 2 and origin 100, screen 500 gives (500 - 100) / 2
    // = 200. Both directions round, so a round trip below zoom 1 can shift a point: at zoom 0.1
    // and origin 0, logical 7 becomes screen 1 and comes back as 10.
    return POINT{RoundI32((p.x - originX_) / zoom_), RoundI32((p.y - originY_) / zoom_)};
}

RECT TShapeEditor::ScreenToLogical(const RECT& r) const
{
    const POINT a = ScreenToLogical(POINT{r.left, r.top});
    const POINT b = ScreenToLogical(POINT{r.right, r.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

POINT TShapeEditor::LogicalToScreen(const POINT& p) const
{
    return POINT{RoundI32(p.x * zoom_ + originX_), RoundI32(p.y * zoom_ + originY_)};
}

RECT TShapeEditor::LogicalToScreen(const RECT& r) const
{
    const POINT a = LogicalToScreen(POINT{r.left, r.top});
    const POINT b = LogicalToScreen(POINT{r.right, r.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

kepMatrix TShapeEditor::GetScreenToLogicalMatrix() const
{
    const auto s = static_cast<float>(1.0 / zoom_);
    // The offset is rounded on its own, so a point put through the matrix may land a twip away
    // from ScreenToLogical. With zoom 2 and origin 3, screen 4 gives 2 - 2 = 0 here, but 0.5
    // rounded to 1 there.
    return kepMatrix(s, s, 0.0f, 0.0f, -RoundI32(originX_ / zoom_), -RoundI32(originY_ / zoom_));
}

kepMatrix TShapeEditor::GetLogicalToScreenMatrix() const
{
    const auto s = static_cast<float>(zoom_);
    return kepMatrix(s, s, 0.0f, 0.0f, RoundI32(originX_), RoundI32(originY_));
}

// Rounding hides the binary error of the stored factor and gives whole percents that SetZoomAt can
// compare for equality.
int32_t TShapeEditor::GetZoomPercent() const { return RoundI32(zoom_ * 100.0); }

// ---- small accessors ----

void TShapeEditor::SetGrid(const TGridSettings& grid)
{
    grid_ = grid;
    if (gridShown_) {
        InvalidateView();
        UpdateView();
    }
}

void TShapeEditor::ShowGrid(bool show)
{
    if (gridShown_ == show)
        return;
    gridShown_ = show;
    InvalidateView();
    UpdateView();
}

void TShapeEditor::ShowStageBorder(bool show)
{
    if (stageBorderShown_ == show)
        return;
    stageBorderShown_ = show;
    InvalidateView();
    UpdateView();
}

void TShapeEditor::SetBackgroundColor(COLORREF color, bool redraw)
{
    // The colour is stored even when redraw is false, so a later call with the same colour counts
    // as unchanged and draws nothing. A caller that passes false must redraw by itself.
    const bool changed = color != backgroundColor_;
    backgroundColor_ = color;
    if (changed && redraw) {
        InvalidateView();
        UpdateView();
    }
}

void TShapeEditor::SetHighlight(kepCharacter* highlight)
{
    highlight_ = highlight;
    // Just the window is painted again; the back buffer is not rendered.
    UpdateView();
}

kepLayer* TShapeEditor::GetCurrentLayer() const { return kepDataKeeper::GetInstance()->GetCurrentLayer(); }

bool TShapeEditor::IsCurrentLayerEditable() const
{
    const kepLayer* layer = GetCurrentLayer();
    return layer != nullptr && layer->visible && !layer->faded;
}

bool TShapeEditor::CanEditCurrentFrame() const
{
    return kepDataKeeper::GetInstance()->GetCurrentFrameClip() != nullptr && IsCurrentLayerEditable();
}

// ---- view ----

double TShapeEditor::GetScrollMin(bool horizontal) const
{
    const double c = horizontal ? clientWidth_ : clientHeight_;
    const double e = horizontal ? extentWidth_ : extentHeight_;
    const double s = horizontal ? stageWidth_ : stageHeight_;
    // The stage sits in the middle of the extent. At this origin the right or bottom edge of the
    // extent meets that edge of the client. With client 400, stage 400, extent 3277 and zoom 1 it
    // is 8000 - 36770 = -28770.
    return c * 20.0 - (s * zoom_ + e) * 10.0;
}

double TShapeEditor::GetScrollMax(bool horizontal) const
{
    const double e = horizontal ? extentWidth_ : extentHeight_;
    const double s = horizontal ? stageWidth_ : stageHeight_;
    // At this origin the left or top edge of the extent meets that edge of the client: (3277 -
    // 400) * 10 = 28770 for the default width.
    return (e - s * zoom_) * 10.0;
}

int32_t TShapeEditor::GetScrollPosition(bool horizontal) const
{
    const double e = horizontal ? extentWidth_ : extentHeight_;
    const double s = horizontal ? stageWidth_ : stageHeight_;
    const double origin = horizontal ? originX_ : originY_;
    const double half = std::trunc((e - s * zoom_) / 2.0);
    // The position is the pasteboard margin before the stage, in pixels, less the origin in
    // pixels, so it falls as the origin grows. With extent 3277, stage 400, zoom 1 and origin 0 it
    // is 1438.
    return SaturateI32(static_cast<int64_t>(half) - RoundI32(origin / 20.0));
}

double TShapeEditor::ClampOrigin(double origin, bool horizontal) const
{
    // Minimum first, then maximum: the maximum wins where the range is inverted (a client wider
    // than the extent).
    origin = std::max(origin, GetScrollMin(horizontal));
    return std::min(origin, GetScrollMax(horizontal));
}

bool TShapeEditor::ClampScroll()
{
    const double x = ClampOrigin(originX_, true);
    const double y = ClampOrigin(originY_, false);
    const bool changed = x != originX_ || y != originY_;
    originX_ = x;
    originY_ = y;
    return changed;
}

void TShapeEditor::UpdateToolMatrices()
{
    // Call this after the zoom and the clamped origins are final, because the matrix is computed
    // from them here. The tools receive it before the observers are notified.
    if (hooks_.setToolMatrices)
        hooks_.setToolMatrices(GetScreenToLogicalMatrix());
    NotifySubject(kSubjectChangeMapMode, 0);
}

void TShapeEditor::UpdateHScrollBar(bool redraw)
{
    if (hooks_.setScrollBar)
        hooks_.setScrollBar(true, extentWidth_ - 1, clientWidth_ - 1, GetScrollPosition(true), redraw);
}

void TShapeEditor::UpdateVScrollBar(bool redraw)
{
    if (hooks_.setScrollBar)
        hooks_.setScrollBar(false, extentHeight_ - 1, clientHeight_ - 1, GetScrollPosition(false), redraw);
}

void TShapeEditor::SetClientSize(int32_t width, int32_t height)
{
    // A client area of zero, or less, counts as one pixel, which keeps the later sizes positive.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The device size is compared too: the client fields start at 400 by 300 without the device
    // having been sized from them, so a first call with just those numbers may still have work to
    // do.
    if (width == clientWidth_ && height == clientHeight_ && device_->Width() == width &&
        device_->Height() == height)
        return;
    clientWidth_ = width;
    clientHeight_ = height;
    // The extent follows the zoom but is at least as large as the client. At zoom 0.1 it would be
    // 328 pixels, so a client of 400 makes it 400.
    extentWidth_ = std::max(clientWidth_, RoundI32(zoom_ * kExtentAt100));
    extentHeight_ = std::max(clientHeight_, RoundI32(zoom_ * kExtentAt100));
    ClampScroll();
    UpdateToolMatrices();
    // The buffer gets its new size before InvalidateView renders into it. The window itself is not
    // painted here.
    device_->SetSize(clientWidth_, clientHeight_);
    keptPictures_.SetBudget(KeptPictures::BudgetForView(clientWidth_, clientHeight_));
    InvalidateView();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
}

void TShapeEditor::SetStageSize(int32_t width, int32_t height, bool redraw)
{
    width = std::clamp(width, kMinStageSize, kMaxStageSize);
    height = std::clamp(height, kMinStageSize, kMaxStageSize);
    if (width == stageWidth_ && height == stageHeight_)
        return;
    stageWidth_ = width;
    stageHeight_ = height;
    // The stage size is part of both scroll limits, so origins that were in range may now lie
    // outside.
    ClampScroll();
    UpdateToolMatrices();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    if (redraw) {
        InvalidateView();
        UpdateView();
    }
}

void TShapeEditor::SetZoomAt(int32_t percent, int32_t x, int32_t y)
{
    percent = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
    if (percent == GetZoomPercent())
        return;
    const double newZoom = percent / 100.0;
    extentWidth_ = std::max(clientWidth_, RoundI32(newZoom * kExtentAt100));
    extentHeight_ = std::max(clientHeight_, RoundI32(newZoom * kExtentAt100));
    // x and y are logical twips, and this keeps that point at its place on the screen: x * old +
    // origin must equal x * new + new origin. With x = 100, origin 0 and zoom going from 1 to 2,
    // the origin becomes -100 and the point stays at 100. It needs the old zoom_, so zoom_ is
    // assigned afterwards; ClampScroll may still move the point.
    originX_ += x * (zoom_ - newZoom);
    originY_ += y * (zoom_ - newZoom);
    zoom_ = newZoom;
    ClampScroll();
    UpdateToolMatrices();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    InvalidateView();
    UpdateView();
    NotifySubject(kSubjectZoom, 0);
}

void TShapeEditor::SetZoom(int32_t percent)
{
    // The fixed point is midway between the corners of the first and last pixel: for a client
    // width of 400 it is screen twip 3990.
    const POINT centre = ScreenToLogical(POINT{(clientWidth_ * 20 - 20) / 2, (clientHeight_ * 20 - 20) / 2});
    SetZoomAt(percent, centre.x, centre.y);
}

// The product is formed in 64 bits and SetZoomAt limits it: 600 percent asks for 1200 and gets
// 1000.
void TShapeEditor::ZoomIn(int32_t x, int32_t y) { SetZoomAt(SaturateI32(int64_t{GetZoomPercent()} * 2), x, y); }

void TShapeEditor::ZoomOut(int32_t x, int32_t y) { SetZoomAt(GetZoomPercent() / 2, x, y); }

void TShapeEditor::ZoomToRect(const RECT& r)
{
    // The sides are subtracted in 64 bits, since a rectangle with extreme coordinates could
    // overflow 32.
    const int64_t w = int64_t{r.right} - r.left;
    const int64_t h = int64_t{r.bottom} - r.top;
    if (w <= 0 || h <= 0)
        return;  // nothing to fit: no division by an empty side
    const double sx = (clientWidth_ - 1) * 20.0 / static_cast<double>(w);
    const double sy = (clientHeight_ - 1) * 20.0 / static_cast<double>(h);
    // The smaller scale wins, so that both sides fit. For the default stage, ZoomToStage passes
    // 8080 by 6080 twips; a 400 by 300 client gives 0.988 and 0.984, hence 98 percent. An
    // unchanged percentage does not end the method, because the origin may still have to move.
    const int32_t percent = std::clamp(RoundI32(std::min(sx, sy) * 100.0), kMinZoomPercent, kMaxZoomPercent);
    zoom_ = percent / 100.0;
    extentWidth_ = std::max(clientWidth_, RoundI32(zoom_ * kExtentAt100));
    extentHeight_ = std::max(clientHeight_, RoundI32(zoom_ * kExtentAt100));
    // Puts the centre of the rectangle on the centre of the client, as width * 10 is half the
    // client in screen twips. With client 400, centre 4000 and zoom 0.98 the origin is 4000 - 3920
    // = 80.
    originX_ = clientWidth_ * 10.0 - static_cast<double>((int64_t{r.left} + r.right) / 2) * zoom_;
    originY_ = clientHeight_ * 10.0 - static_cast<double>((int64_t{r.top} + r.bottom) / 2) * zoom_;
    ClampScroll();
    UpdateToolMatrices();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    InvalidateView();
    UpdateView();
    NotifySubject(kSubjectZoom, 0);
}

void TShapeEditor::ZoomToStage() { ZoomToRect(RECT{-40, -40, stageWidth_ * 20 + 40, stageHeight_ * 20 + 40}); }

TViewState TShapeEditor::GetViewState() const
{
    return TViewState{zoom_, originX_, originY_, extentWidth_, extentHeight_, mapMode_};
}

TViewState TShapeEditor::GetFitViewState(int32_t mapMode) const
{
    TViewState s;
    s.zoom = 1.0;
    s.extentWidth = extentWidth_;
    s.extentHeight = extentHeight_;
    s.mapMode = mapMode;
    // Centres the stage at zoom 1: a client of 800 and a stage of 400 pixels give 7990 - 3990 =
    // 4000.
    s.originX = (clientWidth_ * 20 - 20) * 0.5 - (stageWidth_ * 20 - 20) * 0.5;
    s.originY = (clientHeight_ * 20 - 20) * 0.5 - (stageHeight_ * 20 - 20) * 0.5;
    return s;
}

void TShapeEditor::SetViewState(const TViewState* state, bool repaint)
{
    if (state == nullptr) {
        // The state is a local value and its address is not null, so the nested call goes no
        // deeper.
        const TViewState fit = GetFitViewState(mapMode_);
        SetViewState(&fit, repaint);
        return;
    }
    originX_ = state->originX;
    originY_ = state->originY;
    // The finite test keeps out NaN, which differs from every number and would pass through
    // std::clamp unchanged.
    if (state->zoom != zoom_ && std::isfinite(state->zoom)) {
        // A stored state holds any number: keep the zoom inside the percents the view offers.
        zoom_ = std::clamp(state->zoom, kMinZoomPercent / 100.0, kMaxZoomPercent / 100.0);
        NotifySubject(kSubjectZoom, 0);
    }
    // The stored extent is not widened to the present client, so it can be the smaller of the two.
    // That is the inverted range for which ClampOrigin lets the maximum win.
    extentWidth_ = std::max(state->extentWidth, 1);
    extentHeight_ = std::max(state->extentHeight, 1);
    mapMode_ = state->mapMode;
    ClampScroll();
    UpdateToolMatrices();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    if (repaint)
        UpdateView();
}

void TShapeEditor::CenterStage()
{
    // The half stage is scaled by the zoom, the half client is not: client 800, stage 400 and zoom
    // 2 give 7990 - 7980 = 10.
    originX_ = (clientWidth_ * 20 - 20) * 0.5 - (stageWidth_ * 20 - 20) * 0.5 * zoom_;
    originY_ = (clientHeight_ * 20 - 20) * 0.5 - (stageHeight_ * 20 - 20) * 0.5 * zoom_;
    ClampScroll();
    UpdateToolMatrices();
    InvalidateView();
    UpdateView();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
}

void TShapeEditor::RedrawPixelColumns(int32_t from, int32_t to)
{
    RedrawRect(ScreenToLogical(RECT{from * 20, 0, to * 20, clientHeight_ * 20}));
}

void TShapeEditor::RedrawPixelRows(int32_t from, int32_t to)
{
    RedrawRect(ScreenToLogical(RECT{0, from * 20, clientWidth_ * 20, to * 20}));
}

void TShapeEditor::ScrollHorz(int32_t dx)
{
    // A positive dx lowers the origin and shows more of the right side. The distance d is taken
    // from the clamped origin, not from dx: from -28730 with a minimum of -28770, dx = 5 moves the
    // view by 2 pixels.
    const double newOrigin = ClampOrigin(originX_ - dx * 20.0, true);
    const int32_t d = RoundI32((originX_ - newOrigin) / 20.0);
    // A move that rounds to no pixel leaves the origin alone too, so the origin does not drift
    // away from what the back buffer shows.
    if (d == 0)
        return;
    // The origin changes before any strip is redrawn, because RedrawPixelColumns converts its
    // pixels to logical twips with the current origin.
    originX_ = newOrigin;
    UpdateToolMatrices();
    const int32_t width = device_->Width();
    // A shift of the full width or more leaves nothing to reuse, so the whole client is rendered.
    // Widening to 64 bits keeps std::abs defined for the lowest 32-bit value.
    if (std::abs(int64_t{d}) >= width) {
        RedrawPixelColumns(0, clientWidth_);
        return;
    }
    device_->ScrollColumns(d);
    // The strip that the shift uncovers is rendered: for width 400, d = 2 gives columns 398 to 400
    // and d = -3 gives columns 0 to 3.
    if (d > 0)
        RedrawPixelColumns(width - d, width);
    else
        RedrawPixelColumns(0, -d);
}

void TShapeEditor::ScrollVert(int32_t dy)
{
    // Works as ScrollHorz does, by rows: a positive dy uncovers rows at the bottom. Neither method
    // updates the scroll bars or paints the window, which is left to the caller.
    const double newOrigin = ClampOrigin(originY_ - dy * 20.0, false);
    const int32_t d = RoundI32((originY_ - newOrigin) / 20.0);
    if (d == 0)
        return;
    originY_ = newOrigin;
    UpdateToolMatrices();
    const int32_t height = device_->Height();
    if (std::abs(int64_t{d}) >= height) {
        RedrawPixelRows(0, clientHeight_);
        return;
    }
    device_->ScrollRows(d);
    if (d > 0)
        RedrawPixelRows(height - d, height);
    else
        RedrawPixelRows(0, -d);
}

void TShapeEditor::ScrollBy(int32_t dx, int32_t dy)
{
    if (dx != 0)
        ScrollHorz(dx);
    if (dy != 0)
        ScrollVert(dy);
    // Both axes are scrolled before the single paint, so the window does not show the step in
    // between.
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    UpdateView();
}

void TShapeEditor::OnHScroll(int32_t dx)
{
    ScrollHorz(dx);
    UpdateHScrollBar(true);
    UpdateView();
}

void TShapeEditor::OnVScroll(int32_t dy)
{
    ScrollVert(dy);
    UpdateVScrollBar(true);
    UpdateView();
}

void TShapeEditor::EnsureVisible(const RECT& r)
{
    const RECT v = ClientLogicalRect();
    // Gives the logical distance the content must move along one axis. A span longer than the view
    // is centred; otherwise the nearer edge is brought in. For a view of 0 to 8000, a span of 8100
    // to 8500 gives -500 and one of 0 to 10000 gives -1000.
    auto shift = [](int64_t lo, int64_t hi, int64_t vlo, int64_t vhi) -> int64_t {
        if (hi - lo > vhi - vlo)
            return ((vhi - lo) - hi + vlo) / 2;
        if (lo < vlo)
            return vlo - lo;
        if (vhi < hi)
            return vhi - hi;
        return 0;
    };
    const int64_t dx = shift(r.left, r.right, v.left, v.right);
    const int64_t dy = shift(r.top, r.bottom, v.top, v.bottom);
    if (dx == 0 && dy == 0)
        return;
    TEditorLock lock(this);
    // The shift is in logical twips and the origin in screen twips, hence the factor.
    originX_ += zoom_ * static_cast<double>(dx);
    originY_ += zoom_ * static_cast<double>(dy);
    ClampScroll();
    UpdateToolMatrices();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    InvalidateView();
    UpdateView();
    lock.Release();
}

// ---- redraw control ----

void TShapeEditor::LockRedraw(bool unlock)
{
    if (!unlock) {
        ++redrawLockCount_;
        return;
    }
    // A surplus unlock leaves the counter at zero. The area gathered under nested locks is
    // rendered only when the last one goes.
    if (redrawLockCount_ > 0)
        --redrawLockCount_;
    if (redrawLockCount_ == 0 && !IsRectEmpty(redrawPending_))
        RedrawRect(redrawPending_);
}

void TShapeEditor::LockRepaint(bool unlock)
{
    if (!unlock) {
        ++repaintLockCount_;
        return;
    }
    if (repaintLockCount_ > 0)
        --repaintLockCount_;
    // The pending rectangle serves as a mark that a paint was asked for; UpdateView clears it and
    // paints the whole window.
    if (repaintLockCount_ == 0 && !IsRectEmpty(repaintPending_))
        UpdateView();
}

void TShapeEditor::RedrawRect(const RECT& logical)
{
    if (redrawLockCount_ > 0) {
        // The deferred area is kept in logical twips, so it still names the same part of the
        // drawing if the view scrolls or zooms before the unlock.
        redrawPending_ = UnionRects(redrawPending_, logical);
        return;
    }
    // The union must be copied before the pending area is emptied: LockRedraw passes
    // redrawPending_ itself by reference, and emptying it first would lose the area.
    const RECT r = UnionRects(logical, redrawPending_);
    redrawPending_ = MakeEmptyRect();  // emptied first: the renderer may redraw again
    if (hooks_.renderRect && !IsRectEmpty(r))
        hooks_.renderRect(r);
}

RECT TShapeEditor::ClientLogicalRect() const
{
    return ScreenToLogical(RECT{0, 0, clientWidth_ * 20, clientHeight_ * 20});
}

void TShapeEditor::InvalidateView() { RedrawRect(ClientLogicalRect()); }

void TShapeEditor::UpdateView()
{
    if (repaintLockCount_ > 0) {
        repaintPending_ = RECT{0, 0, clientWidth_, clientHeight_};
        return;
    }
    // Cleared before the hook runs, so that a request deferred during painting is kept.
    repaintPending_ = MakeEmptyRect();
    if (hooks_.paintView)
        hooks_.paintView();
}

void TShapeEditor::InvalidateSelection() { selectionDirty_ = true; }

void TShapeEditor::InvalidateAllInstances()
{
    // Under the lock the rectangles are united, so the release renders one area instead of one for
    // each character. Bounds without area add nothing to it.
    TEditorLock lock(this);
    const kepCharacterList& list = GetFrameCharacters();
    const kepTransformSpec spec{BoundsMode::BoxWithStrokes, kepMatrix()};
    for (size_t i = 0; i < list.size(); ++i) {
        RECT bounds{};
        list[i]->GetBounds(bounds, spec);
        RedrawRect(bounds);
    }
    lock.Release();
}

void InvalidateAllInstances() { TShapeEditor::GetInstance()->InvalidateAllInstances(); }
