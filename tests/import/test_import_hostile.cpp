// Hostile movies end with a result or a report, in bounded time: a shape whose bitmap fill names
// itself (a link cycle), clip actions whose sizes run past the data, nested sprites, clips placing
// the clip before them twice at every level, sprites placing themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "geometry/morphshape.h"
#include "import_fixtures.h"
#include "tests/support/doubled_movies.h"
#include "tests/support/large_shape_tags.h"
#include "tests/support/planarize_layout_tags.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace importtest;
using namespace swftest;

namespace {
class SwfImportHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

const Bytes kEmptySpriteTail = {0x40, 0x00, 0x00, 0x00};  // ShowFrame, End

Bytes BitmapFilledShape(uint16_t id, uint16_t bitmap) {
    FMatrix m(false, 0, 0, false, 0, 0, 0, 0);
    return Body().U16(id).Rect(0, 200, 0, 100).U8(1).U8(0x41).U16(bitmap).Matrix(m).U8(0).U8(0).U8(0).Get();
}
}  // namespace

TEST_F(SwfImportHostile, SelfReferencingFillEnds) {
    Imported m(Movie({{2, BitmapFilledShape(1, 1)}, {2, BitmapFilledShape(2, 1)}, {26, Body().U8(0x02).U16(1).U16(2).Get()}, {1, {}}}));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_NE(m.library.FindById(1), nullptr);
    EXPECT_NE(m.library.FindById(2), nullptr);
}

TEST_F(SwfImportHostile, ClipActionSizesPastTheData) {
    const Bytes shape = Body().U16(1).Rect(0, 20, 0, 20).U8(0).U8(0).U8(0).U8(0).Get();
    // PlaceObject2 with clip actions: reserved, all-event flags, then a record claiming 1 MB.
    const Bytes place = Body().U8(0x82).U16(1).U16(1).U16(0).U32(4).U32(4).U32(1u << 20).U8(0x07).U8(0).Get();
    Imported m(Movie({{2, shape}, {26, place}, {1, {}}}, 8));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    kepLayer* layer = m.Layer("Layer 1");
    ASSERT_NE(layer, nullptr);
    ASSERT_FALSE(layer->clips.empty());
    ASSERT_FALSE(layer->clips[0]->keys.empty());
    EXPECT_EQ(layer->clips[0]->keys[0]->clipActions, nullptr);
}

TEST_F(SwfImportHostile, ChainOfSpritesImportsEachLevel) {
    std::vector<TagSpec> tags;
    tags.push_back({39, Body().U16(1).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    for (uint16_t id = 2; id <= 40; ++id) {
        const Bytes placeTag = Body().U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(1).U16(static_cast<uint16_t>(id - 1)).Get();
        tags.push_back({39, Body().U16(id).U16(1).Raw(placeTag).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    }
    tags.push_back({1, {}});
    Imported m(Movie(tags));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_EQ(m.OfType(kepObjSymbol).size(), 40u);
}

TEST_F(SwfImportHostile, SpritesPlacingLaterSpritesStopAtTheDepthLimit) {
    // Sprite n places sprite n - 1, defined after it: each placement imports on the spot.
    std::vector<TagSpec> tags;
    for (uint16_t id = 300; id >= 2; --id) {
        const Bytes placeTag = Body().U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(1).U16(static_cast<uint16_t>(id - 1)).Get();
        tags.push_back({39, Body().U16(id).U16(1).Raw(placeTag).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    }
    tags.push_back({39, Body().U16(1).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    tags.push_back({1, {}});
    Imported m(Movie(tags));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_EQ(m.OfType(kepObjSymbol).size(), 300u);
}

namespace {

// A DefineShape filled with one closed path of n straight edges: the star polygon that joins
// every step-th of n points on a circle, so that each edge crosses most of the others.
Bytes StarShape(uint16_t id, uint32_t n, uint32_t step) {
    const double radius = 30000.0;  // edges within the 17-bit deltas of a straight edge
    Body b;
    b.U16(id).Rect(-31000, 31000, -31000, 31000).U8(1).U8(0x00).U8(0x20).U8(0x40).U8(0x60).U8(0);
    FOutStream& s = b.Stream();
    s.WriteBits(1, 4);  // fill bits
    s.WriteBits(0, 4);  // line bits
    auto point = [&](uint32_t i) {
        const double a = 2.0 * 3.14159265358979 * static_cast<double>((i * step) % n) / static_cast<double>(n);
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(radius * std::cos(a)), static_cast<int32_t>(radius * std::sin(a)));
    };
    auto sbits = [&](int32_t v, uint32_t bits) { s.WriteBits(static_cast<int64_t>(static_cast<uint32_t>(v) & ((1u << bits) - 1)), bits); };
    auto [x0, y0] = point(0);
    s.WriteBits(0b000011, 6);  // style change: fill 0 and move to
    s.WriteBits(20, 5);
    sbits(x0, 20);
    sbits(y0, 20);
    s.WriteBits(1, 1);
    int32_t x = x0, y = y0;
    for (uint32_t i = 1; i <= n; ++i) {
        auto [nx, ny] = point(i % n);
        s.WriteBits(0b11, 2);       // edge, straight
        s.WriteBits(17 - 2, 4);     // 17 bits per delta
        s.WriteBits(1, 1);          // general line
        sbits(nx - x, 17);
        sbits(ny - y, 17);
        x = nx;
        y = ny;
    }
    s.WriteBits(0, 6);  // end
    return b.Get();
}

}  // namespace

TEST_F(SwfImportHostile, ManyDepthsWithAndWithoutMasks) {
    // Every depth of a u16 in one frame: plain, under one mask, and a mask for every other depth.
    enum Kind { kPlain, kOneMask, kManyMasks };
    for (Kind kind : {kPlain, kOneMask, kManyMasks}) {
        std::vector<TagSpec> tags = {{2, Shape(1)}};
        tags.reserve(70000);
        for (uint32_t d = 1; d <= 0xFFFF; ++d) {
            const auto depth = static_cast<uint16_t>(d);
            if (kind == kOneMask && d == 1) tags.push_back({26, PlaceClip(1, 1, 0xFFFF)});
            else if (kind == kManyMasks && d % 2 == 1) tags.push_back({26, PlaceClip(depth, 1, static_cast<uint16_t>(std::min<uint32_t>(d + 1, 0xFFFF)))});
            else tags.push_back({26, Place(depth, 1)});
        }
        tags.push_back({1, {}});
        tags.push_back({1, {}});
        Imported m(Movie(tags));
        ASSERT_TRUE(m.parsed) << kind;
        ASSERT_TRUE(m.imported) << kind << m.report.Describe();
        switch (kind) {
            case kPlain:
                EXPECT_EQ(m.clip.layers.size(), 0xFFFFu);
                EXPECT_EQ(m.clip.layers.front()->name, "Layer 65535");
                EXPECT_EQ(m.clip.layers.back()->name, "Layer 1");
                EXPECT_EQ(m.clip.layers.back()->clips.at(0)->length, 2);
                break;
            case kOneMask:
                EXPECT_EQ(m.clip.layers.size(), 0xFFFFu);
                ASSERT_EQ(m.clip.layers.front()->name, "Mask layer 1");
                EXPECT_EQ(m.clip.layers[1]->name, "Masked layer 65535 - 1");
                EXPECT_EQ(m.clip.layers.back()->name, "Masked layer 2 - 1");
                break;
            case kManyMasks:
                EXPECT_EQ(m.clip.layers.size(), 0xFFFFu);
                ASSERT_NE(m.Layer("Mask layer 3"), nullptr);
                EXPECT_EQ(m.clip.GetLayerIndex(m.Layer("Masked layer 4 - 3")), m.clip.GetLayerIndex(m.Layer("Mask layer 3")) + 1);
                break;
        }
    }
}

TEST_F(SwfImportHostile, SpritesTenThousandDeep) {
    // Nested DefineSprite tags: each sprite's only tag is the next one. Written front to back:
    // every level's start, the innermost sprite, then every level's end.
    constexpr uint32_t kLevels = 10000;
    Bytes inner;
    auto put16 = [&](uint32_t v) { inner.push_back(static_cast<uint8_t>(v)); inner.push_back(static_cast<uint8_t>(v >> 8)); };
    for (uint32_t id = 1; id < kLevels; ++id) {
        const uint32_t innerSize = 8 + (kLevels - id - 1) * 14;  // the next level's body
        put16(id);
        put16(1);
        put16(39 << 6 | 0x3F);
        put16(innerSize & 0xFFFF);
        put16(innerSize >> 16);
    }
    put16(kLevels);
    put16(1);
    inner.insert(inner.end(), kEmptySpriteTail.begin(), kEmptySpriteTail.end());
    for (uint32_t id = 1; id < kLevels; ++id) inner.insert(inner.end(), kEmptySpriteTail.begin(), kEmptySpriteTail.end());
    Imported nested(Movie({{39, inner}, {26, Place(1, 1)}, {1, {}}}));
    if (nested.parsed) {
        EXPECT_TRUE(nested.imported) << nested.report.Describe();
    }

    // A chain: sprite n places sprite n - 1, each defined after the one placing it.
    std::vector<TagSpec> tags;
    for (uint16_t id = 10000; id >= 2; --id) {
        const Bytes placeTag = Body().U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(1).U16(static_cast<uint16_t>(id - 1)).Get();
        tags.push_back({39, Body().U16(id).U16(1).Raw(placeTag).Raw(kEmptySpriteTail).Get()});
    }
    tags.push_back({39, Body().U16(1).U16(1).Raw(kEmptySpriteTail).Get()});
    tags.push_back({26, Place(1, 10000)});
    tags.push_back({1, {}});
    Imported chain(Movie(tags));
    ASSERT_TRUE(chain.parsed);
    EXPECT_TRUE(chain.imported) << chain.report.Describe();
    EXPECT_EQ(chain.OfType(kepObjSymbol).size(), 10000u);
}

namespace {

// The first shape of the shape clip of the id, or null.
const kepShape* ShapeOf(const Imported& m, uint16_t id) {
    const auto* clip = dynamic_cast<const kepMCObj*>(m.library.FindById(id));
    return clip ? clip->GetFirstShape() : nullptr;
}

}  // namespace

TEST_F(SwfImportHostile, TwoThousandCrossingEdges) {
    // About a million crossings: past the bound, found before planarizing; the shape keeps its
    // 2,000 edges as the movie gives them, and the import counts it. The movie's other shapes
    // import as usual: a star of 100 edges (some 2,400 crossings) is planarized.
    Imported m(Movie({{2, StarShape(1, 2000, 999)}, {2, StarShape(2, 100, 49)}, {2, Shape(3)}, {26, Place(1, 1)}, {1, {}}}));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    const kepShape* star = ShapeOf(m, 1);
    ASSERT_NE(star, nullptr) << m.report.Describe();
    EXPECT_EQ(star->EdgeCount(), 2000);
    ASSERT_NE(ShapeOf(m, 2), nullptr);
    EXPECT_GT(ShapeOf(m, 2)->EdgeCount(), 2000);
    EXPECT_NE(m.library.FindById(3), nullptr);
    EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
    EXPECT_EQ(m.report.shapesAsGiven, 1u);
    EXPECT_EQ(m.report.LeftOutForWork(), 0u);
}

TEST_F(SwfImportHostile, CrossingBoundCountsCrossingsNotEdges) {
    using namespace largeshape;
    // Just over the bound: n * n crossings of a grid of n + n strokes, kept as given; a grid of
    // 100 + 100 (10,000 crossings) and 20,000 strokes side by side with none are planarized.
    uint32_t n = 1;
    while (uint64_t{n} * n <= kMaxShapeCrossings) ++n;
    const auto grid = [](uint32_t k) { return StrokedShape(1, Grid(k, 20), 0, int32_t(k + 1) * 20, 0, int32_t(k + 1) * 20); };
    Imported over(Movie({{2, grid(n)}, {26, Place(1, 1)}, {1, {}}}));
    ASSERT_TRUE(over.parsed);
    ASSERT_NE(ShapeOf(over, 1), nullptr) << over.report.Describe();
    EXPECT_EQ(ShapeOf(over, 1)->EdgeCount(), int32_t(2 * n));
    EXPECT_TRUE(over.report.failed.empty()) << over.report.Describe();
    EXPECT_EQ(over.report.shapesAsGiven, 1u);

    Imported within(Movie({{2, grid(100)}, {26, Place(1, 1)}, {1, {}}}));
    ASSERT_TRUE(within.parsed);
    EXPECT_TRUE(within.report.failed.empty()) << within.report.Describe();
    ASSERT_NE(ShapeOf(within, 1), nullptr);
    EXPECT_GT(ShapeOf(within, 1)->EdgeCount(), 20000);
    EXPECT_EQ(within.report.shapesAsGiven, 0u);

    Imported strokes(Movie({{2, StrokedShape(1, ParallelStrokes(20000, 3, 0, 0, 1000), 0, 60000, 0, 1000)}, {26, Place(1, 1)}, {1, {}}}));
    ASSERT_TRUE(strokes.parsed);
    EXPECT_TRUE(strokes.report.failed.empty()) << strokes.report.Describe();
    EXPECT_NE(strokes.library.FindById(1), nullptr);
    EXPECT_EQ(strokes.report.shapesAsGiven, 0u);
}

TEST_F(SwfImportHostile, MorphCrossingsRefusedLikeAShape) {
    using namespace largeshape;
    // About two million crossings in the start or in the end edges: refused, reported failed and
    // counted as left out for its work; the movie's other morph (a polygon growing) imports.
    const Polyline polygon = StarPolygon(2000, 1, 30000), star = StarPolygon(2000, 999, 30000);
    const Polyline small = StarPolygon(40, 1, 3000), big = StarPolygon(40, 1, 9000);
    struct Case {
        const char* name;
        Polyline start, end;
        bool refused;
    };
    const Case cases[] = {
        {"ordinary", small, big, false},
        {"crossing start", star, polygon, true},
        {"crossing end", polygon, star, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported m(Movie({{46, Morph(1, {c.start}, {c.end})}, {46, Morph(2, {small}, {big})}, {26, Place(1, 1)}, {1, {}}}));
        ASSERT_TRUE(m.parsed);
        EXPECT_TRUE(m.imported) << m.report.Describe();
        const kepObj* two = m.library.FindById(2);
        ASSERT_NE(two, nullptr) << m.report.Describe();
        EXPECT_EQ(two->GetType(), kepObjMorphShape);
        const kepObj* one = m.library.FindById(1);
        if (c.refused) {
            EXPECT_EQ(one, nullptr);
            ASSERT_EQ(m.report.failed.size(), 1u) << m.report.Describe();
            EXPECT_EQ(m.report.failed[0].id, 1);
            EXPECT_EQ(m.report.failed[0].why, "shape edges cross too often to planarize");
            EXPECT_EQ(m.report.LeftOutForWork(), 1u);
        } else {
            ASSERT_NE(one, nullptr) << m.report.Describe();
            EXPECT_EQ(m.report.LeftOutForWork(), 0u);
            const auto* morph = static_cast<const kepMorphShape*>(one);
            EXPECT_FALSE(morph->StartShape().GetRecords().empty());
            EXPECT_FALSE(morph->EndShape().GetRecords().empty());
            EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
        }
    }
}

namespace {

// One shape or morph (id 1) of the records and an empty shape (id 2), placed.
Bytes MovieOfRecords(const std::vector<kepShapeRecord>& records, bool morph) {
    using namespace planarlayouts;
    return Movie({{uint16_t(morph ? 46 : 2), morph ? MorphTag(1, records) : ShapeTag(1, records)},
                  {2, Shape(2)},
                  {26, Place(1, 1)},
                  {1, {}}});
}

// Every edge as (start, control, end, straight, fill0, fill1, line).
using EdgeView = std::tuple<POINT, POINT, POINT, bool, int32_t, int32_t, int32_t>;
std::vector<EdgeView> Edges(const kepShape& s) {
    std::vector<EdgeView> out;
    for (const v2::Path* p = s.firstPath; p; p = p->next) {
        for (const v2::Edge* e = p->first; e; e = e->next) {
            out.emplace_back(e->start, e->straight ? e->start : e->control, e->end, e->straight, e->fill0, e->fill1,
                             p->lineIndex);
        }
    }
    return out;
}

// The records as given, with the styles the tags give.
std::vector<EdgeView> AsGiven(const std::vector<kepShapeRecord>& records) {
    kepShape s;
    s.AddFillStyle(std::make_unique<kepFillStyle>());
    s.AddLineStyle(std::make_unique<kepLineStyle>());
    s.SetRecords(records, false);
    return Edges(s);
}

// The records planarized and normalized without a bound, with the styles the tags give.
std::vector<EdgeView> Unbounded(const std::vector<kepShapeRecord>& records) {
    kepShape s;
    s.AddFillStyle(std::make_unique<kepFillStyle>());
    s.AddLineStyle(std::make_unique<kepLineStyle>());
    s.SetRecords(records, false);
    s.DropZeroLengthEdges();
    s.Planarize();
    s.Normalize();
    return Edges(s);
}

}  // namespace

TEST_F(SwfImportHostile, PlanarizingBoundCountsFlattenedCurvesAndHotPixels) {
    using namespace planarlayouts;
    // Curves crossed only inside their control triangles (720 x 720 crossings, 518,400) and 40
    // fans whose strokes are cut at 181 x 181 hot pixels each (1.3 million cuts) are past the
    // bound: as shapes they keep their edges as given, as morphs they are refused with the
    // crossing report. The same layouts smaller import as planarizing them without a bound gives.
    struct Case {
        const char* name;
        std::vector<kepShapeRecord> records;
        bool refused;
    };
    const Case cases[] = {
        {"curves past the bound", CurvesOverStrokes(720, 720), true},
        {"fans past the bound", Fans(40, 181, 181), true},
        {"curves within", CurvesOverStrokes(150, 150), false},
        {"fans within", Fans(6, 181, 181), false},
    };
    for (const Case& c : cases) {
        const auto want = c.refused ? std::vector<EdgeView>{} : Unbounded(c.records);
        for (const bool morph : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (morph ? " (morph)" : " (shape)"));
            Imported m(MovieOfRecords(c.records, morph));
            ASSERT_TRUE(m.parsed);
            EXPECT_TRUE(m.imported) << m.report.Describe();
            const kepObj* one = m.library.FindById(1);
            if (c.refused && morph) {
                EXPECT_EQ(one, nullptr);
                ASSERT_EQ(m.report.failed.size(), 1u) << m.report.Describe();
                EXPECT_EQ(m.report.failed[0].why, "shape edges cross too often to planarize");
                continue;
            }
            if (c.refused) {
                EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
                EXPECT_EQ(m.report.shapesAsGiven, 1u);
                ASSERT_NE(ShapeOf(m, 1), nullptr);
                EXPECT_TRUE(Edges(*ShapeOf(m, 1)) == AsGiven(c.records));
                continue;
            }
            ASSERT_NE(one, nullptr) << m.report.Describe();
            EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
            if (morph) {
                const auto* shape = static_cast<const kepMorphShape*>(one);
                EXPECT_TRUE(Edges(shape->StartShape()) == want);
                EXPECT_TRUE(Edges(shape->EndShape()) == want);
            } else {
                const auto* clip = dynamic_cast<const kepMCObj*>(one);
                ASSERT_NE(clip, nullptr);
                const kepShape* shape = clip->GetFirstShape();
                ASSERT_NE(shape, nullptr);
                EXPECT_TRUE(Edges(*shape) == want);
            }
        }
    }
}

TEST_F(SwfImportHostile, ManyShapesNearTheBoundStopAtTheMovieBudget) {
    using namespace largeshape;
    // Six grids of 80 x 80 strokes, 6,400 crossings and 12,800 cuts each: each within a bound of
    // 20,000, and three of them within an import budget of 60,000 past their edges. The fourth
    // and later shapes keep their strokes as given; a shape without planarizing work imports.
    const v2::PlanarizeBudget budget{20'000, 60'000};
    const auto grid = [](uint16_t id) { return StrokedShape(id, Grid(80, 20), 0, 81 * 20, 0, 81 * 20); };
    std::vector<swftest::TagSpec> tags;
    for (uint16_t id = 1; id <= 6; ++id) tags.push_back({2, grid(id)});
    tags.push_back({2, Shape(7)});
    tags.push_back({26, Place(1, 1)});
    tags.push_back({1, {}});
    Imported m(Movie(tags), false, &budget);
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    for (uint16_t id = 1; id <= 6; ++id) {
        ASSERT_NE(ShapeOf(m, id), nullptr) << id;
        if (id <= 3) EXPECT_GT(ShapeOf(m, id)->EdgeCount(), 160) << id;
        else EXPECT_EQ(ShapeOf(m, id)->EdgeCount(), 160) << id;
    }
    EXPECT_NE(m.library.FindById(7), nullptr);
    EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
    EXPECT_EQ(m.report.shapesAsGiven, 3u);

    // Each grid alone is planarized under the same budget.
    Imported one(Movie({{2, grid(1)}, {26, Place(1, 1)}, {1, {}}}), false, &budget);
    ASSERT_NE(ShapeOf(one, 1), nullptr) << one.report.Describe();
    EXPECT_GT(ShapeOf(one, 1)->EdgeCount(), 160);
}

TEST_F(SwfImportHostile, ShapeKeptAsGivenIsNotPlanarizedAgainWhereItIsPlaced) {
    using namespace largeshape;
    // A grid of 120 x 120 strokes is past a bound of 20,000 and kept as given once: a sprite
    // placing it at eight depths does not planarize it again (each attempt would draw on the
    // import's budget), so the grid of 80 x 80 after it still has its budget.
    const v2::PlanarizeBudget budget{20'000, 60'000};
    Bytes sprite = Body().U16(3).U16(1).Get();
    for (uint16_t depth = 1; depth <= 8; ++depth) {
        sprite = Body().Raw(sprite).U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(depth).U16(1).Get();
    }
    sprite = Body().Raw(sprite).Raw({0x40, 0x00, 0x00, 0x00}).Get();
    Imported m(Movie({{2, StrokedShape(1, Grid(120, 20), 0, 121 * 20, 0, 121 * 20)},
                      {39, sprite},
                      {2, StrokedShape(2, Grid(80, 20), 0, 81 * 20, 0, 81 * 20)},
                      {26, Place(1, 3)},
                      {1, {}}}),
               false, &budget);
    ASSERT_TRUE(m.parsed);
    ASSERT_NE(ShapeOf(m, 1), nullptr) << m.report.Describe();
    EXPECT_EQ(ShapeOf(m, 1)->EdgeCount(), 240);
    ASSERT_NE(ShapeOf(m, 2), nullptr) << m.report.Describe();
    EXPECT_GT(ShapeOf(m, 2)->EdgeCount(), 160);
    EXPECT_NE(m.library.FindById(3), nullptr) << m.report.Describe();
    EXPECT_TRUE(m.report.failed.empty()) << m.report.Describe();
    EXPECT_EQ(m.report.shapesAsGiven, 1u);
}

TEST_F(SwfImportHostile, ClipsPlacedTwiceAtEveryLevelImportInWorkOfTheirBytes) {
    // 2^40 copies of the square: every placement is centred on the bounds of what it places, each
    // clip measured once for the whole import.
    constexpr int n = 40;
    using doubledmovie::Kind;
    const struct {
        const char* name;
        Kind kind;
        int frames;
    } cases[] = {{"sprites", Kind::kSprite, 1},
                 {"buttons", Kind::kButton, 1},
                 {"sprites and buttons by turns", Kind::kMixed, 1},
                 {"the top placed anew in ten frames", Kind::kSprite, 10}};
    const int32_t side = doubledmovie::kSquare + doubledmovie::kStep * n;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Imported m(doubledmovie::Movie(c.kind, n, c.frames));
        ASSERT_TRUE(m.parsed);
        ASSERT_TRUE(m.imported) << m.report.Describe();
        const kepObj* top = m.library.FindById(uint16_t(n + 1));
        ASSERT_NE(top, nullptr);
        int placements = 0;
        for (const auto& layer : m.clip.layers)
            for (const auto& frames : layer->clips)
                for (const auto& key : frames->keys) {
                    if (key->GetObject() != top) continue;
                    ++placements;
                    EXPECT_EQ(key->centreX, side / 2);
                    EXPECT_EQ(key->centreY, side / 2);
                }
        EXPECT_EQ(placements, c.frames);
    }
}

TEST_F(SwfImportHostile, SpritesPlacingThemselvesAreRefused) {
    // A sprite that places itself, and two that place each other: no clip of the import places
    // itself, directly or through the other; each places the square.
    for (bool cycle : {false, true}) {
        SCOPED_TRACE(cycle ? "two sprites" : "one sprite");
        Imported m(doubledmovie::SelfPlacing(cycle));
        ASSERT_TRUE(m.parsed);
        ASSERT_TRUE(m.imported) << m.report.Describe();
        const std::vector<kepObj*> sprites = m.OfType(kepObjSymbol);
        ASSERT_EQ(sprites.size(), cycle ? 2u : 1u);
        for (kepObj* sprite : sprites) {
            std::vector<kepObj*> reached;
            sprite->CollectUsedObjects(reached);
            for (size_t i = 0; i < reached.size() && i < 16; ++i) {
                EXPECT_NE(reached[i], sprite);
                reached[i]->CollectUsedObjects(reached);
            }
            EXPECT_NE(std::find(reached.begin(), reached.end(), m.library.FindById(1)), reached.end());
        }
    }
}
