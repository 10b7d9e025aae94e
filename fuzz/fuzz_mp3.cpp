// MP3 stream reader: header walk, frame search, decoding to a preview, and the resampler reading
// the decoded stream from several positions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/sound.h"
#include "model/sounddecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    uint32_t samples = 0, offset = 0, index = 0, start = 0;
    uint8_t is16 = 0, stereo = 0, rateCode = 0;
    uint16_t bitRate = 0;
    const bool parsed = ParseMp3(data, n, samples, is16, stereo, rateCode, bitRate);
    FindMp3Frame(data, n, samples / 2, offset, index, start);

    kepSound sound;
    sound.SetData(std::vector<uint8_t>(data, data + size));
    if (!parsed) return 0;

    kepSoundSource source;
    source.data = data;
    source.size = n;
    source.kind = 1;
    source.sampleCount = samples;
    source.stereo = stereo;
    source.rateCode = rateCode;
    kepSoundInfo info;
    info.effect = kepSoundInfo::kFadeIn;
    kepSoundConverter converter;
    if (!converter.Init(source, &info, 2, 5512, stereo, 4096, 1)) return 0;
    std::vector<int16_t> out(2 * 1024);
    const int32_t total = static_cast<int32_t>(converter.TotalSamples());
    for (int32_t first : {total / 2, 0, total - 100, -50}) converter.Read(out.data(), first, 1024);
    return 0;
}
