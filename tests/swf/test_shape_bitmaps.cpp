// The bitmaps that the fills of shape and morph-shape tags use become the tags' dependencies:
// the reader reads the style arrays with the shape-record parser of the geometry code.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

#include "swf/shapebitmaps.h"
#include "swf_fixtures.h"

using namespace swftest;

namespace {

Bytes Deflate(const Bytes& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(n);
    return out;
}

// A 2 x 2 ARGB bitmap character.
TagSpec Bitmap(uint16_t id) { return {36, Body().U16(id).U8(5).U16(2).U16(2).Raw(Deflate(Bytes(16, 0xFF))).Get()}; }

const FMatrix kScaled(true, 0x140000, 0x140000, false, 0, 0, 100, -50);

// DefineShape4: a clipped bitmap fill, and a line filled with a tiled bitmap; one style change
// selecting the fill, then the end record.
Bytes Shape4(uint16_t id, uint16_t fillBitmap, uint16_t lineBitmap) {
    return Body()
        .U16(id).Rect(0, 400, 0, 400).Rect(10, 390, 10, 390).U8(0)
        .U8(1).U8(0x41).U16(fillBitmap).Matrix(kScaled)
        .U8(1).U16(20).U8(0x08).U8(0).U8(0x40).U16(lineBitmap).Matrix(FMatrix())
        .U8(0x11).U8(0x0A).U8(0x00)
        .Get();
}

// DefineMorphShape (1) or DefineMorphShape2 (2) with one bitmap fill (and, for 2, a line filled
// with a second bitmap); both edge lists hold just their end record.
Bytes Morph(int version, uint16_t id, uint16_t fillBitmap, uint16_t lineBitmap) {
    Body styles;
    styles.U8(1).U8(0x42).U16(fillBitmap).Matrix(kScaled).Matrix(FMatrix());
    if (version == 2) {
        styles.U8(1).U16(20).U16(40).U8(0x08).U8(0).U8(0x43).U16(lineBitmap).Matrix(FMatrix()).Matrix(kScaled);
    } else {
        styles.U8(0);
    }
    styles.U8(0).U8(0);  // start edges: no bits, end record
    const Bytes before = styles.Get();
    Body b;
    b.U16(id).Rect(0, 100, 0, 100).Rect(-50, 60, 10, 300);
    if (version == 2) b.Rect(0, 100, 0, 100).Rect(0, 100, 0, 100).U8(0);
    return b.U32(static_cast<uint32_t>(before.size())).Raw(before).U8(0).U8(0).Get();
}

}  // namespace

TEST(SwfShapeBitmaps, FillsOfEveryShapeKindRecordTheirBitmaps) {
    // DefineShape from the writer, with a tiled bitmap fill and a solid one.
    auto shape = std::make_unique<FDTDefineShape>();
    shape->bounds = FRect(0, 200, 0, 200);
    shape->AddFillStyle(std::make_unique<FFillStyleSolid>(FColor(255, 0, 0)));
    const uint32_t fill = shape->AddFillStyle(std::make_unique<FFillStyleBitmap>(true, 5, kScaled));
    shape->FinishStyleArrays();
    auto change = std::make_unique<FShapeRecChange>();
    change->SetMoveTo(10, 10);
    change->SetFill1(fill);
    shape->AddShapeRec(std::move(change));
    shape->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(100, 0));
    shape->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(0, 100));
    shape->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(-100, -100));
    shape->AddShapeRec(std::make_unique<FShapeRecEnd>());

    FObjCollection movie;
    std::vector<Bytes> keep;
    auto add = [&](uint16_t code, Bytes body) {
        keep.push_back(std::move(body));
        const Bytes& b = keep.back();
        movie.AddFObj(std::make_unique<FDTDefineBlockTag>(false, ToSwfTag(code), 0, false, b.data(), static_cast<uint32_t>(b.size()), true));
    };
    keep.reserve(8);
    for (uint16_t id : {5, 6, 7}) {
        const TagSpec t = Bitmap(id);
        add(t.code, t.body);
    }
    movie.AddFObj(std::move(shape));
    add(83, Shape4(40, 6, 7));
    add(46, Morph(1, 41, 7, 0));
    add(84, Morph(2, 42, 5, 6));
    movie.AddFObj(std::make_unique<FCTShowFrame>());
    Bytes file;
    ASSERT_TRUE(movie.BuildMovie(FRect(0, 11000, 0, 8000), 24, 10, true, file));

    CSWFParse p;
    ASSERT_TRUE(Parse(p, file));
    EXPECT_EQ(p.damagedRecords(), 0u);
    EXPECT_TRUE(p.errors().empty());
    const struct {
        uint16_t code;
        std::set<uint16_t> bitmaps;
    } want[] = {{2, {5}}, {83, {6, 7}}, {46, {7}}, {84, {5, 6}}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.code);
        const auto tags = TagsOf(p, ToSwfTag(w.code));
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0]->dependencies, w.bitmaps);
    }
    // The bitmaps know their users.
    CSWFTag* bitmap7 = p.FindCharacter(7);
    ASSERT_NE(bitmap7, nullptr);
    EXPECT_EQ(bitmap7->users.size(), 2u);
}

TEST(SwfShapeBitmaps, DamagedRecordsKeepTheBitmapsReadBeforeTheDamage) {
    // Cut inside the line style: the fill's bitmap was read; the damage is noted once.
    Bytes cut = Shape4(40, 6, 7);
    cut.resize(cut.size() - 6);
    // Cut inside the end edges: the styles were read.
    Bytes morph = Morph(1, 40, 6, 0);
    morph.pop_back();
    const struct {
        const char* name;
        uint16_t code;
        Bytes body;
        std::set<uint16_t> bitmaps;
    } cases[] = {
        {"DefineShape4 cut in its line styles", 83, cut, {6}},
        {"DefineMorphShape cut in its end edges", 46, morph, {6}},
        {"DefineMorphShape with its end edges past the tag", 46,
         Body().U16(40).Rect(0, 20, 0, 20).Rect(0, 20, 0, 20).U32(1000).U8(1).U8(0x40).U16(6).Get(), {}},
        {"DefineShape with fill styles only", 2, Body().U16(40).Rect(0, 20, 0, 20).U8(1).U8(0x40).U16(6).Get(), {6}},
        {"DefineShape of bare bounds", 2, Body().U16(40).Rect(0, 20, 0, 20).Get(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSWFParse p;
        ASSERT_TRUE(Parse(p, Movie({Bitmap(6), {c.code, c.body}, {1, {}}})));
        EXPECT_EQ(p.damagedRecords(), 1u);
        EXPECT_TRUE(p.errors().empty());
        CSWFTag* t = p.FindCharacter(40);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->dependencies, c.bitmaps);
    }
}

TEST(SwfShapeBitmaps, TheCollectorReadsOnlyWithinTheTagAndRefusesOtherTags) {
    // The whole tag in the long header form: code and 0x3F, then the 32-bit length.
    const Bytes body = Shape4(40, 6, 7);
    const Bytes header = Body().U16(83 << 6 | 0x3F).U32(static_cast<uint32_t>(body.size())).Get();
    Bytes tag = header;
    tag.insert(tag.end(), body.begin(), body.end());
    std::vector<uint16_t> ids;
    EXPECT_TRUE(ReadShapeTagBitmapIds(tag.data(), tag.size(), ids));
    EXPECT_EQ(ids, (std::vector<uint16_t>{6, 7}));
    // Every shorter size is refused without reading past it (the sanitizer watches the copy).
    for (size_t size = 0; size < tag.size(); ++size) {
        const Bytes part(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(size));
        ids.clear();
        EXPECT_FALSE(ReadShapeTagBitmapIds(part.empty() ? nullptr : part.data(), part.size(), ids)) << size;
    }
    // Not a shape tag.
    tag[0] = static_cast<uint8_t>(12 << 6 | 0x3F);
    tag[1] = 0;
    ids.clear();
    EXPECT_FALSE(ReadShapeTagBitmapIds(tag.data(), tag.size(), ids));
}
