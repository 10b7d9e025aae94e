// A placed morph draws the in-between of its placement's ratio, which the morph makes once and keeps:
// drawn again (by the list or alone), it is not built and planarized again, also when it was refused
// for its planarizing work; a change of the morph forgets what was kept, and what is kept stays
// within a few ratios and the morph's own size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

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

// n strokes 10 twips apart whose ends cross nothing: vertical at the start, horizontal at the end
// (the even ones in reverse order, the odd ones drawn right to left). Half way, the even strokes
// and the odd ones are two families of diagonals, each crossing every one of the other: (n / 2)^2
// crossings.
std::unique_ptr<kepMorphShape> CrossingHalfWay(int32_t n) {
    std::vector<Polyline> start, end;
    const int32_t s = 10, length = n * s;
    for (int32_t i = 0; i < n; ++i) {
        start.push_back({{i * s, 0}, {i * s, length}});
        if (i % 2 == 0) end.push_back({{0, (n - i) * s}, {length, (n - i) * s}});
        else end.push_back({{length, i * s}, {0, i * s}});
    }
    return MorphOf(start, end);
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

std::vector<uint32_t> Draw(const kepCharacterList& list, int32_t w, int32_t h) {
    CVGDevice d;
    EXPECT_TRUE(d.Create(w, h));
    d.Clear();
    d.DrawCharacterList(list, kepMatrix(), kepCxform());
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

TEST(MorphInBetweens, AnInBetweenRefusedForItsWorkIsRefusedOnce) {
    // 422,500 crossings half way: past one shape's planarizing bound, while neither end crosses.
    const auto morph = CrossingHalfWay(1300);
    ASSERT_NE(morph->StartShape().firstPath, nullptr);
    Placements frame(*morph, {32768, 32768});
    const uint64_t before = Planarizations();
    const std::vector<uint32_t> first = Draw(frame.list, 40, 40);
    EXPECT_EQ(Planarizations() - before, 1u);
    EXPECT_EQ(morph->InBetween(32768)->firstPath, nullptr);
    for (uint32_t p : first) ASSERT_EQ(p, 0u);
    EXPECT_EQ(Draw(frame.list, 40, 40), first);
    EXPECT_EQ(Planarizations() - before, 1u);
    // The start is drawn as ever.
    EXPECT_NE(morph->InBetween(0)->firstPath, nullptr);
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

    // 22,500 crossings half way, within the bound: some 45,000 edges from ends of 300 each, too
    // many to keep; it is made at each call. Its start is kept.
    const auto crossing = CrossingHalfWay(300);
    const auto half = crossing->InBetween(32768);
    EXPECT_GT(half->EdgeCount(), 40000);
    before = Planarizations();
    EXPECT_NE(crossing->InBetween(32768), half);
    crossing->InBetween(0);
    crossing->InBetween(0);
    EXPECT_EQ(Planarizations() - before, 2u);
}
