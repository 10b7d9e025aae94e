#pragma once
// The engine side of the pop-up slider, its spin button and the text statics: the inverted scale,
// where the pop-up opens, the spin button's arrow pixels and the text font's height.
// Thread safety: pure functions; they may run concurrently.

#include <cstdint>
#include <vector>

struct TSliderRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const TSliderRect&) const = default;
};

// Slider modes 2 and 3 put the maximum at the minimum end.
bool IsInvertedSliderMode(int32_t mode);
// The value a slider position stands for and back: with an inverted scale
// minimum + maximum - clamp(v, minimum, maximum) (its own inverse); else v as it is.
int32_t SliderPositionForValue(int32_t value, int32_t minimum, int32_t maximum, bool inverted);

// Where the pop-up slider opens: the slider's rectangle (screen pixels, size kept) moved so that
// its thumb's centre, thumbX / thumbY inside it, lies at the pointer; a horizontal slider then
// sits with its bottom one pixel above ownerTop. The result is kept on the screen.
TSliderRect PopupSliderRect(int32_t width, int32_t height, int32_t thumbX, int32_t thumbY, int32_t pointerX,
                            int32_t pointerY, bool horizontal, int32_t ownerTop, const TSliderRect& screen);
// A rectangle moved (not resized) to lie on the screen, its top-left corner winning when it is
// larger than the screen.
TSliderRect KeepOnScreen(const TSliderRect& rect, const TSliderRect& screen);

// The spin button's arrow: single pixels around (width / 2, height / 2), a downward triangle for
// a vertical slider, a rightward one for a horizontal slider (9 pixels); and the two emboss
// pixels of a disabled button.
struct TPixel {
    int32_t x = 0, y = 0;
    bool operator==(const TPixel&) const = default;
};
std::vector<TPixel> SpinArrowPixels(int32_t width, int32_t height, bool horizontal);
std::vector<TPixel> SpinEmbossPixels(int32_t width, int32_t height);

// The font height of a size in points at dpi pixels per inch: -points * dpi / 72, rounded half
// away from zero (9 points at 96 dpi: -12).
int32_t FontHeightForPoints(int32_t points, int32_t dpi);

// The text statics' own style bits.
inline constexpr uint32_t STS_AUTOSIZE = 0x1;
inline constexpr uint32_t STS_BOLD = 0x10000;
inline constexpr uint32_t STS_ITALIC = 0x20000;
inline constexpr uint32_t STS_UNDERLINE = 0x40000;
inline constexpr uint32_t STS_FONTBITS = STS_BOLD | STS_ITALIC | STS_UNDERLINE;
