#pragma once
// Movies whose clips place the clip before them twice, level after level: a few hundred bytes
// that put 2^n copies of one 400-twip red square on the stage. Level k (k = 1 .. n, id k + 1)
// places level k - 1 at (0, 0) and at (20, 20) twips; the leaf (id 1) is the square at the
// origin, or an edit text; the top level is placed on the main timeline at (2000, 2000). So the
// copies fill the square (2000, 2000) - (2400 + 20n, 2400 + 20n) of the stage, every copy
// covering its top-left 400 x 400 twips.
//
// Kinds: sprites (DefineSprite), buttons (DefineButton2, both records in all four states), the
// two by turns (buttons at odd levels), and sprites over a leaf edit text of the square font (id 1;
// the text is id 2, placed by level 1). The top may be placed anew in each of several frames of the
// main timeline (the one before removed).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry/shape.h"
#include "swf/swfwriter.h"
#include "tests/swf/swf_fixtures.h"
#include "text/textobj.h"

namespace doubledmovie {

using swftest::Body;
using swftest::Bytes;

enum class Kind { kSprite, kButton, kMixed, kText };

// Where the top level is placed, and how far each level moves its second copy (twips).
inline constexpr int32_t kTopX = 2000, kTopY = 2000, kStep = 20, kSquare = 400;

// A tag with its record header, as a sprite's body holds its tags.
inline Bytes Tag(uint16_t code, const Bytes& body) {
    Body b;
    if (body.size() < 0x3F) {
        b.U16(uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        b.U16(uint32_t(code) << 6 | 0x3F).U32(uint32_t(body.size()));
    }
    return b.Raw(body).Get();
}

// PlaceObject2 of a new character at a depth, moved by (x, y).
inline Bytes PlaceAt(uint16_t depth, uint16_t id, int32_t x, int32_t y) {
    return Body().U8(0x06).U16(depth).U16(id).Matrix(FMatrix(false, 0, 0, false, 0, 0, x, y)).Get();
}

// Shape edges of the square (0, 0) - (side, side) in fill 1.
inline Bytes SquareEdges(int32_t side) {
    Body b;
    FOutStream& s = b.Stream();
    constexpr uint32_t n = 15;
    const auto bits = [&s](int64_t v, uint32_t count) { s.WriteBits(v & ((int64_t{1} << count) - 1), count); };
    bits(1, 4);         // fill bits
    bits(0, 4);         // no line style bits
    bits(0b000101, 6);  // style change: fill 1, move to
    bits(n, 5);
    bits(0, n);
    bits(0, n);
    bits(1, 1);
    for (auto [dx, dy] : {std::pair{side, 0}, std::pair{0, side}, std::pair{-side, 0}, std::pair{0, -side}}) {
        bits(0b11, 2);  // straight edge
        bits(n - 2, 4);
        bits(1, 1);  // general line
        bits(dx, n);
        bits(dy, n);
    }
    bits(0, 6);  // end of shape
    return b.Get();
}

// A DefineFont3 body (id 1) of the codes 'A' and 'B', each glyph a filled square. (The import
// tests' own square font reports through the test framework, which the benchmarks do not link.)
inline Bytes SquareFont() {
    FDTDefineFont3 font(1);
    font.name = "Squares";
    font.ascent = 18000, font.descent = 4000;
    for (uint16_t code : {uint16_t('A'), uint16_t('B')}) {
        FFontGlyph g;
        g.code = code;
        g.advance = 20000;
        g.bounds = FRect(2000, 14000, -14000, 0);
        g.records = {kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, 2000, -14000),
                     kepShapeRecord::Straight(12000, 0), kepShapeRecord::Straight(0, 14000),
                     kepShapeRecord::Straight(-12000, 0), kepShapeRecord::Straight(0, -14000)};
        font.glyphs.push_back(g);
    }
    std::vector<uint8_t> tag;
    if (!font.Build(tag)) return {};
    const size_t header = (tag[0] & 0x3F) == 0x3F ? 6 : 2;
    return Bytes(tag.begin() + long(header), tag.end());
}

// DefineShape: a red square of kSquare twips at the origin.
inline Bytes Square(uint16_t id) {
    return Body()
        .U16(id)
        .Rect(0, kSquare, 0, kSquare)
        .U8(1)
        .U8(0x00)
        .U8(255)
        .U8(0)
        .U8(0)
        .U8(0)
        .Raw(SquareEdges(kSquare))
        .Get();
}

// DefineSprite of one frame placing child at depths 1 and 2.
inline Bytes Sprite(uint16_t id, uint16_t child) {
    Bytes inner;
    for (const Bytes& t : {Tag(26, PlaceAt(1, child, 0, 0)), Tag(26, PlaceAt(2, child, kStep, kStep)), Tag(1, {}),
                           Tag(0, {})})
        inner.insert(inner.end(), t.begin(), t.end());
    return Body().U16(id).U16(1).Raw(inner).Get();
}

// DefineButton2 whose two records place child in every state at depths 1 and 2.
inline Bytes Button(uint16_t id, uint16_t child) {
    Body b;
    b.U16(id).U8(0).U16(0);
    for (uint16_t depth : {uint16_t(1), uint16_t(2)}) {
        const int32_t at = (depth - 1) * kStep;
        b.U8(0x0F).U16(child).U16(depth).Matrix(FMatrix(false, 0, 0, false, 0, 0, at, at)).U8(0);
    }
    return b.U8(0).Get();
}

// DefineEditText (id 2) of font 1 at 400 twips: the text, untransformed, in a box holding it.
inline Bytes Text(const std::string& text) {
    Body b;
    const uint16_t flags = kEditHasText | kEditReadOnly | kEditHasTextColor | kEditHasFont | kEditUseOutlines;
    b.U16(2).Rect(0, 4000, 0, 800).U8(flags & 0xFF).U8(flags >> 8);
    b.U16(1).U16(kSquare).U8(255).U8(0).U8(0).U8(255).Str("").Str(text);
    return b.Get();
}

// The movie of the kind, n levels deep, its top placed on the main timeline in each of frames.
inline Bytes Movie(Kind kind, int levels, int frames = 1) {
    std::vector<swftest::TagSpec> tags;
    uint16_t leaf = 1;
    if (kind == Kind::kText) {
        tags.push_back({75, SquareFont()});
        tags.push_back({37, Text("AB")});
        leaf = 2;
    } else {
        tags.push_back({2, Square(1)});
    }
    uint16_t previous = leaf;
    for (int k = 1; k <= levels; ++k) {
        const uint16_t id = uint16_t(leaf + k);
        const bool button = kind == Kind::kButton || (kind == Kind::kMixed && k % 2 == 1);
        tags.push_back(button ? swftest::TagSpec{34, Button(id, previous)} : swftest::TagSpec{39, Sprite(id, previous)});
        previous = id;
    }
    for (int f = 0; f < frames; ++f) {
        if (f > 0) tags.push_back({28, Body().U16(uint16_t(f)).Get()});  // RemoveObject2 of the last one
        tags.push_back({26, PlaceAt(uint16_t(f + 1), previous, kTopX, kTopY)});
        tags.push_back({1, {}});
    }
    return swftest::Movie(tags);
}

// Sprites that place themselves: sprite 2 places itself twice and the square (id 1), or (cycle)
// sprites 2 and 3 place each other twice and the square; sprite 2 is placed on the main timeline.
inline Bytes SelfPlacing(bool cycle) {
    const auto sprite = [](uint16_t id, uint16_t other) {
        Bytes inner;
        for (const Bytes& t : {Tag(26, PlaceAt(1, other, 0, 0)), Tag(26, PlaceAt(2, other, kStep, kStep)),
                               Tag(26, PlaceAt(3, 1, 0, 0)), Tag(1, {}), Tag(0, {})})
            inner.insert(inner.end(), t.begin(), t.end());
        return Body().U16(id).U16(1).Raw(inner).Get();
    };
    std::vector<swftest::TagSpec> tags{{2, Square(1)}, {39, sprite(2, cycle ? 3 : 2)}};
    if (cycle) tags.push_back({39, sprite(3, 2)});
    tags.push_back({26, PlaceAt(1, 2, kTopX, kTopY)});
    tags.push_back({1, {}});
    return swftest::Movie(tags);
}

}  // namespace doubledmovie
