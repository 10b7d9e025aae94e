// The slot pool behind the edges: slots handed out first-free in order (so that objects made one
// after the other lie together), freed slots taken again before fresh ones, blocks given back
// when wholly free, and no slot handed out twice, also from several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "geometry/slotpool.h"

namespace {

using v2::SlotPool;

uintptr_t Addr(void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(SlotPool, HandsOutSlotsInOrderAndTakesFreedOnesFirst) {
    SlotPool pool(72);
    const size_t n = 1000;
    std::vector<void*> got;
    for (size_t i = 0; i < n; ++i) got.push_back(pool.Allocate());
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(Addr(got[i]) % 8, 0u);
        if (i > 0) {
            EXPECT_EQ(Addr(got[i]) - Addr(got[i - 1]), 72u) << i;  // one block, back to back
        }
        std::memset(got[i], int(i & 0xFF), 72);
    }
    // Freed in scattered order, taken again lowest first, before any fresh slot.
    const size_t freed[] = {700, 3, 512, 64, 65, 999};
    for (const size_t k : freed) pool.Free(got[k]);
    std::vector<size_t> expected(std::begin(freed), std::end(freed));
    std::sort(expected.begin(), expected.end());
    for (const size_t k : expected) EXPECT_EQ(pool.Allocate(), got[k]) << k;
    EXPECT_EQ(Addr(pool.Allocate()), Addr(got[n - 1]) + 72);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(SlotPool, GrowsByBlocksAndGivesWhollyFreeOnesBack) {
    SlotPool pool(72, 2 * SlotPool::kBlockBytes);
    const size_t per = pool.SlotsPerBlock();
    ASSERT_GT(per, 20000u);
    std::vector<void*> got;
    for (size_t i = 0; i < 3 * per + 5; ++i) got.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 4u);
    std::set<uintptr_t> distinct;
    for (void* p : got) distinct.insert(Addr(p));
    EXPECT_EQ(distinct.size(), got.size());
    // Every slot of a block lies inside its aligned 2 MB.
    for (size_t b = 0; b < 4; ++b) {
        const uintptr_t base = Addr(got[b * per]) & ~(SlotPool::kBlockBytes - 1);
        const size_t last = std::min(got.size(), (b + 1) * per) - 1;
        EXPECT_EQ(Addr(got[last]) & ~(SlotPool::kBlockBytes - 1), base) << b;
    }
    // A freed slot of the first, full block is taken before the fourth block's free ones.
    pool.Free(got[17]);
    EXPECT_EQ(pool.Allocate(), got[17]);
    // Emptying the second and third blocks keeps both for reuse.
    for (size_t i = per; i < 3 * per; ++i) pool.Free(got[i]);
    EXPECT_EQ(pool.BlockCount(), 4u);
    // Everything freed: two blocks stay, the others go back.
    for (size_t i = 0; i < per; ++i) pool.Free(got[i]);
    for (size_t i = 3 * per; i < got.size(); ++i) pool.Free(got[i]);
    EXPECT_EQ(pool.BlockCount(), 2u);
    // Freeing null does nothing.
    pool.Free(nullptr);
    EXPECT_EQ(pool.BlockCount(), 2u);
    // The kept blocks serve the next allocations: no new block for two blocks' worth of slots.
    std::vector<void*> again;
    for (size_t i = 0; i < 2 * per; ++i) again.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (void* p : again) pool.Free(p);
    // Made afresh, the slots run back to back again.
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(Addr(b) - Addr(a), 72u);
}

// The flags of the mapping that holds address, from /proc/self/smaps ("" when not found).
std::string MappingFlags(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        // A mapping's first line: "start-end perms offset device inode [path]".
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            inside = from <= address && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

// A huge page is backed whole at its first touch: a pool's first block (all a small drawing
// uses) is left to ordinary pages, the later ones ask for huge pages.
TEST(SlotPool, OnlyTheBlocksPastTheFirstAskForHugePages) {
    SlotPool pool(1024);
    std::vector<void*> got;
    for (size_t i = 0; i < pool.SlotsPerBlock() + 1; ++i) got.push_back(pool.Allocate());
    const uintptr_t first = Addr(got.front()), second = Addr(got.back());
    ASSERT_NE(first & ~(SlotPool::kBlockBytes - 1), second & ~(SlotPool::kBlockBytes - 1));
    const std::string firstFlags = MappingFlags(first), secondFlags = MappingFlags(second);
    ASSERT_FALSE(firstFlags.empty());
    ASSERT_FALSE(secondFlags.empty());
    EXPECT_EQ(firstFlags.find(" hg"), std::string::npos) << firstFlags;
    EXPECT_NE(secondFlags.find(" hg"), std::string::npos) << secondFlags;
    for (void* p : got) pool.Free(p);
}

TEST(SlotPool, SeveralThreadsNeverShareASlot) {
    SlotPool pool(40);
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &bad, t] {
            std::mt19937 rng(uint32_t(t + 1));
            std::vector<uint64_t*> held;
            for (int r = 0; r < kRounds; ++r) {
                if (held.empty() || rng() % 3 != 0) {
                    auto* p = static_cast<uint64_t*>(pool.Allocate());
                    for (int k = 0; k < 5; ++k) p[k] = uint64_t(t) << 32 | uint64_t(r);
                    held.push_back(p);
                } else {
                    const size_t i = rng() % held.size();
                    uint64_t* p = held[i];
                    for (int k = 0; k < 5; ++k) bad[size_t(t)] += p[k] >> 32 != uint64_t(t);
                    held[i] = held.back();
                    held.pop_back();
                    pool.Free(p);
                }
            }
            for (uint64_t* p : held) {
                bad[size_t(t)] += p[0] >> 32 != uint64_t(t);
                pool.Free(p);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[size_t(t)], 0) << t;
    EXPECT_EQ(pool.BlockCount(), 1u);
}

}  // namespace
