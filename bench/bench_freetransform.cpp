// Free Transform's preview while a selection is dragged: one drag move of 200 selected shapes on a
// 1920 x 1080 canvas (the back buffer's copy put back, the 200 clones drawn moved over it), beside
// a memset of that frame.
// Goal: one move within 33 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_baseline.h"
#include "canvas/fakecanvas.h"
#include "canvas/freetransform.h"
#include "canvas/tool.h"
#include "canvas/transformhandles.h"
#include "editor/shapeeditor.h"
#include "tests/support/canvas_document.h"

namespace {

using bench_frame::kHeight;
using bench_frame::kWidth;

// The tool with its drag started directly, without the modal drag loop.
class CBenchFreeTransform final : public CToolFreeTransform {
public:
    bool BeginMove(const POINT& press)
    {
        dragMode_ = CanStartDrag(press);
        if (dragMode_ != kFtCodeMove) return false;
        Dispatch(CM_DRAGBEGIN, 0, PointParam(press));
        return IsPreviewing();
    }
};

// The known-shapes document with 200 shapes over a 1600 x 900 stage, every one selected, shown by
// an editor whose view is 1920 x 1080.
struct Scene {
    Scene() : doc(200, 1600, 900)
    {
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetClientSize(kWidth, kHeight);
        editor->SetStageSize(1600, 900, false);
        editor->CenterStage();
        editor->InvalidateView();
        SetToolEditor(editor.get());
        editor->NetSelect(RECT{-100000, -100000, 100000, 100000}, false);
        editor->OnSelectionChanged();  // this editor is not the process's: it hears no "Select"
        tool = std::make_unique<CBenchFreeTransform>();
        tool->SetWindow(&window);
        tool->RecomputeHandles();
    }
    ~Scene()
    {
        tool.reset();
        SetToolEditor(nullptr);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The pixel over the first shape's middle (600 x 500 twips placed at 300, 200).
    POINT FirstShapePixel() const
    {
        const POINT s = editor->LogicalToScreen(POINT{600, 450});
        return POINT{s.x / 20, s.y / 20};
    }

    test_canvas::KnownShapesDocument doc;
    std::unique_ptr<TShapeEditor> editor;  // destroyed before the document
    CFakeCanvasWindow window;
    std::unique_ptr<CBenchFreeTransform> tool;
};

void BM_FreeTransformPreviewMove(benchmark::State& state)
{
    Scene scene;
    const POINT press = scene.FirstShapePixel();
    if (scene.editor->GetSelection().size() != 200 || !scene.tool->BeginMove(press)) {
        state.SkipWithError("no move drag over the 200 selected shapes");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        // Back and forth over 40 pixels, so every move draws the clones somewhere new.
        step = (step + 1) % 40;
        const int32_t dx = step < 20 ? step : 40 - step;
        scene.tool->Dispatch(CM_DRAGMOVE, 0, PointParam(POINT{press.x + 3 * dx, press.y + 2 * dx}));
        benchmark::DoNotOptimize(scene.editor->GetDevice()->Bits());
        benchmark::ClobberMemory();
    }
    scene.tool->Dispatch(CM_DRAGCANCEL, 0, PointParam(press));
}
BENCHMARK(BM_FreeTransformPreviewMove)->Unit(benchmark::kMicrosecond);

}  // namespace

