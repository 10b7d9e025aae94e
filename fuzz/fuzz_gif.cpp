// GIF data: the first frame is decoded with a pixel cap small enough for the fuzzer's memory
// limit; a decoded picture must have exactly width × height pixels, and the PNG conversion of
// small inputs must agree with the decoder on success.
#include "codec/gif_glue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedImage32 img;
    const bool ok = DecodeGifFromMemory(data, size, img, uint64_t{1} << 22);
    if (ok && (img.width == 0 || img.height == 0 || img.pixels.size() != size_t{img.width} * img.height)) {
        __builtin_trap();
    }
    if (!ok && !img.pixels.empty()) __builtin_trap();
    if (ok && img.pixels.size() <= (size_t{1} << 16)) {
        std::vector<uint8_t> png;
        if (!ConvertGifToPng(data, size, png)) __builtin_trap();
        DecodedImage32 back;
        if (!DecodePngFromMemory(png.data(), png.size(), back) || back.pixels != img.pixels) __builtin_trap();
    }
    return 0;
}
