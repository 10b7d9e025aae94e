// Loading a resource package of 500 elements and reading every element, beside the straight way of
// doing the same work: the file read, zlib's uncompress of its payload, and kepMCObj::Read of the
// records one after another from memory. Goal: at most 1.2 x the straight way.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/respackage.h"
#include "model/binstream.h"
#include "platform/files.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace {

constexpr uint32_t kItems = 500;

// Writes one package file to the temp directory for both benchmarks to read, and removes it when
// destroyed. The constructor aborts if packing or writing fails, so no benchmark runs on a partial
// file.
struct Fixture {
    std::string path;
    uint32_t recordStart = 0;
    Fixture() {
        std::vector<std::unique_ptr<kepMCObj>> owned;
        // Plain pointers for BuildResourcePayload; owned keeps the objects alive until the payload
        // is built. Each pointer is taken before the move empties clip.
        std::vector<kepMCObj*> items;
        for (uint32_t i = 0; i < kItems; ++i) {
            std::vector<std::unique_ptr<kepShape>> shapes;
            for (int32_t k = 0; k < 4; ++k) {
                auto s = std::make_unique<kepShape>();
                auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
                fill->color = kepColor(uint8_t(i), uint8_t(k * 60), 200, 255);
                // Position and width vary with the item. For i = 40 and k = 1, d is 3 * 10 + 150 =
                // 180 and the width 400 + 7 * 20 = 540, so the rectangle spans 180 to 720.
                const int32_t d = int32_t(i % 37) * 10 + k * 150;
                s->MakeRect(RECT{d, k * 100, d + 400 + int32_t(i % 11) * 20, k * 100 + 300}, std::move(fill), nullptr);
                shapes.push_back(std::move(s));
            }
            auto clip = std::make_unique<kepMCObj>(kepObjShapeClip);
            clip->SetShapes(std::move(shapes));
            items.push_back(clip.get());
            owned.push_back(std::move(clip));
        }
        const std::vector<uint8_t> payload = BuildResourcePayload(items);
        // Where the first record begins in the unpacked payload: 12 + 500 * 6,404 = 3,202,012
        // bytes. It must follow the layout BuildResourcePayload writes, since the straight way
        // starts reading there.
        recordStart = 12 + kItems * (40 * 40 * 4 + 4);
        std::vector<uint8_t> file;
        if (!PackResourcePayload(payload, file)) std::abort();
        path = (std::filesystem::temp_directory_path() / "pl-bench-respackage.pdv").string();
        if (!WriteBufferToFile(path, file.data(), file.size(), false)) std::abort();
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& Shared() {
    // Built on the first call, before either timed loop starts, and kept until the program exits.
    static Fixture fixture;
    return fixture;
}

void BM_LoadPackageAndReadEveryElement(benchmark::State& state) {
    Fixture& fx = Shared();
    for (auto _ : state) {
        // A new list for each pass, so loading and destruction both count.
        ResItemList list;
        if (list.LoadPackage(fx.path) != kItems) std::abort();
        for (const auto& item : list.items)
            if (item->GetObject() == nullptr) std::abort();
        benchmark::DoNotOptimize(list.items.back().get());
    }
}
BENCHMARK(BM_LoadPackageAndReadEveryElement)->Unit(benchmark::kMillisecond);

void BM_UncompressAndReadRecords(benchmark::State& state) {
    Fixture& fx = Shared();
    for (auto _ : state) {
        FILE* f = std::fopen(fx.path.c_str(), "rb");
        std::vector<uint8_t> file;
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
        std::fclose(f);
        uint32_t raw = 0, packed = 0;
        // The two sizes sit at odd offsets, hence memcpy; the zlib stream follows them at byte 15.
        std::memcpy(&raw, file.data() + 7, 4);
        std::memcpy(&packed, file.data() + 11, 4);
        std::vector<uint8_t> payload(raw);
        uLongf out = raw;
        if (uncompress(payload.data(), &out, file.data() + 15, packed) != Z_OK) std::abort();
        iBinStream in(nullptr, 0);
        // Skips everything before the records; the length shrinks by the same amount, so the
        // stream ends with the payload.
        in.SetBuffer(raw - fx.recordStart, payload.data() + fx.recordStart);
        std::vector<std::unique_ptr<kepMCObj>> objects;
        for (uint32_t i = 0; i < kItems; ++i) {
            auto obj = std::make_unique<kepMCObj>(kepObjShapeClip);
            obj->Read(in);
            objects.push_back(std::move(obj));
        }
        benchmark::DoNotOptimize(objects.back().get());
    }
}
BENCHMARK(BM_UncompressAndReadRecords)->Unit(benchmark::kMillisecond);

}  // namespace
