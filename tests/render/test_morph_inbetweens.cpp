// A placed morph draws the in-between of its placement's ratio, which the morph makes once and keeps:
// drawn again (by the list or alone, built by hand or imported), it is not built and planarized
// again; one whose edges cross far more often than the morph's own is drawn from its edges as
// given, kept as well; a change of the morph forgets what was kept, and what is kept stays within
// a few ratios and the morph's own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../import/import_fixtures.h"
#include "geometry/morphshape.h"
#include "geometry/planarshape.h"
#include "render/device.h"
#include "tests/support/large_shape_tags.h"
#include "timeline/charkey.h"

namespace {

using largeshape::Polyline;

// The morph of the start and end polylines (largeshape::Morph: fill red to blue, line 20 to 40
// twips black), read from its tag body.
std::unique_ptr<kepMorphShape> MorphOf(const std::vector<Polyline>& start, const std::vector<Polyline>& end) {
    const swftest::Bytes tag = largeshape::Morph(1, start, end);
    auto m = std::make_unique<kepMorphShape>();
    m->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));  // the body after the character id
    m->SetMorphVersion(1);
    EXPECT_TRUE(m->ReadMorphTag(nullptr));
    return m;
}

Polyline Square(int32_t x, int32_t y, int32_t side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// A 20 px square at the origin sliding 20 px to the right.
std::unique_ptr<kepMorphShape> SlidingSquare() { return MorphOf({Square(0, 0, 400)}, {Square(400, 0, 400)}); }

// n strokes (largeshape::StrokedMorph: 20 to 40 twips, black to blue) turning from upright to
// level, two families of diagonals crossing each other half way ((n / 2)^2 crossings), while
// neither end crosses.
std::unique_ptr<kepMorphShape> CrossingHalfWay(int32_t n) {
    const largeshape::MorphEnds ends = largeshape::UprightToLevel(n);
    const swftest::Bytes tag = largeshape::StrokedMorph(1, ends.start, ends.end);
    auto m = std::make_unique<kepMorphShape>();
    m->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));
    m->SetMorphVersion(1);
    EXPECT_TRUE(m->ReadMorphTag(nullptr));
    return m;
}

// The character list of placements of the morph at the ratios, all at the origin.
struct Placements {
    kepCharacterKey key;
    kepCharacterList list;
    Placements(kepMorphShape& morph, const std::vector<uint16_t>& ratios) {
        key.SetObject(&morph);
        for (uint16_t r : ratios) {
            auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(), kepCxform());
            ch->ratio = r;
            list.push_back(std::move(ch));
        }
    }
    ~Placements() {
        list.DeleteAll();
        key.SetObject(nullptr);
    }
};

std::vector<uint32_t> Draw(const kepCharacterList& list, int32_t w, int32_t h, const kepMatrix& m = kepMatrix()) {
    CVGDevice d;
    EXPECT_TRUE(d.Create(w, h));
    d.Clear();
    d.DrawCharacterList(list, m, kepCxform());
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pixels.push_back(d.PixelAt(x, y));
    return pixels;
}

uint64_t Planarizations() { return v2::PlanarizationsSoFar(); }

}  // namespace

TEST(MorphInBetweens, APlacementDrawnAgainIsNotPlanarizedAgain) {
    const auto morph = SlidingSquare();
    // Two placements at one ratio and one at another: two in-betweens, each made once.
    Placements frame(*morph, {16384, 0, 16384});
    const uint64_t before = Planarizations();
    const std::vector<uint32_t> first = Draw(frame.list, 50, 20);
    EXPECT_EQ(Planarizations() - before, 2u);
    EXPECT_EQ(first[10 * 50 + 15], 0xFFBF0040u);  // a quarter of the way: red 191, blue 64
    EXPECT_EQ(Draw(frame.list, 50, 20), first);
    // The morph drawn alone (its start, as thumbnails draw it) takes the kept ratio 0 too.
    CVGDevice alone;
    ASSERT_TRUE(alone.Create(50, 20));
    alone.Clear();
    alone.DrawObject(morph.get(), 0, kepMatrix(), kepCxform());
    EXPECT_EQ(alone.PixelAt(2, 10), 0xFFFF0000u);
    EXPECT_EQ(Planarizations() - before, 2u);
    EXPECT_EQ(morph->InBetween(16384), morph->InBetween(16384));
}

TEST(MorphInBetweens, AnInBetweenCrossingFarMoreThanItsEndsIsDrawnAsGivenAndKept) {
    // 422,500 crossings half way, while neither end crosses: past what the morph's own size lets
    // an in-between's planarizing take, found after a few thousand units of work.
    const auto morph = CrossingHalfWay(1300);
    ASSERT_NE(morph->StartShape().firstPath, nullptr);
    Placements frame(*morph, {32768, 32768});
    const uint64_t before = Planarizations();
    const kepMatrix small(0.06f, 0.06f, 0, 0, 0, 0);  // 13,000 twips (650 px) in 40 px
    const std::vector<uint32_t> first = Draw(frame.list, 40, 40, small);
    EXPECT_EQ(Planarizations() - before, 1u);  // the attempt, refused
    EXPECT_EQ(morph->InBetweensMade(), 1u);
    // The strokes as the records give them: one edge each, drawn.
    EXPECT_EQ(morph->InBetween(32768)->EdgeCount(), 1300);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint32_t p) { return p >> 24 == 255; }), 200);
    EXPECT_EQ(Draw(frame.list, 40, 40, small), first);
    EXPECT_EQ(Planarizations() - before, 1u);
    EXPECT_EQ(morph->InBetweensMade(), 1u);
}

TEST(MorphInBetweens, AnInBetweenDrawnAsGivenShowsWhatItsPlanarizedFormShows) {
    // 2,500 crossings half way, each cutting both strokes: past the in-between's work for ends
    // of 100 strokes, within one shape's bound. Drawn as given, the strokes cover what the
    // planarized in-between covers, whose strokes are cut at every crossing and joined again
    // (where a stroke ends on another, a join stands for its cap): no pixel covered by one is
    // empty in the other, and the covered areas differ by the caps at most.
    const auto morph = CrossingHalfWay(100);
    ASSERT_LT(morph->KeptInBetweenWork(), 3u * 2500);
    const auto asGiven = morph->InBetween(32768);
    ASSERT_EQ(asGiven->EdgeCount(), 100);
    const std::shared_ptr<const kepShape> planarized = morph->MakeInBetween(32768 / 65535.0);
    ASSERT_GT(planarized->EdgeCount(), 2500);
    const auto draw = [](const kepShape& shape) {
        CVGDevice d;
        EXPECT_TRUE(d.Create(60, 60));
        d.Clear();
        d.DrawShape(shape, kepCxform(), kepMatrix(1, 1, 0, 0, 100, 100), false);  // 50 px from (5, 5)
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 60; ++x) pixels.push_back(d.PixelAt(x, y));
        return pixels;
    };
    const std::vector<uint32_t> a = draw(*asGiven), b = draw(*planarized);
    int coveredA = 0, coveredB = 0, apart = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        coveredA += a[i] >> 24 == 255;
        coveredB += b[i] >> 24 == 255;
        apart += (a[i] >> 24 == 255 && b[i] >> 24 == 0) || (a[i] >> 24 == 0 && b[i] >> 24 == 255);
    }
    EXPECT_GT(coveredB, 1000);
    EXPECT_NEAR(coveredA, coveredB, coveredB / 10);
    EXPECT_EQ(apart, 0);
}

TEST(MorphInBetweens, AChangedMorphIsMadeAnew) {
    struct Case {
        const char* what;
        void (*change)(kepMorphShape& morph);
        uint32_t pixel;  // at (2, 10) of the start drawn afterwards
    };
    const Case cases[] = {
        {"read from another tag", [](kepMorphShape& m) {
             const swftest::Bytes tag = largeshape::Morph(1, {Square(200, 0, 400)}, {Square(400, 0, 400)});
             m.SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));
             EXPECT_TRUE(m.ReadMorphTag(nullptr));
         }, 0u},
        {"copied over", [](kepMorphShape& m) { EXPECT_EQ(MorphOf({Square(200, 0, 400)}, {Square(0, 0, 400)})->CopyTo(&m), 1); }, 0u},
        {"start fill edited", [](kepMorphShape& m) { m.StartShape().GetFillStyle(1)->color = kepColor(0, 255, 0, 255); },
         0xFF00FF00u},
    };
    for (const Case& c : cases) {
        const auto morph = SlidingSquare();
        Placements frame(*morph, {0});
        EXPECT_EQ(Draw(frame.list, 50, 20)[10 * 50 + 2], 0xFFFF0000u) << c.what;
        c.change(*morph);
        const uint64_t before = Planarizations();
        EXPECT_EQ(Draw(frame.list, 50, 20)[10 * 50 + 2], c.pixel) << c.what;
        EXPECT_EQ(Planarizations() - before, 1u) << c.what;
    }
}

TEST(MorphInBetweens, WhatIsKeptStaysWithinAFewRatiosAndTheMorphsSize) {
    const auto morph = SlidingSquare();
    // The last four ratios asked for are kept: the first of five is made again.
    for (uint16_t r : {100, 200, 300, 400, 500}) morph->InBetween(r);
    uint64_t before = Planarizations();
    for (uint16_t r : {200, 300, 400, 500}) morph->InBetween(r);
    EXPECT_EQ(Planarizations() - before, 0u);
    morph->InBetween(100);
    EXPECT_EQ(Planarizations() - before, 1u);

    // 22,500 crossings half way: past the in-between's work for ends of 300 strokes, so it holds
    // one edge for each stroke, as given, and is kept like any other.
    const auto crossing = CrossingHalfWay(300);
    const auto half = crossing->InBetween(32768);
    EXPECT_EQ(half->EdgeCount(), 300);
    before = Planarizations();
    EXPECT_EQ(crossing->InBetween(32768), half);
    crossing->InBetween(0);
    crossing->InBetween(0);
    EXPECT_EQ(Planarizations() - before, 1u);
    EXPECT_EQ(crossing->InBetweensMade(), 2u);
}

TEST(MorphInBetweens, AnImportedFrameOfMorphsDrawnAgainMakesNothingAgain) {
    // Three morphs of 200 strokes turning from upright to level, each placed once half way, as a
    // movie places them: the frame drawn a second time with the same device builds and
    // planarizes no in-between again, and shows the same pixels.
    importtest::RegisterTypes();
    importtest::Imported movie(largeshape::UprightToLevelMovie(200, 3, 32768));
    ASSERT_TRUE(movie.imported) << movie.report.Describe();
    const std::vector<kepObj*> morphs = movie.OfType(kepObjMorphShape);
    ASSERT_EQ(morphs.size(), 3u);
    kepCharacterList frame;
    kepFrameRange range;
    movie.clip.CollectCharacters(frame, range);
    ASSERT_EQ(frame.size(), 3u);
    CVGDevice d;
    ASSERT_TRUE(d.Create(160, 60));
    const auto draw = [&] {
        d.Clear();
        d.DrawCharacterList(frame, kepMatrix(), kepCxform());
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 160; ++x) pixels.push_back(d.PixelAt(x, y));
        return pixels;
    };
    const std::vector<uint32_t> first = draw();
    const uint64_t before = Planarizations();
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(Planarizations() - before, 0u);
    for (kepObj* m : morphs) EXPECT_EQ(static_cast<kepMorphShape*>(m)->InBetweensMade(), 1u);
    // Each morph is drawn: its strokes darken its 50 px square.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(first[size_t(25 * 160 + 50 * k + 25)] >> 24, 255u) << k;
}

