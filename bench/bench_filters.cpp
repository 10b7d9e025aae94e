// Bitmap filters on a 1024 x 1024 bitmap beside a memcpy of the same bytes: a blur of 3 passes at
// sizes 2, 32 and 255 (running sums: about the same cost), one pass, and a drop shadow.
// Goal: one blur pass within 20 times the memcpy.
// Filtered clips through the renderer: a glowing clip of 64 squares (flat) beside the same clip
// placed, glowing, inside a glowing clip (nested: the inner buffer's spill grows the outer one).
//
// The hostile filter lists of the fuzz corpus (fuzz/corpus/filters/filters-1 … 5: tiny bitmaps
// grown far, up to just under the pixel cap, then many passes and further filters), drawn as the
// renderer draws them, under the work budget; each beside one plain blur pass (the default blur
// record) of the largest picture the list made, and one of a picture at the pixel cap. Goal: the
// worst list within 8 plain blur passes of a picture at the cap (what the list's bound allows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "render/device.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "tests/support/filter_input.h"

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
std::vector<uint8_t> HostileList(int64_t n) {
    const std::string path = std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/filters/filters-" + std::to_string(n);
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Quiet(const std::string&) {}

// The largest picture a list makes (width, height), the refusals aside.
std::pair<int32_t, int32_t> LargestPicture(const filtertest::FilterInput& in) {
    FilterWorkBudget budget;
    int32_t w = 0, h = 0, bw = in.width, bh = in.height;
    filtertest::ApplyFilterInput(in, budget, w, h, [&](const filtertest::FilterStep& s) {
        if (int64_t{s.width} * s.height > int64_t{bw} * bh) bw = s.width, bh = s.height;
    });
    return {bw, bh};
}

void BM_HostileList(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    const std::vector<uint8_t> bytes = HostileList(state.range(0));
    if (bytes.empty()) {
        state.SkipWithError("no such input");
        return;
    }
    const filtertest::FilterInput in = filtertest::DecodeFilterInput(bytes.data(), bytes.size());
    int64_t spent = 0, refused = 0;
    for (auto _ : state) {
        FilterWorkBudget budget;
        int32_t w = 0, h = 0;
        auto out = filtertest::ApplyFilterInput(in, budget, w, h);
        benchmark::DoNotOptimize(out.data());
        spent = budget.Spent(), refused = budget.Refused();
    }
    const auto [bw, bh] = LargestPicture(in);
    state.counters["work"] = double(spent);
    state.counters["refused"] = double(refused);
    state.counters["pixels"] = double(int64_t{bw} * bh);
}
BENCHMARK(BM_HostileList)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

// One plain blur pass over the largest picture the list of the argument makes.
void BM_PlainBlurOfListSize(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    const std::vector<uint8_t> bytes = HostileList(state.range(0));
    if (bytes.empty()) {
        state.SkipWithError("no such input");
        return;
    }
    const auto [bw, bh] = LargestPicture(filtertest::DecodeFilterInput(bytes.data(), bytes.size()));
    std::vector<uint8_t> px(size_t(bw) * size_t(bh) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 13);
    const CSWFFilterBlur blur;
    for (auto _ : state) {
        int32_t w = bw, h = bh;
        auto out = ApplySWFFilter(px.data(), w, h, blur, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pixels"] = double(int64_t{bw} * bh);
}
BENCHMARK(BM_PlainBlurOfListSize)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

// One plain blur pass of a 4 096 x 4 096 picture (the pixel cap).
void BM_PlainBlurAtThePixelCap(benchmark::State& state) {
    constexpr int32_t kCapSide = 4096;
    static_assert(int64_t{kCapSide} * kCapSide == kMaxFilterPixels);
    std::vector<uint8_t> px(size_t(kCapSide) * kCapSide * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 13);
    CSWFFilterBlur blur;
    blur.blurX = blur.blurY = 0x20000;  // 2 pixels: the picture grows by 2 a side, not past the cap
    for (auto _ : state) {
        int32_t w = kCapSide - 2, h = kCapSide - 2;
        auto out = ApplySWFFilter(px.data(), w, h, blur, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainBlurAtThePixelCap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
