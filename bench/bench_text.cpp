// Laying out 10,000 characters as a share of a 60 Hz frame (16.7 ms): an edit text of 100 lines
// of 100 characters, and an imported static text of 10,000 glyph records, rebuilt into lines,
// laid out and turned back into glyph records. Beside them the least any layout does: summing
// the font's advances of the same characters.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/library.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kLines = 100;
constexpr int kPerLine = 100;

std::u16string SampleText() {
    static const char16_t kWords[] = u"The quick brown fox jumps over the lazy dog; AV Wa To 0123456789. ";
    std::u16string text;
    for (int l = 0; l < kLines; ++l) {
        if (l) text.push_back(u'\r');
        for (int i = 0; i < kPerLine; ++i) text.push_back(kWords[(l * 7 + i) % (std::size(kWords) - 1)]);
    }
    return text;
}

struct Fixture {
    Fixture() {
        RegisterTimelineTypes();
        RegisterTextTypes();
        font = lib.GetFont(u"DejaVu Sans", false, false);
        text = SampleText();
    }
    kepLibrary lib;
    kepFont* font = nullptr;
    std::u16string text;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void SetFrameShare(benchmark::State& state) {
    state.counters["frame_share"] = benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

void BM_LayoutEditText(benchmark::State& state) {
    Fixture& f = Shared();
    kepText* t = f.lib.Add(std::make_unique<kepText>());
    t->textType = kepTextEdit;
    t->editInfo.font = f.font;
    t->editInfo.height = 240;
    t->editInfo.initialText = f.text;
    t->bounds = RECT{0, 0, 20000, 20000};
    for (auto _ : state) {
        t->ClearParagraphs();
        t->layoutDirty = 1;
        t->UpdateLayout();
        t->UpdateRecords();
        benchmark::DoNotOptimize(t->glyphRecords.size());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_LayoutEditText)->Unit(benchmark::kMillisecond);

void BM_LayoutImportedStaticText(benchmark::State& state) {
    Fixture& f = Shared();
    kepText* source = f.lib.Add(std::make_unique<kepText>());
    int32_t x = 0;
    for (char16_t c : f.text) {
        if (c == u'\r') continue;
        source->AddGlyphRecord(c, f.font, kepColor(0, 0, 0, 255), x, 400, 240, 0);
        x += 120;
    }
    for (auto _ : state) {
        source->ClearParagraphs();
        source->layoutDirty = 1;
        source->UpdateLayout();
        benchmark::DoNotOptimize(source->paragraphs.size());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_LayoutImportedStaticText)->Unit(benchmark::kMillisecond);

// The peer: the font's advances (with kerning) of the same characters, summed.
void BM_SumAdvances(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < f.text.size(); ++i) {
            const char16_t next = i + 1 < f.text.size() ? f.text[i + 1] : 0;
            sum += int64_t(f.font->GetAdvance(f.text[i], next)) * 240 / 1024;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetFrameShare(state);
}
BENCHMARK(BM_SumAdvances)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
