#pragma once
// WAV files in memory: the PCM "fmt " chunk, the writer, and the header reader that the sound
// objects use. The reader takes untrusted bytes and rejects what it cannot play.
//
// Thread safety: every function here may run on several threads at once; a format chunk is a plain
// value.

#include <cstddef>
#include <cstdint>
#include <vector>

// The PCM format chunk of a sound described by SWF sound fields.
class CSoundFormatChunk {
public:
    // rateCode 0..3: 5512 Hz shifted left by the code (5512, 11024, 22048, 44096).
    CSoundFormatChunk(bool stereo, bool sixteenBit, uint8_t rateCode);
    virtual ~CSoundFormatChunk() = default;

    uint32_t chunkSize = 16;
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t sampleRate = 5512;
    uint32_t bytesPerSecond = 5512;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
};

// Writes a WAV file image: "RIFF" header, the format chunk and one "data" chunk with the samples.
// False when the result would not fit the 32-bit RIFF sizes.
bool WriteWav(const CSoundFormatChunk& format, const uint8_t* samples, size_t size,
              std::vector<uint8_t>& wav);

// Header facts of a PCM WAV file image.
struct WavHeader {
    uint8_t valid = 0;
    uint8_t rateCode = 0;      // 0 = 5512, 1 = 11025, 2 = 22050, 3 = 44100 Hz, n >= 4: n × 1000 Hz
    uint8_t is16 = 0;          // 1 for 16 bits a sample, 0 for 8
    uint8_t channelsMinus1 = 0;  // 0 mono, 1 stereo
    uint32_t samples = 0;      // samples per channel
    uint32_t dataSize = 0;     // bytes of sample data (whole sample frames, within the input)
};

// Reads the header of a PCM WAV file image (8 or 16 bits, 1 or 2 channels, at least one sample);
// dataOffset is the offset of the sample data. False, with header and dataOffset zeroed, otherwise.
bool ParseWav(const uint8_t* data, size_t size, WavHeader& header, uint32_t& dataOffset);

// The byte range from sample firstSample (per channel) to the end of the sample data.
bool GetWavRange(const uint8_t* data, size_t size, uint32_t firstSample, uint32_t& byteOffset,
                 uint32_t& byteCount);
