// Building the planar map of N random edges: straight edges in chains of ten, with a tenth of
// them quadratic (flattened into chords by the build).
#include <benchmark/benchmark.h>

#include <random>

#include "geometry/planarmap.h"
#include "geometry/planarshape.h"

namespace {

// Adds the edges in paths of up to ten, each path starting at a random point and each edge going
// on from the end of the one before. The count made runs on across paths, so the last path is
// shorter when edges is not a multiple of ten, and the curve, taken where made % 10 is 0, is the
// first edge of its path.
void FillShape(v2::Shape& s, int64_t edges, bool withCurves) {
    // The fixed seed gives each run of the program the same edges, so times can be compared.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> d(-1000000, 1000000);
    std::uniform_int_distribution<int32_t> step(-20000, 20000);
    int64_t made = 0;
    while (made < edges) {
        auto* p = new v2::Path(1, 0);
        POINT cur{d(rng), d(rng)};
        for (int k = 0; k < 10 && made < edges; ++k, ++made) {
            const POINT next{cur.x + step(rng), cur.y + step(rng)};
            if (withCurves && made % 10 == 0) {
                const POINT c{cur.x + step(rng), cur.y + step(rng)};
                p->InsertEdge(new v2::Edge(cur, c, next, 0, 1), nullptr);
            } else {
                p->InsertEdge(new v2::Edge(cur, next, 0, 1), nullptr);
            }
            cur = next;
        }
        s.InsertPath(p, nullptr);
    }
}

// The shape is filled before the loop, so only Build is timed; the pieces counter is read after
// the last build.
void BuildMap(benchmark::State& state, bool withCurves) {
    v2::Shape shape;
    FillShape(shape, state.range(0), withCurves);
    v2::PlanarMap map;
    for (auto _ : state) {
        map.Build(shape);
        benchmark::DoNotOptimize(map.vertices.size());
    }
    state.counters["pieces"] = static_cast<double>(map.PieceCount());
    state.SetComplexityN(state.range(0));
}

void BM_PlanarMapStraight(benchmark::State& state) { BuildMap(state, false); }
void BM_PlanarMapWithCurves(benchmark::State& state) { BuildMap(state, true); }

}  // namespace

BENCHMARK(BM_PlanarMapStraight)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_PlanarMapWithCurves)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
