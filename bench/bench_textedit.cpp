// In-place text editing.
// Typing: 1,000 characters typed one by one into the middle of a text of 50 lines of 100
// characters (5,000), each keystroke one undoable step with its redraw; the counter
// "frame_share" is one keystroke's time as a share of a 60 Hz frame (16.7 ms), the goal being a
// small fraction of it.
// Pasting: 100,000 characters (1,000 paragraphs of two runs) pasted from the private clipboard
// bytes into a one-line text as one step, beside the floor any paste pays: building the same
// lines directly and laying them out once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model/library.h"
#include "text/text.h"
#include "text/textobj.h"
#include "timeline/timeline.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

TECharFormat Format(int32_t bold) {
    TECharFormat f;
    f.face = u"DejaVu Sans";
    f.size = 240;
    f.bold = bold;
    return f;
}

std::u16string Letters(size_t n, size_t seed) {
    std::u16string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s.push_back((i + seed) % 7 == 6 ? u' ' : char16_t(u'a' + (i * 5 + seed) % 26));
    return s;
}

// lines paragraphs, each of two runs (plain, bold) of half the characters.
kepText* MakeText(kepLibrary& lib, size_t lines, size_t perLine) {
    kepText* t = lib.Add(std::make_unique<kepText>());
    t->layoutRect = {0, 0, 200000, 2000000};
    for (size_t i = 0; i < lines; ++i) {
        t->paragraphs.push_back(std::make_unique<CParagraph>(&t->GetEditor(), 1, 0, 0, 0, 0, 0));
        t->paragraphs.back()->AppendRun(std::make_unique<TERun>(Format(0), Letters(perLine / 2, i)));
        t->paragraphs.back()->AppendRun(std::make_unique<TERun>(Format(1), Letters(perLine - perLine / 2, i + 3)));
    }
    t->GetEditor().RelayoutFrom(0);
    t->GetEditor().ClearHistory();
    return t;
}

void Setup() {
    static const bool done = [] {
        return true;
    }();
    (void)done;
}

void BM_TypeThousandInto5000(benchmark::State& state) {
    Setup();
    kepLibrary lib;
    const std::u16string typed = Letters(1000, 11);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kepText* t = MakeText(lib, 50, 100);
        CTextEditBase& e = t->GetEditor();
        e.SetCaret(50, 25, 0);
        e.CollapseSelection(0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (char16_t c : typed) e.OnChar(c);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        lib.Remove(t);
        state.ResumeTiming();
    }
    const double perKey = seconds / (double(state.iterations()) * double(typed.size()));
    state.counters["frame_share"] = perKey / kFrameSeconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(typed.size()));
}
BENCHMARK(BM_TypeThousandInto5000)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> Clip100k(kepLibrary& lib) {
    kepText* src = MakeText(lib, 1000, 100);
    src->GetEditor().SelectAll();
    std::vector<uint8_t> bytes = src->GetEditor().SerializeSelection();
    lib.Remove(src);
    return bytes;
}

void BM_Paste100k(benchmark::State& state) {
    Setup();
    kepLibrary lib;
    const std::vector<uint8_t> clip = Clip100k(lib);
    for (auto _ : state) {
        state.PauseTiming();
        kepText* t = MakeText(lib, 1, 10);
        CTextEditBase& e = t->GetEditor();
        e.SetCaret(5, 0, 0);
        e.CollapseSelection(0);
        state.ResumeTiming();
        e.PasteData(clip, kTEClipRich);
        state.PauseTiming();
        lib.Remove(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_Paste100k)->Unit(benchmark::kMillisecond);

// The floor: the same 1,000 lines built directly and laid out once.
void BM_Layout100k(benchmark::State& state) {
    Setup();
    kepLibrary lib;
    for (auto _ : state) {
        kepText* t = MakeText(lib, 1000, 100);
        state.PauseTiming();
        lib.Remove(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_Layout100k)->Unit(benchmark::kMillisecond);

}  // namespace

