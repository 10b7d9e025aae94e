#pragma once
// The arithmetic of the page setup dialog: the margin and scale limits of a paper, the turn of
// the margins when the paper turns, and the miniature of the sheet with the margins and the logo,
// which is placed by ComputePrintLayout exactly as the print command places it.
//
// Thread safety: the functions work on their arguments only and may run on several threads at once.

#include <cstdint>
#include <optional>

#include "app/document/printlayout.h"
#include "export/exportsizes.h"
#include "model/wintypes.h"

struct PrintSettings;

// The paper as the printer gives it, already turned to its orientation.
struct PageSetupPaper {
    double widthMm = 0;
    double heightMm = 0;
    double offsetXMm = 0;  // where the printable area starts (the printer's physical offsets)
    double offsetYMm = 0;
    int32_t dpi = 0;
    // A resolution and both sides above 0 (and finite): only such a paper is taken.
    bool IsUsable() const;
    // The paper for ComputePrintLayout (tenths of a millimetre, rounded; never turned again).
    PrintPaper ToPrintPaper() const;
};

struct PageSetupLimits {
    ExportDoubleRange leftRight;  // millimetres
    ExportDoubleRange topBottom;
    ExportIntRange scale;         // percent
};

// Margins: from the physical offset to a quarter of the paper's side. Scale: the largest percent
// at which the canvas (a pixel 1/96 inch at 100 %) fits between the given margins (at least 1),
// the smallest 50 or the largest when that is not above 50. An unusable paper or canvas gives a scale range of 100 ... 100.
PageSetupLimits ComputePageSetupLimits(const PageSetupPaper& paper, const PrintSettings& margins,
                                       int32_t canvasWidth, int32_t canvasHeight);

// The paper turned between portrait and landscape: left with top, right with bottom, and the two
// centring switches.
void TurnPrintSettings(PrintSettings& settings);

// The sheet in printer dots: the paper, the margins and the logo's place.
struct PageSetupSheet {
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    PrintLayout layout;  // the logo: x, y, picture size (as printed)
};
// Nothing for an unusable paper or a layout ComputePrintLayout refuses.
std::optional<PageSetupSheet> ComputePageSetupSheet(const PageSetupPaper& paper, int32_t canvasWidth,
                                                    int32_t canvasHeight, const PrintSettings& settings);

// The miniature: the client shrunk by one pixel, the paper's aspect fitted into it and centred.
// An empty rectangle for a paper side <= 0.
RECT PreviewPageRect(const RECT& client, int32_t paperWidth, int32_t paperHeight);
// A sheet rectangle (dots) mapped into the page rectangle (multiply first, then divide).
RECT MapSheetRect(const RECT& page, int32_t paperWidth, int32_t paperHeight, const RECT& sheet);
