// Rebuilding the effect clip of a 100-glyph Arc text, which is what every change on an effect
// page costs, beside its parts: the effect's matrices alone and the planarizing of the 100 glyph
// shapes alone (the straightforward share of the work). The "frame" counter is the time per
// rebuild as a fraction of a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/effectclip.h"
#include "text/effects.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int32_t kGlyphs = 100;

// A letter-like outline: an outer bowl of quadratic curves and an inner counter, in font units.
std::unique_ptr<kepShape> LetterGlyph(int32_t variant) {
    auto g = std::make_unique<kepShape>();
    g->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
    std::vector<kepShapeRecord> records;
    auto ring = [&](int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t steps, bool first) {
        const double pi = 3.14159265358979323846;
        int32_t px = cx + rx, py = cy;
        records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | (first ? kStyleFill0 : 0), 1, 0, 0, px, py));
        for (int32_t i = 1; i <= steps; ++i) {
            const double a0 = 2 * pi * (i - 0.5) / steps, a1 = 2 * pi * i / steps;
            const int32_t cxp = cx + int32_t(rx * std::cos(a0) / std::cos(pi / steps));
            const int32_t cyp = cy - int32_t(ry * std::sin(a0) / std::cos(pi / steps));
            const int32_t ex = cx + int32_t(rx * std::cos(a1)), ey = cy - int32_t(ry * std::sin(a1));
            records.push_back(kepShapeRecord::Curve(cxp - px, cyp - py, ex - cxp, ey - cyp));
            px = ex;
            py = ey;
        }
    };
    const int32_t w = 420 + (variant % 7) * 20;
    ring(w / 2 + 40, -360, w / 2, 360, 16, true);
    ring(w / 2 + 40, -360, w / 4, 220, 12, false);
    g->SetRecords(records, true);
    return g;
}

struct ArcText {
    std::vector<std::unique_ptr<kepShape>> shapes;
    kepEffectSource source;
    kepTextTrans trans;
};

std::unique_ptr<ArcText> MakeArcText() {
    auto t = std::make_unique<ArcText>();
    for (int32_t i = 0; i < 26; ++i) t->shapes.push_back(LetterGlyph(i));
    t->trans.SetEffect(CreateTextEffect(kTextEffectArc));
    t->trans.effect->parameter = 70;
    int32_t x = 0;
    for (int32_t i = 0; i < kGlyphs; ++i) {
        kepEffectSourceGlyph g;
        g.code = char16_t(u'a' + i % 26);
        g.outline = t->shapes[size_t(i % 26)].get();
        g.layout.x = x;
        g.layout.y = 1000;
        g.layout.height = 480;
        g.layout.advance = 560;
        RECT b;
        t->shapes[size_t(i % 26)]->GetBounds(b, kepTransformSpec{4, kepMatrix()});
        g.layout.outline = b;
        t->source.glyphs.push_back(g);
        x += 560;
    }
    t->source.trans = &t->trans;
    return t;
}

void SetFrameCounter(benchmark::State& state) {
    state.counters["frame"] = benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

// The whole rebuild: effect matrices, per-glyph shapes (planarized), placements.
void BM_RebuildArcClip(benchmark::State& state) {
    auto text = MakeArcText();
    kepFillStyle fill(kepFillSolid);
    kepLineStyle line(20, kepColor(0, 0, 0));
    CTextEffect builder(&line, &fill, true);
    for (auto _ : state) {
        text->source.effectDirty = true;
        kepEffectBuild build = builder.BuildCharacters(text->source);
        benchmark::DoNotOptimize(build.pieces.data());
    }
    SetFrameCounter(state);
}
BENCHMARK(BM_RebuildArcClip)->Unit(benchmark::kMillisecond);

// The effect's matrices and bounds alone.
void BM_ArcMatricesOnly(benchmark::State& state) {
    auto text = MakeArcText();
    std::vector<kepEffectGlyph> layout;
    for (const auto& g : text->source.glyphs) layout.push_back(g.layout);
    for (auto _ : state) {
        kepEffectResult r = text->trans.effect->Apply(layout);
        benchmark::DoNotOptimize(r.matrices.data());
    }
    SetFrameCounter(state);
}
BENCHMARK(BM_ArcMatricesOnly)->Unit(benchmark::kMillisecond);

// Planarizing the 100 glyph shapes from their records, as the rebuild does, and nothing else.
void BM_PlanarizeGlyphsOnly(benchmark::State& state) {
    auto text = MakeArcText();
    std::vector<std::vector<kepShapeRecord>> records;
    for (const auto& g : text->source.glyphs) records.push_back(g.outline->GetRecords());
    for (auto _ : state) {
        for (const auto& r : records) {
            kepShape s;
            s.AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
            s.AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0)));
            s.SetRecords(r, true);
            benchmark::DoNotOptimize(&s);
        }
    }
    SetFrameCounter(state);
}
BENCHMARK(BM_PlanarizeGlyphsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
