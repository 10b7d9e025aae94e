// The flex list's painting, offscreen, in a 400 x 600 viewport: one scroll step of a list of
// 10,000 cells as the program shows it (scrolled a row, then the paint the event loop does for
// it: the list's viewport and its scroll bar), the same step with the scroll bar turned off (the
// list's own work alone), beside a repaint of the same list unscrolled, of a list of 20 cells,
// and of a plain widget of the viewport's size that only fills itself (fillRect). The cells fill
// themselves from brushes made once.
// Goal: the scroll step as shown within 10 times the fillRect. A step moves the pixels shown and
// paints only the row it uncovers (and the scroll bar), so it costs less than the unscrolled
// repaint, which visits the 198 cells of the viewport against the 20-cell list's 20.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "panels/ui/celllistctrl.h"
#include "bench/qt_bench_support.h"
#include "startup/registerengine.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;

// Cells filled from a small set of brushes made once, as a derived list keeps its pictures.
class CellList : public CFlexListCtrl {
public:
    CellList() : CFlexListCtrl(0) {
        for (int i = 0; i < 16; ++i) m_brushes[i] = QBrush(QColor::fromHsv(i * 22, 160, 220));
    }

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override {
        painter.fillRect(cell, m_brushes[index & 15]);
        ++drawn;
    }

public:
    int64_t drawn = 0;  // cells painted

private:
    QBrush m_brushes[16];
};

// A shown list of count cells whose viewport is 400 x 600.
std::unique_ptr<CellList> ShownList(int count, bool noScrollBar = false) {
    auto list = std::make_unique<CellList>();
    list->setFrameShape(QFrame::NoFrame);
    if (noScrollBar) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->SetItemSpacing(2, 2);
    for (int i = 0; i < count; ++i) list->InsertItem(i, static_cast<uintptr_t>(i));
    list->resize(kWidth, kHeight);
    bench_qt::ShowWithViewport(*list, kWidth, kHeight);
    return list;
}

// One row down or up, then the paint the scroll asks for, done as the event loop does it: every
// widget the step made dirty (the viewport, and the scroll bar whose thumb moved) painted and
// put on the screen. Arg 0: the list as the program shows it, with its scroll bar; arg 1: the
// scroll bar turned off, the list's own work alone.
void BM_ScrollStep10000Cells(benchmark::State& state) {
    auto list = ShownList(10000, state.range(0) == 1);
    if (list->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    if (state.range(0) == 0 && !list->verticalScrollBar()->isVisible()) state.SkipWithError("no scroll bar");
    bool down = true;
    list->drawn = 0;
    for (auto _ : state) {
        list->Scroll(down ? SB_LINEDOWN : SB_LINEUP);
        down = !down;
        QCoreApplication::sendPostedEvents(list.get(), QEvent::UpdateRequest);
        benchmark::ClobberMemory();
    }
    if (list->ScrollPosition() > 1) state.SkipWithError("did not scroll by one row");
    if (list->drawn == 0) state.SkipWithError("the steps painted nothing");
    state.counters["cells_per_step"] = double(list->drawn) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ScrollStep10000Cells)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Repaint10000Cells(benchmark::State& state) {
    auto list = ShownList(10000);
    for (auto _ : state) {
        list->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Repaint10000Cells)->Unit(benchmark::kMicrosecond);

void BM_Repaint20Cells(benchmark::State& state) {
    auto list = ShownList(20);
    if (list->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    for (auto _ : state) {
        list->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Repaint20Cells)->Unit(benchmark::kMicrosecond);

void BM_PlainFillRect(benchmark::State& state) {
    bench_qt::RepaintPlainFill(state, kWidth, kHeight, QColor(240, 240, 240));
}
BENCHMARK(BM_PlainFillRect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    return bench_qt::RunOffscreenBenchmarks(argc, argv);
}
