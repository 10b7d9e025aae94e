// Merge, intersect and subtract of two shapes of N straight edges each (wobbly closed outlines
// that cross each other many times), of two random self-crossing polygons (dense crossings) and
// of two sets of random rectangles, each beside an outside clipping library on the same
// polygons; and the planarization of a star whose 2,000 edges nearly all cross each other.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/keptmemory.h"
#include "geometry/planarshape.h"

#ifdef PLINDORIA_HAVE_CLIPPER
#include <clipper.hpp>
#endif

namespace {

// Each iteration times only the operation, with the same monotonic clock for ours and the
// clipping library (manual time): pausing the benchmark's own timer reads the process CPU clock
// through a system call and would charge our side a few microseconds per iteration.
class OpClock {
public:
    explicit OpClock(benchmark::State& state) : m_state(state), m_start(std::chrono::steady_clock::now()) {}
    ~OpClock() {
        m_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    }
    OpClock(const OpClock&) = delete;
    OpClock& operator=(const OpClock&) = delete;

private:
    benchmark::State& m_state;
    std::chrono::steady_clock::time_point m_start;
};

std::vector<POINT> Outline(int n, double cx, double cy, double r, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> wobble(0.97, 1.03);
    std::vector<POINT> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, rr = r * wobble(rng);
        pts.push_back(POINT{int32_t(std::lround(cx + rr * std::cos(a))), int32_t(std::lround(cy + rr * std::sin(a)))});
    }
    return pts;
}

void Fill(v2::Shape& s, const std::vector<POINT>& pts) {
    s.fillStyleCount = 1;
    auto* p = new v2::Path(0, 0);
    for (size_t i = 0; i < pts.size(); ++i) p->InsertEdge(new v2::Edge(pts[i], pts[(i + 1) % pts.size()], 0, 1), nullptr);
    s.InsertPath(p, nullptr);
}

// One timed combination (0 merge, 1 intersect, 2 subtract) with the fill resolution that
// finishes it.
template <int Op>
void TimedCombine(benchmark::State& state, v2::Shape& a, const v2::Shape& b) {
    const OpClock clock(state);
    if (Op == 0) a.Merge(b);
    else if (Op == 1) a.Intersect(b);
    else a.Subtract(b);
    a.fillStyleCount = 2;
    a.RecomputeFills();
    benchmark::DoNotOptimize(a.firstPath);
}

struct Pair {
    static constexpr bool kResolvedFirst = false;
    std::vector<POINT> a, b;
    explicit Pair(int n) : a(Outline(n, 0, 0, 1e6, 1)), b(Outline(n, 2e5, 1e5, 1e6, 2)) {}
};

// One combination of a pair's outlines, with the fill resolution that finishes it. A pair whose
// kResolvedFirst is set has its outlines resolved before the timing, as a drawing's shapes are.
template <class PairOf, int Op>
void BM_ShapeOn(benchmark::State& state) {
    const PairOf pair(int(state.range(0)));
    v2::Shape b;
    Fill(b, pair.b);
    if (PairOf::kResolvedFirst) b.RecomputeFills();
    for (auto _ : state) {
        v2::Shape a;
        Fill(a, pair.a);
        if (PairOf::kResolvedFirst) a.RecomputeFills();
        TimedCombine<Op>(state, a, b);
        // The shape's destruction is not part of the operation.
        a.Clear();
    }
}

#ifdef PLINDORIA_HAVE_CLIPPER
// One timed run of the clipping library on subject and clip paths under the even-odd rule; the
// result's destruction is not part of the operation.
template <ClipperLib::ClipType Type>
ClipperLib::Paths TimedClip(benchmark::State& state, const ClipperLib::Paths& subject, const ClipperLib::Paths& clip) {
    ClipperLib::Paths out;
    const OpClock clock(state);
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    c.AddPaths(clip, ClipperLib::ptClip, true);
    c.Execute(Type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    benchmark::DoNotOptimize(out.data());
    return out;
}

template <class PairOf, ClipperLib::ClipType Type>
void BM_ClipperOn(benchmark::State& state) {
    const PairOf pair(int(state.range(0)));
    ClipperLib::Paths pa(1), pb(1);
    for (const POINT& p : pair.a) pa[0].push_back(ClipperLib::IntPoint(p.x, p.y));
    for (const POINT& p : pair.b) pb[0].push_back(ClipperLib::IntPoint(p.x, p.y));
    for (auto _ : state) TimedClip<Type>(state, pa, pb);
}
#endif

// Outlines that do not meet: the pair above with the second outline moved well clear of the
// first (boxes apart), each outline resolved before the timing as a drawing's shapes are; our
// combination takes its direct path there.
struct ApartPair {
    static constexpr bool kResolvedFirst = true;
    std::vector<POINT> a, b;
    explicit ApartPair(int n) : a(Outline(n, 0, 0, 1e6, 1)), b(Outline(n, 3e6, 0, 1e6, 2)) {}
};

// One outline within the other: the second outline at a third of the size inside the first
// (one box holds the other, the outlines do not meet), each resolved before the timing; our
// combination takes its direct path there.
struct WithinPair {
    static constexpr bool kResolvedFirst = true;
    std::vector<POINT> a, b;
    explicit WithinPair(int n) : a(Outline(n, 0, 0, 1e6, 1)), b(Outline(n, 1e5, 0, 3e5, 2)) {}
};

// Our three operations on one kind of pair, then the clipping library's three on the same pairs,
// named "<Operation><kind>/<vertices>".
template <class PairOf>
void RegisterPairKind(const std::string& kind, const std::vector<int64_t>& sizes) {
    const auto add = [&](const std::string& name, void (*run)(benchmark::State&)) {
        auto* b = benchmark::RegisterBenchmark((name + kind).c_str(), run);
        for (const int64_t n : sizes) b->Arg(n);
        b->Unit(benchmark::kMillisecond)->UseManualTime();
    };
    add("Merge", BM_ShapeOn<PairOf, 0>);
    add("Intersect", BM_ShapeOn<PairOf, 1>);
    add("Subtract", BM_ShapeOn<PairOf, 2>);
#ifdef PLINDORIA_HAVE_CLIPPER
    add("ClipperUnion", BM_ClipperOn<PairOf, ClipperLib::ctUnion>);
    add("ClipperIntersection", BM_ClipperOn<PairOf, ClipperLib::ctIntersection>);
    add("ClipperDifference", BM_ClipperOn<PairOf, ClipperLib::ctDifference>);
#endif
}

[[maybe_unused]] const bool kPairsRegistered = [] {
    RegisterPairKind<Pair>("", {100, 1000, 10000});
    RegisterPairKind<ApartPair>("Apart", {100, 1000});
    RegisterPairKind<WithinPair>("Within", {100, 1000});
    return true;
}();


// Dense crossings: two random self-crossing polygons of 1,000 vertices each in a 10^6 box
// (about 10^5 crossings each, and as many between them), or of 100 vertices (about 10^3); and
// two sets of 10,000 random rectangles each, one path per rectangle. Both under the even-odd rule, our combination (with
// the fill resolution that finishes it), warm and cold, beside the clipping library on the same
// input; the counter "area" lets the two results be compared.
std::vector<std::vector<POINT>> RandomRings(int kind, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<POINT>> rings;
    if (kind == 0 || kind == 2) {
        std::uniform_int_distribution<int32_t> d(0, 1000000);
        rings.emplace_back();
        for (int i = 0; i < (kind == 0 ? 1000 : 100); ++i) rings.back().push_back(POINT{d(rng), d(rng)});
    } else {
        std::uniform_int_distribution<int32_t> d(0, 1000000), size(1000, 20000);
        for (int i = 0; i < 10000; ++i) {
            const int32_t x = d(rng), y = d(rng), w = size(rng), h = size(rng);
            rings.push_back({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        }
    }
    return rings;
}

void FillRings(v2::Shape& s, const std::vector<std::vector<POINT>>& rings) {
    s.fillStyleCount = 1;
    for (const auto& pts : rings) {
        auto* p = new v2::Path(0, 0);
        for (size_t i = 0; i < pts.size(); ++i) p->InsertEdge(new v2::Edge(pts[i], pts[(i + 1) % pts.size()], 0, 1), nullptr);
        s.InsertPath(p, nullptr);
    }
}

double ShapeArea(const v2::Shape& s) {
    double total = 0;
    for (const v2::Path* p = s.firstPath; p; p = p->next)
        for (const v2::Edge* e = p->first; e; e = e->next)
            total += (double(e->start.x) * e->end.y - double(e->end.x) * e->start.y) / 2 * ((e->fill1 != 0) - (e->fill0 != 0));
    return total;
}

// Warm: the operations repeated after one untimed, each finding the memory the one before kept
// (pool blocks and pass arrays up to their bounds, geometry/keptmemory.h). Cold: everything kept given back before each operation
// (not timed), as the first operation after the program was idle finds it; every block and
// array is fresh from the system and faulted in during the operation.
template <int Op, bool Cold>
void BM_ShapeRandom(benchmark::State& state) {
    const auto ra = RandomRings(int(state.range(0)), 11), rb = RandomRings(int(state.range(0)), 12);
    v2::Shape b;
    FillRings(b, rb);
    double area = 0;
    if (!Cold) {
        // One operation first, not timed: the timed ones find the memory it kept.
        v2::Shape a;
        FillRings(a, ra);
        a.Merge(b);
        a.fillStyleCount = 2;
        a.RecomputeFills();
    }
    const size_t freshBefore = v2::KeptShapeMemoryNow().freshBlocks;
    for (auto _ : state) {
        if (Cold) v2::ReleaseKeptShapeMemory();
        v2::Shape a;
        FillRings(a, ra);
        TimedCombine<Op>(state, a, b);
        area = ShapeArea(a);
        a.Clear();
    }
    state.counters["area"] = area;
    // Pool blocks taken from the system per operation.
    state.counters["fresh_blocks"] =
        double(v2::KeptShapeMemoryNow().freshBlocks - freshBefore) / double(std::max<int64_t>(state.iterations(), 1));
    v2::ReleaseKeptShapeMemory();
}
// Argument 0: the dense polygons of 1,000 vertices; 2: of 100; 1: the rectangles.
BENCHMARK(BM_ShapeRandom<0, false>)->Name("MergeRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShapeRandom<1, false>)->Name("IntersectRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShapeRandom<2, false>)->Name("SubtractRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShapeRandom<0, true>)->Name("MergeRandomCold")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShapeRandom<1, true>)->Name("IntersectRandomCold")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShapeRandom<2, true>)->Name("SubtractRandomCold")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef PLINDORIA_HAVE_CLIPPER
template <ClipperLib::ClipType Type>
void BM_ClipperRandom(benchmark::State& state) {
    ClipperLib::Paths pa, pb;
    for (const auto& r : RandomRings(int(state.range(0)), 11)) {
        pa.emplace_back();
        for (const POINT& p : r) pa.back().push_back(ClipperLib::IntPoint(p.x, p.y));
    }
    for (const auto& r : RandomRings(int(state.range(0)), 12)) {
        pb.emplace_back();
        for (const POINT& p : r) pb.back().push_back(ClipperLib::IntPoint(p.x, p.y));
    }
    double area = 0;
    for (auto _ : state) {
        const ClipperLib::Paths out = TimedClip<Type>(state, pa, pb);
        area = 0;
        for (const auto& p : out) area += ClipperLib::Area(p);
    }
    state.counters["area"] = std::fabs(area);
}
BENCHMARK(BM_ClipperRandom<ClipperLib::ctUnion>)->Name("ClipperUnionRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ClipperRandom<ClipperLib::ctIntersection>)->Name("ClipperIntersectionRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ClipperRandom<ClipperLib::ctDifference>)->Name("ClipperDifferenceRandom")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

// A star polygon {n / (n/2)}: nearly every pair of its n edges crosses (about n^2 / 2
// crossings: two million for n = 2,001).
void BM_PlanarizeStar(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<POINT> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        v.push_back(POINT{int32_t(std::lround(1e6 * std::cos(a))), int32_t(std::lround(1e6 * std::sin(a)))});
    }
    for (auto _ : state) {
        v2::Shape s;
        auto* p = new v2::Path(0, 0);
        for (int i = 0, j = 0; i < n; ++i) {
            const int k = (j + n / 2) % n;
            p->InsertEdge(new v2::Edge(v[j], v[k], 1, 0), nullptr);
            j = k;
        }
        s.InsertPath(p, nullptr);
        s.Planarize();
        state.counters["edges"] = double(s.EdgeCount());
    }
}
BENCHMARK(BM_PlanarizeStar)->Arg(2001)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The hardest spread for the row pass: n edges across a wide box with random end heights, so
// that about n^2 / 4 crossings fall on as many distinct rows.
void BM_PlanarizeSpread(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> h(-(1 << 30), 1 << 30);
    for (auto _ : state) {
        v2::Shape s;
        for (int i = 0; i < n; ++i) {
            auto* p = new v2::Path(0, 0);
            p->InsertEdge(new v2::Edge(POINT{-(1 << 30), h(rng)}, POINT{1 << 30, h(rng)}, 1, 0), nullptr);
            s.InsertPath(p, nullptr);
        }
        s.Planarize();
        state.counters["edges"] = double(s.EdgeCount());
    }
}
BENCHMARK(BM_PlanarizeSpread)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
