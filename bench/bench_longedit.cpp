// A movie of one long edit text, as plindoria-export takes it: one DefineEditText of N letters "a"
// (one word; word wrap and multiline set, no font of its own) in a box 100 px wide, placed once on
// a 550 x 400 stage. Each run parses the movie, imports it, lays its text out, draws the first frame
// at 550 x 400 and tests a point far from the text (hits_far_corner: 0) and one on its first
// letter (hits_letter), then closes it.
//   BM_LongEditText  N = 640,000 and 1,040,000 characters in one run:
//     ms_640k, ms_1040k     the whole export of each (the best of the runs, processor time of the
//                           thread); goal: under 5,000 at 1,040,000;
//     ratio                 the second over the first (1.625 where the work follows the characters;
//                           the picture shows about the same part of both);
//     mb_kept_1040k         the memory the imported movie of 1,040,000 characters keeps while it is
//                           drawn, counted by the C library's allocator (goal: under 600).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/thread_seconds.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "tests/swf/swf_fixtures.h"
#include "timeline/charkey.h"
#include "timeline/movieclip.h"

namespace {

using swftest::Body;
using swftest::Bytes;

Bytes LongEditMovie(size_t n) {
    Body text;
    text.U16(1).Rect(0, 2000, 0, 4000).U8(0x80 | 0x40 | 0x20 | 0x04).U8(0);
    text.U8(0).U8(0).U8(0).U8(255);
    text.Str("");
    text.Str(std::string(n, 'a'));
    return swftest::Movie({{37, text.Get()}, {26, Body().U8(0x02).U16(1).U16(1).Get()}, {1, {}}});
}

int64_t BytesInUse() {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks) + int64_t(m.hblkhd);
}

struct Result {
    double seconds = 0;
    int64_t kept = 0;
    bool hitMiss = true, hitLetter = false;
};

Result Export(const Bytes& movie) {
    Result r;
    const int64_t before = BytesInUse();
    r.seconds = ThreadSeconds([&] {
        kepLibrary library;
        kepMovieClip clip;
        {
            CSWFParse parser;
            if (!parser.ParseMemory(movie.data(), movie.size())) return;
            SWFImporter importer(&parser, &library);
            importer.ImportSWF(&parser.Root(), &clip);
        }
        LayOutImportedTexts(library);
        kepCharacterList frame;
        clip.CollectCharacters(frame, kepFrameRange{});
        CVGDevice device;
        if (!device.Create(550, 400)) return;
        device.background = kepColor(255, 255, 255, 255);
        device.Clear();
        device.DrawCharacterList(frame, kepMatrix(), kepCxform());
        r.kept = BytesInUse() - before;
        r.hitMiss = frame.HitTest(THitPoint(POINT{500, 380}, kepMatrix())) != nullptr;
        r.hitLetter = frame.HitTest(THitPoint(POINT{6, 10}, kepMatrix())) != nullptr;
        benchmark::DoNotOptimize(device.Bits());
    });
    return r;
}

void BM_LongEditText(benchmark::State& state) {
    const Bytes small = LongEditMovie(640000), large = LongEditMovie(1040000);
    double bestSmall = 1e30, bestLarge = 1e30;
    Result last;
    for (auto _ : state) {
        bestSmall = std::min(bestSmall, Export(small).seconds);
        last = Export(large);
        bestLarge = std::min(bestLarge, last.seconds);
    }
    state.counters["hits_letter"] = last.hitLetter ? 1 : 0;
    state.counters["hits_far_corner"] = last.hitMiss ? 1 : 0;
    state.counters["ms_640k"] = bestSmall * 1e3;
    state.counters["ms_1040k"] = bestLarge * 1e3;
    state.counters["ratio"] = bestLarge / bestSmall;
    state.counters["mb_kept_1040k"] = double(last.kept) / 1e6;
}

}  // namespace

BENCHMARK(BM_LongEditText)->Unit(benchmark::kMillisecond)->Iterations(2);
