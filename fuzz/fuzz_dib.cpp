// BMP file images: header check, pixel decoding, PNG conversion; and the SWF lossless builder
// with its parameters taken from the first bytes.
#include "codec/dib.h"
#include "codec/png_glue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DibInfo info;
    if (DecodeDib(data, size, info) && uint32_t{info.width} * info.height <= (1u << 16)) {
        DibPixels pix;
        DecodeDibPixels(data, size, true, pix);
        std::vector<uint8_t> png;
        ConvertDibToPng(data, size, (size & 1) != 0, png);
    }
    if (size >= 6) {
        const uint32_t width = 1 + data[0] % 64;
        const uint32_t height = 1 + data[1] % 64;
        const uint32_t bpp = data[2] % 5;
        std::vector<uint8_t> bmp;
        if (BuildDibFromLossless(data + 5, size - 5, width, height, bpp, data[3], data[4] & 1, bmp)) {
            DibPixels pix;
            DecodeDibPixels(bmp.data(), bmp.size(), false, pix);
        }
    }
    return 0;
}
