// The fonts the program ships: a DefineFont3 made by the SWF writer read back by the font model
// (outline with curves, codes, advances), a written movie read by ReadFirstFontOfFile, and the
// fonts the build makes beside the program (skipped when the build step did not run).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "../support/shape_segments.h"
#include "../support/temp_folder.h"
#include "app/base/fileutils.h"
#include "app/document/plindoriaapp.h"
#include "model/library.h"
#include "swf/swfwriter.h"
#include "text/font.h"
#include "text/text.h"

namespace {

using testshape::Move;
using testshape::Segment;
using testshape::Segments;

// A glyph in em units: a curved bowl and a triangle.
std::vector<kepShapeRecord> EmGlyph() {
    // The steps of each contour add up to zero, so both close. For the bowl, x goes 0 + 200 + 200
    // + 0 - 400 and y goes -200 + 200.
    return {Move(10, 0, true),
            kepShapeRecord::Curve(0, -200, 200, 0),
            kepShapeRecord::Curve(200, 0, 0, 200),
            kepShapeRecord::Straight(-400, 0),
            Move(-50, -1000),
            kepShapeRecord::Straight(150, 0),
            kepShapeRecord::Straight(-75, 130),
            kepShapeRecord::Straight(-75, -130)};
}

// Takes the records by value, so the caller's outline stays in em units and can serve as the
// expected result.
std::vector<kepShapeRecord> Scaled(std::vector<kepShapeRecord> records) {
    for (kepShapeRecord& r : records) {
        // All three coordinate pairs are multiplied, so moves, lines and curves need no branch on
        // their kind.
        r.x *= 20, r.y *= 20, r.dx *= 20, r.dy *= 20, r.ax *= 20, r.ay *= 20;
    }
    return records;
}

// A DejaVu Sans font (a face the system has, so the font keeps its name) of three glyphs.
std::unique_ptr<FDTDefineFont3> WrittenFont(bool bold) {
    auto font = std::make_unique<FDTDefineFont3>();
    font->name = "DejaVu Sans";
    font->bold = bold;
    // The metrics use the tag's units as well: 19000 is 950 em units and 4800 is 240.
    font->ascent = 19000;
    font->descent = 4800;
    // The glyphs go in by ascending code, as the code table of a DefineFont3 needs. The space has
    // an advance but no outline.
    font->glyphs.push_back({0x20, 20 * 325, FRect(0, 0, 0, 0), {}});
    font->glyphs.push_back({'o', 20 * 610, FRect(-1000, 8200, -20000, 4000), Scaled(EmGlyph())});
    // The bounds run min x, max x, min y, max y in scaled units: the outline reaches 300 to the
    // right and 300 up, and 300 * 20 is 6000.
    font->glyphs.push_back({0x20AC, 20 * 652, FRect(0, 6000, -6000, 0),
                            Scaled({Move(0, 0, true), kepShapeRecord::Straight(300, -300),
                                    kepShapeRecord::Curve(0, 300, -300, 0)})});
    return font;
}

// Answers the empty string both when the build names no program folder and when that folder has no
// fonts/normal. Callers take empty as the sign to skip.
std::string BuiltFonts() {
#ifdef PLINDORIA_PROGRAM_FOLDER
    const std::string folder = std::string(PLINDORIA_PROGRAM_FOLDER) + "/fonts";
    if (std::filesystem::is_directory(folder + "/normal")) return folder;
#endif
    return std::string();
}

class ShippedFonts : public test_files::TempFolder {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    // The application folder is set outside the fixture and would carry over into the next test,
    // so it is emptied here. The base's TearDown has to be called by hand, since this override
    // replaces it.
    void TearDown() override {
        SetAppFolder(std::string());
        TempFolder::TearDown();
    }
};

}  // namespace

// The tag goes from the writer to the reader in memory, with no movie around it, so a failure here
// lies in the tag's own writing or reading.
TEST_F(ShippedFonts, WrittenGlyphsReadBackWithOutlineCodesAndAdvances) {
    std::unique_ptr<FDTDefineFont3> written = WrittenFont(true);
    std::vector<uint8_t> tag;
    ASSERT_TRUE(written->Build(tag));
    kepFont font;
    font.kepSWFTagReader::SetData(tag);
    ASSERT_TRUE(font.ReadSwfDefineFont3(true));
    EXPECT_EQ(font.GetFaceName(), u"DejaVu Sans");
    EXPECT_TRUE(font.IsBold());
    EXPECT_FALSE(font.IsItalic());
    EXPECT_TRUE(font.IsStored());
    // Needed for the euro sign: 0x20AC does not fit into a one-byte code.
    EXPECT_TRUE(font.HasWideCodes());
    EXPECT_EQ(font.GetGlyphCount(), 3);

    const kepGlyphEntry* o = font.GetGlyph('o');
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->shape, nullptr);
    // The reader brings the tag's 20 units per em unit back to em units.
    EXPECT_EQ(Segments(o->shape->GetRecords()), Segments(EmGlyph()));
    const kepGlyphEntry* euro = font.GetGlyph(0x20AC);
    ASSERT_NE(euro, nullptr);
    EXPECT_EQ(Segments(euro->shape->GetRecords()),
              Segments({Move(0, 0, true), kepShapeRecord::Straight(300, -300), kepShapeRecord::Curve(0, 300, -300, 0)}));
    // The lookups run 'o', euro, space, and the code list below is expected in that order, not in
    // the stored one that starts with the space. Moving a lookup changes the expected list.
    ASSERT_NE(font.GetGlyph(0x20), nullptr);
    // The written advance of 20 * 325 = 6500 comes back divided by 20, like the outlines.
    EXPECT_EQ(font.GetAdvance(0x20), 325);
    EXPECT_EQ(font.GetAdvance('o'), 610);
    EXPECT_EQ(font.GetAdvance(0x20AC), 652);
    // Each stored glyph once, in the order the glyphs were decoded.
    EXPECT_EQ(font.GetCodeList(), (std::vector<uint16_t>{'o', 0x20AC, 0x20}));
    // WrittenFont sets no kerning pair, so none may turn up.
    EXPECT_TRUE(font.GetStoredKerningPairs().empty());
}

TEST_F(ShippedFonts, AWrittenMovieReadsAsTheFirstFontOfItsFile) {
    FObjCollection movie;
    movie.AddFObj(WrittenFont(false));
    movie.AddFObj(std::make_unique<FCTShowFrame>());
    const std::string path = Path("font.swf");
    // The stage is given in twips, 20 to the pixel: 11000 by 8000 is 550 by 400 pixels.
    ASSERT_TRUE(movie.CreateMovie(path, FRect(0, 11000, 0, 8000), 12.0, 10, true));
    std::unique_ptr<kepFont> font = ReadFirstFontOfFile(path);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFaceName(), u"DejaVu Sans");
    // The regular variant is written here and the bold one in the test above, so both values of
    // the flag make the round trip.
    EXPECT_FALSE(font->IsBold());
    const kepGlyphEntry* o = font->GetGlyph('o');
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Segments(o->shape->GetRecords()), Segments(EmGlyph()));
    EXPECT_EQ(font->GetAdvance('o'), 610);
}

TEST_F(ShippedFonts, TheBuiltDejaVuSansHasTheSystemGlyphOfA) {
    const std::string fonts = BuiltFonts();
    if (fonts.empty()) GTEST_SKIP() << "the build's fonts folder is absent";
    const std::string file = fonts + "/normal/DejaVu Sans.swf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "DejaVu Sans is not installed";
    std::unique_ptr<kepFont> font = ReadFirstFontOfFile(file);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFaceName(), u"DejaVu Sans");
    EXPECT_FALSE(font->IsBold());
    EXPECT_FALSE(font->IsItalic());
    EXPECT_TRUE(font->IsStored());
    const kepGlyphEntry* a = font->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->shape, nullptr);
    // The stored outline and advance are those the system font gives for the same code.
    kepFont system(u"DejaVu Sans", false, false);
    // This font was made from a face name alone and read from no file, so its glyph is the
    // system's and can serve as the reference.
    const kepGlyphEntry* sys = system.GetGlyph('A');
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(Segments(a->shape->GetRecords()), Segments(sys->shape->GetRecords()));
    EXPECT_EQ(font->GetAdvance('A'), system.GetAdvance('A'));
    // Two advances of 0 would pass the comparison above, so the value itself is checked too.
    EXPECT_GT(font->GetAdvance('A'), 0);
    // Every code of the repertoire that the face has is stored: Latin-1, and the euro sign.
    for (uint16_t code : {uint16_t(0x20), uint16_t('z'), uint16_t(0xE9), uint16_t(0xFF), uint16_t(0x20AC)}) {
        EXPECT_NE(font->GetGlyph(code), nullptr) << code;
    }
    const std::vector<uint16_t>& codes = font->GetCodeList();
    EXPECT_NE(std::find(codes.begin(), codes.end(), uint16_t(0x20AC)), codes.end());
}

TEST_F(ShippedFonts, TheScanOfTheBuiltFolderFindsTheFamilies) {
    const std::string fonts = BuiltFonts();
    if (fonts.empty()) GTEST_SKIP() << "the build's fonts folder is absent";
    // The scan starts from the application folder, the parent of fonts, and not from the fonts
    // folder itself.
    SetAppFolder(std::filesystem::path(fonts).parent_path().string());
    CPlindoriaApp app;
    app.ScanFontFolder();
    const std::u16string families[] = {u"DejaVu Sans",     u"DejaVu Serif",     u"DejaVu Sans Mono",
                                       u"Liberation Sans", u"Liberation Serif", u"Liberation Mono"};
    // Runs parallel to families: entry i is the file of family i, so both lists must change
    // together.
    const char* files[] = {"DejaVu Sans.swf",     "DejaVu Serif.swf",     "DejaVu Sans Mono.swf",
                           "Liberation Sans.swf", "Liberation Serif.swf", "Liberation Mono.swf"};
    size_t present = 0;
    for (size_t i = 0; i < std::size(families); ++i) {
        // Which families exist depends on the fonts installed where the build ran. An absent one
        // is passed over and only the present ones are counted.
        if (!std::filesystem::exists(fonts + "/normal/" + files[i])) continue;
        ++present;
        ASSERT_NE(std::find(app.faceNames.begin(), app.faceNames.end(), families[i]), app.faceNames.end())
            << files[i];
        // The map holds the bare file name without a folder, because each style folder uses the
        // same name for a face.
        EXPECT_EQ(app.faceToFile[families[i]], files[i]);
    }
    // With each present family already found, an equal count rules out duplicates and stray faces.
    EXPECT_EQ(app.faceNames.size(), present);
    // Without a single file the loops would pass having checked nothing.
    ASSERT_GT(present, 0u);

    // Each style's file gives the face in that style.
    kepLibrary document;
    for (const auto& [bold, italic] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true},
                                       std::pair{true, true}}) {
        for (size_t i = 0; i < std::size(families); ++i) {
            if (!std::filesystem::exists(fonts + "/" + FontStyleFolder(bold, italic) + "/" + files[i])) continue;
            kepFont* font = app.LoadFontInto(&document, families[i], bold, italic);
            ASSERT_NE(font, nullptr) << files[i] << " " << bold << italic;
            EXPECT_EQ(font->GetFaceName(), families[i]);
            EXPECT_EQ(font->IsBold(), bold) << files[i];
            EXPECT_EQ(font->IsItalic(), italic) << files[i];
            EXPECT_NE(font->GetGlyph('g'), nullptr);
        }
    }
}

TEST_F(ShippedFonts, BoldAndItalicOfACatalogueFaceTakeTheStyleFilesOutlines) {
    const std::string fonts = BuiltFonts();
    if (fonts.empty()) GTEST_SKIP() << "the build's fonts folder is absent";
    for (const char* style : {"normal", "bold", "italic"})
        if (!std::filesystem::exists(fonts + "/" + style + "/DejaVu Sans.swf")) GTEST_SKIP() << "DejaVu Sans is not installed";
    SetAppFolder(std::filesystem::path(fonts).parent_path().string());
    // A missing glyph or one without a shape leaves the rectangle at zero.
    auto bounds = [](kepFont& font, char16_t code) {
        RECT r{};
        const kepGlyphEntry* g = font.GetGlyph(code);
        if (g != nullptr && g->shape) g->shape->GetBounds(r, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
        return r;
    };
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    {
        // The application lives in its own block, so it is gone before the last checks run.
        CPlindoriaApp app;
        app.ScanFontFolder();
        // A text asks its library for the face in a style: the style's file answers, with the
        // outlines FreeType gives for that style (bold: wider stems; oblique: slanted).
        kepLibrary document;
        // The system's regular face is the counterexample: a styled font that merely got the
        // regular outlines would match it.
        kepFont regular(u"DejaVu Sans", false, false);
        for (const auto& [bold, italic] : {std::pair{true, false}, std::pair{false, true}}) {
            SCOPED_TRACE(bold ? "bold" : "italic");
            // The library is not handed the application, yet its request is answered from the
            // application's style files. IsStored below tells such a font from a system one.
            kepFont* font = document.GetFont(u"DejaVu Sans", bold, italic);
            ASSERT_NE(font, nullptr);
            EXPECT_TRUE(font->IsStored()) << "read from fonts/" << FontStyleFolder(bold, italic);
            EXPECT_EQ(font->IsBold(), bold);
            EXPECT_EQ(font->IsItalic(), italic);
            kepFont system(u"DejaVu Sans", bold, italic);
            for (char16_t c : {u'A', u'l', u'g'}) {
                EXPECT_TRUE(same(bounds(*font, c), bounds(system, c))) << char(c);
                EXPECT_FALSE(same(bounds(*font, c), bounds(regular, c))) << char(c);
            }
            // The same pointer must come back, so the library keeps the font after the first
            // request.
            EXPECT_EQ(document.GetFont(u"DejaVu Sans", bold, italic), font) << "found again, not read again";
        }
        // The normal style and faces outside the catalogue keep the system's fonts.
        EXPECT_FALSE(document.GetFont(u"DejaVu Sans", false, false)->IsStored());
        // A face outside the catalogue answers null rather than a substitute font.
        EXPECT_EQ(app.ReadStyleFont(u"No Such Face", true, false), nullptr);
        app.ExitInstance();
    }
    // A fresh library is needed, because the one above keeps the fonts it has already found and
    // would return the stored one. The request must still succeed, now with the system's font.
    kepLibrary after;
    ASSERT_NE(after.GetFont(u"DejaVu Sans", true, false), nullptr);
    EXPECT_FALSE(after.GetFont(u"DejaVu Sans", true, false)->IsStored()) << "the application is gone";
}
