#pragma once
// The peer the view benchmarks set their frames beside: a memset of a 1920 x 1080 frame of 32-bit
// pixels. A benchmark program includes it once; it registers BM_MemsetFrame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_frame {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

inline void BM_MemsetFrame(benchmark::State& state)
{
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memset(frame.data(), 0xDD, frame.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFrame)->Unit(benchmark::kMicrosecond);

}  // namespace bench_frame
