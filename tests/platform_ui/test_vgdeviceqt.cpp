// The drawing surface seen from Qt: the image over the device's memory, the nesting painter, the
// whole-picture blit onto painters and widgets, and parts of outside pictures copied in with
// raster operations.

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QWidget>

#include <climits>
#include <cstring>

#include "geometry/shape.h"
#include "platform/ui/vgdeviceqt.h"
#include "../support/screenshots.h"

namespace {

// A device of 16 x 12 with a known picture: a gradient of opaque-looking colours written by the
// primitives (alpha 0) and a half-transparent square from the rasteriser (alpha 128).
void Paint(CVGDevice& d) {
    ASSERT_TRUE(d.Create(16, 12));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) d.FillRect(x, y, x + 1, y + 1, kepColor(uint8_t(x * 16), uint8_t(y * 20), 99));
    kepShape s;
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 128);
    s.AddFillStyle(std::move(fill));
    const int32_t l = 40, t = 40, r = 120, b = 100;  // pixels 2..5 x 2..4
    s.SetRecords({kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, l, t), kepShapeRecord::Straight(r - l, 0),
                  kepShapeRecord::Straight(0, b - t), kepShapeRecord::Straight(l - r, 0), kepShapeRecord::Straight(0, t - b)},
                 false);
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
}

uint32_t Pixel(const QImage& img, int x, int y) { return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x]; }

// A widget that shows a device as the canvas does: the blit in paintEvent.
class DeviceView : public QWidget {
public:
    DeviceView(CVGDevice& d, QPoint at) : adapter_(d), at_(at) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(10, 20, 30));
        adapter_.Draw(&p, at_.x(), at_.y());
    }

private:
    CVGDeviceQt adapter_;
    QPoint at_;
};

}  // namespace

TEST(DeviceImage, SharesTheDeviceMemory) {
    CVGDevice d;
    EXPECT_TRUE(DeviceImage(d).isNull());
    Paint(d);
    QImage rgb = DeviceImage(d);
    const QImage argb = DeviceImage(static_cast<const CVGDevice&>(d), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(rgb.constBits(), d.Bits());
    EXPECT_EQ(argb.constBits(), d.Bits());
    EXPECT_EQ(rgb.size(), QSize(16, 12));
    EXPECT_EQ(rgb.bytesPerLine(), d.Pitch());
    // Rows top-down, bytes blue, green, red, alpha: the image's pixels are the device's.
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {3, 3}, {7, 11}}) {
        EXPECT_EQ(Pixel(argb, x, y), d.PixelAt(x, y)) << x << "," << y;
        EXPECT_EQ(rgb.pixel(x, y), d.PixelAt(x, y) | 0xFF000000u) << x << "," << y;
    }
    EXPECT_EQ(qAlpha(d.PixelAt(3, 3)), 128);
    EXPECT_EQ(qAlpha(d.PixelAt(0, 0)), 0);
}

TEST(DeviceQt, DrawCopiesThePictureOntoAPainter) {
    CVGDevice d;
    Paint(d);
    CVGDeviceQt q(d);
    struct Case {
        int32_t x, y;
    };
    for (const Case c : {Case{5, 7}, Case{-3, -2}, Case{30, 25}, Case{40, 0}}) {
        QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
        target.fill(qRgba(1, 2, 3, 200));
        {
            QPainter p(&target);
            p.setOpacity(0.5);  // the blit replaces, whatever the painter's state
            q.Draw(&p, c.x, c.y);
            EXPECT_EQ(p.opacity(), 0.5);
        }
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const bool in = sx >= 0 && sy >= 0 && sx < 16 && sy < 12;
                const uint32_t want = in ? (d.PixelAt(sx, sy) | 0xFF000000u) : qRgba(1, 2, 3, 200);
                ASSERT_EQ(Pixel(target, x, y), want) << x << "," << y << " at " << c.x << "," << c.y;
            }
    }
    // Nothing without an active painter or without a picture.
    q.Draw(nullptr, 0, 0);
    QPainter idle;
    q.Draw(&idle, 0, 0);
    CVGDevice empty;
    CVGDeviceQt none(empty);
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(0xFF123456u);
    QPainter p(&target);
    none.Draw(&p, 0, 0);
    p.end();
    EXPECT_EQ(Pixel(target, 1, 1), 0xFF123456u);
}

TEST(DeviceQt, WidgetShowsThePicture) {
    CVGDevice d;
    Paint(d);
    DeviceView view(d, QPoint(4, 3));
    view.resize(32, 24);
    view.show();
    const QImage shot = view.grab().toImage();
    SaveScreenshot(shot, "DeviceQt.WidgetShowsThePicture");
    ASSERT_EQ(shot.size(), QSize(32, 24));
    // Colours exact; a window ignores the alpha bytes.
    EXPECT_EQ(shot.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(shot.pixel(31, 23), qRgb(10, 20, 30));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(shot, x + 4, y + 3), d.PixelAt(x, y) | 0xFF000000u) << x << "," << y;
    // A repaint of part of the view converts and copies only that part.
    d.FillRect(0, 0, 16, 12, kepColor(0, 255, 0));
    QImage after(32, 24, QImage::Format_RGB32);
    after.fill(0xFF000000u);
    view.render(&after, QPoint(6, 5), QRegion(6, 5, 3, 2));  // the region lands at the offset
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool part = x >= 6 && x < 9 && y >= 5 && y < 7;
            ASSERT_EQ(Pixel(after, x, y), part ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

TEST(DeviceQt, GetDcNestsAndKeepsThePictureAlive) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(8, 8));
    d.Clear();
    {
        CVGDeviceQt q(d);
        QPainter* p = q.GetDC();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->isActive());
        EXPECT_EQ(q.GetDC(), p);  // nested: the same painter, begun once
        EXPECT_EQ(q.SelectCount(), 2);
        EXPECT_EQ(d.SelectCount(), 1);
        // The painter points into the picture: the device is not created again under it.
        EXPECT_FALSE(d.Create(100, 100));
        EXPECT_EQ(d.Width(), 8);
        p->fillRect(QRect(1, 1, 2, 3), QColor(0, 0, 255));
        q.ReleaseDC();
        EXPECT_TRUE(p->isActive());
        q.ReleaseDC();
        EXPECT_FALSE(p->isActive());
        EXPECT_EQ(d.SelectCount(), 0);
        q.ReleaseDC();  // unmatched: nothing
        EXPECT_EQ(q.SelectCount(), 0);
        // What the painter drew is in the device's memory.
        EXPECT_EQ(d.PixelAt(1, 1), 0xFF0000FFu);
        EXPECT_EQ(d.PixelAt(2, 3), 0xFF0000FFu);
        EXPECT_EQ(d.PixelAt(3, 1), 0u);
        EXPECT_EQ(d.PixelAt(1, 4), 0u);
        // Open again, then the adapter goes away with the painter open: the device is free.
        ASSERT_NE(q.GetDC(), nullptr);
        EXPECT_EQ(d.SelectCount(), 1);
    }
    EXPECT_EQ(d.SelectCount(), 0);
    EXPECT_TRUE(d.Create(20, 10));

    CVGDevice empty;
    CVGDeviceQt none(empty);
    EXPECT_EQ(none.GetDC(), nullptr);
    EXPECT_EQ(none.SelectCount(), 0);
    EXPECT_EQ(empty.SelectCount(), 0);
}

TEST(DeviceQt, DrawPartCopiesASubRectangleWithRasterOperations) {
    QImage source(20, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) source.setPixel(x, y, qRgb(x * 12, y * 25, (x * 7 + y * 3) & 255));
    const uint32_t under = 0x5A3C96C3u;  // the picture before, alpha 0x5A
    struct Case {
        const char* name;
        uint32_t rop;
        uint32_t (*expect)(uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {"copy", kRopSrcCopy, [](uint32_t s, uint32_t) { return s; }},
        {"or", kRopSrcPaint, [](uint32_t s, uint32_t d) { return s | d; }},
        {"and", kRopSrcAnd, [](uint32_t s, uint32_t d) { return s & d; }},
        {"xor", kRopSrcInvert, [](uint32_t s, uint32_t d) { return s ^ d; }},
        {"not source", kRopNotSrcCopy, [](uint32_t s, uint32_t) { return ~s; }},
        {"invert destination", 0x00550009u, [](uint32_t, uint32_t d) { return ~d; }},
        {"white brush", 0x00F00021u, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        CVGDevice d;
        ASSERT_TRUE(d.Create(12, 9));
        std::fill_n(reinterpret_cast<uint32_t*>(d.Bits()), 12 * 9, under);
        CVGDeviceQt q(d);
        // Source area (5, 2) 6 x 6 to (3, 4): its last row lies below the picture.
        q.DrawPart(source, 5, 2, 6, 6, 3, 4, c.rop);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool in = x >= 3 && x < 9 && y >= 4;
                const uint32_t want = in ? (c.expect(Pixel(source, x - 3 + 5, y - 4 + 2), under) & 0xFFFFFFu) : under;
                ASSERT_EQ(d.PixelAt(x, y), want) << c.name << " " << x << "," << y;
            }
    }
}

TEST(DeviceQt, DrawPartStaysInsideSourceAndPicture) {
    QImage source(8, 8, QImage::Format_ARGB32);
    source.fill(qRgba(255, 255, 255, 255));
    const int32_t big = INT32_MAX, small = INT32_MIN;
    struct Case {
        int32_t sx, sy, w, h, dx, dy;
        int lit;  // pixels written
    };
    const Case cases[] = {
        {-2, -3, 6, 6, 0, 0, 4 * 2},   // source starts outside: only its inside part lands
        {6, 6, 10, 10, 0, 0, 2 * 2},   // source ends outside
        {0, 0, 8, 8, 2, 3, 4 * 2},     // picture ends (6 x 5)
        {0, 0, 8, 8, -7, -4, 1 * 4},   // picture starts after the destination
        {big, big, big, big, big, big, 0},
        {small, small, big, big, small, small, 0},
        {0, 0, big, big, 0, 0, 6 * 5},
        {0, 0, 0, 5, 0, 0, 0},
        {0, 0, -5, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CVGDevice d;
        ASSERT_TRUE(d.Create(6, 5));
        CVGDeviceQt q(d);
        q.DrawPart(source, c.sx, c.sy, c.w, c.h, c.dx, c.dy, kRopSrcCopy);
        int lit = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) lit += d.PixelAt(x, y) == 0x00FFFFFFu;
        EXPECT_EQ(lit, c.lit) << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " to " << c.dx << "," << c.dy;
    }
    CVGDevice empty;
    CVGDeviceQt none(empty);
    none.DrawPart(source, 0, 0, 4, 4, 0, 0, kRopSrcCopy);  // no picture: nothing, no crash

    // The device's own picture as the source: an overlapping move copies what was there before.
    CVGDevice d;
    ASSERT_TRUE(d.Create(6, 1));
    for (int32_t x = 0; x < 6; ++x) d.FillRect(x, 0, x + 1, 1, kepColor(uint8_t(x), 0, 0));
    CVGDeviceQt q(d);
    q.DrawPart(DeviceImage(d), 0, 0, 5, 1, 1, 0, kRopSrcCopy);
    for (int32_t x = 1; x < 6; ++x) EXPECT_EQ(d.PixelAt(x, 0), uint32_t(x - 1) << 16) << x;
}

TEST(DeviceQt, DrawPartCapturesWhatAWidgetShows) {
    CVGDevice shown;
    Paint(shown);
    DeviceView view(shown, QPoint(0, 0));
    view.resize(24, 16);
    view.show();
    CVGDevice d;
    ASSERT_TRUE(d.Create(10, 10));
    CVGDeviceQt q(d);
    q.DrawPart(&view, 2, 3, 6, 5, 1, 1, kRopSrcCopy);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(d.PixelAt(x + 1, y + 1), shown.PixelAt(x + 2, y + 3) & 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(d.PixelAt(0, 0), 0u);
    EXPECT_EQ(d.PixelAt(7, 6), 0u);
    // Beyond the widget's edge, the picture keeps what it had.
    q.DrawPart(&view, 20, 12, 8, 8, 0, 0, kRopSrcCopy);
    EXPECT_EQ(d.PixelAt(3, 3), 0x0A141Eu);  // the view's background
    EXPECT_EQ(d.PixelAt(4, 0), 0u);
    EXPECT_EQ(d.PixelAt(8, 8), 0u);
}
