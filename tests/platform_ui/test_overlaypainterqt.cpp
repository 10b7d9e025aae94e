// The overlay painter on a QPainter: the picture copied opaque and clipped, the classic pixel
// rules (half-open rectangles and ellipse boxes, lines without their last pixel), pens, brushes,
// the not-xor operation, and calls without a frame or with wild coordinates.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <functional>
#include <vector>

#include "platform/ui/overlaypainterqt.h"

namespace {

constexpr QRgb kGround = 0xFF102030;

QImage Ground(int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kGround);
    return img;
}

// Draws on a fresh ground through the overlay painter inside one frame of the image's size.
QImage Draw(const std::function<void(CQtOverlayPainter&)>& draw, int w = 40, int h = 30)
{
    QImage img = Ground(w, h);
    QPainter p(&img);
    CQtOverlayPainter op(p);
    EXPECT_TRUE(op.BeginFrame(w, h));
    draw(op);
    op.EndFrame();
    p.end();
    return img;
}

// The pixels that differ from the ground.
std::vector<QPoint> Changed(const QImage& img)
{
    std::vector<QPoint> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kGround)
                out.emplace_back(x, y);
    return out;
}

QRect Bounds(const std::vector<QPoint>& points)
{
    QRect r;
    for (const QPoint& p : points)
        r |= QRect(p, QSize(1, 1));
    return r;
}

const TPenSpec kRed{TPenStyle::Solid, 1, kepColor(255, 0, 0, 255)};
const TPenSpec kDots{TPenStyle::Dotted, 1, kepColor(0, 0, 255, 255)};
const TBrushSpec kYellow{kepColor(255, 255, 0, 255)};

}  // namespace

TEST(OverlayPainter, PictureIsCopiedOpaqueAtItsPlaceAndClippedToTheFrame)
{
    // 4 x 3 picture of distinct colours whose alpha bytes vary (a back buffer's are 0): the
    // window shows every pixel opaque.
    std::vector<uint32_t> pic(12);
    for (size_t i = 0; i < pic.size(); ++i)
        pic[i] = (uint32_t(i * 37) << 24) | uint32_t(i * 0x101010 + 0x0A0B0C);
    struct Case {
        const char* name;
        QImage::Format format;  // the surface (RGB888: not one the copy writes into directly)
        QPoint shift;           // the painter's translation
    };
    const Case cases[] = {
        {"rgb32", QImage::Format_RGB32, {0, 0}},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, {0, 0}},
        {"shifted painter", QImage::Format_RGB32, {2, 1}},
        {"other format", QImage::Format_RGB888, {0, 0}},
        {"other format shifted", QImage::Format_RGB888, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = Ground(12, 9).convertToFormat(c.format);
        {
            QPainter p(&img);
            p.translate(c.shift);
            p.setOpacity(0.3);  // the picture replaces what is there whatever the painter's state
            CQtOverlayPainter op(p);
            ASSERT_TRUE(op.BeginFrame(7, 8));  // the frame ends at x = 7
            op.DrawPicture(pic.data(), 4, 3, 5, 2);
            op.EndFrame();
        }
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const int px = x - c.shift.x() - 5, py = y - c.shift.y() - 2;
                const bool inside = px >= 0 && px < 4 && py >= 0 && py < 3 && px + 5 < 7;
                const QRgb want = inside ? QRgb(pic[size_t(py * 4 + px)] | 0xFF000000u) : kGround;
                ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(OverlayPainter, PictureKeepsToAClipOfSeveralRectangles)
{
    std::vector<uint32_t> pic(10 * 10, 0x00ABCDEFu);
    QImage img = Ground(10, 10);
    {
        QPainter p(&img);
        p.setClipRegion(QRegion(1, 1, 3, 2) + QRegion(6, 5, 2, 4));
        CQtOverlayPainter op(p);
        ASSERT_TRUE(op.BeginFrame(10, 10));
        op.DrawPicture(pic.data(), 10, 10, 0, 0);
        op.EndFrame();
    }
    const std::vector<QPoint> changed = Changed(img);
    EXPECT_EQ(changed.size(), 6u + 8u);
    for (const QPoint& at : changed) {
        EXPECT_EQ(img.pixel(at), 0xFFABCDEFu);
        EXPECT_TRUE(QRect(1, 1, 3, 2).contains(at) || QRect(6, 5, 2, 4).contains(at)) << at.x() << "," << at.y();
    }
}

TEST(OverlayPainter, ShapesKeepTheHalfOpenPixelRules)
{
    struct Case {
        const char* name;
        std::function<void(CQtOverlayPainter&)> draw;
        QRect bounds;  // of the changed pixels
    };
    const std::vector<Case> cases = {
        {"fill rect", [](CQtOverlayPainter& o) { o.FillRect(RECT{3, 4, 9, 7}, kYellow); }, QRect(3, 4, 6, 3)},
        {"fill rect given inverted", [](CQtOverlayPainter& o) { o.FillRect(RECT{9, 7, 3, 4}, kYellow); }, QRect(3, 4, 6, 3)},
        {"horizontal line leaves out its end", [](CQtOverlayPainter& o) {
             o.SetPen(&kRed);
             o.Line(POINT{2, 5}, POINT{8, 5});
         }, QRect(2, 5, 6, 1)},
        {"vertical line leaves out its end", [](CQtOverlayPainter& o) {
             o.SetPen(&kRed);
             o.Line(POINT{4, 9}, POINT{4, 3});
         }, QRect(4, 4, 1, 6)},
        {"diagonal line leaves out its end", [](CQtOverlayPainter& o) {
             o.SetPen(&kRed);
             o.Line(POINT{1, 1}, POINT{6, 4});
         }, QRect(1, 1, 5, 3)},
        {"ellipse inside its box", [](CQtOverlayPainter& o) {
             o.SetPen(&kRed);
             o.SetBrush(&kYellow);
             o.Ellipse(RECT{5, 5, 16, 12});
         }, QRect(5, 5, 11, 7)},
        {"outlined polygon", [](CQtOverlayPainter& o) {
             o.SetPen(&kRed);
             const POINT pts[4] = {{2, 2}, {12, 2}, {12, 9}, {2, 9}};
             o.Polygon(pts, 4);
         }, QRect(2, 2, 11, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bounds(Changed(Draw(c.draw))), c.bounds);
    }
}

TEST(OverlayPainter, PenAndBrushChooseWhatIsDrawn)
{
    // The filled square with a null pen is all brush; with the pen its edge is the pen's.
    const POINT square[4] = {{4, 4}, {14, 4}, {14, 14}, {4, 14}};
    QImage img = Draw([&](CQtOverlayPainter& o) {
        o.SetBrush(&kYellow);
        o.SetPen(nullptr);
        o.Polygon(square, 4);
    });
    EXPECT_EQ(img.pixel(8, 8), qRgb(255, 255, 0));
    img = Draw([&](CQtOverlayPainter& o) {
        o.SetBrush(&kYellow);
        o.SetPen(&kRed);
        o.Polygon(square, 4);
    });
    EXPECT_EQ(img.pixel(8, 8), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(8, 4), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(4, 8), qRgb(255, 0, 0));
    // A null pen draws no line or curve; a null brush fills nothing.
    img = Draw([&](CQtOverlayPainter& o) {
        o.SetPen(nullptr);
        o.Line(POINT{0, 0}, POINT{20, 20});
        o.QuadCurve(POINT{0, 20}, POINT{10, 0}, POINT{20, 20});
        o.SetBrush(nullptr);
        o.Ellipse(RECT{2, 2, 20, 20});
    });
    EXPECT_TRUE(Changed(img).empty());
    // A dotted pen sets every other pixel of a line.
    img = Draw([&](CQtOverlayPainter& o) {
        o.SetPen(&kDots);
        o.Line(POINT{0, 3}, POINT{20, 3});
    });
    int set = 0;
    for (int x = 0; x < 20; ++x)
        set += img.pixel(x, 3) != kGround;
    EXPECT_EQ(set, 10);
    for (int x = 0; x + 1 < 20; ++x)
        EXPECT_NE(img.pixel(x, 3) != kGround, img.pixel(x + 1, 3) != kGround) << x;
    // The curve runs from its start towards its end through the control's side.
    img = Draw([&](CQtOverlayPainter& o) {
        o.SetPen(&kRed);
        o.QuadCurve(POINT{2, 25}, POINT{18, 0}, POINT{34, 25});
    });
    const QRect curve = Bounds(Changed(img));
    EXPECT_EQ(curve.left(), 2);
    EXPECT_LE(curve.top(), 14);
    EXPECT_GE(curve.top(), 11);
}

TEST(OverlayPainter, NotXorDrawnTwiceRestoresThePictureAndJoinedLinesKeepTheirCorners)
{
    QImage img = Ground();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 6, y * 8, 77));
    const QImage original = img;
    QPainter p(&img);
    CQtOverlayPainter op(p);
    ASSERT_TRUE(op.BeginFrame(img.width(), img.height()));
    op.SetRasterOp(TRasterOp::NotXorPen);
    op.SetPen(&kRed);
    // A rubber band of four joined lines: each corner pixel drawn once, so every corner shows.
    const POINT corners[5] = {{3, 3}, {20, 3}, {20, 15}, {3, 15}, {3, 3}};
    for (int i = 0; i < 4; ++i)
        op.Line(corners[i], corners[i + 1]);
    op.EndFrame();
    p.end();
    for (const POINT c : {corners[0], corners[1], corners[2], corners[3]})
        EXPECT_NE(img.pixel(c.x, c.y), original.pixel(c.x, c.y)) << c.x << "," << c.y;
    p.begin(&img);
    ASSERT_TRUE(op.BeginFrame(img.width(), img.height()));
    op.SetRasterOp(TRasterOp::NotXorPen);
    op.SetPen(&kRed);
    for (int i = 0; i < 4; ++i)
        op.Line(corners[i], corners[i + 1]);
    op.SetBrush(&kYellow);
    const POINT tri[3] = {{25, 2}, {38, 2}, {30, 20}};
    op.Polygon(tri, 3);
    op.Polygon(tri, 3);
    op.EndFrame();
    p.end();
    EXPECT_EQ(img, original);
}

TEST(OverlayPainter, WithoutAnActivePainterNothingHappens)
{
    QPainter idle;
    CQtOverlayPainter op(idle);
    EXPECT_FALSE(op.BeginFrame(10, 10));
    std::vector<uint32_t> pic(4, 0xFFFFFFFFu);
    op.DrawPicture(pic.data(), 2, 2, 0, 0);
    op.SetPen(&kRed);
    op.SetRasterOp(TRasterOp::NotXorPen);
    op.Line(POINT{0, 0}, POINT{5, 5});
    op.FillRect(RECT{0, 0, 3, 3}, kYellow);
    op.EndFrame();
    // An empty frame is refused too.
    QImage img = Ground();
    QPainter p(&img);
    CQtOverlayPainter framed(p);
    EXPECT_FALSE(framed.BeginFrame(0, 10));
    EXPECT_FALSE(framed.BeginFrame(10, -1));
}

TEST(OverlayPainter, WildCoordinatesAndCountsAreHarmless)
{
    const QImage img = Draw([](CQtOverlayPainter& o) {
        o.SetPen(&kRed);
        o.SetBrush(&kYellow);
        o.Line(POINT{INT32_MIN, INT32_MIN}, POINT{INT32_MAX, INT32_MAX});
        o.QuadCurve(POINT{INT32_MAX, 0}, POINT{INT32_MIN, INT32_MAX}, POINT{0, INT32_MIN});
        o.Ellipse(RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
        o.FillRect(RECT{INT32_MIN, 5, INT32_MAX, 6}, kYellow);
        const POINT pts[3] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}};
        o.Polygon(pts, 3);
        o.Polygon(nullptr, 5);
        o.Polygon(pts, -1);
        o.DrawPicture(nullptr, 10, 10, 0, 0);
        std::vector<uint32_t> one(1, 0xFF00FF00u);
        o.DrawPicture(one.data(), 1, 1, INT32_MAX, INT32_MIN);
    });
    // The full-width fill crossed the frame.
    EXPECT_EQ(img.pixel(20, 5), qRgb(255, 255, 0));
}

TEST(OverlayPainter, OutlineIsSmoothAtItsExactPlaceButKeepsThePixelRulesForNotXorAndDots)
{
    // A slanted quadrilateral in twentieths of a pixel: a solid pen blends its sides into the
    // ground (partly covered pixels), and the side from (2.5, 2.5) to (32.5, 22.5) passes through
    // (17.5, 12.5).
    const POINT quad[4] = {{50, 50}, {650, 450}, {450, 550}, {-150, 150}};
    const QImage smooth = Draw([&](CQtOverlayPainter& op) {
        op.SetPen(&kRed);
        op.Outline(quad, 4);
    });
    int partial = 0;
    for (const QPoint& p : Changed(smooth))
        if (smooth.pixel(p) != qRgb(255, 0, 0)) ++partial;
    EXPECT_GT(partial, 20);
    EXPECT_GT(qRed(smooth.pixel(17, 12)), 100);
    EXPECT_EQ(smooth.pixel(20, 5), kGround);  // nothing is filled
    EXPECT_EQ(smooth.pixel(17, 16), kGround);
    // Not-xor twice restores the picture; dots draw whole pixels only.
    const QImage twice = Draw([&](CQtOverlayPainter& op) {
        op.SetPen(&kRed);
        op.SetRasterOp(TRasterOp::NotXorPen);
        op.Outline(quad, 4);
        op.Outline(quad, 4);
    });
    EXPECT_TRUE(Changed(twice).empty());
    const QImage dots = Draw([&](CQtOverlayPainter& op) {
        op.SetPen(&kDots);
        op.Outline(quad, 4);
    });
    ASSERT_FALSE(Changed(dots).empty());
    for (const QPoint& p : Changed(dots)) EXPECT_EQ(dots.pixel(p), qRgb(0, 0, 255));
}
