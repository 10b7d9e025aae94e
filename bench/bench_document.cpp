// Opening and saving a document of 10,000 objects as the document object does it (file in
// /dev/shm, header, flattening, installing in the data keeper; saving through the atomic writer),
// beside the document body alone read and written in memory (ReadDocument / WriteDocument on the
// same bytes). The ratios open / body read and save / body write are the overhead of the document
// layer; body read / body write shows how reading compares with writing. An open ends the document
// it replaces and frees it at the host's next idle turn, after the new one is shown: the open
// is timed up to that turn (what the user waits for), and once more with the freeing (what the
// machine spends).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "editor/history.h"
#include "editor/subject.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "platform/atomicfile.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace {

constexpr int kObjects = 10000;

class QuietEditor : public IDocumentEditor {
public:
    void InitDocument() override {
        commands.Clear();
        open = true;
    }
    bool IsDocumentOpen() const override { return open; }
    void SaveSettings() override { open = false; }
    void InvalidateSelection() override {}
    void InvalidateView() override {}
    void UpdateView() override {}
    void SetStageSize(int32_t, int32_t, bool) override {}
    void SetBackgroundColor(int32_t, bool) override {}
    void SwitchTool(int32_t) override {}
    void CenterStage() override {}
    void ShowStageBorder(bool) override {}
    void SetOnionSkin(int32_t) override {}
    TCommands& GetCommands() override { return commands; }
    TCommands commands;
    bool open = false;
};

class QuietHost : public IDocumentHost {
public:
    void ShowMessage(uint32_t, const std::string&, Icon) override { ++messages; }
    void UpdateFrameTitle(bool) override {}
    void InitCanvasView() override {}
    int messages = 0;
};

std::unique_ptr<kepShape> Square(int32_t x, int32_t size) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(uint8_t(x), 0, 255, 255);
    s->MakeRect(RECT{x, 0, x + size, size}, std::move(fill), nullptr);
    return s;
}

// The document file: shape clips, and every fourth object a symbol placing the shape clip
// before it; the scene's three layers place every tenth object.
struct Fixture {
    std::vector<uint8_t> file;
    std::vector<uint8_t> body;
    std::string path;

    Fixture() {
        kepLibrary lib;
        DocSettings settings;
        kepScene& scene = *settings.scene;
        scene.name = "Scene 1";
        for (int l = 0; l < 3; ++l) {
            std::string name;
            scene.NewLayerName(name);
            scene.AddLayer(std::make_unique<kepLayer>(name, 1));
        }
        kepObj* previous = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            kepObj* obj;
            if (i % 4 == 3 && previous) {
                auto sym = std::make_unique<kepMCObj>(kepObjSymbol);
                sym->GetMovieClip()->layers[0]->clips[0]->AddInstance(previous, kepMatrix(), kepCxform(), 0, nullptr);
                obj = lib.Add(std::move(sym));
            } else {
                obj = lib.Add(std::make_unique<kepMCObj>(Square(i % 500, 20 + i % 7)));
            }
            obj->name = "Symbol " + std::to_string(i);
            previous = obj;
            if (i % 10 == 0) {
                kepMatrix m;
                m.TranslateX = i;
                scene.layers[size_t(i / 10) % 3]->clips[0]->AddInstance(obj, m, kepCxform(), 0, nullptr);
            }
        }
        // A saved document is flattened.
        FlattenLayers(*settings.scene, lib, false);
        oBinStream out;
        WriteDocumentFile(out, settings, lib);
        file = out.ToVector();
        oBinStream flatBody;
        WriteDocument(flatBody, lib, *settings.scene);
        body = flatBody.ToVector();
        path = "/dev/shm/plindoria-bench-" + std::to_string(::getpid()) + ".pdz";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// freeReplacedInTime: the replaced document is freed inside the timed part, else at the idle turn
// after it.
void OpenRepeatedly(benchmark::State& state, bool freeReplacedInTime) {
    Fixture& f = Shared();
    RegisterStandardSubjects(*CMySubjectManager::GetInstance());
    QuietEditor editor;
    QuietHost host;
    {
        CPlindoriaDoc doc(editor, host);
        if (!doc.OnOpenDocument(f.path)) state.SkipWithError("open failed");
        for (auto _ : state) {
            if (!doc.OnOpenDocument(f.path)) {
                state.SkipWithError("open failed");
                break;
            }
            if (freeReplacedInTime) {
                doc.ReleaseReplacedDocument();
            } else {
                state.PauseTiming();
                doc.ReleaseReplacedDocument();
                state.ResumeTiming();
            }
        }
        doc.DeleteContents();
    }
    CMySubjectManager::ReleaseInstance();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file.size()));
}

void BM_OpenDocument(benchmark::State& state) { OpenRepeatedly(state, false); }
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

void BM_OpenDocumentFreeingReplaced(benchmark::State& state) { OpenRepeatedly(state, true); }
BENCHMARK(BM_OpenDocumentFreeingReplaced)->Unit(benchmark::kMillisecond);

void BM_ReadBody(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        auto lib = std::make_unique<kepLibrary>();
        auto scene = std::make_unique<kepScene>();
        {
            iBinStream in(lib.get());
            in.SetBuffer(uint32_t(f.body.size()), f.body.data());
            if (!ReadDocument(in, kDocVersionMajor, kDocVersionMinor, *lib, *scene)) {
                state.SkipWithError("read failed");
                break;
            }
        }
        // Destroying what was read is not reading (the body writer's document lives on too).
        state.PauseTiming();
        scene.reset();
        lib.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.body.size()));
}
BENCHMARK(BM_ReadBody)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State& state) {
    Fixture& f = Shared();
    RegisterStandardSubjects(*CMySubjectManager::GetInstance());
    QuietEditor editor;
    QuietHost host;
    {
        CPlindoriaDoc doc(editor, host);
        if (!doc.OnOpenDocument(f.path)) state.SkipWithError("open failed");
        const std::string target = f.path + ".saved";
        for (auto _ : state) {
            if (!doc.OnSaveDocument(target)) {
                state.SkipWithError("save failed");
                break;
            }
        }
        std::remove(target.c_str());
        doc.DeleteContents();
    }
    CMySubjectManager::ReleaseInstance();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file.size()));
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_WriteBody(benchmark::State& state) {
    Fixture& f = Shared();
    kepLibrary lib;
    kepScene scene;
    iBinStream in(&lib);
    in.SetBuffer(uint32_t(f.body.size()), f.body.data());
    if (!ReadDocument(in, kDocVersionMajor, kDocVersionMinor, lib, scene)) state.SkipWithError("read failed");
    std::vector<uint8_t> dest(f.body.size() + 1024);
    for (auto _ : state) {
        oBinStream out;
        WriteDocument(out, lib, scene);
        if (out.GetSize() > dest.size()) dest.resize(out.GetSize());
        benchmark::DoNotOptimize(out.CopyTo(dest.data()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.body.size()));
}
BENCHMARK(BM_WriteBody)->Unit(benchmark::kMillisecond);

// What the file system alone costs a save: the same number of bytes through the atomic writer.
void BM_AtomicWriteOnly(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string target = f.path + ".raw";
    for (auto _ : state) {
        if (!WriteFileAtomically(target, f.file.data(), f.file.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(target.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file.size()));
}
BENCHMARK(BM_AtomicWriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace

