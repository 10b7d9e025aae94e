// How the cost of large shapes grows: each benchmark times an input built here at size N and at
// 4N, and reports both and their ratio (counter "ratio"; 4 where the work is linear, about 4.7
// for n log n). Goals: every ratio at most 6, at most 4.5 where the work is linear.
//  - ParallelStrokesImport: a movie of one DefineShape of N vertical strokes 5 twips apart (no
//    crossings), parsed and imported (crossing check, planarizing, normalizing).
//  - SeparateSquaresImport: one DefineShape3 of N separate squares, each in its own fill style
//    (arg 1) or all in one (arg 0), parsed and imported (normalizing merges equal styles and
//    joins paths end to end).
//  - ReversedStrokeChainImport: one staircase of N strokes, each its own path, listed from its
//    far end back, parsed and imported (every path joins the run before it).
//  - TweenOneLongOutline: the first frame of the shape tween of one outline of N edges into a
//    circle of N arcs (arg 2) or N / 2 arcs (arg 1): edge sets, loop tracing, pairing.
//  - FillScanStrokes: the fills of N vertical strokes side by side resolved (RecomputeFills).
//    Arg 0: all from one row to another, and one more stroke below them: every stroke is in the
//    scan's status at once and all leave it on one row. Arg 1: stroke k starts on row k, left
//    of all before it, and all end on one row: every row puts one piece at the status' front
//    (quadratic where the pieces right of it all shifted by one place). Arg 2: the strokes
//    start on random rows, each entering somewhere in the middle of the status.
// Times are the thread's processor time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench/thread_seconds.h"
#include "geometry/shape.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "tests/support/large_shape_tags.h"
#include "tests/tween/shapetween_fixtures.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "tween/shapetween.h"

namespace {

// Times work(input at N) and work(input at 4N) each iteration; the benchmark's own time is their sum.
void TimeGrowth(benchmark::State& state, int64_t n, const auto& work) {
    double small = 0, large = 0;
    for (auto _ : state) {
        small += ThreadSeconds([&] { work(n); });
        large += ThreadSeconds([&] { work(4 * n); });
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["N"] = static_cast<double>(n);
    state.counters["ms_N"] = 1000 * small / runs;
    state.counters["ms_4N"] = 1000 * large / runs;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}

// Parses and imports the movie; fails the benchmark when the shape (id 1) is missing.
void Import(benchmark::State& state, const swftest::Bytes& movie) {
    CSWFParse p;
    if (!p.ParseMemory(movie.data(), movie.size())) {
        state.SkipWithError("movie does not parse");
        return;
    }
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&p, &library);
    importer.ImportSWF(&p.Root(), &clip);
    if (library.FindById(1) == nullptr) state.SkipWithError("shape refused");
}

swftest::Bytes MovieOf(uint16_t code, const swftest::Bytes& shape) {
    return swftest::Movie({{code, shape}, {26, swftest::Body().U8(0x02).U16(1).U16(1).Get()}, {1, {}}});
}

void BM_ParallelStrokesImport(benchmark::State& state) {
    const int64_t n = state.range(0);
    const swftest::Bytes small = MovieOf(2, largeshape::StrokedShape(1, largeshape::ParallelStrokes(uint32_t(n), 5, 400, 400, 2000), 0, 30000, 0, 3000));
    const swftest::Bytes large = MovieOf(2, largeshape::StrokedShape(1, largeshape::ParallelStrokes(uint32_t(4 * n), 5, 400, 400, 2000), 0, 90000, 0, 3000));
    TimeGrowth(state, n, [&](int64_t k) { Import(state, k == n ? small : large); });
}

void BM_SeparateSquaresImport(benchmark::State& state) {
    const int64_t n = state.range(0);
    const bool own = state.range(1) != 0;
    const swftest::Bytes small = MovieOf(32, largeshape::SquaresShape(1, uint32_t(n), own));
    const swftest::Bytes large = MovieOf(32, largeshape::SquaresShape(1, uint32_t(4 * n), own));
    TimeGrowth(state, n, [&](int64_t k) { Import(state, k == n ? small : large); });
}

// A staircase of N strokes, each its own path, written from its far end back: every path
// joins the one before it, so each join moves the whole run built so far unless the runs are
// joined before the edges move.
void BM_ReversedStrokeChainImport(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto chain = [](int64_t k) {
        std::vector<largeshape::Polyline> lines;
        for (int64_t i = k - 1; i >= 0; --i) {
            const int32_t step = static_cast<int32_t>(i / 2) * 10;
            if (i % 2 == 0) lines.push_back({{step, step}, {step + 10, step}});
            else lines.push_back({{step + 10, step}, {step + 10, step + 10}});
        }
        const int32_t side = static_cast<int32_t>(k / 2 + 1) * 10;
        return MovieOf(2, largeshape::StrokedShape(1, lines, 0, side, 0, side));
    };
    const swftest::Bytes small = chain(n), large = chain(4 * n);
    TimeGrowth(state, n, [&](int64_t k) { Import(state, k == n ? small : large); });
}

void BM_TweenOneLongOutline(benchmark::State& state) {
    using namespace tweentest;
    const int64_t n = state.range(0);
    struct Pair {
        std::unique_ptr<kepShape> a, b;
    };
    const int64_t arcsPer = state.range(1);  // arcs of the circle per 2 edges of the outline
    const auto make = [arcsPer](int64_t edges) {
        const int e = static_cast<int>(edges);
        const double r = 200000;
        std::vector<kepShapeRecord> from, to;
        AddOutline(from, Polygon(0, 0, r, e, 0, 0.001), 1, false);
        AddOutline(to, Circle(r * 0.1, 0, r * 0.8, static_cast<int>(edges * arcsPer / 2)), 1, false);
        return Pair{MakeDrawing(from, {kepColor(200, 40, 40)}), MakeDrawing(to, {kepColor(40, 40, 200)})};
    };
    const Pair small = make(n), large = make(4 * n);
    TimeGrowth(state, n, [&](int64_t k) {
        const Pair& p = k == n ? small : large;
        auto a = p.a->Clone();
        auto b = p.b->Clone();
        kepShapeTweenState st;
        st.frameIndex = 4;
        st.frameCount = 10;
        auto f = ShapeTweenFrame(a.get(), b.get(), st);
        benchmark::DoNotOptimize(f.get());
    });
}

void BM_FillScanStrokes(benchmark::State& state) {
    const int64_t n = state.range(0);
    const int64_t kind = state.range(1);
    const bool staggered = kind != 0;
    const auto strokes = [staggered, kind](int64_t k) {
        std::vector<kepShapeRecord> records;
        const auto stroke = [&records](int64_t i, int64_t x, int64_t y0, int64_t y1) {
            const uint16_t left = i % 2 == 0 ? 1 : 0;
            records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1, left, 1 - left, 0,
                                                          static_cast<int32_t>(x), static_cast<int32_t>(y0)));
            records.push_back(kepShapeRecord::Straight(0, static_cast<int32_t>(y1 - y0)));
        };
        std::mt19937 rng(7);
        std::uniform_int_distribution<int64_t> row(0, 2 * k - 1);
        for (int64_t i = 0; i < k; ++i) {
            if (kind == 2) stroke(i, 20 * (k - i), row(rng), 2 * k);
            else if (staggered) stroke(i, 20 * (k - i), i, 2 * k);
            else stroke(i, 20 * i, 0, 4000);
        }
        if (!staggered) stroke(0, 0, 5000, 6000);
        return records;
    };
    const std::vector<kepShapeRecord> small = strokes(n), large = strokes(4 * n);
    TimeGrowth(state, n, [&](int64_t k) {
        kepShape s;
        s.AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
        s.SetRecords(k == n ? small : large, false);
        s.RecomputeFills();
        benchmark::DoNotOptimize(s.firstPath);
    });
}

}  // namespace

BENCHMARK(BM_ParallelStrokesImport)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeparateSquaresImport)->Args({8000, 1})->Args({8000, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReversedStrokeChainImport)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TweenOneLongOutline)->Args({32000, 2})->Args({32000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillScanStrokes)
    ->Args({16000, 0})
    ->Args({4000, 1})
    ->Args({4000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
