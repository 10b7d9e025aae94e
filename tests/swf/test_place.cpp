// Placement records: the display list per timeline, its snapshots in frames, shared values.
#include <gtest/gtest.h>

#include "swf/actionrecords.h"
#include "swf_fixtures.h"

using namespace swftest;

namespace {
const Bytes kShape = Body().U16(1).Rect(0, 200, 0, 100).U8(0).U8(0).U8(0).U8(0).Get();

Bytes Place2(uint8_t flags, uint16_t depth, uint16_t id, const FMatrix* m = nullptr, const char* name = nullptr) {
    Body b;
    b.U8(flags).U16(depth);
    if (flags & 0x02) b.U16(id);
    if (m != nullptr) b.Matrix(*m);
    if (name != nullptr) b.Str(name);
    return b.Get();
}
}  // namespace

TEST(SwfPlacement, MatricesSingularAndMovedByTheFrameOrigin) {
    const FMatrix singular(true, 0, 0, false, 0, 0, 300, 300);
    const FMatrix zero;
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{2, kShape}, {26, Place2(0x06, 1, 1, &singular)}, {26, Place2(0x06, 2, 1, &zero)}, {1, {}}}, 10,
                               false, FRect(-200, 1000, -100, 1000))));
    const auto& chars = p.Root().frames[0]->characters;
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0]->values->matrix, SwfMatrix());  // dropped: identity for a new placement
    auto* tag = dynamic_cast<CSWFPlaceObjTag*>(p.Root().frames[0]->controlTags[0].get());
    EXPECT_EQ(tag->flags & 0x04, 0);
    EXPECT_EQ(chars[1]->values->matrix.m[4], 200);
    EXPECT_EQ(chars[1]->values->matrix.m[5], 100);
}

TEST(SwfPlacement, SnapshotsShareUntouchedValuesAndCopyOnChange) {
    const FMatrix moved(false, 0, 0, false, 0, 0, 500, 0);
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{2, kShape},
                                {26, Place2(0x02 | 0x20, 1, 1, nullptr, "a")},
                                {26, Place2(0x02, 2, 1)},
                                {1, {}},
                                {1, {}},
                                {26, Place2(0x01 | 0x04, 2, 0, &moved)},
                                {1, {}},
                                {26, Place2(0x01 | 0x02, 1, 1)},
                                {1, {}}})));
    const auto& f = p.Root().frames;
    ASSERT_EQ(f.size(), 4u);
    // Depth 1 never changes in frames 0 to 2: one values record, shared.
    EXPECT_EQ(f[0]->characters[0]->values.get(), f[1]->characters[0]->values.get());
    EXPECT_EQ(f[1]->characters[0]->values.get(), f[2]->characters[0]->values.get());
    EXPECT_TRUE(f[0]->characters[0]->newPlacement);
    EXPECT_FALSE(f[1]->characters[0]->newPlacement);
    EXPECT_TRUE(f[0]->hasNamedPlacement);
    EXPECT_FALSE(f[1]->hasNamedPlacement);
    // The move in frame 2 changes a copy: frame 1 keeps its matrix.
    EXPECT_EQ(f[1]->characters[1]->values->matrix.m[4], 0);
    EXPECT_EQ(f[2]->characters[1]->values->matrix.m[4], 500);
    EXPECT_TRUE(f[2]->characters[1]->changedValues);
    EXPECT_FALSE(f[2]->characters[1]->newPlacement);
    // A move that names a character again is a new placement with the old values kept.
    EXPECT_TRUE(f[3]->characters[0]->newPlacement);
    EXPECT_EQ(f[3]->characters[0]->values->name, "a");
    EXPECT_NE(f[3]->characters[0]->values.get(), f[2]->characters[0]->values.get());
}

TEST(SwfPlacement, UnknownCharactersStayInTheDisplayListButNotInFrames) {
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{26, Place2(0x02, 1, 1)}, {1, {}}, {2, kShape}, {1, {}}})));
    ASSERT_EQ(p.Root().frames.size(), 2u);
    EXPECT_TRUE(p.Root().frames[0]->characters.empty());
    ASSERT_EQ(p.Root().frames[1]->characters.size(), 1u);
    EXPECT_EQ(p.Root().frames[1]->characters[0]->values->characterId, 1);
}

TEST(SwfPlacement, ClipEventsAreU16BeforeVersion6AndU32After) {
    // reserved, all events, one record (events, size, actions), end.
    const Bytes v5 = Body().U8(0x82).U16(1).U16(1).U16(0).U16(0x01).U16(0x01).U32(2).U8(0x07).U8(0).U16(0).Get();
    const Bytes v6 = Body().U8(0x82).U16(1).U16(1).U16(0).U32(0x20000).U32(0x20000).U32(3).U8(65).U8(0x07).U8(0).U32(0).Get();
    CSWFParse a, b;
    ASSERT_TRUE(Parse(a, Movie({{2, kShape}, {26, v5}, {1, {}}}, 5)));
    ASSERT_TRUE(Parse(b, Movie({{2, kShape}, {26, v6}, {1, {}}}, 6)));
    ASSERT_EQ(a.Root().actions.size(), 1u);
    EXPECT_EQ(a.Root().actions[0]->Flags(), 0x01u);
    EXPECT_EQ(a.Root().actions[0]->Length(), 2u);
    ASSERT_EQ(b.Root().actions.size(), 1u);
    const CSWFActionSegment& seg = *b.Root().actions[0];
    EXPECT_EQ(seg.Kind(), CSWFActionSegment::kClipEvent);
    EXPECT_EQ(seg.Flags(), 0x20000u);
    EXPECT_EQ(seg.Option(), 65);  // the key code
    EXPECT_EQ(seg.Length(), 2u);
    EXPECT_EQ(seg.SpriteId(), 1);
    // A record whose size passes the tag end ends the walk.
    const Bytes bad = Body().U8(0x82).U16(1).U16(1).U16(0).U32(1).U32(1).U32(1000).U8(0).Get();
    CSWFParse c;
    ASSERT_TRUE(Parse(c, Movie({{2, kShape}, {26, bad}, {1, {}}}, 6)));
    EXPECT_TRUE(c.Root().actions.empty());
}

TEST(SwfPlacement, ToPlaceObject2WritesOnlyWhatDiffersFromTheDefaults) {
    CSWFCharacterVal plain(3, 7, 0, 0);
    FOutStream s;
    plain.ToPlaceObject2(true)->WriteToSWFStream(s);
    Bytes b;
    s.CopyTo(b);
    EXPECT_EQ(b, (Bytes{0x85, 0x06, 0x02, 3, 0, 7, 0}));  // flags: character only

    CSWFCharacterVal scaled(3, 7, 0, 0);
    scaled.matrix.m[0] = scaled.matrix.m[3] = 0x20000;
    auto rec = scaled.ToPlaceObject2(false);
    ASSERT_NE(rec->matrix, nullptr);
    EXPECT_TRUE(rec->matrix->hasScale);
    EXPECT_FALSE(rec->matrix->hasRotate);

    // Values read from a movie of version 6 re-written and read again: the same values.
    const Bytes actions = Body().U16(0).U32(0x04).U32(0x04).U32(2).U8(0x06).U8(0).U32(0).Get();
    Bytes place = Body().U8(0x80 | 0x40 | 0x20 | 0x10 | 0x08 | 0x04 | 0x02).U16(4).U16(1)
                      .Matrix(FMatrix(true, 0x18000, 0x8000, true, 0x200, -0x300, -40, 60))
                      .Cxform(FCXFormWAlpha(true, true, 0x80, 0x90, 0xA0, 0xB0, 1, 2, 3, 4))
                      .U16(3).Str("name").U16(9).Get();
    place.insert(place.end(), actions.begin(), actions.end());
    CSWFParse first;
    ASSERT_TRUE(Parse(first, Movie({{2, kShape}, {26, place}, {1, {}}}, 6)));
    const CSWFCharacterVal& v = *first.Root().frames[0]->characters[0]->values;
    FObjCollection again;
    std::vector<Bytes> keep{kShape};
    again.AddFObj(std::make_unique<FDTDefineBlockTag>(false, SwfTag::DefineShape, 0, false, keep[0].data(), uint32_t(keep[0].size()), false));
    again.AddFObj(v.ToPlaceObject2(true));
    again.AddFObj(std::make_unique<FCTShowFrame>());
    Bytes file;
    ASSERT_TRUE(again.BuildMovie(FRect(0, 11000, 0, 8000), 24, 6, false, file));
    CSWFParse second;
    ASSERT_TRUE(Parse(second, file));
    const CSWFCharacterVal& w = *second.Root().frames[0]->characters[0]->values;
    EXPECT_EQ(w.matrix, v.matrix);
    EXPECT_EQ(w.cxform, v.cxform);
    EXPECT_EQ(w.name, "name");
    EXPECT_EQ(w.ratio, 3);
    EXPECT_EQ(w.clipDepth, 9);
    ASSERT_EQ(second.Root().actions.size(), 1u);
    EXPECT_EQ(second.Root().actions[0]->Flags(), 0x04u);
    EXPECT_EQ(w.clipActionLength, v.clipActionLength);
}

TEST(SwfPlacement, PlaceObject3FiltersBlendModeAndCache) {
    const Bytes p3 = Body().U16(0x02 | 0x100 | 0x200 | 0x400).U16(1).U16(1)
                         .U8(2).U8(1).U32(0x40000).U32(0x50000).U8(0x10).U8(9)  // blur, then an unknown id 9 (nothing more read)
                         .U8(3).U8(1).Get();
    const Bytes move = Body().U16(0x01 | 0x200).U16(1).U8(4).Get();
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{2, kShape}, {70, p3}, {1, {}}, {70, move}, {1, {}}})));
    const auto& f = p.Root().frames;
    ASSERT_EQ(f.size(), 2u);
    const CSWFCharacterVal& v = *f[0]->characters[0]->values;
    ASSERT_EQ(v.filters.size(), 1u);
    const auto* blur = dynamic_cast<const CSWFFilterBlur*>(v.filters[0].get());
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->blurX, 0x40000);
    EXPECT_EQ(v.blendMode, 3);
    EXPECT_TRUE(v.cacheAsBitmap);
    // A changed blend mode on a move is a new placement; the filters are cloned into the copy.
    EXPECT_TRUE(f[1]->characters[0]->newPlacement);
    EXPECT_EQ(f[1]->characters[0]->values->blendMode, 4);
    ASSERT_EQ(f[1]->characters[0]->values->filters.size(), 1u);
    EXPECT_NE(f[1]->characters[0]->values->filters[0].get(), v.filters[0].get());
}

// The fields after the blend mode each have their own flag: an opaque background without the
// visible byte is still skipped, so the clip actions after it are read where they are.
TEST(SwfPlacement, PlaceObject3BackgroundWithoutVisibleKeepsTheClipActionsInPlace) {
    for (const bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        Body b;
        b.U16(0x02 | 0x80 | 0x4000 | (visible ? 0x2000 : 0)).U16(1).U16(1);
        if (visible) b.U8(1);
        b.U8(0x11).U8(0x22).U8(0x33).U8(0xFF);              // the background colour
        b.U16(0).U32(0x4).U32(0x4).U32(2).U8(0x07).U8(0);  // all events, one record: stop, end
        b.U32(0);
        CSWFParse p;
        ASSERT_TRUE(Parse(p, Movie({{2, kShape}, {70, b.Get()}, {1, {}}}, 8)));
        EXPECT_EQ(p.damagedRecords(), 0u);
        ASSERT_EQ(p.Root().actions.size(), 1u);
        EXPECT_EQ(p.Root().actions[0]->Flags(), 0x4u);
        ASSERT_EQ(p.Root().actions[0]->Length(), 2u);
        EXPECT_EQ(p.Root().actions[0]->Bytes()[0], 0x07);
    }
}

TEST(SwfPlacement, FilterListsStopAtTheTagEnd) {
    // Two filters announced, one glow present: the glow is kept and the overrun noted.
    const Bytes p3 = Body().U16(0x02 | 0x100).U16(1).U16(1).U8(2).U8(2).U32(0xFF00FF00).U32(1).U32(2).U16(3).U8(4).Get();
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{2, kShape}, {70, p3}, {1, {}}})));
    EXPECT_EQ(p.damagedRecords(), 1u);
    ASSERT_EQ(p.Root().frames[0]->characters.size(), 1u);
    EXPECT_EQ(p.Root().frames[0]->characters[0]->values->filters.size(), 1u);
}
