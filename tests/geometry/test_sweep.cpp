// Crossing sweep and planarization: exact rounding, the pixel rule, and the planarity of the
// result on random and hostile shapes, checked against brute-force oracles.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "geometry/planarmap.h"
#include "geometry/planarshape.h"
#include "geometry/snapround.h"
#include "tests/geometry/planar_oracle.h"

namespace {

using v2::Edge;
using v2::Path;
using v2::Shape;

Path* AddPath(Shape& shape, std::initializer_list<Edge*> edges, int32_t line = 0) {
    Path* p = new Path(line, 0);
    for (Edge* e : edges) p->InsertEdge(e, nullptr);
    shape.InsertPath(p, nullptr);
    return p;
}

Edge* Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t f0 = 0, int32_t f1 = 0) {
    return new Edge(POINT{x0, y0}, POINT{x1, y1}, f0, f1);
}

Edge* Quad(POINT s, POINT c, POINT e, int32_t f0 = 0, int32_t f1 = 0) {
    return new Edge(s, c, e, f0, f1);
}

struct EdgeCopy {
    POINT start, control, end;
    bool straight;
    int32_t fill0, fill1;
};

std::vector<EdgeCopy> Edges(const Shape& shape) {
    std::vector<EdgeCopy> out;
    for (const Path* p = shape.firstPath; p; p = p->next) {
        for (const Edge* e = p->first; e; e = e->next) {
            out.push_back({e->start, e->control, e->end, e->straight, e->fill0, e->fill1});
        }
    }
    return out;
}

std::set<std::pair<int32_t, int32_t>> EndPoints(const Shape& shape) {
    std::set<std::pair<int32_t, int32_t>> pts;
    for (const EdgeCopy& e : Edges(shape)) {
        pts.insert({e.start.x, e.start.y});
        pts.insert({e.end.x, e.end.y});
    }
    return pts;
}

TEST(SnapRound, RoundRationalHalvesAwayFromZero) {
    struct Case {
        int64_t num, den, want;
    } cases[] = {{21, 2, 11}, {-21, 2, -11}, {20, 2, 10}, {19, 2, 10}, {-19, 2, -10},
                 {1, 3, 0},   {2, 3, 1},    {-1, 3, 0},  {-2, 3, -1}, {0, 5, 0},
                 {-1, 2, -1}, {1, 2, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(v2::RoundRational(c.num, c.den), c.want) << c.num << "/" << c.den;
    }
    // Past 64 bits.
    const __int128 big = __int128(1) << 100;
    EXPECT_EQ(v2::RoundRational(big * 7 + big / 2, big), 8);
}

TEST(SnapRound, PixelsTileThePlaneLikeTheRounding) {
    // The anti-diagonal from (10, 11) to (11, 10) passes through the corner (10.5, 10.5), which
    // rounds to (11, 11): only that pixel of the four around the corner is met at the corner.
    const v2::SnapSegment s{POINT{10, 11}, POINT{11, 10}};
    EXPECT_TRUE(v2::SegmentMeetsPixel(s, POINT{11, 11}));
    EXPECT_FALSE(v2::SegmentMeetsPixel(s, POINT{10, 10}));
    // On the negative side the corner (-10.5, -10.5) belongs to (-11, -11).
    const v2::SnapSegment n{POINT{-10, -11}, POINT{-11, -10}};
    EXPECT_TRUE(v2::SegmentMeetsPixel(n, POINT{-11, -11}));
    EXPECT_FALSE(v2::SegmentMeetsPixel(n, POINT{-10, -10}));
    // Brute force: a segment meets a pixel exactly when some point of it rounds to the pixel.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> c(-6, 6);
    for (int iter = 0; iter < 3000; ++iter) {
        const v2::SnapSegment seg{POINT{c(rng), c(rng)}, POINT{c(rng), c(rng)}};
        if (seg.a == seg.b) continue;
        std::set<std::pair<int64_t, int64_t>> hit;
        // Every parameter where the segment meets a pixel boundary is a sample.
        const int dx = std::abs(seg.b.x - seg.a.x), dy = std::abs(seg.b.y - seg.a.y);
        const int steps = 16 * std::lcm(std::max(dx, 1), std::max(dy, 1));
        for (int k = 0; k <= steps; ++k) {
            const int64_t xn = int64_t(seg.a.x) * steps + int64_t(seg.b.x - seg.a.x) * k;
            const int64_t yn = int64_t(seg.a.y) * steps + int64_t(seg.b.y - seg.a.y) * k;
            hit.insert({v2::RoundRational(xn, steps), v2::RoundRational(yn, steps)});
        }
        for (int x = -7; x <= 7; ++x) {
            for (int y = -7; y <= 7; ++y) {
                EXPECT_EQ(v2::SegmentMeetsPixel(seg, POINT{x, y}), hit.count({x, y}) == 1)
                    << seg.a.x << "," << seg.a.y << " " << seg.b.x << "," << seg.b.y << " px " << x
                    << "," << y;
            }
        }
    }
}

// Planarize on small hand-drawn cases: which points each edge ends up cut at.
TEST(Planarize, CutsAtRoundedCrossings) {
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 4>> lines;
        std::set<std::pair<int32_t, int32_t>> wantPoints;
        size_t wantEdges;
    } cases[] = {
        {"crossing at (10.5, 20)", {{{0, 0, 21, 40}}, {{0, 40, 21, 0}}}, {{0, 0}, {21, 40}, {0, 40}, {21, 0}, {11, 20}}, 4},
        {"crossing at (-10.5, 20)", {{{0, 0, -21, 40}}, {{0, 40, -21, 0}}}, {{0, 0}, {-21, 40}, {0, 40}, {-21, 0}, {-11, 20}}, 4},
        {"integer crossing", {{{0, 0, 20, 20}}, {{0, 20, 20, 0}}}, {{0, 0}, {20, 20}, {0, 20}, {20, 0}, {10, 10}}, 4},
        {"T-junction", {{{0, 0, 100, 0}}, {{50, -40, 50, 0}}}, {{0, 0}, {100, 0}, {50, -40}, {50, 0}}, 3},
        // Misses (50, 1) by a third of a twip within its row: still cut there.
        {"near miss", {{{0, 0, 150, 4}}, {{50, 30, 50, 1}}}, {{0, 0}, {150, 4}, {50, 30}, {50, 1}}, 3},
        {"collinear overlap", {{{0, 0, 100, 0}}, {{40, 0, 160, 0}}}, {{0, 0}, {100, 0}, {40, 0}, {160, 0}}, 4},
        {"parallel", {{{0, 0, 100, 10}}, {{0, 5, 100, 15}}}, {{0, 0}, {100, 10}, {0, 5}, {100, 15}}, 2},
        {"no crossing", {{{0, 0, 100, 0}}, {{100, 0, 100, 100}}, {{100, 100, 0, 0}}}, {{0, 0}, {100, 0}, {100, 100}}, 3},
    };
    for (const Case& c : cases) {
        Shape shape;
        for (const auto& l : c.lines) AddPath(shape, {Line(l[0], l[1], l[2], l[3])});
        shape.Planarize();
        EXPECT_EQ(EndPoints(shape), c.wantPoints) << c.name;
        EXPECT_EQ(Edges(shape).size(), c.wantEdges) << c.name;
    }
}

TEST(Planarize, ThreeEdgesThroughOnePointReverseOrder) {
    Shape shape;
    AddPath(shape, {Line(0, 0, 60, 60)});
    AddPath(shape, {Line(30, 0, 30, 60)});
    AddPath(shape, {Line(60, 0, 0, 60)});
    shape.Planarize();
    EXPECT_EQ(Edges(shape).size(), 6u);
    const auto pts = EndPoints(shape);
    EXPECT_EQ(pts.count({30, 30}), 1u);
    const auto pieces = oracle::MapPieces(shape);
    const auto rep = oracle::CheckPlanar(pieces, oracle::MapVertices(shape));
    EXPECT_EQ(rep.crossings, 0);
    // Below the point the pieces come in the reverse order.
    EXPECT_EQ(shape.GetMap().FindVertex(POINT{30, 30})->cluster.size(), 6u);
}

TEST(Planarize, ZeroLengthAndDegenerateEdgesStay) {
    Shape shape;
    AddPath(shape, {Line(5, 60, 5, 60, 1, 2)});
    AddPath(shape, {Quad(POINT{0, 0}, POINT{500, 300}, POINT{0, 0})});  // ends coincide
    AddPath(shape, {Quad(POINT{0, 0}, POINT{50, 50}, POINT{100, 100})});  // control on chord
    shape.Planarize();
    const auto edges = Edges(shape);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0].start, (POINT{5, 60}));
    EXPECT_EQ(edges[0].fill0, 1);
    EXPECT_TRUE(edges[2].straight);
}

TEST(Planarize, CurveCrossedByLineStaysCurved) {
    Shape shape;
    AddPath(shape, {Quad(POINT{0, 0}, POINT{1000, 2000}, POINT{2000, 0}, 1, 0)});
    AddPath(shape, {Line(0, 500, 2000, 500, 2, 0)});
    shape.Planarize();
    int curves = 0, lines = 0;
    for (const EdgeCopy& e : Edges(shape)) (e.fill0 == 1 ? curves : lines) += 1;
    EXPECT_GE(curves, 3);  // cut twice
    EXPECT_EQ(lines, 3);
    int stillCurved = 0;
    for (const EdgeCopy& e : Edges(shape)) stillCurved += e.fill0 == 1 && !e.straight;
    EXPECT_GE(stillCurved, 2);
    const auto rep = oracle::CheckPlanar(oracle::MapPieces(shape), oracle::MapVertices(shape));
    EXPECT_EQ(rep.crossings, 0);
    EXPECT_EQ(rep.vertexInside, 0);
    // A second pass finds nothing more to cut.
    const size_t n = Edges(shape).size();
    shape.Planarize();
    EXPECT_EQ(Edges(shape).size(), n);
}

// Random shapes of straight and quadratic edges, with overlapping, collinear, touching,
// duplicated and degenerate edges, in a small box so that snapping interacts a lot.
struct RandomShape {
    std::vector<EdgeCopy> input;  // edge i carries fill0 = fill1 = i + 1
};

RandomShape BuildRandom(Shape& shape, std::mt19937& rng, int edges, int32_t range, bool curves,
                        int32_t offset = 0) {
    RandomShape rs;
    std::uniform_int_distribution<int32_t> c(-range, range);
    std::uniform_int_distribution<int> kind(0, 9);
    auto pt = [&] { return POINT{offset + c(rng), offset + c(rng)}; };
    for (int i = 0; i < edges; ++i) {
        const int32_t id = i + 1;
        Edge* e = nullptr;
        const int k = kind(rng);
        if (k == 0 && !rs.input.empty()) {  // duplicate or reversed duplicate
            const EdgeCopy& o = rs.input[std::uniform_int_distribution<size_t>(0, rs.input.size() - 1)(rng)];
            const bool rev = rng() & 1;
            const POINT s = rev ? o.end : o.start, t = rev ? o.start : o.end;
            e = o.straight ? new Edge(s, t, id, id) : new Edge(s, o.control, t, id, id);
        } else if (k == 1 && !rs.input.empty()) {  // collinear with another straight edge
            const EdgeCopy& o = rs.input[std::uniform_int_distribution<size_t>(0, rs.input.size() - 1)(rng)];
            const int32_t dx = o.end.x - o.start.x, dy = o.end.y - o.start.y;
            const int32_t g = std::max(1, std::gcd(std::abs(dx), std::abs(dy)));
            std::uniform_int_distribution<int32_t> m(-g, 2 * g);
            const int32_t a = m(rng), b = m(rng);
            e = new Edge(POINT{o.start.x + dx / g * a, o.start.y + dy / g * a},
                         POINT{o.start.x + dx / g * b, o.start.y + dy / g * b}, id, id);
        } else if (k == 2 && !rs.input.empty()) {  // starts on another edge's end
            const EdgeCopy& o = rs.input[std::uniform_int_distribution<size_t>(0, rs.input.size() - 1)(rng)];
            e = new Edge(o.end, pt(), id, id);
        } else if (k == 3) {  // zero length
            const POINT p = pt();
            e = new Edge(p, p, id, id);
        } else if (curves && k >= 6) {
            e = new Edge(pt(), POINT{offset + c(rng) * 3, offset + c(rng) * 3}, pt(), id, id);
        } else {
            e = new Edge(pt(), pt(), id, id);
        }
        rs.input.push_back({e->start, e->control, e->end, e->straight, id, id});
        AddPath(shape, {e});
    }
    return rs;
}

void CheckPlanarized(Shape& shape, const RandomShape& rs, const std::string& label) {
    // No crossings and no vertex inside a piece, in the map that queries will use.
    const auto pieces = oracle::MapPieces(shape);
    const auto rep = oracle::CheckPlanar(pieces, oracle::MapVertices(shape));
    EXPECT_EQ(rep.crossings, 0) << label;
    EXPECT_EQ(rep.vertexInside, 0) << label;
    // Every output edge comes from one input edge (by its fills), the sub-edges of an input
    // edge form a chain from its start to its end, and every map point of them lies near the
    // input edge's chords: half a pixel's diagonal for each round of cuts, and the pieces of
    // these small shapes are cut again at most once.
    std::map<int32_t, std::vector<EdgeCopy>> bySource;
    for (const Path* p = shape.firstPath; p; p = p->next) {
        for (const Edge* e = p->first; e; e = e->next) {
            ASSERT_EQ(e->fill0, e->fill1) << label;
            bySource[e->fill0].push_back({e->start, e->control, e->end, e->straight, e->fill0, e->fill1});
            const auto& src = rs.input[size_t(e->fill0 - 1)];
            Edge srcEdge = src.straight ? Edge(src.start, src.end, 0, 0)
                                        : Edge(src.start, src.control, src.end, 0, 0);
            const auto srcChords = oracle::Chords(srcEdge);
            for (const POINT& q : oracle::Chords(*e)) {
                EXPECT_LT(oracle::DistanceToPolyline(q.x, q.y, srcChords), 2 * 0.7072)
                    << label << " edge from source " << e->fill0;
            }
        }
    }
    for (size_t i = 0; i < rs.input.size(); ++i) {
        const auto& src = rs.input[i];
        const auto it = bySource.find(int32_t(i + 1));
        ASSERT_NE(it, bySource.end()) << label << " lost edge " << i + 1;
        const auto& subs = it->second;
        EXPECT_EQ(subs.front().start, src.start) << label;
        EXPECT_EQ(subs.back().end, src.end) << label;
        for (size_t k = 1; k < subs.size(); ++k) EXPECT_EQ(subs[k].start, subs[k - 1].end) << label;
    }
}

TEST(Planarize, RandomStraightShapesBecomePlanar) {
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 40; ++iter) {
        Shape shape;
        const auto rs = BuildRandom(shape, rng, 30, iter % 2 ? 60 : 2000, false);
        shape.Planarize();
        CheckPlanarized(shape, rs, "straight iter " + std::to_string(iter));
    }
}

TEST(Planarize, RandomCurvedShapesBecomePlanar) {
    std::mt19937 rng(99);
    for (int iter = 0; iter < 30; ++iter) {
        Shape shape;
        // Far from the origin every product leaves 64 bits.
        const int32_t offset = iter % 3 == 2 ? (iter % 2 ? (1 << 30) : -(1 << 30)) : 0;
        const auto rs = BuildRandom(shape, rng, 16, iter % 2 ? 300 : 3000, true, offset);
        shape.Planarize();
        CheckPlanarized(shape, rs, "curved iter " + std::to_string(iter));
    }
}

TEST(Planarize, HugeCoordinatesStayExact) {
    // Near the ends of the 32-bit range every product leaves 64 bits.
    const int32_t m = 1 << 30;
    std::mt19937 rng(5);
    for (int iter = 0; iter < 20; ++iter) {
        Shape shape;
        std::uniform_int_distribution<int32_t> c(iter % 2 ? -m : INT32_MIN, iter % 2 ? m : INT32_MAX);
        RandomShape rs;
        for (int i = 0; i < 12; ++i) {
            const int32_t id = i + 1;
            Edge* e = new Edge(POINT{c(rng), c(rng)}, POINT{c(rng), c(rng)}, id, id);
            rs.input.push_back({e->start, e->control, e->end, true, id, id});
            AddPath(shape, {e});
        }
        shape.Planarize();
        CheckPlanarized(shape, rs, "huge iter " + std::to_string(iter));
    }
}

// A star polygon whose n edges nearly all cross each other (about n^2 / 2 crossings). The full
// 2,000-edge case (two million crossings) runs in bench_boolean; here a size that stays fast
// under the sanitizers.
TEST(Planarize, HostileStarFinishes) {
    const int n = 301;
    const double r = 20000;
    const int32_t ri = 20000;
    std::vector<POINT> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        v.push_back(POINT{int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))});
    }
    Shape shape;
    Path* p = AddPath(shape, {});
    for (int i = 0, j = 0; i < n; ++i) {
        const int k = (j + n / 2) % n;
        p->InsertEdge(new Edge(v[j], v[k], 1, 0), nullptr);
        j = k;
    }
    // Degenerate company: zero-length edges and curves with coinciding or collinear points.
    AddPath(shape, {Line(0, 0, 0, 0), Quad(POINT{0, 0}, POINT{0, 0}, POINT{0, 0}),
                    Quad(POINT{-ri, 0}, POINT{ri, 0}, POINT{-ri, 0}), Quad(POINT{0, -20000}, POINT{0, 0}, POINT{0, 20000})});
    shape.Planarize();
    const size_t edges = Edges(shape).size();
    // Each of the n star edges crosses nearly all others.
    EXPECT_GT(edges, size_t(n) * (n - 4));
    EXPECT_LT(edges, size_t(n) * n * 2);
    // Spot check: pieces of a sample of edges cross no piece.
    const auto pieces = oracle::MapPieces(shape);
    for (size_t i = 0; i < pieces.size(); i += pieces.size() / 50 + 1) {
        for (size_t j = 0; j < pieces.size(); ++j) {
            ASSERT_FALSE(oracle::ProperlyCross(pieces[i], pieces[j]));
        }
    }
}

}  // namespace

namespace {

// The map form: split sets filled on the pieces, collected per edge in edge order.
TEST(Sweep, FillsSplitSetsAndCollectsThemInEdgeOrder) {
    Shape shape;
    Edge* a = Line(21, 40, 0, 0);  // runs up and to the left
    Edge* b = Line(0, 40, 21, 0);
    Edge* c = Line(-5, 30, 30, 30);
    AddPath(shape, {a});
    AddPath(shape, {b});
    AddPath(shape, {c});
    v2::PlanarMap& map = shape.GetMap();
    v2::Sweep(map);
    std::vector<POINT> pts;
    Edge::CollectSplitPoints(map, a, pts, true);
    // Cut where c crosses (row 30) first, then at the snapped crossing (11, 20).
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts.front(), (POINT{21, 40}));
    EXPECT_EQ(pts[2], (POINT{11, 20}));
    EXPECT_EQ(pts[1].y, 30);
    EXPECT_EQ(pts.back(), (POINT{0, 0}));
    Edge::CollectSplitPoints(map, a, pts, true);  // cleared: only the ends remain
    EXPECT_EQ(pts.size(), 2u);
    Edge::CollectSplitPoints(map, c, pts, false);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_LT(pts[1].x, pts[2].x);  // left to right along c
    // A new build starts without split points, though it reuses the pieces' storage.
    map.Build(shape);
    Edge::CollectSplitPoints(map, c, pts, false);
    EXPECT_EQ(pts.size(), 2u);
}

}  // namespace

namespace {

// The hot points whose pixels the segment meets, but for its ends, in order along it; and then the
// same within each piece between two of them, again and again until no piece meets another
// pixel (iterated snap rounding).
std::vector<POINT> IteratedCuts(const v2::SnapSegment& s, const std::set<std::pair<int32_t, int32_t>>& hot) {
    std::vector<POINT> met;
    for (const auto& [y, x] : hot) {
        const POINT p{x, y};
        if (p != s.a && p != s.b && v2::SegmentMeetsPixel(s, p)) met.push_back(p);
    }
    const long double dx = (long double)s.b.x - s.a.x, dy = (long double)s.b.y - s.a.y;
    std::sort(met.begin(), met.end(), [&](const POINT& u, const POINT& v) {
        return (u.x - (long double)s.a.x) * dx + (u.y - (long double)s.a.y) * dy <
               (v.x - (long double)s.a.x) * dx + (v.y - (long double)s.a.y) * dy;
    });
    if (met.empty()) return met;
    std::vector<POINT> out;
    POINT from = s.a;
    met.push_back(s.b);
    for (const POINT& to : met) {
        const std::vector<POINT> inner = IteratedCuts(v2::SnapSegment{from, to}, hot);
        out.insert(out.end(), inner.begin(), inner.end());
        if (to != s.b) out.push_back(to);
        from = to;
    }
    return out;
}

// Hot points and cuts by brute force: every end point, every proper crossing of two segments,
// each segment cut at every hot point whose pixel it or one of its pieces meets, in order along it.
void ExpectSnapMatchesDefinition(const std::vector<v2::SnapSegment>& segs, const std::string& label) {
    std::set<std::pair<int32_t, int32_t>> hot;
    for (const auto& s : segs) {
        hot.insert({s.a.y, s.a.x});
        hot.insert({s.b.y, s.b.x});
    }
    int64_t crossings = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        for (size_t j = i + 1; j < segs.size(); ++j) {
            if (segs[i].a == segs[i].b || segs[j].a == segs[j].b) continue;
            POINT p;
            if (v2::ProperCrossing(segs[i], segs[j], &p)) {
                hot.insert({p.y, p.x});
                ++crossings;
            }
        }
    }
    // Both searches for the pixels: the automatic choice (rows or tree) and the sweeps.
    for (const v2::PixelSearch method : {v2::PixelSearch::Automatic, v2::PixelSearch::Sweeps}) {
        const std::string by = method == v2::PixelSearch::Sweeps ? " (sweeps)" : "";
        v2::SnapCuts cuts;
        ASSERT_TRUE(v2::SnapRound(segs, cuts, UINT64_MAX, method));
        EXPECT_EQ(cuts.crossings, crossings) << label << by;
        for (size_t i = 0; i < segs.size(); ++i) {
            const auto& s = segs[i];
            const std::vector<POINT> want = s.a != s.b ? IteratedCuts(s, hot) : std::vector<POINT>{};
            const std::vector<POINT> got(cuts.points.begin() + cuts.begin[i], cuts.points.begin() + cuts.begin[i + 1]);
            ASSERT_EQ(got, want) << label << by << " segment " << i;
        }
    }
}

// SnapRound against the definition: hot points from all pairs, each segment cut at every hot
// point whose pixel it meets, in order along it.
TEST(SnapRound, MatchesBruteForceDefinition) {
    std::mt19937 rng(8080);
    for (int iter = 0; iter < 120; ++iter) {
        const int32_t range = iter % 3 == 0 ? 8 : iter % 3 == 1 ? 100 : (1 << 30);
        std::uniform_int_distribution<int32_t> c(-range, range);
        std::vector<v2::SnapSegment> segs;
        const int n = 2 + iter % 25;
        for (int i = 0; i < n; ++i) {
            v2::SnapSegment s{POINT{c(rng), c(rng)}, POINT{c(rng), c(rng)}};
            if (i % 7 == 3) s.b = s.a;                                   // a lone point
            if (i % 5 == 4 && i > 0) s = v2::SnapSegment{segs[i - 1].b, segs[i - 1].a};  // duplicate
            if (i % 6 == 5) s.b.y = s.a.y;                               // horizontal
            segs.push_back(s);
        }
        ExpectSnapMatchesDefinition(segs, "iter " + std::to_string(iter));
    }
}

// Long segments beside many hot points that they pass without meeting their pixels: K diagonals
// drawn there and back beside a path of M unit steps two twips off (every pixel of the steps lies
// in boxes of points that the diagonals pass), and the same one twip off (the diagonals pass
// exactly through a corner of each step's pixel, which the pixel does not own). The search's
// steps (SnapCuts::searchSteps: rows, boxes and points tested, sweep steps) grow with K + M, not
// with K * M: four times the segments, at most five times the steps, where testing every point
// beside every diagonal took sixteen.
TEST(SnapRound, SearchStepsGrowWithTheSegmentsNotWithThePointsBesideThem) {
    struct Layout {
        const char* name;
        int32_t offset;  // of the steps' line below the diagonals'
    };
    const Layout layouts[] = {{"steps two twips off", 2}, {"steps through the pixel corners", 1}};
    const auto layout = [](const Layout& l, int32_t k, int32_t m) {
        constexpr int32_t kLength = 65535;
        std::vector<v2::SnapSegment> segs;
        for (int32_t i = 0; i < k; ++i) {
            const v2::SnapSegment d{POINT{0, 0}, POINT{kLength, kLength}};
            segs.push_back(i % 2 == 0 ? d : v2::SnapSegment{d.b, d.a});
        }
        for (int32_t j = 0; j < m; ++j) segs.push_back({POINT{j, j + l.offset}, POINT{j + 1, j + 1 + l.offset}});
        return segs;
    };
    for (const Layout& l : layouts) {
        const auto small = layout(l, 1000, 1000), large = layout(l, 4000, 4000);
        v2::SnapCuts cutsSmall, cutsLarge;
        ASSERT_TRUE(v2::SnapRound(small, cutsSmall, UINT64_MAX)) << l.name;
        ASSERT_TRUE(v2::SnapRound(large, cutsLarge, UINT64_MAX)) << l.name;
        EXPECT_LE(cutsLarge.searchSteps, 5 * cutsSmall.searchSteps)
            << l.name << ": " << cutsSmall.searchSteps << " then " << cutsLarge.searchSteps;
        EXPECT_TRUE(cutsSmall.points.empty()) << l.name;
        EXPECT_TRUE(cutsLarge.points.empty()) << l.name;
    }
    // Smaller ones against the definition, both ways, also crossed by two strokes that cut the
    // diagonals and the steps (so that the pieces are searched again).
    for (const Layout& l : layouts) {
        auto segs = layout(l, 600, 600);
        ExpectSnapMatchesDefinition(segs, l.name);
        segs.push_back({POINT{101, -7}, POINT{104, 700}});
        segs.push_back({POINT{-3, 350}, POINT{500, 340}});
        ExpectSnapMatchesDefinition(segs, std::string(l.name) + ", crossed");
    }
}

// The sweeps hand a segment and pixel over up to three times and keep the pair once: the work
// bound (crossings plus cuts) still holds exactly, here where the pieces are cut again four rounds
// over and the last round passes it.
TEST(SnapRound, SweepsKeepTheWorkBoundExactly) {
    std::vector<v2::SnapSegment> segs;
    for (int32_t i = 0; i < 40; ++i) segs.push_back({POINT{0, 3 * i}, POINT{400, 3 * i + 200}});  // parallel
    for (int32_t x = 7; x < 400; x += 37) segs.push_back({POINT{x, -10}, POINT{x + 1, 360}});     // across them
    for (int32_t j = 0; j < 200; ++j) segs.push_back({POINT{2 * j, j + 1}, POINT{2 * j + 2, j + 2}});
    ExpectSnapMatchesDefinition(segs, "strokes across parallel ones");
    v2::SnapCuts all;
    ASSERT_TRUE(v2::SnapRound(segs, all, UINT64_MAX, v2::PixelSearch::Sweeps));
    const uint64_t work = uint64_t(all.crossings) + all.points.size();
    ASSERT_GT(all.crossings, 0);
    ASSERT_GT(all.points.size(), size_t(2 * all.crossings));  // more cuts than the crossings make
    v2::SnapCuts within, past;
    EXPECT_TRUE(v2::SnapRound(segs, within, work, v2::PixelSearch::Sweeps));
    EXPECT_EQ(within.points, all.points);
    EXPECT_FALSE(v2::SnapRound(segs, past, work - 1, v2::PixelSearch::Sweeps));
}

// Chained outlines of a few hundred segments, as shapes hand them over: enough hot points for a
// deep search tree, ends shared between neighbours, near-misses of a pixel at every scale, and
// coordinates at both ends of the 32-bit range.
TEST(SnapRound, ChainedOutlinesMatchBruteForceDefinition) {
    struct Case {
        const char* name;
        int64_t centre;  // of the outlines, both axes
        int64_t step;    // largest move per segment on each axis
        int loops, perLoop;
    };
    const Case cases[] = {
        {"tiny steps", 0, 3, 3, 120},
        {"wobbly", -5000, 400, 2, 200},
        {"long spikes", 0, int64_t(1) << 28, 2, 60},
        {"at the top of the range", INT32_MAX - (int64_t(1) << 20), int64_t(1) << 19, 2, 100},
        {"across the whole range", 0, INT32_MAX, 1, 40},
    };
    std::mt19937 rng(4242);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int64_t> move(-c.step, c.step);
        std::vector<v2::SnapSegment> segs;
        for (int loop = 0; loop < c.loops; ++loop) {
            std::vector<POINT> pts;
            int64_t x = c.centre, y = c.centre;
            for (int k = 0; k < c.perLoop; ++k) {
                x = std::clamp<int64_t>(x + move(rng), INT32_MIN, INT32_MAX);
                y = std::clamp<int64_t>(y + move(rng), INT32_MIN, INT32_MAX);
                pts.push_back(POINT{int32_t(x), int32_t(y)});
                if (k % 37 == 11) pts.push_back(pts.back());  // a zero-length piece in the chain
            }
            for (size_t k = 0; k < pts.size(); ++k) segs.push_back(v2::SnapSegment{pts[k], pts[(k + 1) % pts.size()]});
        }
        ExpectSnapMatchesDefinition(segs, c.name);
    }
}

// A segment on the line x + y = sum (odd) passes exactly through a corner of the pixels of two
// lone points on the diagonal, and through no other part of them: only the pixel that owns that
// corner (the one farther from zero) cuts it. Short and long spans take different paths.
TEST(SnapRound, PixelCornerOnTheLineCutsOnlyItsOwner) {
    struct Case {
        int32_t span;
        int32_t sum;
        POINT owner, other;
    };
    const Case cases[] = {
        {5, 1, {1, 1}, {0, 0}},
        {5, -1, {-1, -1}, {0, 0}},
        {1 << 30, 1, {1, 1}, {0, 0}},
        {1 << 30, -1, {-1, -1}, {0, 0}},
    };
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            v2::SnapSegment line{POINT{-c.span, c.sum + c.span}, POINT{c.span, c.sum - c.span}};
            if (reversed) std::swap(line.a, line.b);
            const std::vector<v2::SnapSegment> segs = {line, {c.owner, c.owner}, {c.other, c.other}};
            for (const v2::PixelSearch method : {v2::PixelSearch::Automatic, v2::PixelSearch::Sweeps}) {
                v2::SnapCuts cuts;
                v2::SnapRound(segs, cuts, UINT64_MAX, method);
                const std::vector<POINT> got(cuts.points.begin() + cuts.begin[0], cuts.points.begin() + cuts.begin[1]);
                EXPECT_EQ(got, std::vector<POINT>{c.owner})
                    << "span " << c.span << " sum " << c.sum << " reversed " << reversed << " sweeps "
                    << (method == v2::PixelSearch::Sweeps);
            }
        }
    }
}

// Hundreds of segments crowded together, so that the search tree is deep and many segments go
// down it side by side: coarse grids where ends, crossings and their rounded points coincide,
// and collinear segments overlapping along a few shared lines with others crossing them.
TEST(SnapRound, CrowdedSetsMatchBruteForceDefinition) {
    struct Case {
        const char* name;
        int32_t range;  // coordinates in [-range, range]
        int segments;
        bool onLines;   // most segments lie on a few shared lines
    };
    const Case cases[] = {
        {"grid of 5", 2, 200, false},
        {"grid of 13", 6, 300, false},
        {"grid of 41", 20, 300, false},
        {"overlaps on shared lines, coarse", 12, 240, true},
        {"overlaps on shared lines, fine", 5000, 240, true},
        {"overlaps on shared lines, spans over 2^30", 1 << 30, 200, true},
        {"scattered", 100000, 250, false},
    };
    std::mt19937 rng(777);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int32_t> coord(-c.range, c.range);
        std::uniform_int_distribution<int> pick(0, 6);
        std::vector<v2::SnapSegment> segs;
        for (int i = 0; i < c.segments; ++i) {
            POINT a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
            if (c.onLines && i % 4 != 3) {
                // Lines y = 0, x = 0, y = x, y = -x, y = 2x + 1, x = 3, and y = 1 - x, which
                // passes through pixel corners only.
                const int32_t u = coord(rng) / 2, v = coord(rng) / 2;
                switch (pick(rng)) {
                    case 0: a = POINT{u, 0}, b = POINT{v, 0}; break;
                    case 1: a = POINT{0, u}, b = POINT{0, v}; break;
                    case 2: a = POINT{u, u}, b = POINT{v, v}; break;
                    case 3: a = POINT{u, -u}, b = POINT{v, -v}; break;
                    case 4: a = POINT{u, 2 * u + 1}, b = POINT{v, 2 * v + 1}; break;
                    case 5: a = POINT{3, u}, b = POINT{3, v}; break;
                    default: a = POINT{u, 1 - u}, b = POINT{v, 1 - v}; break;
                }
            }
            if (i % 11 == 5) b = a;  // a lone point
            segs.push_back(v2::SnapSegment{a, b});
            if (i % 9 == 8) segs.push_back(v2::SnapSegment{b, a});  // the same segment reversed
        }
        ExpectSnapMatchesDefinition(segs, c.name);
    }
}

// Rows that hold many hot points each, which a segment searches by x for the points under its run
// across the row: parallel strokes whose ends share two rows, packed so that each one passes by
// its neighbours' pixels, and crossed by horizontal strokes whose crossings round to a row or
// two; steep and shallow, leaning either way, some reversed, at small and at 32-bit scales.
TEST(SnapRound, RowsOfManyPointsMatchBruteForceDefinition) {
    struct Case {
        const char* name;
        int64_t x, y;       // the first stroke's top end
        int64_t step;       // between the strokes' ends along the rows
        int64_t run, rise;  // each stroke's move
        int strokes;
    };
    const Case cases[] = {
        {"short, steep", 0, 0, 1, 2, 9, 60},
        {"short, shallow", -40, 7, 1, 13, 4, 60},
        {"shallow, two apart", 5, 5, 2, 7, 3, 60},
        {"nearly flat", 0, -3, 1, 30, 2, 60},
        {"leaning left", 100, -20, 2, -5, 11, 60},
        {"long, one apart", 0, 0, 1, 4000, 3999, 50},
        {"long, three apart", -500, 100, 3, 400000, 399999, 60},
        {"over the whole range", INT32_MIN + 8, INT32_MIN + 5, 1, int64_t(INT32_MAX) * 2 - 200, int64_t(UINT32_MAX) - 20, 50},
        {"over the whole range, leaning left", INT32_MAX - 70, INT32_MIN + 3, 1, -(int64_t(INT32_MAX) * 2 - 200),
         int64_t(UINT32_MAX) - 20, 50},
    };
    for (const Case& c : cases) {
        std::vector<v2::SnapSegment> segs;
        for (int k = 0; k < c.strokes; ++k) {
            const POINT a{int32_t(c.x + k * c.step), int32_t(c.y)};
            const POINT b{int32_t(c.x + k * c.step + c.run), int32_t(c.y + c.rise)};
            segs.push_back(k % 3 == 1 ? v2::SnapSegment{b, a} : v2::SnapSegment{a, b});
        }
        // Horizontal strokes across all of them, at a third and at half their height.
        const int64_t left = std::min(c.x, c.x + c.run) - 3, right = std::max(c.x, c.x + c.run) + c.strokes * c.step + 3;
        for (const int64_t y : {c.y + c.rise / 3, c.y + c.rise / 2})
            segs.push_back(v2::SnapSegment{POINT{int32_t(left), int32_t(y)}, POINT{int32_t(right), int32_t(y)}});
        ExpectSnapMatchesDefinition(segs, c.name);
    }
}

}  // namespace

namespace {

// Every properly crossing pair by testing all pairs, sorted as the sweep's are sorted below.
std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> AllPairsCrossings(const std::vector<v2::SnapSegment>& segs) {
    std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> out;
    for (uint32_t i = 0; i < segs.size(); ++i) {
        for (uint32_t j = i + 1; j < segs.size(); ++j) {
            POINT p;
            if (segs[i].a != segs[i].b && segs[j].a != segs[j].b && v2::ProperCrossing(segs[i], segs[j], &p))
                out.emplace_back(i, j, p.x, p.y);
        }
    }
    return out;
}

std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> SweepCrossings(const std::vector<v2::SnapSegment>& segs) {
    std::vector<v2::CrossingPair> pairs;
    v2::ProperCrossingPairs(segs, pairs);
    std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> out;
    for (const v2::CrossingPair& c : pairs) out.emplace_back(c.i, c.j, c.rounded.x, c.rounded.y);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The sweep finds exactly the pairs that testing all pairs finds, each once, on sets made to
// trip it: many segments through one point (some of them collinear, some ending there),
// horizontal and vertical ones through the crossings, overlaps along shared lines, crossings
// exactly on rows and just off them, and coordinates across the whole 32-bit range.
TEST(SnapRound, SweepFindsTheCrossingsOfAllPairs) {
    struct Case {
        const char* name;
        int32_t range;  // coordinates in [-range, range]
        int segments;
        int kind;  // 0 free, 1 through a few shared points, 2 on a few shared lines, 3 short strokes
    };
    const Case cases[] = {
        {"grid of 3", 1, 300, 0},
        {"grid of 9", 4, 600, 0},
        {"grid of 41", 20, 800, 0},
        {"scattered", 1000000, 600, 0},
        {"whole range", INT32_MAX, 400, 0},
        {"pencils through shared points", 50, 600, 1},
        {"pencils, wide", 1 << 28, 400, 1},
        {"shared lines", 30, 600, 2},
        {"shared lines, wide", 1 << 29, 400, 2},
        {"short strokes", 200, 1500, 3},
    };
    std::mt19937 rng(31337);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int32_t> coord(-c.range, c.range);
        std::uniform_int_distribution<int> pick(0, 9);
        std::vector<v2::SnapSegment> segs;
        const POINT centres[3] = {{0, 0}, {c.range / 3, -c.range / 5}, {-c.range / 2, c.range / 2}};
        for (int i = 0; i < c.segments; ++i) {
            POINT a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
            if (c.kind == 1) {
                // Through (or ending at) one of the centres, along one of a few directions.
                const POINT o = centres[i % 3];
                const int32_t dirs[6][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 3}};
                const auto& d = dirs[pick(rng) % 6];
                const int32_t s = std::max(1, c.range / 8);
                const int32_t u = -(1 + int32_t(rng() % uint32_t(s))), v = pick(rng) < 2 ? 0 : 1 + int32_t(rng() % uint32_t(s));
                a = POINT{o.x + u * d[0], o.y + u * d[1]}, b = POINT{o.x + v * d[0], o.y + v * d[1]};
            } else if (c.kind == 2) {
                const int32_t u = coord(rng) / 2, v = coord(rng) / 2;
                switch (pick(rng)) {
                    case 0: a = POINT{u, 0}, b = POINT{v, 0}; break;
                    case 1: a = POINT{0, u}, b = POINT{0, v}; break;
                    case 2: a = POINT{u, u}, b = POINT{v, v}; break;
                    case 3: a = POINT{u, -u}, b = POINT{v, -v}; break;
                    case 4: a = POINT{u, 2 * u + 1}, b = POINT{v, 2 * v + 1}; break;
                    case 5: a = POINT{3, u}, b = POINT{3, v}; break;
                    case 6: a = POINT{u, 7}, b = POINT{v, 7}; break;
                    default: break;  // free
                }
            } else if (c.kind == 3) {
                std::uniform_int_distribution<int32_t> step(-12, 12);
                b = POINT{a.x + step(rng), a.y + (pick(rng) < 3 ? 0 : step(rng))};
            }
            if (i % 13 == 6) b = a;                     // a lone point
            if (i % 10 == 9) b.x = a.x;                 // vertical
            if (i % 10 == 4) b.y = a.y;                 // horizontal
            segs.push_back(v2::SnapSegment{a, b});
            if (i % 17 == 16) segs.push_back(v2::SnapSegment{b, a});  // the same segment reversed
        }
        const auto want = AllPairsCrossings(segs);
        EXPECT_EQ(SweepCrossings(segs), want) << c.name << ": " << want.size() << " crossings";
    }
}

// Outlines whose segments' rows overlap a great deal but which cross little: a ring of short
// edges, parallel diagonal strokes with a few strokes across them, and a star whose spikes all
// cross.
TEST(SnapRound, SweepFindsTheCrossingsOfOutlines) {
    std::vector<std::pair<std::string, std::vector<v2::SnapSegment>>> sets;
    {
        std::vector<v2::SnapSegment> ring;
        const int n = 2000;
        POINT prev{};
        for (int k = 0; k <= n; ++k) {
            const double t = 2 * M_PI * (k % n) / n;
            const POINT p{int32_t(std::lround(3000 * std::cos(t))), int32_t(std::lround(3000 * std::sin(t)))};
            if (k > 0) ring.push_back(v2::SnapSegment{prev, p});
            prev = p;
        }
        sets.emplace_back("ring", ring);
    }
    {
        std::vector<v2::SnapSegment> strokes;
        for (int k = 0; k < 600; ++k) strokes.push_back(v2::SnapSegment{POINT{k * 3, 0}, POINT{k * 3 + 2000, 1999}});
        for (int k = 0; k < 5; ++k) strokes.push_back(v2::SnapSegment{POINT{-100, 400 * k + 7}, POINT{4000, 400 * k + 13}});
        strokes.push_back(v2::SnapSegment{POINT{0, 1000}, POINT{4000, 1000}});
        sets.emplace_back("parallel strokes", strokes);
    }
    {
        std::vector<v2::SnapSegment> star;
        const int n = 301;  // odd: every spike crosses many others
        for (int k = 0; k < n; ++k) {
            const double t0 = 2 * M_PI * k / n, t1 = 2 * M_PI * ((k * 150) % n) / n;
            star.push_back(v2::SnapSegment{POINT{int32_t(1000 * std::cos(t0)), int32_t(1000 * std::sin(t0))},
                                           POINT{int32_t(1000 * std::cos(t1)), int32_t(1000 * std::sin(t1))}});
        }
        sets.emplace_back("star", star);
    }
    for (const auto& [name, segs] : sets) {
        const auto want = AllPairsCrossings(segs);
        EXPECT_EQ(SweepCrossings(segs), want) << name << ": " << want.size() << " crossings";
    }
}
