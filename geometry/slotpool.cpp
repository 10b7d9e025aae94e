#include "geometry/slotpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace v2 {

// A block's header at its start, then its bitmap of free slots (words_ words, bit set: slot
// free), then its slots.
struct SlotPool::Block {
    size_t index;
    size_t freeCount;
    uint64_t summary[8];  // a bit per bitmap word that has a free slot
};

namespace {

uint64_t* Bits(void* block) { return reinterpret_cast<uint64_t*>(static_cast<char*>(block) + sizeof(SlotPool::Block)); }

}  // namespace

SlotPool::SlotPool(size_t slotBytes, size_t keptBytes) : slotBytes_(slotBytes), keptBlocks_(keptBytes / kBlockBytes) {
    // As many slots as fit beside a header holding one bit per slot.
    // The summary covers 8 * 64 bitmap words.
    size_t slots = std::min(kBlockBytes / slotBytes_, size_t(8 * 64 * 64));
    for (;;) {
        const size_t words = (slots + 63) / 64;
        const size_t header = (sizeof(Block) + words * 8 + 63) / 64 * 64;
        if (header + slots * slotBytes_ <= kBlockBytes) {
            words_ = words;
            firstSlot_ = header;
            break;
        }
        --slots;
    }
    slotsPerBlock_ = slots;
}

SlotPool::~SlotPool() {
    for (Block* b : blocks_) {
        if (b) munmap(b, kBlockBytes);
    }
}

size_t SlotPool::BlockCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return blockCount_;
}

size_t SlotPool::KeptBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return emptyBlocks_ * kBlockBytes;
}

size_t SlotPool::FreshBlocks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return freshBlocks_;
}

void SlotPool::ReleaseKept() noexcept {
    std::lock_guard<std::mutex> hold(lock_);
    for (Block* b : blocks_) {
        if (b && b->freeCount == slotsPerBlock_) ReleaseBlock(b);
    }
    emptyBlocks_ = 0;
}

SlotPool::Block* SlotPool::NewBlock(size_t index) {
    // Twice the size, trimmed to the aligned half: the block's start gives every slot's block.
    void* raw = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (aligned + kBlockBytes < start + 2 * kBlockBytes)
        munmap(reinterpret_cast<void*>(aligned + kBlockBytes), start + 2 * kBlockBytes - aligned - kBlockBytes);
    void* mem = reinterpret_cast<void*>(aligned);
    // A hint only, ignored where unsupported; not for a pool's first block: a huge page is
    // backed whole at its first touch, and the few shapes of a small drawing would hold 2 MB of
    // memory in each pool for a few kilobytes of edges and paths. A large shape spills into the
    // later blocks, which take huge pages.
    if (index > 0) madvise(mem, kBlockBytes, MADV_HUGEPAGE);
    Block* b = static_cast<Block*>(mem);
    b->index = index;
    b->freeCount = slotsPerBlock_;
    std::memset(b->summary, 0, sizeof(b->summary));
    uint64_t* bits = Bits(b);
    for (size_t w = 0; w < words_; ++w) {
        const size_t inWord = w + 1 < words_ || slotsPerBlock_ % 64 == 0 ? 64 : slotsPerBlock_ % 64;
        bits[w] = inWord == 64 ? ~uint64_t(0) : (uint64_t(1) << inWord) - 1;
        b->summary[w / 64] |= uint64_t(1) << (w % 64);
    }
    return b;
}

void SlotPool::ReleaseBlock(Block* b) noexcept {
    blocks_[b->index] = nullptr;
    open_[b->index / 64] &= ~(uint64_t(1) << (b->index % 64));
    --blockCount_;
    munmap(b, kBlockBytes);
}

void* SlotPool::Allocate() {
    std::lock_guard<std::mutex> hold(lock_);
    Block* b = nullptr;
    for (size_t w = 0; w < open_.size(); ++w) {
        if (open_[w] != 0) {
            b = blocks_[w * 64 + static_cast<size_t>(std::countr_zero(open_[w]))];
            break;
        }
    }
    if (!b) {
        size_t index = 0;
        while (index < blocks_.size() && blocks_[index]) ++index;
        if (index == blocks_.size()) {
            blocks_.push_back(nullptr);
            if (open_.size() * 64 < blocks_.size()) open_.push_back(0);
        }
        b = NewBlock(index);
        blocks_[index] = b;
        open_[index / 64] |= uint64_t(1) << (index % 64);
        ++blockCount_;
        ++freshBlocks_;
        ++emptyBlocks_;
    }
    if (b->freeCount == slotsPerBlock_) --emptyBlocks_;
    size_t s = 0;
    while (b->summary[s] == 0) ++s;
    const size_t w = s * 64 + static_cast<size_t>(std::countr_zero(b->summary[s]));
    uint64_t* bits = Bits(b);
    const size_t bit = static_cast<size_t>(std::countr_zero(bits[w]));
    bits[w] &= bits[w] - 1;
    if (bits[w] == 0) b->summary[s] &= ~(uint64_t(1) << (w % 64));
    if (--b->freeCount == 0) open_[b->index / 64] &= ~(uint64_t(1) << (b->index % 64));
    return reinterpret_cast<char*>(b) + firstSlot_ + (w * 64 + bit) * slotBytes_;
}

void SlotPool::Free(void* slot) noexcept {
    if (!slot) return;
    std::lock_guard<std::mutex> hold(lock_);
    const uintptr_t p = reinterpret_cast<uintptr_t>(slot);
    Block* b = reinterpret_cast<Block*>(p & ~(kBlockBytes - 1));
    const size_t k = (p - reinterpret_cast<uintptr_t>(b) - firstSlot_) / slotBytes_;
    Bits(b)[k / 64] |= uint64_t(1) << (k % 64);
    b->summary[k / 4096] |= uint64_t(1) << ((k / 64) % 64);
    if (b->freeCount++ == 0) open_[b->index / 64] |= uint64_t(1) << (b->index % 64);
    if (b->freeCount == slotsPerBlock_) {
        // A few wholly free blocks stay for the next allocations (the next operation would
        // fault them in anew); more go back to the system.
        if (emptyBlocks_ >= keptBlocks_) ReleaseBlock(b);
        else ++emptyBlocks_;
    }
}

}  // namespace v2
