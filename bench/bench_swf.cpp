// The SWF reader over the shared corpus, in MB/s of uncompressed movie, beside zlib inflating the
// same compressed bodies alone (the floor any reader of compressed movies pays).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "swf/swfparse.h"

namespace {

// Loads the movies once, on the first call to Corpus, and keeps them in memory, so disk reads and
// the trial parse stay out of the timed loops. The benchmarks then walk that same list, either
// parsing whole files or inflating just the bodies. Both sides add imageSize per movie, header
// included, so their rates compare directly for the compressed movies.
struct Movie {
    std::vector<uint8_t> file;
    size_t imageSize = 0;  // header + uncompressed body
    bool compressed = false;
};

const std::vector<Movie>& Corpus() {
    static const std::vector<Movie> movies = [] {
        std::vector<Movie> out;
        const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
        // A missing folder yields an empty list, which the benchmarks report as a skip error.
        if (!std::filesystem::is_directory(dir)) return out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".swf") continue;
            std::ifstream in(e.path(), std::ios::binary);
            Movie m;
            m.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The size test comes first: it guards the signature read here and keeps file.size() -
            // 8 from wrapping in the zlib loop.
            if (m.file.size() < 8 || (m.file[0] != 'F' && m.file[0] != 'C')) continue;
            CSWFParse p;
            // Movies the reader rejects are dropped, so no timed pass measures an early failure.
            if (!p.ParseMemory(m.file.data(), m.file.size())) continue;
            m.imageSize = p.buffer().size();
            m.compressed = m.file[0] == 'C';
            out.push_back(std::move(m));
        }
        return out;
    }();
    return movies;
}

void Parse(benchmark::State& state, bool compressedOnly) {
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no SWF corpus");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const Movie& m : movies) {
            if (compressedOnly && !m.compressed) continue;
            CSWFParse p;
            benchmark::DoNotOptimize(p.ParseMemory(m.file.data(), m.file.size()));
            bytes += static_cast<int64_t>(m.imageSize);
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_SwfParseCompressedMovies(benchmark::State& state) { Parse(state, true); }
void BM_SwfParseAllMovies(benchmark::State& state) { Parse(state, false); }

void BM_ZlibInflateCompressedMovies(benchmark::State& state) {
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no SWF corpus");
        return;
    }
    int64_t bytes = 0;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const Movie& m : movies) {
            if (!m.compressed) continue;
            // The buffer is reused across movies, so it stops reallocating once it has held the
            // largest.
            out.resize(m.imageSize);
            // uncompress takes the capacity in n and overwrites it with the length written, so it
            // is set afresh for each movie: an imageSize of 1000 gives 992.
            uLongf n = static_cast<uLongf>(m.imageSize - 8);
            benchmark::DoNotOptimize(uncompress(out.data() + 8, &n, m.file.data() + 8, static_cast<uLong>(m.file.size() - 8)));
            bytes += static_cast<int64_t>(m.imageSize);
        }
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_SwfParseCompressedMovies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateCompressedMovies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwfParseAllMovies)->Unit(benchmark::kMillisecond);
