/*
 * Rewrites each four-byte pixel in place, reading alpha before the colours; 200 at alpha 128
 * becomes 100.
 */
#include "canvas/premultiply.h"

void PremultiplyBgra(uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = bytes + i * 4;
        const uint32_t a = p[3];
        // Exact integer form of trunc(c × a ÷ 255).
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(uint32_t{p[k]} * a / 255);
    }
}
