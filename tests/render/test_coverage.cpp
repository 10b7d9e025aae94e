// Coverage of filled shapes against a 16 x 16 supersampled reference, byte-exact cases, far-away
// geometry and drawing on two threads.

#include <algorithm>
#include <cstring>
#include <thread>

#include "tests/render/render_test_util.h"

using namespace render_test;

namespace {

using Ring = std::vector<std::pair<double, double>>;

// The shape's outline in pixels (twips / 20), curves split into 64 chords.
std::vector<Ring> Rings(const kepShape& s, double scale = 1.0) {
    std::vector<Ring> rings;
    double x = 0, y = 0;
    for (const kepShapeRecord& r : s.GetRecords()) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) {
                // The pen stays in twips and is scaled only when a point is stored, so no rounding
                // adds up along the outline. Edges go to the last ring, so a move has to come
                // before the first edge.
                x = r.x;
                y = r.y;
                rings.emplace_back();
                rings.back().push_back({x * scale / 20, y * scale / 20});
            }
        } else if (r.kind == kShapeRecordStraightEdge) {
            x += r.dx;
            y += r.dy;
            rings.back().push_back({x * scale / 20, y * scale / 20});
        } else {
            // The anchor delta counts from the control point, not from the start: from (10, 10)
            // with deltas 900, 0 and 0, 900 the control point is (910, 10) and the end (910, 910).
            const double cx = x + r.dx, cy = y + r.dy, ex = cx + r.ax, ey = cy + r.ay;
            // The start point is already in the ring, so k begins at 1; k = 64 gives t = 1, the
            // end point itself.
            for (int k = 1; k <= 64; ++k) {
                const double t = k / 64.0;
                const double px = (1 - t) * (1 - t) * x + 2 * t * (1 - t) * cx + t * t * ex;
                const double py = (1 - t) * (1 - t) * y + 2 * t * (1 - t) * cy + t * t * ey;
                rings.back().push_back({px * scale / 20, py * scale / 20});
            }
            // The pen moves only after the loop, since every chord is computed from the curve's
            // start.
            x = ex;
            y = ey;
        }
    }
    return rings;
}

// The errors are shares of one pixel, 0 to 1; area and drawn are sums over the picture in pixels,
// which show a drawing that is a little too heavy or too light everywhere.
struct CoverageStats {
    double maxError = 0, meanError = 0, area = 0, drawn = 0;
};

// Draws the shape at 20 twips to the pixel and reads each pixel's alpha as its coverage. The fill
// must therefore be opaque: a half-transparent one would read as half covered.
CoverageStats Compare(const kepShape& s, int32_t w, int32_t h) {
    CVGDevice d;
    EXPECT_TRUE(d.Create(w, h));
    d.Clear();
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
    const std::vector<Ring> rings = Rings(s);
    CoverageStats st;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            int in = 0;
            // The samples sit at the centres of the 16 x 16 cells. With a left edge at 0.25 px,
            // columns 0 to 3 (up to 3.5 / 16) fall outside and 12 of 16 inside, so 192 of 256
            // samples give 0.75.
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i) in += InsideEvenOdd(rings, x + (i + 0.5) / 16, y + (j + 0.5) / 16);
            const double ref = in / 256.0, got = At(d, x, y).a / 255.0;
            st.maxError = std::max(st.maxError, std::abs(ref - got));
            st.meanError += std::abs(ref - got);
            st.area += ref;
            st.drawn += got;
        }
    }
    // The mean runs over the empty pixels too, so it shrinks as the picture grows; it is printed
    // and not tested.
    st.meanError /= double(w) * h;
    return st;
}

kepShape& Fill(kepShape& s) {
    s.AddFillStyle(Solid(255, 255, 255));
    return s;
}

// Pixels to twips, rounded to a quarter pixel (5 twips): 2.25 becomes 45, while 3.1 becomes
// lround(12.4) * 5 = 60, which is 3 px. The reference is built from the shape's records, after
// this rounding, so it adds no error.
POINT P(double x, double y) { return POINT{int32_t(std::lround(x * 4)) * 5, int32_t(std::lround(y * 4)) * 5}; }

}  // namespace

TEST(Coverage, SimpleShapesMatchASupersampledReference) {
    struct Case {
        const char* name;
        std::vector<Poly> polys;
        bool oval;
    };
    std::vector<POINT> star;
    for (int k = 0; k < 5; ++k) {
        // Each step turns 144 degrees, so the outline joins every second tip and goes round the
        // middle twice. The even-odd reference counts that pentagon as empty.
        const double a = -M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back(P(24 + 20 * std::cos(a), 24 + 20 * std::sin(a)));
    }
    const std::vector<Case> cases = {
        {"rectangle on the grid", {Rect(40, 40, 400, 240)}, false},
        {"rectangle off the grid", {Poly{{P(2.25, 3.5), P(17.75, 3.5), P(17.75, 9.25), P(2.25, 9.25)}}}, false},
        {"triangle", {Poly{{P(5, 5), P(40, 12), P(12, 44.5)}}}, false},
        {"thin triangle", {Poly{{P(3.1, 20), P(45.3, 26.2), P(20.7, 21.4)}}}, false},
        {"sliver", {Poly{{P(1, 30), P(46, 30.25), P(1, 30.5)}}}, false},
        {"self-overlapping star", {Poly{star}}, false},
        {"oval", {}, true},
    };
    for (const Case& c : cases) {
        kepShape s;
        if (c.oval) {
            // The oval brings its own fill. Its box runs from 3.25 to 45.25 px across and from
            // 5.25 to 37.25 px down, so no side lies on the pixel grid.
            s.MakeOval(RECT{65, 105, 905, 745}, Solid(255, 255, 255), nullptr);
        } else {
            Fill(s);
            SetPolys(s, c.polys);
        }
        // Every shape lies inside 48 x 48 px (the farthest point is at x = 46); anything outside
        // would be missing from both sums.
        const CoverageStats st = Compare(s, 48, 48);
        // A single pixel may be off by a quarter of its area plus one level of the 8-bit alpha.
        EXPECT_LE(st.maxError, 0.25 + 1.0 / 255) << c.name;
        // The total is held much tighter, so pixel errors have to cancel out: the grid rectangle
        // covers 18 x 10 = 180 px and may be off by 1.8 px.
        EXPECT_NEAR(st.drawn, st.area, st.area * 0.01) << c.name;
        std::printf("[ coverage ] %-22s max error %.3f, mean %.4f, area %.2f px, drawn %.2f px\n", c.name, st.maxError,
                    st.meanError, st.area, st.drawn);
    }
}

TEST(Coverage, ExactBytes) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(32, 32));
    d.Clear();
    kepShape s;
    s.AddFillStyle(Solid(255, 0, 0));
    SetPolys(s, {Rect(205, 0, 400, 200)});  // left edge at x = 10.25 px
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
    const Px edge = At(d, 10, 5);
    EXPECT_EQ(edge.a, 191u);  // 3/4 of 255
    // Colour is stored multiplied by alpha, so full red at three quarters of coverage reads 191 as
    // well.
    EXPECT_EQ(edge.r, 191u);
    EXPECT_EQ(At(d, 11, 5).a, 255u);
    EXPECT_EQ(At(d, 9, 5).a, 0u);
    // The right edge at 400 twips is x = 20 px exactly: pixel 19 is full and pixel 20 gets
    // nothing.
    EXPECT_EQ(At(d, 19, 9).r, 255u);
    EXPECT_EQ(At(d, 20, 9).a, 0u);

    d.Clear();
    kepShape sq;
    sq.AddFillStyle(Solid(0, 0, 255));
    // 20 twips are one pixel, so exactly one pixel is painted and its neighbours stay clear.
    SetPolys(sq, {Rect(0, 0, 20, 20)});
    d.DrawShape(sq, kepCxform(), kepMatrix(), false);
    EXPECT_EQ(d.PixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(d.PixelAt(1, 0), 0u);
    EXPECT_EQ(d.PixelAt(0, 1), 0u);

    // A half-transparent red leaves alpha 128 over the cleared picture.
    d.Clear();
    kepShape half;
    half.AddFillStyle(Solid(255, 0, 0, 128));
    SetPolys(half, {Rect(0, 0, 200, 200)});
    d.DrawShape(half, kepCxform(), kepMatrix(), false);
    EXPECT_EQ(d.PixelAt(3, 3), 0x80800000u);
}

TEST(Coverage, FillsStackByStyleIndexAndHideUnderOpaque) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(16, 16));
    d.Clear();
    kepShape s;
    s.AddFillStyle(Solid(255, 0, 0, 128));
    s.AddFillStyle(Solid(0, 0, 255, 128));
    // The blue square comes first in the records but has the higher index; if record order
    // decided, red would lie on top.
    SetPolys(s, {Rect(0, 0, 200, 200, 2), Rect(0, 0, 200, 200, 1)});
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
    // Blue (index 2) lies over red: red 128 * (256 - 128) >> 8 = 64.
    const Px p = At(d, 4, 4);
    EXPECT_EQ(p.b, 128u);
    EXPECT_EQ(p.r, 64u);
    // Alpha stacks the same way: 128 * 128 >> 8 = 64 from red, plus 128 from blue.
    EXPECT_EQ(p.a, 192u);
}

TEST(Coverage, ManyTransparentFillsAtOnePlaceAllCount) {
    // Twenty 10 % fills stacked: every one of them darkens the result.
    CVGDevice d;
    ASSERT_TRUE(d.Create(8, 8));
    kepShape s;
    std::vector<Poly> polys;
    for (uint16_t i = 1; i <= 20; ++i) {
        // Style indexes start at 1. The lowest fill is opaque red, so the background plays no
        // part; the 19 above it are blue at alpha 26 of 255.
        s.AddFillStyle(Solid(i == 1 ? 255 : 0, 0, i == 1 ? 0 : 255, i == 1 ? 255 : 26));
        polys.push_back(Rect(0, 0, 100, 100, i));
    }
    SetPolys(s, polys);
    d.background = kepColor(0, 0, 0);
    d.Clear();
    d.DrawShape(s, kepCxform(), kepMatrix(), false);
    // Expected: red, then 19 times over = c * 230 >> 8 + 26 (premultiplied blue 255 * 27 >> 8 = 26).
    uint32_t r = 255, b = 0, a = 255;
    const uint32_t pa = 26, pb = 255 * 27 >> 8;
    for (int i = 0; i < 19; ++i) {
        // The shift drops the fraction at every level, so the loop has to round as the drawing
        // does: red goes 255, 229, 205 and so on. Alpha holds at 229 + 26 = 255. One fill left out
        // would leave red too high.
        r = r * (256 - pa) >> 8;
        b = (b * (256 - pa) >> 8) + pb;
        a = (a * (256 - pa) >> 8) + pa;
    }
    const Px p = At(d, 2, 2);
    EXPECT_EQ(p.r, r);
    EXPECT_EQ(p.b, b);
    EXPECT_EQ(p.a, std::min(a, 255u));
}

TEST(Coverage, FarGeometryDrawsItsVisiblePartExactly) {
    // Edges through the origin from +-2^30 twips at 1000 % (past 2^31 sub-units) against the same
    // lines from a few hundred twips.
    const int32_t big = 1 << 30;
    // 320 twips shift the edge by 16 whole pixels, -77 by 3.85 px to the left, off the grid.
    for (int32_t tx : {0, 320, -77}) {
        kepShape far, near;
        far.AddFillStyle(Solid(0, 255, 0));
        near.AddFillStyle(Solid(0, 255, 0));
        // Deltas of the records stay within 32 bits: the far ends are 2^30 - 2.
        SetPolys(far, {Poly{{{-big, -big / 2}, {big - 2, big / 2 - 1}, {big - 2, -big}}},
                       Poly{{{-big, -big}, {-big + 40, big - 1}, {-big + 20, big - 1}}}});
        // The same slope of 1/2 through the origin; scaled by ten, the ends lie 1024 px to either
        // side, well outside the picture. The far shape's second polygon stays near x = -2^30 and
        // must leave no trace, so it has no partner here.
        SetPolys(near, {Poly{{{-2048, -1024}, {2048, 1024}, {2048, -2048}}}});
        kepMatrix m(10.0f, 10.0f, 0, 0, tx, 160);
        CVGDevice a, b;
        ASSERT_TRUE(a.Create(64, 48));
        ASSERT_TRUE(b.Create(64, 48));
        a.Clear();
        b.Clear();
        a.DrawShape(far, kepCxform(), m, false);
        b.DrawShape(near, kepCxform(), m, false);
        int lit = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y << " tx " << tx;
                lit += a.PixelAt(x, y) != 0;
            }
        // Two blank or two full pictures would match as well; the edge has to leave at least 200
        // of the 3,072 pixels on each side.
        EXPECT_GT(lit, 200);
        EXPECT_LT(lit, 64 * 48 - 200);
    }
}

TEST(Coverage, TwoThreadsMatchOneAfterTheOther) {
    // The shapes are local and each call has its own device, so the two threads can affect each
    // other only through state inside the drawing code. The seed moves the geometry, so they draw
    // different pictures.
    auto draw = [](CVGDevice& d, int seed) {
        d.Clear();
        for (int k = 0; k < 6; ++k) {
            kepShape s;
            auto g = std::make_unique<kepFillStyle>(k % 2 ? kepFillRadialGradient : kepFillLinearGradient);
            g->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 200)));
            g->gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255, 255)));
            g->gradient->linearRGB = k % 3 == 0;
            g->gradientMatrix = kepMatrix(0.05f, 0.05f, 0, 0, 800 + 100 * k, 600);
            s.AddFillStyle(std::move(g));
            s.MakeOval(RECT{seed * 40 + 100 * k, 60 * k, 900 + 50 * k, 700}, nullptr, nullptr);
            SetPolys(s, {Poly{{{seed * 40 + 100 * k, 60 * k}, {1200, 100}, {400, 900}}}});
            d.DrawShape(s, kepCxform(), kepMatrix(), false);
        }
    };
    CVGDevice a1, b1, a2, b2;
    for (CVGDevice* d : {&a1, &b1, &a2, &b2}) ASSERT_TRUE(d->Create(80, 60));
    draw(a1, 1);
    draw(b1, 2);
    std::thread t1([&] { draw(a2, 1); });
    std::thread t2([&] { draw(b2, 2); });
    t1.join();
    t2.join();
    // Read only after both joins. The bytes must be equal without tolerance, each picture against
    // the one drawn with the same seed on the main thread.
    EXPECT_EQ(std::memcmp(a1.Bits(), a2.Bits(), 80 * 60 * 4), 0);
    EXPECT_EQ(std::memcmp(b1.Bits(), b2.Bits(), 80 * 60 * 4), 0);
}

TEST(Coverage, ClipLeavesTheVisiblePartUnchanged) {
    // Curves and strokes left of, above and beyond the clip are shortened or left out; what lies
    // inside the clip is drawn as without it.
    kepShape s;
    s.MakeOval(RECT{65, 105, 905, 745}, Solid(200, 100, 0), nullptr);
    auto ls = std::make_unique<kepLineStyle>(60, kepColor(0, 0, 255, 160));
    const int32_t line = s.AddLineStyle(std::move(ls));
    std::vector<kepShapeRecord> recs = s.GetRecords();
    // Both fills are set to 0, so what follows the oval is a stroke only, starting half a pixel
    // from the corner.
    recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine | kStyleFill0 | kStyleFill1, 0, 0,
                                               uint16_t(line), 10, 10));
    // The curve ends at (910, 910) twips, 45.5 px, so the 3 px wide stroke crosses the borders of
    // the clips below.
    recs.push_back(kepShapeRecord::Curve(900, 0, 0, 900));
    recs.push_back(kepShapeRecord::Straight(-800, 0));
    s.SetRecords(recs, false);
    for (const RECT clip : {RECT{20, 0, 48, 48}, RECT{0, 20, 48, 30}, RECT{5, 5, 30, 30}}) {
        CVGDevice whole, part;
        ASSERT_TRUE(whole.Create(48, 48));
        ASSERT_TRUE(part.Create(48, 48));
        whole.Clear();
        part.Clear();
        whole.DrawShape(s, kepCxform(), kepMatrix(), false);
        part.SetClipRect(clip);
        part.DrawShape(s, kepCxform(), kepMatrix(), false);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                // The clip is half-open, and pixels outside it must keep the cleared 0.
                ASSERT_EQ(part.PixelAt(x, y), in ? whole.PixelAt(x, y) : 0u) << x << "," << y;
            }
    }
}
