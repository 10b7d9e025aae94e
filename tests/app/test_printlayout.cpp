// The printed page: the geometry table (fit, ratio, centring, margins, landscape, resolution
// taken from the printer context) and the picture drawn for it.
#include <gtest/gtest.h>

#include <memory>

#include "../render/render_test_util.h"
#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "app/document/printlayout.h"
#include "render/device.h"
#include "timeline/charkey.h"
#include "timeline/timeline.h"

namespace {

// Paper in tenths of a millimetre that gives exactly `pixels` at 254 dpi (10 pixels a mm).
int32_t Tenths(int32_t pixels) { return pixels; }

// Leaves the whole paper free. The other fields keep their defaults, and the 100 % rows below rely
// on them: no fit, a ratio of 100 and no centring.
PrintSettings NoMargins() {
    PrintSettings s;
    s.left = s.right = s.top = s.bottom = 0;
    return s;
}

// Each row goes through ComputePrintLayout and is compared field by field. Sizes drop their
// fraction: 550 × 400 fitted on 2000 dots of width gets a height of 400 * 2000 / 550 = 1454.5,
// kept as 1454.
TEST(PrintLayoutTable, GeometryFollowsFitRatioMarginsCentringAndOrientation) {
    struct Case {
        const char* what;
        // Filled by position: width and height in tenths of a millimetre, landscape, the wanted
        // dpi, then the device's dpi, which steps in when the wanted one is not positive.
        PrintPaper paper;
        int32_t stageW, stageH;
        PrintSettings settings;
        // In the rows its numbers stand in this order: dpi, page size, picture size, x and y,
        // render size.
        PrintLayout want;
    };
    PrintSettings fit = NoMargins();
    fit.fit = 1;
    PrintSettings ratio50 = NoMargins();
    ratio50.ratio = 50;
    PrintSettings centred = ratio50;
    // Centring halves the space left over and rounds down: (2000 - 727) / 2 = 636 and (2000 - 529)
    // / 2 = 735.
    centred.horizontal = centred.vertical = 1;
    PrintSettings margins = NoMargins();
    margins.left = 10;  // 100 pixels at 254 dpi
    // With 200 dots at the top, 300 at the right and 50 at the bottom, an area of 1600 × 1750 is
    // left on the 2000-dot square paper.
    margins.top = 20;
    margins.right = 30;
    margins.bottom = 5;
    PrintSettings fitMargins = margins;
    // Fitting uses the area inside the margins: 1600 dots of width give 400 * 1600 / 550 = 1163 of
    // height, still under 1750, so the width decides.
    fitMargins.fit = 1;
    PrintSettings centredMargins = margins;
    // Centring works between the margins, not on the whole page: x is 100 + (1600 - 1455) / 2 =
    // 172 and y is 200 + (1750 - 1058) / 2 = 546.
    centredMargins.horizontal = centredMargins.vertical = 1;
    // The settings equal those of fit. Only the paper's shape makes the height decide: 1000 * 550
    // / 400 = 1375 is narrower than the 2000 dots of paper.
    PrintSettings tallFit = fit;

    const Case cases[] = {
        {"fit, width fills", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, fit,
         {254, 2000, 2000, 2000, 1454, 0, 0, 2000, 1454}},
        {"fit, height fills", {Tenths(2000), Tenths(1000), false, 254, 0}, 550, 400, tallFit,
         {254, 2000, 1000, 1375, 1000, 0, 0, 1375, 1000}},
        // A ratio scales the logo's size on the screen, a canvas pixel 1/96 inch: at 254 dpi
        // 550 × 400 pixels at 50 % are 727.6 × 529.2 dots.
        {"ratio 50", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, ratio50,
         {254, 2000, 2000, 727, 529, 0, 0, 727, 529}},
        {"ratio 50 centred", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, centred,
         {254, 2000, 2000, 727, 529, 636, 735, 727, 529}},
        {"margins", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, margins,
         {254, 2000, 2000, 1455, 1058, 100, 200, 1455, 1058}},
        {"margins centred", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, centredMargins,
         {254, 2000, 2000, 1455, 1058, 172, 546, 1455, 1058}},
        {"100 % at 96 dpi: a dot a pixel", {2100, 2970, false, 96, 0}, 550, 400, NoMargins(),
         {96, 793, 1122, 550, 400, 0, 0, 550, 400}},
        {"100 % at 1200 dpi: 12.5 dots a pixel", {2100, 2970, false, 1200, 0}, 550, 400, NoMargins(),
         {1200, 9921, 14031, 6875, 5000, 0, 0, 6875, 5000}},
        {"fit inside margins", {Tenths(2000), Tenths(2000), false, 254, 0}, 550, 400, fitMargins,
         {254, 2000, 2000, 1600, 1163, 100, 200, 1600, 1163}},
        {"landscape swaps the paper", {Tenths(1000), Tenths(2000), true, 254, 0}, 550, 400, fit,
         {254, 2000, 1000, 1375, 1000, 0, 0, 1375, 1000}},
        {"dpi <= 0 takes the device's", {Tenths(2000), Tenths(2000), false, -3, 254}, 550, 400, fit,
         {254, 2000, 2000, 2000, 1454, 0, 0, 2000, 1454}},
        {"A4 at 300 dpi, default margins", {2100, 2970, false, 300, 0}, 550, 400, PrintSettings{},
         {300, 2480, 3507, 1718, 1250, 225, 225, 1718, 1250}},
        {"huge picture drawn smaller", {Tenths(40000), Tenths(40000), false, 254, 0}, 550, 400, fit,
         {254, 40000, 40000, 40000, 29090, 0, 0, 16384, 11915}},
    };
    for (const Case& c : cases) {
        PrintLayout got;
        // A refused row stops the whole test, as its fields would mean nothing. The checks below
        // carry on after a mismatch and name the row.
        ASSERT_TRUE(ComputePrintLayout(c.paper, c.stageW, c.stageH, c.settings, got)) << c.what;
        EXPECT_EQ(got.dpi, c.want.dpi) << c.what;
        EXPECT_EQ(got.pageWidth, c.want.pageWidth) << c.what;
        EXPECT_EQ(got.pageHeight, c.want.pageHeight) << c.what;
        EXPECT_EQ(got.pictureWidth, c.want.pictureWidth) << c.what;
        EXPECT_EQ(got.pictureHeight, c.want.pictureHeight) << c.what;
        EXPECT_EQ(got.x, c.want.x) << c.what;
        EXPECT_EQ(got.y, c.want.y) << c.what;
        // Differs from the picture size only in the huge row: the picture still covers 40000 ×
        // 29090 dots of the page, but its longer side is drawn with 16384 pixels, which gives
        // 29090 * 16384 / 40000 = 11915 for the other.
        EXPECT_EQ(got.renderWidth, c.want.renderWidth) << c.what;
        EXPECT_EQ(got.renderHeight, c.want.renderHeight) << c.what;
    }
}

// A refusal has to return false and also hand back a cleared layout, so that a caller cannot go on
// with half-filled numbers.
TEST(PrintLayoutTable, ImpossiblePagesAreRefused) {
    PrintSettings fit = NoMargins();
    fit.fit = 1;
    PrintSettings wide = fit;
    wide.left = 150;
    wide.right = 60;  // 2100 pixels of margin on 2000 of paper
    PrintSettings tiny = NoMargins();
    // With fit off the ratio alone sets the size, and 0 % of any stage is no pixels.
    tiny.ratio = 0;
    struct Case {
        const char* what;
        PrintPaper paper;
        int32_t stageW, stageH;
        PrintSettings settings;
    } const cases[] = {
        {"no resolution anywhere", {2000, 2000, false, 0, 0}, 550, 400, fit},
        {"negative resolutions", {2000, 2000, false, -1, -5}, 550, 400, fit},
        {"no paper", {0, 2000, false, 254, 0}, 550, 400, fit},
        {"empty stage", {2000, 2000, false, 254, 0}, 0, 400, fit},
        {"margins wider than the paper", {2000, 2000, false, 254, 0}, 550, 400, wide},
        {"ratio giving no pixels", {2000, 2000, false, 254, 0}, 550, 400, tiny},
    };
    for (const Case& c : cases) {
        PrintLayout got;
        // A leftover value, to show that a refusal resets the output instead of leaving it as it
        // was passed in.
        got.x = 7;
        EXPECT_FALSE(ComputePrintLayout(c.paper, c.stageW, c.stageH, c.settings, got)) << c.what;
        EXPECT_EQ(got.x, 0) << c.what;
        EXPECT_EQ(got.pictureWidth, 0) << c.what;
    }
}

TEST(PrintPicture, DrawnAtThePictureScaleOverTheChosenBackground) {
    using namespace render_test;
    RegisterTimelineTypes();
    kepCharacterList frame;
    auto shape = std::make_unique<kepShape>();
    shape->AddFillStyle(Solid(255, 0, 0, 255));
    SetPolys(*shape, {Rect(0, 0, 2000, 2000)});  // 100 x 100 stage pixels at the origin
    frame.push_back(std::make_unique<kepCharacter>(std::move(shape)));
    PrintLayout layout;
    PrintSettings s = NoMargins();
    s.ratio = 50;
    ASSERT_TRUE(ComputePrintLayout({2000, 2000, false, 96, 0}, 550, 400, s, layout));  // a dot a pixel
    for (bool background : {false, true}) {
        CVGDevice device;
        // The scale is the render width over the stage width, 275 / 550 = 0.5, so the square
        // covers 50 × 50 pixels from the corner: (10, 10) lies in it and (60, 10) outside.
        ASSERT_TRUE(RenderPrintPicture(frame, 550, 0x804020, background, layout, device));
        EXPECT_EQ(device.Width(), 275);
        EXPECT_EQ(device.Height(), 200);
        EXPECT_EQ(device.PixelAt(10, 10), 0xFFFF0000u);                             // the square, halved
        // The colour argument has red in its low byte, while a pixel has blue there, so 0x804020
        // reads back as 0x204080.
        EXPECT_EQ(device.PixelAt(60, 10), background ? 0x00204080u : 0x00000000u);  // alpha 0 outside
    }
    CVGDevice untouched;
    // A stage width of zero gives no scale and a default layout has no size. Both must be refused
    // before the device gets a bitmap.
    EXPECT_FALSE(RenderPrintPicture(frame, 0, 0, false, layout, untouched));
    EXPECT_FALSE(RenderPrintPicture(frame, 550, 0, false, PrintLayout{}, untouched));
    EXPECT_FALSE(untouched.HasBitmap());
}

}  // namespace
