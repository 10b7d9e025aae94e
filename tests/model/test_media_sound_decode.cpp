// WAV and MP3 header readers, MP3 decoding and previews, envelopes and the resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/sounddecode.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Copies exactly four characters and no terminating zero, so a shorter tag has to be filled up
// with spaces, as in "fmt ".
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

struct WavSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

Bytes FmtChunk(const WavSpec& s) {
    Bytes b;
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, s.formatTag);
    Put16(b, s.channels);
    Put32(b, s.rate);
    Put32(b, s.rate * s.channels * s.bits / 8);
    Put16(b, s.channels * s.bits / 8);
    Put16(b, s.bits);
    return b;
}

// The declared size is separate from the samples, so a header can be made to disagree with its
// data. MakeWav passes the true size.
Bytes DataChunk(const Bytes& samples, uint32_t declared) {
    Bytes b;
    PutTag(b, "data");
    Put32(b, declared);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size counts everything that follows it, so the four bytes of "WAVE" are added to
    // the chunks.
    Put32(b, static_cast<uint32_t>(body.size() + 4));
    PutTag(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Pcm16(const std::vector<int16_t>& samples) {
    Bytes b;
    for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
    return b;
}

Bytes MakeWav(const WavSpec& s, const Bytes& samples) {
    return Riff({FmtChunk(s), DataChunk(samples, static_cast<uint32_t>(samples.size()))});
}

std::vector<int16_t> Sine(double freq, double rate, size_t n, double amplitude, int channels = 1) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * freq * i / rate);
        // n counts moments in time, so two channels give 2 * n values. The second channel is the
        // first one negated, which makes the two cancel when they are added; the channel test
        // relies on that.
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(c == 0 ? v : -v)));
    }
    return out;
}

Bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(PLINDORIA_SOURCE_DIR) + "/tests/model/data/" + name, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration. A file that cannot be opened gives an empty vector and no error, so an empty
    // result means the fixture was not found.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// from and to index stored values, so stereo data has two for every moment in time. The range must
// not be empty, because the sum is divided by its length.
double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

// Counts sign changes from negative to non-negative: one per period of a sine.
int RisingCrossings(const std::vector<int16_t>& v, size_t from, size_t to, size_t stride = 1, size_t offset = 0) {
    int n = 0;
    for (size_t i = from + stride; i < to; i += stride)
        if (v[i - stride + offset] < 0 && v[i + offset] >= 0) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------

TEST(RateCodes, CodesGiveRates) {
    EXPECT_EQ(RateFromCode(0), 5512);
    EXPECT_EQ(RateFromCode(1), 11025);
    EXPECT_EQ(RateFromCode(2), 22050);
    EXPECT_EQ(RateFromCode(3), 44100);
    EXPECT_EQ(RateFromCode(48), 48000);
}

// ---------------------------------------------------------------------------------------------

TEST(Mp3Header, FrameHeaders) {
    struct Case {
        uint8_t bytes[4];
        bool ok;
        // The length leaves out the four header bytes. For 128 kbit/s at 44.1 kHz a frame is 144 *
        // 128000 / 44100 = 417 bytes, rounded down, and 413 remain; the padding bit makes it 414.
        // Frames of 576 samples use 72 instead of 144: 72 * 32000 / 22050 is 104, which leaves
        // 100.
        uint32_t samplesPerFrame, bitRate, rate, length;
        // Taken from the top two bits of the fourth byte: 0xC0 gives 3, 0x44 gives 1, and 0x04
        // gives 0.
        uint8_t channelMode;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, true, 1152, 128, 44100, 413, 0},  // MPEG-1 128 kbit/s 44.1 kHz
        {{0xFF, 0xFB, 0x92, 0xC0}, true, 1152, 128, 44100, 414, 3},  // padded, mono
        {{0xFF, 0xF3, 0x48, 0x04}, true, 576, 32, 16000, 140, 0},    // MPEG-2 32 kbit/s 16 kHz
        {{0xFF, 0xE3, 0x18, 0x44}, true, 576, 8, 8000, 68, 1},       // MPEG-2.5 8 kbit/s 8 kHz
        {{0xFF, 0xF3, 0x40, 0x04}, true, 576, 32, 22050, 100, 0},    // MPEG-2 32 kbit/s 22.05 kHz
        {{0xFF, 0xFB, 0x00, 0x00}, false, 0, 0, 0, 0, 0},  // free format: no length to step by
        {{0xFF, 0xFB, 0xF0, 0x00}, false, 0, 0, 0, 0, 0},  // bit-rate index 15
        {{0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0, 0, 0},  // sampling index 3
        {{0xFF, 0xFD, 0x90, 0x00}, false, 0, 0, 0, 0, 0},  // Layer II
        {{0xFF, 0xEB, 0x90, 0x00}, false, 0, 0, 0, 0, 0},  // reserved version
        {{0xFE, 0xFB, 0x90, 0x00}, false, 0, 0, 0, 0, 0},  // no sync
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]));
        Mp3FrameHeader h;
        ASSERT_EQ(ParseMp3FrameHeader(c.bytes, h), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h.samplesPerFrame, c.samplesPerFrame);
        EXPECT_EQ(h.bitRate, c.bitRate);
        EXPECT_EQ(h.samplingRate, c.rate);
        EXPECT_EQ(h.frameLength, c.length);
        EXPECT_EQ(h.channelMode, c.channelMode);
    }
}

TEST(Mp3Header, Id3TagSize) {
    // The tag size is stored with seven bits to a byte and leaves out the ten-byte tag header, so
    // 0x22 is 34 and the whole tag takes 44. Four bytes of 0x7F give 28 set bits, the largest size
    // possible. A size byte with its top bit set is not valid, and the result is 0.
    const uint8_t tag[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0x22};
    EXPECT_EQ(GetId3Size(tag), 44u);
    const uint8_t big[10] = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(GetId3Size(big), 0x0FFFFFFFu + 10);
    const uint8_t notSyncSafe[10] = {'I', 'D', '3', 3, 0, 0, 0, 0x80, 0, 0};
    EXPECT_EQ(GetId3Size(notSyncSafe), 0u);
    const uint8_t none[10] = {0xFF, 0xFB, 0x90, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetId3Size(none), 0u);
}

// Frames of the given header, each filled with zero bytes.
Bytes Frames(const uint8_t header[4], int count, uint32_t length) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(), header, header + 4);
        // The length leaves out the header, just as frameLength does, so frames made with 413
        // start 417 bytes apart.
        b.insert(b.end(), length, 0);
    }
    return b;
}

TEST(Mp3Stream, FramesAfterTagAndZeros) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
    Bytes data = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0x22};
    data.resize(44, 0);
    data.insert(data.end(), 5, 0);  // zero bytes before the first frame
    const Bytes frames = Frames(header, 3, 413);
    data.insert(data.end(), frames.begin(), frames.end());

    uint32_t offset = 0, index = 0, start = 0;
    ASSERT_TRUE(FindMp3Frame(data.data(), uint32_t(data.size()), 0, offset, index, start));
    EXPECT_EQ(offset, 49u);
    // Sample 2309 lies inside the third frame, so the search returns index 2 and that frame's
    // first sample, 2304, not the position asked for. Its offset is 44 bytes of tag, 5 zeros and
    // two frames of 417, or 883. Sample 3456 is the first one past the last frame and finds
    // nothing.
    ASSERT_TRUE(FindMp3Frame(data.data(), uint32_t(data.size()), 1152 * 2 + 5, offset, index, start));
    EXPECT_EQ(offset, 49u + 2 * 417);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(start, 2304u);
    EXPECT_FALSE(FindMp3Frame(data.data(), uint32_t(data.size()), 1152 * 3, offset, index, start));

    uint32_t samples;
    uint8_t is16, stereo, rateCode;
    uint16_t bitRate;
    ASSERT_TRUE(ParseMp3(data.data(), uint32_t(data.size()), samples, is16, stereo, rateCode, bitRate));
    // The decoder delay of 1104 samples is taken off the total, so three frames give 3456 - 1104 =
    // 2352. The single frame of 576 samples further down would leave less than nothing and must be
    // refused.
    EXPECT_EQ(samples, 3u * 1152 - 1104);
    EXPECT_EQ(is16, 1);
    EXPECT_EQ(stereo, 1);
    EXPECT_EQ(rateCode, 3);
    EXPECT_EQ(bitRate, 128);

    // Fewer samples than the decoder delay: no sound.
    const uint8_t half[4] = {0xFF, 0xF3, 0x40, 0x04};
    const Bytes one = Frames(half, 1, 100);
    EXPECT_FALSE(ParseMp3(one.data(), uint32_t(one.size()), samples, is16, stereo, rateCode, bitRate));
    // A tag that claims more than the data.
    Bytes tagOnly = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB, 0x90, 0};
    EXPECT_FALSE(ParseMp3(tagOnly.data(), uint32_t(tagOnly.size()), samples, is16, stereo, rateCode, bitRate));
}

TEST(Mp3Stream, FixturesParseToTheirLength) {
    struct Case {
        const char* file;
        uint8_t stereo, rateCode;
        uint16_t bitRate;
        uint32_t inputSamples, samplesPerFrame;
    } cases[] = {
        {"sine1k_mono_44k.mp3", 0, 3, 32, 22050, 1152},
        {"sine500_stereo_22k.mp3", 1, 2, 32, 11025, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes mp3 = ReadFixture(c.file);
        ASSERT_FALSE(mp3.empty());
        uint32_t samples;
        uint8_t is16, stereo, rateCode;
        uint16_t bitRate;
        ASSERT_TRUE(ParseMp3(mp3.data(), uint32_t(mp3.size()), samples, is16, stereo, rateCode, bitRate));
        EXPECT_EQ(is16, 1);
        EXPECT_EQ(stereo, c.stereo);
        EXPECT_EQ(rateCode, c.rateCode);
        EXPECT_EQ(bitRate, c.bitRate);
        // The count is a whole number of frames less the decoder delay, so adding the delay back
        // has to divide evenly, whatever length the encoder padded the sound to.
        EXPECT_EQ((samples + kMp3DecoderDelay) % c.samplesPerFrame, 0u);
        // The encoder pads the input to whole frames and adds its own delay.
        EXPECT_GE(samples, c.inputSamples);
        EXPECT_LE(samples, c.inputSamples + 3 * c.samplesPerFrame);
    }
}

TEST(Mp3Decoder, DecodesFixtureToLengthAndLevel) {
    const Bytes mp3 = ReadFixture("sine1k_mono_44k.mp3");
    uint32_t samples;
    uint8_t is16, stereo, rateCode;
    uint16_t bitRate;
    ASSERT_TRUE(ParseMp3(mp3.data(), uint32_t(mp3.size()), samples, is16, stereo, rateCode, bitRate));

    kepMp3Decoder decoder;
    ASSERT_TRUE(decoder.Open());
    const uint32_t lead = SkipMp3Lead(mp3.data(), uint32_t(mp3.size()));
    int16_t left[1152], right[1152];
    std::vector<int16_t> out;
    // The whole stream goes in with this first call. The calls in the loop pass no data and draw
    // out one frame at a time, at most 1152 samples for each channel buffer, until the decoder
    // returns 0.
    int n = decoder.Decode(mp3.data() + lead, mp3.size() - lead, left, right);
    EXPECT_TRUE(decoder.HeaderParsed());
    EXPECT_EQ(decoder.Channels(), 1);
    EXPECT_EQ(decoder.Rate(), 44100);
    while (n > 0) {
        out.insert(out.end(), left, left + n);
        n = decoder.Decode(nullptr, 0, left, right);
    }
    EXPECT_EQ(n, 0);
    ASSERT_EQ(out.size(), samples + kMp3DecoderDelay);
    out.erase(out.begin(), out.begin() + kMp3DecoderDelay);

    // The 0.5 s tone at half of full scale: its level and pitch survive, and after the decoder
    // delay it starts at the start.
    const double expectedRms = 0.5 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(out, 2000, 20000), expectedRms, expectedRms * 0.1);
    EXPECT_NEAR(RisingCrossings(out, 0, 22050), 500, 3);
    size_t onset = 0;
    while (onset < out.size() && std::abs(out[onset]) < 3000) ++onset;
    EXPECT_LT(onset, 100u);
    // The tone ends after 22050 samples and the encoder's padding follows. Starting at 23000
    // leaves 950 samples for the tone to die away before the rest is expected to be nearly silent.
    EXPECT_LT(Rms(out, 23000, out.size()), expectedRms * 0.1);
}

TEST(Mp3Decoder, PreviewHasOneByteEveryRateOver5512Samples) {
    struct Case {
        const char* file;
        uint32_t step;
        int channels;
    } cases[] = {{"sine1k_mono_44k.mp3", 8, 1}, {"sine500_stereo_22k.mp3", 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes mp3 = ReadFixture(c.file);
        uint32_t samples;
        uint8_t is16, stereo, rateCode;
        uint16_t bitRate;
        ASSERT_TRUE(ParseMp3(mp3.data(), uint32_t(mp3.size()), samples, is16, stereo, rateCode, bitRate));
        std::vector<uint8_t> preview;
        ASSERT_TRUE(BuildMp3Preview(mp3.data(), uint32_t(mp3.size()), samples, nullptr, 0, preview));
        EXPECT_EQ(preview.size(), samples * c.channels / c.step);
        int lo = 255, hi = 0;
        for (size_t i = 0; i < preview.size() / 2; ++i) {
            lo = std::min<int>(lo, preview[i]);
            hi = std::max<int>(hi, preview[i]);
        }
        // A tone at half scale swings about 64 around 128.
        EXPECT_NEAR(hi, 128 + 64, 10);
        EXPECT_NEAR(lo, 128 - 64, 10);
    }
}

TEST(Mp3Decoder, PreviewProgressCanCancel) {
    const Bytes mp3 = ReadFixture("sine1k_mono_44k.mp3");
    struct Log {
        int calls = 0;
        int last = -1;
        bool cancel = false;
    };
    // A lambda without captures converts to a plain function pointer, so the log has to travel
    // through the context value. Returning 0 asks the preview to stop and 1 lets it go on; last
    // starts at -1 so that a first report of 0 passes the check for rising progress.
    auto callback = [](int32_t stage, int32_t done, int32_t total, uintptr_t context) -> int32_t {
        Log* log = reinterpret_cast<Log*>(context);
        EXPECT_EQ(stage, 1);
        EXPECT_EQ(total, 100);
        EXPECT_GE(done, log->last);
        log->last = done;
        ++log->calls;
        return log->cancel ? 0 : 1;
    };
    std::vector<uint8_t> preview;
    Log log;
    // 23088 is 21 frames of 1152 samples less the decoder delay of 1104.
    ASSERT_TRUE(BuildMp3Preview(mp3.data(), uint32_t(mp3.size()), 23088, callback,
                                reinterpret_cast<uintptr_t>(&log), preview));
    EXPECT_GT(log.calls, 1);
    EXPECT_EQ(log.last, 100);

    Log cancelling;
    cancelling.cancel = true;
    EXPECT_FALSE(BuildMp3Preview(mp3.data(), uint32_t(mp3.size()), 23088, callback,
                                 reinterpret_cast<uintptr_t>(&cancelling), preview));
    EXPECT_EQ(cancelling.calls, 1);
    EXPECT_TRUE(preview.empty());
}

TEST(Mp3Decoder, GarbageGivesNoPreview) {
    Bytes junk(5000);
    // The bytes repeat every 256 and pass through every value, so 0xFF does occur. It is always
    // followed by 0x06, since 255 + 7 wraps to 6, and that byte lacks the set top bits of a frame
    // sync.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> preview;
    EXPECT_FALSE(BuildMp3Preview(junk.data(), uint32_t(junk.size()), 100, nullptr, 0, preview));
    EXPECT_TRUE(preview.empty());
}

// ---------------------------------------------------------------------------------------------

TEST(Envelope, PresetEffects) {
    const uint32_t T = 44100;
    struct Probe {
        uint32_t pos;
        int16_t left, right;  // results for an input of 10000
    };
    struct Case {
        uint8_t effect;
        std::vector<Probe> probes;
    } cases[] = {
        {kepSoundInfo::kLeftChannel, {{0, 10000, 0}, {30000, 10000, 0}}},
        {kepSoundInfo::kRightChannel, {{0, 0, 10000}, {50000, 0, 10000}}},
        {kepSoundInfo::kFadeLeftToRight, {{0, 10000, 0}, {22050, 5000, 5000}, {44100, 0, 10000}}},
        {kepSoundInfo::kFadeRightToLeft, {{0, 0, 10000}, {22050, 5000, 5000}}},
        {kepSoundInfo::kFadeIn, {{0, 0, 0}, {5512, 4999, 4999}, {11025, 10000, 10000}, {40000, 10000, 10000}}},
        {kepSoundInfo::kFadeOut, {{0, 10000, 10000}, {33075, 10000, 10000}, {44100, 0, 0}, {46000, 0, 0}}},
        {kepSoundInfo::kNone, {{0, 10000, 10000}, {44100, 10000, 10000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << int(c.effect));
        kepSoundInfo info;
        info.effect = c.effect;
        // This turns the effect into levels for a sound of T samples and has to run before
        // ApplyEnvelope. The fade-in rises over the first quarter, so position 5512 of 11025 lets
        // through about half, 4999. The fade-out falls over the last quarter, from 33075, and a
        // position past the end, such as 46000, keeps the final level.
        info.PrepareEnvelope(T);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "position " << p.pos);
            EXPECT_NEAR(info.ApplyEnvelope(10000, p.pos, false), p.left, 1);
            EXPECT_NEAR(info.ApplyEnvelope(10000, p.pos, true), p.right, 1);
        }
    }
}

TEST(Envelope, CustomPointsHoldOutsideAndSaturate) {
    kepSoundInfo info;
    info.effect = kepSoundInfo::kCustom;
    auto add = [&](uint32_t pos, uint16_t l, uint16_t r) {
        kepSoundEnvelope e;
        e.position = pos;
        e.leftLevel = l;
        e.rightLevel = r;
        info.points.push_back(e);
    };
    // A level of 32768 passes a sample unchanged. Halfway between the points the right level is
    // 8192, so 1000 becomes 1000 * 8192 / 32768 = 250. The left level of 65535 nearly doubles a
    // sample, which takes 30000 to about 59999 and beyond 16 bits.
    add(1000, 32768, 0);
    add(2000, 65535, 16384);
    info.PrepareEnvelope(3000);
    EXPECT_EQ(info.preparedCount, 2);
    // Before the first point the sample passes unchanged.
    EXPECT_EQ(info.ApplyEnvelope(-1234, 10, false), -1234);
    EXPECT_EQ(info.ApplyEnvelope(1000, 1500, true), 250);
    // Levels above full scale saturate rather than wrap.
    EXPECT_EQ(info.ApplyEnvelope(30000, 2500, false), 32767);
    EXPECT_EQ(info.ApplyEnvelope(-30000, 2500, false), -32768);
    // The last level holds past the end.
    EXPECT_EQ(info.ApplyEnvelope(1000, 900000, true), 500);
}

TEST(Resampler, WindowedSinc) {
    // The middle of the window is half its length, 15.5 for 31 and 16 for 32. There the sine and
    // its divisor are both zero, so the function has to return the cutoff itself. At the window's
    // edge and outside it the weight is zero.
    EXPECT_DOUBLE_EQ(BlackmanSinc(15.5, 0.25, 31), 0.25);
    EXPECT_DOUBLE_EQ(BlackmanSinc(16, 1.0, 32), 1.0);
    EXPECT_NEAR(BlackmanSinc(0, 0.5, 31), 0.0, 1e-9);
    EXPECT_NEAR(BlackmanSinc(-5, 0.5, 31), 0.0, 1e-9);
    EXPECT_GT(BlackmanSinc(15, 0.25, 31), BlackmanSinc(10, 0.25, 31));
}

kepSoundSource WavSource(const Bytes& wav) {
    kepSoundSource s;
    // The source points into wav and copies nothing, so the bytes have to stay alive while a
    // converter reads from it. kind is 2 for WAV data and 1 for the MP3 source further down.
    s.data = wav.data();
    s.size = uint32_t(wav.size());
    s.kind = 2;
    WavHeader h;
    uint32_t offset;
    EXPECT_TRUE(ParseWav(wav.data(), uint32_t(wav.size()), h, offset));
    s.sampleCount = h.samples;
    s.stereo = h.channelsMinus1;
    s.rateCode = h.rateCode;
    return s;
}

TEST(Resampler, FilterSizes) {
    struct Case {
        uint32_t inRate;
        int32_t outRate;
        uint8_t quality;
        // One more than the filter order N: quality 1 gives N = 31 and 32 taps, an integer ratio
        // raises N to 32 and gives 33, and quality 7 gives N = 7 and 8 taps. With an integer ratio
        // every output sample falls on an input sample, so one phase is enough; at 0.5 they
        // alternate between two positions. 22050 / 5512 reduces to 11025 / 2756, and 320 phases
        // are expected there, not 2756.
        int32_t taps;
        int32_t phases;
    } cases[] = {
        {22050, 5512, 1, 32, 320},   // r = 4.00036: not an integer ratio
        {44100, 11025, 1, 33, 1},    // r = 4 exactly: even N
        {11025, 11025, 1, 33, 1},
        {22050, 44100, 7, 8, 2},     // r = 0.5 is not an integer ratio: N stays odd
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRate << " -> " << c.outRate);
        const Bytes wav = MakeWav({1, 1, c.inRate, 16}, Bytes(200, 0));
        kepSoundConverter conv;
        ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 1, c.outRate, 0, 1000, c.quality));
        EXPECT_EQ(conv.Taps(), c.taps);
        EXPECT_EQ(conv.Phases(), c.phases);
    }
}

TEST(Resampler, SineStaysASineAcrossWindows) {
    // 3 s of 440 Hz at 22050 Hz, down to 5512 Hz through windows of 700 samples, so that the
    // output crosses many window edges.
    const double amplitude = 20000;
    const size_t n = 22050 * 3;
    const Bytes wav = MakeWav({1, 1, 22050, 16}, Pcm16(Sine(440, 22050, n, amplitude)));
    kepSoundConverter conv;
    ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 1, 5512, 0, 700, 1));
    const int32_t total = int32_t(conv.TotalSamples());
    // The expected count divides by the ratio as a double and then truncates. Exact arithmetic
    // gives 3 * 5512 = 16536, so an inexact quotient may land just below that.
    EXPECT_EQ(total, int32_t(std::trunc(n / (22050.0 / 5512))));
    std::vector<int16_t> out(total);
    ASSERT_EQ(conv.Read(out.data(), 0, total), total);
    double worst = 0;
    const double r = 22050.0 / 5512;
    // The first and last 20 outputs are left out because the filter there reaches past the ends of
    // the sound, where the ideal sine goes on but the input does not. Output m corresponds to
    // input position m * r.
    for (int32_t m = 20; m < total - 20; ++m) {
        const double ideal = amplitude * std::sin(2 * M_PI * 440 * (m * r) / 22050);
        worst = std::max(worst, std::fabs(out[m] - ideal));
    }
    // Within 1 % of full scale everywhere, window edges included.
    EXPECT_LT(worst, 0.01 * 32768) << "worst error " << worst;
}

TEST(Resampler, UpsamplingAndReadPositions) {
    const double amplitude = 12000;
    const Bytes wav = MakeWav({1, 1, 11025, 16}, Pcm16(Sine(300, 11025, 11025, amplitude)));
    kepSoundConverter conv;
    ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 1, 44100, 0, 1000, 1));
    ASSERT_EQ(conv.TotalSamples(), 44100u);
    std::vector<int16_t> all(44100);
    conv.Read(all.data(), 0, 44100);
    for (int32_t m = 100; m < 44000; m += 37)
        EXPECT_NEAR(all[m], amplitude * std::sin(2 * M_PI * 300 * m / 44100.0), 0.01 * 32768) << m;

    // Reading out of order, from before the start and past the end gives the same samples.
    std::vector<int16_t> part(500);
    EXPECT_EQ(conv.Read(part.data(), 30000, 500), 500);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(part[i], all[30000 + i]) << i;
    // Positions before the start are filled with zeros and counted, so this returns the full 500
    // with 100 zeros in front. Past the end the buffer is zeroed as well, but only real samples
    // count: from 44000 just 100 remain of 44100, and that is the result.
    EXPECT_EQ(conv.Read(part.data(), -100, 500), 500);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(part[i], 0);
    for (int i = 100; i < 500; ++i) ASSERT_EQ(part[i], all[i - 100]) << i;
    EXPECT_EQ(conv.Read(part.data(), 44000, 500), 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(part[i], all[44000 + i]) << i;
    for (int i = 100; i < 500; ++i) ASSERT_EQ(part[i], 0);
}

TEST(Resampler, ChannelsAndEnvelope) {
    // Stereo input: left +s, right -s. Mono output of it is silent; stereo output keeps both.
    const Bytes wav = MakeWav({1, 2, 22050, 16}, Pcm16(Sine(400, 22050, 22050, 10000, 2)));
    {
        kepSoundConverter conv;
        ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 1, 22050, 0, 4000, 1));
        std::vector<int16_t> out(22050);
        conv.Read(out.data(), 0, 22050);
        EXPECT_LT(Rms(out, 100, 22000), 5);
    }
    {
        kepSoundConverter conv;
        ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 1, 22050, 1, 4000, 1));
        // Read counts moments in time, so 22050 of them fill twice as many values in stereo. The
        // ranges below index values: 200 to 44000 is the same stretch as 100 to 22000 in mono.
        std::vector<int16_t> out(2 * 22050);
        conv.Read(out.data(), 0, 22050);
        EXPECT_NEAR(Rms(out, 200, 44000), 10000 / std::sqrt(2.0), 100);
        for (size_t i = 200; i < 44000; i += 2) ASSERT_NEAR(out[i], -out[i + 1], 2) << i;
    }
    {
        // Left channel only: the right side goes silent, the mono sum is the left side.
        kepSoundInfo info;
        info.effect = kepSoundInfo::kLeftChannel;
        kepSoundConverter conv;
        ASSERT_TRUE(conv.Init(WavSource(wav), &info, 1, 22050, 0, 4000, 1));
        std::vector<int16_t> out(22050);
        conv.Read(out.data(), 0, 22050);
        // The level is that of the whole left side, about 7071. Mono output therefore adds the two
        // channels and does not average them, which would give half of that.
        EXPECT_NEAR(Rms(out, 100, 22000), 10000 / std::sqrt(2.0), 100);
    }
    {
        // Mono 8-bit input to stereo output: both channels carry it.
        Bytes eight;
        // Eight-bit samples are unsigned with silence at 128, so an amplitude of 100 runs from 28
        // to 228. Each step is worth 256 in 16 bits, which is where the expected level of 100 *
        // 256 comes from.
        for (int16_t s : Sine(400, 22050, 22050, 100)) eight.push_back(uint8_t(128 + s));
        const Bytes wav8 = MakeWav({1, 1, 22050, 8}, eight);
        kepSoundConverter conv;
        ASSERT_TRUE(conv.Init(WavSource(wav8), nullptr, 1, 22050, 1, 4000, 1));
        std::vector<int16_t> out(2 * 22050);
        conv.Read(out.data(), 0, 22050);
        EXPECT_NEAR(Rms(out, 200, 44000), 100 * 256 / std::sqrt(2.0), 300);
        for (size_t i = 200; i < 44000; i += 2) ASSERT_EQ(out[i], out[i + 1]);
    }
}

TEST(Resampler, LoopsRepeatTheSound) {
    // 441 Hz at 11025 Hz has a period of 25 samples, so 1000 samples hold 40 whole periods and
    // each repeat joins the one before without a jump. The comparison still skips 50 samples at
    // each edge, because the first pass starts from silence and the later ones do not.
    const Bytes wav = MakeWav({1, 1, 11025, 16}, Pcm16(Sine(441, 11025, 1000, 8000)));
    kepSoundConverter conv;
    ASSERT_TRUE(conv.Init(WavSource(wav), nullptr, 3, 11025, 0, 512, 1));
    ASSERT_EQ(conv.TotalSamples(), 3000u);
    std::vector<int16_t> out(3000);
    EXPECT_EQ(conv.Read(out.data(), 0, 3000), 3000);
    for (int i = 50; i < 950; ++i) {
        ASSERT_NEAR(out[i + 1000], out[i], 2) << i;
        ASSERT_NEAR(out[i + 2000], out[i], 2) << i;
    }
}

TEST(Resampler, EmptyAndLyingSoundsAreSafe) {
    // A WAV without samples is no sound: the converter refuses it rather than reading modulo 0.
    const Bytes empty = MakeWav({1, 1, 22050, 16}, {});
    kepSoundSource emptySource;
    emptySource.data = empty.data();
    emptySource.size = uint32_t(empty.size());
    emptySource.kind = 2;
    emptySource.rateCode = 2;
    kepSoundConverter conv;
    EXPECT_FALSE(conv.Init(emptySource, nullptr, 1, 5512, 0, 115200, 1));
    EXPECT_EQ(conv.TotalSamples(), 0u);
    int16_t out[16];
    EXPECT_EQ(conv.Read(out, 0, 16), 0);

    // A caller that claims more samples than the data holds reads only what is there.
    const Bytes small = MakeWav({1, 1, 22050, 16}, Pcm16(Sine(400, 22050, 100, 5000)));
    kepSoundSource lying = WavSource(small);
    lying.sampleCount = 1000000;
    // Both claims are false: code 0 would mean 5512 Hz. The ratio of exactly 1.0 and the count of
    // 100 below show that rate and length are taken from the WAV header and data, not from the
    // caller.
    lying.rateCode = 0;
    kepSoundConverter conv2;
    ASSERT_TRUE(conv2.Init(lying, nullptr, 1, 22050, 0, 64, 1));
    EXPECT_EQ(conv2.TotalSamples(), 100u);
    EXPECT_DOUBLE_EQ(conv2.Ratio(), 1.0);

    kepSoundSource none;
    EXPECT_FALSE(kepSoundConverter().Init(none, nullptr, 1, 5512, 0, 100, 1));
}

TEST(Resampler, Mp3SourceSeeksToTheSameSamples) {
    const Bytes mp3 = ReadFixture("sine1k_mono_44k.mp3");
    kepSoundSource src;
    src.data = mp3.data();
    src.size = uint32_t(mp3.size());
    src.kind = 1;
    uint8_t is16;
    uint16_t bitRate;
    ASSERT_TRUE(ParseMp3(mp3.data(), src.size, src.sampleCount, is16, src.stereo, src.rateCode, bitRate));
    kepSoundConverter conv;
    ASSERT_TRUE(conv.Init(src, nullptr, 1, 11025, 0, 1500, 1));
    const int32_t total = int32_t(conv.TotalSamples());
    ASSERT_EQ(total, int32_t(src.sampleCount / 4));
    std::vector<int16_t> all(total);
    ASSERT_EQ(conv.Read(all.data(), 0, total), total);
    // 1 kHz at 11025 Hz: the level and pitch of the tone.
    EXPECT_NEAR(Rms(all, 500, 5000), 0.5 * 32767 / std::sqrt(2.0), 0.1 * 0.5 * 32767);
    EXPECT_NEAR(RisingCrossings(all, 0, 5512), 500, 3);

    // A fresh converter asked for the middle first must find the same samples.
    kepSoundConverter seeking;
    ASSERT_TRUE(seeking.Init(src, nullptr, 1, 11025, 0, 1500, 1));
    std::vector<int16_t> part(300);
    ASSERT_EQ(seeking.Read(part.data(), 3000, 300), 300);
    // An MP3 frame can draw on data from the frames before it, so decoding that starts in the
    // middle may differ slightly from decoding straight through, and 64 steps are allowed. The
    // read at 100 that follows also makes the converter go backwards in the stream.
    for (int i = 0; i < 300; ++i) ASSERT_NEAR(part[i], all[3000 + i], 64) << i;
    ASSERT_EQ(seeking.Read(part.data(), 100, 300), 300);
    for (int i = 0; i < 300; ++i) ASSERT_NEAR(part[i], all[100 + i], 64) << i;
}

}  // namespace
