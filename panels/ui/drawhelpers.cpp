/*
 * Gives the controls' painting code a pixel buffer, a buffered paint target and bitmap effects.
 * Pixel work runs on 32-bit images whose memory is passed as a PixelView to the fill, blend and
 * mask routines, and QPainter then puts the result on the target. The emboss and colour-key
 * functions share one path: cut out the wanted part, build a mask over it, then paint according to
 * the mask. Null bitmaps and empty sizes end a drawing function early with nothing painted.
 */
#include "panels/ui/drawhelpers.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPalette>

#include <algorithm>

#include "platform/ui/uiutils.h"

bool CDib::Create(int32_t width, int32_t height) {
    // The old picture goes first, so every failing return below leaves a null 0 x 0 picture.
    m_image = QImage();
    // Both caps apply: 8192 x 8192 is exactly kMaxPixels and passes, while 32767 x 32767 passes
    // the side test but fails on the product.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t{width} * height > kMaxPixels)
        return false;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return false;
    image.fill(0xFF000000u);
    m_image = std::move(image);
    return true;
}

PixelView CDib::View() {
    if (m_image.isNull()) return {};
    // bits() detaches shared data, so a QImage copied earlier from Image() keeps its old pixels.
    // Rows of 4-byte pixels have no padding, which lets width * height describe the whole buffer
    // as one span.
    auto* bits = reinterpret_cast<uint32_t*>(m_image.bits());
    const size_t count = static_cast<size_t>(m_image.width()) * static_cast<size_t>(m_image.height());
    return PixelView{std::span<uint32_t>(bits, count), m_image.width(), m_image.height()};
}

uint32_t CDib::Pixel(int32_t x, int32_t y) const {
    if (!m_image.valid(x, y)) return 0;
    return m_image.pixel(x, y);
}

void CDib::Fill(uint32_t red, uint32_t green, uint32_t blue) { FillPixels(View(), red, green, blue); }

void CDib::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t red, uint32_t green, uint32_t blue) {
    FillPixelRect(View(), x, y, width, height, red, green, blue);
}

void CDib::Blend(uint32_t red, uint32_t green, uint32_t blue, int32_t alpha) { BlendPixels(View(), red, green, blue, alpha); }

void CDib::FillChecker() { PaintChecker(View()); }

void CDib::Draw(QPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height) const {
    if (m_image.isNull() || width <= 0 || height <= 0) return;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The size is capped to the picture, so asking for more than it holds neither stretches nor
    // repeats it.
    painter.drawImage(QPoint(x, y), m_image, QRect(0, 0, std::min(width, Width()), std::min(height, Height())));
    painter.setCompositionMode(mode);
}

// While m_buffer stays null, Painter() returns the target itself, so callers draw the same way
// with or without a buffer, even after a failed allocation.
CMemDCEx::CMemDCEx(QPainter& target, const QRect& clip) : m_target(target), m_clip(clip) {
    QPaintDevice* device = target.device();
    if (device == nullptr || clip.isEmpty()) return;
    const int type = device->devType();
    // Printers are painted directly; widgets (and their pixmaps) are double-buffered already.
    if (type == QInternal::Printer || type == QInternal::Widget || type == QInternal::Pixmap) return;
    auto buffer = std::make_unique<QImage>(clip.size(), QImage::Format_ARGB32_Premultiplied);
    if (buffer->isNull()) return;
    // Pixels the control never draws stay transparent, so the target shows through them when the
    // buffer is copied back.
    buffer->fill(Qt::transparent);
    m_buffer = std::move(buffer);
    m_bufferPainter = std::make_unique<QPainter>(m_buffer.get());
    // Callers keep using the target's coordinates: with a clip starting at (40, 10), a point at
    // (45, 12) lands on buffer pixel (5, 2).
    m_bufferPainter->translate(-clip.topLeft());
    m_bufferPainter->setClipRect(clip);
}

CMemDCEx::~CMemDCEx() {
    if (!m_buffer) return;
    // Drawing on the buffer must be finished before the buffer is read. The target painter must
    // still be active here, since the copy happens only at destruction.
    m_bufferPainter->end();
    m_target.drawImage(m_clip.topLeft(), *m_buffer);
}

void BlitBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy) {
    // Qt takes a source size of zero or less as "up to the image's edge", so such sizes are
    // stopped here.
    if (bitmap.isNull() || width <= 0 || height <= 0) return;
    painter.drawImage(QPoint(x, y), bitmap, QRect(sx, sy, width, height));
}

void StretchBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy,
                   int sw, int sh) {
    if (bitmap.isNull() || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return;
    painter.drawImage(QRect(x, y, width, height), bitmap, QRect(sx, sy, sw, sh));
}

namespace {

// The part of the picture as 32-bit pixels (pixels outside the picture white); null when the part
// is empty or cannot be had.
QImage SourcePart(const QImage& bitmap, int sx, int sy, int width, int height) {
    if (bitmap.isNull() || width <= 0 || height <= 0) return {};
    QImage part(width, height, QImage::Format_ARGB32);
    if (part.isNull()) return {};
    part.fill(0xFFFFFFFFu);
    QPainter p(&part);
    // Source mode copies the alpha too; the default mode would blend translucent pixels with the
    // white underneath.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), bitmap.convertToFormat(QImage::Format_ARGB32), QRect(sx, sy, width, height));
    return part;
}

// A picture of the colour where the mask says so, transparent elsewhere.
QImage MaskPicture(const QImage& part, const std::vector<bool>& keep, QRgb colour) {
    QImage out(part.size(), QImage::Format_ARGB32);
    if (out.isNull()) return {};
    out.fill(0u);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The mask holds one entry per pixel, row after row: in a picture 10 wide, pixel (3,
            // 2) is entry 23.
            if (keep[static_cast<size_t>(y) * static_cast<size_t>(out.width()) + static_cast<size_t>(x)]) row[x] = colour;
        }
    }
    return out;
}

PixelView ViewOf(QImage& image) {
    auto* bits = reinterpret_cast<uint32_t*>(image.bits());
    const size_t count = static_cast<size_t>(image.width()) * static_cast<size_t>(image.height());
    return PixelView{std::span<uint32_t>(bits, count), image.width(), image.height()};
}

}  // namespace

void DrawEmbossedBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy,
                        ColorRef colour) {
    QImage part = SourcePart(bitmap, sx, sy, width, height);
    if (part.isNull()) return;
    std::vector<bool> mask = ColorKeyMask(ViewOf(part), 0xFFFFFF);
    mask.flip();  // the relief is painted where the picture is not white
    const ColorRef light = LightenColor125(colour);
    const QImage lightPicture = MaskPicture(part, mask, qRgb(int(RedOf(light)), int(GreenOf(light)), int(BlueOf(light))));
    const QImage shadowPicture = MaskPicture(part, mask, QApplication::palette().color(QPalette::Dark).rgb());
    // Both pictures are checked before either is painted, so a failure leaves no half-drawn
    // relief.
    if (lightPicture.isNull() || shadowPicture.isNull()) return;
    // The light copy goes first so that the shadow wins where they overlap: the light of pixel (3,
    // 3) falls on (4, 4) and is covered if (4, 4) is not white either.
    painter.drawImage(QPoint(x + 1, y + 1), lightPicture);
    painter.drawImage(QPoint(x, y), shadowPicture);
}

void DrawTransparentBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx,
                           int sy, ColorRef transparent) {
    QImage part = SourcePart(bitmap, sx, sy, width, height);
    if (part.isNull()) return;
    const std::vector<bool> mask = ColorKeyMask(ViewOf(part), transparent);
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col) {
            if (mask[static_cast<size_t>(row) * static_cast<size_t>(part.width()) + static_cast<size_t>(col)]) line[col] = 0u;
        }
    }
    painter.drawImage(QPoint(x, y), part);
}

void GradientFillRect(QPainter& painter, const QRect& rect, ColorRef from, ColorRef to, bool horizontal) {
    if (rect.isEmpty()) return;
    // This base coat is what remains when the extent is below 2, and on the last pixel of an odd
    // extent: with 5 pixels, stripes start at 0 and 2 and pixel 4 keeps the end colour.
    painter.fillRect(rect, ColorFromRef(to));
    const int extent = horizontal ? rect.width() : rect.height();
    if (extent < 2) return;
    // Only the stripes that can reach the device are drawn (a huge rectangle costs no more than
    // the visible part).
    QRect visible = rect;
    if (QPaintDevice* device = painter.device()) {
        bool invertible = false;
        const QTransform inverse = painter.worldTransform().inverted(&invertible);
        // The device area is mapped back into the painter's coordinates to compare with rect; the
        // 2-pixel margin allows for rounding. Without an inverse, the whole rectangle stays in
        // play.
        if (invertible) visible &= inverse.mapRect(QRect(0, 0, device->width(), device->height())).adjusted(-2, -2, 2, 2);
    }
    if (painter.hasClipping()) visible &= painter.clipBoundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    if (visible.isEmpty()) return;
    const int64_t start = horizontal ? int64_t{visible.left()} - rect.left() : int64_t{visible.top()} - rect.top();
    const int64_t end = horizontal ? int64_t{visible.right()} - rect.left() : int64_t{visible.bottom()} - rect.top();
    const int64_t last = std::min<int64_t>(end, int64_t{extent} - 2);
    // Stripes start at even offsets from the rectangle's own edge, not from the visible part, so a
    // partial repaint matches a full one. A visible start of 7 gives (7 - 1) & ~1 = 6, whose
    // stripe covers 6 and 7.
    for (int64_t n = std::max<int64_t>(0, start - 1) & ~int64_t{1}; n <= last; n += 2) {
        const int offset = static_cast<int>(n);
        const QRect stripe = horizontal ? QRect(rect.left() + offset, rect.top(), 2, rect.height())
                                        : QRect(rect.left(), rect.top() + offset, rect.width(), 2);
        painter.fillRect(stripe, ColorFromRef(GradientStripeColour(offset, extent, from, to)));
    }
}
