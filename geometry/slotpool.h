#pragma once
// Storage for the many small objects of one size that the shape operations make and drop in
// bulk (edges, above all): slots in blocks of 2 MB, each block aligned to its size and, past the
// pool's first block, marked as wanting a huge page, so that a shape's hundreds of thousands of
// new edges cost a few dozen page faults rather than one per 4 KB (the first block takes
// ordinary pages: a small drawing's few edges do not hold a whole huge page). A slot is always the first free one of the first block (in the
// order the blocks were made) that has one, so that objects made one after the other mostly lie
// one after the other, also when older ones were dropped in between.
//
// A block whose slots are all free stays, ready for the next allocations, while the pool's
// emptied blocks take at most its kept bytes (a few megabytes); past that it goes back to the
// system. Fresh memory costs the kernel's zeroing of its huge pages, which on some machines is
// more than half of a large operation: repeated operations reuse the kept blocks warm.
// ReleaseKept gives every emptied block back (the program calls it when it is idle and when a
// document goes, through ReleaseKeptShapeMemory, geometry/keptmemory.h).
//
// Thread safety: Allocate and Free may run on several threads at once (one lock per pool).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace v2 {

class SlotPool {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;
    // The bytes of wholly free blocks kept for reuse rather than given back, unless a pool says
    // otherwise.
    static constexpr size_t kDefaultKeptBytes = 4 * kBlockBytes;

    // slotBytes: the size of one slot (at least 8 and a multiple of 8); keptBytes: at most this
    // much of emptied blocks is kept (whole blocks, rounded down).
    explicit SlotPool(size_t slotBytes, size_t keptBytes = kDefaultKeptBytes);
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // One slot; throws std::bad_alloc when the system refuses a new block.
    void* Allocate();
    // Gives back a slot of this pool.
    void Free(void* slot) noexcept;

    size_t SlotsPerBlock() const { return slotsPerBlock_; }
    // Blocks held now, emptied ones included.
    size_t BlockCount() const;
    // The bytes of the emptied blocks kept now (never more than the pool's kept bytes).
    size_t KeptBytes() const;
    // Blocks taken from the system since the pool was made.
    size_t FreshBlocks() const;
    // Gives every emptied block back to the system; the blocks in use stay.
    void ReleaseKept() noexcept;

    struct Block;

private:
    Block* NewBlock(size_t index);
    void ReleaseBlock(Block* b) noexcept;

    const size_t slotBytes_;
    size_t firstSlot_ = 0;  // byte offset of slot 0 in a block (after the block's header)
    size_t slotsPerBlock_ = 0;
    size_t words_ = 0;  // free-slot bitmap words per block
    mutable std::mutex lock_;
    std::vector<Block*> blocks_;  // by index, null where released
    std::vector<uint64_t> open_;  // a bit per block index whose block has a free slot
    size_t blockCount_ = 0;
    size_t keptBlocks_ = 0;     // the most emptied blocks kept
    size_t emptyBlocks_ = 0;    // blocks with every slot free: up to keptBlocks_ are kept
    size_t freshBlocks_ = 0;
};

// The shared pool of a type's objects, for its class-level operator new and delete. Never
// destroyed: objects may outlive every static.
template <class T>
SlotPool& PoolOf() {
    static SlotPool* const pool = new SlotPool((sizeof(T) + 7) / 8 * 8);
    return *pool;
}

}  // namespace v2
