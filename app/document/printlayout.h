#pragma once
// Where the stage goes on a printed page, as a pure function of the paper, the resolution and the
// document's print options, and the picture that is printed there.
//
// Thread safety: the functions work on their arguments only; a device belongs to one thread.

#include <cstdint>

#include "model/wintypes.h"

class CVGDevice;
class kepCharacterList;
struct PrintSettings;

// The paper as the printer's settings give it.
struct PrintPaper {
    int32_t widthTenthsMm = 0;   // paper width in tenths of a millimetre (portrait)
    int32_t lengthTenthsMm = 0;  // paper length in tenths of a millimetre (portrait)
    bool landscape = false;      // width and length swap
    int32_t dpi = 0;             // the print quality; <= 0 when the printer gives no resolution
    int32_t deviceDpi = 0;       // the printer context's own resolution, used when dpi <= 0
};

struct PrintLayout {
    int32_t dpi = 0;                              // the resolution used
    int32_t pageWidth = 0, pageHeight = 0;        // pixels
    int32_t pictureWidth = 0, pictureHeight = 0;  // the stage's size on the page, pixels
    int32_t x = 0, y = 0;                         // its top left corner on the page, pixels
    // The size the picture is drawn at: the picture size, or that size scaled down (aspect kept)
    // so that no side exceeds the largest drawing surface; the printer stretches it back.
    int32_t renderWidth = 0, renderHeight = 0;
};

// The layout of a stage of stageWidth x stageHeight pixels. Page size = millimetres / 25.4 x dpi,
// truncated, the margins likewise (computed exactly in hundredths of a millimetre). With Fit the stage takes the largest size with its aspect
// that fits the page inside the margins; otherwise it is the stage size x Ratio / 100 at the
// canvas's resolution (a pixel 1/96 inch: x dpi / kCanvasDpi), truncated.
// Centring puts it halfway between the margins. False (layout zero) for a resolution or paper
// size <= 0, a stage side <= 0, margins that leave no printable area under Fit, or a picture
// without pixels.
// A margin of mm millimetres in whole pixels at the resolution, as ComputePrintLayout counts it
// (hundredths of a millimetre, truncated); 0 for a margin or resolution <= 0.
int32_t PrintMarginToPixels(double mm, int32_t dpi);

bool ComputePrintLayout(const PrintPaper& paper, int32_t stageWidth, int32_t stageHeight,
                        const PrintSettings& settings, PrintLayout& layout);

// Draws the frame into a new surface of the layout's render size, scaled by render width / stage
// width, over a background of alpha 0: the stage colour (COLORREF layout) with Print Background,
// else black. False, device untouched, for an empty layout or a stage width <= 0.
bool RenderPrintPicture(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour,
                        bool printBackground, const PrintLayout& layout, CVGDevice& device);
