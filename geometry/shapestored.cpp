// The stored-shape check for shapes of a few straight edges (most shapes of a drawing: rectangles,
// triangles, short outlines). It decides what Shape::CheckStoredPlanar decides, on the same
// tests, but compares the few chords with each other directly instead of sorting them.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "geometry/planarshape.h"
#include "geometry/snapround.h"

namespace v2 {

namespace {

struct SmallChord {
    POINT a, b;
    uint32_t va, vb;  // vertex numbers of the ends
    int32_t left, right, line;
};

struct SmallEnd {
    int64_t dx, dy;  // away from the vertex
    int32_t left, right;
};

int Half(int64_t dx, int64_t dy) { return (dy > 0 || (dy == 0 && dx > 0)) ? 0 : 1; }

// Order of directions by angle from +x toward +y; 0 for the same direction.
int CompareDirection(const SmallEnd& p, const SmallEnd& q) {
    const int hp = Half(p.dx, p.dy), hq = Half(q.dx, q.dy);
    if (hp != hq) return hp < hq ? -1 : 1;
    const __int128 c = __int128(p.dx) * q.dy - __int128(p.dy) * q.dx;
    return c > 0 ? -1 : (c < 0 ? 1 : 0);
}

bool Before(const POINT& a, const POINT& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

}  // namespace

bool Shape::CheckSmallStoredPlanar(bool* planar, bool* resolved) {
    constexpr int kMax = kSmallStoredEdges;
    SmallChord chords[kMax];
    int n = 0;
    for (Path* path = firstPath; path; path = path->next) {
        for (Edge* e = path->first; e; e = e->next) {
            if (!e->straight || n == kMax) return false;
            chords[n++] = SmallChord{e->start, e->end, 0, 0, e->fill0, e->fill1, path->lineIndex};
        }
    }
    if (resolved) *resolved = false;
    *planar = false;
    for (int i = 0; i < n; ++i) {
        if (chords[i].a == chords[i].b) return true;  // a lone vertex: left to the planarization
    }
    *planar = true;
    if (n == 0) return true;

    // Vertices: each point once, numbered in the order met; the topmost (then leftmost) noted.
    POINT points[2 * kMax];
    uint32_t vertices = 0, top = 0;
    auto vertexOf = [&](const POINT& p) {
        for (uint32_t v = 0; v < vertices; ++v) {
            if (points[v] == p) return v;
        }
        if (vertices == 0 || Before(p, points[top])) top = vertices;
        points[vertices] = p;
        return vertices++;
    };
    for (int i = 0; i < n; ++i) {
        chords[i].va = vertexOf(chords[i].a);
        chords[i].vb = vertexOf(chords[i].b);
    }

    // No chord twice.
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if ((chords[i].va == chords[j].va && chords[i].vb == chords[j].vb) ||
                (chords[i].va == chords[j].vb && chords[i].vb == chords[j].va)) {
                *planar = false;
                return true;
            }
        }
    }

    // Pairs near each other (boxes within one unit): no proper crossing, no chord meeting the
    // pixel of a vertex other than its ends.
    auto lo = [&](int i) { return int64_t(std::min(chords[i].a.x, chords[i].b.x)); };
    auto hi = [&](int i) { return int64_t(std::max(chords[i].a.x, chords[i].b.x)); };
    auto meets = [](const SmallChord& s, const POINT& p) {
        return p != s.a && p != s.b && SegmentMeetsPixel(SnapSegment{s.a, s.b}, p);
    };
    for (int i = 0; i < n; ++i) {
        const SmallChord& s = chords[i];
        const int64_t sY0 = std::min(s.a.y, s.b.y), sY1 = std::max(s.a.y, s.b.y);
        for (int j = i + 1; j < n; ++j) {
            const SmallChord& t = chords[j];
            const bool near = lo(i) <= lo(j) ? hi(i) + 1 >= lo(j) : hi(j) + 1 >= lo(i);
            if (!near) continue;
            if (int64_t(std::max(t.a.y, t.b.y)) + 1 < sY0 || int64_t(std::min(t.a.y, t.b.y)) - 1 > sY1) continue;
            if (ProperCrossing(SnapSegment{s.a, s.b}, SnapSegment{t.a, t.b}, nullptr) || meets(s, t.a) ||
                meets(s, t.b) || meets(t, s.a) || meets(t, s.b)) {
                *planar = false;
                return true;
            }
        }
    }
    if (!resolved) return true;

    // Fills: one connected piece ...
    uint32_t piece[2 * kMax];
    for (uint32_t v = 0; v < vertices; ++v) piece[v] = v;
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < n; ++i) {
            const uint32_t a = piece[chords[i].va], b = piece[chords[i].vb];
            if (a == b) continue;
            const uint32_t keep = std::min(a, b), drop = std::max(a, b);
            for (uint32_t v = 0; v < vertices; ++v) {
                if (piece[v] == drop) piece[v] = keep;
            }
            merged = true;
        }
    }
    for (uint32_t v = 0; v < vertices; ++v) {
        if (piece[v] != 0) return true;
    }
    // ... whose chords agree, around every vertex, on the fill of each wedge between two of
    // them; none stroked by nothing with one fill on both sides.
    for (int i = 0; i < n; ++i) {
        const SmallChord& c = chords[i];
        if (c.left < 0 || c.right < 0) return true;
        if (c.left == c.right && c.line == 0) return true;
    }
    // The chord ends at each vertex in angle order (a vertex has few).
    SmallEnd ends[2 * kMax];
    uint32_t first[2 * kMax + 1];
    {
        uint32_t count[2 * kMax] = {};
        for (int i = 0; i < n; ++i) {
            ++count[chords[i].va];
            ++count[chords[i].vb];
        }
        first[0] = 0;
        for (uint32_t v = 0; v < vertices; ++v) first[v + 1] = first[v] + count[v];
        uint32_t fill[2 * kMax];
        for (uint32_t v = 0; v < vertices; ++v) fill[v] = first[v];
        for (int i = 0; i < n; ++i) {
            const SmallChord& c = chords[i];
            const int64_t dx = int64_t(c.b.x) - c.a.x, dy = int64_t(c.b.y) - c.a.y;
            ends[fill[c.va]++] = SmallEnd{dx, dy, c.left, c.right};
            ends[fill[c.vb]++] = SmallEnd{-dx, -dy, c.right, c.left};
        }
    }
    for (uint32_t v = 0; v < vertices; ++v) {
        for (uint32_t k = first[v] + 1; k < first[v + 1]; ++k) {
            const SmallEnd e = ends[k];
            uint32_t j = k;
            for (; j > first[v]; --j) {
                const int c = CompareDirection(e, ends[j - 1]);
                if (c == 0) return true;  // two chords leave the vertex the same way
                if (c > 0) break;
                ends[j] = ends[j - 1];
            }
            // (A direction equal to e's would have been the first not after it: met above.)
            ends[j] = e;
        }
    }
    auto agree = [&](bool swapped) {
        auto L = [swapped](const SmallEnd& c) { return swapped ? c.right : c.left; };
        auto R = [swapped](const SmallEnd& c) { return swapped ? c.left : c.right; };
        for (uint32_t v = 0; v < vertices; ++v) {
            const uint32_t b = first[v], e = first[v + 1];
            // Turning from one chord toward the next sweeps the wedge on its right.
            for (uint32_t k = b; k < e; ++k) {
                if (R(ends[k]) != L(ends[k + 1 < e ? k + 1 : b])) return false;
            }
            // Above the topmost vertex lies the outside, on the left of its first chord in angle
            // order.
            if (v == top && L(ends[b]) != 0) return false;
        }
        return true;
    };
    const bool asStored = agree(false);
    *resolved = AdoptStoredFillSides(asStored, !asStored && agree(true));
    return true;
}

}  // namespace v2
