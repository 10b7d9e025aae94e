#pragma once
// MP3 decoding glue (libmpg123): an incremental decoder fed with bytes that gives one frame of
// 16-bit samples per channel at a time. libmpg123 stays behind this header.
//
// Thread safety: one decoder is used by one thread at a time; separate decoders may run at once.

#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

class Mp3FeedDecoder {
public:
    static constexpr int kMaxFrameSamples = 1152;

    Mp3FeedDecoder();
    ~Mp3FeedDecoder();
    Mp3FeedDecoder(const Mp3FeedDecoder&) = delete;
    Mp3FeedDecoder& operator=(const Mp3FeedDecoder&) = delete;

    // Every frame is decoded in full (no gapless trimming; an info frame counts as a frame), so
    // the output lines up with a walk over the frame headers.
    bool Open();
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Feeds count bytes (0 to continue with what was fed before) and decodes the next frame into
    // left and right (kMaxFrameSamples each; right gets a copy of left for mono). Returns the
    // samples per channel written, 0 when more input is needed, below 0 on a decoder error.
    // frameNumber receives the frame's index counted from the first frame fed after Open.
    int Decode(const uint8_t* bytes, size_t count, int16_t* left, int16_t* right,
               int64_t* frameNumber = nullptr);
    // Known once a frame header has been read.
    bool HeaderParsed() const { return channels_ != 0; }
    int Channels() const { return channels_; }
    long Rate() const { return rate_; }

private:
    mpg123_handle_struct* handle_ = nullptr;
    int channels_ = 0;
    long rate_ = 0;
};
