// Importing the shared SWF corpus (parse, then every definition into a library and the main
// timeline into a clip) beside parsing it alone, and the part of the import spent turning shape
// tags into planarized shapes. The import's cost over the parse is the ratio of the first two;
// the planarizing share is the third over the second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "geometry/shapeparser.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

const std::vector<std::vector<uint8_t>>& Corpus() {
    static const std::vector<std::vector<uint8_t>> movies = [] {
        std::vector<std::vector<uint8_t>> out;
        const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
        if (!std::filesystem::is_directory(dir)) return out;
        std::vector<std::filesystem::path> paths;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".swf") paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            CSWFParse p;
            if (p.ParseMemory(file.data(), file.size())) out.push_back(std::move(file));
        }
        return out;
    }();
    return movies;
}

void BM_ParseCorpus(benchmark::State& state) {
    const auto& movies = Corpus();
    if (movies.empty()) state.SkipWithError("no SWF corpus");
    for (auto _ : state) {
        for (const auto& m : movies) {
            CSWFParse p;
            benchmark::DoNotOptimize(p.ParseMemory(m.data(), m.size()));
        }
    }
}

void BM_ImportCorpus(benchmark::State& state) {
    const auto& movies = Corpus();
    if (movies.empty()) state.SkipWithError("no SWF corpus");
    for (auto _ : state) {
        for (const auto& m : movies) {
            CSWFParse p;
            if (!p.ParseMemory(m.data(), m.size())) continue;
            kepLibrary library;
            kepMovieClip clip;
            SWFImporter importer(&p, &library);
            benchmark::DoNotOptimize(importer.ImportSWF(&p.Root(), &clip));
        }
    }
}

// The shapes of every DefineShape tag read and planarized as the import does, parse excluded.
void BM_PlanarizeCorpusShapes(benchmark::State& state) {
    const auto& movies = Corpus();
    if (movies.empty()) state.SkipWithError("no SWF corpus");
    std::vector<std::unique_ptr<CSWFParse>> parsed;
    for (const auto& m : movies) {
        auto p = std::make_unique<CSWFParse>();
        if (p->ParseMemory(m.data(), m.size())) parsed.push_back(std::move(p));
    }
    for (auto _ : state) {
        for (const auto& p : parsed) {
            for (CSWFTag* t : p->Root().children) {
                const SwfTag c = t->code;
                if (c != SwfTag::DefineShape && c != SwfTag::DefineShape2 && c != SwfTag::DefineShape3 &&
                    c != SwfTag::DefineShape4) {
                    continue;
                }
                const auto& buf = p->buffer();
                if (t->recordOffset > buf.size() || t->recordSize > buf.size() - t->recordOffset) continue;
                std::vector<std::unique_ptr<kepShape>> shapes;
                kepShapeParser parser(nullptr);
                if (parser.ParseShapeTag(buf.data() + t->recordOffset, t->recordSize, shapes) != 1) continue;
                for (auto& s : shapes) {
                    s->Planarize();
                    s->Normalize();
                }
                benchmark::DoNotOptimize(shapes.data());
            }
        }
    }
}

}  // namespace

BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanarizeCorpusShapes)->Unit(benchmark::kMillisecond);
