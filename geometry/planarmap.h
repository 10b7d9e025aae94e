#pragma once
// The vertex-and-half-edge view of a v2::Shape on which all region work runs. One vertex per
// distinct point; every edge is a chain of directed pieces between vertices (curves flattened to
// chords), each with an oppositely directed twin. Around every vertex the outgoing pieces stand
// in clockwise order; a sweep status orders the pieces crossing a horizontal line from left to
// right. All orders are exact integer comparisons.

#include <cstdint>
#include <set>

#include "geometry/planarshape.h"
#include "model/wintypes.h"

namespace v2 {

class Vertex;
class SweepEdge;
class SweepStatus;

// Top to bottom, then left to right.
struct PointLess {
    using is_transparent = void;
    bool operator()(const POINT& a, const POINT& b) const {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    }
};

// Clockwise order of pieces leaving one vertex: the clockwise angle on screen (y down) measured
// from the rightward direction. Collinear pieces in one direction compare equal, except
// horizontal ones (the longer rightward and the shorter leftward piece first).
bool SweepEdgeCW(const SweepEdge* a, const SweepEdge* b);
struct SweepEdgeCWLess {
    bool operator()(const SweepEdge* a, const SweepEdge* b) const { return SweepEdgeCW(a, b); }
};
// The same order on bare direction vectors (never both zero).
bool DirectionCW(int64_t dax, int64_t day, int64_t dbx, int64_t dby);

// The pieces leaving a vertex, clockwise; equal elements keep their insertion order.
class SweepCluster : public std::multiset<SweepEdge*, SweepEdgeCWLess> {
public:
    virtual ~SweepCluster() = default;
};

class Vertex {
public:
    int32_t x = 0;
    int32_t y = 0;
    SweepCluster cluster;

    Vertex(int32_t x, int32_t y) : x(x), y(y) {}
    virtual ~Vertex();  // deletes every piece of the cluster
    Vertex(const Vertex&) = delete;
    Vertex& operator=(const Vertex&) = delete;

    POINT Point() const { return POINT{x, y}; }
    // True when the cluster holds a piece of another edge whose quadratic form is neither
    // identical to edge's form nor to its reverse.
    bool HasOtherEdge(const Edge* edge) const;
    // Inserts into status every forward piece of the cluster that crosses the row of p strictly
    // left of p (not horizontal, ending below p's row).
    void InsertLeftOf(const POINT& p, SweepStatus& status) const;
};

struct VertexLess {
    using is_transparent = void;
    bool operator()(const Vertex* a, const Vertex* b) const {
        return PointLess()(a->Point(), b->Point());
    }
    bool operator()(const Vertex* a, const POINT& b) const { return PointLess()(a->Point(), b); }
    bool operator()(const POINT& a, const Vertex* b) const { return PointLess()(a, b->Point()); }
};

// One directed piece of an edge between two vertices.
class SweepEdge {
public:
    Vertex* from = nullptr;
    Vertex* to = nullptr;
    Edge* edge = nullptr;
    bool reversed = false;  // false when the piece runs in the edge's direction
    SweepCluster::iterator clusterPos{};
    SweepEdge* twin = nullptr;
    SweepEdge* prevPiece = nullptr;  // chain of one edge's pieces in edge order
    SweepEdge* nextPiece = nullptr;
    SweepEdge* statusPrev = nullptr;  // neighbours in a status main list
    SweepEdge* statusNext = nullptr;
    SweepEdge* bundlePrev = nullptr;  // pieces coinciding with a main-list member at the line
    SweepEdge* bundleNext = nullptr;
    std::set<POINT, PointLess> splitPoints;  // where the edge must be split
    bool visited = false;
    int32_t rightFill = 0;  // for a downward piece the smaller-x side, rightward: below
    int32_t leftFill = 0;
    int32_t tag = 0;

    SweepEdge() = default;
    // A piece of edge from f to t: fills from the edge (exchanged when reversed), tag of the
    // edge's path.
    SweepEdge(Vertex* f, Vertex* t, Edge* e, bool rev);
    virtual ~SweepEdge() = default;
    SweepEdge(const SweepEdge&) = delete;
    SweepEdge& operator=(const SweepEdge&) = delete;

    // The opposite piece (new, owned by the caller until inserted in a cluster).
    SweepEdge* MakeTwin() const;

    int64_t Dx() const { return int64_t(to->x) - from->x; }
    int64_t Dy() const { return int64_t(to->y) - from->y; }
    bool IsHorizontal() const { return from->y == to->y; }
    // Goes down, or right along a horizontal.
    bool IsForward() const { return PointLess()(from->Point(), to->Point()); }
    // Next / previous piece clockwise around the from-vertex, wrapping; null for an empty
    // cluster.
    SweepEdge* NextAround() const;
    SweepEdge* PreviousAround() const;
    // Line index of the edge's path (0 without one).
    int32_t LineIndex() const;
};

// Left-to-right order of forward pieces on the line y.
bool StatusLess(const SweepEdge* a, const SweepEdge* b, int32_t y);

// The pieces crossing the horizontal line y, left to right, in a circular main list headed by
// this object; pieces coinciding with a member at y hang in its bundle. Destroying the status
// unlinks its pieces, so a status must not outlive the map whose pieces it holds.
class SweepStatus : public SweepEdge {
public:
    int32_t y = 0;

    SweepStatus();
    ~SweepStatus() override;

    SweepEdge* First() const { return statusNext == this ? nullptr : statusNext; }
    SweepEdge* Last() const { return statusPrev == this ? nullptr : statusPrev; }
    bool IsSentinel(const SweepEdge* s) const { return s == this; }
    bool IsEmpty() const { return statusNext == this; }

    // True when s entered the main list; false when it joined a bundle.
    bool Insert(SweepEdge* s);
    // True when the main list lost a member without replacement.
    bool Remove(SweepEdge* s);
    // Unlinks every piece.
    void Clear();
    // Number of main-list members (for tests).
    int32_t MainCount() const;
};

class PlanarMap {
public:
    using VertexSet = std::set<Vertex*, VertexLess>;
    VertexSet vertices;

    explicit PlanarMap(Shape* shape = nullptr);
    ~PlanarMap();
    PlanarMap(const PlanarMap&) = delete;
    PlanarMap& operator=(const PlanarMap&) = delete;

    void Build(Shape& shape);
    void Clear();
    bool IsEmpty() const { return vertices.empty(); }
    RECT GetBounds() const;
    void GetBounds(RECT& r) const { r = GetBounds(); }
    // Sets status.y to p.y and inserts every piece crossing p's row strictly left of p.
    void CollectLeftOf(const POINT& p, SweepStatus& status) const;
    void SetVisited(bool flag);
    void SetTags(int32_t value);
    // The vertex at p, or null.
    Vertex* FindVertex(const POINT& p) const;
    // The vertex at p, created when missing.
    Vertex* GetVertex(const POINT& p);
    // Number of pieces (twins included).
    int64_t PieceCount() const;

    // Fill index at p (0 = none). Defined with the fill resolution.
    int32_t GetFillAt(const POINT& p);
};

}  // namespace v2
