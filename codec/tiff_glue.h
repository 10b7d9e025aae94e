#pragma once
// TIFF writing (libtiff) into memory: 8-bit RGBA, unassociated alpha, Deflate compression.
// libtiff errors never escape: the function returns false.
//
// Thread safety: may run on several threads at once (libtiff's warning and error handlers, which
// are process-wide, are not touched).

#include <cstdint>
#include <vector>

// Writes rows of width x 4 bytes R, G, B, A (top row first) as one TIFF image. A dpi of
// 1 ... 65535 is recorded (X and Y resolution, unit inch); 0 records none. False, out empty, for a
// null picture, a side of 0, more than 2^27 pixels, or a library error.
bool EncodeTiffRgba(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                    uint32_t dpi = 0);
