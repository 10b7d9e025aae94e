// The toolkit-free sides of the user-interface services: progress percentage, help topics and
// addresses, placements kept on screen, separators, combo texts and brightened pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikitcore.h"
#include "platform/profile.h"

namespace {

TEST(ProgressPercent, ArithmeticOfTheRange) {
    struct Case {
        int32_t lower, upper, pos;
        const char* text;
    };
    const Case cases[] = {
        {0, 100, 37, "37%"},   {0, 100, 100, "100%"}, {0, 100, 150, "50%"}, {0, 100, 200, "0%"},
        {0, 100, 0, "0%"},     {0, 3, 1, "33%"},      {0, 3, 2, "66%"},     {10, 20, 15, "50%"},
        {0, 0, 0, "0%"},       {0, 0, 5, "0%"},       // an empty range must not divide by zero
        {5, 1, 3, "0%"},       {0, 100, -5, "0%"},    // reversed range, position before the range
        {INT32_MIN, INT32_MAX, INT32_MAX, "100%"},    // no overflow in the products
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercentText(c.lower, c.upper, c.pos), c.text)
            << c.lower << ".." << c.upper << " @" << c.pos;
    }
}

TEST(OnlineHelp, TopicsAndAddresses) {
    EXPECT_STREQ(OnlineHelpTopic(264), "design/effect-settings.htm#glow");
    EXPECT_STREQ(OnlineHelpTopic(108), "design/resources-panel.htm");
    EXPECT_STREQ(OnlineHelpTopic(28680), "design/print.htm");
    EXPECT_STREQ(OnlineHelpTopic(0), "design/introduction.htm");
    EXPECT_STREQ(OnlineHelpTopic(4127), "design/introduction.htm");  // not in the table
    EXPECT_STREQ(OnlineHelpTopic(-1), "design/introduction.htm");

    EXPECT_EQ(HelpUrl("https://help.example.org/manual", "design/print.htm"),
              "https://help.example.org/manual/design/print.htm");
    EXPECT_EQ(HelpUrl("HTTP://h.example/", "/design/web.htm"), "HTTP://h.example/design/web.htm");
    EXPECT_EQ(HelpUrl(kDefaultHelpBase, "x.htm"), std::string(kDefaultHelpBase) + "x.htm");
    for (const char* bad : {"file:///etc/", "javascript:alert(1)", "ftp://h/", "https://", "https:///x",
                            "https://h/a b", "https://h/\n", "help.example.org", "", "https://h/#x"}) {
        EXPECT_FALSE(HelpUrl(bad, "p.htm").has_value()) << bad;
    }
}

TEST(WindowPlacement, KeepRectOnScreen) {
    const ScreenRect screen{0, 0, 1024, 768};
    struct Case {
        ScreenRect in, out;
    };
    const Case cases[] = {
        {{-20, 10, 180, 110}, {0, 10, 200, 110}},          // moved right by 20
        {{10, 700, 110, 798}, {10, 670, 110, 768}},        // bottom 30 below: moved up by 30
        {{3000, 2000, 3400, 2300}, {624, 468, 1024, 768}}, // a missing monitor
        {{-5000, -10, -4800, 90}, {0, 0, 200, 100}},
        {{100, 100, 300, 200}, {100, 100, 300, 200}},      // inside: unchanged
        {{50, -30, 1200, 900}, {0, 0, 1150, 930}},         // larger than the screen: top-left kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepRectOnScreen(c.in, screen), c.out) << c.in.left << "," << c.in.top;
    }
    // A screen that does not start at the origin.
    EXPECT_EQ(KeepRectOnScreen({0, 0, 100, 100}, {1920, 0, 3840, 1080}), (ScreenRect{1920, 0, 2020, 100}));
}

TEST(WindowPlacement, RestoreRules) {
    const ScreenRect screen{0, 0, 1024, 768};
    const ScreenRect current{100, 100, 500, 400};
    {
        // Nothing stored: a window that can be maximised is; others come back normal.
        CMemoryProfile profile;
        EXPECT_EQ(RestoreWindowPlacement(profile, "MainWnd", current, true, screen).showCmd, kShowMaximized);
        EXPECT_EQ(RestoreWindowPlacement(profile, "MainWnd", current, false, screen).showCmd, kShowNormal);
        EXPECT_EQ(RestoreWindowPlacement(profile, "MainWnd", current, true, screen).normal, current);
        // A position alone never maximises unless 3 was stored.
        EXPECT_EQ(RestoreWindowPosition(profile, "Dlg", current, true, screen).showCmd, kShowNormal);
    }
    {
        // Saved and restored; a placement stored on a monitor that is gone comes back on screen.
        CMemoryProfile profile;
        SaveWindowPlacement(profile, "MainWnd", {kShowNormal, {2000, 1500, 2600, 1900}});
        EXPECT_EQ(profile.Entries().at({"Windows\\MainWnd", "Right"}), "2600");
        const WindowPlacement p = RestoreWindowPlacement(profile, "MainWnd", current, true, screen);
        EXPECT_EQ(p.showCmd, kShowNormal);
        EXPECT_EQ(p.normal, (ScreenRect{424, 368, 1024, 768}));
    }
    {
        // A position keeps the window's own size and moves it on screen.
        CMemoryProfile profile;
        SaveWindowPosition(profile, "Dlg", {kShowMaximized, {-50, 20, 0, 0}});
        EXPECT_FALSE(profile.Entries().contains({"Windows\\Dlg", "Right"}));
        const WindowPlacement p = RestoreWindowPosition(profile, "Dlg", current, true, screen);
        EXPECT_EQ(p.showCmd, kShowMaximized);
        EXPECT_EQ(p.normal, (ScreenRect{0, 20, 400, 320}));
        EXPECT_EQ(RestoreWindowPosition(profile, "Dlg", current, false, screen).showCmd, kShowNormal);
    }
    {
        // Edited values: an empty rectangle or absurd coordinates give the current rectangle.
        CMemoryProfile profile;
        SaveWindowPlacement(profile, "A", {kShowNormal, {300, 300, 200, 400}});
        SaveWindowPlacement(profile, "B", {kShowNormal, {0, 0, 2000000000, 400}});
        EXPECT_EQ(RestoreWindowPlacement(profile, "A", current, true, screen).normal, current);
        EXPECT_EQ(RestoreWindowPlacement(profile, "B", current, true, screen).normal, current);
    }
}

// Applies the removals to a menu written as a string of 'S' (separator) and letters.
std::string Trim(const std::string& menu) {
    std::vector<bool> seps;
    for (char c : menu) seps.push_back(c == 'S');
    std::string out = menu;
    size_t previous = SIZE_MAX;
    for (size_t index : SeparatorsToTrim(seps)) {
        EXPECT_LT(index, previous);  // descending
        previous = index;
        out.erase(index, 1);
    }
    return out;
}

TEST(MenuAndCombo, TrimSeparatorsAndSplitTexts) {
    EXPECT_EQ(Trim("SASSBS"), "ASB");
    EXPECT_EQ(Trim("ASSSB"), "ASB");
    EXPECT_EQ(Trim("AB"), "AB");
    EXPECT_EQ(Trim("S"), "");
    EXPECT_EQ(Trim("SS"), "");
    EXPECT_EQ(Trim("SA"), "A");
    EXPECT_EQ(Trim(""), "");

    using V = std::vector<std::string>;
    EXPECT_EQ(SplitComboText("10%\n25%\n50%"), (V{"10%", "25%", "50%"}));
    EXPECT_EQ(SplitComboText("one\n"), (V{"one", ""}));
    EXPECT_EQ(SplitComboText("single"), (V{"single"}));
    EXPECT_EQ(SplitComboText("a\n\nb"), (V{"a", "", "b"}));
}

TEST(LightenPixels, PaddedRowsAndBothPixelSizes) {
    // Three 24-bit pixels a row, rows padded to 12 bytes (9 used): the pixel size comes from the
    // format, not from row bytes / width (which would say 4 here).
    const int32_t width = 3, height = 2;
    const size_t stride = 12;
    std::vector<uint8_t> src(stride * height, 0xEE);  // padding bytes 0xEE
    const uint8_t pixels[2][9] = {{240, 100, 0, 255, 236, 235, 1, 2, 3}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
    for (int y = 0; y < height; ++y) std::copy(pixels[y], pixels[y] + 9, src.begin() + y * stride);
    std::vector<uint8_t> dst(stride * height, 0x55);
    ASSERT_TRUE(LightenPixels(src.data(), stride, dst.data(), stride, width, height, 3, 20));
    const uint8_t expected[2][9] = {{255, 120, 20, 255, 255, 255, 21, 22, 23}, {30, 40, 50, 60, 70, 80, 90, 100, 110}};
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(dst[y * stride + i], expected[y][i]) << y << ":" << i;
        for (size_t i = 9; i < stride; ++i) EXPECT_EQ(dst[y * stride + i], 0x55);  // padding untouched
    }

    // 32-bit: colour bytes raised, the alpha byte copied as it is.
    const uint8_t bgra[8] = {100, 240, 0, 128, 250, 5, 6, 0};
    uint8_t out[8] = {};
    ASSERT_TRUE(LightenPixels(bgra, 8, out, 8, 2, 1, 4, 15));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{115, 255, 15, 128, 255, 20, 21, 0}));

    // Refused: other pixel sizes, strides shorter than a row.
    EXPECT_FALSE(LightenPixels(bgra, 8, out, 8, 2, 1, 2, 15));
    EXPECT_FALSE(LightenPixels(bgra, 7, out, 8, 2, 1, 4, 15));
}

}  // namespace
