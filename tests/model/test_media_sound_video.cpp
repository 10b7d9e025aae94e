// Sound and video objects: header reading, previews, copies and their temporary files, placed
// sounds, and persistence in each document layout.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media_test_util.h"
#include "model/binstream.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "model/sound.h"
#include "model/video.h"
#include "platform/errors.h"
#include "codec/wav.h"

namespace {

using media_test::Builder;
using media_test::Bytes;

// Builds a PCM WAV in memory holding a sine tone, so tests can pick rate, channels and depth and
// know every derived value in advance. Each channel gets the same sample. 16-bit data is signed
// with amplitude 16000; 8-bit data is unsigned, centred on 128 with amplitude 60. Zero samples
// give a well-formed header with an empty data chunk.
Bytes Wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t samplesPerChannel, double freq = 440) {
    Builder data;
    for (uint32_t i = 0; i < samplesPerChannel; ++i) {
        const double v = std::sin(2 * M_PI * freq * i / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 16) data.U16(uint16_t(int16_t(std::lround(v * 16000))));
            else data.U8(uint8_t(128 + std::lround(v * 60)));
        }
    }
    // The data is built first because both size fields depend on it. The 36 counts what follows
    // the RIFF size besides the samples: 4 bytes for WAVE, 24 for the format chunk with its
    // header, 8 for the data chunk header.
    Builder w;
    w.Raw({'R', 'I', 'F', 'F'}).U32(uint32_t(36 + data.b.size())).Raw({'W', 'A', 'V', 'E'});
    w.Raw({'f', 'm', 't', ' '}).U32(16).U16(1).U16(channels).U32(rate);
    // Byte rate, then bytes per sample frame, then bits: 22050 Hz stereo at 16 bits gives 88200, 4
    // and 16.
    w.U32(rate * channels * bits / 8).U16(channels * bits / 8).U16(bits);
    w.Raw({'d', 'a', 't', 'a'}).U32(uint32_t(data.b.size())).Raw(data.b);
    return w.b;
}

// Reads a test file whole, in binary mode so no byte is translated. A file that can't be opened
// gives an empty result rather than an error, so the trouble only surfaces in the checks of the
// calling test.
Bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(PLINDORIA_SOURCE_DIR) + "/tests/model/data/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads one object from a record in the given layout version. The version has to be set before
// Read, since it decides which fields are expected. The end check catches a reader that skips
// trailing fields even when the values it did read look right. It is an EXPECT because gtest's
// ASSERT macros can't be used in a function that returns a value.
template <typename T>
std::unique_ptr<T> ReadAs(const Bytes& bytes, int major, int minor, kepLibrary* library = nullptr) {
    iBinStream in(library, 0);
    in.SetVersion(uint8_t(major), uint8_t(minor));
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    auto obj = std::make_unique<T>();
    obj->Read(in);
    EXPECT_TRUE(in.AtEnd());
    return obj;
}

// ---------------------------------------------------------------------------------------------
// Sounds

TEST(SoundObject, WavFormatValuesAndLengths) {
    kepSound sound;
    ASSERT_TRUE(sound.SetData(Wav(22050, 2, 16, 44100)));
    EXPECT_EQ(sound.GetKind(), kepSound::kWav);
    EXPECT_EQ(sound.GetRateCode(), 2);
    EXPECT_EQ(sound.Is16Bit(), 1);
    EXPECT_EQ(sound.IsStereo(), 1);
    EXPECT_EQ(sound.GetSampleCount(), 44100u);
    // 44100 samples per channel at 22050 Hz last 2 seconds, which is also why the length in 44.1
    // kHz samples below is 88200.
    EXPECT_DOUBLE_EQ(sound.GetDuration(), 2.0);
    EXPECT_EQ(sound.GetBitRate(), 0);
    EXPECT_EQ(sound.GetLength44k(), 88200u);
    // The WAV preview: 5512 Hz, both channels interleaved, centred on 128.
    EXPECT_TRUE(sound.GetPreview().empty());
    // One preview sample stands for 22050 / 5512, about 4.0004, source samples, so 44100 of them
    // give about 11024 per channel and twice that for stereo.
    EXPECT_EQ(sound.GetResampledPreview().size(), 2 * size_t(44100 / (22050.0 / 5512)));
    int lo = 255, hi = 0;
    for (uint8_t b : sound.GetResampledPreview()) {
        lo = std::min<int>(lo, b);
        hi = std::max<int>(hi, b);
    }
    // Going from 16 to 8 bits divides by 256, so the amplitude of 16000 becomes about 62: the
    // peaks lie near 190 and 65. The extra 1 on the low side allows for negative values rounding
    // down. The tolerance covers crests that fall between two preview samples.
    EXPECT_NEAR(hi, 128 + 16000 / 256, 3);
    EXPECT_NEAR(lo, 128 - 16000 / 256 - 1, 3);

    kepSoundInstance placed(&sound);
    placed.loopCount = 3;
    // Three passes of 88200. Once loop is off the count of 3 no longer matters, and the length
    // kept by info leaves loops out altogether.
    EXPECT_EQ(placed.GetLength44k(), 264600u);
    placed.loop = false;
    EXPECT_EQ(placed.GetLength44k(), 88200u);
    EXPECT_EQ(placed.info.GetLength44k(), 88200u);

    kepSound shortSound;
    ASSERT_TRUE(shortSound.SetData(Wav(5512, 1, 8, 700)));
    // The lowest rate is an eighth of 44.1 kHz, so 700 samples become 700 * 8 = 5600.
    EXPECT_EQ(shortSound.GetLength44k(), 5600u);
}

TEST(SoundObject, ConverterPlaysThePlacedSound) {
    // 1000 samples at 11025 Hz placed with 3 loops and a fade-out over the whole placed length.
    kepSound sound;
    // At 441 Hz and 11025 Hz a period is exactly 25 samples, so 1000 samples hold 40 whole periods
    // and the loops join without a jump that could disturb the peaks.
    ASSERT_TRUE(sound.SetData(Wav(11025, 1, 16, 1000, 441)));
    kepSoundInstance placed(&sound);
    placed.loopCount = 3;
    placed.info.effect = kepSoundInfo::kFadeOut;
    kepSoundConverter conv;
    ASSERT_TRUE(conv.Init(sound, &placed, 11025, 0, 256, 1));
    ASSERT_EQ(conv.TotalSamples(), 3000u);
    std::vector<int16_t> out(3000);
    conv.Read(out.data(), 0, 3000);
    // Largest absolute sample in [from, to). The windows used below span at least two periods of
    // 25 samples, so each one contains crests and the result follows the envelope, not the phase
    // of the tone.
    auto peak = [&](int from, int to) {
        int p = 0;
        for (int i = from; i < to; ++i) p = std::max(p, std::abs(int(out[i])));
        return p;
    };
    // Full level for the first three quarters, then falling to silence at the end.
    EXPECT_NEAR(peak(100, 1000), 16000, 300);
    EXPECT_NEAR(peak(1100, 2000), 16000, 300);
    // The fade runs from sample 2250 to 3000. At 2700 the level is 300 / 750 = 0.4, under the
    // limit of 0.45; at 2950 it is 50 / 750, about 0.07, under 0.1. A fade applied to each loop
    // separately would only begin at 2750 in the last pass and fail the first of these checks.
    EXPECT_LT(peak(2700, 2800), 16000 * 0.45);
    EXPECT_LT(peak(2950, 3000), 16000 * 0.1);

    placed.loop = false;
    kepSoundConverter once;
    ASSERT_TRUE(once.Init(sound, &placed, 11025, 0, 256, 1));
    EXPECT_EQ(once.TotalSamples(), 1000u);
}

// Writes a WAV for each of the four rate codes and expects the same code back. 5512 << 3 is 44096,
// slightly short of 44100, so the header reader must map rates to codes with some tolerance
// instead of comparing for equality.
TEST(SoundObject, SwfSoundsKeepTheirRate) {
    // The SWF sound glue writes 44 kHz sounds at 5512 << 3 Hz: they keep the 44.1 kHz code.
    for (uint8_t code = 0; code < 4; ++code) {
        SCOPED_TRACE(int(code));
        CSoundFormatChunk format(false, true, code);
        Bytes samples(200, 0);
        Bytes wav;
        ASSERT_TRUE(WriteWav(format, samples.data(), samples.size(), wav));
        kepSound sound;
        ASSERT_TRUE(sound.SetData(std::move(wav)));
        EXPECT_EQ(sound.GetRateCode(), code);
        // The 200 bytes are two per sample, hence 100 samples.
        EXPECT_EQ(sound.GetSampleCount(), 100u);
    }
}

TEST(SoundObject, Mp3FormatValuesAndPreview) {
    kepSound sound;
    ASSERT_TRUE(sound.SetData(ReadFixture("sine1k_mono_44k.mp3")));
    EXPECT_EQ(sound.GetKind(), kepSound::kMp3);
    EXPECT_EQ(sound.Is16Bit(), 1);
    EXPECT_EQ(sound.IsStereo(), 0);
    EXPECT_EQ(sound.GetRateCode(), 3);
    EXPECT_EQ(sound.GetBitRate(), 32);
    // The tolerance is needed because MP3 stores whole frames, so the decoded length exceeds the
    // nominal half second: this fixture reports 23088 samples, about 0.524 s.
    EXPECT_NEAR(sound.GetDuration(), 0.5, 0.06);
    // An MP3 fills this preview with one value for every eight samples and leaves the resampled
    // one empty; a WAV does the opposite. Code that shows a preview has to look at both.
    EXPECT_EQ(sound.GetPreview().size(), sound.GetSampleCount() / 8);
    EXPECT_TRUE(sound.GetResampledPreview().empty());
}

TEST(SoundObject, UnreadableDataStaysButHasNoFormat) {
    kepSound sound;
    // A valid sound is loaded first so that the checks below prove the failed call resets the old
    // format, duration and previews instead of leaving them beside the new bytes.
    ASSERT_TRUE(sound.SetData(Wav(11025, 1, 8, 100)));
    Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '!'};
    // Passes a copy, because junk is compared with the stored data afterwards. A false result does
    // not mean the bytes were rejected: they replace the previous ones.
    EXPECT_FALSE(sound.SetData(Bytes(junk)));
    EXPECT_EQ(sound.GetSoundData(), junk);
    EXPECT_EQ(sound.GetKind(), kepSound::kUnknown);
    EXPECT_EQ(sound.GetDuration(), 0.0);
    EXPECT_EQ(sound.GetSampleCount(), 0u);
    EXPECT_TRUE(sound.GetPreview().empty());
    EXPECT_TRUE(sound.GetResampledPreview().empty());
    // A WAV without samples is no sound either.
    EXPECT_FALSE(sound.SetData(Wav(11025, 1, 8, 0)));
}

// A clone has its own sample data but refers to the same temporary file, which must exist as long
// as any of the sounds sharing it. Deleting the file with the first owner would break the
// remaining copies.
TEST(SoundObject, CopiesOwnTheirDataAndShareTheTemporaryFile) {
    auto original = std::make_unique<kepSound>();
    ASSERT_TRUE(original->SetData(Wav(11025, 1, 16, 300)));
    original->text = "clip";
    original->flag = 3;
    ASSERT_TRUE(original->SaveDataToTemporaryFile());
    const std::string path = original->GetTemporaryPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(std::filesystem::file_size(path), original->GetSoundData().size());

    // A second sound gets a file of its own, under another name.
    kepSound other;
    ASSERT_TRUE(other.SetData(Wav(11025, 1, 16, 10)));
    ASSERT_TRUE(other.SaveDataToTemporaryFile());
    EXPECT_NE(other.GetTemporaryPath(), path);

    std::unique_ptr<kepObj> cloneObj(original->Clone());
    auto* clone = dynamic_cast<kepSound*>(cloneObj.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSoundData(), original->GetSoundData());
    // Equal contents at different addresses: changing one sound's buffer can't affect the other.
    EXPECT_NE(clone->GetSoundData().data(), original->GetSoundData().data());
    EXPECT_EQ(clone->GetResampledPreview(), original->GetResampledPreview());
    EXPECT_EQ(clone->text, "clip");
    EXPECT_EQ(clone->flag, 3);
    EXPECT_EQ(clone->GetTemporaryPath(), path);

    // Destroying the original leaves the copy's file in place; the last copy removes it.
    original.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
    cloneObj.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Serialises a sound in the layout Write currently produces. No version is set on the stream; the
// caller reads the result back as 3.2.
Bytes WriteSound(kepSound& sound) {
    oBinStream out(0);
    sound.Write(out);
    return out.ToVector();
}

TEST(SoundPersistence, CurrentLayoutRoundTrips) {
    kepSound sound;
    sound.name = "Sound 1";
    ASSERT_TRUE(sound.SetData(ReadFixture("sine500_stereo_22k.mp3")));
    // The output settings get values that differ from one another and from the data's own
    // properties, such as 64 here against a bit rate of 32, so fields swapped between Write and
    // Read would show up.
    sound.outputCode = 5;
    sound.outputBytes[0] = 6;
    sound.outputBytes[1] = 7;
    sound.outputRate = 64;
    sound.text = "text";
    sound.flag = 1;
    const Bytes bytes = WriteSound(sound);
    auto back = ReadAs<kepSound>(bytes, 3, 2);
    EXPECT_EQ(back->name, "Sound 1");
    EXPECT_EQ(back->GetSoundData(), sound.GetSoundData());
    EXPECT_EQ(back->GetKind(), kepSound::kMp3);
    EXPECT_EQ(back->GetDuration(), sound.GetDuration());
    EXPECT_EQ(back->GetSampleCount(), sound.GetSampleCount());
    EXPECT_EQ(back->IsStereo(), 1);
    EXPECT_EQ(back->GetRateCode(), 2);
    EXPECT_EQ(back->GetBitRate(), 32);
    EXPECT_EQ(back->outputCode, 5);
    EXPECT_EQ(back->outputBytes[1], 7);
    EXPECT_EQ(back->outputRate, 64);
    EXPECT_EQ(back->GetPreview(), sound.GetPreview());
    EXPECT_EQ(back->text, "text");
    EXPECT_EQ(back->flag, 1);

    media_test::ExpectEveryTruncationDamaged<kepSound>(bytes, 5);
}

// Builds a record by hand for each layout and checks which values come from the record, which are
// parsed from the sound data and which fall back to defaults. The conditions that write the fields
// must mirror the order and version limits in the reader, or every later field shifts.
TEST(SoundPersistence, OlderLayouts) {
    const Bytes wav = Wav(11025, 1, 16, 1000);
    const Bytes mp3 = ReadFixture("sine1k_mono_44k.mp3");
    struct Case {
        const char* name;
        int major, minor;
        const Bytes* data;
        uint32_t storedSamples;  // 0 makes the reader parse the header
        bool expectPreview;      // MP3 preview present after reading
        bool expectResampled;    // WAV preview rebuilt
    } cases[] = {
        {"1.0 MP3", 1, 0, &mp3, 0, true, false},
        {"1.0 WAV", 1, 0, &wav, 0, false, true},
        {"1.60 MP3", 1, 60, &mp3, 0, true, false},
        {"1.61 WAV", 1, 61, &wav, 1000, false, false},
        {"1.61 MP3 with stored preview", 1, 61, &mp3, 12345, true, false},
        {"2.1 WAV without a sample count", 2, 1, &wav, 0, false, false},
        {"3.2 WAV", 3, 2, &wav, 1000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Packs the version into one number so layouts compare with plain operators: 1.61 is 65597
        // and 2.1 is 131073.
        const int v = c.major * 65536 + c.minor;
        Builder w;
        media_test::ComponentRecord(w, c.major, c.minor, "Old sound");
        const bool isMp3 = c.data == &mp3;
        // The stored duration of 1.25 is deliberately unlike the real one, about 0.09 s for the
        // WAV, so a match later proves that it was taken from the record.
        w.Block(*c.data).U8(isMp3 ? 1 : 2).F64(1.25);
        // 1.0 has none of these fields. Its table entries therefore use a sample count of 0, which
        // selects the branch that expects parsed values.
        if (v != 65536) w.U32(c.storedSamples).U8(1).U8(0).U8(isMp3 ? 3 : 1);
        if (v > 65536 + 61) w.U16(32);
        if (v > 65536 + 60) w.U8(9).U8(8).U8(7);
        if (v > 2 * 65536 + 1) w.U16(44);
        const Bytes storedPreview = {1, 2, 3, 4};
        // Layouts from 1.61 on carry a preview block. For a WAV it is present but empty; leaving
        // it out would misalign the fields after it.
        if (v > 65536 + 60) w.Block(isMp3 ? storedPreview : Bytes{});
        if (v > 65536 + 61) w.Str("t").U8(5);

        auto sound = ReadAs<kepSound>(w.b, c.major, c.minor);
        EXPECT_EQ(sound->name, "Old sound");
        EXPECT_EQ(sound->GetSoundData(), *c.data);
        EXPECT_EQ(sound->GetKind(), isMp3 ? kepSound::kMp3 : kepSound::kWav);
        if (c.storedSamples == 0) {
            // Parsed again from the data.
            EXPECT_EQ(sound->GetSampleCount(), isMp3 ? 23088u : 1000u);
            EXPECT_EQ(sound->GetRateCode(), isMp3 ? 3 : 1);
        } else {
            EXPECT_EQ(sound->GetSampleCount(), c.storedSamples);
            EXPECT_EQ(sound->GetDuration(), 1.25);
        }
        // Only the 1.0 WAV gets its resampled preview rebuilt. The 2.1 WAV has its header parsed
        // too, because its count is 0, yet both of its previews stay empty.
        EXPECT_EQ(!sound->GetPreview().empty(), c.expectPreview);
        EXPECT_EQ(!sound->GetResampledPreview().empty(), c.expectResampled);
        if (isMp3 && v > 65536 + 60) {
            // The four stored bytes must survive as they are; a preview recomputed from the MP3
            // would be far longer.
            EXPECT_EQ(sound->GetPreview(), storedPreview);
        }
        // Layouts without the output fields leave the defaults, code 2 and rate 32.
        EXPECT_EQ(sound->outputCode, v > 65536 + 60 ? 9 : 2);
        EXPECT_EQ(sound->outputRate, v > 2 * 65536 + 1 ? 44 : 32);
        EXPECT_EQ(sound->text, v > 65536 + 61 ? "t" : "");
        // Parsing wins over the record. The 2.1 WAV stores 32 but has no sample count, so the
        // header decides and the result is 0. The 3.2 WAV keeps the stored 32, and the 1.61 MP3
        // gets 0 because that layout has no bit rate field.
        const uint16_t bitRate = c.storedSamples == 0 ? (isMp3 ? 32 : 0) : (v > 65536 + 61 ? 32 : 0);
        EXPECT_EQ(sound->GetBitRate(), bitRate);
    }
}

TEST(SoundPersistence, SoundInfoLayouts) {
    // 1.61: no effect byte; stored points make it a custom envelope.
    Builder w;
    w.U8(0x08).U32(10).U32(20).U16(2).U8(3);
    // Each envelope point is 8 bytes: a 32-bit position and two 16-bit levels. The last point has
    // position 200 and right level 2000, which the checks below look for.
    for (int i = 0; i < 3; ++i) w.U32(i * 100).U16(32768).U16(i * 1000);
    iBinStream in(nullptr, 0);
    in.SetVersion(1, 61);
    in.SetBuffer(uint32_t(w.b.size()), w.b.data());
    kepSoundInfo info;
    info.Read(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(info.effect, kepSoundInfo::kCustom);
    ASSERT_EQ(info.points.size(), 3u);
    EXPECT_EQ(info.points[2].position, 200u);
    EXPECT_EQ(info.points[2].rightLevel, 2000);

    Builder none;
    none.U8(0).U32(0).U32(0).U16(0).U8(0);
    iBinStream in2(nullptr, 0);
    in2.SetVersion(1, 61);
    in2.SetBuffer(uint32_t(none.b.size()), none.b.data());
    // Reads into the info that still holds three points and the custom effect, so this also proves
    // that Read clears what an earlier record left behind.
    info.Read(in2);
    EXPECT_EQ(info.effect, kepSoundInfo::kNone);
    EXPECT_TRUE(info.points.empty());

    // Current layout round trip, and a point count the data cannot hold.
    kepSoundInfo fade;
    fade.effect = kepSoundInfo::kFadeOut;
    fade.flags = 0x21;
    fade.inPoint = 5;
    fade.outPoint = 6;
    kepSoundEnvelope p;
    p.position = 77;
    fade.points = {p};
    oBinStream out(0);
    fade.Write(out);
    Bytes bytes = out.ToVector();
    // No version is set here, so the stream reads the current layout by default.
    iBinStream in3(nullptr, 0);
    in3.SetBuffer(uint32_t(bytes.size()), bytes.data());
    kepSoundInfo back;
    back.Read(in3);
    EXPECT_EQ(back.effect, kepSoundInfo::kFadeOut);
    EXPECT_EQ(back.flags, 0x21);
    EXPECT_EQ(back.outPoint, 6u);
    ASSERT_EQ(back.points.size(), 1u);
    EXPECT_EQ(back.points[0].position, 77u);
    // The single 8-byte point ends the record, which puts its one-byte count 9 bytes from the end.
    // A count of 200 would need 1600 bytes where 8 remain.
    bytes[bytes.size() - 9] = 200;  // the point count
    iBinStream in4(nullptr, 0);
    in4.SetBuffer(uint32_t(bytes.size()), bytes.data());
    EXPECT_THROW(back.Read(in4), DamagedDataError);
}

TEST(SoundPersistence, PlacedSoundsThroughReferences) {
    kepSound sound;
    ASSERT_TRUE(sound.SetData(Wav(11025, 1, 8, 50)));
    kepSoundInstance placed(&sound);
    placed.loop = true;
    placed.loopCount = 70000;  // more than the info's 16 bits
    placed.info.effect = kepSoundInfo::kFadeIn;
    oBinStream out(0);
    placed.Write(out);
    const Bytes bytes = out.ToVector();

    kepLibrary library;
    iBinStream in(&library, 0);
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    kepSoundInstance back;
    back.Read(in);
    ASSERT_NE(back.sound, nullptr);
    // Reading creates a new sound from the record instead of finding the one that was written.
    EXPECT_NE(back.sound, &sound);
    EXPECT_EQ(back.sound->GetSoundData(), sound.GetSoundData());
    EXPECT_EQ(back.hasSound, 1);
    EXPECT_TRUE(back.loop);
    EXPECT_EQ(back.loopCount, 70000);
    EXPECT_TRUE(back.info.flags & kepSoundInfo::kHasLoops);
    // 70000 & 0xFFFF is 4464. The instance keeps the full count separately, so its own loopCount,
    // not the one in info, is the value to rely on.
    EXPECT_EQ(back.info.loopCount, 70000 & 0xFFFF);
    EXPECT_EQ(back.info.effect, kepSoundInfo::kFadeIn);
    EXPECT_EQ(back.info.owner, &back);

    // Cloned instances share the sound and own their envelope points.
    back.info.points.resize(2);
    auto clone = back.Clone();
    EXPECT_EQ(clone->sound, back.sound);
    // The owner pointer must be set anew for the clone. Copied as it stands, it would point at the
    // original instance and dangle once that is destroyed.
    EXPECT_EQ(clone->info.owner, clone.get());
    EXPECT_EQ(clone->info.points.size(), 2u);
    EXPECT_NE(clone->info.points.data(), back.info.points.data());

    // Not looping clears the flag; an instance without sound writes no reference.
    kepSoundInstance silent;
    silent.info.flags = kepSoundInfo::kHasLoops;
    silent.hasSound = 1;  // but no sound object: written as none
    oBinStream out2(0);
    silent.Write(out2);
    const Bytes b2 = out2.ToVector();
    iBinStream in2(nullptr, 0);
    in2.SetBuffer(uint32_t(b2.size()), b2.data());
    kepSoundInstance back2;
    back2.Read(in2);
    EXPECT_EQ(back2.hasSound, 0);
    EXPECT_EQ(back2.sound, nullptr);
    EXPECT_FALSE(back2.info.flags & kepSoundInfo::kHasLoops);
}

// The type codes are the link between stored documents and classes: 0x102 must give a sound and
// 0x105 a video.
TEST(SoundPersistence, FactoryMakesMediaObjects) {
    EXPECT_NE(dynamic_cast<kepSound*>(CreateObjectByType(0x102).get()), nullptr);
    EXPECT_NE(dynamic_cast<kepVideo*>(CreateObjectByType(0x105).get()), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Videos

TEST(VideoObject, BoundsAndCopies) {
    kepVideo video;
    video.width = 320;
    video.height = 240;
    video.format = 3;
    video.streamValue = 9;
    video.streamFlags = 2;
    // The empty frame in the middle checks that frames without data keep their place in the list.
    video.frames = {{1, 2, 3}, {}, {4}};
    auto sound = std::make_unique<kepSound>();
    ASSERT_TRUE(sound->SetData(Wav(11025, 1, 8, 50)));
    // Without an instance of its own, the video creates one that refers to the sound it was given.
    video.SetSound(std::move(sound), nullptr);
    ASSERT_NE(video.GetSoundInstance(), nullptr);
    EXPECT_EQ(video.GetSoundInstance()->sound, video.GetSound());

    RECT r;
    video.GetBounds(&r);
    // Bounds are in twips, 20 to the pixel: 320 * 20 = 6400 and 240 * 20 = 4800. GetBounds also
    // stores the result in the object's bounds field.
    EXPECT_EQ(r.right, 6400);
    EXPECT_EQ(r.bottom, 4800);
    EXPECT_EQ(video.bounds.right, 6400);
    kepTransformSpec spec;
    spec.mode = BoundsMode::OwnWithStrokes;
    spec.matrix.ScaleX = 0.5f;
    // In this mode the matrix is ignored, so the width stays 6400 despite the scale of 0.5. The
    // box mode below applies it and halves only the width, to 3200.
    video.GetBoundsWith(&r, &spec);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 6400);
    spec.mode = BoundsMode::BoxWithStrokes;
    video.GetBoundsWith(&r, &spec);
    EXPECT_EQ(r.right, 3200);
    EXPECT_EQ(r.bottom, 4800);

    std::unique_ptr<kepObj> cloneObj(video.Clone());
    auto* copy = dynamic_cast<kepVideo*>(cloneObj.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frames, video.frames);
    EXPECT_NE(copy->frames[0].data(), video.frames[0].data());
    EXPECT_EQ(copy->format, 3u);
    EXPECT_EQ(copy->streamValue, 9);
    EXPECT_EQ(copy->streamFlags, 2);
    // A clone copies the frames and stream settings but not the sound. Whoever duplicates a video
    // with sound has to attach one separately.
    EXPECT_EQ(copy->GetSound(), nullptr);
    EXPECT_EQ(copy->GetSoundInstance(), nullptr);
}

TEST(VideoPersistence, RoundTripsWithAndWithoutSound) {
    kepVideo video;
    video.name = "Video 1";
    video.width = 32;
    video.height = 24;
    video.format = 4;
    video.streamValue = 0x1234;
    video.streamFlags = 5;
    video.frames = {{9, 8, 7, 6}, {5}};
    auto sound = std::make_unique<kepSound>();
    ASSERT_TRUE(sound->SetData(Wav(22050, 2, 16, 64)));
    // The instance takes the raw pointer while the local variable still owns the sound. Both are
    // then handed over in one call, so the pointer stays valid inside the video.
    auto instance = std::make_unique<kepSoundInstance>(sound.get());
    instance->loop = true;
    instance->loopCount = 4;
    instance->info.effect = kepSoundInfo::kFadeOut;
    video.SetSound(std::move(sound), std::move(instance));

    oBinStream out(0);
    video.Write(out);
    const Bytes bytes = out.ToVector();
    auto back = ReadAs<kepVideo>(bytes, 3, 2);
    EXPECT_EQ(back->name, "Video 1");
    EXPECT_EQ(back->width, 32);
    EXPECT_EQ(back->height, 24);
    EXPECT_EQ(back->format, 4u);
    EXPECT_EQ(back->streamValue, 0x1234);
    EXPECT_EQ(back->streamFlags, 5);
    EXPECT_EQ(back->frames, video.frames);
    ASSERT_NE(back->GetSound(), nullptr);
    ASSERT_NE(back->GetSoundInstance(), nullptr);
    // After reading, the instance must refer to the sound the video itself holds, not to a second
    // copy.
    EXPECT_EQ(back->GetSoundInstance()->sound, back->GetSound());
    EXPECT_EQ(back->GetSound()->GetSoundData(), video.GetSound()->GetSoundData());
    EXPECT_EQ(back->GetSoundInstance()->loopCount, 4);
    // Nothing above sets this flag; it follows from loop being true.
    EXPECT_TRUE(back->GetSoundInstance()->info.flags & kepSoundInfo::kHasLoops);
    EXPECT_EQ(back->GetSoundInstance()->info.effect, kepSoundInfo::kFadeOut);

    // Without a sound.
    kepVideo plain;
    plain.frames = {{1}};
    oBinStream out2(0);
    plain.Write(out2);
    auto plainBack = ReadAs<kepVideo>(out2.ToVector(), 3, 2);
    EXPECT_EQ(plainBack->frames, plain.frames);
    EXPECT_EQ(plainBack->GetSound(), nullptr);

    // Truncated anywhere: damaged data.
    media_test::ExpectEveryTruncationDamaged<kepVideo>(bytes, 11);
}

TEST(VideoPersistence, OlderLayoutsAndDamage) {
    // 2.3 has no sound part after the frames; 2.4 has one.
    for (int minor : {3, 4}) {
        SCOPED_TRACE(minor);
        Builder w;
        media_test::ComponentRecord(w, 2, minor, "Old video");
        w.U32(2).U16(320).U16(240).U16(1).U8(0);
        w.U32(2).Block({1, 2}).Block({3});
        // A zero stands for an absent sound. The end check in ReadAs makes this matter both ways:
        // a 2.3 reader looking for this field would run out of data, and a 2.4 reader ignoring it
        // would stop 4 bytes early.
        if (minor == 4) w.U32(0);
        auto video = ReadAs<kepVideo>(w.b, 2, minor);
        EXPECT_EQ(video->name, "Old video");
        EXPECT_EQ(video->width, 320);
        ASSERT_EQ(video->frames.size(), 2u);
        EXPECT_EQ(video->frames[1], Bytes{3});
        EXPECT_EQ(video->GetSound(), nullptr);
    }

    // A frame count the record cannot hold is refused before anything is allocated for it.
    Builder w;
    media_test::ComponentRecord(w, 3, 2, "Bad");
    // Announces 2147483647 frames but supplies a single one of one byte.
    w.U32(0).U16(1).U16(1).U16(0).U8(0).U32(0x7FFFFFFF).Block({1});
    iBinStream in(nullptr, 0);
    in.SetBuffer(uint32_t(w.b.size()), w.b.data());
    kepVideo video;
    EXPECT_THROW(video.Read(in), DamagedDataError);
}

}  // namespace
