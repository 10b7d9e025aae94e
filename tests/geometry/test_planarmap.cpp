#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "geometry/planarmap.h"
#include "geometry/planarshape.h"

using namespace v2;

namespace {

constexpr int32_t kBig = 1 << 30;

Path* AddPolyline(Shape& s, const std::vector<POINT>& pts, int32_t line = 0, int32_t tag = 0) {
    Path* p = new Path(line, tag);
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        p->InsertEdge(new Edge(pts[i], pts[i + 1], 0, 1), nullptr);
    s.InsertPath(p, nullptr);
    return p;
}

std::vector<SweepEdge*> ClusterOf(const Vertex* v) { return {v->cluster.begin(), v->cluster.end()}; }

POINT Dir(const SweepEdge* s) { return POINT{s->to->x - s->from->x, s->to->y - s->from->y}; }

// Independent form of the clockwise order: half-plane first (below the x axis, or along +x,
// comes first), then the sign of the cross product, then the horizontal length rule.
int Half(int64_t dx, int64_t dy) { return (dy > 0 || (dy == 0 && dx > 0)) ? 0 : 1; }
bool OracleCW(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int ha = Half(ax, ay), hb = Half(bx, by);
    if (ha != hb) return ha < hb;
    const int128 cross = int128(ax) * by - int128(ay) * bx;
    if (cross != 0) return cross > 0;  // b lies clockwise (y down) of a
    if (ay == 0 && by == 0 && (ax > 0) == (bx > 0)) return ax > bx;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building

TEST(PlanarMapTest, TriangleHasThreeVerticesAndSixPieces) {
    Shape s;
    AddPolyline(s, {{0, 0}, {100, 0}, {50, 80}, {0, 0}});
    PlanarMap& m = s.GetMap();
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.PieceCount(), 6);
    for (const Vertex* v : m.vertices) EXPECT_EQ(v->cluster.size(), 2u);
    EXPECT_EQ(m.GetBounds(), (RECT{0, 0, 100, 80}));
    // Each edge is one piece; the twin runs back with the fills exchanged.
    for (Edge* e = s.firstPath->first; e; e = e->next) {
        SweepEdge* p = e->firstPiece;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->from->Point(), e->start);
        EXPECT_EQ(p->to->Point(), e->end);
        EXPECT_EQ(p->nextPiece, nullptr);
        EXPECT_FALSE(p->reversed);
        EXPECT_EQ(p->leftFill, 0);
        EXPECT_EQ(p->rightFill, 1);
        EXPECT_EQ(p->twin->twin, p);
        EXPECT_TRUE(p->twin->reversed);
        EXPECT_EQ(p->twin->leftFill, 1);
        EXPECT_EQ(p->twin->rightFill, 0);
        EXPECT_EQ(p->twin->from, p->to);
    }
}

TEST(PlanarMapTest, CurvesAreFlattenedWithinFortyTwips) {
    {
        Shape s;
        Path* p = new Path;
        p->InsertEdge(new Edge({0, 0}, {500, 39}, {1000, 0}, 0, 1), nullptr);
        s.InsertPath(p, nullptr);
        EXPECT_EQ(s.GetMap().PieceCount(), 2);  // one piece and its twin
    }
    {
        Shape s;
        Path* p = new Path;
        Edge* e = new Edge({0, 0}, {500, 1000}, {1000, 0}, 0, 1);
        p->InsertEdge(e, nullptr);
        s.InsertPath(p, nullptr);
        s.UpdateMap(false);
        std::vector<POINT> chain{e->firstPiece->from->Point()};
        for (SweepEdge* piece = e->firstPiece; piece; piece = piece->nextPiece)
            chain.push_back(piece->to->Point());
        EXPECT_GT(chain.size(), 4u);
        EXPECT_EQ(chain.front(), (POINT{0, 0}));
        EXPECT_EQ(chain.back(), (POINT{1000, 0}));
        std::vector<POINT> flat;
        QuadBezier({0, 0}, {500, 1000}, {1000, 0}).Flatten(flat);
        EXPECT_EQ(chain, flat);
    }
}

TEST(PlanarMapTest, SharedPointsShareVertices) {
    Shape s;
    AddPolyline(s, {{0, 0}, {100, 100}});
    AddPolyline(s, {{200, 0}, {100, 100}});
    AddPolyline(s, {{100, 100}, {100, 300}});
    PlanarMap& m = s.GetMap();
    EXPECT_EQ(m.vertices.size(), 4u);
    const Vertex* v = m.FindVertex({100, 100});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->cluster.size(), 3u);
    EXPECT_EQ(m.FindVertex({5, 5}), nullptr);
}

TEST(PlanarMapTest, DegenerateEdgesMakeNoPieces) {
    Shape s;
    Path* p = new Path;
    p->InsertEdge(new Edge({0, 0}, {0, 0}, 0, 1), nullptr);             // zero length
    p->InsertEdge(new Edge({0, 0}, {500, 500}, {0, 0}, 0, 1), nullptr);  // ends coincide
    p->InsertEdge(new Edge({0, 0}, {10, 0}, 0, 1), nullptr);
    s.InsertPath(p, nullptr);
    s.InsertPath(new Path, nullptr);  // an empty path
    PlanarMap& m = s.GetMap();
    EXPECT_EQ(m.vertices.size(), 2u);
    EXPECT_EQ(m.PieceCount(), 2);
    EXPECT_EQ(p->first->firstPiece, nullptr);
    EXPECT_EQ(p->first->next->firstPiece, nullptr);
    EXPECT_NE(p->last->firstPiece, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Clockwise order

TEST(ClockwiseOrderTest, StarAroundAVertex) {
    // Pieces from (0, 0) in every direction, added in a scrambled order.
    const std::vector<POINT> expected = {
        {200, 0},   {100, 0},  // rightward: the longer first
        {100, 1},   {100, 100}, {1, 100}, {0, 100}, {-1, 100}, {-100, 100},
        {-100, 0},  {-200, 0},  // leftward: the shorter first
        {-100, -1}, {-100, -100}, {0, -100}, {100, -100}, {100, -1},
    };
    std::vector<POINT> order = expected;
    std::mt19937 rng(2);
    std::shuffle(order.begin(), order.end(), rng);
    Shape s;
    for (const POINT& p : order) AddPolyline(s, {{0, 0}, p});
    const Vertex* v = s.GetMap().FindVertex({0, 0});
    ASSERT_NE(v, nullptr);
    std::vector<POINT> got;
    for (const SweepEdge* e : v->cluster) got.push_back(Dir(e));
    EXPECT_EQ(got, expected);
    // Stepping around wraps at both ends.
    const std::vector<SweepEdge*> c = ClusterOf(v);
    EXPECT_EQ(c.back()->NextAround(), c.front());
    EXPECT_EQ(c.front()->PreviousAround(), c.back());
    EXPECT_EQ(c[3]->NextAround(), c[4]);
    EXPECT_EQ(c[3]->PreviousAround(), c[2]);
    // Forward pieces (down, or right along the row) are exactly the prefix before the leftward
    // horizontal.
    for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i]->IsForward(), i < 8) << i;
}

TEST(ClockwiseOrderTest, CoincidentPiecesKeepInsertionOrder) {
    Shape s;
    Path* a = AddPolyline(s, {{0, 0}, {10, 20}});
    Path* b = AddPolyline(s, {{0, 0}, {20, 40}});
    Path* c = AddPolyline(s, {{0, 0}, {10, 20}});
    const Vertex* v = s.GetMap().FindVertex({0, 0});
    const std::vector<SweepEdge*> cl = ClusterOf(v);
    ASSERT_EQ(cl.size(), 3u);
    EXPECT_EQ(cl[0]->edge, a->first);
    EXPECT_EQ(cl[1]->edge, b->first);
    EXPECT_EQ(cl[2]->edge, c->first);
}

TEST(ClockwiseOrderTest, IsAStrictWeakOrderMatchingTheAngle) {
    std::mt19937 rng(37);
    for (int32_t range : {3, 1000, 1 << 20, INT32_MAX}) {
        std::uniform_int_distribution<int64_t> d(-int64_t(range), range);
        std::vector<std::pair<int64_t, int64_t>> dirs;
        while (dirs.size() < 120) {
            int64_t x = d(rng), y = d(rng);
            if (dirs.size() % 7 == 3) y = 0;            // horizontals of both signs
            if (dirs.size() % 11 == 5 && !dirs.empty()) {  // a collinear copy, scaled
                x = dirs.back().first * 3;
                y = dirs.back().second * 3;
            }
            if (x == 0 && y == 0) continue;
            dirs.push_back({x, y});
        }
        // Differences of two 32-bit coordinates span 33 bits: double the range once.
        if (range == INT32_MAX)
            for (auto& [x, y] : dirs) x *= 2, y *= 2;
        const size_t n = dirs.size();
        for (size_t i = 0; i < n; ++i) {
            const auto [ax, ay] = dirs[i];
            EXPECT_FALSE(DirectionCW(ax, ay, ax, ay));
            for (size_t j = 0; j < n; ++j) {
                const auto [bx, by] = dirs[j];
                const bool ab = DirectionCW(ax, ay, bx, by);
                ASSERT_EQ(ab, OracleCW(ax, ay, bx, by)) << ax << "," << ay << " " << bx << "," << by;
                if (ab) {
                    ASSERT_FALSE(DirectionCW(bx, by, ax, ay));
                }
                // Small coordinates: the order is the clockwise angle from +x.
                if (range <= (1 << 20)) {
                    auto angle = [](long double x, long double y) {
                        long double a = std::atan2(y, x);
                        return a < 0 ? a + 2 * M_PIl : a;
                    };
                    const long double aa = angle(ax, ay), ba = angle(bx, by);
                    if (aa < ba && int128(ax) * by != int128(ay) * bx) {
                        ASSERT_TRUE(ab);
                    }
                }
            }
        }
        // Transitivity of the order and of its equivalence, over sorted runs.
        std::vector<std::pair<int64_t, int64_t>> sorted = dirs;
        std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) {
            return DirectionCW(a.first, a.second, b.first, b.second);
        });
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                ASSERT_FALSE(DirectionCW(sorted[j].first, sorted[j].second, sorted[i].first,
                                         sorted[i].second));
    }
}

// ---------------------------------------------------------------------------------------------
// Sweep status

namespace {

// Pieces built directly on vertices the fixture owns.
struct PieceFactory {
    std::vector<std::unique_ptr<Vertex>> vertices;
    std::vector<std::unique_ptr<Edge>> edges;
    std::vector<std::unique_ptr<Path>> paths;
    std::vector<std::unique_ptr<SweepEdge>> pieces;

    SweepEdge* Make(POINT a, POINT b, int32_t line = 0, int32_t tag = 0) {
        vertices.push_back(std::make_unique<Vertex>(a.x, a.y));
        Vertex* va = vertices.back().get();
        vertices.push_back(std::make_unique<Vertex>(b.x, b.y));
        Vertex* vb = vertices.back().get();
        paths.push_back(std::make_unique<Path>(line, tag));
        edges.push_back(std::make_unique<Edge>(a, b, 0, 1));
        edges.back()->path = paths.back().get();
        pieces.push_back(std::make_unique<SweepEdge>(va, vb, edges.back().get(), false));
        return pieces.back().get();
    }
};

// Oracle for the status order on line y: exact x on the line as a fraction, then the slope
// below it; a horizontal sits at its start, after the pieces passing through that point.
bool OracleStatusLess(const SweepEdge* a, const SweepEdge* b, int32_t y) {
    auto xnum = [y](const SweepEdge* s, int128& num, int128& den) {
        if (s->IsHorizontal()) {
            num = s->from->x;
            den = 1;
        } else {
            den = s->Dy();
            num = int128(s->from->x) * den + int128(s->Dx()) * (int128(y) - s->from->y);
        }
    };
    int128 na, da, nb, db;
    xnum(a, na, da);
    xnum(b, nb, db);
    const int128 l = na * db, r = nb * da;
    if (l != r) return l < r;
    const bool ah = a->IsHorizontal(), bh = b->IsHorizontal();
    if (ah != bh) return bh;  // the piece through the point before the horizontal
    if (ah) return false;
    return int128(a->Dx()) * b->Dy() < int128(b->Dx()) * a->Dy();
}

}  // namespace

TEST(StatusOrderTest, MatchesTheExactOracleAndSortsConsistently) {
    std::mt19937 rng(41);
    for (int32_t range : {50, 100000, kBig}) {
        std::uniform_int_distribution<int32_t> d(-range, range);
        for (int round = 0; round < 20; ++round) {
            PieceFactory f;
            const int32_t y = d(rng) / 2;
            std::vector<SweepEdge*> pieces;
            while (pieces.size() < 40) {
                POINT a{d(rng), d(rng)}, b{d(rng), d(rng)};
                const int kind = static_cast<int>(pieces.size() % 5);
                const SweepEdge* q = pieces.empty() ? nullptr : pieces.back();
                if (kind == 0) {  // horizontal on the line
                    a.y = b.y = y;
                    if (a.x > b.x) std::swap(a, b);
                    if (a.x == b.x) continue;
                } else if (kind == 3 && q) {  // a coincident copy of the previous piece
                    a = q->from->Point();
                    b = q->to->Point();
                } else {
                    if (a.y > b.y) std::swap(a, b);
                    if (a.y > y || b.y < y || a.y == b.y) continue;
                    if (kind == 2 && q && !q->IsHorizontal()) {
                        // Starts on the line where the previous piece crosses it.
                        const int128 num = int128(q->from->x) * q->Dy() + int128(q->Dx()) * (y - q->from->y);
                        // Exact crossings are rare at large ranges: else a plain piece.
                        if (num % q->Dy() == 0 && b.y != y) a = {static_cast<int32_t>(num / q->Dy()), y};
                    }
                }
                pieces.push_back(f.Make(a, b));
            }
            for (SweepEdge* a : pieces)
                for (SweepEdge* b : pieces) {
                    ASSERT_EQ(StatusLess(a, b, y), OracleStatusLess(a, b, y))
                        << a->from->x << "," << a->from->y << "->" << a->to->x << "," << a->to->y
                        << " vs " << b->from->x << "," << b->from->y << "->" << b->to->x << ","
                        << b->to->y << " on " << y;
                }
            // Inserting all into a status gives the oracle's order, coincident ones bundled.
            SweepStatus st;
            st.y = y;
            for (SweepEdge* p : pieces) st.Insert(p);
            std::vector<SweepEdge*> flat;
            for (SweepEdge* h : st.MainList()) {
                const std::vector<SweepEdge*> b = st.BundleOf(h);
                for (SweepEdge* m : b) {
                    EXPECT_FALSE(OracleStatusLess(h, m, y) || OracleStatusLess(m, h, y));
                    flat.push_back(m);
                }
            }
            ASSERT_EQ(flat.size(), pieces.size());
            for (size_t i = 1; i < flat.size(); ++i)
                EXPECT_FALSE(OracleStatusLess(flat[i], flat[i - 1], y));
            for (SweepEdge* p : pieces) st.Remove(p);
            EXPECT_TRUE(st.IsEmpty());
        }
    }
}

TEST(StatusOrderTest, WorkedRules) {
    PieceFactory f;
    SweepEdge* down = f.Make({0, 0}, {0, 100});
    SweepEdge* hStart = f.Make({0, 50}, {40, 50});    // starts where `down` crosses the line
    SweepEdge* hLeft = f.Make({-10, 50}, {40, 50});
    SweepEdge* slant = f.Make({-50, 0}, {50, 100});    // passes (0, 50) too, going right
    EXPECT_TRUE(StatusLess(down, hStart, 50));  // a piece through the start comes first
    EXPECT_FALSE(StatusLess(hStart, down, 50));
    EXPECT_TRUE(StatusLess(hLeft, down, 50));
    EXPECT_TRUE(StatusLess(hLeft, hStart, 50));
    EXPECT_TRUE(StatusLess(down, slant, 50));   // tie on the line: the lefter one below it
    EXPECT_FALSE(StatusLess(slant, down, 50));
}

TEST(StatusOrderTest, BundleHeadIsTheStrokedPieceWhateverTheOrder) {
    for (bool strokedFirst : {true, false}) {
        PieceFactory f;
        SweepEdge* stroked = f.Make({0, 0}, {0, 100}, 3, 0);
        SweepEdge* plain = f.Make({0, 0}, {0, 100}, 0, 0);
        SweepEdge* incoming = f.Make({0, 0}, {0, 100}, 5, 1);
        SweepStatus st;
        st.y = 50;
        std::vector<SweepEdge*> order =
            strokedFirst ? std::vector{stroked, plain, incoming} : std::vector{incoming, plain, stroked};
        std::vector<bool> entered;
        for (SweepEdge* p : order) entered.push_back(st.Insert(p));
        EXPECT_EQ(entered, (std::vector<bool>{true, false, false}));
        ASSERT_EQ(st.MainList().size(), 1u);
        // Tag ascending, then line index descending.
        EXPECT_EQ(st.BundleOf(st.MainList()[0]), (std::vector<SweepEdge*>{stroked, plain, incoming}));
        EXPECT_EQ(st.MainList().front(), stroked);
        EXPECT_TRUE(st.BundleOf(plain).empty());  // a follower heads nothing
        // Removal: a follower leaves quietly, a head with followers hands over, the last one
        // empties the main list.
        EXPECT_FALSE(st.Remove(plain));
        EXPECT_EQ(st.BundleOf(stroked), (std::vector<SweepEdge*>{stroked, incoming}));
        EXPECT_FALSE(st.Remove(stroked));
        EXPECT_EQ(st.MainList(), (std::vector<SweepEdge*>{incoming}));
        EXPECT_EQ(st.BundleOf(incoming), (std::vector<SweepEdge*>{incoming}));
        EXPECT_TRUE(st.Remove(incoming));
        EXPECT_TRUE(st.IsEmpty());
        EXPECT_FALSE(st.Remove(incoming));  // not in the status: nothing happens
    }
}

TEST(StatusOrderTest, StatusesHoldTheirOwnLists) {
    PieceFactory f;
    SweepEdge* a = f.Make({0, 0}, {0, 100});
    SweepEdge* b = f.Make({0, 0}, {0, 100});
    SweepEdge* c = f.Make({10, 0}, {20, 100});
    SweepEdge* d = f.Make({15, 0}, {5, 100});  // crosses c at y = 50
    // One piece in two statuses at once, ordered by each one's line.
    SweepStatus top, bottom;
    top.y = 10;
    bottom.y = 90;
    for (SweepEdge* s : {d, c, b, a}) {
        top.Insert(s);
        bottom.Insert(s);
    }
    EXPECT_EQ(top.MainList(), (std::vector<SweepEdge*>{a, c, d}));  // equal ranks: the later one leads
    EXPECT_EQ(bottom.MainList(), (std::vector<SweepEdge*>{a, d, c}));
    EXPECT_EQ(top.BundleOf(a), (std::vector<SweepEdge*>{a, b}));
    std::vector<SweepEdge*> all;
    top.ForEach([&all](SweepEdge* s) { all.push_back(s); });
    EXPECT_EQ(all, (std::vector<SweepEdge*>{a, b, c, d}));
    EXPECT_EQ(top.Last(), d);
    EXPECT_TRUE(top.Remove(d));
    EXPECT_EQ(top.Last(), c);
    EXPECT_EQ(bottom.Last(), c);  // the other status keeps it
    top.Clear();
    EXPECT_TRUE(top.IsEmpty());
    EXPECT_EQ(top.First(), nullptr);
    EXPECT_EQ(top.Last(), nullptr);
    EXPECT_EQ(bottom.MainCount(), 3);
    EXPECT_TRUE(top.Insert(a));  // cleared pieces go in again
    EXPECT_EQ(top.MainList(), (std::vector<SweepEdge*>{a}));
}

TEST(PlanarMapTest, CollectLeftOfExcludesPiecesThroughThePoint) {
    Shape s;
    AddPolyline(s, {{0, 0}, {0, 100}});      // left of (50, 50)
    AddPolyline(s, {{50, 0}, {50, 100}});    // through (50, 50)
    AddPolyline(s, {{0, 0}, {100, 100}});    // through (50, 50) diagonally
    AddPolyline(s, {{80, 0}, {20, 100}});    // crosses the row at x = 50: through the point
    AddPolyline(s, {{70, 0}, {10, 100}});    // crosses at x = 40: left
    AddPolyline(s, {{-10, 50}, {30, 50}});   // horizontal on the row: never
    AddPolyline(s, {{-10, 0}, {-10, 50}});   // ends on the row: not below it
    AddPolyline(s, {{90, 0}, {95, 100}});    // right of the point
    AddPolyline(s, {{-5, 60}, {-5, 100}});   // starts below the row
    SweepStatus st;
    s.GetMap().CollectLeftOf({50, 50}, st);
    EXPECT_EQ(st.y, 50);
    std::vector<POINT> got;
    for (SweepEdge* h : st.MainList())
        for (SweepEdge* m : st.BundleOf(h)) got.push_back(m->to->Point());
    EXPECT_EQ(got, (std::vector<POINT>{{0, 100}, {10, 100}}));
    st.Clear();
}

TEST(PlanarMapTest, HasOtherEdgeComparesQuadraticForms) {
    Shape s;
    Path* a = AddPolyline(s, {{0, 0}, {100, 0}});
    Path* b = AddPolyline(s, {{100, 0}, {0, 0}});  // the same line reversed
    Path* c = new Path;
    c->InsertEdge(new Edge({0, 0}, {50, 0}, {100, 0}, 0, 1), nullptr);  // straight: same form
    s.InsertPath(c, nullptr);
    const Vertex* v = s.GetMap().FindVertex({0, 0});
    EXPECT_FALSE(v->HasOtherEdge(a->first));
    EXPECT_FALSE(v->HasOtherEdge(b->first));
    AddPolyline(s, {{0, 0}, {0, 100}});
    v = s.GetMap().FindVertex({0, 0});
    EXPECT_TRUE(v->HasOtherEdge(a->first));
}

TEST(PlanarMapTest, VisitedAndTagsReachEveryPiece) {
    Shape s;
    AddPolyline(s, {{0, 0}, {10, 0}, {10, 10}}, 0, 1);
    PlanarMap& m = s.GetMap();
    for (const Vertex* v : m.vertices)
        for (const SweepEdge* p : v->cluster) EXPECT_EQ(p->tag, 1);  // from the path
    m.SetVisited(true);
    m.SetTags(7);
    for (const Vertex* v : m.vertices)
        for (const SweepEdge* p : v->cluster) {
            EXPECT_TRUE(p->visited);
            EXPECT_EQ(p->tag, 7);
        }
    const SweepEdge* p = s.firstPath->first->firstPiece;
    std::unique_ptr<SweepEdge> twin(p->MakeTwin());
    EXPECT_EQ(twin->from, p->to);
    EXPECT_TRUE(twin->visited);
    EXPECT_EQ(twin->tag, 7);
    EXPECT_EQ(twin->leftFill, p->rightFill);
}

// ---------------------------------------------------------------------------------------------
// Random shapes: every edge and vertex is kept

namespace {

void CheckMapMirrorsShape(Shape& s) {
    PlanarMap& m = s.GetMap();
    std::set<POINT, PointLess> expectedVertices;
    int64_t links = 0;
    for (Path* path = s.firstPath; path; path = path->next) {
        if (!path->first) continue;
        POINT cur = path->first->start;
        expectedVertices.insert(cur);
        for (Edge* e = path->first; e; e = e->next) {
            if (e->start == e->end) {
                EXPECT_EQ(e->firstPiece, nullptr);
                continue;
            }
            std::vector<POINT> pts;
            if (e->straight) {
                pts = {e->start, e->end};
            } else {
                GetQuadCurvePoints(*e).Flatten(pts);
            }
            std::vector<POINT> chain;
            for (size_t i = 1; i < pts.size(); ++i) {
                expectedVertices.insert(pts[i]);
                if (pts[i] != cur) chain.push_back(pts[i]);
                cur = pts[i];
            }
            // The edge's pieces run through exactly these points, in order.
            std::vector<POINT> got;
            const SweepEdge* prev = nullptr;
            bool ok = true;  // one report per edge: maps of big curves hold many pieces
            for (SweepEdge* p = e->firstPiece; p; p = p->nextPiece) {
                ok = ok && p->edge == e && p->from != p->to;
                if (prev) ok = ok && prev->to == p->from && prev->twin->nextPiece == p->twin;
                ok = ok && p->twin->twin == p && p->twin->from == p->to && p->twin->to == p->from;
                ok = ok && *p->ClusterPos() == p && *p->twin->ClusterPos() == p->twin;
                ok = ok && p->rightFill == e->fill1 && p->twin->rightFill == e->fill0;
                got.push_back(p->to->Point());
                prev = p;
                ++links;
            }
            if (prev) ok = ok && prev->twin->nextPiece == nullptr;
            EXPECT_TRUE(ok) << "piece links of the edge from " << e->start.x << "," << e->start.y;
            EXPECT_EQ(got, chain);
        }
    }
    std::set<POINT, PointLess> gotVertices;
    for (const Vertex* v : m.vertices) {
        gotVertices.insert(v->Point());
        // The cluster is in clockwise order.
        const std::vector<SweepEdge*> c = ClusterOf(v);
        bool ok = true;
        for (size_t i = 1; i < c.size(); ++i) ok = ok && !SweepEdgeCW(c[i], c[i - 1]);
        for (const SweepEdge* p : c) ok = ok && p->from == v;
        EXPECT_TRUE(ok) << "cluster of " << v->x << "," << v->y;
    }
    EXPECT_EQ(gotVertices, expectedVertices);
    EXPECT_EQ(m.PieceCount(), 2 * links);
    if (!expectedVertices.empty()) {
        RECT r{INT32_MAX, expectedVertices.begin()->y, INT32_MIN, expectedVertices.rbegin()->y};
        for (const POINT& p : expectedVertices) r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
        EXPECT_EQ(m.GetBounds(), r);
    }
}

void FillRandomShape(Shape& s, std::mt19937& rng, int32_t range, int paths) {
    std::uniform_int_distribution<int32_t> d(-range, range);
    std::uniform_int_distribution<int> len(1, 6), kind(0, 9);
    std::vector<POINT> pool;  // reused points make shared vertices and duplicate edges
    auto pick = [&]() {
        if (!pool.empty() && kind(rng) < 3) return pool[rng() % pool.size()];
        POINT p{d(rng), d(rng)};
        pool.push_back(p);
        return p;
    };
    for (int i = 0; i < paths; ++i) {
        Path* p = new Path(static_cast<int32_t>(rng() % 3), 0);
        POINT cur = pick();
        for (int k = len(rng); k > 0; --k) {
            const int kd = kind(rng);
            POINT next = kd == 0 ? cur : pick();
            if (kd < 5) {
                p->InsertEdge(new Edge(cur, next, int32_t(rng() % 3), int32_t(rng() % 3)), nullptr);
            } else {
                p->InsertEdge(new Edge(cur, pick(), next, int32_t(rng() % 3), int32_t(rng() % 3)),
                              nullptr);
            }
            cur = next;
        }
        s.InsertPath(p, nullptr);
    }
}

}  // namespace

TEST(PlanarMapTest, RandomShapesKeepEveryEdgeAndVertex) {
    std::mt19937 rng(43);
    // Curves spanning the whole range flatten into thousands of chords: fewer shapes there.
    for (auto [range, rounds] : {std::pair{30, 15}, std::pair{5000, 15}, std::pair{1 << 24, 6},
                                 std::pair{kBig, 2}, std::pair{INT32_MAX, 2}}) {
        for (int round = 0; round < rounds; ++round) {
            Shape s;
            FillRandomShape(s, rng, range, range > (1 << 24) ? 5 : 12);
            CheckMapMirrorsShape(s);
            // Rebuilding after an edit mirrors the new state.
            s.firstPath->Reverse();
            CheckMapMirrorsShape(s);
        }
    }
}

// The build reads the paths' links ahead of the path at hand: shapes of a few to a few dozen
// paths, with paths that hold no edge first, last and in between, keep every path's pieces.
TEST(PlanarMapTest, PathsBeforeAndAfterEmptyOnesAreAllKept) {
    for (int paths : {1, 2, 7, 8, 9, 16, 17, 40}) {
        for (int emptyEvery : {0, 1, 2, 3, 8}) {
            Shape s;
            for (int i = 0; i < paths; ++i) {
                if (emptyEvery > 0 && (i % emptyEvery == 0 || i == paths - 1)) {
                    s.InsertPath(new Path(0, 0), nullptr);
                    continue;
                }
                const int32_t x = 100 * i;  // every second path meets the one before
                AddPolyline(s, {{x, 0}, {x + 60, 40}, {x + (i % 2 ? 0 : 100), i % 2 ? 0 : 80}});
            }
            SCOPED_TRACE(testing::Message() << paths << " paths, empty every " << emptyEvery);
            CheckMapMirrorsShape(s);
        }
    }
}

// The corners of the coordinate range: vertex points, their order and the pieces between them
// survive the full 32-bit spread on both axes.
TEST(PlanarMapTest, MirrorsTheCornersOfTheCoordinateRange) {
    Shape s;
    AddPolyline(s, {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {0, 0}, {INT32_MIN, INT32_MIN},
                    {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}});
    AddPolyline(s, {{INT32_MAX, -1}, {INT32_MIN, 0}, {-1, INT32_MAX}});
    CheckMapMirrorsShape(s);
}

// One map rebuilt as its shape grows and shrinks keeps its storage between builds: every build
// mirrors the shape it was given, and a vertex made by hand joins the sorted list.
TEST(PlanarMapTest, RebuildsAsTheShapeGrowsAndShrinks) {
    std::mt19937 rng(44);
    Shape s;
    for (int round = 0; round < 9; ++round) {
        if (round % 3 == 2) {
            while (s.firstPath && s.firstPath->next) {
                Path* p = s.lastPath;
                s.RemovePath(p);
                delete p;
            }
        } else {
            FillRandomShape(s, rng, 5000, 8 + 6 * round);
        }
        CheckMapMirrorsShape(s);
        PlanarMap& m = s.GetMap();
        const POINT fresh{6001 + round, -6001};  // outside the drawing range
        const size_t before = m.vertices.size();
        Vertex* v = m.GetVertex(fresh);
        EXPECT_EQ(m.GetVertex(fresh), v);
        EXPECT_EQ(m.FindVertex(fresh), v);
        EXPECT_TRUE(v->cluster.empty());
        EXPECT_EQ(m.vertices.size(), before + 1);
        EXPECT_TRUE(std::is_sorted(m.vertices.begin(), m.vertices.end(), VertexLess())) << round;
        s.MarkDirty();  // the next round's build starts from the shape again
    }
}

namespace {

// Polylines through a few shared points and one hub, spread over range: many pieces meet at the
// hub, some in one direction (edges repeated between the same points).
void FillSharedPolylines(Shape& s, std::mt19937& rng, int32_t range, int paths) {
    std::uniform_int_distribution<int32_t> d(-range, range);
    std::uniform_int_distribution<int> len(1, 8), kind(0, 9);
    std::vector<POINT> pool{{0, 0}};
    auto pick = [&]() {
        const int k = kind(rng);
        if (k == 0) return pool[0];
        if (k < 4) return pool[rng() % pool.size()];
        pool.push_back(POINT{d(rng), d(rng)});
        return pool.back();
    };
    for (int i = 0; i < paths; ++i) {
        Path* p = new Path(0, static_cast<int32_t>(rng() % 3));
        POINT cur = pick();
        for (int k = len(rng); k > 0; --k) {
            const POINT next = kind(rng) == 0 ? cur : pick();
            p->InsertEdge(new Edge(cur, next, int32_t(rng() % 3), int32_t(rng() % 3)), nullptr);
            cur = next;
        }
        s.InsertPath(p, nullptr);
    }
}

// What a piece is, independently of where the map keeps it: its edge, its place in the edge's
// chain and its direction along the edge.
struct PieceName {
    const Edge* edge;
    int ordinal;
    bool reversed;
    bool operator==(const PieceName&) const = default;
};

// The clusters by a plain build: the pieces made in path, edge and chord order (each piece
// followed by its twin), every vertex's pieces in that order, then stably sorted clockwise.
std::map<POINT, std::vector<PieceName>, PointLess> ReferenceClusters(const Shape& s) {
    struct Made {
        POINT from;
        int64_t dx, dy;
        PieceName name;
    };
    std::vector<Made> made;
    std::map<POINT, std::vector<PieceName>, PointLess> clusters;
    for (Path* path = s.firstPath; path; path = path->next) {
        if (!path->first) continue;
        POINT cur = path->first->start;
        clusters[cur];
        for (Edge* e = path->first; e; e = e->next) {
            std::vector<POINT> pts{e->start, e->end};
            if (e->start == e->end) pts.resize(1);
            else if (!e->straight) {
                pts.clear();
                GetQuadCurvePoints(*e).Flatten(pts);
            }
            int ordinal = 0;
            for (size_t i = 1; i < pts.size(); ++i) {
                clusters[pts[i]];
                if (pts[i] == cur) continue;
                const int64_t dx = int64_t(pts[i].x) - cur.x, dy = int64_t(pts[i].y) - cur.y;
                made.push_back(Made{cur, dx, dy, PieceName{e, ordinal, false}});
                made.push_back(Made{pts[i], -dx, -dy, PieceName{e, ordinal, true}});
                ++ordinal;
                cur = pts[i];
            }
        }
    }
    std::map<POINT, std::vector<const Made*>, PointLess> around;
    for (const Made& m : made) around[m.from].push_back(&m);
    for (auto& [point, list] : around) {
        std::stable_sort(list.begin(), list.end(), [](const Made* a, const Made* b) {
            return DirectionCW(a->dx, a->dy, b->dx, b->dy);
        });
        for (const Made* m : list) clusters[point].push_back(m->name);
    }
    return clusters;
}

}  // namespace

// The map's vertices and clusters (order of coincident pieces included) against the plain build,
// over the spreads that take each way of finding equal points: few points, keys and indexes in
// one word (narrow and wide keys), and keys too wide to share a word with the index. One map is
// built again for every shape, so that storage left by a larger or smaller build is reused.
TEST(PlanarMapTest, ClustersMatchAPlainBuildOverEverySpread) {
    std::mt19937 rng(45);
    struct Case {
        int32_t range;
        int paths;
        bool curves;
    };
    const Case cases[] = {{30, 4, true},       {3, 120, true},          {5000, 150, true},
                          {1 << 20, 300, false}, {1 << 29, 200, false}, {INT32_MAX, 120, false},
                          {2, 40, false}};
    PlanarMap m;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            Shape s;
            if (c.curves) FillRandomShape(s, rng, c.range, c.paths);
            else FillSharedPolylines(s, rng, c.range, c.paths);
            m.Build(s);
            std::map<const SweepEdge*, PieceName> names;
            for (Path* path = s.firstPath; path; path = path->next) {
                for (Edge* e = path->first; e; e = e->next) {
                    int ordinal = 0;
                    for (SweepEdge* p = e->firstPiece; p; p = p->nextPiece, ++ordinal) {
                        names[p] = PieceName{e, ordinal, false};
                        names[p->twin] = PieceName{e, ordinal, true};
                    }
                }
            }
            const auto expected = ReferenceClusters(s);
            std::map<POINT, std::vector<PieceName>, PointLess> got;
            bool placesKnown = true;  // every piece knows its place in its vertex's cluster
            for (const Vertex* v : m.vertices) {
                std::vector<PieceName>& list = got[v->Point()];
                for (auto at = v->cluster.begin(); at != v->cluster.end(); ++at) {
                    const SweepEdge* p = *at;
                    placesKnown = placesKnown && p->ClusterPos() == at && p->from == v;
                    const auto it = names.find(p);
                    list.push_back(it == names.end() ? PieceName{nullptr, -1, false} : it->second);
                }
            }
            EXPECT_TRUE(placesKnown) << "range " << c.range << " round " << round;
            EXPECT_EQ(got.size(), m.vertices.size()) << "range " << c.range << " round " << round;
            EXPECT_TRUE(got == expected) << "range " << c.range << " round " << round;
        }
    }
}
