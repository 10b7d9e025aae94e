// Bitmap filters on a 1024 x 1024 bitmap beside a memcpy of the same bytes: a blur of 1 and 3
// passes at sizes 2, 32 and 255 (running sums: the size costs nothing), and a drop shadow, glow
// and bevel of blur 32 in 1 and 3 passes, over noise (every pixel partly transparent, the
// compositing's worst case) and over a shape (opaque, its edge soft, transparent around it: what
// the canvas draws), each as the renderer applies a list's filters. Each reports x_copy, its
// processor time over a memcpy of the picture timed in the same run. Goals: a pass of blur 32 within 25 copies, three passes within 75; each effect likewise.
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
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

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

// An opaque rounded square of 800 px in colour, its edge a pixel soft, transparent around it.
const std::vector<uint8_t>& Shape() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        const double half = 400, corner = 120;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const double dx = std::max(std::fabs(x + 0.5 - kSide / 2.0) - (half - corner), 0.0);
                const double dy = std::max(std::fabs(y + 0.5 - kSide / 2.0) - (half - corner), 0.0);
                const double out = std::sqrt(dx * dx + dy * dy) - corner;  // below 0 inside
                uint8_t* p = &v[(size_t(y) * kSide + size_t(x)) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200;
                p[3] = uint8_t(std::clamp(0.5 - out, 0.0, 1.0) * 255);
            }
        return v;
    }();
    return px;
}

// The calling thread's processor time: steadier than the wall clock on a busy machine.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Seconds of one memcpy of the picture: the mean of a run as long as the benchmark's own.
double CopySeconds(const std::vector<uint8_t>& px, double seconds) {
    std::vector<uint8_t> out(px.size());
    std::memcpy(out.data(), px.data(), px.size());
    int64_t n = 0;
    const double start = Now();
    double spent = 0;
    do {
        for (int i = 0; i < 16; ++i, ++n) {
            std::memcpy(out.data(), px.data(), px.size());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        spent = Now() - start;
    } while (spent < seconds);
    return spent / double(n);
}

// Runs the filter over the picture as long as the benchmark asks, as the renderer draws a list's
// filters (in place, the list's scratch kept from one filter to the next; the picture put back
// between runs is not timed), then sets x_copy: its processor time over a memcpy's.
void RunBesideACopy(benchmark::State& state, const std::vector<uint8_t>& px, const CSWFFilter& filter) {
    FilterScratch scratch;
    std::vector<uint8_t> pixels;
    int64_t n = 0;
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pixels.assign(px.begin(), px.end());
        int32_t w = kSide, h = kSide;
        state.ResumeTiming();
        const double start = Now();
        ApplyFilterInPlace(pixels, w, h, filter, kSide, kSide, 1, scratch);
        spent += Now() - start;
        benchmark::DoNotOptimize(pixels.data());
        ++n;
    }
    state.counters["x_copy"] = spent / double(n) / CopySeconds(px, std::min(spent, 0.5));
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
    CSWFFilterBlur blur;
    blur.blurX = blur.blurY = int32_t(state.range(0)) * 65536;
    blur.flags = uint8_t(state.range(1) << 3);
    RunBesideACopy(state, Picture(), blur);
}
BENCHMARK(BM_Blur)
    ->Args({2, 1})
    ->Args({32, 1})
    ->Args({2, 3})
    ->Args({32, 3})
    ->Args({255, 3})
    ->ArgNames({"blur", "passes"})
    ->Unit(benchmark::kMillisecond);

void BM_DropShadow(benchmark::State& state) { RunBesideACopy(state, Picture(), CSWFFilterShadow()); }
BENCHMARK(BM_DropShadow)->Unit(benchmark::kMillisecond);

// A drop shadow (5 px at 45 degrees), a glow and a bevel (5 px) of blur 32, as the program makes
// them with the object shown; over noise (shape 0) or the shape (1).
void BM_Effect(benchmark::State& state) {
    const int32_t passes = int32_t(state.range(1));
    std::unique_ptr<CSWFFilter> f;
    switch (state.range(0)) {
        case 0: {
            auto s = std::make_unique<CSWFFilterShadow>();
            s->blurX = s->blurY = 32 << 16;
            s->flags = uint8_t(0x20 | passes);
            f = std::move(s);
            break;
        }
        case 1: {
            auto g = std::make_unique<CSWFFilterGlow>();
            g->blurX = g->blurY = 32 << 16;
            g->color = 0xFF00C8FF;
            g->flags = uint8_t(0x20 | passes);
            f = std::move(g);
            break;
        }
        default: {
            auto b = std::make_unique<CSWFFilterBevel>();
            b->blurX = b->blurY = 32 << 16;
            b->flags = uint8_t(0x20 | passes);
            f = std::move(b);
            break;
        }
    }
    RunBesideACopy(state, state.range(2) ? Shape() : Picture(), *f);
}
BENCHMARK(BM_Effect)
    ->ArgsProduct({{0, 1, 2}, {1, 3}, {0, 1}})
    ->ArgNames({"shadow_glow_bevel", "passes", "shape"})
    ->Unit(benchmark::kMillisecond);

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

