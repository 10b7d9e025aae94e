#pragma once
// Effect values in the units the user sees (degrees, pixels, percent) and their filter records
// (16.16 radians and pixels, 8.8 strength, flag byte), for the effect pop-ups and the effect
// settings sheet, plus the filter colours derived from an object's base colour.
//
// The two editors round strength differently, and both forms are kept because documents made by
// either must show the same numbers again:
//   pop-ups: written trunc(p × 256 / 100 + 0.5), read trunc(s × 100 / 256 + 0.5) (41 % → 105 → 41);
//   sheet:   written (p × 256) / 100 in integers, read (s × 100) >> 8 (41 % → 104 → 40).
// The pop-ups also truncate angle + 0.5, distance and blur when reading; the sheet takes the
// nearest integer.
//
// Reading never trusts a record: any field (a damaged or hostile file may hold 0x7FFFFFFF or
// −2^31) comes back inside the control's range (angles wrapped into 0 … 359, the rest clamped),
// and the record itself is left as it is. Writing clamps the given values to the same ranges.
//
// Colours are packed r | g << 8 | b << 16 | a << 24.
// Thread safety: pure functions; they may run concurrently.

#include <cstdint>

class CSWFFilter;
class CSWFFilterReflection;

enum class EffectRounding { Popup, Sheet };

struct EffectRange {
    int low;
    int high;
    int Clamp(int v) const { return v < low ? low : (v > high ? high : v); }
    bool Contains(int v) const { return v >= low && v <= high; }
};

// The value controls' ranges.
inline constexpr EffectRange kEffectAngleRange{0, 359};
inline constexpr EffectRange kEffectDistanceRange{-30, 30};
inline constexpr EffectRange kEffectStrengthRange{0, 200};
inline constexpr EffectRange kEffectBlurRange{0, 30};
inline constexpr EffectRange kReflectionHeightRange{0, 100};
inline constexpr EffectRange kReflectionOpacityRange{0, 100};
inline constexpr EffectRange kReflectionDistanceRange{0, 100};
inline constexpr EffectRange kOutlineWidthRange{1, 30};

// The flag byte: composite source and one pass always.
inline constexpr uint8_t kEffectFlagInner = 0x80, kEffectFlagKnockout = 0x40, kEffectFlagBase = 0x21;

// One field each way. The ...ToRecord functions take values already in range (they clamp to the
// 32-bit record anyway); the ...FromRecord functions give the unclamped user value.
int32_t EffectAngleToRecord(int degrees);
int32_t EffectPixelsToRecord(int pixels);  // distance and blur
int16_t EffectStrengthToRecord(int percent, EffectRounding rounding);
// Wrapped into 0 … 359.
int EffectAngleFromRecord(int32_t angle, EffectRounding rounding);
int EffectPixelsFromRecord(int32_t pixels, EffectRounding rounding);
// The record's 8.8 strength is read as unsigned.
int EffectStrengthFromRecord(int16_t strength, EffectRounding rounding);
uint8_t EffectFlags(bool knockout, bool inner);

// A shadow, bevel or glow in user units (a glow has no angle or distance: they stay 0).
struct EffectValues {
    int angle = 0;
    int distance = 0;
    int strength = 0;
    int blur = 0;
    bool knockout = false;
    bool inner = false;
    bool operator==(const EffectValues&) const = default;
};

struct ReflectionValues {
    int height = 0;
    int opacity = 0;
    int distance = 0;
    bool operator==(const ReflectionValues&) const = default;
};

// A drop shadow (type 0), glow (2) or bevel (3), read into the controls' ranges; any other record
// gives zeros.
EffectValues ReadEffectValues(const CSWFFilter& filter, EffectRounding rounding);
// Writes the values (clamped to the ranges) into a drop shadow, glow or bevel: every field but the
// colours. Other records are left alone.
void WriteEffectValues(CSWFFilter& filter, const EffectValues& values, EffectRounding rounding);

ReflectionValues ReadReflectionValues(const CSWFFilterReflection& filter);
void WriteReflectionValues(CSWFFilterReflection& filter, const ReflectionValues& values);

// Colours a new filter takes from the object's base colour, in hue/saturation/value with alpha
// 0xFF: shadow saturation and value − 76; glow saturation + 76, value + 38; bevel highlight
// saturation − 76, value + 76 and bevel shadow value − 102 (each held inside 0 … 255).
uint32_t DeriveShadowColor(uint32_t base);
uint32_t DeriveGlowColor(uint32_t base);
struct BevelColors {
    uint32_t highlight;
    uint32_t shadow;
};
BevelColors DeriveBevelColors(uint32_t base);
