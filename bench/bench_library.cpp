// Writing and reading a library of 10,000 mixed objects, in MB/s of document bytes, beside a plain
// memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/binstream.h"
#include "model/library.h"
#include "tests/model/test_objects.h"

namespace {

constexpr int kObjects = 10000;

std::unique_ptr<kepLibrary> BuildLibrary() {
    modeltest::RegisterTestObjectTypes();
    auto lib = std::make_unique<kepLibrary>();
    for (int i = 0; i < kObjects; ++i) {
        std::unique_ptr<kepObj> o;
        switch (i % 3) {
            case 0:
                o = modeltest::MakePlain();
                o->SetData(std::vector<uint8_t>(64, uint8_t(i)));
                break;
            case 1:
                o = modeltest::MakeComponent();
                o->SetData(std::vector<uint8_t>(256, uint8_t(i)));
                break;
            default: {
                auto h = std::make_unique<modeltest::RefHolder>();
                const auto& objs = lib->GetObjects();
                for (size_t k = 1; k <= 3 && k <= objs.size(); ++k) h->refs.push_back(objs[objs.size() - k]);
                o = std::move(h);
            }
        }
        o->name = "Symbol " + std::to_string(i);
        o->linkageIdentifier = i % 10 == 0 ? "export" + std::to_string(i) : "";
        o->bounds = RECT{0, 0, i, i};
        lib->Add(o.release());
    }
    return lib;
}

std::vector<uint8_t> Serialize(kepLibrary& lib) {
    oBinStream out;
    lib.Write(out);
    return out.ToVector();
}

void BM_WriteLibrary(benchmark::State& state) {
    auto lib = BuildLibrary();
    const size_t size = Serialize(*lib).size();
    std::vector<uint8_t> dest(size);
    for (auto _ : state) {
        oBinStream out;
        lib->Write(out);
        benchmark::DoNotOptimize(out.CopyTo(dest.data()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond);

void BM_ReadLibrary(benchmark::State& state) {
    auto lib = BuildLibrary();
    const std::vector<uint8_t> bytes = Serialize(*lib);
    for (auto _ : state) {
        auto back = std::make_unique<kepLibrary>();
        iBinStream in(back.get(), 0);
        in.SetBuffer(uint32_t(bytes.size()), bytes.data());
        if (!ReadLibrarySection(*back, in) || back->GetCount() != size_t(kObjects)) {
            state.SkipWithError("read failed");
            break;
        }
        state.PauseTiming();
        back.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    auto lib = BuildLibrary();
    const std::vector<uint8_t> bytes = Serialize(*lib);
    std::vector<uint8_t> dest(bytes.size());
    for (auto _ : state) {
        std::memcpy(dest.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
