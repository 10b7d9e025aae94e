// The export preview after a size edit: the rectangles worked out again and the design rendered
// into the preview's cached picture (CExportPreviewWnd::RenderDesign), for a design of 100 shapes,
// beside RenderExportPicture of the same frame at the preview's design size (the drawing alone).
// The counter "frame_share" gives the re-render as a share of a 60 Hz frame (16.67 ms);
// BM_RenderDesignAtPreviewSize is the drawing step alone at a fixed size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/document/exportimage.h"
#include "export/exportpreview.h"
#include "export/ui/exportpreviewwnd.h"
#include "render/device.h"
#include "tests/support/export_document.h"

namespace {

constexpr int32_t kClientW = 280;
constexpr int32_t kClientH = 240;
constexpr int32_t kStageColour = 0xFFFFFF;

// 100 rectangles of varied colours and alphas spread over the 550 × 400 stage (twips).
const kepCharacterList& Design() {
    static const auto frame = [] {
        auto list = std::make_unique<kepCharacterList>();
        for (int i = 0; i < 100; ++i) {
            const int32_t x = (i % 10) * 1000 + (i * 37) % 300, y = (i / 10) * 750 + (i * 53) % 200;
            list->push_back(std::make_unique<kepCharacter>(export_fixture::Filled(
                export_fixture::Solid(uint8_t(i * 23), uint8_t(255 - i * 2), uint8_t(i * 7), uint8_t(128 + i)), x, y,
                x + 1400 + (i % 7) * 100, y + 1100 + (i % 5) * 100)));
        }
        return list;
    }();
    return *frame;
}

// The preview's work after the width edit of the web page: sizes alternate as typing does.
void BM_PreviewRenderAfterSizeEdit(benchmark::State& state) {
    const bool transparent = state.range(0) != 0;
    int64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double width = (n++ % 2) == 0 ? 1100 : 1101;
        const ExportPreviewRects r = ComputeExportPreviewRects(kClientW, kClientH, width, width * 400 / 550, nullptr);
        const QImage design =
            CExportPreviewWnd::RenderDesign(Design(), export_fixture::kStageWidth, kStageColour, transparent,
                                            r.design.right - r.design.left, r.design.bottom - r.design.top);
        benchmark::DoNotOptimize(design.constBits());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (n > 0) state.counters["frame_share"] = seconds / double(n) / (1.0 / 60.0);
}
BENCHMARK(BM_PreviewRenderAfterSizeEdit)->ArgName("transparent")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: the engine's export drawing of the same frame at the same size.
void BM_RenderExportPictureAtPreviewSize(benchmark::State& state) {
    const ExportPreviewRects r = ComputeExportPreviewRects(kClientW, kClientH, 1100, 800, nullptr);
    for (auto _ : state) {
        CVGDevice device;
        RenderExportPicture(Design(), export_fixture::kStageWidth, kStageColour, r.design.right - r.design.left,
                            r.design.bottom - r.design.top, device);
        benchmark::DoNotOptimize(device.Bits());
    }
}
BENCHMARK(BM_RenderExportPictureAtPreviewSize)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The drawing step alone at the fixed preview size (no rectangles): tells the rectangles' share.
void BM_RenderDesignAtPreviewSize(benchmark::State& state) {
    const ExportPreviewRects r = ComputeExportPreviewRects(kClientW, kClientH, 1100, 800, nullptr);
    for (auto _ : state) {
        const QImage design = CExportPreviewWnd::RenderDesign(Design(), export_fixture::kStageWidth, kStageColour, false,
                                                              r.design.right - r.design.left,
                                                              r.design.bottom - r.design.top);
        benchmark::DoNotOptimize(design.constBits());
    }
}
BENCHMARK(BM_RenderDesignAtPreviewSize)->Unit(benchmark::kMicrosecond);
}  // namespace
