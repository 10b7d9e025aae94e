// PNG data: header reading and full decoding; and the SWF lossless-with-alpha conversion with its
// parameters taken from the first bytes. The chunk checksums of a copy are recomputed first, so
// mutations reach the decoder instead of stopping at the checksum test.
#include "codec/png_glue.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> WithFixedChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> b(data, data + size);
    size_t pos = 8;
    while (pos + 12 <= b.size()) {
        const uint32_t len = uint32_t{b[pos]} << 24 | uint32_t{b[pos + 1]} << 16 | uint32_t{b[pos + 2]} << 8 | b[pos + 3];
        if (len > b.size() - pos - 12) break;
        const uLong crc = crc32(crc32(0, nullptr, 0), &b[pos + 4], static_cast<uInt>(len + 4));
        const size_t at = pos + 8 + len;
        b[at] = static_cast<uint8_t>(crc >> 24);
        b[at + 1] = static_cast<uint8_t>(crc >> 16);
        b[at + 2] = static_cast<uint8_t>(crc >> 8);
        b[at + 3] = static_cast<uint8_t>(crc);
        pos = at + 4;
    }
    return b;
}

void Decode(const uint8_t* data, size_t size) {
    uint16_t w = 0, h = 0;
    uint8_t depth = 0;
    ReadPngInfoFromMemory(data, size, w, h, depth);
    DecodedImage32 img;
    if (DecodePngFromMemory(data, size, img) && img.pixels.size() != size_t{img.width} * img.height) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Decode(data, size);
    const std::vector<uint8_t> fixed = WithFixedChecksums(data, size);
    Decode(fixed.data(), fixed.size());
    if (size >= 5) {
        const uint32_t width = 1 + data[0] % 64;
        const uint32_t height = 1 + data[1] % 64;
        const uint32_t bpp = (data[2] & 1) ? 4 : 1;
        std::vector<uint8_t> png;
        ConvertLossless2ToPng(data + 4, size - 4, width, height, bpp, data[3], png);
    }
    return 0;
}
