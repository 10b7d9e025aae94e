// The colour matrix of colour-adjusting filters: building from the four adjustments, reading them
// back, clamping, and the difference that filter tweens use.
#include "swf/colormatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "swf/swffilter.h"

TEST(ColorMatrix, AdjustmentsRoundTrip) {
    struct Case {
        float b, c, s, h;
    };
    // Adjust folds four numbers into one matrix and ToAdjustments has to solve them back out, so
    // mixed values matter more than single ones. The cases also touch the ends of the ranges:
    // contrast 100, saturation 100 and -100, hue 180.
    for (const Case& in : {Case{0, 0, 0, 0}, Case{20, 50, -30, 90}, Case{-40, -60, 70, -120}, Case{5, 0.5f, 100, 180},
                           Case{0, 100, -100, 0}}) {
        ColorMatrix m;
        m.Adjust(in.b, in.c, in.s, in.h);
        float b, c, s, h;
        m.ToAdjustments(b, c, s, h);
        // Saturation -100 (grey) carries no hue; the others come back to three decimals.
        EXPECT_NEAR(b, in.b, 0.002) << in.b << " " << in.c << " " << in.s << " " << in.h;
        EXPECT_NEAR(c, in.c, 0.002);
        EXPECT_NEAR(s, in.s, 0.002);
        if (in.s > -100) {
            EXPECT_NEAR(h, in.h, 0.002);
        }
    }
    ColorMatrix identity;
    // Compared exactly, not within a tolerance: four zero adjustments must leave the identity
    // without any rounding.
    identity.Adjust(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(identity.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST(ColorMatrix, BuildingBlocks) {
    ColorMatrix bright;
    bright.AdjustBrightness(150);  // clamped to 100
    // Column 4 holds a row's offset. Brightness moves the colour rows only, so the offset of row
    // 3, alpha, stays 0.
    EXPECT_EQ(bright.m[0][4], 100.0f);
    EXPECT_EQ(bright.m[3][4], 0.0f);
    ColorMatrix half;
    half.AdjustContrast(0.5f);  // t = 0.005: x = 127.635
    // 127.635 / 127 = 1.005, so a contrast of 0.5 scales the colours by just over 1.
    EXPECT_NEAR(half.m[0][0], 127.635 / 127, 1e-6);
    ColorMatrix grey, strong;
    grey.AdjustSaturation(-100);  // s = 0
    strong.AdjustSaturation(100);  // s = 4
    // The diagonal entry is 0.3086 * (1 - s) + s: with s = 0 only the weight 0.3086 is left, with
    // s = 4 it is -0.9258 + 4 = 3.0742.
    EXPECT_NEAR(grey.m[0][0], 0.3086, 1e-6);
    EXPECT_NEAR(strong.m[0][0], 0.3086 * -3 + 4, 1e-5);
    ColorMatrix hue, clamped;
    hue.AdjustHue(-200);
    clamped.AdjustHue(-180);
    EXPECT_EQ(hue.m[0][0], clamped.m[0][0]);
    // A first row summing to 0 reads as contrast -100 and nothing else.
    float rows[20] = {};
    // Twenty values are four rows of five, so index 18 is row 3, column 3: alpha keeps its scale
    // of 1 while the three colour rows are all zero.
    rows[18] = 1;
    ColorMatrix flat;
    flat.SetMatrix(rows);
    // The fifth row is not among the twenty values; SetMatrix has to supply its 1.
    EXPECT_EQ(flat.m[4][4], 1.0f);
    float b, c, s, h;
    flat.ToAdjustments(b, c, s, h);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, -100);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(h, 0);
}

TEST(ColorMatrix, FilterDifferenceGoesThroughTheAdjustments) {
    CSWFFilterAdjustColor a, b;
    ColorMatrix ma, mb;
    ma.Adjust(30, 20, 10, 40);
    // Expected are the differences of the inputs: 30 - 10, 20 - 5, 10 - 0 and 40 - 10. Subtracting
    // the matrices entry by entry could not give this: two equal filters would leave all zeros,
    // which reads as contrast -100 and not as no change.
    mb.Adjust(10, 5, 0, 10);
    ma.GetMatrix(a.matrix);
    mb.GetMatrix(b.matrix);
    const auto diff = a.Difference(b);
    ASSERT_NE(diff, nullptr);
    ColorMatrix md;
    md.SetMatrix(static_cast<const CSWFFilterAdjustColor&>(*diff).matrix);
    float br, c, s, h;
    md.ToAdjustments(br, c, s, h);
    EXPECT_NEAR(br, 20, 0.01);
    EXPECT_NEAR(c, 15, 0.01);
    EXPECT_NEAR(s, 10, 0.01);
    EXPECT_NEAR(h, 30, 0.01);
}

TEST(ColorMatrix, ContrastExamples) {
    struct Case {
        float contrast, scale, offset;
    };
    // The offset is 63.5 * (1 - scale), which keeps the value 63.5 in place: for contrast 50, 2 *
    // 63.5 - 63.5 = 63.5, and for 100, 63.5 * (1 - 11) = -635.
    for (const Case& k : {Case{-100, 0, 63.5f}, Case{50, 2, -63.5f}, Case{100, 11, -635}, Case{-50, 0.5f, 31.75f}}) {
        ColorMatrix m;
        m.AdjustContrast(k.contrast);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m.m[i][i], k.scale, 1e-5) << k.contrast;
            EXPECT_NEAR(m.m[i][4], k.offset, 1e-3) << k.contrast;
        }
        EXPECT_EQ(m.m[3][3], 1.0f);
        EXPECT_EQ(m.m[3][4], 0.0f);
    }
}

TEST(ColorMatrix, HueMatchesTheSvgHueRotateMatrix) {
    // The angles lie inside -180..180, so clamping plays no part in the comparison.
    for (const float deg : {-150.0f, -45.0f, 30.0f, 90.0f, 179.0f}) {
        ColorMatrix m;
        m.AdjustHue(deg);
        const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
        // feColorMatrix type "hueRotate" of SVG 1.1.
        const double svg[3][3] = {
            {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
            {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
            {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072},
        };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], svg[i][j], 1e-5) << deg << " " << i << j;
    }
}

TEST(ColorMatrix, NonFiniteValuesStayHarmless) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ColorMatrix m;
    m.Adjust(nan, nan, nan, nan);  // every adjustment skipped
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
    m.Adjust(inf, inf, -inf, -inf);  // clamped to 100, 100, -100, -180
    ColorMatrix clamped;
    clamped.Adjust(100, 100, -100, -180);
    // A comparison of bytes, so clamped input must take the same path as the limits themselves,
    // down to the last bit.
    EXPECT_EQ(std::memcmp(m.m, clamped.m, sizeof m.m), 0);
    // Imported matrices no adjustment makes: every value read back is finite.
    float rows[20];
    // 1e30 is finite, but its square is past the largest float (about 3.4e38), so a check of the
    // input alone would not keep the results finite.
    for (const float fill : {nan, inf, 1e30f, -3.0f}) {
        for (float& r : rows) r = fill;
        ColorMatrix odd;
        odd.SetMatrix(rows);
        float b, c, s, h;
        odd.ToAdjustments(b, c, s, h);
        EXPECT_TRUE(std::isfinite(b) && std::isfinite(c) && std::isfinite(s) && std::isfinite(h)) << fill;
    }
}
