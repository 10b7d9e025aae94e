/*
 * Resolves overlay pens and brushes from two constant tables and logs painting calls so they can
 * be checked afterwards. The lookups hand out pointers into the tables, which live as long as the
 * program. Drawing calls on the recording side go through Record, which stamps each operation with
 * the pen, brush and raster operation selected at that moment, so those must be set first.
 */
#include "editor/canvasports.h"

#include <algorithm>

namespace {

const kepColor kBlue{0, 128, 255, 255};
const kepColor kLightGrey{200, 200, 200, 255};
const kepColor kGrey{128, 128, 128, 255};
const kepColor kBlack{0, 0, 0, 255};
const kepColor kGreen{0, 255, 0, 255};
const kepColor kWhite{255, 255, 255, 255};

// Row order matters: row i + 6 is the unfocused twin of row i. Rows 1 and 4 look alike but must
// stay separate, because their twins differ: row 7 is grey, row 10 light grey.
const TPenSpec kPens[kOverlayPenCount] = {
    // with the keyboard focus
    {TPenStyle::Solid, 1, kBlue},
    {TPenStyle::Dotted, 1, kBlue},
    {TPenStyle::Solid, 1, kBlue},
    {TPenStyle::Solid, 1, kBlack},
    {TPenStyle::Dotted, 1, kBlue},
    {TPenStyle::Solid, 1, kGreen},
    // without it
    {TPenStyle::Dotted, 1, kLightGrey},
    {TPenStyle::Dotted, 1, kGrey},
    {TPenStyle::Solid, 1, kLightGrey},
    {TPenStyle::Solid, 1, kLightGrey},
    {TPenStyle::Dotted, 1, kLightGrey},
    {TPenStyle::Solid, 1, kGreen},
};

const TBrushSpec kBrushes[kOverlayBrushCount] = {
    {kepColor{197, 214, 252, 255}}, {kWhite}, {kWhite},
    {kWhite}, {kWhite}, {kWhite},
};

}  // namespace

const TPenSpec* OverlayPen(int32_t tableIndex)
{
    return tableIndex >= 0 && tableIndex < kOverlayPenCount ? &kPens[tableIndex] : nullptr;
}

const TBrushSpec* OverlayBrush(int32_t tableIndex)
{
    return tableIndex >= 0 && tableIndex < kOverlayBrushCount ? &kBrushes[tableIndex] : nullptr;
}

const TPenSpec* PickPen(int32_t index, bool focused)
{
    // An index that already names an unfocused row is not shifted again: without focus, 1 becomes
    // 7 while 10 stays 10, and -1 still ends as null.
    if (index >= 0 && index < kOverlayPenPairs && !focused)
        index += kOverlayPenPairs;
    return OverlayPen(index);
}

const TBrushSpec* PickBrush(int32_t index, bool focused)
{
    if (index >= 0 && index < kOverlayBrushPairs && !focused)
        index += kOverlayBrushPairs;
    return OverlayBrush(index);
}

// ---- recording fakes ----

bool CRecordingPainter::BeginFrame(int32_t width, int32_t height)
{
    if (refuseFrames)
        return false;
    Record(TPaintOp::Begin, {POINT{0, 0}, POINT{width, height}});
    return true;
}

void CRecordingPainter::EndFrame() { Record(TPaintOp::End, {}); }

void CRecordingPainter::DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y)
{
    Record(TPaintOp::Picture, {POINT{x, y}, POINT{x + width, y + height}});
    // Widening to size_t before multiplying keeps the pixel count from overflowing int32_t. A null
    // source or a non-positive size leaves picture empty.
    const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    picture.assign(pixels, pixels + (pixels != nullptr ? n : 0));
    pictureSource = pixels;
    pictureWidth = width;
    pictureHeight = height;
}

void CRecordingPainter::Line(const POINT& from, const POINT& to) { Record(TPaintOp::Line, {from, to}); }

void CRecordingPainter::Polygon(const POINT* points, int32_t count)
{
    // A negative count records an empty polygon. The inherited Outline also lands here, with a
    // null brush.
    Record(TPaintOp::Polygon, std::vector<POINT>(points, points + std::max(count, 0)));
}

void CRecordingPainter::QuadCurve(const POINT& start, const POINT& control, const POINT& end)
{
    Record(TPaintOp::Quad, {start, control, end});
}

void CRecordingPainter::Ellipse(const RECT& box)
{
    Record(TPaintOp::Ellipse, {POINT{box.left, box.top}, POINT{box.right, box.bottom}});
}

void CRecordingPainter::FillRect(const RECT& r, const TBrushSpec& brush)
{
    Record(TPaintOp::FillRect, {POINT{r.left, r.top}, POINT{r.right, r.bottom}}, &brush);
}

size_t CRecordingPainter::Count(TPaintOp::Kind kind) const
{
    return size_t(std::count_if(ops.begin(), ops.end(), [kind](const TPaintOp& op) { return op.kind == kind; }));
}

void CRecordingPainter::Record(TPaintOp::Kind kind, std::vector<POINT> points, const TBrushSpec* brush)
{
    TPaintOp op;
    op.kind = kind;
    op.points = std::move(points);
    op.pen = pen_;
    // A brush passed in, as FillRect does, applies to this operation alone and leaves brush_
    // unchanged. The pointer is stored, so the brush must outlive the record.
    op.brush = brush != nullptr ? brush : brush_;
    op.op = op_;
    ops.push_back(std::move(op));
}

void CRecordingCanvasWindow::SetScrollBar(bool isVertical, const TScrollBarState& state, bool)
{
    (isVertical ? vertical : horizontal) = state;
    ++scrollBarUpdates;
}

IOverlayPainter* CRecordingCanvasWindow::BeginPaint()
{
    // The window keeps ownership of the painter and hands out the same one each time, so ops grows
    // over successive paints.
    ++paints;
    painting = true;
    return &painter;
}

void CRecordingCanvasWindow::EndPaint(IOverlayPainter*) { painting = false; }
