/*
 * Encodes RGBA pixels as a deflate-compressed TIFF in memory. EncodeTiffRgba gives libtiff a set
 * of callbacks that treat the output vector as a seekable file, sets the tags, writes the rows
 * from top to bottom and then the directory. The callbacks share one MemoryFile, whose position
 * moves with each read, write and seek. It lives on the encoder's stack, so the TIFF must be
 * closed before that function returns.
 */
#include "codec/tiff_glue.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;

// A growing in-memory file for libtiff's client interface (it seeks back to patch offsets).
struct MemoryFile {
    // Borrowed from the caller, so closing the TIFF frees nothing and the finished bytes stay
    // there.
    std::vector<uint8_t>* bytes;
    uint64_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size <= 0 || f->pos >= f->bytes->size()) return 0;
    const size_t n = std::min<size_t>(size_t(size), f->bytes->size() - size_t(f->pos));
    std::memcpy(buf, f->bytes->data() + f->pos, n);
    f->pos += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0) return -1;
    const uint64_t end = f->pos + uint64_t(size);
    if (end > (uint64_t{1} << 32)) return -1;  // a classic TIFF holds at most 4 GiB
    try {
        // Grows for writes past the end and leaves the size alone when patching earlier bytes. Any
        // gap left by a seek is filled with zeros.
        if (end > f->bytes->size()) f->bytes->resize(size_t(end));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (size > 0) std::memcpy(f->bytes->data() + f->pos, buf, size_t(size));
    f->pos = end;
    return size;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(f->pos);
    else if (whence == SEEK_END) base = int64_t(f->bytes->size());
    // The signed cast lets an unsigned offset step backwards: -8 from the end of a 100-byte file
    // gives 92. A position past the end is allowed and takes no memory until something is written.
    const int64_t to = base + int64_t(off);
    if (to < 0) return toff_t(-1);
    f->pos = uint64_t(to);
    return toff_t(f->pos);
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->bytes->size()); }
// Returning 0 says that mapping is unavailable, so libtiff uses the read callback.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

bool EncodeTiffRgba(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& out, uint32_t dpi) {
    out.clear();
    if (rgba == nullptr || width == 0 || height == 0 || uint64_t{width} * height > kMaxImagePixels) return false;
    MemoryFile file{&out, 0};
    TIFF* tif = TIFFClientOpen("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    if (tif == nullptr) return false;
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    // The chain runs in order and stops at the first failure. The predictor tag is known to
    // libtiff only after the compression is chosen, and the default strip size depends on the
    // width, samples and bits set before it.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (ok && dpi >= 1 && dpi <= 65535) {
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    const size_t stride = size_t{width} * 4;
    std::vector<uint8_t> row;  // libtiff may change the buffer it is given (predictor)
    try {
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    for (uint32_t y = 0; ok && y < height; ++y) {
        std::memcpy(row.data(), rgba + size_t{y} * stride, stride);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    // Called explicitly because TIFFClose returns nothing, so an error in writing the directory
    // would go unnoticed.
    if (ok) ok = TIFFWriteDirectory(tif) == 1;
    // Closing can still write through the callbacks, so the output is cleared after it, not
    // before.
    TIFFClose(tif);
    if (!ok) out.clear();
    return ok;
}
