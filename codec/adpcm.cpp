/*
 * Unpacks a bit stream of 2- to 5-bit ADPCM codes into 16-bit samples and wraps SWF sound data as
 * WAV images. SwfSoundToWav hands uncompressed data straight to WriteWav; for ADPCM it caps the
 * sample count, runs a CAdpcmDecoder over the data and stores the result low byte first. The
 * decoder carries its bit buffer, code size and each channel's last sample and step index from
 * call to call, so the stream can only be decoded forwards.
 */
#include "codec/adpcm.h"

#include "codec/wav.h"

#include <algorithm>

namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes, looked up by a code's magnitude without its sign bit: small magnitudes
// shrink the step and large ones grow it.
constexpr int8_t kIndex2[2] = {-1, 2};
constexpr int8_t kIndex3[4] = {-1, -1, 2, 4};
constexpr int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

constexpr uint32_t kPacketSamples = 4096;

}  // namespace

CAdpcmDecoder::CAdpcmDecoder(const uint8_t* data, size_t size, bool stereo)
    : data_(data), size_(data != nullptr ? size : 0), stereo_(stereo) {}

// Takes n bits, highest first. Refilling to at least 25 bits covers the widest read made here, 16;
// bits shifted off the top of the buffer have already been used.
uint32_t CAdpcmDecoder::ReadBits(int n) {
    while (bitCount_ <= 24) {
        const uint8_t byte = pos_ < size_ ? data_[pos_] : 0;
        ++pos_;
        if (pos_ > size_) pos_ = size_ + 1;  // stay put once exhausted
        bitBuf_ = (bitBuf_ << 8) | byte;
        bitCount_ += 8;
    }
    const uint32_t v = (bitBuf_ >> (bitCount_ - n)) & ((1u << n) - 1);
    bitCount_ -= n;
    return v;
}

// Flipping the sign bit and then subtracting it extends the sign: 0xFFFF at 16 bits becomes 0x7FFF
// - 0x8000 = -1.
int32_t CAdpcmDecoder::ReadSignedBits(int n) {
    const uint32_t v = ReadBits(n);
    const uint32_t sign = 1u << (n - 1);
    return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
}

void CAdpcmDecoder::DecodeAdpcm(int16_t* out, size_t samplesPerChannel) {
    if (out == nullptr) return;
    // The code size stands once, at the head of the stream; 0 marks it as not yet read.
    if (codeBits_ == 0) codeBits_ = static_cast<int>(ReadBits(2)) + 2;
    const int channels = stereo_ ? 2 : 1;
    const int magBits = codeBits_ - 1;
    const uint32_t signBit = 1u << magBits;
    const int8_t* indexTable = kIndexTables[codeBits_ - 2];
    for (size_t i = 0; i < samplesPerChannel; ++i) {
        ++decoded_;
        // Samples 1, 4097, 8193 and so on open a packet, which stores each channel's full value
        // and step index. The 6-bit index is at most 63, inside the 89-entry table.
        if (decoded_ % kPacketSamples == 1) {
            for (int ch = 0; ch < channels; ++ch) {
                sample_[ch] = ReadSignedBits(16);
                index_[ch] = static_cast<int32_t>(ReadBits(6));
                *out++ = static_cast<int16_t>(sample_[ch]);
            }
            continue;
        }
        for (int ch = 0; ch < channels; ++ch) {
            const uint32_t code = ReadBits(codeBits_);
            const int32_t step = kStepTable[index_[ch]];
            // The magnitude bits add step, step / 2 and so on from the top, over a small base. For
            // 4-bit codes, step 7 and code 5: 7 >> 3 = 0, plus 7, plus 7 >> 2 = 1, gives 8.
            int32_t diff = step >> magBits;
            for (int k = magBits - 1; k >= 0; --k) {
                if (code & (1u << k)) diff += step >> (magBits - 1 - k);
            }
            int32_t s = sample_[ch] + ((code & signBit) ? -diff : diff);
            s = std::clamp<int32_t>(s, -32768, 32767);
            sample_[ch] = s;
            // The clamp keeps the next lookup inside kStepTable.
            index_[ch] = std::clamp<int32_t>(index_[ch] + indexTable[code & (signBit - 1)], 0, 88);
            *out++ = static_cast<int16_t>(s);
        }
    }
}

uint64_t MaxAdpcmSamples(size_t size, bool stereo) {
    // Two header bits, then at least two bits a channel for every sample.
    const uint64_t bits = uint64_t{size} * 8;
    // Packet headers are not counted, so the bound errs high: 1 mono byte gives 8 / 2 + 1 = 5.
    return bits / (stereo ? 4 : 2) + 1;
}

bool SwfSoundToWav(uint8_t format, uint8_t rateCode, bool sixteenBit, bool stereo, uint32_t sampleCount,
                   const uint8_t* data, size_t size, std::vector<uint8_t>& wav) {
    wav.clear();
    if (data == nullptr) size = 0;
    if (format == 0 || format == 3) {
        return WriteWav(CSoundFormatChunk(stereo, sixteenBit, rateCode), data, size, wav);
    }
    if (format != 1) return false;
    // ADPCM always decodes to 16-bit samples, whatever the tag's size bit says.
    const uint64_t samples = std::min<uint64_t>(sampleCount, size > 0 ? MaxAdpcmSamples(size, stereo) : 0);
    const int channels = stereo ? 2 : 1;
    const uint64_t bytes = samples * channels * 2;
    // Tested before pcm is allocated.
    if (bytes > 0xFFFFFFFFu - 44) return false;
    std::vector<int16_t> pcm(samples * channels);
    if (samples > 0) {
        CAdpcmDecoder dec(data, size, stereo);
        dec.DecodeAdpcm(pcm.data(), samples);
    }
    std::vector<uint8_t> le(bytes);
    // Split by shifts so that the byte order does not depend on the host.
    for (size_t i = 0; i < pcm.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(pcm[i]);
        le[2 * i] = static_cast<uint8_t>(v);
        le[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return WriteWav(CSoundFormatChunk(stereo, true, rateCode), le.data(), le.size(), wav);
}
