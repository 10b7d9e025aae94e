/*
 * Does the arithmetic behind the colour controls: hex text to and from colours, lightened and
 * interpolated channels, and fills, blends and masks on 32-bit pixel buffers. Colours and pixels
 * have opposite byte orders, so values pass between them channel by channel through PixelOf. The
 * pixel functions check the view first and do nothing, or return an empty mask, when the buffer is
 * too small for it. No state is kept between calls, so their order does not matter.
 */
#include "panels/colorhelpers.h"

#include <algorithm>
#include <cstdlib>

std::u16string FormatHexColor(ColorRef colour) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // The fill character stays only in place 0; the digits overwrite places 1 to 6. 0x00336699
    // gives "#996633", because red is the low byte.
    std::u16string out(7, u'#');
    const uint32_t channels[3] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
    for (int i = 0; i < 3; ++i) {
        out[static_cast<size_t>(1 + 2 * i)] = kDigits[channels[i] >> 4];
        out[static_cast<size_t>(2 + 2 * i)] = kDigits[channels[i] & 0xF];
    }
    return out;
}

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Hexadecimal digits from the start of a pair up to the first other character.
uint32_t PairValue(char16_t first, char16_t second) {
    const int hi = HexDigit(first);
    // A bad first character ends the number at once: "g5" is 0, while "5g" is 5 and not 80.
    if (hi < 0) return 0;
    const int lo = HexDigit(second);
    if (lo < 0) return static_cast<uint32_t>(hi);
    return static_cast<uint32_t>(hi * 16 + lo);
}

// 240 at 108 percent is 25920 / 100 = 259, limited to 255; 200 at 125 percent is 250.
uint32_t Lighten(uint32_t channel, uint32_t percent) { return std::min<uint32_t>(255, channel * percent / 100); }

ColorRef LightenColor(ColorRef c, uint32_t percent) {
    return MakeColorRef(Lighten(RedOf(c), percent), Lighten(GreenOf(c), percent), Lighten(BlueOf(c), percent));
}

// a * b / c rounded half away from zero, as the system's MulDiv (c > 0).
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    // The product needs 64 bits. Negative products are rounded by their magnitude: -5 * 1 / 2
    // gives -((5 + 1) / 2) = -3, the mirror of 3 for 5.
    const int64_t product = int64_t{a} * b;
    const int64_t half = c / 2;
    return static_cast<int32_t>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

}  // namespace

ColorRef ParseHexColor(std::u16string_view text) {
    if (text.empty()) return 0;
    if (text.front() == u'#') text.remove_prefix(1);
    // Short text is padded with zeros, not doubled: "#f80" is read as f80000.
    char16_t digits[6] = {u'0', u'0', u'0', u'0', u'0', u'0'};
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 6), digits);
    return MakeColorRef(PairValue(digits[0], digits[1]), PairValue(digits[2], digits[3]), PairValue(digits[4], digits[5]));
}

ColorRef LightenColor108(ColorRef colour) { return LightenColor(colour, 108); }
ColorRef LightenColor125(ColorRef colour) { return LightenColor(colour, 125); }

ColorRef GradientStripeColour(int32_t n, int32_t extent, ColorRef from, ColorRef to) {
    const int64_t span = int64_t{extent} - 2;
    // Also keeps a span of 0 away from the division below.
    if (span <= 0) return from;
    n = static_cast<int32_t>(std::clamp<int64_t>(n, 0, span));
    // From 0 to 255 with extent 10, n = 4 gives (1020 + 4) / 8 = 128. The difference is signed
    // because a channel may also fall.
    const auto channel = [&](uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(static_cast<int32_t>(a) +
                                     MulDivRound(static_cast<int32_t>(b) - static_cast<int32_t>(a), n, static_cast<int32_t>(span)));
    };
    return MakeColorRef(channel(RedOf(from), RedOf(to)), channel(GreenOf(from), GreenOf(to)), channel(BlueOf(from), BlueOf(to)));
}

std::vector<GradientStripe> GradientStripes(int32_t extent, ColorRef from, ColorRef to) {
    std::vector<GradientStripe> out;
    const int64_t span = int64_t{extent} - 2;
    if (span < 0) return out;
    out.reserve(static_cast<size_t>(span / 2 + 1));
    // An extent of 7 gives offsets 0, 2 and 4 and leaves pixel 6 uncovered. The counter is 64-bit
    // so that the step past a span near the int32_t limit cannot overflow.
    for (int64_t n = 0; n <= span; n += 2) {
        const int32_t i = static_cast<int32_t>(n);
        out.push_back({i, GradientStripeColour(i, extent, from, to)});
    }
    return out;
}

void FillPixels(PixelView view, uint32_t red, uint32_t green, uint32_t blue) {
    if (!view.Valid()) return;
    const size_t count = static_cast<size_t>(view.width) * static_cast<size_t>(view.height);
    std::fill_n(view.pixels.begin(), count, PixelOf(red, green, blue));
}

void FillPixelRect(PixelView view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t red,
                   uint32_t green, uint32_t blue) {
    if (!view.Valid() || width <= 0 || height <= 0) return;
    // The edges are 64-bit because x + width may exceed int32_t. With x = -3 and width 5, columns
    // 0 and 1 are filled.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, view.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, view.height);
    if (left >= right || top >= bottom) return;
    const uint32_t pixel = PixelOf(red, green, blue);
    for (int64_t row = top; row < bottom; ++row) {
        auto start = view.pixels.begin() + static_cast<ptrdiff_t>(row * view.width + left);
        std::fill(start, start + static_cast<ptrdiff_t>(right - left), pixel);
    }
}

int32_t BlendChannel(int32_t channel, int32_t target, int32_t alpha) {
    // Alpha ends at 255 but the divisor is 256, so a rising channel stops short: 0 towards 255 at
    // alpha 255 gives 65025 / 256 = 254. Alpha 0 returns the channel unchanged.
    return ((target - channel) * alpha + 256 * channel) / 256;
}

void BlendPixels(PixelView view, uint32_t red, uint32_t green, uint32_t blue, int32_t alpha) {
    if (!view.Valid()) return;
    // In this range each blended channel stays between its old value and the target, so it fits a
    // byte and can be shifted into place without a mask.
    alpha = std::clamp(alpha, 0, 255);
    const int32_t tr = static_cast<int32_t>(red & 0xFF), tg = static_cast<int32_t>(green & 0xFF),
                  tb = static_cast<int32_t>(blue & 0xFF);
    const size_t count = static_cast<size_t>(view.width) * static_cast<size_t>(view.height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = view.pixels[i];
        const auto r = static_cast<uint32_t>(BlendChannel(static_cast<int32_t>((p >> 16) & 0xFF), tr, alpha));
        const auto g = static_cast<uint32_t>(BlendChannel(static_cast<int32_t>((p >> 8) & 0xFF), tg, alpha));
        const auto b = static_cast<uint32_t>(BlendChannel(static_cast<int32_t>(p & 0xFF), tb, alpha));
        view.pixels[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
    }
}

void PaintChecker(PixelView view) {
    if (!view.Valid()) return;
    // Pixels (0, 0) and (6, 6) come out grey, (6, 0) white.
    for (int32_t y = 0; y < view.height; ++y) {
        for (int32_t x = 0; x < view.width; ++x) {
            view.pixels[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x)] =
                IsCheckerGrey(x, y) ? PixelOf(192, 192, 192) : PixelOf(255, 255, 255);
        }
    }
}

std::vector<bool> ColorKeyMask(PixelView view, ColorRef key) {
    std::vector<bool> mask;
    if (!view.Valid()) return mask;
    // The key has red in the low byte, the pixels have blue there: key 0x000000FF is compared as
    // 0x00FF0000. The mask drops the opaque top byte that PixelOf adds.
    const uint32_t rgb = PixelOf(RedOf(key), GreenOf(key), BlueOf(key)) & 0x00FFFFFFu;
    const size_t count = static_cast<size_t>(view.width) * static_cast<size_t>(view.height);
    mask.resize(count);
    for (size_t i = 0; i < count; ++i) mask[i] = (view.pixels[i] & 0x00FFFFFFu) == rgb;
    return mask;
}
