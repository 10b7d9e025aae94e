// Movies whose clips place the clip before them twice at every level (tests/support/doubled_movies.h:
// a few hundred bytes, 2^n copies of a square). Each case times what the program does with such a
// movie's first frame, one walk after the other: the import into a document (each placement
// measuring what it places), a bounds query of the frame, a hit test that misses and one that hits,
// the drawing at 550 x 400 and the document's SVG text. The walks that must visit every copy keep
// to the bound of their meter (timeline/walkmeter.h), which follows what the movie holds, not the
// copies it asks for.
//
// The growth cases time depth N and N + 2 (four times the copies) in one run and report
//   ratio          the time at N + 2 over the time at N (the goal: about 1.2 at most; 4 where the
//                  walks visit every copy);
//   ms_N, ms_N2    the two times (the best of the runs, processor time of the thread).
// The walk case reports each walk's time (milliseconds) for the sprite movie at depths 14, 18 and
// 22: import_14, bounds_14, hitmiss_14, hit_14, draw_14, svg_14, ... .
// The costly cases double a leaf that is dear to visit (a polygon of 10,000 edges; a square over
// the whole stage) N and N + 2 levels and time, beside each other in one run, the drawing at
// 550 x 400 and at 6,000 x 4,364, a hit test that misses every copy and the SVG text, each walk
// charged its work: ms_N, ms_N2 and ratio as above (the goal: about 1, the walks being cut by the
// work they do), and the total's parts for N + 2 (draw_ms, bigdraw_ms, hitmiss_ms, svg_ms,
// svg_mb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench/thread_seconds.h"
#include "export/svgwriter.h"
#include "geometry/hitpoint.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "tests/support/doubled_clips.h"
#include "tests/support/doubled_movies.h"
#include "text/text.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

using doubledmovie::Kind;

struct Walks {
    double import = 0, bounds = 0, hitMiss = 0, hit = 0, draw = 0, svg = 0;
    double Total() const { return import + bounds + hitMiss + hit + draw + svg; }
};

Walks Run(const swftest::Bytes& movie) {
    Walks w;
    CSWFParse parser;
    parser.dumpEnabled = parser.listingEnabled = false;
    DocSettings settings;
    kepLibrary library;
    w.import = ThreadSeconds([&] {
        if (!parser.ParseMemory(movie.data(), movie.size())) return;
        settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
        SWFImporter importer(&parser, &library);
        importer.ImportSWF(&parser.Root(), settings.scene.get());
        LayOutImportedTexts(library);
    });
    kepCharacterList frame;
    settings.scene->CollectCharacters(frame, kepFrameRange{});
    RECT bounds{};
    w.bounds = ThreadSeconds([&] { frame.GetBounds(&bounds, nullptr); });
    // A pixel inside the copies' square that no copy covers, and one of the copy drawn first.
    const int32_t x = doubledmovie::kTopX / 20, y = doubledmovie::kTopY / 20;
    w.hitMiss = ThreadSeconds([&] { benchmark::DoNotOptimize(frame.HitTest(THitPoint(POINT{x, y + 24}, kepMatrix()))); });
    w.hit = ThreadSeconds([&] { benchmark::DoNotOptimize(frame.HitTest(THitPoint(POINT{x + 1, y + 1}, kepMatrix()))); });
    CVGDevice device;
    device.Create(550, 400);
    device.Clear();
    w.draw = ThreadSeconds([&] { device.DrawCharacterList(frame, kepMatrix(), kepCxform()); });
    w.svg = ThreadSeconds([&] { benchmark::DoNotOptimize(SvgWriter(&settings, "").BuildText().size()); });
    return w;
}

void Growth(benchmark::State& state, Kind kind, int n) {
    const swftest::Bytes small = doubledmovie::Movie(kind, n), large = doubledmovie::Movie(kind, n + 2);
    double bestSmall = 1e30, bestLarge = 1e30;
    for (auto _ : state) {
        bestSmall = std::min(bestSmall, Run(small).Total());
        bestLarge = std::min(bestLarge, Run(large).Total());
    }
    state.counters["ms_N"] = bestSmall * 1e3;
    state.counters["ms_N2"] = bestLarge * 1e3;
    state.counters["ratio"] = bestLarge / bestSmall;
}

void BM_DoubledSprites(benchmark::State& state) { Growth(state, Kind::kSprite, int(state.range(0))); }
void BM_DoubledButtons(benchmark::State& state) { Growth(state, Kind::kButton, int(state.range(0))); }

void BM_DoubledSpriteWalks(benchmark::State& state) {
    std::vector<std::pair<int, Walks>> best;
    for (auto _ : state) {
        for (int n : {14, 18, 22}) {
            const Walks w = Run(doubledmovie::Movie(Kind::kSprite, n));
            auto it = std::find_if(best.begin(), best.end(), [n](const auto& b) { return b.first == n; });
            if (it == best.end()) {
                best.emplace_back(n, w);
            } else if (w.Total() < it->second.Total()) {
                it->second = w;
            }
        }
    }
    for (const auto& [n, w] : best) {
        const std::string at = "_" + std::to_string(n);
        state.counters["import" + at] = w.import * 1e3;
        state.counters["bounds" + at] = w.bounds * 1e3;
        state.counters["hitmiss" + at] = w.hitMiss * 1e3;
        state.counters["hit" + at] = w.hit * 1e3;
        state.counters["draw" + at] = w.draw * 1e3;
        state.counters["svg" + at] = w.svg * 1e3;
    }
}

// The walks over 2^levels copies of the leaf in place on the stage of a document.
struct CostlyWalks {
    double draw = 0, bigDraw = 0, hitMiss = 0, svg = 0;
    size_t svgBytes = 0;
    double Total() const { return draw + bigDraw + hitMiss + svg; }
};

CostlyWalks RunCostly(std::unique_ptr<kepShape> (*leaf)(), int levels) {
    CostlyWalks w;
    DocSettings settings;
    kepLibrary library;
    settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
    kepMCObj* top = doubledclips::BuildOver(library, leaf(), levels, kepMatrix()).back();
    settings.scene->layers[0]->clips[0]->AddInstance(top, kepMatrix(), kepCxform(), 0, nullptr);
    kepCharacterList frame;
    settings.scene->CollectCharacters(frame, kepFrameRange{});
    for (const auto& [width, height] : {std::pair{550, 400}, std::pair{6000, 4364}}) {
        CVGDevice device;
        device.Create(width, height);
        device.Clear();
        const float sx = float(width) / 550, sy = float(height) / 400;
        device.scale = std::sqrt(double(sx) * sy);
        (width == 550 ? w.draw : w.bigDraw) =
            ThreadSeconds([&] { device.DrawCharacterList(frame, kepMatrix(sx, sy, 0, 0, 0, 0), kepCxform()); });
    }
    // Inside every copy's box, outside the polygon (a corner of the stage square is hit).
    w.hitMiss = ThreadSeconds([&] { benchmark::DoNotOptimize(frame.HitTest(THitPoint(POINT{4, 4}, kepMatrix()))); });
    w.svg = ThreadSeconds([&] { w.svgBytes = SvgWriter(&settings, "").BuildText().size(); });
    return w;
}

std::unique_ptr<kepShape> DetailedLeaf() { return doubledclips::Polygon(10000, 5500, 4000, 3900); }
std::unique_ptr<kepShape> StageLeaf() { return doubledclips::Rect(RECT{0, 0, 11000, 8000}); }

void CostlyGrowth(benchmark::State& state, std::unique_ptr<kepShape> (*leaf)()) {
    const int n = int(state.range(0));
    double bestSmall = 1e30;
    CostlyWalks bestLarge;
    bestLarge.draw = 1e30;
    for (auto _ : state) {
        bestSmall = std::min(bestSmall, RunCostly(leaf, n).Total());
        const CostlyWalks large = RunCostly(leaf, n + 2);
        if (large.Total() < bestLarge.Total()) bestLarge = large;
    }
    state.counters["ms_N"] = bestSmall * 1e3;
    state.counters["ms_N2"] = bestLarge.Total() * 1e3;
    state.counters["ratio"] = bestLarge.Total() / bestSmall;
    state.counters["draw_ms"] = bestLarge.draw * 1e3;
    state.counters["bigdraw_ms"] = bestLarge.bigDraw * 1e3;
    state.counters["hitmiss_ms"] = bestLarge.hitMiss * 1e3;
    state.counters["svg_ms"] = bestLarge.svg * 1e3;
    state.counters["svg_mb"] = double(bestLarge.svgBytes) / (1 << 20);
}

void BM_CostlyDetailedCopies(benchmark::State& state) { CostlyGrowth(state, DetailedLeaf); }
void BM_CostlyStageCopies(benchmark::State& state) { CostlyGrowth(state, StageLeaf); }

}  // namespace

BENCHMARK(BM_CostlyDetailedCopies)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CostlyStageCopies)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DoubledSprites)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DoubledButtons)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DoubledSpriteWalks)->Unit(benchmark::kMillisecond)->Iterations(2);
