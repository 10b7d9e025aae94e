// The shape tween of two drawings of 2,000 edges (ten outlines of 200 edges each: jittered
// polygons tweened into circles of quadratic arcs): the first frame of a clip (preparation:
// edge sets, loops, pairing, edge correspondence, then the frame) and a later frame
// (interpolation only), beside CVGDevice::DrawShape drawing that frame at 1024 x 1024. Goals: a
// later frame costs at most half its drawing; ten times the edges cost at most thirty times the
// preparation.
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/shape.h"
#include "render/device.h"
#include "tests/tween/shapetween_fixtures.h"
#include "tween/shapetween.h"

namespace {

using namespace tweentest;

constexpr int kEdgesPerOutline = 200;
constexpr double kSideTwips = 1024 * 20;

// Outlines on a grid over the 1024 x 1024 picture.
std::unique_ptr<kepShape> Drawing(int edges, bool curves) {
    const int outlines = std::max(1, edges / kEdgesPerOutline);
    int columns = 1;
    while (columns * columns < outlines) ++columns;
    const double cell = kSideTwips / columns, r = cell * 0.4;
    std::vector<kepShapeRecord> recs;
    for (int k = 0; k < outlines; ++k) {
        const double cx = cell * (k % columns + 0.5) + (curves ? cell * 0.05 : 0), cy = cell * (k / columns + 0.5);
        const Outline o = curves ? Circle(cx, cy, r, kEdgesPerOutline)
                                 : Polygon(cx, cy, r, kEdgesPerOutline, 0.1, 0.15, static_cast<uint32_t>(k + 1));
        AddOutline(recs, o, static_cast<uint16_t>(1 + k % 2), false);
    }
    return MakeDrawing(recs, {kepColor(200, 40, 40), kepColor(40, 40, 200, 180)});
}

struct Pair {
    std::unique_ptr<kepShape> a, b;
    explicit Pair(int edges) : a(Drawing(edges, false)), b(Drawing(edges, true)) {}
};

std::unique_ptr<kepShape> FrameOf(const Pair& p, kepShapeTweenState& st, uint32_t i) {
    st.frameIndex = i;
    st.frameCount = 10;
    auto a = p.a->Clone();
    auto b = p.b->Clone();
    return ShapeTweenFrame(a.get(), b.get(), st);
}

void BM_TweenFirstFrame(benchmark::State& state) {
    const Pair p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kepShapeTweenState st;
        auto f = FrameOf(p, st, 4);
        benchmark::DoNotOptimize(f.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenFirstFrame)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TweenLaterFrame(benchmark::State& state) {
    const Pair p(static_cast<int>(state.range(0)));
    kepShapeTweenState st;
    FrameOf(p, st, 1);
    uint32_t i = 2;
    for (auto _ : state) {
        // The copies are the frame clip's (its merged drawings), not the tween's.
        state.PauseTiming();
        auto a = p.a->Clone();
        auto b = p.b->Clone();
        st.frameIndex = i;
        state.ResumeTiming();
        auto f = ShapeTweenFrame(a.get(), b.get(), st);
        benchmark::DoNotOptimize(f.get());
        i = i == 8 ? 2 : i + 1;
    }
    if (st.pairCount != 1) state.SkipWithError("a later frame paired again");
}
BENCHMARK(BM_TweenLaterFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DrawFrame(benchmark::State& state) {
    const Pair p(static_cast<int>(state.range(0)));
    kepShapeTweenState st;
    auto f = FrameOf(p, st, 4);
    CVGDevice device;
    device.Create(1024, 1024);
    for (auto _ : state) {
        device.Clear();
        device.DrawShape(*f, kepCxform(), kepMatrix(), false);
        benchmark::DoNotOptimize(device.Bits());
    }
}
BENCHMARK(BM_DrawFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

