// Bitmap filters on a 1024 x 1024 bitmap beside a memcpy of the same bytes: a blur of 3 passes at
// sizes 2, 32 and 255 (running sums: about the same cost), one pass, and a drop shadow.
// Goal: one blur pass within 20 times the memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/filters.h"
#include "swf/swffilter.h"

namespace {

constexpr int32_t kSide = 1024;

const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 2654435761u) >> 13);
        return v;
    }();
    return px;
}

void BM_Memcpy(benchmark::State& state) {
    const auto& px = Picture();
    std::vector<uint8_t> out(px.size());
    for (auto _ : state) {
        std::memcpy(out.data(), px.data(), px.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Blur(benchmark::State& state) {
    const auto& px = Picture();
    CSWFFilterBlur blur;
    blur.blurX = blur.blurY = int32_t(state.range(0)) * 65536;
    blur.flags = uint8_t(state.range(1) << 3);
    for (auto _ : state) {
        int32_t w = kSide, h = kSide;
        auto out = ApplySWFFilter(px.data(), w, h, blur, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Blur)->Args({2, 1})->Args({32, 1})->Args({2, 3})->Args({32, 3})->Args({255, 3})->Unit(benchmark::kMillisecond);

void BM_DropShadow(benchmark::State& state) {
    const auto& px = Picture();
    CSWFFilterShadow shadow;
    for (auto _ : state) {
        int32_t w = kSide, h = kSide;
        auto out = ApplySWFFilter(px.data(), w, h, shadow, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DropShadow)->Unit(benchmark::kMillisecond);

}  // namespace

