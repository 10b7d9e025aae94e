// The passes of a box blur chain, each an add-and-drop of rows into column sums (in 16-bit lanes:
// a window holds at most 255 rows of bytes, 65,025) and a running sum along each output row (in
// 32-bit lanes: at most 255 x 65,025, below 2^24).
//
// An output value is the window's sum divided by the window's area (or, for a colour channel, by
// its count of pixels that are not transparent), truncated. The division is a float division:
// the sum n < 2^24 and the divisor d <= 65,025 are exact floats, and the correctly rounded
// quotient of a value below 256 is off by at most 2^-17, less than the 1 / d that separates a
// quotient that is not whole from the whole numbers around it: truncating the float quotient
// gives n / d exactly. A quotient of 256 or more never rounds below 256, and is capped.

#include "render/boxblur.h"

#include <algorithm>
#include <cstring>

#include "render/lanes.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if PL_BOX_WIDE
// GCC 12's 512-bit intrinsics leave a register undefined on purpose, which its warnings take for
// a fault in whatever calls them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

struct BoxBlurRows::Stage {
    BoxStep g;
    int32_t padL = 0;              // columns of zeros before the input's first column in the sums
    std::vector<uint16_t> sums;    // per column and lane: the sum of the window's rows
    std::vector<uint32_t> counts;  // colour: per column, the window's rows whose alpha is not 0
    std::vector<uint8_t> ring;     // the window's input rows, kept until they leave it
    int32_t ringRows = 0;
    int32_t added = 0;             // input rows added so far
    int32_t inWindow = 0;          // input rows in the window
    int32_t next = 0;              // the next output row
};

namespace {

// The sums' columns: an output column x takes the sums of columns x + 1 ... x + bx.
size_t SumColumns(const BoxStep& g, int32_t padL) {
    return size_t(std::max<int64_t>(int64_t{padL} + g.inW, int64_t{g.outW} + g.bx));
}

// The column sums (n bytes of lanes) with a row added and (or) a row taken off; for colour, the
// counts of opaque rows too (w pixels). Either row may be null.
void AddAndDrop(uint16_t* sums, uint32_t* counts, size_t n, int32_t w, const uint8_t* add, const uint8_t* drop) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto bytes = [&](const uint8_t* row, size_t at) {
        return row ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)) : zero;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = bytes(add, i), d = bytes(drop, i);
        __m128i* s = reinterpret_cast<__m128i*>(sums + i);
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), lo));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), hi));
        if (counts) {
            // -1 where a pixel's alpha is 0: the count grows by 1 + that for a row added.
            const __m128i ta = add ? _mm_cmpeq_epi32(_mm_srli_epi32(a, 24), zero) : _mm_set1_epi32(-1);
            const __m128i td = drop ? _mm_cmpeq_epi32(_mm_srli_epi32(d, 24), zero) : _mm_set1_epi32(-1);
            __m128i* c = reinterpret_cast<__m128i*>(counts + i / 4);
            _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), _mm_sub_epi32(ta, td)));
        }
    }
#endif
    const size_t done = i / 4;  // colour: the pixels whose counts are up to date
    for (; i < n; ++i) sums[i] = uint16_t(sums[i] + (add ? add[i] : 0) - (drop ? drop[i] : 0));
    if (counts)
        for (size_t j = done; j < size_t(w); ++j)
            counts[j] += uint32_t(add && add[j * 4 + 3] != 0) - uint32_t(drop && drop[j * 4 + 3] != 0);
}

// A colour row: output column x takes the column sums (four lanes a column) and counts of columns
// x + 1 ... x + bx.
void ColourRow(const uint16_t* S, const uint32_t* C, int32_t bx, int32_t outW, uint32_t area, uint8_t* out) {
    int32_t count = 0;
    for (int32_t i = 0; i < bx; ++i) count += int32_t(C[i]);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto column = [&](int32_t i) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(i) * 4)), zero);
    };
    __m128i sum = zero;
    for (int32_t i = 0; i < bx; ++i) sum = _mm_add_epi32(sum, column(i));
    // The divisors: the count (at least 1) for the colour, the area for the alpha.
    const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 least = _mm_set_ps(float(area), 1, 1, 1);
    for (int32_t x = 0; x < outW; ++x) {
        sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + bx), column(x)));
        count += int32_t(C[x + bx]) - int32_t(C[x]);
        const __m128 div = _mm_max_ps(_mm_and_ps(_mm_set1_ps(float(count)), colourLanes), least);
        __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), div));
        q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        const int32_t px = _mm_cvtsi128_si32(q);
        std::memcpy(out + size_t(x) * 4, &px, 4);
    }
#else
    Ints4 sum = {0, 0, 0, 0};
    for (int32_t i = 0; i < bx; ++i) sum += LoadShorts(S + size_t(i) * 4);
    for (int32_t x = 0; x < outW; ++x) {
        sum += LoadShorts(S + size_t(x + bx) * 4) - LoadShorts(S + size_t(x) * 4);
        count += int32_t(C[x + bx]) - int32_t(C[x]);
        const float c = float(std::max(count, 1));
        const Floats4 q = __builtin_convertvector(sum, Floats4) / Floats4{c, c, c, float(area)};
        StoreBytes(__builtin_convertvector(q, Ints4), out + size_t(x) * 4);
    }
#endif
}

#if PL_BOX_WIDE
// AddAndDrop and ColourRow with the 256-bit lanes of processors that have them: the same sums,
// the same float quotients, twice the lanes an instruction.
__attribute__((target("avx2"))) void AddAndDropWide(uint16_t* sums, uint32_t* counts, size_t n, int32_t w,
                                                    const uint8_t* add, const uint8_t* drop) {
    size_t i = 0;
    // A missing row reads as zeros (and as transparent pixels, for the counts).
    static const uint8_t kZeros[32] = {};
    const uint8_t* a = add ? add : kZeros;
    const uint8_t* d = drop ? drop : kZeros;
    const size_t sa = add ? 32 : 0, sd = drop ? 32 : 0;  // a missing row's zeros stay where they are
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 32 <= n; i += 32, a += sa, d += sd) {
        __m256i* s = reinterpret_cast<__m256i*>(sums + i);
        const __m256i lo = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))));
        const __m256i hi =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16))),
                             _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16))));
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), lo));
        _mm256_storeu_si256(s + 1, _mm256_add_epi16(_mm256_loadu_si256(s + 1), hi));
        if (counts) {
            // -1 where a pixel's alpha is 0; a missing row counts as all transparent.
            const __m256i ta = _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), 24), zero);
            const __m256i td = _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), 24), zero);
            __m256i* c = reinterpret_cast<__m256i*>(counts + i / 4);
            _mm256_storeu_si256(c, _mm256_add_epi32(_mm256_loadu_si256(c), _mm256_sub_epi32(ta, td)));
        }
    }
    const size_t done = i / 4;
    for (; i < n; ++i) sums[i] = uint16_t(sums[i] + (add ? add[i] : 0) - (drop ? drop[i] : 0));
    if (counts)
        for (size_t j = done; j < size_t(w); ++j)
            counts[j] += uint32_t(add && add[j * 4 + 3] != 0) - uint32_t(drop && drop[j * 4 + 3] != 0);
}

__attribute__((target("avx2"))) void ColourRowWide(const uint16_t* S, const uint32_t* C, int32_t bx, int32_t outW,
                                                   uint32_t area, uint8_t* out) {
    int32_t count = 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int32_t i = 0; i < bx; ++i) {
        sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(i) * 4)), zero));
        count += int32_t(C[i]);
    }
    const __m256 colourLanes = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
    const float a = float(area);
    const __m256 least = _mm256_set_ps(a, 1, 1, 1, a, 1, 1, 1);
    int32_t x = 0;
    // Two output columns at once: their sums one after the other, divided together.
    for (; x + 2 <= outW; x += 2) {
        const __m256i d = _mm256_sub_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + size_t(x + bx) * 4))),
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + size_t(x) * 4))));
        const __m128i first = _mm_add_epi32(sum, _mm256_castsi256_si128(d));
        sum = _mm_add_epi32(first, _mm256_extracti128_si256(d, 1));
        const int32_t c0 = count + int32_t(C[x + bx]) - int32_t(C[x]);
        count = c0 + int32_t(C[x + 1 + bx]) - int32_t(C[x + 1]);
        const __m256 n = _mm256_set_m128(_mm_set1_ps(float(count)), _mm_set1_ps(float(c0)));
        const __m256 div = _mm256_max_ps(_mm256_and_ps(n, colourLanes), least);
        const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_set_m128i(sum, first)), div));
        const __m128i b = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_packus_epi16(b, b));
    }
    for (; x < outW; ++x) {
        sum = _mm_add_epi32(sum, _mm_sub_epi32(
                                     _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(x + bx) * 4)), zero),
                                     _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(x) * 4)), zero)));
        count += int32_t(C[x + bx]) - int32_t(C[x]);
        const __m128 div = _mm_max_ps(_mm_and_ps(_mm_set1_ps(float(count)), _mm256_castps256_ps128(colourLanes)),
                                      _mm256_castps256_ps128(least));
        __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), div));
        q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        const int32_t px = _mm_cvtsi128_si32(q);
        std::memcpy(out + size_t(x) * 4, &px, 4);
    }
}
#endif

// A plane row's running sums (lanes interleaved) divided by the area, into bytes.
void DivideRow(const uint32_t* sums, size_t n, uint32_t area, uint8_t* out) {
    const float a = float(area);
    const Floats4 d = {a, a, a, a};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Ints4 v;
        std::memcpy(&v, sums + i, sizeof v);  // each below 2^24
        StoreBytes(__builtin_convertvector(__builtin_convertvector(v, Floats4) / d, Ints4), out + i);
    }
    for (; i < n; ++i) out[i] = BoxQuotient(sums[i], area);
}

#if PL_BOX_WIDE
// ColourRowWide with the 512-bit lanes: four output columns at once. Their sums' steps are
// taken together and added up across the four columns (each column's sums then the window's
// sums), then all four divided in one go: the same sums and the same float quotients.
__attribute__((target("avx512f"))) void ColourRowWidest(const uint16_t* S, const uint32_t* C, int32_t bx,
                                                         int32_t outW, uint32_t area, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    int32_t count = 0;
    for (int32_t i = 0; i < bx; ++i) {
        sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(i) * 4)), zero));
        count += int32_t(C[i]);
    }
    const __m512i each = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);  // a column's count, four times
    const __m512i back1 = _mm512_set_epi32(11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0);  // one column on
    const __m512i back2 = _mm512_set_epi32(7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);    // two columns on
    const __m512 colourLanes = _mm512_castsi512_ps(_mm512_set4_epi32(0, -1, -1, -1));
    const __m512 least = _mm512_set4_ps(float(area), 1, 1, 1);
    __m512i sums = _mm512_broadcast_i32x4(sum);
    __m512i counts = _mm512_set1_epi32(count);
    const __m512i last = _mm512_set1_epi32(15);  // the fourth column's lanes, spread
    const __m512i lastColumn = _mm512_set_epi32(15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13, 12);
    int32_t x = 0;
    for (; x + 4 <= outW; x += 4) {
        __m512i d = _mm512_sub_epi32(
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(S + size_t(x + bx) * 4))),
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(S + size_t(x) * 4))));
        const __m128i cd = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(C + x + bx)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(C + x)));
        __m512i c = _mm512_permutexvar_epi32(each, _mm512_castsi128_si512(cd));
        d = _mm512_add_epi32(d, _mm512_maskz_permutexvar_epi32(0xFFF0, back1, d));
        c = _mm512_add_epi32(c, _mm512_maskz_permutexvar_epi32(0xFFF0, back1, c));
        d = _mm512_add_epi32(d, _mm512_maskz_permutexvar_epi32(0xFF00, back2, d));
        c = _mm512_add_epi32(c, _mm512_maskz_permutexvar_epi32(0xFF00, back2, c));
        const __m512i s4 = _mm512_add_epi32(sums, d), c4 = _mm512_add_epi32(counts, c);
        sums = _mm512_permutexvar_epi32(lastColumn, s4);
        counts = _mm512_permutexvar_epi32(last, c4);
        const __m512 div = _mm512_max_ps(
            _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(_mm512_cvtepi32_ps(c4)), _mm512_castps_si512(colourLanes))),
            least);
        const __m512i q = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(s4), div));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm512_cvtusepi32_epi8(q));
    }
    sum = _mm512_castsi512_si128(sums);
    count = _mm_cvtsi128_si32(_mm512_castsi512_si128(counts));
    const __m128 colour4 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 least4 = _mm_set_ps(float(area), 1, 1, 1);
    for (; x < outW; ++x) {
        sum = _mm_add_epi32(sum, _mm_sub_epi32(
                                     _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(x + bx) * 4)), zero),
                                     _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + size_t(x) * 4)), zero)));
        count += int32_t(C[x + bx]) - int32_t(C[x]);
        const __m128 div = _mm_max_ps(_mm_and_ps(_mm_set1_ps(float(count)), colour4), least4);
        __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), div));
        q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        const int32_t px = _mm_cvtsi128_si32(q);
        std::memcpy(out + size_t(x) * 4, &px, 4);
    }
}

// DivideRow with the 256-bit lanes: the same float quotients, eight a division.
__attribute__((target("avx2"))) inline __m256i EightQuotients(const uint32_t* sums, __m256 d) {
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums))), d));
}

__attribute__((target("avx2"))) void DivideRowWide(const uint32_t* sums, size_t n, uint32_t area, uint8_t* out) {
    const __m256 d = _mm256_set1_ps(float(area));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // Packing works within each half: the halves' order is put right at the end.
        const __m256i lo = _mm256_packs_epi32(EightQuotients(sums + i, d), EightQuotients(sums + i + 8, d));
        const __m256i hi = _mm256_packs_epi32(EightQuotients(sums + i + 16, d), EightQuotients(sums + i + 24, d));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    DivideRow(sums + i, n - i, area, out + i);
}
#endif

// A plane row's window sums along the row (lanes interleaved): output column x sums the columns
// x + 1 ... x + bx of S. The steps from one column to the next are made first, all at once; what
// is left in order is one addition a lane and column.
void RunningSums(const uint16_t* S, int32_t lanes, int32_t bx, int32_t outW, uint32_t* t) {
    const size_t n = size_t(outW) * size_t(lanes), reach = size_t(bx) * size_t(lanes);
    for (size_t i = 0; i < n; ++i) t[i] = uint32_t(S[i + reach]) - uint32_t(S[i]);
    if (lanes == 1) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < bx; ++i) sum += S[i];
        for (size_t i = 0; i < n; ++i) t[i] = sum += t[i];
        return;
    }
    uint32_t s0 = 0, s1 = 0;
    for (int32_t i = 0; i < bx; ++i) s0 += S[2 * i], s1 += S[2 * i + 1];
    for (size_t i = 0; i < n; i += 2) t[i] = s0 += t[i], t[i + 1] = s1 += t[i + 1];
}

}  // namespace

int32_t BoxPixelBytes(BoxPixels kind) {
    switch (kind) {
        case BoxPixels::kColour:
            return 4;
        case BoxPixels::kPlane:
            return 1;
        case BoxPixels::kPlanePair:
            return 2;
    }
    return 1;
}

bool BoxBlurRows::WideLanesHere() {
#if PL_BOX_WIDE
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool BoxBlurRows::WidestLanesHere() {
#if PL_BOX_WIDE
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

BoxBlurRows::BoxBlurRows(bool wide, bool widest)
    : wide_(wide && WideLanesHere()), widest_(wide_ && widest && WidestLanesHere()) {}
BoxBlurRows::~BoxBlurRows() = default;

void BoxBlurRows::Start(BoxPixels kind, const std::vector<BoxStep>& steps, const uint8_t* src, size_t stride) {
    Start(kind, steps, RowSource());
    src_ = src, stride_ = stride;
    if (used_ > 0) stages_[0].ring.clear();
}

void BoxBlurRows::Start(BoxPixels kind, const std::vector<BoxStep>& steps, RowSource source) {
    kind_ = kind;
    source_ = std::move(source);
    src_ = nullptr, stride_ = 0;
    if (stages_.size() < steps.size()) stages_.resize(steps.size());
    used_ = steps.size();
    const size_t lanes = size_t(BoxPixelBytes(kind));
    size_t widest = 0;
    for (size_t k = 0; k < used_; ++k) {
        Stage& s = stages_[k];
        s.g = steps[k];
        s.g.bx = std::clamp(s.g.bx, 1, 255), s.g.by = std::clamp(s.g.by, 1, 255);
        // The window of output column 0 begins at input column -ox - bx / 2: that column is the
        // sums' column 1.
        s.padL = s.g.ox + s.g.bx / 2 + 1;
        const size_t columns = SumColumns(s.g, s.padL);
        s.sums.assign(columns * lanes, 0);
        if (kind == BoxPixels::kColour) s.counts.assign(columns, 0);
        s.ringRows = std::min(s.g.by + 1, std::max(s.g.inH, 1));
        s.ring.resize(size_t(s.ringRows) * size_t(s.g.inW) * lanes);
        s.added = 0, s.inWindow = 0, s.next = 0;
        widest = std::max(widest, size_t(s.g.outW) * lanes);
    }
    if (kind != BoxPixels::kColour) sums_.resize(widest);
}

void BoxBlurRows::NextRow(uint8_t* out) {
    if (used_ == 0) return;
    Stage& last = stages_[used_ - 1];
    Produce(used_ - 1, last.next, out);
}

const uint8_t* BoxBlurRows::Input(size_t k, int32_t row, bool fetch) {
    if (k == 0 && src_ != nullptr) return src_ + size_t(row) * stride_;
    Stage& s = stages_[k];
    uint8_t* slot = s.ring.data() + size_t(row % s.ringRows) * size_t(s.g.inW) * size_t(BoxPixelBytes(kind_));
    if (fetch) {
        if (k == 0) {
            source_(row, slot);
        } else {
            Produce(k - 1, row, slot);
        }
    }
    return slot;
}

void BoxBlurRows::AddRows(uint16_t* sums, uint32_t* counts, size_t n, int32_t w, const uint8_t* add,
                          const uint8_t* drop) const {
#if PL_BOX_WIDE
    if (wide_) {
        AddAndDropWide(sums, counts, n, w, add, drop);
        return;
    }
#endif
    AddAndDrop(sums, counts, n, w, add, drop);
}

void BoxBlurRows::Produce(size_t k, int32_t y, uint8_t* out) {
    Stage& s = stages_[k];
    const BoxStep& g = s.g;
    const size_t lanes = size_t(BoxPixelBytes(kind_));
    s.next = y + 1;
    // The window of output row y: input rows last - by + 1 ... last.
    const int32_t last = y - g.oy + g.by / 2;
    const size_t n = size_t(g.inW) * lanes;
    uint16_t* sums = s.sums.data() + size_t(s.padL) * lanes;
    uint32_t* counts = kind_ == BoxPixels::kColour ? s.counts.data() + s.padL : nullptr;
    const int32_t drop = last - g.by;
    const bool drops = drop >= 0 && drop < g.inH;
    // The rows that enter the window (before the first output row, all those its window holds),
    // the last of them with the row that leaves it.
    while (s.added <= std::min(last, g.inH - 1)) {
        const int32_t row = s.added++;
        const uint8_t* in = Input(k, row, true);
        const bool withDrop = drops && row == std::min(last, g.inH - 1);
        AddRows(sums, counts, n, g.inW, in, withDrop ? Input(k, drop, false) : nullptr);
        ++s.inWindow;
        if (withDrop) --s.inWindow;
    }
    if (drops && last > g.inH - 1) {
        AddRows(sums, counts, n, g.inW, nullptr, Input(k, drop, false));
        --s.inWindow;
    }
    if (s.inWindow == 0) {  // every sum is back to 0
        std::memset(out, 0, size_t(g.outW) * lanes);
        return;
    }

    // Along the row: output column x sums the columns x + 1 ... x + bx.
    const uint16_t* S = s.sums.data();
    const int32_t bx = g.bx, outW = g.outW;  // held apart from the stage, which the stores may alias
    const uint32_t area = uint32_t(g.bx * g.by);
    auto Divide = [this](const uint32_t* sums, size_t n, uint32_t a, uint8_t* to) {
#if PL_BOX_WIDE
        if (wide_) {
            DivideRowWide(sums, n, a, to);
            return;
        }
#endif
        DivideRow(sums, n, a, to);
    };
    switch (kind_) {
        case BoxPixels::kColour:
#if PL_BOX_WIDE
            if (widest_) {
                ColourRowWidest(S, s.counts.data(), bx, outW, area, out);
                break;
            }
            if (wide_) {
                ColourRowWide(S, s.counts.data(), bx, outW, area, out);
                break;
            }
#endif
            ColourRow(S, s.counts.data(), bx, outW, area, out);
            break;
        case BoxPixels::kPlane:
        case BoxPixels::kPlanePair: {
            uint32_t* t = sums_.data();
            RunningSums(S, kind_ == BoxPixels::kPlane ? 1 : 2, bx, outW, t);
            Divide(t, size_t(outW) * lanes, area, out);
            break;
        }
    }
}

std::vector<BoxStep> GrowingBoxSteps(int32_t w, int32_t h, int32_t bx, int32_t by, int32_t passes) {
    std::vector<BoxStep> steps;
    const int32_t gx = std::clamp(bx, 0, 255) / 2, gy = std::clamp(by, 0, 255) / 2;
    for (int32_t p = 0; p < passes; ++p) {
        steps.push_back(BoxStep{w, h, w + 2 * gx, h + 2 * gy, gx, gy, std::max(bx, 1), std::max(by, 1)});
        w += 2 * gx, h += 2 * gy;
    }
    return steps;
}
