// Edit commands: moving 1,000 selected keys through the editor (one undoable transform group),
// its undo and its redo, beside the straightforward way (adding the move to each key's matrix in
// a loop). The "frame" counter is each operation's share of a 60 Hz frame (1.0 = 16.7 ms; the
// library prints it with a seconds unit).
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace {

constexpr int kKeys = 1000;

// A scene of one layer with 1,000 selected square instances as the process editor's document.
class Document {
public:
    Document()
    {
        TShapeEditor::ReleaseInstance();
        CMySubjectManager::ReleaseInstance();
        RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper::Release();
        kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
        auto shape = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        shape->MakeRect(RECT{0, 0, 200, 200}, std::move(fill), nullptr);
        kepObj* square = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        scene->SetCurrentLayerIndex(0);
        kepDataKeeper::GetInstance()->SetCurrentClip(scene.get());
        clip = scene->layers[0]->clips[0].get();
        for (int i = 0; i < kKeys; ++i) {
            kepCharacterKey* k = clip->AddInstance(square, kepMatrix(1, 1, 0, 0, (i % 40) * 300, (i / 40) * 300),
                                                   kepCxform(), 0, nullptr);
            k->flags |= 1;
        }
        ed = TShapeEditor::GetInstance();
        ed->OnSelectionChanged();
    }
    ~Document()
    {
        TShapeEditor::ReleaseInstance();
        kepDataKeeper::GetInstance()->SetCurrentClip(nullptr);
        scene.reset();
        kepDataKeeper::Release();
        CMySubjectManager::ReleaseInstance();
    }

    std::unique_ptr<kepScene> scene;
    kepFrameClip* clip = nullptr;
    TShapeEditor* ed = nullptr;
};

void FrameShare(benchmark::State& state)
{
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MoveSelectedKeys(benchmark::State& state)
{
    Document doc;
    int n = 0;
    for (auto _ : state) {
        doc.ed->MoveSelection((n & 1) != 0 ? -20 : 20, 0, false);
        if (++n % 256 == 0) {
            state.PauseTiming();
            doc.ed->GetCommands().Clear();
            state.ResumeTiming();
        }
    }
    FrameShare(state);
}
BENCHMARK(BM_MoveSelectedKeys)->Unit(benchmark::kMillisecond);

void BM_UndoMove(benchmark::State& state)
{
    Document doc;
    doc.ed->MoveSelection(20, 0, false);
    for (auto _ : state) {
        doc.ed->GetCommands().Undo();
        state.PauseTiming();
        doc.ed->GetCommands().Redo();
        state.ResumeTiming();
    }
    FrameShare(state);
}
BENCHMARK(BM_UndoMove)->Unit(benchmark::kMillisecond);

void BM_RedoMove(benchmark::State& state)
{
    Document doc;
    doc.ed->MoveSelection(20, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        doc.ed->GetCommands().Undo();
        state.ResumeTiming();
        doc.ed->GetCommands().Redo();
    }
    FrameShare(state);
}
BENCHMARK(BM_RedoMove)->Unit(benchmark::kMillisecond);

// The peer: the move written straight into every key's matrix.
void BM_MoveKeysDirectly(benchmark::State& state)
{
    Document doc;
    int n = 0;
    for (auto _ : state) {
        const int32_t dx = (n++ & 1) != 0 ? -20 : 20;
        for (auto& k : doc.clip->keys)
            k->matrix.TranslateX += dx;
        benchmark::DoNotOptimize(doc.clip->keys.front()->matrix.TranslateX);
    }
    FrameShare(state);
}
BENCHMARK(BM_MoveKeysDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
