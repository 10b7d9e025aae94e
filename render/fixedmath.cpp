// Fixed-point helpers of the rasteriser: matrices, vector lengths, sine, cosine and arctangent in
// fixed-point degrees, and line-width scaling.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/raster.h"

namespace render {

namespace {

// Does the rasteriser's matrix, colour, gradient, angle and line-width arithmetic on integers,
// with 65536 standing for 1.0 in matrix factors and 256 in colour multipliers. Float matrices and
// colour multipliers enter through FromFloat, which bounds them; matrix products are then widened
// to 128 bits and brought back by Sat to within 2^62 either way. Vector lengths and sines
// interpolate tables built once on first use, while arctangents evaluate a polynomial. Line widths
// reuse the vector length, so a change to its scaling also changes strokes.
constexpr int64_t kFixedMax = int64_t{1} << 62;

int64_t Sat(int128 v) {
    if (v > kFixedMax) return kFixedMax;
    if (v < -kFixedMax) return -kFixedMax;
    return static_cast<int64_t>(v);
}

// The shift rounds towards minus infinity, not zero: -1 times 1 gives -1.
int64_t Mul16(int64_t a, int64_t b) { return Sat((int128(a) * b) >> 16); }

int64_t FromFloat(double v, double scale, double cap) {
    // Converting NaN or an out-of-range double to an integer is undefined, and the clamp does not
    // stop NaN, so it is caught first.
    if (std::isnan(v)) return 0;
    const double s = v * scale;
    return static_cast<int64_t>(std::clamp(s, -cap, cap));
}

// round(sqrt(1 + (i/64)^2) * 2^20), the last entry repeated.
const std::array<int64_t, 66>& DistanceTable() {
    static const std::array<int64_t, 66> table = [] {
        std::array<int64_t, 66> t{};
        for (int i = 0; i <= 64; ++i) t[i] = std::llround(std::sqrt(1.0 + (i / 64.0) * (i / 64.0)) * 1048576.0);
        // GradientDistance reads T[i + 1] even at i = 64, which it reaches when both sides are
        // equal.
        t[65] = t[64];
        return t;
    }();
    return table;
}

// sin(i/4 degrees) * 2^31, truncated; 0x80000000 at 90 degrees.
const std::array<int64_t, 363>& SineTable() {
    static const std::array<int64_t, 363> table = [] {
        std::array<int64_t, 363> t{};
        for (int i = 0; i < 360; ++i) t[i] = static_cast<int64_t>(std::sin(i / 4.0 * M_PI / 180.0) * 2147483648.0);
        t[360] = 0x80000000LL;
        // At exactly 90 degrees FixedSin reads entry 360 and its neighbour 361, so the table must
        // run past the peak.
        t[361] = t[359];
        t[362] = t[358];
        return t;
    }();
    return table;
}

}  // namespace

// The result applies f first and s second, as the expansion of s.MapX(f.MapX, f.MapY) shows;
// swapping the arguments gives another matrix.
FixedMatrix FixedMatrix::Concat(const FixedMatrix& f, const FixedMatrix& s) {
    FixedMatrix r;
    r.a = Sat(int128(Mul16(s.a, f.a)) + Mul16(s.c, f.b));
    r.b = Sat(int128(Mul16(s.d, f.b)) + Mul16(s.b, f.a));
    r.c = Sat(int128(Mul16(s.c, f.d)) + Mul16(s.a, f.c));
    r.d = Sat(int128(Mul16(s.d, f.d)) + Mul16(s.b, f.c));
    r.tx = Sat(int128(Mul16(s.a, f.tx)) + Mul16(s.c, f.ty) + s.tx);
    r.ty = Sat(int128(Mul16(s.d, f.ty)) + Mul16(s.b, f.tx) + s.ty);
    return r;
}

FixedMatrix FixedMatrix::Invert() const {
    FixedMatrix r;
    if (b == 0 && c == 0) {
        // 2^32 divided by a 16.16 factor is again 16.16: 131072 (2.0) gives 32768 (0.5). A zero
        // factor gives 0 instead of a division by zero.
        r.a = a == 0 ? 0 : Sat((int128(1) << 32) / a);
        r.d = d == 0 ? 0 : Sat((int128(1) << 32) / d);
        r.b = r.c = 0;
    } else {
        // The determinant in 32.32; every entry of the inverse is exact to the last bit.
        const int128 det = int128(a) * d - int128(b) * c;
        if (det == 0) return FixedMatrix{};
        r.a = Sat((int128(d) << 32) / det);
        r.b = Sat(-(int128(b) << 32) / det);
        r.c = Sat(-(int128(c) << 32) / det);
        r.d = Sat((int128(a) << 32) / det);
    }
    // The new translation undoes the old one through the inverted factors, so those must be final
    // here. With a scale of 2 and tx = 100, r.tx becomes -50.
    r.tx = Sat(-(int128(Mul16(r.a, tx)) + Mul16(r.c, ty)));
    r.ty = Sat(-(int128(Mul16(r.b, tx)) + Mul16(r.d, ty)));
    return r;
}

int64_t FixedMatrix::MapX(int64_t x, int64_t y) const { return Sat(int128(Mul16(a, x)) + Mul16(c, y) + tx); }
int64_t FixedMatrix::MapY(int64_t x, int64_t y) const { return Sat(int128(Mul16(b, x)) + Mul16(d, y) + ty); }

FixedMatrix ToFixedMatrix(const kepMatrix& m) {
    // Factors are kept within +-2^40 (a scale of 16 million); nonsense values cannot overflow.
    constexpr double kCap = 1099511627776.0;
    FixedMatrix r;
    r.a = FromFloat(m.ScaleX, 65536.0, kCap);
    r.b = FromFloat(m.RotateSkew0, 65536.0, kCap);
    r.c = FromFloat(m.RotateSkew1, 65536.0, kCap);
    r.d = FromFloat(m.ScaleY, 65536.0, kCap);
    // Translations are copied without the 65536 factor: MapX adds tx after Mul16 has already
    // removed the 16 fraction bits.
    r.tx = m.TranslateX;
    r.ty = m.TranslateY;
    return r;
}

ColourTransformRecord ToColourTransformRecord(const kepCxform& cx) {
    auto mul = [](float v) { return static_cast<int16_t>(FromFloat(v, 256.0, 32767.0)); };
    auto add = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    ColourTransformRecord t;
    t.aMul = mul(cx.AlphaMult);
    t.rMul = mul(cx.RedMult);
    t.gMul = mul(cx.GreenMult);
    t.bMul = mul(cx.BlueMult);
    t.aAdd = add(cx.AlphaAdd);
    t.rAdd = add(cx.RedAdd);
    t.gAdd = add(cx.GreenAdd);
    t.bAdd = add(cx.BlueAdd);
    // The flags are judged on the rounded record, not the floats: a multiplier of 1.001 truncates
    // to 256 and counts as no change.
    if (t.aMul != 256 || t.rMul != 256 || t.gMul != 256 || t.bMul != 256) t.flags |= 1;
    if (t.aAdd != 0 || t.rAdd != 0 || t.gAdd != 0 || t.bAdd != 0) t.flags |= 2;
    return t;
}

// Returns whether the colour was changed; an opaque one is left alone. Scaling by a + 1 lets a
// shift replace the division by 255: 200 at alpha 128 becomes 200 * 129 >> 8 = 100.
bool PremultiplyColour(WideColour& c) {
    if (c.a == 255) return false;
    c.b = c.b * (c.a + 1) >> 8;
    c.g = c.g * (c.a + 1) >> 8;
    c.r = c.r * (c.a + 1) >> 8;
    return true;
}

void ApplyTransformToColours(const ColourTransformRecord& t, WideColour& c) {
    if (t.flags == 0) return;
    auto one = [&](uint32_t v, int32_t mul, int32_t add) -> uint32_t {
        // With bit 1 clear all the multipliers are 256, so leaving out the multiply gives the same
        // result. For 200, a multiplier of 128 and an addend of 10 give 110.
        const int32_t r = (t.flags & 1) ? ((int32_t(v) * mul) >> 8) + add : int32_t(v) + add;
        return static_cast<uint32_t>(std::clamp(r, 0, 255));
    };
    c.a = one(c.a, t.aMul, t.aAdd);
    c.r = one(c.r, t.rMul, t.rAdd);
    c.g = one(c.g, t.gMul, t.gAdd);
    c.b = one(c.b, t.bMul, t.bAdd);
}

// Computes the length as M * sqrt(1 + (m/M)^2), with the root read from the table. For (3, 4) the
// ratio is 49152, so i = 48 and f = 0, the entry stands for 1.25, and the result is 5.
int64_t GradientDistance(int64_t x, int64_t y) {
    // The bound is tested before negating because the smallest int64_t has no positive
    // counterpart.
    const int64_t ax = x < 0 ? (x < -kFixedMax ? kFixedMax : -x) : std::min(x, kFixedMax);
    const int64_t ay = y < 0 ? (y < -kFixedMax ? kFixedMax : -y) : std::min(y, kFixedMax);
    const int64_t M = std::max(ax, ay), m = std::min(ax, ay);
    if (M == 0) return 0;
    const int64_t r = static_cast<int64_t>((int128(m) << 16) / M);
    const int64_t i = r >> 10, f = r & 1023;
    const auto& T = DistanceTable();
    // The weights add up to 1024, so s carries 20 + 10 fraction bits; the shift by 14 below leaves
    // 16.
    const int64_t s = (1024 - f) * T[i] + f * T[i + 1];
    return Sat(((int128(s >> 14)) * M) >> 16);
}

int32_t ApplySpread(int64_t t, int32_t spread) {
    if (t >= 0 && t <= 256) return static_cast<int32_t>(t);
    if (spread != 1 && spread != 2) return t > 256 ? 256 : 0;
    // Whole periods at once: the same as stepping by 256, in constant time.
    int64_t count, v;
    if (t > 256) {
        // Subtracting 1 first keeps exact multiples at the far end: 512 gives count 1 and v = 256,
        // not 0.
        count = (t - 1) / 256;
        v = t - 256 * count;
    } else {
        count = (-t + 255) / 256;
        v = t + 256 * count;
    }
    // Odd periods run backwards when mirrored: 300 gives count 1 and v = 44, hence 212, while
    // spread 2 keeps 44.
    if (spread == 1 && (count & 1)) v = 256 - v;
    return static_cast<int32_t>(v);
}

// Folds the angle into 0 to 90 degrees and interpolates between quarter-degree entries. The shifts
// need inBits of at least 2 and outBits of at most 30.
int64_t FixedSin(int64_t angle, int inBits, int outBits) {
    const int64_t full = int64_t{360} << inBits, half = int64_t{180} << inBits, quarter = int64_t{90} << inBits;
    int64_t a = angle % full;
    if (a < 0) a += full;
    bool negative = false;
    if (a >= half) {
        a -= half;
        negative = true;
    }
    if (a > quarter) a = half - a;
    const int sh = inBits - 2;
    const int64_t i = a >> sh, rem = a & ((int64_t{1} << sh) - 1);
    const auto& T = SineTable();
    const int64_t value = T[i] + (((T[i + 1] - T[i]) * rem) >> sh);
    const int64_t out = (value + (int64_t{1} << (30 - outBits))) >> (31 - outBits);
    // The sign is put back after rounding, so opposite angles give exactly opposite results.
    return negative ? -out : out;
}

int64_t FixedCos(int64_t angle, int inBits, int outBits) {
    // The angle is reduced before 90 degrees are added, so a large one cannot overflow the sum;
    // FixedSin copes with a negative remainder.
    return FixedSin(angle % (int64_t{360} << inBits) + (int64_t{90} << inBits), inBits, outBits);
}

namespace {

// atan of x in [0, 1] (25 fraction bits) in degrees, 7.25.
int64_t AtanUnit(int64_t x) {
    static constexpr int64_t nodes[9] = {0x1CCCCCC, 0x1666666, 0x1000000, 0x999999, 0x333333, 0x51EB8, 0x8312, 0x4189, 0xD1B};
    static constexpr int64_t coef[10] = {-0x1CB1C5B, -0x3146FE6, 0xA44F19D, -0xA63549D, -0x63EDDE7,
                                         0x16BC31BB, 0x440D74, -0x263277EF, -0x5DDEC, 0x72977063};
    int64_t p = coef[0];
    // Nested evaluation of a polynomial in Newton form: each step needs its own node and the next
    // coefficient, so the two tables must stay in matching order.
    for (int k = 0; k < 9; ++k) p = ((p * (x - nodes[k])) >> 25) + coef[k + 1];
    return (p * x) >> 25;
}

int64_t RoundFrom25(int64_t v, int outBits) {
    // This case must leave early, since at 25 bits the rounding term below would shift by -1.
    if (outBits >= 25) return v << (outBits - 25);
    const int sh = 25 - outBits;
    return (v + (int64_t{1} << (sh - 1))) >> sh;
}

// atan of v (F fraction bits) in degrees with O fraction bits.
int64_t FixedAtan(int64_t v, int F, int O) {
    const bool neg = v < 0;
    const int128 av = neg ? -int128(v) : int128(v);
    int64_t r;
    if (av <= (int128(1) << F)) {
        const int64_t x25 = static_cast<int64_t>(F <= 25 ? av << (25 - F) : av >> (F - 25));
        r = RoundFrom25(AtanUnit(x25), O);
    } else {
        // Above 1 the polynomial does not apply, so atan(v) = 90 - atan(1/v) is used. With F = 16,
        // v = 131072 (2.0) gives inv = 32768 (0.5).
        const int64_t inv = static_cast<int64_t>((int128(1) << (2 * F)) / av);
        const int64_t x25 = F <= 25 ? inv << (25 - F) : inv >> (F - 25);
        r = (int64_t{90} << O) - RoundFrom25(AtanUnit(x25), O);
    }
    return neg ? -r : r;
}

}  // namespace

int64_t FixedAtan2(int64_t y, int64_t x, int inBits, int outBits) {
    if (x == 0) return y < 0 ? -(int64_t{90} << outBits) : (int64_t{90} << outBits);
    // The quotient loses the quadrant, which the x < 0 step restores: y = 1, x = -1 gives -45,
    // then 135 degrees.
    int128 q = (int128(y) << inBits) / x;
    const int128 cap = int128(1) << 62;
    q = q > cap ? cap : (q < -cap ? -cap : q);
    int64_t a = FixedAtan(static_cast<int64_t>(q), inBits, outBits);
    if (x < 0) a += y < 0 ? -(int64_t{180} << outBits) : (int64_t{180} << outBits);
    return a;
}

int32_t ScaleLineWidth(const FixedMatrix& m, int64_t w, int32_t mode) {
    if (w <= 0) return 0;
    int128 r;
    switch (mode) {
        case 3:
            r = w;
            break;
        case 1:
            // A mirrored axis keeps the line's width.
            r = (int128(m.a) * w >> 16) + (int128(m.c) * w >> 16);
            if (r < 0) r = -r;
            break;
        case 2:
            r = (int128(m.d) * w >> 16) + (int128(m.b) * w >> 16);
            if (r < 0) r = -r;
            break;
        default: {
            // The default mode maps the diagonal (w, w) and measures it, so both axes count.
            const int64_t vx = Sat(int128(m.a) * w + int128(m.c) * w);
            const int64_t vy = Sat(int128(m.b) * w + int128(m.d) * w);
            // A diagonal is sqrt(2) times its side, and 0xB505 / 65536 is about 1 / sqrt(2). The
            // shift by 32 removes that factor's 16 bits and the matrix's 16, so an identity matrix
            // turns a width of 20 back into 20.
            r = (int128(GradientDistance(vx, vy)) * 0xB505 + (int128(1) << 31)) >> 32;
            break;
        }
    }
    // A positive width never scales down to 0, which is kept for widths that were not positive.
    if (r < 1) r = 1;
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

}  // namespace render
