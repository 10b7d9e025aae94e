// Bitmap filters on small bitmaps against hand-computed sizes, offsets and values, and hostile
// records that must stay inside the buffer cap.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "render/filters.h"
#include "swf/swffilter.h"

namespace {

// An opaque w x h block (blue, green, red, alpha) of one colour.
std::vector<uint8_t> Block(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = a;
    return px;
}

const uint8_t* Px(const std::vector<uint8_t>& v, int32_t w, int32_t x, int32_t y) { return &v[size_t((y * w + x) * 4)]; }

int32_t Fixed(int32_t whole) { return whole * 65536; }

}  // namespace

TEST(BitmapFilters, GrowthOfShadowGlowAndBlur) {
    const auto px = Block(100, 50, 0, 0, 255);
    CSWFFilterShadow shadow;  // blur 5, 1 pass, distance 5
    struct Case {
        double scale;
        int32_t w, h;
    };
    for (const Case& c : {Case{1, 114, 64}, Case{2, 124, 74}}) {
        int32_t w = 100, h = 50;
        const auto out = ApplySWFFilter(px.data(), w, h, shadow, c.scale);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(out.size(), size_t(w) * size_t(h) * 4);
    }
    CSWFFilterGlow glow;
    glow.flags = 0x23;  // 3 passes
    int32_t w = 100, h = 50;
    ApplySWFFilter(px.data(), w, h, glow, 10);  // the scale does not reach the glow
    EXPECT_EQ(w, 112);
    EXPECT_EQ(h, 62);
    CSWFFilterBlur blur;
    blur.flags = 3 << 3;
    w = 100, h = 50;
    ApplySWFFilter(px.data(), w, h, blur, 1);
    EXPECT_EQ(w, 112);
    EXPECT_EQ(h, 62);
    // Passes 0 and the convolution filter: unchanged copies.
    blur.flags = 0;
    CSWFConvolutionFilter conv;
    for (const CSWFFilter* f : {static_cast<const CSWFFilter*>(&blur), static_cast<const CSWFFilter*>(&conv)}) {
        w = 100, h = 50;
        EXPECT_EQ(ApplySWFFilter(px.data(), w, h, *f, 1), px);
        EXPECT_EQ(w, 100);
    }
}

TEST(BitmapFilters, ShadowAt45DegreesFallsRightAndDown) {
    // A lone opaque pixel in a 1 x 1 bitmap, shadow without blur: it lands 3 right, 3 down.
    const auto px = Block(1, 1, 0, 0, 255);
    CSWFFilterShadow shadow;
    shadow.blurX = shadow.blurY = 0;
    shadow.color = 0xFF00FF00;  // opaque green
    shadow.flags = 0x01;        // 1 pass, object hidden
    int32_t w = 1, h = 1;
    const auto out = ApplySWFFilter(px.data(), w, h, shadow, 1);
    ASSERT_EQ(w, 11);
    ASSERT_EQ(h, 11);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) EXPECT_EQ(Px(out, w, x, y)[3], (x == 8 && y == 8) ? 255 : 0) << x << " " << y;
    EXPECT_EQ(Px(out, w, 8, 8)[1], 255);
    // With the object shown it sits in the middle, over its shadow's place.
    shadow.flags = 0x21;
    w = 1, h = 1;
    const auto shown = ApplySWFFilter(px.data(), w, h, shadow, 1);
    EXPECT_EQ(Px(shown, w, 5, 5)[2], 255);
    EXPECT_EQ(Px(shown, w, 5, 5)[3], 255);
    EXPECT_EQ(Px(shown, w, 8, 8)[1], 255);
}

TEST(BitmapFilters, StrengthScalesTheMask) {
    const auto px = Block(2, 2, 0, 0, 0, 100);
    struct Case {
        int16_t strength;
        uint8_t alpha;
    };
    for (const Case& c : {Case{0, 0}, Case{0x100, 100}, Case{0x200, 200}, Case{0x400, 255}}) {
        CSWFFilterGlow glow;
        glow.blurX = glow.blurY = 0;
        glow.strength = c.strength;
        glow.color = 0xFFFFFFFF;
        glow.flags = 0x41;  // knockout: the glow alone, the object's pixels cut by its alpha
        int32_t w = 2, h = 2;
        const auto out = ApplySWFFilter(px.data(), w, h, glow, 1);
        ASSERT_EQ(w, 2);
        EXPECT_EQ(Px(out, w, 0, 0)[3], uint8_t(c.alpha * 155 / 255)) << c.strength;
    }
}

TEST(BitmapFilters, BlurredLonePixelKeepsItsColour) {
    std::vector<uint8_t> px(9 * 4, 0);
    px[4 * 4 + 0] = 10, px[4 * 4 + 1] = 20, px[4 * 4 + 2] = 250, px[4 * 4 + 3] = 255;
    CSWFFilterBlur blur;
    blur.blurX = blur.blurY = Fixed(3);
    blur.flags = 1 << 3;
    int32_t w = 3, h = 3;
    const auto out = ApplySWFFilter(px.data(), w, h, blur, 1);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 5);
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 3; ++x) {
            const uint8_t* p = Px(out, w, x, y);
            EXPECT_EQ(p[0], 10);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 250);
            EXPECT_EQ(p[3], 255 / 9);
        }
    EXPECT_EQ(Px(out, w, 0, 0)[3], 0);
}

TEST(BitmapFilters, ColourMatrixOffsetsAndClamps) {
    const auto px = Block(2, 1, 30, 20, 10, 200);
    CSWFFilterAdjustColor m;
    std::memset(m.matrix, 0, sizeof m.matrix);
    m.matrix[4] = 300;
    int32_t w = 2, h = 1;
    const auto out = ApplySWFFilter(px.data(), w, h, m, 1);
    const std::vector<uint8_t> want = {0, 0, 255, 0, 0, 0, 255, 0};
    EXPECT_EQ(out, want);
    // NaN and infinite entries never reach an integer conversion unguarded.
    m.matrix[0] = std::numeric_limits<float>::quiet_NaN();
    m.matrix[18] = std::numeric_limits<float>::infinity();
    const auto odd = ApplySWFFilter(px.data(), w, h, m, 1);
    EXPECT_EQ(odd[3], 255);
}

TEST(BitmapFilters, KnockoutAndHiddenObject) {
    const auto px = Block(4, 4, 0, 0, 255);
    CSWFFilterGlow glow;
    glow.blurX = glow.blurY = Fixed(4);
    glow.color = 0xFF00FF00;
    glow.flags = 0x41;  // knockout outer glow
    int32_t w = 4, h = 4;
    const auto out = ApplySWFFilter(px.data(), w, h, glow, 1);
    ASSERT_EQ(w, 8);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(Px(out, w, x, y)[3], 0);
    EXPECT_GT(Px(out, w, 1, 3)[3], 0);
    EXPECT_EQ(Px(out, w, 1, 3)[1], 255);
    // Hidden object: only the shadow, no red anywhere.
    CSWFFilterShadow shadow;
    shadow.flags = 0x01;
    w = 4, h = 4;
    const auto alone = ApplySWFFilter(px.data(), w, h, shadow, 1);
    for (size_t i = 0; i < alone.size(); i += 4) EXPECT_EQ(alone[i + 2], 0);
}

TEST(BitmapFilters, HostileRecordsStayInsideTheCap) {
    const auto px = Block(8, 8, 1, 2, 3);
    CSWFFilterShadow shadow;
    CSWFFilterBlur blur;
    CSWFFilterGlow glow;
    for (int32_t b : {32767, -32768, -1}) {
        for (uint8_t passes : {uint8_t(1), uint8_t(31)}) {
            shadow.blurX = shadow.blurY = glow.blurX = glow.blurY = blur.blurX = blur.blurY = b * 65536;
            shadow.flags = glow.flags = uint8_t(0x20 | passes);
            blur.flags = uint8_t(passes << 3);
            shadow.distance = 32767 * 65536;
            for (const CSWFFilter* f : {static_cast<const CSWFFilter*>(&shadow), static_cast<const CSWFFilter*>(&blur),
                                        static_cast<const CSWFFilter*>(&glow)}) {
                for (double scale : {1.0, 10.0, 1e300, -1e300}) {
                    int32_t w = 8, h = 8;
                    const auto out = ApplySWFFilter(px.data(), w, h, *f, scale);
                    EXPECT_LE(int64_t{w} * h, kMaxFilterPixels);
                    EXPECT_EQ(out.size(), size_t(w) * size_t(h) * 4);
                }
            }
        }
    }
}

TEST(Reflection, NewRecordOnAHundredByForty) {
    const auto px = Block(100, 40, 0, 0, 255);
    CSWFFilterReflection r;  // 50, 100, 5
    int32_t w = 100, h = 40;
    const auto out = ApplyReflectionEffect(px.data(), w, h, r, 100, 40, 1);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 130);
    auto alphaFromBottom = [&](int32_t row) { return Px(out, w, 50, h - 1 - row)[3]; };
    for (int32_t row = 0; row < 130; ++row) {
        if (row >= 45 && row <= 84) {
            EXPECT_EQ(alphaFromBottom(row), 255) << row;
        } else if (row < 20 || row >= 40) {
            EXPECT_EQ(alphaFromBottom(row), 0) << row;
        }
    }
    // Rows 20 … 39 fade in towards the object: f = 100 / (40 x 50), alpha = 255 x f x (k - 20).
    EXPECT_EQ(alphaFromBottom(21), 12);
    EXPECT_EQ(alphaFromBottom(39), 242);
    EXPECT_LT(alphaFromBottom(30), alphaFromBottom(31));
    // Height or opacity 0: no mirror.
    for (int which = 0; which < 2; ++which) {
        CSWFFilterReflection none;
        (which ? none.opacity : none.height) = 0;
        w = 100, h = 40;
        const auto bare = ApplyReflectionEffect(px.data(), w, h, none, 100, 40, 1);
        for (int32_t y = 85; y < 130; ++y) EXPECT_EQ(bare[size_t((y * 100 + 50) * 4 + 3)], 0) << y;
    }
}

TEST(Reflection, AfterAGlowAndWithHostileValues) {
    const auto px = Block(10, 10, 0, 0, 255);
    CSWFFilterGlow glow;
    glow.flags = 0x23;  // +6 a side
    int32_t w = 10, h = 10;
    const auto glowed = ApplySWFFilter(px.data(), w, h, glow, 1);
    ASSERT_EQ(h, 22);
    CSWFFilterReflection r;
    const auto out = ApplyReflectionEffect(glowed.data(), w, h, r, 10, 10, 1);
    // h + 2 x (h0 + g) = 22 + 30; pad 6, s = 6 - 2 = 4: 18 mirror rows at the bottom.
    ASSERT_EQ(h, 52);
    EXPECT_EQ(Px(out, w, 11, 15 + 6)[3], 255);  // the object's first row
    // Hostile values: clamped, no overrun.
    CSWFFilterReflection bad;
    bad.height = 1000, bad.opacity = 1000, bad.distance = -1000;
    w = 10, h = 10;
    const auto o1 = ApplyReflectionEffect(px.data(), w, h, bad, 10, 10, 1);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(o1.size(), size_t(w) * size_t(h) * 4);
    bad.distance = 1000;
    for (int32_t h0 : {-5, 10, 1000}) {
        w = 10, h = 10;
        const auto o2 = ApplyReflectionEffect(px.data(), w, h, bad, 10, h0, 1e300);
        EXPECT_EQ(o2.size(), size_t(w) * size_t(h) * 4);
        EXPECT_LE(int64_t{w} * h, kMaxFilterPixels);
    }
}
