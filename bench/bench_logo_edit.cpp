// The editor's drawing path over a logo of 41 rectangles of 511 x 366 px, each with a glow, a drop
// shadow and a bevel of blur 30 (the Effects pane's largest), at 100 % in a 1024 x 500 view (the logo passes its bottom edge): the
// first paint of the view, then one edit or view step at a time (a nudge of one rectangle by a
// pixel, one wheel notch, Ctrl+D, an undo), each beside the first paint in one run. Arg 1 draws
// through the canvas's kept pictures of filtered placements, arg 0 without them (every drawing
// makes the effects it reaches anew). Last, the logo made from one rectangle by Ctrl+D forty times.
// Goal: with the kept pictures, each step at most 1/20 of the first paint and under 100 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "canvas/clipboard.h"
#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "tests/support/effect_documents.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

constexpr int32_t kViewWidth = 1024, kViewHeight = 500;
constexpr int kRectangles = 41;

// The logo as a user makes it: one rectangle symbol placed 41 times, 5 px apart, each placement
// with its own three effects; the process editor shows it with a canvas input over it.
struct Logo {
    explicit Logo(bool kept, int rectangles = kRectangles)
    {
        if (FindSubject(kSubjectSelect) == nullptr)
            RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper::Release();
        keeper = kepDataKeeper::GetInstance();
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("logo", 1));
        scene->SetCurrentLayerIndex(0);
        keeper->SetCurrentClip(scene.get());
        auto shape = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(40, 90, 200, 255);
        shape->MakeRect(RECT{0, 0, 511 * 20, 366 * 20}, std::move(fill), nullptr);
        kepObj* rect = keeper->GetDocumentLibrary()->Add(std::make_unique<kepMCObj>(std::move(shape)));
        kepFrameClip* clip = scene->layers[0]->clips[0].get();
        for (int i = 0; i < rectangles; ++i) {
            kepCharacterKey* key = clip->AddInstance(rect, kepMatrix(1, 1, 0, 0, (15 + 5 * i) * 20, (12 + 5 * i) * 20),
                                                     kepCxform(), 0, nullptr);
            for (const auto& f : effect_docs::GlowShadowBevel(1, 5, 5))
                key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
            last = key;
        }
        ed = TShapeEditor::GetInstance();
        ed->SetToolsWindow(&window);
        ed->InitDocument();
        ed->SetClientSize(kViewWidth, kViewHeight);
        ed->SetStageSize(effect_docs::kStageWidth, effect_docs::kStageHeight, false);
        ed->SetZoom(100);
        ed->CenterStage();
        if (!kept)
            ed->GetDevice()->keptPictures = nullptr;
        input = std::make_unique<CDesignInput>(window, clipboard);
        ed->InvalidateView();
    }
    ~Logo()
    {
        input.reset();
        TShapeEditor::ReleaseInstance();
        keeper->SetCurrentClip(nullptr);
        scene.reset();
        kepDataKeeper::Release();
    }
    Logo(const Logo&) = delete;
    Logo& operator=(const Logo&) = delete;

    void SelectLast()
    {
        ed->UnselectAll();
        ed->SelectKey(last, true);
    }

    kepDataKeeper* keeper = nullptr;
    std::unique_ptr<kepScene> scene;
    kepCharacterKey* last = nullptr;
    TShapeEditor* ed = nullptr;
    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};

void BM_LogoFirstPaint(benchmark::State& state)
{
    Logo logo(state.range(0) != 0);
    for (auto _ : state) {
        logo.ed->GetKeptPictures().Clear();
        logo.ed->InvalidateView();
        benchmark::DoNotOptimize(logo.ed->GetDevice()->Bits());
    }
}
BENCHMARK(BM_LogoFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The top rectangle moved by one pixel (an arrow key), right and back in turn.
void BM_LogoNudge(benchmark::State& state)
{
    Logo logo(state.range(0) != 0);
    logo.SelectLast();
    int32_t step = 20;
    for (auto _ : state) {
        logo.ed->MoveSelection(step, 0, false);
        step = -step;
        benchmark::DoNotOptimize(logo.ed->GetDevice()->Bits());
    }
}
BENCHMARK(BM_LogoNudge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One notch of the mouse wheel (40 px), down and up in turn: the strip uncovered cuts through the logo.
void BM_LogoWheelNotch(benchmark::State& state)
{
    Logo logo(state.range(0) != 0);
    int32_t step = 40;
    for (auto _ : state) {
        logo.ed->OnVScroll(step);
        step = -step;
        benchmark::DoNotOptimize(logo.ed->GetDevice()->Bits());
    }
}
BENCHMARK(BM_LogoWheelNotch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+D of the top rectangle (the copy undone, untimed, before the next).
void BM_LogoDuplicate(benchmark::State& state)
{
    Logo logo(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        logo.SelectLast();
        state.ResumeTiming();
        logo.input->OnDuplicate();
        state.PauseTiming();
        logo.ed->GetCommands().Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogoDuplicate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The undo of a Ctrl+D (the copy made, untimed, before each).
void BM_LogoUndo(benchmark::State& state)
{
    Logo logo(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        logo.SelectLast();
        logo.input->OnDuplicate();
        state.ResumeTiming();
        logo.ed->GetCommands().Undo();
    }
}
BENCHMARK(BM_LogoUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The logo made as a user makes it: one rectangle, then Ctrl+D forty times (each copy of the one
// before), the whole run timed; the copies undone, untimed, before the next run.
void BM_LogoFortyDuplicates(benchmark::State& state)
{
    Logo logo(state.range(0) != 0, 1);
    for (auto _ : state) {
        logo.SelectLast();
        for (int i = 0; i < kRectangles - 1; ++i)
            logo.input->OnDuplicate();
        state.PauseTiming();
        for (int i = 0; i < kRectangles - 1; ++i)
            logo.ed->GetCommands().Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogoFortyDuplicates)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
