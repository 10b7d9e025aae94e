// Edges that cross each other in numbers, as movies give them, at 400 x 400 pixels:
//  - BM_ImportedMorphsDrawnTwice: a movie of 40 morphs of 700 strokes each (upright at the start,
//    level at the end, each crossing the others half way), each placed once at the ratio half
//    way, imported, its frame drawn twice with the same device. Counters: each draw's
//    milliseconds, their ratio (second / first), the in-betweens made per morph over both draws
//    (made: 1 when the second draw makes none), the second draw beside the kept in-betweens drawn
//    as plain shapes (second_vs_shapes: about 1 when it does no in-between work), and remade_ms,
//    what making the in-betweens planarized within one shape's bound takes, as every draw did
//    when they were too large to keep.
//  - BM_CrossingEdgesPerScanline: one shape of N and of 4N long strokes of random slope (16
//    segments each, so that edges begin on many scanlines) drawn as given, both in every
//    iteration: the rasteriser's cost as the edges of a scanline and their crossings grow.
//    Counters: "ratio" (4N / N) beside "nlogn", what n log n growth allows for the edges a
//    scanline holds (4 log(4e) / log(e), e = 2N).
//  - BM_CrossingStrokesImportAndDraw: a movie of one shape of N and of 4N long strokes of random
//    slope across the stage, each crossing about half the others, imported and drawn, both in
//    every iteration; counter "ratio" (4N / N). 350 strokes are planarized on import; 1,400 are
//    past the planarizing bound and kept as the movie gives them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/morphshape.h"
#include "geometry/shape.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "tests/support/large_shape_tags.h"
#include "timeline/charkey.h"
#include "timeline/movieclip.h"

namespace {

constexpr int32_t kSide = 400;  // the picture's pixels

double Millis(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A movie parsed and imported into a library and clip of its own.
struct Movie {
    CSWFParse parser;
    kepLibrary library;
    kepMovieClip clip;
    explicit Movie(const swftest::Bytes& bytes) {
        parser.dumpEnabled = parser.listingEnabled = false;
        if (!parser.ParseMemory(bytes.data(), bytes.size())) return;
        SWFImporter importer(&parser, &library);
        importer.ImportSWF(&parser.Root(), &clip);
    }
    // Its first frame drawn over the device, stage twips to pixels at scale.
    void Draw(CVGDevice& d, float scale) {
        kepCharacterList frame;
        kepFrameRange range;
        clip.CollectCharacters(frame, range);
        d.Clear();
        d.DrawCharacterList(frame, kepMatrix(scale, scale, 0, 0, 0, 0), kepCxform());
        benchmark::DoNotOptimize(d.PixelAt(kSide / 2, kSide / 2));
    }
};

void BM_ImportedMorphsDrawnTwice(benchmark::State& state) {
    const int32_t strokes = int32_t(state.range(0));
    const uint16_t count = uint16_t(state.range(1));
    const swftest::Bytes bytes = largeshape::UprightToLevelMovie(strokes, count, 32768);
    double first = 0, second = 0, shapes = 0, remade = 0, made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto movie = std::make_unique<Movie>(bytes);
        CVGDevice d;
        d.Create(kSide, kSide);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        movie->Draw(d, 1);
        first += Millis(t0);
        t0 = std::chrono::steady_clock::now();
        movie->Draw(d, 1);
        second += Millis(t0);
        state.PauseTiming();
        // The in-betweens the second draw found kept, placed as plain shapes where the frame
        // places the morphs: what drawing costs without any in-between work.
        kepCharacterList frame, plain;
        kepFrameRange range;
        movie->clip.CollectCharacters(frame, range);
        std::vector<std::shared_ptr<const kepShape>> kept;
        const kepMorphShape* one = nullptr;
        for (const auto& ch : frame.Items()) {
            const auto* m = dynamic_cast<const kepMorphShape*>(ch->key ? ch->key->GetObject() : nullptr);
            if (m == nullptr) continue;
            one = m;
            made += double(m->InBetweensMade()) / count;
            kept.push_back(m->InBetween(ch->ratio));
            auto c = std::make_unique<kepCharacter>(const_cast<kepShape*>(kept.back().get()), false);
            c->matrix = ch->matrix;
            plain.push_back(std::move(c));
        }
        state.ResumeTiming();
        t0 = std::chrono::steady_clock::now();
        d.Clear();
        d.DrawCharacterList(plain, kepMatrix(), kepCxform());
        benchmark::DoNotOptimize(d.PixelAt(kSide / 2, kSide / 2));
        shapes += Millis(t0);
        // One in-between made and planarized within one shape's bound, as every draw made each
        // morph's before they were kept (it held too many edges to keep): times the morphs.
        t0 = std::chrono::steady_clock::now();
        if (one != nullptr) benchmark::DoNotOptimize(one->MakeInBetween(32768 / 65535.0)->EdgeCount());
        remade += Millis(t0) * count;
        state.PauseTiming();
        plain.DeleteAll();
        frame.DeleteAll();
        movie.reset();
        state.ResumeTiming();
    }
    const auto runs = double(state.iterations());
    state.counters["first_ms"] = first / runs;
    state.counters["second_ms"] = second / runs;
    state.counters["ratio"] = first > 0 ? second / first : 0;
    state.counters["made"] = made / runs;
    state.counters["second_vs_shapes"] = shapes > 0 ? second / shapes : 0;
    state.counters["remade_ms"] = remade / runs;
}
BENCHMARK(BM_ImportedMorphsDrawnTwice)->Args({700, 40})->Unit(benchmark::kMillisecond);

// n strokes of random slope from the top of the picture to its bottom, 16 segments each, 1 px
// wide, kept as given.
std::unique_ptr<kepShape> SegmentedStrokes(uint32_t n) {
    const int32_t side = kSide * 20;
    std::vector<kepShapeRecord> records;
    for (const largeshape::Polyline& line : largeshape::CrossingStrokes(n, side)) {
        const auto [x0, y0] = line[0];
        const auto [x1, y1] = line[1];
        records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, x0, y0));
        int32_t px = x0, py = y0;
        for (int32_t s = 1; s <= 16; ++s) {
            const int32_t x = x0 + (x1 - x0) * s / 16, y = y0 + (y1 - y0) * s / 16;
            records.push_back(kepShapeRecord::Straight(x - px, y - py));
            px = x, py = y;
        }
    }
    auto shape = std::make_unique<kepShape>();
    auto line = std::make_unique<kepLineStyle>();
    line->width = 20;
    shape->AddLineStyle(std::move(line));
    shape->SetRecords(records, false);
    return shape;
}

void BM_CrossingEdgesPerScanline(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const std::unique_ptr<kepShape> small = SegmentedStrokes(n), large = SegmentedStrokes(4 * n);
    CVGDevice d;
    d.Create(kSide, kSide);
    double ms[2] = {0, 0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            d.Clear();
            d.DrawShape(k == 0 ? *small : *large, kepCxform(), kepMatrix(), false);
            benchmark::DoNotOptimize(d.PixelAt(kSide / 2, kSide / 2));
            ms[k] += Millis(t0);
        }
    }
    const auto runs = double(state.iterations());
    const double e = 2.0 * n;
    state.counters["n_ms"] = ms[0] / runs;
    state.counters["n4_ms"] = ms[1] / runs;
    state.counters["ratio"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
    state.counters["nlogn"] = 4 * std::log2(4 * e) / std::log2(e);
}
BENCHMARK(BM_CrossingEdgesPerScanline)->Arg(350)->Unit(benchmark::kMillisecond);

// A movie of one DefineShape of n crossing strokes, 1 px wide, over a stage of 1,000 px.
swftest::Bytes CrossingStrokesMovie(uint32_t n) {
    constexpr int32_t side = 20000;
    return swftest::Movie({{2, largeshape::StrokedShape(1, largeshape::CrossingStrokes(n, side), 0, side, 0, side)},
                           {26, swftest::Body().U8(0x02).U16(1).U16(1).Get()},
                           {1, {}}},
                          10, false, FRect(0, side, 0, side));
}

void BM_CrossingStrokesImportAndDraw(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const swftest::Bytes movies[2] = {CrossingStrokesMovie(n), CrossingStrokesMovie(4 * n)};
    double ms[2] = {0, 0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            Movie movie(movies[k]);
            CVGDevice d;
            d.Create(kSide, kSide);
            movie.Draw(d, float(kSide) / 1000);
            ms[k] += Millis(t0);
        }
    }
    const auto runs = double(state.iterations());
    state.counters["n_ms"] = ms[0] / runs;
    state.counters["n4_ms"] = ms[1] / runs;
    state.counters["ratio"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
}
BENCHMARK(BM_CrossingStrokesImportAndDraw)->Arg(350)->Unit(benchmark::kMillisecond);

}  // namespace
