#include "geometry/planarmap.h"

#include <algorithm>
#include <bit>

#include "geometry/sortkeys.h"

namespace v2 {

// ---------------------------------------------------------------------------------------------
// Orders

bool DirectionCW(int64_t dax, int64_t day, int64_t dbx, int64_t dby) {
    // Differences of 32-bit coordinates need 33 bits, so their products need 128.
    if (day == 0) {
        if (dby < 0) return true;
        if (dby > 0) return dax > 0;
        return dax > dbx;
    }
    if (day > 0) {
        if (dby < 0) return true;
        if (dby == 0) return dbx < 0;
        return int128(dby) * dax > int128(dbx) * day;
    }
    if (dby >= 0) return false;
    return int128(dby) * dax > int128(dbx) * day;
}

bool SweepEdgeCW(const SweepEdge* a, const SweepEdge* b) {
    return DirectionCW(a->Dx(), a->Dy(), b->Dx(), b->Dy());
}

bool StatusLess(const SweepEdge* a, const SweepEdge* b, int32_t y) {
    const int128 dax = a->Dx(), day = a->Dy(), dbx = b->Dx(), dby = b->Dy();
    const int128 afx = a->from->x, afy = a->from->y, bfx = b->from->x, bfy = b->from->y;
    const int128 yy = y;
    const bool ah = day == 0, bh = dby == 0;
    if (!ah && !bh) {
        const int128 v = dby * day * (afx - bfx) + (yy - afy) * dby * dax - (yy - bfy) * dbx * day;
        if (v != 0) return v < 0;
        return dby * dax - dbx * day < 0;
    }
    if (ah && !bh) return (afx - bfx) * dby < dbx * (yy - bfy);
    if (!ah && bh) return day * (afx - bfx) + dax * (yy - afy) <= 0;
    return afx < bfx;
}

// ---------------------------------------------------------------------------------------------
// Vertex

bool Vertex::HasOtherEdge(const Edge* edge) const {
    const QuadBezier own = GetQuadCurvePoints(*edge);
    const QuadBezier rev(own.end, own.control, own.start);
    for (const SweepEdge* s : cluster) {
        if (s->edge == edge) continue;
        const QuadBezier q = GetQuadCurvePoints(*s->edge);
        if (!(q == own) && !(q == rev)) return true;
    }
    return false;
}

void Vertex::InsertLeftOf(const POINT& p, SweepStatus& status) const {
    for (SweepEdge* s : cluster) {
        if (!s->IsForward()) break;
        if (s->IsHorizontal() || s->to->y <= p.y) continue;
        const int128 cross = int128(s->Dx()) * (int64_t(p.y) - s->from->y) -
                             int128(s->Dy()) * (int64_t(p.x) - s->from->x);
        if (cross < 0) status.Insert(s);
    }
}

// ---------------------------------------------------------------------------------------------
// SweepEdge

// A large map's build is mostly the writing of its pieces.
static_assert(sizeof(void*) != 8 || sizeof(SweepEdge) == 56, "a piece should take 56 bytes");

SweepEdge::SweepEdge(Vertex* f, Vertex* t, Edge* e, bool rev)
    : from(f), to(t), edge(e), reversed(rev) {
    rightFill = rev ? e->fill0 : e->fill1;
    leftFill = rev ? e->fill1 : e->fill0;
    tag = e->GetTag();
}

void SweepEdge::Reset(Vertex* f, Vertex* t, Edge* e, bool rev) {
    Reset(f, t, e, rev, e->fill0, e->fill1, e->GetTag());
}

void SweepEdge::Reset(Vertex* f, Vertex* t, Edge* e, bool rev, int32_t fill0, int32_t fill1, int32_t pathTag) {
    from = f;
    to = t;
    edge = e;
    reversed = rev;
    clusterIndex = 0;
    twin = nullptr;
    nextPiece = nullptr;
    visited = false;
    rightFill = rev ? fill0 : fill1;
    leftFill = rev ? fill1 : fill0;
    tag = pathTag;
}

SweepEdge* SweepEdge::MakeTwin() const {
    SweepEdge* t = new SweepEdge;
    t->from = to;
    t->to = from;
    t->edge = edge;
    t->reversed = !reversed;
    t->rightFill = leftFill;
    t->leftFill = rightFill;
    t->tag = tag;
    t->visited = visited;
    return t;
}

SweepEdge* SweepEdge::NextAround() const {
    const SweepCluster& c = from->cluster;
    if (c.empty()) return nullptr;
    const size_t i = clusterIndex + size_t(1);
    return c.begin()[i == c.size() ? 0 : i];
}

SweepEdge* SweepEdge::PreviousAround() const {
    const SweepCluster& c = from->cluster;
    if (c.empty()) return nullptr;
    return c.begin()[clusterIndex == 0 ? c.size() - 1 : clusterIndex - 1];
}

SweepCluster::iterator SweepEdge::ClusterPos() const { return from->cluster.begin() + clusterIndex; }

int32_t SweepEdge::LineIndex() const {
    return edge && edge->path ? edge->path->lineIndex : 0;
}

// ---------------------------------------------------------------------------------------------
// SweepStatus

SweepEdge* SweepStatus::Last() const {
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (e->head) return e->piece;
    return nullptr;
}

bool SweepStatus::Insert(SweepEdge* s) {
    // The first main-list member not left of s.
    size_t m = 0;
    while (m < entries_.size()) {
        if (entries_[m].head && !StatusLess(entries_[m].piece, s, y)) break;
        ++m;
    }
    if (m == entries_.size() || StatusLess(s, entries_[m].piece, y)) {
        entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(m), Entry{s, true});
        return true;
    }
    // s coincides with the member at m on the line: bundle ordered by tag ascending, then line
    // index descending; s goes before the first member it does not follow.
    const int32_t ts = s->tag, ls = s->LineIndex();
    size_t at = m;
    while (at < entries_.size() && (at == m || !entries_[at].head)) {
        const SweepEdge* b = entries_[at].piece;
        if (ts < b->tag || (ts == b->tag && ls >= b->LineIndex())) break;
        ++at;
    }
    if (at == m) {
        entries_[m].head = false;
        entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(m), Entry{s, true});
    } else {
        entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(at), Entry{s, false});
    }
    return false;
}

bool SweepStatus::Remove(SweepEdge* s) {
    // From the right: the sweep's callers mostly remove the last member.
    for (size_t i = entries_.size(); i > 0; --i) {
        if (entries_[i - 1].piece != s) continue;
        const size_t at = i - 1;
        const bool head = entries_[at].head;
        const bool followed = at + 1 < entries_.size() && !entries_[at + 1].head;
        entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(at));
        if (!head) return false;
        if (followed) {
            entries_[at].head = true;
            return false;
        }
        return true;
    }
    return false;
}

int32_t SweepStatus::MainCount() const {
    int32_t n = 0;
    for (const Entry& e : entries_) n += e.head ? 1 : 0;
    return n;
}

std::vector<SweepEdge*> SweepStatus::MainList() const {
    std::vector<SweepEdge*> out;
    for (const Entry& e : entries_)
        if (e.head) out.push_back(e.piece);
    return out;
}

std::vector<SweepEdge*> SweepStatus::BundleOf(const SweepEdge* head) const {
    std::vector<SweepEdge*> out;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].head || entries_[i].piece != head) continue;
        out.push_back(entries_[i].piece);
        for (size_t j = i + 1; j < entries_.size() && !entries_[j].head; ++j) out.push_back(entries_[j].piece);
        break;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// PlanarMap

namespace {

// How far ahead of the path and edge at hand the first pass asks for memory (in bytes).
constexpr uintptr_t kPathLookahead = 1024;
constexpr uintptr_t kEdgeLookahead = 4096;

// Asks for the memory bytes after p (a hint: the address need not belong to anything).
void PrefetchAhead(const void* p, uintptr_t bytes) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + bytes));
}

// Sorts words by their bits [low, low + keyBits) and, where those are equal, by the bits below;
// the words are distinct and arrive in increasing order of their low bits. A least-significant-
// digit radix sort in digits of up to 11 bits (at most three passes for 32-bit keys, four for
// 44-bit ones), skipping the digits every word shares.
template <class A>
void SortPackedKeys(std::vector<uint64_t, A>& words, std::vector<uint64_t, A>& spare, int low, int keyBits) {
    const size_t n = words.size();
    if (n < 256) {
        std::sort(words.begin(), words.end());
        return;
    }
    if (keyBits == 0) return;
    constexpr int kMaxDigitBits = 11;
    const int passes = (keyBits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int digitBits = (keyBits + passes - 1) / passes;
    const size_t buckets = size_t(1) << digitBits;
    const uint64_t mask = buckets - 1;
    std::vector<uint32_t> count(size_t(passes) * buckets, 0);
    for (const uint64_t w : words) {
        const uint64_t k = w >> low;
        for (int d = 0; d < passes; ++d) ++count[size_t(d) * buckets + ((k >> (d * digitBits)) & mask)];
    }
    if (spare.size() < n) spare.resize(n);
    uint64_t* src = words.data();
    uint64_t* dst = spare.data();
    for (int d = 0; d < passes; ++d) {
        uint32_t* c = count.data() + size_t(d) * buckets;
        const int shift = low + d * digitBits;
        if (c[(src[0] >> shift) & mask] == n) continue;  // one digit for all: nothing moves
        uint32_t sum = 0;
        for (size_t b = 0; b < buckets; ++b) {
            const uint32_t t = c[b];
            c[b] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t w = src[i];
            dst[c[(w >> shift) & mask]++] = w;
        }
        std::swap(src, dst);
    }
    if (src != words.data()) std::copy(src, src + n, words.data());
}

}  // namespace

PlanarMap::PlanarMap(Shape* shape) {
    if (shape) Build(*shape);
}

PlanarMap::~PlanarMap() { Clear(); }

void PlanarMap::Clear() {
    // The stores stay for the next build; only the vertices made one by one go.
    vertices.items_.clear();
    madeVertices_.clear();
    splitPoints_.clear();
    vertexCount_ = 0;
    pieceCount_ = 0;
}

const SweepEdge* PlanarMap::PairKey(const SweepEdge* s) { return s->IsForward() ? s : s->twin; }

const PlanarMap::SplitPoints& PlanarMap::SplitPointsOf(const SweepEdge* s) const {
    static const SplitPoints none;
    const auto it = splitPoints_.find(PairKey(s));
    return it == splitPoints_.end() ? none : it->second;
}

void PlanarMap::AddSplitPoint(const SweepEdge* s, const POINT& p) { splitPoints_[PairKey(s)].insert(p); }

void PlanarMap::ClearSplitPoints(const SweepEdge* s) { splitPoints_.erase(PairKey(s)); }

Vertex* PlanarMap::FindVertex(const POINT& p) const {
    auto it = vertices.find(p);
    return it == vertices.end() ? nullptr : *it;
}

Vertex* PlanarMap::GetVertex(const POINT& p) {
    auto it = vertices.lower_bound(p);
    if (it != vertices.end() && (*it)->x == p.x && (*it)->y == p.y) return *it;
    madeVertices_.push_back(std::make_unique<Vertex>(p.x, p.y));
    Vertex* v = madeVertices_.back().get();
    vertices.items_.insert(it, v);
    return v;
}

void PlanarMap::Build(Shape& shape) {
    Clear();
    // First pass: every point the pieces will join, per edge in order (a path's first start,
    // then each edge's chord ends).
    points_.clear();
    edgeRefs_.clear();  // per edge: what the second pass needs of it
    // The pieces are counted on the way (one pair per point that differs from the one before),
    // so that each edge learns its first piece while it is at hand, provided the piece store
    // already has room for all of them (else the last pass tells the edges).
    std::vector<POINT> chord;
    SweepEdge* const storeBase = pieceStore_.data();
    const size_t storeRoom = pieceStore_.Capacity();
    size_t made = 0;
    for (Path* path = shape.firstPath; path; path = path->next) {
        // Paths and edges mostly lie in memory in the order they were made, but a walk along
        // their links waits for each before it knows the next: memory well ahead of both is
        // asked for on the way (a large shape is not in the caches; a guess that misses costs
        // nothing).
        PrefetchAhead(path, kPathLookahead);
        if (!path->first) continue;
        POINT cur = path->first->start;
        points_.push_back(cur);
        const int32_t tag = path->tag;
        bool first = true;
        for (Edge* edge = path->first; edge; edge = edge->next) {
            PrefetchAhead(edge, kEdgeLookahead);
            const size_t edgeFirst = made;
            const auto add = [&](const POINT& p) {
                points_.push_back(p);
                if (p != cur) made += 2;
                cur = p;
            };
            if (edge->start != edge->end) {
                if (edge->straight) {
                    add(edge->end);
                } else {
                    chord.clear();
                    GetQuadCurvePoints(*edge).Flatten(chord, kFlattenToleranceSquared);
                    // The start is implied by the chain.
                    for (size_t c = 1; c < chord.size(); ++c) add(chord[c]);
                }
            }
            if (made <= storeRoom) {
                SweepEdge* const firstPiece = made > edgeFirst ? storeBase + edgeFirst : nullptr;
                edge->firstPiece = firstPiece;
            }
            edgeRefs_.push_back(EdgeRef{edge, static_cast<uint32_t>(points_.size()), first, tag, edge->fill0, edge->fill1});
            first = false;
        }
    }
    const size_t n = points_.size();
    if (n == 0) return;
    if (n > kMaxPoints) throw std::bad_alloc();  // indexes are 32-bit, EdgeRef::end 31-bit

    // The distinct points become the vertices. Each vertex lives in the store at the index of
    // its point's first occurrence in the point list, so that the vertices, their counts and
    // their runs of cluster entries lie in the order the walk below meets them (mostly one after
    // the other) rather than in point order (a random walk for every piece); the sorted list
    // gives point order. One radix sort of (key, index) pairs finds equal points.
    vertexStore_.Reserve(n);
    Vertex* const vertexBase = vertexStore_.data();
    {
        // The key is the point's offset from the corner of the points' bounds, row above
        // column: PointLess order in as few bits as the spread needs.
        int32_t minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
        for (const POINT& p : points_) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const int columnBits = std::bit_width(uint64_t(int64_t(maxX) - minX));
        const int keyBits = columnBits + std::bit_width(uint64_t(int64_t(maxY) - minY));
        const int indexBits = std::bit_width(uint64_t(n - 1));
        const auto packed = [&](const POINT& p) {
            return uint64_t(int64_t(p.y) - minY) << columnBits | uint64_t(int64_t(p.x) - minX);
        };
        pointVertex_.resize(n);
        vertices.items_.reserve(n);
        // Each point first names its own slot (written in point order with the keys); called
        // for the points in sorted order, equal points by index, this makes the first of each
        // key a vertex and points the repeats at it. Only repeats are written out of order,
        // which spares a large map a scattered write for every point.
        uint32_t firstOfKey = 0;
        const auto place = [&](bool fresh, uint32_t index) {
            if (fresh) {
                firstOfKey = index;
                vertices.items_.push_back(vertexBase + index);
            } else {
                pointVertex_[index] = firstOfKey;
            }
        };
        if (keyBits + indexBits <= 64 && n <= UINT32_MAX) {
            // Key above index in one word: all words differ, so any sort of them is the stable
            // sort by key, and half the bytes move.
            packed_.resize(n);
            for (size_t i = 0; i < n; ++i) {
                packed_[i] = packed(points_[i]) << indexBits | i;
                pointVertex_[i] = static_cast<uint32_t>(i);
            }
            SortPackedKeys(packed_, packedSpare_, indexBits, keyBits);
            const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
            uint64_t prevKey = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint64_t w = packed_[i];
                const uint64_t key = w >> indexBits;
                place(i == 0 || key != prevKey, static_cast<uint32_t>(w & indexMask));
                prevKey = key;
            }
        } else {
            auto& keyed = keyed_;
            keyed.resize(n);
            for (size_t i = 0; i < n; ++i) {
                keyed[i] = {packed(points_[i]), static_cast<uint32_t>(i)};
                pointVertex_[i] = static_cast<uint32_t>(i);
            }
            SortByKey(keyed, [](const std::pair<uint64_t, uint32_t>& k) { return k.first; }, keyedSpare_);
            for (size_t i = 0; i < n; ++i) place(i == 0 || keyed[i].first != keyed[i - 1].first, keyed[i].second);
        }
        vertexCount_ = n;
    }

    // The pieces, in path and edge order, each followed by its twin; the twin pairs fill the
    // store from its start. The walk below names each piece pair by its vertices and the points
    // there, from the point list alone (the first pass counted them). It runs twice: to count
    // each vertex's pieces, and to write the pieces, each once, in store order, and enter each
    // in its vertex's cluster.
    const bool edgesLinked = made <= storeRoom;
    pieceStore_.Reserve(made);
    clusterStart_.assign(vertexCount_ + 1, 0);
    const auto walkPieces = [&](auto&& startEdge, auto&& onPiece) {
        size_t at = 0, k = 0;  // k: the store index of the next piece
        POINT curPoint{};
        uint32_t curIndex = 0;
        for (const EdgeRef& ref : edgeRefs_) {
            if (ref.startsChain) {
                curPoint = points_[at];
                curIndex = pointVertex_[at++];
            }
            startEdge(ref);
            for (; at < ref.end; ++at) {
                const uint32_t vi = pointVertex_[at];
                if (vi == curIndex) continue;  // a path that is not a chain: no zero-length piece
                const POINT point = points_[at];
                onPiece(ref, k, curIndex, vi, curPoint, point);
                k += 2;
                curIndex = vi;
                curPoint = point;
            }
        }
    };
    walkPieces([](const EdgeRef&) {}, [&](const EdgeRef&, size_t, uint32_t from, uint32_t to, POINT, POINT) {
        ++clusterStart_[from];
        ++clusterStart_[to];
    });
    pieceCount_ = made;

    // The vertices, in store order (the slots of repeated points stay unused), each with its
    // run of the cluster list.
    clusterEntries_.resize(made);
    SweepEdge** const entries = clusterEntries_.data();
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t count = clusterStart_[i];
            clusterStart_[i] = sum;
            if (pointVertex_[i] != i) continue;
            if (count > kMaxClusterSize) throw std::bad_alloc();  // SweepEdge::clusterIndex holds 30 bits
            Vertex& vx = vertexStore_.Take(i);
            vx.x = points_[i].x;
            vx.y = points_[i].y;
            vx.cluster.first_ = entries + sum;
            vx.cluster.size_ = count;
            sum += count;
        }
        clusterStart_[n] = sum;
    }

    // Each piece joins its vertex's run in the order the pieces are made; a run is put in
    // clockwise order as soon as it is full, which for most vertices (two pieces, made one after
    // the other) is while both are still in the cache.
    auto& next = clusterCursor_;  // per vertex: the next free place of its run
    next.assign(clusterStart_.begin(), clusterStart_.end() - 1);
    const auto enter = [&](uint32_t v, SweepEdge* s) {
        const uint32_t at = next[v]++;
        entries[at] = s;
        s->clusterIndex = at - clusterStart_[v];
        if (at + 1 != clusterStart_[v + 1]) return;
        SweepEdge** const first = entries + clusterStart_[v];
        SweepEdge** const last = entries + at + 1;
        if (last - first < 2) return;
        // Stable: pieces in one direction keep the order in which they were made.
        if (last - first <= 16) {
            for (SweepEdge** i = first + 1; i < last; ++i) {
                SweepEdge* const r = *i;
                SweepEdge** j = i;
                for (; j > first && SweepEdgeCW(r, *(j - 1)); --j) *j = *(j - 1);
                *j = r;
            }
        } else {
            std::stable_sort(first, last, SweepEdgeCW);
        }
        for (SweepEdge** e = first; e != last; ++e) {
            const uint32_t place = static_cast<uint32_t>(e - first);
            if ((*e)->clusterIndex != place) (*e)->clusterIndex = place;
        }
    };
    SweepEdge* const pieceBase = pieceStore_.data();
    SweepEdge* prev = nullptr;
    SweepEdge* firstPiece = nullptr;
    Edge* edge = nullptr;
    POINT lastFrom{};  // where the piece made last starts
    walkPieces(
        [&](const EdgeRef& ref) {
            if (!edgesLinked && edge) edge->firstPiece = firstPiece;
            edge = ref.edge;
            prev = firstPiece = nullptr;
        },
        [&](const EdgeRef& ref, size_t k, uint32_t from, uint32_t to, POINT a, POINT b) {
            Vertex* cur = vertexBase + from;
            Vertex* v = vertexBase + to;
            SweepEdge* piece = &pieceStore_.Take(k);
            SweepEdge* twin = &pieceStore_.Take(k + 1);
            piece->Reset(cur, v, ref.edge, false, ref.fill0, ref.fill1, ref.tag);
            twin->Reset(v, cur, ref.edge, true, ref.fill0, ref.fill1, ref.tag);
            piece->twin = twin;
            twin->twin = piece;
            if (prev) {
                prev->nextPiece = piece;
                prev->twin->nextPiece = twin;
            } else {
                firstPiece = piece;
            }
            prev = piece;
            // Most vertices join two pieces made one after the other: the twin of the piece
            // made last, back to where that one started, then this one. Their order comes from
            // the points at hand.
            const uint32_t at = next[from], start = clusterStart_[from];
            if (at == start + 1 && at + 1 == clusterStart_[from + 1] && k >= 2 && entries[start] == pieceBase + k - 1) {
                next[from] = at + 1;
                SweepEdge* const back = pieceBase + k - 1;
                const bool swap = DirectionCW(int64_t(b.x) - a.x, int64_t(b.y) - a.y, int64_t(lastFrom.x) - a.x,
                                              int64_t(lastFrom.y) - a.y);
                SweepEdge* const e0 = swap ? piece : back;
                SweepEdge* const e1 = swap ? back : piece;
                entries[start] = e0;
                entries[at] = e1;
                e0->clusterIndex = 0;
                e1->clusterIndex = 1;
            } else {
                enter(from, piece);
            }
            enter(to, twin);
            lastFrom = a;
        });
    if (!edgesLinked && edge) edge->firstPiece = firstPiece;
}

RECT PlanarMap::GetBounds() const {
    if (vertices.empty()) return RECT{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};
    RECT r{INT32_MAX, (*vertices.begin())->y, INT32_MIN, (*vertices.rbegin())->y};
    for (const Vertex* v : vertices) {
        r.left = std::min(r.left, v->x);
        r.right = std::max(r.right, v->x);
    }
    return r;
}

void PlanarMap::CollectLeftOf(const POINT& p, SweepStatus& status) const {
    status.y = p.y;
    for (const Vertex* v : vertices) {
        if (v->y > p.y) break;
        v->InsertLeftOf(p, status);
    }
}

void PlanarMap::SetVisited(bool flag) {
    for (Vertex* v : vertices)
        for (SweepEdge* s : v->cluster) s->visited = flag;
}

void PlanarMap::SetTags(int32_t value) {
    for (Vertex* v : vertices)
        for (SweepEdge* s : v->cluster) s->tag = value;
}

int64_t PlanarMap::PieceCount() const {
    int64_t n = 0;
    for (const Vertex* v : vertices) n += static_cast<int64_t>(v->cluster.size());
    return n;
}

}  // namespace v2
