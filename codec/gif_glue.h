#pragma once
// GIF reading (giflib) from memory: the first frame of the file, as one picture of the logical
// screen's size. Interlaced frames, local or global palettes and the graphic control block's
// transparent index (alpha 0) are handled; a frame that reaches outside the screen is clipped (an
// empty screen takes the frame's extent, at most 65535 a side) and screen pixels the frame does
// not cover are transparent black. giflib errors never escape.
//
// Thread safety: may run on several threads at once (each call has its own decoder).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/png_glue.h"

// The largest picture a GIF may describe, in pixels, for the screen and for the frame alike.
inline constexpr uint64_t kMaxGifPixels = uint64_t{1} << 27;

// True when the bytes start with "GIF87a" or "GIF89a".
bool IsGifData(const uint8_t* data, size_t size);

// The most pixels a GIF of `size` bytes can describe: 1 M, and 4096 for every byte (an LZW code
// stands for at most 4096 pixels, and the codes that stand for long runs are 12 bits long: no
// stream reaches 3000 pixels a byte).
uint64_t GifPixelsDescribable(size_t size);

// Decodes the first frame into 32-bit pixels (0xAARRGGBB, not premultiplied). False, out empty,
// for data that is not a GIF, a screen or frame of more than maxPixels pixels or of more than
// GifPixelsDescribable(size) (or of no pixels),
// a file without an image, a frame without a palette, an LZW code size outside 1 … 8, or a
// truncated or damaged LZW stream.
bool DecodeGifFromMemory(const uint8_t* data, size_t size, DecodedImage32& out,
                         uint64_t maxPixels = kMaxGifPixels);

// Whether every record of the GIF reads to its end (a missing trailer after the last whole record
// is forgiven); false for data cut inside a frame or block, or damaged records.
bool GifReadsToItsEnd(const uint8_t* data, size_t size);

// The first frame of a GIF as an 8-bit RGBA PNG (through EncodePngRgba). False, png empty, when
// the GIF cannot be decoded or the PNG not written.
bool ConvertGifToPng(const uint8_t* data, size_t size, std::vector<uint8_t>& png);
