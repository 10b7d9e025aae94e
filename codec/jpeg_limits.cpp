/*
 * Bounds the work of a JPEG stream: one check weighs the claimed pixels against the input size,
 * and a progress monitor adds up the blocks of each new scan and stops the decompressor through
 * error_exit, which must not return.
 */
#include "codec/jpeg_limits.h"

#include <algorithm>

namespace {

uint64_t BlocksOf(const jpeg_component_info& comp) {
    return uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
}

// Called by libjpeg as it absorbs input (each row of blocks, and at each new scan).
void ScanBudgetMonitor(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* budget = reinterpret_cast<JpegScanBudget*>(common->progress);
    // The monitor runs many times within a scan; a scan is charged once, when its number changes.
    if (cinfo->input_scan_number == budget->lastScan) return;
    budget->lastScan = cinfo->input_scan_number;
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        if (cinfo->cur_comp_info[i] != nullptr) budget->blocksWalked += BlocksOf(*cinfo->cur_comp_info[i]);
    }
    if (budget->lastScan > kMaxJpegScans || budget->blocksWalked > budget->budget) {
        common->err->error_exit(common);
    }
}

}  // namespace

bool JpegPixelsFitData(uint64_t width, uint64_t height, size_t inputSize) {
    return width * height <= uint64_t{inputSize} * 1024 + (uint64_t{1} << 20);
}

void AttachJpegScanBudget(j_decompress_ptr cinfo, JpegScanBudget* budget) {
    uint64_t blocks = 0;
    for (int ci = 0; ci < cinfo->num_components; ++ci) blocks += BlocksOf(cinfo->comp_info[ci]);
    budget->pub.progress_monitor = ScanBudgetMonitor;
    budget->lastScan = 0;
    budget->blocksWalked = 0;
    // 1,000 blocks give 32,000, raised to 2^20; 100,000 blocks give 3,200,000.
    budget->budget = std::max<uint64_t>(blocks * kMaxJpegPasses, uint64_t{1} << 20);
    cinfo->progress = &budget->pub;
}
