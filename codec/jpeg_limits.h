#pragma once
// The bounds both JPEG readers (the decoder and rewriter of jpeg_glue.h, the lossless file copy of
// jpegcopy.h) put on the work a stream may ask of libjpeg, whatever its header claims.
//
// Thread safety: each decompressor has its own budget; the functions may run on several threads
// at once.

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

// A picture needs some compressed data for every block: even a flat one stores a few bits a
// block, well under 1024 pixels a byte. A header claiming more pixels than that (beyond a small
// allowance) describes data the stream does not hold.
bool JpegPixelsFitData(uint64_t width, uint64_t height, size_t inputSize);

// The work of a progressive stream's scans: each scan walks every block of its components, and a
// scan of a flat picture takes a few bytes, so a small stream could repeat scans over a large
// picture for seconds. The decompressor is stopped (its error_exit) past kMaxJpegScans scans, or
// once its scans have walked the blocks of all components more than kMaxJpegPasses times over (a
// small picture may always walk 2^20 blocks). Real encoders stay far below either bound.
inline constexpr int kMaxJpegScans = 1000;
inline constexpr uint64_t kMaxJpegPasses = 32;

struct JpegScanBudget {
    jpeg_progress_mgr pub{};  // first member: libjpeg hands back a pointer to it
    int lastScan = 0;
    uint64_t blocksWalked = 0;
    uint64_t budget = 0;
};

// Sets the budget from the header just read (jpeg_read_header) and installs it as the
// decompressor's progress monitor. The budget must outlive the decompression.
void AttachJpegScanBudget(j_decompress_ptr cinfo, JpegScanBudget* budget);
