// Effect values in user units and their filter records: both rounding forms, angles, pixels,
// hostile records held to the controls' ranges, and the colours derived from a base colour.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "panels/effectunits.h"
#include "swf/swffilter.h"

namespace {

TEST(EffectUnits, StrengthRoundsDifferentlyInPopupsAndSheet)
{
    struct Case {
        int percent;
        int popupRecord, popupShown;
        int sheetRecord, sheetShown;
    };
    const Case cases[] = {
        {50, 0x80, 50, 0x80, 50},
        {200, 0x200, 200, 0x200, 200},
        {41, 105, 41, 104, 40},  // the two editors part here
        {0, 0, 0, 0, 0},
        {100, 0x100, 100, 0x100, 100},
        {1, 3, 1, 2, 0},          // 2.56 + 0.5 truncated; 256 / 100; 200 >> 8
        {-5, 0, 0, 0, 0},         // held to the range when written
        {900, 0x200, 200, 0x200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const int16_t popup = EffectStrengthToRecord(c.percent, EffectRounding::Popup);
        const int16_t sheet = EffectStrengthToRecord(c.percent, EffectRounding::Sheet);
        EXPECT_EQ(popup, c.popupRecord);
        EXPECT_EQ(EffectStrengthFromRecord(popup, EffectRounding::Popup), c.popupShown);
        EXPECT_EQ(sheet, c.sheetRecord);
        EXPECT_EQ(EffectStrengthFromRecord(sheet, EffectRounding::Sheet), c.sheetShown);
    }
    // Either editor shows the other's record in its own way: 104 in a pop-up is 41 again.
    EXPECT_EQ(EffectStrengthFromRecord(104, EffectRounding::Popup), 41);
    EXPECT_EQ(EffectStrengthFromRecord(105, EffectRounding::Sheet), 41);
}

TEST(EffectUnits, AnglesAndPixelsBothWays)
{
    EXPECT_EQ(EffectAngleToRecord(45), 51471);
    EXPECT_EQ(EffectAngleToRecord(90), 102943);
    EXPECT_EQ(EffectAngleToRecord(0), 0);
    struct Case {
        int32_t record;
        int popup, sheet;
    };
    const Case angles[] = {
        {0xC910, 45, 45},
        {102943, 90, 90},
        {51471, 45, 45},
        {EffectAngleToRecord(359), 359, 359},
        {EffectAngleToRecord(270), 270, 270},
        {-51471, 315, 315},                   // below zero: the same direction in one turn
        {EffectAngleToRecord(360) + 10, 0, 0},  // a hair past a full turn
        {411774, 0, 0},                         // 359.9995 rounds up to a whole turn
        {INT32_MIN, 292, 292},  // 32768 radians: −1877468.1°
        {INT32_MAX, 68, 68},
    };
    for (const Case& c : angles) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(EffectAngleFromRecord(c.record, EffectRounding::Popup), c.popup);
        EXPECT_EQ(EffectAngleFromRecord(c.record, EffectRounding::Sheet), c.sheet);
    }
    // Every control angle comes back as itself in both forms.
    for (int d = 0; d < 360; ++d) {
        EXPECT_EQ(EffectAngleFromRecord(EffectAngleToRecord(d), EffectRounding::Popup), d);
        EXPECT_EQ(EffectAngleFromRecord(EffectAngleToRecord(d), EffectRounding::Sheet), d);
    }

    EXPECT_EQ(EffectPixelsToRecord(-30), -30 * 65536);
    EXPECT_EQ(EffectPixelsToRecord(2), 0x20000);
    EXPECT_EQ(EffectPixelsToRecord(40000), INT32_MAX);
    const struct {
        int32_t record;
        int popup, sheet;
    } pixels[] = {
        {-30 * 65536, -30, -30},
        {0x18000, 1, 2},      // 1.5: truncated in pop-ups, nearest in the sheet
        {0x17FFF, 1, 1},
        {-0x18000, -1, -2},
        {INT32_MAX, 32767, 32768},
        {INT32_MIN, -32768, -32768},
    };
    for (const auto& c : pixels) {
        EXPECT_EQ(EffectPixelsFromRecord(c.record, EffectRounding::Popup), c.popup) << c.record;
        EXPECT_EQ(EffectPixelsFromRecord(c.record, EffectRounding::Sheet), c.sheet) << c.record;
    }
    EXPECT_EQ(EffectFlags(false, false), 0x21);
    EXPECT_EQ(EffectFlags(true, false), 0x61);
    EXPECT_EQ(EffectFlags(false, true), 0xA1);
    EXPECT_EQ(EffectFlags(true, true), 0xE1);
}

TEST(EffectUnits, WritesAFreshBevelAsThePresetAsks)
{
    CSWFFilterBevel bevel;
    const uint32_t highlight = bevel.highlightColor, shadow = bevel.shadowColor;
    WriteEffectValues(bevel, EffectValues{45, 2, 100, 0, false, false}, EffectRounding::Popup);
    EXPECT_EQ(bevel.angle, 51471);
    EXPECT_EQ(bevel.distance, 0x20000);
    EXPECT_EQ(bevel.strength, 0x100);
    EXPECT_EQ(bevel.blurX, 0);
    EXPECT_EQ(bevel.blurY, 0);
    EXPECT_EQ(bevel.flags, 0x21);
    EXPECT_EQ(bevel.highlightColor, highlight) << "colours are the caller's";
    EXPECT_EQ(bevel.shadowColor, shadow);

    CSWFFilterShadow dropShadow;
    WriteEffectValues(dropShadow, EffectValues{215, -30, 41, 17, true, true}, EffectRounding::Sheet);
    EXPECT_EQ(dropShadow.distance, -30 * 65536);
    EXPECT_EQ(dropShadow.strength, 104);
    EXPECT_EQ(dropShadow.blurX, 17 * 65536);
    EXPECT_EQ(dropShadow.flags, 0xE1);
    EXPECT_EQ(ReadEffectValues(dropShadow, EffectRounding::Sheet), (EffectValues{215, -30, 40, 17, true, true}));
    EXPECT_EQ(ReadEffectValues(dropShadow, EffectRounding::Popup), (EffectValues{215, -30, 41, 17, true, true}));

    // A glow has no angle or distance; values out of range are held to the controls'.
    CSWFFilterGlow glow;
    WriteEffectValues(glow, EffectValues{90, 12, 500, 99, false, true}, EffectRounding::Popup);
    EXPECT_EQ(glow.strength, 0x200);
    EXPECT_EQ(glow.blurX, 30 * 65536);
    EXPECT_EQ(glow.flags, 0xA1);
    EXPECT_EQ(ReadEffectValues(glow, EffectRounding::Popup), (EffectValues{0, 0, 200, 30, false, true}));

    // Records without these fields are neither read nor written.
    CSWFFilterBlur blur;
    WriteEffectValues(blur, EffectValues{45, 2, 100, 0, false, false}, EffectRounding::Popup);
    EXPECT_EQ(blur.blurX, 0x50000);
    EXPECT_EQ(ReadEffectValues(blur, EffectRounding::Popup), EffectValues{});

    CSWFFilterReflection reflection;
    EXPECT_EQ(ReadReflectionValues(reflection), (ReflectionValues{50, 100, 5}));
    WriteReflectionValues(reflection, ReflectionValues{30, 20, 0});
    EXPECT_EQ(reflection.height, 30);
    EXPECT_EQ(reflection.opacity, 20);
    EXPECT_EQ(reflection.distance, 0);
    WriteReflectionValues(reflection, ReflectionValues{-1, 101, 1000});
    EXPECT_EQ(ReadReflectionValues(reflection), (ReflectionValues{0, 100, 100}));
}

// A damaged or hostile document may hold any 32-bit field: reading gives values the controls can
// show and leaves the record's bytes alone.
TEST(EffectUnits, ExtremeRecordsAreHeldToTheControlsAndLeftUnchanged)
{
    const EffectRounding forms[] = {EffectRounding::Popup, EffectRounding::Sheet};
    for (const EffectRounding form : forms) {
        SCOPED_TRACE(form == EffectRounding::Popup ? "pop-up" : "sheet");
        for (const int32_t extreme : {INT32_MAX, INT32_MIN}) {
            CSWFFilterBevel bevel;
            bevel.angle = INT32_MIN;
            bevel.distance = extreme;
            bevel.blurX = bevel.blurY = extreme;
            bevel.strength = static_cast<int16_t>(0xFFFF);
            bevel.flags = 0xFF;
            CSWFFilterBevel before = bevel;
            const EffectValues v = ReadEffectValues(bevel, form);
            EXPECT_TRUE(kEffectAngleRange.Contains(v.angle)) << v.angle;
            EXPECT_EQ(v.distance, extreme > 0 ? 30 : -30);
            EXPECT_EQ(v.strength, 200) << "0xFFFF is 255.996, far above the range";
            EXPECT_EQ(v.blur, extreme > 0 ? 30 : 0);
            EXPECT_TRUE(v.knockout);
            EXPECT_TRUE(v.inner);
            EXPECT_EQ(bevel.angle, before.angle);
            EXPECT_EQ(bevel.distance, before.distance);
            EXPECT_EQ(bevel.blurX, before.blurX);
            EXPECT_EQ(bevel.strength, before.strength);
            EXPECT_EQ(bevel.flags, before.flags);

            CSWFFilterShadow shadow;
            shadow.angle = extreme;
            shadow.distance = shadow.blurX = extreme;
            shadow.strength = INT16_MIN;  // 0x8000 read unsigned: 128 × 100 % = above the range
            const EffectValues s = ReadEffectValues(shadow, form);
            EXPECT_TRUE(kEffectAngleRange.Contains(s.angle));
            EXPECT_EQ(s.strength, 200);

            CSWFFilterReflection reflection;
            reflection.height = reflection.opacity = reflection.distance = extreme;
            const ReflectionValues r = ReadReflectionValues(reflection);
            EXPECT_EQ(r, extreme > 0 ? (ReflectionValues{100, 100, 100}) : ReflectionValues{});
            EXPECT_EQ(reflection.height, extreme);
        }
    }
}

TEST(EffectUnits, DerivedColoursStayInsideTheChannelRange)
{
    struct Case {
        const char* name;
        uint32_t base;
        uint32_t shadow, glow, highlight, bevelShadow;
    };
    const Case cases[] = {
        // Black: nothing below the floor; the glow gains saturation on hue 0.
        {"black", 0xFF000000, 0xFF000000, 0xFF1A1A26, 0xFF4C4C4C, 0xFF000000},
        // White: value at the ceiling stays there for the highlight.
        {"white", 0xFFFFFFFF, 0xFFB3B3B3, 0xFFB3B3FF, 0xFFFFFFFF, 0xFF999999},
        // Full red: saturation at the ceiling for the glow.
        {"red", 0xFF0000FF, 0xFF3535B3, 0xFF0000FF, 0xFF4C4CFF, 0xFF000099},
        // The base's alpha does not carry over.
        {"clear white", 0x00FFFFFF, 0xFFB3B3B3, 0xFFB3B3FF, 0xFFFFFFFF, 0xFF999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeriveShadowColor(c.base), c.shadow);
        EXPECT_EQ(DeriveGlowColor(c.base), c.glow);
        const BevelColors bevel = DeriveBevelColors(c.base);
        EXPECT_EQ(bevel.highlight, c.highlight);
        EXPECT_EQ(bevel.shadow, c.bevelShadow);
    }
}

}  // namespace
