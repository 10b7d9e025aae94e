// Rebuilding the effect clip of a 100-glyph Arc text (DejaVu Sans, 24 pt), which is what every
// change on an effect page costs, beside its parts: the effect's matrices alone, and the
// planarizing of the 100 glyph shapes alone (the straightforward share of the work: each glyph
// shape built from its records with the text's styles). The "frame" counter is the time per
// run as a fraction of a 60 Hz frame (16.7 ms): 0.07 is 7 % of a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/library.h"
#include "text/effecttext.h"
#include "text/text.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int32_t kGlyphs = 100;

struct ArcText {
    kepLibrary library;
    kepText* text = nullptr;
};

// Null when the system has no outlines for the face.
std::unique_ptr<ArcText> MakeArcText() {
    auto t = std::make_unique<ArcText>();
    kepFont* font = t->library.GetFont(u"DejaVu Sans", false, false);
    if (!font || !font->HasOutlines()) return nullptr;
    t->text = t->library.Add(std::make_unique<kepText>());
    const std::u16string letters = u"PlindoriaLogoDesignerBendsItsTextAlongAnArc";
    int32_t x = 0;
    for (int32_t i = 0; i < kGlyphs; ++i) {
        const char16_t c = letters[size_t(i) % letters.size()];
        t->text->AddGlyphRecord(c, font, kepColor(0, 0, 0), x, 1000, 480, 0);
        x += font->GetAdvance(c) * 480 / 1024;
    }
    kepTextTrans arc;
    arc.SetEffect(CreateTextEffect(kTextEffectArc));
    arc.effect->parameter = 70;
    t->text->SetTextTrans(&arc);
    kepLineStyle line(20, kepColor(200, 0, 0));
    t->text->SetLineStyle(&line);  // builds once: the glyph outlines are cached from here on
    return t;
}

// Runs body once per iteration and sets "frame" to the wall time per run over a 60 Hz frame.
template <typename Body>
void RunTimed(benchmark::State& state, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        state.counters["frame"] = spent.count() / double(state.iterations()) / kFrameSeconds;
}

// The whole rebuild: effect matrices, per-glyph shapes (planarized), placements and the clip.
void BM_RebuildArcTextClip(benchmark::State& state) {
    auto t = MakeArcText();
    if (!t) {
        state.SkipWithError("DejaVu Sans has no outlines here");
        return;
    }
    RunTimed(state, [&] {
        t->text->effectDirty = 1;
        t->text->RebuildEffectClip();
        benchmark::DoNotOptimize(t->text->placements.data());
    });
}
BENCHMARK(BM_RebuildArcTextClip)->Unit(benchmark::kMillisecond);

// The effect's matrices and bounds alone.
void BM_ArcMatricesOnly(benchmark::State& state) {
    auto t = MakeArcText();
    if (!t) {
        state.SkipWithError("DejaVu Sans has no outlines here");
        return;
    }
    std::vector<kepEffectGlyph> layout;
    for (const auto& g : MakeEffectSource(*t->text).glyphs) layout.push_back(g.layout);
    RunTimed(state, [&] {
        kepEffectResult r = t->text->textTrans->effect->Apply(layout);
        benchmark::DoNotOptimize(r.matrices.data());
    });
}
BENCHMARK(BM_ArcMatricesOnly)->Unit(benchmark::kMillisecond);

// Planarizing the 100 glyph shapes from their records with the text's styles, and nothing else.
void BM_PlanarizeGlyphsOnly(benchmark::State& state) {
    auto t = MakeArcText();
    if (!t) {
        state.SkipWithError("DejaVu Sans has no outlines here");
        return;
    }
    std::vector<std::vector<kepShapeRecord>> records;
    for (const auto& g : MakeEffectSource(*t->text).glyphs)
        if (g.outline) records.push_back(g.outline->GetRecords());
    RunTimed(state, [&] {
        for (const auto& r : records) {
            kepShape s;
            s.AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
            s.AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(200, 0, 0)));
            s.SetRecords(r, true);
            benchmark::DoNotOptimize(&s);
        }
    });
}
BENCHMARK(BM_PlanarizeGlyphsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
