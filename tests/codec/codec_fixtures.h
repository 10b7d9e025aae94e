#pragma once
// Small picture and sound fixtures for the codec tests, made with the reference libraries (libpng,
// libjpeg, zlib) and a plain BMP byte builder, plus direct library decoders that give the expected
// pixels independently of the glue under test.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// An RGBA picture, bytes R, G, B, A, top row first.
struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes px;
    uint32_t At(uint32_t x, uint32_t y) const;  // 0xRRGGBBAA
};

void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void SetU32(Bytes& b, size_t at, uint32_t v);

// A BMP file image. rows holds the stored pixel bits (already in stored order and padded), or the
// RLE stream for compressed bitmaps; palette holds B, G, R, X entries; masks (if not empty) follow
// the info header.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette,
              const Bytes& rows, const std::vector<uint32_t>& masks = {}, uint32_t clrUsed = 0);

// zlib stream of the bytes.
Bytes Deflate(const Bytes& raw);

// A PNG written by libpng from raw rows (already in the file's sample layout, first row first).
struct PngSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;
    int colorType = 0;  // PNG_COLOR_TYPE_...
    bool interlaced = false;
    std::vector<uint8_t> plteRgb;  // palette: 3 bytes an entry
    std::vector<uint8_t> trns;     // palette alpha or a grey/RGB transparent colour (raw chunk bytes)
    std::vector<Bytes> rows;
};
Bytes WritePng(const PngSpec& spec);

// Decodes with libpng's own simplified reader into R, G, B, A.
bool LibpngDecodeRgba(const Bytes& png, Rgba& out);

// A JPEG written by libjpeg from interleaved samples of the given colour space.
enum class JpegKind { Rgb, Grey, Cmyk };
Bytes WriteJpeg(uint32_t width, uint32_t height, JpegKind kind, const Bytes& samples, bool progressive,
                int quality = 90);

// The JPEG with its scan number `scan` (0 the first) repeated `copies` more times right after it:
// a progressive stream that walks its picture again with every copy, for a few bytes each.
Bytes WithRepeatedScan(const Bytes& jpeg, size_t scan, int copies);

// The same picture as an SWF DefineBits pair: a tables-only stream and an abbreviated image.
void WriteJpegSplit(uint32_t width, uint32_t height, const Bytes& rgb, Bytes& tables, Bytes& image);

// Decodes with libjpeg directly: components as the library delivers them (RGB, grey or CMYK),
// and whether an Adobe marker was seen.
bool LibjpegDecode(const Bytes& jpeg, Bytes& samples, uint32_t& width, uint32_t& height, int& components,
                   bool& adobe);

// Writes bytes to a new temporary file and returns its path (removed by the caller).
std::string WriteTempFile(const Bytes& bytes, const char* suffix);

}  // namespace fixtures
