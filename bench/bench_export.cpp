// Exporting a 2048 x 2048 picture of the export fixture frame: the whole export to PNG beside
// the parts it is made of (the rasteriser drawing the frame, then EncodePngRgba on its pixels),
// so the export's own work (un-blending, the temporary file and the rename) shows as the
// difference; goal at most 1.1 times the parts. TIFF and BMP exports are timed beside them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/document/exportimage.h"
#include "codec/png_glue.h"
#include "render/device.h"
#include "tests/support/export_document.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int32_t kWhite = 0xFFFFFF;

export_fixture::Document& Fixture() {
    static const auto doc = export_fixture::Make();
    return *doc;
}

std::string OutputPath(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/plindoria-bench-" + std::to_string(getpid()) + name;
}

// Parts: the drawing and the PNG encoding of its pixels, nothing written.
void BM_DrawAndEncodePng(benchmark::State& state) {
    for (auto _ : state) {
        const auto device = export_fixture::Draw(Fixture(), kWhite, kSide, kSide);
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t p = device->PixelAt(x, y);
                uint8_t* q = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
                q[0] = uint8_t(p >> 16);
                q[1] = uint8_t(p >> 8);
                q[2] = uint8_t(p);
                q[3] = 255;
            }
        std::vector<uint8_t> png;
        benchmark::DoNotOptimize(EncodePngRgba(rgba.data(), kSide, kSide, png));
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_DrawAndEncodePng)->Unit(benchmark::kMillisecond);

// The export as the document runs it: draw, convert, encode and write through a temporary file.
void BM_Export(benchmark::State& state) {
    const int32_t format = int32_t(state.range(0));
    const bool transparent = state.range(1) != 0;
    const std::string path = OutputPath(format == kExportPng ? ".png" : format == kExportBmp ? ".bmp" : ".tif");
    for (auto _ : state) {
        CVGDevice device;
        RenderExportPicture(Fixture().frame, export_fixture::kStageWidth, kWhite, kSide, kSide, device);
        if (!WriteExportPicture(path, format, device, kWhite, transparent, 80, kCanvasDpi))
            state.SkipWithError("write failed");
    }
    unlink(path.c_str());
}
BENCHMARK(BM_Export)
    ->ArgNames({"format", "transparent"})
    ->Args({kExportPng, 0})
    ->Args({kExportPng, 1})
    ->Args({kExportTiff, 0})
    ->Args({kExportBmp, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
