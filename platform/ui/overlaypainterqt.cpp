// The overlay painter on a QPainter.

#include "platform/ui/overlaypainterqt.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Integer coordinates far outside any window are clamped so Qt's fixed-point rasteriser never
// sees a value it cannot hold.
constexpr int32_t kCoordLimit = 1 << 24;
// Lines up to this many pixels long are stepped pixel by pixel; longer ones are Qt's.
constexpr int64_t kSteppedLineLimit = 1 << 16;

int32_t Clamp(int32_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

QPoint ToQt(const POINT& p) { return QPoint(Clamp(p.x), Clamp(p.y)); }

// The box with its corners in either order, clamped (empty when it has no width or height).
QRect ToQt(const RECT& r)
{
    const int32_t l = Clamp(std::min(r.left, r.right)), rr = Clamp(std::max(r.left, r.right));
    const int32_t t = Clamp(std::min(r.top, r.bottom)), b = Clamp(std::max(r.top, r.bottom));
    return QRect(l, t, rr - l, b - t);
}

// One row of pixels copied with the alpha set (the rows never overlap: the compiler may widen it).
void CopyRowOpaque(uint32_t* __restrict dst, const uint32_t* __restrict src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] | 0xFF000000u;
}

// The device's pixels the painter's clip leaves.
QRect VisibleArea(const QPainter& painter)
{
    QRect visible(0, 0, painter.device()->width(), painter.device()->height());
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect().toAlignedRect();
    return visible;
}

}  // namespace

QColor OverlayColour(const kepColor& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

CQtOverlayPainter::~CQtOverlayPainter()
{
    if (saved_ && painter_.isActive())
        painter_.restore();
}

bool CQtOverlayPainter::BeginFrame(int32_t width, int32_t height)
{
    if (!Ready() || width <= 0 || height <= 0)
        return false;
    if (!saved_) {
        painter_.save();
        saved_ = true;
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setClipRect(QRect(0, 0, width, height), Qt::IntersectClip);
    pen_ = QPen(Qt::NoPen);
    brush_ = QBrush(Qt::NoBrush);
    SetRasterOp(TRasterOp::Copy);
    inFrame_ = true;
    return true;
}

void CQtOverlayPainter::EndFrame()
{
    // The painter's owner shows the frame when its paint event ends; the painter goes back to
    // the owner's state and stays usable for feedback drawn after the frame.
    inFrame_ = false;
    if (saved_ && painter_.isActive())
        painter_.restore();
    saved_ = false;
}

void CQtOverlayPainter::DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (!Ready() || pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Only what lies on the device and inside the clip is copied (64-bit sums: the position may
    // be anywhere).
    const QRect visible = VisibleArea(painter_);
    const int64_t l = std::max<int64_t>(x, visible.left()), t = std::max<int64_t>(y, visible.top());
    const int64_t r = std::min<int64_t>(int64_t{x} + width, int64_t{visible.right()} + 1);
    const int64_t b = std::min<int64_t>(int64_t{y} + height, int64_t{visible.bottom()} + 1);
    if (l >= r || t >= b)
        return;
    const QRect target(int(l), int(t), int(r - l), int(b - t));
    if (CopyIntoTargetImage(pixels, width, x, y, target))
        return;
    // Any other surface gets an opaque copy of the visible part drawn the ordinary way.
    QImage opaque(target.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return;
    for (int row = 0; row < target.height(); ++row) {
        const uint32_t* src = pixels + (int64_t{target.top()} - y + row) * width + (target.left() - x);
        CopyRowOpaque(reinterpret_cast<uint32_t*>(opaque.scanLine(row)), src, target.width());
    }
    const QPainter::CompositionMode mode = painter_.compositionMode();
    const qreal opacity = painter_.opacity();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.setOpacity(1.0);
    painter_.drawImage(target.topLeft(), opaque);
    painter_.setOpacity(opacity);
    painter_.setCompositionMode(mode);
}

bool CQtOverlayPainter::CopyIntoTargetImage(const uint32_t* pixels, int32_t width, int32_t x, int32_t y, const QRect& target)
{
    // The raster engine paints into a 32-bit image (a widget's backing store is one): the rows
    // are written there directly with the alpha set, in one pass. Only for a whole-pixel shift
    // between the painter's coordinates and the image's.
    QPaintEngine* engine = painter_.paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform& m = painter_.deviceTransform();
    if (m.type() > QTransform::TxTranslate)
        return false;
    const int dx = qRound(m.dx()), dy = qRound(m.dy());
    if (qreal(dx) != m.dx() || qreal(dy) != m.dy())
        return false;
    // Where the copy may write, in the image's pixels: the painter's clip and the engine's
    // (the part of a widget being repainted), the image.
    QRegion area(target.translated(dx, dy));
    if (painter_.hasClipping())
        area &= painter_.clipRegion().translated(dx, dy);
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        area &= system;
    area &= QRect(0, 0, image->width(), image->height());
    // The engine holds the image's memory from its start; writing through that same memory
    // (not a detaching accessor) keeps what it paints next and what this writes together.
    auto* bits = const_cast<uchar*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& rect : area) {
        for (int row = rect.top(); row <= rect.bottom(); ++row) {
            const uint32_t* src = pixels + (int64_t{row} - dy - y) * width + (int64_t{rect.left()} - dx - x);
            CopyRowOpaque(reinterpret_cast<uint32_t*>(bits + row * stride) + rect.left(), src, rect.width());
        }
    }
    return true;
}

void CQtOverlayPainter::SetPen(const TPenSpec* pen)
{
    if (pen == nullptr) {
        pen_ = QPen(Qt::NoPen);
        return;
    }
    pen_ = QPen(OverlayColour(pen->colour));
    pen_.setWidth(std::max(pen->width, 1));
    pen_.setCosmetic(true);
    pen_.setCapStyle(Qt::FlatCap);
    pen_.setJoinStyle(Qt::MiterJoin);
    if (pen->style == TPenStyle::Dotted)
        pen_.setDashPattern({1.0, 1.0});  // every other pixel
}

void CQtOverlayPainter::SetBrush(const TBrushSpec* brush)
{
    brush_ = brush == nullptr ? QBrush(Qt::NoBrush) : QBrush(OverlayColour(brush->colour));
}

void CQtOverlayPainter::SetRasterOp(TRasterOp op)
{
    if (!Ready())
        return;
    painter_.setCompositionMode(op == TRasterOp::NotXorPen ? QPainter::RasterOp_NotSourceXorDestination
                                                           : QPainter::CompositionMode_SourceOver);
}

void CQtOverlayPainter::Line(const POINT& from, const POINT& to)
{
    if (!Ready() || pen_.style() == Qt::NoPen || from == to)
        return;
    // One-pixel lines of a sensible length are stepped here, so the last pixel is left out
    // whatever the direction (lines joined end to start draw each joint once, which the not-xor
    // operation needs) and a dotted pen sets every other pixel from the start.
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    const int64_t steps = std::max(std::abs(dx), std::abs(dy));
    if (pen_.width() > 1 || steps > kSteppedLineLimit) {
        painter_.setPen(pen_);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawLine(ToQt(from), ToQt(to));
        return;
    }
    const QRect visible = VisibleArea(painter_);
    const bool dotted = pen_.style() != Qt::SolidLine;
    std::vector<QPoint> points;
    points.reserve(size_t(dotted ? steps / 2 + 1 : steps));
    for (int64_t i = 0; i < steps; ++i) {
        if (dotted && (i & 1) != 0)
            continue;
        // The nearest pixel on the line (rounding half away from zero), as the classic stepper.
        auto along = [&](int64_t d) {
            const int64_t n = d * i;
            return n >= 0 ? (2 * n + steps) / (2 * steps) : -((-2 * n + steps) / (2 * steps));
        };
        const QPoint p(int(from.x + along(dx)), int(from.y + along(dy)));
        if (visible.contains(p))
            points.push_back(p);
    }
    if (points.empty())
        return;
    QPen dots(pen_.color());
    dots.setWidth(1);
    dots.setCosmetic(true);
    dots.setCapStyle(Qt::SquareCap);
    painter_.setPen(dots);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPoints(points.data(), int(points.size()));
}

void CQtOverlayPainter::Polygon(const POINT* points, int32_t count)
{
    if (!Ready() || points == nullptr || count < 2)
        return;
    QPolygon polygon;
    polygon.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        polygon.append(ToQt(points[i]));
    painter_.setPen(pen_);
    painter_.setBrush(brush_);
    painter_.drawPolygon(polygon);
}

void CQtOverlayPainter::QuadCurve(const POINT& start, const POINT& control, const POINT& end)
{
    if (!Ready() || pen_.style() == Qt::NoPen)
        return;
    QPainterPath path(ToQt(start));
    path.quadTo(ToQt(control), ToQt(end));
    painter_.setPen(pen_);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
}

void CQtOverlayPainter::Ellipse(const RECT& box)
{
    if (!Ready())
        return;
    const QRect r = ToQt(box);
    if (r.isEmpty())
        return;
    painter_.setPen(pen_);
    painter_.setBrush(brush_);
    // A QRect's ellipse covers width + 1 pixels with a one-pixel pen: one less keeps it inside
    // the half-open box.
    painter_.drawEllipse(r.adjusted(0, 0, -1, -1));
}

void CQtOverlayPainter::FillRect(const RECT& r, const TBrushSpec& brush)
{
    if (!Ready())
        return;
    const QRect box = ToQt(r);
    if (!box.isEmpty())
        painter_.fillRect(box, OverlayColour(brush.colour));
}

void CQtOverlayPainter::Outline(const POINT* twentieths, int32_t count)
{
    if (!Ready() || twentieths == nullptr || count < 2 || pen_.style() == Qt::NoPen)
        return;
    if (pen_.style() != Qt::SolidLine || painter_.compositionMode() != QPainter::CompositionMode_SourceOver) {
        IOverlayPainter::Outline(twentieths, count);
        return;
    }
    QPolygonF polygon;
    polygon.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const QPoint p = ToQt(POINT{twentieths[i].x / 20, twentieths[i].y / 20});
        // The fraction of the pixel is kept (the clamp applies to the whole pixels).
        polygon.append(QPointF(p.x() + (twentieths[i].x % 20) / 20.0, p.y() + (twentieths[i].y % 20) / 20.0));
    }
    const bool smooth = painter_.testRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(pen_);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolygon(polygon);
    painter_.setRenderHint(QPainter::Antialiasing, smooth);
}
