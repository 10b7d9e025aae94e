// The Colors pane's scheme strip, offscreen, in an 880 x 130 viewport: one scroll step of a strip
// of 1,000 schemes (scrolled one item onwards and repainted) beside a repaint of a strip of 10
// schemes and a plain widget of the viewport's size that only fills itself (fillRect).
// Goal: the scroll step within 1.5 times the 10-scheme repaint and within 20 times the fillRect.
// Each item is four anti-aliased circles, drawn once into a picture that later repaints copy;
// only the items in view are visited.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "panels/celllist.h"
#include "panels/ui/colorspane.h"
#include "bench/qt_bench_support.h"
#include "startup/registerengine.h"

namespace {

constexpr int kWidth = 880;
constexpr int kHeight = 130;

std::vector<ColorScheme> Schemes(int count) {
    std::vector<ColorScheme> out(static_cast<size_t>(count));
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        ColorScheme& s = out[i];
        s.main = (0x102030u + i * 7919u) & 0xFFFFFFu;
        s.sub1 = (0x405060u + i * 104729u) & 0xFFFFFFu;
        s.sub2 = (0x708090u + i * 1299709u) & 0xFFFFFFu;
        s.sub3 = (0xA0B0C0u + i * 15485863u) & 0xFFFFFFu;
    }
    return out;
}

// A shown strip of count schemes whose viewport is 880 x 130.
std::unique_ptr<CColorSchemeItemListCtrl> ShownStrip(int count) {
    auto strip = std::make_unique<CColorSchemeItemListCtrl>();
    strip->setFrameShape(QFrame::NoFrame);
    strip->SetSchemes(Schemes(count));
    strip->resize(kWidth, kHeight);
    bench_qt::ShowWithViewport(*strip, kWidth, kHeight);
    return strip;
}

// One item, then the repaint the scroll asks for. Arg 0: onwards, so that each step brings an
// item not drawn before into view (back to the start at the end of the strip); arg 1: back and
// forth over items drawn before.
void BM_ScrollStep1000Schemes(benchmark::State& state) {
    auto strip = ShownStrip(1000);
    if (strip->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    const bool onwards = state.range(0) == 0;
    bool forward = true;
    int moved = 0;
    for (auto _ : state) {
        const int before = strip->ScrollPosition();
        strip->Scroll(forward ? SB_LINEDOWN : SB_LINEUP);
        if (strip->ScrollPosition() != before) ++moved;
        if (onwards && strip->ScrollPosition() == before) strip->Scroll(SB_TOP);
        if (!onwards) forward = !forward;
        strip->viewport()->repaint();
        benchmark::ClobberMemory();
    }
    if (moved == 0) state.SkipWithError("did not scroll");
}
BENCHMARK(BM_ScrollStep1000Schemes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Repaint10Schemes(benchmark::State& state) {
    auto strip = ShownStrip(10);
    if (strip->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    for (auto _ : state) {
        strip->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Repaint10Schemes)->Unit(benchmark::kMicrosecond);

void BM_PlainFillRect(benchmark::State& state) {
    bench_qt::RepaintPlainFill(state, kWidth, kHeight, QColor(255, 255, 255));
}
BENCHMARK(BM_PlainFillRect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    return bench_qt::RunOffscreenBenchmarks(argc, argv);
}
