// Radix sorting of 64-bit keys against the comparison sort, on the shapes of input it meets:
// short and long runs, digits shared by every key (passes skipped), duplicates, extremes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/largeblocks.h"
#include "geometry/sortkeys.h"

namespace {

TEST(SortKeys, MatchesComparisonSort) {
    struct Case {
        const char* name;
        size_t n;
        uint64_t mask;  // bits that vary
        uint64_t base;  // bits every key has
    };
    const Case cases[] = {
        {"empty", 0, ~uint64_t(0), 0},
        {"short", 100, ~uint64_t(0), 0},
        {"just below the radix size", 255, ~uint64_t(0), 0},
        {"full range", 5000, ~uint64_t(0), 0},
        {"low bytes only", 3000, 0xFFFF, 0x8000000080000000u},
        {"high and low bytes", 3000, 0xFF000000000000FFu, 0x0012340000567800u},
        {"many duplicates", 4000, 0x7, 0xFFFFFFFF00000000u},
        {"all equal", 1000, 0, 0xDEADBEEFCAFEF00Du},
    };
    std::mt19937_64 rng(77);
    for (const Case& c : cases) {
        std::vector<uint64_t> keys(c.n);
        for (uint64_t& k : keys) k = (rng() & c.mask) | c.base;
        if (c.n > 10) keys[3] = c.base | c.mask, keys[7] = c.base;  // both extremes present
        std::vector<uint64_t> want = keys;
        std::sort(want.begin(), want.end());
        v2::SortKeys(keys);
        EXPECT_EQ(keys, want) << c.name;
    }
}

// Items sorted by a short key (its width given) against the stable comparison sort: equal keys
// keep their order, at widths that take one, two, three and six passes, below and above the
// radix size, with one digit shared by every key (its pass skipped).
TEST(SortKeys, ShortKeysSortStablyAsTheComparisonSort) {
    struct Case {
        const char* name;
        size_t n;
        int bits;
        uint64_t base;  // added to every key, within the width
    };
    const Case cases[] = {
        {"short", 200, 20, 0},          {"one bit", 3000, 1, 0},        {"one pass", 3000, 11, 0},
        {"two passes", 5000, 20, 0},    {"three passes", 5000, 32, 0},  {"six passes", 4000, 64, 0},
        {"low digit shared", 3000, 22, 0}, {"top bit only varies", 3000, 31, uint64_t(1) << 30},
    };
    std::mt19937_64 rng(78);
    for (const Case& c : cases) {
        const uint64_t mask = c.bits == 64 ? ~uint64_t(0) : (uint64_t(1) << c.bits) - 1;
        std::vector<uint64_t> items(c.n);  // the key in the high part's place, the order below it
        std::vector<uint64_t> keys(c.n);
        for (size_t i = 0; i < c.n; ++i) {
            uint64_t k = (rng() & mask) | c.base;
            if (std::string(c.name) == "low digit shared") k &= ~uint64_t(0x7FF);  // the first pass's digit
            if (std::string(c.name) == "top bit only varies") k = c.base | (rng() & 1) << 29;
            keys[i] = k & mask;
            items[i] = i;
        }
        const auto key = [&](uint64_t item) { return keys[item]; };
        std::vector<uint64_t> want = items;
        std::stable_sort(want.begin(), want.end(), [&](uint64_t a, uint64_t b) { return key(a) < key(b); });
        std::vector<uint64_t> spare;
        v2::SortByShortKey(items, key, c.bits, spare);
        EXPECT_EQ(items, want) << c.name;
    }
}

TEST(SortKeys, PresortedAndReversedRuns) {
    std::vector<uint64_t> up(2000), down(2000);
    for (size_t i = 0; i < up.size(); ++i) up[i] = uint64_t(i) << 32 | (i * 7919 % 2000);
    down.assign(up.rbegin(), up.rend());
    std::vector<uint64_t> want = up;
    std::sort(want.begin(), want.end());
    v2::SortKeys(up);
    v2::SortKeys(down);
    EXPECT_EQ(up, want);
    EXPECT_EQ(down, want);
}

// Items carried with their keys keep their order among equal keys, on both paths (small inputs
// and the radix passes).
TEST(SortKeys, ItemsWithEqualKeysKeepTheirOrder) {
    for (const size_t n : {size_t(100), size_t(5000)}) {
        std::vector<std::pair<uint64_t, uint32_t>> items(n);
        for (size_t i = 0; i < n; ++i) items[i] = {(uint64_t(i * 7919 % 37) << 40) | (i % 3), uint32_t(i)};
        auto want = items;
        std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        v2::SortByKey(items, [](const std::pair<uint64_t, uint32_t>& p) { return p.first; });
        EXPECT_EQ(items, want) << n;
    }
}

// The big-block allocator on both of its paths: a few bytes, and blocks of whole huge pages
// (aligned to them), filled and read back through a vector and through the key sort.
TEST(LargeBlocks, SmallAndHugeBlocksHoldTheirData) {
    for (const size_t n : {size_t(3), size_t(1) << 20}) {
        std::vector<uint64_t, v2::LargeBlockAllocator<uint64_t>> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = (i * 2654435761u) % 1000003;
        if (n * sizeof(uint64_t) >= (size_t(4) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(keys.data()) % (size_t(2) << 20), 0u);
        }
        std::vector<uint64_t> want(keys.begin(), keys.end());
        std::sort(want.begin(), want.end());
        v2::SortKeys(keys);
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), want.begin(), want.end())) << n;
    }
}

}  // namespace
