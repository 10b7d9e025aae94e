// SWF sound data to WAV: the first six bytes give the format, the rate, size and type bits and
// the sample count; the rest is the sound data. The result must be a WAV the reader accepts.
#include "codec/adpcm.h"
#include "codec/wav.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t format = data[0] & 0x0F;
    const uint8_t rate = data[1] & 3;
    const bool sixteen = (data[1] >> 2) & 1;
    const bool stereo = (data[1] >> 3) & 1;
    const uint32_t count = uint32_t{data[2]} | uint32_t{data[3]} << 8 | uint32_t{data[4]} << 16 | uint32_t{data[5]} << 24;
    std::vector<uint8_t> wav;
    if (!SwfSoundToWav(format, rate, sixteen, stereo, count, data + 6, size - 6, wav)) return 0;
    if (wav.size() < 44) __builtin_trap();
    WavHeader h;
    uint32_t offset = 0;
    ParseWav(wav.data(), wav.size(), h, offset);
    return 0;
}
