// The flex list's painting, offscreen, in a 400 x 600 viewport: one scroll step of a list of
// 10,000 cells (scrolled a row and repainted, with and without Qt's scroll bar) beside a repaint
// of the same list unscrolled, of a list of 20 cells, and of a plain widget of the viewport's size
// that only fills itself (fillRect). The cells fill themselves from brushes made once.
// Goal: the scroll step within 1.5 times the 20-cell repaint and within 10 times the fillRect.
// The 10,000-cell viewport shows 198 cells against the 20-cell list's 20, and the step costs what
// the unscrolled repaint costs: only visible rows are visited.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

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
    }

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

// One row down or up, then the repaint the scroll asks for. Arg 0: the list as the program shows
// it, with its scroll bar (Qt's own bar, repainted with the step); arg 1: the scroll bar turned
// off, the list's own work alone.
void BM_ScrollStep10000Cells(benchmark::State& state) {
    auto list = ShownList(10000, state.range(0) == 1);
    if (list->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    bool down = true;
    for (auto _ : state) {
        list->Scroll(down ? SB_LINEDOWN : SB_LINEUP);
        down = !down;
        list->viewport()->repaint();
        benchmark::ClobberMemory();
    }
    if (list->ScrollPosition() > 1) state.SkipWithError("did not scroll by one row");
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
