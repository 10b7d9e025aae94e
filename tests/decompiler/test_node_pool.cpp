// The decompilers' node pool under LeakSanitizer: the freed nodes it keeps for reuse stay
// reachable, so a leak check in the running process (as a fuzzer makes between inputs) finds
// nothing after a decompiling run. Runs only in the AddressSanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "decompiler/actiondecompiler.h"

#if defined(__SANITIZE_ADDRESS__)
#define PL_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_TEST_LSAN 1
#endif
#endif
#ifdef PL_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(NodePool, KeptNodesAreNoLeaksToALeakCheckInTheProcess) {
#ifndef PL_TEST_LSAN
    GTEST_SKIP() << "needs the AddressSanitizer build";
#else
    const std::filesystem::path seed = std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz/corpus/as2/corpus_Button_1";
    std::ifstream in(seed, std::ios::binary);
    ASSERT_TRUE(in) << seed;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 1u);
    {
        // The first byte is the SWF version, the rest one action block (the fuzz target's input).
        CSWFActionDecompiler d(file.data() + 1, static_cast<uint32_t>(file.size() - 1), file[0]);
        d.Decompile();
        ASSERT_FALSE(d.Statements().empty());
    }
    // The run's nodes went back to the pool: many are kept, none may read as leaked.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
