// Text objects bent by their effects: the effect clip through the text model's seam, the glyph
// list the effects see, and texts saved, reopened and rebuilt.

#include <gtest/gtest.h>

#include <cstdio>

#include "geometry/planarmap.h"
#include "model/binstream.h"
#include "model/library.h"
#include "tests/support/temp_folder.h"
#include "tests/text/effect_fixtures.h"
#include "tests/text/font_fixtures.h"
#include "tests/text/text_fixture.h"
#include "text/effecttext.h"
#include "text/text.h"
#include "timeline/mcobj.h"

namespace {

const int32_t kKinds[] = {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation,
                          kTextEffectSymmetry, kTextEffectWave, kTextEffectRadiation};

class EffectText : public test_files::TempFolder {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    void SetUp() override {
        if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
        test_files::TempFolder::SetUp();
        font = library.GetFont(u"DejaVu Sans", false, false);
        ASSERT_NE(font, nullptr);
    }

    // An edit text of plain lines, laid out and turned into glyph records.
    kepText* EditText(const std::u16string& content) {
        return texttest::AddLaidOutEditText(library, font, content, 480, RECT{0, 0, 20000, 4000});
    }

    static std::unique_ptr<kepTextTrans> Holder(int32_t kind, int32_t parameter, bool reverse) {
        auto t = std::make_unique<kepTextTrans>();
        t->SetEffect(CreateTextEffect(kind));
        t->effect->parameter = parameter;
        t->effect->reverse = reverse;
        return t;
    }

    kepLibrary library;
    kepFont* font = nullptr;
};

}  // namespace

// Glyph i reads the width of its own character, over several lines and past a TAB.
TEST_F(EffectText, EachGlyphReadsItsOwnAdvance) {
    kepText* text = EditText(u"ab\tc\rdW\rf");
    ASSERT_EQ(text->paragraphs.size(), 3u);
    ASSERT_EQ(text->glyphRecords.size(), 6u);
    std::vector<int32_t> widths;
    for (const auto& p : text->paragraphs)
        for (const auto& run : p->runs)
            for (int32_t i = 0; i < run->GetLength(); ++i)
                if (run->text[size_t(i)] != u'\t') widths.push_back(run->GetCharWidth(i));
    const kepEffectSource source = MakeEffectSource(*text);
    ASSERT_EQ(source.glyphs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(source.glyphs[i].layout.advance, widths[i]) << i;
        EXPECT_EQ(source.glyphs[i].code, text->glyphRecords[i]->code);
        EXPECT_NE(source.glyphs[i].outline, nullptr);
        EXPECT_LT(source.glyphs[i].layout.outline.top, source.glyphs[i].layout.outline.bottom);
    }
    // Every effect bends the three lines into finite matrices.
    for (int32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        auto holder = Holder(kind, 100, false);
        text->SetTextTrans(holder.get());
        text->RebuildEffectClip();
        ASSERT_EQ(text->placements.size(), 6u);
        for (const kepPlacement& p : text->placements) EXPECT_TRUE(effecttest::MatrixFinite(p.matrix));
    }
}

TEST_F(EffectText, EffectClipThroughTheSeam) {
    kepText* text = EditText(u"AB C");
    ASSERT_EQ(text->glyphRecords.size(), 4u);
    kepLineStyle line(30, kepColor(0, 0, 255));
    text->SetLineStyle(&line);
    auto holder = Holder(kTextEffectArc, 60, false);
    text->SetTextTrans(holder.get());
    ASSERT_EQ(text->effectDirty, 1);
    text->RebuildEffectClip();

    EXPECT_EQ(text->effectDirty, 0);
    ASSERT_NE(text->textTrans, nullptr);
    ASSERT_EQ(text->textTrans->matrices.size(), 4u);
    // The text's bounds are the bent bounds grown by 80 twips on each side.
    EXPECT_EQ(text->bounds, text->textTrans->bounds);
    ASSERT_EQ(text->placements.size(), 3u);  // the space draws nothing
    const size_t glyphOf[] = {0, 1, 3};
    for (size_t i = 0; i < 3; ++i) {
        const kepPlacement& p = text->placements[i];
        EXPECT_EQ(p.depth, int32_t(i + 1));
        EXPECT_EQ(p.matrix, text->textTrans->matrices[glyphOf[i]]);
        ASSERT_NE(p.target, nullptr);
        EXPECT_EQ(p.target->GetType(), uint32_t(kepObjShapeClip));
        const kepShape* shape = GetGlyphClipShape(p.target.get());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetFillStyle(1)->color, kepColor(0, 0, 0, 255));  // the text's black fill
        ASSERT_NE(shape->GetLineStyle(1), nullptr);
        EXPECT_EQ(shape->GetLineStyle(1)->width, 30u);
    }

    // What the canvas draws: one character placing a symbol whose clip holds the placed glyphs.
    kepCharacterList shown;
    text->AppendDisplayCharacter(shown);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_NE(text->effectClip, nullptr);
    EXPECT_EQ(text->effectClip->GetType(), uint32_t(kepObjSymbol));
    auto* symbol = static_cast<kepMCObj*>(text->effectClip.get());
    ASSERT_FALSE(symbol->GetMovieClip()->layers.empty());
    kepCharacterList glyphs;
    symbol->GetMovieClip()->layers[0]->clips.front()->GetCharactersAt(glyphs, 0);
    EXPECT_EQ(glyphs.size(), 3u);
    RECT clipBounds{};
    symbol->GetBounds(&clipBounds);
    EXPECT_LT(clipBounds.left, clipBounds.right);
    EXPECT_LT(clipBounds.top, clipBounds.bottom);

    // Without an effect the glyphs sit at their layout positions.
    text->SetTextTrans(nullptr);
    text->RebuildEffectClip();
    ASSERT_EQ(text->placements.size(), 3u);
    const kepTextGlyphRecord& a = *text->glyphRecords[0];
    const float em = float(a.height * 0.0009765625);
    EXPECT_EQ(text->placements[0].matrix, kepMatrix(em, em, 0, 0, a.x, a.y));
}

// A placed text is hit on its drawn glyphs and nowhere outside its bounds.
TEST_F(EffectText, PlacedTextsAreHitOnTheirGlyphs) {
    kepText* text = EditText(u"IIII");
    text->RebuildEffectClip();
    RECT b{};
    text->GetBounds(&b);
    ASSERT_LT(b.left, b.right);
    kepCharacterKey key;
    key.SetObject(text);
    const kepCharacter placed(&key, kepMatrix(), kepCxform());
    int inside = 0;
    for (int32_t y = b.top / 20; y <= b.bottom / 20; ++y)
        for (int32_t x = b.left / 20; x <= b.right / 20; ++x) inside += placed.HitTest(THitPoint(POINT{x, y}, kepMatrix()));
    EXPECT_GT(inside, 0);
    for (const POINT p : {POINT{b.left / 20 - 50, b.top / 20}, POINT{b.right / 20 + 50, b.bottom / 20},
                          POINT{b.left / 20, b.bottom / 20 + 50}})
        EXPECT_FALSE(placed.HitTest(THitPoint(p, kepMatrix())));
}

// A text without glyphs keeps its effect: the holder is not thrown away.
TEST_F(EffectText, EmptyTextKeepsItsEffect) {
    kepText* text = library.Add(std::make_unique<kepText>());
    auto holder = Holder(kTextEffectWave, 30, true);
    text->SetTextTrans(holder.get());
    text->RebuildEffectClip();
    EXPECT_TRUE(text->placements.empty());
    ASSERT_NE(text->textTrans, nullptr);
    ASSERT_NE(text->textTrans->effect, nullptr);
    EXPECT_EQ(text->textTrans->kind, kTextEffectWave);
}

// Each effect: the text is saved to a file, reopened and rebuilt into the same placements.
TEST_F(EffectText, SavedAndReopenedTextsRebuildTheSamePlacements) {
    for (int32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        kepText* text = EditText(u"Bent\rtext");
        auto holder = Holder(kind, 35, kind % 2 == 0);
        text->SetTextTrans(holder.get());
        text->RebuildEffectClip();
        ASSERT_FALSE(text->placements.empty());

        oBinStream out;
        text->Write(out);
        const std::string path = Path("text.bin");
        ASSERT_TRUE(SaveStreamToFile(out, path));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        iBinStream in(&library);
        ASSERT_TRUE(in.LoadFile(f));
        std::fclose(f);
        kepText* back = library.Add(std::make_unique<kepText>());
        back->Read(in);
        ASSERT_NE(back->textTrans, nullptr);
        EXPECT_EQ(back->textTrans->kind, kind);
        EXPECT_EQ(back->effectDirty, 1);
        back->RebuildEffectClip();

        ASSERT_EQ(back->placements.size(), text->placements.size());
        for (size_t i = 0; i < back->placements.size(); ++i) {
            EXPECT_EQ(back->placements[i].matrix, text->placements[i].matrix) << i;
            EXPECT_EQ(back->placements[i].depth, text->placements[i].depth);
        }
        EXPECT_EQ(back->textTrans->matrices, text->textTrans->matrices);
        EXPECT_EQ(back->bounds, text->bounds);
    }
}

// A text's glyphs that look alike (one outline, one colour) place one shared clip; the others
// each their own. A text drawn in its runs' colours shares only between glyphs of one colour.
TEST_F(EffectText, GlyphsThatLookAlikePlaceOneClip) {
    kepText* text = EditText(u"abab\rba");
    text->RebuildEffectClip();
    ASSERT_EQ(text->placements.size(), 6u);
    const std::u16string codes = u"ababba";
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = 0; j < codes.size(); ++j) {
            const bool same = text->placements[i].target == text->placements[j].target;
            EXPECT_EQ(same, codes[i] == codes[j]) << i << " " << j;
        }
    for (const kepPlacement& p : text->placements) {
        ASSERT_NE(p.target, nullptr);
        EXPECT_NE(GetGlyphClipShape(p.target.get()), nullptr);
    }

    ASSERT_EQ(text->glyphRecords.size(), 6u);
    text->glyphRecords[2]->color = kepColor(200, 0, 0, 255);  // the second "a" in red
    text->SetDrawsRunColours(true);
    ASSERT_EQ(text->placements.size(), 6u);
    EXPECT_NE(text->placements[2].target, text->placements[0].target);
    EXPECT_EQ(text->placements[5].target, text->placements[0].target);
    EXPECT_EQ(text->placements[3].target, text->placements[1].target);
    EXPECT_EQ(GetGlyphClipShape(text->placements[2].target.get())->GetFillStyle(1)->color, kepColor(200, 0, 0, 255));
}

// A glyph shape's bounds, as its clip asks for them, are its planar map's bounds (the chord
// points of its curves) without the map being built for them.
TEST_F(EffectText, GlyphShapeBoundsAreThePlanarMapsWithoutBuildingIt) {
    CTextEffect builder(nullptr, nullptr, true);
    builder.SetLineStyle(40, kepColor(0, 0, 0, 255));
    int curvedGlyphs = 0;
    for (char16_t code : std::u16string(u"AaBbgQ@&%8OSe")) {
        SCOPED_TRACE(int(code));
        const kepGlyphEntry* entry = font->GetGlyph(code);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->shape, nullptr);
        RECT pieceBounds{};
        auto shapes = builder.MakeGlyphShapes(entry->shape.get(), pieceBounds);
        ASSERT_EQ(shapes.size(), 1u);
        kepShape& shape = *shapes.back();
        bool curved = false;
        for (const v2::Path* path = shape.firstPath; path; path = path->next)
            for (const v2::Edge* e = path->first; e; e = e->next) curved = curved || !e->straight;
        curvedGlyphs += curved ? 1 : 0;
        RECT own{};
        shape.GetBounds(own, kepTransformSpec{BoundsMode::OwnWithStrokes, kepMatrix()});
        EXPECT_EQ(shape.CurrentMap(), nullptr);
        const RECT map = shape.EnsureMap().GetBounds();
        EXPECT_EQ(own, (RECT{map.left - 20, map.top - 20, map.right + 20, map.bottom + 20}));
        EXPECT_EQ(shape.v2::Shape::GetBounds(), map);
    }
    EXPECT_GE(curvedGlyphs, 10);
}
