#pragma once
// The geometric half of every vector shape: paths of straight and quadratic edges in integer
// twips, each edge carrying the fill indexes of the regions on its two sides, and the planar map
// built lazily from them. Fill and line-style indexes are 1-based, 0 meaning none.
//
// No global state, no error reports: every operation is total on well-formed input.
//
// Thread safety: Edge, Path and Shape are not synchronised. Their const functions may run on
// several threads at once while no thread changes the object; a const function never builds or
// touches the shape's planar map. The queries that bring the map up to date (GetMap, EnsureMap,
// GetFillAt, GetBounds, GetOuterLoop, GetRegionAt) are non-const and need exclusive access.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bezier.h"
#include "model/wintypes.h"

namespace v2 {

class Shape;
class Path;
class PlanarMap;
class SweepEdge;
class Loop;
class Region;

// The work of planarizing a shape: the chords its edges flatten into, the proper crossings among
// them and the cuts snap rounding makes at hot pixels. Time and memory grow with it.
// The most one planarization of edges from outside data (an import, a document, a morph) may do:
// about a second, and a few hundred megabytes. A grid of n by n strokes does 3 n^2 + 2 n (a cut
// on both strokes at each crossing), so this bound lets grids of up to 400,000 crossings through.
inline constexpr uint64_t kMaxPlanarizeWork = 1'200'000;
// What a reader reports for a shape it refuses for its planarizing work.
inline constexpr const char kPlanarizeRefusal[] = "shape edges cross too often to planarize";

// Planarizing work shared by the shapes of one read: each planarization may do at most
// perShape, and all of them together at most `left`, which each takes from its work past its
// first chord per edge (also when refused: what a refused shape did was done). Reading the edges
// already costs one chord per edge, so only what grows faster than the input (flattening into
// many chords, crossings, cuts) is drawn from the shared part.
struct PlanarizeBudget {
    uint64_t perShape = kMaxPlanarizeWork;
    uint64_t left = UINT64_MAX;
    bool refused = false;  // set by the first planarization it refused
};

// How many planarizations (Shape::Planarize, bounded or not, done or refused) every thread has
// started since the program began: diagnostics, which the tests read to see work done only once.
uint64_t PlanarizationsSoFar();

// One straight or quadratic edge. fill1 is the fill on the right of the direction of travel
// (y down: for a downward edge the side of smaller x, for a rightward edge the side below),
// fill0 the fill on its left.
//
// Edges are made and dropped by the hundred thousand in the shape operations: they come from a
// pool of huge-page blocks (geometry/slotpool.h), except in the sanitizer builds, whose checks
// must see every edge.
class Edge {
public:
    POINT start{};
    POINT control{};  // meaningful only when !straight
    POINT end{};
    int32_t fill1 = 0;
    int32_t fill0 = 0;
    bool straight = true;
    bool removeMark = false;
    Edge* next = nullptr;
    Edge* prev = nullptr;
    Path* path = nullptr;
    SweepEdge* firstPiece = nullptr;  // valid only while the owning shape's map is current

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // Straight edge.
    Edge(const POINT& s, const POINT& e, int32_t f0, int32_t f1);
    // Quadratic edge; stored straight when start equals end or the control lies closer than one
    // twip to the chord (integer squared distance below 1).
    Edge(const POINT& s, const POINT& c, const POINT& e, int32_t f0, int32_t f1);
    // Copies the points, the straight flag and both fills; links, mark and piece cleared.
    Edge(const Edge& other);
    Edge& operator=(const Edge&) = delete;

    RECT GetBounds() const;
    void GetBounds(RECT& r) const { r = GetBounds(); }
    // Tag of the owning path (0 without one).
    int32_t GetTag() const;
    bool IsZeroLength() const { return start == end; }

    // Cut points of the edge after a sweep of map (the map built last from the edge's shape),
    // in edge order, start and end included; clear empties the visited pieces' split sets.
    // Defined with the crossing sweep.
    static void CollectSplitPoints(PlanarMap& map, Edge* edge, std::vector<POINT>& points, bool clear);
};

// A chain of edges; normally connected (each edge starts where its predecessor ends).
class Path {
public:
    int32_t tag = 0;        // 0 own path; 1 copied in from another shape during a combination
    int32_t lineIndex = 0;  // line style of every edge (0 = no stroke)
    Edge* first = nullptr;
    Edge* last = nullptr;
    Path* next = nullptr;
    Path* prev = nullptr;
    Shape* owner = nullptr;  // null for a free-standing path

    explicit Path(int32_t lineIndex = 0, int32_t tag = 0);
    ~Path();  // deletes the edges

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    bool IsEmpty() const { return first == nullptr; }
    // Links edge before `before`, or appends it when before is null.
    void InsertEdge(Edge* edge, Edge* before);
    // Unlinks edge (not deleted; its links and path cleared); returns its former successor.
    Edge* RemoveEdge(Edge* edge);
    // Cuts the chain before edge: the path keeps the edges before it; edge loses its
    // predecessor link (it and its successors still name this path until moved).
    void DetachFrom(Edge* edge);
    // Moves every edge of other to the end of this path; other stays, empty.
    void AppendPath(Path& other);
    // Reverses the direction: ends and fills of every edge swapped, chain reversed.
    void Reverse();
    // Deletes every edge (does not mark the owner dirty).
    void DeleteEdges();

private:
    void MarkDirty();
};

// Joins the paths of the list from first (linked by next) that meet end to end. Each path in
// list order, while it is not empty: the first later path (in list order) of its line style
// with its start or its end at the path's start or end is found; when it meets the path's start
// (its start first, turned round then, or its end) it takes the path's edges, leaving the path
// empty, and the next path follows; when it meets the path's end (its start, or its end, turned
// round then) the path takes its edges, and the search goes on from the path's new end. Empty
// paths stay in the list. A map of the end points finds each later path in logarithmic time,
// and the joins are worked out on runs of whole paths before any edge moves: O(n log n).
void JoinPathsEndToEnd(Path* first);

// Near-point hit of Shape::FindPointNear: kind 0 start of a path's first edge, 1 control
// point, 2 end point.
struct EdgePointHit {
    Edge* edge = nullptr;
    int32_t kind = 0;
};

class Shape {
public:
    Path* firstPath = nullptr;
    Path* lastPath = nullptr;
    int32_t fillStyleCount = 0;
    int32_t lineStyleCount = 0;

    Shape();
    virtual ~Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // Deletes all paths and edges; marks dirty; style counts unchanged.
    void Clear();
    // Links path before `before`, or appends it; sets the owner; marks dirty.
    void InsertPath(Path* path, Path* before);
    // Unlinks path from the list without deleting it (owner cleared); marks dirty.
    void RemovePath(Path* path);
    // Removes edge from its path without deleting it. A middle edge splits the path (its
    // successors move to a new path appended at the end) and null is returned; otherwise the
    // former successor is returned (an only edge leaves an empty path behind).
    Edge* DetachEdge(Edge* edge);
    // Detaches and deletes every edge whose removal mark is set, in time linear in the number of
    // edges: a marked first or last edge shortens its path; a marked middle edge cuts it, its
    // successors moving to a new path appended at the end (cut again when it is reached). An
    // emptied path stays in the list. Marks dirty when anything was marked.
    void RemoveMarkedEdges();
    // The planar map is built lazily from the paths. Every edit through Shape or Path marks it
    // stale; a caller that edits edges directly calls MarkDirty itself.
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Rebuilds the planar map when dirty or forced; clears dirty.
    void UpdateMap(bool force);
    // The map, rebuilt first when stale. EnsureMap and GetMap are the same call.
    PlanarMap& EnsureMap();
    PlanarMap& GetMap() { return EnsureMap(); }
    // The map as last built, for const readers: null while the map is stale (never rebuilt
    // here; call EnsureMap first).
    const PlanarMap* CurrentMap() const { return dirty_ ? nullptr : map_.get(); }
    // Bounds of all map vertices (curves contribute their chord points); an empty shape gives
    // left = top = 0x7FFFFFFF, right = bottom = -2^31. A stale map is not rebuilt for them: the
    // bounds are then taken from the edges and their chords, as the map would hold them.
    RECT GetBounds() const;
    void GetBounds(RECT& r) const { r = GetBounds(); }
    // First edge point within tolerance on both axes (strictly): paths in order, the first
    // edge's start, then per edge its control (quadratic) and its end.
    bool FindPointNear(const POINT& p, double tolerance, EdgePointHit& hit) const;

    int32_t PathCount() const;
    int32_t EdgeCount() const;

    // Deletes the zero-length edges (and the paths they leave empty). Such an edge draws nothing
    // and is never written, so it must change nothing: left in before a planarization, it would
    // cut the edges through its point and join the paths that meet there (turning one round).
    void DropZeroLengthEdges();
    // Defined with the crossing sweep, the fill resolution and the loops.
    void Planarize();
    // Planarize within a budget: false, with the edges as they were and budget.refused set, when
    // the work would pass what the budget allows; that is found before any edge is cut, in time
    // and memory that grow with the edges and the budget.
    bool Planarize(PlanarizeBudget& budget);
    // For edges read back as stored: true when Planarize would leave every edge as it is, found
    // without snap rounding (no zero-length or doubled edge, no two chords crossing, no chord
    // meeting the pixel of a vertex other than its own ends, no curve touched by another edge
    // at one of its inner chord ends). False when that is not shown cheaply, also for a shape
    // whose pairs of nearby chords exceed a small multiple of its chords. When it holds and the
    // edges also carry the fills the fill resolution would give them (one connected piece, each
    // face bounded by one fill, none outside, no unstroked edge with one fill on both sides), the
    // shape is noted resolved, so that the next RecomputeFills keeps the fills without its scan.
    // *resolved (optional) tells whether that was noted.
    bool CheckStoredPlanar(bool* resolved = nullptr);
    // The same check for a shape of at most kSmallStoredEdges straight edges, by direct
    // comparison of its few chords (no sorting, no working arrays). False when the shape is not
    // such a shape (*planar and *resolved untouched); else true, with *planar the answer of
    // CheckStoredPlanar and *resolved, the edges and the resolved note as it leaves them.
    static constexpr int kSmallStoredEdges = 16;
    bool CheckSmallStoredPlanar(bool* planar, bool* resolved);
    void RecomputeFills();
    void RemoveInnerEdges();
    void Merge(const Shape& other);
    void Intersect(const Shape& other);
    void Subtract(const Shape& other);
    int32_t GetFillAt(const POINT& p);
    bool GetOuterLoop(Loop& out);
    bool GetRegionAt(const POINT& p, Region& region);

private:
    // A combination's result is already resolved (RecomputeFills would leave it as it is); it
    // records a digest of what the resolution reads — every edge's points and fills, with its
    // path's line and tag, taken without regard to order or direction — so that a resolution
    // asked for while the digest still matches need not scan again. Paths joined or reversed
    // keep the digest; any change of an edge, a fill or a line breaks it.
    void NoteResolved();
    // The end of both stored-fill checks: the stored fills agree with the faces as they stand
    // (agreesAsStored) or with every edge's sides swapped (agreesSwapped, then the sides are
    // swapped); either way the shape is noted resolved. Returns whether it was.
    bool AdoptStoredFillSides(bool agreesAsStored, bool agreesSwapped);
    // Planarizes unless its work would pass limit. work receives the work done, or limit when
    // refused (the edges then as they were).
    bool PlanarizeWithin(uint64_t limit, uint64_t& work);
    uint64_t FillDigest(bool* zeroLength) const;
    std::unique_ptr<PlanarMap> map_;
    bool dirty_ = false;
    bool resolvedKnown_ = false;
    uint64_t resolvedDigest_ = 0;
};

// Real roots of c0 + c1 t + c2 t^2 (tolerance 1e-6); returns the count.
int32_t SolveQuadraticRoots(const double c[3], double roots[2]);
// Real roots of c0 + c1 t + c2 t^2 + c3 t^3 by Cardano's method; returns the count.
int32_t SolveCubicRoots(const double c[4], double roots[3]);

// A reference to one point of a point vector, as the drawing tools hold it.
struct PointRef {
    std::vector<POINT>* points = nullptr;
    int32_t index = 0;
    POINT Get() const { return (*points)[static_cast<size_t>(index)]; }
};

}  // namespace v2

// The quadratic form of an edge: start and end copied; the control copied from a quadratic edge,
// and for a straight one the midpoint of its ends (each coordinate halved toward zero).
void GetQuadCurvePoints(const v2::Edge& edge, QuadBezier& out);
QuadBezier GetQuadCurvePoints(const v2::Edge& edge);
