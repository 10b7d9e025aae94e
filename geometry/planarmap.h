#pragma once
// The vertex-and-half-edge view of a v2::Shape on which all region work runs. One vertex per
// distinct point; every edge is a chain of directed pieces between vertices (curves flattened to
// chords), each with an oppositely directed twin. Around every vertex the outgoing pieces stand
// in clockwise order; a sweep status orders the pieces crossing a horizontal line from left to
// right. All orders are exact integer comparisons.
//
// Thread safety: the const functions of the map, its vertices, clusters and status may run on
// several threads at once while nothing changes the map; building and editing need it to themselves.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/largeblocks.h"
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

// The pieces leaving a vertex, clockwise; pieces in one direction keep the order in which the
// map made them. A run of the map's shared list of cluster entries: the map fills every cluster
// at once when it is built, and a vertex made by hand has an empty one.
class SweepCluster {
public:
    using iterator = SweepEdge* const*;
    using const_iterator = iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;

    iterator begin() const { return first_; }
    iterator end() const { return first_ + size_; }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    friend class PlanarMap;
    SweepEdge* const* first_ = nullptr;
    uint32_t size_ = 0;
};

class Vertex {
public:
    int32_t x = 0;
    int32_t y = 0;
    SweepCluster cluster;

    Vertex() = default;
    Vertex(int32_t x, int32_t y) : x(x), y(y) {}
    ~Vertex() = default;  // the pieces belong to the map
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
    SweepEdge* twin = nullptr;
    SweepEdge* nextPiece = nullptr;  // chain of one edge's pieces in edge order (the twins' too)
    int32_t rightFill = 0;  // for a downward piece the smaller-x side, rightward: below
    int32_t leftFill = 0;
    int32_t tag = 0;
    // The piece's place in its from-vertex's cluster (0 until the map enters it). The place and
    // the two flags share one word, so that a piece takes 56 bytes: a large map's build writes
    // little else than its pieces.
    uint32_t clusterIndex : 30 = 0;
    bool reversed : 1 = false;  // false when the piece runs in the edge's direction
    bool visited : 1 = false;

    SweepEdge() = default;
    // A piece of edge from f to t: fills from the edge (exchanged when reversed), tag of the
    // edge's path.
    SweepEdge(Vertex* f, Vertex* t, Edge* e, bool rev);
    // Makes this a fresh piece as the constructor above would (for storage used again).
    void Reset(Vertex* f, Vertex* t, Edge* e, bool rev);
    // The same with the edge's fills and its path's tag given (the edge is not read).
    void Reset(Vertex* f, Vertex* t, Edge* e, bool rev, int32_t fill0, int32_t fill1, int32_t pathTag);
    ~SweepEdge() = default;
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
    // Where the piece stands in its from-vertex's cluster (meaningless for an empty cluster).
    SweepCluster::iterator ClusterPos() const;
};

// Left-to-right order of forward pieces on the line y.
bool StatusLess(const SweepEdge* a, const SweepEdge* b, int32_t y);

// The pieces crossing the horizontal line y, left to right: a main list in which pieces
// coinciding with a member at y hang behind it in its bundle (the member heads the bundle). The
// status keeps its own list; the pieces are not changed.
class SweepStatus {
public:
    int32_t y = 0;

    // The leftmost / rightmost main-list member, or null.
    SweepEdge* First() const { return entries_.empty() ? nullptr : entries_.front().piece; }
    SweepEdge* Last() const;
    bool IsEmpty() const { return entries_.empty(); }

    // True when s entered the main list; false when it joined a bundle.
    bool Insert(SweepEdge* s);
    // True when the main list lost a member without replacement; false also when s is not held.
    bool Remove(SweepEdge* s);
    // Empties the status.
    void Clear() { entries_.clear(); }
    // Number of main-list members.
    int32_t MainCount() const;
    // The main-list members, left to right.
    std::vector<SweepEdge*> MainList() const;
    // The bundle headed by the main-list member head, head first (empty when head is none).
    std::vector<SweepEdge*> BundleOf(const SweepEdge* head) const;
    // Calls f(piece) for every piece left to right, each bundle head before its followers.
    template <class F>
    void ForEach(F&& f) const {
        for (const Entry& e : entries_) f(e.piece);
    }

private:
    // Left to right; a bundle is a run that starts with its head.
    struct Entry {
        SweepEdge* piece;
        bool head;
    };
    std::vector<Entry> entries_;
};

// The map's vertices in PointLess order, as a sorted list of pointers.
class VertexSet {
public:
    using const_iterator = std::vector<Vertex*>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = std::vector<Vertex*>::const_reverse_iterator;

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const_reverse_iterator rbegin() const { return items_.rbegin(); }
    const_reverse_iterator rend() const { return items_.rend(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The first vertex at or after p.
    const_iterator lower_bound(const POINT& p) const {
        return std::lower_bound(items_.begin(), items_.end(), p, VertexLess());
    }
    const_iterator find(const POINT& p) const {
        const auto it = lower_bound(p);
        return it != end() && (*it)->x == p.x && (*it)->y == p.y ? it : end();
    }

private:
    friend class PlanarMap;
    std::vector<Vertex*> items_;
};

// Storage for objects made in index order and used again from one build to the next: growing
// drops the old objects; slots are constructed only when first reached, so that a fresh store
// is written once.
template <class T>
class ReusedStore {
public:
    ReusedStore() = default;
    ~ReusedStore() { Release(); }
    ReusedStore(const ReusedStore&) = delete;
    ReusedStore& operator=(const ReusedStore&) = delete;

    // Room for n objects at least; the objects held so far go when it must grow.
    void Reserve(size_t n) {
        if (n <= capacity_) return;
        Release();
        data_ = static_cast<T*>(AllocateLarge(n * sizeof(T), alignof(T)));
        capacity_ = n;
    }
    // Object i, constructed (with every object before it) when first reached; indexes below
    // Reserve's count.
    T& Take(size_t i) {
        for (; built_ <= i; ++built_) new (data_ + built_) T();
        return data_[i];
    }
    T& operator[](size_t i) const { return data_[i]; }
    T* data() const { return data_; }
    size_t Capacity() const { return capacity_; }

private:
    void Release() {
        for (size_t i = built_; i > 0; --i) data_[i - 1].~T();
        if (data_) std::free(data_);
        data_ = nullptr;
        capacity_ = built_ = 0;
    }
    T* data_ = nullptr;
    size_t capacity_ = 0;
    size_t built_ = 0;
};

class PlanarMap {
public:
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
    // The vertex at p, created when missing (with an empty cluster).
    Vertex* GetVertex(const POINT& p);
    // Number of pieces (twins included).
    int64_t PieceCount() const;

    // Split points of the piece pair of s (the map form of snap rounding fills them), in
    // PointLess order; empty for a pair without any.
    using SplitPoints = std::set<POINT, PointLess>;
    const SplitPoints& SplitPointsOf(const SweepEdge* s) const;
    void AddSplitPoint(const SweepEdge* s, const POINT& p);
    void ClearSplitPoints(const SweepEdge* s);

    // Fill index at p (0 = none). Defined with the fill resolution.
    int32_t GetFillAt(const POINT& p);
    // The same, leaving in status the pieces that decide it (those CollectLeftOf gathers).
    int32_t GetFillAt(const POINT& p, SweepStatus& status) const;

private:
    // Storage kept from one build to the next: vertices and pieces in two arrays (used up to
    // vertexCount_ and pieceCount_; a vertex sits at the index of its point's first occurrence,
    // so that the slots of repeated points stay unused), every cluster a run of one list of
    // entries.
    ReusedStore<Vertex> vertexStore_;
    size_t vertexCount_ = 0;
    ReusedStore<SweepEdge> pieceStore_;
    size_t pieceCount_ = 0;
    template <class T>
    using Big = std::vector<T, LargeBlockAllocator<T>>;
    Big<SweepEdge*> clusterEntries_;
    std::vector<std::unique_ptr<Vertex>> madeVertices_;  // by GetVertex
    std::unordered_map<const SweepEdge*, SplitPoints> splitPoints_;  // by PairKey
    // The forward piece of s's pair, which names the pair.
    static const SweepEdge* PairKey(const SweepEdge* s);
    // Build's work on a cleared map (which Build clears again when it throws).
    void Fill(Shape& shape);
    // Scratch of the build.
    Big<POINT> points_;
    Big<uint32_t> pointVertex_;
    static constexpr size_t kMaxPoints = 0x7FFFFFFF;
    static constexpr uint32_t kMaxClusterSize = uint32_t(1) << 30;
    struct EdgeRef {
        Edge* edge;
        uint32_t end : 31;  // the end of its points in points_
        uint32_t startsChain : 1;  // its path's first edge: the point before its own is the path's start
        int32_t tag;  // its path's
        int32_t fill0, fill1;
    };
    Big<EdgeRef> edgeRefs_;
    // The distinct points: (key, index) pairs packed in one word when both fit, else pairs.
    Big<uint64_t> packed_, packedSpare_;
    Big<std::pair<uint64_t, uint32_t>> keyed_, keyedSpare_;
    // Per point: the number of pieces it ends (a vertex's point: of all its occurrences), then,
    // once the vertex is made, the next free place of its run in clusterEntries_.
    Big<uint32_t> pointEnds_;
};

}  // namespace v2
