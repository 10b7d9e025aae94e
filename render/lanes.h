#pragma once
// Four lanes of numbers in one processor register (GCC vector extensions, which Clang shares), for
// the pixel loops of the filters: a pixel's four channels, or four pixels of one channel. Each
// lane computes exactly what the same scalar operations would.
//
// Thread safety: pure functions of their arguments; any thread may call them at once.

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Bytes4 = uint8_t __attribute__((vector_size(4)));
using Shorts4 = uint16_t __attribute__((vector_size(8)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// Four lanes as four bytes, each capped to 0 ... 255.
inline void StoreBytes(const Ints4& v, uint8_t* out) {
#if defined(__SSE2__)
    __m128i x;
    std::memcpy(&x, &v, sizeof x);
    x = _mm_packs_epi32(x, x);
    x = _mm_packus_epi16(x, x);
    const int32_t packed = _mm_cvtsi128_si32(x);
    std::memcpy(out, &packed, 4);
#else
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k]);
#endif
}

// Four bytes as four lanes.
inline Ints4 LoadBytes(const uint8_t* p) {
    Bytes4 b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(b, Ints4);
}

// Four 16-bit numbers as four lanes.
inline Ints4 LoadShorts(const uint16_t* p) {
    Shorts4 s;
    std::memcpy(&s, p, 8);
    return __builtin_convertvector(s, Ints4);
}
