// Strokes: widths, snapping, caps, joins, closed paths, winding, scale modes; fixed-point angles.

#include "tests/render/render_test_util.h"

using namespace render;
using namespace render_test;

namespace {

struct LineOpts {
    uint32_t width = 80;
    uint8_t cap = 0, join = 0, hinting = 0, scaleMode = 0;
    int16_t miter = 0x0300;
};

// Paths of pixel points, stroked in black with one line style; the picture is 64 x 64.
std::unique_ptr<CVGDevice> Stroke(const std::vector<std::vector<std::pair<double, double>>>& paths, const LineOpts& o,
                                  const kepMatrix& m = kepMatrix()) {
    auto d = std::make_unique<CVGDevice>();
    EXPECT_TRUE(d->Create(64, 64));
    d->Clear();
    kepShape s;
    auto ls = std::make_unique<kepLineStyle>(o.width, kepColor(255, 255, 255));
    ls->cap = o.cap;
    ls->join = o.join;
    ls->pixelHinting = o.hinting;
    ls->scaleMode = o.scaleMode;
    ls->miterLimit = o.miter;
    s.AddLineStyle(std::move(ls));
    std::vector<Poly> polys;
    for (const auto& p : paths) {
        Poly poly;
        poly.fill = 0;
        poly.line = 1;
        poly.close = false;
        for (auto [x, y] : p) poly.pts.push_back(POINT{int32_t(std::lround(x * 20)), int32_t(std::lround(y * 20))});
        polys.push_back(poly);
    }
    SetPolys(s, polys);
    d->DrawShape(s, kepCxform(), m, false);
    return d;
}

// Covered area (pixels) inside [x0, x1) x [y0, y1).
double Area(const CVGDevice& d, int x0, int y0, int x1, int y1) {
    double a = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) a += At(d, x, y).a / 255.0;
    return a;
}

}  // namespace

TEST(Strokes, HairlinesAndSnapping) {
    // Width 0: one pixel, centred on the pixel row of y = 10.3 px.
    auto hair = Stroke({{{5, 10.3}, {40, 10.3}}}, LineOpts{.width = 0});
    for (int x = 6; x < 39; ++x) {
        EXPECT_EQ(At(*hair, x, 10).a, 255u) << x;
        EXPECT_EQ(At(*hair, x, 9).a, 0u) << x;
        EXPECT_EQ(At(*hair, x, 11).a, 0u) << x;
    }
    // Two pixels wide at x = 10.4 px: snapped to the pixel edge 10, columns 9 and 10.
    auto two = Stroke({{{10.4, 5}, {10.4, 40}}}, LineOpts{.width = 40});
    for (int y = 7; y < 38; ++y) {
        EXPECT_EQ(At(*two, 9, y).a, 255u);
        EXPECT_EQ(At(*two, 10, y).a, 255u);
        EXPECT_EQ(At(*two, 8, y).a, 0u);
        EXPECT_EQ(At(*two, 11, y).a, 0u);
    }
    // Widths in sub-units: 30 twips gives 6 with or without hinting; a 5-sub-unit line is a
    // 4-sub-unit band.
    EXPECT_EQ(ScaleLineWidth(FixedMatrix{}, 30, 0), 30);
    auto band = Stroke({{{5, 20.5}, {40, 20.5}}}, LineOpts{.width = 25});
    EXPECT_NEAR(Area(*band, 10, 15, 30, 26), 20.0, 0.01);
}

TEST(Strokes, PixelHintingPutsTheBandOnPixelEdges) {
    // 30 twips is 6 sub-units; at y = 10.45 px the band 38..44 becomes 40..48 with hinting.
    auto hinted = Stroke({{{5, 10.45}, {40, 10.45}}}, LineOpts{.width = 30, .cap = 1, .hinting = 1});
    auto plain = Stroke({{{5, 10.45}, {40, 10.45}}}, LineOpts{.width = 30, .cap = 1});
    for (int x = 6; x < 39; ++x) {
        EXPECT_EQ(At(*hinted, x, 9).a, 0u);
        EXPECT_EQ(At(*hinted, x, 10).a, 255u);
        EXPECT_EQ(At(*hinted, x, 11).a, 255u);
        EXPECT_EQ(At(*plain, x, 9).a, 128u);
        EXPECT_EQ(At(*plain, x, 10).a, 255u);
        EXPECT_EQ(At(*plain, x, 11).a, 0u);
    }
}

TEST(Strokes, ScaleModesUnderAScaleOfTwo) {
    struct Case {
        uint8_t mode;
        int32_t want;
    };
    const FixedMatrix x2{131072, 0, 0, 131072, 0, 0};
    for (const Case& c : std::vector<Case>{{0, 40}, {1, 40}, {2, 40}, {3, 20}, {9, 40}}) {
        EXPECT_EQ(ScaleLineWidth(x2, 20, c.mode), c.want) << int(c.mode);
    }
    // Past 16 bits: 40,000 twips under x2 and x10.
    EXPECT_NEAR(ScaleLineWidth(x2, 40000, 0), 80000, 8);  // the length table is good to 0.01 %
    EXPECT_EQ(ScaleLineWidth(FixedMatrix{655360, 0, 0, 655360, 0, 0}, 65535, 1), 655350);
    // Mirrored: the width stays positive.
    const FixedMatrix mirror{-65536, 0, 0, 65536, 0, 0};
    EXPECT_EQ(ScaleLineWidth(mirror, 20, 1), 20);
    // On the picture: a 40-twip line (2 px) under x2 is 4 px thick, with mode 3 it stays 2 px.
    const kepMatrix m(2.0f, 2.0f, 0, 0, 0, 0);
    for (const Case& c : std::vector<Case>{{0, 4}, {1, 4}, {2, 4}, {3, 2}}) {
        auto d = Stroke({{{2, 10}, {28, 10}}}, LineOpts{.width = 40, .cap = 1, .scaleMode = c.mode}, m);
        EXPECT_NEAR(Area(*d, 10, 0, 11, 64), c.want, 0.01) << int(c.mode);
    }
}

TEST(Strokes, Caps) {
    // A 4-px line ending at x = 30: nothing beyond with no cap, a half disc with round caps, a
    // 2 x 4 square with square caps.
    struct Case {
        uint8_t cap;
        double want, tol;
    };
    for (const Case& c : std::vector<Case>{{1, 0.0, 0.01}, {0, 2 * M_PI, 0.4}, {2, 8.0, 0.01}}) {
        auto d = Stroke({{{10, 20}, {30, 20}}}, LineOpts{.width = 80, .cap = c.cap});
        EXPECT_NEAR(Area(*d, 30, 10, 40, 30), c.want, c.tol) << int(c.cap);
        EXPECT_NEAR(Area(*d, 0, 10, 10, 30), c.want, c.tol) << int(c.cap);
    }
}

TEST(Strokes, JoinsAndMiterLimit) {
    // Right angle at (30, 10), 4 px wide: the outer corner square [30, 32) x [8, 10).
    struct Case {
        uint8_t join;
        double want, tol;
    };
    for (const Case& c : std::vector<Case>{{2, 4.0, 0.01}, {1, 2.0, 0.3}, {0, M_PI, 0.3}}) {
        auto d = Stroke({{{10, 10}, {30, 10}, {30, 40}}}, LineOpts{.width = 80, .cap = 1, .join = c.join});
        EXPECT_NEAR(Area(*d, 30, 8, 32, 10), c.want, c.tol) << int(c.join);
        EXPECT_NEAR(Area(*d, 10, 8, 30, 12), 80.0, 0.01);  // the straight part
    }
    // A 20 degree turn: limit 3 cuts the miter (the tip lies at 5.8 half-widths), a large limit
    // keeps it; the cut one still covers more than the bevel.
    const std::vector<std::vector<std::pair<double, double>>> sharp = {
        {{5, 30}, {45, 30}, {45 - 40 * std::cos(20 * M_PI / 180), 30 - 40 * std::sin(20 * M_PI / 180)}}};
    auto cut = Stroke(sharp, LineOpts{.width = 80, .cap = 1, .join = 2, .miter = 0x0300});
    auto full = Stroke(sharp, LineOpts{.width = 80, .cap = 1, .join = 2, .miter = 0x6400});
    auto bevel = Stroke(sharp, LineOpts{.width = 80, .cap = 1, .join = 1});
    const double aCut = Area(*cut, 40, 0, 64, 64), aFull = Area(*full, 40, 0, 64, 64), aBevel = Area(*bevel, 40, 0, 64, 64);
    EXPECT_GT(aFull, aCut + 4);
    EXPECT_GT(aCut, aBevel + 1);
    // The cut lies 3 half-widths (6 px) from the corner: nothing past x = 45 + 6.
    EXPECT_LT(Area(*cut, 52, 0, 64, 64), 0.01);
    EXPECT_GT(Area(*full, 52, 0, 64, 64), 1.0);
}

TEST(Strokes, WideMiterJoinsStayExact) {
    // Half width 200 sub-units (50 px at 2x): the outer corner square is covered whole.
    const kepMatrix m(0.25f, 0.25f, 0, 0, 0, 0);
    auto d = Stroke({{{40, 100}, {160, 100}, {160, 240}}}, LineOpts{.width = 2000, .cap = 1, .join = 2}, m);
    // Geometry in pixels: corner (40, 25), half width 12.5.
    EXPECT_NEAR(Area(*d, 40, 13, 52, 25), 12 * 12, 0.01);
    EXPECT_EQ(At(*d, 52, 13).a, 128u);
    EXPECT_EQ(At(*d, 51, 12).a, 128u);
}

TEST(Strokes, ClosedPathIsJoinedNotCapped) {
    // Square path back to its start, no caps, miter joins: the start corner matches the others.
    auto d = Stroke({{{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10}}}, LineOpts{.width = 80, .cap = 1, .join = 2});
    const double start = Area(*d, 8, 8, 10, 10);
    EXPECT_NEAR(start, 4.0, 0.01);
    EXPECT_NEAR(Area(*d, 40, 8, 42, 10), start, 0.01);
    EXPECT_NEAR(Area(*d, 40, 40, 42, 42), start, 0.01);
}

TEST(Strokes, HundredsOfOverlappingOutlinesKeepTheirWinding) {
    std::vector<std::vector<std::pair<double, double>>> paths(300, {{10, 20}, {50, 20}});
    auto d = Stroke(paths, LineOpts{.width = 80, .cap = 1});
    for (int x = 11; x < 49; ++x) {
        EXPECT_EQ(At(*d, x, 19).a, 255u) << x;
        EXPECT_EQ(At(*d, x, 17).a, 0u) << x;
    }
}

TEST(FixedAngles, SineCosineArctangent) {
    const int64_t deg = 65536;
    EXPECT_EQ(FixedSin(450 * deg, 16, 16), FixedSin(90 * deg, 16, 16));
    EXPECT_EQ(FixedSin(90 * deg, 16, 16), 65536);
    EXPECT_EQ(FixedSin(-90 * deg, 16, 16), -65536);
    EXPECT_EQ(FixedCos(0, 16, 16), 65536);
    EXPECT_EQ(FixedCos(180 * deg, 16, 16), -65536);
    EXPECT_NEAR(double(FixedSin(30 * deg, 16, 16)), 32768.0, 2.0);
    EXPECT_NEAR(double(FixedCos(60 * deg + deg / 2, 16, 16)), 65536 * std::cos(60.5 * M_PI / 180), 3.0);
    EXPECT_EQ(FixedAtan2(0, -1, 16, 16), 180 * deg);
    EXPECT_EQ(FixedAtan2(-1, 0, 16, 16), -90 * deg);
    for (double a = -179; a < 180; a += 7.3) {
        const double r = a * M_PI / 180;
        const int64_t got = FixedAtan2(int64_t(std::sin(r) * 1e6), int64_t(std::cos(r) * 1e6), 16, 16);
        EXPECT_NEAR(double(got) / deg, a, 0.01) << a;
    }
}

TEST(FixedMatrices, InvertAndConcat) {
    const FixedMatrix m{131072, 32768, -65536, 98304, 1000, -500};
    const FixedMatrix inv = m.Invert();
    for (int64_t x : {0, 1000, -7000})
        for (int64_t y : {0, 333, -2000}) {
            const int64_t X = m.MapX(x << 8, y << 8), Y = m.MapY(x << 8, y << 8);
            EXPECT_NEAR(double(inv.MapX(X, Y)), double(x << 8), 64.0);
            EXPECT_NEAR(double(inv.MapY(X, Y)), double(y << 8), 64.0);
        }
    const FixedMatrix zero{0, 0, 0, 0, 5, 5};
    EXPECT_EQ(zero.Invert().a, 0);  // a zero scale inverts to zero
    const FixedMatrix id = FixedMatrix::Concat(m, inv);
    EXPECT_NEAR(double(id.a), 65536, 2);
    EXPECT_NEAR(double(id.b), 0, 2);
}
