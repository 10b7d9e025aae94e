// Real glyphs: every DefineFont2/DefineFont3 of the shared SWF corpus, set as one line of text and
// bent by each effect, gives finite matrices and bounds; its glyphs build into per-glyph shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "geometry/shapeparser.h"
#include "tests/support/swf_tags.h"
#include "tests/text/effect_fixtures.h"
#include "text/effectclip.h"

namespace {

// One parsed font. The two vectors run in parallel, one entry per glyph, so a glyph that failed to
// parse still holds its index. The shapes are owned here and the sources built from them keep raw
// pointers, so a CorpusFont must outlive those.
struct CorpusFont {
    std::string file;
    std::vector<std::unique_ptr<kepShape>> glyphs;  // null where a glyph does not parse
    std::vector<int32_t> advances;                  // font units
};

// Little-endian read, highest byte first: the bytes 34 12 with n = 2 give 0x1234. It does no
// bounds check, so callers compare against the body size beforehand.
uint32_t Le(const swftest::Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// The glyph shapes and advances of a DefineFont2/3 body; false when its tables do not fit.
bool ReadFont(const swftest::Bytes& body, CorpusFont& font) {
    // The fixed head is a two-byte id, flags, language and the name's length; body[4] is therefore
    // readable only from five bytes up, and the glyph count follows the name.
    if (body.size() < 5) return false;
    const uint8_t flags = body[2];
    size_t pos = 5 + body[4];
    if (pos + 2 > body.size()) return false;
    const uint32_t count = Le(body, pos, 2);
    pos += 2;
    const size_t table = pos;
    const int width = (flags & 0x08) ? 4 : 2;
    // The table has one entry more than there are glyphs: the last is the offset of the code
    // table, which also ends the last glyph. Three glyphs with wide offsets need 4 * 4 = 16 bytes.
    if (table + size_t(count + 1) * size_t(width) > body.size()) return false;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i <= count; ++i) offsets.push_back(Le(body, table + i * size_t(width), width));
    kepShapeParser parser;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t from = table + offsets[i], to = table + offsets[i + 1];
        std::unique_ptr<kepShape> shape;
        // Offsets count from the start of the table. An empty, reversed or overlong range is not
        // parsed and leaves a null shape, which is pushed all the same to keep the indices
        // aligned.
        if (from < to && to <= body.size()) parser.ParseGlyphShape(body.data() + from, uint32_t(to - from), shape);
        font.glyphs.push_back(std::move(shape));
    }
    // Advances from the layout block when there is one, else each glyph's width.
    pos = table + offsets[count] + size_t(count) * ((flags & 0x04) ? 2 : 1);
    // pos now stands after the character codes. The layout block opens with ascent, descent and
    // leading, six bytes together, and then has one two-byte advance per glyph.
    const bool layout = (flags & 0x80) && pos + 6 + size_t(count) * 2 <= body.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (layout) {
            // Advances are signed, so the cast must come before the widening to int32_t; 0xFFFF is
            // -1, not 65535.
            font.advances.push_back(int16_t(Le(body, pos + 6 + i * 2, 2)));
        } else if (font.glyphs[i]) {
            RECT b;
            font.glyphs[i]->GetBounds(b, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
            font.advances.push_back(b.right - b.left);
        } else {
            font.advances.push_back(0);
        }
    }
    return true;
}

std::vector<CorpusFont> CorpusFonts() {
    std::vector<CorpusFont> fonts;
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".swf") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the order of the fonts, and of any failures,
    // the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const swftest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& tag : swftest::ReadFileTags(bytes)) {
            // 48 is DefineFont2 and 75 is DefineFont3.
            if (tag.code != 48 && tag.code != 75) continue;
            CorpusFont font;
            font.file = path.filename().string();
            if (ReadFont(tag.body, font) && !font.glyphs.empty()) fonts.push_back(std::move(font));
        }
    }
    return fonts;
}

}  // namespace

TEST(TextEffectCorpus, EveryFontBentByEveryEffect) {
    if (!std::filesystem::is_directory(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf"))
        GTEST_SKIP() << "no corpus";
    const auto fonts = CorpusFonts();
    // A missing folder skips the test, but a folder that yields no font fails it.
    ASSERT_FALSE(fonts.empty());
    size_t glyphCount = 0, pieceCount = 0;
    for (const CorpusFont& font : fonts) {
        SCOPED_TRACE(font.file);
        kepEffectSource source;
        int64_t pen = 0;
        for (size_t i = 0; i < font.glyphs.size(); ++i) {
            kepEffectSourceGlyph g;
            // Codes cycle from '!' to 'z' (33 to 122), so none is a space, which the builder would
            // leave out.
            g.code = char16_t(u'!' + i % 90);
            g.outline = font.glyphs[i].get();
            g.layout.x = int32_t(pen);
            g.layout.y = 2000;
            g.layout.height = 360;
            // Font units to twips at 360 twips per em.
            g.layout.advance = int32_t(int64_t(font.advances[i]) * 360 / 1024);
            if (font.glyphs[i]) font.glyphs[i]->GetBounds(g.layout.outline, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
            source.glyphs.push_back(g);
            pen += g.layout.advance;
        }
        std::vector<kepEffectGlyph> layout;
        for (const auto& g : source.glyphs) layout.push_back(g.layout);
        for (int32_t kind : {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation, kTextEffectSymmetry,
                             kTextEffectWave, kTextEffectRadiation}) {
            for (int32_t parameter : {0, 50, 100}) {
                for (bool reverse : {false, true}) {
                    auto e = CreateTextEffect(kind);
                    e->parameter = parameter;
                    e->reverse = reverse;
                    // Apply needs only the layout, not the outlines, so all 36 combinations run
                    // without building a shape.
                    const kepEffectResult r = e->Apply(layout);
                    ASSERT_EQ(r.matrices.size(), layout.size());
                    for (const kepMatrix& m : r.matrices)
                        ASSERT_TRUE(effecttest::MatrixFinite(m)) << kind << " " << parameter;
                    EXPECT_LE(r.bounds.left, r.bounds.right);
                    EXPECT_LE(r.bounds.top, r.bounds.bottom);
                }
            }
        }
        // The glyphs themselves, built once (they are the same shapes under every effect).
        kepTextTrans trans;
        trans.SetEffect(CreateTextEffect(kTextEffectArc));
        trans.effect->parameter = 50;
        source.trans = &trans;
        // Without this flag the builder would use the holder's matrices as they are, and none have
        // been computed yet.
        source.effectDirty = true;
        kepFillStyle fill(kepFillSolid);
        CTextEffect builder(nullptr, &fill, true);
        const kepEffectBuild build = builder.BuildCharacters(source);
        EXPECT_TRUE(build.recomputed);
        for (const kepGlyphPiece& p : build.pieces) EXPECT_TRUE(effecttest::MatrixFinite(p.matrix));
        glyphCount += source.glyphs.size();
        pieceCount += build.pieces.size();
    }
    // A floor on the amount of work, so that a parser rejecting nearly everything cannot pass
    // unnoticed.
    EXPECT_GT(glyphCount, 1000u);
    EXPECT_GT(pieceCount, 0u);
}
