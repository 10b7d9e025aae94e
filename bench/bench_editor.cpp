// The editor's back buffer: InvalidateView of a 1920 x 1080 canvas showing a 1600 x 900 stage with
// its grid, empty and with 200 placed shapes, beside a memset of the same frame.
// Goal: the empty stage with its grid within 10 times the memset.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/layer.h"
#include "timeline/frameclip.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void BM_MemsetFrame(benchmark::State& state)
{
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memset(frame.data(), 0xDD, frame.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFrame)->Unit(benchmark::kMicrosecond);

// A document of one layer and one frame with `shapes` shape-clip instances spread over the stage.
struct Document {
    explicit Document(int shapes)
    {
        RegisterTimelineTypes();
        if (FindSubject(kSubjectSelect) == nullptr)
            RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper::Release();
        keeper = kepDataKeeper::GetInstance();
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        scene->SetCurrentLayerIndex(0);
        keeper->SetCurrentClip(scene.get());
        kepFrameClip* clip = scene->layers[0]->clips[0].get();
        for (int i = 0; i < shapes; ++i) {
            auto s = std::make_unique<kepShape>();
            auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
            fill->color = kepColor(uint8_t(i * 37), uint8_t(i * 91), uint8_t(255 - i), 255);
            const int32_t w = 600 + (i % 7) * 150, h = 500 + (i % 5) * 120;
            s->MakeRect(RECT{0, 0, w, h}, std::move(fill),
                        std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
            kepObj* obj = keeper->GetDocumentLibrary()->Add(std::make_unique<kepMCObj>(std::move(s)));
            const int32_t x = (i % 20) * 1500, y = (i / 20) * 1700;
            clip->AddInstance(obj, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        }
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetClientSize(kWidth, kHeight);
        editor->SetStageSize(1600, 900, false);
        editor->CenterStage();
        editor->ShowGrid(true);
        editor->InvalidateView();
    }
    ~Document()
    {
        editor.reset();
        keeper->SetCurrentClip(nullptr);
        scene.reset();
        kepDataKeeper::Release();
    }

    kepDataKeeper* keeper = nullptr;
    std::unique_ptr<kepScene> scene;
    std::unique_ptr<TShapeEditor> editor;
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

BENCHMARK_MAIN();
