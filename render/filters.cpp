// The pixel work of the bitmap filters. Every step works on whole planes; the box blurs are
// running sums whose cost does not depend on the blur size.

#include "render/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "model/valuetypes.h"
#include "render/device.h"
#include "swf/swffilter.h"

namespace {

int32_t WholePart(int32_t fixed) { return fixed >> 16; }  // signed high 16 bits
int32_t BlurSize(int32_t fixed) { return std::clamp(WholePart(fixed), 0, 255); }
int32_t Percent(int16_t strength) { return (int32_t{strength} * 100) >> 8; }
double RoundHalfAway(double v) { return v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
Rgba FromRecord(uint32_t c) {
    return Rgba{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF), uint8_t(c >> 24)};
}

// One box blur pass of a w x h rectangle of a plane of bytes (rows `stride` apart), in place:
// each value becomes the sum of the values in a window of bx columns and by rows around it,
// divided by the window's area (div) and capped at 255. An odd window is centred; an even one
// reaches one further left (columns) and one further down (rows, top-down: towards higher rows).
// Parts of a window outside the rectangle count as 0.
//
// The row sums come from prefix sums, the window's ends clamped to the row (no branch per
// value); the column sums are running sums over the row sums, one per column, added and dropped
// a whole row at a time in memory order, and the result is written back as the rows are passed.
// All sums stay below 2^32 (bytes, windows of at most 255 x 255); differences of wrapped prefix
// sums are exact.
struct BoxScratch {
    std::vector<uint32_t> rows, acc, prefix;
};

void BoxBlurPass(uint8_t* plane, size_t stride, BoxScratch& t, int32_t w, int32_t h, int32_t bx, int32_t by,
                 BoxDivider div) {
    const size_t W = size_t(w);
    t.rows.resize(W * size_t(h));
    t.prefix.resize(W + 1);
    const int32_t loX = bx / 2;
    uint32_t* prefix = t.prefix.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = plane + size_t(y) * stride;
        uint32_t* out = t.rows.data() + size_t(y) * W;
        uint32_t sum = 0;
        prefix[0] = 0;
        for (int32_t j = 0; j < w; ++j) prefix[j + 1] = sum += in[j];
        for (int32_t i = 0; i < w; ++i) {
            const int32_t from = std::clamp(i - loX, 0, w), to = std::clamp(i - loX + bx, 0, w);
            out[i] = prefix[to] - prefix[from];
        }
    }
    const int32_t loY = by - 1 - by / 2;
    t.acc.assign(W, 0);
    uint32_t* acc = t.acc.data();
    const auto addRow = [&](int32_t r) {
        if (r < 0 || r >= h) return;
        const uint32_t* row = t.rows.data() + size_t(r) * W;
        for (size_t x = 0; x < W; ++x) acc[x] += row[x];
    };
    const auto dropRow = [&](int32_t r) {
        if (r < 0 || r >= h) return;
        const uint32_t* row = t.rows.data() + size_t(r) * W;
        for (size_t x = 0; x < W; ++x) acc[x] -= row[x];
    };
    for (int32_t r = -loY; r < -loY + by - 1; ++r) addRow(r);
    for (int32_t y = 0; y < h; ++y) {
        addRow(y - loY + by - 1);
        dropRow(y - loY - 1);
        uint8_t* out = plane + size_t(y) * stride;
        for (size_t x = 0; x < W; ++x) out[x] = uint8_t(std::min<uint32_t>(255, div.Divide(acc[x])));
    }
}

// The smallest rectangle [x0, x1) x [y0, y1) holding every value of the plane that is not 0;
// empty (x0 == x1) for a plane of zeros.
struct Span2D {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
Span2D NonZeroBox(const uint8_t* plane, int32_t w, int32_t h) {
    Span2D box{w, 0, h, 0};
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = plane + size_t(y) * size_t(w);
        int32_t first = 0;
        while (first < w && row[first] == 0) ++first;
        if (first == w) continue;
        int32_t last = w - 1;
        while (row[last] == 0) --last;
        box.x0 = std::min(box.x0, first), box.x1 = std::max(box.x1, last + 1);
        box.y0 = std::min(box.y0, y), box.y1 = y + 1;
    }
    if (box.x0 >= box.x1) return Span2D{};
    return box;
}

}  // namespace

bool FitsFilterCap(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxDeviceSide && h <= kMaxDeviceSide && w * h <= kMaxFilterPixels;
}

BoxDivider BoxDivider::For(uint32_t d) {
    BoxDivider out;
    if (d == 0) d = 1;
    out.m = ((uint64_t{1} << 40) + d - 1) / d;
    return out;
}

std::array<uint32_t, 256> BuildRampTable(const GradientRamp& ramp) {
    std::array<uint32_t, 256> table{};
    const size_t n = std::min(ramp.colors.size(), ramp.ratios.size());
    auto entry = [](const double* ch) {
        uint8_t px[4] = {uint8_t(ch[2]), uint8_t(ch[1]), uint8_t(ch[0]), uint8_t(ch[3])};
        uint32_t v;
        std::memcpy(&v, px, 4);
        return v;
    };
    auto channels = [](uint32_t c, double* ch) {
        for (int k = 0; k < 4; ++k) ch[k] = double((c >> (8 * k)) & 0xFF);  // red, green, blue, alpha
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const int32_t r0 = std::clamp(ramp.ratios[i], 0, 255), r1 = std::clamp(ramp.ratios[i + 1], 0, 255);
        if (r1 - r0 <= 1) continue;
        double c0[4], c1[4], ch[4];
        channels(ramp.colors[i], c0);
        channels(ramp.colors[i + 1], c1);
        for (int32_t p = r0; p <= r1; ++p) {
            for (int k = 0; k < 4; ++k) ch[k] = std::trunc(c0[k] + double(p - r0) * (c1[k] - c0[k]) / double(r1 - r0));
            table[size_t(p)] = entry(ch);
        }
        if (i + 2 == n)
            for (int32_t p = r1; p <= 255; ++p) table[size_t(p)] = entry(c1);
    }
    return table;
}

namespace {

struct Pass {
    const uint8_t* source = nullptr;
    int32_t width = 0, height = 0, inW = 0, inH = 0;
    int32_t blurX = 0, blurY = 0, passes = 0, angle = 0, distance = 0, strength = 100;
    double scale = 1;
    std::vector<uint8_t> mask, mask2;  // mask2: the bevels' second (highlight) side
    std::vector<uint8_t> out, out2;
    Rgba colour;

    int32_t OffX() const { return (width - inW) / 2; }
    int32_t OffY() const { return (height - inH) / 2; }

    // False when the grown size passes the cap.
    bool PadAlpha(bool withDistance, bool inverted) {
        const double dd = withDistance ? std::fabs(RoundHalfAway(double(distance) * scale)) : 0.0;
        const double grow = (double(blurX / 2) * passes + dd) * 2, growY = (double(blurY / 2) * passes + dd) * 2;
        if (!(grow < 1e9 && growY < 1e9)) return false;
        const int64_t nw = inW + int64_t(grow), nh = inH + int64_t(growY);
        if (!FitsFilterCap(nw, nh)) return false;
        width = int32_t(nw), height = int32_t(nh);
        mask.assign(size_t(nw * nh), inverted ? 255 : 0);
        for (int32_t y = 0; y < inH; ++y)
            for (int32_t x = 0; x < inW; ++x) {
                const uint8_t a = source[(int64_t{y} * inW + x) * 4 + 3];
                mask[size_t(int64_t{y + OffY()} * width + x + OffX())] = inverted ? uint8_t(255 - a) : a;
            }
        return true;
    }

    void BlurMask() { BlurPlane(mask); }
    void BlurPlane(std::vector<uint8_t>& m) const {
        const int32_t bx = std::max(blurX, 1), by = std::max(blurY, 1);
        if (bx == 1 && by == 1) return;
        BoxScratch scratch;
        const BoxDivider div = BoxDivider::For(uint32_t(bx) * uint32_t(by));
        // A window of zeros sums to zero: each pass only needs the rectangle that held values
        // other than 0, grown by the window's reach. A shadow's or glow's plane is mostly zeros
        // around a small object (the padding for the blur's spread and the distance), so the
        // passes cost what the object's spread covers, not the whole picture. The plane edges cut
        // windows the same way whether the rest of the plane is there or not, since it is 0.
        Span2D box = NonZeroBox(m.data(), width, height);
        const int32_t loX = bx / 2, loY = by - 1 - by / 2;
        for (int32_t p = 0; p < passes && box.x0 < box.x1; ++p) {
            box.x0 = std::max(0, box.x0 - (bx - 1 - loX)), box.x1 = std::min(width, box.x1 + loX);
            box.y0 = std::max(0, box.y0 - (by - 1 - loY)), box.y1 = std::min(height, box.y1 + loY);
            BoxBlurPass(m.data() + size_t(box.y0) * size_t(width) + size_t(box.x0), size_t(width), scratch,
                        box.x1 - box.x0, box.y1 - box.y0, bx, by, div);
        }
    }

    void ApplyStrength() { StrengthOn(mask); }
    void StrengthOn(std::vector<uint8_t>& plane) const {
        if (strength == 100) return;
        const float k = float(strength) / 100;
        // Each of the 256 values once, then a look-up per value.
        uint8_t scaled[256];
        for (int v = 0; v < 256; ++v) scaled[v] = uint8_t(std::clamp(std::trunc(float(v) * k), 0.0f, 255.0f));
        for (uint8_t& m : plane) m = scaled[m];
    }

    void Colorize() { out = Colorized(mask, colour); }
    static std::vector<uint8_t> Colorized(const std::vector<uint8_t>& plane, Rgba c) {
        // The four bytes of each of the 256 plane values once, then a look-up per value.
        uint8_t table[256][4];
        for (int v = 0; v < 256; ++v) {
            table[v][0] = c.b, table[v][1] = c.g, table[v][2] = c.r;
            table[v][3] = uint8_t(float(c.a) * (float(v) / 255));
        }
        std::vector<uint8_t> o(plane.size() * 4);
        for (size_t i = 0; i < plane.size(); ++i) std::memcpy(&o[i * 4], table[plane[i]], 4);
        return o;
    }

    // Every pixel takes the ramp table's entry of its mask value, all four bytes.
    static std::vector<uint8_t> ColorizedFromRamp(const std::vector<uint8_t>& plane, const GradientRamp& ramp) {
        const std::array<uint32_t, 256> table = BuildRampTable(ramp);
        std::vector<uint8_t> o(plane.size() * 4);
        for (size_t i = 0; i < plane.size(); ++i) std::memcpy(&o[i * 4], &table[plane[i]], 4);
        return o;
    }

    // The displacement of the angle and distance (sign -1: the opposite way). Rows are top-down,
    // so 45 degrees goes right and down on the picture.
    std::pair<int64_t, int64_t> Displacement(int sign) const {
        const double dd = RoundHalfAway(double(distance) * scale) * sign;
        const double th = angle * 3.1415926 / 180;
        const double fx = std::trunc(std::cos(th) * dd), fy = std::trunc(std::sin(th) * dd);
        // Past the bitmap's size a displacement moves everything out; keep it in range.
        const double lim = double(std::max(width, height)) + 1;
        return {int64_t(std::clamp(fx, -lim, lim)), int64_t(std::clamp(fy, -lim, lim))};
    }

    // The plane moved by the displacement, 0 where nothing comes in.
    std::vector<uint8_t> ShiftedMask(const std::vector<uint8_t>& m, int sign) const {
        const auto [dx, dy] = Displacement(sign);
        std::vector<uint8_t> moved(m.size(), 0);
        const int64_t x0 = std::max<int64_t>(0, dx), x1 = std::min<int64_t>(width, width + dx);
        if (x1 <= x0) return moved;
        for (int64_t y = 0; y < height; ++y) {
            const int64_t sy = y - dy;
            if (sy < 0 || sy >= height) continue;
            std::memcpy(&moved[size_t(y * width + x0)], &m[size_t(sy * width + x0 - dx)], size_t(x1 - x0));
        }
        return moved;
    }

    // The object's alpha moved both ways: the first mask holds where the forward copy is
    // stronger (the shadow side), the second where the backward copy is.
    bool SplitBevelMasks() {
        if (!PadAlpha(true, false)) return false;
        const std::vector<uint8_t> plus = ShiftedMask(mask, 1), minus = ShiftedMask(mask, -1);
        mask2.assign(mask.size(), 0);
        for (size_t i = 0; i < mask.size(); ++i) {
            if (minus[i] > plus[i]) {
                mask2[i] = uint8_t(minus[i] - plus[i]), mask[i] = 0;
            } else {
                mask[i] = uint8_t(plus[i] - minus[i]);
            }
        }
        return true;
    }

    // Both sides into out: the stronger side wins; where they are of similar strength the
    // seam fades out.
    void CombineBevelSides() {
        for (size_t i = 0; i < out.size(); i += 4) {
            uint8_t* o1 = &out[i];
            const uint8_t* o2 = &out2[i];
            const float a1 = o1[3], a2 = o2[3];
            if (a2 < a1) {
                if (a1 < 2 * a2) {
                    const float t = 1 - (a1 - a2) / a2;
                    o1[3] = uint8_t(std::clamp((1 - t * t * t * t) * a1, 0.0f, 255.0f));
                }
            } else {
                std::memcpy(o1, o2, 4);
                if (a2 < 2 * a1) {
                    const float t = 1 - (a2 - a1) / a1;
                    o1[3] = uint8_t(std::clamp((1 - t * t * t * t) * a2, 0.0f, 255.0f));
                }
            }
        }
    }

    // Where the bevel-like effects go: 1 inner (cut to the object), 3 full, 2 outer.
    void Place(int placement, bool knockout) {
        if (placement == 1) {
            ClipToObject();
            if (!knockout) DrawEffectOver();
        } else if (placement == 3) {
            if (!knockout) DrawEffectOver();
        } else if (knockout) {
            KnockOut();
        } else {
            DrawObjectOver();
        }
    }

    // Moves the effect by the angle and distance: on the picture (rows top-down) 45 degrees goes
    // right and down.
    void OffsetImage() {
        const auto [dx, dy] = Displacement(1);
        if (dx == 0 && dy == 0) return;
        // Row by row: the part that comes from the picture is copied whole, the rest takes the
        // colour with alpha 0.
        const uint8_t empty[4] = {colour.b, colour.g, colour.r, 0};
        std::vector<uint8_t> moved(out.size());
        const int64_t x0 = std::clamp<int64_t>(dx, 0, width), x1 = std::clamp<int64_t>(width + dx, 0, width);
        for (int64_t y = 0; y < height; ++y) {
            uint8_t* row = &moved[size_t(y * width * 4)];
            const int64_t sy = y - dy;
            const bool inside = sy >= 0 && sy < height && x0 < x1;
            const int64_t from = inside ? x0 : width, to = inside ? x1 : width;
            for (int64_t x = 0; x < from; ++x) std::memcpy(row + x * 4, empty, 4);
            if (inside) std::memcpy(row + x0 * 4, &out[size_t((sy * width + x0 - dx) * 4)], size_t(x1 - x0) * 4);
            for (int64_t x = to; x < width; ++x) std::memcpy(row + x * 4, empty, 4);
        }
        out.swap(moved);
    }

    template <typename F>
    void ForObjectArea(F f) {
        for (int32_t y = 0; y < inH; ++y)
            for (int32_t x = 0; x < inW; ++x)
                f(&source[(int64_t{y} * inW + x) * 4], &out[size_t((int64_t{y + OffY()} * width + x + OffX()) * 4)]);
    }

    void DrawObjectOver() {
        ForObjectArea([](const uint8_t* s, uint8_t* e) {
            const float as = s[3] / 255.0f, ae = e[3] / 255.0f;
            const float a = as + (1 - as) * ae;
            if (s[3] + e[3] == 0) return;
            for (int k = 0; k < 3; ++k) e[k] = uint8_t(std::clamp((s[k] * as + e[k] * (1 - as) * ae) / a, 0.0f, 255.0f));
            e[3] = uint8_t(std::clamp(a * 255, 0.0f, 255.0f));
        });
    }
    void DrawEffectOver() {
        ForObjectArea([](const uint8_t* s, uint8_t* e) {
            const float as = s[3] / 255.0f, ae = e[3] / 255.0f;
            const float a = ae + as * (1 - ae);
            if (s[3] + e[3] == 0) return;
            for (int k = 0; k < 3; ++k) e[k] = uint8_t(std::clamp((e[k] * ae + s[k] * (1 - ae) * as) / a, 0.0f, 255.0f));
            e[3] = uint8_t(std::clamp(a * 255, 0.0f, 255.0f));
        });
    }
    void ClipToObject() {
        std::vector<uint8_t> clipped(out.size(), 0);
        for (int32_t y = 0; y < inH; ++y)
            for (int32_t x = 0; x < inW; ++x) {
                const size_t at = size_t((int64_t{y + OffY()} * width + x + OffX()) * 4);
                std::memcpy(&clipped[at], &out[at], 4);
                clipped[at + 3] = uint8_t(out[at + 3] * source[(int64_t{y} * inW + x) * 4 + 3] / 255);
            }
        out.swap(clipped);
    }
    void KnockOut() {
        ForObjectArea([](const uint8_t* s, uint8_t* e) {
            if (s[3] != 0) e[3] = uint8_t(e[3] * (255 - s[3]) / 255);
        });
    }
};

std::vector<uint8_t> Copy(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return {};
    return std::vector<uint8_t>(pixels, pixels + int64_t{width} * height * 4);
}

// Drop shadow (with distance) and glow (without).
// effectOnly: the effect before the picture is put on it or it is cut to the picture.
std::vector<uint8_t> ShadowOrGlow(const uint8_t* pixels, int32_t& width, int32_t& height, uint32_t colour,
                                  int32_t blurX, int32_t blurY, int32_t angleDeg, int32_t distance, int16_t strength,
                                  uint8_t flags, bool isShadow, double scale, bool effectOnly) {
    Pass p;
    p.source = pixels, p.inW = p.width = width, p.inH = p.height = height;
    p.blurX = BlurSize(blurX), p.blurY = BlurSize(blurY), p.passes = flags & 0x1F;
    p.angle = angleDeg, p.distance = isShadow ? WholePart(distance) : 0, p.strength = Percent(strength);
    p.scale = scale;
    p.colour = FromRecord(colour);
    const bool inner = flags & 0x80, knockout = flags & 0x40, hide = isShadow && !(flags & 0x20);
    if (!p.PadAlpha(isShadow, inner)) return effectOnly ? std::vector<uint8_t>() : Copy(pixels, width, height);
    p.BlurMask();
    p.ApplyStrength();
    p.Colorize();
    if (isShadow) p.OffsetImage();
    if (effectOnly) {
        width = p.width, height = p.height;
        return std::move(p.out);
    }
    if (inner) {
        p.ClipToObject();
        if (!hide && !knockout) p.DrawEffectOver();
    } else if (knockout) {
        p.KnockOut();
    } else if (!hide) {
        p.DrawObjectOver();
    }
    width = p.width, height = p.height;
    return std::move(p.out);
}

int32_t BevelAngle(int32_t angle) { return TruncToInt32(double(angle) * (1.0 / 65536) * 180 / 3.1415926); }
int32_t BevelPlacement(uint8_t flags) { return (flags & 0x80) ? 1 : (flags & 0x10) ? 3 : 2; }

void FillBevelPass(Pass& p, const uint8_t* pixels, int32_t width, int32_t height, int32_t blurX, int32_t blurY,
                   int32_t angle, int32_t distance, int16_t strength, uint8_t flags, double scale) {
    p.source = pixels, p.inW = p.width = width, p.inH = p.height = height;
    p.blurX = BlurSize(blurX), p.blurY = BlurSize(blurY), p.passes = flags & 0x0F;
    p.angle = BevelAngle(angle), p.distance = WholePart(distance), p.strength = Percent(strength);
    p.scale = scale;
}

// Bevel (two colours) and gradient bevel (two ramps): the two sides blurred, coloured and joined.
std::vector<uint8_t> Bevel(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilterBevel* bevel,
                           const CSWFFilterGradientGlow* gradient, double scale, bool effectOnly) {
    Pass p;
    const uint8_t flags = bevel ? bevel->flags : gradient->flags;
    if (bevel) {
        FillBevelPass(p, pixels, width, height, bevel->blurX, bevel->blurY, bevel->angle, bevel->distance,
                      bevel->strength, flags, scale);
    } else {
        FillBevelPass(p, pixels, width, height, gradient->blurX, gradient->blurY, gradient->angle, gradient->distance,
                      gradient->strength, flags, scale);
    }
    if (!p.SplitBevelMasks()) return effectOnly ? std::vector<uint8_t>() : Copy(pixels, width, height);
    p.BlurPlane(p.mask);
    p.StrengthOn(p.mask);
    p.BlurPlane(p.mask2);
    p.StrengthOn(p.mask2);
    if (bevel) {
        p.out = Pass::Colorized(p.mask, FromRecord(bevel->shadowColor));
        p.out2 = Pass::Colorized(p.mask2, FromRecord(bevel->highlightColor));
    } else {
        GradientRamp sorted = SortedStops(*gradient);
        const auto [first, second] = SplitRamp(sorted);
        p.out = Pass::ColorizedFromRamp(p.mask, first);
        p.out2 = Pass::ColorizedFromRamp(p.mask2, second);
    }
    p.mask2 = {};
    p.CombineBevelSides();
    p.out2 = {};
    if (!effectOnly) p.Place(BevelPlacement(flags), flags & 0x40);
    width = p.width, height = p.height;
    return std::move(p.out);
}

std::vector<uint8_t> GradientGlow(const uint8_t* pixels, int32_t& width, int32_t& height,
                                  const CSWFFilterGradientGlow& f, double scale, bool effectOnly) {
    Pass p;
    FillBevelPass(p, pixels, width, height, f.blurX, f.blurY, f.angle, f.distance, f.strength, f.flags, scale);
    if (!p.PadAlpha(true, false)) return effectOnly ? std::vector<uint8_t>() : Copy(pixels, width, height);
    p.BlurMask();
    p.ApplyStrength();
    p.out = Pass::ColorizedFromRamp(p.mask, SortedStops(f));
    p.OffsetImage();
    if (!effectOnly) p.Place(BevelPlacement(f.flags), f.flags & 0x40);
    width = p.width, height = p.height;
    return std::move(p.out);
}

// The working rows of the colour blur (BlurPass) and its table of dividers (CountDividers), kept
// from pass to pass and, in a FilterScratch, from filter to filter.
struct BlurScratch {
    std::vector<uint64_t> expanded;
    std::vector<uint16_t> counts, ring, ringCounts;
    std::vector<uint32_t> acc, accCounts;
    std::vector<uint64_t> dividers;
};

// One pass of the colour blur: the sw x sh source, placed with its corner at (ox, oy) in a zero
// w x h picture, blurred row by row into dst, which holds w x h pixels (whatever it held before
// is overwritten, never read).
//
// Row sums: the four channels of a pixel are spread into the 16-bit lanes of one 64-bit word
// (blue lowest), so one addition and one subtraction move a whole window; a lane never passes
// 255 x 255, and as the words' integer values are exact sums of the lanes the wrap-around of a
// subtraction cancels out. A ring of by + 1 rows keeps them (as 16-bit lanes in memory order,
// little-endian), together with a plane of counts of pixels whose alpha is not 0; a ring row is
// always written before it is read. One running sum per column and lane then walks the rows in
// memory order, and each total is divided by one multiplication (BoxDivider).
void BlurPass(const uint8_t* src, int32_t sw, int32_t sh, int32_t ox, int32_t oy, uint8_t* dst, int32_t w, int32_t h,
              int32_t bx, int32_t by, const std::vector<uint64_t>& byCount, BoxDivider byArea, BlurScratch& t) {
    const size_t W = size_t(w);
    t.expanded.resize(size_t(sw));
    t.counts.resize(size_t(sw));
    t.ring.resize(W * 4 * size_t(by + 1));
    t.ringCounts.resize(W * size_t(by + 1));
    t.acc.assign(W * 4, 0);
    t.accCounts.assign(W, 0);
    const int32_t loX = bx / 2;
    const int32_t loY = by - 1 - by / 2;  // top-down: an even window reaches one row further down
    // Output column x adds source column x + c1 and drops x + c2.
    const int64_t c1 = int64_t{-ox} - loX + bx - 1, c2 = int64_t{-ox} - loX - 1;

    auto rowSums = [&](int32_t r) {  // r: a row of the grown picture whose source row exists
        const uint8_t* in = src + size_t(r - oy) * size_t(sw) * 4;
        uint64_t* e = t.expanded.data();
        uint16_t* n = t.counts.data();
        for (int32_t j = 0; j < sw; ++j) {
            uint32_t v;
            std::memcpy(&v, in + size_t(j) * 4, 4);
            const uint64_t x = v;
            e[j] = (x & 0xFF) | (x & 0xFF00) << 8 | (x & 0xFF0000) << 16 | (x & 0xFF000000) << 24;
            n[j] = (v >> 24) != 0;
        }
        uint16_t* out = &t.ring[size_t(r % (by + 1)) * W * 4];
        uint16_t* outN = &t.ringCounts[size_t(r % (by + 1)) * W];
        uint64_t s = 0;
        uint32_t cnt = 0;
        for (int64_t j = std::max<int64_t>(0, c2); j <= std::min<int64_t>(c1 - 1, sw - 1); ++j)
            s += e[j], cnt += n[j];
        // Segments of x where adding and dropping are each always on or off.
        int64_t cuts[6] = {0, std::clamp<int64_t>(-c1, 0, w), std::clamp<int64_t>(sw - c1, 0, w),
                           std::clamp<int64_t>(-c2, 0, w), std::clamp<int64_t>(sw - c2, 0, w), w};
        std::sort(cuts, cuts + 6);
        for (int k = 0; k < 5; ++k) {
            const int64_t x0 = cuts[k], x1 = cuts[k + 1];
            if (x0 >= x1) continue;
            const bool add = x0 + c1 >= 0 && x0 + c1 < sw, drop = x0 + c2 >= 0 && x0 + c2 < sw;
            for (int64_t x = x0; x < x1; ++x) {
                if (add) s += e[x + c1], cnt += n[x + c1];
                if (drop) s -= e[x + c2], cnt -= n[x + c2];
                std::memcpy(out + size_t(x) * 4, &s, 8);
                outN[x] = uint16_t(cnt);
            }
        }
    };
    auto hasSource = [&](int32_t r) { return r >= oy && r < oy + sh && r >= 0 && r < h; };
    auto addRow = [&](int32_t r, bool add) {
        const uint16_t* row = &t.ring[size_t(r % (by + 1)) * W * 4];
        const uint16_t* rowN = &t.ringCounts[size_t(r % (by + 1)) * W];
        uint32_t* acc = t.acc.data();
        uint32_t* accN = t.accCounts.data();
        if (add) {
            for (size_t i = 0; i < W * 4; ++i) acc[i] += row[i];
            for (size_t i = 0; i < W; ++i) accN[i] += rowN[i];
        } else {
            for (size_t i = 0; i < W * 4; ++i) acc[i] -= row[i];
            for (size_t i = 0; i < W; ++i) accN[i] -= rowN[i];
        }
    };
    for (int32_t r = -loY; r <= by - loY - 2; ++r)
        if (hasSource(r)) {
            rowSums(r);
            addRow(r, true);
        }
    const uint64_t area = byArea.m;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t a = y - loY + by - 1, d = y - loY - 1;
        if (hasSource(a)) {
            rowSums(a);
            addRow(a, true);
        }
        if (hasSource(d)) addRow(d, false);
        uint8_t* out = dst + size_t(y) * W * 4;
        const uint32_t* acc = t.acc.data();
        const uint32_t* accN = t.accCounts.data();
        for (size_t x = 0; x < W; ++x) {
            const uint32_t* q = acc + x * 4;
            const uint64_t m = byCount[accN[x]];  // entry 0 repeats entry 1
            const uint32_t px = uint32_t(std::min<uint64_t>(255, (q[0] * m) >> 40)) |
                                uint32_t(std::min<uint64_t>(255, (q[1] * m) >> 40)) << 8 |
                                uint32_t(std::min<uint64_t>(255, (q[2] * m) >> 40)) << 16 |
                                uint32_t(std::min<uint64_t>(255, (q[3] * area) >> 40)) << 24;
            std::memcpy(out + x * 4, &px, 4);  // blue, green, red, alpha (little-endian)
        }
    }
}

// The buffer made to hold n bytes, its old contents left as they are (to be overwritten): only
// bytes it never held before are zeroed. Memory grows with room to spare (half again), so a
// picture that grows a little with every filter of a list does not take new memory for each.
void HoldBytes(std::vector<uint8_t>& v, size_t n) {
    if (v.capacity() < n) {
        std::vector<uint8_t>().swap(v);  // nothing to keep: no copy into the new memory
        v.reserve(std::max(n, std::min<size_t>(n + n / 2, size_t(kMaxFilterPixels) * 4)));
    }
    v.resize(n);
}

// The dividers of window counts 0 … maxCount (entry 0 repeats entry 1: a window of transparent
// pixels divides its colour by 1). An entry depends on its count alone, so the table only grows.
const std::vector<uint64_t>& CountDividers(std::vector<uint64_t>& table, int64_t maxCount) {
    if (int64_t(table.size()) <= maxCount) {
        const int64_t from = std::max<int64_t>(1, int64_t(table.size()));
        table.resize(size_t(maxCount) + 1);
        for (int64_t c = from; c <= maxCount; ++c) table[size_t(c)] = BoxDivider::For(uint32_t(c)).m;
        table[0] = table[1];
    }
    return table;
}

// The blur's passes over the width x height picture at pixels, each making its picture in one of
// the two buffers in turn (the first pass in `first`); pixels may be the storage of `second`,
// which the first pass only reads. Returns the buffer holding the result; width and height
// become its size. Null when the blur leaves the picture as it is (no passes, past the cap, or a
// window of one pixel, which pads by nothing).
std::vector<uint8_t>* BlurInto(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilterBlur& f,
                               std::vector<uint8_t>& first, std::vector<uint8_t>& second, BlurScratch& t) {
    const int32_t bx = BlurSize(f.blurX), by = BlurSize(f.blurY), passes = f.flags >> 3;
    const int64_t nw = width + int64_t(bx / 2) * 2 * passes, nh = height + int64_t(by / 2) * 2 * passes;
    if (passes == 0 || !FitsFilterCap(nw, nh)) return nullptr;
    const int32_t ex = std::max(bx, 1), ey = std::max(by, 1);
    if (ex == 1 && ey == 1) return nullptr;
    // A window never counts more pixels than the final picture holds: the divider table stops there.
    const std::vector<uint64_t>& byCount =
        CountDividers(t.dividers, std::min<int64_t>(ex, nw) * std::min<int64_t>(ey, nh));
    const BoxDivider byArea = BoxDivider::For(uint32_t(ex) * uint32_t(ey));
    std::vector<uint8_t>* bufs[2] = {&first, &second};
    int32_t w = width, h = height;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const uint8_t* src = pass == 0 ? pixels : bufs[(pass - 1) & 1]->data();
        std::vector<uint8_t>& next = *bufs[pass & 1];
        const int32_t gw = w + (bx / 2) * 2, gh = h + (by / 2) * 2;
        HoldBytes(next, size_t(int64_t{gw} * gh * 4));
        BlurPass(src, w, h, (gw - w) / 2, (gh - h) / 2, next.data(), gw, gh, ex, ey, byCount, byArea, t);
        w = gw, h = gh;
    }
    width = w, height = h;
    return bufs[(passes - 1) & 1];
}

std::vector<uint8_t> Blur(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilterBlur& f) {
    BlurScratch scratch;
    std::vector<uint8_t> bufs[2];
    std::vector<uint8_t>* out = BlurInto(pixels, width, height, f, bufs[0], bufs[1], scratch);
    return out ? std::move(*out) : Copy(pixels, width, height);
}

void ColourMatrixOn(uint8_t* px, size_t bytes, const float m[20]) {
    auto channel = [](double v) { return uint8_t(std::clamp(TruncToInt32(v), 0, 255)); };
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const double b = px[i], g = px[i + 1], r = px[i + 2], a = px[i + 3];
        const double in[5] = {r, g, b, a, 1};
        double res[4];
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int j = 0; j < 5; ++j) s += double(m[row * 5 + j]) * in[j];
            res[row] = s;
        }
        px[i + 2] = channel(res[0]), px[i + 1] = channel(res[1]), px[i] = channel(res[2]), px[i + 3] = channel(res[3]);
    }
}

std::vector<uint8_t> ColourMatrixFilter(const uint8_t* pixels, int32_t width, int32_t height, const float m[20]) {
    std::vector<uint8_t> out = Copy(pixels, width, height);
    ColourMatrixOn(out.data(), out.size(), m);
    return out;
}

}  // namespace

void SortGradientStops(std::vector<uint32_t>& colors, std::vector<uint8_t>& ratios) {
    const size_t n = std::min(colors.size(), ratios.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (ratios[j] < ratios[i]) {
                std::swap(ratios[i], ratios[j]);
                std::swap(colors[i], colors[j]);
            }
}

void SortGradientStops(CSWFFilterGradientGlow& filter) { SortGradientStops(filter.colors, filter.ratios); }

GradientRamp SortedStops(const CSWFFilterGradientGlow& filter) {
    std::vector<uint32_t> colors = filter.colors;
    std::vector<uint8_t> ratios = filter.ratios;
    SortGradientStops(colors, ratios);
    const size_t n = std::min(colors.size(), ratios.size());
    GradientRamp ramp;
    ramp.colors.assign(colors.begin(), colors.begin() + std::ptrdiff_t(n));
    ramp.ratios.assign(ratios.begin(), ratios.begin() + std::ptrdiff_t(n));
    return ramp;
}

std::pair<GradientRamp, GradientRamp> SplitRamp(const GradientRamp& sorted) {
    const int32_t count = int32_t(std::min(sorted.colors.size(), sorted.ratios.size()));
    int32_t k = -1;
    for (int32_t i = 0; i < count; ++i)
        if (sorted.ratios[size_t(i)] <= 128) k = i;
    GradientRamp first, second;
    auto add = [](GradientRamp& r, uint32_t colour, int32_t ratio) {
        r.colors.push_back(colour);
        r.ratios.push_back(std::clamp(ratio, 0, 255));
    };
    const bool middle = k >= 0 && sorted.ratios[size_t(k)] == 128;
    if (!middle) {
        add(first, 0, 0);
        add(second, 0, 0);
    }
    for (int32_t i = k; i >= 0; --i) add(first, sorted.colors[size_t(i)], (128 - sorted.ratios[size_t(i)]) * 2);
    for (int32_t i = middle ? k : k + 1; i < count; ++i)
        add(second, sorted.colors[size_t(i)], sorted.ratios[size_t(i)] * 2 - 256);
    return {std::move(first), std::move(second)};
}

namespace {

// The shadows, glows and bevels, whole or (effectOnly) their effect alone; null when the record
// is none of them.
std::optional<std::vector<uint8_t>> SmoothEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                                 const CSWFFilter& filter, double scale, bool effectOnly) {
    switch (filter.type) {
        case 0:
            if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter)) {
                const int32_t deg = TruncToInt32(double(f->angle) * (1.0 / 65536) * 180 / 3.1415927410125732);
                return ShadowOrGlow(pixels, width, height, f->color, f->blurX, f->blurY, deg, f->distance, f->strength,
                                    f->flags, true, scale, effectOnly);
            }
            break;
        case 2:
            if (const auto* f = dynamic_cast<const CSWFFilterGlow*>(&filter))
                return ShadowOrGlow(pixels, width, height, f->color, f->blurX, f->blurY, 0, 0, f->strength, f->flags,
                                    false, scale, effectOnly);
            break;
        case 3:
            if (const auto* f = dynamic_cast<const CSWFFilterBevel*>(&filter))
                return Bevel(pixels, width, height, f, nullptr, scale, effectOnly);
            break;
        case 4:
            if (const auto* f = dynamic_cast<const CSWFFilterGradientGlow*>(&filter))
                return GradientGlow(pixels, width, height, *f, scale, effectOnly);
            break;
        case 7:
            if (const auto* f = dynamic_cast<const CSWFFilterGradientGlow*>(&filter))
                return Bevel(pixels, width, height, nullptr, f, scale, effectOnly);
            break;
        default:
            break;
    }
    return std::nullopt;
}

// The role of a shadow, glow or bevel from its flags: knockout 0x40, inner 0x80; a bevel-like
// filter on top (0x10) covers the whole picture; a drop shadow without 0x20 hides its object.
FilterRole EffectRole(uint8_t flags, bool bevelLike, bool hidesObject) {
    if ((flags & 0x40) || hidesObject) return FilterRole::kReplace;
    if (!bevelLike) return (flags & 0x80) ? FilterRole::kInside : FilterRole::kUnder;
    switch (BevelPlacement(flags)) {
        case 1:
            return FilterRole::kInside;
        case 3:
            return FilterRole::kAbove;
        default:
            return FilterRole::kUnder;
    }
}

}  // namespace

std::unique_ptr<CSWFFilter> FilterAtScale(const CSWFFilter& f, double scale) {
    std::unique_ptr<CSWFFilter> out = f.Clone();
    if (!(scale > 0) || scale == 1 || !std::isfinite(scale)) return out;
    auto blur = [scale](int32_t& fixed) {
        const double v = std::round(double(fixed >> 16) * scale);
        fixed = int32_t(std::clamp(v, 0.0, 255.0)) << 16;
    };
    if (auto* s = dynamic_cast<CSWFFilterShadow*>(out.get())) {
        blur(s->blurX), blur(s->blurY);
    } else if (auto* b = dynamic_cast<CSWFFilterBlur*>(out.get())) {
        blur(b->blurX), blur(b->blurY);
    } else if (auto* g = dynamic_cast<CSWFFilterGlow*>(out.get())) {
        blur(g->blurX), blur(g->blurY);
    } else if (auto* v = dynamic_cast<CSWFFilterBevel*>(out.get())) {
        blur(v->blurX), blur(v->blurY);
    } else if (auto* gg = dynamic_cast<CSWFFilterGradientGlow*>(out.get())) {
        blur(gg->blurX), blur(gg->blurY);  // the gradient bevel too
    }
    return out;
}

std::vector<std::unique_ptr<CSWFFilter>> FiltersAtScale(const std::vector<std::unique_ptr<CSWFFilter>>& filters,
                                                        double scale) {
    std::vector<std::unique_ptr<CSWFFilter>> out;
    out.reserve(filters.size());
    for (const auto& f : filters)
        if (f) out.push_back(FilterAtScale(*f, scale));
    return out;
}

FilterRole RoleOf(const CSWFFilter& filter) {
    switch (filter.type) {
        case 0:
            if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter))
                return EffectRole(f->flags, false, !(f->flags & 0x20));
            break;
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) {
                // A blur of no passes or of a one-pixel window leaves the picture as it is.
                const bool blurs = std::max(BlurSize(f->blurX), 1) != 1 || std::max(BlurSize(f->blurY), 1) != 1;
                return (f->flags >> 3) != 0 && blurs ? FilterRole::kReplace : FilterRole::kNone;
            }
            break;
        case 2:
            if (const auto* f = dynamic_cast<const CSWFFilterGlow*>(&filter)) return EffectRole(f->flags, false, false);
            break;
        case 3:
            if (const auto* f = dynamic_cast<const CSWFFilterBevel*>(&filter)) return EffectRole(f->flags, true, false);
            break;
        case 4:
        case 7:
            if (const auto* f = dynamic_cast<const CSWFFilterGradientGlow*>(&filter))
                return EffectRole(f->flags, true, false);
            break;
        case 6:
            if (dynamic_cast<const CSWFFilterAdjustColor*>(&filter)) return FilterRole::kPixelwise;
            break;
        case 8:
            if (dynamic_cast<const CSWFFilterReflection*>(&filter)) return FilterRole::kPixelwise;
            break;
        default:
            break;
    }
    return FilterRole::kNone;
}

std::vector<uint8_t> ApplyFilterEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                       const CSWFFilter& filter, double scale) {
    const FilterRole role = RoleOf(filter);
    if (role != FilterRole::kUnder && role != FilterRole::kInside && role != FilterRole::kAbove) return {};
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsFilterCap(width, height)) return {};
    if (!std::isfinite(scale)) scale = 1;
    std::optional<std::vector<uint8_t>> effect = SmoothEffect(pixels, width, height, filter, scale, true);
    return effect ? std::move(*effect) : std::vector<uint8_t>();
}

std::vector<uint8_t> ApplySWFFilter(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                                    double scale) {
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsFilterCap(width, height)) return Copy(pixels, width, height);
    if (!std::isfinite(scale)) scale = 1;
    if (std::optional<std::vector<uint8_t>> whole = SmoothEffect(pixels, width, height, filter, scale, false))
        return std::move(*whole);
    switch (filter.type) {
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) return Blur(pixels, width, height, *f);
            break;
        case 6:
            if (const auto* f = dynamic_cast<const CSWFFilterAdjustColor*>(&filter))
                return ColourMatrixFilter(pixels, width, height, f->matrix);
            break;
        default:
            break;
    }
    return Copy(pixels, width, height);
}

struct FilterScratch::Parts {
    std::vector<uint8_t> spare;
    BlurScratch blur;
};

FilterScratch::FilterScratch() : parts_(std::make_unique<Parts>()) {}
FilterScratch::~FilterScratch() = default;

void ApplyFilterInPlace(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                        int32_t objectWidth, int32_t objectHeight, double scale, FilterScratch& scratch) {
    if (width <= 0 || height <= 0 || !FitsFilterCap(width, height) ||
        pixels.size() != size_t(width) * size_t(height) * 4)
        return;
    FilterScratch::Parts& s = scratch.parts();
    std::vector<uint8_t> out;
    switch (filter.type) {
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) {
                // The first pass reads the picture into the spare buffer, the second back into the
                // picture's own, and so on.
                if (BlurInto(pixels.data(), width, height, *f, s.spare, pixels, s.blur) == &s.spare) pixels.swap(s.spare);
                return;
            }
            break;
        case 6:
            if (const auto* f = dynamic_cast<const CSWFFilterAdjustColor*>(&filter)) {
                ColourMatrixOn(pixels.data(), pixels.size(), f->matrix);
                return;
            }
            break;
        case 8:
            if (const auto* f = dynamic_cast<const CSWFFilterReflection*>(&filter)) {
                out = ApplyReflectionEffect(pixels.data(), width, height, *f, objectWidth, objectHeight, scale);
                break;
            }
            return;
        case 0:
        case 2:
        case 3:
        case 4:
        case 7:
            out = ApplySWFFilter(pixels.data(), width, height, filter, scale);
            break;
        default:
            return;  // the convolution filter and unknown types: unchanged
    }
    if (out.empty() && !pixels.empty()) return;
    // The larger buffer stays for the next filter.
    if (pixels.capacity() > s.spare.capacity()) s.spare.swap(pixels);
    pixels = std::move(out);
}

std::vector<uint8_t> ApplyReflectionEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                           const CSWFFilterReflection& filter, int32_t objectWidth,
                                           int32_t objectHeight, double scale) {
    (void)objectWidth;
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsFilterCap(width, height)) return Copy(pixels, width, height);
    if (!std::isfinite(scale)) scale = 1;
    const int32_t heightPercent = std::clamp(filter.height, 0, 100);
    const int32_t opacityPercent = std::clamp(filter.opacity, 0, 100);
    const double gd = RoundHalfAway(double(std::clamp(filter.distance, 0, 100)) * std::fabs(scale));
    if (!(gd < 1e9)) return Copy(pixels, width, height);
    const int64_t g = int64_t(gd), h = height, w = width;
    const int64_t h0 = std::clamp<int64_t>(objectHeight, 0, h);
    const int64_t pad = (h - h0) / 2;
    const int64_t H = h + 2 * (h0 + g);
    if (!FitsFilterCap(w, H)) return Copy(pixels, width, height);
    const size_t rowBytes = size_t(w) * 4;
    std::vector<uint8_t> out(size_t(w * H) * 4, 0);
    // Rows top-down: the picture in rows h0 + g … h0 + g + h - 1.
    std::memcpy(&out[size_t(h0 + g) * rowBytes], pixels, size_t(h) * rowBytes);
    // The mirror: counted from the bottom, mirror row k holds the picture's row k from the top,
    // upside down; the lowest s rows of the picture's margin are left out.
    const int64_t s = std::max<int64_t>(0, pad - g / 2);
    const int64_t n = h - s;
    const int64_t c = int64_t(std::trunc((1 - float(heightPercent) / 100) * float(n)));
    const float f = heightPercent > 0 && n > 0 ? float(opacityPercent) / (float(n) * float(heightPercent)) : 0.0f;
    for (int64_t k = 0; k < n; ++k) {
        uint8_t* dst = &out[size_t(H - 1 - k) * rowBytes];
        std::memcpy(dst, &pixels[size_t(k) * rowBytes], rowBytes);
        for (int64_t x = 0; x < w; ++x) {
            uint8_t& a = dst[x * 4 + 3];
            a = k < c ? 0 : uint8_t(std::clamp(std::trunc(float(a) * f * float(k - c)), 0.0f, 255.0f));
        }
    }
    height = int32_t(H);
    return out;
}
