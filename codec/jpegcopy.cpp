// Lossless JPEG copy through the DCT coefficients.

#include "codec/jpegcopy.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/jpeg_limits.h"
#include "platform/files.h"

// jpeglib.h needs FILE and size_t declared first, and jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// Upper bound on the DCT coefficients held in memory (a 16384 x 16384 colour image fits); the
// header of a hostile file can declare any size up to 65500 x 65500 in a few bytes.
constexpr size_t kMaxCoefficientBytes = size_t(1) << 30;

// libjpeg reports fatal errors through error_exit, which must not return. It leaves through
// longjmp back into Transcode; every frame in between is libjpeg's own C code or a callback
// below, none holding an object with a destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings that mean the entropy-coded data is damaged or cut short: the library would go on and
// fill the missing blocks with zeros, which would make a "copy" that differs from its source.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)
        case JWRN_ARITH_BAD_CODE:
#endif
            ErrorExit(cinfo);
            break;
        default:
            ++cinfo->err->num_warnings;
    }
}

void OutputMessage(j_common_ptr) {}

// A growing malloc buffer as the compressor's destination; the caller frees `data` whatever the
// outcome.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    unsigned char* data;
    size_t capacity;
    size_t size;
};

void FailOutOfMemory(j_compress_ptr cinfo) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
}

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    constexpr size_t kInitial = 64 * 1024;
    auto* p = static_cast<unsigned char*>(std::malloc(kInitial));
    if (!p) FailOutOfMemory(cinfo);
    std::free(dest->data);
    dest->data = p;
    dest->capacity = kInitial;
    dest->size = 0;
    dest->pub.next_output_byte = p;
    dest->pub.free_in_buffer = kInitial;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    // Called when the whole buffer is full.
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    if (dest->capacity > kMaxCoefficientBytes) FailOutOfMemory(cinfo);
    const size_t grown = dest->capacity * 2;
    auto* p = static_cast<unsigned char*>(std::realloc(dest->data, grown));
    if (!p) FailOutOfMemory(cinfo);
    dest->data = p;
    dest->pub.next_output_byte = p + dest->capacity;
    dest->pub.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

// The coefficient memory the decompressor will allocate for the whole image.
size_t CoefficientBytes(const jpeg_decompress_struct& src) {
    size_t total = 0;
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info& comp = src.comp_info[ci];
        const size_t w = comp.width_in_blocks + static_cast<size_t>(comp.h_samp_factor);
        const size_t h = comp.height_in_blocks + static_cast<size_t>(comp.v_samp_factor);
        total += w * h * sizeof(JBLOCK);
    }
    return total;
}

// Reads the coefficients of the JPEG data in `input` and writes them, with the critical parameters,
// as a new JPEG stream into dest. Everything libjpeg allocates is released on both paths.
bool Transcode(const unsigned char* input, size_t inputSize, MemoryDestination* dest) {
    jpeg_decompress_struct src;
    jpeg_compress_struct dst;
    ErrorManager err;
    JpegScanBudget scans;
    // Zeroed structures can be destroyed whether or not they were ever created.
    std::memset(&src, 0, sizeof src);
    std::memset(&dst, 0, sizeof dst);
    std::memset(&err, 0, sizeof err);
    src.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    dst.err = &err.pub;

    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&dst);
        jpeg_destroy_decompress(&src);
        return false;
    }

    jpeg_create_decompress(&src);
    src.mem->max_memory_to_use = static_cast<long>(kMaxCoefficientBytes);
    jpeg_mem_src(&src, input, static_cast<unsigned long>(inputSize));
    jpeg_read_header(&src, TRUE);
    if (CoefficientBytes(src) > kMaxCoefficientBytes ||
        !JpegPixelsFitData(src.image_width, src.image_height, inputSize)) {
        jpeg_destroy_decompress(&src);
        return false;
    }
    AttachJpegScanBudget(&src, &scans);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);

    jpeg_create_compress(&dst);
    jpeg_copy_critical_parameters(&src, &dst);
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dst.dest = &dest->pub;
    jpeg_write_coefficients(&dst, coefficients);
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);

    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadWholeFile(const char* path, std::vector<unsigned char>& out) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    unsigned char chunk[64 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        out.insert(out.end(), chunk, chunk + n);
        if (out.size() > kMaxCoefficientBytes) return false;  // no JPEG we could hold is this long
        if (n < sizeof chunk) break;
    }
    return std::ferror(file.get()) == 0;
}

}  // namespace

bool CopyJpegFile(const char* source, const char* target) {
    if (!source || !target) return false;
    std::vector<unsigned char> input;
    if (!ReadWholeFile(source, input) || input.empty()) return false;
    MemoryDestination dest;
    std::memset(&dest, 0, sizeof dest);
    bool ok = Transcode(input.data(), input.size(), &dest);
    if (ok) ok = WriteBufferToFile(target, dest.data, dest.size, false);
    std::free(dest.data);
    return ok;
}
