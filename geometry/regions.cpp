// Loop tracing through the planar map, and the regions built from traced loops.

#include "geometry/regions.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "geometry/planarmap.h"

namespace v2 {

namespace {

using i128 = __int128;
using Trace = std::vector<SweepEdge*>;

// Traces a closed loop from s, turning at every vertex to the next piece clockwise
// (NextAround) or counter-clockwise (PreviousAround) after the piece just arrived by, taking only
// unvisited pieces with s's tag and backtracking from dead ends.
bool TraceLoop(SweepEdge* s, bool clockwise, Trace& list) {
    list.clear();
    s->visited = s->twin->visited = true;
    list.push_back(s);
    const Vertex* start = s->from;
    while (!list.empty()) {
        SweepEdge* t = list.back()->twin;
        SweepEdge* taken = nullptr;
        for (SweepEdge* c = t;;) {
            c = clockwise ? c->NextAround() : c->PreviousAround();
            if (!c || c == t) break;
            if (c->tag == s->tag && !c->visited) {
                taken = c;
                break;
            }
        }
        if (!taken) {
            list.pop_back();
            continue;
        }
        taken->visited = taken->twin->visited = true;
        list.push_back(taken);
        if (taken->to == start) return true;
    }
    return false;
}

void PiecesToLoop(const Trace& pieces, Loop& loop) {
    loop.clear();
    for (const SweepEdge* p : pieces) {
        if (loop.empty() || loop.back() != p->edge) loop.push_back(p->edge);
    }
    if (loop.size() >= 2 && loop.back() == loop.front()) loop.pop_back();
}

// Crossing count of the pieces strictly left of q, q given in doubled coordinates.
bool ContainsDoubled(const Trace& pieces, int64_t qx, int64_t qy) {
    bool inside = false;
    for (const SweepEdge* p : pieces) {
        const int64_t fx = 2 * int64_t(p->from->x), fy = 2 * int64_t(p->from->y);
        const int64_t tx = 2 * int64_t(p->to->x), ty = 2 * int64_t(p->to->y);
        if (fy == ty) continue;
        const bool down = ty > fy;
        const int64_t top = down ? fy : ty, bottom = down ? ty : fy;
        if (qy < top || qy >= bottom) continue;
        const i128 cross = i128(tx - fx) * (qy - fy) - i128(ty - fy) * (qx - fx);
        if (down ? cross < 0 : cross > 0) inside = !inside;
    }
    return inside;
}

bool PiecesContain(const Trace& pieces, const POINT& p) {
    return ContainsDoubled(pieces, 2 * int64_t(p.x), 2 * int64_t(p.y));
}

// Forward pieces from the top vertex down; pieces leaving one vertex in reverse clockwise order.
struct CandidateLess {
    bool operator()(const SweepEdge* a, const SweepEdge* b) const {
        const POINT pa = a->from->Point(), pb = b->from->Point();
        if (pa != pb) return PointLess()(pa, pb);
        if (SweepEdgeCW(b, a)) return true;
        if (SweepEdgeCW(a, b)) return false;
        return a < b;
    }
};
using CandidateSet = std::set<SweepEdge*, CandidateLess>;

uint64_t PairKey(const POINT& a, const POINT& b) {
    // Order-independent key of a piece's ends, for spotting pieces that coincide with the loop.
    const uint64_t ka = (uint64_t(uint32_t(a.x)) << 32) | uint32_t(a.y);
    const uint64_t kb = (uint64_t(uint32_t(b.x)) << 32) | uint32_t(b.y);
    const uint64_t lo = std::min(ka, kb), hi = std::max(ka, kb);
    return lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull + (lo << 6) + (lo >> 2));
}

// Forward pieces of the map lying inside the traced loop (not on it), found by the parity of
// each piece's midpoint against the loop; pieces coinciding with a loop piece belong to the
// boundary. The midpoints are taken top to bottom against the loop pieces spanning their row.
void CollectInside(PlanarMap& map, const Trace& loop, CandidateSet& out) {
    out.clear();
    if (loop.empty()) return;
    int32_t x0 = loop[0]->from->x, x1 = x0, y0 = loop[0]->from->y, y1 = y0;
    std::unordered_set<const SweepEdge*> onLoop;
    std::unordered_set<uint64_t> loopEnds;
    for (const SweepEdge* p : loop) {
        x0 = std::min(x0, p->to->x), x1 = std::max(x1, p->to->x);
        y0 = std::min(y0, p->to->y), y1 = std::max(y1, p->to->y);
        onLoop.insert(p);
        onLoop.insert(p->twin);
        loopEnds.insert(PairKey(p->from->Point(), p->to->Point()));
    }
    std::vector<SweepEdge*> queries;
    for (auto it = map.vertices.lower_bound(POINT{x0, y0}); it != map.vertices.end(); ++it) {
        const Vertex* v = *it;
        if (v->y > y1) break;
        if (v->x < x0 || v->x > x1) continue;
        for (SweepEdge* s : v->cluster) {
            if (!s->IsForward() || onLoop.count(s)) continue;
            if (s->to->x < x0 || s->to->x > x1 || s->to->y > y1) continue;
            if (loopEnds.count(PairKey(s->from->Point(), s->to->Point()))) {
                bool coincident = false;
                for (const SweepEdge* p : loop) {
                    coincident |= (p->from == s->from && p->to == s->to) || (p->from == s->to && p->to == s->from);
                }
                if (coincident) continue;
            }
            queries.push_back(s);
        }
    }
    // Doubled midpoint rows of the queries; loop pieces by their top, doubled.
    auto midY = [](const SweepEdge* s) { return int64_t(s->from->y) + s->to->y; };
    std::sort(queries.begin(), queries.end(), [&](const SweepEdge* a, const SweepEdge* b) { return midY(a) < midY(b); });
    Trace byTop;
    for (SweepEdge* p : loop) {
        if (p->from->y != p->to->y) byTop.push_back(p);
    }
    auto top = [](const SweepEdge* p) { return 2 * int64_t(std::min(p->from->y, p->to->y)); };
    auto bottom = [](const SweepEdge* p) { return 2 * int64_t(std::max(p->from->y, p->to->y)); };
    std::sort(byTop.begin(), byTop.end(), [&](const SweepEdge* a, const SweepEdge* b) { return top(a) < top(b); });
    Trace active;
    size_t next = 0;
    for (SweepEdge* s : queries) {
        const int64_t qy = midY(s);
        while (next < byTop.size() && top(byTop[next]) <= qy) active.push_back(byTop[next++]);
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            if (bottom(active[k]) > qy) active[w++] = active[k];
        }
        active.resize(w);
        if (ContainsDoubled(active, int64_t(s->from->x) + s->to->x, qy)) out.insert(s);
    }
}

void SetTag(SweepEdge* s, int32_t tag) {
    s->tag = tag;
    s->twin->tag = tag;
}

void SetVisited(SweepEdge* s, bool v) {
    s->visited = v;
    s->twin->visited = v;
}

// Copies e as a new edge (fills 0 | 1), reversed when asked.
Edge* CopyEdge(const Edge& e, bool reversed) {
    const POINT s = reversed ? e.end : e.start, t = reversed ? e.start : e.end;
    return e.straight ? new Edge(s, t, 0, 1) : new Edge(s, e.control, t, 0, 1);
}

// Places a copy of e in path, oriented against the previous copy prev: after prev when it
// continues from prev's end, before prev when it leads into prev's start, reversed when needed.
// When prev lies in another path the copy is appended.
Edge* PlaceCopy(const Edge& e, Edge* prev, Path& path) {
    if (!prev) {
        Edge* c = CopyEdge(e, false);
        path.InsertEdge(c, nullptr);
        return c;
    }
    bool reversed = false, after = true;
    if (e.start == prev->end) {
        after = true;
    } else if (e.end == prev->start) {
        after = false;
    } else if (e.end == prev->end) {
        reversed = true;
    } else {
        reversed = true;
        after = false;
    }
    Edge* c = CopyEdge(e, reversed);
    if (prev->path != &path) path.InsertEdge(c, nullptr);
    else path.InsertEdge(c, after ? prev->next : prev);
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loop

void Loop::AppendToPath(Path& path) const {
    Edge* prev = nullptr;
    for (const Edge* e : *this) prev = PlaceCopy(*e, prev, path);
}

void Loop::AppendToShape(Shape& shape) const {
    Path* current = nullptr;
    Edge* prev = nullptr;
    for (const Edge* e : *this) {
        const int32_t line = e->path ? e->path->lineIndex : 0;
        if (!current || current->lineIndex != line) {
            current = new Path(line, 0);
            shape.InsertPath(current, nullptr);
        }
        prev = PlaceCopy(*e, prev, *current);
    }
}

void Loop::ReplaceFill(int32_t oldFill, int32_t newFill) {
    for (Edge* e : *this) {
        if (e->fill0 == oldFill) e->fill0 = newFill;
        else if (e->fill1 == oldFill) e->fill1 = newFill;
    }
}

// ---------------------------------------------------------------------------------------------
// Region

void Region::Clear() {
    fill = 0;
    outer.clear();
    holes.clear();
    strokes.clear();
}

namespace {

void AppendLoopAsPath(const Loop& loop, Shape& shape) {
    if (loop.empty()) return;
    Path* p = new Path(0, 0);
    shape.InsertPath(p, nullptr);
    loop.AppendToPath(*p);
}

void AppendStrokes(const std::vector<Edge*>& strokes, Shape& shape) {
    for (const Edge* e : strokes) {
        Path* p = new Path(e->path ? e->path->lineIndex : 0, 0);
        p->InsertEdge(e->straight ? new Edge(e->start, e->end, 1, 1) : new Edge(e->start, e->control, e->end, 1, 1),
                      nullptr);
        shape.InsertPath(p, nullptr);
    }
}

}  // namespace

void Region::AppendToShape(Shape& shape) const {
    AppendLoopAsPath(outer, shape);
    for (const auto& h : holes) AppendLoopAsPath(*h, shape);
    AppendStrokes(strokes, shape);
}

void Region::AppendToShapeKeepLines(Shape& shape) const {
    if (!outer.empty()) outer.AppendToShape(shape);
    for (const auto& h : holes) {
        if (!h->empty()) h->AppendToShape(shape);
    }
    AppendStrokes(strokes, shape);
}

RECT Region::GetBounds() const {
    Shape copy;
    AppendToShape(copy);
    return copy.GetBounds();
}

void Region::SetFill(int32_t newFill) {
    outer.ReplaceFill(fill, newFill);
    for (const auto& h : holes) h->ReplaceFill(fill, newFill);
}

// ---------------------------------------------------------------------------------------------
// Shape queries

bool Shape::GetOuterLoop(Loop& out) {
    out.clear();
    PlanarMap& m = GetMap();
    if (m.IsEmpty()) return false;
    // The topmost, leftmost vertex with pieces: its last forward piece has the outside on its
    // right.
    for (Vertex* v : m.vertices) {
        if (v->cluster.empty()) continue;
        SweepEdge* start = nullptr;
        for (auto it = v->cluster.rbegin(); it != v->cluster.rend(); ++it) {
            if ((*it)->IsForward()) {
                start = *it;
                break;
            }
        }
        if (!start) return false;
        m.SetVisited(false);
        m.SetTags(0);
        Trace trace;
        if (!TraceLoop(start, false, trace)) return false;
        PiecesToLoop(trace, out);
        out.owner = this;
        return true;
    }
    return false;
}

bool Shape::GetRegionAt(const POINT& p, Region& region) {
    region.Clear();
    PlanarMap& m = GetMap();
    SweepStatus status;
    region.fill = m.GetFillAt(p, status);
    m.SetTags(0);

    // The nearest piece left of p whose clockwise loop encloses p bounds p's face.
    Trace outer;
    bool found = false;
    while (SweepEdge* s = status.Last()) {
        status.Remove(s);
        m.SetVisited(false);
        if (TraceLoop(s, true, outer) && PiecesContain(outer, p)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    PiecesToLoop(outer, region.outer);
    region.outer.owner = this;
    region.owner = this;

    // Holes and loose strokes among the pieces inside the outer loop.
    CandidateSet candidates;
    CollectInside(m, outer, candidates);
    m.SetVisited(false);
    Trace hole;
    CandidateSet inside;
    while (!candidates.empty()) {
        // Every trace starts afresh over the remaining candidates, so that a failed trace
        // through a hole's pieces does not keep that hole from being found later.
        for (SweepEdge* c : candidates) {
            SetTag(c, 1);
            SetVisited(c, false);
        }
        SweepEdge* c = *candidates.begin();
        candidates.erase(candidates.begin());
        if (!TraceLoop(c, false, hole)) {
            SetVisited(c, true);
            SetTag(c, 0);
            if (std::find(region.strokes.begin(), region.strokes.end(), c->edge) == region.strokes.end()) {
                region.strokes.push_back(c->edge);
            }
            continue;
        }
        auto loop = std::make_unique<Loop>(this);
        PiecesToLoop(hole, *loop);
        region.holes.push_back(std::move(loop));
        // The hole's pieces and everything inside the hole belong to other regions.
        CollectInside(m, hole, inside);
        for (SweepEdge* h : hole) {
            candidates.erase(h);
            candidates.erase(h->twin);
        }
        for (SweepEdge* s : inside) {
            candidates.erase(s);
            SetTag(s, 0);
        }
        for (SweepEdge* h : hole) {
            SetTag(h, 0);
            SetVisited(h, false);
        }
    }
    m.SetTags(0);
    m.SetVisited(false);
    return true;
}

}  // namespace v2
