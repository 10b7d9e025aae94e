/*
 * Runs the brush and the eraser: a drag is recorded as a track of canvas pixels, previewed with
 * stamped tip figures and, when it ends, turned into a filled outline that is inserted as a shape
 * or cut out of the drawing. Both tools hand the pointer work to a CTipStroke, whose Begin must
 * come before Move has any effect and whose Finish gives the track away. A finished track is
 * closed while still in pixels, then converted to logical twips (20 to a pixel), swept by the
 * outline engine and cleaned up as a shape. The brush refits that shape when its smoothing is
 * above 0; the eraser uses a fixed smoothing and goes no further.
 */
#include "canvas/brushtools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "canvas/formatpainter.h"
#include "editor/editorlock.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"

namespace {

// Limits a 64-bit result to the 32-bit range. The sum or product has to be widened before it is
// formed, as the callers do: 2000000000 + 500000000 ends at 2147483647 instead of overflowing.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Drops the fraction towards zero (-3.7 gives -3); NaN and infinities give 0. The clamp comes
// before the cast because converting a double outside the integer range is undefined.
int32_t TruncPixel(double v) { return std::isfinite(v) ? Saturate(static_cast<int64_t>(std::clamp(v, -2.0e9, 2.0e9))) : 0; }

// The tip figure in pixels at the zoom, centred on (x, y): its rectangle for the ellipse styles,
// else its four corners.
struct TDab {
    bool ellipse = true;
    // Relative to the tip centre, like the corners, so a stamp only has to add its position. It is
    // filled for the polygon styles too, where Move and PaintDabs still take their extents from
    // it.
    RECT box{};
    POINT corners[4]{};
};

TDab MakeDab(const TBrushTip& tip, int32_t zoomPercent)
{
    TDab d;
    d.ellipse = tip.IsEllipse();
    const RECT r = tip.GetRect();
    // The division truncates towards zero, so opposite sides shrink alike: -13 and 13 at 50
    // percent become -6 and 6.
    auto scale = [&](int32_t v) { return Saturate(int64_t{v} * zoomPercent / 100); };
    d.box = RECT{scale(r.left), scale(r.top), scale(r.right), scale(r.bottom)};
    POINT c[4];
    tip.GetPolygon(c);
    for (int i = 0; i < 4; ++i) d.corners[i] = POINT{scale(c[i].x), scale(c[i].y)};
    return d;
}

// Shifts the centred figure to (x, y) and draws it with whatever pen and brush the painter holds,
// so PaintDabs sets those first.
void StampDab(IOverlayPainter& painter, const TDab& dab, int32_t x, int32_t y)
{
    if (dab.ellipse) {
        painter.Ellipse(RECT{Saturate(int64_t{dab.box.left} + x), Saturate(int64_t{dab.box.top} + y),
                             Saturate(int64_t{dab.box.right} + x), Saturate(int64_t{dab.box.bottom} + y)});
        return;
    }
    POINT p[4];
    for (int i = 0; i < 4; ++i) p[i] = POINT{Saturate(int64_t{dab.corners[i].x} + x), Saturate(int64_t{dab.corners[i].y} + y)};
    painter.Polygon(p, 4);
}

// Every pixel of the line from a to b, a included, b excluded (the next segment starts there).
template <class F>
void ForEachLinePixel(POINT a, POINT b, F&& f)
{
    // Bresenham's walk with dy kept negative, so one error term serves all directions. From (0,0)
    // to (3,1) it visits (0,0), (1,0) and (2,1); when a equals b it visits nothing.
    const int64_t dx = std::abs(int64_t{b.x} - a.x), dy = -std::abs(int64_t{b.y} - a.y);
    const int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = a.x, y = a.y;
    while (x != b.x || y != b.y) {
        f(static_cast<int32_t>(x), static_cast<int32_t>(y));
        // Taken once before either step, so both axes are judged by the same error and a diagonal
        // move can happen in one round.
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The editor's current fill as the dabs show it: its colour when solid, grey otherwise.
TBrushSpec DabBrush(const kepFillStyle* fill)
{
    if (fill != nullptr && fill->type == kepFillSolid) {
        // Works on a copy, so the editor's fill keeps its own alpha; the finished shape is given a
        // clone of that fill, not this opaque colour.
        kepColor c = fill->color;
        c.alpha = 255;
        return TBrushSpec{c};
    }
    return TBrushSpec{kepColor(128, 128, 128, 255)};
}

// The rectangle (twips) of the tip figure at the logical point.
RECT TipRectAt(const TBrushTip& tip, const POINT& at)
{
    // The tip's size counts in document pixels here, so the zoom plays no part, unlike in MakeDab.
    // A left side of -12 at x = 1000 becomes -12 * 20 + 1000 = 760.
    const RECT r = tip.GetRect();
    return RECT{Saturate(int64_t{r.left} * 20 + at.x), Saturate(int64_t{r.top} * 20 + at.y), Saturate(int64_t{r.right} * 20 + at.x),
                Saturate(int64_t{r.bottom} * 20 + at.y)};
}

// The tip stamped once at the canvas pixel as a shape with the fill (which may be null).
std::unique_ptr<kepShape> MakeTipShape(const TBrushTip& tip, int32_t x, int32_t y, std::unique_ptr<kepFillStyle> fill)
{
    // The canvas pixel becomes screen twips first, since the editor converts between twip spaces.
    const POINT at = ToolEditor()->ScreenToLogical(POINT{Saturate(int64_t{x} * 20), Saturate(int64_t{y} * 20)});
    const RECT rect = TipRectAt(tip, at);
    // Has to happen before the fill is moved into the shape below, after which the pointer is
    // empty.
    if (fill != nullptr) FitFillStyleToRect(*fill, rect);
    auto shape = std::make_unique<kepShape>();
    if (tip.IsEllipse()) {
        shape->MakeOval(rect, std::move(fill), nullptr);
    } else {
        POINT c[4];
        tip.GetPolygon(c);
        for (POINT& p : c) p = POINT{Saturate(int64_t{p.x} * 20 + at.x), Saturate(int64_t{p.y} * 20 + at.y)};
        shape->MakePolygon(c, 4, std::move(fill), nullptr);
    }
    return shape;
}

// The swept outline of a logical track as a shape whose fill style 1 is the fill: the records,
// then planarized, inner edges removed, normalized. Null when the track sweeps nothing.
std::unique_ptr<kepShape> MakeStrokeShape(const std::vector<double>& track, const TBrushTip& tip, int32_t smoothing,
                                          std::unique_ptr<kepFillStyle> fill)
{
    std::vector<kepShapeRecord> records;
    BrushStrokeToOutline(track.data(), static_cast<int32_t>(track.size() / 2), tip, smoothing, records);
    // This is the track that never leaves its first point; callers have to test for null.
    if (records.empty()) return nullptr;
    auto shape = std::make_unique<kepShape>();
    shape->SetRecords(records, false);
    if (fill != nullptr) {
        RECT bounds{};
        kepTransformSpec spec;
        spec.mode = BoundsMode::ExactWithStrokes;
        // Measured on the swept outline before the fill is handed over, so the fill is fitted to
        // the whole stroke and not just to the pointer's path.
        shape->GetBounds(bounds, spec);
        FitFillStyleToRect(*fill, bounds);
    }
    // The engine's records refer to fill index 1, so this has to be the first style added to the
    // new shape.
    shape->AddFillStyle(std::move(fill));
    shape->Planarize();
    shape->RemoveInnerEdges();
    shape->Normalize();
    return shape;
}

// A tip from remembered values: the size within the settings' range and at least the smallest
// tip with an area; a style the tips do not have is the round tip.
TBrushTip BoundedTip(int32_t size, int32_t style)
{
    return TBrushTip{std::clamp(size, kBrushTipMinSize, kTipSizeMax),
                     style >= kBrushTipRound && style <= kBrushTipSlash ? style : int32_t{kBrushTipRound}};
}

// Refreshes the editor's view even without a window; with one, the whole canvas is invalidated,
// which also removes the dabs of a stroke that has ended.
void Repaint(ICanvasInputWindow* window)
{
    ToolEditor()->UpdateView();
    if (window != nullptr) window->Invalidate(nullptr);
}

int32_t ActivateTipTool(CTipStroke& stroke, uintptr_t active)
{
    // Zero means the tool is being left: a stroke still under way is dropped and the selection
    // stays as it is.
    if (active == 0) {
        stroke.Clear();
        return 0;
    }
    TShapeEditor* ed = ToolEditor();
    // Held until the function returns, so it covers both the unselecting and the view update.
    TEditorLock lock;
    ed->UnselectAll();
    ed->UpdateView();
    return 0;
}

}  // namespace

TFigureCursor MakeTipCursor(const TBrushTip& tip)
{
    constexpr int32_t kHalf = kFigureCursorSize / 2;
    // Moves the tip centre onto the hotspot and cuts whatever passes the cursor's square. A tip
    // larger than the cursor therefore shows only its middle part, still centred on the pointer.
    auto clip = [](int32_t v) { return std::clamp(v + kHalf, 0, kFigureCursorSize); };
    TFigureCursor c;
    c.ellipse = tip.IsEllipse();
    c.hotspot = POINT{kHalf, kHalf};
    const RECT r = tip.GetRect();
    c.box = RECT{clip(r.left), clip(r.top), clip(r.right), clip(r.bottom)};
    POINT corners[4];
    tip.GetPolygon(corners);
    for (int i = 0; i < 4; ++i) c.corners[i] = POINT{clip(corners[i].x), clip(corners[i].y)};
    return c;
}

// ---- CTipStroke -----------------------------------------------------------------------------

int32_t CTipStroke::Press(CMessageHandler& tool, int32_t x, int32_t y)
{
    // The press counts as handled even when the frame cannot be edited; then no drag loop runs.
    if (ToolEditor()->CanEditCurrentFrame()) tool.RunDragLoop(POINT{x, y});
    return 1;
}

void CTipStroke::Begin(int32_t x, int32_t y)
{
    // The track is a flat list of x, y pairs, so two values make one point and a real stroke needs
    // at least four. Assigning also throws away any earlier track.
    track_.assign({double(x), double(y)});
    stroking_ = true;
}

void CTipStroke::Move(ICanvasInputWindow* window, int32_t x, int32_t y)
{
    if (!stroking_) return;
    // The previous point has to be read before the new one is appended, since it is found at the
    // end of the list.
    const int32_t px = TruncPixel(track_[track_.size() - 2]), py = TruncPixel(track_.back());
    track_.push_back(x);
    track_.push_back(y);
    // The point is already recorded, so a missing window costs only the preview.
    if (window == nullptr) return;
    const TDab dab = MakeDab(tip_, ToolEditor()->GetZoomPercent());
    // The farthest box side from the tip centre, plus two pixels of margin, so the area also
    // covers the rims of the dabs.
    const int64_t reach = std::max({std::abs(int64_t{dab.box.left}), std::abs(int64_t{dab.box.top}), std::abs(int64_t{dab.box.right}),
                                    std::abs(int64_t{dab.box.bottom})}) +
                          2;
    // Covers just the new segment. From (100,50) to (110,40) with a reach of 14 it runs from
    // (86,26) to (124,64).
    const RECT r{Saturate(std::min<int64_t>(px, x) - reach), Saturate(std::min<int64_t>(py, y) - reach),
                 Saturate(std::max<int64_t>(px, x) + reach), Saturate(std::max<int64_t>(py, y) + reach)};
    window->Invalidate(&r);
}

// Ends the stroke and passes the track to the caller, still in canvas pixels. Later moves are
// ignored until the next Begin.
std::vector<double> CTipStroke::Finish()
{
    stroking_ = false;
    std::vector<double> track = std::move(track_);
    // A moved-from vector is only promised to be valid, not empty, so it is emptied explicitly.
    track_.clear();
    return track;
}

void CTipStroke::Cancel()
{
    stroking_ = false;
    track_.clear();
}

void CTipStroke::PaintDabs(IOverlayPainter& painter, const TBrushSpec& brush) const
{
    // A single point shows nothing yet; the preview starts with the first move.
    if (!stroking_ || track_.size() < 4) return;
    const TDab dab = MakeDab(tip_, ToolEditor()->GetZoomPercent());
    painter.SetRasterOp(TRasterOp::Copy);
    painter.SetPen(nullptr);
    painter.SetBrush(&brush);
    // Every repaint stamps the whole track, so the dabs go a quarter of the tip's narrower side
    // apart (at most a third of a pixel short of the swept band at its edges) rather than at
    // every pixel: a long stroke stays quick to show.
    const int64_t narrow = std::min(int64_t{dab.box.right} - dab.box.left, int64_t{dab.box.bottom} - dab.box.top);
    // A narrower side of 24 pixels gives a step of 6. Below 4 pixels the quotient is 0, and the
    // lower limit of 1 keeps the remainder below from dividing by zero.
    const int64_t step = std::max<int64_t>(1, narrow / 4);
    // Runs on across the segments, so the spacing stays even when a slow drag delivers many
    // segments shorter than a step.
    int64_t walked = 0;
    for (size_t i = 2; i + 1 < track_.size(); i += 2) {
        const POINT a{TruncPixel(track_[i - 2]), TruncPixel(track_[i - 1])}, b{TruncPixel(track_[i]), TruncPixel(track_[i + 1])};
        ForEachLinePixel(a, b, [&](int32_t x, int32_t y) {
            if (walked++ % step == 0) StampDab(painter, dab, x, y);
        });
    }
    // The walk leaves out the last point and may skip the pixels before it, so the tip is stamped
    // here to keep the preview under the pointer.
    StampDab(painter, dab, TruncPixel(track_[track_.size() - 2]), TruncPixel(track_.back()));
}

bool CTipStroke::ShowCursor(ICanvasInputWindow* window, uint32_t hitCode)
{
    if (hitCode != HT_CLIENT || window == nullptr) return false;
    // Built at the first request and reused until SetTip discards it.
    if (!cursor_) cursor_ = MakeTipCursor(tip_);
    return window->SetFigureCursor(*cursor_);
}

void CTipStroke::SetTip(const TBrushTip& tip)
{
    cursor_.reset();
    tip_ = tip;
}

// Snaps the end onto the start when both axes differ by less than 3. With a start of (100,100), an
// end of (102,98) closes and one of (103,100) stays open. The limit is meant in pixels, so this
// has to run before TrackToLogical.
void CTipStroke::CloseTrack(std::vector<double>& track)
{
    if (track.size() < 4) return;
    const size_t n = track.size();
    if (std::fabs(track[n - 2] - track[0]) < 3 && std::fabs(track[n - 1] - track[1]) < 3) {
        track[n - 2] = track[0];
        track[n - 1] = track[1];
    }
}

// Converts in place from canvas pixels to logical twips, dropping fractions of a pixel. It must
// run just once per track, because the result looks no different in type.
void CTipStroke::TrackToLogical(std::vector<double>& track)
{
    TShapeEditor* ed = ToolEditor();
    for (size_t i = 0; i + 1 < track.size(); i += 2) {
        const POINT p = ed->ScreenToLogical(POINT{Saturate(int64_t{TruncPixel(track[i])} * 20), Saturate(int64_t{TruncPixel(track[i + 1])} * 20)});
        track[i] = p.x;
        track[i + 1] = p.y;
    }
}

// ---- CToolBrush -----------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kBrushEntries[] = {
    EVENT_ENTRY(CM_LBUTTONUP, &CToolBrush::OnLButtonUp),
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolBrush::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolBrush::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolBrush::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolBrush::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolBrush::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolBrush::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolBrush::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolBrush::OnCapabilityQuery),
};
// The brush clears the selection on a press and when it becomes current.
constexpr uint32_t kBrushCapabilities = kCapClearOnPress | kCapClearOnActivate2;
}  // namespace

const EventMap CToolBrush::s_eventMap{&CToolFreehandCreator::s_eventMap, kBrushEntries};

// At 0 the finished stroke keeps its straight-edged outline, because OnDragEnd then skips
// SmoothShape.
void CToolBrush::SetSmoothing(int32_t percent) { smoothing_ = std::clamp(percent, 0, kSmoothingMax); }

std::optional<TToolSettings> CToolBrush::GetRememberedOptions(const TToolSettings& others) const
{
    // Starts from the given settings so that values belonging to other tools, such as the
    // eraser's, pass through unchanged.
    TToolSettings s = others;
    s.brushSize = GetTip().size;
    s.brushStyle = GetTip().style;
    s.brushSmoothing = smoothing_;
    return s;
}

void CToolBrush::SetRememberedOptions(const TToolSettings& settings)
{
    const TToolSettings s = BoundToolSettings(settings);
    // The style is taken as given rather than from the bounded copy, which leaves the choice to
    // BoundedTip: a style of 9 becomes the round tip.
    SetTip(BoundedTip(s.brushSize, settings.brushStyle));
    SetSmoothing(s.brushSmoothing);
}

int32_t CToolBrush::OnLButtonDown(uintptr_t, int32_t x, int32_t y) { return stroke_.Press(*this, x, y); }

int32_t CToolBrush::OnDragBegin(uintptr_t, int32_t x, int32_t y)
{
    stroke_.Begin(x, y);
    return 1;
}

int32_t CToolBrush::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    stroke_.Move(GetWindow(), x, y);
    return 1;
}

int32_t CToolBrush::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    // Cancelled before the repaint, so the next paint finds no stroke and draws no dabs.
    stroke_.Cancel();
    Repaint(GetWindow());
    return 1;
}

void CToolBrush::Paint(IOverlayPainter& painter)
{
    CToolFreehandCreator::Paint(painter);
    if (!stroke_.IsStroking()) return;
    // Looked up at each paint, so the dabs follow the current fill. It is kept in a member because
    // PaintDabs gives the painter its address.
    dabBrush_ = DabBrush(ToolEditor()->GetCurrentFillStyle());
    stroke_.PaintDabs(painter, dabBrush_);
}

int32_t CToolBrush::OnSetCursor(ICanvasInputWindow*, uint32_t hitCode, uint32_t)
{
    return stroke_.ShowCursor(GetWindow(), hitCode) ? 1 : 0;
}

int32_t CToolBrush::OnActivate(uintptr_t active) { return ActivateTipTool(stroke_, active); }

int32_t CToolBrush::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // The parameter carries a pointer to the flag word. The brush adds its bits and leaves those
    // already set.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) |= kBrushCapabilities;
    return 0;
}

// Both callers make this their last step, after the shape has been inserted, since it makes
// another tool current.
void CToolBrush::SwitchAfterBrush()
{
    TShapeEditor* ed = ToolEditor();
    ed->SwitchTool(ed->GetDrawAs() == 0 ? kToolSelection : kToolFreeTransform);
}

int32_t CToolBrush::OnDragEnd(uintptr_t, int32_t, int32_t)
{
    TShapeEditor* ed = ToolEditor();
    // Taken before any test, so the stroke is over on every way out of this method.
    std::vector<double> track = stroke_.Finish();
    const kepFillStyle* fill = ed->GetCurrentFillStyle();
    if (track.size() < 4 || fill == nullptr) {
        Repaint(GetWindow());
        return 1;
    }
    // A track of only two points is left alone: snapping a very short one would put both points on
    // the same spot, and the sweep would yield nothing.
    if (track.size() > 4) CTipStroke::CloseTrack(track);
    CTipStroke::TrackToLogical(track);
    // A clone is passed because the shape takes ownership of its fill while the editor keeps its
    // own.
    std::unique_ptr<kepShape> shape = MakeStrokeShape(track, GetTip(), smoothing_, fill->Clone());
    if (shape == nullptr) {
        Repaint(GetWindow());
        return 1;
    }
    if (smoothing_ > 0) SmoothShape(shape.get());
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    ed->InsertDrawnShape(std::move(shape));
    SwitchAfterBrush();
    return 1;
}

int32_t CToolBrush::OnLButtonUp(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    // A release stamps a single tip, so any track left from before is discarded first.
    stroke_.Clear();
    // Without a fill the tip would be a shape without styles, which the editor drops.
    const kepFillStyle* fill = ed->GetCurrentFillStyle();
    if (!ed->CanEditCurrentFrame() || fill == nullptr) return 1;
    ed->InsertDrawnShape(MakeTipShape(GetTip(), x, y, fill->Clone()));
    SwitchAfterBrush();
    return 1;
}

// Rebuilds the outline path by path: collects points along the edges, refits them as cubic runs
// and writes those back as quadratic edges. The emitted records always use fill index 1, so this
// suits a shape whose only fill is its first style, as MakeStrokeShape produces.
void CToolBrush::SmoothShape(kepShape* shape) const
{
    if (shape == nullptr) return;
    CBrushOutline engine;
    engine.SetSmoothing(smoothing_);
    // The engine serves only to derive the squared tolerance: a smoothing of 50 gives (0.9 * 50)^2
    // = 2025 square twips.
    const double tolerance = engine.GetSmoothTolerance();

    std::vector<kepShapeRecord> rebuilt;
    std::vector<POINT> points;
    POINT pen{};
    // Carried from one style change to the next, since a record sets only the fills its flags
    // name.
    int32_t fill0 = 0, fill1 = 0;
    bool fill0Side = false;  // the collected path has its fill on its left
    auto flush = [&](bool reverse) {
        if (points.size() >= 2) {
            // Walking the path backwards moves its fill from the left side to the right, which is
            // what the emitted fill 1 expects.
            if (reverse) std::reverse(points.begin(), points.end());
            OutlinePieceList pieces(1);
            pieces[0].kind = kOutlineSideRun;
            pieces[0].points.count = static_cast<int32_t>(points.size());
            pieces[0].points.points.reserve(points.size() * 2);
            for (const POINT& p : points) {
                pieces[0].points.points.push_back(p.x);
                pieces[0].points.points.push_back(p.y);
            }
            CBrushOutline::FitPath(pieces, tolerance, false);
            // Fitting may split the run at corners, so the pieces are joined end to start again.
            // The path is not treated as closed, because it may be just one stretch of a loop.
            CBrushOutline::ConnectPieces(pieces, false);
            CBrushOutline::EmitCurves(pieces, rebuilt);
        }
        points.clear();
    };
    auto add = [&](int64_t x, int64_t y) { points.push_back(POINT{Saturate(x), Saturate(y)}); };

    for (kepShape::RecordEnumerator it = shape->EnumRecords(); const kepShapeRecord* r = it.Next();) {
        if (r->IsStyleChange()) {
            // The collected path ends here; it is reversed when its fill lies on its left, so
            // that every rebuilt path has its fill on the right (fill 1).
            const bool reverse = fill0Side;
            // The fills change only after the old side has been saved, since the points collected
            // so far belong to the old style.
            if ((r->flags & kStyleFill0) != 0) fill0 = r->fill0;
            if ((r->flags & kStyleFill1) != 0) fill1 = r->fill1;
            if ((r->flags & kStyleMoveTo) != 0) {
                flush(reverse);
                pen = POINT{r->x, r->y};
            } else if (reverse != (fill0 != 0 && fill1 == 0)) {
                // Without a move-to the path is cut only where the fill changes sides; otherwise
                // the same run goes on through the style change.
                flush(reverse);
            }
            fill0Side = fill0 != 0 && fill1 == 0;
            // After a flush the next path starts at the pen, which is either the new move-to
            // position or the point where the last path ended.
            if (points.empty()) points.push_back(pen);
            continue;
        }
        if (points.empty()) points.push_back(pen);
        if (r->kind == kShapeRecordStraightEdge) {
            const int64_t dx = r->dx, dy = r->dy;
            // An edge of 80 twips (4 pixels) or more in either axis is split in quarters, giving
            // the fit points along it and not just its ends. With dx = 100 and dy = 0 the points
            // lie 25, 50, 75 and 100 along; the last one is the exact end.
            if (std::abs(dx) >= 80 || std::abs(dy) >= 80) {
                add(pen.x + dx / 4, pen.y + dy / 4);
                add(pen.x + dx / 2, pen.y + dy / 2);
                add(pen.x + 3 * dx / 4, pen.y + 3 * dy / 4);
            }
            add(pen.x + dx, pen.y + dy);
        } else {
            // A curve (brush outlines have none): its flattened points.
            const double cx = double(pen.x) + r->dx, cy = double(pen.y) + r->dy;
            const double ex = cx + r->ax, ey = cy + r->ay;
            for (int k = 1; k <= 4; ++k) {
                const double t = k / 4.0, u = 1 - t;
                // The quadratic curve at t = 0.25, 0.5, 0.75 and 1, so the last sample is the end
                // point itself.
                add(std::llround(u * u * pen.x + 2 * u * t * cx + t * t * ex), std::llround(u * u * pen.y + 2 * u * t * cy + t * t * ey));
            }
        }
        // Read back from the list so that the next edge starts at the stored, range-limited point.
        pen = points.back();
    }
    // No style change follows the last path, so it has to be written here.
    flush(fill0Side);

    shape->ClearEdges();
    shape->SetRecords(rebuilt, false);
    // Refitting moves the edges, so they may cross or touch in new places; the same cleanup as in
    // MakeStrokeShape is repeated.
    shape->Planarize();
    shape->RemoveInnerEdges();
    shape->Normalize();
}

// ---- CToolEraser ----------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kEraserEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolEraser::OnLButtonDown),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolEraser::OnLButtonUp),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolEraser::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolEraser::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolEraser::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolEraser::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolEraser::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolEraser::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolEraser::OnCapabilityQuery),
};
// The eraser previews in opaque white, whatever lies underneath.
const TBrushSpec kEraserDabBrush{kepColor(255, 255, 255, 255)};
// The eraser outline's smoothing (the eraser has no setting of its own).
constexpr int32_t kEraserSmoothing = 50;
}  // namespace

const EventMap CToolEraser::s_eventMap{&CMessageHandler::s_eventMap, kEraserEntries};

std::optional<TToolSettings> CToolEraser::GetRememberedOptions(const TToolSettings& others) const
{
    TToolSettings s = others;
    s.eraserSize = GetTip().size;
    s.eraserStyle = GetTip().style;
    return s;
}

void CToolEraser::SetRememberedOptions(const TToolSettings& settings)
{
    // As with the brush, the size comes from the bounded copy and the style is checked by
    // BoundedTip.
    const TToolSettings s = BoundToolSettings(settings);
    SetTip(BoundedTip(s.eraserSize, settings.eraserStyle));
}

int32_t CToolEraser::OnLButtonDown(uintptr_t, int32_t x, int32_t y) { return stroke_.Press(*this, x, y); }

int32_t CToolEraser::OnDragBegin(uintptr_t, int32_t x, int32_t y)
{
    stroke_.Begin(x, y);
    return 1;
}

int32_t CToolEraser::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    stroke_.Move(GetWindow(), x, y);
    return 1;
}

int32_t CToolEraser::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    stroke_.Cancel();
    Repaint(GetWindow());
    return 1;
}

void CToolEraser::Paint(IOverlayPainter& painter)
{
    CTool::Paint(painter);
    // Needs no test of its own, since PaintDabs draws nothing unless a stroke is under way.
    stroke_.PaintDabs(painter, kEraserDabBrush);
}

int32_t CToolEraser::OnSetCursor(ICanvasInputWindow*, uint32_t hitCode, uint32_t)
{
    return stroke_.ShowCursor(GetWindow(), hitCode) ? 1 : 0;
}

int32_t CToolEraser::OnActivate(uintptr_t active) { return ActivateTipTool(stroke_, active); }

int32_t CToolEraser::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // Sets the whole flag word, where the brush only adds bits to it.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) = kCapClearOnPress;
    return 0;
}

void CToolEraser::Erase(kepShape& figure)
{
    // An outline with no area cuts nothing: no undo step for it.
    if (figure.PathCount() == 0) return;
    ToolEditor()->EraseByShape(figure);
}

int32_t CToolEraser::OnDragEnd(uintptr_t, int32_t, int32_t)
{
    std::vector<double> track = stroke_.Finish();
    if (track.size() >= 4) {
        CTipStroke::CloseTrack(track);
        CTipStroke::TrackToLogical(track);
        // The figure gets its own solid fill, so erasing does not depend on the editor having a
        // current fill.
        if (std::unique_ptr<kepShape> figure = MakeStrokeShape(track, GetTip(), kEraserSmoothing, std::make_unique<kepFillStyle>(kepFillSolid)))
            Erase(*figure);
    }
    // Reached for every track, even one too short to erase anything, so the white dabs always go
    // away.
    Repaint(GetWindow());
    return 1;
}

int32_t CToolEraser::OnLButtonUp(uintptr_t, int32_t x, int32_t y)
{
    stroke_.Clear();
    if (!ToolEditor()->CanEditCurrentFrame()) return 1;
    std::unique_ptr<kepShape> figure = MakeTipShape(GetTip(), x, y, std::make_unique<kepFillStyle>(kepFillSolid));
    // MakeTipShape always returns a shape, so unlike the stroke's result it is used without a null
    // test.
    Erase(*figure);
    Repaint(GetWindow());
    return 1;
}
