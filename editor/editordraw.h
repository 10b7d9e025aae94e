#pragma once
// The pixel maths of drawing the canvas: the stage's pixel rectangle and the grid lines inside it.
// Thread safety: free functions over values; they may run concurrently.

#include <cstdint>
#include <vector>

#include "model/wintypes.h"

// The canvas colours of the scene.
inline constexpr uint32_t kPasteboardColour = 0xDDDDDD;  // RGB(221, 221, 221)
inline constexpr uint32_t kStageOutlineColour = 0x9F938C;  // COLORREF of RGB(140, 147, 159)

// A view mapping logical twips to screen twips: round(v × zoom + origin) per axis (halves away
// from zero); pixels are screen twips ÷ 20, truncated toward zero.
struct TViewMapping {
    double zoom = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int32_t ToScreenX(int32_t x) const;
    int32_t ToScreenY(int32_t y) const;
};

// The stage (0, 0)–(width × 20, height × 20) in canvas pixels.
RECT StagePixelRect(const TViewMapping& view, int32_t stageWidth, int32_t stageHeight);

// The grid step in pixels: round(distance × zoom) / 20. 0 when the step is below one pixel: that
// axis then has no lines.
int32_t GridStepPixels(int32_t distance, double zoom);

struct TGridLine {
    POINT from{};
    POINT to{};
    friend bool operator==(const TGridLine&, const TGridLine&) = default;
};

// The grid lines of the stage's pixel rectangle: horizontal lines at top + k × stepY (k ≥ 1) while
// below the bottom, vertical ones at left + k × stepX while left of the right side. With the stage
// border shown (the outline covers the rectangle's outer ring of pixels) every line lies strictly
// inside the ring: it stops one pixel short of the border, and no line falls on its last row or
// column. An axis whose step is below 1 has
// no lines. Only lines that cross `visible` (half-open) are listed.
std::vector<TGridLine> ComputeGridLines(const RECT& stage, int32_t stepX, int32_t stepY, bool borderShown,
                                        const RECT& visible);
