// The zlib glue: what CompressZlib makes inflates back to the input, also when the input does not
// shrink, and an empty input is one valid stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/zinflate.h"

TEST(ZlibGlue, CompressRoundTrips) {
    std::vector<uint8_t> noise(70000);
    uint32_t x = 7;
    for (uint8_t& b : noise) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    const std::vector<std::vector<uint8_t>> inputs = {{}, {1, 2, 3}, std::vector<uint8_t>(100000, 0x5A), noise};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        std::vector<uint8_t> packed = {9, 9};
        ASSERT_TRUE(CompressZlib(input.data(), input.size(), packed));
        ASSERT_FALSE(packed.empty());
        std::vector<uint8_t> back(input.size() + 1);
        size_t produced = 0;
        ASSERT_TRUE(InflateZlib(packed.data(), packed.size(), back.data(), back.size(), produced));
        back.resize(produced);
        EXPECT_EQ(back, input);
    }
    EXPECT_GT([&] { std::vector<uint8_t> p; CompressZlib(noise.data(), noise.size(), p); return p.size(); }(), noise.size());
}

// The level is zlib's: 0 stores, 9 packs hardest; each stream inflates back, and a level zlib does
// not know fails with nothing made.
TEST(ZlibGlue, CompressLevels) {
    const std::vector<uint8_t> input(50000, 0x33);
    std::vector<size_t> sizes;
    for (int level : {0, 1, 9, -1}) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> packed;
        ASSERT_TRUE(CompressZlib(input.data(), input.size(), packed, level));
        std::vector<uint8_t> back(input.size());
        size_t produced = 0;
        ASSERT_TRUE(InflateZlib(packed.data(), packed.size(), back.data(), back.size(), produced));
        EXPECT_EQ(back, input);
        sizes.push_back(packed.size());
    }
    EXPECT_GT(sizes[0], input.size());  // stored
    EXPECT_LT(sizes[2], sizes[0] / 100);
    std::vector<uint8_t> packed = {1};
    EXPECT_FALSE(CompressZlib(input.data(), input.size(), packed, 12));
    EXPECT_TRUE(packed.empty());
}
