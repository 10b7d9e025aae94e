/*
 * Turns the stage and the grid spacing into canvas pixel coordinates. A view mapping scales a
 * logical coordinate and adds the origin, and dividing that result by 20 gives the pixel. The
 * stage rectangle and the pixel steps obtained this way are the inputs of the grid line
 * computation, which skips straight to the visible part of the stage.
 */
#include "editor/editordraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/saturate.h"

namespace {

// The first k ≥ 1 with base + k × step ≥ lo.
int64_t FirstStepAtOrAfter(int64_t base, int64_t step, int64_t lo)
{
    if (lo <= base + step)
        return 1;
    // Rounds the quotient up; the early return keeps the dividend positive. With base 10, step 20
    // and lo 55 this is 64 / 20 = 3, so the first line is at 70.
    return (lo - base + step - 1) / step;
}

}  // namespace

int32_t TViewMapping::ToScreenX(int32_t x) const { return RoundI32(x * zoom + originX); }
int32_t TViewMapping::ToScreenY(int32_t y) const { return RoundI32(y * zoom + originY); }

RECT StagePixelRect(const TViewMapping& view, int32_t stageWidth, int32_t stageHeight)
{
    const int64_t w = int64_t(stageWidth) * 20, h = int64_t(stageHeight) * 20;
    return RECT{view.ToScreenX(0) / 20, view.ToScreenY(0) / 20, view.ToScreenX(SaturateI32(w)) / 20,
                view.ToScreenY(SaturateI32(h)) / 20};
}

int32_t GridStepPixels(int32_t distance, double zoom)
{
    // Distance 400 at zoom 1 gives 20 pixels; 80 at zoom 0.2 gives 16 / 20 = 0.
    return RoundI32(double(distance) * zoom) / 20;
}

std::vector<TGridLine> ComputeGridLines(const RECT& stage, int32_t stepX, int32_t stepY, bool borderShown,
                                        const RECT& visible)
{
    std::vector<TGridLine> lines;
    const int32_t inset = borderShown ? 1 : 0;
    const int32_t x0 = stage.left + inset, x1 = stage.right - inset;
    const int32_t y0 = stage.top + inset, y1 = stage.bottom - inset;
    if (stepY >= 1 && x0 < x1 && x1 > visible.left && x0 < visible.right) {
        for (int64_t k = FirstStepAtOrAfter(stage.top, stepY, visible.top);; ++k) {
            const int64_t y = int64_t(stage.top) + k * stepY;
            // Both limits are 32-bit, so a y that passes this test fits the casts below.
            if (y >= y1 || y >= visible.bottom)
                break;
            lines.push_back(TGridLine{POINT{x0, int32_t(y)}, POINT{x1, int32_t(y)}});
        }
    }
    if (stepX >= 1 && y0 < y1 && y1 > visible.top && y0 < visible.bottom) {
        for (int64_t k = FirstStepAtOrAfter(stage.left, stepX, visible.left);; ++k) {
            const int64_t x = int64_t(stage.left) + k * stepX;
            if (x >= x1 || x >= visible.right)
                break;
            lines.push_back(TGridLine{POINT{int32_t(x), y0}, POINT{int32_t(x), y1}});
        }
    }
    return lines;
}
