// One hover preview step of an effect pop-up, offscreen: the pending filter snapshot is made, a
// glow preset is written into the hovered object, the canvas is redrawn at 1920 x 1080 over 50
// shapes that all carry a drop shadow, and the snapshot is done and undone (the object put back).
// Beside it the memset of one frame; the note gives the ratio and the share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

#include "bench/frame_baseline.h"
#include "bench/qt_bench_support.h"
#include "canvas/tool.h"
#include "canvas/ui/designwnd.h"
#include "editor/filtercmds.h"
#include "editor/shapeeditor.h"
#include "panels/effectpresets.h"
#include "startup/registerengine.h"
#include "tests/support/canvas_document.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"

namespace {

using bench_frame::kHeight;
using bench_frame::kWidth;

struct FilteredCanvas {
    explicit FilteredCanvas(int32_t shapes) : doc(shapes, 1600, 900)
    {
        kepFrameClip* clip = doc.scene->layers[0]->clips[0].get();
        for (const auto& key : clip->keys) {
            auto e = std::make_unique<kepFilterEntry>();
            e->type = 0;
            e->filter = std::make_unique<CSWFFilterShadow>();
            key->filterEntries.push_back(std::move(e));
        }
        target = clip->keys.empty() ? nullptr : clip->keys.front().get();
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetStageSize(1600, 900, false);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(kWidth + wnd->verticalScrollBar()->sizeHint().width(),
                    kHeight + wnd->horizontalScrollBar()->sizeHint().height());
        wnd->SetEditor(editor.get());
        bench_qt::ShowWithViewport(*wnd, kWidth, kHeight);
    }
    test_canvas::KnownShapesDocument doc;
    kepCharacterKey* target = nullptr;
    std::unique_ptr<TShapeEditor> editor;
    std::unique_ptr<CDesignWnd> wnd;
};

void BM_EffectHoverPreviewStep(benchmark::State& state)
{
    FilteredCanvas c(int32_t(state.range(0)));
    if (c.wnd->viewport()->size() != QSize(kWidth, kHeight) || c.target == nullptr)
        state.SkipWithError("viewport size or no shape");
    const EffectValues preset = GlowPresets()[1].values;
    const uint32_t colour[] = {0xFF40C8FFu};
    for (auto _ : state) {
        CCmdChangeFilterProperty pending(c.target, -1);
        WriteEffectFilter(c.target, 2, preset, colour);
        c.editor->InvalidateView();
        c.wnd->viewport()->repaint();
        pending.Execute();
        pending.Unexecute();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EffectHoverPreviewStep)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RegisterEngine();
    return bench_qt::RunOffscreenBenchmarks(argc, argv);
}
