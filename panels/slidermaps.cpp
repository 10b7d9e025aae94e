/*
 * Computes positions, arrow pixels and a font height for a pop-up slider with integer arithmetic
 * and no shared state. PopupSliderRect hands its result to KeepOnScreen; the other functions stand
 * alone.
 */
#include "panels/slidermaps.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

bool IsInvertedSliderMode(int32_t mode) { return mode == 2 || mode == 3; }

int32_t SliderPositionForValue(int32_t value, int32_t minimum, int32_t maximum, bool inverted) {
    if (!inverted) return value;
    // std::clamp needs its bounds in order. With 10 to 110, value 30 gives 90, and 90 gives 30
    // again.
    if (maximum < minimum) std::swap(minimum, maximum);
    const int64_t v = std::clamp(value, minimum, maximum);
    return static_cast<int32_t>(int64_t{minimum} + maximum - v);
}

TSliderRect KeepOnScreen(const TSliderRect& rect, const TSliderRect& screen) {
    const int32_t w = rect.Width(), h = rect.Height();
    int32_t left = rect.left, top = rect.top;
    if (left + w > screen.right) left = screen.right - w;
    if (top + h > screen.bottom) top = screen.bottom - h;
    // These tests must follow the right and bottom ones, which can push an oversized rectangle
    // past the top-left edge.
    if (left < screen.left) left = screen.left;
    if (top < screen.top) top = screen.top;
    return {left, top, left + w, top + h};
}

TSliderRect PopupSliderRect(int32_t width, int32_t height, int32_t thumbX, int32_t thumbY, int32_t pointerX,
                            int32_t pointerY, bool horizontal, int32_t ownerTop, const TSliderRect& screen) {
    TSliderRect r{pointerX - thumbX, pointerY - thumbY, pointerX - thumbX + width, pointerY - thumbY + height};
    if (horizontal) {
        // Replaces the pointer's vertical placement. KeepOnScreen may still move it: with ownerTop
        // 10, height 30 and the screen's top at 0, top -21 becomes 0.
        r.bottom = ownerTop - 1;
        r.top = r.bottom - height;
    }
    return KeepOnScreen(r, screen);
}

std::vector<TPixel> SpinArrowPixels(int32_t width, int32_t height, bool horizontal) {
    const int32_t cx = width / 2, cy = height / 2;
    std::vector<TPixel> pixels;
    pixels.reserve(9);
    // Rows (or columns) of 5, 3 and 1 pixels towards the tip.
    for (int32_t step = 0; step < 3; ++step)
        for (int32_t k = -(2 - step); k <= 2 - step; ++k)
            pixels.push_back(horizontal ? TPixel{cx + step, cy + k} : TPixel{cx + k, cy + step});
    return pixels;
}

std::vector<TPixel> SpinEmbossPixels(int32_t width, int32_t height) {
    const int32_t cx = width / 2, cy = height / 2;
    // Both lie just outside the arrow's lower right slope, and the pair is symmetrical, so it
    // suits either direction.
    return {{cx + 2, cy + 1}, {cx + 1, cy + 2}};
}

int32_t FontHeightForPoints(int32_t points, int32_t dpi) {
    const int64_t product = int64_t{points} * dpi;
    // Rounded on the magnitude so that both signs round alike: 10 points at 96 dpi is 996 / 72 =
    // 13, hence -13.
    const int64_t rounded = (std::llabs(product) + 36) / 72;
    const int64_t height = product < 0 ? rounded : -rounded;
    return static_cast<int32_t>(std::clamp<int64_t>(height, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
