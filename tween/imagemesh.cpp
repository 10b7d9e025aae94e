#include "tween/imagemesh.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

int Sign128(__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int64_t Cross(ImagePoint a, ImagePoint b, ImagePoint p) {
    return (int64_t{b.x} - a.x) * (int64_t{p.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{p.x} - a.x);
}

}  // namespace

ImagePoint CImageMesh::Position(const ImagePairList& pairs, int32_t pair) const {
    const CImageFeaturePair& p = *pairs[static_cast<size_t>(pair)];
    switch (side) {
        case ImageMeshSide::kStart: return p.start;
        case ImageMeshSide::kEnd: return p.end;
        case ImageMeshSide::kMiddle: return p.mid;
    }
    return p.start;
}

int ImageOrientation(ImagePoint a, ImagePoint b, ImagePoint p) {
    const int64_t c = Cross(a, b, p);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

int ImageInCircle(ImagePoint a, ImagePoint b, ImagePoint c, ImagePoint d) {
    const int orient = ImageOrientation(a, b, c);
    if (orient == 0) return 0;
    const __int128 adx = int64_t{a.x} - d.x, ady = int64_t{a.y} - d.y;
    const __int128 bdx = int64_t{b.x} - d.x, bdy = int64_t{b.y} - d.y;
    const __int128 cdx = int64_t{c.x} - d.x, cdy = int64_t{c.y} - d.y;
    const __int128 alift = adx * adx + ady * ady;
    const __int128 blift = bdx * bdx + bdy * bdy;
    const __int128 clift = cdx * cdx + cdy * cdy;
    const __int128 bc = bdx * cdy - cdx * bdy;
    const __int128 ca = cdx * ady - adx * cdy;
    const __int128 ab = adx * bdy - bdx * ady;
    // Coordinates within +-2^26 keep every difference under 2^27, lifts and cross terms under
    // 2^55 and each product under 2^110, so the sum is exact.
    const __int128 det = alift * bc + blift * ca + clift * ab;
    return Sign128(det) * orient;
}

namespace {
constexpr int32_t kGridSide = 64;
}  // namespace

void CImageMeshSet::Clear() {
    for (CImageMesh& m : meshes_) m.triangles.clear();
    work_.clear();
    free_.clear();
    vertexTri_.clear();
    // The grid is made by the first insertion: a cleared set (every frame clip's morph starts as
    // one) costs no allocation.
    grid_.clear();
    last_ = 0;
    alive_ = 0;
}

void CImageMeshSet::Build(const ImagePairList* pairs) {
    Clear();
    pairs_ = pairs;
    for (int s = 0; s < 3; ++s) meshes_[s].side = static_cast<ImageMeshSide>(s);
    if (!pairs_ || pairs_->size() < 4) return;
    extent_ = StartPos(2);
    const int32_t t0 = Alloc(), t1 = Alloc();
    Set(t0, 0, 1, 2, kNoTriangle, kNoTriangle, t1);
    Set(t1, 0, 2, 3, t0, kNoTriangle, kNoTriangle);
}

int32_t CImageMeshSet::Alloc() {
    if (!free_.empty()) {
        const int32_t t = free_.back();
        free_.pop_back();
        return t;
    }
    for (CImageMesh& m : meshes_) m.triangles.emplace_back().alive = false;
    return static_cast<int32_t>(meshes_[0].triangles.size() - 1);
}

void CImageMeshSet::Set(int32_t t, int32_t v0, int32_t v1, int32_t v2, int32_t n0, int32_t n1, int32_t n2) {
    CImageTriangle tri;
    tri.v[0] = v0;
    tri.v[1] = v1;
    tri.v[2] = v2;
    tri.nb[0] = n0;
    tri.nb[1] = n1;
    tri.nb[2] = n2;
    for (CImageMesh& m : meshes_) m.triangles[static_cast<size_t>(t)] = tri;
    ++alive_;
    // Every vertex of a replaced triangle is in one of its replacements, so this stays live.
    for (int32_t v : tri.v) {
        if (static_cast<size_t>(v) >= vertexTri_.size()) vertexTri_.resize(static_cast<size_t>(v) + 1, kNoTriangle);
        vertexTri_[static_cast<size_t>(v)] = t;
    }
}

void CImageMeshSet::Kill(int32_t t) {
    for (CImageMesh& m : meshes_) m.triangles[static_cast<size_t>(t)].alive = false;
    free_.push_back(t);
    --alive_;
}

size_t CImageMeshSet::Cell(ImagePoint p) const {
    const int64_t cx = extent_.x > 0 ? int64_t{p.x} * kGridSide / extent_.x : 0;
    const int64_t cy = extent_.y > 0 ? int64_t{p.y} * kGridSide / extent_.y : 0;
    const int64_t x = cx < 0 ? 0 : (cx >= kGridSide ? kGridSide - 1 : cx);
    const int64_t y = cy < 0 ? 0 : (cy >= kGridSide ? kGridSide - 1 : cy);
    return static_cast<size_t>(y * kGridSide + x);
}

// The search starts at a triangle of a pair inserted in the point's grid cell or close to it,
// so a walk takes a few steps whatever the number of pairs.
int32_t CImageMeshSet::StartNear(ImagePoint p) const {
    if (grid_.empty()) return kNoTriangle;  // nothing inserted since the set was cleared
    const size_t cell = Cell(p);
    const int32_t cx = static_cast<int32_t>(cell % kGridSide), cy = static_cast<int32_t>(cell / kGridSide);
    for (int32_t r = 0; r <= 2; ++r) {
        for (int32_t y = cy - r; y <= cy + r; ++y) {
            for (int32_t x = cx - r; x <= cx + r; ++x) {
                if (x < 0 || y < 0 || x >= kGridSide || y >= kGridSide) continue;
                if (std::max(std::abs(x - cx), std::abs(y - cy)) != r) continue;
                const int32_t v = grid_[static_cast<size_t>(y) * kGridSide + static_cast<size_t>(x)];
                if (v < 0 || static_cast<size_t>(v) >= vertexTri_.size()) continue;
                const int32_t t = vertexTri_[static_cast<size_t>(v)];
                if (t != kNoTriangle && Tri(t).alive) return t;
            }
        }
    }
    return kNoTriangle;
}

void CImageMeshSet::SetNeighbour(int32_t t, int32_t edge, int32_t value) {
    for (CImageMesh& m : meshes_) m.triangles[static_cast<size_t>(t)].nb[edge] = value;
}

void CImageMeshSet::Repoint(int32_t t, int32_t from, int32_t to) {
    if (t == kNoTriangle) return;
    const int32_t e = EdgeTo(t, from);
    if (e >= 0) SetNeighbour(t, e, to);
}

int32_t CImageMeshSet::EdgeTo(int32_t t, int32_t other) const {
    const CImageTriangle& tri = Tri(t);
    for (int32_t k = 0; k < 3; ++k)
        if (tri.nb[k] == other) return k;
    return -1;
}

// Triangles turn the way the initial corners do (negative cross product): a point is inside
// when it is on that side of, or on, every edge.
bool CImageMeshSet::Inside(int32_t t, ImagePoint p, int32_t& edge) const {
    const CImageTriangle& tri = Tri(t);
    edge = -1;
    int zeros = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const int64_t c = Cross(StartPos(tri.v[k]), StartPos(tri.v[(k + 1) % 3]), p);
        if (c > 0) return false;
        if (c == 0) {
            edge = k;
            ++zeros;
        }
    }
    if (zeros > 1) edge = -2;  // a vertex
    return true;
}

CImageMeshSet::Location CImageMeshSet::Locate(ImagePoint p) {
    Location loc;
    const auto& tris = meshes_[0].triangles;
    if (alive_ == 0) return loc;
    int32_t t = StartNear(p);
    if (t == kNoTriangle && last_ >= 0 && static_cast<size_t>(last_) < tris.size() &&
        tris[static_cast<size_t>(last_)].alive)
        t = last_;
    if (t == kNoTriangle) {
        for (size_t i = tris.size(); i-- > 0;)
            if (tris[i].alive) {
                t = static_cast<int32_t>(i);
                break;
            }
    }
    // Visibility walk: cross the first edge that has the point strictly on its outer side. On a
    // Delaunay mesh it ends; the step budget guards the walk anyway, and a full scan follows.
    size_t budget = alive_ + 8;
    while (t != kNoTriangle && budget-- > 0) {
        const CImageTriangle& tri = Tri(t);
        int32_t next = -2;
        for (int32_t k = 0; k < 3; ++k) {
            if (Cross(StartPos(tri.v[k]), StartPos(tri.v[(k + 1) % 3]), p) > 0) {
                next = tri.nb[k];
                break;
            }
        }
        if (next == -2) {
            int32_t edge;
            Inside(t, p, edge);
            last_ = t;
            loc.triangle = t;
            loc.edge = edge;
            return loc;
        }
        t = next;
    }
    for (size_t i = 0; i < tris.size(); ++i) {
        int32_t edge;
        if (tris[i].alive && Inside(static_cast<int32_t>(i), p, edge)) {
            last_ = static_cast<int32_t>(i);
            loc.triangle = last_;
            loc.edge = edge;
            return loc;
        }
    }
    return loc;
}

bool CImageMeshSet::Insert(int32_t index) {
    if (!pairs_ || index < 4 || static_cast<size_t>(index) >= pairs_->size()) return false;
    const ImagePoint p = StartPos(index);
    const ImagePoint corner = StartPos(2);  // (w, h) of the start rectangle
    if (p.x <= 0 || p.y <= 0 || p.x >= corner.x || p.y >= corner.y) return false;
    const Location loc = Locate(p);
    if (loc.triangle == kNoTriangle || loc.edge == -2) return false;
    const int32_t t = loc.triangle;
    const CImageTriangle T = Tri(t);
    if (loc.edge < 0) {
        // Strictly inside: one new triangle per edge of T, in edge order.
        const int32_t n[3] = {Alloc(), Alloc(), Alloc()};
        for (int32_t k = 0; k < 3; ++k) Set(n[k], T.v[k], T.v[(k + 1) % 3], index, T.nb[k], n[(k + 1) % 3], n[(k + 2) % 3]);
        Kill(t);
        for (int32_t k = 0; k < 3; ++k) {
            Repoint(T.nb[k], t, n[k]);
            if (T.nb[k] != kNoTriangle) work_.emplace_back(n[k], T.nb[k]);
        }
    } else {
        // On edge k of T: T and its neighbour U across that edge become four triangles.
        const int32_t k = loc.edge;
        const int32_t u = T.nb[k];
        if (u == kNoTriangle) return false;  // on the rectangle's border
        const CImageTriangle U = Tri(u);
        const int32_t j = EdgeTo(u, t);
        if (j < 0) return false;
        const int32_t k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const int32_t j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        const int32_t tA = Alloc(), tB = Alloc(), uA = Alloc(), uB = Alloc();
        // tA = (T.v[k1], T.v[k2], P), tB = (T.v[k2], T.v[k], P),
        // uA = (U.v[j1], U.v[j2], P), uB = (U.v[j2], U.v[j], P); U.v[j1] = T.v[k], U.v[j] = T.v[k1].
        Set(tA, T.v[k1], T.v[k2], index, T.nb[k1], tB, uB);
        Set(tB, T.v[k2], T.v[k], index, T.nb[k2], uA, tA);
        Set(uA, U.v[j1], U.v[j2], index, U.nb[j1], uB, tB);
        Set(uB, U.v[j2], U.v[j], index, U.nb[j2], tA, uA);
        Kill(t);
        Kill(u);
        Repoint(T.nb[k1], t, tA);
        Repoint(T.nb[k2], t, tB);
        Repoint(U.nb[j1], u, uA);
        Repoint(U.nb[j2], u, uB);
        const std::pair<int32_t, int32_t> outer[4] = {
            {tA, T.nb[k1]}, {tB, T.nb[k2]}, {uA, U.nb[j1]}, {uB, U.nb[j2]}};
        for (const auto& e : outer)
            if (e.second != kNoTriangle) work_.push_back(e);
    }
    if (grid_.empty()) grid_.assign(size_t{kGridSide} * kGridSide, -1);
    grid_[Cell(p)] = index;
    Legalize();
    return true;
}

void CImageMeshSet::Legalize() {
    while (!work_.empty()) {
        const auto [t, u] = work_.back();
        work_.pop_back();
        if (!Tri(t).alive || !Tri(u).alive) continue;
        const int32_t i = EdgeTo(t, u);
        const int32_t j = EdgeTo(u, t);
        if (i < 0 || j < 0) continue;
        const CImageTriangle T = Tri(t);
        const CImageTriangle U = Tri(u);
        // T = (a, b, c) with the shared edge a -> b; U = (b, a, d).
        const int32_t a = T.v[i], b = T.v[(i + 1) % 3], c = T.v[(i + 2) % 3];
        const int32_t d = U.v[(j + 2) % 3];
        const ImagePoint pa = StartPos(a), pb = StartPos(b), pc = StartPos(c), pd = StartPos(d);
        // Strictly inside only: co-circular points keep their diagonal, so flips cannot cycle.
        if (ImageInCircle(pa, pb, pc, pd) <= 0) continue;
        // The quadrilateral a, d, b, c must be strictly convex for the other diagonal.
        if (Cross(pa, pd, pc) >= 0 || Cross(pd, pb, pc) >= 0) continue;
        const int32_t tOuter1 = T.nb[(i + 1) % 3], tOuter2 = T.nb[(i + 2) % 3];
        const int32_t uOuter1 = U.nb[(j + 1) % 3], uOuter2 = U.nb[(j + 2) % 3];
        const int32_t n0 = Alloc(), n1 = Alloc();
        // n0 = (a, d, c): a -> d is U's edge j + 1, c -> a is T's edge i + 2.
        // n1 = (d, b, c): d -> b is U's edge j + 2, b -> c is T's edge i + 1.
        Set(n0, a, d, c, uOuter1, n1, tOuter2);
        Set(n1, d, b, c, uOuter2, tOuter1, n0);
        Kill(t);
        Kill(u);
        Repoint(uOuter1, u, n0);
        Repoint(tOuter2, t, n0);
        Repoint(uOuter2, u, n1);
        Repoint(tOuter1, t, n1);
        if (uOuter1 != kNoTriangle) work_.emplace_back(n0, uOuter1);
        if (tOuter2 != kNoTriangle) work_.emplace_back(n0, tOuter2);
        if (uOuter2 != kNoTriangle) work_.emplace_back(n1, uOuter2);
        if (tOuter1 != kNoTriangle) work_.emplace_back(n1, tOuter1);
        last_ = n0;
    }
}
