// Start to first paint of the main window, offscreen: the program's shell (settings, subjects,
// frame with ribbon, panes and canvas, a new document, placement) until the canvas has painted,
// beside a bare main window with three docked panes and a central widget shown until it has
// painted; and the shell started on a saved logo of 41 rectangles of 511 x 366 px, each with a
// glow, a drop shadow and a bevel of blur 30, until the canvas has painted it, beside the same logo
// opened in the running program; view_w and view_h are the canvas's size in pixels (a larger
// screen: QT_QPA_PLATFORM=offscreen:configfile=<json naming its screens>). Each start's iteration
// shuts its window down again.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPaintEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "bench/qt_bench_support.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "app/document/documentfile.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/library.h"
#include "startup/registerengine.h"
#include "tests/support/effect_documents.h"
#include "timeline/docsettings.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace {

// Notes the first paint of one widget.
class CPaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void WaitForPaint(CPaintWatch& watch) {
    QElapsedTimer timer;
    timer.start();
    while (!watch.painted && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ShellStartToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        CPlindoriaAppUi shell;
        CPaintWatch watch;
        shell.InitInstance(QString());
        shell.MainFrame()->View()->DesignWnd()->viewport()->installEventFilter(&watch);
        WaitForPaint(watch);
        state.PauseTiming();
        shell.MainFrame()->SetCloseWithoutAsking(true);
        shell.MainFrame()->close();
        shell.ExitInstance();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShellStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true);

// The canvas's size beside the times, then the program closed without asking.
void ReportViewAndClose(benchmark::State& state, CPlindoriaAppUi& shell) {
    const QWidget* viewport = shell.MainFrame()->View()->DesignWnd()->viewport();
    state.counters["view_w"] = viewport->width();
    state.counters["view_h"] = viewport->height();
    shell.MainFrame()->SetCloseWithoutAsking(true);
    shell.MainFrame()->close();
    shell.ExitInstance();
}

// Five single runs reported as their aggregates with their min and max.
void FiveRunsWithMinAndMax(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// The logo as a user saves it: one rectangle symbol placed 41 times, 5 px apart, each placement
// with its own glow, drop shadow and bevel of blur 30, on a 550 x 400 stage; written to `path`.
bool WriteLogoDocument(const std::string& path) {
    kepLibrary library;
    DocSettings settings;
    settings.canvasWidth = effect_docs::kStageWidth, settings.canvasHeight = effect_docs::kStageHeight;
    settings.scene = std::make_unique<kepScene>();
    settings.scene->AddLayer(std::make_unique<kepLayer>("logo", 1));
    settings.scene->SetCurrentLayerIndex(0);
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(40, 90, 200, 255);
    shape->MakeRect(RECT{0, 0, 511 * 20, 366 * 20}, std::move(fill), nullptr);
    kepObj* rect = library.Add(std::make_unique<kepMCObj>(std::move(shape)));
    for (int i = 0; i < 41; ++i) {
        kepCharacterKey* key = settings.scene->layers[0]->clips[0]->AddInstance(
            rect, kepMatrix(1, 1, 0, 0, (15 + 5 * i) * 20, (12 + 5 * i) * 20), kepCxform(), 0, nullptr);
        for (const auto& f : effect_docs::GlowShadowBevel(1, 5, 5))
            key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
    }
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    settings.scene.reset();  // the keys go before the objects they place
    const std::vector<uint8_t> bytes = out.ToVector();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

void BM_ShellStartOnSavedLogoToFirstPaint(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "plindoria-bench-logo41.pdz").string();
    if (!WriteLogoDocument(path)) {
        state.SkipWithError("the logo could not be written");
        return;
    }
    for (auto _ : state) {
        CPlindoriaAppUi shell;
        CPaintWatch watch;
        shell.InitInstance(QString::fromStdString(path));
        shell.MainFrame()->View()->DesignWnd()->viewport()->installEventFilter(&watch);
        WaitForPaint(watch);
        state.PauseTiming();
        const bool shown = watch.painted && shell.Editor().GetFrameCharacters().size() == 41;
        ReportViewAndClose(state, shell);
        if (!shown) {
            state.SkipWithError("the logo was not opened and painted");
            break;
        }
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
// The first start paints a window of the default size; later ones restore the size the one before
// left in the settings: min and max show both.
BENCHMARK(BM_ShellStartOnSavedLogoToFirstPaint)->Apply(FiveRunsWithMinAndMax);

// The same logo opened in the running program (what File > Open does once a file is chosen), to
// the canvas's next paint.
void BM_OpenSavedLogoToPaint(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "plindoria-bench-logo41-open.pdz").string();
    if (!WriteLogoDocument(path)) {
        state.SkipWithError("the logo could not be written");
        return;
    }
    CPlindoriaAppUi shell;
    CPaintWatch watch;
    shell.InitInstance(QString());
    shell.MainFrame()->View()->DesignWnd()->viewport()->installEventFilter(&watch);
    WaitForPaint(watch);
    for (auto _ : state) {
        watch.painted = false;
        const bool opened = shell.OpenDocumentFile(path);
        WaitForPaint(watch);
        if (!opened || !watch.painted || shell.Editor().GetFrameCharacters().size() != 41) {
            state.SkipWithError("the logo was not opened and painted");
            break;
        }
    }
    ReportViewAndClose(state, shell);
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenSavedLogoToPaint)->Apply(FiveRunsWithMinAndMax);

void BM_BareWindowStartToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        for (Qt::DockWidgetArea area : {Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea, Qt::LeftDockWidgetArea}) {
            auto* dock = new QDockWidget(QStringLiteral("Pane"), &window);
            dock->setWidget(new QWidget(dock));
            window.addDockWidget(area, dock);
        }
        CPaintWatch watch;
        central->installEventFilter(&watch);
        window.showMaximized();
        WaitForPaint(watch);
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    return bench_qt::RunWithScratchSettings(argc, argv, [] {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    });
}
