#pragma once
// Colour text and the arithmetic of the drawing helpers the colour controls share: "#rrggbb"
// text, the two lighten functions, the stripes of a two-colour gradient fill, the pixel fills and
// the blend of a 32-bit picture, the checkerboard behind transparent previews and the colour-key
// mask of the emboss and transparency helpers. Colours are COLORREF values (0x00BBGGRR, red in
// the low byte); 32-bit pixels are 0xAARRGGBB (blue in the low byte, as they lie in memory).
// Thread safety: pure functions; they may run concurrently (on different pixel buffers).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ColorRef = uint32_t;

inline constexpr ColorRef MakeColorRef(uint32_t red, uint32_t green, uint32_t blue) {
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
inline constexpr uint32_t RedOf(ColorRef c) { return c & 0xFF; }
inline constexpr uint32_t GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
inline constexpr uint32_t BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

// "#rrggbb" in lower case, always seven characters.
std::u16string FormatHexColor(ColorRef colour);
// Empty text gives 0. One leading "#" is skipped; the rest is cut to six characters or filled up
// with "0" at the end; each pair gives a channel read as hexadecimal digits up to the first
// character that is not one (no digit: 0).
ColorRef ParseHexColor(std::u16string_view text);

// Each channel times 1.08 (1.25), truncated, at most 255.
ColorRef LightenColor108(ColorRef colour);
ColorRef LightenColor125(ColorRef colour);

// One stripe of a gradient fill: 2 pixels wide (columns when horizontal, rows otherwise) at
// offset from the rectangle's left (top) edge.
struct GradientStripe {
    int32_t offset = 0;
    ColorRef colour = 0;
    bool operator==(const GradientStripe&) const = default;
};
// The stripes of a gradient over a rectangle extent pixels long in the gradient's direction:
// offsets 0, 2, 4, ... up to extent - 2, each channel from + round((to - from) * n / (extent - 2)).
// The rectangle is first filled with the end colour (which covers an odd last pixel); an extent
// below 2 has no stripes, an extent of 2 one stripe in the start colour.
std::vector<GradientStripe> GradientStripes(int32_t extent, ColorRef from, ColorRef to);
// The colour of the stripe at offset n (even, 0 .. extent - 2) of that gradient.
ColorRef GradientStripeColour(int32_t n, int32_t extent, ColorRef from, ColorRef to);

// A 32-bit pixel of the colour, opaque.
inline constexpr uint32_t PixelOf(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xFF000000u | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

// Pixels of a picture width x height, rows in order; the functions do nothing when the buffer is
// smaller than the size says.
struct PixelView {
    std::span<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool Valid() const {
        return width > 0 && height > 0 && pixels.size() / static_cast<size_t>(width) >= static_cast<size_t>(height);
    }
};
void FillPixels(PixelView view, uint32_t red, uint32_t green, uint32_t blue);
// The rectangle clipped to the picture (x, y, width, height may reach outside or overflow).
void FillPixelRect(PixelView view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t red,
                   uint32_t green, uint32_t blue);
// Every colour channel c becomes ((t - c) * alpha + 256 * c) / 256 towards the channel t of the
// colour; alpha is limited to 0 .. 255; the fourth byte is kept.
void BlendPixels(PixelView view, uint32_t red, uint32_t green, uint32_t blue, int32_t alpha);
int32_t BlendChannel(int32_t channel, int32_t target, int32_t alpha);

// The checkerboard behind transparent previews: 6 x 6-pixel cells, grey (192, 192, 192) where the
// cell's column and row have the same parity, white elsewhere.
inline constexpr int32_t kCheckerCell = 6;
inline constexpr bool IsCheckerGrey(int32_t x, int32_t y) {
    return ((x / kCheckerCell) + (y / kCheckerCell)) % 2 == 0;
}
void PaintChecker(PixelView view);

// The colour-key mask of a picture: true where the pixel's red, green and blue are the key's
// (the fourth byte is ignored). Empty for an invalid view.
std::vector<bool> ColorKeyMask(PixelView view, ColorRef key);
