// Fill records: solid colours with the selection pattern, linear, radial and focal gradients
// through a 257-entry premultiplied ramp, tiled and clipped bitmaps at the nearest texel.

#include <algorithm>
#include <cmath>

#include "model/image.h"
#include "render/raster.h"

namespace render {

namespace {

// Twips to pixels: 3276 / 65536 = 0.04998779296875.
constexpr FixedMatrix kTwipsToPixels{3276, 0, 0, 3276, 0, 0};

// Bounds a gradient parameter while it is still 64-bit or double, before the spread turns it into
// a ramp index.
constexpr int64_t kIndexCap = int64_t{1} << 40;

// Clamps before shifting, so the result stays within ±2^62 instead of overflowing: with s = 16 the
// input is held to ±2^46.
int64_t ShiftLeft(int64_t v, int s) {
    const int64_t cap = (int64_t{1} << 62) >> s;
    return std::clamp(v, -cap, cap) << s;
}

}  // namespace

const std::array<uint8_t, 256>& SrgbToLinear() {
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float f = float(i) * (1.0f / 255.0f);
            if (f > 0.04045f) {
                const float q = (f + 0.055f) / 1.055f;
                const float p = std::pow(q, 2.4f);
                t[i] = static_cast<uint8_t>(static_cast<int>(p * 255.0f + 0.5f));
            } else {
                // Inputs 0 to 10 come here and truncate to 0 (10 / 12.92 = 0.77), while 11 takes
                // the power curve and rounds to 1. The trip to linear and back therefore loses the
                // darkest levels.
                t[i] = static_cast<uint8_t>(static_cast<int>(float(i) / 12.92f));
            }
        }
        return t;
    }();
    return table;
}

const std::array<uint8_t, 256>& LinearToSrgb() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float f = float(i) * (1.0f / 255.0f);
            int v;
            if (f > 0.0031308f) {
                const float p = std::pow(f, 1.0f / 2.4f);
                v = static_cast<int>((p * 1.055f - 0.055f) * 255.0f + 0.5f);
            } else {
                // Only entry 0 comes here, since 1 / 255 = 0.0039 is already above the threshold;
                // entry 1 becomes 13.
                v = static_cast<int>(float(i) * 12.92f);
            }
            t[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        return t;
    }();
    return table;
}

void SelectionOverlay(int32_t mode, int32_t x, int32_t row, int32_t n, WideColour* buf) {
    if (mode == 1) {
        for (int32_t i = 0; i < n; ++i) {
            // Halving and adding 128 puts each channel in 128 to 255, so the pixel is lightened
            // and can't wrap.
            buf[i].b = (buf[i].b >> 1) + 128;
            buf[i].g = (buf[i].g >> 1) + 128;
            buf[i].r = (buf[i].r >> 1) + 128;
            buf[i].a = 255;
        }
        return;
    }
    if ((mode != 2 && mode != 3) || (row & 1) == 0) return;
    // Each row takes four bits, the lowest for column 0. In mode 2, row 1 gets 4 and inverts
    // column 2, and row 3 gets 1 and inverts column 0; in mode 3 they get C (columns 2 and 3) and
    // 3 (columns 0 and 1). Rows and columns count modulo 4.
    const uint32_t bits = (mode == 2 ? 0x1144u : 0x39C6u) >> ((row & 3) * 4);
    for (int32_t i = 0; i < n; ++i) {
        if (bits & (1u << ((x + i) & 3))) {
            buf[i].b ^= 255;
            buf[i].g ^= 255;
            buf[i].r ^= 255;
            buf[i].a = 255;
        }
    }
}

void FillRecord::ComposeFillMatrix(const FixedMatrix& view) {
    FixedMatrix t = FixedMatrix::Concat(view, kTwipsToPixels);
    if (kind == kFillGradient) {
        // GradientColour passes pixel coordinates times 256, so both translations need the same 8
        // extra bits before the matrices are joined and inverted. The bitmap branch does this with
        // 16 bits, to match BitmapColour.
        t.tx = ShiftLeft(t.tx, 8);
        t.ty = ShiftLeft(t.ty, 8);
        FixedMatrix g = gradientMatrix;
        g.tx = ShiftLeft(g.tx, 8);
        g.ty = ShiftLeft(g.ty, 8);
        inverse = FixedMatrix::Concat(g, t).Invert();
    } else if (kind == kFillBitmap) {
        t.tx = ShiftLeft(t.tx, 16);
        t.ty = ShiftLeft(t.ty, 16);
        FixedMatrix m = bitmapMatrix;
        m.tx = ShiftLeft(m.tx, 16);
        m.ty = ShiftLeft(m.ty, 16);
        inverse = FixedMatrix::Concat(m, t).Invert();
        // BitmapColour indexes the pixels without a check of its own and divides by the width and
        // height when tiling, so a missing, empty or short bitmap must be caught here.
        if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0 ||
            bitmap->pixels.size() < size_t(bitmap->width) * size_t(bitmap->height)) {
            // Nothing to sample: opaque red.
            kind = kFillSolid;
            colour = {0, 0, 255, 255};
            transparent = false;
            mode = 0;
        }
    }
    Prepare();
}

// Walks the stops in list order without sorting them. Entries before the first stop and after the
// last hold that stop's colour; no stops at all give opaque black. With stops at 0 and 255 whose
// blue is 0 and 255, entry 100 gets blue 100 and entry 256 repeats the last stop.
void FillRecord::BuildRamp() {
    const bool linear = linearRgb != 0;
    const auto& toLinear = SrgbToLinear();
    std::vector<GradientStop> s = stops;
    if (s.empty()) s.push_back({0, {0, 0, 0, 255}});
    if (linear) {
        for (auto& st : s) {
            st.colour = {toLinear[st.colour.b], toLinear[st.colour.g], toLinear[st.colour.r], toLinear[st.colour.a]};
        }
    }
    size_t next = 1;
    int32_t r0 = 0, r1 = s[0].ratio;
    WideColour c0 = s[0].colour, c1 = s[0].colour;
    for (int32_t i = 0; i <= 256; ++i) {
        // A loop rather than a single step, so stops sharing a ratio are passed together: two at
        // 128 give a hard edge, entry 128 from the first and later entries starting from the
        // second. Once the stops run out r1 is 256, which ends it.
        while (i > r1) {
            r0 = r1;
            c0 = c1;
            if (next < s.size()) {
                r1 = s[next].ratio;
                c1 = s[next].colour;
                ++next;
            } else {
                r1 = 256;
            }
        }
        auto ch = [&](uint32_t a, uint32_t b) -> uint32_t {
            if (r1 - r0 < 1) return a;
            return static_cast<uint32_t>((int32_t(a) * (r1 - i) + int32_t(b) * (i - r0)) / (r1 - r0));
        };
        WideColour e{ch(c0.b, c1.b), ch(c0.g, c1.g), ch(c0.r, c1.r), ch(c0.a, c1.a)};
        // Under a selection mode the entries stay unpremultiplied, so mode has to be set before
        // the ramp is built.
        if (mode == 0) {
            if (e.a == 0) e = {};
            else if (e.a < 255) PremultiplyColour(e);
        }
        if (linear) {
            const auto& toSrgb = LinearToSrgb();
            e = {toSrgb[e.b], toSrgb[e.g], toSrgb[e.r], toSrgb[e.a]};
        }
        ramp[i] = PackPixel(e);
    }
}

void FillRecord::Prepare() {
    // The tables don't depend on the view, so a later ComposeFillMatrix renews just the inverse.
    // Changes to stops, mode or the colour transform after this point don't reach them.
    if (prepared) return;
    prepared = true;
    if (kind == kFillGradient) {
        BuildRamp();
    } else if (kind == kFillBitmap && cxform.flags != 0) {
        hasChannelTable = true;
        auto build = [](std::array<uint8_t, 256>& t, int32_t mul, int32_t add) {
            // The multiplier has 8 fractional bits: mul 128 and add 10 turn 200 into (2560 +
            // 25600) >> 8 = 110.
            for (int32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::clamp((add * 256 + i * mul) >> 8, 0, 255));
        };
        build(channel[0], cxform.rMul, cxform.rAdd);
        build(channel[1], cxform.gMul, cxform.gAdd);
        build(channel[2], cxform.bMul, cxform.bAdd);
        build(channel[3], cxform.aMul, cxform.aAdd);
        // A positive alpha add must not make fully transparent texels visible.
        channel[3][0] = 0;
        channelPremult = cxform.aMul < 256 || cxform.aAdd < 0 || transparent;
    }
}

WideColour FillRecord::GradientColour(int32_t x, int32_t row) const {
    const int64_t X = inverse.MapX(int64_t{x} * 256, int64_t{row} * 256);
    const int64_t Y = inverse.MapY(int64_t{x} * 256, int64_t{row} * 256);
    int64_t t;
    if (gradientType == 0x10) {
        // The gradient square spans ±2^22 here, so -2^22 gives 0, the centre 128 and +2^22 gives
        // 256.
        t = (X >> 15) + 128;
    } else if (focus == 0) {
        t = GradientDistance(X, Y) >> 14;
    } else {
        // The ramp runs from the focus (on the x axis of the gradient square) to the circle:
        // t = |P - F| / |Q - F| with Q where the ray from F through P meets the circle.
        const double px = double(X) / 4194304.0, py = double(Y) / 4194304.0;
        const double f = focus / 256.0;
        const double dx = px - f, dy = py;
        const double A = dx * dx + dy * dy;
        if (A == 0) {
            t = 0;
        } else {
            const double B = f * dx;
            const double C = f * f - 1.0;
            // The larger root of A·s² + 2B·s + C = 0, the factor by which the ray from F must
            // stretch to reach the unit circle. With f = 0.5 and P = (0.75, 0), A = 0.0625, B =
            // 0.125 and C = -0.75 give s = 2, so t = 128, halfway along the ramp.
            const double s = (-B + std::sqrt(std::max(0.0, B * B - A * C))) / A;
            const double tv = s > 0 ? 256.0 / s : double(kIndexCap);
            // The cap is applied before the cast because converting an out-of-range double to an
            // integer is undefined.
            t = static_cast<int64_t>(std::min(tv, double(kIndexCap)));
        }
    }
    const int32_t i = ApplySpread(std::clamp(t, -kIndexCap, kIndexCap), spread);
    WideColour c = UnpackPixel(ramp[i]);
    return c;
}

WideColour FillRecord::BitmapColour(int32_t x, int32_t row) const {
    const int64_t w = bitmap->width, h = bitmap->height;
    int64_t u = inverse.MapX(int64_t{x} << 16, int64_t{row} << 16);
    int64_t v = inverse.MapY(int64_t{x} << 16, int64_t{row} << 16);
    int64_t tx, ty;
    if (!clipped) {
        const int64_t mw = w << 16, mh = h << 16;
        u %= mw;
        // The remainder keeps the sign of u, so negative positions are moved up one tile: at width
        // 4, -1.5 becomes 2.5 and reads texel 2.
        if (u < 0) u += mw;
        v %= mh;
        if (v < 0) v += mh;
        tx = u >> 16;
        ty = v >> 16;
    } else {
        tx = std::clamp<int64_t>(u >> 16, 0, w - 1);
        ty = std::clamp<int64_t>(v >> 16, 0, h - 1);
    }
    // A decoded bitmap keeps its top row first.
    WideColour c = UnpackPixel(bitmap->pixels[size_t(ty) * size_t(w) + size_t(tx)]);
    if (hasChannelTable) {
        if (channelPremult) {
            const uint32_t a2 = channel[3][c.a];
            if (a2 == 0 || c.a == 0) return {};
            // The tables expect straight colour, so alpha is divided out first and the new alpha
            // multiplied in after. For alpha 128 and channel 64, k = 510 and the lookup index is
            // 127. The test above also keeps this division from meeting zero.
            const uint32_t k = 65280 / c.a;
            auto one = [&](const std::array<uint8_t, 256>& t, uint32_t ch) {
                return (a2 + 1) * t[std::min<uint32_t>((k * ch) >> 8, 255)] >> 8;
            };
            c = {one(channel[2], c.b), one(channel[1], c.g), one(channel[0], c.r), a2};
        } else {
            c = {channel[2][c.b], channel[1][c.g], channel[0][c.r], channel[3][c.a]};
        }
    }
    return c;
}

// The reference points into the record, and sampling another pixel overwrites it; copy the colour
// to keep it.
const WideColour& FillRecord::ColourAt(int32_t x, int32_t row) {
    if (kind == kFillSolid) return colour;
    const int64_t key = int64_t{x} | int64_t{row} << 32;
    if (key != lastSample) {
        lastSample = key;
        sample = kind == kFillGradient ? GradientColour(x, row) : BitmapColour(x, row);
        if (mode != 0) SelectionOverlay(mode, x, row, 1, &sample);
    }
    return sample;
}

void FillRecord::SpanColours(int32_t x, int32_t row, int32_t n, WideColour* out) {
    if (kind == kFillSolid) {
        if (mode != 2 || (row & 1) != 0) {
            std::fill(out, out + n, colour);
            return;
        }
        // The 0xEEBB pattern of the selection: the second colour is the inverse.
        const uint32_t nibble = (0xEEBBu >> (12 - 4 * (row & 3))) & 15;
        WideColour inv = colour;
        inv.b ^= 255;
        inv.g ^= 255;
        inv.r ^= 255;
        for (int32_t i = 0; i < n; ++i) out[i] = (nibble & (8u >> ((x + i) & 3))) ? colour : inv;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        out[i] = kind == kFillGradient ? GradientColour(x + i, row) : BitmapColour(x + i, row);
    }
    // The pattern follows the absolute x and row, so neighbouring spans join without a seam.
    if (mode != 0) SelectionOverlay(mode, x, row, n, out);
}

}  // namespace render
