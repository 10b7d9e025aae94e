// Glyph splitting and the import hooks, which no caller of this system turns on: glyph clips of
// a DefineFont3 named by face, style and character, a static text as a symbol placing them, the
// names table, and the hooks seeing every object.
#include <gtest/gtest.h>

#include "../text/font_fixtures.h"
#include "import_fixtures.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace importtest;
using namespace swftest;

namespace {

class SwfImportGlyphs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
    void TearDown() override { SetSwfGlyphSplitting(false); }
};

// A DefineFont3 body (font id 1, face "Dummy", bold) with a square glyph for each code.
Bytes Font3Body(const std::vector<uint16_t>& codes) {
    fonttest::Font3Spec spec;
    spec.name = "Dummy";
    spec.flags = 0x04 | 0x01;  // wide codes, bold
    const std::vector<kepShapeRecord> square = [] {
        std::vector<kepShapeRecord> r(5);
        r[0].kind = kShapeRecordStyleChange;
        r[0].flags = kStyleMoveTo | kStyleFill0;
        r[0].fill0 = 1;
        const int32_t d[4][2] = {{500, 0}, {0, -500}, {-500, 0}, {0, 500}};
        for (int i = 0; i < 4; ++i) {
            r[i + 1].kind = kShapeRecordStraightEdge;
            r[i + 1].dx = d[i][0];
            r[i + 1].dy = d[i][1];
        }
        return r;
    }();
    for (uint16_t c : codes) spec.glyphs.push_back({c, fonttest::GlyphShapeBytes(square, 20), 400});
    const Bytes tag = fonttest::BuildDefineFont3(spec);
    return Bytes(tag.begin() + 6, tag.end());
}

// A DefineText (id 2) of font 1 at height 400 showing glyphs 0 and 1, 300 twips apart.
Bytes StaticText() {
    fonttest::BitWriter w;
    w.U16(2).Rect(0, 1000, 0, 1000).IdentityMatrixAt(100, 200).U8(4).U8(10);
    w.U8(0x89).U16(1).U16(50).U16(400).U8(2);
    w.Bits(0, 4).Bits(300, 10).Bits(1, 4).Bits(300, 10).Align();
    w.U8(0);
    return w.bytes;
}

}  // namespace

TEST_F(SwfImportGlyphs, NamesOfGlyphClips) {
    struct Case {
        const char* face;
        bool bold, italic;
        uint16_t code;
        uint32_t number;
        bool version1;
        const char* name;
    } cases[] = {
        {"Dummy", false, false, 'A', 1, false, "Dummy_A"},
        {"Dummy", true, true, 32, 1, false, "Dummy_Bold_Italic_space"},
        {"Dummy", false, true, 9, 1, false, "Dummy_Italic_9"},
        {"Dummy", false, false, 200, 1, false, "Dummy_200"},
        {"Dummy", false, false, 0x4142, 1, false, "Dummy_AB"},
        {"Dummy", false, false, 'A', 7, true, "Dummy_7"},
    };
    for (const Case& c : cases) EXPECT_EQ(SwfGlyphName(c.face, c.bold, c.italic, c.code, c.number, c.version1), c.name);
}

TEST_F(SwfImportGlyphs, GlyphTablesOfDamagedFontsAreRefused) {
    const Bytes font = Font3Body({'A', 'B'});
    SwfGlyphTable table;
    ASSERT_TRUE(ReadSwfGlyphTable(font.data(), static_cast<uint32_t>(font.size()), SwfTag::DefineFont3, table));
    EXPECT_EQ(table.face, u"Dummy");
    EXPECT_TRUE(table.bold);
    EXPECT_EQ(table.glyphs.size(), 2u);
    EXPECT_EQ(table.codes, (std::vector<uint16_t>{'A', 'B'}));
    EXPECT_EQ(table.unitsPerEm, 20480u);
    // Cut inside the offset table, a DefineFont whose first offset promises more than it holds,
    // and another code.
    EXPECT_FALSE(ReadSwfGlyphTable(font.data(), 14, SwfTag::DefineFont3, table));
    const Bytes v1 = {1, 0, 0xFE, 0xFF};
    EXPECT_FALSE(ReadSwfGlyphTable(v1.data(), 4, SwfTag::DefineFont, table));
    EXPECT_FALSE(ReadSwfGlyphTable(font.data(), static_cast<uint32_t>(font.size()), SwfTag::DefineShape, table));
    // Offsets past the shapes give empty glyphs, not reads past the body.
    Bytes bad = font;
    bad[5 + 5 + 2] = 0xFF;  // the first glyph's offset
    ASSERT_TRUE(ReadSwfGlyphTable(bad.data(), static_cast<uint32_t>(bad.size()), SwfTag::DefineFont3, table));
    EXPECT_EQ(table.glyphs[0].first, nullptr);
}

TEST_F(SwfImportGlyphs, SplittingMakesGlyphClipsAndTextSymbols) {
    CSWFParse parser;
    const Bytes movie = Movie({{75, Font3Body({'A', ' '})}, {11, StaticText()}, {1, {}}});
    ASSERT_TRUE(Parse(parser, movie));
    kepLibrary library;
    SWFImporter importer(&parser, &library);
    SetSwfGlyphSplitting(true);
    std::vector<kepObj*> made;
    for (CSWFTag* tag : parser.Root().children) {
        std::unique_ptr<kepObj> obj = importer.ImportTag(tag);
        if (obj) made.push_back(library.Add(std::move(obj)));
    }
    std::vector<std::string> glyphNames;
    for (const auto& o : library.GetObjects())
        if (o->GetType() == kepObjShapeClip) glyphNames.push_back(o->name);
    EXPECT_EQ(glyphNames, (std::vector<std::string>{"Dummy_Bold_A", "Dummy_Bold_space"}));
    ASSERT_EQ(made.size(), 2u);  // the font and the text's symbol
    EXPECT_EQ(made[0]->GetType(), kepObjFont);
    auto* symbol = dynamic_cast<kepMCObj*>(made[1]);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->GetType(), kepObjSymbol);
    EXPECT_EQ(symbol->sourceTagCode, 39);
    EXPECT_EQ(symbol->GetObjectId(), 2);
    const kepFrameClip* first = symbol->GetMovieClip()->layers.at(0)->GetFrameClip(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->keys.size(), 2u);
    EXPECT_EQ(first->keys[0]->GetObject()->name, "Dummy_Bold_A");
    EXPECT_EQ(first->keys[1]->GetObject()->name, "Dummy_Bold_space");
    // Height 400 of a 20480-unit em; the text starts at x 50 and moves 300 per glyph.
    EXPECT_FLOAT_EQ(first->keys[0]->matrix.ScaleX, 400.0f / 20480.0f);
    EXPECT_EQ(first->keys[0]->matrix.TranslateX, 150);
    EXPECT_EQ(first->keys[1]->matrix.TranslateX, 450);
    EXPECT_EQ(first->keys[1]->matrix.TranslateY, 200);
}

TEST_F(SwfImportGlyphs, ImportsTurnSplittingOffAndRunTheHooks) {
    SetSwfGlyphSplitting(true);
    CSWFParse parser;
    const Bytes movie = Movie({{75, Font3Body({'A'})}, {11, StaticText()}, {2, Shape(3)}, {1, {}}});
    ASSERT_TRUE(Parse(parser, movie));
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&parser, &library);
    std::vector<kepObj*> added, created;
    int texts = 0;
    importer.hooks.objectAdded = [&](CSWFParse* p, kepObj* o) {
        EXPECT_EQ(p, &parser);
        added.push_back(o);
    };
    importer.hooks.objectCreated = [&](kepObj* o) { created.push_back(o); };
    importer.hooks.makeText = [&] {
        ++texts;
        return std::make_unique<kepText>();
    };
    ASSERT_TRUE(importer.ImportSWF(&parser.Root(), &clip)) << importer.report().Describe();
    EXPECT_FALSE(SwfGlyphSplitting());
    EXPECT_EQ(library.GetCount(), 3u);  // font, text, shape: no glyph clips
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(added.size(), 3u);
    EXPECT_EQ(created, added);
    ASSERT_NE(library.FindById(2), nullptr);
    EXPECT_EQ(library.FindById(2)->GetType(), kepObjText);
}
