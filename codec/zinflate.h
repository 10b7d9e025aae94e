#pragma once
// zlib helpers shared by the codecs and the media objects.

#include <cstddef>
#include <cstdint>

// Inflates a zlib stream into out (capacity outSize); produced receives the bytes written, also
// on failure. True when the stream ended (possibly short of outSize) or filled out (the rest of
// the stream is then ignored); false when the stream is damaged or cut off before either.
bool InflateZlib(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, size_t& produced);
