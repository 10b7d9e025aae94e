#include "geometry/planarmap.h"

#include <algorithm>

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

Vertex::~Vertex() {
    for (SweepEdge* s : cluster) delete s;
}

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

SweepEdge::SweepEdge(Vertex* f, Vertex* t, Edge* e, bool rev)
    : from(f), to(t), edge(e), reversed(rev) {
    rightFill = rev ? e->fill0 : e->fill1;
    leftFill = rev ? e->fill1 : e->fill0;
    tag = e->GetTag();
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
    SweepCluster& c = from->cluster;
    if (c.empty()) return nullptr;
    auto it = clusterPos;
    ++it;
    if (it == c.end()) it = c.begin();
    return *it;
}

SweepEdge* SweepEdge::PreviousAround() const {
    SweepCluster& c = from->cluster;
    if (c.empty()) return nullptr;
    auto it = clusterPos;
    if (it == c.begin()) it = c.end();
    --it;
    return *it;
}

int32_t SweepEdge::LineIndex() const {
    return edge && edge->path ? edge->path->lineIndex : 0;
}

// ---------------------------------------------------------------------------------------------
// SweepStatus

SweepStatus::SweepStatus() {
    statusNext = this;
    statusPrev = this;
}

SweepStatus::~SweepStatus() { Clear(); }

namespace {

void LinkBefore(SweepEdge* s, SweepEdge* pos) {
    s->statusNext = pos;
    s->statusPrev = pos->statusPrev;
    pos->statusPrev->statusNext = s;
    pos->statusPrev = s;
}

// new takes old's place in the main list.
void ReplaceInMain(SweepEdge* old, SweepEdge* repl) {
    repl->statusPrev = old->statusPrev;
    repl->statusNext = old->statusNext;
    old->statusPrev->statusNext = repl;
    old->statusNext->statusPrev = repl;
    old->statusPrev = nullptr;
    old->statusNext = nullptr;
}

}  // namespace

bool SweepStatus::Insert(SweepEdge* s) {
    SweepEdge* m = statusNext;
    while (m != this && StatusLess(m, s, y)) m = m->statusNext;
    s->bundlePrev = nullptr;
    s->bundleNext = nullptr;
    if (m == this || StatusLess(s, m, y)) {
        LinkBefore(s, m);
        return true;
    }
    // s coincides with m on the line: bundle ordered by tag ascending, then line index
    // descending; s goes before the first member it does not follow.
    const int32_t ts = s->tag, ls = s->LineIndex();
    SweepEdge* prev = nullptr;
    SweepEdge* b = m;
    while (b && !(ts < b->tag || (ts == b->tag && ls >= b->LineIndex()))) {
        prev = b;
        b = b->bundleNext;
    }
    if (!prev) {
        ReplaceInMain(m, s);
        s->bundleNext = m;
        m->bundlePrev = s;
    } else {
        s->bundlePrev = prev;
        s->bundleNext = prev->bundleNext;
        if (s->bundleNext) s->bundleNext->bundlePrev = s;
        prev->bundleNext = s;
        s->statusPrev = nullptr;
        s->statusNext = nullptr;
    }
    return false;
}

bool SweepStatus::Remove(SweepEdge* s) {
    if (s->bundlePrev) {
        s->bundlePrev->bundleNext = s->bundleNext;
        if (s->bundleNext) s->bundleNext->bundlePrev = s->bundlePrev;
        s->bundlePrev = nullptr;
        s->bundleNext = nullptr;
        return false;
    }
    if (!s->statusPrev || s == this) return false;  // not in a main list
    if (SweepEdge* f = s->bundleNext) {
        f->bundlePrev = nullptr;
        s->bundleNext = nullptr;
        ReplaceInMain(s, f);
        return false;
    }
    s->statusPrev->statusNext = s->statusNext;
    s->statusNext->statusPrev = s->statusPrev;
    s->statusPrev = nullptr;
    s->statusNext = nullptr;
    return true;
}

void SweepStatus::Clear() {
    for (SweepEdge* m = statusNext; m != this;) {
        SweepEdge* next = m->statusNext;
        for (SweepEdge* b = m->bundleNext; b;) {
            SweepEdge* bn = b->bundleNext;
            b->bundlePrev = nullptr;
            b->bundleNext = nullptr;
            b = bn;
        }
        m->bundleNext = nullptr;
        m->bundlePrev = nullptr;
        m->statusPrev = nullptr;
        m->statusNext = nullptr;
        m = next;
    }
    statusNext = this;
    statusPrev = this;
}

int32_t SweepStatus::MainCount() const {
    int32_t n = 0;
    for (const SweepEdge* m = statusNext; m != this; m = m->statusNext) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// PlanarMap

PlanarMap::PlanarMap(Shape* shape) {
    if (shape) Build(*shape);
}

PlanarMap::~PlanarMap() { Clear(); }

void PlanarMap::Clear() {
    for (Vertex* v : vertices) delete v;
    vertices.clear();
}

Vertex* PlanarMap::FindVertex(const POINT& p) const {
    auto it = vertices.find(p);
    return it == vertices.end() ? nullptr : *it;
}

Vertex* PlanarMap::GetVertex(const POINT& p) {
    auto it = vertices.lower_bound(p);
    if (it != vertices.end() && (*it)->x == p.x && (*it)->y == p.y) return *it;
    Vertex* v = new Vertex(p.x, p.y);
    vertices.insert(it, v);
    return v;
}

void PlanarMap::Build(Shape& shape) {
    Clear();
    // First pass: every point the pieces will join, per edge in order (a path's first start,
    // then each edge's chord ends). Sorting them once lets the vertices enter the ordered set at
    // its end and be found again by binary search over a flat array, far quicker than a tree
    // descent per point.
    std::vector<POINT> points;
    std::vector<std::pair<size_t, size_t>> edgeRange;  // per edge: its points in `points`
    std::vector<POINT> chord;
    for (Path* path = shape.firstPath; path; path = path->next) {
        if (!path->first) continue;
        points.push_back(path->first->start);
        for (Edge* edge = path->first; edge; edge = edge->next) {
            const size_t at = points.size();
            if (edge->start != edge->end) {
                if (edge->straight) {
                    points.push_back(edge->end);
                } else {
                    chord.clear();
                    GetQuadCurvePoints(*edge).Flatten(chord, 1600);
                    // The start is implied by the chain.
                    if (!chord.empty()) points.insert(points.end(), chord.begin() + 1, chord.end());
                }
            }
            edgeRange.push_back({at, points.size()});
        }
    }
    std::vector<POINT> sorted = points;
    std::sort(sorted.begin(), sorted.end(), PointLess());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Vertex*> byIndex;
    byIndex.reserve(sorted.size());
    for (const POINT& p : sorted) {
        Vertex* v = new Vertex(p.x, p.y);
        vertices.insert(vertices.end(), v);
        byIndex.push_back(v);
    }
    auto vertexAt = [&](const POINT& p) {
        return byIndex[static_cast<size_t>(
            std::lower_bound(sorted.begin(), sorted.end(), p, PointLess()) - sorted.begin())];
    };

    // Second pass: the pieces, in path and edge order.
    size_t edgeIndex = 0;
    for (Path* path = shape.firstPath; path; path = path->next) {
        if (!path->first) continue;
        Vertex* cur = vertexAt(path->first->start);
        for (Edge* edge = path->first; edge; edge = edge->next) {
            const auto [begin, end] = edgeRange[edgeIndex++];
            edge->firstPiece = nullptr;
            SweepEdge* prev = nullptr;
            for (size_t i = begin; i < end; ++i) {
                Vertex* v = vertexAt(points[i]);
                if (v == cur) continue;  // a path that is not a chain: no zero-length piece
                SweepEdge* piece = new SweepEdge(cur, v, edge, false);
                SweepEdge* twin = piece->MakeTwin();
                piece->twin = twin;
                twin->twin = piece;
                piece->clusterPos = cur->cluster.insert(piece);
                twin->clusterPos = v->cluster.insert(twin);
                if (prev) {
                    prev->nextPiece = piece;
                    piece->prevPiece = prev;
                    prev->twin->nextPiece = twin;
                    twin->prevPiece = prev->twin;
                } else {
                    edge->firstPiece = piece;
                }
                prev = piece;
                cur = v;
            }
        }
    }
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
