/*
 * Converts effect settings between the whole numbers shown in the controls and the fixed-point
 * fields of filter records, and derives filter colours from a base colour. Reading and writing
 * both go through one table of field pointers, so shadow, bevel and glow share a single code path
 * and fields a kind lacks are skipped. Values are clamped on the way in and on the way out, with
 * the rounding mode passed down to the conversions that depend on it. Colours take a separate
 * path: unpack to HSV, shift, convert back and pack as opaque. No state is kept between calls.
 */
#include "panels/effectunits.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "editor/colorhsv.h"
#include "swf/swffilter.h"

namespace {

int32_t ClampToInt32(double v)
{
    // NaN is the one value that differs from itself. It and out-of-range values are handled before
    // the cast, because converting them to an integer is undefined behaviour.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);  // truncates toward zero
}

int ClampToInt(double v)
{
    return static_cast<int>(ClampToInt32(v));
}

// The common fields of the three filters that carry them; null angle and distance for a glow,
// all null for any other record. Filter is CSWFFilter or const CSWFFilter.
template <class I32, class I16, class U8>
struct EffectFields {
    I32* angle = nullptr;
    I32* distance = nullptr;
    I32* blurX = nullptr;
    I32* blurY = nullptr;
    I16* strength = nullptr;
    U8* flags = nullptr;
};

// The constness of Filter carries over to the field pointers, so the reader gets read-only access
// and the writer gets mutable access from the same function. The dynamic casts choose by the
// record's real class.
template <class Filter, class Shadow = std::conditional_t<std::is_const_v<Filter>, const CSWFFilterShadow, CSWFFilterShadow>,
          class Bevel = std::conditional_t<std::is_const_v<Filter>, const CSWFFilterBevel, CSWFFilterBevel>,
          class Glow = std::conditional_t<std::is_const_v<Filter>, const CSWFFilterGlow, CSWFFilterGlow>>
auto FieldsOf(Filter& filter)
{
    using I32 = std::conditional_t<std::is_const_v<Filter>, const int32_t, int32_t>;
    using I16 = std::conditional_t<std::is_const_v<Filter>, const int16_t, int16_t>;
    using U8 = std::conditional_t<std::is_const_v<Filter>, const uint8_t, uint8_t>;
    EffectFields<I32, I16, U8> f;
    if (auto* shadow = dynamic_cast<Shadow*>(&filter)) {
        f = {&shadow->angle, &shadow->distance, &shadow->blurX, &shadow->blurY, &shadow->strength, &shadow->flags};
    } else if (auto* bevel = dynamic_cast<Bevel*>(&filter)) {
        f = {&bevel->angle, &bevel->distance, &bevel->blurX, &bevel->blurY, &bevel->strength, &bevel->flags};
    } else if (auto* glow = dynamic_cast<Glow*>(&filter)) {
        f = {nullptr, nullptr, &glow->blurX, &glow->blurY, &glow->strength, &glow->flags};
    }
    // A record of another class leaves every pointer null, so callers test flags alone to learn
    // whether the record is supported.
    return f;
}

uint32_t PackRgb(const RgbTriple& rgb)
{
    // Clamping comes before the shifts, since a channel above 255 or below 0 would spill into the
    // neighbouring channels.
    auto channel = [](int32_t c) { return static_cast<uint32_t>(std::clamp(c, 0, 255)); };
    return channel(rgb.red) | channel(rgb.green) << 8 | channel(rgb.blue) << 16 | 0xFF000000u;
}

// The alpha byte is dropped here; PackRgb later sets it to 0xFF, so a translucent base still gives
// an opaque filter colour.
HsvColor ToHsv(uint32_t packed)
{
    return RgbToHsv(RgbTriple{static_cast<int32_t>(packed & 0xFF), static_cast<int32_t>((packed >> 8) & 0xFF),
                              static_cast<int32_t>((packed >> 16) & 0xFF)});
}

}  // namespace

int32_t EffectAngleToRecord(int degrees)
{
    // Multiplying by 65536 gives 16.16 fixed point and the fraction is cut off: 270 degrees is
    // about 4.712389 radians and is stored as 308831.
    return ClampToInt32(degrees / 180.0 * std::numbers::pi * 65536.0);
}

int32_t EffectPixelsToRecord(int pixels)
{
    return ClampToInt32(static_cast<double>(pixels) * 65536.0);
}

int16_t EffectStrengthToRecord(int percent, EffectRounding rounding)
{
    // The clamp caps the percentage at 200, which becomes 512, so the narrowing to 16 bits cannot
    // overflow.
    const int p = kEffectStrengthRange.Clamp(percent);
    const int s = rounding == EffectRounding::Popup ? static_cast<int>(p * 256 / 100.0 + 0.5) : p * 256 / 100;
    return static_cast<int16_t>(s);
}

int EffectAngleFromRecord(int32_t angle, EffectRounding rounding)
{
    // Truncation on writing leaves the angle slightly low, so 308831 comes back as about 269.9999
    // degrees; both roundings below still turn that into 270.
    double degrees = angle / 65536.0 / std::numbers::pi * 180.0;
    // A record outside one turn shows the same direction inside it (fmod is exact).
    if (degrees < 0.0 || degrees >= 360.0) {
        degrees = std::fmod(degrees, 360.0);
        // fmod keeps the sign of its first argument, so −450 becomes −90 and needs one more turn
        // to reach 270.
        if (degrees < 0.0) degrees += 360.0;
    }
    int d = rounding == EffectRounding::Popup ? static_cast<int>(degrees + 0.5)
                                              : static_cast<int>(std::lround(degrees));
    // Rounding can climb back to a full turn: 359.7 becomes 360, which must be reported as 0 to
    // stay inside the control's range.
    if (d >= 360) d -= 360;
    return d;
}

int EffectPixelsFromRecord(int32_t pixels, EffectRounding rounding)
{
    // Integer division drops the fraction toward zero, while the sheet rounds halves away from it:
    // −98304 is −1.5 pixels and reads as −1 here but −2 there.
    if (rounding == EffectRounding::Popup) return pixels / 65536;
    return ClampToInt(std::round(pixels / 65536.0));
}

int EffectStrengthFromRecord(int16_t strength, EffectRounding rounding)
{
    // The cast to unsigned keeps a set top bit from giving a negative strength: −1 is read as
    // 65535 and later clamped to 200 percent by ReadEffectValues.
    const int s = static_cast<uint16_t>(strength);
    if (rounding == EffectRounding::Popup) return static_cast<int>(s * 100 / 256.0 + 0.5);
    // The shift drops the remainder: 33 percent is stored as 84, and 8400 >> 8 gives 32, where the
    // pop-up form returns 33.
    return (s * 100) >> 8;
}

uint8_t EffectFlags(bool knockout, bool inner)
{
    // The base bits are present in each result: knockout alone gives 0x61, inner alone 0xA1 and
    // both together 0xE1.
    return static_cast<uint8_t>((inner ? kEffectFlagInner : 0) | (knockout ? kEffectFlagKnockout : 0) | kEffectFlagBase);
}

EffectValues ReadEffectValues(const CSWFFilter& filter, EffectRounding rounding)
{
    const auto f = FieldsOf(filter);
    EffectValues v;
    if (!f.flags) return v;
    if (f.angle) v.angle = kEffectAngleRange.Clamp(EffectAngleFromRecord(*f.angle, rounding));
    if (f.distance) v.distance = kEffectDistanceRange.Clamp(EffectPixelsFromRecord(*f.distance, rounding));
    v.strength = kEffectStrengthRange.Clamp(EffectStrengthFromRecord(*f.strength, rounding));
    // Only the horizontal blur is read. Writing stores one value in both directions, so a record
    // with unequal blurs becomes uniform once it is written back.
    v.blur = kEffectBlurRange.Clamp(EffectPixelsFromRecord(*f.blurX, rounding));
    v.knockout = (*f.flags & kEffectFlagKnockout) != 0;
    v.inner = (*f.flags & kEffectFlagInner) != 0;
    return v;
}

void WriteEffectValues(CSWFFilter& filter, const EffectValues& values, EffectRounding rounding)
{
    const auto f = FieldsOf(filter);
    if (!f.flags) return;
    // Clamping comes before the conversion, so an angle of 400 is stored as 359 degrees, not
    // wrapped to 40. Wrapping happens only when a record is read.
    if (f.angle) *f.angle = EffectAngleToRecord(kEffectAngleRange.Clamp(values.angle));
    if (f.distance) *f.distance = EffectPixelsToRecord(kEffectDistanceRange.Clamp(values.distance));
    *f.strength = EffectStrengthToRecord(values.strength, rounding);
    *f.blurX = *f.blurY = EffectPixelsToRecord(kEffectBlurRange.Clamp(values.blur));
    *f.flags = EffectFlags(values.knockout, values.inner);
}

ReflectionValues ReadReflectionValues(const CSWFFilterReflection& filter)
{
    // Reflection fields are plain integers in user units, so they need no scaling or rounding
    // mode, just the clamp.
    return ReflectionValues{kReflectionHeightRange.Clamp(filter.height), kReflectionOpacityRange.Clamp(filter.opacity),
                            kReflectionDistanceRange.Clamp(filter.distance)};
}

void WriteReflectionValues(CSWFFilterReflection& filter, const ReflectionValues& values)
{
    filter.height = kReflectionHeightRange.Clamp(values.height);
    filter.opacity = kReflectionOpacityRange.Clamp(values.opacity);
    filter.distance = kReflectionDistanceRange.Clamp(values.distance);
}

uint32_t DeriveShadowColor(uint32_t base)
{
    return PackRgb(HsvToRgb(OffsetHsvDown(ToHsv(base))));
}

uint32_t DeriveGlowColor(uint32_t base)
{
    return PackRgb(HsvToRgb(OffsetHsvUp(ToHsv(base))));
}

BevelColors DeriveBevelColors(uint32_t base)
{
    // Both colours start from the same HSV value and SpreadHsvPair changes them in place. It takes
    // the shadow first, whereas BevelColors lists the highlight first, so the order of arguments
    // matters in both calls.
    HsvColor shadow = ToHsv(base), highlight = shadow;
    SpreadHsvPair(shadow, highlight);
    return BevelColors{PackRgb(HsvToRgb(highlight)), PackRgb(HsvToRgb(shadow))};
}
