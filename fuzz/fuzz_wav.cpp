// WAV file images: the header reader and the sample ranges it hands out, which are read whole.
#include "codec/wav.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavHeader h;
    uint32_t offset = 0;
    if (!ParseWav(data, size, h, offset)) return 0;
    if (h.samples == 0 || size_t{offset} + h.dataSize > size) __builtin_trap();
    volatile uint8_t sum = 0;
    for (uint32_t first : {0u, h.samples / 2, h.samples - 1}) {
        uint32_t at = 0, count = 0;
        if (!GetWavRange(data, size, first, at, count)) __builtin_trap();
        if (size_t{at} + count > size) __builtin_trap();
        for (uint32_t i = 0; i < count; ++i) sum = sum + data[at + i];
    }
    return 0;
}
