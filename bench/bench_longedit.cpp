// A movie of one long edit text that draws, as plindoria-export takes it: a DefineFont2 that only
// names "Arial" (no glyphs: the system's font draws it) and one DefineEditText in it at 12 px of N
// characters "ab ab ab ..." (word wrap and multiline set, no layout record) in a box 100 px wide,
// placed once on a 550 x 400 stage; the text wraps at its box into thousands of lines. Each run
// parses the movie, imports it, lays its text out, draws the first frame at 550 x 400 and tests
// a point far from the text (hits_far_corner: 0) and the pixels of the text's first line (one on
// a letter: hits_letter 1), then closes it.
//   BM_LongEditText  N = 640,000 and 1,040,000 characters in one run:
//     ms_640k, ms_1040k     the whole export of each (the best of the runs, processor time of the
//                           thread); goal: under 5,000 at 1,040,000;
//     ratio                 the second over the first (1.625 where the work follows the characters;
//                           the picture shows the same part of both);
//     mb_kept_1040k         the memory the imported movie of 1,040,000 characters keeps while it is
//                           drawn, counted by the C library's allocator (goal: under 600);
//     ink_pixels            the pixels of the picture the text darkens (it draws: above 0).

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
    const std::string face = "Arial";
    Body font;
    font.U16(1).U8(0).U8(0).U8(uint32_t(face.size())).Raw(Bytes(face.begin(), face.end())).U16(0).U16(0);
    std::string content;
    content.reserve(n + 3);
    while (content.size() < n) content += "ab ";
    content.resize(n);
    Body text;
    // HasText, WordWrap, Multiline, HasTextColor, HasFont; font 1 at 240 twips, black.
    text.U16(2).Rect(0, 2000, 0, 4000).U8(0x80 | 0x40 | 0x20 | 0x04 | 0x01).U8(0).U16(1).U16(240);
    text.U8(0).U8(0).U8(0).U8(255);
    text.Str("");
    text.Str(content);
    return swftest::Movie({{48, font.Get()}, {37, text.Get()}, {26, Body().U8(0x02).U16(1).U16(2).Get()}, {1, {}}});
}

int64_t BytesInUse() {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks) + int64_t(m.hblkhd);
}

struct Result {
    double seconds = 0;
    int64_t kept = 0;
    bool hitMiss = true, hitLetter = false;
    int64_t ink = 0;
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
        // The first line of the text (12 px high, from 2 px inside the box's top left).
        for (int32_t y = 0; y < 20 && !r.hitLetter; ++y)
            for (int32_t x = 0; x < 40 && !r.hitLetter; ++x)
                r.hitLetter = frame.HitTest(THitPoint(POINT{x, y}, kepMatrix())) != nullptr;
        for (int32_t y = 0; y < device.Height(); ++y)
            for (int32_t x = 0; x < device.Width(); ++x) r.ink += (device.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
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
    state.counters["ink_pixels"] = double(last.ink);
    state.counters["ms_640k"] = bestSmall * 1e3;
    state.counters["ms_1040k"] = bestLarge * 1e3;
    state.counters["ratio"] = bestLarge / bestSmall;
    state.counters["mb_kept_1040k"] = double(last.kept) / 1e6;
}

}  // namespace

BENCHMARK(BM_LongEditText)->Unit(benchmark::kMillisecond)->Iterations(2);
