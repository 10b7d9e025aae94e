// The box blur chains (render/boxblur.h) against the window sums written down pixel by pixel, on a
// table of sizes, windows (1, small, even, wider than the picture), passes, edges and alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/boxblur.h"

namespace {

// One pass as its definition says: every output pixel sums the input pixels of its window.
std::vector<uint8_t> ReferenceStep(BoxPixels kind, const BoxStep& s, const std::vector<uint8_t>& in) {
    const int32_t lanes = BoxPixelBytes(kind);
    std::vector<uint8_t> out(size_t(s.outW) * size_t(s.outH) * size_t(lanes));
    const int32_t bx = std::max(s.bx, 1), by = std::max(s.by, 1);
    for (int32_t y = 0; y < s.outH; ++y)
        for (int32_t x = 0; x < s.outW; ++x) {
            uint32_t sum[4] = {}, count = 0;
            const int32_t x0 = x - s.ox - bx / 2, y0 = y - s.oy - (by - 1 - by / 2);
            for (int32_t yy = y0; yy < y0 + by; ++yy)
                for (int32_t xx = x0; xx < x0 + bx; ++xx) {
                    if (xx < 0 || yy < 0 || xx >= s.inW || yy >= s.inH) continue;
                    const uint8_t* p = &in[(size_t(yy) * size_t(s.inW) + size_t(xx)) * size_t(lanes)];
                    for (int32_t k = 0; k < lanes; ++k) sum[k] += p[k];
                    if (kind == BoxPixels::kColour) count += p[3] != 0;
                }
            uint8_t* o = &out[(size_t(y) * size_t(s.outW) + size_t(x)) * size_t(lanes)];
            const uint32_t area = uint32_t(bx * by);
            for (int32_t k = 0; k < lanes; ++k) {
                const bool colour = kind == BoxPixels::kColour && k < 3;
                o[k] = uint8_t(std::min<uint32_t>(255, sum[k] / (colour ? std::max(count, 1u) : area)));
            }
        }
    return out;
}

std::vector<uint8_t> ReferenceChain(BoxPixels kind, const std::vector<BoxStep>& steps, std::vector<uint8_t> in) {
    for (const BoxStep& s : steps) in = ReferenceStep(kind, s, in);
    return in;
}

// The chain's rows, from the picture in memory or (fromRows) from a source that makes them.
std::vector<uint8_t> Chain(BoxBlurRows& chain, BoxPixels kind, const std::vector<BoxStep>& steps,
                           const std::vector<uint8_t>& in, bool fromRows) {
    const size_t lanes = size_t(BoxPixelBytes(kind));
    const size_t inRow = size_t(steps.front().inW) * lanes;
    int32_t asked = 0;
    if (fromRows) {
        chain.Start(kind, steps, [&](int32_t r, uint8_t* row) {
            EXPECT_EQ(r, asked++) << "rows are asked in order";
            std::memcpy(row, in.data() + size_t(r) * inRow, inRow);
        });
    } else {
        chain.Start(kind, steps, in.data(), inRow);
    }
    const BoxStep& last = steps.back();
    std::vector<uint8_t> out(size_t(last.outW) * size_t(last.outH) * lanes, 0xCD);
    for (int32_t y = 0; y < last.outH; ++y) chain.NextRow(out.data() + size_t(y) * size_t(last.outW) * lanes);
    return out;
}

// Alpha patterns: noise (a third transparent, with colour in it), opaque, transparent with colour,
// one opaque pixel, stripes.
std::vector<uint8_t> Picture(int32_t w, int32_t h, int32_t lanes, int pattern, uint32_t& seed) {
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(lanes));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(next());
    if (lanes != 4) return px;
    for (size_t i = 3, n = 0; i < px.size(); i += 4, ++n) {
        switch (pattern) {
            case 0:
                if (next() % 3 == 0) px[i] = 0;
                break;
            case 1:
                px[i] = 255;
                break;
            case 2:
                px[i] = 0;
                break;
            case 3:
                px[i] = n == size_t(w) * size_t(h / 2) + size_t(w / 2) ? 255 : 0;
                break;
            default:
                px[i] = (n % size_t(w)) % 3 == 0 ? 0 : 255;
                break;
        }
    }
    return px;
}

}  // namespace

// Every way of computing the sums: the 128-bit lanes every processor the program runs on has (0),
// the 256-bit ones (1) and the 512-bit ones (2), where the processor has them.
class BoxBlurLanes : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (GetParam() >= 1 && !BoxBlurRows::WideLanesHere()) GTEST_SKIP() << "no 256-bit lanes here";
        if (GetParam() == 2 && !BoxBlurRows::WidestLanesHere()) GTEST_SKIP() << "no 512-bit lanes here";
    }
    struct LaneChoice {
        bool wide, widest;
    };
    LaneChoice Lanes() const { return LaneChoice{GetParam() >= 1, GetParam() == 2}; }
};
INSTANTIATE_TEST_SUITE_P(BoxBlurRows, BoxBlurLanes, ::testing::Values(0, 1, 2), [](const ::testing::TestParamInfo<int>& p) {
    return p.param == 0 ? "Narrow" : p.param == 1 ? "Wide" : "Widest";
});

TEST_P(BoxBlurLanes, GrowingColourPassesMatchTheWindowSums) {
    struct Size {
        int32_t w, h;
    };
    // Windows of one pixel (0 and 1), small odd and even ones, and wider than the picture.
    const int32_t windows[] = {0, 1, 2, 3, 8, 19};
    uint32_t seed = 7;
    BoxBlurRows chain(Lanes().wide, Lanes().widest);  // one chain for all: what it keeps from the last one must not matter
    for (const Size size : {Size{1, 1}, Size{1, 6}, Size{6, 1}, Size{5, 4}, Size{13, 9}, Size{33, 3}})
        for (const int32_t bx : windows)
            for (const int32_t by : windows) {
                if (bx <= 1 && by <= 1) continue;
                for (int32_t passes = 1; passes <= 3; ++passes) {
                    const int pattern = int((seed >> 3) % 5);
                    const auto in = Picture(size.w, size.h, 4, pattern, seed);
                    const std::vector<BoxStep> steps = GrowingBoxSteps(size.w, size.h, bx, by, passes);
                    ASSERT_EQ(steps.back().outW, size.w + (bx / 2) * 2 * passes);
                    ASSERT_EQ(steps.back().outH, size.h + (by / 2) * 2 * passes);
                    const auto want = ReferenceChain(BoxPixels::kColour, steps, in);
                    const std::string what = std::to_string(size.w) + " x " + std::to_string(size.h) + ", blur " +
                                             std::to_string(bx) + " x " + std::to_string(by) + ", " +
                                             std::to_string(passes) + " passes, alpha pattern " +
                                             std::to_string(pattern);
                    ASSERT_EQ(Chain(chain, BoxPixels::kColour, steps, in, false), want) << what;
                    ASSERT_EQ(Chain(chain, BoxPixels::kColour, steps, in, true), want) << what << ", made rows";
                }
            }
}

// A plane's passes over the part of it that can hold values, each grown by the window's reach and
// cut at the plane's edges: the input sits anywhere in the output, nearer one edge than the reach.
TEST_P(BoxBlurLanes, PlanePassesCutAtThePlanesEdgesMatchTheWindowSums) {
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    BoxBlurRows chain(Lanes().wide, Lanes().widest);
    for (int round = 0; round < 300; ++round) {
        const BoxPixels kind = round % 2 ? BoxPixels::kPlanePair : BoxPixels::kPlane;
        const int32_t W = 1 + int32_t(next() % 30), H = 1 + int32_t(next() % 20);
        int32_t x0 = int32_t(next() % uint32_t(W)), y0 = int32_t(next() % uint32_t(H));
        int32_t x1 = x0 + 1 + int32_t(next() % uint32_t(W - x0)), y1 = y0 + 1 + int32_t(next() % uint32_t(H - y0));
        const int32_t bx = 1 + int32_t(next() % (round % 7 == 0 ? 60 : 9)), by = 1 + int32_t(next() % 9);
        const int32_t passes = 1 + int32_t(next() % 3);
        const int32_t lanes = BoxPixelBytes(kind);
        const auto in = Picture(x1 - x0, y1 - y0, lanes, 0, seed);
        std::vector<BoxStep> steps;
        for (int32_t p = 0; p < passes; ++p) {
            const int32_t nx0 = std::max(0, x0 - (bx - 1 - bx / 2)), nx1 = std::min(W, x1 + bx / 2);
            const int32_t ny0 = std::max(0, y0 - by / 2), ny1 = std::min(H, y1 + (by - 1 - by / 2));
            steps.push_back(BoxStep{x1 - x0, y1 - y0, nx1 - nx0, ny1 - ny0, x0 - nx0, y0 - ny0, bx, by});
            x0 = nx0, x1 = nx1, y0 = ny0, y1 = ny1;
        }
        const std::string what = "round " + std::to_string(round) + ": blur " + std::to_string(bx) + " x " +
                                 std::to_string(by) + ", " + std::to_string(passes) + " passes";
        const auto want = ReferenceChain(kind, steps, in);
        ASSERT_EQ(Chain(chain, kind, steps, in, true), want) << what;
        ASSERT_EQ(Chain(chain, kind, steps, in, false), want) << what << ", rows in memory";
    }
}

// The largest window over the largest sums: 255 rows of 255 in a column sum stay below 2^16, a
// row's sums below 2^24, and a white window still divides to 255.
TEST_P(BoxBlurLanes, TheLargestWindowOverWhiteStaysWhite) {
    const int32_t w = 300, h = 270;
    std::vector<uint8_t> white(size_t(w) * size_t(h) * 4, 255);
    const std::vector<BoxStep> steps = GrowingBoxSteps(w, h, 255, 255, 1);
    BoxBlurRows chain(Lanes().wide, Lanes().widest);
    const auto out = Chain(chain, BoxPixels::kColour, steps, white, false);
    const int32_t ow = steps.back().outW;
    const uint8_t* middle = &out[(size_t(steps.back().outH / 2) * size_t(ow) + size_t(ow / 2)) * 4];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(middle[k], 255);
    // A corner's window holds 128 x 128 of its 255 x 255 pixels: 255 x 16,384 / 65,025 = 64.25.
    std::vector<uint8_t> plane(size_t(w) * size_t(h), 255);
    const std::vector<BoxStep> planeSteps{BoxStep{w, h, w, h, 0, 0, 255, 255}};
    const auto blurred = Chain(chain, BoxPixels::kPlane, planeSteps, plane, true);
    EXPECT_EQ(blurred[size_t(h / 2) * size_t(w) + size_t(w / 2)], 255);
    EXPECT_EQ(blurred[0], 64);
    EXPECT_EQ(blurred.back(), 64);
}
