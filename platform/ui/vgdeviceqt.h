#pragma once
// The drawing surface seen from Qt: a QImage over the device's own memory (no copy), a QPainter
// on it that nests like a device context, and the two blits, the whole picture onto a painter
// and a part of an outside picture into the device.
// Thread safety: like the device, one thread at a time; painting onto widgets only on the GUI
// thread.

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>

#include "render/device.h"

class QWidget;

// The device's pixels as an image sharing its memory: Format_RGB32 shows the picture as a screen
// does (alpha ignored), Format_ARGB32_Premultiplied as the rasteriser wrote it. A null image when
// the device has no picture. The image is valid until the device is created again.
QImage DeviceImage(CVGDevice& device, QImage::Format format = QImage::Format_RGB32);
QImage DeviceImage(const CVGDevice& device, QImage::Format format = QImage::Format_RGB32);

// Raster operations of DrawPart: the codes of the classic three-operand operations. The
// pattern is a white brush, so any code works; these are the ones in use.
inline constexpr uint32_t kRopSrcCopy = 0x00CC0020;
inline constexpr uint32_t kRopSrcPaint = 0x00EE0086;   // source OR destination
inline constexpr uint32_t kRopSrcAnd = 0x008800C6;     // source AND destination
inline constexpr uint32_t kRopSrcInvert = 0x00660046;  // source XOR destination
inline constexpr uint32_t kRopNotSrcCopy = 0x00330008;

class CVGDeviceQt {
public:
    explicit CVGDeviceQt(CVGDevice& device) : device_(device) {}
    // Ends a painter still open (as if every GetDC had been released).
    ~CVGDeviceQt() noexcept;
    CVGDeviceQt(const CVGDeviceQt&) = delete;
    CVGDeviceQt& operator=(const CVGDeviceQt&) = delete;

    // The painter on the picture (premultiplied ARGB view). The first call begins it and marks the
    // device selected, so it keeps its memory; nested calls return the same painter. Null, with
    // the count unchanged, when the device has no picture or the painter cannot begin.
    QPainter* GetDC();
    // Ends one GetDC; the last one ends the painter (its drawing is then in the device's memory).
    void ReleaseDC();
    int32_t SelectCount() const { return count_; }

    // Copies the whole picture to (x, y) of the target (in its coordinates, inside its clip) as
    // opaque pixels (alpha ignored), replacing what is there whatever the painter's opacity and
    // composition mode. Only the part inside the clip is converted. Nothing without a picture or
    // an active painter.
    void Draw(QPainter* target, int32_t x, int32_t y);
    // Copies the width x height area at (sx, sy) of the source into the picture at (dx, dy),
    // combining source and picture colours by the raster operation; the written pixels have
    // alpha 0, as every primitive of the device. Parts outside the source or the picture are
    // left as they are. Used to keep what lies under a small preview before drawing over it.
    void DrawPart(const QImage& source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy,
                  uint32_t rop);
    // The same from what a widget shows (its rendering, grabbed).
    void DrawPart(QWidget* source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy,
                  uint32_t rop);

private:
    CVGDevice& device_;
    QImage image_;
    QImage shown_;  // the part Draw copies, kept between paints
    std::unique_ptr<QPainter> painter_;
    int32_t count_ = 0;
};
