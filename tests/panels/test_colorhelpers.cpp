// Colour text, lighten, gradient stripes and the pixel helpers of the colour controls.

#include <gtest/gtest.h>

#include <vector>

#include "panels/colorhelpers.h"

namespace {

TEST(HexColor, FormatsLowerCaseSevenCharacters) {
    EXPECT_EQ(FormatHexColor(0x00FF8000), u"#0080ff");
    EXPECT_EQ(FormatHexColor(0), u"#000000");
    EXPECT_EQ(FormatHexColor(0xFFABCDEF), u"#efcdab") << "the top byte is not a channel";
}

TEST(HexColor, ParsesShortLongAndDamagedText) {
    struct Case {
        const char16_t* text;
        ColorRef expected;
    };
    const Case cases[] = {
        {u"#0080ff", 0x00FF8000},
        {u"0080FF", 0x00FF8000},   // no "#", upper case
        {u"", 0},
        {u"#", 0},
        {u"#00", 0},               // the missing digits are zeros
        {u"#ff", 0x000000FF},
        {u"#f", 0x000000F0},       // filled up at the end: "f00000"
        {u"#1234567", 0x00563412}, // a seventh digit is not read
        {u"#zz8000", 0x00008000},  // a pair without a digit gives 0
        {u"#1z8000", 0x00008001},  // reading stops at the first non-digit
        {u"#-18000", 0x00008000},  // no sign
        {u"#0x8000", 0x00008000},  // no "0x" prefix
        {u"##00ff", 0x00F00F00},  // only one "#" is skipped: "#00ff0" gives pairs "#0", "0f", "f0"
        {u"#\uFF10\uFF10ff00", 0x0000FF00},  // full-width digits are not hexadecimal
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHexColor(c.text), c.expected) << std::u16string(c.text).size();
}

TEST(HexColor, RoundTripsEveryChannelValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        const ColorRef c = MakeColorRef(v, 255 - v, (v * 7) & 0xFF);
        EXPECT_EQ(ParseHexColor(FormatHexColor(c)), c);
    }
}

TEST(Lighten, TruncatesAndLimits) {
    EXPECT_EQ(LightenColor125(0x00C86432), 0x00FA7D3Eu);
    EXPECT_EQ(LightenColor125(0x00FFFFFF), 0x00FFFFFFu);
    EXPECT_EQ(LightenColor125(0x00010203), 0x00010203u);  // 3.75, 2.5, 1.25 truncated
    EXPECT_EQ(LightenColor125(0x00040404), 0x00050505u);
    EXPECT_EQ(LightenColor108(0x00C86432), 0x00D86C36u);  // 216, 108, 54
    EXPECT_EQ(LightenColor108(0x00F0F0F0), 0x00FFFFFFu);  // 259 -> 255
    EXPECT_EQ(LightenColor108(0x00191919), 0x001B1B1Bu);  // 25 * 1.08 = 27
}

TEST(GradientStripes, TenPixelsGiveFiveStripesEndingInTheEndColour) {
    const ColorRef from = MakeColorRef(0, 100, 255), to = MakeColorRef(255, 0, 0);
    const std::vector<GradientStripe> stripes = GradientStripes(10, from, to);
    ASSERT_EQ(stripes.size(), 5u);
    const int32_t offsets[] = {0, 2, 4, 6, 8};
    for (size_t i = 0; i < stripes.size(); ++i) EXPECT_EQ(stripes[i].offset, offsets[i]);
    EXPECT_EQ(stripes.front().colour, from);
    EXPECT_EQ(stripes.back().colour, to);
    // n = 2 of span 8: 255 * 2 / 8 = 63.75 -> 64; 100 - 25 = 75; 255 - 63.75 -> 191.
    EXPECT_EQ(stripes[1].colour, MakeColorRef(64, 75, 191));
}

TEST(GradientStripes, SmallAndOddExtents) {
    EXPECT_TRUE(GradientStripes(1, 0, 0xFFFFFF).empty());
    EXPECT_TRUE(GradientStripes(0, 0, 0xFFFFFF).empty());
    EXPECT_TRUE(GradientStripes(-5, 0, 0xFFFFFF).empty());
    const auto two = GradientStripes(2, 0x123456, 0xFFFFFF);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0], (GradientStripe{0, 0x123456}));
    // 11 pixels: span 9, stripes at 0 .. 8, the last column left to the end-colour fill.
    const auto odd = GradientStripes(11, 0, 0x0000FF);
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(odd.back().offset, 8);
    EXPECT_EQ(odd.back().colour, MakeColorRef(227, 0, 0));  // 255 * 8 / 9 = 226.7
}

TEST(Pixels, FillRectClipsAndBlendFollowsTheFormula) {
    std::vector<uint32_t> buffer(4 * 3, 0);
    const PixelView view{buffer, 4, 3};
    FillPixels(view, 0, 0, 0);
    FillPixelRect(view, 2, -1, 100, 2, 255, 0, 0);  // clipped to columns 2..3, row 0
    FillPixelRect(view, -2147483647, 0, 2147483647, 3, 1, 2, 3);  // overflowing extent: nothing
    EXPECT_EQ(buffer[2], PixelOf(255, 0, 0));
    EXPECT_EQ(buffer[3], PixelOf(255, 0, 0));
    EXPECT_EQ(buffer[6], PixelOf(0, 0, 0));
    EXPECT_EQ(buffer[0], PixelOf(0, 0, 0));

    std::vector<uint32_t> before = buffer;
    BlendPixels(view, 255, 255, 255, 0);
    EXPECT_EQ(buffer, before) << "alpha 0 leaves every pixel";
    BlendPixels(view, 255, 255, 255, 255);
    EXPECT_EQ(buffer[0], PixelOf(254, 254, 254)) << "0 towards 255 at alpha 255 is 254";
    EXPECT_EQ(buffer[2], PixelOf(255, 254, 254));
    EXPECT_EQ(BlendChannel(200, 100, 128), 150);
    EXPECT_EQ(BlendChannel(255, 0, 255), 0);

    std::vector<uint32_t> tooSmall(5, 0);
    FillPixels(PixelView{tooSmall, 4, 3}, 9, 9, 9);  // buffer shorter than the size: nothing
    EXPECT_EQ(tooSmall, std::vector<uint32_t>(5, 0));
}

TEST(Pixels, CheckerboardAndColourKeyMask) {
    std::vector<uint32_t> buffer(13 * 7);
    const PixelView view{buffer, 13, 7};
    PaintChecker(view);
    EXPECT_EQ(buffer[0], PixelOf(192, 192, 192));
    EXPECT_EQ(buffer[5], PixelOf(192, 192, 192));
    EXPECT_EQ(buffer[6], PixelOf(255, 255, 255));
    EXPECT_EQ(buffer[12], PixelOf(192, 192, 192));
    EXPECT_EQ(buffer[6 * 13 + 0], PixelOf(255, 255, 255));
    EXPECT_EQ(buffer[6 * 13 + 6], PixelOf(192, 192, 192));

    const std::vector<bool> mask = ColorKeyMask(view, MakeColorRef(192, 192, 192));
    ASSERT_EQ(mask.size(), buffer.size());
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[6]);
    buffer[0] &= 0x00FFFFFF;  // the fourth byte does not count
    EXPECT_TRUE(ColorKeyMask(view, MakeColorRef(192, 192, 192))[0]);
}

}  // namespace
