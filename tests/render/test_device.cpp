// The drawing surface: size caps, clip, primitives, scrolling, the whole-picture draw.

#include "tests/render/render_test_util.h"

using namespace render_test;

TEST(Device, CreateChecksTheSize) {
    CVGDevice d;
    struct Case {
        int32_t w, h;
        bool ok;
    };
    // The longest side is allowed with 4,096 rows but not with itself, so the area is capped as
    // well as the sides. INT32_MAX squared does not fit in 32 bits and must still be refused.
    for (const Case& c : std::vector<Case>{{1, 1, true}, {0, 5, false}, {5, -1, false}, {kMaxDeviceSide, 4096, true},
                                           {kMaxDeviceSide + 1, 1, false}, {kMaxDeviceSide, kMaxDeviceSide, false},
                                           {INT32_MAX, INT32_MAX, false}}) {
        // One device runs through all the cases, so a refused size must also drop the picture of
        // the case before: after 1 x 1, the 0 x 5 case has to report width 0.
        EXPECT_EQ(d.Create(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(d.HasBitmap(), c.ok);
        EXPECT_EQ(d.Width(), c.ok ? c.w : 0);
    }
    ASSERT_TRUE(d.Create(10, 6));
    EXPECT_EQ(d.Pitch(), 40);
    d.SetClipRect(RECT{2, 2, 4, 4});
    // A new picture resets the clip to its full size, whatever was set before.
    ASSERT_TRUE(d.Create(12, 7));
    EXPECT_EQ(d.GetClipRect(), (RECT{0, 0, 12, 7}));
    // SetClipRect returns the part inside the picture: nothing for a rectangle starting at x = 20
    // of 12, and rows 3 to 7 for one reaching down to 50.
    EXPECT_EQ(d.SetClipRect(RECT{20, 0, 30, 5}), RECT{});
    EXPECT_EQ(d.SetClipRect(RECT{-5, 3, 5, 50}), (RECT{0, 3, 5, 7}));
}

TEST(Device, PrimitivesWriteTheColourWithAlphaZero) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(8, 6));
    d.background = kepColor(10, 20, 30);
    d.Clear();
    // The top byte is 0 even for an opaque colour; only the colour 10, 20, 30 is written, as 0A 14
    // 1E.
    EXPECT_EQ(d.PixelAt(7, 5), 0x000A141Eu);
    d.FillRect(1, 1, 3, 2, kepColor(255, 0, 0));
    EXPECT_EQ(d.PixelAt(1, 1), 0x00FF0000u);
    EXPECT_EQ(d.PixelAt(2, 1), 0x00FF0000u);
    EXPECT_EQ(d.PixelAt(3, 1), 0x000A141Eu);  // half-open
    EXPECT_EQ(d.PixelAt(1, 2), 0x000A141Eu);
    d.SetClipRect(RECT{0, 0, 4, 4});
    d.FillRect(-100, -100, 100, 100, kepColor(0, 255, 0));
    EXPECT_EQ(d.PixelAt(3, 3), 0x0000FF00u);
    EXPECT_EQ(d.PixelAt(4, 3), 0x000A141Eu);
    d.SetClipRect(RECT{0, 0, 8, 6});
    d.Clear();
    d.DrawLine(0, 0, 4, 0, kepColor(0, 0, 255));  // the end point is left out
    EXPECT_EQ(d.PixelAt(3, 0), 0x000000FFu);
    EXPECT_EQ(d.PixelAt(4, 0), 0x000A141Eu);
    // Steps through (7, 5), (6, 4), (5, 3) and (4, 2); the end (3, 1) is left out here too.
    d.DrawLine(7, 5, 3, 1, kepColor(0, 0, 255));  // diagonal upwards
    EXPECT_EQ(d.PixelAt(7, 5), 0x000000FFu);
    EXPECT_EQ(d.PixelAt(4, 2), 0x000000FFu);
    EXPECT_EQ(d.PixelAt(3, 1), 0x000A141Eu);
    d.Clear();
    // Only the outline is drawn, with right and bottom exclusive: (4, 3) is its last corner, and
    // the inside at (2, 2) keeps the background.
    d.DrawRect(RECT{1, 1, 5, 4}, kepColor(255, 255, 255));
    EXPECT_EQ(d.PixelAt(1, 1), 0x00FFFFFFu);
    EXPECT_EQ(d.PixelAt(4, 3), 0x00FFFFFFu);
    EXPECT_EQ(d.PixelAt(2, 2), 0x000A141Eu);
    EXPECT_EQ(d.PixelAt(5, 3), 0x000A141Eu);
}

TEST(Device, HugeLinesAreClippedWithoutWalkingThem) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(16, 16));
    d.Clear();
    // The ends lie 2^32 - 1 apart, more than a 32-bit integer holds, yet the cut line must still
    // meet (5, 5) and miss (5, 6).
    d.DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kepColor(255, 255, 255));
    d.DrawLine(INT32_MIN, 8, INT32_MAX, 8, kepColor(255, 255, 255));
    // Each line steps once per column (or row) of its major axis: inside a 16 x 16 picture no
    // line walks more than 16 steps, though these two are 2^32 long.
    EXPECT_GT(d.LineStepsWalked(), 0u);
    EXPECT_LE(d.LineStepsWalked(), 2u * 16u);
    EXPECT_EQ(d.PixelAt(5, 5), 0x00FFFFFFu);
    EXPECT_EQ(d.PixelAt(0, 8), 0x00FFFFFFu);
    EXPECT_EQ(d.PixelAt(15, 8), 0x00FFFFFFu);
    EXPECT_EQ(d.PixelAt(5, 6), 0x00000000u);
}

TEST(Device, Scrolling) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(3, 4));
    auto fill = [&] {
        // Each row's red is its own number, so after a scroll the value tells which row the pixels
        // came from.
        for (int y = 0; y < 4; ++y) d.FillRect(0, y, 3, y + 1, kepColor(uint8_t(y), 0, 0));
    };
    auto row = [&](int y) { return (d.PixelAt(0, y) >> 16) & 255; };
    fill();
    d.ScrollRows(1);  // the picture moves up; the last row keeps its pixels
    EXPECT_EQ(row(0), 1u);
    EXPECT_EQ(row(2), 3u);
    EXPECT_EQ(row(3), 3u);
    fill();
    d.ScrollRows(-2);
    // The picture moves down by two: old rows 0 and 1 land in 2 and 3, and row 0 keeps its pixels.
    EXPECT_EQ(row(2), 0u);
    EXPECT_EQ(row(3), 1u);
    EXPECT_EQ(row(0), 0u);
    fill();
    // A shift by the full height of 4, either way, or by 0 leaves the picture as it was.
    d.ScrollRows(4);
    d.ScrollRows(-4);
    d.ScrollRows(0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(row(y), uint32_t(y));
    d.FillRect(0, 0, 3, 4, kepColor(0, 0, 0));
    d.FillRect(2, 0, 3, 1, kepColor(0, 0, 9));
    // The rows count as one run of pixels: (2, 0) is number 2 and moves to number 3, which is (0,
    // 1).
    d.ScrollColumns(-1);  // one pixel towards the end: the last pixel of row 0 enters row 1
    EXPECT_EQ(d.PixelAt(0, 1) & 255, 9u);
    d.ScrollColumns(3);
    EXPECT_EQ(d.PixelAt(0, 1) & 255, 9u);
}

TEST(Device, DrawShapeFullIgnoresAndKeepsTheClip) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(10, 10));
    d.Clear();
    d.SetClipRect(RECT{0, 0, 2, 2});
    kepShape s;
    s.AddFillStyle(Solid(255, 0, 0));
    SetPolys(s, {Rect(0, 0, 200, 200)});
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
    EXPECT_EQ(d.PixelAt(5, 5), 0u);
    EXPECT_EQ(d.PixelAt(1, 1), 0xFFFF0000u);
    d.DrawShapeFull(s);
    EXPECT_EQ(d.PixelAt(5, 5), 0xFFFF0000u);
    EXPECT_EQ(d.GetClipRect(), (RECT{0, 0, 2, 2}));
    // A shape without styles paints nothing; out-of-range style indexes are no style.
    kepShape bare;
    SetPolys(bare, {Rect(0, 0, 200, 200, 3)});
    d.SetClipRect(RECT{0, 0, 10, 10});
    // (5, 5) is still red from the draw above; it has to be cleared before a 0 there can mean that
    // nothing was painted.
    d.Clear();
    d.DrawShapeFull(bare);
    EXPECT_EQ(d.PixelAt(5, 5), 0u);
    // With one style present, index 3 is still out of range and must not fall back to it.
    bare.AddFillStyle(Solid(255, 0, 0));
    d.DrawShapeFull(bare);
    EXPECT_EQ(d.PixelAt(5, 5), 0u);
}

TEST(Device, BufferRowsRunBottomUp) {
    std::vector<uint8_t> buf(4 * 4 * 4, 0);
    kepShape s;
    s.AddFillStyle(Solid(0, 0, 255));
    SetPolys(s, {Rect(0, 0, 80, 20)});  // the picture's top row
    RenderShapeToBuffer(s, kepCxform(), kepMatrix(), buf.data(), 4, 4, false);
    // A row is 16 bytes, so the top row starts at byte 48; blue is the first byte of a pixel and
    // alpha the fourth.
    EXPECT_EQ(buf[3 * 16 + 0], 255);  // last memory row
    EXPECT_EQ(buf[3 * 16 + 3], 255);
    EXPECT_EQ(buf[0], 0);
}
