#pragma once
// PNG reading and writing over in-memory buffers (libpng), and the conversions of the SWF bitmap
// forms and of BMP images into PNG. Every function returns false and leaves its output empty when
// libpng, libjpeg or zlib reports an error or the input is not a readable picture. Every chunk
// buffer libpng allocates is bounded by the size of the input.
//
// Thread safety: every function here may run on several threads at once (each call has its own
// libpng state).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when the file (UTF-8 path) starts with the 8-byte PNG signature.
bool IsPngFile(const std::string& path);

// Walks the chunk headers after the signature, as the readers below do before libpng sees the
// data: each chunk's length and checksum must fit in the bytes left, and the length in 2^31 - 1,
// since libpng sizes a chunk's buffer by its header alone (a 41-byte file could make it clear a
// gigabyte). Stops after IEND, or at the end of the data between two chunks; with headerOnly at the
// first IDAT, where reading the header stops. Throws DamagedDataError, its detail naming the fault,
// for data without the signature, a chunk header cut short or a chunk longer than the data left.
void CheckPngChunks(const uint8_t* data, size_t size, bool headerOnly = false);

// Reads the PNG header: width, height and depth (32 for true colour or grey with alpha, 24 without,
// the bit depth for a palette image). No pixels are decoded. depth is 32 when nothing was read.
bool ReadPngInfoFromMemory(const uint8_t* data, size_t size, uint16_t& width, uint16_t& height,
                           uint8_t& depth);

// A decoded picture: width × height words 0xAARRGGBB (bytes B, G, R, A in memory), top row first,
// colours not premultiplied.
struct DecodedImage32 {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Decodes any PNG (palette, grey, grey with alpha, RGB, RGBA, 16-bit, interlaced, with or
// without a transparency chunk) into 32-bit pixels.
bool DecodePngFromMemory(const uint8_t* data, size_t size, DecodedImage32& out);

// Writes an 8-bit RGBA PNG (no interlace, default compression) from rows of width × 4 bytes
// R, G, B, A, first row first. A dpi of 1 ... 65535 is recorded (pHYs, pixels per metre, rounded);
// 0 records no resolution.
bool EncodePngRgba(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& png,
                   uint32_t dpi = 0);

// EncodePngRgba of width × height words 0xAARRGGBB (not premultiplied), top row first, as a
// decoded picture holds them.
bool EncodePngArgb(const uint32_t* argb, uint32_t width, uint32_t height, std::vector<uint8_t>& png);

// Writes an 8-bit palette PNG with a 256-entry PLTE taken from the R, G, B of each 4-byte palette
// entry (R, G, B, A), from index rows padded to a multiple of 4 bytes.
bool EncodePngPalette(const uint8_t* palette1024, const uint8_t* indices, uint32_t width,
                      uint32_t height, std::vector<uint8_t>& png);

// Converts a BMP file image to PNG. An indexed picture becomes a palette PNG, or with expand set an
// RGBA PNG; a true-colour picture becomes an RGBA PNG.
bool ConvertDibToPng(const uint8_t* bmp, size_t size, bool expand, std::vector<uint8_t>& png);

// The SWF lossless-with-alpha form: zlib data holding, for 1 byte a pixel, a colour table of
// colorTableSize + 1 entries R, G, B, A, then the rows (width × bytesPerPixel padded to 4 bytes);
// 4-byte pixels are A, R, G, B. Colours premultiplied by alpha are restored (c × 255 / A, capped).
bool ConvertLossless2ToPng(const uint8_t* zdata, size_t zsize, uint32_t width, uint32_t height,
                           uint32_t bytesPerPixel, uint32_t colorTableSize, std::vector<uint8_t>& png);

// The SWF JPEG-with-alpha form: a (repaired) JPEG and a zlib alpha plane of width × height bytes;
// alpha missing from a short plane stays 255. Colours are un-premultiplied as above.
bool ConvertJpegAlphaToPng(const uint8_t* jpeg, size_t jpegSize, const uint8_t* zalpha,
                           size_t zalphaSize, std::vector<uint8_t>& png);
