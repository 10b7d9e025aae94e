#pragma once
// What the offscreen Qt benchmark programs share: their main body after RegisterEngine() (Qt
// offscreen unless a platform is named, at scale 1, then the benchmarks), the showing of a scroll
// area with a viewport of an exact size, and the plain widget that only fills itself, the fillRect
// peer of the list benchmarks.
// Thread safety: the program's main thread only.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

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
