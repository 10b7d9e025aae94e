// The sample-mask sweep of single-fill passes against the coverage runs: random polygons
// (even-odd), outlines of the stroke builder (wound, with curved joins), internal edges that name
// the fill on both sides, opaque and transparent colours, over a busy picture, whole and clipped.

#include <cstring>
#include <random>

#include "tests/render/render_test_util.h"

using namespace render;

namespace {

constexpr int32_t kW = 67, kH = 53;

struct Pass {
    std::vector<EdgeRecord> edges;
    FillRecord fill;
};

// A straight edge between points in 1/256 sub-units, as the shape drivers build them.
void AddEdge(std::vector<EdgeRecord>& out, SubPoint p, SubPoint q, FillRecord* f0, FillRecord* f1, uint8_t rule) {
    if (p.y == q.y) return;
    if (p.y > q.y) std::swap(p, q);
    EdgeRecord e;
    e.x0 = p.x;
    e.y0 = p.y;
    e.x2 = q.x;
    e.y2 = q.y;
    e.cx = (p.x + q.x) / 2;
    e.cy = (p.y + q.y) / 2;
    e.fill0 = f0;
    e.fill1 = f1;
    e.rule = rule;
    out.push_back(e);
}

void SetColour(FillRecord& f, std::mt19937& rng) {
    auto next = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    f.colour = {next(256), next(256), next(256), next(3) == 0 ? 255u : 20 + next(220)};
    f.transparent = PremultiplyColour(f.colour);
    f.Prepare();
}

// Paints the pass into a copy of the picture, with or without the mask sweep.
std::vector<uint8_t> PaintCopy(const std::vector<uint8_t>& picture, Pass& pass, const RECT& clip, bool masks) {
    std::vector<uint8_t> out = picture;
    RasterTarget t;
    t.pixels = out.data();
    t.width = kW;
    t.height = kH;
    t.rowBytes = kW * 4;
    RasterContext ctx;
    ctx.SetTarget(t, clip.left, clip.top, clip.right, clip.bottom);
    ctx.maskSweep = masks;
    ctx.ResetBuckets();
    ctx.AddEdges(pass.edges, {&pass.fill});
    ctx.Paint();
    return out;
}

}  // namespace

TEST(MaskSweep, GivesTheBytesOfTheCoverageRuns) {
    std::mt19937 rng(20261214);
    std::vector<uint8_t> picture(size_t(kW) * kH * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        const uint32_t a = rng() & 255;
        for (int k = 0; k < 3; ++k) picture[i + size_t(k)] = uint8_t(a == 0 ? 0 : rng() % (a + 1));
        picture[i + 3] = uint8_t(a);
    }
    const RECT clips[] = {{0, 0, kW, kH}, {3, 5, 60, 40}, {20, 0, 21, kH}};
    // Points up to 20 px beyond the picture, off the sub-unit grid.
    std::uniform_int_distribution<int64_t> px(-20 * 1024, (kW + 20) * 1024), py(-20 * 1024, (kH + 20) * 1024);
    int painted = 0;
    for (int round = 0; round < 150; ++round) {
        Pass pass;
        SetColour(pass.fill, rng);
        const int kind = round % 3;
        if (kind == 0) {
            // Even-odd polygons; every fifth edge is doubled as an internal edge with the fill on
            // both sides.
            for (int poly = 0; poly < 1 + round % 4; ++poly) {
                const int n = 3 + int(rng() % 9);
                std::vector<SubPoint> pts;
                for (int k = 0; k < n; ++k) pts.push_back({px(rng), py(rng)});
                for (int k = 0; k < n; ++k) {
                    AddEdge(pass.edges, pts[size_t(k)], pts[size_t((k + 1) % n)], &pass.fill, nullptr, 1);
                    if (k % 5 == 4) AddEdge(pass.edges, pts[size_t(k)], {px(rng), py(rng)}, &pass.fill, &pass.fill, 0);
                }
            }
        } else {
            // Outlines of open and closed paths, overlapping themselves.
            StrokeBuilder sb(&pass.edges);
            sb.cap = uint8_t(rng() % 3);
            sb.join = uint8_t(rng() % 3);
            sb.Begin(int32_t(1 + rng() % 40), &pass.fill);
            const int n = 2 + int(rng() % 6);
            SubPoint first{px(rng) >> 8, py(rng) >> 8}, prev = first;
            for (int k = 0; k < n; ++k) {
                const SubPoint next = k == n - 1 && kind == 2 ? first : SubPoint{px(rng) >> 8, py(rng) >> 8};
                sb.AddSegment(prev, next);
                prev = next;
            }
            sb.End();
        }
        for (const RECT& clip : clips) {
            const std::vector<uint8_t> runs = PaintCopy(picture, pass, clip, false);
            const std::vector<uint8_t> masks = PaintCopy(picture, pass, clip, true);
            ASSERT_EQ(std::memcmp(runs.data(), masks.data(), runs.size()), 0)
                << "round " << round << " clip " << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom;
            painted += runs != picture;
        }
    }
    EXPECT_GT(painted, 300);
}
