// The canvas window's painting, offscreen: a repaint of a 1920 x 1080 viewport without model
// change (the back buffer blitted, the overlays over it) beside a memset of that frame, and a
// redraw (the editor renders the whole view again, then the window repaints) with 200 and 1,000
// shapes on the stage. The paint path without Qt's widget machinery is measured too, beside the
// earlier two-pass form of it.
// Goal: the repaint within 3 times the memset.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/frame_baseline.h"
#include "bench/qt_bench_support.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "platform/ui/overlaypainterqt.h"
#include "tests/support/canvas_document.h"
#include "startup/registerengine.h"

namespace {

using bench_frame::kHeight;
using bench_frame::kWidth;

// A shown canvas window whose viewport is 1920 x 1080, over a 1600 x 900 stage of `shapes`.
struct Canvas {
    explicit Canvas(int32_t shapes) : doc(shapes, 1600, 900)
    {
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetStageSize(1600, 900, false);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(kWidth + wnd->verticalScrollBar()->sizeHint().width(),
                    kHeight + wnd->horizontalScrollBar()->sizeHint().height());
        wnd->SetEditor(editor.get());
        // Whatever the style's bar widths, the viewport is the frame measured.
        bench_qt::ShowWithViewport(*wnd, kWidth, kHeight);
    }
    test_canvas::KnownShapesDocument doc;
    std::unique_ptr<TShapeEditor> editor;
    std::unique_ptr<CDesignWnd> wnd;
};

void BM_RepaintWithoutChange(benchmark::State& state)
{
    Canvas c(int32_t(state.range(0)));
    if (c.wnd->viewport()->size() != QSize(kWidth, kHeight))
        state.SkipWithError("viewport size");
    for (auto _ : state) {
        c.wnd->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RepaintWithoutChange)->Arg(200)->Unit(benchmark::kMicrosecond);

// The painter as the paint path had it before the back buffer went to the painter directly:
// an opaque picture composed first, then copied into the surface (two passes over the frame).
class CComposeFirstPainter final : public IOverlayPainter {
public:
    explicit CComposeFirstPainter(IOverlayPainter& inner) : inner_(inner) {}
    bool BeginFrame(int32_t width, int32_t height) override { return inner_.BeginFrame(width, height); }
    void EndFrame() override { inner_.EndFrame(); }
    void DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) override
    {
        const size_t n = size_t(width) * size_t(height);
        picture_.resize(n);
        for (size_t i = 0; i < n; ++i)
            picture_[i] = pixels[i] | 0xFF000000u;
        inner_.DrawPicture(picture_.data(), width, height, x, y);
    }
    void SetPen(const TPenSpec* pen) override { inner_.SetPen(pen); }
    void SetBrush(const TBrushSpec* brush) override { inner_.SetBrush(brush); }
    void SetRasterOp(TRasterOp op) override { inner_.SetRasterOp(op); }
    void Line(const POINT& from, const POINT& to) override { inner_.Line(from, to); }
    void Polygon(const POINT* points, int32_t count) override { inner_.Polygon(points, count); }
    void QuadCurve(const POINT& s, const POINT& c, const POINT& e) override { inner_.QuadCurve(s, c, e); }
    void Ellipse(const RECT& box) override { inner_.Ellipse(box); }
    void FillRect(const RECT& r, const TBrushSpec& brush) override { inner_.FillRect(r, brush); }

private:
    IOverlayPainter& inner_;
    std::vector<uint32_t> picture_;
};

// The editor's PaintView through the overlay painter into a 1920 x 1080 image (no widget):
// argument 0 the back buffer copied once, 1 composed first as before (the reference).
void BM_PaintViewIntoImage(benchmark::State& state)
{
    Canvas c(200);
    const bool composeFirst = state.range(0) != 0;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        CQtOverlayPainter overlay(p);
        CComposeFirstPainter composing(overlay);
        if (composeFirst)
            c.editor->PaintView(composing);
        else
            c.editor->PaintView(overlay);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintViewIntoImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RedrawAndRepaint(benchmark::State& state)
{
    Canvas c(int32_t(state.range(0)));
    for (auto _ : state) {
        c.editor->InvalidateView();
        c.wnd->viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawAndRepaint)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RegisterEngine();
    return bench_qt::RunOffscreenBenchmarks(argc, argv);
}
