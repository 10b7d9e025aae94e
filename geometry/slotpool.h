#pragma once
// Storage for the many small objects of one size that the shape operations make and drop in
// bulk (edges, above all): slots in blocks of 2 MB, each block aligned to its size and marked as
// wanting a huge page, so that a shape's hundreds of thousands of new edges cost a few dozen page
// faults rather than one per 4 KB. A slot is always the first free one of the first block (in the
// order the blocks were made) that has one, so that objects made one after the other mostly lie
// one after the other, also when older ones were dropped in between. A block whose slots are all
// free goes back to the system, except kKeptEmptyBlocks kept for the next allocations.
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
    // Wholly free blocks kept for reuse rather than given back.
    static constexpr size_t kKeptEmptyBlocks = 2;

    // slotBytes: the size of one slot (at least 8 and a multiple of 8).
    explicit SlotPool(size_t slotBytes);
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // One slot; throws std::bad_alloc when the system refuses a new block.
    void* Allocate();
    // Gives back a slot of this pool.
    void Free(void* slot) noexcept;

    size_t SlotsPerBlock() const { return slotsPerBlock_; }
    // Blocks held now (for tests).
    size_t BlockCount() const;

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
    size_t emptyBlocks_ = 0;  // blocks with every slot free: up to kKeptEmptyBlocks are kept
};

// The shared pool of a type's objects, for its class-level operator new and delete. Never
// destroyed: objects may outlive every static.
template <class T>
SlotPool& PoolOf() {
    static SlotPool* const pool = new SlotPool((sizeof(T) + 7) / 8 * 8);
    return *pool;
}

}  // namespace v2
