// ActionScript 3 source: writing the source of a block (parse, decompile every body, structure and
// print) beside parsing it alone, on the largest DoABC/DoABC2 blocks of the shared SWF corpus (or,
// without it, the fuzz seeds) and on a synthetic block of about 1 MB. Goal: the source within 20
// times the parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decompiler/abcfile.h"
#include "decompiler/abcsource.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/abc_blocks.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

const std::vector<abcblocks::Block>& CorpusBlocks() {
    static const std::vector<abcblocks::Block> blocks =
        abcblocks::LargestBlocks(std::filesystem::path(PLINDORIA_SOURCE_DIR), 8);
    return blocks;
}

const std::vector<abcblocks::Block>& SyntheticBlocks() {
    static const std::vector<abcblocks::Block> blocks = {{SwfTag::DoABC, abcsrc::SyntheticBlock(1 << 20)}};
    return blocks;
}

int64_t TotalBytes(const std::vector<abcblocks::Block>& blocks) {
    int64_t n = 0;
    for (const auto& b : blocks) n += static_cast<int64_t>(b.bytes.size());
    return n;
}

void Parse(benchmark::State& state, const std::vector<abcblocks::Block>& blocks) {
    for (auto _ : state) {
        for (const auto& b : blocks) {
            AS3AbcTables t;
            t.Parse(b.bytes.data(), b.bytes.size(), b.tagCode);
            benchmark::DoNotOptimize(t.bodies.size());
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(blocks));
}

void WriteSource(benchmark::State& state, const std::vector<abcblocks::Block>& blocks) {
    size_t text = 0;
    for (auto _ : state) {
        for (const auto& b : blocks) {
            AS3AbcFile file(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), b.tagCode);
            const std::vector<std::string> out = WriteAbcSource(file);
            text = out[0].size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(blocks));
    state.counters["text_bytes"] = static_cast<double>(text);
}

// Says which blocks were measured: the shared corpus, or the fuzz seeds in its absence.
const char* CorpusLabel() {
    return std::filesystem::is_directory(std::filesystem::path(PLINDORIA_SOURCE_DIR).parent_path() / "shared" / "corpus" / "swf")
               ? "corpus"
               : "fuzz seeds";
}

void BM_AbcSourceParseCorpus(benchmark::State& state) {
    Parse(state, CorpusBlocks());
    state.SetLabel(CorpusLabel());
}
void BM_AbcSourceWriteCorpus(benchmark::State& state) {
    WriteSource(state, CorpusBlocks());
    state.SetLabel(CorpusLabel());
}
void BM_AbcSourceParseSynthetic(benchmark::State& state) { Parse(state, SyntheticBlocks()); }
void BM_AbcSourceWriteSynthetic(benchmark::State& state) { WriteSource(state, SyntheticBlocks()); }
BENCHMARK(BM_AbcSourceParseCorpus);
BENCHMARK(BM_AbcSourceWriteCorpus);
BENCHMARK(BM_AbcSourceParseSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbcSourceWriteSynthetic)->Unit(benchmark::kMillisecond);

}  // namespace

