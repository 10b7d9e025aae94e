// A frame of placed morphs drawn twice, as the canvas draws it at every repaint: the first draw
// makes each morph's in-between (its edges paired, interpolated and planarized), the second finds
// them kept by the morphs and only rasterizes. Two frames of N and 4N morphs (10 and 40), each
// placed by a key at the ratio half way, its character the key's own, as a document's frame
// collects them: (0) 700 strokes each, 690 vertical ones crossed by 10 horizontal ones, moving
// 400 twips right; (1) a filled and outlined wavy ring of 350 curves shrinking. Counters:
// each draw's milliseconds, their ratio (second / first; goal: at most 0.1), and the second draw
// beside the kept in-betweens drawn as plain shapes (second_vs_shapes: about 1 when the second
// draw does no in-between work at all, whatever share the rasterizing has).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/morphshape.h"
#include "render/device.h"
#include "tests/geometry/shape_test_util.h"
#include "tests/support/large_shape_tags.h"
#include "timeline/charkey.h"

namespace {

constexpr int32_t kVertical = 690, kHorizontal = 10;
constexpr int32_t kSide = 550;  // the picture's pixels
constexpr uint16_t kRatio = 32768;  // half way

// Morph i's place: eight to a row, each about 60 pixels wide (40 fill the picture).
kepMatrix Placement(int i) { return kepMatrix(0.18f, 0.18f, 0, 0, (i % 8) * 1350, (i / 8) * 1550); }

// kVertical strokes 10 twips apart crossed by kHorizontal strokes 600 twips apart, shifted by dx.
std::vector<largeshape::Polyline> Comb(int32_t dx) {
    std::vector<largeshape::Polyline> lines;
    const int32_t width = kVertical * 10, height = (kHorizontal + 1) * 600;
    for (int32_t i = 0; i < kVertical; ++i) lines.push_back({{dx + i * 10, 0}, {dx + i * 10, height}});
    for (int32_t j = 1; j <= kHorizontal; ++j) lines.push_back({{dx, j * 600}, {dx + width, j * 600}});
    return lines;
}

// A wavy ring of n quadratic curves round (c, c): ends on a circle of radius r, controls
// alternately outside and inside it by a fifth of r.
void WavyRing(shape_test::Bits& b, int n, double r, int32_t c, bool styles) {
    const auto at = [&](int k, double radius) {
        const double a = 2 * 3.14159265358979 * double(k % (2 * n)) / double(2 * n);
        return std::pair<int32_t, int32_t>(c + int32_t(std::lround(radius * std::cos(a))), c + int32_t(std::lround(radius * std::sin(a))));
    };
    b.UB(4, styles ? 1 : 0).UB(4, styles ? 1 : 0);
    auto p = at(0, r);
    b.StyleChange(true, p.first, p.second, styles ? 1 : -1, -1, styles ? 1 : -1, styles ? 1 : 0, styles ? 1 : 0);
    for (int k = 0; k < n; ++k) {
        const auto ctl = at(2 * k + 1, k % 2 ? 0.8 * r : 1.2 * r), end = at(2 * k + 2, r);
        b.Curve(ctl.first - p.first, ctl.second - p.second, end.first - ctl.first, end.second - ctl.second);
        p = end;
    }
    b.End();
}

std::unique_ptr<kepMorphShape> WavyMorph() {
    shape_test::Bits styles;
    styles.U8(1).U8(0x00).RGBA(200, 30, 30, 255).RGBA(30, 30, 200, 255);
    styles.U8(1).U16(20).U16(40).RGBA(0, 0, 0, 255).RGBA(0, 0, 0, 255);
    shape_test::Bits start, end;
    WavyRing(start, 350, 3000, 3500, true);
    WavyRing(end, 350, 2400, 3500, false);
    auto m = std::make_unique<kepMorphShape>();
    m->SetData(shape_test::MorphBody({0, 7000, 0, 7000}, {0, 7000, 0, 7000}, styles, start, end));
    m->SetMorphVersion(1);
    m->ReadMorphTag(nullptr);
    return m;
}

std::unique_ptr<kepMorphShape> CombMorph() {
    const swftest::Bytes tag = largeshape::StrokedMorph(1, Comb(0), Comb(400));
    auto m = std::make_unique<kepMorphShape>();
    m->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));  // the body after the character id
    m->SetMorphVersion(1);
    m->ReadMorphTag(nullptr);
    return m;
}

// Each iteration draws fresh copies of the morphs twice, then the in-betweens the second draw
// found kept, placed as plain shapes (what drawing costs without any in-between work).
void BM_MorphFrameDrawnAgain(benchmark::State& state) {
    const std::unique_ptr<kepMorphShape> model = state.range(0) == 0 ? CombMorph() : WavyMorph();
    const int placed = int(state.range(1));
    double first = 0, second = 0, shapes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<kepMorphShape>> morphs;
        std::vector<std::unique_ptr<kepCharacterKey>> keys;
        kepCharacterList frame;
        for (int i = 0; i < placed; ++i) {
            morphs.push_back(model->CloneMorph());
            keys.push_back(std::make_unique<kepCharacterKey>());
            keys.back()->SetObject(morphs.back().get());
            keys.back()->matrix = Placement(i);
            keys.back()->ratio = kRatio;
            frame.push_back(keys.back()->GetKeyCharacter()->Clone());
        }
        CVGDevice d;
        d.Create(kSide, kSide);
        state.ResumeTiming();
        for (double* spent : {&first, &second}) {
            const auto t0 = std::chrono::steady_clock::now();
            d.Clear();
            d.DrawCharacterList(frame, kepMatrix(), kepCxform());
            benchmark::DoNotOptimize(d.PixelAt(kSide / 2, kSide / 2));
            *spent += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        state.PauseTiming();
        std::vector<std::shared_ptr<const kepShape>> kept;
        kepCharacterList plain;
        for (int i = 0; i < placed; ++i) {
            kept.push_back(morphs[size_t(i)]->InBetween(kRatio));
            auto c = std::make_unique<kepCharacter>(const_cast<kepShape*>(kept.back().get()), false);
            c->matrix = Placement(i);
            plain.push_back(std::move(c));
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        d.Clear();
        d.DrawCharacterList(plain, kepMatrix(), kepCxform());
        benchmark::DoNotOptimize(d.PixelAt(kSide / 2, kSide / 2));
        shapes += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        plain.DeleteAll();
        frame.DeleteAll();
        for (auto& k : keys) k->SetObject(nullptr);
        state.ResumeTiming();
    }
    const auto runs = double(state.iterations());
    state.counters["first_ms"] = first / runs;
    state.counters["second_ms"] = second / runs;
    state.counters["shapes_ms"] = shapes / runs;
    state.counters["ratio"] = first > 0 ? second / first : 0;
    state.counters["second_vs_shapes"] = shapes > 0 ? second / shapes : 0;
}

}  // namespace

BENCHMARK(BM_MorphFrameDrawnAgain)->ArgsProduct({{0, 1}, {10, 40}})->Unit(benchmark::kMillisecond);
