// The shadows, glows and bevels, which the filters make a row at a time (the plane's row blurred by
// all passes at once, coloured, moved and put together with the object's row), against the same
// effects made a whole plane at a time as written down: the object's alpha padded into a plane
// (or a bevel's two sides), every pass summing every window, the strength and colour applied to
// the plane, the plane moved, then the object put with it pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/valuetypes.h"
#include "render/filters.h"
#include "swf/swffilter.h"

namespace {

// One byte a pixel, rows in order from the top. Reads outside give 0, so blur windows and moved
// pixels can run past the edges without a test of their own.
struct Plane {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> v;
    uint8_t At(int64_t x, int64_t y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[size_t(y * w + x)]; }
};

// Every pass: each value becomes its window's sum over the window's area (parts outside count 0).
void BlurWhole(Plane& m, int32_t blurX, int32_t blurY, int32_t passes) {
    // A blur of 0 counts as a window of 1, and a 1 x 1 window changes nothing however many passes
    // there are.
    const int32_t bx = std::max(blurX, 1), by = std::max(blurY, 1);
    if (bx == 1 && by == 1) return;
    for (int32_t p = 0; p < passes; ++p) {
        // The sums read m while next is written, so a pass sees only the values of the pass before
        // it.
        Plane next = m;
        for (int32_t y = 0; y < m.h; ++y)
            for (int32_t x = 0; x < m.w; ++x) {
                uint32_t sum = 0;
                // An even window cannot be centred: it leans down in y and left in x. A size of 4
                // covers y - 1 to y + 2, but x - 2 to x + 1; a size of 5 covers two either side in
                // both.
                for (int32_t yy = y - (by - 1 - by / 2); yy < y - (by - 1 - by / 2) + by; ++yy)
                    for (int32_t xx = x - bx / 2; xx < x - bx / 2 + bx; ++xx) sum += m.At(xx, yy);
                // The divisor is the full area at the edges too, so the plane darkens there. The
                // sum fits 32 bits: with sizes clamped to 255 it is at most 255 * 255 * 255.
                next.v[size_t(y * m.w + x)] = uint8_t(sum / uint32_t(bx * by));
            }
        m = std::move(next);
    }
}

// Halves go away from zero on both sides: 4.5 gives 5 and -4.5 gives -5.
double HalfAway(double v) { return v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

struct Px {
    uint8_t c[4] = {};  // blue, green, red, alpha
};
Px FromWord(uint32_t v) {
    Px p;
    std::memcpy(p.c, &v, 4);
    return p;
}
// A record's colour (red in the low byte) at a plane value.
Px Coloured(uint32_t record, uint8_t v) {
    // The colour is not premultiplied: only alpha follows the plane value, and the colour bytes
    // stay even at value 0. A record alpha of 128 at value 128 gives 64.
    Px p;
    p.c[0] = uint8_t(record >> 16), p.c[1] = uint8_t(record >> 8), p.c[2] = uint8_t(record);
    p.c[3] = uint8_t(float(record >> 24) * (float(v) / 255));
    return p;
}

// Strength is 8.8 fixed point, cut to whole percent first: 0x180 is 150 %, so 200 becomes 300 and
// is clamped to 255, while 0x81 gives 50 %.
uint8_t Strong(uint8_t v, int16_t strength) {
    const int32_t percent = (int32_t{strength} * 100) >> 8;
    if (percent == 100) return v;
    return uint8_t(std::clamp(std::trunc(float(v) * (float(percent) / 100)), 0.0f, 255.0f));
}

uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Source-over with the object s on top, written into e. The colours are not premultiplied, so each
// is weighted by its alpha and divided by the joint alpha; two transparent pixels return before
// that division and leave e's colour bytes as they were.
void ObjectOver(const uint8_t* s, uint8_t* e) {
    const float as = s[3] / 255.0f, ae = e[3] / 255.0f, a = as + (1 - as) * ae;
    if (s[3] + e[3] == 0) return;
    for (int k = 0; k < 3; ++k) e[k] = Byte((s[k] * as + e[k] * (1 - as) * ae) / a);
    e[3] = Byte(a * 255);
}
// The same sum with the roles exchanged: e stays on top and the object shows only through what e
// leaves open.
void EffectOver(const uint8_t* s, uint8_t* e) {
    const float as = s[3] / 255.0f, ae = e[3] / 255.0f, a = ae + as * (1 - ae);
    if (s[3] + e[3] == 0) return;
    for (int k = 0; k < 3; ++k) e[k] = Byte((e[k] * ae + s[k] * (1 - ae) * as) / a);
    e[3] = Byte(a * 255);
}

// kNone leaves the effect alone, kKnockOut fades it by the object's alpha, and kClip keeps it only
// within the object. kClipOver clips likewise, then lets the object show beneath; kEffectOver does
// that without clipping.
enum class Put { kNone, kObjectOver, kKnockOut, kClip, kClipOver, kEffectOver };

// The picture of an effect: blurred plane(s) coloured (the bevel's two sides joined), moved by
// (mx, my) with `fill` coming in, then the object put with it.
struct Made {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px;
};

// Reads the filter into common fields, sizes the plane, fills it from the object's alpha, blurs,
// colours and moves it, then puts the object with it. A bevel's offset goes into its two planes
// before the blur, a shadow's is applied after it. With effectOnly the last step changes nothing.
Made Reference(const std::vector<uint8_t>& src, int32_t w, int32_t h, const CSWFFilter& filter, double scale,
               bool effectOnly) {
    int32_t blurX = 0, blurY = 0, passes = 0, distance = 0, degrees = 0;
    int16_t strength = 256;
    uint8_t flags = 0;
    bool shadowLike = false, sides = false, moves = false;
    uint32_t colour = 0, colour2 = 0;
    std::array<uint32_t, 256> ramp{}, ramp2{};
    bool ramps = false;
    // The drop shadow turns its angle into degrees with another pi than the other filters. The
    // degrees are then truncated, so near a whole degree the two constants can give different
    // directions.
    const double kShadowPi = 3.1415927410125732, kPi = 3.1415926;
    if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter)) {
        blurX = f->blurX, blurY = f->blurY, passes = f->flags & 0x1F, flags = f->flags, strength = f->strength;
        distance = f->distance >> 16, colour = f->color, shadowLike = moves = true;
        degrees = TruncToInt32(double(f->angle) / 65536 * 180 / kShadowPi);
    } else if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(&filter)) {
        blurX = g->blurX, blurY = g->blurY, passes = g->flags & 0x1F, flags = g->flags, strength = g->strength;
        colour = g->color, shadowLike = true;
    } else if (const auto* b = dynamic_cast<const CSWFFilterBevel*>(&filter)) {
        // Only four bits count passes here, against five for the shadow and glow, because bit 0x10
        // is read below as a placement.
        blurX = b->blurX, blurY = b->blurY, passes = b->flags & 0x0F, flags = b->flags, strength = b->strength;
        distance = b->distance >> 16, colour = b->shadowColor, colour2 = b->highlightColor, sides = true;
        degrees = TruncToInt32(double(b->angle) / 65536 * 180 / kPi);
    } else if (const auto* gg = dynamic_cast<const CSWFFilterGradientGlow*>(&filter)) {
        blurX = gg->blurX, blurY = gg->blurY, passes = gg->flags & 0x0F, flags = gg->flags, strength = gg->strength;
        distance = gg->distance >> 16, ramps = true;
        degrees = TruncToInt32(double(gg->angle) / 65536 * 180 / kPi);
        if (filter.type == 7) {
            // Each side of a gradient bevel gets its own ramp. moves stays false, as the offset is
            // already in the two planes.
            const auto split = SplitRamp(SortedStops(*gg));
            ramp = BuildRampTable(split.first), ramp2 = BuildRampTable(split.second), sides = true;
        } else {
            ramp = BuildRampTable(SortedStops(*gg)), moves = true;
        }
    }
    // Blurs are 16.16 and lose their fraction. Only the distance is multiplied by scale here, not
    // the blur.
    blurX = std::clamp(blurX >> 16, 0, 255), blurY = std::clamp(blurY >> 16, 0, 255);
    const bool inner = flags & 0x80, knockout = flags & 0x40, glow = shadowLike && !moves;
    const double dd = glow ? 0 : HalfAway(double(distance) * scale);
    Made out;
    // Each side grows by half the blur for every pass plus the whole distance, whatever the angle,
    // which keeps the object centred. Blur 6, 2 passes and distance 4 add 3 * 2 + 4 = 10 a side.
    out.w = w + int32_t((blurX / 2) * passes + std::fabs(dd)) * 2;
    out.h = h + int32_t((blurY / 2) * passes + std::fabs(dd)) * 2;
    const int32_t W = out.w, H = out.h, ox = (W - w) / 2, oy = (H - h) / 2;
    const double lim = std::max(W, H) + 1.0, th = degrees * kPi / 180;
    // The shift is truncated towards zero: an angle of 1 radian becomes 57 degrees, and a distance
    // of 4 then moves by (2, 3).
    const int64_t dx = int64_t(std::clamp(std::trunc(std::cos(th) * dd), -lim, lim));
    const int64_t dy = int64_t(std::clamp(std::trunc(std::sin(th) * dd), -lim, lim));
    auto alpha = [&](int64_t x, int64_t y) -> uint8_t {  // the object's alpha at plane pixel (x, y)
        x -= ox, y -= oy;
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : src[size_t((y * w + x) * 4 + 3)];
    };
    Plane m{W, H, std::vector<uint8_t>(size_t(W) * size_t(H))}, m2 = m;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t& v = m.v[size_t(y * W + x)];
            if (sides) {
                // The object's alpha moved one way less the same moved the other way: what is
                // positive goes to the first side, what is negative to the second, so before the
                // blur at most one of them is set at a pixel. With a = 255 and b = 55 the first
                // gets 200 and the second 0.
                const int a = alpha(x - dx, y - dy), b = alpha(x + dx, y + dy);
                v = uint8_t(std::max(a - b, 0)), m2.v[size_t(y * W + x)] = uint8_t(std::max(b - a, 0));
            } else {
                // An inner shadow or glow spreads inwards from what surrounds the object, so it
                // blurs the inverse, with the padding at 255. Gradient filters keep the plain
                // alpha.
                v = shadowLike && inner ? uint8_t(255 - alpha(x, y)) : alpha(x, y);
            }
        }
    BlurWhole(m, blurX, blurY, passes);
    BlurWhole(m2, blurX, blurY, passes);
    out.px.resize(size_t(W) * size_t(H) * 4);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int64_t px = moves ? x - dx : x, py = moves ? y - dy : y;
            Px e;
            // The results are compared byte for byte, so the colour under alpha 0 matters: a plain
            // colour keeps its bytes here, a ramp leaves zeros.
            if (px < 0 || py < 0 || px >= W || py >= H) {
                e = ramps ? Px{} : Coloured(colour, 0);  // what comes in where the effect moved away
            } else {
                // Strength comes after the blur and before the ramp, so a ramp is indexed by the
                // strengthened value.
                const uint8_t v = Strong(m.At(px, py), strength);
                e = ramps ? FromWord(ramp[v]) : Coloured(colour, v);
                if (sides) {
                    const uint8_t v2 = Strong(m2.At(px, py), strength);
                    const Px e2 = ramps ? FromWord(ramp2[v2]) : Coloured(colour2, v2);
                    // The stronger side wins; where they are of similar strength the seam fades.
                    const float a1 = e.c[3], a2 = e2.c[3];
                    // On a tie the second side wins, the highlight in a plain bevel.
                    if (a2 >= a1) e = e2;
                    const float hi = std::max(a1, a2), lo = std::min(a1, a2);
                    // The fade starts where the weaker alpha exceeds half the stronger and reaches
                    // 0 where they are equal. For 200 and 150, t is 2/3 and the alpha becomes 160.
                    // A weaker alpha of 0 fails the test, so lo is never 0 in the division.
                    if (hi < 2 * lo) {
                        const float t = 1 - (hi - lo) / lo;
                        e.c[3] = Byte((1 - t * t * t * t) * hi);
                    }
                }
            }
            std::memcpy(&out.px[size_t((y * W + x) * 4)], e.c, 4);
        }
    Put put = Put::kNone;
    if (!effectOnly) {
        if (shadowLike) {
            // Only the drop shadow can hide its object, when bit 0x20 is clear; a glow ignores
            // that bit.
            const bool hide = moves && !(flags & 0x20);
            put = inner ? (hide || knockout ? Put::kClip : Put::kClipOver)
                  : knockout ? Put::kKnockOut
                  : hide     ? Put::kNone
                             : Put::kObjectOver;
        } else {
            // The inner bit wins over 0x10 when both are set.
            const int placement = inner ? 1 : (flags & 0x10) ? 3 : 2;
            put = placement == 1   ? (knockout ? Put::kClip : Put::kClipOver)
                  : placement == 3 ? (knockout ? Put::kNone : Put::kEffectOver)
                                   : (knockout ? Put::kKnockOut : Put::kObjectOver);
        }
    }
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* e = &out.px[size_t((y * W + x) * 4)];
            const bool on = x >= ox && y >= oy && x < ox + w && y < oy + h;
            if (!on) {
                // All four bytes are cleared, not just alpha, since the comparison covers the
                // colour as well.
                if (put == Put::kClip || put == Put::kClipOver) std::memset(e, 0, 4);
                continue;
            }
            const uint8_t* s = &src[size_t(((y - oy) * w + (x - ox)) * 4)];
            switch (put) {
                case Put::kObjectOver:
                    ObjectOver(s, e);
                    break;
                case Put::kKnockOut:
                    // An effect alpha of 200 under an object alpha of 128 leaves 200 * 127 / 255 =
                    // 99.
                    if (s[3] != 0) e[3] = uint8_t(e[3] * (255 - s[3]) / 255);
                    break;
                case Put::kClip:
                case Put::kClipOver:
                    e[3] = uint8_t(e[3] * s[3] / 255);
                    if (put == Put::kClipOver) EffectOver(s, e);
                    break;
                case Put::kEffectOver:
                    EffectOver(s, e);
                    break;
                case Put::kNone:
                    break;
            }
        }
    return out;
}

struct Rng {
    uint32_t s;
    // The state is updated first, then returned without its low 8 bits, which repeat quickly in a
    // generator of this kind.
    uint32_t Next() { return s = s * 1103515245u + 12345u, s >> 8; }
    // Both ends are included, and hi must not be below lo.
    int32_t In(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
};

// A shadow, glow, bevel, gradient glow or gradient bevel with small blurs and distances (some past
// the picture), every placement, knockout and hidden object.
std::unique_ptr<CSWFFilter> Effect(int kind, Rng& r) {
    // The draws come from one sequence, so adding, dropping or reordering one changes every later
    // case of the test.
    const int32_t bx = r.In(0, 7) << 16, by = r.In(0, 7) << 16, angle = r.In(-7, 7) << 16;
    const int32_t distance = r.In(-4, 4) << 16, far = r.In(0, 5) == 0 ? 40 << 16 : 0;
    const int16_t strength = int16_t(r.In(0, 3) == 0 ? r.In(0, 0x400) : 0x100);
    const uint8_t flags = uint8_t(r.Next());
    switch (kind) {
        case 0: {
            auto f = std::make_unique<CSWFFilterShadow>();
            // The added bit keeps the colour's alpha at 32 or more, so the effect is not lost to a
            // transparent colour.
            f->color = r.Next() | 0x20000000u, f->blurX = bx, f->blurY = by, f->angle = angle;
            // The random flags keep their upper bits for placement, knockout and hiding; the low
            // bits are replaced by 0 to 3 passes.
            f->distance = distance + far, f->strength = strength, f->flags = uint8_t((flags & 0xE0) | r.In(0, 3));
            return f;
        }
        case 1: {
            auto f = std::make_unique<CSWFFilterGlow>();
            f->color = r.Next() | 0x20000000u, f->blurX = bx, f->blurY = by, f->strength = strength;
            f->flags = uint8_t((flags & 0xE0) | r.In(0, 3));
            return f;
        }
        case 2: {
            auto f = std::make_unique<CSWFFilterBevel>();
            f->highlightColor = r.Next(), f->shadowColor = r.Next(), f->blurX = bx, f->blurY = by;
            f->angle = angle, f->distance = distance + far, f->strength = strength;
            f->flags = uint8_t((flags & 0xF0) | r.In(0, 3));
            return f;
        }
        default: {
            auto f = std::make_unique<CSWFFilterGradientGlow>(uint8_t(kind == 3 ? 4 : 7));
            f->colors.clear(), f->ratios.clear();
            // There may be no stops at all, and the ratios come unsorted and may repeat.
            for (int i = r.In(0, 4); i > 0; --i) f->colors.push_back(r.Next()), f->ratios.push_back(uint8_t(r.Next()));
            f->blurX = bx, f->blurY = by, f->angle = angle, f->distance = distance + far, f->strength = strength;
            f->flags = uint8_t((flags & 0xF0) | r.In(0, 3));
            return f;
        }
    }
}

// Alpha: noise, opaque, a soft disc, transparent, a lone pixel.
std::vector<uint8_t> Picture(int32_t w, int32_t h, int pattern, Rng& r) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[size_t((y * w + x) * 4)];
            // Colours are random even where alpha is 0, so a step that wrongly touches or drops
            // them shows in the comparison.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(r.Next());
            // d is the squared distance from the centre in units of the picture's size: opaque
            // below 0.12, 0 from 0.25 on, and 95 at 0.2.
            const float u = (x + 0.5f) / float(w) - 0.5f, v = (y + 0.5f) / float(h) - 0.5f, d = u * u + v * v;
            p[3] = pattern == 0   ? uint8_t(r.Next())
                   : pattern == 1 ? 255
                   : pattern == 2 ? (d < 0.12f ? 255 : d < 0.25f ? uint8_t((0.25f - d) * 1900) : 0)
                   : pattern == 3 ? 0
                                  : (x == w / 2 && y == h / 2 ? 255 : 0);
        }
    return px;
}

// Indexed by kind, in the order of the cases in Effect.
const char* const kKinds[] = {"drop shadow", "glow", "bevel", "gradient glow", "gradient bevel"};

}  // namespace

TEST(FilterEffects, MadeRowByRowTheyMatchTheWholePlaneSteps) {
    Rng r{2024};
    FilterScratch scratch;  // shared by all: what one effect leaves must not reach the next
    for (int round = 0; round < 400; ++round) {
        const int kind = round % 5;
        const int32_t w = r.In(1, 14), h = r.In(1, 11);
        const int pattern = r.In(0, 4);
        const auto px = Picture(w, h, pattern, r);
        const auto f = Effect(kind, r);
        // Kinds repeat every 5 rounds and scales every 3, so each kind meets both scales. At 1.5
        // an odd distance ends in a half and exercises the rounding.
        const double scale = round % 3 == 2 ? 1.5 : 1;
        const std::string what = std::string(kKinds[kind]) + " in round " + std::to_string(round) + ", flags " +
                                 std::to_string(int(f->type == 0   ? static_cast<CSWFFilterShadow&>(*f).flags
                                                     : f->type == 2 ? static_cast<CSWFFilterGlow&>(*f).flags
                                                     : f->type == 3 ? static_cast<CSWFFilterBevel&>(*f).flags
                                                                    : static_cast<CSWFFilterGradientGlow&>(*f).flags)) +
                                 ", alpha pattern " + std::to_string(pattern);
        const Made whole = Reference(px, w, h, *f, scale, false);
        int32_t ww = w, hh = h;
        EXPECT_EQ(ApplySWFFilter(px.data(), ww, hh, *f, scale), whole.px) << what;
        EXPECT_EQ(ww, whole.w) << what;
        EXPECT_EQ(hh, whole.h) << what;
        // In place, in a list's scratch.
        std::vector<uint8_t> in = px;
        // The call before left the grown size in ww and hh, so they go back to the object's size
        // before each further call.
        ww = w, hh = h;
        ApplyFilterInPlace(in, ww, hh, *f, w, h, scale, scratch);
        EXPECT_EQ(in, whole.px) << what << ", in place";
        // The effect alone, for the shadows, glows and bevels drawn apart from their object.
        const FilterRole role = RoleOf(*f);
        if (role == FilterRole::kUnder || role == FilterRole::kInside || role == FilterRole::kAbove) {
            ww = w, hh = h;
            EXPECT_EQ(ApplyFilterEffect(px.data(), ww, hh, *f, scale), Reference(px, w, h, *f, scale, true).px)
                << what << ", effect alone";
        }
        // Stops at the first round that fails; the fixed seed makes the same round fail again.
        if (HasFailure()) return;
    }
}
