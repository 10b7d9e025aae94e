/*
 * Computes where and how large the stage is printed, and draws it at a size the drawing surface
 * can hold. The steps build on each other: paper to page pixels, margins, picture size, position,
 * and last the drawing size. Sizes are worked out in integers and truncated, so equal input gives
 * equal pixels. RenderPrintPicture takes only the drawing size from the layout, so
 * ComputePrintLayout has to succeed first.
 */
#include "app/document/printlayout.h"

#include <algorithm>
#include <cmath>

#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "editor/saturate.h"

namespace {

// Hundredths of a millimetre at the resolution, truncated, in integers (a binary 25.4 would make
// whole results such as 10 mm at 254 dpi fall one short); kept to what an int32_t holds.
int32_t HundredthsToPixels(int64_t hundredths, int32_t dpi) {
    // An inch is 2540 hundredths of a millimetre: 21000 of them (210 mm) at 300 dpi give 6300000 /
    // 2540 = 2480 pixels.
    if (hundredths <= 0 || dpi <= 0) return 0;
    return int32_t(std::min<int64_t>(hundredths * dpi / 2540, INT32_MAX));
}

// Margins are kept with two decimals; out-of-range values were refused when they were read.
int32_t MarginToPixels(double mm, int32_t dpi) {
    // Written as a negated test so that NaN gives 0 as well.
    if (!(mm > 0)) return 0;
    // Rounding removes the binary error of the product before the truncation: 12.7 mm must become
    // 1270 hundredths, 150 pixels at 300 dpi, while 1269 would give 149. The upper limit keeps the
    // value within what llround can return.
    return HundredthsToPixels(std::llround(std::min(mm, 1.0e9) * 100.0), dpi);
}

}  // namespace

int32_t PrintMarginToPixels(double mm, int32_t dpi) { return MarginToPixels(mm, dpi); }

bool ComputePrintLayout(const PrintPaper& paper, int32_t stageWidth, int32_t stageHeight,
                        const PrintSettings& settings, PrintLayout& layout) {
    // Cleared first and filled only at the end, so every failure leaves a zero layout.
    layout = PrintLayout{};
    const int32_t dpi = paper.dpi > 0 ? paper.dpi : paper.deviceDpi;
    if (dpi <= 0 || paper.widthTenthsMm <= 0 || paper.lengthTenthsMm <= 0 || stageWidth <= 0 || stageHeight <= 0)
        return false;
    int64_t width = int64_t{paper.widthTenthsMm} * 10, height = int64_t{paper.lengthTenthsMm} * 10;
    if (paper.landscape) std::swap(width, height);
    PrintLayout l;
    l.dpi = dpi;
    l.pageWidth = HundredthsToPixels(width, dpi);
    l.pageHeight = HundredthsToPixels(height, dpi);
    const int64_t left = MarginToPixels(settings.left, dpi), right = MarginToPixels(settings.right, dpi);
    const int64_t top = MarginToPixels(settings.top, dpi), bottom = MarginToPixels(settings.bottom, dpi);

    int64_t w = 0, h = 0;
    if (settings.fit != 0) {
        const int64_t printableW = int64_t{l.pageWidth} - left - right;
        const int64_t printableH = int64_t{l.pageHeight} - top - bottom;
        if (printableW <= 0 || printableH <= 0) return false;
        // Compares the two aspects by cross multiplication, without a division. A 550 x 400 stage
        // in 2000 x 3000 printable pixels gives 800000 against 1650000, so the width is the limit:
        // 2000 x 1454.
        if (int64_t{stageHeight} * printableW > int64_t{stageWidth} * printableH) {
            h = printableH;
            w = int64_t{stageWidth} * printableH / stageHeight;
        } else {
            w = printableW;
            h = int64_t{stageHeight} * printableW / stageWidth;
        }
    } else {
        // At 100 % a canvas pixel is 1/96 inch on paper, the logo's size on the screen.
        const int64_t ratio = std::clamp<int64_t>(settings.ratio, 0, 100000);
        const int64_t sw = int64_t{stageWidth} * ratio, sh = int64_t{stageHeight} * ratio;
        // Tested before the multiplication by dpi, which could otherwise overflow 64 bits.
        if (std::max(sw, sh) > INT64_MAX / dpi) return false;
        // 550 pixels at 100 % and 300 dpi give 55000 * 300 / 9600 = 1718.
        w = sw * dpi / (100 * kCanvasDpi);
        h = sh * dpi / (100 * kCanvasDpi);
    }
    // Also catches a ratio of 0 and a side truncated to nothing.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    l.pictureWidth = int32_t(w);
    l.pictureHeight = int32_t(h);
    // With a page of 2480, margins of 150 and a picture of 1718 pixels, x is 462 / 2 + 150 = 381.
    // A picture wider than the printable area makes the half negative and sticks out evenly on
    // both sides.
    l.x = SaturateI32(settings.horizontal != 0 ? (int64_t{l.pageWidth} - right - left - w) / 2 + left : left);
    l.y = SaturateI32(settings.vertical != 0 ? (int64_t{l.pageHeight} - bottom - top - h) / 2 + top : top);

    // The drawing surface holds at most kMaxExportSide a side.
    const int64_t longest = std::max(w, h);
    if (longest > kMaxExportSide) {
        // A picture of 20000 x 10000 is drawn at 16384 x 8192; a very thin one keeps at least one
        // pixel.
        l.renderWidth = int32_t(std::max<int64_t>(1, w * kMaxExportSide / longest));
        l.renderHeight = int32_t(std::max<int64_t>(1, h * kMaxExportSide / longest));
    } else {
        l.renderWidth = l.pictureWidth;
        l.renderHeight = l.pictureHeight;
    }
    layout = l;
    return true;
}

bool RenderPrintPicture(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour,
                        bool printBackground, const PrintLayout& layout, CVGDevice& device) {
    return RenderExportPicture(frame, stageWidth, printBackground ? stageColour : 0, layout.renderWidth,
                               layout.renderHeight, device);
}
