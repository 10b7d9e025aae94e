/*
 * Turns PNG data into 32-bit pixels and pixels into PNG data, all in memory, and builds the BMP
 * and SWF conversions on the same encoder. Reads first walk the chunk headers, then create the
 * libpng structs, then enter a function with a jump point that pulls bytes through PngReadFn.
 * Writes gather their parameters in a PngEncodeJob and go through Encode, whose output grows in
 * the caller's vector through PngWriteFn. The conversions unpack their source into R, G, B, A
 * rows, or palette indices, before they call the encoder. A libpng error at any point lands in the
 * jump function, which returns false to a caller that still owns the buffers.
 */
#include "codec/png_glue.h"

#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/zinflate.h"
#include "platform/errors.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// libpng reports errors by long-jumping to the setjmp of the function that called it. Every
// function here that sets such a jump point ("...Jumping") holds only trivially destructible
// locals and calls nothing that owns resources across a libpng call; buffers live in the caller's
// frame and are grown through the noexcept helpers below, so a jump never skips a destructor.

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest side that still fits the 16-bit width and height given by ReadPngInfoFromMemory.
constexpr uint32_t kMaxPngSide = 0xFFFF;
// 134,217,728 pixels, which is 512 MiB at 4 bytes each; 16384 × 8192 is just accepted.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;

// libpng requires that its error handler does not return. The value 1 makes setjmp return nonzero,
// which takes the early exit in the jump functions.
[[noreturn]] void PngErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningFn(png_structp, png_const_charp) {}

// A read cursor over borrowed bytes. pos stays at or below size, so size - pos in PngReadFn cannot
// wrap.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngReadFn(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// Reports a failed allocation as false, since an exception must not travel through a function that
// libpng may jump out of.
template <typename T>
bool TryResize(std::vector<T>& v, size_t n) noexcept {
    try {
        v.resize(n);
        return true;
    } catch (...) {
        return false;
    }
}

bool TryAppend(std::vector<uint8_t>& v, const uint8_t* p, size_t n) noexcept {
    try {
        v.insert(v.end(), p, p + n);
        return true;
    } catch (...) {
        return false;
    }
}

// The io pointer is the output vector set by EncodeJumping. The append has already turned an
// exception into false by the time png_error jumps, so no C++ exception crosses libpng's frames.
void PngWriteFn(png_structp png, png_bytep data, size_t count) {
    auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    if (!TryAppend(*sink, data, count)) png_error(png, "out of memory");
}
void PngFlushFn(png_structp) {}

// Owns the libpng read state in the frame above the jump function, so it is freed on success and
// after a jump alike. Creation may fail halfway; ok() must be checked before png() or info() is
// used.
class PngReadStructs {
public:
    PngReadStructs() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    // Copes with a half-built object: a null png_ is ignored by libpng, and a missing info struct
    // is passed as null.
    ~PngReadStructs() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;
    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The counterpart of PngReadStructs for writing, with the same ownership and the same need to
// check ok() first.
class PngWriteStructs {
public:
    PngWriteStructs() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngWriteStructs() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;
    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngInfoResult {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colorType;
};

// What every read asks of libpng before it starts: pictures of at most kMaxPngSide a side, and no
// chunk buffer (an ancillary chunk, or the inflated text or profile of one) larger than the whole
// input, which the chunk walk has shown to hold every chunk it reads.
void SetReadLimits(png_structp png, size_t inputSize) {
    // libpng checks these limits while it reads IHDR, so they have to be set before png_read_info.
    // A chunk limit of 0 would mean unlimited, but the signature check has already refused empty
    // input.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, inputSize);
}

uint32_t ReadU32Be(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool IsChunk(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// CheckPngChunks without the error: the glue's entry points refuse what it refuses.
bool ChunksAcceptable(const uint8_t* data, size_t size, bool headerOnly) {
    // Only DamagedDataError becomes false; any other exception would pass on to the caller.
    try {
        CheckPngChunks(data, size, headerOnly);
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

// Reads up to the first IDAT and copies the header fields out as stored, before any
// transformation. After a false return, out may not have been filled in.
bool ReadInfoJumping(png_structp png, png_infop info, PngSource* src, PngInfoResult* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    SetReadLimits(png, src->size);
    png_set_read_fn(png, src, PngReadFn);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->colorType = png_get_color_type(png, info);
    return true;
}

// Points at vectors in DecodePngFromMemory's frame, so memory allocated between libpng calls is
// still released after a jump. width and height are set at the very end of a successful decode.
struct PngDecodeBuffers {
    std::vector<uint32_t>* pixels;
    std::vector<png_bytep>* rows;
    uint32_t width;
    uint32_t height;
};

bool DecodeJumping(png_structp png, png_infop info, PngSource* src, PngDecodeBuffers* buf) {
    if (setjmp(png_jmpbuf(png))) return false;
    SetReadLimits(png, src->size);
    png_set_read_fn(png, src, PngReadFn);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    // The stored rows cannot inflate beyond about 1032 times the input: refuse pictures whose
    // declared size the data could never hold, before allocating for them.
    const uint64_t rawBytes = uint64_t{h} * (1 + (uint64_t{w} * depth * channels + 7) / 8);
    // For an 8-bit RGB picture 10 pixels wide, a row counts as 1 filter byte plus 30 data bytes,
    // so 31 × h is compared. The extra 1 MiB lets small pictures through whatever their
    // compression.
    if (uint64_t{w} * h > kMaxImagePixels || rawBytes > uint64_t{src->size} * 1100 + (1u << 20)) {
        return false;
    }
    // These requests bring each colour type to four 8-bit channels in the order B, G, R, A. They
    // must come before png_read_update_info, which works out the resulting row size.
    if (depth == 16) png_set_strip_16(png);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency chunk to alpha
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect when the picture has alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers are spaced w words apart, so any other row size would make libpng write
    // across row boundaries or past the end of pixels.
    if (png_get_rowbytes(png, info) != size_t{w} * 4) return false;
    if (!TryResize(*buf->pixels, size_t{w} * h) || !TryResize(*buf->rows, h)) return false;
    for (uint32_t y = 0; y < h; ++y) {
        (*buf->rows)[y] = reinterpret_cast<png_bytep>(buf->pixels->data() + size_t{y} * w);
    }
    png_read_image(png, buf->rows->data());
    // Reads on to IEND. Data that stops between two chunks passes the chunk walk but fails here,
    // because PngReadFn has no bytes left to give.
    png_read_end(png, nullptr);
    buf->width = w;
    buf->height = h;
    return true;
}

// Everything one encode needs, borrowed from the caller. stride is the distance in bytes between
// row starts, which for palette rows can exceed the width; sink receives the finished file.
struct PngEncodeJob {
    const uint8_t* pixels;
    const uint8_t* palette;  // null for RGBA
    uint32_t width;
    uint32_t height;
    size_t stride;
    std::vector<uint8_t>* sink;
    uint32_t dpi = 0;  // 0: no pHYs chunk
};

// Pixels per metre of a resolution in dots per inch, rounded.
png_uint_32 PixelsPerMetre(uint32_t dpi) { return png_uint_32((uint64_t{dpi} * 10000 + 127) / 254); }

// Writes header, rows and end in the order libpng demands. The palette array can live here because
// it needs no destructor, while the growing output belongs to the caller.
bool EncodeJumping(png_structp png, png_infop info, const PngEncodeJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, job->sink, PngWriteFn, PngFlushFn);
    if (job->palette != nullptr) {
        png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color plte[256];
        for (int i = 0; i < 256; ++i) {
            plte[i].red = job->palette[4 * i];
            plte[i].green = job->palette[4 * i + 1];
            plte[i].blue = job->palette[4 * i + 2];
        }
        png_set_PLTE(png, info, plte, 256);
    } else {
        png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    // 96 dpi becomes (960000 + 127) / 254 = 3780 pixels per metre. A value outside the range is
    // left out without failing the encode.
    if (job->dpi >= 1 && job->dpi <= 65535) {
        const png_uint_32 perMetre = PixelsPerMetre(job->dpi);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < job->height; ++y) {
        png_write_row(png, const_cast<png_bytep>(job->pixels + size_t{y} * job->stride));
    }
    png_write_end(png, info);
    return true;
}

// Common end of the encoders. It empties the sink before checking anything and again after a
// failure, since libpng may already have appended a signature and some chunks.
bool Encode(const PngEncodeJob& job) {
    job.sink->clear();
    if (job.pixels == nullptr || job.width == 0 || job.height == 0 || job.width > 0x7FFFFFFF ||
        job.height > 0x7FFFFFFF) {
        return false;
    }
    PngWriteStructs s;
    if (!s.ok() || !EncodeJumping(s.png(), s.info(), &job)) {
        job.sink->clear();
        return false;
    }
    return true;
}

// c × 255 / a, capped at 255; colours of fully transparent pixels are kept.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return c;
    // The division truncates: c = 64 with a = 128 gives 16320 / 128 = 127. A colour above its
    // alpha, such as 200 with a = 100, would give 510 and is capped.
    const unsigned v = c * 255u / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

bool IsPngFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return false;
    uint8_t sig[8];
    // A file shorter than 8 bytes fails the read count, so the comparison sees a fully filled
    // buffer.
    return std::fread(sig, 1, 8, f.get()) == 8 && std::memcmp(sig, kPngSignature, 8) == 0;
}

void CheckPngChunks(const uint8_t* data, size_t size, bool headerOnly) {
    if (data == nullptr || size < 8 || std::memcmp(data, kPngSignature, 8) != 0) {
        throw DamagedDataError("no PNG signature");
    }
    size_t pos = 8;
    while (pos < size) {
        // Length and type; the data and the checksum follow.
        if (size - pos < 8) throw DamagedDataError("PNG chunk header cut short");
        const uint32_t length = ReadU32Be(data + pos);
        const uint8_t* type = data + pos + 4;
        // Tested before the length checks, so a header can be read from data whose first IDAT is
        // cut off.
        if (headerOnly && IsChunk(type, "IDAT")) return;
        if (length > 0x7FFFFFFFu) throw DamagedDataError("PNG chunk length beyond 2^31 - 1");
        // The 4 is the checksum. Adding in 64 bits keeps a large length from wrapping, and size -
        // pos - 8 cannot go below zero after the check at the top of the loop.
        if (uint64_t{length} + 4 > size - pos - 8) throw DamagedDataError("PNG chunk longer than the data left");
        // 12 covers length, type and checksum: an IHDR of 13 bytes at offset 8 moves pos to 33.
        // The check above keeps pos at or below size.
        pos += size_t{12} + length;
        if (IsChunk(type, "IEND")) return;
    }
}

bool ReadPngInfoFromMemory(const uint8_t* data, size_t size, uint16_t& width, uint16_t& height,
                           uint8_t& depth) {
    width = 0;
    height = 0;
    depth = 32;
    if (!ChunksAcceptable(data, size, true)) return false;
    PngReadStructs s;
    if (!s.ok()) return false;
    PngSource src{data, size, 0};
    PngInfoResult r{};
    if (!ReadInfoJumping(s.png(), s.info(), &src, &r)) return false;
    // The casts lose nothing, because SetReadLimits made libpng refuse sides above 65535.
    width = static_cast<uint16_t>(r.width);
    height = static_cast<uint16_t>(r.height);
    // Based on the stored colour type, so a transparency chunk does not change the result: RGB
    // with one still reports 24.
    if (r.colorType == PNG_COLOR_TYPE_PALETTE) {
        depth = static_cast<uint8_t>(r.bitDepth);
    } else {
        depth = (r.colorType & PNG_COLOR_MASK_ALPHA) ? 32 : 24;
    }
    return true;
}

bool DecodePngFromMemory(const uint8_t* data, size_t size, DecodedImage32& out) {
    out = DecodedImage32{};
    if (!ChunksAcceptable(data, size, false)) return false;
    PngReadStructs s;
    if (!s.ok()) return false;
    PngSource src{data, size, 0};
    std::vector<png_bytep> rows;
    PngDecodeBuffers buf{&out.pixels, &rows, 0, 0};
    // pixels is filled in place and may be partly written when a jump occurs, so a failure resets
    // the whole picture.
    if (!DecodeJumping(s.png(), s.info(), &src, &buf)) {
        out = DecodedImage32{};
        return false;
    }
    out.width = buf.width;
    out.height = buf.height;
    return true;
}

bool EncodePngRgba(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& png,
                   uint32_t dpi) {
    return Encode(PngEncodeJob{rgba, nullptr, width, height, size_t{width} * 4, &png, dpi});
}

bool EncodePngArgb(const uint32_t* argb, uint32_t width, uint32_t height, std::vector<uint8_t>& png) {
    png.clear();
    if (argb == nullptr) return false;
    const size_t count = size_t{width} * height;
    std::vector<uint8_t> rgba;
    try {
        rgba.resize(count * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Shifts pick the channels by value, whatever the machine's byte order: 0x80FF0000 becomes the
    // bytes FF, 00, 00, 80.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = argb[i];
        rgba[i * 4] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    return EncodePngRgba(rgba.data(), width, height, png);
}

bool EncodePngPalette(const uint8_t* palette1024, const uint8_t* indices, uint32_t width,
                      uint32_t height, std::vector<uint8_t>& png) {
    if (palette1024 == nullptr) {
        png.clear();
        return false;
    }
    // Rounds the row up to a multiple of 4, so 5 pixels take 8 bytes. Null indices are refused in
    // Encode.
    return Encode(PngEncodeJob{indices, palette1024, width, height, (size_t{width} + 3) & ~size_t{3}, &png});
}

bool ConvertDibToPng(const uint8_t* bmp, size_t size, bool expand, std::vector<uint8_t>& png) {
    png.clear();
    DibPixels pix;
    if (!DecodeDibPixels(bmp, size, false, pix)) return false;
    // No stride is passed on this path, so the index rows must have the padding that
    // EncodePngPalette works out from the width.
    if (pix.depth == 8 && !expand) {
        return EncodePngPalette(pix.palette.data(), pix.pixels.data(), pix.width, pix.height, png);
    }
    std::vector<uint8_t> rgba(size_t{pix.width} * pix.height * 4);
    for (uint32_t y = 0; y < pix.height; ++y) {
        const uint8_t* src = &pix.pixels[y * pix.stride];
        uint8_t* dst = &rgba[size_t{y} * pix.width * 4];
        for (uint32_t x = 0; x < pix.width; ++x) {
            if (pix.depth == 8) {
                // Palette entries are already R, G, B, A, so they are copied whole, alpha
                // included.
                std::memcpy(dst + 4 * x, &pix.palette[4 * size_t{src[x]}], 4);
            } else {
                // Pixels of other depths arrive as A, R, G, B; alpha moves from the front to the
                // back.
                dst[4 * x] = src[4 * x + 1];
                dst[4 * x + 1] = src[4 * x + 2];
                dst[4 * x + 2] = src[4 * x + 3];
                dst[4 * x + 3] = src[4 * x];
            }
        }
    }
    return EncodePngRgba(rgba.data(), pix.width, pix.height, png);
}

bool ConvertLossless2ToPng(const uint8_t* zdata, size_t zsize, uint32_t width, uint32_t height,
                           uint32_t bytesPerPixel, uint32_t colorTableSize, std::vector<uint8_t>& png) {
    png.clear();
    if (zdata == nullptr || zsize == 0) return false;
    if (bytesPerPixel != 1 && bytesPerPixel != 4) return false;
    if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) return false;
    if (uint64_t{width} * height > kMaxImagePixels) return false;
    // Keeps the table at 256 entries or fewer, so the copy into the 1024-byte table below fits.
    if (bytesPerPixel == 1 && colorTableSize > 255) return false;

    const size_t entries = bytesPerPixel == 1 ? colorTableSize + 1 : 0;
    const size_t tableBytes = entries * 4;
    // The table comes first, then the padded rows: colorTableSize 3, width 5 and height 10 at 1
    // byte a pixel give 16 + 8 × 10 = 96 bytes.
    const size_t rowBytes = (size_t{width} * bytesPerPixel + 3) & ~size_t{3};
    const uint64_t total = tableBytes + uint64_t{rowBytes} * height;
    if (total > uint64_t{zsize} * 1040 + 4096) return false;  // more than a zlib stream can hold
    // Zero filling defines whatever the stream does not supply: missing indices refer to entry 0,
    // and missing 4-byte pixels are transparent black.
    std::vector<uint8_t> raw(total, 0);
    size_t produced = 0;
    // Rows may fall short, but the colour table has to be complete.
    if (!InflateZlib(zdata, zsize, raw.data(), raw.size(), produced) || produced < tableBytes) return false;

    uint8_t table[256 * 4] = {};  // indices past the table are transparent black
    std::memcpy(table, raw.data(), tableBytes);
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = raw.data() + tableBytes + size_t{y} * rowBytes;
        uint8_t* dst = &rgba[size_t{y} * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t r, g, b, a;
            if (bytesPerPixel == 1) {
                const uint8_t* e = &table[4 * size_t{src[x]}];
                r = e[0], g = e[1], b = e[2], a = e[3];
            } else {
                a = src[4 * x], r = src[4 * x + 1], g = src[4 * x + 2], b = src[4 * x + 3];
            }
            // Each colour is restored with its own pixel's alpha, after the table lookup in the
            // indexed case, so both layouts share this step.
            dst[4 * x] = Unpremultiply(r, a);
            dst[4 * x + 1] = Unpremultiply(g, a);
            dst[4 * x + 2] = Unpremultiply(b, a);
            dst[4 * x + 3] = a;
        }
    }
    return EncodePngRgba(rgba.data(), width, height, png);
}

bool ConvertJpegAlphaToPng(const uint8_t* jpeg, size_t jpegSize, const uint8_t* zalpha,
                           size_t zalphaSize, std::vector<uint8_t>& png) {
    png.clear();
    std::vector<uint8_t> repaired;
    // The order matters: the repaired bytes are what gets decoded, and the decoded width and
    // height then set how large the alpha plane must be.
    if (!RepairSwfJpeg(jpeg, jpegSize, repaired)) return false;
    std::vector<uint8_t> rgb;
    uint32_t w = 0;
    uint32_t h = 0;
    if (!DecodeJpegFromMemory(repaired.data(), repaired.size(), rgb, w, h)) return false;
    const size_t count = size_t{w} * h;
    // Starting at 255 makes pixels without an alpha byte opaque, and their colours come through
    // Unpremultiply unchanged because c × 255 / 255 = c.
    std::vector<uint8_t> alpha(count, 255);
    size_t produced = 0;
    if (!InflateZlib(zalpha, zalphaSize, alpha.data(), alpha.size(), produced)) return false;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t a = alpha[i];
        rgba[4 * i] = Unpremultiply(rgb[3 * i], a);
        rgba[4 * i + 1] = Unpremultiply(rgb[3 * i + 1], a);
        rgba[4 * i + 2] = Unpremultiply(rgb[3 * i + 2], a);
        rgba[4 * i + 3] = a;
    }
    return EncodePngRgba(rgba.data(), w, h, png);
}
