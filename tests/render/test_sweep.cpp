// The sample-mask sweep of single-fill passes against the coverage runs: random polygons
// (even-odd), outlines of the stroke builder (wound, with curved joins), internal edges that name
// the fill on both sides, opaque and transparent colours, over a busy picture, whole and clipped.

#include <algorithm>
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

// Paints the pass over the picture of w x h pixels, with or without the mask sweep.
void PaintOver(std::vector<uint8_t>& picture, int32_t w, int32_t h, Pass& pass, const RECT& clip, bool masks) {
    RasterTarget t;
    t.pixels = picture.data();
    t.width = w;
    t.height = h;
    t.rowBytes = int64_t{w} * 4;
    RasterContext ctx;
    ctx.SetTarget(t, clip.left, clip.top, clip.right, clip.bottom);
    ctx.maskSweep = masks;
    ctx.ResetBuckets();
    ctx.AddEdges(pass.edges, {&pass.fill});
    ctx.Paint();
}

// Paints the pass into a copy of the picture (kW x kH).
std::vector<uint8_t> PaintCopy(const std::vector<uint8_t>& picture, Pass& pass, const RECT& clip, bool masks) {
    std::vector<uint8_t> out = picture;
    PaintOver(out, kW, kH, pass, clip, masks);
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

namespace {

// FNV-1a of the picture's bytes.
uint64_t Hash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Paints the passes, in order, over a white picture of w x h pixels.
std::vector<uint8_t> PaintPasses(std::vector<Pass>& passes, int32_t w, int32_t h, bool masks) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 255);
    for (Pass& pass : passes) PaintOver(out, w, h, pass, RECT{0, 0, w, h}, masks);
    return out;
}

}  // namespace

// Hundreds of long strokes of many segments crossing each other, and polygons whose edges cross
// in thousands: on many scanlines more edges cross or begin than the active list holds. The bytes
// are those the active edges gave when they were kept in order one move at a time, and do not
// depend on the order the edges come in.
TEST(ActiveEdges, ManyCrossingEdgesDrawAsBefore) {
    constexpr int32_t w = 120, h = 90;
    std::mt19937 rng(1214);
    std::uniform_int_distribution<int64_t> px(-4 * w, 5 * w), py(-4 * h, 5 * h);
    std::vector<Pass> passes(3);
    {
        // 240 open paths of 12 segments each, 3 px wide, round joins.
        StrokeBuilder sb(&passes[0].edges);
        for (int k = 0; k < 240; ++k) {
            sb.Begin(12, &passes[0].fill);
            SubPoint prev{px(rng), py(rng)};
            for (int s = 0; s < 12; ++s) {
                const SubPoint next{px(rng), py(rng)};
                sb.AddSegment(prev, next);
                prev = next;
            }
            sb.End();
        }
    }
    // Even-odd polygons of 400 random points, opaque and transparent.
    for (size_t p = 1; p < passes.size(); ++p) {
        std::vector<SubPoint> pts;
        for (int k = 0; k < 400; ++k) pts.push_back({px(rng) * 256, py(rng) * 256});
        for (size_t k = 0; k < pts.size(); ++k) AddEdge(passes[p].edges, pts[k], pts[(k + 1) % pts.size()], &passes[p].fill, nullptr, 1);
    }
    SetColour(passes[0].fill, rng);
    SetColour(passes[1].fill, rng);
    SetColour(passes[2].fill, rng);
    const std::vector<uint8_t> masks = PaintPasses(passes, w, h, true), runs = PaintPasses(passes, w, h, false);
    EXPECT_EQ(masks, runs);
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < masks.size(); i += 4)
        colours.push_back(uint32_t(masks[i]) | uint32_t(masks[i + 1]) << 8 | uint32_t(masks[i + 2]) << 16);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);  // not one flat colour
    EXPECT_EQ(Hash(masks), 0x4f27c47c4ba4631cull) << std::hex << Hash(masks);
    for (Pass& pass : passes) std::reverse(pass.edges.begin(), pass.edges.end());
    EXPECT_EQ(PaintPasses(passes, w, h, true), masks);
    for (Pass& pass : passes) std::shuffle(pass.edges.begin(), pass.edges.end(), rng);
    EXPECT_EQ(PaintPasses(passes, w, h, false), runs);
}
