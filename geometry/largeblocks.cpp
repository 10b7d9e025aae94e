/*
 * Serves big arrays from huge-page-aligned blocks and smaller ones from the ordinary heap, and
 * walks the calling thread's list of scratch slots to count or release what they keep.
 */
#include "geometry/largeblocks.h"

#include "geometry/scratch.h"

#include <sys/mman.h>

#include <algorithm>

namespace v2 {

void* AllocateLarge(size_t bytes, size_t align) {
    constexpr size_t kHugePage = size_t(2) << 20;
    constexpr size_t kUnit = alignof(std::max_align_t);
    void* p = nullptr;
    if (bytes >= 2 * kHugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment, so 5 MB becomes 6 MB.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
        if (p) madvise(p, rounded, MADV_HUGEPAGE);  // a hint only: ignored where unsupported
    } else {
        // A request for zero bytes still takes one unit, so a null result means failure.
        const size_t rounded = std::max<size_t>((bytes + kUnit - 1) / kUnit * kUnit, kUnit);
        p = std::aligned_alloc(std::max(align, kUnit), rounded);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

ScratchSlotLink*& ThreadScratchSlots() {
    // One list head per thread, so walking it needs no lock.
    thread_local ScratchSlotLink* first = nullptr;
    return first;
}

size_t KeptScratchBytes() {
    size_t total = 0;
    for (const ScratchSlotLink* s = ThreadScratchSlots(); s; s = s->next) total += s->kept;
    return total;
}

void ReleaseKeptScratch() {
    for (ScratchSlotLink* s = ThreadScratchSlots(); s; s = s->next) {
        if (!s->busy) s->release(*s);
    }
}

}  // namespace v2
