// Writing the SVG text of a document of 10,000 shapes (rectangles in groups of their own, each
// placed with its own matrix) beside the bare number formatting of the same text: std::to_chars
// of every number the writer puts out (matrix, opacities, path points), in the general format
// with six digits, into one string. Goal: the writer within 3 times the formatting alone.
#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "timeline/docsettings.h"
#include "export/svgwriter.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

constexpr int kShapes = 10000;

struct BenchDoc {
    BenchDoc() {
        settings.scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        kepFrameClip& frame = *settings.scene->layers[0]->clips[0];
        for (int i = 0; i < kShapes; ++i) {
            auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
            fill->color = kepColor(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), uint8_t(128 + i % 128));
            auto shape = std::make_unique<kepShape>();
            const int32_t w = 20 + i % 97 * 3, h = 20 + i % 89 * 5;
            shape->MakeRect(RECT{0, 0, w, h}, std::move(fill), nullptr);
            auto group = std::make_unique<kepMCObj>(kepObjGroup);
            group->GetMovieClip()->layers[0]->clips[0]->SetShape(std::move(shape));
            kepMCObj* g = library.Add(std::move(group));
            const float s = 1.0f + float(i % 7) / 8;
            const kepMatrix m(s, s, 0.125f * float(i % 3), 0, (i % 100) * 110 + 7, (i / 100) * 80 + 3);
            frame.AddInstance(g, m, kepCxform(), 0, nullptr);
            // The numbers the writer puts out for this shape.
            const double nums[] = {s, 0.125 * (i % 3), 0, s, ((i % 100) * 110 + 7) / 20.0, ((i / 100) * 80 + 3) / 20.0,
                                   1, (128 + i % 128) / 255.0, 0, 0, w / 20.0, 0, w / 20.0, h / 20.0, 0, h / 20.0, 0,
                                   0};
            numbers.insert(numbers.end(), std::begin(nums), std::end(nums));
        }
    }
    DocSettings settings;
    kepLibrary library;
    std::vector<double> numbers;
};

BenchDoc& Doc() {
    static BenchDoc doc;
    return doc;
}

void BM_SvgWriterText(benchmark::State& state) {
    BenchDoc& doc = Doc();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = SvgWriter(&doc.settings, "").BuildText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SvgWriterText)->Unit(benchmark::kMillisecond);

void BM_ToCharsSameNumbers(benchmark::State& state) {
    BenchDoc& doc = Doc();
    for (auto _ : state) {
        std::string text;
        char buf[32];
        for (double v : doc.numbers) {
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
            text.append(buf, r.ptr);
            text += ' ';
        }
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ToCharsSameNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
