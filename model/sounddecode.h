#pragma once
// Sound data kept by sound objects: WAV and MP3 header readers, the MP3 decoder, the playback
// envelope of a placed sound and the windowed-sinc resampler that builds sound previews.
// Thread safety: the free functions and const functions may run on several threads at once; a
// decoder or converter object keeps its position and is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/mp3_glue.h"
#include "codec/wav.h"

class oBinStream;
class iBinStream;
class kepSound;
class kepSoundInstance;

// Sampling rate in Hz of an SWF rate code: 0 = 5512, 1 = 11025, 2 = 22050, 3 = 44100, n >= 4 = n * 1000.
int32_t RateFromCode(uint8_t code);

// Samples of an MP3 stream that the decoder emits before the first sample of the sound.
inline constexpr uint32_t kMp3DecoderDelay = 1104;

// WAV headers: ParseWav and GetWavRange of the codec glue (codec/wav.h).

struct Mp3FrameHeader {
    uint8_t version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint8_t layer = 0;    // 1 = Layer III
    uint8_t protection = 0;
    uint8_t bitRateIndex = 0;
    uint8_t samplingIndex = 0;
    uint8_t padding = 0;
    uint8_t privateBit = 0;
    uint8_t channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t modeExtension = 0;
    uint8_t copyright = 0;
    uint8_t original = 0;
    uint8_t emphasis = 0;
    uint32_t samplesPerFrame = 0;
    uint32_t bitRate = 0;       // kbit/s
    uint32_t samplingRate = 0;  // Hz
    uint32_t frameLength = 0;   // bytes after the 4-byte header
};

// Size of a leading ID3v2 tag including its 10-byte header, 0 when there is none.
uint32_t GetId3Size(const uint8_t bytes[10]);
// Reads a Layer III frame header. Free-format and reserved bit rates are refused, so every
// accepted frame has a positive length.
bool ParseMp3FrameHeader(const uint8_t bytes[4], Mp3FrameHeader& header);
// Offset of the first frame: after a leading ID3v2 tag and any zero bytes.
uint32_t SkipMp3Lead(const uint8_t* data, uint32_t size);
bool FindMp3Frame(const uint8_t* data, uint32_t size, uint32_t sample, uint32_t& offset,
                  uint32_t& frameIndex, uint32_t& frameStart);
bool ParseMp3(const uint8_t* data, uint32_t size, uint32_t& samples, uint8_t& is16,
              uint8_t& stereo, uint8_t& rateCode, uint16_t& bitRate);

// Incremental MP3 decoder: bytes go in, one frame of 16-bit samples per channel comes out. Its
// frames line up with the frame walk of ParseMp3.
using kepMp3Decoder = Mp3FeedDecoder;

// Progress of a long operation: (stage, done, total, context); returning 0 cancels it.
using kepProgressCallback = int32_t (*)(int32_t stage, int32_t done, int32_t total, uintptr_t context);

// The 8-bit preview of an MP3 stream: decoded samples (decoder delay dropped, stereo interleaved)
// taken every rate / 5512 samples, each as (s >> 8) + 128. Returns false when nothing could be
// decoded or the callback cancelled.
bool BuildMp3Preview(const uint8_t* data, uint32_t size, uint32_t sampleCount,
                     kepProgressCallback callback, uintptr_t context, std::vector<uint8_t>& preview);

// One envelope point: position in 44.1 kHz samples, levels 32768 = full.
class kepSoundEnvelope {
public:
    virtual ~kepSoundEnvelope() = default;
    void CopyTo(kepSoundEnvelope& other) const { other = *this; }
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
    float leftSlope = 0.0f;   // prepared points only
    float rightSlope = 0.0f;
};

// SWF-style playback settings of a placed sound.
class kepSoundInfo {
public:
    enum Flags : uint8_t {
        kHasInPoint = 0x01, kHasOutPoint = 0x02, kHasLoops = 0x04, kHasEnvelope = 0x08,
        kNoMultiple = 0x10, kStop = 0x20,
    };
    enum Effect : uint8_t {
        kNone = 0, kLeftChannel = 1, kRightChannel = 2, kFadeLeftToRight = 3, kFadeRightToLeft = 4,
        kFadeIn = 5, kFadeOut = 6, kCustom = 0xFF,
    };

    kepSoundInfo() = default;
    kepSoundInfo(const kepSoundInfo& other) { other.CopyTo(*this); }
    kepSoundInfo& operator=(const kepSoundInfo& other) {
        if (this != &other) other.CopyTo(*this);
        return *this;
    }
    virtual ~kepSoundInfo() = default;

    // Copies the settings and the stored points; the owner stays.
    void CopyTo(kepSoundInfo& other) const;
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    // Builds the prepared points for a placed sound of length44 samples at 44.1 kHz.
    void PrepareEnvelope(uint32_t length44);
    // Same, with the length of the owning instance.
    void PrepareEnvelope();
    int16_t ApplyEnvelope(int16_t sample, uint32_t position44, bool right) const;
    uint32_t GetLength44k() const;

    kepSoundInstance* owner = nullptr;
    uint8_t flags = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    uint8_t effect = 0;
    std::vector<kepSoundEnvelope> points;  // at most 255
    uint8_t preparedCount = 0;
    kepSoundEnvelope prepared[256];
};

// Windowed sinc with a Blackman window over [0, N], centred on N / 2.
double BlackmanSinc(double x, double fc, int32_t N);

// What the resampler needs of a sound object.
struct kepSoundSource {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint8_t kind = 0;  // 1 MP3, 2 WAV
    uint32_t sampleCount = 0;
    uint8_t stereo = 0;
    uint8_t rateCode = 0;
};

// Converts a placed sound, envelope applied, to another rate and channel count, one window of
// output at a time, through a polyphase windowed-sinc filter.
class kepSoundConverter {
public:
    kepSoundConverter();
    ~kepSoundConverter();
    kepSoundConverter(const kepSoundConverter&) = delete;
    kepSoundConverter& operator=(const kepSoundConverter&) = delete;

    // info may be null (no envelope); loops is the number of times the sound plays.
    bool Init(const kepSoundSource& source, const kepSoundInfo* info, int32_t loops,
              int32_t outputRate, uint8_t outputChannelShift, int32_t windowSamples, uint8_t quality);
    // Plays a sound as placed by instance (null: once, no envelope): the instance's envelope, and
    // its loop count when it loops.
    bool Init(const kepSound& sound, const kepSoundInstance* instance, int32_t outputRate,
              uint8_t outputChannelShift, int32_t windowSamples, uint8_t quality);
    // Reads count output frames from output frame first (negative leaves leading silence) into out
    // (count << shift samples, interleaved when stereo). Returns min(count, total - first).
    int32_t Read(int16_t* out, int32_t first, int32_t count);
    void Fill(uint32_t position);

    uint32_t TotalSamples() const { return total_; }
    int32_t Phases() const { return phases_; }
    int32_t Taps() const { return taps_; }
    double Ratio() const { return ratio_; }

private:
    bool InitImpl(const kepSoundSource& source, const kepSoundInfo* info, int32_t loops, int32_t outputRate,
                  uint8_t outputChannelShift, int32_t windowSamples, uint8_t quality);
    bool ReadInput(int64_t first, int64_t count, std::vector<int16_t>& left, std::vector<int16_t>& right);
    bool ReadMp3(uint32_t sample, uint32_t count, int16_t* left, int16_t* right);
    bool SeekMp3(uint64_t target);

    kepSoundSource source_;
    kepSoundInfo info_;
    bool hasInfo_ = false;
    int32_t loops_ = 1;
    int32_t inputRate_ = 0;
    int32_t outputRate_ = 0;
    uint8_t shift_ = 0;
    double ratio_ = 1.0;
    uint32_t total_ = 0;
    uint64_t inputTotal_ = 0;  // input samples of all loops

    // WAV
    const uint8_t* wavData_ = nullptr;
    uint32_t wavBytes_ = 0;
    uint8_t wavIs16_ = 0;
    uint8_t wavChannels_ = 1;

    // MP3
    struct Mp3Frame { uint32_t offset; uint32_t size; uint64_t start; };
    std::vector<Mp3Frame> mp3Frames_;
    uint64_t mp3End_ = 0;  // decoded samples of all frames
    std::unique_ptr<kepMp3Decoder> decoder_;
    uint32_t feedFrame_ = 0;      // next frame to feed
    uint32_t firstFedFrame_ = 0;  // frame that the decoder's frame number 0 stands for
    uint64_t cacheFirst_ = 0;     // in decoded samples, decoder delay included
    uint32_t cacheCount_ = 0;
    int16_t cacheLeft_[kepMp3Decoder::kMaxFrameSamples];
    int16_t cacheRight_[kepMp3Decoder::kMaxFrameSamples];

    // Output window
    std::vector<int16_t> window_;
    uint32_t windowFrames_ = 0;
    uint32_t windowFirst_ = 0;
    uint32_t windowCount_ = 0;

    // Filter
    int32_t phases_ = 0;  // L
    int32_t taps_ = 0;    // N + 1
    std::vector<float> table_;  // (2L + 1) x (N + 1)
};
