#pragma once
// Reader of Windows device-independent bitmaps held in memory (a BMP file image: 14-byte file
// header, 40-byte info header, optional bit-field masks and colour table, pixels), and the builder
// of such a bitmap from SWF lossless pixel data.
//
// Every entry point takes untrusted bytes: sizes are checked in 64-bit arithmetic, capped by what
// the input can hold and by kMaxDibPixels, and every write is bounded. Failures return false and
// leave the outputs empty.
//
// Thread safety: every function here may run on several threads at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 14-byte file header, as stored (little-endian).
struct DibFileHeader {
    uint16_t type = 0;       // "BM"
    uint32_t size = 0;       // whole file
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t offBits = 0;    // offset of the pixel bits from the start of the file
};

// The 40-byte info header, as stored (little-endian).
struct DibInfoHeader {
    uint32_t size = 0;        // must be 40
    int32_t width = 0;
    int32_t height = 0;       // negative: rows are stored top first
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

inline constexpr size_t kDibFileHeaderSize = 14;
inline constexpr size_t kDibInfoHeaderSize = 40;

inline constexpr uint32_t kDibRgb = 0;        // uncompressed
inline constexpr uint32_t kDibRle8 = 1;
inline constexpr uint32_t kDibRle4 = 2;
inline constexpr uint32_t kDibBitFields = 3;  // 16 or 32 bits with three u32 channel masks

// Largest picture any entry point decodes or builds (pixels), whatever the input claims.
inline constexpr uint64_t kMaxDibPixels = uint64_t{1} << 26;

// Header facts of a BMP file image.
struct DibInfo {
    uint16_t width = 0;
    uint16_t height = 0;    // always the positive row count, also for top-down bitmaps
    uint8_t bitCount = 0;   // the header's bit count (1, 2, 4, 8, 16, 24 or 32)
};

// Checks the headers of a BMP file image (file header + info header + ...) and, for RLE data,
// expands it once to prove it readable. The "BM" signature is not tested.
bool DecodeDib(const uint8_t* data, size_t size, DibInfo& info);

// Decoded pixels of a BMP file image.
struct DibPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;                    // 8: one palette index a pixel; 32: bytes A, R, G, B
    size_t stride = 0;                    // bytes a row: width rounded up to 4 (8-bit), width × 4 (32-bit)
    std::vector<uint8_t> pixels;          // height × stride bytes, top row first
    std::array<uint8_t, 1024> palette{};  // 8-bit only: 256 entries R, G, B, A (unused entries 0, 0, 0, 255)
    uint32_t paletteCount = 0;            // entries the bitmap defines
};

// Decodes a BMP file image. 1-, 2-, 4- and 8-bit and RLE pictures give indices (depth 8), 16-,
// 24- and 32-bit pictures give A, R, G, B pixels (depth 32). Unless keepAlpha is set, a palette or
// a 32-bit uncompressed picture whose fourth bytes are all 0 is taken as opaque.
bool DecodeDibPixels(const uint8_t* data, size_t size, bool keepAlpha, DibPixels& out);

// The same for a packed bitmap: the bytes start with the info header (no file header), then the
// masks, the colour table and the pixels, as in a file image.
bool DecodePackedDibPixels(const uint8_t* data, size_t size, bool keepAlpha, DibPixels& out);

// Builds a BMP file image from SWF lossless data: zlib data holding, for 1 byte a pixel, a colour
// table of colorTableSize + 1 entries (3 bytes, or 4 when tableHasAlpha), then the pixel rows
// (width × bytesPerPixel, padded to 4 bytes). bytesPerPixel is 1, 2 or 4 (A, R, G, B).
bool BuildDibFromLossless(const uint8_t* zdata, size_t zsize, uint32_t width, uint32_t height,
                          uint32_t bytesPerPixel, uint32_t colorTableSize, bool tableHasAlpha,
                          std::vector<uint8_t>& bmp);
