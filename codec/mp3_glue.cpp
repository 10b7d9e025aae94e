/*
 * Feeds MP3 bytes to libmpg123 and hands back 16-bit samples one frame at a time, split into left
 * and right. Open builds the handle and restricts the output format; Decode can then be called
 * repeatedly, and it stores the channel count and rate when the library announces a format. Close,
 * which Open and the destructor also run, drops the handle and clears that state, so one decoder
 * can be opened again for another stream.
 */
#include "codec/mp3_glue.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

Mp3FeedDecoder::Mp3FeedDecoder() = default;
Mp3FeedDecoder::~Mp3FeedDecoder() { Close(); }

bool Mp3FeedDecoder::Open() {
    Close();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return false;
    // Every frame is decoded in full (no gapless trimming, the info frame counts as a frame).
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Clears the accepted formats, then adds back signed 16-bit for each listed rate, so Decode
    // has a single sample type to unpack.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK) {
        mpg123_delete(mh);
        return false;
    }
    // Stored after the feed has opened, so a failed Open leaves the decoder closed and Decode
    // returns -1.
    handle_ = mh;
    channels_ = 0;
    rate_ = 0;
    return true;
}

void Mp3FeedDecoder::Close() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    channels_ = 0;
    rate_ = 0;
}

int Mp3FeedDecoder::Decode(const uint8_t* bytes, size_t count, int16_t* left, int16_t* right,
                          int64_t* frameNumber) {
    if (!handle_) return -1;
    if (bytes && count > 0 && mpg123_feed(handle_, bytes, count) != MPG123_OK) return -1;
    // A format announcement uses up a pass without giving samples, and the next pass fetches the
    // frame itself. An empty frame is passed over the same way, and the limit of four keeps the
    // loop finite.
    for (int attempt = 0; attempt < 4; ++attempt) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        const int rc = mpg123_decode_frame(handle_, &num, &audio, &audioBytes);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK ||
                encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2)
                return -1;
            rate_ = rate;
            channels_ = channels;
            continue;
        }
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) return 0;
        if (rc != MPG123_OK) return -1;
        if (channels_ == 0) return -1;
        const size_t frameBytes = static_cast<size_t>(channels_) * 2;
        // 4608 bytes of stereo at 4 bytes a step give 1152 samples; the cap keeps the writes
        // inside left and right.
        const size_t n = std::min<size_t>(audioBytes / frameBytes, kMaxFrameSamples);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* s = audio + i * frameBytes;
            int16_t l, r;
            std::memcpy(&l, s, 2);
            if (channels_ == 2) std::memcpy(&r, s + 2, 2);
            else r = l;
            left[i] = l;
            right[i] = r;
        }
        if (frameNumber) *frameNumber = static_cast<int64_t>(num);
        if (n == 0) continue;
        return static_cast<int>(n);
    }
    return 0;
}
