#pragma once
// zlib helpers shared by the codecs and the media objects.
//
// Thread safety: both functions may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <vector>

// Inflates a zlib stream into out (capacity outSize); produced receives the bytes written, also
// on failure. True when the stream ended (possibly short of outSize) or filled out (the rest of
// the stream is then ignored); false when the stream is damaged or cut off before either.
bool InflateZlib(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, size_t& produced);

// Compresses data as one zlib stream into out (replacing its content), sized by zlib's bound for
// the input; level 0 ... 9, or -1 for zlib's default. False (out emptied) when the input is too
// large for zlib or the compression fails.
bool CompressZlib(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int level = -1);
