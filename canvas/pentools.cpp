/*
 * Turns mouse input into vector shapes through two tools. The pencil gathers pixels while the
 * button is held, then at release converts the whole track to twips, closes it if it can, and
 * recognises or fits it. The pen converts each point as it is placed and keeps it in a point list
 * with a parallel list of kinds, which must stay the same length; committing turns the two into
 * edge records. Both end alike: styles are cloned from the editor, fitted to the bounds, and the
 * finished shape is handed over before any tool switch.
 */
#include "canvas/pentools.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "canvas/sketchpad.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "platform/profile.h"
#include "platform/vk.h"

namespace {

constexpr int32_t kPencilCursor = 106;
constexpr int32_t kPencilCursorLocked = 107;
constexpr int32_t kPenCursor = 104;
constexpr int32_t kPenCursorLocked = 105;
// Fitting errors (square twips) of the smooth and the ink pencil.
constexpr double kSmoothError = 6400.0;
constexpr double kInkError = 1600.0;
// The widest on-screen pencil stroke, in pixels.
constexpr int64_t kMaxStrokeWidth = 1000;

// Callers add and double in 64 bits, so a result past the int32 range stops at its limit instead
// of wrapping to the other side of the canvas.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// False means the cursor was left alone, because the pointer is outside the client area or there
// is no window; both tools then return 0 for the message.
bool SetEditorCursor(ICanvasInputWindow* window, uint32_t hitCode, int32_t editable, int32_t locked)
{
    if (hitCode != HT_CLIENT || window == nullptr) return false;
    window->SetCursorId(ToolEditor()->CanEditCurrentFrame() ? editable : locked);
    return true;
}

// A null style stays null, which leaves the shape without that fill or line. Otherwise the shape
// gets a copy of its own, independent of the editor's current style.
std::unique_ptr<kepFillStyle> CloneFill(const kepFillStyle* fill) { return fill != nullptr ? fill->Clone() : nullptr; }
std::unique_ptr<kepLineStyle> CloneLine(const kepLineStyle* line) { return line != nullptr ? line->Clone() : nullptr; }

}  // namespace

int32_t ReadPencilMode(const IProfile& profile)
{
    const int32_t mode = profile.GetInt(kPencilSection, kPencilModeEntry, kPencilSmooth);
    // The range test works because the modes are the consecutive values 0 to 2; a stored 7 gives
    // Smooth.
    return mode >= kPencilRecognise && mode <= kPencilInk ? mode : kPencilSmooth;
}

// ---- CToolPencil ----------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kPencilEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolPencil::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolPencil::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolPencil::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolPencil::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolPencil::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolPencil::OnSetCursor),
};
}  // namespace

const EventMap CToolPencil::s_eventMap{&CToolFreehandCreator::s_eventMap, kPencilEntries};

int32_t CToolPencil::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    // A frame that cannot be edited refuses the press before the drag loop starts, so no stroke
    // begins on it.
    if (!ToolEditor()->CanEditCurrentFrame()) return 0;
    RunDragLoop(POINT{x, y});
    return 1;
}

int32_t CToolPencil::OnDragBegin(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    // The mode is read once and kept for the whole stroke; a menu change made meanwhile applies to
    // the next one.
    mode_ = ReadPencilMode(GetProfile());
    const int64_t zoom = ed->GetZoomPercent();
    const kepLineStyle* line = ed->GetCurrentLineStyle();
    // Without a line style, or with one whose fill is not solid, the preview pen is black and one
    // pixel wide at 100%. The division truncates: 250% gives 2, and 50% gives 0, which the clamp
    // raises to 1.
    if (line == nullptr || (line->fill != nullptr && line->fill->type != kepFillSolid)) {
        strokePen_ = TPenSpec{TPenStyle::Solid, static_cast<int32_t>(std::clamp<int64_t>(zoom / 100, 1, kMaxStrokeWidth)),
                              kepColor(0, 0, 0, 255)};
    } else {
        // Twips become whole pixels before the zoom is applied: 50 twips give 2 pixels, and 3 at
        // 150%. A hairline of width 0 is raised to 1 by the clamp.
        const int64_t width = zoom * (int64_t{line->width} / 20) / 100;
        strokePen_ = TPenSpec{TPenStyle::Solid, static_cast<int32_t>(std::clamp<int64_t>(width, 1, kMaxStrokeWidth)), line->color};
        // Only the preview is opaque; the finished shape clones the line style with its own alpha.
        strokePen_.colour.alpha = 255;
    }
    track_.clear();
    // The press point goes in at once, so OnDragMove can rely on the track having a last point
    // while stroking_ is set.
    track_.push_back(POINT{x, y});
    stroking_ = true;
    return 1;
}

int32_t CToolPencil::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    // After an end or a cancel the track is empty, and back() on it would be undefined.
    if (!stroking_) return 1;
    const POINT from = track_.back();
    track_.push_back(POINT{x, y});
    InvalidateSegment(from, track_.back());
    return 1;
}

void CToolPencil::InvalidateSegment(const POINT& a, const POINT& b)
{
    ICanvasInputWindow* w = GetWindow();
    if (w == nullptr) return;
    // Only the box of the new segment is repainted, widened by the pen. The extra 1 on the right
    // and bottom is there because those edges of a RECT are exclusive: from x 10 to 20 with a pen
    // of 3, the box runs from 6 to 25.
    const int64_t grow = strokePen_.width + 1;
    const RECT r{Saturate(std::min<int64_t>(a.x, b.x) - grow), Saturate(std::min<int64_t>(a.y, b.y) - grow),
                 Saturate(std::max<int64_t>(a.x, b.x) + grow + 1), Saturate(std::max<int64_t>(a.y, b.y) + grow + 1)};
    w->Invalidate(&r);
}

void CToolPencil::Paint(IOverlayPainter& painter)
{
    CToolFreehandCreator::Paint(painter);
    if (!stroking_ || track_.size() < 2) return;
    painter.SetRasterOp(TRasterOp::Copy);
    painter.SetPen(&strokePen_);
    painter.SetBrush(nullptr);
    for (size_t i = 1; i < track_.size(); ++i) painter.Line(track_[i - 1], track_[i]);
}

int32_t CToolPencil::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    stroking_ = false;
    track_.clear();
    // The preview may have crossed any part of the canvas, so no rectangle is given.
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolPencil::OnDragEnd(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    if (!stroking_) return 1;
    stroking_ = false;
    // The stroke leaves the members before the shape is built, so a paint during the insertion
    // finds no running stroke. A moved-from vector has no guaranteed content, hence the clear.
    std::vector<POINT> track = std::move(track_);
    track_.clear();
    track.push_back(POINT{x, y});
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);

    // One view matrix, the one in force at release, converts the whole track.
    for (POINT& p : track) p = shape_creator::PixelToTwips(GetViewMatrix(), p);
    QSVectorList2F stroke(track);
    QSketchpad pad = QSketchpad::ForPencil();
    // Closing comes before the two reads below: IsClosed decides about the fill, and the point
    // list is taken back from the stroke because closing may have changed it.
    stroke.CloseStroke(0.3f, 200);
    track = stroke.ToPoints();
    // A stroke that never left its first point draws nothing.
    if (track.size() < 2) return 1;

    // An open stroke gets no fill, only the line.
    std::unique_ptr<kepFillStyle> fill = stroke.IsClosed() ? CloneFill(ed->GetCurrentFillStyle()) : nullptr;
    std::unique_ptr<kepLineStyle> line = CloneLine(ed->GetCurrentLineStyle());
    const bool planarize = ed->GetDrawAs() != 2;
    auto shape = std::make_unique<kepShape>();
    const int32_t n = static_cast<int32_t>(track.size());
    // The styles are moved only once a branch is chosen, so a stroke that recognition rejects
    // still has them for the freehand fit. That fallback uses the smooth error, since the mode is
    // not ink.
    if (mode_ == kPencilRecognise && pad.Recognize(stroke))
        pad.BuildShape(*shape, std::move(fill), std::move(line), planarize);
    else
        shape->MakeFromFreehand(track.data(), n, std::move(fill), std::move(line), mode_ == kPencilInk ? kInkError : kSmoothError,
                                planarize);
    shape_creator::FitStylesToBounds(*shape);
    ed->InsertDrawnShape(std::move(shape));
    // The switch waits until the shape has been handed over; from that point the local shape
    // pointer is empty.
    ed->SwitchTool(shape_creator::ToolAfterDrawing(ed->GetDrawAs()));
    return 1;
}

int32_t CToolPencil::OnSetCursor(ICanvasInputWindow*, uint32_t hitCode, uint32_t)
{
    return SetEditorCursor(GetWindow(), hitCode, kPencilCursor, kPencilCursorLocked) ? 1 : 0;
}

// ---- CToolPen -------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kPenEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolPen::OnLButtonDown),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolPen::OnLButtonUp),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolPen::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolPen::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolPen::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolPen::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolPen::OnSetCursor),
    EVENT_ENTRY(CM_RBUTTONDOWN, &CToolPen::OnRButtonDown),
    EVENT_ENTRY(CM_LBUTTONDBLCLK, &CToolPen::OnLButtonDblClk),
    EVENT_ENTRY(CM_KEYDOWN, &CToolPen::OnKeyDown),
    EVENT_ENTRY(CM_PAINT, &CToolPen::OnPaint),
    EVENT_ENTRY(CM_ACTIVATE, &CToolPen::OnActivate),
};
// The points closer than this on both axes (pixels) close the path.
constexpr int32_t kCloseDistance = 4;
}  // namespace

const EventMap CToolPen::s_eventMap{&CToolFreehandCreator::s_eventMap, kPenEntries};

void CToolPen::Invalidate()
{
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
}

POINT CToolPen::LogicalToPixel(const POINT& logical)
{
    // TransformPoint works in place, so a copy is transformed and the stored twips stay as they
    // are.
    POINT p = logical;
    ToolEditor()->GetLogicalToPixelMatrix().TransformPoint(p);
    return p;
}

std::vector<POINT> CToolPen::GetPoints() const
{
    std::vector<POINT> pixels;
    pixels.reserve(points_.size());
    for (const POINT& p : points_) pixels.push_back(LogicalToPixel(p));
    return pixels;
}

POINT CToolPen::GetDragControl() const
{
    // With the press at (100, 100) and the pointer at (130, 90), the control is (70, 110).
    // Doubling in 64 bits keeps far coordinates from overflowing.
    return POINT{Saturate(2 * int64_t{anchor_.x} - handle_.x), Saturate(2 * int64_t{anchor_.y} - handle_.y)};
}

// The press adds no point itself: OnLButtonUp adds a corner and OnDragEnd a curve. An empty path
// starts no drag loop, because a curve needs an earlier point to start from.
int32_t CToolPen::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    if (!ToolEditor()->CanEditCurrentFrame()) return 0;
    if (!points_.empty()) RunDragLoop(POINT{x, y});
    return 1;
}

int32_t CToolPen::OnLButtonUp(uintptr_t, int32_t x, int32_t y)
{
    if (!ToolEditor()->CanEditCurrentFrame()) return 0;
    // Each point is pushed together with its kind; painting indexes both lists by the same number,
    // and Commit drops a path whose lists differ in length.
    points_.push_back(shape_creator::PixelToTwips(GetViewMatrix(), POINT{x, y}));
    kinds_.push_back(kAnchor);
    Invalidate();
    return 1;
}

int32_t CToolPen::OnDragBegin(uintptr_t, int32_t x, int32_t y)
{
    // Handle and anchor start equal, so the mirrored control lies on the press point until the
    // pointer moves.
    anchor_ = handle_ = POINT{x, y};
    dragging_ = true;
    Invalidate();
    return 1;
}

int32_t CToolPen::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    handle_ = POINT{x, y};
    Invalidate();
    return 1;
}

int32_t CToolPen::OnDragEnd(uintptr_t, int32_t x, int32_t y)
{
    // A cancelled drag has already cleared the flag, so a later end adds nothing.
    if (!dragging_) return 1;
    dragging_ = false;
    handle_ = POINT{x, y};
    // A drag starts only from a path with a point; one emptied meanwhile takes the press as a corner.
    if (!points_.empty()) {
        // The control goes in before the anchor it leads to, because painting and Commit read a
        // curve as start, control, end. A corner followed by a drag gives the kinds 0, 1, 0.
        points_.push_back(shape_creator::PixelToTwips(GetViewMatrix(), GetDragControl()));
        kinds_.push_back(kControl);
    }
    points_.push_back(shape_creator::PixelToTwips(GetViewMatrix(), anchor_));
    kinds_.push_back(kAnchor);
    Invalidate();
    return 1;
}

int32_t CToolPen::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    // Only the running drag is dropped; the points placed earlier stay in the path.
    dragging_ = false;
    Invalidate();
    return 1;
}

int32_t CToolPen::OnSetCursor(ICanvasInputWindow*, uint32_t hitCode, uint32_t)
{
    return SetEditorCursor(GetWindow(), hitCode, kPenCursor, kPenCursorLocked) ? 1 : 0;
}

bool CToolPen::CommitFromUser()
{
    if (!ToolEditor()->CanEditCurrentFrame() || points_.empty()) return false;
    Commit(true);
    return true;
}

int32_t CToolPen::OnRButtonDown(uintptr_t keys, int32_t x, int32_t y) { return OnLButtonDblClk(keys, x, y); }

int32_t CToolPen::OnLButtonDblClk(uintptr_t, int32_t, int32_t) { return CommitFromUser() ? 1 : 0; }

int32_t CToolPen::OnKeyDown(uintptr_t key, uint32_t, uint32_t)
{
    if (key != VK_RETURN) return 0;
    return CommitFromUser() ? 1 : 0;
}

int32_t CToolPen::OnActivate(uintptr_t active)
{
    TShapeEditor* ed = ToolEditor();
    if (active == 0) {
        // The user is choosing another tool: the path goes in, and that tool stays chosen.
        Commit(false);
        return 0;
    }
    // The lock is held until the function returns, so it covers both the unselecting and the view
    // update.
    TEditorLock lock;
    ed->UnselectAll();
    ed->UpdateView();
    return 0;
}

int32_t CToolPen::OnPaint(IOverlayPainter* painter)
{
    if (painter == nullptr || points_.empty()) return 0;
    TShapeEditor* ed = ToolEditor();
    IOverlayPainter& p = *painter;
    const std::vector<POINT> pixels = GetPoints();
    p.SetRasterOp(TRasterOp::Copy);
    p.SetPen(ed->GetPen(5));
    p.SetBrush(ed->GetBrush(1));
    for (size_t i = 1; i < pixels.size(); ++i) {
        if (kinds_[i] == kControl && i + 1 < pixels.size()) {
            p.QuadCurve(pixels[i - 1], pixels[i], pixels[i + 1]);
            ++i;
        } else {
            p.Line(pixels[i - 1], pixels[i]);
        }
    }
    // The corner squares are drawn in a second pass so that they lie over the lines; controls get
    // none.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (kinds_[i] != kAnchor) continue;
        const POINT c = pixels[i];
        const POINT square[4] = {{c.x - 2, c.y - 2}, {c.x + 2, c.y - 2}, {c.x + 2, c.y + 2}, {c.x - 2, c.y + 2}};
        p.Polygon(square, 4);
    }
    // The drag is not in the path yet, so its handle line and the coming curve are drawn
    // separately. The early return on an empty path guarantees pixels.back() here.
    if (dragging_) {
        const POINT c = GetDragControl();
        p.SetRasterOp(TRasterOp::NotXorPen);
        p.SetPen(ed->GetPen(1));
        p.SetBrush(ed->GetBrush(1));
        p.Line(c, handle_);
        for (const POINT& q : {c, anchor_, handle_}) p.Ellipse(RECT{q.x - 2, q.y - 2, q.x + 2, q.y + 2});
        p.QuadCurve(pixels.back(), c, anchor_);
        p.SetRasterOp(TRasterOp::Copy);
    }
    return 0;
}

void CToolPen::Commit(bool switchTool)
{
    // The path is taken first: the tool switch below deactivates this tool, which commits again.
    std::vector<POINT> points = std::move(points_);
    std::vector<int32_t> kinds = std::move(kinds_);
    points_.clear();
    kinds_.clear();
    Invalidate();
    // These early exits come after the path has been emptied and before the tool switch, so a path
    // too short to draw leaves the tool as it is.
    if (points.size() < 2 || kinds.size() != points.size()) return;

    TShapeEditor* ed = ToolEditor();
    const POINT first = points.front();
    // This is a reference into the list: closing the path below overwrites its final point, and
    // the records then end exactly on the first.
    POINT& last = points.back();
    // The ends close when they are within 3 pixels of each other on the screen as it is now.
    const POINT firstPixel = LogicalToPixel(first), lastPixel = LogicalToPixel(last);
    // Both axes must be under the limit: ends 3 pixels apart close, ends 4 apart stay open.
    // Measuring in pixels makes the reach in twips shrink as the view is zoomed in.
    if (std::abs(int64_t{lastPixel.x} - firstPixel.x) < kCloseDistance && std::abs(int64_t{lastPixel.y} - firstPixel.y) < kCloseDistance)
        last = first;
    // Clicks that all landed on one point draw nothing.
    if (std::all_of(points.begin(), points.end(), [&](const POINT& p) { return p == first; })) return;
    const bool closed = last == first;

    auto shape = std::make_unique<kepShape>();
    // A style bit is set only when that style was added, so an index left at 0 is not announced as
    // a change.
    uint32_t flags = kStyleMoveTo;
    uint16_t lineIndex = 0, fillIndex = 0;
    if (const kepLineStyle* line = ed->GetCurrentLineStyle()) {
        lineIndex = static_cast<uint16_t>(shape->AddLineStyle(line->Clone()));
        flags |= kStyleLine;
    }
    // An open path gets no fill even when one is current. Only the first fill side is used; the
    // second is passed as 0.
    if (const kepFillStyle* fill = ed->GetCurrentFillStyle(); fill != nullptr && closed) {
        fillIndex = static_cast<uint16_t>(shape->AddFillStyle(fill->Clone()));
        flags |= kStyleFill0;
    }
    std::vector<kepShapeRecord> records;
    // The first record moves to an absolute position; the edges after it are offsets, which is why
    // pen follows the end of each one.
    records.push_back(kepShapeRecord::StyleChange(flags, fillIndex, 0, lineIndex, points[0].x, points[0].y));
    POINT pen = points[0];
    for (size_t i = 1; i < points.size(); ++i) {
        // A control without a following point matches neither branch and produces no record.
        if (kinds[i] == kControl && i + 1 < points.size()) {
            const POINT c = points[i], e = points[i + 1];
            // The end is relative to the control, not to the pen: from (0, 0) with control (100,
            // 0) and end (100, 100) the record holds 100, 0, 0, 100.
            records.push_back(kepShapeRecord::Curve(c.x - pen.x, c.y - pen.y, e.x - c.x, e.y - c.y));
            pen = e;
            ++i;
        } else if (kinds[i] == kAnchor) {
            records.push_back(kepShapeRecord::Straight(points[i].x - pen.x, points[i].y - pen.y));
            pen = points[i];
        }
    }
    shape->SetRecords(records, ed->GetDrawAs() != 2);
    shape_creator::FitStylesToBounds(*shape);
    ed->InsertDrawnShape(std::move(shape));
    if (switchTool) ed->SwitchTool(shape_creator::ToolAfterDrawing(ed->GetDrawAs()));
}
