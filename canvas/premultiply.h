#pragma once
// Premultiplied alpha for the program's own pictures (cursors, icons, panel images): every colour
// channel of a 32-bit blue-green-red-alpha pixel becomes c × alpha ÷ 255, truncated; alpha stays.
// Thread safety: pure; may run concurrently on different buffers.

#include <cstddef>
#include <cstdint>

// bytes: count pixels of four bytes each (blue, green, red, alpha).
void PremultiplyBgra(uint8_t* bytes, size_t count);
