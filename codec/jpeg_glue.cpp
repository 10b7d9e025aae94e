/*
 * Reads, decodes, rewrites and encodes JPEG streams through libjpeg, and splices SWF table and
 * image streams as plain bytes without it. The functions that use the library build its objects
 * and a source in their own frame and hand them to one "...Jumping" function, which returns false
 * when the library fails. For a decode or rewrite the order there is fixed: create, memory cap,
 * source, header, pixel limits, scan budget, and only then the work that allocates for the whole
 * picture. Results are handed over as valid only after success.
 */
#include "codec/jpeg_glue.h"

#include "codec/jpeg_limits.h"

#include <cstdio>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

// libjpeg reports errors through error_exit, which here long-jumps to the setjmp of the function
// that called the library. Those functions ("...Jumping") hold only trivially destructible locals;
// the library objects and the output buffers live in the caller's frame and are released there,
// and buffers are grown through a noexcept helper, so a jump never skips a destructor.

namespace {

constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;
constexpr long kMaxLibraryMemory = 512L << 20;

// pub must stay the first member: libjpeg holds only a jpeg_error_mgr pointer, and the handlers
// cast it back to reach jump and endedEarly.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool endedEarly = false;  // the data ran out before the picture did (the library made up the rest)
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Messages (warnings about corrupt data among them) go nowhere.
void JpegOutputMessage(j_common_ptr) {}

// Warnings are counted; the one for data that ends before the picture is remembered.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    ++err->pub.num_warnings;
    if (err->pub.msg_code == JWRN_JPEG_EOF) err->endedEarly = true;
}

// A decompressor with its error manager; destroyed with the object whatever state it is in.
struct JpegDecompressor {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegScanBudget scans;

    // The handlers go in before the create call because creating can already fail, and
    // jpeg_create_decompress keeps err while clearing the rest. The zeroed cinfo lets the
    // destructor run even when nothing was created, as the library skips an object without a
    // memory manager.
    JpegDecompressor() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = JpegErrorExit;
        err.pub.output_message = JpegOutputMessage;
        err.pub.emit_message = JpegEmitMessage;
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
};

// A compressor that reports through a decompressor's error manager (set before use).
struct JpegCompressor {
    jpeg_compress_struct cinfo;
    unsigned char* outBuffer = nullptr;
    unsigned long outSize = 0;

    JpegCompressor() { std::memset(&cinfo, 0, sizeof cinfo); }
    ~JpegCompressor() {
        jpeg_destroy_compress(&cinfo);
        std::free(outBuffer);
    }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
};

bool TryResize(std::vector<uint8_t>& v, size_t n) noexcept {
    try {
        v.resize(n);
        return true;
    } catch (...) {
        return false;
    }
}

bool PixelCountAcceptable(uint64_t w, uint64_t h, size_t inputSize) {
    return w * h <= kMaxImagePixels && JpegPixelsFitData(w, h, inputSize);
}

// Source: memory (data, size) or an open file.
struct JpegSource {
    // A non-null file wins over data. Neither is owned, and the one in use must stay valid until
    // the decompressor is done reading.
    const uint8_t* data;
    size_t size;
    FILE* file;
};

// Has to follow jpeg_create_decompress, which would clear the source set here. The cast is for
// library headers whose jpeg_mem_src takes a non-const pointer; the bytes are only read.
void AttachSource(j_decompress_ptr cinfo, const JpegSource* src) {
    if (src->file != nullptr) {
        jpeg_stdio_src(cinfo, src->file);
    } else {
        jpeg_mem_src(cinfo, const_cast<unsigned char*>(src->data), static_cast<unsigned long>(src->size));
    }
}

bool ReadHeaderJumping(JpegDecompressor* d, const JpegSource* src, uint32_t* w, uint32_t* h) {
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    AttachSource(&d->cinfo, src);
    // TRUE makes a stream that holds tables but no image an error. The pixel limits are not
    // applied here, since no picture buffer is allocated for a header.
    jpeg_read_header(&d->cinfo, TRUE);
    *w = d->cinfo.image_width;
    *h = d->cinfo.image_height;
    return true;
}

struct JpegDecodeOutput {
    std::vector<uint8_t>* rgb;
    uint32_t width;
    uint32_t height;
};

// Rows of three components are decoded straight into the output; grey and CMYK rows pass through a
// one-row scratch buffer. Width and height are set only after the library has finished. On false
// the vector may hold a partial picture, which DecodeJpegFromMemory clears.
bool DecodeJumping(JpegDecompressor* d, const JpegSource* src, JpegDecodeOutput* out) {
    j_decompress_ptr cinfo = &d->cinfo;
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxLibraryMemory;
    AttachSource(cinfo, src);
    jpeg_read_header(cinfo, TRUE);
    if (!PixelCountAcceptable(cinfo->image_width, cinfo->image_height, src->size)) return false;
    // Needs the block counts from the header, and must come before jpeg_start_decompress, which
    // for a multi-scan stream already reads the scans.
    AttachJpegScanBudget(cinfo, &d->scans);
    // libjpeg turns YCCK into CMYK but neither into RGB, so both are requested as CMYK and
    // converted below.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        cinfo->out_color_space = JCS_CMYK;
    } else if (cinfo->jpeg_color_space != JCS_GRAYSCALE) {
        cinfo->out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(cinfo);
    const uint32_t w = cinfo->output_width;
    const uint32_t h = cinfo->output_height;
    const int comps = cinfo->output_components;
    if (comps != 1 && comps != 3 && comps != 4) return false;
    const size_t rowBytes = size_t{w} * 3;
    if (!TryResize(*out->rgb, rowBytes * h)) return false;
    uint8_t* base = out->rgb->data();
    JSAMPARRAY scratch = nullptr;
    if (comps != 3) {
        // Belongs to the library's image pool, so it is released with the decompressor, also after
        // a jump.
        scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                              w * static_cast<JDIMENSION>(comps), 1);
    }
    // Adobe writers store CMYK inverted (0 = full ink).
    const bool inverted = cmyk && cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < h) {
        // dst is computed before the read, because jpeg_read_scanlines advances output_scanline.
        uint8_t* dst = base + rowBytes * cinfo->output_scanline;
        if (comps == 3) {
            JSAMPROW row = dst;
            jpeg_read_scanlines(cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(cinfo, scratch, 1);
        const uint8_t* s = scratch[0];
        if (comps == 1) {
            for (uint32_t x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = s[x];
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                // k and v count light, not ink: 255 means none of that ink. Adobe samples C 200, K
                // 128 and plain samples C 55, K 127 both give v 200 and k 128, and (200 * 128 +
                // 127) / 255 = 100. Adding 127 rounds to nearest, and the largest case, (255 * 255
                // + 127) / 255, still gives 255.
                const unsigned k = inverted ? s[4 * x + 3] : 255u - s[4 * x + 3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = inverted ? s[4 * x + c] : 255u - s[4 * x + c];
                    dst[3 * x + c] = static_cast<uint8_t>((v * k + 127) / 255);
                }
            }
        }
    }
    // Reads on to the end-of-image marker, so a stream in memory without one sets endedEarly even
    // when its rows were complete.
    jpeg_finish_decompress(cinfo);
    out->width = w;
    out->height = h;
    return true;
}

bool RewriteJumping(JpegDecompressor* d, JpegCompressor* c, const JpegSource* src) {
    // Both objects report through the decompressor's error manager, so both jump here.
    c->cinfo.err = &d->err.pub;
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    AttachSource(&d->cinfo, src);
    jpeg_read_header(&d->cinfo, TRUE);
    if (!PixelCountAcceptable(d->cinfo.image_width, d->cinfo.image_height, src->size)) return false;
    AttachJpegScanBudget(&d->cinfo, &d->scans);
    // The arrays live in the decompressor's memory, so jpeg_finish_decompress, which frees them,
    // comes after the compressor has finished.
    jvirt_barray_ptr* coefs = jpeg_read_coefficients(&d->cinfo);
    jpeg_create_compress(&c->cinfo);
    // Carries over size, sampling, quantization tables and colour space; comment and Exif segments
    // are not copied.
    jpeg_copy_critical_parameters(&d->cinfo, &c->cinfo);
    jpeg_mem_dest(&c->cinfo, &c->outBuffer, &c->outSize);
    jpeg_write_coefficients(&c->cinfo, coefs);
    jpeg_finish_compress(&c->cinfo);
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

bool EncodeJumping(JpegCompressor* c, JpegErrorManager* err, const uint8_t* rgb, uint32_t width, uint32_t height,
                   int quality, uint32_t dpi) {
    c->cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = JpegOutputMessage;
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(&c->cinfo);
    jpeg_mem_dest(&c->cinfo, &c->outBuffer, &c->outSize);
    c->cinfo.image_width = width;
    c->cinfo.image_height = height;
    c->cinfo.input_components = 3;
    c->cinfo.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space and resets the density, so the colour space is set
    // before it, quality and dpi after it.
    jpeg_set_defaults(&c->cinfo);
    jpeg_set_quality(&c->cinfo, quality, TRUE);
    if (dpi >= 1 && dpi <= 65535) {
        c->cinfo.density_unit = 1;  // dots per inch
        c->cinfo.X_density = static_cast<UINT16>(dpi);
        c->cinfo.Y_density = static_cast<UINT16>(dpi);
    }
    jpeg_start_compress(&c->cinfo, TRUE);
    const size_t stride = size_t{width} * 3;
    while (c->cinfo.next_scanline < c->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t{c->cinfo.next_scanline} * stride);
        jpeg_write_scanlines(&c->cinfo, &row, 1);
    }
    jpeg_finish_compress(&c->cinfo);
    return true;
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

FilePtr OpenRead(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb"), std::fclose); }

bool StartsWith(const uint8_t* p, size_t n, uint8_t a, uint8_t b) { return n >= 2 && p[0] == a && p[1] == b; }
bool EndsWith(const uint8_t* p, size_t n, uint8_t a, uint8_t b) {
    return n >= 2 && p[n - 2] == a && p[n - 1] == b;
}

}  // namespace

bool IsJpegFile(const std::string& path) {
    uint32_t w = 0;
    uint32_t h = 0;
    return ReadJpegFileSize(path, w, h);
}

bool ReadJpegFileSize(const std::string& path, uint32_t& width, uint32_t& height) {
    width = 0;
    height = 0;
    // Declared before the decompressor, so the file is closed only after the decompressor reading
    // it is destroyed.
    FilePtr f = OpenRead(path);
    if (!f) return false;
    JpegDecompressor d;
    JpegSource src{nullptr, 0, f.get()};
    uint32_t w = 0;
    uint32_t h = 0;
    if (!ReadHeaderJumping(&d, &src, &w, &h)) return false;
    width = w;
    height = h;
    return true;
}

bool ReadJpegMemorySize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    width = 0;
    height = 0;
    if (data == nullptr || size == 0) return false;
    JpegDecompressor d;
    JpegSource src{data, size, nullptr};
    uint32_t w = 0;
    uint32_t h = 0;
    if (!ReadHeaderJumping(&d, &src, &w, &h)) return false;
    width = w;
    height = h;
    return true;
}

bool DecodeJpegFromMemory(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb, uint32_t& width,
                          uint32_t& height) {
    rgb.clear();
    width = 0;
    height = 0;
    if (data == nullptr || size == 0) return false;
    JpegDecompressor d;
    JpegSource src{data, size, nullptr};
    JpegDecodeOutput out{&rgb, 0, 0};
    if (!DecodeJumping(&d, &src, &out)) {
        rgb.clear();
        return false;
    }
    width = out.width;
    height = out.height;
    return true;
}

// Decodes the whole picture into a buffer it throws away, so it costs as much as a decode and is
// also false for a picture over the pixel limits. Warnings other than the early end do not count.
bool JpegReadsToItsEnd(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return false;
    std::vector<uint8_t> rgb;
    JpegDecompressor d;
    JpegSource src{data, size, nullptr};
    JpegDecodeOutput out{&rgb, 0, 0};
    return DecodeJumping(&d, &src, &out) && !d.err.endedEarly;
}

bool RewriteJpegLossless(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (data == nullptr || size == 0) return false;
    JpegDecompressor d;
    JpegCompressor c;
    JpegSource src{data, size, nullptr};
    if (!RewriteJumping(&d, &c, &src)) return false;
    out.assign(c.outBuffer, c.outBuffer + c.outSize);
    return true;
}

bool EncodeJpegRgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::vector<uint8_t>& out,
                   uint32_t dpi) {
    out.clear();
    // Baseline JPEG holds at most 65535 pixels a side.
    if (rgb == nullptr || width == 0 || height == 0 || width > 65535 || height > 65535) return false;
    // The side limits alone would let through 65535 x 65535, about 4.3 billion pixels.
    if (uint64_t{width} * height > kMaxImagePixels) return false;
    quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    JpegCompressor c;
    JpegErrorManager err;
    if (!EncodeJumping(&c, &err, rgb, width, height, quality, dpi)) return false;
    out.assign(c.outBuffer, c.outBuffer + c.outSize);
    return true;
}

bool JoinJpegTables(const uint8_t* tables, size_t tablesSize, const uint8_t* image, size_t imageSize,
                    std::vector<uint8_t>& out) {
    // Emptied first, so tables and image must not point into out.
    out.clear();
    if (image == nullptr || imageSize <= 3) return false;
    if (tables == nullptr || tablesSize < 5 || !StartsWith(tables, tablesSize, 0xFF, 0xD8) ||
        !EndsWith(tables, tablesSize, 0xFF, 0xD9) || !StartsWith(image, imageSize, 0xFF, 0xD8) ||
        !EndsWith(image, imageSize, 0xFF, 0xD9)) {
        out.assign(image, image + imageSize);
        return true;
    }
    // Without a start-of-scan the tables go just before the closing FF D9.
    size_t sos = imageSize - 2;
    for (size_t i = 0; i + 1 < imageSize; ++i) {
        if (image[i] == 0xFF && image[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    }
    // The tables lose their own FF D8 and FF D9, hence the 4. With 100 bytes of tables and a
    // 1000-byte image whose scan starts at 300, out gets 300 + 96 + 700 = 1096 bytes.
    out.reserve(tablesSize - 4 + imageSize);
    out.insert(out.end(), image, image + sos);
    out.insert(out.end(), tables + 2, tables + tablesSize - 2);
    out.insert(out.end(), image + sos, image + imageSize);
    return true;
}

bool RepairSwfJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (data == nullptr || size <= 7) return false;
    // Some writers put an empty FF D9 FF D8 pair in front; read it as FF D8 FF D9 (an empty
    // tables stream), which the joining below then drops.
    std::vector<uint8_t> work(data, data + size);
    if (work[0] == 0xFF && work[1] == 0xD9 && work[2] == 0xFF && work[3] == 0xD8) {
        work[1] = 0xD8;
        work[3] = 0xD9;
    }
    if (StartsWith(work.data(), size, 0xFF, 0xD8)) {
        for (size_t i = 3; i + 1 < size; ++i) {
            if (work[i] != 0xFF || work[i + 1] != 0xD8) continue;
            // The first FF D8 after offset 2 decides.
            if (i > 3 && i < size - 3 && work[i - 2] == 0xFF && work[i - 1] == 0xD9 &&
                EndsWith(work.data(), size, 0xFF, 0xD9)) {
                // i < size - 3 leaves an image longer than the 3 bytes JoinJpegTables refuses.
                // After the swap above, a second FF D8 at offset 4 makes a 4-byte tables part,
                // below the 5 bytes it asks for, so the result is the image from offset 4 on.
                return JoinJpegTables(work.data(), i, work.data() + i, size - i, out);
            }
            break;
        }
    }
    out.assign(data, data + size);
    return true;
}
