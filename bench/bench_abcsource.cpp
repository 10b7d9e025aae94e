// ActionScript 3 source: writing the source of a block (parse, decompile every body, structure and
// print) beside parsing it alone, on the largest DoABC/DoABC2 blocks of the shared SWF corpus (or,
// without it, the fuzz seeds) and on a synthetic block of about 1 MB. Goal: the source within 20
// times the parse. And one body whose switch has 10,000 or 40,000 cases, each a body of its own, and
// whose lookup has as many entries again to one body: the time grows with the cases, not faster
// (goal: four times the cases within five times the time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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
// One method body: a switch of `cases` cases, each a body of its own, and a second one whose lookup
// has as many entries, all to one body.
std::vector<abcblocks::Block> LongSwitchBlocks(uint32_t cases) {
    abcsrc::Asm a;
    for (const bool shared : {false, true}) {
        const std::string id = shared ? "S" : "O";
        a.br(0x10, id + "CMP");
        const uint32_t bodies = shared ? 1 : cases + 1;
        for (uint32_t i = 0; i < bodies; ++i) {
            a.label(id + std::to_string(i)).op(0x09).op(0x26).op(0x29).br(0x10, id + "END");
        }
        a.label(id + "CMP").op(0xD1).op(0x63).u30(2).op(0x62).u30(2);
        const size_t base = a.pos();
        a.op(0x1B).rel(base, id + "0").u30(cases);
        for (uint32_t i = 0; i <= cases; ++i) a.rel(base, id + std::to_string(shared ? 0 : i));
        a.label(id + "END");
    }
    a.op(0x47);
    return {{SwfTag::DoABC, abcsrc::BlockWithCode(a.Build())}};
}

void BM_AbcSourceWriteLongSwitch(benchmark::State& state) {
    static std::map<int64_t, std::vector<abcblocks::Block>> blocks;
    auto it = blocks.find(state.range(0));
    if (it == blocks.end()) it = blocks.emplace(state.range(0), LongSwitchBlocks(static_cast<uint32_t>(state.range(0)))).first;
    WriteSource(state, it->second);
}

// Hostile code shaped as n switches over strings with their comparisons last: each store of the
// value and jump to the comparisons, then the comparisons one after another, each the target of
// its own jump and all branching back between the jumps. Each run of comparisons is read once:
// four times n, about four times the time.
std::vector<abcblocks::Block> ComparisonRunBlocks(uint32_t n) {
    abcsrc::Asm a;
    for (uint32_t i = 0; i < n; ++i) a.op(0xD1).op(0x63).u30(2).br(0x10, "C" + std::to_string(i));
    a.label("X").op(0x09).op(0x47);
    for (uint32_t i = 0; i < n; ++i) a.label("C" + std::to_string(i)).op(0x20).op(0x62).u30(2).br(0x19, "X");
    a.op(0x47);
    return {{SwfTag::DoABC, abcsrc::BlockWithCode(a.Build())}};
}

void BM_AbcSourceWriteComparisonRuns(benchmark::State& state) {
    static std::map<int64_t, std::vector<abcblocks::Block>> blocks;
    auto it = blocks.find(state.range(0));
    if (it == blocks.end()) {
        it = blocks.emplace(state.range(0), ComparisonRunBlocks(static_cast<uint32_t>(state.range(0)))).first;
    }
    WriteSource(state, it->second);
}

BENCHMARK(BM_AbcSourceParseCorpus);
BENCHMARK(BM_AbcSourceWriteCorpus);
BENCHMARK(BM_AbcSourceParseSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbcSourceWriteSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbcSourceWriteLongSwitch)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbcSourceWriteComparisonRuns)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
