/*
 * Works out the page setup dialog's limits, its sheet in printer dots and its miniature. A
 * PageSetupPaper goes through IsUsable first, and an unusable one ends in default limits or no
 * sheet. ComputePageSetupSheet gives dots, PreviewPageRect finds the page's place in the window,
 * and MapSheetRect carries the former into the latter.
 */
#include "export/pagesetup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/document/document.h"
#include "app/document/exportimage.h"

bool PageSetupPaper::IsUsable() const {
    // The upper bound keeps the tenths of a millimetre in ToPrintPaper below 10,000,000, well
    // inside int32_t.
    return dpi > 0 && std::isfinite(widthMm) && std::isfinite(heightMm) && widthMm > 0 && heightMm > 0 &&
           widthMm < 1.0e6 && heightMm < 1.0e6;
}

PrintPaper PageSetupPaper::ToPrintPaper() const {
    PrintPaper p;
    if (!IsUsable()) return p;
    p.widthTenthsMm = static_cast<int32_t>(std::llround(widthMm * 10));
    p.lengthTenthsMm = static_cast<int32_t>(std::llround(heightMm * 10));
    p.dpi = dpi;
    return p;
}

PageSetupLimits ComputePageSetupLimits(const PageSetupPaper& paper, const PrintSettings& margins,
                                       int32_t canvasWidth, int32_t canvasHeight) {
    PageSetupLimits l;
    l.scale = {100, 100};
    if (!paper.IsUsable()) return l;
    const double ox = std::isfinite(paper.offsetXMm) ? std::max(paper.offsetXMm, 0.0) : 0.0;
    const double oy = std::isfinite(paper.offsetYMm) ? std::max(paper.offsetYMm, 0.0) : 0.0;
    // Capping the offset at a quarter of the side keeps low from exceeding high, even for a
    // printer with very large offsets.
    l.leftRight = {std::min(ox, 0.25 * paper.widthMm), 0.25 * paper.widthMm};
    l.topBottom = {std::min(oy, 0.25 * paper.heightMm), 0.25 * paper.heightMm};
    if (canvasWidth <= 0 || canvasHeight <= 0) return l;
    const double pw = (paper.widthMm - margins.left - margins.right) / 25.4 * paper.dpi;
    const double ph = (paper.heightMm - margins.top - margins.bottom) / 25.4 * paper.dpi;
    // The canvas at 100 % in dots: a canvas pixel is 1/96 inch.
    const double dotsPerPixel = double(paper.dpi) / kCanvasDpi;
    // The tighter direction decides. With 210 x 297 mm paper at 300 dpi, margins of 10 mm and an
    // 800 x 600 canvas, the width gives 2244 / 2500 = 89.8 % and the height 174.5 %, so the range
    // becomes 50 ... 89. Margins that leave no room give a negative value, which the clamp raises
    // to 1.
    double largest = 100.0 * std::min(pw / (canvasWidth * dotsPerPixel), ph / (canvasHeight * dotsPerPixel));
    // A tiny allowance so that a printable area of exactly k percent is not read as k − 1.
    largest = std::isfinite(largest) ? std::floor(largest + 1e-9) : 1.0;
    const int32_t high = static_cast<int32_t>(std::clamp(largest, 1.0, 100000.0));
    l.scale = {high > 50 ? 50 : high, high};
    return l;
}

// A plain exchange, so turning twice restores the settings.
void TurnPrintSettings(PrintSettings& s) {
    std::swap(s.left, s.top);
    std::swap(s.right, s.bottom);
    std::swap(s.horizontal, s.vertical);
}

std::optional<PageSetupSheet> ComputePageSetupSheet(const PageSetupPaper& paper, int32_t canvasWidth,
                                                    int32_t canvasHeight, const PrintSettings& settings) {
    if (!paper.IsUsable()) return std::nullopt;
    PageSetupSheet sheet;
    if (!ComputePrintLayout(paper.ToPrintPaper(), canvasWidth, canvasHeight, settings, sheet.layout))
        return std::nullopt;
    // The page size comes from the layout, so the logo and the paper share one scale.
    sheet.paperWidth = sheet.layout.pageWidth;
    sheet.paperHeight = sheet.layout.pageHeight;
    sheet.left = PrintMarginToPixels(settings.left, paper.dpi);
    sheet.top = PrintMarginToPixels(settings.top, paper.dpi);
    sheet.right = PrintMarginToPixels(settings.right, paper.dpi);
    sheet.bottom = PrintMarginToPixels(settings.bottom, paper.dpi);
    return sheet;
}

RECT PreviewPageRect(const RECT& client, int32_t paperWidth, int32_t paperHeight) {
    const RECT box{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    const int64_t bw = int64_t{box.right} - box.left, bh = int64_t{box.bottom} - box.top;
    if (paperWidth <= 0 || paperHeight <= 0 || bw <= 0 || bh <= 0) return RECT{};
    RECT page = box;
    // Cross-multiplying in 64 bits compares the aspects without rounding. A 202 x 302 client at
    // the origin leaves a 200 x 300 box; 2100 x 2970 paper then takes the full width and 200 *
    // 2970 / 2100 = 282 rows, from 10 to 292.
    if (bw * paperHeight > bh * paperWidth) {
        const int64_t pw = bh * paperWidth / paperHeight;
        page.left = int32_t((box.right - pw - box.left) / 2 + box.left);
        page.right = int32_t((pw - box.left + box.right) / 2 + box.left);
    } else {
        const int64_t ph = bw * paperHeight / paperWidth;
        page.top = int32_t((box.bottom - ph - box.top) / 2 + box.top);
        page.bottom = int32_t((ph - box.top + box.bottom) / 2 + box.top);
    }
    return page;
}

RECT MapSheetRect(const RECT& page, int32_t paperWidth, int32_t paperHeight, const RECT& sheet) {
    if (paperWidth <= 0 || paperHeight <= 0) return RECT{};
    const int64_t pw = int64_t{page.right} - page.left, ph = int64_t{page.bottom} - page.top;
    // Coordinate 0 lands on the page's left edge and paperWidth exactly on its right edge;
    // dividing first would lose that precision.
    auto mx = [&](int32_t c) { return int32_t(page.left + pw * c / paperWidth); };
    auto my = [&](int32_t c) { return int32_t(page.top + ph * c / paperHeight); };
    return RECT{mx(sheet.left), my(sheet.top), mx(sheet.right), my(sheet.bottom)};
}
