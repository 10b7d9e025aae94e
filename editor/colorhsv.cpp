/*
 * Converts colours between RGB and HSV and derives shifted variants with clamped arithmetic. The
 * conversions work in long double and truncate when storing the result, so a round trip can lose a
 * unit: (255, 1, 0) gets hue 0 and comes back with green 0. Inputs are not range-checked, and the
 * offsets clamp only at the end they move towards.
 */
#include "editor/colorhsv.h"

#include <algorithm>

namespace {

int32_t Trunc(long double v) { return static_cast<int32_t>(v); }

}  // namespace

RgbTriple HsvToRgb(const HsvColor& hsv)
{
    const long double h = hsv.hue, s = hsv.saturation, v = hsv.value;
    // c is the spread between the strongest and weakest channel, m the weakest. Hue 30, saturation
    // 255, value 200 gives c = 200, m = 0 and the colour (200, 100, 0).
    const long double c = v * s / 255.0L;
    const long double m = v - c;
    long double r = 0, g = 0, b = 0;
    if (h <= 60 || h > 300) {
        r = v;
        if (h <= 60) {
            b = m;
            g = m + c * h / 60.0L;
        } else {
            g = m;
            b = m + c * (360.0L - h) / 60.0L;
        }
    } else if (h < 180) {
        g = v;
        if (h < 120) {
            b = m;
            r = m + c * (2.0L - h / 60.0L);
        } else {
            r = m;
            b = m + c * (h / 60.0L - 2.0L);
        }
    } else {
        b = v;
        if (h < 240) {
            r = m;
            g = m + c * (4.0L - h / 60.0L);
        } else {
            g = m;
            r = m + c * (h / 60.0L - 4.0L);
        }
    }
    return RgbTriple{Trunc(r), Trunc(g), Trunc(b)};
}

HsvColor RgbToHsv(const RgbTriple& rgb)
{
    const int32_t r = rgb.red, g = rgb.green, b = rgb.blue;
    const int32_t max = std::max({r, g, b});
    const int32_t min = std::min({r, g, b});
    HsvColor out;
    out.value = max;
    const int32_t d = max - min;
    // Grey leaves here with hue and saturation 0, before d or max serves as a divisor.
    if (d == 0 || max == 0)
        return out;
    out.saturation = Trunc(static_cast<long double>(d) / max * 255.0L);
    long double h = 0;
    if (r == max)
        h = static_cast<long double>(g - b) / d;
    else if (g == max)
        h = static_cast<long double>(b - r) / d + 2.0L;
    else
        h = static_cast<long double>(r - g) / d + 4.0L;
    h *= 60.0L;
    // Red strongest with blue above green gives a negative angle: (200, 0, 100) yields -30, stored
    // as 330.
    if (h < 0)
        h += 360.0L;
    if (h == 360.0L)
        h = 0;
    out.hue = Trunc(h);
    return out;
}

HsvColor OffsetHsvDown(const HsvColor& hsv)
{
    return HsvColor{hsv.hue, std::max(hsv.saturation - 76, 0), std::max(hsv.value - 76, 0)};
}

HsvColor OffsetHsvUp(const HsvColor& hsv)
{
    return HsvColor{hsv.hue, std::min(hsv.saturation + 76, 255), std::min(hsv.value + 38, 255)};
}

// If both start at value 128, they end at 26 and 204.
void SpreadHsvPair(HsvColor& first, HsvColor& second)
{
    first.value = std::max(first.value - 102, 0);
    second.value = std::min(second.value + 76, 255);
    second.saturation = std::max(second.saturation - 76, 0);
}
