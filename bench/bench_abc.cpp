// ABC blocks: parsing beside the structural dump with the listing of every body, on the largest
// DoABC/DoABC2 blocks of the shared SWF corpus (or, without it, the fuzz seeds). Goal: dump and
// listings within 10 times the parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decompiler/abcdump.h"
#include "decompiler/abcfile.h"
#include "tests/decompiler/abc_blocks.h"

namespace {

const std::vector<abcblocks::Block>& Blocks() {
    // Loaded on the first call and kept for the process, so all the benchmarks measure the same
    // blocks.
    static const std::vector<abcblocks::Block> blocks =
        abcblocks::LargestBlocks(std::filesystem::path(PLINDORIA_SOURCE_DIR), 8);
    return blocks;
}

int64_t TotalBytes() {
    int64_t n = 0;
    for (const auto& b : Blocks()) n += static_cast<int64_t>(b.bytes.size());
    return n;
}

void BM_AbcParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            // New tables for each block, so no pass profits from what an earlier one parsed.
            AS3AbcTables t;
            t.Parse(b.bytes.data(), b.bytes.size(), b.tagCode);
            benchmark::DoNotOptimize(t.bodies.size());
        }
    }
    // Counts input bytes, not text produced, so the rates of all the benchmarks here compare
    // directly.
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_AbcParse);

void BM_AbcDumpAndListings(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            AS3AbcTables t;
            t.Parse(b.bytes.data(), b.bytes.size(), b.tagCode);
            AS3AbcWriter w(t, 2, {});
            size_t n = 0;
            // Adding up the lengths gives one number that depends on the whole output, which keeps
            // the work from being optimised away.
            for (const auto& s : w.Dump()) n += s.size();
            n += w.ListBodies().size();
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_AbcDumpAndListings);

// The two halves of the above, each with its parse.
void BM_AbcDumpOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            // The parse is inside the timed loop; subtract BM_AbcParse to get the dump's own
            // share.
            AS3AbcTables t;
            t.Parse(b.bytes.data(), b.bytes.size(), b.tagCode);
            AS3AbcWriter w(t, 2, {});
            benchmark::DoNotOptimize(w.Dump().size());
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_AbcDumpOnly);

void BM_AbcListingsOnly(benchmark::State& state) {
    size_t out = 0;
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            AS3AbcTables t;
            t.Parse(b.bytes.data(), b.bytes.size(), b.tagCode);
            AS3AbcWriter w(t, 2, {});
            // Runs on over all iterations and is used in the counter below, so it needs no
            // DoNotOptimize.
            out += w.ListBodies().size();
        }
    }
    // Listing size per input byte, averaged over the iterations: 6,000 in 3 iterations over 1,000
    // bytes of blocks gives 2.
    state.counters["text_per_block_byte"] = static_cast<double>(out) / static_cast<double>(state.iterations()) /
                                            static_cast<double>(TotalBytes());
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_AbcListingsOnly);

}  // namespace

