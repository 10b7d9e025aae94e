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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/thread_seconds.h"
#include "export/svgwriter.h"
#include "geometry/hitpoint.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "tests/support/doubled_movies.h"
#include "text/text.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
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

}  // namespace

BENCHMARK(BM_DoubledSprites)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DoubledButtons)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DoubledSpriteWalks)->Unit(benchmark::kMillisecond)->Iterations(2);
