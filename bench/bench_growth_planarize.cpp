// How the cost of importing shapes whose planarizing work lies far above their edges grows: each
// benchmark times a movie built here at size N and at 4N, and reports both, their ratio (counter
// "ratio") and how many of the movie's shapes were imported. Goal: every ratio at most 6; past the
// bounds (per shape, and for the whole import) the cost stays that of a shape at the bound.
//  - CurvesOverStrokesImport: one DefineShape (arg 1: 0) or DefineMorphShape (1) of N curves
//    crossed only inside their control triangles by N strokes: N^2 crossings (N = 400 within
//    the bound, 1,600 far past it).
//  - FansImport: one DefineShape of N fans of 181 strokes, each cut at 181 x 181 hot pixels
//    without a proper crossing (10 fans within the bound, 40 past it).
//  - NearBoundGridsImport: N DefineShapes each a grid of 630 x 630 strokes, just within the
//    per-shape bound: the import's budget stops them after a few.
//  - DiagonalBesideStepsImport: one DefineShape of N edges there and back along a diagonal and a
//    path of N unit steps two twips beside it: no crossing and no cut, but every step's pixel
//    lies near each diagonal (snap rounding's search, K x M point tests when it tested them all).
// Times are the thread's processor time.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/thread_seconds.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "tests/support/large_shape_tags.h"
#include "tests/support/planarize_layout_tags.h"
#include "timeline/movieclip.h"

namespace {

// Parses and imports the movie; the number of objects imported.
size_t Import(const swftest::Bytes& movie) {
    CSWFParse p;
    if (!p.ParseMemory(movie.data(), movie.size())) return 0;
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&p, &library);
    importer.ImportSWF(&p.Root(), &clip);
    return library.GetObjects().size();
}

// Times the import of small (size n) and large (4n) each iteration.
void TimeGrowth(benchmark::State& state, int64_t n, const swftest::Bytes& small, const swftest::Bytes& large) {
    double tSmall = 0, tLarge = 0;
    size_t objSmall = 0, objLarge = 0;
    for (auto _ : state) {
        tSmall += ThreadSeconds([&] { objSmall = Import(small); });
        tLarge += ThreadSeconds([&] { objLarge = Import(large); });
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["N"] = static_cast<double>(n);
    state.counters["ms_N"] = 1000 * tSmall / runs;
    state.counters["ms_4N"] = 1000 * tLarge / runs;
    state.counters["ratio"] = tSmall > 0 ? tLarge / tSmall : 0;
    state.counters["objects_N"] = static_cast<double>(objSmall);
    state.counters["objects_4N"] = static_cast<double>(objLarge);
}

swftest::Bytes Placed(std::vector<swftest::TagSpec> tags) {
    tags.push_back({26, swftest::Body().U8(0x02).U16(1).U16(1).Get()});
    tags.push_back({1, {}});
    return swftest::Movie(tags);
}

void BM_CurvesOverStrokesImport(benchmark::State& state) {
    using namespace planarlayouts;
    const int64_t n = state.range(0);
    const bool morph = state.range(1) != 0;
    const auto movie = [morph](int64_t k) {
        const auto records = CurvesOverStrokes(uint32_t(k), uint32_t(k));
        return Placed({{uint16_t(morph ? 46 : 2), morph ? MorphTag(1, records) : ShapeTag(1, records)}});
    };
    TimeGrowth(state, n, movie(n), movie(4 * n));
}

void BM_FansImport(benchmark::State& state) {
    using namespace planarlayouts;
    const int64_t n = state.range(0);
    const auto movie = [](int64_t k) { return Placed({{2, ShapeTag(1, Fans(uint32_t(k), 181, 181))}}); };
    TimeGrowth(state, n, movie(n), movie(4 * n));
}

void BM_NearBoundGridsImport(benchmark::State& state) {
    using namespace largeshape;
    const int64_t n = state.range(0);
    const auto movie = [](int64_t k) {
        std::vector<swftest::TagSpec> tags;
        for (int64_t i = 0; i < k; ++i) {
            tags.push_back({2, StrokedShape(uint16_t(i + 1), Grid(630, 20), 0, 631 * 20, 0, 631 * 20)});
        }
        return Placed(tags);
    };
    TimeGrowth(state, n, movie(n), movie(4 * n));
}

void BM_DiagonalBesideStepsImport(benchmark::State& state) {
    using namespace planarlayouts;
    const int64_t n = state.range(0);
    const auto movie = [](int64_t k) {
        return Placed({{2, ShapeTag(1, DiagonalBesideSteps(uint32_t(k), uint32_t(k), 2))}});
    };
    TimeGrowth(state, n, movie(n), movie(4 * n));
}

}  // namespace

BENCHMARK(BM_CurvesOverStrokesImport)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FansImport)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NearBoundGridsImport)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DiagonalBesideStepsImport)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);
