/*
 * Checks the WAV reader and writer and the SWF ADPCM decoder against inputs built in memory.
 * MakeWav produces headers with chosen, even contradictory fields, which go to ParseWav and
 * GetWavRange. AdpcmEncoder produces bit streams together with the samples a decoder must get from
 * them, so decoding can be compared exactly instead of within a tolerance. A few streams are
 * written out bit by bit, so the decoder is also checked independently of that encoder.
 * SwfSoundToWav joins the two halves: its output is parsed again and compared with the decoded
 * samples.
 */
#include "codec/adpcm.h"
#include "codec/wav.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using fixtures::Bytes;

namespace {

// A WAV file image written field by field, so the reader can be fed any header.
Bytes MakeWav(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
              uint32_t fmtLength = 16) {
    // The RIFF size stays zero here and is patched once the full length is known. With the default
    // fmtLength the data tag is at 36, its length at 40 and the samples at 44; tests that patch or
    // splice the image rely on these offsets.
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    b.insert(b.end(), {'f', 'm', 't', ' '});
    fixtures::PutU32(b, fmtLength);
    fixtures::PutU16(b, formatTag);
    fixtures::PutU16(b, channels);
    fixtures::PutU32(b, rate);
    // Both derived fields follow from the arguments, even absurd ones: 22050 Hz, two channels and
    // 16 bits give 88200 bytes per second and a block of 4.
    fixtures::PutU32(b, rate * channels * bits / 8);
    fixtures::PutU16(b, static_cast<uint16_t>(channels * bits / 8));
    fixtures::PutU16(b, bits);
    // Lengths above 16 are padded with zeros. A smaller one still writes all 16 bytes of fields,
    // so the declared length then disagrees with the contents.
    for (uint32_t i = 16; i < fmtLength; ++i) b.push_back(0);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    fixtures::PutU32(b, static_cast<uint32_t>(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    // The RIFF size leaves out the tag and the size field itself, hence the 8.
    fixtures::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

uint32_t U32At(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }

// An SWF ADPCM encoder for the tests: greedy choice of the code whose reconstruction comes closest,
// tracking the same reconstruction the decoder must make.
class AdpcmEncoder {
public:
    // The code size goes out once, at the very start of the stream, as a two-bit field holding
    // bits - 2. That limits bits to 2 through 5.
    explicit AdpcmEncoder(int bits) : bits_(bits) { Put(static_cast<uint32_t>(bits - 2), 2); }

    // channels: one or two sample vectors of equal length. Returns the reconstruction.
    std::vector<int16_t> Encode(const std::vector<std::vector<int16_t>>& ch) {
        // The standard IMA step sizes. An index runs from 0 to 88, and the clamp after each code
        // keeps it there.
        static const int kSteps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
                                       66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337,
                                       371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
                                       1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894,
                                       6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
                                       22385, 24623, 27086, 29794, 32767};
        // Index changes, one row per code size, looked up by the code without its sign bit. Small
        // magnitudes lower the index by one and large ones raise it, so the step follows the
        // signal. The unused tail of the shorter rows is never reached.
        static const int kIdx[4][16] = {{-1, 2}, {-1, -1, 2, 4}, {-1, -1, -1, -1, 2, 4, 6, 8},
                                        {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};
        const int mb = bits_ - 1;
        std::vector<int16_t> recon;
        for (size_t i = 0; i < ch[0].size(); ++i) {
            for (size_t c = 0; c < ch.size(); ++c) {
                // Every 4096 samples per channel a new packet starts, the first at sample 0. It
                // stores each channel's sample in full plus its step index, which removes the
                // error built up so far.
                if (i % 4096 == 0) {
                    sample_[c] = ch[c][i];
                    // The packet field has six bits, but the index can have climbed to 88. The
                    // encoder's own state is lowered too, or its next step would differ from the
                    // one a decoder reads.
                    index_[c] = std::min(index_[c], 63);
                    Put(static_cast<uint16_t>(sample_[c]), 16);
                    Put(static_cast<uint32_t>(index_[c]), 6);
                    recon.push_back(static_cast<int16_t>(sample_[c]));
                    continue;
                }
                int best = 0, bestValue = 0;
                long bestErr = -1;
                for (int code = 0; code < (1 << bits_); ++code) {
                    const int step = kSteps[index_[c]];
                    // The base term is the step shifted by the number of magnitude bits; each set
                    // bit then adds the step halved k times, highest bit first. With 3-bit codes
                    // and step 16, code 010 gives 4 + 16 = 20 and code 110 gives -20.
                    int diff = step >> mb;
                    for (int k = 0; k < mb; ++k) {
                        if (code & (1 << (mb - 1 - k))) diff += step >> k;
                    }
                    int v = sample_[c] + ((code >> mb) ? -diff : diff);
                    // Clamped before the error is measured, so the choice is made on the value a
                    // saturating decoder would produce.
                    v = std::max(-32768, std::min(32767, v));
                    const long err = std::labs(long{v} - ch[c][i]);
                    // A negative bestErr means no code has been tried. On a tie the lower code
                    // stays: at step 7 with 4-bit codes, 0000 and 1000 both change nothing, and
                    // 0000 wins.
                    if (bestErr < 0 || err < bestErr) best = code, bestValue = v, bestErr = err;
                }
                Put(static_cast<uint32_t>(best), bits_);
                // The next difference is taken from the reconstruction, not from the input sample.
                // A decoder knows only the former, and following the input would let the two drift
                // apart.
                sample_[c] = bestValue;
                index_[c] = std::max(0, std::min(88, index_[c] + kIdx[bits_ - 2][best & ((1 << mb) - 1)]));
                // Channels alternate sample by sample, the same interleaving the decoder's output
                // is compared with.
                recon.push_back(static_cast<int16_t>(bestValue));
            }
        }
        return recon;
    }

    Bytes Finish() {
        // Fills the last byte with zero bits on the right: three pending bits 101 become 10100000.
        // A second call adds nothing, because n_ is then zero.
        if (n_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
        n_ = 0;
        return out_;
    }

private:
    // Writes the low bits of v, highest first, across byte boundaries. Higher bits of v are
    // ignored.
    void Put(uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((v >> i) & 1);
            if (++n_ == 8) {
                out_.push_back(static_cast<uint8_t>(acc_));
                acc_ = 0;
                n_ = 0;
            }
        }
    }

    int bits_;
    // One slot per channel, so Encode takes two channels at most. The step index carries over from
    // packet to packet, while the sample is replaced at each packet start.
    int sample_[2] = {0, 0};
    int index_[2] = {0, 0};
    Bytes out_;
    uint32_t acc_ = 0;
    int n_ = 0;
};

// Amplitudes must stay within the 16-bit range, since the rounded value is cast without a clamp.
std::vector<int16_t> Sine(size_t n, double freq, double rate, double amp, double phase = 0) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * freq * i / rate + phase)));
    return s;
}

}  // namespace

TEST(Wav, FormatChunkAndWriter) {
    const CSoundFormatChunk mono8(false, false, 1);
    EXPECT_EQ(mono8.channels, 1);
    // The expected rates are 5512 shifted left by the rate code: 5512 << 1 = 11024 and 5512 << 3 =
    // 44096, slightly below the nominal 11025 and 44100.
    EXPECT_EQ(mono8.sampleRate, 11024u);
    EXPECT_EQ(mono8.blockAlign, 1);
    EXPECT_EQ(mono8.bytesPerSecond, 11024u);
    EXPECT_EQ(mono8.bitsPerSample, 8);
    const CSoundFormatChunk stereo16(true, true, 3);
    EXPECT_EQ(stereo16.sampleRate, 44096u);
    EXPECT_EQ(stereo16.blockAlign, 4);
    EXPECT_EQ(stereo16.bytesPerSecond, 44096u * 4);

    Bytes wav;
    // Null with length zero is a valid empty sound. The result is just the 44-byte header, with a
    // RIFF size of 44 - 8 = 36.
    ASSERT_TRUE(WriteWav(mono8, nullptr, 0, wav));
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32At(wav, 4), 36u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32At(wav, 16), 16u);
    EXPECT_EQ(U32At(wav, 24), 11024u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(U32At(wav, 40), 0u);

    const Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(WriteWav(stereo16, samples.data(), samples.size(), wav));
    EXPECT_EQ(wav.size(), 52u);
    EXPECT_EQ(U32At(wav, 4), 44u);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), samples);
    // What we write, we read: two stereo 16-bit samples; 44096 Hz keeps the 44 kHz code.
    WavHeader h;
    uint32_t offset = 0;
    ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset));
    EXPECT_EQ(h.samples, 2u);
    EXPECT_EQ(h.rateCode, 3);
    EXPECT_EQ(offset, 44u);
}

TEST(Wav, PcmHeadersGiveLengthsAndLevels) {
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint8_t rateCode;
    };
    // The four Flash rates map to codes 0 to 3, while 48000 Hz gets the code 48. The 22048 Hz case
    // shows that a rate slightly off the nominal one still finds its code.
    const Case cases[] = {
        {"8-bit mono 11025", 1, 11025, 8, 1},     {"8-bit stereo 5512", 2, 5512, 8, 0},
        {"16-bit mono 44100", 1, 44100, 16, 3},   {"16-bit stereo 22050", 2, 22050, 16, 2},
        {"16-bit stereo 48000", 2, 48000, 16, 48}, {"8-bit mono 22048", 1, 22048, 8, 2},
    };
    for (const auto& c : cases) {
        const uint32_t frames = 100;
        Bytes samples;
        for (uint32_t i = 0; i < frames * c.channels; ++i) {
            if (c.bits == 8) {
                samples.push_back(static_cast<uint8_t>(128 + i % 50));
            } else {
                // The later stereo values pass 32767 and wrap: i = 176 gives 32800, stored as
                // -32736. That does no harm, as the samples are only compared byte for byte.
                fixtures::PutU16(samples, static_cast<uint16_t>(int16_t(i * 300 - 20000)));
            }
        }
        const Bytes wav = MakeWav(1, c.channels, c.rate, c.bits, samples);
        WavHeader h;
        uint32_t offset = 0;
        ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset)) << c.name;
        EXPECT_EQ(h.valid, 1) << c.name;
        EXPECT_EQ(h.samples, frames) << c.name;
        EXPECT_EQ(h.rateCode, c.rateCode) << c.name;
        EXPECT_EQ(h.is16, c.bits == 16 ? 1 : 0) << c.name;
        EXPECT_EQ(h.channelsMinus1, c.channels - 1) << c.name;
        EXPECT_EQ(h.dataSize, samples.size()) << c.name;
        ASSERT_EQ(offset, 44u) << c.name;
        EXPECT_EQ(Bytes(wav.begin() + offset, wav.begin() + offset + h.dataSize), samples) << c.name;

        uint32_t at = 0, count = 0;
        // Positions are given in frames and come back in bytes. For 16-bit stereo, frame 10 is at
        // 44 + 40 = 84 with 360 bytes left.
        ASSERT_TRUE(GetWavRange(wav.data(), wav.size(), 10, at, count)) << c.name;
        const uint32_t align = c.channels * c.bits / 8;
        EXPECT_EQ(at, 44 + 10 * align) << c.name;
        EXPECT_EQ(count, (frames - 10) * align) << c.name;
        // The frame just past the last one is refused rather than answered with an empty range.
        EXPECT_FALSE(GetWavRange(wav.data(), wav.size(), frames, at, count)) << c.name;
    }
}

TEST(Wav, HostileHeadersAreRefusedOrBounded) {
    const Bytes pcm(40, 0x80);
    struct Case {
        const char* name;
        Bytes wav;
    };
    std::vector<Case> refused = {
        {"0 channels", MakeWav(1, 0, 11025, 8, pcm)},
        {"3 channels", MakeWav(1, 3, 11025, 8, pcm)},
        {"3000 Hz", MakeWav(1, 1, 3000, 8, pcm)},
        {"256000 Hz", MakeWav(1, 1, 256000, 8, pcm)},
        {"24 bits", MakeWav(1, 1, 11025, 24, pcm)},
        {"0 bits", MakeWav(1, 1, 11025, 0, pcm)},
        {"not PCM", MakeWav(3, 1, 11025, 32, pcm)},
        {"no samples", MakeWav(1, 1, 11025, 8, {})},
        {"less than one 16-bit stereo frame", MakeWav(1, 2, 11025, 16, {1, 2, 3})},
        {"fmt chunk of 14 bytes", MakeWav(1, 1, 11025, 8, pcm, 14)},
        {"empty", {}},
        {"RIFF only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    {
        Bytes b = MakeWav(1, 1, 11025, 8, pcm);
        // The image is 84 bytes long, so the right size would be 76.
        fixtures::SetU32(b, 4, 1000);
        refused.push_back({"RIFF size wrong", b});
    }
    {
        // data before fmt
        Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 2};
        fixtures::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
        refused.push_back({"data before fmt", b});
    }
    {
        // A chunk length that would wrap a 32-bit position skips over the data chunk.
        Bytes b = MakeWav(1, 1, 11025, 8, pcm);
        // The length is 0xFFFFFFF8, which acts as -8 in 32-bit arithmetic. From the end of the
        // chunk header at 44 that leads back to 36, the chunk's own start, so a reader that
        // wrapped would never move on.
        Bytes junk = {'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF};
        b.insert(b.begin() + 36, junk.begin(), junk.end());
        fixtures::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
        refused.push_back({"wrapping chunk length", b});
    }
    for (const auto& c : refused) {
        WavHeader h;
        // Starting from 7 shows that a refusal resets the offset instead of leaving it untouched.
        uint32_t offset = 7;
        EXPECT_FALSE(ParseWav(c.wav.data(), c.wav.size(), h, offset)) << c.name;
        EXPECT_EQ(h.samples, 0u) << c.name;
        EXPECT_EQ(offset, 0u) << c.name;
    }

    {
        // A second format chunk after the data does not change how the data was counted, so
        // every range handed out lies inside the data.
        Bytes b = MakeWav(1, 1, 11025, 8, Bytes(3, 0x80));
        const Bytes second = MakeWav(1, 2, 22050, 16, {});
        // Bytes 12 to 35 are the format chunk alone, 8 bytes of header and 16 of fields, without
        // the RIFF header or the empty data chunk.
        b.insert(b.end(), second.begin() + 12, second.begin() + 36);
        fixtures::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
        WavHeader h;
        uint32_t offset = 0;
        ASSERT_TRUE(ParseWav(b.data(), b.size(), h, offset));
        EXPECT_EQ(h.channelsMinus1, 0);
        EXPECT_EQ(h.is16, 0);
        EXPECT_EQ(h.samples, 3u);
        uint32_t at = 0, count = 0;
        ASSERT_TRUE(GetWavRange(b.data(), b.size(), 2, at, count));
        // Frame 2 of the one-byte format is at 44 + 2, with one byte left. Under the second
        // chunk's four-byte frames it would start at 52, beyond the three data bytes.
        EXPECT_EQ(at, 46u);
        EXPECT_EQ(count, 1u);
    }

    // A data chunk claiming more than the file holds is cut to the whole frames that are there.
    Bytes b = MakeWav(1, 2, 22050, 16, Bytes(23, 1));
    // Offset 40 is the data length. Of the 23 bytes present, five frames of four bytes are kept
    // and the last three are dropped.
    fixtures::SetU32(b, 40, 0xFFFFFFF0);
    WavHeader h;
    uint32_t offset = 0;
    ASSERT_TRUE(ParseWav(b.data(), b.size(), h, offset));
    EXPECT_EQ(h.samples, 5u);
    EXPECT_EQ(h.dataSize, 20u);
    EXPECT_LE(offset + h.dataSize, b.size());
}

TEST(Adpcm, HandComputedFourBitCodes) {
    // Code size 4 (field 2), initial sample 1000, step index 0, then codes 0111 and 1001.
    // 0111: step 7 gives 0 + 7 + 3 + 1 = 11, index + 8; 1001: step 16 gives 2 + 4 = 6 down, index - 1.
    const Bytes data = {0b10000000, 0b11111010, 0b00000000, 0b01111001};
    // The bits split into 2 for the code size, 16 for the sample, 6 for the index and two codes of
    // 4, which fills the four bytes exactly.
    CAdpcmDecoder dec(data.data(), data.size(), false);
    int16_t out[3] = {};
    dec.DecodeAdpcm(out, 3);
    EXPECT_EQ(dec.CodeBits(), 4);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1011);
    EXPECT_EQ(out[2], 1005);
}

TEST(Adpcm, SaturatesAtTheSampleRange) {
    AdpcmEncoder enc(4);
    // Push the encoder's index up with a steep ramp, then ask for more than 32767.
    std::vector<int16_t> ramp;
    // The ramp reaches the cap at i = 16 and holds it for the remaining 24 samples, which gives
    // the growing step time to catch up.
    for (int i = 0; i < 40; ++i) ramp.push_back(static_cast<int16_t>(std::min(32767, -30000 + i * 4000)));
    enc.Encode({ramp});
    const Bytes data = enc.Finish();
    std::vector<int16_t> out(ramp.size());
    CAdpcmDecoder dec(data.data(), data.size(), false);
    dec.DecodeAdpcm(out.data(), out.size());
    EXPECT_EQ(out.back(), 32767);
    // A hand-made packet: sample 32000, index 63 (step 3024), code 0111 (+6048 or so) gives 32767.
    const Bytes sat = {0b10011111, 0b01000000, 0b00111111, 0b01110000};
    // In full the change is 378 + 3024 + 1512 + 756 = 5670, so the sum of 37670 has to be cut to
    // 32767. The last four bits are padding.
    CAdpcmDecoder dec2(sat.data(), sat.size(), false);
    int16_t two[2];
    dec2.DecodeAdpcm(two, 2);
    EXPECT_EQ(two[0], 32000);
    EXPECT_EQ(two[1], 32767);
}

TEST(Adpcm, SinesRoundTripAtEveryCodeSize) {
    // Over two packets, mono and stereo: the decoder reproduces the encoder's reconstruction
    // exactly, and that follows the sine more closely the more bits a code has.
    const size_t n = 4096 + 1000;
    struct Case {
        int bits;
        double maxRmsRatio;
    };
    // Each limit is the RMS error divided by the RMS of the sine itself, so it doesn't depend on
    // the amplitude.
    const Case cases[] = {{2, 0.2}, {3, 0.12}, {4, 0.05}, {5, 0.025}};
    for (const auto& c : cases) {
        for (bool stereo : {false, true}) {
            std::vector<std::vector<int16_t>> ch = {Sine(n, 440, 22050, 12000)};
            // Frequency, amplitude and phase all differ from the first channel, so swapped or
            // mixed channels would show.
            if (stereo) ch.push_back(Sine(n, 1000, 22050, 8000, 1.0));
            AdpcmEncoder enc(c.bits);
            const std::vector<int16_t> recon = enc.Encode(ch);
            const Bytes data = enc.Finish();

            std::vector<int16_t> out(n * ch.size());
            CAdpcmDecoder dec(data.data(), data.size(), stereo);
            // Two calls: the decoder continues where it stopped.
            dec.DecodeAdpcm(out.data(), 3000);
            // Lengths count samples per channel, while the buffer is interleaved, hence the factor
            // on the pointer. The first call stops inside the first packet, and this one crosses
            // the packet start at 4096.
            dec.DecodeAdpcm(out.data() + 3000 * ch.size(), n - 3000);
            ASSERT_EQ(out, recon) << c.bits << " bits, stereo " << stereo;
            // Packet starts carry the exact sample.
            EXPECT_EQ(out[4096 * ch.size()], ch[0][4096]);

            for (size_t k = 0; k < ch.size(); ++k) {
                double err = 0, sig = 0;
                for (size_t i = 0; i < n; ++i) {
                    const double d = out[i * ch.size() + k] - ch[k][i];
                    err += d * d;
                    sig += double(ch[k][i]) * ch[k][i];
                }
                EXPECT_LT(std::sqrt(err / sig), c.maxRmsRatio) << c.bits << " bits, channel " << k;
            }

            // Wrapped as a WAV: 16-bit samples, the expected length and the same levels.
            Bytes wav;
            // The 16-bit flag is passed as false on purpose: ADPCM expands to 16-bit samples
            // whatever the flag says, as the is16 check below confirms.
            ASSERT_TRUE(SwfSoundToWav(1, 2, false, stereo, static_cast<uint32_t>(n), data.data(), data.size(), wav));
            WavHeader h;
            uint32_t offset = 0;
            ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset));
            EXPECT_EQ(h.samples, n);
            EXPECT_EQ(h.is16, 1);
            EXPECT_EQ(h.channelsMinus1, stereo ? 1 : 0);
            EXPECT_EQ(h.rateCode, 2);
            ASSERT_EQ(h.dataSize, out.size() * 2);
            // Comparing raw memory works on a little-endian host, where int16_t has the byte order
            // of WAV data.
            EXPECT_EQ(std::memcmp(wav.data() + offset, out.data(), h.dataSize), 0);
        }
    }
}

TEST(Adpcm, ReadingPastTheEndGivesZeroBits) {
    const Bytes one = {0b11000000};  // code size 5, then nothing
    CAdpcmDecoder dec(one.data(), one.size(), true);
    // Filled with ones so that the zeros below must come from the decoder. 5000 samples per
    // channel also carry it past 4096, where it looks for a packet header long after the data has
    // ended.
    std::vector<int16_t> out(2 * 5000, 1);
    dec.DecodeAdpcm(out.data(), 5000);
    EXPECT_EQ(dec.CodeBits(), 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    // A null pointer counts as no data even with a length of 100. The code size field then reads
    // as zero, which means 2 bits.
    CAdpcmDecoder empty(nullptr, 100, false);
    int16_t s[3];
    empty.DecodeAdpcm(s, 3);
    EXPECT_EQ(empty.CodeBits(), 2);
}

TEST(Adpcm, SoundTagsBecomeBoundedWavImages) {
    // A sample count far beyond what the data holds is capped, not allocated.
    const Bytes tiny = {0x40, 0x00, 0x10, 0x00, 0x12, 0x34};
    Bytes wav;
    ASSERT_TRUE(SwfSoundToWav(1, 1, true, true, 0xFFFFFFFFu, tiny.data(), tiny.size(), wav));
    WavHeader h;
    uint32_t offset = 0;
    ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset));
    EXPECT_EQ(h.samples, MaxAdpcmSamples(tiny.size(), true));
    // The bound is the header plus four bytes per 16-bit stereo frame.
    EXPECT_LE(wav.size(), 44 + 4 * MaxAdpcmSamples(tiny.size(), true));

    // Uncompressed data is wrapped as it is, with the tag's format.
    const Bytes pcm = {0x80, 0x90, 0x70, 0xFF};
    ASSERT_TRUE(SwfSoundToWav(0, 0, false, false, 4, pcm.data(), pcm.size(), wav));
    ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset));
    EXPECT_EQ(h.samples, 4u);
    EXPECT_EQ(h.is16, 0);
    EXPECT_EQ(Bytes(wav.begin() + offset, wav.end()), pcm);
    // Format 3 is wrapped unchanged as well; the four bytes make exactly one 16-bit stereo frame.
    ASSERT_TRUE(SwfSoundToWav(3, 3, true, true, 1, pcm.data(), pcm.size(), wav));
    ASSERT_TRUE(ParseWav(wav.data(), wav.size(), h, offset));
    EXPECT_EQ(h.samples, 1u);

    EXPECT_FALSE(SwfSoundToWav(2, 3, true, true, 1, pcm.data(), pcm.size(), wav)) << "MP3 is not wrapped";
    // The buffer still held the previous image, so this shows that a refusal clears it.
    EXPECT_TRUE(wav.empty());
}
