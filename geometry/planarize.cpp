// Planarization of a shape: every edge is cut where it meets another so that afterwards no two
// edges cross, every meeting point is an end point of each edge there, and every new point has
// integer coordinates.
//
// The work runs on the chords the planar map draws for each edge (a straight edge is one chord;
// a quadratic edge is flattened exactly as the map flattens it). The chords are snap-rounded
// (geometry/snapround.h). A straight edge is then cut at its snapped points. A quadratic edge is
// cut along its own subdivision tree: every sub-curve of the tree that holds no snapped point
// is kept whole, because the map flattens it into exactly the chords it had inside the full
// curve; a chord that holds snapped points becomes one short sub-curve per snapped piece (or a
// straight edge when the sub-curve would be flattened into more than one chord). So the map of
// the planarized shape consists of the snapped chords and has no crossings, curves included.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "geometry/bezier.h"
#include "geometry/planarmap.h"
#include "geometry/planarshape.h"
#include "geometry/scratch.h"
#include "geometry/snapround.h"

namespace v2 {

namespace {

std::atomic<uint64_t> g_planarizations{0};

struct Triple {
    POINT p0, c, p1;
};

POINT Mid(const POINT& a, const POINT& b) {
    return POINT{static_cast<int32_t>((int64_t(a.x) + b.x) / 2),
                 static_cast<int32_t>((int64_t(a.y) + b.y) / 2)};
}

bool Subdivides(const Triple& t) {
    return LineSeg(t.p0, t.p1).DistanceSquared(t.c) >= kFlattenToleranceSquared;
}

void Halves(const Triple& t, Triple& left, Triple& right) {
    const POINT l = Mid(t.p0, t.c), r = Mid(t.c, t.p1), m = Mid(l, r);
    left = Triple{t.p0, l, m};
    right = Triple{m, r, t.p1};
}

// The chords of a sub-curve, in curve order, exactly as the planar map's flattening emits them.
void Leaves(const Triple& t, std::vector<Triple>& out) {
    if (t.p0 == t.p1) return;
    if (Subdivides(t)) {
        Triple l, r;
        Halves(t, l, r);
        Leaves(l, out);
        Leaves(r, out);
    } else {
        out.push_back(t);
    }
}

// Leaves, stopping once out holds more than limit chords: false then.
bool LeavesUpTo(const Triple& t, std::vector<Triple>& out, size_t limit) {
    if (t.p0 == t.p1) return true;
    if (!Subdivides(t)) {
        out.push_back(t);
        return out.size() <= limit;
    }
    Triple l, r;
    Halves(t, l, r);
    return LeavesUpTo(l, out, limit) && LeavesUpTo(r, out, limit);
}

int64_t CountLeaves(const Triple& t) {
    if (t.p0 == t.p1) return 0;
    if (!Subdivides(t)) return 1;
    Triple l, r;
    Halves(t, l, r);
    return CountLeaves(l) + CountLeaves(r);
}

uint64_t Key(const POINT& p) {
    return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y);
}

struct EdgeRec {
    Edge* edge;
    uint32_t seg0, seg1;  // its chords in the segment list
};

// Cuts one quadratic edge along its subdivision tree.
class CurveSplitter {
public:
    CurveSplitter(const EdgeRec& rec, const SnapCuts& cuts, const std::vector<uint8_t>& junctionAfter)
        : rec_(rec), cuts_(cuts) {
        const uint32_t n = rec.seg1 - rec.seg0;
        cutPrefix_.assign(n + 1, 0);
        junctionPrefix_.assign(n + 1, 0);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t s = rec.seg0 + k;
            cutPrefix_[k + 1] = cutPrefix_[k] + (cuts.begin[s + 1] - cuts.begin[s]);
            junctionPrefix_[k + 1] = junctionPrefix_[k] + junctionAfter[s];
        }
    }

    bool NeedsSplit() const {
        const size_t n = cutPrefix_.size() - 1;
        return cutPrefix_[n] > 0 || (n > 1 && junctionPrefix_[n - 1] > 0);
    }

    void Emit(std::vector<Edge*>& out) {
        const Edge* e = rec_.edge;
        next_ = 0;
        EmitTree(Triple{e->start, e->control, e->end}, out);
    }

private:
    bool Clean(uint32_t first, uint32_t count) const {
        if (cutPrefix_[first + count] != cutPrefix_[first]) return false;
        // Junctions at the chord ends inside the range.
        return count < 2 || junctionPrefix_[first + count - 1] == junctionPrefix_[first];
    }

    void EmitTree(const Triple& t, std::vector<Edge*>& out) {
        if (t.p0 == t.p1) return;
        const Edge* e = rec_.edge;
        const auto count = static_cast<uint32_t>(CountLeaves(t));
        if (Clean(next_, count)) {
            out.push_back(new Edge(t.p0, t.c, t.p1, e->fill0, e->fill1));
            next_ += count;
            return;
        }
        if (Subdivides(t)) {
            Triple l, r;
            Halves(t, l, r);
            EmitTree(l, out);
            EmitTree(r, out);
            return;
        }
        // One chord holding snapped points: one piece per stretch between them.
        const uint32_t s = rec_.seg0 + next_++;
        std::vector<POINT> pts;
        pts.push_back(t.p0);
        pts.insert(pts.end(), cuts_.points.begin() + cuts_.begin[s],
                   cuts_.points.begin() + cuts_.begin[s + 1]);
        pts.push_back(t.p1);
        const double cx = double(t.p1.x) - t.p0.x, cy = double(t.p1.y) - t.p0.y;
        const double len2 = cx * cx + cy * cy;
        auto param = [&](const POINT& p) {
            const double u = ((double(p.x) - t.p0.x) * cx + (double(p.y) - t.p0.y) * cy) / len2;
            return std::clamp(u, 0.0, 1.0);
        };
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const POINT a = pts[k], b = pts[k + 1];
            const double ta = param(a), tb = param(b);
            // Control of the sub-curve between the two parameters.
            const double w0 = (1 - ta) * (1 - tb), w1 = (1 - ta) * tb + ta * (1 - tb),
                         w2 = ta * tb;
            const POINT c{static_cast<int32_t>(std::llround(w0 * t.p0.x + w1 * t.c.x + w2 * t.p1.x)),
                          static_cast<int32_t>(std::llround(w0 * t.p0.y + w1 * t.c.y + w2 * t.p1.y))};
            if (LineSeg(a, b).DistanceSquared(c) < kFlattenToleranceSquared) {
                out.push_back(new Edge(a, c, b, e->fill0, e->fill1));
            } else {
                out.push_back(new Edge(a, b, e->fill0, e->fill1));
            }
        }
    }

    const EdgeRec& rec_;
    const SnapCuts& cuts_;
    std::vector<uint32_t> cutPrefix_;
    std::vector<uint32_t> junctionPrefix_;
    uint32_t next_ = 0;
};

// The quadratic form of an edge with its ends in a fixed order, so that an edge and its reverse
// compare equal.
std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t> CanonicalForm(const Edge& e) {
    const QuadBezier q = GetQuadCurvePoints(e);
    POINT a = q.start, b = q.end;
    if (b.y < a.y || (b.y == a.y && b.x < a.x)) std::swap(a, b);
    return {a.x, a.y, q.control.x, q.control.y, b.x, b.y};
}

// The working arrays of one planarization, kept per thread (geometry/scratch.h).
struct PlanarizeScratch {
    std::vector<EdgeRec> recs;
    std::vector<SnapSegment> segs;
    std::vector<Triple> leaves;
    SnapCuts cuts;
    std::vector<uint8_t> junctionAfter;
    std::vector<Edge*> pieces;
    void Recycle(ScratchBudget& budget) { RecycleScratchAll(budget, recs, segs, leaves, cuts.begin, cuts.points, junctionAfter, pieces); }
};

}  // namespace

void Shape::Planarize() {
    uint64_t work = 0;
    PlanarizeWithin(UINT64_MAX, work);
}

bool Shape::Planarize(PlanarizeBudget& budget) {
    // The shared part pays only for the work past one chord per edge.
    uint64_t read = 0;
    for (const Path* path = firstPath; path; path = path->next) {
        for (const Edge* e = path->first; e; e = e->next) read += e->start != e->end;
    }
    const uint64_t limit = std::min(budget.perShape, budget.left > UINT64_MAX - read ? UINT64_MAX : budget.left + read);
    uint64_t work = 0;
    const bool done = PlanarizeWithin(limit, work);
    budget.left -= std::min(budget.left, work - std::min(work, read));
    if (!done) budget.refused = true;
    return done;
}

uint64_t PlanarizationsSoFar() { return g_planarizations.load(std::memory_order_relaxed); }

bool Shape::PlanarizeWithin(uint64_t limit, uint64_t& work) {
    g_planarizations.fetch_add(1, std::memory_order_relaxed);
    ScratchLease<PlanarizeScratch> scratch;
    auto& recs = scratch->recs;
    auto& segs = scratch->segs;
    auto& leaves = scratch->leaves;
    bool anyCurve = false;
    work = 0;
    // Refused: the work counted up to where it stopped, and the edges untouched.
    const auto refuse = [&work, limit] {
        work = limit;
        return false;
    };
    for (Path* path = firstPath; path; path = path->next) {
        for (Edge* e = path->first; e; e = e->next) {
            if (e->start == e->end) {
                // No piece, but the map may hold a vertex there: a point that cuts.
                segs.push_back(SnapSegment{e->start, e->start});
                if (segs.size() > limit) return refuse();
                continue;
            }
            const auto seg0 = static_cast<uint32_t>(segs.size());
            if (e->straight) {
                segs.push_back(SnapSegment{e->start, e->end});
                if (segs.size() > limit) return refuse();
            } else {
                leaves.clear();
                if (!LeavesUpTo(Triple{e->start, e->control, e->end}, leaves, limit - segs.size())) return refuse();
                for (const Triple& t : leaves) segs.push_back(SnapSegment{t.p0, t.p1});
                anyCurve = anyCurve || leaves.size() > 1;
            }
            recs.push_back(EdgeRec{e, seg0, static_cast<uint32_t>(segs.size())});
        }
    }
    if (segs.empty()) {
        MarkDirty();
        return true;
    }

    SnapCuts& cuts = scratch->cuts;
    if (!SnapRound(segs, cuts, limit - segs.size())) return refuse();
    work = segs.size() + uint64_t(cuts.crossings) + cuts.points.size();
    MarkDirty();

    // A curve is also cut at the inner chord ends where another edge (not a copy of it) meets.
    auto& junctionAfter = scratch->junctionAfter;
    junctionAfter.assign(segs.size(), 0);
    if (anyCurve) {
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>, int64_t> forms;
        std::vector<int64_t> formOf(recs.size());
        for (size_t r = 0; r < recs.size(); ++r) {
            formOf[r] = forms.emplace(CanonicalForm(*recs[r].edge), int64_t(r)).first->second;
        }
        std::unordered_map<uint64_t, int64_t> owner;  // inner chord end -> form, -1 when shared
        for (size_t r = 0; r < recs.size(); ++r) {
            for (uint32_t s = recs[r].seg0; s + 1 < recs[r].seg1; ++s) {
                auto [it, fresh] = owner.emplace(Key(segs[s].b), formOf[r]);
                if (!fresh && it->second != formOf[r]) it->second = -1;
            }
        }
        auto touch = [&](const POINT& p, int64_t form) {
            auto it = owner.find(Key(p));
            if (it != owner.end() && it->second != form) it->second = -1;
        };
        for (size_t r = 0; r < recs.size(); ++r) {
            for (uint32_t s = recs[r].seg0; s < recs[r].seg1; ++s) {
                touch(segs[s].a, formOf[r]);
                touch(segs[s].b, formOf[r]);
                for (uint32_t k = cuts.begin[s]; k < cuts.begin[s + 1]; ++k) {
                    touch(cuts.points[k], formOf[r]);
                }
            }
        }
        for (size_t r = 0; r < recs.size(); ++r) {
            for (uint32_t s = recs[r].seg0; s + 1 < recs[r].seg1; ++s) {
                junctionAfter[s] = owner.find(Key(segs[s].b))->second == -1;
            }
        }
    }

    auto& pieces = scratch->pieces;
    for (const EdgeRec& rec : recs) {
        Edge* e = rec.edge;
        pieces.clear();
        if (e->straight) {
            const uint32_t s = rec.seg0;
            if (cuts.begin[s + 1] == cuts.begin[s]) continue;
            POINT from = e->start;
            for (uint32_t k = cuts.begin[s]; k < cuts.begin[s + 1]; ++k) {
                pieces.push_back(new Edge(from, cuts.points[k], e->fill0, e->fill1));
                from = cuts.points[k];
            }
            pieces.push_back(new Edge(from, e->end, e->fill0, e->fill1));
        } else {
            CurveSplitter splitter(rec, cuts, junctionAfter);
            if (!splitter.NeedsSplit()) continue;
            splitter.Emit(pieces);
        }
        Path* path = e->path;
        for (Edge* piece : pieces) path->InsertEdge(piece, e);
        path->RemoveEdge(e);
        delete e;
    }
    MarkDirty();
    return true;
}

namespace {

// One chord of an edge in the edge's direction, with the edge's fills (left fill0, right fill1).
struct StoredChord {
    POINT a, b;
    uint32_t edge;
    bool innerA, innerB;  // an end inside its curve (not the edge's start or end)
    int32_t left, right, line;
};

// One chord end at a vertex: the direction away from the vertex and the fills on its two sides
// looking that way.
struct ChordEnd {
    uint32_t vertex;
    int64_t dx, dy;
    int32_t left, right;
};

bool Before(const POINT& a, const POINT& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

int Half(int64_t dx, int64_t dy) { return (dy > 0 || (dy == 0 && dx > 0)) ? 0 : 1; }

// Order of directions by angle from +x toward +y; 0 for the same direction.
int CompareDirection(const ChordEnd& p, const ChordEnd& q) {
    const int hp = Half(p.dx, p.dy), hq = Half(q.dx, q.dy);
    if (hp != hq) return hp < hq ? -1 : 1;
    const __int128 c = __int128(p.dx) * q.dy - __int128(p.dy) * q.dx;
    return c > 0 ? -1 : (c < 0 ? 1 : 0);
}

// The check's working arrays, kept per thread: a document holds thousands of small shapes, and
// making these afresh for each one cost more than the check itself.
struct StoredCheckScratch {
    std::vector<StoredChord> chords;
    std::vector<Triple> leaves;
    std::vector<std::pair<uint64_t, uint32_t>> ends;
    std::vector<uint32_t> vertexOf;
    std::vector<std::pair<uint32_t, uint32_t>> span;
    std::vector<uint32_t> order;
    std::vector<uint32_t> active;
    std::vector<uint32_t> parent;
    std::vector<ChordEnd> around;
    // Empties what one check used; arrays that grew large on a big shape are let go.
    void Recycle(ScratchBudget& budget) { RecycleScratchAll(budget, chords, leaves, ends, vertexOf, span, order, active, parent, around); }
};

uint32_t Find(std::vector<uint32_t>& parent, uint32_t v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

}  // namespace

bool Shape::CheckStoredPlanar(bool* resolved) {
    if (resolved) *resolved = false;
    ScratchLease<StoredCheckScratch> lease;
    StoredCheckScratch& scratch = *lease;
    std::vector<StoredChord>& chords = scratch.chords;
    std::vector<Triple>& leaves = scratch.leaves;
    chords.clear();
    uint32_t edgeCount = 0;
    for (Path* path = firstPath; path; path = path->next) {
        for (Edge* e = path->first; e; e = e->next, ++edgeCount) {
            if (e->start == e->end) return false;  // a lone vertex: left to the planarization
            if (e->straight) {
                chords.push_back(StoredChord{e->start, e->end, edgeCount, false, false, e->fill0, e->fill1,
                                             path->lineIndex});
                continue;
            }
            leaves.clear();
            Leaves(Triple{e->start, e->control, e->end}, leaves);
            for (size_t k = 0; k < leaves.size(); ++k) {
                chords.push_back(StoredChord{leaves[k].p0, leaves[k].p1, edgeCount, k > 0, k + 1 < leaves.size(),
                                             e->fill0, e->fill1, path->lineIndex});
            }
        }
    }
    const size_t n = chords.size();
    if (n == 0) return true;

    // Vertices: the chord ends, each point once. A curve's inner chord end may be met by no other
    // edge (the planarization would cut the curve there).
    std::vector<std::pair<uint64_t, uint32_t>>& ends = scratch.ends;  // point key, chord * 2 + end
    ends.clear();
    ends.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        ends.emplace_back(Key(chords[i].a), uint32_t(2 * i));
        ends.emplace_back(Key(chords[i].b), uint32_t(2 * i + 1));
    }
    std::sort(ends.begin(), ends.end());
    std::vector<uint32_t>& vertexOf = scratch.vertexOf;
    vertexOf.assign(2 * n, 0);
    uint32_t vertices = 0, top = 0;
    POINT topPoint = chords[ends[0].second / 2].a;
    for (size_t i = 0; i < ends.size();) {
        const StoredChord& c0 = chords[ends[i].second / 2];
        const POINT p = (ends[i].second & 1) ? c0.b : c0.a;
        if (vertices == 0 || Before(p, topPoint)) {
            topPoint = p;
            top = vertices;
        }
        size_t j = i;
        bool inner = false, shared = false;
        const uint32_t firstEdge = chords[ends[i].second / 2].edge;
        for (; j < ends.size() && ends[j].first == ends[i].first; ++j) {
            const StoredChord& c = chords[ends[j].second / 2];
            inner = inner || ((ends[j].second & 1) ? c.innerB : c.innerA);
            shared = shared || c.edge != firstEdge;
            vertexOf[ends[j].second] = vertices;
        }
        if (inner && shared) return false;
        ++vertices;
        i = j;
    }

    // No chord twice (coinciding pieces are merged by the resolution).
    {
        std::vector<std::pair<uint32_t, uint32_t>>& span = scratch.span;
        span.resize(n);
        for (size_t i = 0; i < n; ++i) {
            span[i] = std::minmax(vertexOf[2 * i], vertexOf[2 * i + 1]);
        }
        std::sort(span.begin(), span.end());
        if (std::adjacent_find(span.begin(), span.end()) != span.end()) return false;
    }

    // Nearby pairs by a sweep over x: no proper crossing, no chord meeting the pixel of a vertex
    // other than its ends. Only pixels and crossings cut, so then the snap rounding cuts nothing.
    {
        std::vector<uint32_t>& order = scratch.order;
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        auto lo = [&](uint32_t i) { return std::min(chords[i].a.x, chords[i].b.x); };
        auto hi = [&](uint32_t i) { return std::max(chords[i].a.x, chords[i].b.x); };
        std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) { return lo(p) < lo(q); });
        const uint64_t budget = 32 * uint64_t(n) + 4096;
        uint64_t tested = 0;
        std::vector<uint32_t>& active = scratch.active;
        active.clear();
        auto meets = [](const StoredChord& s, const POINT& p) {
            return p != s.a && p != s.b && SegmentMeetsPixel(SnapSegment{s.a, s.b}, p);
        };
        for (const uint32_t i : order) {
            const StoredChord& s = chords[i];
            const int64_t sLo = lo(i);
            const int64_t sY0 = std::min(s.a.y, s.b.y), sY1 = std::max(s.a.y, s.b.y);
            for (size_t k = 0; k < active.size();) {
                const uint32_t j = active[k];
                if (int64_t(hi(j)) + 1 < sLo) {
                    active[k] = active.back();
                    active.pop_back();
                    continue;
                }
                ++k;
                const StoredChord& t = chords[j];
                if (int64_t(std::max(t.a.y, t.b.y)) + 1 < sY0 || int64_t(std::min(t.a.y, t.b.y)) - 1 > sY1) continue;
                if (++tested > budget) return false;
                const SnapSegment ss{s.a, s.b}, ts{t.a, t.b};
                if (ProperCrossing(ss, ts, nullptr)) return false;
                if (meets(s, t.a) || meets(s, t.b) || meets(t, s.a) || meets(t, s.b)) return false;
            }
            active.push_back(i);
        }
    }
    if (!resolved) return true;

    // Fills: one connected piece (a face's boundary then is one walk around it) ...
    std::vector<uint32_t>& parent = scratch.parent;
    parent.resize(vertices);
    for (uint32_t v = 0; v < vertices; ++v) parent[v] = v;
    uint32_t pieces = vertices;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = Find(parent, vertexOf[2 * i]), b = Find(parent, vertexOf[2 * i + 1]);
        if (a != b) {
            parent[a] = b;
            --pieces;
        }
    }
    if (pieces != 1) return true;
    // ... whose chords agree, around every vertex, on the fill of each wedge between two of
    // them; none stroked by nothing with one fill on both sides.
    std::vector<ChordEnd>& around = scratch.around;
    around.clear();
    around.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const StoredChord& c = chords[i];
        if (c.left < 0 || c.right < 0) return true;
        if (c.left == c.right && c.line == 0) return true;
        const int64_t dx = int64_t(c.b.x) - c.a.x, dy = int64_t(c.b.y) - c.a.y;
        around.push_back(ChordEnd{vertexOf[2 * i], dx, dy, c.left, c.right});
        around.push_back(ChordEnd{vertexOf[2 * i + 1], -dx, -dy, c.right, c.left});
    }
    bool tie = false;
    std::sort(around.begin(), around.end(), [&](const ChordEnd& p, const ChordEnd& q) {
        if (p.vertex != q.vertex) return p.vertex < q.vertex;
        const int c = CompareDirection(p, q);
        if (c == 0) tie = true;
        return c < 0;
    });
    if (tie) return true;
    // The resolution reads only which two fills each edge parts: stored with every edge's sides
    // the other way round (as the builders make them), the fills are resolved by swapping them.
    auto agree = [&](bool swapped) {
        auto L = [swapped](const ChordEnd& c) { return swapped ? c.right : c.left; };
        auto R = [swapped](const ChordEnd& c) { return swapped ? c.left : c.right; };
        for (size_t i = 0; i < around.size();) {
            size_t j = i;
            while (j < around.size() && around[j].vertex == around[i].vertex) ++j;
            // Turning from one chord toward the next sweeps the wedge on its right.
            for (size_t k = i; k < j; ++k) {
                if (R(around[k]) != L(around[k + 1 < j ? k + 1 : i])) return false;
            }
            // Above the topmost (then leftmost) vertex lies the outside, on the left of its first
            // chord in angle order.
            if (around[i].vertex == top && L(around[i]) != 0) return false;
            i = j;
        }
        return true;
    };
    const bool asStored = agree(false);
    *resolved = AdoptStoredFillSides(asStored, !asStored && agree(true));
    return true;
}

bool Shape::AdoptStoredFillSides(bool agreesAsStored, bool agreesSwapped) {
    if (!agreesAsStored) {
        if (!agreesSwapped) return false;
        for (Path* path = firstPath; path; path = path->next) {
            for (Edge* e = path->first; e; e = e->next) std::swap(e->fill0, e->fill1);
        }
        MarkDirty();
    }
    NoteResolved();
    return true;
}

}  // namespace v2

// ---------------------------------------------------------------------------------------------
// The same snapping on a planar map's pieces, kept in their split sets.

namespace v2 {

void Sweep(PlanarMap& map) {
    std::vector<SweepEdge*> forward;
    std::vector<SnapSegment> segs;
    for (Vertex* v : map.vertices) {
        if (v->cluster.empty()) segs.push_back(SnapSegment{v->Point(), v->Point()});
        for (SweepEdge* s : v->cluster) {
            if (!s->IsForward()) continue;
            forward.push_back(s);
            segs.push_back(SnapSegment{s->from->Point(), s->to->Point()});
        }
    }
    if (segs.empty()) return;
    SnapCuts cuts;
    SnapRound(segs, cuts);
    size_t k = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (segs[i].a == segs[i].b) continue;
        SweepEdge* s = forward[k++];
        for (uint32_t c = cuts.begin[i]; c < cuts.begin[i + 1]; ++c) map.AddSplitPoint(s, cuts.points[c]);
    }
}

namespace {

// The split points of a forward piece from its upper end down (ascending, except that a piece
// running down and to the left takes points of one row in descending x), reversed on request.
void AppendSplitPoints(const PlanarMap& map, const SweepEdge* f, bool fromLower, std::vector<POINT>& out) {
    const PlanarMap::SplitPoints& set = map.SplitPointsOf(f);
    std::vector<POINT> pts(set.begin(), set.end());
    if (f->Dx() < 0 && f->Dy() != 0) {
        for (size_t i = 0; i < pts.size();) {
            size_t j = i;
            while (j < pts.size() && pts[j].y == pts[i].y) ++j;
            std::reverse(pts.begin() + static_cast<std::ptrdiff_t>(i), pts.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    if (fromLower) std::reverse(pts.begin(), pts.end());
    out.insert(out.end(), pts.begin(), pts.end());
}

}  // namespace

void Edge::CollectSplitPoints(PlanarMap& map, Edge* edge, std::vector<POINT>& points, bool clear) {
    points.clear();
    points.push_back(edge->start);
    for (SweepEdge* p = edge->firstPiece; p; p = p->nextPiece) {
        SweepEdge* f = p->IsForward() ? p : p->twin;
        // The pair's ends in the edge's direction.
        const bool along = !f->reversed;
        const Vertex* a = along ? f->from : f->to;
        const Vertex* b = along ? f->to : f->from;
        if (!edge->straight && a->Point() != edge->start && a->HasOtherEdge(edge)) points.push_back(a->Point());
        AppendSplitPoints(map, f, !along, points);
        if (!edge->straight && b->Point() != edge->end && b->HasOtherEdge(edge)) points.push_back(b->Point());
        if (clear) map.ClearSplitPoints(f);
        if (edge->straight) break;
    }
    points.push_back(edge->end);
}

}  // namespace v2
