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

#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "bench/qt_bench_support.h"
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
    return bench_qt::RunWithScratchSettings(argc, argv, [] {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    });
}
