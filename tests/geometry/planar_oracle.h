#pragma once
// Brute-force oracles for the planar geometry tests: they use nothing of the code under test
// beyond the shape's plain data (paths, edges) and the map's vertex and piece lists.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/planarmap.h"
#include "geometry/planarshape.h"

namespace oracle {

using i128 = __int128;

struct Seg {
    POINT a, b;
    const v2::Edge* edge = nullptr;
};

inline int Orient(const POINT& a, const POINT& b, const POINT& c) {
    const i128 v = i128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) -
                   i128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return (v > 0) - (v < 0);
}

// Interiors cross at one point.
inline bool ProperlyCross(const Seg& s, const Seg& t) {
    const int o1 = Orient(s.a, s.b, t.a), o2 = Orient(s.a, s.b, t.b);
    const int o3 = Orient(t.a, t.b, s.a), o4 = Orient(t.a, t.b, s.b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// p lies on the segment strictly between its ends.
inline bool InsideSegment(const POINT& p, const Seg& s) {
    if (p == s.a || p == s.b || Orient(s.a, s.b, p) != 0) return false;
    return std::min(s.a.x, s.b.x) <= p.x && p.x <= std::max(s.a.x, s.b.x) &&
           std::min(s.a.y, s.b.y) <= p.y && p.y <= std::max(s.a.y, s.b.y);
}

// Every piece of the shape's planar map once (the forward one of each twin pair).
inline std::vector<Seg> MapPieces(v2::Shape& shape) {
    std::vector<Seg> out;
    for (const v2::Vertex* v : shape.GetMap().vertices) {
        for (const v2::SweepEdge* s : v->cluster) {
            if (s->IsForward()) out.push_back(Seg{s->from->Point(), s->to->Point(), s->edge});
        }
    }
    return out;
}

inline std::vector<POINT> MapVertices(v2::Shape& shape) {
    std::vector<POINT> out;
    for (const v2::Vertex* v : shape.GetMap().vertices) out.push_back(v->Point());
    return out;
}

// Pairs of pieces that cross properly, and pieces with a map vertex strictly inside them.
struct PlanarityReport {
    int64_t crossings = 0;
    int64_t vertexInside = 0;
};

inline PlanarityReport CheckPlanar(const std::vector<Seg>& pieces, const std::vector<POINT>& vertices) {
    PlanarityReport r;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            if (ProperlyCross(pieces[i], pieces[j])) ++r.crossings;
        }
        for (const POINT& v : vertices) {
            if (InsideSegment(v, pieces[i])) ++r.vertexInside;
        }
    }
    return r;
}

// Euclidean distance from p to segment ab.
inline double DistanceToSegment(double px, double py, const POINT& a, const POINT& b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

inline double DistanceToPolyline(double px, double py, const std::vector<POINT>& pts) {
    double best = INFINITY;
    if (pts.size() == 1) return std::hypot(px - pts[0].x, py - pts[0].y);
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        best = std::min(best, DistanceToSegment(px, py, pts[k], pts[k + 1]));
    }
    return best;
}

// The chord polyline the map draws for an edge (its start first).
inline std::vector<POINT> Chords(const v2::Edge& e) {
    std::vector<POINT> pts;
    if (e.straight) {
        pts = {e.start, e.end};
    } else {
        QuadBezier(e.start, e.control, e.end).Flatten(pts);
        if (pts.empty()) pts.push_back(e.start);
    }
    return pts;
}

// Polygon area (shoelace, positive for either orientation is not assumed: signed).
inline double SignedArea(const std::vector<POINT>& poly) {
    i128 twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const POINT& a = poly[i];
        const POINT& b = poly[(i + 1) % poly.size()];
        twice += i128(a.x) * b.y - i128(b.x) * a.y;
    }
    return double(twice) / 2.0;
}

// Even-odd point in polygon for a point not on the boundary (doubles are exact here).
inline bool InsidePolygon(const std::vector<POINT>& poly, double px, double py) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Area covered by a non-zero fill in a planar shape of straight edges: the sum over edges of
// the shoelace term weighted by which sides are filled (y down: the right side of a rightward
// edge lies below it).
inline double FilledArea(const v2::Shape& shape) {
    double total = 0;
    for (const v2::Path* p = shape.firstPath; p; p = p->next) {
        for (const v2::Edge* e = p->first; e; e = e->next) {
            const double term = (double(e->start.x) * e->end.y - double(e->end.x) * e->start.y) / 2;
            total += term * ((e->fill1 != 0) - (e->fill0 != 0));
        }
    }
    return total;
}

}  // namespace oracle
