#pragma once
// Drawings for the shape-tween tests and the bench: polygons, stars, circles of quadratic arcs,
// holes and strokes as shape records, plus the measures the tests check frames with (filled area
// from the records, the box of every point).

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/shape.h"

namespace tweentest {

struct Pt {
    double x, y;
};

// One closed outline: corners, and for arcs the control point before each corner (none for
// straight edges).
struct Outline {
    std::vector<Pt> points;
    std::vector<Pt> controls;  // empty, or one per edge (edge i runs points[i] -> points[i+1])
};

inline Outline Polygon(double cx, double cy, double r, int n, double phase = 0, double jitter = 0, uint32_t seed = 1) {
    Outline o;
    uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double j = 1 + jitter * ((s >> 8) / double(1 << 24) - 0.5);
        const double a = phase + 2 * std::numbers::pi * i / n;
        o.points.push_back({cx + r * j * std::cos(a), cy + r * j * std::sin(a)});
    }
    return o;
}

inline Outline Star(double cx, double cy, double r, int n) {
    Outline o;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = std::numbers::pi * i / n;
        const double rr = i % 2 ? r * 0.45 : r;
        o.points.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return o;
}

inline Outline Circle(double cx, double cy, double r, int arcs) {
    Outline o;
    const double rc = r / std::cos(std::numbers::pi / arcs);
    for (int i = 0; i < arcs; ++i) {
        const double a = 2 * std::numbers::pi * i / arcs, m = a + std::numbers::pi / arcs;
        o.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        o.controls.push_back({cx + rc * std::cos(m), cy + rc * std::sin(m)});
    }
    return o;
}

inline int32_t I(double v) { return static_cast<int32_t>(std::lround(v)); }

// Appends the outline's records with the fill on one side (fill0 when left is true).
inline void AddOutline(std::vector<kepShapeRecord>& recs, const Outline& o, uint16_t fill, bool left, uint16_t line = 0) {
    const size_t n = o.points.size();
    int32_t px = I(o.points[0].x), py = I(o.points[0].y);
    recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine,
                                               left ? fill : 0, left ? 0 : fill, line, px, py));
    for (size_t i = 0; i < n; ++i) {
        const Pt& q = o.points[(i + 1) % n];
        const int32_t qx = I(q.x), qy = I(q.y);
        if (o.controls.empty()) {
            recs.push_back(kepShapeRecord::Straight(qx - px, qy - py));
        } else {
            const int32_t cx = I(o.controls[i].x), cy = I(o.controls[i].y);
            recs.push_back(kepShapeRecord::Curve(cx - px, cy - py, qx - cx, qy - cy));
        }
        px = qx;
        py = qy;
    }
}

inline void AddStroke(std::vector<kepShapeRecord>& recs, const std::vector<Pt>& pts, uint16_t line) {
    int32_t px = I(pts[0].x), py = I(pts[0].y);
    recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine, 0, 0, line, px, py));
    for (size_t i = 1; i < pts.size(); ++i) {
        const int32_t qx = I(pts[i].x), qy = I(pts[i].y);
        recs.push_back(kepShapeRecord::Straight(qx - px, qy - py));
        px = qx;
        py = qy;
    }
}

inline std::unique_ptr<kepShape> MakeDrawing(const std::vector<kepShapeRecord>& recs, std::vector<kepColor> fills,
                                             std::vector<std::pair<uint32_t, kepColor>> lines = {}) {
    auto s = std::make_unique<kepShape>();
    for (const auto& c : fills) {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        s->AddFillStyle(std::move(f));
    }
    for (const auto& [w, c] : lines) s->AddLineStyle(std::make_unique<kepLineStyle>(w, c));
    s->SetRecords(recs, false);
    return s;
}

inline std::unique_ptr<kepShape> Filled(const Outline& o, const kepColor& c = kepColor(255, 0, 0), bool left = false) {
    std::vector<kepShapeRecord> recs;
    AddOutline(recs, o, 1, left);
    return MakeDrawing(recs, {c});
}

// Edges of a drawing from its records: start, control (straight: none), end, fills, line.
struct RecEdge {
    double x0, y0, cx, cy, x1, y1;
    bool curve;
    int32_t fill0, fill1, line;
};

inline std::vector<RecEdge> EdgesOf(const kepShape& s) {
    std::vector<RecEdge> out;
    double px = 0, py = 0;
    int32_t f0 = 0, f1 = 0, ln = 0;
    for (const auto& r : s.GetRecords()) {
        if (r.kind == kShapeRecordStraightEdge) {
            out.push_back({px, py, 0, 0, px + r.dx, py + r.dy, false, f0, f1, ln});
            px += r.dx;
            py += r.dy;
        } else if (r.kind == kShapeRecordCurvedEdge) {
            const double cx = px + r.dx, cy = py + r.dy;
            out.push_back({px, py, cx, cy, cx + r.ax, cy + r.ay, true, f0, f1, ln});
            px = cx + r.ax;
            py = cy + r.ay;
        } else {
            if (r.flags & kStyleMoveTo) {
                px = r.x;
                py = r.y;
            }
            if (r.flags & kStyleFill0) f0 = r.fill0;
            if (r.flags & kStyleFill1) f1 = r.fill1;
            if (r.flags & kStyleLine) ln = r.line;
        }
    }
    return out;
}

// Filled area: for every fill, the absolute sum of the signed areas its edges bound (fill 0 on
// one side, fill 1 on the other), added over the fills. Exact for quadratic edges.
inline double FilledArea(const kepShape& s) {
    const auto edges = EdgesOf(s);
    if (edges.empty()) return 0;
    const double ox = edges[0].x0, oy = edges[0].y0;
    const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    std::map<int32_t, double> sums;
    for (const auto& e : edges) {
        const double x0 = e.x0 - ox, y0 = e.y0 - oy, x1 = e.x1 - ox, y1 = e.y1 - oy;
        double a;
        if (e.curve) {
            const double cx = e.cx - ox, cy = e.cy - oy;
            a = (cross(x0, y0, cx, cy) + cross(cx, cy, x1, y1)) / 3 + cross(x0, y0, x1, y1) / 6;
        } else {
            a = cross(x0, y0, x1, y1) / 2;
        }
        if (e.fill0) sums[e.fill0] += a;
        if (e.fill1) sums[e.fill1] -= a;
    }
    double total = 0;
    for (const auto& [f, v] : sums) total += std::fabs(v);
    return total;
}

struct Box {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    void Add(double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    bool Holds(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

// The box of every point of the records (control points included).
inline Box PointBox(const kepShape& s, Box b = {}) {
    for (const auto& e : EdgesOf(s)) {
        b.Add(e.x0, e.y0);
        b.Add(e.x1, e.y1);
        if (e.curve) b.Add(e.cx, e.cy);
    }
    return b;
}

}  // namespace tweentest
