// Bitmap filters on small bitmaps against hand-computed sizes, offsets and values, and hostile
// records that must stay inside the buffer cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "render/boxblur.h"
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

TEST(GradientStops, SortAndSplitRamp) {
    // Sorting exchanges later smaller stops forward; equal ratios keep a fixed order and a second
    // sort changes nothing.
    CSWFFilterGradientGlow g;
    g.colors = {1, 2, 3, 4, 5};
    g.ratios = {200, 10, 128, 10, 0};
    SortGradientStops(g);
    EXPECT_EQ(g.ratios, (std::vector<uint8_t>{0, 10, 10, 128, 200}));
    const auto once = g.colors;
    SortGradientStops(g);
    EXPECT_EQ(g.colors, once);

    struct Case {
        std::vector<int32_t> ratios;
        std::vector<int32_t> first, second;  // derived ratios; colour 0 marks the added stop
        std::vector<uint32_t> firstColours, secondColours;
    };
    const Case cases[] = {
        // A stop at 128 exactly: two ramps of two stops from the middle outwards.
        {{0, 128, 255}, {0, 255}, {0, 254}, {0xB, 0xA}, {0xB, 0xC}},
        // None at 128: both begin with transparent black at 0.
        {{0, 255}, {0, 255}, {0, 254}, {0, 0xA}, {0, 0xB}},
        {{200, 255}, {0}, {0, 144, 254}, {0}, {0, 0xA, 0xB}},
        {{64, 100}, {0, 56, 128}, {0}, {0, 0xB, 0xA}, {0}},
    };
    for (const Case& c : cases) {
        GradientRamp sorted;
        sorted.ratios = c.ratios;
        for (size_t i = 0; i < c.ratios.size(); ++i) sorted.colors.push_back(0xA + uint32_t(i));
        const auto [first, second] = SplitRamp(sorted);
        EXPECT_EQ(first.ratios, c.first) << c.ratios.size();
        EXPECT_EQ(second.ratios, c.second);
        EXPECT_EQ(first.colors, c.firstColours);
        EXPECT_EQ(second.colors, c.secondColours);
    }
}

TEST(GradientStops, RampTable) {
    auto red = [](const std::array<uint32_t, 256>& t, int p) { return int((t[size_t(p)] >> 16) & 0xFF); };
    auto alpha = [](const std::array<uint32_t, 256>& t, int p) { return int(t[size_t(p)] >> 24); };
    // Opaque black to opaque red over 0 … 100: red = trunc(p x 255 / 100), then red to 255.
    GradientRamp r{{0xFF000000, 0xFF0000FF}, {0, 100}};
    auto t = BuildRampTable(r);
    EXPECT_EQ(red(t, 0), 0);
    EXPECT_EQ(red(t, 50), 127);
    EXPECT_EQ(red(t, 99), 252);
    EXPECT_EQ(red(t, 100), 255);
    EXPECT_EQ(red(t, 255), 255);
    EXPECT_EQ(alpha(t, 200), 255);
    // A falling channel truncates its interpolated value: 255 - 127.5 gives 127.
    r = GradientRamp{{0xFF0000FF, 0xFF000000}, {0, 2}};
    t = BuildRampTable(r);
    EXPECT_EQ(red(t, 1), 127);
    // Stops one apart add nothing; uncovered entries are transparent black; a lone stop builds none.
    r = GradientRamp{{0xFF0000FF, 0xFF0000FF}, {10, 11}};
    t = BuildRampTable(r);
    for (uint32_t e : t) EXPECT_EQ(e, 0u);
    r = GradientRamp{{0xFF0000FF, 0xFF0000FF}, {10, 20}};
    t = BuildRampTable(r);
    EXPECT_EQ(t[9], 0u);
    EXPECT_EQ(alpha(t, 10), 255);
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](uint32_t e) { return e == 0 || e == 0xFFFF0000u; }));
    t = BuildRampTable(GradientRamp{{0xFFFFFFFF}, {0}});
    for (uint32_t e : t) EXPECT_EQ(e, 0u);
}

namespace {

// One row of a bevel-like result as colour letters: R red (the object), K black, W white, G green,
// B blue, . transparent, ? anything else.
std::string RowLetters(const std::vector<uint8_t>& px, int32_t w, int32_t y) {
    std::string s;
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = Px(px, w, x, y);
        const uint32_t bgr = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        if (p[3] == 0) {
            s += '.';
        } else if (p[3] != 255) {
            s += '?';
        } else {
            switch (bgr) {
                case 0xFF0000: s += 'R'; break;
                case 0x000000: s += 'K'; break;
                case 0xFFFFFF: s += 'W'; break;
                case 0x00FF00: s += 'G'; break;
                case 0x0000FF: s += 'B'; break;
                default: s += '?';
            }
        }
    }
    return s;
}

}  // namespace

TEST(BitmapFilters, BevelSidesAndPlacements) {
    // A 10 x 10 red block, no blur, angle 0, distance 2: the object's alpha moved 2 right (the
    // shadow side, black) and 2 left (the highlight side, white) inside a 14 x 14 result.
    const auto px = Block(10, 10, 0, 0, 255);
    struct Case {
        uint8_t flags;
        const char* row;
    };
    const Case cases[] = {
        {0x01, "WWRRRRRRRRRRKK"},  // outer: the object over its bevel
        {0x41, "WW..........KK"},  // outer knockout
        {0x81, "..WWRRRRRRKK.."},  // inner: cut to the object, drawn over it
        {0xC1, "..WW......KK.."},  // inner knockout: the bevel alone
        {0x11, "WWWWRRRRRRKKKK"},  // full: drawn over the object, not cut
        {0x51, "WWWW......KKKK"},  // full knockout
    };
    for (const Case& c : cases) {
        CSWFFilterBevel bevel;
        bevel.blurX = bevel.blurY = 0;
        bevel.angle = 0;
        bevel.distance = Fixed(2);
        bevel.flags = c.flags;
        int32_t w = 10, h = 10;
        const auto out = ApplySWFFilter(px.data(), w, h, bevel, 1);
        ASSERT_EQ(w, 14);
        ASSERT_EQ(h, 14);
        EXPECT_EQ(RowLetters(out, w, 6), c.row) << int(c.flags);
    }
    // At 45 degrees (distance 2: one column and one row) the dark side lies right and down.
    CSWFFilterBevel bevel;
    bevel.blurX = bevel.blurY = 0;
    bevel.distance = Fixed(2);
    bevel.angle = int32_t(3.14159265 / 4 * 65536) + 1;
    bevel.flags = 0x81;
    int32_t w = 10, h = 10;
    const auto out = ApplySWFFilter(px.data(), w, h, bevel, 1);
    EXPECT_EQ(RowLetters(out, w, 2), "..WWWWWWWWWR..");
    EXPECT_EQ(RowLetters(out, w, 6), "..WRRRRRRRRK..");
    EXPECT_EQ(RowLetters(out, w, 11), "..RKKKKKKKKK..");
    // Blurred (5 x 5), distance 1: a 2-pixel bar's sides meet with equal strength in its middle
    // and the seam fades out completely; one column out, one side alone keeps 2 x 255 x 5 / 25.
    const auto bar = Block(2, 10, 0, 0, 255);
    CSWFFilterBevel soft;
    soft.flags = 0x51;  // full knockout: the two sides alone
    soft.angle = 0;
    soft.distance = Fixed(1);
    w = 2, h = 10;
    const auto seam = ApplySWFFilter(bar.data(), w, h, soft, 1);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 16);
    EXPECT_EQ(Px(seam, w, 3, 8)[3], 0);
    EXPECT_EQ(Px(seam, w, 4, 8)[3], 0);
    const uint8_t white102[4] = {255, 255, 255, 102}, black102[4] = {0, 0, 0, 102};
    EXPECT_EQ(std::memcmp(Px(seam, w, 1, 8), white102, 4), 0);
    EXPECT_EQ(std::memcmp(Px(seam, w, 6, 8), black102, 4), 0);
}

TEST(BitmapFilters, GradientGlowTakesTheRampByMaskValue) {
    // A lone opaque pixel, blur 3, distance 1 at angle 0: the mask is 255 / 9 = 28 over 3 x 3,
    // moved one column right; the ramp from transparent black to opaque red gives entry 28 =
    // red 28, alpha 28; the object is drawn over it.
    const auto px = Block(1, 1, 0, 255, 0);
    CSWFFilterGradientGlow g;
    g.colors = {0xFF0000FF, 0x00000000};
    g.ratios = {255, 0};  // unsorted on purpose
    g.blurX = g.blurY = Fixed(3);
    g.angle = 0;
    g.distance = Fixed(1);
    g.flags = 0x01;
    int32_t w = 1, h = 1;
    const auto out = ApplySWFFilter(px.data(), w, h, g, 1);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 5);
    EXPECT_EQ(g.ratios, (std::vector<uint8_t>{255, 0}));  // the record stays as it was
    const uint8_t want[4] = {0, 0, 28, 28};
    EXPECT_EQ(std::memcmp(Px(out, w, 4, 1), want, 4), 0);
    EXPECT_EQ(Px(out, w, 1, 2)[3], 0);
    EXPECT_EQ(Px(out, w, 2, 2)[1], 255);  // the object
    EXPECT_EQ(Px(out, w, 2, 2)[3], 255);
    // Knockout outer: the object's place is cleared, the glow stays.
    g.flags = 0x41;
    w = 1, h = 1;
    const auto ko = ApplySWFFilter(px.data(), w, h, g, 1);
    EXPECT_EQ(Px(ko, w, 2, 2)[3], 0);
    EXPECT_EQ(Px(ko, w, 3, 2)[3], 28);
}

TEST(BitmapFilters, GradientBevelColoursEachSideFromItsRamp) {
    // Stops opaque blue at 0, transparent at 128, opaque green at 255: the shadow side (right,
    // angle 0) takes the first ramp's entry 255 (blue), the highlight side the second ramp's
    // entry 255 (green, repeated past ratio 254).
    const auto px = Block(10, 10, 0, 0, 255);
    CSWFFilterGradientBevel g;
    g.colors = {0xFFFF0000, 0x00000000, 0xFF00FF00};
    g.ratios = {0, 128, 255};
    g.blurX = g.blurY = 0;
    g.angle = 0;
    g.distance = Fixed(2);
    g.flags = 0x11;  // full
    int32_t w = 10, h = 10;
    const auto out = ApplySWFFilter(px.data(), w, h, g, 1);
    ASSERT_EQ(w, 14);
    EXPECT_EQ(RowLetters(out, w, 6), "GGGGRRRRRRBBBB");
    g.flags = 0x81;  // inner
    w = 10, h = 10;
    const auto inner = ApplySWFFilter(px.data(), w, h, g, 1);
    EXPECT_EQ(RowLetters(inner, w, 6), "..GGRRRRRRBB..");
}

TEST(BitmapFilters, HostileBevelRecordsStayInsideTheCap) {
    const auto px = Block(8, 8, 1, 2, 3);
    CSWFFilterBevel bevel;
    CSWFFilterGradientGlow glow;
    CSWFFilterGradientBevel gbevel;
    // 255 stops with equal ratios, colours and ratios of different counts.
    glow.colors.assign(255, 0xFF00FF00);
    glow.ratios.assign(255, 7);
    gbevel.colors.assign(255, 0x80FF00FF);
    gbevel.ratios.assign(200, 128);
    const CSWFFilter* all[] = {&bevel, &glow, &gbevel};
    struct Case {
        int32_t blur, distance;
        uint8_t passes;
        double scale;
    };
    // Blur clamped to 255 (or 0), distances far past the cap, scales that overflow.
    const Case cases[] = {{32767, 2, 2, 1},      {-32768, 2, 1, 1},    {-1, 3, 15, 1},       {3, 32767, 1, 10},
                          {3, -32768, 1, 10},    {3, 32767, 1, 1e300}, {0, 2, 1, -1e300},     {255, 1, 1, 0.05}};
    for (const Case& c : cases) {
        bevel.blurX = bevel.blurY = glow.blurX = glow.blurY = gbevel.blurX = gbevel.blurY = c.blur * 65536;
        bevel.distance = glow.distance = gbevel.distance = c.distance * 65536;
        bevel.flags = glow.flags = gbevel.flags = uint8_t(0x90 | c.passes);
        for (const CSWFFilter* f : all) {
            int32_t w = 8, h = 8;
            const auto out = ApplySWFFilter(px.data(), w, h, *f, c.scale);
            EXPECT_LE(int64_t{w} * h, kMaxFilterPixels);
            EXPECT_EQ(out.size(), size_t(w) * size_t(h) * 4);
        }
    }
}

TEST(BoxQuotient, ExactForEveryBoxArea) {
    // Every divisor a box can have, at the numerators where truncation is closest to going wrong
    // (just below and at multiples) and at the top of the range; quotients of 256 and more cap.
    for (uint32_t d = 1; d <= 255 * 255; ++d) {
        const uint32_t top = (uint32_t{1} << 24) - 1;
        for (uint32_t n : {0u, 1u, d - 1, d, d + 1, top, top - top % d, top - top % d - 1, 255u * d, 255u * d - 1,
                           256u * d - 1, 256u * d}) {
            if (n > top) continue;
            ASSERT_EQ(BoxQuotient(n, d), std::min<uint32_t>(255, n / d)) << n << " / " << d;
        }
    }
}

namespace {

// The colour blur as written down: per pass, grow by the blur margin, then every pixel gets the
// window sums divided one by one.
std::vector<uint8_t> ReferenceBlur(std::vector<uint8_t> cur, int32_t& w, int32_t& h, int32_t bx, int32_t by,
                                   int32_t passes) {
    const int32_t ex = std::max(bx, 1), ey = std::max(by, 1);
    for (int32_t p = 0; p < passes; ++p) {
        const int32_t gw = w + (bx / 2) * 2, gh = h + (by / 2) * 2;
        std::vector<uint8_t> g(size_t(gw) * size_t(gh) * 4, 0);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&g[size_t(((y + (gh - h) / 2) * gw + (gw - w) / 2) * 4)], &cur[size_t(y * w * 4)], size_t(w) * 4);
        w = gw, h = gh;
        if (ex == 1 && ey == 1) {
            cur = g;
            continue;
        }
        cur.assign(g.size(), 0);
        const int32_t hx = ex / 2, loY = ey - 1 - ey / 2;  // rows top-down: even sizes reach further down
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t sum[4] = {}, count = 0;
                for (int32_t yy = y - loY; yy < y - loY + ey; ++yy)
                    for (int32_t xx = x - hx; xx < x - hx + ex; ++xx) {
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                        const uint8_t* q = &g[size_t((yy * w + xx) * 4)];
                        for (int k = 0; k < 4; ++k) sum[k] += q[k];
                        count += q[3] != 0;
                    }
                uint8_t* o = &cur[size_t((y * w + x) * 4)];
                for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::min<uint32_t>(255, sum[k] / std::max(count, 1u)));
                o[3] = uint8_t(std::min<uint32_t>(255, sum[3] / uint32_t(ex * ey)));
            }
    }
    return cur;
}

}  // namespace

TEST(BitmapFilters, BlurMatchesTheWindowSumsOverManySizes) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 60; ++round) {
        int32_t w = 1 + int32_t(next() % 17), h = 1 + int32_t(next() % 13);
        const int32_t bx = int32_t(next() % 12), by = int32_t(next() % 12), passes = 1 + int32_t(next() % 3);
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(next());
        for (size_t i = 3; i < px.size(); i += 4)
            if (next() % 3 == 0) px[i] = 0;  // transparent pixels with colour in them
        CSWFFilterBlur blur;
        blur.blurX = Fixed(bx), blur.blurY = Fixed(by);
        blur.flags = uint8_t(passes << 3);
        int32_t fw = w, fh = h;
        const auto fast = ApplySWFFilter(px.data(), fw, fh, blur, 1);
        const auto want = ReferenceBlur(px, w, h, bx, by, passes);
        ASSERT_EQ(fw, w);
        ASSERT_EQ(fh, h);
        ASSERT_EQ(fast, want) << "blur " << bx << " x " << by << ", " << passes << " passes";
    }
    // The largest box: a full window of white sums to 255 x 65025, just below 2^24, and still
    // divides to 255; a window half outside counts only the pixels it holds for the colour.
    const auto white = Block(300, 260, 255, 255, 255);
    CSWFFilterBlur big;
    big.blurX = big.blurY = Fixed(255);
    int32_t w = 300, h = 260;
    const auto out = ApplySWFFilter(white.data(), w, h, big, 1);
    ASSERT_EQ(w, 300 + 254);
    ASSERT_EQ(h, 260 + 254);
    const uint8_t full[4] = {255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(Px(out, w, w / 2, h / 2), full, 4), 0);
    EXPECT_EQ(Px(out, w, 127, h / 2)[0], 255);  // the first white column: 128 of 255 columns white
    EXPECT_EQ(Px(out, w, 127, h / 2)[3], 255 * 128 * 255 / 65025);
}

namespace {

// A glow's plane as written down: the object's alpha padded by the blur's spread (inverted for an
// inner glow), then per pass every value becomes its whole window's sum over the window's area,
// parts outside the plane counting 0.
std::vector<uint8_t> ReferenceGlowMask(const std::vector<uint8_t>& px, int32_t w, int32_t h, int32_t bx, int32_t by,
                                       int32_t passes, bool inner, int32_t& pw, int32_t& ph) {
    pw = w + (bx / 2) * passes * 2, ph = h + (by / 2) * passes * 2;
    std::vector<uint8_t> m(size_t(pw) * size_t(ph), inner ? 255 : 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = px[size_t((y * w + x) * 4 + 3)];
            m[size_t((y + (ph - h) / 2) * pw + x + (pw - w) / 2)] = inner ? uint8_t(255 - a) : a;
        }
    const int32_t ex = std::max(bx, 1), ey = std::max(by, 1);
    if (ex == 1 && ey == 1) return m;
    const int32_t hx = ex / 2, loY = ey - 1 - ey / 2;
    for (int32_t p = 0; p < passes; ++p) {
        std::vector<uint8_t> next(m.size());
        for (int32_t y = 0; y < ph; ++y)
            for (int32_t x = 0; x < pw; ++x) {
                uint32_t sum = 0;
                for (int32_t yy = y - loY; yy < y - loY + ey; ++yy)
                    for (int32_t xx = x - hx; xx < x - hx + ex; ++xx)
                        if (xx >= 0 && yy >= 0 && xx < pw && yy < ph) sum += m[size_t(yy * pw + xx)];
                next[size_t(y * pw + x)] = uint8_t(std::min<uint32_t>(255, sum / uint32_t(ex * ey)));
            }
        m = std::move(next);
    }
    return m;
}

}  // namespace

// The glow's blur passes only walk the part of the plane that can hold values other than 0 (the
// object grown by each pass's reach): the planes of small objects with a wide spread, mostly
// empty, give exactly what blurring the whole plane gives. Knocked out, a glow's alpha is its
// plane (the object's own pixels thinned by its alpha); an inner glow's plane has no zeros to skip.
TEST(BitmapFilters, GlowPlaneMatchesTheWindowSumsOfTheWholePlane) {
    uint32_t seed = 4711;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 40; ++round) {
        const int32_t w = 1 + int32_t(next() % 9), h = 1 + int32_t(next() % 7);
        const int32_t bx = int32_t(next() % 9), by = int32_t(next() % 9), passes = 1 + int32_t(next() % 6);
        const bool inner = round % 4 == 3;
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(next());
        // A transparent border, so that the values start well inside the plane.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (x == 0 || y == 0 || x == w - 1 || next() % 4 == 0) px[size_t((y * w + x) * 4 + 3)] = 0;
        CSWFFilterGlow glow;
        glow.color = 0xFF000000;  // opaque black: the effect's alpha is the plane
        glow.blurX = Fixed(bx), glow.blurY = Fixed(by);
        glow.strength = 256;
        glow.flags = uint8_t(0x40 | (inner ? 0x80 : 0) | passes);  // knocked out
        int32_t fw = w, fh = h, pw = 0, ph = 0;
        const auto out = ApplySWFFilter(px.data(), fw, fh, glow, 1);
        const auto plane = ReferenceGlowMask(px, w, h, bx, by, passes, inner, pw, ph);
        ASSERT_EQ(fw, pw);
        ASSERT_EQ(fh, ph);
        const std::string what = "glow " + std::to_string(bx) + " x " + std::to_string(by) + ", " +
                                 std::to_string(passes) + " passes" + (inner ? ", inner" : "");
        for (int32_t y = 0; y < ph; ++y)
            for (int32_t x = 0; x < pw; ++x) {
                const int32_t ox = x - (pw - w) / 2, oy = y - (ph - h) / 2;
                const bool onObject = ox >= 0 && oy >= 0 && ox < w && oy < h;
                const uint8_t objectAlpha = onObject ? px[size_t((oy * w + ox) * 4 + 3)] : 0;
                uint8_t alpha = uint8_t(255.0f * (float(plane[size_t(y * pw + x)]) / 255));
                if (inner) {
                    alpha = onObject ? uint8_t(alpha * objectAlpha / 255) : 0;
                } else if (objectAlpha != 0) {
                    alpha = uint8_t(alpha * (255 - objectAlpha) / 255);
                }
                ASSERT_EQ(Px(out, pw, x, y)[3], alpha) << what << " at " << x << ", " << y;
            }
    }
}
