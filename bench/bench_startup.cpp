// Start to first paint of the main window, offscreen: the program's shell (settings, subjects,
// frame with ribbon, panes and canvas, a new document, placement) until the canvas has painted,
// beside a bare main window with three docked panes and a central widget shown until it has
// painted. Each iteration shuts its window down again.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPaintEvent>
#include <QStyleFactory>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "canvas/ui/designwnd.h"
#include "startup/registerengine.h"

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
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Settings go to a scratch folder, not the user's.
    std::string base = (std::filesystem::temp_directory_path() / "plindoria-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) return 2;
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return result;
}
