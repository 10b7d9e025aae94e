#pragma once
// What the offscreen Qt benchmark programs share: their main body after RegisterEngine() (Qt
// offscreen unless a platform is named, at scale 1, then the benchmarks), the body of those that
// start the program's shell (settings in a scratch folder), the showing of a scroll area with a
// viewport of an exact size, and the plain widget that only fills itself, the fillRect peer of
// the list benchmarks.
// Thread safety: the program's main thread only.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QStyleFactory>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace bench_qt {

// Runs the benchmarks the command line names inside a QApplication; 1 on an unknown argument.
// The caller's main() registers the engine first.
inline int RunOffscreenBenchmarks(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Runs `run` inside a QApplication (offscreen unless a platform is named) whose settings go to a
// scratch folder, not the user's, removed afterwards; in the C locale and the Fusion style, once
// Google Benchmark has read the command line. What `run` returns; 1 on an unknown argument, 2
// without a scratch folder. The caller's main() registers the engine first.
inline int RunWithScratchSettings(int argc, char** argv, const std::function<int()>& run)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string base = (std::filesystem::temp_directory_path() / "plindoria-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) return 2;
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        benchmark::Initialize(&argc, argv);
        if (!benchmark::ReportUnrecognizedArguments(argc, argv)) result = run();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return result;
}

// Shows the scroll area (sized by the caller), then sizes it again so that its viewport is width x
// height whatever the style's frame and scroll bars take.
inline void ShowWithViewport(QAbstractScrollArea& area, int width, int height)
{
    area.show();
    QApplication::processEvents();
    const QSize extra = QSize(width, height) - area.viewport()->size();
    area.resize(area.size() + extra);
    QApplication::processEvents();
}

class PlainFill : public QWidget {
public:
    explicit PlainFill(QColor colour) : m_colour(colour) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Repaints a shown plain widget of width x height, filled with colour, once an iteration.
inline void RepaintPlainFill(benchmark::State& state, int width, int height, QColor colour)
{
    PlainFill widget(colour);
    widget.resize(width, height);
    widget.show();
    QApplication::processEvents();
    for (auto _ : state) {
        widget.repaint();
        benchmark::ClobberMemory();
    }
}

}  // namespace bench_qt
