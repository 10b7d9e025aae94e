// The feature-point meshes: the insertion cases of a morph one by one, and random point sets
// whose meshes are checked against a brute-force empty-circle test, an exact area sum and the
// shared topology of the three meshes.
#include "tween/imagemesh.h"
#include "tween/imagemorph.h"
#include "model/binstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 568 * 32;  // the mesh rectangle of a morph without pictures (1/32 pixel)
constexpr int32_t kH = 427 * 32;

std::unique_ptr<CImageFeaturePair> Pair(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    auto p = std::make_unique<CImageFeaturePair>();
    p->start = {sx, sy};
    p->end = {ex, ey};
    return p;
}

// Triangles of the start mesh still in use.
std::vector<CImageTriangle> Alive(const CImageMesh& mesh) {
    std::vector<CImageTriangle> out;
    for (const CImageTriangle& t : mesh.triangles)
        if (t.alive) out.push_back(t);
    return out;
}

// Does the mesh hold the edge between pairs a and b?
bool HasEdge(const CImageMesh& mesh, int32_t a, int32_t b) {
    for (const CImageTriangle& t : Alive(mesh))
        for (int k = 0; k < 3; ++k)
            if ((t.v[k] == a && t.v[(k + 1) % 3] == b) || (t.v[k] == b && t.v[(k + 1) % 3] == a)) return true;
    return false;
}

struct AddCase {
    std::string name;
    std::vector<std::array<int32_t, 4>> pairs;  // start x, y, end x, y in 1/32 pixel
    std::vector<int32_t> indexes;               // expected index of each, -1 refused
    size_t triangles;                           // alive triangles afterwards
};

}  // namespace

TEST(ImageMesh, AddingPairsToANewMorph) {
    const std::vector<AddCase> cases = {
        {"new morph", {}, {}, 2},
        {"inside a triangle", {{3200, 3200, 3200, 3200}}, {4}, 4},
        {"on the diagonal", {{kW / 2, kH / 2, 100, 100}}, {4}, 4},
        {"on the left border", {{0, 500, 500, 500}}, {-1}, 2},
        {"on the top border", {{500, 0, 500, 500}}, {-1}, 2},
        {"on the right border", {{kW - 1, 500, 500, 500}}, {-1}, 2},
        {"on the bottom border", {{500, kH - 1, 500, 500}}, {-1}, 2},
        {"end point on the border", {{500, 500, 500, 0}}, {-1}, 2},
        {"outside", {{kW + 100, 500, 500, 500}}, {-1}, 2},
        {"negative", {{-500, 500, 500, 500}}, {-1}, 2},
        {"duplicate start", {{3200, 3200, 3200, 3200}, {3200, 3200, 4000, 4000}}, {4, -1}, 4},
        {"duplicate end", {{3200, 3200, 3200, 3200}, {4000, 4000, 3200, 3200}}, {4, -1}, 4},
        {"two inside", {{3200, 3200, 3200, 3200}, {9000, 6000, 9000, 6000}}, {4, 5}, 6},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImageMorph morph;
        // A refused pair still builds the engine: four corner pairs, two triangles per mesh.
        int32_t index = 7;
        EXPECT_EQ(morph.AddFeaturePair(Pair(0, 0, 0, 0), &index), nullptr);
        EXPECT_EQ(index, -1);
        for (size_t k = 0; k < c.pairs.size(); ++k) {
            const auto& p = c.pairs[k];
            CImageFeaturePair* added = morph.AddFeaturePair(Pair(p[0], p[1], p[2], p[3]), &index);
            EXPECT_EQ(index, c.indexes[k]) << k;
            EXPECT_EQ(added != nullptr, c.indexes[k] >= 0) << k;
        }
        EXPECT_EQ(morph.Pairs().size(), 4 + std::count_if(c.indexes.begin(), c.indexes.end(), [](int32_t i) { return i >= 0; }));
        EXPECT_EQ(morph.Meshes().AliveCount(), c.triangles);
        EXPECT_EQ(Alive(morph.Meshes().StartMesh()).size(), c.triangles);
    }
}

TEST(ImageMesh, CornersAndDiagonalOfANewMorph) {
    CImageMorph morph;
    morph.AddFeaturePair(nullptr, nullptr);
    const ImagePairList& pairs = morph.Pairs();
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0]->start, (ImagePoint{0, 0}));
    EXPECT_EQ(pairs[1]->start, (ImagePoint{0, kH}));
    EXPECT_EQ(pairs[2]->start, (ImagePoint{kW, kH}));
    EXPECT_EQ(pairs[3]->start, (ImagePoint{kW, 0}));
    const auto tris = Alive(morph.Meshes().StartMesh());
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(std::vector<int32_t>(tris[0].v, tris[0].v + 3), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<int32_t>(tris[1].v, tris[1].v + 3), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(tris[0].nb[2], 1);
    EXPECT_EQ(tris[1].nb[0], 0);
}

TEST(ImageMesh, LongDiagonalIsFlipped) {
    // A point inside (corner 0, 1, 2) lies inside the circle of (corner 0, 2, 3) too: the
    // quadrilateral corner 0, the point, corner 2, corner 3 trades the long corner diagonal for
    // the short one from the point to corner 3.
    CImageMorph morph;
    int32_t a = -1, b = -1;
    ASSERT_NE(morph.AddFeaturePair(Pair(kW / 2 - 40 * 32, 20 * 32 + kH / 2, kW / 2, 20 * 32), &a), nullptr);
    const CImageMesh& mesh = morph.Meshes().StartMesh();
    EXPECT_FALSE(HasEdge(mesh, 0, 2));
    for (int32_t corner = 0; corner < 4; ++corner) EXPECT_TRUE(HasEdge(mesh, a, corner)) << corner;
    // A second point near the top edge, straight above the first: their short connection
    // replaces the fan edge it crosses.
    ASSERT_NE(morph.AddFeaturePair(Pair(kW / 2 + 5, 20 * 32, kW / 2, kH - 20 * 32), &b), nullptr);
    EXPECT_TRUE(HasEdge(mesh, a, b));
    EXPECT_EQ(morph.Meshes().AliveCount(), 6u);
}

// ---------------------------------------------------------------------------------------------
// Random point sets

namespace {

// Written independently of the mesh: the sign of the lifted 3 x 3 determinant expanded along
// its first row, times the orientation of a, b, c; > 0 when d is strictly inside.
int BruteInCircle(ImagePoint a, ImagePoint b, ImagePoint c, ImagePoint d) {
    using I = __int128;
    const I ax = a.x - I{d.x}, ay = a.y - I{d.y}, bx = b.x - I{d.x}, by = b.y - I{d.y};
    const I cx = c.x - I{d.x}, cy = c.y - I{d.y};
    const I az = ax * ax + ay * ay, bz = bx * bx + by * by, cz = cx * cx + cy * cy;
    const I det = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    const I orient = (I{b.x} - a.x) * (I{c.y} - a.y) - (I{b.y} - a.y) * (I{c.x} - a.x);
    if (orient == 0) return 0;
    const int s = det > 0 ? 1 : (det < 0 ? -1 : 0);
    return orient > 0 ? s : -s;
}

struct MeshFixture {
    ImagePairList pairs;
    CImageMeshSet meshes;
    size_t inserted = 0;

    MeshFixture(int32_t w, int32_t h) {
        const ImagePoint c[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
        for (const ImagePoint& p : c) {
            auto pair = std::make_unique<CImageFeaturePair>();
            pair->start = p;
            pair->end = ImagePoint{p.x / 2, p.y / 2};
            pair->mid = ImagePoint{p.x / 3, p.y / 3};
            pairs.push_back(std::move(pair));
        }
        meshes.Build(&pairs);
    }
    bool Add(ImagePoint p) {
        auto pair = std::make_unique<CImageFeaturePair>();
        pair->start = p;
        pair->end = ImagePoint{p.y, p.x};
        pairs.push_back(std::move(pair));
        if (meshes.Insert(static_cast<int32_t>(pairs.size() - 1))) {
            ++inserted;
            return true;
        }
        pairs.pop_back();
        return false;
    }

    // Every check of a sound Delaunay mesh over the rectangle.
    void Check(int32_t w, int32_t h) const {
        const CImageMesh& start = meshes.Mesh(ImageMeshSide::kStart);
        const CImageMesh& end = meshes.Mesh(ImageMeshSide::kEnd);
        const CImageMesh& middle = meshes.Mesh(ImageMeshSide::kMiddle);
        // One topology: the same triangles, vertices and neighbours, in the same order.
        ASSERT_EQ(start.triangles.size(), end.triangles.size());
        ASSERT_EQ(start.triangles.size(), middle.triangles.size());
        for (size_t t = 0; t < start.triangles.size(); ++t) {
            for (const CImageMesh* other : {&end, &middle}) {
                const CImageTriangle& a = start.triangles[t];
                const CImageTriangle& b = other->triangles[t];
                ASSERT_EQ(a.alive, b.alive);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(a.v[k], b.v[k]);
                    ASSERT_EQ(a.nb[k], b.nb[k]);
                }
            }
        }
        __int128 area = 0;
        std::set<int32_t> used;
        size_t alive = 0;
        for (size_t t = 0; t < start.triangles.size(); ++t) {
            const CImageTriangle& tri = start.triangles[t];
            if (!tri.alive) continue;
            ++alive;
            const ImagePoint a = pairs[tri.v[0]]->start, b = pairs[tri.v[1]]->start, c = pairs[tri.v[2]]->start;
            const __int128 doubled = (__int128{b.x} - a.x) * (c.y - a.y) - (__int128{b.y} - a.y) * (c.x - a.x);
            ASSERT_LT(doubled, 0) << "triangle " << t << " is flat or turned";
            area -= doubled;
            for (int k = 0; k < 3; ++k) {
                used.insert(tri.v[k]);
                // Neighbours agree: across edge k lies a live triangle holding the reversed edge.
                const int32_t n = tri.nb[k];
                const int32_t p = tri.v[k], q = tri.v[(k + 1) % 3];
                if (n == kNoTriangle) {
                    const ImagePoint pp = pairs[p]->start, qp = pairs[q]->start;
                    const bool onBorder = (pp.x == qp.x && (pp.x == 0 || pp.x == w)) ||
                                          (pp.y == qp.y && (pp.y == 0 || pp.y == h));
                    ASSERT_TRUE(onBorder) << "open inner edge of triangle " << t;
                    continue;
                }
                const CImageTriangle& other = start.triangles[static_cast<size_t>(n)];
                ASSERT_TRUE(other.alive);
                bool found = false;
                for (int j = 0; j < 3; ++j)
                    found |= other.v[j] == q && other.v[(j + 1) % 3] == p && other.nb[j] == static_cast<int32_t>(t);
                ASSERT_TRUE(found) << "neighbours " << t << " and " << n;
                // Interior edge: the far vertex of the neighbour is not strictly inside.
                int32_t far = -1;
                for (int j = 0; j < 3; ++j)
                    if (other.v[j] != p && other.v[j] != q) far = other.v[j];
                ASSERT_LE(BruteInCircle(a, b, c, pairs[far]->start), 0) << "edge " << p << "-" << q;
            }
            // Brute force: no point of the whole set lies strictly inside the circumcircle.
            for (const auto& pair : pairs) ASSERT_LE(BruteInCircle(a, b, c, pair->start), 0);
        }
        EXPECT_EQ(area, __int128{2} * w * h);  // the triangles tile the rectangle
        EXPECT_EQ(alive, 2 * inserted + 2);    // Euler: every point adds two triangles
        EXPECT_EQ(alive, meshes.AliveCount());
        EXPECT_EQ(used.size(), pairs.size());
    }
};

}  // namespace

TEST(ImageMesh, RandomPointSetsStayDelaunay) {
    struct Set {
        const char* name;
        int32_t w, h;  // rectangle in 1/32 pixel
        int kind;      // 0 uniform, 1 co-circular grid, 2 near-collinear runs
    };
    const int32_t full = kMaxMeshPixels * 32;
    const Set sets[] = {
        {"uniform, small picture", kW, kH, 0},
        {"uniform, full range", full, full, 0},
        {"grid, small picture", kW, kH, 1},
        {"grid, full range", full, full, 1},
        {"near-collinear, full range", full, full, 2},
        {"near-collinear, thin picture", full, 64 * 32, 2},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        std::mt19937 rng(1234);
        std::vector<ImagePoint> points;
        if (s.kind == 0) {
            std::uniform_int_distribution<int32_t> dx(1, s.w - 2), dy(1, s.h - 2);
            for (int k = 0; k < 1000; ++k) points.push_back({dx(rng), dy(rng)});
        } else if (s.kind == 1) {
            // A 32 x 32 grid: every four neighbouring points are co-circular.
            for (int i = 1; i <= 32; ++i)
                for (int j = 1; j <= 32; ++j) points.push_back({s.w / 33 * i, s.h / 33 * j});
            std::shuffle(points.begin(), points.end(), rng);
        } else {
            // Runs along long lines, each point off the line by at most one unit.
            std::uniform_int_distribution<int32_t> off(-1, 1);
            for (int run = 0; run < 4; ++run) {
                for (int k = 1; k <= 250; ++k) {
                    const int64_t x = int64_t{s.w - 2} * k / 251 + 1;
                    const int64_t y = run % 2 == 0 ? int64_t{s.h} * (run + 1) / 5 + off(rng)
                                      : int64_t{s.h - 4} * (run == 1 ? k : 251 - k) / 251 + 2 + off(rng);
                    points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(std::clamp<int64_t>(y, 1, s.h - 2))});
                }
            }
            std::shuffle(points.begin(), points.end(), rng);
        }
        MeshFixture mesh(s.w, s.h);
        std::set<std::pair<int32_t, int32_t>> distinct;
        for (const ImagePoint& p : points) {
            const bool fresh = distinct.insert({p.x, p.y}).second;
            EXPECT_EQ(mesh.Add(p), fresh) << p.x << "," << p.y;
        }
        EXPECT_GT(mesh.inserted, 900u);
        mesh.Check(s.w, s.h);
        // Points on the border or outside are refused and leave the mesh as it was.
        for (ImagePoint bad : {ImagePoint{0, s.h / 2}, ImagePoint{s.w, s.h / 2}, ImagePoint{-5, 7},
                               ImagePoint{s.w / 2, s.h + 1}, ImagePoint{s.w / 2, 0}}) {
            EXPECT_FALSE(mesh.Add(bad));
        }
        mesh.Check(s.w, s.h);
    }
}

TEST(ImageMesh, InCircleIsExactOnCoCircularPoints) {
    // Points of a circle of radius 5 (3-4-5 triangles), scaled to the full coordinate range.
    const int32_t r = 5 * 400000;
    const ImagePoint a{r, 0}, b{0, r}, c{-r, 0};
    EXPECT_EQ(ImageInCircle(a, b, c, {3 * 400000, -4 * 400000}), 0);
    EXPECT_EQ(ImageInCircle(a, b, c, {3 * 400000, -4 * 400000 + 1}), 1);
    EXPECT_EQ(ImageInCircle(a, b, c, {3 * 400000, -4 * 400000 - 1}), -1);
    EXPECT_EQ(ImageInCircle(c, b, a, {0, 0}), 1);  // either turning direction
    EXPECT_EQ(ImageInCircle(a, {0, 0}, c, {0, 1}), 0);  // collinear triangle: never inside
}

TEST(ImageMesh, RectangleComesFromTheRecordOrTheScreen) {
    // A record's screen size sets the rectangle of a morph without pictures: 2560 x 2048 gives
    // 1136 x 854 pixels, so a point at (1000, 800) fits.
    std::vector<uint8_t> record(4 + 20 + 4 * 16, 0);  // four pairs at (0, 0)
    record[0] = 4;
    record[5] = 0x0A;  // 2560
    record[9] = 0x08;  // 2048
    CImageMorph stored;
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(record.size()), record.data());
    stored.Read(in);
    EXPECT_EQ(stored.GetScreenWidth(), 2560);
    EXPECT_NE(stored.AddFeaturePair(Pair(1000 * 32, 800 * 32, 10, 10), nullptr), nullptr);
    EXPECT_EQ(stored.Pairs()[2]->start, (ImagePoint{1136 * 32, 854 * 32}));

    // Without a stored size the fixed size counts, whatever screen the program runs on: a
    // rectangle of 568 x 427 pixels, written with the morph's record.
    CImageMorph fresh;
    EXPECT_EQ(fresh.AddFeaturePair(Pair(1000 * 32, 800 * 32, 10, 10), nullptr), nullptr);
    EXPECT_NE(fresh.AddFeaturePair(Pair(560 * 32, 420 * 32, 10, 10), nullptr), nullptr);
    EXPECT_EQ(fresh.Pairs()[2]->start, (ImagePoint{568 * 32, 427 * 32}));
    EXPECT_EQ(fresh.GetScreenWidth(), kMorphScreenWidth);
    EXPECT_EQ(fresh.GetScreenHeight(), kMorphScreenHeight);
}
