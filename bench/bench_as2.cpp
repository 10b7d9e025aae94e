// The ActionScript 1/2 walk beside the action listing on the same blocks: every action block of the
// shared SWF corpus (or, without it, the fuzz seeds), and a synthetic block at two sizes. Goals: the
// walk within 5 times the listing on the corpus, and the block 10 times larger within 12 times the
// time of the smaller one.
#include "decompiler/actiondecompiler.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/as2_builder.h"
#include "tests/decompiler/swf_action_blocks.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using as2test::As2;
using as2test::PushValues;

const std::vector<swfblocks::ActionBlock>& Blocks() {
    static const std::vector<swfblocks::ActionBlock> blocks = [] {
        std::vector<swfblocks::ActionBlock> out;
        const std::filesystem::path root = std::filesystem::path(PLINDORIA_SOURCE_DIR);
        for (const auto& path : swfblocks::CorpusFiles(root.parent_path() / "shared" / "corpus" / "swf")) {
            for (auto& b : swfblocks::FromFile(path)) out.push_back(std::move(b));
        }
        if (out.empty()) {
            for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz" / "corpus" / "as2")) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (file.size() > 1) out.push_back({"seed", file[0], std::vector<uint8_t>(file.begin() + 1, file.end())});
            }
        }
        return out;
    }();
    return blocks;
}

size_t TotalBytes() {
    size_t n = 0;
    for (const auto& b : Blocks()) n += b.bytes.size();
    return n;
}

void BM_CorpusListing(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            CSWFActionDecompiler d(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), b.version);
            d.ListActions(false);
            benchmark::DoNotOptimize(d.ListingLines().size());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_CorpusListing)->Unit(benchmark::kMillisecond);

void BM_CorpusWalk(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            CSWFActionDecompiler d(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), b.version);
            d.Decompile(true);
            benchmark::DoNotOptimize(d.Statements().size());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_CorpusWalk)->Unit(benchmark::kMillisecond);

// The walk and the structuring passes (goal: within twice the walk alone).
void BM_CorpusDecompile(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& b : Blocks()) {
            CSWFActionDecompiler d(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), b.version);
            d.SetOffsetAnnotation(false);
            d.Decompile();
            benchmark::DoNotOptimize(d.Statements().size());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_CorpusDecompile)->Unit(benchmark::kMillisecond);

// n if/else statements one after another.
std::vector<uint8_t> IfElseChain(int n) {
    As2 a;
    for (int i = 0; i < n; ++i) a.Var("a").If(6).Op(0x07).Jump(1).Op(0x06);
    return a.bytes();
}

// n while loops nested in each other.
std::vector<uint8_t> NestedLoops(int n) {
    std::vector<int> size(static_cast<size_t>(n) + 1, 0);
    for (int k = n - 1; k >= 0; --k) size[static_cast<size_t>(k)] = 12 + 1 + size[static_cast<size_t>(k) + 1] + 5;
    As2 a;
    for (int k = 0; k < n; ++k) a.Var("a").If(static_cast<int16_t>(1 + size[static_cast<size_t>(k) + 1] + 5)).Op(0x07);
    for (int k = n - 1; k >= 0; --k) a.Jump(static_cast<int16_t>(-size[static_cast<size_t>(k)]));
    return a.bytes();
}

void RunStructured(benchmark::State& state, const std::vector<uint8_t>& block) {
    for (auto _ : state) {
        CSWFActionDecompiler d(block.data(), static_cast<uint32_t>(block.size()), 8);
        d.SetOffsetAnnotation(false);
        d.Decompile();
        benchmark::DoNotOptimize(d.Statements().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

// Ten times the size should take at most fifteen times the time.
void BM_IfElseChain(benchmark::State& state) { RunStructured(state, IfElseChain(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_IfElseChain)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
void BM_NestedLoops(benchmark::State& state) { RunStructured(state, NestedLoops(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_NestedLoops)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
void BM_NestedLoopsWalk(benchmark::State& state) {
    const std::vector<uint8_t> block = NestedLoops(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CSWFActionDecompiler d(block.data(), static_cast<uint32_t>(block.size()), 8);
        d.Decompile(true);
        benchmark::DoNotOptimize(d.Statements().size());
    }
}
BENCHMARK(BM_NestedLoopsWalk)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// n ifs nested in each other, each body a call and then the next if, all ending together: the
// chains of tests with a statement between them that condition merging looks at.
std::vector<uint8_t> NestedIfsWithCalls(int n) {
    const size_t unit = As2().Var("a").Op(0x12).If(0).Op(0x07).bytes().size();
    As2 a;
    for (int k = 0; k < n; ++k) {
        a.Var("a").Op(0x12).If(static_cast<int16_t>(1 + (static_cast<size_t>(n - k - 1) * unit))).Op(0x07);
    }
    a.Op(0x06);
    return a.bytes();
}
// Four times the depth: the ratio of the two times stays near four.
void BM_NestedIfsWithCalls(benchmark::State& state) {
    RunStructured(state, NestedIfsWithCalls(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_NestedIfsWithCalls)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same nesting written out as source (walk, structuring and printing): four times the depth
// stays near four times the time, as the walk beside it, because lines past the deepest indented
// level indent no further.
void BM_NestedIfsPrinted(benchmark::State& state) {
    const std::vector<uint8_t> block = NestedIfsWithCalls(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        CSWFActionSegment s(block.data(), static_cast<uint32_t>(block.size()), 8, CSWFActionSegment::kFrameAction, 0,
                            nullptr, 0, 0);
        bytes = s.Decompile(1, 0, 4).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NestedIfsPrinted)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Hostile blocks whose jumps nest a thousand levels deep (fuzz findings, when the shared folder
// is there): the walk with its structuring beside the whole source, so the printing's share shows.
std::vector<uint8_t> FindingBlock(const char* name, uint8_t& version) {
    const std::filesystem::path path = std::filesystem::path(PLINDORIA_CORPUS_DIR).parent_path() / "fuzz-findings" / name;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 2) return {};
    version = file[0];
    return std::vector<uint8_t>(file.begin() + 1, file.end());
}
void RunFinding(benchmark::State& state, const char* name, bool print) {
    uint8_t version = 0;
    const std::vector<uint8_t> block = FindingBlock(name, version);
    if (block.empty()) {
        state.SkipWithError("fuzz finding not found");
        return;
    }
    for (auto _ : state) {
        if (print) {
            CSWFActionSegment s(block.data(), static_cast<uint32_t>(block.size()), version,
                                CSWFActionSegment::kFrameAction, 0, nullptr, 0, 0);
            benchmark::DoNotOptimize(s.Decompile(1, 0, 4).size());
        } else {
            CSWFActionDecompiler d(block.data(), static_cast<uint32_t>(block.size()), version);
            d.SetOffsetAnnotation(false);
            d.Decompile();
            benchmark::DoNotOptimize(d.Statements().size());
        }
    }
}
void BM_DeepFindingDecompile(benchmark::State& state) { RunFinding(state, "7/as2-slow-1", false); }
BENCHMARK(BM_DeepFindingDecompile)->Unit(benchmark::kMillisecond);
void BM_DeepFindingSource(benchmark::State& state) { RunFinding(state, "7/as2-slow-1", true); }
BENCHMARK(BM_DeepFindingSource)->Unit(benchmark::kMillisecond);
void BM_DeepFinding2Decompile(benchmark::State& state) { RunFinding(state, "2/as2-1", false); }
BENCHMARK(BM_DeepFinding2Decompile)->Unit(benchmark::kMillisecond);
void BM_DeepFinding2Source(benchmark::State& state) { RunFinding(state, "2/as2-1", true); }
BENCHMARK(BM_DeepFinding2Source)->Unit(benchmark::kMillisecond);

// Typical frame code: a constant pool, assignments, member calls, branches and small functions.
std::vector<uint8_t> SyntheticBlock(int units) {
    As2 a;
    a.ConstantPool({"score", "player", "x", "speed", "update", "trace", "hit"});
    for (int i = 0; i < units; ++i) {
        a.Push(PushValues().Const8(0)).Push(PushValues().Const8(0)).Op(0x1C).PushInt(i).Op(0x47).Op(0x1D);
        a.Push(PushValues().Const8(1)).Op(0x1C).Push(PushValues().Const8(2)).Push(PushValues().Const8(1)).Op(0x1C)
            .Push(PushValues().Const8(2)).Op(0x4E).Push(PushValues().Const8(3)).Op(0x1C).Op(0x47).Op(0x4F);
        a.Push(PushValues().Const8(6)).Op(0x1C).Op(0x12).If(7).Push(PushValues().Int(0).Const8(1)).Op(0x1C)
            .Push(PushValues().Const8(4)).Op(0x52).Op(0x17);
        const std::vector<uint8_t> body = As2().Var("a").Var("b").Op(0x0C).Op(0x3E).bytes();
        a.DefineFunction(std::string("f").append(std::to_string(i)), {"a", "b"}, static_cast<uint16_t>(body.size())).Raw(body);
        a.Var("v").StoreRegister(static_cast<uint8_t>(1 + i % 8)).Op(0x17).Push(PushValues().Str("done")).Op(0x26);
    }
    a.Op(0x00);
    return a.bytes();
}

void BM_SyntheticWalk(benchmark::State& state) {
    const std::vector<uint8_t> block = SyntheticBlock(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CSWFActionDecompiler d(block.data(), static_cast<uint32_t>(block.size()), 8);
        d.Decompile(true);
        benchmark::DoNotOptimize(d.Statements().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_SyntheticWalk)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
