// The template chooser's thumbnails, offscreen: 30 templates of one category drawn by the chooser's
// worker (the dialog made, its grid listed, the worker's results queued to this thread until all
// 30 have arrived) beside the same reads and drawings (normal and hovered, into QImages) done in a
// loop on this thread. The worker run also reports the user-interface thread's longest stall while
// it waits (counter stall_ms): the longest gap between two ticks of a 2 ms timer beyond its
// interval, which is what a user would feel; the loop beside it stalls the thread for its whole
// time.
// Goal: the worker run within 1.3 times the loop (the hand-over costs little), the stall a small
// fraction of one thumbnail.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/document/templatefile.h"
#include "library/ui/dlgtemplates.h"
#include "bench/qt_bench_support.h"
#include "startup/registerengine.h"
#include "tests/support/template_fixtures.h"

namespace {

constexpr int kTemplates = 30;

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-templates-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::filesystem::create_directories(pattern + "/Templates/01_Logos");
        for (int i = 0; i < kTemplates; ++i)
            templatetest::WriteBytes(pattern + "/Templates/01_Logos/t" + std::to_string(100 + i) + ".pdz",
                                     templatetest::TemplateBytes(640, 480, 0xF0F0F0, 20 + i * 5, 40, 200 + i * 4,
                                                                 kepColor(uint8_t(i * 8), 90, 200, 255)));
        return pattern;
    }();
    return folder;
}

QImage ToImage(const TemplatePicture& p) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(p.pixels.data() + size_t(y) * size_t(p.width), p.width, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

void BM_ChooserWorker30(benchmark::State& state) {
    const std::string templates = Folder() + "/Templates";
    double longestStallMs = 0;
    for (auto _ : state) {
        CDlgTemplates chooser(templates);
        QListWidget* grid = chooser.Grid(0);
        QApplication::processEvents();  // the dialog's own set-up events, before the worker counts
        // A probe timer every 2 ms: the longest gap between two of its ticks, less the 2 ms, is
        // the longest time the thread could not answer.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestStallMs = std::max(longestStallMs, (now - last) / 1e6 - 2.0);
            last = now;
        });
        probe.start(2);
        for (;;) {
            int drawn = 0;
            for (int i = 0; i < grid->count(); ++i) drawn += CDlgTemplates::IsDrawn(grid->item(i)) ? 1 : 0;
            if (drawn == grid->count() && !chooser.WorkerRunning()) break;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        benchmark::DoNotOptimize(grid->count());
    }
    state.counters["stall_ms"] = longestStallMs;
}
BENCHMARK(BM_ChooserWorker30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameReadsAndDrawsInALoop(benchmark::State& state) {
    const std::vector<std::string> paths = FindTemplates(Folder() + "/Templates/01_Logos");
    CDlgTemplates sizes(Folder() + "/Templates");
    const QSize cell = sizes.CellSize();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const DocumentReadResult doc = ReadTemplateDocument(path);
            QImage normal = ToImage(DrawTemplateThumbnail(doc, cell.width(), cell.height(), false));
            QImage hovered = ToImage(DrawTemplateThumbnail(doc, cell.width(), cell.height(), true));
            benchmark::DoNotOptimize(normal.constBits());
            benchmark::DoNotOptimize(hovered.constBits());
        }
    }
}
BENCHMARK(BM_SameReadsAndDrawsInALoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    const int result = bench_qt::RunOffscreenBenchmarks(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return result;
}
