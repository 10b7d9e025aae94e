// JPEG data: sizing, decoding, lossless rewriting, SWF repair and table joining, and the SWF
// JPEG-with-alpha conversion (the input split in two at a point given by its last byte).
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t w = 0, h = 0;
    ReadJpegMemorySize(data, size, w, h);
    std::vector<uint8_t> rgb;
    if (DecodeJpegFromMemory(data, size, rgb, w, h) && rgb.size() != size_t{w} * h * 3) __builtin_trap();
    std::vector<uint8_t> out;
    RewriteJpegLossless(data, size, out);
    std::vector<uint8_t> repaired;
    if (RepairSwfJpeg(data, size, repaired) && repaired != std::vector<uint8_t>(data, data + size)) {
        DecodeJpegFromMemory(repaired.data(), repaired.size(), rgb, w, h);
    }
    if (size >= 2) {
        const size_t split = data[size - 1] * size / 256;
        std::vector<uint8_t> joined;
        JoinJpegTables(data, split, data + split, size - 1 - split, joined);
        std::vector<uint8_t> png;
        ConvertJpegAlphaToPng(data + split, size - 1 - split, data, split, png);
    }
    return 0;
}
