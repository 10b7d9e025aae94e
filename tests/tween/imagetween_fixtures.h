#pragma once
// Small pictures for the image-tween tests, written here byte by byte: 32-bit bottom-up BMP file
// images in the layout the morph itself produces, and a top-row-first pixel view of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "model/image.h"

namespace imagetween_test {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
inline uint32_t Get(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | b[at + k];
    return v;
}

// pixel(x, y) with y = 0 at the top gives 0xAARRGGBB.
inline Bytes Bmp32(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    Bytes b(54 + size_t(w) * h * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, uint32_t(b.size()), 4);
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, uint32_t(w), 4);
    Put(b, 22, uint32_t(h), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, 32, 2);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) Put(b, 54 + (size_t(h - 1 - y) * w + x) * 4, pixel(x, y), 4);
    return b;
}

inline std::unique_ptr<kepImage> Image(const Bytes& bmp) {
    auto image = std::make_unique<kepImage>();
    image->SetData(bmp, kepImage::kBmp);
    return image;
}

inline Bytes RandomBmp(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    return Bmp32(w, h, [&](int32_t, int32_t) { return static_cast<uint32_t>(rng()); });
}

inline Bytes SolidBmp(int32_t w, int32_t h, uint32_t colour) {
    return Bmp32(w, h, [&](int32_t, int32_t) { return colour; });
}

// The pixel (x, y), top row 0, of a 32-bit bottom-up BMP file image.
inline uint32_t PixelAt(const Bytes& bmp, int32_t x, int32_t y) {
    const int32_t w = static_cast<int32_t>(Get(bmp, 18, 4));
    const int32_t h = static_cast<int32_t>(Get(bmp, 22, 4));
    return Get(bmp, 54 + (size_t(h - 1 - y) * w + x) * 4, 4);
}

// Every channel c turned into (c * w) >> 8.
inline uint32_t Weighted(uint32_t px, uint32_t w) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((px >> s) & 255) * w) >> 8) << s;
    return out;
}

}  // namespace imagetween_test
