#pragma once
// Drawing helpers of the controls: CDib, a 32-bit picture with fill, rectangle and blend helpers
// for colour previews; CMemDCEx, the paint target of a control's paint (a printing target is
// painted directly; any other target that is not already double-buffered by the toolkit is
// painted through a picture of the clip rectangle copied back at the end); and the bitmap copies,
// emboss, colour-key transparency and the two-colour gradient fill. Colours are COLORREF values
// (panels/colorhelpers.h).
// Thread safety: user-interface thread only (CDib may be used on any one thread at a time).

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <memory>

#include "panels/colorhelpers.h"

class CDib {
public:
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;  // 256 MB of pixels
    // A new picture of the size (previous pixels dropped); false, and 0 x 0, when the size is
    // not positive, beyond the caps above, or the memory cannot be had.
    bool Create(int32_t width, int32_t height);
    int32_t Width() const { return m_image.width(); }
    int32_t Height() const { return m_image.height(); }
    bool IsNull() const { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    // The pixel at (x, y) (0xAARRGGBB); 0 outside.
    uint32_t Pixel(int32_t x, int32_t y) const;

    void Fill(uint32_t red, uint32_t green, uint32_t blue);
    // Clipped to the picture; rows count from the top (the storage order of this picture).
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t red, uint32_t green, uint32_t blue);
    // Each channel c becomes ((t - c) * alpha + 256 * c) / 256.
    void Blend(uint32_t red, uint32_t green, uint32_t blue, int32_t alpha);
    // The 6 x 6 grey and white checkerboard behind transparent previews.
    void FillChecker();
    // Copies the pixels to the painter at (x, y), width x height of them from the top-left.
    void Draw(QPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height) const;
    void Draw(QPainter& painter) const { Draw(painter, 0, 0, Width(), Height()); }

private:
    PixelView View();

    QImage m_image;
};

class CMemDCEx {
public:
    // clip: the rectangle being painted, in the painter's coordinates.
    CMemDCEx(QPainter& target, const QRect& clip);
    ~CMemDCEx();
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    // The painter to draw with.
    QPainter& Painter() { return m_buffer ? *m_bufferPainter : m_target; }
    // Whether drawing goes through a picture (never for printers and widgets).
    bool IsBuffered() const { return m_buffer != nullptr; }

private:
    QPainter& m_target;
    QRect m_clip;
    std::unique_ptr<QImage> m_buffer;
    std::unique_ptr<QPainter> m_bufferPainter;
};

// Copies width x height pixels of the picture from (sx, sy) to (x, y).
void BlitBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy);
// The same, the source rectangle stretched over the target rectangle.
void StretchBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy,
                   int sw, int sh);
// A disabled-looking relief of the picture's part: every pixel that is not white is painted in
// LightenColor125(colour) one pixel down and right, then in the shadow colour in place.
void DrawEmbossedBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx, int sy,
                        ColorRef colour);
// The picture's part with the pixels of the transparent colour left out.
void DrawTransparentBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& bitmap, int sx,
                           int sy, ColorRef transparent);
// The rectangle filled with the end colour, then 2-pixel stripes from the start colour to the end
// colour, left to right (horizontal) or top to bottom.
void GradientFillRect(QPainter& painter, const QRect& rect, ColorRef from, ColorRef to, bool horizontal);
