#pragma once
// Bitmap filters of placed characters: drop shadow, blur, glow and colour matrix on 32-bit
// bitmaps (bytes blue, green, red, alpha; straight colour; rows top-down like the device, so a
// 45-degree shadow falls right and down). Each call returns a new bitmap and its size; the input
// stays the caller's.
//
// Hostile records are bounded: blur sizes are clamped to 0 … 255, sizes are computed in 64 bits,
// and a result larger than kMaxFilterPixels (or a side beyond kMaxDeviceSide) is not made: the
// filter is then skipped and the result is an unchanged copy of the input.
//
// Thread safety: no shared state; calls on different bitmaps run in parallel.

#include <cstdint>
#include <vector>

class CSWFFilter;

inline constexpr int64_t kMaxFilterPixels = int64_t{1} << 24;  // 64 MiB of pixels

// The filter applied to a width x height bitmap; width and height become the result's size.
// The convolution filter and unknown types give an unchanged copy.
std::vector<uint8_t> ApplySWFFilter(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                                    double scale);

class CSWFFilterReflection;

// The reflection below the bitmap: the result keeps the width and has the height
// h + 2 x (objectHeight + gap) with the picture in the middle and the fading mirror in the bottom
// rows. objectHeight is the height before any filter of the list. Height and opacity percentages
// and the gap are clamped to 0 … 100; a result past the cap is not made (an unchanged copy).
std::vector<uint8_t> ApplyReflectionEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                           const CSWFFilterReflection& filter, int32_t objectWidth,
                                           int32_t objectHeight, double scale);
