// The memory the shape operations keep warm between operations: the slot pool keeps its emptied
// blocks up to its kept bytes and reuses them (no fresh block for operations that fit), the
// planar passes' arrays keep at most kScratchKeepBytes a struct, and a release gives all of it
// back while what is in use stays.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/keptmemory.h"
#include "geometry/planarshape.h"
#include "geometry/scratch.h"
#include "geometry/slotpool.h"

namespace {

using v2::SlotPool;

// Allocates blocks' worth of slots, then frees them all: one "operation" of the pool.
void Operation(SlotPool& pool, size_t blocks) {
    std::vector<void*> got;
    for (size_t i = 0; i < blocks * pool.SlotsPerBlock(); ++i) got.push_back(pool.Allocate());
    for (void* p : got) std::memset(p, 0xAB, 8);
    for (void* p : got) pool.Free(p);
}

TEST(SlotPoolKept, RepeatedOperationsReuseTheKeptBlocksAndTheBoundHolds) {
    ASSERT_EQ(SlotPool::kDefaultKeptBytes, 4 * SlotPool::kBlockBytes);
    // Operations of up to the kept bytes: after the first, no block is taken from the system.
    for (const size_t blocks : {size_t(1), size_t(3), size_t(4)}) {
        SlotPool pool(1024);
        Operation(pool, blocks);
        EXPECT_EQ(pool.FreshBlocks(), blocks);
        EXPECT_EQ(pool.KeptBytes(), blocks * SlotPool::kBlockBytes);
        for (int round = 0; round < 6; ++round) Operation(pool, blocks);
        EXPECT_EQ(pool.FreshBlocks(), blocks) << blocks;
        EXPECT_EQ(pool.BlockCount(), blocks);
    }
    // Larger operations: the pool keeps no more than its bound, and each round takes only what
    // the kept blocks could not serve.
    SlotPool pool(1024);
    for (int round = 0; round < 5; ++round) {
        Operation(pool, 7);
        EXPECT_LE(pool.KeptBytes(), SlotPool::kDefaultKeptBytes);
        EXPECT_EQ(pool.BlockCount(), 4u);
    }
    EXPECT_EQ(pool.FreshBlocks(), 7u + 4 * 3);
    // A pool made to keep nothing gives every emptied block back.
    SlotPool none(1024, 0);
    Operation(none, 2);
    Operation(none, 2);
    EXPECT_EQ(none.KeptBytes(), 0u);
    EXPECT_EQ(none.BlockCount(), 0u);
    EXPECT_EQ(none.FreshBlocks(), 4u);
}

TEST(SlotPoolKept, ReleaseGivesBackEveryEmptiedBlockAndKeepsTheOnesInUse) {
    SlotPool pool(1024);
    const size_t per = pool.SlotsPerBlock();
    std::vector<void*> got;
    for (size_t i = 0; i < 5 * per; ++i) got.push_back(pool.Allocate());
    // Blocks 0, 2 and 4 emptied, 1 and 3 hold a slot each.
    for (size_t i = 0; i < got.size(); ++i) {
        if (i != per + 7 && i != 3 * per) pool.Free(got[i]);
    }
    EXPECT_EQ(pool.KeptBytes(), 3 * SlotPool::kBlockBytes);
    EXPECT_EQ(pool.BlockCount(), 5u);
    *static_cast<uint64_t*>(got[per + 7]) = 42;
    pool.ReleaseKept();
    EXPECT_EQ(pool.KeptBytes(), 0u);
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(*static_cast<uint64_t*>(got[per + 7]), 42u);
    pool.ReleaseKept();  // nothing kept: nothing happens
    EXPECT_EQ(pool.BlockCount(), 2u);
    // Slots come again from the blocks in use first, then from fresh ones.
    std::vector<void*> again;
    for (size_t i = 0; i < 3 * per; ++i) again.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 4u);
    EXPECT_EQ(pool.FreshBlocks(), 7u);
    for (void* p : again) pool.Free(p);
    pool.Free(got[per + 7]);
    pool.Free(got[3 * per]);
    EXPECT_EQ(pool.KeptBytes(), 4 * SlotPool::kBlockBytes);
    pool.ReleaseKept();
    EXPECT_EQ(pool.BlockCount(), 0u);
}

// A pass's arrays, as the planar passes hold theirs.
struct TestScratch {
    std::vector<uint8_t> a, b, c;
    void Recycle(v2::ScratchBudget& budget) { v2::RecycleScratchAll(budget, a, b, c); }
};

TEST(ScratchKept, ArraysKeepAtMostTheBoundAndAReleaseLetsThemGo) {
    v2::ReleaseKeptScratch();
    const size_t before = v2::KeptScratchBytes();
    constexpr size_t kBig = v2::kScratchKeepBytes * 3 / 4;
    {
        v2::ScratchLease<TestScratch> lease;
        lease->a.resize(kBig);
        lease->b.resize(kBig);
        lease->c.resize(1000);
    }
    {
        // The first array that fits is kept, the second would pass the bound and goes, the small
        // one is kept: all three empty.
        v2::ScratchLease<TestScratch> lease;
        EXPECT_GE(lease->a.capacity(), kBig);
        EXPECT_EQ(lease->b.capacity(), 0u);
        EXPECT_GE(lease->c.capacity(), 1000u);
        EXPECT_TRUE(lease->a.empty() && lease->b.empty() && lease->c.empty());
    }
    const size_t kept = v2::KeptScratchBytes() - before;
    EXPECT_GE(kept, kBig + 1000);
    EXPECT_LE(kept, v2::kScratchKeepBytes);
    {
        // A lease in use keeps its arrays through a release; the others let theirs go.
        v2::ScratchLease<TestScratch> lease;
        lease->a.resize(100);
        v2::ReleaseKeptScratch();
        EXPECT_EQ(lease->a.size(), 100u);
        EXPECT_GE(lease->a.capacity(), kBig);
    }
    v2::ReleaseKeptScratch();
    EXPECT_EQ(v2::KeptScratchBytes(), 0u);
    v2::ScratchLease<TestScratch> lease;
    EXPECT_EQ(lease->a.capacity() + lease->b.capacity() + lease->c.capacity(), 0u);
}

// Two rings of n random vertices each (many crossings), merged.
void DenseMerge(int n, uint32_t seed) {
    const auto ring = [](v2::Shape& s, int count, uint32_t x) {
        s.fillStyleCount = 1;
        std::vector<POINT> pts;
        for (int i = 0; i < count; ++i) {
            x = x * 1664525u + 1013904223u;
            const int32_t px = int32_t(x >> 8) % 1000000;
            x = x * 1664525u + 1013904223u;
            pts.push_back(POINT{px, int32_t(x >> 8) % 1000000});
        }
        auto* p = new v2::Path(0, 0);
        for (size_t i = 0; i < pts.size(); ++i)
            p->InsertEdge(new v2::Edge(pts[i], pts[(i + 1) % pts.size()], 0, 1), nullptr);
        s.InsertPath(p, nullptr);
    };
    v2::Shape a, b;
    ring(a, n, seed);
    ring(b, n, seed + 1);
    a.Merge(b);
    a.fillStyleCount = 2;
    a.RecomputeFills();
}

TEST(KeptShapeMemory, ShapeOperationsKeepABoundedAmountAndTheReleaseFreesIt) {
    // Operations of many sizes.
    for (const int n : {10, 150, 40, 250, 20}) DenseMerge(n, uint32_t(n));
    const v2::KeptShapeMemory kept = v2::KeptShapeMemoryNow();
    EXPECT_LE(kept.poolBytes, 2 * SlotPool::kDefaultKeptBytes);
    // Five kinds of pass arrays at most, each within its bound.
    EXPECT_LE(kept.scratchBytes, 5 * v2::kScratchKeepBytes);
    EXPECT_GT(kept.scratchBytes, 0u);
    v2::ReleaseKeptShapeMemory();
    const v2::KeptShapeMemory after = v2::KeptShapeMemoryNow();
    EXPECT_EQ(after.poolBytes, 0u);
    EXPECT_EQ(after.scratchBytes, 0u);
    // The same operations again give the same result from released memory.
    DenseMerge(150, 150);
}

}  // namespace
