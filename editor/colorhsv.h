#pragma once
// Colour conversions between red, green, blue and hue, saturation, value, and the offsets the
// filter commands and colour panels use to make darker and lighter variants of one colour.
// Hue is in degrees 0 … 360 (360 is the same as 0); saturation, value and channels are 0 … 255.
// Thread safety: pure functions; they may run concurrently.

#include <cstdint>

struct HsvColor {
    int32_t hue = 0;
    int32_t saturation = 0;
    int32_t value = 0;
    bool operator==(const HsvColor&) const = default;
};

struct RgbTriple {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    bool operator==(const RgbTriple&) const = default;
};

// Each channel truncated toward zero; saturation 0 gives grey of the value.
RgbTriple HsvToRgb(const HsvColor& hsv);
// A hue of 360 comes out as 0; grey has hue and saturation 0.
HsvColor RgbToHsv(const RgbTriple& rgb);

// The same hue, saturation and value each lowered by 76 (not below 0).
HsvColor OffsetHsvDown(const HsvColor& hsv);
// The same hue, saturation raised by 76 and value by 38 (not above 255).
HsvColor OffsetHsvUp(const HsvColor& hsv);
// first: value lowered by 102 (not below 0); second: value raised by 76 (not above 255) and
// saturation lowered by 76 (not below 0).
void SpreadHsvPair(HsvColor& first, HsvColor& second);
