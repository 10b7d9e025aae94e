// The editor's back buffer: InvalidateView of a 1920 x 1080 canvas showing a 1600 x 900 stage with
// its grid, empty and with 200 placed shapes, beside a memset of the same frame.
// Goal: the empty stage with its grid within 10 times the memset.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_baseline.h"
#include "editor/shapeeditor.h"
#include "tests/support/canvas_document.h"

namespace {

using bench_frame::kHeight;
using bench_frame::kWidth;

// The known-shapes document with `shapes` shape-clip instances over a 1600 x 900 stage, shown by
// an editor whose view is 1920 x 1080 with the grid on.
struct Document {
    explicit Document(int shapes) : doc(shapes, 1600, 900)
    {
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetClientSize(kWidth, kHeight);
        editor->SetStageSize(1600, 900, false);
        editor->CenterStage();
        editor->ShowGrid(true);
        editor->InvalidateView();
    }

    test_canvas::KnownShapesDocument doc;
    std::unique_ptr<TShapeEditor> editor;  // destroyed before the document
};

void BM_InvalidateView(benchmark::State& state)
{
    Document doc(int(state.range(0)));
    for (auto _ : state) {
        doc.editor->InvalidateView();
        benchmark::DoNotOptimize(doc.editor->GetDevice()->Bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvalidateView)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

