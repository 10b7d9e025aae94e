// PNG data: header reading and full decoding; and the SWF lossless-with-alpha conversion with its
// parameters taken from the first bytes.
#include "swf/codec/png_glue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t w = 0, h = 0;
    uint8_t depth = 0;
    ReadPngInfoFromMemory(data, size, w, h, depth);
    DecodedImage32 img;
    if (DecodePngFromMemory(data, size, img) && img.pixels.size() != size_t{img.width} * img.height) {
        __builtin_trap();
    }
    if (size >= 5) {
        const uint32_t width = 1 + data[0] % 64;
        const uint32_t height = 1 + data[1] % 64;
        const uint32_t bpp = (data[2] & 1) ? 4 : 1;
        std::vector<uint8_t> png;
        ConvertLossless2ToPng(data + 4, size - 4, width, height, bpp, data[3], png);
    }
    return 0;
}
