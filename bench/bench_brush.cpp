// The brush outline of a 2,000-point freehand track (smoothing 50, the default round tip of
// 24 px): the engine alone, the engine with the planarizing clean-up the brush applies, and,
// when Clipper is installed, its Minkowski sum of the same tip along the same track with the
// nonzero union as the peer. Goal: the outline within 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "canvas/brushoutline.h"
#include "geometry/shape.h"

#ifdef PLINDORIA_HAVE_CLIPPER
#include <clipper.hpp>
#endif

namespace {

// A wandering hand-drawn track: 2,000 points about 3 px apart with a slowly turning heading.
std::vector<double> Track() {
    std::mt19937 rng(2000);
    std::normal_distribution<double> turn(0, 0.12);
    std::vector<double> xy;
    double x = 100000, y = 100000, heading = 0;
    for (int i = 0; i < 2000; ++i) {
        xy.push_back(x);
        xy.push_back(y);
        heading += turn(rng);
        x += 60 * std::cos(heading);
        y += 60 * std::sin(heading);
    }
    return xy;
}

TBrushTip Tip() { return TBrushTip{}; }

void BM_BrushOutline(benchmark::State& state) {
    const std::vector<double> xy = Track();
    for (auto _ : state) {
        std::vector<kepShapeRecord> records;
        BrushStrokeToOutline(xy.data(), 2000, Tip(), 50, records);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_BrushOutline)->Unit(benchmark::kMillisecond);

void BM_BrushOutlinePlanarized(benchmark::State& state) {
    const std::vector<double> xy = Track();
    for (auto _ : state) {
        std::vector<kepShapeRecord> records;
        BrushStrokeToOutline(xy.data(), 2000, Tip(), 50, records);
        kepShape shape;
        shape.SetRecords(records, false);
        shape.Planarize();
        shape.RemoveInnerEdges();
        benchmark::DoNotOptimize(shape.firstPath);
    }
}
BENCHMARK(BM_BrushOutlinePlanarized)->Unit(benchmark::kMillisecond);

#ifdef PLINDORIA_HAVE_CLIPPER
void BM_ClipperMinkowskiUnion(benchmark::State& state) {
    const std::vector<double> xy = Track();
    const std::vector<POINT> tip = MakeBrushTipPolygon(Tip());
    ClipperLib::Path pattern, path;
    for (const POINT& p : tip) pattern.push_back(ClipperLib::IntPoint(p.x, p.y));
    for (size_t i = 0; i < xy.size(); i += 2) path.push_back(ClipperLib::IntPoint(int64_t(xy[i]), int64_t(xy[i + 1])));
    for (auto _ : state) {
        ClipperLib::Paths sum, merged;
        ClipperLib::MinkowskiSum(pattern, path, sum, false);
        ClipperLib::Clipper c;
        c.AddPaths(sum, ClipperLib::ptSubject, true);
        c.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(BM_ClipperMinkowskiUnion)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
