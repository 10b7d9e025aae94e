#include "codec/wav.h"

#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool RateToCode(uint32_t rate, uint8_t& code) {
    switch (rate) {
    case 5512: case 5513: code = 0; return true;
    case 11024: case 11025: code = 1; return true;
    case 22048: case 22050: code = 2; return true;
    case 44096: case 44100: code = 3; return true;  // 44096 = 5512 << 3, as the SWF sound glue writes it
    default: break;
    }
    const uint32_t k = rate / 1000;
    if (k < 4 || k > 255) return false;
    code = static_cast<uint8_t>(k);
    return true;
}

}  // namespace

CSoundFormatChunk::CSoundFormatChunk(bool stereo, bool sixteenBit, uint8_t rateCode)
    : channels(stereo ? 2 : 1),
      sampleRate(5512u << (rateCode & 3)),
      bitsPerSample(sixteenBit ? 16 : 8) {
    blockAlign = static_cast<uint16_t>(bitsPerSample / 8 * channels);
    bytesPerSecond = uint32_t{blockAlign} * sampleRate;
}

bool WriteWav(const CSoundFormatChunk& format, const uint8_t* samples, size_t size, std::vector<uint8_t>& wav) {
    wav.clear();
    if (size > 0xFFFFFFFFu - 44 || (size > 0 && samples == nullptr)) return false;
    const uint32_t len = static_cast<uint32_t>(size);
    wav.reserve(size_t{len} + 44);
    PutTag(wav, "RIFF");
    PutU32(wav, len + 36);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    PutU32(wav, format.chunkSize);
    PutU16(wav, format.formatTag);
    PutU16(wav, format.channels);
    PutU32(wav, format.sampleRate);
    PutU32(wav, format.bytesPerSecond);
    PutU16(wav, format.blockAlign);
    PutU16(wav, format.bitsPerSample);
    PutTag(wav, "data");
    PutU32(wav, len);
    if (size > 0) wav.insert(wav.end(), samples, samples + size);
    return true;
}

bool ParseWav(const uint8_t* data, size_t size, WavHeader& header, uint32_t& dataOffset) {
    header = WavHeader{};
    dataOffset = 0;
    if (data == nullptr || size < 12 || size > 0xFFFFFFFFu) return false;
    if (std::memcmp(data, "RIFF", 4) != 0 || GetU32(data + 4) != size - 8 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return false;
    }
    WavHeader h;
    bool haveFmt = false;
    bool haveData = false;
    uint32_t blockAlign = 0;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t length = GetU32(chunk + 4);
        const uint64_t body = pos + 8;
        // The first format chunk and the first data chunk after it count; repeats are ignored, so
        // the sample count always matches the format it was counted with.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
            if (length < 16 || body + 16 > size) return false;
            const uint8_t* f = data + body;
            if (GetU16(f) != 1) return false;  // PCM only
            const uint16_t channels = GetU16(f + 2);
            const uint16_t bits = GetU16(f + 14);
            if (channels != 1 && channels != 2) return false;
            if (bits != 8 && bits != 16) return false;
            if (!RateToCode(GetU32(f + 4), h.rateCode)) return false;
            h.channelsMinus1 = static_cast<uint8_t>(channels - 1);
            h.is16 = bits == 16 ? 1 : 0;
            blockAlign = channels * (bits / 8u);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            if (!haveFmt) return false;
            // A data chunk that claims more than the file holds is cut to whole sample frames
            // within the file.
            const uint64_t avail = size - body;
            const uint64_t bytes = length < avail ? length : avail;
            h.samples = static_cast<uint32_t>(bytes / blockAlign);
            h.dataSize = h.samples * blockAlign;
            dataOffset = static_cast<uint32_t>(body);
            haveData = true;
        }
        pos = body + length;  // 64-bit: cannot wrap
    }
    if (!haveData || h.samples == 0) {
        dataOffset = 0;
        return false;
    }
    h.valid = 1;
    header = h;
    return true;
}

bool GetWavRange(const uint8_t* data, size_t size, uint32_t firstSample, uint32_t& byteOffset,
                 uint32_t& byteCount) {
    byteOffset = 0;
    byteCount = 0;
    WavHeader h;
    uint32_t offset = 0;
    if (!ParseWav(data, size, h, offset) || firstSample >= h.samples) return false;
    const uint64_t align = (h.channelsMinus1 + 1u) * (h.is16 ? 2u : 1u);
    const uint64_t skip = firstSample * align;
    if (skip >= h.dataSize) return false;
    byteOffset = static_cast<uint32_t>(offset + skip);
    byteCount = static_cast<uint32_t>(h.dataSize - skip);
    return true;
}
