// The Colors pane's scheme strip, offscreen, in an 880 x 130 viewport: one scroll step of a strip
// of 1,000 schemes (scrolled one item and repainted) beside a repaint of a strip of 10 schemes
// and a plain widget of the viewport's size that only fills itself (fillRect).
// Goal: the scroll step within 1.5 times the 10-scheme repaint and within 20 times the fillRect.
// Each item is four anti-aliased circles; only the items in view are drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include "panels/celllist.h"
#include "panels/ui/colorspane.h"
#include "startup/registerengine.h"

namespace {

constexpr int kWidth = 880;
constexpr int kHeight = 130;

std::vector<ColorScheme> Schemes(int count) {
    std::vector<ColorScheme> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ColorScheme& s = out[static_cast<size_t>(i)];
        s.main = static_cast<ColorRef>(0x102030 + i * 7919) & 0xFFFFFF;
        s.sub1 = static_cast<ColorRef>(0x405060 + i * 104729) & 0xFFFFFF;
        s.sub2 = static_cast<ColorRef>(0x708090 + i * 1299709) & 0xFFFFFF;
        s.sub3 = static_cast<ColorRef>(0xA0B0C0 + i * 15485863) & 0xFFFFFF;
    }
    return out;
}

// A shown strip of count schemes whose viewport is 880 x 130.
std::unique_ptr<CColorSchemeItemListCtrl> ShownStrip(int count) {
    auto strip = std::make_unique<CColorSchemeItemListCtrl>();
    strip->setFrameShape(QFrame::NoFrame);
    strip->SetSchemes(Schemes(count));
    strip->resize(kWidth, kHeight);
    strip->show();
    QApplication::processEvents();
    const QSize extra = QSize(kWidth, kHeight) - strip->viewport()->size();
    strip->resize(strip->size() + extra);
    QApplication::processEvents();
    return strip;
}

// One item right or left, then the repaint the scroll asks for.
void BM_ScrollStep1000Schemes(benchmark::State& state) {
    auto strip = ShownStrip(1000);
    if (strip->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    bool forward = true;
    for (auto _ : state) {
        strip->Scroll(forward ? SB_LINEDOWN : SB_LINEUP);
        forward = !forward;
        strip->viewport()->repaint();
        benchmark::ClobberMemory();
    }
    if (strip->ScrollPosition() > 1) state.SkipWithError("did not scroll by one item");
}
BENCHMARK(BM_ScrollStep1000Schemes)->Unit(benchmark::kMicrosecond);

void BM_Repaint10Schemes(benchmark::State& state) {
    auto strip = ShownStrip(10);
    if (strip->viewport()->size() != QSize(kWidth, kHeight)) state.SkipWithError("viewport size");
    for (auto _ : state) {
        strip->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Repaint10Schemes)->Unit(benchmark::kMicrosecond);

class PlainFill : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255)); }
};

void BM_PlainFillRect(benchmark::State& state) {
    PlainFill widget;
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.resize(kWidth, kHeight);
    widget.show();
    QApplication::processEvents();
    for (auto _ : state) {
        widget.repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFillRect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
