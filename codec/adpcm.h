#pragma once
// The SWF ADPCM sound decoder (2- to 5-bit codes, packets of 4096 samples, mono or stereo) and the
// conversion of SWF sound data into WAV file images.
//
// Thread safety: a decoder is used by one thread at a time; MaxAdpcmSamples and SwfSoundToWav may
// run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <vector>

class CAdpcmDecoder {
public:
    // data is not copied and must outlive the decoder.
    CAdpcmDecoder(const uint8_t* data, size_t size, bool stereo);

    // Decodes samplesPerChannel samples per channel into out (interleaved left, right when
    // stereo), continuing where the previous call stopped. Reading past the end of the data
    // yields zero bits.
    void DecodeAdpcm(int16_t* out, size_t samplesPerChannel);

    // Code size in bits (2 to 5), 0 before the first decode.
    int CodeBits() const { return codeBits_; }

private:
    uint32_t ReadBits(int n);
    int32_t ReadSignedBits(int n);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool stereo_;
    int codeBits_ = 0;
    int32_t sample_[2] = {0, 0};
    int32_t index_[2] = {0, 0};
    uint64_t decoded_ = 0;
    uint32_t bitBuf_ = 0;
    int bitCount_ = 0;
};

// Most samples per channel that ADPCM data of the given size can hold (every code takes at least
// two bits a channel); larger sample counts from a tag are capped to it.
uint64_t MaxAdpcmSamples(size_t size, bool stereo);

// Turns SWF sound data into a WAV file image. format 0 or 3: uncompressed samples (8- or 16-bit
// little-endian) wrapped as they are; format 1: ADPCM decoded to 16-bit samples (sampleCount per
// channel, capped by what the data can hold). False for other formats and for data that cannot
// make a WAV file.
bool SwfSoundToWav(uint8_t format, uint8_t rateCode, bool sixteenBit, bool stereo, uint32_t sampleCount,
                   const uint8_t* data, size_t size, std::vector<uint8_t>& wav);
