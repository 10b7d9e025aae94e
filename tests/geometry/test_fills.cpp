// Fill resolution, boolean combinations, the winding rule and fill queries, checked on drawn
// fixtures, against area and point-in-polygon oracles, and against an outside clipping library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "geometry/fillresolve.h"
#include "geometry/planarmap.h"
#include "geometry/planarshape.h"
#include "geometry/regions.h"
#include "tests/geometry/planar_oracle.h"

#ifdef PLINDORIA_HAVE_CLIPPER
#include <clipper.hpp>
#endif

namespace {

using v2::Edge;
using v2::Path;
using v2::Shape;

// A closed polygon as one path; fill1 on the right of travel, fill0 on the left.
Path* AddPolygon(Shape& shape, const std::vector<POINT>& pts, int32_t f0, int32_t f1, int32_t line = 0) {
    Path* p = new Path(line, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        p->InsertEdge(new Edge(pts[i], pts[(i + 1) % pts.size()], f0, f1), nullptr);
    }
    shape.InsertPath(p, nullptr);
    return p;
}

std::vector<POINT> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};  // clockwise on screen: inside on the right
}

int CountEdges(const Shape& s) {
    int n = 0;
    for (const Path* p = s.firstPath; p; p = p->next)
        for (const Edge* e = p->first; e; e = e->next) ++n;
    return n;
}

struct EdgeFills {
    POINT a, b;
    int32_t f0, f1;
};

std::vector<EdgeFills> AllEdges(const Shape& s) {
    std::vector<EdgeFills> out;
    for (const Path* p = s.firstPath; p; p = p->next)
        for (const Edge* e = p->first; e; e = e->next) out.push_back({e->start, e->end, e->fill0, e->fill1});
    return out;
}

TEST(FillParity, LargestOddMemberWins) {
    v2::FillParity p;
    p.Toggle(0, 2);
    EXPECT_EQ(p.Current(), 2);
    p.Toggle(3, 1);
    EXPECT_EQ(p.Current(), 3);
    EXPECT_EQ(p.Previous(), 2);
    p.Toggle(3, 0);  // 3 leaves, 0 leaves
    EXPECT_EQ(p.Current(), 2);
    p.Toggle(5, 5);  // no effect
    EXPECT_EQ(p.Current(), 2);
    p.Reset();
    EXPECT_EQ(p.Current(), 0);
}

// Against a plain set, with members in the word (0 to 63) and outside it (negative, 64 and up),
// and a state saved and put back as the scan does it.
TEST(FillParity, LargestMemberAsAPlainSetOnBothSidesOfTheWord) {
    std::mt19937 rng(5);
    const int32_t values[] = {-7, -1, 0, 1, 2, 31, 62, 63, 64, 65, 1000, INT32_MAX, INT32_MIN};
    v2::FillParity p;
    std::set<int32_t> want;
    const auto toggle = [&](int32_t v) {
        if (!want.erase(v)) want.insert(v);
    };
    for (int i = 0; i < 20000; ++i) {
        const int32_t a = values[rng() % std::size(values)], b = values[rng() % std::size(values)];
        const int32_t before = p.Current();
        p.Toggle(a, b);
        toggle(b);
        toggle(a);
        ASSERT_EQ(p.Current(), want.empty() ? 0 : *want.rbegin()) << i;
        ASSERT_EQ(p.Previous(), before);
        if (i % 7 == 0) {
            v2::FillParity copy;
            copy.Toggle(5, 70);  // a state of its own, replaced by the saved one
            const auto& others = p.OtherMembers();
            copy.SetMembers(p.LowMembers(), others.data(), others.data() + others.size());
            ASSERT_EQ(copy.Current(), p.Current()) << i;
        }
        if (i % 1000 == 999) {
            p.Reset();
            want.clear();
        }
    }
}

TEST(RecomputeFills, SquareKeepsItsFillsAndAnswersQueries) {
    Shape s;
    AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
    s.RecomputeFills();
    ASSERT_EQ(CountEdges(s), 4);
    for (const auto& e : AllEdges(s)) {
        EXPECT_EQ(e.f0, 0);
        EXPECT_EQ(e.f1, 1);
    }
    EXPECT_EQ(s.GetFillAt(POINT{50, 50}), 1);
    EXPECT_EQ(s.GetFillAt(POINT{150, 50}), 0);
    EXPECT_EQ(s.GetFillAt(POINT{-5, 50}), 0);
    // On the left edge: that edge is ignored.
    EXPECT_EQ(s.GetFillAt(POINT{0, 50}), 0);
    EXPECT_EQ(s.GetFillAt(POINT{100, 50}), 1);
}

TEST(RecomputeFills, FillsAreDerivedFromTheWholeShape) {
    // Fills written wrongly on purpose: the resolution re-derives them by parity.
    Shape s;
    AddPolygon(s, Square(0, 0, 100, 100), 1, 0);  // inside stored on the left: wrong side
    s.RecomputeFills();
    for (const auto& e : AllEdges(s)) {
        EXPECT_EQ(e.f0, 0);
        EXPECT_EQ(e.f1, 1);
    }
}

TEST(RecomputeFills, RedundantEdgesGoUnlessStroked) {
    for (const int32_t line : {0, 3}) {
        Shape s;
        AddPolygon(s, Square(0, 0, 200, 100), 0, 1);
        // A divider inside the same fill.
        Path* p = new Path(line, 0);
        p->InsertEdge(new Edge(POINT{100, 0}, POINT{100, 100}, 1, 1), nullptr);
        s.InsertPath(p, nullptr);
        s.Planarize();
        s.RecomputeFills();
        // Top and bottom were cut at the divider: 6 edges plus the divider when stroked.
        EXPECT_EQ(CountEdges(s), line ? 7 : 6) << "line " << line;
        EXPECT_EQ(s.GetFillAt(POINT{50, 50}), 1);
        EXPECT_EQ(s.GetFillAt(POINT{150, 50}), 1);
    }
}

TEST(RecomputeFills, CoincidentEdgesLeaveTheStrokedOne) {
    Shape s;
    AddPolygon(s, Square(0, 0, 100, 100), 0, 1, 0);
    Path* p = new Path(5, 0);
    p->InsertEdge(new Edge(POINT{100, 100}, POINT{100, 0}, 2, 0), nullptr);
    s.InsertPath(p, nullptr);
    s.RecomputeFills();
    ASSERT_EQ(CountEdges(s), 4);
    // The stroked edge survived in place of the unstroked right side.
    bool found = false;
    for (const Path* q = s.firstPath; q; q = q->next)
        for (const Edge* e = q->first; e; e = e->next) found |= q->lineIndex == 5;
    EXPECT_TRUE(found);
    // The doubled side toggled {1,0} and {2,0}: the square's inside keeps fill 1, and the
    // outside of the right side now reads the parity of both edges.
    EXPECT_EQ(s.GetFillAt(POINT{50, 50}), 1);
}

TEST(RecomputeFills, ZeroLengthEdgesAndEmptyPathsGo) {
    Shape s;
    AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
    Path* p = new Path(0, 0);
    p->InsertEdge(new Edge(POINT{7, 7}, POINT{7, 7}, 0, 1), nullptr);
    s.InsertPath(p, nullptr);
    s.RecomputeFills();
    EXPECT_EQ(CountEdges(s), 4);
    EXPECT_EQ(s.PathCount(), 1);
}

TEST(Combine, MergeOfOverlappingSquares) {
    Shape own, other;
    own.fillStyleCount = 1;
    AddPolygon(own, Square(0, 0, 100, 100), 0, 1);
    AddPolygon(other, Square(50, 50, 150, 150), 0, 1);
    own.Merge(other);
    // Own edges inside the incoming square are gone; incoming edges carry 2 on their inside,
    // with 0 or 1 outside depending on whether they run inside the own square.
    for (const auto& e : AllEdges(own)) {
        const double mx = (e.a.x + e.b.x) / 2.0, my = (e.a.y + e.b.y) / 2.0;
        EXPECT_FALSE(mx > 50 && mx < 150 && my > 50 && my < 150) << "edge left inside";
        const bool incoming = e.f1 == 2 || e.f0 == 2;
        if (incoming) {
            const bool insideOwn = mx < 100 && my < 100;
            EXPECT_EQ(e.f1, 2);
            EXPECT_EQ(e.f0, insideOwn ? 1 : 0) << mx << "," << my;
        } else {
            EXPECT_EQ(e.f1, 1);
            EXPECT_EQ(e.f0, 0);
        }
    }
    EXPECT_EQ(own.GetFillAt(POINT{25, 25}), 1);
    EXPECT_EQ(own.GetFillAt(POINT{75, 75}), 2);
    EXPECT_EQ(own.GetFillAt(POINT{125, 125}), 2);
    EXPECT_EQ(own.GetFillAt(POINT{125, 25}), 0);
}

TEST(Combine, IntersectAndSubtractOfOverlappingSquares) {
    struct Case {
        const char* name;
        void (Shape::*op)(const Shape&);
        double area;
        std::vector<std::pair<POINT, int32_t>> probes;
    } cases[] = {
        {"intersect", &Shape::Intersect, 2500, {{{75, 75}, 1}, {{25, 25}, 0}, {{125, 125}, 0}}},
        {"subtract", &Shape::Subtract, 7500, {{{75, 75}, 0}, {{25, 25}, 1}, {{125, 125}, 0}, {{75, 25}, 1}}},
    };
    for (const Case& c : cases) {
        Shape own, other;
        own.fillStyleCount = 1;
        AddPolygon(own, Square(0, 0, 100, 100), 0, 1);
        AddPolygon(other, Square(50, 50, 150, 150), 0, 1);
        (own.*c.op)(other);
        own.RecomputeFills();
        EXPECT_DOUBLE_EQ(oracle::FilledArea(own), c.area) << c.name;
        for (const auto& [p, f] : c.probes) EXPECT_EQ(own.GetFillAt(p), f) << c.name << " " << p.x << "," << p.y;
    }
}

TEST(Combine, EmptyOtherAndCoveringOther) {
    {
        Shape own, empty;
        own.fillStyleCount = 1;
        AddPolygon(own, Square(0, 0, 100, 100), 0, 1);
        own.Intersect(empty);
        EXPECT_EQ(CountEdges(own), 0);
    }
    for (const bool subtract : {false, true}) {
        Shape own, empty;
        own.fillStyleCount = 1;
        AddPolygon(own, Square(0, 0, 100, 100), 0, 1);
        if (subtract) own.Subtract(empty);
        else own.Merge(empty);
        EXPECT_EQ(CountEdges(own), 4);
        EXPECT_EQ(own.GetFillAt(POINT{50, 50}), 1);
    }
    {
        Shape own, cover;
        own.fillStyleCount = 1;
        AddPolygon(own, Square(10, 10, 90, 90), 0, 1);
        AddPolygon(cover, Square(0, 0, 100, 100), 0, 1);
        own.Subtract(cover);
        own.RecomputeFills();
        EXPECT_EQ(CountEdges(own), 0);
    }
}

TEST(RemoveInnerEdges, SameOrientationUnionOppositeKeepsOverlap) {
    {
        Shape s;
        AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
        AddPolygon(s, Square(50, 50, 150, 150), 0, 1);
        s.Planarize();
        s.RemoveInnerEdges();
        for (const auto& e : AllEdges(s)) {
            const double mx = (e.a.x + e.b.x) / 2.0, my = (e.a.y + e.b.y) / 2.0;
            EXPECT_FALSE((mx > 50 && mx < 100 && my > 50 && my < 100)) << mx << "," << my;
        }
        EXPECT_EQ(CountEdges(s), 8);
    }
    {
        Shape s;
        AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
        auto sq = Square(50, 50, 150, 150);
        std::reverse(sq.begin(), sq.end());
        AddPolygon(s, sq, 1, 0);
        s.Planarize();
        const int before = CountEdges(s);
        s.RemoveInnerEdges();
        EXPECT_EQ(CountEdges(s), before);  // winding 0 in the overlap: nothing is inner
    }
}

// ---------------------------------------------------------------------------------------------
// Random polygon pairs.

std::vector<POINT> RandomPolygon(std::mt19937& rng, int n, int32_t cx, int32_t cy, int32_t r) {
    std::uniform_int_distribution<int32_t> d(-r, r);
    std::vector<POINT> pts;
    for (int i = 0; i < n; ++i) pts.push_back(POINT{cx + d(rng), cy + d(rng)});
    return pts;
}

double Perimeter(const std::vector<POINT>& poly) {
    double t = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const POINT a = poly[i], b = poly[(i + 1) % poly.size()];
        t += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    return t;
}

// A normalised shape whose fill 1 covers the polygon by the even-odd rule.
void BuildNormalised(Shape& s, const std::vector<POINT>& poly) {
    s.fillStyleCount = 1;
    AddPolygon(s, poly, 0, 1);
    s.Planarize();
    s.RecomputeFills();
}

double Combined(const std::vector<POINT>& a, const std::vector<POINT>& b, void (Shape::*op)(const Shape&),
                Shape* keep = nullptr) {
    Shape sa, sb;
    BuildNormalised(sa, a);
    BuildNormalised(sb, b);
    (sa.*op)(sb);
    sa.fillStyleCount = 2;
    sa.RecomputeFills();
    const double area = oracle::FilledArea(sa);
    if (keep) {
        keep->Clear();
        for (const Path* p = sa.firstPath; p; p = p->next) {
            Path* c = new Path(p->lineIndex, 0);
            for (const Edge* e = p->first; e; e = e->next) c->InsertEdge(new Edge(*e), nullptr);
            keep->InsertPath(c, nullptr);
        }
    }
    return area;
}

#ifdef PLINDORIA_HAVE_CLIPPER
double ClipperArea(const std::vector<POINT>& a, const std::vector<POINT>& b, ClipperLib::ClipType type) {
    ClipperLib::Path pa, pb;
    for (const POINT& p : a) pa.push_back(ClipperLib::IntPoint(p.x, p.y));
    for (const POINT& p : b) pb.push_back(ClipperLib::IntPoint(p.x, p.y));
    ClipperLib::Clipper c;
    c.AddPath(pa, ClipperLib::ptSubject, true);
    c.AddPath(pb, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::fabs(area);
}
#endif

TEST(Combine, RandomPolygonPairsKeepTheAreaIdentities) {
    std::mt19937 rng(2024);
    for (int iter = 0; iter < 40; ++iter) {
        // Small boxes where snapping dominates, ordinary sizes, and sizes where every product
        // leaves 64 bits.
        const int32_t r = iter % 3 == 0 ? 40 : iter % 5 == 4 ? (1 << 29) : 20000;
        const int32_t c = r == (1 << 29) ? (1 << 29) * (iter % 2 ? 1 : -1) : 0;
        const auto a = RandomPolygon(rng, 5 + iter % 9, c, c, r);
        const auto b = RandomPolygon(rng, 4 + iter % 7, c + r / 3, c + r / 4, r);
        Shape sa, sb;
        BuildNormalised(sa, a);
        BuildNormalised(sb, b);
        const double areaA = oracle::FilledArea(sa), areaB = oracle::FilledArea(sb);
        Shape uShape, iShape;
        const double u = Combined(a, b, &Shape::Merge, &uShape);
        const double i = Combined(a, b, &Shape::Intersect, &iShape);
        const double d = Combined(a, b, &Shape::Subtract);
        // Snapping moves every point by at most half a pixel's diagonal.
        const double tol = (Perimeter(a) + Perimeter(b)) * 1.5 + 10;
        const std::string label = "iter " + std::to_string(iter);
        EXPECT_NEAR(u, areaA + areaB - i, tol) << label;
        EXPECT_NEAR(d, areaA - i, tol) << label;
#ifdef PLINDORIA_HAVE_CLIPPER
        EXPECT_NEAR(u, ClipperArea(a, b, ClipperLib::ctUnion), tol) << label;
        EXPECT_NEAR(i, ClipperArea(a, b, ClipperLib::ctIntersection), tol) << label;
        EXPECT_NEAR(d, ClipperArea(a, b, ClipperLib::ctDifference), tol) << label;
        {
            ClipperLib::Path pa;
            for (const POINT& p : a) pa.push_back(ClipperLib::IntPoint(p.x, p.y));
            ClipperLib::Paths simple;
            ClipperLib::SimplifyPolygon(pa, simple, ClipperLib::pftEvenOdd);
            double ca = 0;
            for (const auto& p : simple) ca += ClipperLib::Area(p);
            EXPECT_NEAR(areaA, std::fabs(ca), Perimeter(a) * 1.5 + 10) << label;
        }
#endif
        // Point probes away from every edge: the result's fill follows the even-odd membership.
        if (r > 1000) {
            std::uniform_int_distribution<int32_t> q(-r - r / 2, r + r / 2);
            for (int k = 0; k < 200; ++k) {
                const POINT p{c + q(rng), c + q(rng)};
                bool nearEdge = false;
                for (const auto* poly : {&a, &b}) {
                    for (size_t e = 0; e < poly->size(); ++e) {
                        nearEdge |= oracle::DistanceToSegment(p.x, p.y, (*poly)[e], (*poly)[(e + 1) % poly->size()]) < 3;
                    }
                }
                if (nearEdge) continue;
                const bool inA = oracle::InsidePolygon(a, p.x, p.y), inB = oracle::InsidePolygon(b, p.x, p.y);
                EXPECT_EQ(uShape.GetFillAt(p) != 0, inA || inB) << label << " union at " << p.x << "," << p.y;
                EXPECT_EQ(iShape.GetFillAt(p) != 0, inA && inB) << label << " intersection at " << p.x << "," << p.y;
                if (inB && !inA) {
                    EXPECT_EQ(uShape.GetFillAt(p), 2) << label;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A closed outline of quadratic edges around a circle (control points on the tangents).
void AddCircle(v2::Shape& s, double cx, double cy, double r, int n, int32_t f0, int32_t f1) {
    auto* p = new v2::Path(0, 0);
    const double half = M_PI / n;
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * half * i, a1 = 2 * half * (i + 1), am = a0 + half;
        const double rc = r / std::cos(half);
        auto pt = [](double x, double y) { return POINT{int32_t(std::lround(x)), int32_t(std::lround(y))}; };
        p->InsertEdge(new v2::Edge(pt(cx + r * std::cos(a0), cy + r * std::sin(a0)),
                                   pt(cx + rc * std::cos(am), cy + rc * std::sin(am)),
                                   pt(cx + r * std::cos(a1), cy + r * std::sin(a1)), f0, f1),
                      nullptr);
    }
    s.InsertPath(p, nullptr);
}

TEST(Combine, CurvedShapesFollowTheCircles) {
    struct Circle {
        double x, y, r;
        bool Inside(double px, double py, double margin) const {
            return std::hypot(px - x, py - y) < r - margin;
        }
        bool Outside(double px, double py, double margin) const {
            return std::hypot(px - x, py - y) > r + margin;
        }
    };
    const Circle a{0, 0, 30000}, b{20000, 9000, 25000};
    // y grows downward, angles grow clockwise on screen: the inside lies on the right (fill1).
    for (int op = 0; op < 3; ++op) {
        Shape sa, sb;
        sa.fillStyleCount = 1;
        AddCircle(sa, a.x, a.y, a.r, 5, 0, 1);
        AddCircle(sb, b.x, b.y, b.r, 7, 0, 1);
        if (op == 0) sa.Merge(sb);
        else if (op == 1) sa.Intersect(sb);
        else sa.Subtract(sb);
        sa.fillStyleCount = 2;
        sa.RecomputeFills();
        const auto rep = oracle::CheckPlanar(oracle::MapPieces(sa), oracle::MapVertices(sa));
        EXPECT_EQ(rep.crossings, 0) << op;
        // Away from both outlines (flattening keeps chords within 20 twips of a curve, and the
        // coarse quadratics stay within a few hundred twips of the circles).
        std::mt19937 rng(op);
        std::uniform_int_distribution<int32_t> q(-40000, 50000);
        const double margin = 800;
        int checked = 0;
        for (int k = 0; k < 400; ++k) {
            const POINT p{q(rng), q(rng)};
            const bool inA = a.Inside(p.x, p.y, margin), outA = a.Outside(p.x, p.y, margin);
            const bool inB = b.Inside(p.x, p.y, margin), outB = b.Outside(p.x, p.y, margin);
            if (!(inA || outA) || !(inB || outB)) continue;
            ++checked;
            const bool want = op == 0 ? (inA || inB) : op == 1 ? (inA && inB) : (inA && !inB);
            EXPECT_EQ(sa.GetFillAt(p) != 0, want) << "op " << op << " at " << p.x << "," << p.y;
        }
        EXPECT_GT(checked, 200);
    }
}

// The brush rule: after removing inner edges every remaining edge has winding 0 on one side.
TEST(RemoveInnerEdges, RandomSameOrientationOutlinesKeepOnlyTheUnionOutline) {
    std::mt19937 rng(77);
    auto winding = [](const std::vector<std::vector<POINT>>& polys, double px, double py) {
        int w = 0;
        for (const auto& poly : polys) {
            for (size_t i = 0; i < poly.size(); ++i) {
                const POINT a = poly[i], b = poly[(i + 1) % poly.size()];
                const double cross = (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
                if (a.y <= py && b.y > py && cross < 0) ++w;   // downward edge left of p
                if (b.y <= py && a.y > py && cross > 0) --w;   // upward edge left of p
            }
        }
        return w;
    };
    for (int iter = 0; iter < 25; ++iter) {
        Shape s;
        std::vector<std::vector<POINT>> polys;
        std::uniform_int_distribution<int32_t> c(-3000, 3000), r(800, 2500);
        for (int k = 0; k < 4; ++k) {
            // Convex outlines, clockwise on screen.
            const int32_t cx = c(rng), cy = c(rng), rr = r(rng);
            std::vector<POINT> poly;
            for (int i = 0; i < 9; ++i) {
                const double t = 2 * M_PI * i / 9;
                poly.push_back(POINT{cx + int32_t(rr * std::cos(t)), cy + int32_t(rr * std::sin(t))});
            }
            polys.push_back(poly);
            AddPolygon(s, poly, 0, 1);
        }
        s.Planarize();
        s.RemoveInnerEdges();
        int kept = 0;
        for (const Path* p = s.firstPath; p; p = p->next) {
            for (const Edge* e = p->first; e; e = e->next) {
                ++kept;
                // Sample both sides of the edge's middle, 3 twips off.
                const double mx = (e->start.x + e->end.x) / 2.0, my = (e->start.y + e->end.y) / 2.0;
                const double dx = double(e->end.x) - e->start.x, dy = double(e->end.y) - e->start.y;
                const double len = std::hypot(dx, dy);
                if (len < 20) continue;  // too short to sample beside
                const double nx = -dy / len * 3, ny = dx / len * 3;
                const int w1 = winding(polys, mx + nx + 0.25, my + ny + 0.125);
                const int w2 = winding(polys, mx - nx + 0.25, my - ny + 0.125);
                EXPECT_TRUE(w1 == 0 || w2 == 0) << "iter " << iter << " edge " << e->start.x << ","
                                                << e->start.y << " " << e->end.x << "," << e->end.y;
            }
        }
        EXPECT_GT(kept, 8);
    }
}

}  // namespace

namespace {

// Shapes that were never planarized (crossing, overlapping, degenerate edges with wild fills)
// go through every operation without a fault; the combination itself planarizes.
TEST(FillsOnRawShapes, AbsorbedWithoutFaults) {
    std::mt19937 rng(404);
    std::uniform_int_distribution<int32_t> c(-200, 200), f(-3, 5);
    for (int iter = 0; iter < 60; ++iter) {
        Shape s, o;
        for (Shape* t : {&s, &o}) {
            for (int k = 0; k < 3; ++k) {
                std::vector<POINT> poly;
                for (int i = 0; i < 3 + int(rng() % 5); ++i) poly.push_back(POINT{c(rng), c(rng)});
                AddPolygon(*t, poly, f(rng), f(rng), int32_t(rng() % 2));
            }
            Path* p = new Path(0, 0);
            p->InsertEdge(new Edge(POINT{c(rng), c(rng)}, POINT{c(rng), c(rng)}, POINT{c(rng), c(rng)}, f(rng), f(rng)), nullptr);
            p->InsertEdge(new Edge(POINT{1, 1}, POINT{1, 1}, f(rng), f(rng)), nullptr);
            t->InsertPath(p, nullptr);
        }
        s.fillStyleCount = 5;
        switch (iter % 5) {
            case 0: s.RecomputeFills(); break;
            case 1: s.RemoveInnerEdges(); break;
            case 2: s.Merge(o); break;
            case 3: s.Intersect(o); break;
            case 4: s.Subtract(o); break;
        }
        s.RecomputeFills();
        (void)s.GetFillAt(POINT{c(rng), c(rng)});
        v2::Region r;
        (void)s.GetRegionAt(POINT{c(rng), c(rng)}, r);
    }
}

}  // namespace

namespace {

TEST(Combine, WithItselfEnds) {
    for (int op = 0; op < 3; ++op) {
        Shape s;
        s.fillStyleCount = 1;
        AddPolygon(s, Square(0, 0, 100, 100), 0, 1);
        if (op == 0) s.Merge(s);
        else if (op == 1) s.Intersect(s);
        else s.Subtract(s);
        s.fillStyleCount = 2;
        s.RecomputeFills();
        // Merge and intersect keep the square (the copy on top for merge); subtract empties it.
        EXPECT_DOUBLE_EQ(oracle::FilledArea(s), op == 2 ? 0.0 : 10000.0) << op;
    }
}

// Every edge with its path's line, each in the direction starting at its smaller end, sorted:
// two shapes with the same list draw the same and resolve the same.
using EdgeKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, int32_t, int32_t>;
std::vector<EdgeKey> EdgeList(const Shape& s) {
    std::vector<EdgeKey> out;
    for (const Path* p = s.firstPath; p; p = p->next) {
        for (const Edge* e = p->first; e; e = e->next) {
            const bool flip = e->end.y < e->start.y || (e->end.y == e->start.y && e->end.x < e->start.x);
            const POINT a = flip ? e->end : e->start, b = flip ? e->start : e->end;
            const POINT c = e->straight ? POINT{} : e->control;
            out.emplace_back(a.x, a.y, b.x, b.y, c.x, c.y, e->straight, flip ? e->fill1 : e->fill0,
                             flip ? e->fill0 : e->fill1, p->lineIndex);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A copy of every path and edge, without anything the shape has recorded about itself.
void CopyShape(const Shape& from, Shape& to) {
    to.fillStyleCount = from.fillStyleCount;
    to.lineStyleCount = from.lineStyleCount;
    for (const Path* p = from.firstPath; p; p = p->next) {
        Path* q = new Path(p->lineIndex, p->tag);
        for (const Edge* e = p->first; e; e = e->next) q->InsertEdge(new Edge(*e), nullptr);
        to.InsertPath(q, nullptr);
    }
}

// A combination leaves its result resolved: no edge with one fill on both sides and no stroke,
// every fill what the resolution gives it. So the resolution that follows changes nothing, and
// it answers without scanning (the result is compared with a copy resolved by a full scan).
// Random polygons, raw and resolved, with curves, strokes, a second fill and coarse-grid
// coincidences.
TEST(Combine, ResultIsAlreadyResolved) {
    std::mt19937 rng(4242);
    int compared = 0;
    for (int seed = 0; seed < 90; ++seed) {
        const int n = seed % 3 == 0 ? 24 : (seed % 3 == 1 ? 6 : 48);
        const int32_t step = seed % 2 ? 100 : 1;
        const bool curves = seed % 5 < 2;
        std::uniform_int_distribution<int32_t> d(0, 2000 / step);
        auto ring = [&](Shape& s, int count, int32_t fill, int32_t line) {
            std::vector<POINT> pts;
            for (int i = 0; i < count; ++i) pts.push_back(POINT{d(rng) * step, d(rng) * step});
            Path* p = new Path(line, 0);
            for (int i = 0; i < count; ++i) {
                const POINT& a = pts[size_t(i)];
                const POINT& b = pts[size_t((i + 1) % count)];
                if (curves && rng() % 3 == 0) p->InsertEdge(new Edge(a, POINT{d(rng) * step, d(rng) * step}, b, 0, fill), nullptr);
                else p->InsertEdge(new Edge(a, b, 0, fill), nullptr);
            }
            s.InsertPath(p, nullptr);
        };
        for (int resolved = 0; resolved < 2; ++resolved) {
            for (int op = 0; op < 3; ++op) {
                Shape a, b;
                a.fillStyleCount = b.fillStyleCount = 2;
                a.lineStyleCount = b.lineStyleCount = 1;
                ring(a, n, 1, seed % 7 == 0);
                if (seed % 4 == 0) ring(a, n / 2 + 3, 2, 0);
                ring(b, n, 1 + seed % 2, seed % 11 == 0);
                if (seed % 4 == 1) ring(b, n / 2 + 3, 2, 1);
                if (resolved) {
                    a.Planarize();
                    a.RecomputeFills();
                    b.Planarize();
                    b.RecomputeFills();
                }
                if (op == 0) a.Merge(b);
                else if (op == 1) a.Intersect(b);
                else a.Subtract(b);
                const std::string label = "seed " + std::to_string(seed) + " resolved " + std::to_string(resolved) +
                                          " op " + std::to_string(op);
                Shape full;
                CopyShape(a, full);
                full.RecomputeFills();
                const auto combined = EdgeList(a);
                a.RecomputeFills();
                EXPECT_EQ(EdgeList(a), EdgeList(full)) << label;
                EXPECT_EQ(a.PathCount(), full.PathCount()) << label;
                // Zero-length edges (repeated grid points) are the resolution's to drop.
                const bool zeroLength = std::any_of(combined.begin(), combined.end(), [](const EdgeKey& k) {
                    return std::get<0>(k) == std::get<2>(k) && std::get<1>(k) == std::get<3>(k);
                });
                if (!zeroLength) {
                    EXPECT_EQ(combined, EdgeList(full)) << label;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 400);
}

// Fills written directly after a combination are resolved again as a full scan would; reversed
// paths stay as they are.
TEST(Combine, ResolutionAfterAnEditScansAgain) {
    const auto combined = [] {
        auto s = std::make_unique<Shape>();
        s->fillStyleCount = 1;
        AddPolygon(*s, Square(0, 0, 100, 100), 0, 1);
        Shape other;
        other.fillStyleCount = 1;
        AddPolygon(other, Square(50, 50, 150, 150), 0, 1);
        s->Merge(other);
        return s;
    };
    // changes: whether the full scan changes the edited shape (so that a skipped scan would show).
    const auto check = [](Shape& s, const char* label, bool changes) {
        Shape full;
        CopyShape(s, full);
        full.RecomputeFills();
        EXPECT_EQ(EdgeList(s) != EdgeList(full), changes) << label;
        s.RecomputeFills();
        EXPECT_EQ(EdgeList(s), EdgeList(full)) << label;
        EXPECT_DOUBLE_EQ(oracle::FilledArea(s), oracle::FilledArea(full)) << label;
    };
    {
        // Both sides of one edge given the same fill.
        auto s = combined();
        Edge* e = s->firstPath->first;
        e->fill0 = e->fill1 = std::max(e->fill0, e->fill1);
        check(*s, "fills", true);
    }
    {
        // The fill numbers of the incoming part changed (as when styles are merged): the
        // inner edges between equal fills go.
        auto s = combined();
        for (Path* p = s->firstPath; p; p = p->next)
            for (Edge* e = p->first; e; e = e->next) {
                if (e->fill0 == 2) e->fill0 = 1;
                if (e->fill1 == 2) e->fill1 = 1;
            }
        check(*s, "renumbered", true);
        EXPECT_DOUBLE_EQ(oracle::FilledArea(*s), 17500.0);
        EXPECT_EQ(CountEdges(*s), 8);
    }
    {
        // Paths reversed and joined end to end keep their fills.
        auto s = combined();
        for (Path* p = s->firstPath; p; p = p->next) p->Reverse();
        const auto before = EdgeList(*s);
        check(*s, "reversed", false);
        EXPECT_EQ(EdgeList(*s), before);
    }
}

}  // namespace

#ifdef PLINDORIA_HAVE_CLIPPER
namespace {

// Operands drawn on a coarse grid (multiples of 100 in a 2,000 box), so that edges of the two
// operands and of one operand often coincide, run or end on each other: every operation, under
// the even-odd and the non-zero rule, with operands as drawn and resolved, against the outside
// library's areas and against point membership away from every edge.
TEST(Combine, CoarseGridPolygonsAgreeWithTheClippingLibrary) {
    std::mt19937 rng(909);
    std::uniform_int_distribution<int32_t> grid(0, 20);
    auto polygon = [&](int n) {
        std::vector<POINT> pts;
        for (int i = 0; i < n; ++i) pts.push_back(POINT{grid(rng) * 100, grid(rng) * 100});
        return pts;
    };
    auto winding = [](const std::vector<POINT>& poly, double px, double py) {
        int w = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINT a = poly[i], b = poly[(i + 1) % poly.size()];
            const double cross = (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
            if (a.y <= py && b.y > py && cross < 0) ++w;
            if (b.y <= py && a.y > py && cross > 0) --w;
        }
        return w;
    };
    const ClipperLib::ClipType types[3] = {ClipperLib::ctUnion, ClipperLib::ctIntersection, ClipperLib::ctDifference};
    void (Shape::*ops[3])(const Shape&) = {&Shape::Merge, &Shape::Intersect, &Shape::Subtract};
    // A rectilinear outline: every step along one axis, so horizontal and vertical edges line up.
    auto rectilinear = [&](int n) {
        std::vector<POINT> pts{POINT{grid(rng) * 100, grid(rng) * 100}};
        for (int i = 1; i < 2 * n - 1; ++i) {
            POINT p = pts.back();
            (i % 2 ? p.x : p.y) = grid(rng) * 100;
            pts.push_back(p);
        }
        pts.push_back(POINT{pts[0].x, pts.back().y});
        return pts;
    };
    for (int iter = 0; iter < 200; ++iter) {
        const int na = 3 + iter % 6, nb = 3 + (iter / 6) % 5;
        auto a = iter % 4 == 2 ? rectilinear(na) : polygon(na);
        auto b = iter % 4 == 2 ? rectilinear(nb) : polygon(nb);
        if (iter % 2) {
            // b runs along a stretch of a's outline (forward or backward).
            const size_t from = rng() % a.size(), len = 2 + rng() % 2;
            for (size_t k = 0; k < len && k < a.size(); ++k) b[k % b.size()] = a[(from + k) % a.size()];
            if (iter % 4 == 3) std::reverse(b.begin(), b.end());
        }
        const double tol = (Perimeter(a) + Perimeter(b)) * 1.5 + 10;
        for (int rule = 0; rule < 2; ++rule) {
            const auto pft = rule ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
            auto inside = [&](const std::vector<POINT>& poly, double px, double py) {
                const int w = winding(poly, px, py);
                return rule ? w != 0 : (w % 2) != 0;
            };
            for (const bool resolved : {false, true}) {
                for (int op = 0; op < 3; ++op) {
                    const std::string label = "iter " + std::to_string(iter) + (rule ? " non-zero" : " even-odd") +
                                              (resolved ? " resolved" : " raw") + " op " + std::to_string(op);
                    Shape sa, sb;
                    for (auto [s, poly] : {std::pair{&sa, &a}, std::pair{&sb, &b}}) {
                        s->fillStyleCount = 1;
                        AddPolygon(*s, *poly, 0, 1);
                        if (rule) {
                            s->Planarize();
                            s->RemoveInnerEdges();
                        }
                        if (resolved) {
                            s->Planarize();
                            s->RecomputeFills();
                        }
                    }
                    (sa.*ops[op])(sb);
                    const double raw = oracle::FilledArea(sa);
                    sa.fillStyleCount = 2;
                    sa.RecomputeFills();
                    ClipperLib::Path pa, pb;
                    for (const POINT& p : a) pa.push_back(ClipperLib::IntPoint(p.x, p.y));
                    for (const POINT& p : b) pb.push_back(ClipperLib::IntPoint(p.x, p.y));
                    ClipperLib::Clipper c;
                    c.AddPath(pa, ClipperLib::ptSubject, true);
                    c.AddPath(pb, ClipperLib::ptClip, true);
                    ClipperLib::Paths out;
                    c.Execute(types[op], out, pft, pft);
                    double want = 0;
                    for (const auto& p : out) want += ClipperLib::Area(p);
                    want = std::fabs(want);
                    EXPECT_NEAR(raw, want, tol) << label;
                    EXPECT_NEAR(oracle::FilledArea(sa), want, tol) << label;
                    // Off-grid probes at least 3 twips from every edge.
                    std::uniform_int_distribution<int32_t> q(-100, 2100);
                    for (int k = 0; k < 40; ++k) {
                        const POINT p{q(rng) | 1, q(rng) | 1};
                        bool near = false;
                        for (const auto* poly : {&a, &b})
                            for (size_t e = 0; e < poly->size(); ++e)
                                near |= oracle::DistanceToSegment(p.x, p.y, (*poly)[e], (*poly)[(e + 1) % poly->size()]) < 3;
                        if (near) continue;
                        const bool inA = inside(a, p.x, p.y), inB = inside(b, p.x, p.y);
                        const bool want = op == 0 ? (inA || inB) : op == 1 ? (inA && inB) : (inA && !inB);
                        EXPECT_EQ(sa.GetFillAt(p) != 0, want) << label << " at " << p.x << "," << p.y;
                    }
                }
            }
        }
    }
}

}  // namespace
#endif
