/*
 * Reads MP3 frame headers, builds MP3 previews, evaluates volume envelopes and converts MP3 or WAV
 * input to 16-bit samples at a chosen rate. The converter is pulled from its output end: Read
 * copies from a window, Fill computes that window with a filter table, and ReadInput supplies
 * looped input with the envelope applied, taking MP3 samples from ReadMp3. Init must succeed
 * before Read gives sound, since it sets the ratio, frame list, envelope and table that the later
 * steps share. Sample positions count one channel, and the MP3 decoder's delay is taken off at the
 * start of a stream.
 */
#include "model/sounddecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

// Little-endian on any host: the bytes 34 12 (hex) give 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The limits are tested before the cast, because converting a double that does not fit int16_t is
// undefined.
int16_t Clamp16(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);  // truncates toward zero
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// Codes from 4 up are whole kilohertz, so 48 gives 48000. ParseMp3 produces its codes by the same
// rule, and the two must stay in step. Code 0 is 5512 Hz, so no code gives 0.
int32_t RateFromCode(uint8_t code) {
    switch (code) {
    case 0: return 5512;
    case 1: return 11025;
    case 2: return 22050;
    case 3: return 44100;
    default: return static_cast<int32_t>(code) * 1000;
    }
}

// ---------------------------------------------------------------------------------------------
// MP3 stream

uint32_t GetId3Size(const uint8_t bytes[10]) {
    // A return of 0 means that no tag starts here.
    if (bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return 0;
    // Size bytes carry 7 bits each; a set top bit means this is not a valid tag size.
    for (int i = 6; i < 10; ++i)
        if (bytes[i] >= 0x80) return 0;
    // For size bytes 0, 0, 2, 1 this is 2 * 128 + 1 = 257, plus 10 for the tag header, which the
    // stored size leaves out: 267.
    return ((static_cast<uint32_t>(bytes[6]) << 21) | (static_cast<uint32_t>(bytes[7]) << 14) |
            (static_cast<uint32_t>(bytes[8]) << 7) | bytes[9]) + 10;
}

// The fields are collected in a local and copied to h only on success, so h stays untouched when
// the bytes are no usable header.
bool ParseMp3FrameHeader(const uint8_t bytes[4], Mp3FrameHeader& h) {
    static const uint16_t kRatesMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint16_t kRatesMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Rows are indexed by the two version bits, columns by the sampling index.
    static const uint32_t kSampling[4][3] = {
        {11025, 12000, 8000},   // MPEG-2.5
        {0, 0, 0},              // reserved
        {22050, 24000, 16000},  // MPEG-2
        {44100, 48000, 32000},  // MPEG-1
    };
    const uint32_t v = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                       (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    // A frame starts with eleven set bits.
    if ((v & 0xFFE00000u) != 0xFFE00000u) return false;
    Mp3FrameHeader f;
    f.version = (v >> 19) & 3;
    f.layer = (v >> 17) & 3;
    f.protection = (v >> 16) & 1;
    f.bitRateIndex = (v >> 12) & 15;
    f.samplingIndex = (v >> 10) & 3;
    f.padding = (v >> 9) & 1;
    f.privateBit = (v >> 8) & 1;
    f.channelMode = (v >> 6) & 3;
    f.modeExtension = (v >> 4) & 3;
    f.copyright = (v >> 3) & 1;
    f.original = (v >> 2) & 1;
    f.emphasis = v & 3;
    // Version 1 is reserved, layer value 1 stands for Layer III, and sampling index 3 is reserved.
    // Rejecting them here keeps the lookups below in range and the sampling rate, a divisor, above
    // 0.
    if (f.version == 1 || f.layer != 1 || f.samplingIndex >= 3) return false;
    // Index 0 (free format) has no length to step by, 15 is forbidden.
    if (f.bitRateIndex == 0 || f.bitRateIndex == 15) return false;
    // Layer III frames hold 1152 samples per channel in MPEG-1 and 576 in MPEG-2 and 2.5.
    f.samplesPerFrame = f.version == 3 ? 1152 : 576;
    f.bitRate = f.version == 3 ? kRatesMpeg1[f.bitRateIndex] : kRatesMpeg2[f.bitRateIndex];
    f.samplingRate = kSampling[f.version][f.samplingIndex];
    // At 128 kbit/s and 44100 Hz in MPEG-1 this is 144 * 128 * 1000 / 44100 = 417, rounded down.
    const uint64_t bytesPerFrame = static_cast<uint64_t>(f.samplesPerFrame / 8) * f.bitRate * 1000 / f.samplingRate;
    // The length leaves out the 4 header bytes, giving 413 without padding in that case; whoever
    // steps to the next frame adds the 4 back.
    f.frameLength = static_cast<uint32_t>(bytesPerFrame - 4 + f.padding);
    h = f;
    return true;
}

// Returns the offset after an ID3 tag and any zero bytes that follow it. The result never exceeds
// size, even when the tag claims more bytes than there are; data under 10 bytes gives 0.
uint32_t SkipMp3Lead(const uint8_t* data, uint32_t size) {
    if (!data || size < 10) return 0;
    uint64_t p = GetId3Size(data);
    while (p < size && data[p] == 0) ++p;
    return static_cast<uint32_t>(std::min<uint64_t>(p, size));
}

bool FindMp3Frame(const uint8_t* data, uint32_t size, uint32_t sample, uint32_t& offset,
                  uint32_t& frameIndex, uint32_t& frameStart) {
    offset = frameIndex = frameStart = 0;
    if (!data || size < 10) return false;
    uint64_t p = SkipMp3Lead(data, size);
    uint64_t first = 0;
    uint32_t index = 0;
    while (p + 4 < size) {
        Mp3FrameHeader h;
        // Frames are found by stepping from header to header, so the walk ends at the first spot
        // that is no frame; it does not search for the next one.
        if (!ParseMp3FrameHeader(data + p, h)) return false;
        // The sample is counted in raw frame samples, with the decoder delay included. With frames
        // of 1152, sample 1200 gives frameIndex 1 and frameStart 1152.
        if (sample >= first && sample < first + h.samplesPerFrame) {
            offset = static_cast<uint32_t>(p);
            frameIndex = index;
            frameStart = static_cast<uint32_t>(first);
            return true;
        }
        first += h.samplesPerFrame;
        ++index;
        p += 4 + static_cast<uint64_t>(h.frameLength);
    }
    return false;
}

bool ParseMp3(const uint8_t* data, uint32_t size, uint32_t& samples, uint8_t& is16, uint8_t& stereo,
              uint8_t& rateCode, uint16_t& bitRate) {
    samples = 0;
    is16 = stereo = rateCode = 0;
    bitRate = 0;
    uint32_t offset = 0, index = 0, start = 0;
    // Asking for sample 0 finds the first frame, whose header then supplies the format values for
    // the whole stream.
    if (!FindMp3Frame(data, size, 0, offset, index, start)) return false;
    Mp3FrameHeader first;
    ParseMp3FrameHeader(data + offset, first);
    uint64_t total = 0;
    uint64_t p = offset;
    Mp3FrameHeader h;
    // Counts samples until something other than a frame header turns up, so a tag after the last
    // frame simply ends the count.
    while (p + 4 <= size && ParseMp3FrameHeader(data + p, h)) {
        total += h.samplesPerFrame;
        p += 4 + static_cast<uint64_t>(h.frameLength);
    }
    // A stream no longer than the decoder's delay has no audible samples; the test also keeps the
    // unsigned subtraction from wrapping.
    if (total <= kMp3DecoderDelay) return false;
    total -= kMp3DecoderDelay;
    if (total > 0xFFFFFFFFu) return false;
    samples = static_cast<uint32_t>(total);
    is16 = 1;
    // Modes 0 (stereo) and 1 (joint stereo) give 1, modes 2 and 3 give 0.
    stereo = first.channelMode <= 1 ? 1 : 0;
    switch (first.samplingRate) {
    case 5512: rateCode = 0; break;
    case 11025: rateCode = 1; break;
    case 22050: rateCode = 2; break;
    case 44100: rateCode = 3; break;
    // Other rates become kilohertz, such as 48000 to 48, which RateFromCode turns back into 48000.
    default: rateCode = static_cast<uint8_t>(first.samplingRate / 1000); break;
    }
    bitRate = static_cast<uint16_t>(first.bitRate);
    return true;
}

bool BuildMp3Preview(const uint8_t* data, uint32_t size, uint32_t sampleCount,
                     kepProgressCallback callback, uintptr_t context, std::vector<uint8_t>& preview) {
    preview.clear();
    if (!data || size == 0) return false;
    const uint32_t lead = SkipMp3Lead(data, size);
    if (lead >= size) return false;
    std::vector<int16_t> left(kepMp3Decoder::kMaxFrameSamples), right(kepMp3Decoder::kMaxFrameSamples);
    // A round that ends with no samples and no decoding error is repeated with a fresh decoder,
    // ten rounds at most.
    for (int round = 0; round < 10; ++round) {
        kepMp3Decoder decoder;
        if (!decoder.Open()) return false;
        int n = decoder.Decode(data + lead, size - lead, left.data(), right.data());
        const long rate = decoder.Rate();
        // One value out of step is kept: 44100 / 5512 gives 8. The lower limit of 1 keeps the
        // modulo and the division below valid for low or unknown rates.
        const uint64_t step = std::max<long>(1, rate / 5512);
        const bool stereo = decoder.Channels() == 2;
        uint64_t dropped = 0;
        uint64_t kept = 0;     // samples kept, both channels counted
        uint64_t frames = 0;   // per channel
        while (n > 0) {
            for (int i = 0; i < n; ++i) {
                // Drops the same delay that ParseMp3 takes off the sample count, so the preview
                // begins at the sound's first real sample.
                if (dropped < kMp3DecoderDelay) {
                    ++dropped;
                    continue;
                }
                const int16_t values[2] = {left[i], right[i]};
                for (int c = 0; c < (stereo ? 2 : 1); ++c) {
                    if (kept % step == 0)
                        preview.push_back(static_cast<uint8_t>((values[c] >> 8) + 128));
                    ++kept;
                }
                ++frames;
            }
            // Without a sample count there is no percentage to report, and the division would
            // fail. A callback that returns 0 cancels the build and leaves the preview empty.
            if (callback && sampleCount > 0) {
                const int32_t percent = static_cast<int32_t>(std::min<uint64_t>(frames * 100 / sampleCount, 100));
                if (callback(1, percent, 100, context) == 0) {
                    preview.clear();
                    return false;
                }
            }
            // With no new input, this fetches further output from the bytes handed over in the
            // first call.
            n = decoder.Decode(nullptr, 0, left.data(), right.data());
        }
        if (kept > 0) {
            // Removes the value pushed for an incomplete last step: 20 values at step 8 push three
            // bytes (at 0, 8 and 16), and 20 / 8 keeps two.
            preview.resize(static_cast<size_t>(kept / step));
            return true;
        }
        preview.clear();
        if (n < 0) break;  // the data itself is bad: another round decodes it no better
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Envelope

void kepSoundInfo::CopyTo(kepSoundInfo& other) const {
    // Copies everything but the owner, which must go on naming the object that holds other.
    other.flags = flags;
    other.inPoint = inPoint;
    other.outPoint = outPoint;
    other.loopCount = loopCount;
    other.effect = effect;
    other.points = points;
    other.preparedCount = preparedCount;
    std::copy(std::begin(prepared), std::end(prepared), std::begin(other.prepared));
}

// Turns the effect into at most 255 points plus a closing one, with slopes between them. T is the
// full length in 44.1 kHz samples, loops included, and level 32768 is full volume. The stored
// points are not changed.
void kepSoundInfo::PrepareEnvelope(uint32_t T) {
    auto point = [](uint32_t position, uint16_t left, uint16_t right) {
        kepSoundEnvelope e;
        e.position = position;
        e.leftLevel = left;
        e.rightLevel = right;
        return e;
    };
    std::vector<kepSoundEnvelope> pts;
    switch (effect) {
    case kCustom: pts = points; break;
    case kLeftChannel: pts = {point(0, 32768, 0)}; break;
    case kRightChannel: pts = {point(0, 0, 32768)}; break;
    case kFadeLeftToRight: pts = {point(0, 32768, 0), point(T, 0, 32768)}; break;
    case kFadeRightToLeft: pts = {point(0, 0, 32768), point(T, 32768, 0)}; break;
    // With T = 44100 the volume is full from position 11025 on; the fade-out mirrors this over the
    // last quarter.
    case kFadeIn: pts = {point(0, 0, 0), point(T / 4, 32768, 32768)}; break;
    case kFadeOut: pts = {point(T - T / 4, 32768, 32768), point(T, 0, 0)}; break;
    default: break;
    }
    const size_t k = std::min<size_t>(pts.size(), 255);
    preparedCount = static_cast<uint8_t>(k);
    for (size_t i = 0; i < k; ++i) prepared[i] = pts[i];
    // No points means no envelope, and there would be no last point to copy below.
    if (k == 0) return;
    // The closing point repeats the last levels at T, so the slope after the last real point is 0
    // and its level holds. It needs one array element beyond preparedCount.
    prepared[k] = prepared[k - 1];
    prepared[k].position = T;
    for (size_t i = 0; i < k; ++i) {
        kepSoundEnvelope& p = prepared[i];
        const kepSoundEnvelope& next = prepared[i + 1];
        p.leftSlope = p.rightSlope = 0.0f;
        // Points at the same position, or out of order, keep slope 0. This avoids a division by
        // zero and a wrapped unsigned difference, for instance when the last point already lies at
        // T.
        if (p.position < next.position) {
            const float span = static_cast<float>(next.position - p.position);
            p.leftSlope = (static_cast<float>(next.leftLevel) - static_cast<float>(p.leftLevel)) / span;
            p.rightSlope = (static_cast<float>(next.rightLevel) - static_cast<float>(p.rightLevel)) / span;
        }
    }
    prepared[k].leftSlope = prepared[k].rightSlope = 0.0f;
}

int16_t kepSoundInfo::ApplyEnvelope(int16_t sample, uint32_t position44, bool right) const {
    if (preparedCount == 0) return sample;
    // The last point at or before the position wins, so of several points at one position the
    // later one counts. Samples before the first point pass unchanged.
    int found = -1;
    for (int i = 0; i < preparedCount; ++i)
        if (prepared[i].position <= position44) found = i;
    if (found < 0) return sample;
    const kepSoundEnvelope& p = prepared[found];
    // A fade-in with T = 65536 reaches 32768 at 16384, a slope of 2. Position 8192 then has level
    // 16384, and a sample of 1000 becomes 500.
    const float level = right ? static_cast<float>(p.rightLevel) +
                                    static_cast<float>(position44 - p.position) * p.rightSlope
                              : static_cast<float>(p.leftLevel) +
                                    static_cast<float>(position44 - p.position) * p.leftSlope;
    return Clamp16(static_cast<double>(sample) * level / 32768.0);
}

// ---------------------------------------------------------------------------------------------
// Resampler

double BlackmanSinc(double x, double fc, int32_t N) {
    // x runs from 0 to N across the taps. Values outside are clamped to the ends, where the
    // Blackman window is zero, so they add practically nothing.
    const double t = std::clamp(x / N, 0.0, 1.0);
    const double u = t - 0.5;
    // At the centre the sinc quotient is 0 / 0; its limit is fc, and the window is 1 there.
    if (std::fabs(u) < 1e-9) return fc;
    const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * t) + 0.08 * std::cos(4.0 * M_PI * t);
    return w * std::sin(M_PI * fc * N * u) / (M_PI * N * u);
}

kepSoundConverter::kepSoundConverter() = default;
kepSoundConverter::~kepSoundConverter() = default;

bool kepSoundConverter::Init(const kepSoundSource& source, const kepSoundInfo* info, int32_t loops,
                             int32_t outputRate, uint8_t outputChannelShift, int32_t windowSamples,
                             uint8_t quality) {
    // InitImpl changes members as it goes, so a failure part way is undone here: with total_ at 0,
    // Read reports no samples.
    if (InitImpl(source, info, loops, outputRate, outputChannelShift, windowSamples, quality)) return true;
    total_ = 0;
    window_.clear();
    windowFirst_ = windowCount_ = 0;
    decoder_.reset();
    return false;
}

bool kepSoundConverter::InitImpl(const kepSoundSource& source, const kepSoundInfo* info, int32_t loops,
                                 int32_t outputRate, uint8_t outputChannelShift, int32_t windowSamples,
                                 uint8_t quality) {
    // Only the pointer to the bytes is kept, so they must outlive the converter. The info is
    // copied.
    source_ = source;
    hasInfo_ = info != nullptr;
    if (info) info_ = *info;
    loops_ = std::max(1, loops);
    // A WAV sound plays at the rate its own header gives, whatever the caller says.
    if (source.kind == 2 && source.data) {
        WavHeader h;
        uint32_t offset = 0;
        if (ParseWav(source.data, source.size, h, offset)) source_.rateCode = h.rateCode;
    }
    // Taken after the WAV header has had its say, since the ratio, the envelope length and the
    // filter all follow from this rate.
    inputRate_ = RateFromCode(source_.rateCode);
    outputRate_ = outputRate;
    shift_ = outputChannelShift ? 1 : 0;
    total_ = 0;
    window_.clear();
    windowFirst_ = windowCount_ = 0;
    decoder_.reset();
    mp3Frames_.clear();
    if (!source.data || source.size == 0 || inputRate_ <= 0 || outputRate <= 0 || windowSamples <= 0)
        return false;
    // Input samples per output sample: 44100 to 22050 gives 2, so two loops of 44100 samples make
    // 44100 output samples.
    ratio_ = static_cast<double>(inputRate_) / outputRate;
    inputTotal_ = static_cast<uint64_t>(source.sampleCount) * static_cast<uint64_t>(loops_);
    total_ = static_cast<uint32_t>(std::min<double>(std::trunc(inputTotal_ / ratio_), 0xFFFFFFF0u));

    if (source.kind == 2) {
        WavHeader h;
        uint32_t offset = 0;
        if (!ParseWav(source.data, source.size, h, offset)) return false;
        wavData_ = source.data + offset;
        wavIs16_ = h.is16;
        wavChannels_ = h.channelsMinus1 + 1;
        // Never read more samples than the data holds, whatever the caller says.
        const uint64_t available = h.samples;
        if (source_.sampleCount > available) {
            // The sample count, the input total and the output total depend on each other and have
            // to be lowered together.
            source_.sampleCount = static_cast<uint32_t>(available);
            inputTotal_ = available * static_cast<uint64_t>(loops_);
            total_ = static_cast<uint32_t>(std::trunc(inputTotal_ / ratio_));
        }
        source_.stereo = h.channelsMinus1;
        wavBytes_ = h.dataSize;
    } else if (source.kind == 1) {
        uint64_t p = SkipMp3Lead(source.data, source.size);
        uint64_t start = 0;
        Mp3FrameHeader h;
        while (p + 4 <= source.size && ParseMp3FrameHeader(source.data + p, h)) {
            // The last frame may be cut short by the end of the data; its entry then covers only
            // the bytes that exist.
            const uint64_t end = std::min<uint64_t>(p + 4 + h.frameLength, source.size);
            // Each entry holds byte offset, byte size and first sample, so SeekMp3 can go from a
            // sample to its bytes without parsing again.
            mp3Frames_.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(end - p), start});
            start += h.samplesPerFrame;
            p = end;
        }
        if (mp3Frames_.empty()) return false;
        mp3End_ = start;
        // Never ask for more samples than the frames hold, whatever the caller says.
        const uint64_t available = start > kMp3DecoderDelay ? start - kMp3DecoderDelay : 0;
        if (source_.sampleCount > available) {
            source_.sampleCount = static_cast<uint32_t>(available);
            inputTotal_ = available * static_cast<uint64_t>(loops_);
            total_ = static_cast<uint32_t>(std::trunc(inputTotal_ / ratio_));
        }
        decoder_ = std::make_unique<kepMp3Decoder>();
        if (!decoder_->Open()) return false;
        cacheCount_ = 0;
        cacheFirst_ = 0;
        feedFrame_ = firstFedFrame_ = 0;
    } else {
        return false;
    }

    // windowSamples counts values of both channels: 115200 in stereo makes 57600 frames.
    windowFrames_ = static_cast<uint32_t>(windowSamples) >> shift_;
    if (windowFrames_ == 0) return false;
    window_.assign(static_cast<size_t>(windowFrames_) << shift_, 0);

    if (hasInfo_) {
        // Uses the count after it was limited above, so that a fade ends where the sound really
        // ends, and spans all loops instead of starting again in each.
        const uint64_t length44 = static_cast<uint64_t>(
            static_cast<double>(source_.sampleCount) * (44100.0 / inputRate_)) * static_cast<uint64_t>(loops_);
        info_.PrepareEnvelope(static_cast<uint32_t>(std::min<uint64_t>(length44, 0xFFFFFFFFu)));
    }

    // Filter: L phases between two input samples, N + 1 taps.
    int32_t L = outputRate_ / std::gcd(inputRate_, outputRate_);
    // From 22050 to 44100 Hz the common divisor is 22050, so L is 2. The cap of 320 bounds the
    // table for unrelated rates, where Fill then uses the nearest phase.
    L = std::clamp(L, 1, 320);
    // When the rate goes down, the cutoff drops with it, to 0.5 at ratio 2, so frequencies the
    // output cannot hold are filtered out. Going up, it stays at 1.
    const double fc = std::min(1.0, 1.0 / ratio_);
    int32_t N = quality < 7 ? 31 : 7;
    // For a ratio that is practically whole, N becomes even (31 to 32), so the centre tap falls on
    // an input sample. With an odd N the centre lies between two samples, which Fill allows for.
    if (std::fabs(ratio_ - std::floor(ratio_ + 0.5)) < 0.0001) N += (N % 2 == 1) ? 1 : 0;
    phases_ = L;
    taps_ = N + 1;
    // Row j serves the offset (j - L) / (2L), so the 2L + 1 rows run from -0.5 to 0.5 of an input
    // sample.
    table_.assign(static_cast<size_t>(2 * L + 1) * taps_, 0.0f);
    for (int32_t j = 0; j <= 2 * L; ++j) {
        double sum = 0.0;
        std::vector<double> row(taps_);
        for (int32_t k = 0; k <= N; ++k) {
            row[k] = BlackmanSinc(k - static_cast<double>(j - L) / (2.0 * L), fc, N);
            sum += row[k];
        }
        // Dividing by the sum makes the taps of a row add up to 1, so a constant input keeps its
        // level in every phase.
        for (int32_t k = 0; k <= N; ++k)
            table_[static_cast<size_t>(j) * taps_ + k] = static_cast<float>(sum != 0.0 ? row[k] / sum : 0.0);
    }
    return true;
}

bool kepSoundConverter::SeekMp3(uint64_t target) {
    // Find the frame that holds the target and restart the decoder two frames earlier, so that
    // the bit reservoir of the wanted frame is filled.
    auto it = std::upper_bound(mp3Frames_.begin(), mp3Frames_.end(), target,
                               [](uint64_t t, const Mp3Frame& f) { return t < f.start; });
    // The iterator names the first frame that starts after the target, so the one before it holds
    // the target. With starts 0, 1152 and 2304, target 1200 gives index 1.
    if (it == mp3Frames_.begin() || target >= mp3End_) return false;
    const uint32_t index = static_cast<uint32_t>((it - mp3Frames_.begin()) - 1);
    if (!decoder_->Open()) return false;
    // For index 5, feeding starts at frame 3. firstFedFrame_ keeps that number, because ReadMp3
    // adds the decoder's own frame numbers to it.
    firstFedFrame_ = feedFrame_ = index >= 2 ? index - 2 : 0;
    cacheCount_ = 0;
    // An empty cache placed at the first fed frame lets ReadMp3 decode forward to the target
    // without seeking again.
    cacheFirst_ = mp3Frames_[feedFrame_].start;
    return true;
}

bool kepSoundConverter::ReadMp3(uint32_t sample, uint32_t count, int16_t* left, int16_t* right) {
    // From here on t counts raw frame samples, the unit of the frame list and the cache.
    uint64_t t = static_cast<uint64_t>(sample) + kMp3DecoderDelay;
    uint32_t done = 0;
    int idle = 0;
    int seeks = 0;
    while (done < count) {
        if (cacheCount_ > 0 && t >= cacheFirst_ && t < cacheFirst_ + cacheCount_) {
            const uint32_t from = static_cast<uint32_t>(t - cacheFirst_);
            const uint32_t n = std::min(count - done, cacheCount_ - from);
            std::memcpy(left + done, cacheLeft_ + from, n * sizeof(int16_t));
            std::memcpy(right + done, cacheRight_ + from, n * sizeof(int16_t));
            done += n;
            t += n;
            continue;
        }
        const uint64_t cacheEnd = cacheFirst_ + cacheCount_;
        // A small jump ahead is decoded through; only a step back, a far jump or a closed decoder
        // costs a seek.
        if (!decoder_->IsOpen() || t < cacheFirst_ || t > cacheEnd + 3 * kepMp3Decoder::kMaxFrameSamples) {
            // A contiguous read needs one seek at most; more means the decoder keeps failing.
            if (++seeks > 2 || !SeekMp3(t)) break;
            idle = 0;
        }
        int64_t number = 0;
        // Output still waiting in the decoder is taken first; one more frame is fed only when
        // there is none.
        int n = decoder_->Decode(nullptr, 0, cacheLeft_, cacheRight_, &number);
        if (n == 0) {
            if (feedFrame_ >= mp3Frames_.size()) break;  // end of the stream
            const Mp3Frame& f = mp3Frames_[feedFrame_++];
            n = decoder_->Decode(source_.data + f.offset, f.size, cacheLeft_, cacheRight_, &number);
        }
        if (n < 0) {
            // Closing makes the next call seek and start afresh instead of going on with a failed
            // decoder.
            decoder_->Close();
            break;
        }
        if (n == 0) {
            // Several frames may go in before samples come out, but the limit ensures that the
            // loop ends.
            if (++idle > 10) break;
            continue;
        }
        idle = 0;
        // The position comes from the decoder's frame number and the frame list, not from adding
        // up output, so frames the decoder skips do not shift what follows.
        const uint64_t frame = firstFedFrame_ + static_cast<uint64_t>(std::max<int64_t>(0, number));
        if (frame >= mp3Frames_.size()) break;
        cacheFirst_ = mp3Frames_[frame].start;
        cacheCount_ = static_cast<uint32_t>(n);
        if (t < cacheFirst_) {
            // The decoder skipped the frame holding t: those samples are silent.
            const uint64_t gap = std::min<uint64_t>(cacheFirst_ - t, count - done);
            std::fill_n(left + done, gap, 0);
            std::fill_n(right + done, gap, 0);
            done += static_cast<uint32_t>(gap);
            t += gap;
        }
    }
    // The buffers are completely filled in any case; false tells only that part of them is silence
    // put in for missing samples.
    if (done < count) {
        std::fill(left + done, left + count, 0);
        std::fill(right + done, right + count, 0);
    }
    return done == count;
}

bool kepSoundConverter::ReadInput(int64_t first, int64_t count, std::vector<int16_t>& ch0,
                                  std::vector<int16_t>& ch1) {
    // Starting from zeros makes input before the start and after the last loop silent without
    // further work.
    ch0.assign(static_cast<size_t>(count), 0);
    ch1.assign(shift_ ? static_cast<size_t>(count) : 0, 0);
    const uint32_t n = source_.sampleCount;
    if (n == 0) return true;
    const bool stereoIn = source_.stereo != 0;
    const double q44 = 44100.0 / inputRate_;
    std::vector<int16_t> left, right;
    int64_t k = 0;
    while (k < count) {
        const int64_t a = first + k;
        if (a < 0) {
            // Jumps to input position 0: with first = -17 the first 17 values stay zero.
            k = std::min<int64_t>(count, -first);
            continue;
        }
        if (static_cast<uint64_t>(a) >= inputTotal_) break;
        // A run of input that stays inside one pass of the sound.
        const uint32_t s = static_cast<uint32_t>(static_cast<uint64_t>(a) % n);
        // A run stops at the end of a pass: with n = 1000, a = 990 and 64 wanted it is 10 long,
        // and the next starts at sample 0. The filter thus runs smoothly across loop joints.
        const int64_t run = std::min<int64_t>({count - k, static_cast<int64_t>(n - s),
                                               static_cast<int64_t>(inputTotal_ - static_cast<uint64_t>(a))});
        left.resize(static_cast<size_t>(run));
        right.resize(static_cast<size_t>(run));
        if (source_.kind == 2) {
            // Bytes per frame over all channels: 4 for 16-bit stereo, 1 for 8-bit mono.
            const uint32_t frameBytes = (wavIs16_ + 1u) * wavChannels_;
            for (int64_t i = 0; i < run; ++i) {
                const uint8_t* p = wavData_ + static_cast<uint64_t>(s + i) * frameBytes;
                for (uint32_t c = 0; c < wavChannels_; ++c) {
                    int16_t v;
                    if (wavIs16_) v = static_cast<int16_t>(Get16(p + 2 * c));
                    else v = static_cast<int16_t>((static_cast<int32_t>(p[c]) - 128) * 256);
                    (c == 0 ? left : right)[static_cast<size_t>(i)] = v;
                }
            }
        } else {
            ReadMp3(s, static_cast<uint32_t>(run), left.data(), right.data());
        }
        for (int64_t i = 0; i < run; ++i) {
            const uint64_t absolute = static_cast<uint64_t>(a + i);
            // The envelope position counts from the start of the first loop and is not reset at
            // each pass.
            const uint32_t pos44 = static_cast<uint32_t>(std::min<double>(std::trunc(absolute * q44), 0xFFFFFFFFu));
            int16_t l = left[static_cast<size_t>(i)];
            int16_t r = stereoIn ? right[static_cast<size_t>(i)] : l;
            if (hasInfo_) {
                l = info_.ApplyEnvelope(l, pos44, false);
                if (stereoIn) r = info_.ApplyEnvelope(r, pos44, true);
                else r = l;
            }
            const size_t o = static_cast<size_t>(k + i);
            if (shift_) {
                ch0[o] = l;
                ch1[o] = r;
            } else {
                // Mono output is the clamped sum of both channels, not their average: 20000 +
                // 20000 gives 32767.
                ch0[o] = stereoIn ? Clamp16(static_cast<int32_t>(l) + r) : l;
            }
        }
        k += run;
    }
    return true;
}

void kepSoundConverter::Fill(uint32_t position) {
    windowFirst_ = position;
    windowCount_ = 0;
    // A position at or past the end leaves windowCount_ at 0, which Read takes as the signal to
    // stop.
    if (window_.empty() || position >= total_) return;
    const uint32_t count = std::min(windowFrames_, total_ - position);
    const int32_t N = taps_ - 1;
    const int32_t L = phases_;
    const bool odd = (N % 2) == 1;
    // The window starts exactly at the output position: input position p * r, split into the
    // first input sample b and a fraction; a few samples before b feed the filter's left taps.
    const double start = static_cast<double>(position) * ratio_;
    const int64_t b = static_cast<int64_t>(std::floor(start));
    const double frac = start - static_cast<double>(b);
    // Enough earlier samples for the left half of the taps: 17 for N = 32. For position 0 they lie
    // before the sound and come back as zeros.
    const int64_t history = N / 2 + 1;
    const int64_t inputCount = history + static_cast<int64_t>(std::ceil(frac + count * ratio_)) + N + 3;
    std::vector<int16_t> in[2];
    ReadInput(b - history, inputCount, in[0], in[1]);

    const int channels = 1 << shift_;
    for (uint32_t m = 0; m < count; ++m) {
        // Each position is computed from m afresh, so rounding errors do not add up over the
        // window.
        const double q = frac + m * ratio_;
        int64_t i = static_cast<int64_t>(std::floor(q));
        // d is the distance from the filter's centre: the midpoint between samples i and i + 1 for
        // an odd N, sample i itself for an even one.
        double d = q - (static_cast<double>(i) + (odd ? 0.5 : 0.0));
        if (!odd && d > 0.5) {
            // Keep the offset within the tables: take the next sample as the centre.
            ++i;
            d -= 1.0;
        }
        // Maps d from -0.5..0.5 to the nearest row 0..2L. With L = 2 and d = 0.25 the value is
        // 3.5, rounded down to row 3, whose offset is (3 - 2) / 4 = 0.25.
        const int32_t phase = std::clamp(static_cast<int32_t>(std::floor(2.0 * d * L + L + 0.5)), 0, 2 * L);
        const float* taps = &table_[static_cast<size_t>(phase) * taps_];
        // The index of the first tap's sample in src, which begins history samples before b. For N
        // = 32 and i = 0 it is 1, which puts the centre tap on index 17, input sample b.
        const int64_t base = i - N / 2 + history;
        for (int c = 0; c < channels; ++c) {
            const std::vector<int16_t>& src = in[c];
            double sum = 0.0;
            for (int32_t t = 0; t <= N; ++t) {
                const int64_t idx = base + t;
                if (idx >= 0 && idx < static_cast<int64_t>(src.size())) sum += taps[t] * src[static_cast<size_t>(idx)];
            }
            window_[(static_cast<size_t>(m) << shift_) + c] = Clamp16(sum);
        }
    }
    windowCount_ = count;
}

// count is per channel, so out needs room for twice that many values in stereo. All of it is
// cleared first, and whatever the sound does not cover stays silent.
int32_t kepSoundConverter::Read(int16_t* out, int32_t first, int32_t count) {
    if (count <= 0) return 0;
    std::fill_n(out, static_cast<size_t>(count) << shift_, 0);
    // A negative first leaves that many leading frames silent: for -5 the sound starts at output
    // frame 5.
    int32_t i = first < 0 ? std::min(count, -first) : 0;
    while (i < count) {
        const int64_t pos = static_cast<int64_t>(first) + i;
        if (pos >= total_) break;
        const uint32_t p = static_cast<uint32_t>(pos);
        // Sequential reads are served from the window and refill it only at its end; a jump
        // outside it computes a new one starting at p.
        if (p < windowFirst_ || p >= windowFirst_ + windowCount_) {
            Fill(p);
            if (windowCount_ == 0) break;
        }
        const uint32_t from = p - windowFirst_;
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count - i), windowCount_ - from);
        std::memcpy(out + (static_cast<size_t>(i) << shift_), &window_[static_cast<size_t>(from) << shift_],
                    (static_cast<size_t>(n) << shift_) * sizeof(int16_t));
        i += static_cast<int32_t>(n);
    }
    // Leading silence counts as delivered, the part after the end does not: with a total of 100,
    // first 90 and count 20 return 10, while first -5 and count 20 return 20.
    const int64_t remaining = static_cast<int64_t>(total_) - first;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, remaining)));
}
