// The DefineFont3 writer: curved edges at the edge of their bit widths, the tag's layout (flags,
// name, wide offsets, code table, layout block), glyph outlines read back by the geometry
// parser, and fonts that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/shapeparser.h"
#include "swf/swfwriter.h"
#include "../support/shape_segments.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testshape::Move;
using testshape::Segment;
using testshape::Segments;

// Two contours: a curved bowl and a straight triangle, in tag units.
std::vector<kepShapeRecord> BowlAndTriangle() {
    // The edges of each contour add up to zero, so both close. In the bowl the curves move by
    // (4000, -4000) and (4000, 4000), and the straight edge takes the 8000 back.
    return {Move(200, 0, true),
            kepShapeRecord::Curve(0, -4000, 4000, 0),
            kepShapeRecord::Curve(4000, 0, 0, 4000),
            kepShapeRecord::Straight(-8000, 0),
            Move(-1000, -20000),
            kepShapeRecord::Straight(3000, 0),
            kepShapeRecord::Straight(-1500, 2600),
            kepShapeRecord::Straight(-1500, -2600)};
}

// Little-endian reads. at() throws past the end, so a tag that is too short fails the test instead
// of reading foreign memory.
uint32_t U16(const Bytes& b, size_t p) { return b.at(p) | uint32_t(b.at(p + 1)) << 8; }
uint32_t U32(const Bytes& b, size_t p) { return U16(b, p) | U16(b, p + 2) << 16; }

// The tag's fields, read directly from its bytes.
struct ReadFont {
    uint32_t code = 0, flags = 0, language = 0;
    std::string name;
    std::vector<std::vector<kepShapeRecord>> outlines;
    std::vector<uint32_t> codes;
    uint32_t ascent = 0, descent = 0;
    int32_t leading = 0;
    std::vector<int32_t> advances;
    // Where the glyph bounds start; they are not decoded, only stepped over.
    size_t afterAdvances = 0;
    size_t size = 0;
};

// Walks the fields in file order, each position following from the lengths before it. Offsets and
// codes are taken as wide, without looking at the flags, so it reads only tags that have both wide
// flags set.
ReadFont Read(const Bytes& tag) {
    ReadFont f;
    const uint32_t head = U16(tag, 0);
    f.code = head >> 6;
    // The first 16 bits are the code in the upper ten and the length in the lower six. A length of
    // 0x3F means that the real one follows in 32 bits, which makes the header 6 bytes and not 2:
    // code 75 in the long form starts with 0x12FF.
    const size_t body = (head & 0x3F) == 0x3F ? 6 : 2;
    EXPECT_EQ(body == 6 ? U32(tag, 2) : head & 0x3F, tag.size() - body);
    f.size = tag.size();
    // The two bytes skipped at the start of the body are the font id.
    f.flags = tag.at(body + 2);
    f.language = tag.at(body + 3);
    const size_t nameLength = tag.at(body + 4);
    f.name.assign(tag.begin() + long(body + 5), tag.begin() + long(body + 5 + nameLength));
    size_t p = body + 5 + nameLength;
    const uint32_t count = U16(tag, p);
    p += 2;
    const size_t table = p;
    std::vector<uint32_t> offsets;
    // One entry more than there are glyphs: the last is the offset of the code table. Offsets
    // count from the start of this table, so three glyphs take 16 bytes of entries.
    for (uint32_t i = 0; i <= count; ++i) offsets.push_back(U32(tag, table + 4 * i));
    for (uint32_t i = 0; i < count; ++i) {
        // Strictly rising, because even a glyph without an outline takes up some bytes for its
        // empty shape.
        EXPECT_LT(offsets[i], offsets[i + 1]);
        std::unique_ptr<kepShape> shape;
        kepShapeParser parser;
        EXPECT_EQ(parser.ParseGlyphShape(tag.data() + table + offsets[i], offsets[i + 1] - offsets[i], shape), 1);
        f.outlines.push_back(shape ? shape->GetRecords() : std::vector<kepShapeRecord>{});
    }
    p = table + offsets[count];
    for (uint32_t i = 0; i < count; ++i, p += 2) f.codes.push_back(U16(tag, p));
    f.ascent = U16(tag, p);
    f.descent = U16(tag, p + 2);
    // U16 returns an unsigned value; the cast brings the sign back, so 0xFFFF reads as -1. The
    // advances below need the same.
    f.leading = int16_t(U16(tag, p + 4));
    p += 6;
    for (uint32_t i = 0; i < count; ++i, p += 2) f.advances.push_back(int16_t(U16(tag, p)));
    f.afterAdvances = p;
    return f;
}

}  // namespace

TEST(SwfFontWriter, CurvedEdgesKeepTheirDeltasUpToSeventeenBits) {
    // One width serves all four deltas, so the largest decides: 1, -2, 3, -4 needs 3 bits, which
    // hold -4..3. The least is 2, since the record stores the width less 2. Seventeen bits hold
    // -65536..65535; one step beyond either end the width stays at 17 and Fits() turns false.
    const struct {
        int32_t cdx, cdy, adx, ady;
        uint32_t bits;
        bool fits;
    } cases[] = {
        {0, 0, 0, 0, 2, true},        {1, -1, 0, 0, 2, true},          {1, -2, 3, -4, 3, true},
        {-5, 4, 2, 1, 4, true},       {65535, 0, 0, 0, 17, true},      {0, 0, 0, -65536, 17, true},
        {65536, 0, 0, 0, 17, false},  {0, 0, 0, -65537, 17, false},
    };
    for (const auto& c : cases) {
        const FShapeRecEdgeCurved edge(c.cdx, c.cdy, c.adx, c.ady);
        EXPECT_EQ(edge.nbits, c.bits) << c.cdx << "," << c.cdy << "," << c.adx << "," << c.ady;
        EXPECT_EQ(edge.Fits(), c.fits) << c.cdx << "," << c.cdy << "," << c.adx << "," << c.ady;
        if (!c.fits) continue;
        // The record's bits: edge, not straight, nbits - 2 in 4 bits, four signed deltas.
        FOutStream s;
        edge.Write(s);
        s.FlushBits();
        Bytes bytes;
        s.CopyTo(bytes);
        uint64_t pos = 0;
        const auto bits = [&](uint32_t n) {
            uint32_t v = 0;
            // Bits are taken from the top of each byte down, the order in which SWF packs them.
            for (uint32_t i = 0; i < n; ++i, ++pos) v = v << 1 | ((bytes.at(pos / 8) >> (7 - pos % 8)) & 1u);
            return v;
        };
        const auto sbits = [&](uint32_t n) {
            const uint32_t v = bits(n);
            // Two's complement by hand: with n = 3, the bits 110 are 6, and 6 - 8 = -2.
            return (v >> (n - 1)) & 1 ? int32_t(int64_t(v) - (int64_t{1} << n)) : int32_t(v);
        };
        EXPECT_EQ(bits(2), 2u);
        const uint32_t n = bits(4) + 2;
        EXPECT_EQ(n, c.bits);
        // The braces fix the order of the four reads from left to right; as arguments of a
        // function call they could run in any order.
        const int32_t got[4] = {sbits(n), sbits(n), sbits(n), sbits(n)};
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{c.cdx, c.cdy, c.adx, c.ady}));
        // Six bits of header and four deltas, rounded up to whole bytes: n = 3 gives 18 bits and 3
        // bytes, n = 17 gives 74 bits and 10 bytes.
        EXPECT_EQ(bytes.size(), (6 + 4 * n + 7) / 8);
    }
}

TEST(SwfFontWriter, WritesTheTagLayoutAndOutlinesReadBack) {
    FDTDefineFont3 font(1);
    font.name = "Plain Sans";
    font.italic = true;
    font.ascent = 19000;
    font.descent = 4500;
    font.leading = 600;
    // The three glyphs differ on purpose: no outline, two contours with curves, and a code above
    // 0xFF that needs the wide code table.
    font.glyphs.push_back({0x20, 6500, FRect(0, 0, 0, 0), {}});  // a space: no outline
    font.glyphs.push_back({'o', 12000, FRect(-1000, 8200, -20000, 4000), BowlAndTriangle()});
    font.glyphs.push_back({0x20AC, 13000, FRect(0, 12000, -15000, 0),
                           {Move(0, 0, true), kepShapeRecord::Straight(12000, -15000),
                            kepShapeRecord::Straight(-12000, 0), kepShapeRecord::Straight(0, 15000)}});
    Bytes tag;
    ASSERT_TRUE(font.Build(tag));
    EXPECT_EQ(font.ID(), 1);
    // Position 6 holds the id only if the header is the long one, 2 bytes and a 32-bit length.
    EXPECT_EQ(U16(tag, 6), 1u) << "font id, after the long header";

    const ReadFont f = Read(tag);
    EXPECT_EQ(f.code, 75u);
    EXPECT_EQ(f.flags, 0x80u | 0x08u | 0x04u | 0x02u) << "layout, wide offsets, wide codes, italic";
    EXPECT_EQ(f.language, 1u);
    EXPECT_EQ(f.name, "Plain Sans");
    EXPECT_EQ(f.codes, (std::vector<uint32_t>{0x20, 'o', 0x20AC}));
    ASSERT_EQ(f.outlines.size(), 3u);
    EXPECT_TRUE(f.outlines[0].empty());
    EXPECT_EQ(Segments(f.outlines[1]), Segments(BowlAndTriangle()));
    EXPECT_EQ(Segments(f.outlines[2]), Segments(font.glyphs[2].records));
    EXPECT_EQ(f.ascent, 19000u);
    EXPECT_EQ(f.descent, 4500u);
    EXPECT_EQ(f.leading, 600);
    EXPECT_EQ(f.advances, (std::vector<int32_t>{6500, 12000, 13000}));
    // Three byte-aligned bounds, then a kerning count of 0 that ends the tag.
    ASSERT_GE(f.size, f.afterAdvances + 2);
    EXPECT_EQ(U16(tag, f.size - 2), 0u);

    // The tag written into a movie is the same bytes.
    FOutStream s;
    // The font has been built once already, so this also shows that building it leaves nothing
    // behind that changes the next result.
    font.WriteToSWFStream(s);
    Bytes streamed;
    s.CopyTo(streamed);
    EXPECT_EQ(streamed, tag);
}

TEST(SwfFontWriter, StyleFlagsAndAnEmptyFont) {
    // 0x8C is common to all four: layout 0x80, wide offsets 0x08 and wide codes 0x04. Bold adds
    // 0x01 and italic 0x02. With no glyphs the offset table still has its one closing entry, which
    // Read uses to find the code table.
    for (const auto& [bold, italic, flags] : {std::tuple{false, false, 0x8Cu}, std::tuple{true, false, 0x8Du},
                                             std::tuple{false, true, 0x8Eu}, std::tuple{true, true, 0x8Fu}}) {
        FDTDefineFont3 font;
        font.name = "F";
        font.bold = bold;
        font.italic = italic;
        Bytes tag;
        ASSERT_TRUE(font.Build(tag));
        const ReadFont f = Read(tag);
        EXPECT_EQ(f.flags, flags);
        EXPECT_TRUE(f.outlines.empty());
        EXPECT_EQ(U16(tag, f.size - 2), 0u);
    }
}

TEST(SwfFontWriter, RefusesFontsThatDoNotFitTheirFields) {
    // Starts from a small font whose values are all in range and applies one change, so a refusal
    // comes from that change. Nothing may reach the stream either: part of a tag would put the
    // tags after it out of step.
    const auto refuse = [](const char* what, auto change) {
        FDTDefineFont3 font;
        font.name = "F";
        font.glyphs.push_back({'a', 100, FRect(0, 100, 0, 100), {Move(0, 0, true), kepShapeRecord::Straight(100, 0)}});
        change(font);
        Bytes tag{1, 2, 3};
        EXPECT_FALSE(font.Build(tag)) << what;
        FOutStream s;
        font.WriteToSWFStream(s);
        EXPECT_EQ(s.Size(), 0u) << what << ": nothing is written";
    };
    // The length of the name is stored in one byte, so 255 is the longest.
    refuse("name of 256 bytes", [](FDTDefineFont3& f) { f.name.assign(256, 'n'); });
    // Ascent and descent are unsigned 16-bit fields, leading and advance signed ones; each value
    // here is one step outside its range.
    refuse("ascent above 65535", [](FDTDefineFont3& f) { f.ascent = 65536; });
    refuse("negative descent", [](FDTDefineFont3& f) { f.descent = -1; });
    refuse("leading below -32768", [](FDTDefineFont3& f) { f.leading = -32769; });
    refuse("advance above 32767", [](FDTDefineFont3& f) { f.glyphs[0].advance = 32768; });
    // Signed 17 bits end at 65535 and -65536, so 70000 and -70000 are both out of reach.
    refuse("straight edge beyond 17 bits",
           [](FDTDefineFont3& f) { f.glyphs[0].records.push_back(kepShapeRecord::Straight(70000, 0)); });
    refuse("curved edge beyond 17 bits",
           [](FDTDefineFont3& f) { f.glyphs[0].records.push_back(kepShapeRecord::Curve(0, 0, 0, -70000)); });
    // The glyph count has 16 bits; 65536 would be stored as 0.
    refuse("65536 glyphs", [](FDTDefineFont3& f) { f.glyphs.resize(65536); });
}
