#pragma once
// Feature pairs of the image tween and the three triangle meshes that carry them: one over the
// start picture, one over the end picture and one over the in-between frame. The start mesh is
// kept a Delaunay triangulation of the start positions (exact integer predicates); the end and
// in-between meshes repeat every change of the start mesh with their own positions, so the three
// always share one topology and triangle k of one mesh is the partner of triangle k of the others.
//
// Positions are integers in 1/32 pixel. A mesh rectangle is at most kMaxMeshPixels wide and high,
// so every coordinate fits 22 bits and the in-circle determinant fits __int128 with room to spare.
//
// Thread safety: a mesh set is used by one thread at a time; its const functions may run on several
// threads at once. ImageOrientation and ImageInCircle may run concurrently.

#include <cstdint>
#include <memory>
#include <vector>

struct ImagePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ImagePoint&) const = default;
};

// A point on the start picture and the point on the end picture it travels to.
struct CImageFeaturePair {
    ImagePoint start;  // 1/32 pixel on the start picture
    ImagePoint end;    // 1/32 pixel on the end picture
    ImagePoint mid;    // the in-between point: whole pixels of the current frame
    float midX = 0;    // the in-between point, unrounded (pixels)
    float midY = 0;
    int32_t kind = 2;
};

using ImagePairList = std::vector<std::unique_ptr<CImageFeaturePair>>;

// Largest mesh rectangle side (pixels): the largest picture an image object can describe.
inline constexpr int32_t kMaxMeshPixels = 65535;

// Index reported for a vertex or neighbour that is not there.
inline constexpr int32_t kNoTriangle = -1;

struct CImageTriangle {
    int32_t v[3] = {0, 0, 0};  // pair indexes, in order
    // nb[k] lies across the edge from v[k] to v[(k + 1) % 3]; kNoTriangle on the rectangle's border
    int32_t nb[3] = {kNoTriangle, kNoTriangle, kNoTriangle};
    bool alive = true;  // false once replaced by a split or a flip
};

enum class ImageMeshSide { kStart = 0, kEnd = 1, kMiddle = 2 };

// One of the three meshes. A replaced triangle is marked dead and its slot is reused by a later
// one, so the arrays stay about twice as long as the number of pairs.
class CImageMesh {
public:
    ImageMeshSide side = ImageMeshSide::kStart;
    std::vector<CImageTriangle> triangles;

    ImagePoint Position(const ImagePairList& pairs, int32_t pair) const;
};

// Sign of the turn from A -> B to P: 1 left, -1 right, 0 on the line (y grows downwards, so
// "left" is as seen on screen mirrored; only the sign's consistency matters).
int ImageOrientation(ImagePoint a, ImagePoint b, ImagePoint p);

// Exact in-circle test for coordinates within +-2^26: > 0 when d lies strictly inside the circle
// through a, b, c, < 0 strictly outside, 0 on it or when a, b, c are collinear.
int ImageInCircle(ImagePoint a, ImagePoint b, ImagePoint c, ImagePoint d);

// The three meshes of one morph over a pair list owned by the caller, whose first four pairs are
// the picture corners (0, 0), (0, h), (w, h), (w, 0) of each side.
class CImageMeshSet {
public:
    CImageMeshSet() = default;

    // Two triangles (corner 0, 1, 2) and (corner 0, 2, 3) in each mesh.
    void Build(const ImagePairList* pairs);
    void Clear();

    struct Location {
        int32_t triangle = kNoTriangle;
        int32_t edge = -1;  // the edge the point lies on, or -1 when strictly inside
    };
    // The start-mesh triangle holding the point (start positions), or none.
    Location Locate(ImagePoint p);

    // Inserts pair `index` (start position located in the start mesh) into all three meshes and
    // restores the Delaunay property by edge flips. False, with the meshes untouched, when the
    // point is not strictly inside the start rectangle (pair 2 holds its far corner) or coincides
    // with a vertex. The corners must be at most kMaxMeshPixels x 32 from the origin.
    bool Insert(int32_t index);

    const CImageMesh& Mesh(ImageMeshSide side) const { return meshes_[static_cast<int>(side)]; }
    const CImageMesh& StartMesh() const { return meshes_[0]; }
    size_t AliveCount() const { return alive_; }

private:
    ImagePoint StartPos(int32_t pair) const { return (*pairs_)[static_cast<size_t>(pair)]->start; }
    // A free slot (a dead triangle's or a new one) in every mesh.
    int32_t Alloc();
    // Stores the same live triangle in slot t of every mesh.
    void Set(int32_t t, int32_t v0, int32_t v1, int32_t v2, int32_t n0, int32_t n1, int32_t n2);
    void Kill(int32_t t);
    // A live triangle near p to start the point search from.
    int32_t StartNear(ImagePoint p) const;
    size_t Cell(ImagePoint p) const;
    void SetNeighbour(int32_t t, int32_t edge, int32_t value);
    // Replaces `from` with `to` in t's neighbours (t may be kNoTriangle).
    void Repoint(int32_t t, int32_t from, int32_t to);
    int32_t EdgeTo(int32_t t, int32_t other) const;
    bool Inside(int32_t t, ImagePoint p, int32_t& edge) const;
    void Legalize();
    const CImageTriangle& Tri(int32_t t) const { return meshes_[0].triangles[static_cast<size_t>(t)]; }

    const ImagePairList* pairs_ = nullptr;
    CImageMesh meshes_[3];
    std::vector<std::pair<int32_t, int32_t>> work_;
    std::vector<int32_t> free_;        // dead slots
    std::vector<int32_t> vertexTri_;   // per pair: a live triangle holding it, or kNoTriangle
    std::vector<int32_t> grid_;        // per cell of the start rectangle: the last pair put there
    ImagePoint extent_;                // the start rectangle's far corner
    int32_t last_ = 0;
    size_t alive_ = 0;
};
