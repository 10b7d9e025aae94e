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
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "geometry/bezier.h"
#include "geometry/planarmap.h"
#include "geometry/planarshape.h"
#include "geometry/snapround.h"

namespace v2 {

namespace {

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

}  // namespace

void Shape::Planarize() {
    std::vector<EdgeRec> recs;
    std::vector<SnapSegment> segs;
    std::vector<Triple> leaves;
    bool anyCurve = false;
    for (Path* path = firstPath; path; path = path->next) {
        for (Edge* e = path->first; e; e = e->next) {
            if (e->start == e->end) {
                // No piece, but the map may hold a vertex there: a point that cuts.
                segs.push_back(SnapSegment{e->start, e->start});
                continue;
            }
            const auto seg0 = static_cast<uint32_t>(segs.size());
            if (e->straight) {
                segs.push_back(SnapSegment{e->start, e->end});
            } else {
                leaves.clear();
                Leaves(Triple{e->start, e->control, e->end}, leaves);
                for (const Triple& t : leaves) segs.push_back(SnapSegment{t.p0, t.p1});
                anyCurve = anyCurve || leaves.size() > 1;
            }
            recs.push_back(EdgeRec{e, seg0, static_cast<uint32_t>(segs.size())});
        }
    }
    MarkDirty();
    if (segs.empty()) return;

    SnapCuts cuts;
    SnapRound(segs, cuts);

    // A curve is also cut at the inner chord ends where another edge (not a copy of it) meets.
    std::vector<uint8_t> junctionAfter(segs.size(), 0);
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

    std::vector<Edge*> pieces;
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
