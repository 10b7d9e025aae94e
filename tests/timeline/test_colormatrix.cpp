// The colour matrix of colour-adjusting filters: building from the four adjustments, reading them
// back, clamping, and the difference that filter tweens use.
#include "timeline/colormatrix.h"

#include <gtest/gtest.h>

#include <memory>

#include "swf/swffilter.h"
#include "timeline/timeline.h"

TEST(ColorMatrix, AdjustmentsRoundTrip) {
    struct Case {
        float b, c, s, h;
    };
    for (const Case& in : {Case{0, 0, 0, 0}, Case{20, 50, -30, 90}, Case{-40, -60, 70, -120}, Case{5, 0.5f, 100, 180},
                           Case{0, 100, -100, 0}}) {
        ColorMatrix m;
        m.FromAdjustments(in.b, in.c, in.s, in.h);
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
    identity.FromAdjustments(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(identity.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST(ColorMatrix, BuildingBlocks) {
    ColorMatrix bright;
    bright.AdjustBrightness(150);  // clamped to 100
    EXPECT_EQ(bright.m[0][4], 100.0f);
    EXPECT_EQ(bright.m[3][4], 0.0f);
    ColorMatrix half;
    half.AdjustContrast(0.5f);  // t = 0.005: x = 127.635
    EXPECT_NEAR(half.m[0][0], 127.635 / 127, 1e-6);
    ColorMatrix grey, strong;
    grey.AdjustSaturation(-100);  // s = 0
    strong.AdjustSaturation(100);  // s = 4
    EXPECT_NEAR(grey.m[0][0], 0.3086, 1e-6);
    EXPECT_NEAR(strong.m[0][0], 0.3086 * -3 + 4, 1e-5);
    ColorMatrix hue, clamped;
    hue.AdjustHue(-200);
    clamped.AdjustHue(-180);
    EXPECT_EQ(hue.m[0][0], clamped.m[0][0]);
    // A first row summing to 0 reads as contrast -100 and nothing else.
    float rows[20] = {};
    rows[18] = 1;
    ColorMatrix flat;
    flat.SetMatrix(rows);
    EXPECT_EQ(flat.m[4][4], 1.0f);
    float b, c, s, h;
    flat.ToAdjustments(b, c, s, h);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, -100);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(h, 0);
}

TEST(ColorMatrix, FilterDifferenceGoesThroughTheAdjustments) {
    RegisterTimelineTypes();
    CSWFFilterAdjustColor a, b;
    ColorMatrix ma, mb;
    ma.FromAdjustments(30, 20, 10, 40);
    mb.FromAdjustments(10, 5, 0, 10);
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
