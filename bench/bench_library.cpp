// Writing and reading a library of 10,000 mixed objects, in MB/s of document bytes, beside a plain
// memcpy of the same number of bytes; and the body of a 2.60 document (legacy library section,
// references as bare object ids) of 1,000 and of 10,000 objects, read and written again, to show
// that both grow linearly with the number of objects; and pasting 1,000 and 10,000 copied objects
// back into the document they came from, where each is looked up by its unique id.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/binstream.h"
#include "model/document.h"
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
                for (size_t k = 1; k <= 3 && k <= objs.size(); ++k) h->refs.push_back(objs[objs.size() - k].get());
                o = std::move(h);
            }
        }
        o->name = "Symbol " + std::to_string(i);
        o->linkageIdentifier = i % 10 == 0 ? "export" + std::to_string(i) : "";
        o->bounds = RECT{0, 0, i, i};
        lib->Add(std::move(o));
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

// ---- a 2.60 document: legacy library section, bare-id references ----

// The body of a 2.60 document with n objects: shape clips with a 64-byte blob, and buttons (a
// reference holder stands in) that refer by bare id to the object just before them, the one before
// that, and one half-way back. Object i has the legacy id i + 1.
std::vector<uint8_t> BuildLegacy260Body(int n) {
    modeltest::Bytes b;
    b.u32(0).u32(0).u32(0).u32(uint32_t(n));
    const std::vector<uint8_t> blob(64, 0x5A);
    for (int i = 0; i < n; ++i) {
        const bool button = i % 2 == 1;
        b.u16(button ? kepObjButton : kepObjShapeClip);
        b.u16(uint16_t(i + 1)).block(button ? std::vector<uint8_t>{} : blob).str("Symbol " + std::to_string(i));
        b.identityMatrix().identityCxform().rect(0, 0, i, i).u8(0);
        b.u16(0).u8(1).str(i % 10 == 0 ? "export" + std::to_string(i) : "").str("").str("");
        if (button) {
            b.u32(uint32_t(i)).u32(3);
            b.u16(uint16_t(i)).u16(uint16_t(i - 1 > 0 ? i - 1 : i)).u16(uint16_t(i / 2 + 1));
        }
    }
    return b.b;
}

void RegisterLegacyTypes() {
    modeltest::RegisterTestObjectTypes();
    modeltest::RegisterLegacyStandIns();
}

void BM_ReadLegacy260Body(benchmark::State& state) {
    RegisterLegacyTypes();
    const int n = int(state.range(0));
    const std::vector<uint8_t> bytes = BuildLegacy260Body(n);
    for (auto _ : state) {
        auto lib = std::make_unique<kepLibrary>();
        iBinStream in;
        in.SetBuffer(uint32_t(bytes.size()), bytes.data());
        if (!ReadDocumentBody(in, 2, 60, *lib) || lib->GetCount() != size_t(n)) {
            state.SkipWithError("read failed");
            break;
        }
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadLegacy260Body)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_WriteLegacy260Body(benchmark::State& state) {
    RegisterLegacyTypes();
    const int n = int(state.range(0));
    const std::vector<uint8_t> bytes = BuildLegacy260Body(n);
    kepLibrary lib;
    iBinStream in;
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    if (!ReadDocumentBody(in, 2, 60, lib)) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        oBinStream out;
        WriteDocumentBody(out, lib);
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_WriteLegacy260Body)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// ---- paste: a mode-1 copy read back against the document it came from ----

void BM_PasteIntoDocument(benchmark::State& state) {
    modeltest::RegisterTestObjectTypes();
    const int n = int(state.range(0));
    kepLibrary doc;
    std::vector<kepObj*> objects;
    for (int i = 0; i < n; ++i) {
        auto o = modeltest::MakePlain();
        o->name = "Symbol " + std::to_string(i);
        objects.push_back(o.get());
        doc.Add(std::move(o));
    }
    oBinStream copy(1);
    for (kepObj* o : objects) copy.WriteObjectRef(o);
    const std::vector<uint8_t> bytes = copy.ToVector();
    for (auto _ : state) {
        kepLibrary temp;
        iBinStream in(&temp, 1);
        in.SetCheckLibrary(&doc);
        in.SetBuffer(uint32_t(bytes.size()), bytes.data());
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(in.ReadObjectRef());
        if (temp.GetCount() != 0) {  // every object is still in the document: all reused
            state.SkipWithError("paste made new objects");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_PasteIntoDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
