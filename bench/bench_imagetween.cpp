// The image tween: one 1024 x 1024 in-between frame of two pictures with 200 feature pairs beside
// a plain bilinear resize to the same size written here (goal: the frame within three times the
// resize), and building the meshes of 1,000 and 10,000 pairs (goal: ten times the pairs within
// twenty times the time).
#include "model/image.h"
#include "tween/imagemorph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/tween/imagetween_fixtures.h"

namespace {

constexpr int32_t kSide = 1024;

// A smooth picture with a little noise, so the warp reads varied pixels.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint32_t seed) {
    return imagetween_test::Bmp32(w, h, [&](int32_t x, int32_t y) {
        seed = seed * 1103515245u + 12345u;
        return 0xFF000000u | uint32_t((x / 4 + (seed >> 28)) & 255) << 16 | uint32_t((y / 4) & 255) << 8 |
               uint32_t(((x + y) / 8) & 255);
    });
}

std::unique_ptr<kepImage> Image(int32_t w, int32_t h, uint32_t seed) {
    auto image = std::make_unique<kepImage>();
    image->SetData(Bmp(w, h, seed), kepImage::kBmp);
    return image;
}

void AddPairs(CImageMorph& morph, int count, int32_t w, int32_t h) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> x(1, w * 32 - 2), y(1, h * 32 - 2), jitter(-20 * 32, 20 * 32);
    for (int n = 0; n < count;) {
        auto pair = std::make_unique<CImageFeaturePair>();
        pair->start = {x(rng), y(rng)};
        pair->end = {std::clamp(pair->start.x + jitter(rng), 1, w * 32 - 2), std::clamp(pair->start.y + jitter(rng), 1, h * 32 - 2)};
        n += morph.AddFeaturePair(std::move(pair), nullptr) != nullptr;
    }
}

// The whole frame as the clip asks for it: both pictures decoded, warped, blended, stored.
void BM_ImageMorphFrame(benchmark::State& state) {
    const auto a = Image(kSide, kSide, 1), b = Image(kSide, kSide, 2);
    CImageMorph morph;
    morph.SetSource(a.get(), true);
    morph.SetSource(b.get(), false);
    AddPairs(morph, 200, kSide, kSide);
    morph.SetFrameCount(4);
    morph.SetFrameIndex(1);
    for (auto _ : state) {
        auto frame = morph.MakeFrameImage(a.get(), b.get());
        benchmark::DoNotOptimize(frame.get());
    }
}
BENCHMARK(BM_ImageMorphFrame)->Unit(benchmark::kMillisecond);

// Only the warp and blend of the frame, the pictures attached once.
void BM_ImageMorphMidFrame(benchmark::State& state) {
    const auto a = Image(kSide, kSide, 1), b = Image(kSide, kSide, 2);
    CImageMorph morph;
    morph.SetSource(a.get(), true);
    morph.SetSource(b.get(), false);
    AddPairs(morph, 200, kSide, kSide);
    morph.SetFrameCount(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(morph.GenerateMidFrame(1));
    }
}
BENCHMARK(BM_ImageMorphMidFrame)->Unit(benchmark::kMillisecond);

// The peer: one picture decoded and resized to 1024 x 1024 with a plain bilinear filter (float
// weights, edge pixels repeated), stored as a BMP image like the frame.
void BM_BilinearResize(benchmark::State& state) {
    const auto a = Image(1000, 1000, 1);
    for (auto _ : state) {
        const auto bitmap = a->DecodeBitmap(false);
        const int32_t sw = bitmap->width, sh = bitmap->height;
        std::vector<uint32_t> out(size_t(kSide) * kSide);
        const float sx = float(sw) / kSide, sy = float(sh) / kSide;
        for (int32_t y = 0; y < kSide; ++y) {
            const float fyf = y * sy;
            const int32_t y0 = int32_t(fyf), y1 = std::min(y0 + 1, sh - 1);
            const float fy = fyf - y0;
            for (int32_t x = 0; x < kSide; ++x) {
                const float fxf = x * sx;
                const int32_t x0 = int32_t(fxf), x1 = std::min(x0 + 1, sw - 1);
                const float fx = fxf - x0;
                const uint32_t p00 = bitmap->Pixel(x0, y0), p10 = bitmap->Pixel(x1, y0);
                const uint32_t p01 = bitmap->Pixel(x0, y1), p11 = bitmap->Pixel(x1, y1);
                uint32_t px = 0;
                for (int s = 0; s < 32; s += 8) {
                    const float v = float((p00 >> s) & 255) * (1 - fx) * (1 - fy) + float((p10 >> s) & 255) * fx * (1 - fy) +
                                    float((p01 >> s) & 255) * (1 - fx) * fy + float((p11 >> s) & 255) * fx * fy;
                    px |= uint32_t(v) << s;
                }
                out[size_t(y) * kSide + x] = px;
            }
        }
        std::vector<uint8_t> bmp(54 + out.size() * 4);
        for (int32_t y = 0; y < kSide; ++y)
            std::memcpy(bmp.data() + 54 + size_t(kSide - 1 - y) * kSide * 4, out.data() + size_t(y) * kSide, size_t(kSide) * 4);
        benchmark::DoNotOptimize(bmp.data());
    }
}
BENCHMARK(BM_BilinearResize)->Unit(benchmark::kMillisecond);

// Meshes of n random pairs, inserted one by one through the morph.
void BM_ImageMeshBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CImageMorph morph;
        AddPairs(morph, count, 568, 427);
        benchmark::DoNotOptimize(morph.Meshes().AliveCount());
    }
}
BENCHMARK(BM_ImageMeshBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
