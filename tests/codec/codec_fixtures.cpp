/*
 * Builds BMP, PNG and JPEG byte streams in memory and decodes PNG and JPEG back to samples, giving
 * codec tests both input and an independent result to compare. The BMP writer lays out its headers
 * by hand through the little-endian Put helpers, while the PNG and JPEG paths go through libpng,
 * libjpeg or the shared test_images helpers. The functions keep no shared state, and a stream
 * reaches the disk only through WriteTempFile.
 */
#include "codec_fixtures.h"

#include "tests/support/image_fixtures.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <unistd.h>

namespace fixtures {

// Packs a pixel with red in the top byte, so bytes 10 20 30 40 (hex) give 0x10203040. The caller
// keeps x and y inside the image; widening y first stops the offset wrapping at 32 bits.
uint32_t Rgba::At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &px[(size_t{y} * width + x) * 4];
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites in place, low byte first, so b must already hold at + 4 bytes.
void SetU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The arguments are written as given, without being checked against each other. The caller
// supplies rows already padded and in file order.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette,
              const Bytes& rows, const std::vector<uint32_t>& masks, uint32_t clrUsed) {
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    // File header, info header, masks, then palette: three masks and no palette give 14 + 40 + 12
    // = 66. The inserts below must keep this order.
    const uint32_t offBits = static_cast<uint32_t>(14 + 40 + masks.size() * 4 + palette.size());
    PutU32(b, static_cast<uint32_t>(offBits + rows.size()));
    PutU32(b, 0);
    PutU32(b, offBits);
    PutU32(b, 40);
    PutU32(b, static_cast<uint32_t>(width));
    // The cast keeps the sign bits, so a top-down height of -2 is stored as FE FF FF FF.
    PutU32(b, static_cast<uint32_t>(height));
    PutU16(b, 1);
    PutU16(b, bits);
    PutU32(b, compression);
    PutU32(b, static_cast<uint32_t>(rows.size()));
    PutU32(b, 2835);
    PutU32(b, 2835);
    PutU32(b, clrUsed);
    PutU32(b, 0);
    for (uint32_t m : masks) PutU32(b, m);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

Bytes Deflate(const Bytes& raw) {
    Bytes out = test_images::Deflate(raw, 9);
    if (out.empty()) throw std::runtime_error("compress");
    return out;
}

namespace {
void PngSink(png_structp png, png_bytep data, size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + n);
}
// A null flush callback would make libpng use its default, which treats the io pointer as a FILE*;
// here it is a Bytes.
void PngNoFlush(png_structp) {}
}  // namespace

Bytes WritePng(const PngSpec& spec) {
    // Test-only writer: errors here are test bugs, and libpng's default handler aborts on them.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngSink, PngNoFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    // An incomplete last triple is dropped: 7 bytes make 2 entries.
    for (size_t i = 0; i + 2 < spec.plteRgb.size(); i += 3) {
        plte.push_back(png_color{spec.plteRgb[i], spec.plteRgb[i + 1], spec.plteRgb[i + 2]});
    }
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    if (!spec.trns.empty()) {
        // Palette images take one alpha byte per entry. Other types take a single transparent
        // colour as big-endian 16-bit samples, so trns needs 2 bytes for grey and 6 for RGB.
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
        } else {
            png_color_16 c{};
            auto u16 = [&](size_t i) { return static_cast<png_uint_16>((spec.trns[i] << 8) | spec.trns[i + 1]); };
            if (spec.colorType == PNG_COLOR_TYPE_GRAY) {
                c.gray = u16(0);
            } else {
                c.red = u16(0), c.green = u16(2), c.blue = u16(4);
            }
            png_set_tRNS(png, info, nullptr, 0, &c);
        }
    }
    // Writes the chunks that precede the image data, so the palette and transparency must be set
    // by now.
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool LibpngDecodeRgba(const Bytes& png, Rgba& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
    img.format = PNG_FORMAT_RGBA;
    out.width = img.width;
    out.height = img.height;
    out.px.assign(PNG_IMAGE_SIZE(img), 0);
    const bool ok = png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

Bytes WithRepeatedScan(const Bytes& jpeg, size_t scan, int copies) {
    // Scans start at a start-of-scan marker; entropy-coded data never holds FF DA (FF is stuffed).
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
    }
    // A scan is bounded by the next start marker, so the last one cannot be repeated and the input
    // comes back unchanged. With starts at 100, 200 and 300, scan 0 and 2 copies, bytes 100 to 199
    // appear three times.
    if (scan + 1 >= starts.size()) return jpeg;
    const auto from = jpeg.begin() + ptrdiff_t(starts[scan]), to = jpeg.begin() + ptrdiff_t(starts[scan + 1]);
    Bytes out(jpeg.begin(), to);
    for (int i = 0; i < copies; ++i) out.insert(out.end(), from, to);
    out.insert(out.end(), to, jpeg.end());
    return out;
}

Bytes WriteJpeg(uint32_t width, uint32_t height, JpegKind kind, const Bytes& samples, bool progressive,
                int quality) {
    const int components = kind == JpegKind::Rgb ? 3 : kind == JpegKind::Grey ? 1 : 4;
    return test_images::EncodeJpeg(samples.data(), width, height, components, progressive, quality);
}

void WriteJpegSplit(uint32_t width, uint32_t height, const Bytes& rgb, Bytes& tables, Bytes& image) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates its own, which the caller must free.
    jpeg_mem_dest(&c, &buf, &size);
    jpeg_write_tables(&c);
    tables.assign(buf, buf + size);
    std::free(buf);
    // Cleared so that the second destination allocates afresh instead of writing into the freed
    // buffer.
    buf = nullptr;
    size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    // jpeg_write_tables marked the tables as sent, and FALSE keeps that mark, so the image stream
    // omits them and needs the tables stream to decode.
    jpeg_start_compress(&c, FALSE);
    while (c.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[c.next_scanline * size_t{width} * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    image.assign(buf, buf + size);
    std::free(buf);
}

bool LibjpegDecode(const Bytes& jpeg, Bytes& samples, uint32_t& width, uint32_t& height, int& components,
                   bool& adobe) {
    test_images::DecodedJpeg d = test_images::DecodeJpeg(jpeg.data(), jpeg.size(), false);
    samples = std::move(d.samples);
    width = d.width;
    height = d.height;
    components = d.components;
    adobe = d.adobe;
    return true;
}

// mkstemps replaces the six X's in path itself and needs the suffix length to find them. The file
// stays on disk, so removing it is up to the caller.
std::string WriteTempFile(const Bytes& bytes, const char* suffix) {
    std::string path = std::string(P_tmpdir) + "/plcodecXXXXXX" + suffix;
    const int fd = mkstemps(path.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) throw std::runtime_error("mkstemps");
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    close(fd);
    if (n != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("write");
    return path;
}

}  // namespace fixtures
