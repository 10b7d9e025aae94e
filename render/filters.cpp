// The pixel work of the bitmap filters. Every step works on whole planes; the box blurs are
// running sums whose cost does not depend on the blur size.

#include "render/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool FitsCap(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxDeviceSide && h <= kMaxDeviceSide && w * h <= kMaxFilterPixels;
}

// Box sums over a window of size n around each index: an odd size is centred, an even one reaches
// one further left (columns) or down (rows, top-down: towards higher indexes).
// lo = how far the window reaches towards lower indexes.
void BoxLine(const uint32_t* in, uint32_t* out, int32_t count, int32_t stride, int32_t n, int32_t lo) {
    // out[i] = sum of in[j] for j in [i - lo, i - lo + n - 1].
    uint64_t sum = 0;
    for (int32_t j = -lo; j < -lo + n - 1; ++j)
        if (j >= 0 && j < count) sum += in[int64_t{j} * stride];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t add = i - lo + n - 1, drop = i - lo - 1;
        if (add >= 0 && add < count) sum += in[int64_t{add} * stride];
        if (drop >= 0 && drop < count) sum -= in[int64_t{drop} * stride];
        out[int64_t{i} * stride] = static_cast<uint32_t>(sum);
    }
}

// Window sums of a plane over bx columns and by rows. The row pass keeps one running sum per
// column and walks the rows in memory order.
void BoxSums(std::vector<uint32_t>& plane, int32_t w, int32_t h, int32_t bx, int32_t by) {
    std::vector<uint32_t> tmp(plane.size());
    for (int32_t y = 0; y < h; ++y) BoxLine(&plane[size_t(y) * size_t(w)], &tmp[size_t(y) * size_t(w)], w, 1, bx, bx / 2);
    // Rows: top-down, an even window reaches one further down (higher rows).
    const int32_t lo = by - 1 - by / 2;
    std::vector<uint32_t> acc(size_t(w), 0);
    auto addRow = [&](int32_t r, bool add) {
        if (r < 0 || r >= h) return;
        const uint32_t* row = &tmp[size_t(r) * size_t(w)];
        if (add) {
            for (int32_t x = 0; x < w; ++x) acc[size_t(x)] += row[x];
        } else {
            for (int32_t x = 0; x < w; ++x) acc[size_t(x)] -= row[x];
        }
    };
    for (int32_t r = -lo; r < -lo + by - 1; ++r) addRow(r, true);
    for (int32_t y = 0; y < h; ++y) {
        addRow(y - lo + by - 1, true);
        addRow(y - lo - 1, false);
        std::memcpy(&plane[size_t(y) * size_t(w)], acc.data(), size_t(w) * 4);
    }
}

struct Pass {
    const uint8_t* source = nullptr;
    int32_t width = 0, height = 0, inW = 0, inH = 0;
    int32_t blurX = 0, blurY = 0, passes = 0, angle = 0, distance = 0, strength = 100;
    double scale = 1;
    std::vector<uint8_t> mask;
    std::vector<uint8_t> out;
    Rgba colour;

    int32_t OffX() const { return (width - inW) / 2; }
    int32_t OffY() const { return (height - inH) / 2; }

    // False when the grown size passes the cap.
    bool PadAlpha(bool withDistance, bool inverted) {
        const double dd = withDistance ? std::fabs(RoundHalfAway(double(distance) * scale)) : 0.0;
        const double grow = (double(blurX / 2) * passes + dd) * 2, growY = (double(blurY / 2) * passes + dd) * 2;
        if (!(grow < 1e9 && growY < 1e9)) return false;
        const int64_t nw = inW + int64_t(grow), nh = inH + int64_t(growY);
        if (!FitsCap(nw, nh)) return false;
        width = int32_t(nw), height = int32_t(nh);
        mask.assign(size_t(nw * nh), inverted ? 255 : 0);
        for (int32_t y = 0; y < inH; ++y)
            for (int32_t x = 0; x < inW; ++x) {
                const uint8_t a = source[(int64_t{y} * inW + x) * 4 + 3];
                mask[size_t(int64_t{y + OffY()} * width + x + OffX())] = inverted ? uint8_t(255 - a) : a;
            }
        return true;
    }

    void BlurMask() {
        const int32_t bx = std::max(blurX, 1), by = std::max(blurY, 1);
        if (bx == 1 && by == 1) return;
        std::vector<uint32_t> plane(mask.size());
        const uint32_t div = uint32_t(bx) * uint32_t(by);
        for (int32_t p = 0; p < passes; ++p) {
            for (size_t i = 0; i < mask.size(); ++i) plane[i] = mask[i];
            BoxSums(plane, width, height, bx, by);
            for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(std::min<uint32_t>(255, plane[i] / div));
        }
    }

    void ApplyStrength() {
        if (strength == 100) return;
        const float k = float(strength) / 100;
        for (uint8_t& m : mask) m = uint8_t(std::clamp(std::trunc(float(m) * k), 0.0f, 255.0f));
    }

    void Colorize() {
        out.assign(mask.size() * 4, 0);
        for (size_t i = 0; i < mask.size(); ++i) {
            uint8_t* p = &out[i * 4];
            p[0] = colour.b, p[1] = colour.g, p[2] = colour.r;
            p[3] = uint8_t(float(colour.a) * (float(mask[i]) / 255));
        }
    }

    // Moves the effect by the angle and distance: on the picture (rows top-down) 45 degrees goes
    // right and down.
    void OffsetImage() {
        const double dd = RoundHalfAway(double(distance) * scale);
        const double th = angle * 3.1415926 / 180;
        const int64_t dx = int64_t(std::trunc(std::cos(th) * dd)), dy = int64_t(std::trunc(std::sin(th) * dd));
        if (dx == 0 && dy == 0) return;
        std::vector<uint8_t> moved(out.size());
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                uint8_t* d = &moved[size_t((y * width + x) * 4)];
                const int64_t sx = x - dx, sy = y - dy;
                if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                    std::memcpy(d, &out[size_t((sy * width + sx) * 4)], 4);
                } else {
                    d[0] = colour.b, d[1] = colour.g, d[2] = colour.r, d[3] = 0;
                }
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
std::vector<uint8_t> ShadowOrGlow(const uint8_t* pixels, int32_t& width, int32_t& height, uint32_t colour,
                                  int32_t blurX, int32_t blurY, int32_t angleDeg, int32_t distance, int16_t strength,
                                  uint8_t flags, bool isShadow, double scale) {
    Pass p;
    p.source = pixels, p.inW = p.width = width, p.inH = p.height = height;
    p.blurX = BlurSize(blurX), p.blurY = BlurSize(blurY), p.passes = flags & 0x1F;
    p.angle = angleDeg, p.distance = isShadow ? WholePart(distance) : 0, p.strength = Percent(strength);
    p.scale = scale;
    p.colour = FromRecord(colour);
    const bool inner = flags & 0x80, knockout = flags & 0x40, hide = isShadow && !(flags & 0x20);
    if (!p.PadAlpha(isShadow, inner)) return Copy(pixels, width, height);
    p.BlurMask();
    p.ApplyStrength();
    p.Colorize();
    if (isShadow) p.OffsetImage();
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

std::vector<uint8_t> Blur(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilterBlur& f) {
    const int32_t bx = BlurSize(f.blurX), by = BlurSize(f.blurY), passes = f.flags >> 3;
    std::vector<uint8_t> cur = Copy(pixels, width, height);
    const int64_t nw = width + int64_t(bx / 2) * 2 * passes, nh = height + int64_t(by / 2) * 2 * passes;
    if (passes == 0 || !FitsCap(nw, nh)) return cur;
    int32_t w = width, h = height;
    const int32_t ex = std::max(bx, 1), ey = std::max(by, 1);
    std::vector<uint32_t> planes[5];
    for (int32_t pass = 0; pass < passes; ++pass) {
        const int32_t gw = w + (bx / 2) * 2, gh = h + (by / 2) * 2;
        std::vector<uint8_t> grown(size_t(int64_t{gw} * gh * 4), 0);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&grown[size_t((int64_t{y + (gh - h) / 2} * gw + (gw - w) / 2) * 4)], &cur[size_t(int64_t{y} * w * 4)],
                        size_t(w) * 4);
        w = gw, h = gh;
        cur.swap(grown);
        if (ex == 1 && ey == 1) continue;
        const size_t n = size_t(int64_t{w} * h);
        for (int k = 0; k < 5; ++k) planes[k].resize(n);
        for (size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) planes[k][i] = cur[i * 4 + size_t(k)];
            planes[4][i] = cur[i * 4 + 3] != 0;
        }
        for (auto& plane : planes) BoxSums(plane, w, h, ex, ey);
        const uint32_t area = uint32_t(ex) * uint32_t(ey);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t count = std::max<uint32_t>(planes[4][i], 1);
            for (int k = 0; k < 3; ++k) cur[i * 4 + size_t(k)] = uint8_t(std::min<uint32_t>(255, planes[k][i] / count));
            cur[i * 4 + 3] = uint8_t(std::min<uint32_t>(255, planes[3][i] / area));
        }
    }
    width = w, height = h;
    return cur;
}

std::vector<uint8_t> ColourMatrixFilter(const uint8_t* pixels, int32_t width, int32_t height, const float m[20]) {
    std::vector<uint8_t> out = Copy(pixels, width, height);
    auto channel = [](double v) { return uint8_t(std::clamp(TruncToInt32(v), 0, 255)); };
    for (size_t i = 0; i < out.size(); i += 4) {
        const double b = out[i], g = out[i + 1], r = out[i + 2], a = out[i + 3];
        const double in[5] = {r, g, b, a, 1};
        double res[4];
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int j = 0; j < 5; ++j) s += double(m[row * 5 + j]) * in[j];
            res[row] = s;
        }
        out[i + 2] = channel(res[0]), out[i + 1] = channel(res[1]), out[i] = channel(res[2]), out[i + 3] = channel(res[3]);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> ApplySWFFilter(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                                    double scale) {
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsCap(width, height)) return Copy(pixels, width, height);
    if (!std::isfinite(scale)) scale = 1;
    switch (filter.type) {
        case 0:
            if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter)) {
                const int32_t deg = TruncToInt32(double(f->angle) * (1.0 / 65536) * 180 / 3.1415927410125732);
                return ShadowOrGlow(pixels, width, height, f->color, f->blurX, f->blurY, deg, f->distance, f->strength,
                                    f->flags, true, scale);
            }
            break;
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) return Blur(pixels, width, height, *f);
            break;
        case 2:
            if (const auto* f = dynamic_cast<const CSWFFilterGlow*>(&filter))
                return ShadowOrGlow(pixels, width, height, f->color, f->blurX, f->blurY, 0, 0, f->strength, f->flags,
                                    false, scale);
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

std::vector<uint8_t> ApplyReflectionEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                           const CSWFFilterReflection& filter, int32_t objectWidth,
                                           int32_t objectHeight, double scale) {
    (void)objectWidth;
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsCap(width, height)) return Copy(pixels, width, height);
    if (!std::isfinite(scale)) scale = 1;
    const int32_t heightPercent = std::clamp(filter.height, 0, 100);
    const int32_t opacityPercent = std::clamp(filter.opacity, 0, 100);
    const double gd = RoundHalfAway(double(std::clamp(filter.distance, 0, 100)) * std::fabs(scale));
    if (!(gd < 1e9)) return Copy(pixels, width, height);
    const int64_t g = int64_t(gd), h = height, w = width;
    const int64_t h0 = std::clamp<int64_t>(objectHeight, 0, h);
    const int64_t pad = (h - h0) / 2;
    const int64_t H = h + 2 * (h0 + g);
    if (!FitsCap(w, H)) return Copy(pixels, width, height);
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
