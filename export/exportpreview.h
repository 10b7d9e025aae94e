#pragma once
// Where the export preview puts the reference picture and the design in its client area: the
// output's aspect fitted and centred, or the reference picture fitted and the design placed on it
// at its relative centre with the size the output has against the reference size.
//
// Thread safety: the functions work on their arguments only and may run on several threads at once.

#include <cstdint>

#include "model/wintypes.h"

struct ExportPreviewRects {
    RECT reference{0, 0, 0, 0};  // empty without a reference picture
    RECT design{0, 0, 0, 0};     // empty: nothing to draw
    bool HasDesign() const { return design.right > design.left && design.bottom > design.top; }
};

// The reference picture as the preview places it: its pixel size, the size the output size is
// measured against, and the design's centre as fractions of the picture.
struct ExportPreviewReference {
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    double referenceWidth = 0;
    double referenceHeight = 0;
    double relX = 0.5;
    double relY = 0.5;
};

// clientWidth × clientHeight: the control's client; outWidth × outHeight: the output size.
// Every size is checked before it divides: a client, output, picture or reference size <= 0 (or
// not a number) leaves the design (and for a bad picture the reference) empty.
ExportPreviewRects ComputeExportPreviewRects(int32_t clientWidth, int32_t clientHeight, double outWidth,
                                             double outHeight, const ExportPreviewReference* reference);
