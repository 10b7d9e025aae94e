/*
 * Turns mouse drags on the canvas into lines, rectangles, ovals, regular polygons, rounded
 * rectangles and stars. During a drag AdjustPoint corrects the moving point and DrawFeedback
 * outlines the result in client pixels. When the drag ends, EndDrag maps the original pixel points
 * to twips, builds the geometry again at that finer scale, fits clones of the editor's current
 * styles to it and passes the shape to Commit, which inserts it and changes tool. The point
 * builders know no units, so preview and final shape share them. The star alone needs two drags
 * and keeps its centre, its first radius point and a stage flag between them.
 */
#include "canvas/shapetools.h"

#include <algorithm>
#include <cmath>

#include "canvas/formatpainter.h"
#include "editor/saturate.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "platform/vk.h"

// ---- shared helpers ----------------------------------------------------------------------------

namespace shape_creator {

int32_t SetCreatorCursor(ICanvasInputWindow* window, uint32_t hitCode)
{
    if (hitCode != HT_CLIENT || window == nullptr) return 0;
    window->SetCursorId(ToolEditor()->CanEditCurrentFrame() ? kCursorDraw : kCursorNoDraw);
    return 1;
}

// Widening to 64 bits before the multiplication keeps a far-off pixel from wrapping. Pixel 10
// becomes 200 before the view matrix is applied, so the matrix works on twips, not pixels.
POINT PixelToTwips(const kepMatrix& view, const POINT& pixel)
{
    POINT p{SaturateI32(int64_t{pixel.x} * 20), SaturateI32(int64_t{pixel.y} * 20)};
    view.TransformPoint(p);
    return p;
}

// The caller owns the clone, so fitting its fill to one shape does not touch the style the editor
// goes on using.
std::unique_ptr<kepFillStyle> CloneCurrentFill(TShapeEditor& ed)
{
    const kepFillStyle* fill = ed.GetCurrentFillStyle();
    return fill != nullptr ? fill->Clone() : nullptr;
}

std::unique_ptr<kepLineStyle> CloneCurrentLine(TShapeEditor& ed)
{
    const kepLineStyle* line = ed.GetCurrentLineStyle();
    return line != nullptr ? line->Clone() : nullptr;
}

int32_t ToolAfterDrawing(int32_t drawAs)
{
    if (drawAs == 2) return kToolSubselection;
    if (drawAs == 0) return kToolSelection;
    return kToolFreeTransform;
}

// The shape must already hold its geometry and styles, because the box is measured from them,
// strokes included. Only the first style of each table is fitted, and an empty table or a null
// style is passed over.
void FitStylesToBounds(kepShape& shape)
{
    RECT b{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    shape.GetBounds(b, spec);
    kepLineStyle* line = shape.LineStyles().empty() ? nullptr : shape.LineStyles().front().get();
    if (line != nullptr && line->fill != nullptr) FitFillStyleToRect(*line->fill, b);
    if (!shape.FillStyles().empty() && shape.FillStyles().front() != nullptr) {
        // The box includes the stroke, so the fill is fitted to a box drawn in by the line width
        // on each side: bounds 0 to 1000 with width 40 give 40 to 960. Without a line style the
        // inset is 0.
        const int64_t w = line != nullptr ? int64_t{line->width} : 0;
        FitFillStyleToRect(*shape.FillStyles().front(),
                           RECT{SaturateI32(b.left + w), SaturateI32(b.top + w), SaturateI32(b.right - w), SaturateI32(b.bottom - w)});
    }
}

}  // namespace shape_creator

using namespace shape_creator;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kMinExtent = 4;  // pixels

// Orders the corners so that a drag in any direction gives left <= right and top <= bottom: (30,
// 10) and (5, 40) give 5, 10, 30, 40.
RECT Normalized(const POINT& a, const POINT& b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The 64-bit amount makes each sum 64-bit, so a box near the edge of the 32-bit range is held
// there instead of wrapping.
RECT Inflated(const RECT& r, int64_t by)
{
    return RECT{SaturateI32(r.left - by), SaturateI32(r.top - by), SaturateI32(r.right + by),
                SaturateI32(r.bottom + by)};
}

int64_t LineWidth(const kepLineStyle* line) { return line != nullptr ? int64_t{line->width} : 0; }

// The line's fill gets a box one full line width larger on each side, so it covers the stroke
// lying outside the geometry. With width 40, a side from 0 to 1000 becomes -40 to 1040.
void FitLineFill(kepLineStyle* line, const RECT& r)
{
    if (line != nullptr) FitShapeFill(line->fill.get(), Inflated(r, LineWidth(line)));
}


POINT TruncPoint(const POINT& centre, long double x, long double y)
{
    return POINT{TruncI32(static_cast<double>(centre.x + x)), TruncI32(static_cast<double>(centre.y + y))};
}

double Distance(const POINT& a, const POINT& b)
{
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// At least 4 pixels from the reference on each axis.
POINT AwayFrom(const POINT& ref, POINT p, int64_t dx, int64_t dy)
{
    // Each axis is treated on its own, and the correction goes to the positive side whatever the
    // drag's direction: with the reference at 100, a point at 98 moves to 104, not 96.
    if (std::abs(dx) < kMinExtent) p.x = SaturateI32(int64_t{ref.x} + kMinExtent);
    if (std::abs(dy) < kMinExtent) p.y = SaturateI32(int64_t{ref.y} + kMinExtent);
    return p;
}

void DrawRoundRectOutline(IOverlayPainter& painter, const std::array<POINT, 20>& p)
{
    // Each corner takes five points: two quadratics sharing the middle one, then a straight side
    // to the next corner's first point. The modulo leads the last side back to point 0.
    for (size_t q = 0; q < 4; ++q) {
        const size_t k = q * 5;
        painter.QuadCurve(p[k], p[k + 1], p[k + 2]);
        painter.QuadCurve(p[k + 2], p[k + 3], p[k + 4]);
        painter.Line(p[k + 4], p[(k + 5) % 20]);
    }
}

const TPenSpec kBlackPen{TPenStyle::Solid, 1, kepColor(0, 0, 0, 255)};

}  // namespace

// ---- geometry ------------------------------------------------------------------------------------

std::vector<POINT> MakeRegularPolygon(int32_t n, const POINT& centre, const POINT& first)
{
    // A count below 1 gives an empty list, so the division by n further down never sees zero.
    if (n < 1) return {};
    std::vector<POINT> corners(static_cast<size_t>(n), centre);
    // With no radius there is no direction to normalise; returning here, with each corner on the
    // centre, avoids dividing by zero.
    if (first.x == centre.x && first.y == centre.y) return corners;
    const int64_t dx = int64_t{first.x} - centre.x, dy = int64_t{first.y} - centre.y;
    const long double r = std::sqrt(static_cast<long double>(dx * dx + dy * dy));
    long double c = dx / r, s = dy / r;
    const long double a = kTwoPi / n, ca = std::cos(a), sa = std::sin(a);
    // The first corner is stored as given, so it stays exactly under the pointer rather than
    // passing through the truncation the others get.
    corners[0] = first;
    for (int32_t i = 1; i < n; ++i) {
        // Turns the unit direction by one step with the angle-sum formulas, so sine and cosine are
        // computed once per polygon. Both new values need the old c and s, hence the temporaries.
        // For n = 4 and a first corner 100 to the right of the centre, the next lies about 100
        // below it, as y grows downward on screen.
        const long double c2 = c * ca - s * sa, s2 = s * ca + c * sa;
        c = c2;
        s = s2;
        corners[static_cast<size_t>(i)] = TruncPoint(centre, r * c, r * s);
    }
    return corners;
}

std::array<POINT, 20> MakeRoundRectPoints(const POINT& p0, const POINT& p1, int32_t radius)
{
    const RECT r = Normalized(p0, p1);
    const int64_t halfW = (int64_t{r.right} - r.left) / 2, halfH = (int64_t{r.bottom} - r.top) / 2;
    // The radius is held to half the shorter side so that opposite corners cannot overlap: a 100
    // by 40 box with radius 30 gets min(30, 50, 20) = 20. A negative radius becomes 0, and the
    // upper limit keeps the circle's full width of 2 * rr within 32 bits.
    const int32_t rr = static_cast<int32_t>(std::clamp<int64_t>(std::min({int64_t{radius}, halfW, halfH}), 0, INT32_MAX / 2));
    PointArray circle;
    // One circle around the origin serves the four corners; each takes a quarter of it and shifts
    // it to its own centre, in the order bottom right, bottom left, top left, top right.
    MakeEllipseQuadPoints(-rr, -rr, rr, rr, circle);
    // The circle's 17 points start at 45°; its point 14 is (r, 0), where the first corner starts.
    const POINT centres[4] = {{SaturateI32(int64_t{r.right} - rr), SaturateI32(int64_t{r.bottom} - rr)},
                              {SaturateI32(int64_t{r.left} + rr), SaturateI32(int64_t{r.bottom} - rr)},
                              {SaturateI32(int64_t{r.left} + rr), SaturateI32(int64_t{r.top} + rr)},
                              {SaturateI32(int64_t{r.right} - rr), SaturateI32(int64_t{r.top} + rr)}};
    std::array<POINT, 20> out{};
    for (size_t q = 0; q < 4; ++q) {
        for (size_t j = 0; j < 5; ++j) {
            // Quarter q reads circle points 14 to 2, 2 to 6, 6 to 10 or 10 to 14, wrapping after
            // 15. Neighbouring quarters share an end point on the circle, but their different
            // centres pull the two copies apart, which leaves room for the straight side between
            // them.
            const size_t k = (14 + 4 * q + j) % 16;
            out[q * 5 + j] = POINT{SaturateI32(int64_t(circle.points[2 * k]) + centres[q].x),
                                   SaturateI32(int64_t(circle.points[2 * k + 1]) + centres[q].y)};
        }
    }
    return out;
}

std::vector<kepShapeRecord> MakeRoundRectRecords(const std::array<POINT, 20>& p, uint16_t fill0, uint16_t line)
{
    // Subtracting as unsigned makes an oversized difference wrap, where signed overflow would be
    // undefined. From -2000000000 to 2000000000 the result is -294967296, and adding that back
    // modulo 2^32 still lands on the target.
    auto delta = [](const POINT& from, const POINT& to) {
        return POINT{static_cast<int32_t>(static_cast<uint32_t>(to.x) - static_cast<uint32_t>(from.x)),
                     static_cast<int32_t>(static_cast<uint32_t>(to.y) - static_cast<uint32_t>(from.y))};
    };
    // Index 0 means no style, so the matching flag is left off and a shape without a fill or a
    // line is still a valid outline.
    uint32_t flags = kStyleMoveTo;
    if (fill0 != 0) flags |= kStyleFill0;
    if (line != 0) flags |= kStyleLine;
    std::vector<kepShapeRecord> records;
    // One style change with the move to p[0], then two curves and one straight side for each of
    // four corners: 1 + 4 * 3 = 13.
    records.reserve(13);
    records.push_back(kepShapeRecord::StyleChange(flags, fill0, 0, line, p[0].x, p[0].y));
    for (size_t q = 0; q < 4; ++q) {
        const size_t k = q * 5;
        for (size_t arc = 0; arc < 2; ++arc) {
            // Records are relative: the control point is measured from the curve's start, and the
            // end point from the control point, not from the start.
            const POINT c = delta(p[k + 2 * arc], p[k + 2 * arc + 1]), a = delta(p[k + 2 * arc + 1], p[k + 2 * arc + 2]);
            records.push_back(kepShapeRecord::Curve(c.x, c.y, a.x, a.y));
        }
        // For the last corner the index wraps to 0, so the path closes on the point it began with.
        // A side of no length, as when the radius is half the box, still gets its record.
        const POINT d = delta(p[k + 4], p[(k + 5) % 20]);
        records.push_back(kepShapeRecord::Straight(d.x, d.y));
    }
    return records;
}

// Ring a lies at the distance of outer, ring b at the distance of second. Only the length to outer
// counts; the star's rotation comes from the direction to second. Either ring may be the wider
// one.
TStarRings MakeStarPoints(int32_t n, const POINT& centre, const POINT& outer, const POINT& second)
{
    TStarRings rings;
    if (n < 1) return rings;
    const long double r1 = Distance(centre, outer), r2 = Distance(centre, second);
    // A second point on the centre leaves no direction: the star then points right.
    long double c = 1, s = 0;
    if (r2 > 0) {
        c = (int64_t{second.x} - centre.x) / r2;
        s = (int64_t{second.y} - centre.y) / r2;
    }
    // Half the angle between two points of one ring, since the rings alternate: for n = 5 the step
    // is 36 degrees, with ring b at 0, 72, 144 and so on from the second point and ring a at 36,
    // 108, 180.
    const long double step = kTwoPi / (2.0L * n), cs = std::cos(step), ss = std::sin(step);
    // Works on c and s of the enclosing function by reference, so each call moves the shared
    // direction on; the loop's two calls per pass keep the rings interleaved.
    auto rotate = [&] {
        const long double c2 = c * cs - s * ss, s2 = s * cs + c * ss;
        c = c2;
        s = s2;
    };
    rings.a.reserve(static_cast<size_t>(n));
    rings.b.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // The first point of ring b is the second point itself.
        rings.b.push_back(i == 0 && r2 > 0 ? second : TruncPoint(centre, r2 * c, r2 * s));
        rotate();
        rings.a.push_back(TruncPoint(centre, r1 * c, r1 * s));
        rotate();
    }
    return rings;
}

// Accepts null, so callers need not check whether the editor had a current fill or whether a line
// style carries one.
void FitShapeFill(kepFillStyle* fill, const RECT& r)
{
    if (fill != nullptr) FitFillStyleToRect(*fill, r);
}

// ---- constraints -------------------------------------------------------------------------------

POINT ConstrainSquare(const POINT& start, const POINT& in)
{
    const int64_t dx = int64_t{in.x} - start.x, dy = int64_t{in.y} - start.y;
    // The sign is 1 when both distances point the same way, so the square stays in the quadrant of
    // the drag. From (0, 0), the point (30, -10) gives sign -1 and becomes (30, -30). A distance
    // of 0 on either axis also counts as -1, so (30, 0) becomes (30, -30) too.
    const int64_t sign = dx * dy >= 1 ? 1 : -1;
    POINT p = in;
    if (std::abs(dy) < std::abs(dx))
        p.y = SaturateI32(start.y + dx * sign);
    else
        p.x = SaturateI32(start.x + dy * sign);
    return p;
}

POINT ConstrainLine(const POINT& start, const POINT& in)
{
    const int64_t dx = int64_t{in.x} - start.x, dy = int64_t{in.y} - start.y;
    // The line is already vertical, and returning here keeps the slope below from dividing by
    // zero.
    if (dx == 0) return in;
    const double q = std::fabs(static_cast<double>(dy) / static_cast<double>(dx));
    POINT p = in;
    // The limits are the tangents of 22.5 and 67.5 degrees, so the line snaps to the nearest
    // multiple of 45 degrees. From (0, 0), the point (100, 30) has slope 0.3 and becomes (100, 0),
    // while (100, 60) has slope 0.6 and becomes (100, 100).
    if (q > 0.41421356 && q < 2.41421356) return ConstrainSquare(start, in);
    if (q <= 0.41421356)
        p.y = start.y;
    else
        p.x = start.x;
    return p;
}

// ---- the common drag part ------------------------------------------------------------------------

int32_t CToolShapeDrag::CanStartDrag(const POINT&) { return ToolEditor()->CanEditCurrentFrame() ? 1 : 0; }

int32_t CToolShapeDrag::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    return SetCreatorCursor(window != nullptr ? window : GetWindow(), hitCode);
}

// Takes ownership of the finished shape. The insertion comes before the tool switch, and the
// callers do this as their last step, once they have read the drag's points.
void CToolShapeDrag::Commit(std::unique_ptr<kepShape> shape)
{
    TShapeEditor* ed = ToolEditor();
    ed->InsertDrawnShape(std::move(shape));
    ed->SwitchTool(ToolAfterDrawing(ed->GetDrawAs()));
}

// Both axes must be under the limit, so a flat drag of 30 by 0 pixels still counts while one of 3
// by 3 does not. Line, Rect and Oval test this at the end; Polygon, RoundRect and Star use
// AwayFrom during the drag instead.
bool CToolShapeDrag::IsTooSmall() const
{
    return std::abs(int64_t{current_.x} - start_.x) < kMinExtent && std::abs(int64_t{current_.y} - start_.y) < kMinExtent;
}

void CToolShapeDrag::SelectFeedbackPen(IOverlayPainter& painter) const
{
    painter.SetRasterOp(TRasterOp::Copy);
    painter.SetPen(ToolEditor()->GetPen(kPenSelection));
    // Without a brush the preview is only an outline, and the drawing beneath stays visible.
    painter.SetBrush(nullptr);
}

// ---- Line --------------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kLineEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &CToolLine::OnSetCursor),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolLine::OnCapabilityQuery),
};
}  // namespace
// The map names the shared creator map as its parent, so the tool lists only the events it answers
// itself and activation still reaches the shared handler.
const EventMap CToolLine::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kLineEntries};

// Adds its bits to the caller's word and leaves those already set. Unlike the shared answer 0x1C0,
// it does not add bit 0x100.
int32_t CToolLine::OnCapabilityQuery(uintptr_t, intptr_t flags)
{
    *reinterpret_cast<uint32_t*>(flags) |= kLineCapabilities;
    return 0;
}

POINT CToolLine::AdjustPoint(uintptr_t keyFlags, const POINT& in)
{
    if (IsBeginningDrag() || (keyFlags & MK_SHIFT) == 0) return in;
    return ConstrainLine(start_, in);
}

void CToolLine::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    painter.Line(start_, current_);
}

void CToolLine::EndDrag(bool cancelled)
{
    if (cancelled || IsTooSmall()) return;
    TShapeEditor* ed = ToolEditor();
    const POINT p0 = StartTwips(), p1 = CurrentTwips();
    std::unique_ptr<kepLineStyle> line = CloneCurrentLine(*ed);
    // A horizontal or vertical line has a box with no height or width; the widening by the line
    // width is what gives the line's fill an area. It has to happen before MakeLine takes the
    // style.
    FitLineFill(line.get(), Normalized(p0, p1));
    auto shape = std::make_unique<kepShape>();
    shape->MakeLine(p0, p1, std::move(line));
    Commit(std::move(shape));
}

// ---- Rect and Oval -------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kRectEntries[] = {EVENT_ENTRY(CM_SETCURSOR, &CToolRect::OnSetCursor)};
constexpr EventMapEntry kOvalEntries[] = {EVENT_ENTRY(CM_SETCURSOR, &CToolOval::OnSetCursor)};
}  // namespace
const EventMap CToolRect::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kRectEntries};
const EventMap CToolOval::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kOvalEntries};

POINT CToolRect::AdjustPoint(uintptr_t keyFlags, const POINT& in)
{
    if (IsBeginningDrag() || (keyFlags & MK_SHIFT) == 0) return in;
    return ConstrainSquare(start_, in);
}

void CToolRect::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    const RECT r = Normalized(start_, current_);
    const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    painter.Polygon(corners, 4);
}

void CToolRect::Build(bool oval)
{
    TShapeEditor* ed = ToolEditor();
    // The corners are mapped first and ordered afterwards, because a view matrix that mirrors an
    // axis would undo an order set in pixels.
    const RECT r = Normalized(StartTwips(), CurrentTwips());
    std::unique_ptr<kepFillStyle> fill = CloneCurrentFill(*ed);
    std::unique_ptr<kepLineStyle> line = CloneCurrentLine(*ed);
    // Both styles are fitted while still held here, as the shape takes them over below. Either may
    // be null, and the shape is then built without it.
    FitShapeFill(fill.get(), r);
    FitLineFill(line.get(), r);
    auto shape = std::make_unique<kepShape>();
    if (oval)
        shape->MakeOval(r, std::move(fill), std::move(line));
    else
        shape->MakeRect(r, std::move(fill), std::move(line));
    Commit(std::move(shape));
}

void CToolRect::EndDrag(bool cancelled)
{
    if (!cancelled && !IsTooSmall()) Build(false);
}

void CToolOval::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    painter.Ellipse(Normalized(start_, current_));
}

void CToolOval::EndDrag(bool cancelled)
{
    if (!cancelled && !IsTooSmall()) Build(true);
}

// ---- Polygon -------------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kPolygonEntries[] = {EVENT_ENTRY(CM_SETCURSOR, &CToolPolygon::OnSetCursor)};
}  // namespace
const EventMap CToolPolygon::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kPolygonEntries};

// The preview buffer is resized along with the count, so corners_ matches count_ even before the
// next feedback is drawn.
void CToolPolygon::SetVertexCount(int32_t n)
{
    count_ = std::clamp(n, kVertexCountMin, kVertexCountMax);
    corners_.assign(static_cast<size_t>(count_), POINT{});
}

// Copies the settings it is given and replaces only its own field, so the values remembered for
// other tools pass through unchanged.
std::optional<TToolSettings> CToolPolygon::GetRememberedOptions(const TToolSettings& others) const
{
    TToolSettings s = others;
    s.polygonVertices = count_;
    return s;
}

void CToolPolygon::SetRememberedOptions(const TToolSettings& settings)
{
    SetVertexCount(BoundToolSettings(settings).polygonVertices);
}

POINT CToolPolygon::AdjustPoint(uintptr_t, const POINT& in)
{
    if (IsBeginningDrag()) return in;
    return AwayFrom(start_, in, int64_t{in.x} - start_.x, int64_t{in.y} - start_.y);
}

void CToolPolygon::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    // The press point is the centre and the pointer is the first corner, so a single drag sets
    // both size and rotation.
    corners_ = MakeRegularPolygon(count_, start_, current_);
    painter.Polygon(corners_.data(), static_cast<int32_t>(corners_.size()));
}

void CToolPolygon::EndDrag(bool cancelled)
{
    if (cancelled) return;
    TShapeEditor* ed = ToolEditor();
    const std::vector<POINT> corners = MakeRegularPolygon(count_, StartTwips(), CurrentTwips());
    auto shape = std::make_unique<kepShape>();
    shape->MakePolygon(corners.data(), static_cast<int32_t>(corners.size()), CloneCurrentFill(*ed), CloneCurrentLine(*ed));
    // Runs after MakePolygon because the corners rarely fill the circle's box; the styles are
    // fitted to the outline as really drawn.
    FitStylesToBounds(*shape);
    Commit(std::move(shape));
}

// ---- RoundRect -----------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kRoundRectEntries[] = {EVENT_ENTRY(CM_SETCURSOR, &CToolRoundRect::OnSetCursor)};
}  // namespace
const EventMap CToolRoundRect::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kRoundRectEntries};

void CToolRoundRect::SetRadius(int32_t radius) { radius_ = std::clamp(radius, kRoundRectRadiusMin, kRoundRectRadiusMax); }

std::optional<TToolSettings> CToolRoundRect::GetRememberedOptions(const TToolSettings& others) const
{
    TToolSettings s = others;
    s.roundRectRadius = radius_;
    return s;
}

void CToolRoundRect::SetRememberedOptions(const TToolSettings& settings)
{
    SetRadius(BoundToolSettings(settings).roundRectRadius);
}

POINT CToolRoundRect::AdjustPoint(uintptr_t keyFlags, const POINT& in)
{
    if (IsBeginningDrag()) return in;
    const POINT p = (keyFlags & MK_SHIFT) != 0 ? ConstrainSquare(start_, in) : in;
    return AwayFrom(start_, p, int64_t{in.x} - start_.x, int64_t{in.y} - start_.y);
}

void CToolRoundRect::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    DrawRoundRectOutline(painter, MakeRoundRectPoints(start_, current_, radius_));
}

void CToolRoundRect::EndDrag(bool cancelled)
{
    if (cancelled) return;
    TShapeEditor* ed = ToolEditor();
    const POINT p0 = StartTwips(), p1 = CurrentTwips();
    const RECT r = Normalized(p0, p1);
    // The radius option is in pixels, as the preview uses it, and is scaled here to match points
    // in twips: 10 becomes 200.
    const std::array<POINT, 20> points = MakeRoundRectPoints(p0, p1, radius_ * 20);
    auto shape = std::make_unique<kepShape>();
    // An index stays 0 when the editor has no such style, which MakeRoundRectRecords reads as
    // none. The styles are added before the records because the records refer to them by index.
    uint16_t fillIndex = 0, lineIndex = 0;
    if (std::unique_ptr<kepFillStyle> fill = CloneCurrentFill(*ed)) {
        FitShapeFill(fill.get(), r);
        fillIndex = static_cast<uint16_t>(shape->AddFillStyle(std::move(fill)));
    }
    if (std::unique_ptr<kepLineStyle> line = CloneCurrentLine(*ed)) {
        FitLineFill(line.get(), r);
        lineIndex = static_cast<uint16_t>(shape->AddLineStyle(std::move(line)));
    }
    shape->SetRecords(MakeRoundRectRecords(points, fillIndex, lineIndex), true);
    Commit(std::move(shape));
}

// ---- Star ----------------------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kStarEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &CToolStar::OnSetCursor),
    EVENT_ENTRY(CM_PAINT, &CToolStar::OnPaint),
    EVENT_ENTRY(CM_ACTIVATE, &CToolStar::OnActivate),
    EVENT_ENTRY(CM_KEYDOWN, &CToolStar::OnKeyDown),
};

RECT CircleBox(const POINT& centre, int32_t radius)
{
    return RECT{SaturateI32(int64_t{centre.x} - radius), SaturateI32(int64_t{centre.y} - radius),
                SaturateI32(int64_t{centre.x} + radius), SaturateI32(int64_t{centre.y} + radius)};
}
}  // namespace
const EventMap CToolStar::s_eventMap{&CToolShapeCreator<CToolDragDrop>::s_eventMap, kStarEntries};

void CToolStar::SetVertexCount(int32_t n) { count_ = std::clamp(n, kVertexCountMin, kVertexCountMax); }

std::optional<TToolSettings> CToolStar::GetRememberedOptions(const TToolSettings& others) const
{
    TToolSettings s = others;
    s.starVertices = count_;
    return s;
}

void CToolStar::SetRememberedOptions(const TToolSettings& settings)
{
    SetVertexCount(BoundToolSettings(settings).starVertices);
}

POINT CToolStar::AdjustPoint(uintptr_t, const POINT& in)
{
    if (IsBeginningDrag()) return in;
    // The second drag may be pressed anywhere, so its point is kept away from the stored centre
    // rather than from where that drag began.
    const POINT& ref = secondStage_ ? centre_ : start_;
    return AwayFrom(ref, in, int64_t{in.x} - ref.x, int64_t{in.y} - ref.y);
}

void CToolStar::DrawFeedback(IOverlayPainter& painter)
{
    SelectFeedbackPen(painter);
    if (!secondStage_) {
        // The first drag fixes only a radius, so a circle is shown; the star itself appears once
        // the second drag supplies the other ring.
        painter.Ellipse(CircleBox(start_, TruncI32(Distance(start_, current_))));
        return;
    }
    const TStarRings rings = MakeStarPoints(count_, centre_, outer_, current_);
    // The outline runs from b[i] to a[i] and on to b[i + 1]; the modulo joins the last point of
    // ring a to the first of ring b.
    for (size_t i = 0; i < rings.a.size(); ++i) {
        painter.Line(rings.b[i], rings.a[i]);
        painter.Line(rings.a[i], rings.b[(i + 1) % rings.b.size()]);
    }
}

// Keeps the circle of the first drag visible until the star is finished or given up. Returns 0 so
// that the paint event is not consumed.
int32_t CToolStar::OnPaint(IOverlayPainter* painter)
{
    if (!secondStage_ || painter == nullptr) return 0;
    painter->SetRasterOp(TRasterOp::Copy);
    painter->SetPen(&kBlackPen);
    painter->SetBrush(nullptr);
    painter->Ellipse(CircleBox(centre_, TruncI32(Distance(centre_, outer_))));
    return 0;
}

// Drops the unfinished star. The repaint removes the circle OnPaint drew, so the flag must be
// cleared first; in the first stage there is nothing to do.
void CToolStar::EndSecondStage()
{
    if (!secondStage_) return;
    secondStage_ = false;
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
}

// Leaving the tool gives up a half-made star. The shared handler is called explicitly, since this
// tool's own entry takes its place and the selection must still be cleared on activation.
int32_t CToolStar::OnActivate(uintptr_t active)
{
    if (active == 0) EndSecondStage();
    return CToolShapeCreator<CToolDragDrop>::OnActivate(active);
}

// Escape is consumed only while a star waits for its second drag; otherwise the key is left for
// others to handle.
int32_t CToolStar::OnKeyDown(uintptr_t key, uint32_t, uint32_t)
{
    if (key != VK_ESCAPE || !secondStage_) return 0;
    EndSecondStage();
    return 1;
}

void CToolStar::EndDrag(bool cancelled)
{
    // Returning before the stage is looked at means a cancelled second drag keeps the centre and
    // radius, so that drag can be tried again.
    if (cancelled) return;
    if (!secondStage_) {
        // The next drag overwrites start_ and current_, so the centre and radius point are saved
        // here, still in pixels.
        centre_ = start_;
        outer_ = current_;
        secondStage_ = true;
        if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
        return;
    }
    // Cleared before Commit switches tools, so a deactivation that follows finds no unfinished
    // star to drop.
    secondStage_ = false;
    TShapeEditor* ed = ToolEditor();
    const kepMatrix& view = GetViewMatrix();
    const TStarRings rings =
        MakeStarPoints(count_, PixelToTwips(view, centre_), PixelToTwips(view, outer_), PixelToTwips(view, current_));
    auto shape = std::make_unique<kepShape>();
    shape->MakeStar(rings.a.data(), rings.b.data(), count_, CloneCurrentFill(*ed), CloneCurrentLine(*ed));
    FitStylesToBounds(*shape);
    Commit(std::move(shape));
}
