// Qt face of the drawing surface.

#include "platform/ui/vgdeviceqt.h"

#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

// A three-operand raster operation on 24-bit colours, with the pattern all ones.
uint32_t ApplyRop(uint32_t rop, uint32_t s, uint32_t d) {
    const uint32_t table = (rop >> 16) & 0xFF;
    uint32_t r = 0;
    for (uint32_t sb = 0; sb < 2; ++sb)
        for (uint32_t db = 0; db < 2; ++db)
            if ((table >> (4 + 2 * sb + db)) & 1) r |= (sb ? s : ~s) & (db ? d : ~d);
    return r & 0x00FFFFFFu;
}

}  // namespace

QImage DeviceImage(CVGDevice& device, QImage::Format format) {
    if (!device.HasBitmap()) return QImage();
    return QImage(device.Bits(), device.Width(), device.Height(), device.Pitch(), format);
}

QImage DeviceImage(const CVGDevice& device, QImage::Format format) {
    if (!device.HasBitmap()) return QImage();
    // The const constructor: Qt copies before any write.
    return QImage(device.Bits(), device.Width(), device.Height(), device.Pitch(), format);
}

CVGDeviceQt::~CVGDeviceQt() noexcept {
    if (painter_ && painter_->isActive()) painter_->end();
    if (count_ > 0) device_.RemoveSelect();
}

QPainter* CVGDeviceQt::GetDC() {
    if (count_ == 0) {
        image_ = DeviceImage(device_, QImage::Format_ARGB32_Premultiplied);
        if (image_.isNull()) return nullptr;
        if (!painter_) painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&image_)) {
            image_ = QImage();
            return nullptr;
        }
        device_.AddSelect();
    }
    ++count_;
    return painter_.get();
}

void CVGDeviceQt::ReleaseDC() {
    if (count_ == 0) return;
    if (--count_ > 0) return;
    painter_->end();
    image_ = QImage();
    device_.RemoveSelect();
}

void CVGDeviceQt::Draw(QPainter* target, int32_t x, int32_t y) {
    if (target == nullptr || !target->isActive() || !device_.HasBitmap()) return;
    // Only the part inside the painter's clip (a paint event's update region) is copied, with
    // alpha made opaque: an RGB32 image must hold 0xFF there, and a premultiplied target would
    // otherwise take the picture's alpha bytes.
    QRect part(x, y, device_.Width(), device_.Height());
    if (target->hasClipping()) part &= target->clipBoundingRect().toAlignedRect();
    if (part.isEmpty()) return;
    const int32_t sx = part.x() - x, sy = part.y() - y;
    if (shown_.size() != part.size()) shown_ = QImage(part.size(), QImage::Format_RGB32);
    for (int32_t row = 0; row < part.height(); ++row) {
        const auto* s = reinterpret_cast<const uint32_t*>(device_.Bits() + int64_t{sy + row} * device_.Pitch()) + sx;
        auto* d = reinterpret_cast<uint32_t*>(shown_.scanLine(row));
        for (int32_t i = 0; i < part.width(); ++i) d[i] = s[i] | 0xFF000000u;
    }
    target->save();
    target->setCompositionMode(QPainter::CompositionMode_Source);
    target->setOpacity(1.0);
    target->drawImage(part.topLeft(), shown_);
    target->restore();
}

void CVGDeviceQt::DrawPart(const QImage& source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                           int32_t dy, uint32_t rop) {
    if (source.isNull() || !device_.HasBitmap() || width <= 0 || height <= 0) return;
    // The area shrunk to what lies inside both the source and the picture (64-bit sums: the
    // arguments may be anywhere).
    int64_t x0 = 0, y0 = 0, x1 = width, y1 = height;
    x0 = std::max({x0, -int64_t{sx}, -int64_t{dx}});
    y0 = std::max({y0, -int64_t{sy}, -int64_t{dy}});
    x1 = std::min({x1, int64_t{source.width()} - sx, int64_t{device_.Width()} - dx});
    y1 = std::min({y1, int64_t{source.height()} - sy, int64_t{device_.Height()} - dy});
    if (x0 >= x1 || y0 >= y1) return;
    // The device's own picture as the source is read from a copy, so overlapping areas move whole.
    const bool own = source.constBits() == device_.Bits();
    const QImage src = own ? source.copy()
                       : source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    uint8_t* bits = device_.Bits();
    for (int64_t y = y0; y < y1; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(static_cast<int>(sy + y))) + (sx + x0);
        auto* d = reinterpret_cast<uint32_t*>(bits + (dy + y) * device_.Pitch()) + (dx + x0);
        for (int64_t x = 0; x < x1 - x0; ++x) d[x] = ApplyRop(rop, s[x], d[x]);
    }
}

void CVGDeviceQt::DrawPart(QWidget* source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                           int32_t dy, uint32_t rop) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    // Only what the widget covers is grabbed (the grab leaves the rest undefined).
    const int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{sx} + width, source->width());
    const int64_t y1 = std::min<int64_t>(int64_t{sy} + height, source->height());
    if (x0 >= x1 || y0 >= y1) return;
    const QSize size(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    QImage grabbed = source->grab(QRect(QPoint(static_cast<int>(x0), static_cast<int>(y0)), size)).toImage();
    if (grabbed.size() != size) grabbed = grabbed.scaled(size);  // a device pixel ratio above 1
    const int64_t tx = int64_t{dx} + (x0 - sx), ty = int64_t{dy} + (y0 - sy);
    if (tx > INT32_MAX || ty > INT32_MAX) return;
    DrawPart(grabbed, 0, 0, size.width(), size.height(), static_cast<int32_t>(tx), static_cast<int32_t>(ty), rop);
}
