// Bitmap filters and the reflection on a small bitmap, with filter records from arbitrary bytes:
// byte 0 and 1 give the bitmap size, byte 2 the scale, bytes 3 … 8 a reflection record (three
// signed 16-bit values), the rest an SWF filter list.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/filters.h"
#include "swf/swffilter.h"
#include "swf/swfrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    int32_t width = 1 + data[0] % 24, height = 1 + data[1] % 24;
    static const double kScales[] = {1.0, 2.0, 10.0, 0.05};
    const double scale = kScales[data[2] % 4];
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[(i * 7 + 3) % size];
    const int32_t w0 = width, h0 = height;

    SwfCursor in(data + 9, size - 9);
    std::vector<std::unique_ptr<CSWFFilter>> filters;
    ReadFilterList(in, filters);
    for (const auto& f : filters) {
        if (f) pixels = ApplySWFFilter(pixels.data(), width, height, *f, scale);
        if (int64_t{width} * height > kMaxFilterPixels || pixels.size() != size_t(width) * size_t(height) * 4)
            __builtin_trap();
    }
    CSWFFilterReflection r;
    r.height = int16_t(data[3] | data[4] << 8);
    r.opacity = int16_t(data[5] | data[6] << 8);
    r.distance = int16_t(data[7] | data[8] << 8);
    pixels = ApplyReflectionEffect(pixels.data(), width, height, r, w0, h0, scale);
    if (int64_t{width} * height > kMaxFilterPixels || pixels.size() != size_t(width) * size_t(height) * 4)
        __builtin_trap();
    return 0;
}
