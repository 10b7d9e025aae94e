// The pixel work of the bitmap filters, a row at a time. The box blurs are running sums whose
// cost does not depend on the blur size (render/boxblur.h), all of a filter's passes made in one
// sweep; a shadow's, glow's or bevel's plane is blurred, coloured, moved and put together with
// the object row by row, so that the effect's picture is the only one it makes.

#include "render/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "model/valuetypes.h"
#include "render/boxblur.h"
#include "render/device.h"
#include "render/lanes.h"
#include "swf/swffilter.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if PL_BOX_WIDE
#include <immintrin.h>
#endif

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

}  // namespace

bool FitsFilterCap(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxDeviceSide && h <= kMaxDeviceSide && w * h <= kMaxFilterPixels;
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

std::vector<uint8_t> Copy(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return {};
    return std::vector<uint8_t>(pixels, pixels + int64_t{width} * height * 4);
}

// A picture written a row at a time, top to bottom, into a buffer reused from an earlier one:
// rows that fall within what the buffer already holds are written in place, the rest are made in
// a row of their own and appended, so that no byte is cleared before it is written. Memory grows
// with room to spare (half again), so a picture that grows a little with every filter of a list
// does not take new memory for each.
class RowSink {
public:
    RowSink(std::vector<uint8_t>& v, size_t rowBytes, size_t rows, std::vector<uint8_t>& spareRow)
        : v_(v), rowBytes_(rowBytes), spare_(spareRow) {
        const size_t n = rowBytes * rows;
        if (v.capacity() < n) {
            std::vector<uint8_t>().swap(v);  // nothing to keep: no copy into the new memory
            v.reserve(std::max(n, std::min<size_t>(n + n / 2, size_t(kMaxFilterPixels) * 4)));
        }
        v.resize(std::min(v.size(), n) / std::max<size_t>(rowBytes, 1) * rowBytes);
        inPlace_ = rowBytes ? v.size() / rowBytes : 0;
        if (inPlace_ < rows) spare_.resize(rowBytes);
    }
    // Where row y (the next row) is to be written.
    uint8_t* Row(size_t y) { return y < inPlace_ ? v_.data() + y * rowBytes_ : spare_.data(); }
    // Row y is written.
    void Done(size_t y) {
        if (y >= inPlace_) v_.insert(v_.end(), spare_.data(), spare_.data() + rowBytes_);
    }

private:
    std::vector<uint8_t>& v_;
    size_t rowBytes_;
    std::vector<uint8_t>& spare_;
    size_t inPlace_ = 0;
};

// The smallest rectangle [x0, x1) x [y0, y1); empty when x0 == x1.
struct Span2D {
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    int32_t Width() const { return int32_t(x1 - x0); }
    int32_t Height() const { return int32_t(y1 - y0); }
};

// The smallest rectangle holding every pixel of the picture whose alpha is not 0.
Span2D AlphaBox(const uint8_t* px, int32_t w, int32_t h) {
    Span2D box{w, 0, h, 0};
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = px + size_t(y) * size_t(w) * 4;
        int32_t first = 0;
        while (first < w && row[size_t(first) * 4 + 3] == 0) ++first;
        if (first == w) continue;
        int32_t last = w - 1;
        while (row[size_t(last) * 4 + 3] == 0) --last;
        box.x0 = std::min<int64_t>(box.x0, first), box.x1 = std::max<int64_t>(box.x1, last + 1);
        box.y0 = std::min<int64_t>(box.y0, y), box.y1 = y + 1;
    }
    return box.Empty() ? Span2D{} : box;
}

Span2D Moved(const Span2D& b, int64_t dx, int64_t dy) { return Span2D{b.x0 + dx, b.x1 + dx, b.y0 + dy, b.y1 + dy}; }
Span2D Within(const Span2D& b, int64_t w, int64_t h) {
    const Span2D r{std::max<int64_t>(b.x0, 0), std::min<int64_t>(b.x1, w), std::max<int64_t>(b.y0, 0),
                   std::min<int64_t>(b.y1, h)};
    return r.Empty() ? Span2D{} : r;
}

// The blur passes of a W x H plane whose values other than 0 lie in `box`: a window of zeros sums
// to 0, so each pass only makes the box grown by the window's reach (kept within the plane; the
// plane's edges cut windows the same way whether the rest of the plane is there or not, since it
// is 0). A shadow's or glow's plane is mostly zeros around a small object (the padding for the
// blur's spread and the distance), so its passes cost what the object's spread covers, not the
// whole picture. The box becomes the blurred plane's. None when the window is a single pixel.
std::vector<BoxStep> PlaneSteps(Span2D& box, int64_t w, int64_t h, int32_t blurX, int32_t blurY, int32_t passes) {
    std::vector<BoxStep> steps;
    const int32_t bx = std::max(blurX, 1), by = std::max(blurY, 1);
    if (bx == 1 && by == 1) return steps;
    const int32_t loX = bx / 2, loY = by - 1 - by / 2;
    for (int32_t p = 0; p < passes && !box.Empty(); ++p) {
        const Span2D out =
            Within(Span2D{box.x0 - (bx - 1 - loX), box.x1 + loX, box.y0 - (by - 1 - loY), box.y1 + loY}, w, h);
        steps.push_back(BoxStep{box.Width(), box.Height(), out.Width(), out.Height(), int32_t(box.x0 - out.x0),
                                int32_t(box.y0 - out.y0), bx, by});
        box = out;
    }
    return steps;
}

// Alpha of the w x h picture's row y at columns x0 ... x0 + n - 1 into out (255 - alpha when
// inverted); `outside` where the column or row is not the picture's.
void AlphaSpan(const uint8_t* px, int32_t w, int32_t h, int64_t y, int64_t x0, int32_t n, bool inverted,
               uint8_t* out) {
    const uint8_t outside = inverted ? 255 : 0;
    if (y < 0 || y >= h) {
        std::memset(out, outside, size_t(n));
        return;
    }
    const int64_t lo = std::clamp<int64_t>(-x0, 0, n), hi = std::clamp<int64_t>(w - x0, lo, n);
    std::memset(out, outside, size_t(lo));
    const uint8_t* a = px + (size_t(y) * size_t(w) + size_t(x0 + lo)) * 4 + 3;
    const uint8_t flip = inverted ? 0xFF : 0;  // 255 - v is v ^ 255
    int64_t i = lo;
#if defined(__SSE2__)
    // Sixteen pixels at a time: each alpha shifted down in its pixel, then packed into bytes.
    const __m128i flips = _mm_set1_epi8(char(flip));
    for (; i + 16 <= hi; i += 16) {
        const __m128i* q = reinterpret_cast<const __m128i*>(a - 3 + size_t(i - lo) * 4);
        const __m128i p01 = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(q), 24), _mm_srli_epi32(_mm_loadu_si128(q + 1), 24));
        const __m128i p23 =
            _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(q + 2), 24), _mm_srli_epi32(_mm_loadu_si128(q + 3), 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packus_epi16(p01, p23), flips));
    }
#endif
    for (; i < hi; ++i) out[i] = uint8_t(a[size_t(i - lo) * 4] ^ flip);
    std::memset(out + hi, outside, size_t(n - hi));
}

// v / 255 of every byte, as the compositing steps weigh a pixel by its alpha.
constexpr std::array<float, 256> kUnit = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = float(v) / 255.0f;
    return t;
}();

inline Floats4 Channels(const uint8_t* p) { return __builtin_convertvector(LoadBytes(p), Floats4); }
inline uint8_t AlphaByte(float a) { return uint8_t(std::clamp(a * 255, 0.0f, 255.0f)); }
// Blue, green and red truncated (each at least 0; capped at 255) into the pixel, and the alpha.
inline void StoreColour(const Floats4& v, uint8_t alpha, uint8_t* out) {
    StoreBytes(__builtin_convertvector(v, Ints4), out);
    out[3] = alpha;
}

// For a pixel whose other picture is transparent, the compositing below weighs a channel c by its
// alpha a and divides the weight out again: trunc((c x (a / 255)) / (a / 255)) in floats, which
// does not always give c back. The table holds it for every a (1 ... 255, row a) and c.
const std::array<uint8_t, 65536>& ThroughAlpha() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
        for (int a = 1; a < 256; ++a) {
            const float u = kUnit[size_t(a)];
            for (int c = 0; c < 256; ++c)
                t[size_t(a * 256 + c)] = uint8_t(std::clamp((float(c) * u) / u, 0.0f, 255.0f));
        }
        return t;
    }();
    return table;
}

// The pixel p alone (the other transparent) as the compositing leaves it, into out; its alpha
// stays.
inline void Alone(const uint8_t* p, uint8_t* out) {
    const uint8_t* row = ThroughAlpha().data() + size_t(p[3]) * 256;
    out[0] = row[p[0]], out[1] = row[p[1]], out[2] = row[p[2]], out[3] = p[3];
}

// The pixel `top` over the pixel `bottom`, into e (one of the two). An opaque top pixel is itself
// (alpha 1 and weight 0 for the bottom, exactly), and where either is transparent the other stays
// as Alone leaves it.
inline void Over(const uint8_t* top, const uint8_t* bottom, uint8_t* e) {
    if (top[3] == 255) {
        if (top != e) std::memcpy(e, top, 4);
        return;
    }
    if (top[3] == 0 || bottom[3] == 0) {
        if (top[3] != 0) {
            Alone(top, e);
        } else if (bottom[3] != 0) {
            Alone(bottom, e);
        }
        return;
    }
    const float at = kUnit[top[3]], ab = kUnit[bottom[3]];
    const float a = at + (1 - at) * ab;
    StoreColour((Channels(top) * at + Channels(bottom) * (1 - at) * ab) / a, AlphaByte(a), e);
}

// The object's pixel s over the effect's pixel e, into e.
inline void ObjectOver(const uint8_t* s, uint8_t* e) { Over(s, e, e); }
// The effect's pixel e over the object's pixel s, into e.
inline void EffectOver(const uint8_t* s, uint8_t* e) { Over(e, s, e); }

// The alpha of the stronger of a bevel's two sides, hi, beside the weaker's, lo: where they are
// of similar strength (hi below twice lo) the seam fades out, to (1 - t^4) x hi with
// t = 1 - (hi - lo) / lo; elsewhere it stays hi. The table holds it for every hi (row) and
// lo <= hi. Three bytes more (0) let a lookup read four bytes at any entry.
const std::array<uint8_t, 65536 + 3>& SeamAlpha() {
    static const std::array<uint8_t, 65536 + 3> table = [] {
        std::array<uint8_t, 65536 + 3> t{};
        for (int hi = 0; hi < 256; ++hi)
            for (int lo = 0; lo <= hi; ++lo) {
                uint8_t alpha = uint8_t(hi);
                if (hi < 2 * lo) {
                    const float h = float(hi), l = float(lo);
                    const float u = 1 - (h - l) / l;
                    alpha = uint8_t(std::clamp((1 - u * u * u * u) * h, 0.0f, 255.0f));
                }
                t[size_t(hi * 256 + lo)] = alpha;
            }
        return t;
    }();
    return table;
}

// A bevel's two sides at a pixel (blue, green, red, alpha words) into out: the stronger side
// wins (the second where they are equal), its alpha faded where they are of similar strength.
inline void JoinSides(uint32_t first, uint32_t second, const uint8_t* seam, uint8_t* out) {
    const uint32_t a1 = first >> 24, a2 = second >> 24;
    const bool firstWins = a2 < a1;
    const uint32_t win = firstWins ? first : second;
    const uint32_t hi = firstWins ? a1 : a2, lo = firstWins ? a2 : a1;
    const uint32_t joined = (win & 0xFFFFFFu) | uint32_t(seam[hi * 256 + lo]) << 24;
    std::memcpy(out, &joined, 4);
}

// How an effect's picture is put together with the object.
enum class Placing : uint8_t {
    kEffect,      // the effect alone
    kObjectOver,  // the object over the effect
    kKnockOut,    // the effect, the object's pixels cut out of it by their alpha
    kClip,        // the effect cut to the object (transparent black outside it)
    kClipOver,    // cut to the object, and over it
    kEffectOver,  // the effect over the object
};

// A shadow's, glow's or bevel's picture: a plane of the object's alpha padded around it (inverted
// for an inner shadow or glow), or a bevel's two sides (where the alpha moved one way is
// stronger than moved the other way, and the reverse), blurred, its strength applied and
// coloured by a table, moved (a shadow, a gradient glow), then put together with the object,
// whose frame is centred in it.
struct EffectPlan {
    const uint8_t* source = nullptr;
    int32_t inW = 0, inH = 0;          // the object
    int32_t width = 0, height = 0;     // the picture made (and the plane)
    int32_t blurX = 0, blurY = 0, passes = 0;
    bool inverted = false;
    bool sides = false;                // a bevel's two sides
    int64_t sideX = 0, sideY = 0;      // the move of its alpha that makes them
    int64_t moveX = 0, moveY = 0;      // the effect's move
    uint32_t moveFill = 0;             // what comes in where the effect moved away
    std::array<uint32_t, 256> colours{}, colours2{};  // by plane value: blue, green, red, alpha
    // A bevel's joined sides where the second side is 0 (by the first's value) and where the
    // first is (by the second's).
    std::array<uint32_t, 256> firstAlone{}, secondAlone{};
    Placing placing = Placing::kEffect;
    bool wide = false;  // composited with the 256-bit lanes
    int32_t OffX() const { return (width - inW) / 2; }
    int32_t OffY() const { return (height - inH) / 2; }
};

}  // namespace

// What the effects and blurs of one list keep from one filter to the next.
struct FilterScratch::Parts {
    std::vector<uint8_t> spare;
    BoxBlurRows chain;
    std::vector<uint8_t> row, rowA, rowB;  // an effect's plane rows
    std::vector<uint8_t> made;             // a picture's row made apart (RowSink)
};

namespace {

// One row of the plane before it is blurred, columns x0 ... x0 + n - 1.
void PlaneRow(const EffectPlan& p, FilterScratch::Parts& t, int64_t y, int64_t x0, int32_t n, uint8_t* out) {
    const int64_t ox = p.OffX(), oy = p.OffY();
    if (!p.sides) {
        AlphaSpan(p.source, p.inW, p.inH, y - oy, x0 - ox, n, p.inverted, out);
        return;
    }
    t.rowA.resize(size_t(n)), t.rowB.resize(size_t(n));
    uint8_t* plus = t.rowA.data();
    uint8_t* minus = t.rowB.data();
    AlphaSpan(p.source, p.inW, p.inH, y - p.sideY - oy, x0 - p.sideX - ox, n, false, plus);
    AlphaSpan(p.source, p.inW, p.inH, y + p.sideY - oy, x0 + p.sideX - ox, n, false, minus);
    // Where the alpha moved one way is stronger, the first side holds the difference, else the
    // second.
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plus + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(minus + i));
        const __m128i first = _mm_subs_epu8(a, b), second = _mm_subs_epu8(b, a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(first, second));
    }
#endif
    for (; i < n; ++i) {
        out[2 * i] = plus[i] > minus[i] ? uint8_t(plus[i] - minus[i]) : 0;
        out[2 * i + 1] = minus[i] > plus[i] ? uint8_t(minus[i] - plus[i]) : 0;
    }
}

// The alphas of four pixels: whether all are 255, whether all are 0.
struct FourAlphas {
    bool opaque = false, clear = false;
};
inline FourAlphas AlphasOfFour(const uint8_t* p) {
    uint32_t q[4];
    std::memcpy(q, p, 16);
    return FourAlphas{(q[0] & q[1] & q[2] & q[3]) >= 0xFF000000u, ((q[0] | q[1] | q[2] | q[3]) >> 24) == 0};
}

#if defined(__SSE2__)
// ObjectOver and EffectOver for four pixels at once, each lane computing what the one-pixel step
// computes (the same float operations in the same order; lanes whose two alphas are 0 keep the
// effect's pixel, which the one-pixel steps leave alone).
struct Four {
    __m128 c[4];  // blue, green, red, alpha as floats
};
inline Four Unpacked(__m128i px) {
    const __m128i ff = _mm_set1_epi32(0xFF);
    Four f;
    for (int k = 0; k < 4; ++k) f.c[k] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8 * k), ff));
    return f;
}
inline __m128 UnitAlphas(const uint8_t* p) { return _mm_set_ps(kUnit[p[15]], kUnit[p[11]], kUnit[p[7]], kUnit[p[3]]); }

// Blue, green and red (each at least 0) truncated and capped, and the alpha a x 255, into four
// pixels; the lanes where the alphas of t and b are both 0 take e's pixels.
inline __m128i Packed(const __m128 (&r)[3], __m128 a, __m128i t, __m128i b, __m128i e) {
    const __m128 top = _mm_set1_ps(255);
    __m128i out = _mm_slli_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(a, top), _mm_setzero_ps()), top)), 24);
    for (int k = 0; k < 3; ++k)
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(_mm_min_ps(r[k], top)), 8 * k));
    const __m128i none = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(t, b), 24), _mm_setzero_si128());
    return _mm_or_si128(_mm_andnot_si128(none, out), _mm_and_si128(none, e));
}

// The four pixels `top` over the four `bottom`, into e (one of the two): each lane computes
// a = at + (1 - at) x ab and (top x at + bottom x (1 - at) x ab) / a as Over does.
inline void OverFour(const uint8_t* top, const uint8_t* bottom, uint8_t* e) {
    const __m128i T = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128 at = UnitAlphas(top), ab = UnitAlphas(bottom);
    const __m128 rest = _mm_sub_ps(_mm_set1_ps(1), at);
    const __m128 a = _mm_add_ps(at, _mm_mul_ps(rest, ab));
    const Four tf = Unpacked(T), bf = Unpacked(B);
    __m128 r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = _mm_div_ps(_mm_add_ps(_mm_mul_ps(tf.c[k], at), _mm_mul_ps(_mm_mul_ps(bf.c[k], rest), ab)), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), Packed(r, a, T, B, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e))));
}

inline void ObjectOverFour(const uint8_t* s, uint8_t* e) { OverFour(s, e, e); }
inline void EffectOverFour(const uint8_t* s, uint8_t* e) { OverFour(e, s, e); }
#else
inline void ObjectOverFour(const uint8_t* s, uint8_t* e) {
    for (int i = 0; i < 16; i += 4) ObjectOver(s + i, e + i);
}
inline void EffectOverFour(const uint8_t* s, uint8_t* e) {
    for (int i = 0; i < 16; i += 4) EffectOver(s + i, e + i);
}
#endif

#if PL_BOX_WIDE
// OverFour for eight pixels with the 256-bit lanes of processors that have them: the same float
// operations in the same order in each lane. Every case of Over is the one formula there: an
// opaque top gives at = 1 and a = 1, so the top itself; a transparent top gives a = ab and the
// bottom as Alone leaves it; lanes whose two alphas are 0 keep e's pixel.
__attribute__((target("avx2"))) inline void OverEight(const uint8_t* top, const uint8_t* bottom, uint8_t* e) {
    const __m256i T = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    // kUnit's entries, divided here: cheaper than looking eight up.
    const __m256 unit = _mm256_set1_ps(255.0f);
    const __m256 at = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(T, 24)), unit);
    const __m256 ab = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(B, 24)), unit);
    const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1), at);
    const __m256 a = _mm256_add_ps(at, _mm256_mul_ps(rest, ab));
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256 top255 = _mm256_set1_ps(255);
    __m256i out = _mm256_slli_epi32(
        _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(a, top255), _mm256_setzero_ps()), top255)), 24);
    for (int k = 0; k < 3; ++k) {
        const __m256 tc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(T, 8 * k), ff));
        const __m256 bc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(B, 8 * k), ff));
        const __m256 r = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(tc, at), _mm256_mul_ps(_mm256_mul_ps(bc, rest), ab)), a);
        out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_min_ps(r, top255)), 8 * k));
    }
    const __m256i none = _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_or_si256(T, B), 24), _mm256_setzero_si256());
    const __m256i E = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(e), _mm256_blendv_epi8(out, E, none));
}

// The object's pixels s over the effect's e (n bytes, both made), eight at a time: a transparent
// stretch of the object leaves the effect as Alone leaves it.
__attribute__((target("avx2"))) void ObjectOverRunWide(const uint8_t* s, uint8_t* e, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(S, _mm256_set1_epi32(int32_t(0xFF000000u)))) {
            for (size_t j = i; j < i + 32; j += 4)
                if (e[j + 3] != 0) Alone(e + j, e + j);
        } else {
            OverEight(s + i, e + i, e + i);
        }
    }
    for (; i < n; i += 4) ObjectOver(s + i, e + i);
}

// The effect's pixels e over the object's s (n bytes), eight at a time; an opaque stretch of the
// effect stays.
__attribute__((target("avx2"))) void EffectOverRunWide(const uint8_t* s, uint8_t* e, size_t n) {
    size_t i = 0;
    const __m256i alphas = _mm256_set1_epi32(int32_t(0xFF000000u));
    for (; i + 32 <= n; i += 32) {
        const __m256i E = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i));
        if (_mm256_testc_si256(E, alphas)) continue;  // every alpha 255
        OverEight(e + i, s + i, e + i);
    }
    for (; i < n; i += 4) EffectOver(s + i, e + i);
}
#endif

// The object's row s over the effect's row e (n bytes), four pixels at a time: opaque object
// pixels are copied, over transparent ones the effect stays as Alone leaves it. The effect's
// pixels are made first (make(i, j): bytes i ... j - 1 of e), only where the object lets them
// show.
// wide: with the 256-bit lanes, each run at once after its effect is made.
template <typename Make>
void ObjectOverRow(const uint8_t* s, uint8_t* e, size_t n, bool wide, const Make& make) {
    size_t i = 0, made = 0;  // e is made up to byte `made`
    for (; i + 16 <= n; i += 16) {
        const FourAlphas object = AlphasOfFour(s + i);
        if (object.opaque) {
            std::memcpy(e + i, s + i, 16);
            continue;
        }
        if (made <= i) {
            // The effect for the run of groups of four the object does not cover.
            made = i + 16;
            while (made + 16 <= n && !AlphasOfFour(s + made).opaque) made += 16;
            if (made + 16 > n) made = n;
            make(i, made);
#if PL_BOX_WIDE
            if (wide) {
                ObjectOverRunWide(s + i, e + i, made - i);
                i = made - 16;  // the next group after the run
                continue;
            }
#endif
        }
        if (object.clear) {
            for (size_t j = i; j < i + 16; j += 4)
                if (e[j + 3] != 0) Alone(e + j, e + j);
        } else {
            ObjectOverFour(s + i, e + i);
        }
    }
    if (made < n) make(std::max(made, i), n);
    for (; i < n; i += 4) ObjectOver(s + i, e + i);
}

// The effect's row e over the object's row s (n bytes), four pixels at a time: opaque effect
// pixels stay, a transparent effect over an opaque object is the object, and over transparent
// object pixels the effect stays as Alone leaves it.
void EffectOverRow(const uint8_t* s, uint8_t* e, size_t n, bool wide) {
#if PL_BOX_WIDE
    if (wide) {
        EffectOverRunWide(s, e, n);
        return;
    }
#endif
    (void)wide;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const FourAlphas effect = AlphasOfFour(e + i);
        if (effect.opaque) continue;
        const FourAlphas object = AlphasOfFour(s + i);
        if (effect.clear && object.opaque) {
            std::memcpy(e + i, s + i, 16);
        } else if (object.clear) {
            for (size_t j = i; j < i + 16; j += 4)
                if (e[j + 3] != 0) Alone(e + j, e + j);
        } else {
            EffectOverFour(s + i, e + i);
        }
    }
    for (; i < n; i += 4) EffectOver(s + i, e + i);
}

// The object's row put together with the effect's row at row y of the picture.
void PlaceRow(const EffectPlan& p, int32_t y, uint8_t* row) {
    if (p.placing == Placing::kEffect) return;
    const int32_t oy = y - p.OffY(), ox = p.OffX();
    const bool clip = p.placing == Placing::kClip || p.placing == Placing::kClipOver;
    if (oy < 0 || oy >= p.inH) {
        if (clip) std::memset(row, 0, size_t(p.width) * 4);
        return;
    }
    if (clip) {
        std::memset(row, 0, size_t(ox) * 4);
        std::memset(row + size_t(ox + p.inW) * 4, 0, size_t(p.width - ox - p.inW) * 4);
    }
    const uint8_t* s = p.source + size_t(oy) * size_t(p.inW) * 4;
    uint8_t* e = row + size_t(ox) * 4;
    const size_t n = size_t(p.inW) * 4;
    switch (p.placing) {
        case Placing::kObjectOver:  // put together as the row is made (WriteRow)
            break;
        case Placing::kKnockOut:
            for (size_t i = 0; i < n; i += 4)
                if (s[i + 3] != 0) e[i + 3] = uint8_t(e[i + 3] * (255 - s[i + 3]) / 255);
            break;
        case Placing::kClip:
        case Placing::kClipOver:
            for (size_t i = 0; i < n; i += 4) e[i + 3] = uint8_t(e[i + 3] * s[i + 3] / 255);
            if (p.placing == Placing::kClipOver) EffectOverRow(s, e, n, p.wide);
            break;
        case Placing::kEffectOver:
            EffectOverRow(s, e, n, p.wide);
            break;
        case Placing::kEffect:
            break;
    }
}

void FillPixels(uint8_t* out, int64_t n, uint32_t value) {
    for (int64_t i = 0; i < n; ++i) std::memcpy(out + i * 4, &value, 4);
}

// The effect's pixels x0 ... x1 - 1 of a row from its plane row (null: the row the effect moved
// away from).
#if PL_BOX_WIDE
// A bevel's joined sides for eight pixels from their plane values (pairs of bytes), as JoinSides
// makes them: each side's colour looked up, the stronger side's colour with the seam's alpha.
__attribute__((target("avx2"))) void JoinSidesWide(const EffectPlan& p, const uint8_t* plane, const uint8_t* seam,
                                                   uint8_t* out, int64_t n) {
    const int* first = reinterpret_cast<const int*>(p.colours.data());
    const int* second = reinterpret_cast<const int*>(p.colours2.data());
    const __m256i ff = _mm256_set1_epi32(0xFF);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + 2 * i));
        if (_mm_testz_si128(pairs, pairs)) {  // both sides 0: far from any edge
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), _mm256_set1_epi32(int32_t(p.firstAlone[0])));
            continue;
        }
        const __m256i m = _mm256_cvtepu16_epi32(pairs);
        const __m256i c1 = _mm256_i32gather_epi32(first, _mm256_and_si256(m, ff), 4);
        const __m256i c2 = _mm256_i32gather_epi32(second, _mm256_srli_epi32(m, 8), 4);
        const __m256i a1 = _mm256_srli_epi32(c1, 24), a2 = _mm256_srli_epi32(c2, 24);
        const __m256i win = _mm256_blendv_epi8(c2, c1, _mm256_cmpgt_epi32(a1, a2));  // the second where equal
        const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(_mm256_max_epi32(a1, a2), 8), _mm256_min_epi32(a1, a2));
        const __m256i alpha = _mm256_slli_epi32(
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(seam), at, 1), 24);  // the entry's byte, moved up
        const __m256i joined = _mm256_or_si256(_mm256_and_si256(win, _mm256_set1_epi32(0xFFFFFF)), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), joined);
    }
    for (; i < n; ++i) JoinSides(p.colours[plane[2 * i]], p.colours2[plane[2 * i + 1]], seam, out + i * 4);
}

// The coloured plane for n pixels, eight at a time.
__attribute__((target("avx2"))) void ColourPixelsWide(const EffectPlan& p, const uint8_t* plane, uint8_t* out,
                                                      int64_t n) {
    const int* colours = reinterpret_cast<const int*>(p.colours.data());
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i values = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + i));
        const __m256i c = _mm_testz_si128(values, values)
                              ? _mm256_set1_epi32(int32_t(p.colours[0]))
                              : _mm256_i32gather_epi32(colours, _mm256_cvtepu8_epi32(values), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), c);
    }
    for (; i < n; ++i) std::memcpy(out + i * 4, &p.colours[plane[i]], 4);
}
#endif

void EffectPixels(const EffectPlan& p, const uint8_t* plane, uint8_t* row, int64_t x0, int64_t x1) {
    if (plane == nullptr) {
        FillPixels(row + x0 * 4, x1 - x0, p.moveFill);
        return;
    }
#if PL_BOX_WIDE
    if (p.wide && x1 - x0 >= 8) {
        if (p.sides) {
            JoinSidesWide(p, plane + 2 * x0, SeamAlpha().data(), row + x0 * 4, x1 - x0);
        } else {
            const int64_t lo = std::clamp<int64_t>(p.moveX, x0, x1), hi = std::clamp<int64_t>(p.width + p.moveX, lo, x1);
            FillPixels(row + x0 * 4, lo - x0, p.moveFill);
            ColourPixelsWide(p, plane + (lo - p.moveX), row + lo * 4, hi - lo);
            FillPixels(row + hi * 4, x1 - hi, p.moveFill);
        }
        return;
    }
#endif
    if (p.sides) {
        const uint8_t* seam = SeamAlpha().data();
        for (int64_t x = x0; x < x1; ++x) {
            const uint8_t m1 = plane[2 * x], m2 = plane[2 * x + 1];
            if (m2 == 0) {
                std::memcpy(row + x * 4, &p.firstAlone[m1], 4);
            } else if (m1 == 0) {
                std::memcpy(row + x * 4, &p.secondAlone[m2], 4);
            } else {
                JoinSides(p.colours[m1], p.colours2[m2], seam, row + x * 4);
            }
        }
        return;
    }
    // Plane column x - moveX comes to column x.
    const int64_t lo = std::clamp<int64_t>(p.moveX, x0, x1), hi = std::clamp<int64_t>(p.width + p.moveX, lo, x1);
    FillPixels(row + x0 * 4, lo - x0, p.moveFill);
    for (int64_t x = lo; x < hi; ++x) std::memcpy(row + x * 4, &p.colours[plane[x - p.moveX]], 4);
    FillPixels(row + hi * 4, x1 - hi, p.moveFill);
}

// Row y of the picture from its plane row (null where the effect moved away), put together with
// the object's. Under an object put over the effect, the effect's pixels are made only where the
// object is not opaque.
void WriteRow(const EffectPlan& p, const uint8_t* plane, int64_t y, uint8_t* row) {
    const int64_t oy = y - p.OffY(), ox = p.OffX();
    if (p.placing == Placing::kObjectOver && oy >= 0 && oy < p.inH) {
        EffectPixels(p, plane, row, 0, ox);
        EffectPixels(p, plane, row, ox + p.inW, p.width);
        ObjectOverRow(p.source + size_t(oy) * size_t(p.inW) * 4, row + ox * 4, size_t(p.inW) * 4, p.wide,
                      [&](size_t i, size_t j) { EffectPixels(p, plane, row, ox + int64_t(i / 4), ox + int64_t(j / 4)); });
        return;
    }
    EffectPixels(p, plane, row, 0, p.width);
    PlaceRow(p, int32_t(y), row);
}

// The effect's picture into out (width x height pixels), a row at a time: the plane's row
// blurred (all the blur's passes at once), coloured, moved and put together with the object's
// row before the next is made.
void MakeEffect(const EffectPlan& p, std::vector<uint8_t>& out, FilterScratch::Parts& t) {
    const int64_t W = p.width, H = p.height;
    const int32_t lanes = p.sides ? 2 : 1;
    // Where the plane holds values other than 0.
    Span2D first{0, W, 0, H};
    if (!p.inverted) {
        const Span2D a = AlphaBox(p.source, p.inW, p.inH);
        first = a.Empty() ? Span2D{} : Moved(a, p.OffX(), p.OffY());
        if (p.sides && !first.Empty()) {
            const Span2D one = Within(Moved(first, p.sideX, p.sideY), W, H);
            const Span2D other = Within(Moved(first, -p.sideX, -p.sideY), W, H);
            first = one.Empty() ? other
                    : other.Empty()
                        ? one
                        : Span2D{std::min(one.x0, other.x0), std::max(one.x1, other.x1), std::min(one.y0, other.y0),
                                 std::max(one.y1, other.y1)};
        }
    }
    Span2D blurred = first;
    const std::vector<BoxStep> steps = PlaneSteps(blurred, W, H, p.blurX, p.blurY, p.passes);
    if (!steps.empty())
        t.chain.Start(lanes == 2 ? BoxPixels::kPlanePair : BoxPixels::kPlane, steps, [&](int32_t r, uint8_t* row) {
            PlaneRow(p, t, first.y0 + r, first.x0, first.Width(), row);
        });
    const size_t rowBytes = size_t(W) * 4;
    RowSink sink(out, rowBytes, size_t(H), t.made);
    t.row.resize(size_t(W) * size_t(lanes) * 2);
    uint8_t* plane = t.row.data();
    uint8_t* skipped = plane + size_t(W) * size_t(lanes);
    int64_t next = blurred.y0;  // the next row of the blurred plane
    for (int64_t y = 0; y < H; ++y) {
        uint8_t* row = sink.Row(size_t(y));
        const int64_t py = y - p.moveY;  // the plane's row that moves here
        if (py < 0 || py >= H) {
            WriteRow(p, nullptr, y, row);
            sink.Done(size_t(y));
            continue;
        }
        std::memset(plane, 0, size_t(W) * size_t(lanes));
        for (; next <= py && next < blurred.y1; ++next) {
            uint8_t* to = next == py ? plane + size_t(blurred.x0) * size_t(lanes) : skipped;
            if (steps.empty()) {
                PlaneRow(p, t, next, blurred.x0, blurred.Width(), to);
            } else {
                t.chain.NextRow(to);
            }
        }
        WriteRow(p, plane, y, row);
        sink.Done(size_t(y));
    }
}

// The strength as a table of the 256 plane values.
std::array<uint8_t, 256> StrengthTable(int32_t strength) {
    std::array<uint8_t, 256> scaled{};
    const float k = float(strength) / 100;
    for (int v = 0; v < 256; ++v)
        scaled[size_t(v)] = strength == 100 ? uint8_t(v) : uint8_t(std::clamp(std::trunc(float(v) * k), 0.0f, 255.0f));
    return scaled;
}

// One colour at every plane value, its alpha weighed by the value.
std::array<uint32_t, 256> ColourTable(Rgba c) {
    std::array<uint32_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const uint8_t px[4] = {c.b, c.g, c.r, uint8_t(float(c.a) * (float(v) / 255))};
        std::memcpy(&table[size_t(v)], px, 4);
    }
    return table;
}

// The colour table looked up after the strength.
std::array<uint32_t, 256> WithStrength(const std::array<uint32_t, 256>& colours, int32_t strength) {
    const std::array<uint8_t, 256> scaled = StrengthTable(strength);
    std::array<uint32_t, 256> out{};
    for (size_t v = 0; v < 256; ++v) out[v] = colours[scaled[v]];
    return out;
}

// The plane's size: the object grown by the blur's spread over its passes and by the distance
// (withDistance); false when it passes the cap.
bool PadPlane(EffectPlan& p, int32_t distance, bool withDistance, double scale) {
    const double dd = withDistance ? std::fabs(RoundHalfAway(double(distance) * scale)) : 0.0;
    const double grow = (double(p.blurX / 2) * p.passes + dd) * 2, growY = (double(p.blurY / 2) * p.passes + dd) * 2;
    if (!(grow < 1e9 && growY < 1e9)) return false;
    const int64_t nw = p.inW + int64_t(grow), nh = p.inH + int64_t(growY);
    if (!FitsFilterCap(nw, nh)) return false;
    p.width = int32_t(nw), p.height = int32_t(nh);
    return true;
}

// The move of the angle (degrees) and distance on the picture (rows top-down: 45 degrees goes
// right and down; sign -1: the opposite way). Past the picture's size a move takes everything
// out: it is kept in range.
std::pair<int64_t, int64_t> Displacement(const EffectPlan& p, int32_t angle, int32_t distance, double scale, int sign) {
    const double dd = RoundHalfAway(double(distance) * scale) * sign;
    const double th = angle * 3.1415926 / 180;
    const double fx = std::trunc(std::cos(th) * dd), fy = std::trunc(std::sin(th) * dd);
    const double lim = double(std::max(p.width, p.height)) + 1;
    return {int64_t(std::clamp(fx, -lim, lim)), int64_t(std::clamp(fy, -lim, lim))};
}

EffectPlan StartPlan(const uint8_t* pixels, int32_t width, int32_t height, int32_t blurX, int32_t blurY,
                     int32_t passes) {
    EffectPlan p;
    p.source = pixels, p.inW = p.width = width, p.inH = p.height = height;
    p.blurX = BlurSize(blurX), p.blurY = BlurSize(blurY), p.passes = passes;
    p.wide = BoxBlurRows::WideLanesHere();
    return p;
}

// Drop shadow (with distance) and glow (without); false past the cap.
bool ShadowOrGlowPlan(EffectPlan& p, uint32_t colour, int32_t angleDeg, int32_t distance, int16_t strength,
                      uint8_t flags, bool isShadow, double scale, bool effectOnly) {
    const bool inner = flags & 0x80, knockout = flags & 0x40, hide = isShadow && !(flags & 0x20);
    distance = isShadow ? WholePart(distance) : 0;
    if (!PadPlane(p, distance, isShadow, scale)) return false;
    p.inverted = inner;
    const Rgba c = FromRecord(colour);
    p.colours = WithStrength(ColourTable(c), Percent(strength));
    if (isShadow) std::tie(p.moveX, p.moveY) = Displacement(p, angleDeg, distance, scale, 1);
    const uint8_t fill[4] = {c.b, c.g, c.r, 0};
    std::memcpy(&p.moveFill, fill, 4);
    if (effectOnly) {
        p.placing = Placing::kEffect;
    } else if (inner) {
        p.placing = hide || knockout ? Placing::kClip : Placing::kClipOver;
    } else if (knockout) {
        p.placing = Placing::kKnockOut;
    } else {
        p.placing = hide ? Placing::kEffect : Placing::kObjectOver;
    }
    return true;
}

int32_t BevelAngle(int32_t angle) { return TruncToInt32(double(angle) * (1.0 / 65536) * 180 / 3.1415926); }
int32_t BevelPlacement(uint8_t flags) { return (flags & 0x80) ? 1 : (flags & 0x10) ? 3 : 2; }

// Where the bevel-like effects go: 1 inner (cut to the object), 3 full (over it), 2 outer.
Placing BevelPlacing(uint8_t flags, bool effectOnly) {
    const bool knockout = flags & 0x40;
    if (effectOnly) return Placing::kEffect;
    switch (BevelPlacement(flags)) {
        case 1:
            return knockout ? Placing::kClip : Placing::kClipOver;
        case 3:
            return knockout ? Placing::kEffect : Placing::kEffectOver;
        default:
            return knockout ? Placing::kKnockOut : Placing::kObjectOver;
    }
}

// Bevel (two colours) and gradient bevel (two ramps): the two sides blurred, coloured and joined.
bool BevelPlan(EffectPlan& p, const CSWFFilterBevel* bevel, const CSWFFilterGradientGlow* gradient, double scale,
               bool effectOnly) {
    const int32_t angle = BevelAngle(bevel ? bevel->angle : gradient->angle);
    const int32_t distance = WholePart(bevel ? bevel->distance : gradient->distance);
    const int32_t strength = Percent(bevel ? bevel->strength : gradient->strength);
    const uint8_t flags = bevel ? bevel->flags : gradient->flags;
    if (!PadPlane(p, distance, true, scale)) return false;
    p.sides = true;
    std::tie(p.sideX, p.sideY) = Displacement(p, angle, distance, scale, 1);
    if (bevel) {
        p.colours = WithStrength(ColourTable(FromRecord(bevel->shadowColor)), strength);
        p.colours2 = WithStrength(ColourTable(FromRecord(bevel->highlightColor)), strength);
    } else {
        const auto [first, second] = SplitRamp(SortedStops(*gradient));
        p.colours = WithStrength(BuildRampTable(first), strength);
        p.colours2 = WithStrength(BuildRampTable(second), strength);
    }
    const uint8_t* seam = SeamAlpha().data();
    for (size_t v = 0; v < 256; ++v) {
        JoinSides(p.colours[v], p.colours2[0], seam, reinterpret_cast<uint8_t*>(&p.firstAlone[v]));
        JoinSides(p.colours[0], p.colours2[v], seam, reinterpret_cast<uint8_t*>(&p.secondAlone[v]));
    }
    p.placing = BevelPlacing(flags, effectOnly);
    return true;
}

bool GradientGlowPlan(EffectPlan& p, const CSWFFilterGradientGlow& f, double scale, bool effectOnly) {
    const int32_t distance = WholePart(f.distance);
    if (!PadPlane(p, distance, true, scale)) return false;
    p.colours = WithStrength(BuildRampTable(SortedStops(f)), Percent(f.strength));
    std::tie(p.moveX, p.moveY) = Displacement(p, BevelAngle(f.angle), distance, scale, 1);
    p.moveFill = 0;  // transparent black comes in where the effect moved away
    p.placing = BevelPlacing(f.flags, effectOnly);
    return true;
}

// The blur's passes over the width x height picture at pixels into dst (whatever it held is
// overwritten), in one sweep. False, dst untouched, when the blur leaves the picture as it is
// (no passes, past the cap, or a window of one pixel, which pads by nothing); else width and
// height become the result's size.
bool BlurInto(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilterBlur& f,
              std::vector<uint8_t>& dst, BoxBlurRows& chain, std::vector<uint8_t>& spareRow) {
    const int32_t bx = BlurSize(f.blurX), by = BlurSize(f.blurY), passes = f.flags >> 3;
    const int64_t nw = width + int64_t(bx / 2) * 2 * passes, nh = height + int64_t(by / 2) * 2 * passes;
    if (passes == 0 || !FitsFilterCap(nw, nh)) return false;
    if (std::max(bx, 1) == 1 && std::max(by, 1) == 1) return false;
    chain.Start(BoxPixels::kColour, GrowingBoxSteps(width, height, bx, by, passes), pixels, size_t(width) * 4);
    RowSink sink(dst, size_t(nw) * 4, size_t(nh), spareRow);
    for (int64_t y = 0; y < nh; ++y) {
        chain.NextRow(sink.Row(size_t(y)));
        sink.Done(size_t(y));
    }
    width = int32_t(nw), height = int32_t(nh);
    return true;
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

enum class Smooth : uint8_t {
    kNone,       // the record is no shadow, glow or bevel
    kUnchanged,  // its picture would pass the cap: the picture stays as it is
    kMade,
};

// The shadows, glows and bevels, whole or (effectOnly) their effect alone, into out; width and
// height become its size.
Smooth SmoothEffect(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter, double scale,
                    bool effectOnly, std::vector<uint8_t>& out, FilterScratch::Parts& t) {
    EffectPlan p;
    bool fits = false;
    switch (filter.type) {
        case 0:
            if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter)) {
                const int32_t deg = TruncToInt32(double(f->angle) * (1.0 / 65536) * 180 / 3.1415927410125732);
                p = StartPlan(pixels, width, height, f->blurX, f->blurY, f->flags & 0x1F);
                fits = ShadowOrGlowPlan(p, f->color, deg, f->distance, f->strength, f->flags, true, scale, effectOnly);
                break;
            }
            return Smooth::kNone;
        case 2:
            if (const auto* f = dynamic_cast<const CSWFFilterGlow*>(&filter)) {
                p = StartPlan(pixels, width, height, f->blurX, f->blurY, f->flags & 0x1F);
                fits = ShadowOrGlowPlan(p, f->color, 0, 0, f->strength, f->flags, false, scale, effectOnly);
                break;
            }
            return Smooth::kNone;
        case 3:
            if (const auto* f = dynamic_cast<const CSWFFilterBevel*>(&filter)) {
                p = StartPlan(pixels, width, height, f->blurX, f->blurY, f->flags & 0x0F);
                fits = BevelPlan(p, f, nullptr, scale, effectOnly);
                break;
            }
            return Smooth::kNone;
        case 4:
        case 7:
            if (const auto* f = dynamic_cast<const CSWFFilterGradientGlow*>(&filter)) {
                p = StartPlan(pixels, width, height, f->blurX, f->blurY, f->flags & 0x0F);
                fits = filter.type == 4 ? GradientGlowPlan(p, *f, scale, effectOnly)
                                        : BevelPlan(p, nullptr, f, scale, effectOnly);
                break;
            }
            return Smooth::kNone;
        default:
            return Smooth::kNone;
    }
    if (!fits) return Smooth::kUnchanged;
    MakeEffect(p, out, t);
    width = p.width, height = p.height;
    return Smooth::kMade;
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
    FilterScratch scratch;
    std::vector<uint8_t> effect;
    if (SmoothEffect(pixels, width, height, filter, scale, true, effect, scratch.parts()) != Smooth::kMade) return {};
    return effect;
}

std::vector<uint8_t> ApplySWFFilter(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                                    double scale) {
    if (pixels == nullptr || width <= 0 || height <= 0 || !FitsFilterCap(width, height)) return Copy(pixels, width, height);
    if (!std::isfinite(scale)) scale = 1;
    FilterScratch scratch;
    std::vector<uint8_t> out;
    switch (SmoothEffect(pixels, width, height, filter, scale, false, out, scratch.parts())) {
        case Smooth::kMade:
            return out;
        case Smooth::kUnchanged:
            return Copy(pixels, width, height);
        case Smooth::kNone:
            break;
    }
    switch (filter.type) {
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) {
                if (BlurInto(pixels, width, height, *f, out, scratch.parts().chain, scratch.parts().made)) return out;
                return Copy(pixels, width, height);
            }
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

FilterScratch::FilterScratch() : parts_(std::make_unique<Parts>()) {}
FilterScratch::~FilterScratch() = default;

void ApplyFilterInPlace(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                        int32_t objectWidth, int32_t objectHeight, double scale, FilterScratch& scratch) {
    if (width <= 0 || height <= 0 || !FitsFilterCap(width, height) ||
        pixels.size() != size_t(width) * size_t(height) * 4)
        return;
    if (!std::isfinite(scale)) scale = 1;
    FilterScratch::Parts& s = scratch.parts();
    switch (filter.type) {
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) {
                // All the passes in one sweep from the picture into the spare buffer.
                if (BlurInto(pixels.data(), width, height, *f, s.spare, s.chain, s.made)) pixels.swap(s.spare);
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
                std::vector<uint8_t> out =
                    ApplyReflectionEffect(pixels.data(), width, height, *f, objectWidth, objectHeight, scale);
                if (out.empty()) return;
                // The larger buffer stays for the next filter.
                if (pixels.capacity() > s.spare.capacity()) s.spare.swap(pixels);
                pixels = std::move(out);
            }
            return;
        case 0:
        case 2:
        case 3:
        case 4:
        case 7:
            // The effect's picture made into the spare buffer.
            if (SmoothEffect(pixels.data(), width, height, filter, scale, false, s.spare, s) == Smooth::kMade)
                pixels.swap(s.spare);
            return;
        default:
            return;  // the convolution filter and unknown types: unchanged
    }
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
