// Bitmap filters on a 1024 x 1024 bitmap beside a memcpy of the same bytes: a blur of 3 passes at
// sizes 2, 32 and 255 (running sums: about the same cost), one pass, and a drop shadow.
// Goal: one blur pass within 20 times the memcpy.
// Filtered clips through the renderer: a glowing clip of 64 squares (flat) beside the same clip
// placed, glowing, inside a glowing clip (nested: the inner buffer's spill grows the outer one).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "geometry/shape.h"
#include "render/device.h"
#include "render/filters.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

constexpr int32_t kSide = 1024;

const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 2654435761u) >> 13);
        return v;
    }();
    return px;
}

void BM_Memcpy(benchmark::State& state) {
    const auto& px = Picture();
    std::vector<uint8_t> out(px.size());
    for (auto _ : state) {
        std::memcpy(out.data(), px.data(), px.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Blur(benchmark::State& state) {
    const auto& px = Picture();
    CSWFFilterBlur blur;
    blur.blurX = blur.blurY = int32_t(state.range(0)) * 65536;
    blur.flags = uint8_t(state.range(1) << 3);
    for (auto _ : state) {
        int32_t w = kSide, h = kSide;
        auto out = ApplySWFFilter(px.data(), w, h, blur, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Blur)->Args({2, 1})->Args({32, 1})->Args({2, 3})->Args({32, 3})->Args({255, 3})->Unit(benchmark::kMillisecond);

void BM_DropShadow(benchmark::State& state) {
    const auto& px = Picture();
    CSWFFilterShadow shadow;
    for (auto _ : state) {
        int32_t w = kSide, h = kSide;
        auto out = ApplySWFFilter(px.data(), w, h, shadow, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DropShadow)->Unit(benchmark::kMillisecond);

std::unique_ptr<CSWFFilter> BenchGlow() {
    auto g = std::make_unique<CSWFFilterGlow>();
    g->blurX = g->blurY = 16 << 16;
    g->color = 0xFF00FF00;
    g->flags = 0x22;  // composite source, 2 passes
    return g;
}

// A movie clip of 8 x 8 squares of 40 px, 10 px apart (390 x 390 px).
std::unique_ptr<kepMovieClip> Squares() {
    auto movie = std::make_unique<kepMovieClip>();
    kepLayer* layer = movie->AddLayer(std::make_unique<kepLayer>("", 1));
    std::vector<kepShapeRecord> recs;
    for (int i = 0; i < 64; ++i) {
        const int32_t x = (i % 8) * 1000, y = (i / 8) * 1000;
        recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, x, y));
        recs.push_back(kepShapeRecord::Straight(800, 0));
        recs.push_back(kepShapeRecord::Straight(0, 800));
        recs.push_back(kepShapeRecord::Straight(-800, 0));
        recs.push_back(kepShapeRecord::Straight(0, -800));
    }
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(200, 30, 30, 255);
    shape->AddFillStyle(std::move(fill));
    shape->SetRecords(recs, false);
    static std::vector<std::unique_ptr<kepMCObj>> keep;
    keep.push_back(std::make_unique<kepMCObj>(std::move(shape)));
    layer->clips.front()->AddInstance(keep.back().get(), kepMatrix(), kepCxform(), 0, nullptr);
    return movie;
}

void DrawFiltered(benchmark::State& state, bool nested) {
    RegisterTimelineTypes();
    kepMCObj inner(kepObjSymbol);
    inner.SetMovieClip(Squares());
    kepMCObj outer(kepObjSymbol);
    kepMCObj* placed = &inner;
    if (nested) {
        auto movie = std::make_unique<kepMovieClip>();
        kepLayer* layer = movie->AddLayer(std::make_unique<kepLayer>("", 1));
        SwfFilterList glow;
        glow.push_back(BenchGlow());
        layer->clips.front()->AddInstance(&inner, kepMatrix(), kepCxform(), 0, &glow);
        outer.SetMovieClip(std::move(movie));
        placed = &outer;
    }
    kepCharacterKey key;
    key.SetObject(placed);
    kepCharacterList list;
    auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 1000, 1000), kepCxform());
    ch->filters.push_back(BenchGlow());
    list.push_back(std::move(ch));
    CVGDevice device;
    device.Create(600, 600);
    for (auto _ : state) {
        device.Clear();
        device.DrawCharacterList(list, kepMatrix(), kepCxform());
        benchmark::DoNotOptimize(device.Bits());
    }
    key.SetObject(nullptr);
}

void BM_FilteredClipFlat(benchmark::State& state) { DrawFiltered(state, false); }
BENCHMARK(BM_FilteredClipFlat)->Unit(benchmark::kMillisecond);
void BM_FilteredClipNested(benchmark::State& state) { DrawFiltered(state, true); }
BENCHMARK(BM_FilteredClipNested)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
