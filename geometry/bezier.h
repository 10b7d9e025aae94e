#pragma once
// Small value types over integer twips for the edges of shapes, the planar map and the tools:
// quadratic and cubic Bezier curves, line segments, and the closed quadratic point ring in which
// layers keep guide paths and frame clips their outline paths.
//
// Coordinates are signed 32-bit twips, y growing downward. Every integer product that can leave
// 32 bits is taken in 64 bits, and in 128 bits where 64 can overflow, so coordinates anywhere in
// the 32-bit range give exact predicates.
//
// Thread safety: the value types' const functions and the free functions may run on several
// threads at once on different output vectors.

#include <cstdint>
#include <vector>

#include "model/wintypes.h"

using int128 = __int128;

// The curve tolerance of the whole geometry: the squared distance, in twips, of a control point
// from its chord (or of a cubic's midpoint from its quadratic stand-in) at or beyond which a
// curve is subdivided. The planar map, the fill resolver and the drawing tools all use it.
constexpr int32_t kFlattenToleranceSquared = 1600;

// ---------------------------------------------------------------------------------------------
// Quadratic Bezier: B(t) = (1 - t)^2 P0 + 2t(1 - t) C + t^2 P1.
struct QuadBezier {
    POINT start;
    POINT control;
    POINT end;

    QuadBezier() = default;
    QuadBezier(const POINT& s, const POINT& c, const POINT& e) : start(s), control(c), end(e) {}

    // B(t) per axis, rounded away from zero (ceiling of a positive value, floor otherwise).
    POINT PointAt(double t) const;
    // Control points of the two halves when the curve is split at t (rounded as PointAt).
    void SplitControls(double t, POINT& left, POINT& right) const;
    // Parameter in [0, 1] of the curve point nearest to p.
    double NearestT(const POINT& p) const;
    // SplitControls at NearestT(p).
    void SplitControlsAt(const POINT& p, POINT& left, POINT& right) const;
    // The control point for which the curve with the same ends passes through p at t
    // (0 < t < 1), truncated toward zero.
    POINT ControlForPointAt(double t, const POINT& p) const;
    // Bounds of the curve (extrema in 16.16 fixed point, see the .cpp).
    RECT GetBounds() const;
    // p inside the half-open bounds and the nearest curve point closer than sqrt(tol2).
    bool HitTest(const POINT& p, double toleranceSquared) const;
    // Chord points of the curve for the planar map: start first, then each chord end in curve
    // order, subdividing at integer midpoints while the control lies at a squared distance of
    // toleranceSquared or more from the chord. Nothing when all three points coincide.
    void Flatten(std::vector<POINT>& out, int32_t toleranceSquared = kFlattenToleranceSquared) const;

    friend bool operator==(const QuadBezier&, const QuadBezier&) = default;
};

// ---------------------------------------------------------------------------------------------
// Exact crossing of two lines: a rational point with positive denominators.
struct SegmentCrossing {
    bool crosses = false;
    int128 xNum = 0;
    int128 xDen = 1;
    int128 yNum = 0;
    int128 yDen = 1;
};

struct LineSeg {
    POINT start;
    POINT end;

    LineSeg() = default;
    LineSeg(const POINT& s, const POINT& e) : start(s), end(e) {}

    // 0 when p lies left of the line (positive cross product), 1 right, 2 on the line.
    int32_t Side(const POINT& p) const;
    // Squared distance from p to the infinite line (truncated integer quotient); for a
    // degenerate segment the squared distance to the start. Saturates at INT32_MAX.
    int32_t DistanceSquared(const POINT& p) const;
    // The same without saturation (exact truncated quotient).
    int64_t DistanceSquared64(const POINT& p) const;
    RECT GetBounds() const;
    bool HitTest(const POINT& p, double toleranceSquared) const;
    // Crossing of the infinite lines through both segments; crosses = false when parallel.
    SegmentCrossing Crossing(const LineSeg& other) const;
};

struct CubicBezier {
    POINT start;
    POINT control1;
    POINT control2;
    POINT end;

    CubicBezier() = default;
    CubicBezier(const POINT& s, const POINT& c1, const POINT& c2, const POINT& e)
        : start(s), control1(c1), control2(c2), end(e) {}
};

// Appends quadratic pieces that follow the cubic from its start to its end, each starting where
// the previous ended. toleranceSquared is the squared midpoint distance below which one quadratic
// stands for a cubic; the drawing tools pass kFlattenToleranceSquared. A cubic of four equal points yields nothing.
void ApproximateCubicByQuadratics(const CubicBezier& cubic, std::vector<QuadBezier>& out,
                                  int32_t toleranceSquared);

// ---------------------------------------------------------------------------------------------
// Single-segment helpers. A quad is six ints {x0, y0, cx, cy, x1, y1}; a segment four {x0, y0,
// x1, y1}.

// p inside the segment's box grown by d, and its distance to the segment's line below d.
bool PointNearSegment(const POINT& p, const int32_t segment[4], int32_t d);
// Distance from p to the nearest point of the quad; t receives its parameter.
double NearestOnQuad(const POINT& p, const int32_t quad[6], double& t);
// Control points of the halves when the quad is split at the point p lying on it (found by
// coordinate); false when p matches no parameter in [0, 1].
bool SplitQuadAtPoint(const int32_t quad[6], const POINT& p, POINT& control1, POINT& control2);
// Point at parameter t, truncated toward zero.
POINT EvalQuadAt(const int32_t quad[6], double t);
// Octant of the segment's direction: 0 east, 1 west, 2 north, 3 south, 4 south-east,
// 5 north-east, 6 north-west, 7 south-west (y grows downward).
int32_t ClassifyDirection8(const int32_t segment[4]);
// Real roots of a t^2 + b t + c (see the .cpp for the tolerances); returns the count.
int32_t SolveQuadratic(double a, double b, double c, double roots[2]);
// Roots of a t^3 + b t^2 + c t + d in [lo, hi] found by bracketing between stationary points
// and a secant iteration; returns the count (at most 3).
int32_t SolveCubicInRange(const double coeffs[4], double lo, double hi, double eps,
                          double* roots);

// ---------------------------------------------------------------------------------------------
// Circular doubly linked ring of points with a sentinel. Kinds: 3 on-curve anchor, 4 off-curve
// control; 1 and 2 belong to the ring's users and are never split here. A quadratic segment is
// three consecutive nodes anchor, control, anchor; stepping skips the sentinel, so the segment
// of the last anchor of an even-sized ring closes over the first node.
class BezierRing {
public:
    struct Node {
        int32_t x = 0;
        int32_t y = 0;
        int32_t kind = 0;
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    BezierRing();
    ~BezierRing();
    BezierRing(const BezierRing& other);
    BezierRing& operator=(const BezierRing& other);

    // Empties the ring (freeing its nodes) and leaves a fresh sentinel.
    void Create();
    bool IsEmpty() const;
    int32_t Count() const { return count_; }
    Node* Sentinel() const { return sentinel_; }
    Node* First() const { return sentinel_->next; }
    // Node after / before n, skipping the sentinel (n itself for a one-node ring).
    Node* NextOf(Node* n) const;
    Node* PrevOf(Node* n) const;

    // Appends a node at the end; returns it.
    Node* AddNode(int32_t x, int32_t y, int32_t kind);
    // The node and its next two nodes, or its previous two when backwards, as a quad.
    void GetSegment(const Node* node, int32_t out[6], bool backwards) const;
    // First node from the start with |x - node.x| < d and |y - node.y| < d; the sentinel when
    // none.
    Node* FindNode(int32_t x, int32_t y, int32_t d) const;
    // Nearest point on the ring's segments; segmentStart receives the segment's first node
    // (the sentinel when the ring has no segment). Returns the distance (infinity for none).
    double NearestPoint(const POINT& p, Node*& segmentStart, POINT& point) const;
    // Copies (x, y, kind) of every node of other to the end.
    void Append(const BezierRing& other);
    // Frees every node and the sentinel; count 0. Create makes the ring usable again.
    void Free();
    // Splits the segment starting at node at the point p lying on it: control, anchor p,
    // control follow the node and the old control goes. False (ring unchanged) when the node
    // is of kind 1 or 2, has no full segment, or p is not on the segment.
    bool SplitAt(Node* node, const POINT& p);

    // Flattens one quad into chords, control distance under one twip; appends the first chord's
    // start when out is empty, then each chord's end (points truncated toward zero).
    static void Flatten(const int32_t quad[6], std::vector<POINT>& out);

private:
    Node* sentinel_ = nullptr;
    int32_t count_ = 0;
};
