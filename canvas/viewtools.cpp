/*
 * Pans and zooms the canvas view and resizes the stage with the mouse. Event maps route messages
 * to the handlers, and a message missing from a map falls to its parent map. Mouse points stay in
 * pixels and become logical twips, 20 to a pixel at 100 % zoom, when a hit, rectangle or size is
 * worked out. Panning scrolls on each move, while zooming and resizing draw feedback during the
 * drag and act when it ends uncancelled. The stage resize handler is a single shared object that
 * an install function hooks into the tool dispatcher.
 */
#include "canvas/viewtools.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document/document.h"
#include "editor/arrangecmds.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"

namespace {

constexpr int32_t kHandCursor = 129;
constexpr int32_t kZoomInCursor = 128;
constexpr int32_t kZoomOutCursor = 127;
constexpr int32_t kResizeWidthCursor = 112;
constexpr int32_t kResizeHeightCursor = 111;
constexpr int32_t kResizeCornerCursor = 113;
// The stage's sides in logical twips while dragging: 10 .. 2880 pixels.
constexpr int32_t kMinStageTwips = TShapeEditor::kMinStageSize * 20;
constexpr int32_t kMaxStageTwips = TShapeEditor::kMaxStageSize * 20;

// Scales pixels to screen twips before the editor's mapping. The product is formed in 64 bits and
// clamped, so an extreme coordinate saturates instead of overflowing.
POINT PixelToLogical(const POINT& pixel)
{
    return ToolEditor()->ScreenToLogical(POINT{int32_t(std::clamp<int64_t>(int64_t{pixel.x} * 20, INT32_MIN, INT32_MAX)),
                                               int32_t(std::clamp<int64_t>(int64_t{pixel.y} * 20, INT32_MIN, INT32_MAX))});
}

DocSettings* OpenDocumentSettings()
{
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    return doc != nullptr ? doc->GetSettings() : nullptr;
}

}  // namespace

// The point and the sides are in logical twips. The reach shrinks as the zoom grows, so it stays 4
// pixels on screen: 8000 / 100 is 80 twips at 100 %, 8000 / 200 is 40 twips at 200 %. A point
// exactly that far away misses.
int32_t StageHandleAt(const POINT& p, int32_t width, int32_t height, int32_t zoomPercent)
{
    if (zoomPercent <= 0) return CToolResizeMovie::kNone;
    const double r = 8000.0 / zoomPercent;
    const double dx = std::fabs(double(p.x) - width), dy = std::fabs(double(p.y) - height);
    // The corner goes first because near it the edge tests can hold as well. An edge counts only
    // along the stage's own side, both ends included.
    if (dx < r && dy < r) return CToolResizeMovie::kCorner;
    if (dx < r && p.y >= 0 && p.y <= height) return CToolResizeMovie::kRightEdge;
    if (dy < r && p.x >= 0 && p.x <= width) return CToolResizeMovie::kBottomEdge;
    return CToolResizeMovie::kNone;
}

// Rounds each side to whole pixels, then clamps it to the stage limits: 1009 twips is 50.45 pixels
// and gives 50, 1010 is 50.5 and gives 51. Negative coordinates end at the minimum.
POINT StageSizeAt(const POINT& p)
{
    auto side = [](int32_t twips) {
        const double pixels = std::trunc(twips / 20.0 + 0.5);
        return int32_t(std::clamp(pixels, double(TShapeEditor::kMinStageSize), double(TShapeEditor::kMaxStageSize)));
    };
    return POINT{side(p.x), side(p.y)};
}

// ---- hand -----------------------------------------------------------------------------------

namespace {
// The start of a drag shares the move handler, so the distance covered since the press is scrolled
// too.
constexpr EventMapEntry kHandEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolHand::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolHand::OnDragMove),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolHand::OnDragMove),
    EVENT_ENTRY(CM_SETCURSOR, &CToolHand::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolHand::OnActivate),
};
}  // namespace

const EventMap CToolHand::s_eventMap{&CMessageHandler::s_eventMap, kHandEntries};

int32_t CToolHand::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    // The press point has to be stored before the drag loop runs, since the first drag message
    // measures from it.
    last_ = POINT{x, y};
    RunDragLoop(last_);
    return 1;
}

int32_t CToolHand::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    // Previous minus present, so the scroll runs against the pointer: a move from x 100 to 130
    // gives -30. The difference of two 32-bit values may not fit in 32 bits, hence the wider type
    // and the clamp.
    const int64_t dx = int64_t{last_.x} - x, dy = int64_t{last_.y} - y;
    ToolEditor()->ScrollBy(int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
    // The distance so far is already scrolled; measuring the next move from the press point would
    // apply it again.
    last_ = POINT{x, y};
    return 1;
}

int32_t CToolHand::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    return SetClientCursor(GetWindow(), window, hitCode, kHandCursor);
}

int32_t CToolHand::OnActivate(uintptr_t active)
{
    UnselectOnActivate(active);
    return 0;
}

// ---- zoom -----------------------------------------------------------------------------------

namespace {
// This map's parent is the base message handler, not the drag tool, so the inherited drag handlers
// have to be listed here one by one.
constexpr EventMapEntry kZoomEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolDragDrop::OnLButtonDown),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolZoom::OnLButtonUp),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolDragDrop::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolDragDrop::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolDragDrop::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolDragDrop::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolZoom::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolZoom::OnActivate),
};
}  // namespace

const EventMap CToolZoom::s_eventMap{&CMessageHandler::s_eventMap, kZoomEntries};

// Only zooming in uses a rectangle; in the other mode the drag is refused.
int32_t CToolZoom::CanStartDrag(const POINT&) { return mode_ == kZoomIn ? 1 : 0; }

void CToolZoom::DrawFeedback(IOverlayPainter& painter)
{
    painter.SetPen(ToolEditor()->GetPen(0));
    painter.SetBrush(nullptr);
    painter.SetRasterOp(TRasterOp::NotXorPen);
    const POINT corners[4] = {start_, POINT{current_.x, start_.y}, current_, POINT{start_.x, current_.y}};
    painter.Polygon(corners, 4);
    painter.SetRasterOp(TRasterOp::Copy);
}

void CToolZoom::EndDrag(bool cancelled)
{
    if (cancelled) return;
    auto twips = [](int32_t v) { return int32_t(std::clamp<int64_t>(int64_t{v} * 20, INT32_MIN, INT32_MAX)); };
    // Ordering the corners makes the drag's direction irrelevant: from (300, 200) back to (100,
    // 50) gives left 2000, top 1000, right 6000, bottom 4000 in twips.
    const RECT pixels{twips(std::min(start_.x, current_.x)), twips(std::min(start_.y, current_.y)),
                      twips(std::max(start_.x, current_.x)), twips(std::max(start_.y, current_.y))};
    TShapeEditor* ed = ToolEditor();
    ed->ZoomToRect(ed->GetScreenToLogicalMatrix().TransformRect(pixels));
}

int32_t CToolZoom::OnLButtonUp(uintptr_t, int32_t x, int32_t y)
{
    const POINT p = PixelToLogical(POINT{x, y});
    if (mode_ == kZoomOut)
        ToolEditor()->ZoomOut(p.x, p.y);
    else
        ToolEditor()->ZoomIn(p.x, p.y);
    return 1;
}

int32_t CToolZoom::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    return SetClientCursor(GetWindow(), window, hitCode, mode_ == kZoomIn ? kZoomInCursor : kZoomOutCursor);
}

int32_t CToolZoom::OnActivate(uintptr_t active)
{
    UnselectOnActivate(active);
    return 0;
}

// ---- stage resize ---------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kResizeEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &CToolResizeMovie::OnSetCursor),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolResizeMovie::OnDragMove),
};
}  // namespace

const EventMap CToolResizeMovie::s_eventMap{&CToolDragDrop::s_eventMap, kResizeEntries};
// EndDrag gets the settings through this replaceable function; if the pointer or its result is
// null, the drag ends without a command.
DocSettings* (*CToolResizeMovie::s_settings)() = &OpenDocumentSettings;

int32_t CToolResizeMovie::HitTest(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    const POINT stage = ed->GetStageSize();
    return StageHandleAt(PixelToLogical(POINT{x, y}), stage.x * 20, stage.y * 20, ed->GetZoomPercent());
}

// Clamps in logical space, where the limits hold at any zoom, then returns to pixels. The division
// drops fractions, so the point can convert back to slightly off a limit; StageSizeAt clamps again
// for that reason.
POINT CToolResizeMovie::AdjustPoint(uintptr_t, const POINT& in)
{
    TShapeEditor* ed = ToolEditor();
    POINT p = PixelToLogical(in);
    p.x = std::clamp(p.x, kMinStageTwips, kMaxStageTwips);
    p.y = std::clamp(p.y, kMinStageTwips, kMaxStageTwips);
    const POINT screen = ed->LogicalToScreen(p);
    return POINT{screen.x / 20, screen.y / 20};
}

void CToolResizeMovie::DrawFeedback(IOverlayPainter& painter)
{
    if (GetWindow() == nullptr) return;
    const RECT client = GetWindow()->GetClientRect();
    painter.SetPen(ToolEditor()->GetPen(0));
    painter.SetRasterOp(TRasterOp::NotXorPen);
    if (dragMode_ == kRightEdge || dragMode_ == kCorner)
        painter.Line(POINT{current_.x, client.top}, POINT{current_.x, client.bottom});
    if (dragMode_ == kBottomEdge || dragMode_ == kCorner)
        painter.Line(POINT{client.left, current_.y}, POINT{client.right, current_.y});
    painter.SetRasterOp(TRasterOp::Copy);
}

// The side that is not dragged comes from the stage, so drifting along the edge has no effect:
// pulling the right edge of a 500 x 400 stage to 600 gives 600 x 400 whatever the pointer's y.
POINT CToolResizeMovie::DraggedSize() const
{
    const POINT stage = ToolEditor()->GetStageSize();
    POINT size = StageSizeAt(PixelToLogical(current_));
    if (dragMode_ == kRightEdge) size.y = stage.y;
    if (dragMode_ == kBottomEdge) size.x = stage.x;
    return size;
}

int32_t CToolResizeMovie::OnDragMove(uintptr_t keys, int32_t x, int32_t y)
{
    CToolDragDrop::OnDragMove(keys, x, y);
    const POINT size = DraggedSize();
    // Height goes in the upper 16 bits, width in the lower: 600 x 400 packs to 400 * 65536 + 600 =
    // 26215000.
    const uint32_t packed = (uint32_t(size.y) << 16) | (uint32_t(size.x) & 0xFFFFu);
    NotifySubject(kSubjectChangeMovieSize, NotifyArg{packed});
    return 1;
}

void CToolResizeMovie::EndDrag(bool cancelled)
{
    if (cancelled) return;
    DocSettings* settings = s_settings != nullptr ? s_settings() : nullptr;
    if (settings == nullptr) return;
    const POINT size = DraggedSize();
    const POINT stage = ToolEditor()->GetStageSize();
    if (size.x == stage.x && size.y == stage.y) return;  // a drag back to where it began
    // The command takes a background along with the size, so the present one is passed on.
    ToolEditor()->DoCommand(std::make_unique<CCmdChangeMovieProp>(*settings, settings->background, size.x, size.y));
}

int32_t CToolResizeMovie::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    if (hitCode != HT_CLIENT) return 0;
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr) return 0;
    // During a drag the grabbed handle decides the cursor, even when the pointer strays from it;
    // otherwise the handle under the pointer does.
    int32_t mode = dragMode_;
    if (!IsDragging()) {
        const POINT p = w->GetCursorPos();
        mode = HitTest(0, p.x, p.y);
    }
    const int32_t id = mode == kRightEdge ? kResizeWidthCursor
                       : mode == kBottomEdge ? kResizeHeightCursor
                       : mode == kCorner   ? kResizeCornerCursor
                                           : 0;
    if (id == 0) return 0;
    w->SetCursorId(id);
    return 1;
}

CToolResizeMovie& GetStageResizeHandler()
{
    static CToolResizeMovie handler;
    return handler;
}

// Repeated calls store the same shared handler. The hit test reduces the handle found to yes or
// no.
void InstallStageResizeHandler()
{
    CToolDispatch::s_resizeMovie = &GetStageResizeHandler();
    CToolDispatch::s_resizeMovieHitTest = [](const POINT& pixel) {
        return GetStageResizeHandler().HitTest(0, pixel.x, pixel.y) != CToolResizeMovie::kNone;
    };
}
