// Combinations of shapes that do not meet. Shapes whose boxes lie apart and that are shown
// planar and resolved are combined without the planarization and the scan; the result must be
// the one the full combination gives: the merge keeps both (the incoming fills and lines after
// the shape's own), the intersection nothing, the subtraction the shape. The same expectation
// is checked on the full path (operands that do not meet but whose boxes overlap), and operands
// that are not planar or not resolved must still be planarized and resolved.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/fillresolve.h"
#include "geometry/planarshape.h"

namespace {

using v2::Edge;
using v2::Path;
using v2::Shape;

using EdgeRow = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, int32_t>;
struct PathRow {
    int32_t line, tag;
    std::vector<EdgeRow> edges;
    bool operator==(const PathRow&) const = default;
};

// Every path with its line and tag, and every edge's points, kind and fills, in order.
std::vector<PathRow> Rows(const Shape& s) {
    std::vector<PathRow> rows;
    for (const Path* p = s.firstPath; p; p = p->next) {
        rows.push_back(PathRow{p->lineIndex, p->tag, {}});
        for (const Edge* e = p->first; e; e = e->next) {
            const POINT c = e->straight ? POINT{} : e->control;
            rows.back().edges.emplace_back(e->start.x, e->start.y, c.x, c.y, e->end.x, e->end.y, e->straight,
                                           e->fill0, e->fill1);
        }
    }
    return rows;
}

// A closed ring of straight edges (and one curve when curved) through pts, with the given fills
// and line; added as one path.
void AddRing(Shape& s, const std::vector<POINT>& pts, int32_t fill0, int32_t fill1, int32_t line = 0,
             bool curved = false) {
    auto* p = new Path(line, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        const POINT a = pts[i], b = pts[(i + 1) % pts.size()];
        if (curved && i == 0) {
            const POINT c{(a.x + b.x) / 2, (a.y + b.y) / 2 - 300};  // bulges outward above the top side
            p->InsertEdge(new Edge(a, c, b, fill0, fill1), nullptr);
        } else {
            p->InsertEdge(new Edge(a, b, fill0, fill1), nullptr);
        }
    }
    s.InsertPath(p, nullptr);
}

std::vector<POINT> Square(int32_t x, int32_t y, int32_t size) {
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};  // clockwise on screen
}

using Op = v2::CombineOp;

void Apply(Shape& a, const Shape& b, Op op) {
    if (op == Op::Merge) a.Merge(b);
    else if (op == Op::Intersect) a.Intersect(b);
    else a.Subtract(b);
}

// The expected result: the operands as the fill resolution leaves them, combined as described
// at the top.
std::vector<PathRow> Expected(const std::function<void(Shape&)>& makeA, const std::function<void(Shape&)>& makeB,
                              Op op) {
    Shape a, b;
    makeA(a);
    makeB(b);
    a.RecomputeFills();
    b.RecomputeFills();
    if (op == Op::Intersect) return {};
    std::vector<PathRow> rows = Rows(a);
    if (op == Op::Subtract) return rows;
    for (PathRow row : Rows(b)) {
        if (row.line > 0) row.line += a.lineStyleCount;
        for (EdgeRow& e : row.edges) {
            if (std::get<7>(e) != 0) std::get<7>(e) += a.fillStyleCount;
            if (std::get<8>(e) != 0) std::get<8>(e) += a.fillStyleCount;
        }
        rows.push_back(row);
    }
    return rows;
}

struct ApartCase {
    std::string name;
    std::function<void(Shape&)> a, b;
    bool direct;  // both shown planar and resolved, boxes apart
};

// Operand A: a square with a stroked outline and a curved top, divided down the middle by an
// unstroked edge into fill 1 (left) and fill 2 (right); two fill styles and one line style.
void MakeA(Shape& s) {
    s.fillStyleCount = 2;
    s.lineStyleCount = 1;
    auto* outline = new Path(1, 0);
    outline->InsertEdge(new Edge(POINT{0, 0}, POINT{1000, -300}, POINT{2000, 0}, 0, 1), nullptr);
    outline->InsertEdge(new Edge(POINT{2000, 0}, POINT{4000, 0}, 0, 2), nullptr);
    outline->InsertEdge(new Edge(POINT{4000, 0}, POINT{4000, 4000}, 0, 2), nullptr);
    outline->InsertEdge(new Edge(POINT{4000, 4000}, POINT{2000, 4000}, 0, 2), nullptr);
    outline->InsertEdge(new Edge(POINT{2000, 4000}, POINT{0, 4000}, 0, 1), nullptr);
    outline->InsertEdge(new Edge(POINT{0, 4000}, POINT{0, 0}, 0, 1), nullptr);
    s.InsertPath(outline, nullptr);
    auto* divider = new Path(0, 0);
    divider->InsertEdge(new Edge(POINT{2000, 0}, POINT{2000, 4000}, 2, 1), nullptr);
    s.InsertPath(divider, nullptr);
}

// Whether the shape made is shown planar and resolved (the direct path's condition).
bool ShownResolved(const std::function<void(Shape&)>& make) {
    Shape s;
    make(s);
    bool resolved = false;
    return s.CheckStoredPlanar(&resolved) && resolved;
}

// An L: the square [0, 4000]^2 without its lower right quarter [2000, 4000]^2, so that a shape
// in that notch shares A's box without meeting A.
void MakeL(Shape& s) {
    s.fillStyleCount = 1;
    s.lineStyleCount = 1;
    AddRing(s, {{0, 0}, {4000, 0}, {4000, 2000}, {2000, 2000}, {2000, 4000}, {0, 4000}}, 0, 1, 1);
}

TEST(BooleansApart, SameResultAsTheFullCombination) {
    const std::vector<ApartCase> cases = {
        // Boxes apart: the direct path.
        {"apart right", MakeA, [](Shape& s) {
             s.fillStyleCount = 1;
             s.lineStyleCount = 1;
             AddRing(s, Square(6000, 500, 1500), 0, 1, 1);
         }, true},
        {"apart below, curved", MakeA, [](Shape& s) {
             s.fillStyleCount = 1;
             AddRing(s, Square(-500, 9000, 2000), 0, 1, 0, true);
         }, true},
        {"apart by two units", MakeA, [](Shape& s) {
             s.fillStyleCount = 1;
             AddRing(s, Square(4002, 0, 100), 0, 1);
         }, true},
        // Stored side for side (counter-clockwise with the fill on the right): the resolution
        // swaps the fills, and so must the direct path.
        {"apart, incoming fills swapped", MakeA, [](Shape& s) {
             s.fillStyleCount = 1;
             AddRing(s, {{6000, 0}, {6000, 1000}, {7000, 1000}, {7000, 0}}, 0, 1);
         }, true},
        {"incoming empty", MakeA, [](Shape& s) { s.fillStyleCount = 1; }, false},
        {"shape empty", [](Shape& s) { s.fillStyleCount = 1; }, [](Shape& s) {
             s.fillStyleCount = 1;
             s.lineStyleCount = 1;
             AddRing(s, Square(0, 0, 100), 0, 1, 1);
         }, false},
        // Boxes overlapping, shapes apart: the full path, which the same expectation describes.
        {"in the notch of an L", MakeL, [](Shape& s) {
             s.fillStyleCount = 1;
             s.lineStyleCount = 1;
             AddRing(s, Square(2500, 2500, 1000), 0, 1, 1);
         }, false},
        {"in the notch of an L, curved", MakeL, [](Shape& s) {
             s.fillStyleCount = 2;
             AddRing(s, Square(2600, 2600, 1200), 0, 2, 0, true);
         }, false},
    };
    for (const ApartCase& c : cases) {
        if (c.direct) {
            EXPECT_TRUE(ShownResolved(c.a) && ShownResolved(c.b)) << c.name;
        }
        for (const Op op : {Op::Merge, Op::Intersect, Op::Subtract}) {
            Shape a, b;
            c.a(a);
            c.b(b);
            Apply(a, b, op);
            EXPECT_TRUE(Rows(a) == Expected(c.a, c.b, op)) << c.name << ", operation " << int(op);
            // The result counts as resolved: the resolution leaves it as it is.
            const auto before = Rows(a);
            a.RecomputeFills();
            EXPECT_TRUE(Rows(a) == before) << c.name << ", operation " << int(op);
        }
    }
}

// Operands apart that are not shown planar and resolved take the full path: the shape's own
// edges are resolved (fills on both sides go) and cut where they cross.
TEST(BooleansApart, UnresolvedOrCrossingOperandsAreStillResolved) {
    const auto far = [](Shape& s) {
        s.fillStyleCount = 1;
        AddRing(s, Square(10000, 0, 1000), 0, 1);
    };
    {
        // Fill 1 on both sides of every edge: the resolution drops them all.
        Shape a, b;
        a.fillStyleCount = 1;
        AddRing(a, Square(0, 0, 1000), 1, 1);
        far(b);
        a.Merge(b);
        Shape want;
        far(want);
        ASSERT_EQ(a.PathCount(), 1);
        for (Edge* e = a.firstPath->first; e; e = e->next) EXPECT_EQ(e->fill1, 2);  // b's fill after a's one
        EXPECT_EQ(a.EdgeCount(), want.EdgeCount());
    }
    {
        // A bow tie crossing itself: cut at the crossing.
        Shape a, b;
        a.fillStyleCount = 1;
        AddRing(a, {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, 0, 1);
        far(b);
        a.Subtract(b);
        EXPECT_EQ(a.EdgeCount(), 6);
        a.Planarize();
        EXPECT_EQ(a.EdgeCount(), 6);
    }
    {
        // Two pieces apart within the shape (not one connected piece): the full path, same
        // result as expected.
        const auto two = [](Shape& s) {
            s.fillStyleCount = 1;
            AddRing(s, Square(0, 0, 1000), 0, 1);
            AddRing(s, Square(2000, 0, 1000), 0, 1);
        };
        for (const Op op : {Op::Merge, Op::Intersect, Op::Subtract}) {
            Shape a, b;
            two(a);
            far(b);
            Apply(a, b, op);
            EXPECT_TRUE(Rows(a) == Expected(two, far, op)) << int(op);
        }
    }
}

}  // namespace

namespace {

// The planar passes keep their working arrays per thread between operations: a result must not
// depend on what ran before on the thread, a large operation (whose arrays are let go) or a
// small one (whose arrays are kept).
TEST(BooleanScratch, ResultDoesNotDependOnOperationsBefore) {
    const auto ring = [](Shape& s, int n, uint32_t seed, int32_t spread) {
        s.fillStyleCount = 1;
        uint32_t x = seed;
        std::vector<POINT> pts;
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            const int32_t px = int32_t(x >> 8) % spread;
            x = x * 1664525u + 1013904223u;
            pts.push_back(POINT{px, int32_t(x >> 8) % spread});
        }
        AddRing(s, pts, 0, 1);
    };
    const auto small = [&](Op op) {
        Shape a, b;
        ring(a, 12, 1, 5000);
        ring(b, 12, 2, 5000);
        Apply(a, b, op);
        return Rows(a);
    };
    const auto large = [&](Op op) {
        Shape a, b;
        ring(a, 300, 3, 1000000);
        ring(b, 300, 4, 1000000);
        Apply(a, b, op);
        return a.EdgeCount();
    };
    for (const Op op : {Op::Merge, Op::Intersect, Op::Subtract}) {
        const auto first = small(op);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(small(op) == first) << int(op);
        const int32_t edges = large(op);
        EXPECT_GT(edges, 1000);
        EXPECT_TRUE(small(op) == first) << int(op);
        EXPECT_EQ(large(op), edges) << int(op);
    }
}

}  // namespace

namespace {

// Combinations where one shape lies within one face of the other (a filled face, a hole, the
// empty space inside the other's box) without meeting it: shapes shown planar and resolved are
// combined without the planarization and the scan, and the result must be the full path's edge
// for edge, in order, either way round. Shapes that touch or come within a unit take the full
// path and are compared all the same.
struct WithinCase {
    std::string name;
    std::function<void(Shape&)> outer, inner;
    bool direct;  // both shown planar and resolved, the inner shape clear of the outer's edges
};

// Every operation both ways round, the direct result against the full path's.
void ExpectSameAsFull(const WithinCase& c) {
    if (c.direct) {
        EXPECT_TRUE(ShownResolved(c.outer)) << c.name;
        EXPECT_TRUE(ShownResolved(c.inner)) << c.name;
    }
    for (const bool swapped : {false, true}) {
        const auto& first = swapped ? c.inner : c.outer;
        const auto& second = swapped ? c.outer : c.inner;
        for (const Op op : {Op::Merge, Op::Intersect, Op::Subtract}) {
            Shape a, b, fa, fb;
            first(a);
            second(b);
            first(fa);
            second(fb);
            Apply(a, b, op);
            v2::CombineByScan(fa, fb, op);
            const auto got = Rows(a);
            EXPECT_TRUE(got == Rows(fa)) << c.name << (swapped ? ", swapped" : "") << ", operation " << int(op);
            a.RecomputeFills();
            EXPECT_TRUE(Rows(a) == got) << c.name << (swapped ? ", swapped" : "") << ", operation " << int(op);
        }
    }
}

// A square of fill 1 with a stroked outline and a hole reaching its upper left corner (the hole
// shares the corner, so the shape is one connected piece): fill 0 inside the quadrilateral
// (0,0), (3000,1000), (3000,3000), (1000,3000).
void MakeHoled(Shape& s) {
    s.fillStyleCount = 1;
    s.lineStyleCount = 1;
    AddRing(s, Square(0, 0, 4000), 0, 1, 1);
    AddRing(s, {{0, 0}, {1000, 3000}, {3000, 3000}, {3000, 1000}}, 0, 1);
    s.RecomputeFills();
}

// A triangle whose long side passes the square [2000, 2800]^2 diagonally (the side's box
// holds the square, the side does not come near it).
void MakeTriangle(Shape& s) {
    s.fillStyleCount = 3;
    AddRing(s, {{0, 0}, {8000, 0}, {0, 8000}}, 0, 3);
    s.RecomputeFills();
}

std::function<void(Shape&)> InnerSquare(int32_t x, int32_t y, int32_t size, int32_t fill, int32_t line,
                                        bool curved = false) {
    return [=](Shape& s) {
        s.fillStyleCount = std::max(fill, 1);
        s.lineStyleCount = line;
        AddRing(s, Square(x, y, size), 0, fill, line, curved);
        s.RecomputeFills();
    };
}

TEST(BooleansWithin, SameResultAsTheFullCombination) {
    const auto a = [](Shape& s) {
        MakeA(s);
        s.RecomputeFills();
    };
    const std::vector<WithinCase> cases = {
        {"in the right half of A (fill 2)", a, InnerSquare(2500, 1000, 1000, 1, 1), true},
        {"in the left half of A (fill 1), curved", a, InnerSquare(500, 1000, 1000, 2, 0, true), true},
        {"under A's curved top", a, InnerSquare(900, -150, 200, 1, 1), true},
        {"in a hole", MakeHoled, InnerSquare(2000, 2000, 800, 1, 1), true},
        {"in a hole, curved", MakeHoled, InnerSquare(2000, 2200, 600, 2, 0, true), true},
        {"in the filled part beside a hole", MakeHoled, InnerSquare(3200, 500, 500, 1, 0), true},
        {"in the notch of an L", [](Shape& s) {
             MakeL(s);
             s.RecomputeFills();
         }, InnerSquare(2500, 2500, 1000, 1, 1), true},
        {"beside a triangle's long side", MakeTriangle, InnerSquare(2000, 2000, 800, 1, 1), true},
        {"outside a triangle's long side", MakeTriangle, InnerSquare(4500, 4500, 800, 1, 1), true},
        // Within a unit of the outer edges, touching them or crossing them: the full path.
        {"a unit from A's divider", a, InnerSquare(2001, 1000, 1000, 1, 1), false},
        {"touching A's divider", a, InnerSquare(2000, 1000, 1000, 1, 1), false},
        {"touching A's outline from inside", a, InnerSquare(3000, 3000, 1000, 1, 0), false},
        {"across A's divider", a, InnerSquare(1500, 1000, 1000, 1, 1), false},
        {"touching a triangle's long side", MakeTriangle, InnerSquare(3999, 3999, 1, 1, 0), false},
        // The long side 2x + y = 8000 passes through the pixel of the corner (3999, 1), clear
        // of the square itself: snap rounding bends the side through that corner.
        {"within a pixel of a triangle's long side", [](Shape& s) {
             s.fillStyleCount = 1;
             AddRing(s, {{-1000, -10000}, {9000, -10000}, {-1000, 10000}}, 0, 1);
             s.RecomputeFills();
         }, InnerSquare(3990, -8, 9, 1, 1), false},
    };
    for (const WithinCase& c : cases) ExpectSameAsFull(c);
}

// Random rectangles and triangles with random fills and lines, one of them within the other's
// box or crossing it, on a small grid so that touching and near misses are common.
TEST(BooleansWithin, RandomPairsSameAsTheFullCombination) {
    uint32_t x = 12345;
    const auto next = [&](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    int direct = 0;
    for (int round = 0; round < 300; ++round) {
        const auto make = [&](int32_t lo, int32_t span) -> std::function<void(Shape&)> {
            const int32_t x0 = lo + int32_t(next(uint32_t(span))), y0 = lo + int32_t(next(uint32_t(span)));
            const int32_t w = 1 + int32_t(next(uint32_t(span))), h = 1 + int32_t(next(uint32_t(span)));
            const int32_t fill = 1 + int32_t(next(2)), line = int32_t(next(2));
            const bool triangle = next(3) == 0, curved = next(4) == 0;
            return [=](Shape& s) {
                s.fillStyleCount = 2;
                s.lineStyleCount = 1;
                if (triangle) AddRing(s, {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}}, 0, fill, line, curved);
                else AddRing(s, {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}}, 0, fill, line, curved);
                s.RecomputeFills();
            };
        };
        const auto outer = make(0, 4000);
        const auto inner = make(500, 2000);
        const WithinCase c{"round " + std::to_string(round), outer, inner, false};
        direct += ShownResolved(outer) && ShownResolved(inner);
        ExpectSameAsFull(c);
    }
    EXPECT_GT(direct, 100);  // most pairs are shown resolved, so many take the direct path
}

}  // namespace
