// Loops and regions traced on drawn fixtures: ring, figure eight, nested squares, a shape with
// dangling strokes, a curved side; copying loops back into shapes and repainting a region.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "geometry/planarmap.h"
#include "geometry/planarshape.h"
#include "geometry/regions.h"
#include "tests/geometry/planar_oracle.h"

namespace {

using v2::Edge;
using v2::Loop;
using v2::Path;
using v2::Region;
using v2::Shape;

// Joins each point to the next and the last back to the first, so the path is closed without
// repeating a point. For points in Square's order, f1 is the fill inside and f0 the fill outside;
// reversing the order swaps them. Path and edges are allocated here and handed over to the shape,
// so callers must not delete the returned path.
Path* AddPolygon(Shape& shape, const std::vector<POINT>& pts, int32_t f0, int32_t f1, int32_t line = 0) {
    Path* p = new Path(line, 0);
    for (size_t i = 0; i < pts.size(); ++i) p->InsertEdge(new Edge(pts[i], pts[(i + 1) % pts.size()], f0, f1), nullptr);
    shape.InsertPath(p, nullptr);
    return p;
}

// The corner order matters: every test that gives a square its fills relies on this winding to put
// f1 on the inside.
std::vector<POINT> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A path of one edge with fill 0 on both sides, so it bounds no fill of its own. The edge is
// returned so that tests can look it up later.
Edge* AddLine(Shape& shape, POINT a, POINT b, int32_t line = 0) {
    Path* p = new Path(line, 0);
    Edge* e = new Edge(a, b, 0, 0);
    p->InsertEdge(e, nullptr);
    shape.InsertPath(p, nullptr);
    return e;
}

using Seg = std::pair<std::pair<int, int>, std::pair<int, int>>;

// Orders the two ends, so an edge compares equal whichever way it is stored: (100, 0) to (0, 0)
// gives the same key as (0, 0) to (100, 0). A curve's control point is not part of the key.
Seg Key(const Edge* e) {
    auto a = std::make_pair(e->start.x, e->start.y), b = std::make_pair(e->end.x, e->end.y);
    return a < b ? Seg{a, b} : Seg{b, a};
}

// Loops may start at any edge, so they are compared as unordered collections. A multiset still
// tells an edge listed twice from one listed once.
std::multiset<Seg> Segs(const Loop& loop) {
    std::multiset<Seg> out;
    for (const Edge* e : loop) out.insert(Key(e));
    return out;
}

// The expected side of a comparison: the polygon's sides, closed from last point to first, keyed
// as a loop's edges are.
std::multiset<Seg> Segs(const std::vector<POINT>& poly) {
    std::multiset<Seg> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        Edge e(poly[i], poly[(i + 1) % poly.size()], 0, 0);
        out.insert(Key(&e));
    }
    return out;
}

// A copied loop is one closed head-to-tail chain.
void ExpectClosedChain(const Path& p, size_t edges) {
    size_t n = 0;
    for (const Edge* e = p.first; e; e = e->next, ++n) {
        if (e->next) {
            EXPECT_EQ(e->end, e->next->start);
        }
    }
    EXPECT_EQ(n, edges);
    // Guards the dereferences below. A failing ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_NE(p.first, nullptr);
    EXPECT_EQ(p.last->end, p.first->start);
}

TEST(Loops, OuterLoopOfSquareAndFigureEight) {
    {
        Shape s;
        AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
        Loop loop;
        ASSERT_TRUE(s.GetOuterLoop(loop));
        EXPECT_EQ(Segs(loop), Segs(Square(0, 0, 100, 100)));
        EXPECT_EQ(loop.owner, &s);
    }
    {
        // One path crossing itself once: two lobes meeting at (50, 50).
        Shape s;
        // The lobes wind in opposite senses, so as drawn fill 1 lies inside the left lobe but
        // outside the right one.
        AddPolygon(s, {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, 0, 1);
        s.Planarize();
        s.RecomputeFills();
        Loop loop;
        ASSERT_TRUE(s.GetOuterLoop(loop));
        // Two uncut sides plus two diagonals, each cut in half at (50, 50): 2 + 4 = 6. The outer
        // loop goes round both lobes and passes the crossing twice.
        EXPECT_EQ(loop.size(), 6u);
        Shape copy;
        loop.AppendToShape(copy);
        ASSERT_EQ(copy.PathCount(), 1);
        ExpectClosedChain(*copy.firstPath, 6);
        Region left;
        ASSERT_TRUE(s.GetRegionAt(POINT{20, 50}, left));
        // Only the left lobe: two half diagonals and the side x = 0.
        EXPECT_EQ(Segs(left.outer), Segs(std::vector<POINT>{{0, 0}, {50, 50}, {0, 100}}));
        EXPECT_TRUE(left.holes.empty());
        EXPECT_EQ(left.fill, 1);
    }
    {
        Shape empty;
        Loop loop;
        EXPECT_FALSE(empty.GetOuterLoop(loop));
    }
}

TEST(Regions, RingHasItsHoleAndTheHoleIsItsOwnRegion) {
    Shape s;
    AddPolygon(s, Square(0, 0, 300, 300), 0, 1);
    AddPolygon(s, Square(100, 100, 200, 200), 1, 0);  // inside of the hole on the left: fill 0
    s.RecomputeFills();
    Region r;
    ASSERT_TRUE(s.GetRegionAt(POINT{50, 150}, r));
    EXPECT_EQ(r.fill, 1);
    EXPECT_EQ(Segs(r.outer), Segs(Square(0, 0, 300, 300)));
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_EQ(Segs(*r.holes[0]), Segs(Square(100, 100, 200, 200)));
    EXPECT_TRUE(r.strokes.empty());
    EXPECT_EQ(r.owner, &s);

    Region h;
    ASSERT_TRUE(s.GetRegionAt(POINT{150, 150}, h));
    EXPECT_EQ(h.fill, 0);  // enclosed but unfilled
    EXPECT_EQ(Segs(h.outer), Segs(Square(100, 100, 200, 200)));
    EXPECT_TRUE(h.holes.empty());

    Region outside;
    // Outside and the unfilled hole both report fill 0; the return value is what tells them apart.
    EXPECT_FALSE(s.GetRegionAt(POINT{400, 150}, outside));
    EXPECT_EQ(outside.fill, 0);

    // Copying the region: outer loop and hole as closed chains; bounds of the copy.
    Shape copy;
    r.AppendToShape(copy);
    ASSERT_EQ(copy.PathCount(), 2);
    ExpectClosedChain(*copy.firstPath, 4);
    ExpectClosedChain(*copy.lastPath, 4);
    EXPECT_EQ(r.GetBounds(), (RECT{0, 0, 300, 300}));
}

TEST(Regions, IslandInsideHoleIsNeitherHoleNorStroke) {
    Shape s;
    AddPolygon(s, Square(0, 0, 300, 300), 0, 1);
    AddPolygon(s, Square(100, 100, 200, 200), 1, 0);
    AddPolygon(s, Square(130, 130, 170, 170), 0, 2);
    s.RecomputeFills();
    Region r;
    ASSERT_TRUE(s.GetRegionAt(POINT{50, 50}, r));
    // The island borders the hole's face, not the ring's, so the ring still counts one hole and
    // not two.
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_EQ(Segs(*r.holes[0]), Segs(Square(100, 100, 200, 200)));
    EXPECT_TRUE(r.strokes.empty());
    // The island is a region of its own.
    Region island;
    ASSERT_TRUE(s.GetRegionAt(POINT{150, 150}, island));
    EXPECT_EQ(island.fill, 2);
    EXPECT_EQ(Segs(island.outer), Segs(Square(130, 130, 170, 170)));
}

TEST(Regions, DanglingStrokesAreListed) {
    Shape s;
    AddPolygon(s, Square(0, 0, 300, 300), 0, 1);
    Edge* loose = AddLine(s, POINT{100, 100}, POINT{200, 180}, 2);
    Edge* attached = AddLine(s, POINT{300, 150}, POINT{220, 150}, 3);  // hangs off the right side
    // Cuts the right side at (300, 150) into two edges, which makes the outer loop 3 + 2 = 5 edges
    // long.
    s.Planarize();
    Region r;
    ASSERT_TRUE(s.GetRegionAt(POINT{50, 250}, r));
    EXPECT_EQ(r.outer.size(), 5u);  // the right side was cut where the stroke hangs
    EXPECT_TRUE(r.holes.empty());
    std::set<Seg> strokes;
    for (const Edge* e : r.strokes) strokes.insert(Key(e));
    // The keys are read after Planarize, so this also relies on both stroke edges outliving it
    // with their ends unchanged.
    EXPECT_EQ(strokes, (std::set<Seg>{Key(loose), Key(attached)}));
    // Strokes are copied with their line and fills 1 | 1.
    Shape copy;
    r.AppendToShape(copy);
    EXPECT_EQ(copy.PathCount(), 3);
    int stroked = 0;
    for (const Path* p = copy.firstPath; p; p = p->next) {
        if (p->lineIndex) {
            ++stroked;
            EXPECT_EQ(p->first->fill0, 1);
            EXPECT_EQ(p->first->fill1, 1);
        }
    }
    EXPECT_EQ(stroked, 2);
}

TEST(Regions, HoleTouchedByStrokeIsStillAHole) {
    // A stroke from the hole's corner into the face: tracing from the stroke must not keep
    // the hole from being found.
    Shape s;
    AddPolygon(s, Square(0, 0, 300, 300), 0, 1);
    AddPolygon(s, Square(100, 100, 200, 200), 1, 0);
    AddLine(s, POINT{50, 50}, POINT{100, 100}, 1);
    s.Planarize();
    Region r;
    ASSERT_TRUE(s.GetRegionAt(POINT{250, 50}, r));
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_EQ(Segs(*r.holes[0]), Segs(Square(100, 100, 200, 200)));
    ASSERT_EQ(r.strokes.size(), 1u);
}

TEST(Loops, CurvedEdgeAppearsOnce) {
    Shape s;
    Path* p = new Path(0, 0);
    p->InsertEdge(new Edge(POINT{0, 0}, POINT{4000, -3000}, POINT{8000, 0}, 0, 1), nullptr);
    p->InsertEdge(new Edge(POINT{8000, 0}, POINT{0, 0}, 0, 1), nullptr);
    s.InsertPath(p, nullptr);
    // The curve is split into several pieces in the map, so a trace over pieces meets the same
    // edge repeatedly. The loop sizes of 2 below show that it is listed once.
    ASSERT_GT(s.GetMap().PieceCount(), 4);
    Loop outer;
    ASSERT_TRUE(s.GetOuterLoop(outer));
    EXPECT_EQ(outer.size(), 2u);
    Region r;
    // Halfway along, the curve is at y = -3000 / 2 = -1500, so y = -500 lies between it and the
    // straight side y = 0.
    ASSERT_TRUE(s.GetRegionAt(POINT{4000, -500}, r));
    EXPECT_EQ(r.outer.size(), 2u);
    EXPECT_EQ(r.fill, 1);
    Shape copy;
    r.outer.AppendToShape(copy);
    ExpectClosedChain(*copy.firstPath, 2);
    EXPECT_FALSE(copy.firstPath->first->straight && copy.firstPath->last->straight);
}

TEST(Loops, CopiesOfAlternatingEdgesFormOneChain) {
    // Edges stored in alternating directions.
    Shape s;
    Edge* a = AddLine(s, POINT{0, 0}, POINT{100, 0});
    Edge* b = AddLine(s, POINT{100, 100}, POINT{100, 0});
    Edge* c = AddLine(s, POINT{100, 100}, POINT{0, 100});
    Edge* d = AddLine(s, POINT{0, 0}, POINT{0, 100});
    Loop loop(&s);
    // In this order the walk is (0, 0), (100, 0), (100, 100), (0, 100) and back, so b and d have
    // to be turned round in the copy.
    loop.assign({a, b, c, d});
    Path path;
    loop.AppendToPath(path);
    ExpectClosedChain(path, 4);
    for (const Edge* e = path.first; e; e = e->next) {
        // The source edges hold 0 | 0, so the 0 | 1 seen here is set by the copying, alike for
        // turned and unturned edges.
        EXPECT_EQ(e->fill0, 0);
        EXPECT_EQ(e->fill1, 1);
    }
}

TEST(Regions, SetFillRepaintsOnlyTheRegionsSide) {
    Shape s;
    AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
    AddPolygon(s, Square(100, 0, 200, 100), 0, 2);  // shares the side x = 100
    s.Planarize();
    s.RecomputeFills();
    Region r;
    ASSERT_TRUE(s.GetRegionAt(POINT{50, 50}, r));
    ASSERT_EQ(r.fill, 1);
    r.SetFill(5);
    // SetFill changes the edges, not the region object, which keeps the fill it was found with.
    EXPECT_EQ(r.fill, 1);
    s.UpdateMap(true);
    EXPECT_EQ(s.GetFillAt(POINT{50, 50}), 5);
    EXPECT_EQ(s.GetFillAt(POINT{150, 50}), 2);
    // Both sides holding the fill: fill0 is repainted.
    Edge e(POINT{0, 0}, POINT{1, 0}, 3, 3);
    Loop l;
    // The loop holds a pointer to an edge on the stack, so loops must not delete their edges.
    l.push_back(&e);
    // Only one side changes per call, even when both match: 3 | 3 becomes 4 | 3.
    l.ReplaceFill(3, 4);
    EXPECT_EQ(e.fill0, 4);
    EXPECT_EQ(e.fill1, 3);
    // Neither side holding it: nothing changes.
    l.ReplaceFill(9, 7);
    EXPECT_EQ(e.fill0, 4);
    EXPECT_EQ(e.fill1, 3);
}

}  // namespace

namespace {

TEST(Loops, AppendToShapeStartsAPathPerLineAndKeepsTheChain) {
    Shape s;
    Edge* a = AddLine(s, POINT{0, 0}, POINT{100, 0}, 1);
    Edge* b = AddLine(s, POINT{100, 100}, POINT{100, 0}, 1);  // stored backwards
    Edge* c = AddLine(s, POINT{100, 100}, POINT{0, 100}, 2);
    Edge* d = AddLine(s, POINT{0, 100}, POINT{0, 0}, 2);
    Loop loop(&s);
    loop.assign({a, b, c, d});
    Shape copy;
    loop.AppendToShape(copy);
    // The lines run 1, 1, 2, 2, so the only new path starts at c.
    ASSERT_EQ(copy.PathCount(), 2);
    EXPECT_EQ(copy.firstPath->lineIndex, 1);
    EXPECT_EQ(copy.lastPath->lineIndex, 2);
    // Head to tail across the two paths.
    std::vector<const Edge*> chain;
    for (const Path* p = copy.firstPath; p; p = p->next)
        for (const Edge* e = p->first; e; e = e->next) chain.push_back(e);
    ASSERT_EQ(chain.size(), 4u);
    // The remainder wraps the last edge to the first, which checks the closing joint at (0, 0)
    // along with the one between the paths at (100, 100).
    for (size_t k = 0; k < chain.size(); ++k) EXPECT_EQ(chain[k]->end, chain[(k + 1) % 4]->start) << k;
}

}  // namespace
