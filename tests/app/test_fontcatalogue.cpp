// The font catalogue: the scan of the "normal" font folder (order, damaged and non-font files, a
// face under another file name, a face found twice), loading a font file once per run, and
// loading a face in a style into a document library (missing style files, reuse).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "../swf/swf_fixtures.h"
#include "../text/font_fixtures.h"
#include "app/base/fileutils.h"
#include "app/document/plindoriaapp.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// An SWF file holding one DefineFont3 of the face and style, with a square glyph for 'A'.
std::string FontFile(const std::string& face, bool bold = false, bool italic = false) {
    fonttest::Font3Spec spec;
    spec.name = face;
    spec.flags = uint8_t(0x04 | (bold ? 0x01 : 0) | (italic ? 0x02 : 0));
    spec.glyphs.push_back({'A', fonttest::SquareGlyphShape(), 400});
    const swftest::Bytes tag = fonttest::BuildDefineFont3(spec);
    const swftest::Bytes movie = swftest::Movie({{75, swftest::Bytes(tag.begin() + 6, tag.end())}, {1, {}}});
    return std::string(movie.begin(), movie.end());
}

// A well-formed movie without a font.
std::string MovieWithoutFont() {
    const swftest::Bytes movie = swftest::Movie({{1, {}}});
    return std::string(movie.begin(), movie.end());
}

class FontCatalogue : public test_files::TempFolder {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    void SetUp() override {
        TempFolder::SetUp();
        SetAppFolder(Path("prog"));
    }
    void TearDown() override {
        SetAppFolder(std::string());
        TempFolder::TearDown();
    }
    void PutFont(const std::string& relative, const std::string& bytes) {
        const std::string path = Path("prog/fonts/" + relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Put(path, bytes);
    }
    std::string Canonical(const std::string& relative) {
        return std::filesystem::canonical(Path("prog/fonts/" + relative)).string();
    }
    // The usual catalogue: three faces, a damaged file, a movie without a font, a face whose file
    // name differs, a face found twice, a subfolder and a file of another extension.
    void PutCatalogue() {
        PutFont("normal/a_first.swf", FontFile("Alpha"));
        PutFont("normal/b_damaged.swf", FontFile("Broken").substr(0, 30));
        PutFont("normal/c_sans.SWF", FontFile("Beta"));
        PutFont("normal/d_empty.swf", MovieWithoutFont());
        PutFont("normal/f_again.swf", FontFile("Alpha"));
        PutFont("normal/readme.txt", FontFile("Text"));
        PutFont("normal/sub/e.swf", FontFile("Gamma"));
    }
    CPlindoriaApp app;
};

TEST_F(FontCatalogue, ScanListsFacesInFileOrderAndMapsThemToFiles) {
    PutCatalogue();
    app.ScanFontFolder();
    EXPECT_EQ(app.faceNames, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    const std::map<std::u16string, std::string> files = {
        {u"Alpha", "f_again.swf"}, {u"Beta", "c_sans.SWF"}, {u"Gamma", "sub/e.swf"}};
    EXPECT_EQ(app.faceToFile, files);
    ASSERT_NE(app.fontLibrary, nullptr);
    ASSERT_EQ(app.fontLibrary->GetCount(), 4u);
    EXPECT_EQ(static_cast<kepFont*>(app.fontLibrary->GetAt(3))->GetFaceName(), u"Gamma");
    const std::map<std::string, bool> loaded = {{Canonical("normal/a_first.swf"), true},
                                                {Canonical("normal/c_sans.SWF"), true},
                                                {Canonical("normal/f_again.swf"), true},
                                                {Canonical("normal/sub/e.swf"), true}};
    EXPECT_EQ(app.loadedFontFiles, loaded);

    app.ExitInstance();
    EXPECT_EQ(app.fontLibrary, nullptr);
    EXPECT_TRUE(app.faceNames.empty());
    EXPECT_TRUE(app.faceToFile.empty());
    EXPECT_TRUE(app.loadedFontFiles.empty());
}

TEST_F(FontCatalogue, ScanOfAMissingFolderGivesAnEmptyCatalogue) {
    app.ScanFontFolder();
    EXPECT_TRUE(app.faceNames.empty());
    ASSERT_NE(app.fontLibrary, nullptr);
    EXPECT_EQ(app.fontLibrary->GetCount(), 0u);
}

TEST_F(FontCatalogue, AFontFileLoadsOncePerRun) {
    PutCatalogue();
    PutFont("extra/delta.swf", FontFile("Delta", true));
    app.ScanFontFolder();
    const size_t before = app.fontLibrary->GetCount();

    kepFont* font = app.LoadFontFile(Path("prog/fonts/extra/delta.swf"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFaceName(), u"Delta");
    EXPECT_TRUE(font->IsBold());
    EXPECT_TRUE(app.fontLibrary->Contains(font));
    EXPECT_EQ(app.fontLibrary->GetCount(), before + 1);
    // Loading adds to the library, not to the face list.
    EXPECT_EQ(app.faceNames.size(), 3u);

    struct Case {
        const char* path;
        const char* why;
    } cases[] = {
        {"prog/fonts/extra/delta.swf", "loaded before"},
        {"prog/fonts/normal/../extra/delta.swf", "loaded before, other spelling"},
        {"prog/fonts/normal/a_first.swf", "loaded by the scan"},
        {"prog/fonts/normal/missing.swf", "missing"},
        {"prog/fonts/normal/b_damaged.swf", "damaged"},
        {"prog/fonts/normal/d_empty.swf", "no font"},
        {"prog/fonts/normal", "a folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(app.LoadFontFile(Path(c.path)), nullptr) << c.why;
    EXPECT_EQ(app.LoadFontFile(std::string()), nullptr);
    EXPECT_EQ(app.fontLibrary->GetCount(), before + 1);
}

TEST_F(FontCatalogue, LoadFileCreatesTheCatalogueLibraryOnFirstNeed) {
    PutFont("extra/delta.swf", FontFile("Delta"));
    EXPECT_EQ(app.fontLibrary, nullptr);
    ASSERT_NE(app.LoadFontFile(Path("prog/fonts/extra/delta.swf")), nullptr);
    ASSERT_NE(app.fontLibrary, nullptr);
    EXPECT_EQ(app.fontLibrary->GetCount(), 1u);
}

TEST_F(FontCatalogue, LoadFontTakesTheStyleFileThroughTheMap) {
    PutCatalogue();
    // Beta lives in "c_sans.SWF": bold and bold-italic files exist, italic is missing.
    PutFont("bold/c_sans.SWF", FontFile("Beta", true));
    PutFont("bold_italic/c_sans.SWF", FontFile("Beta", true, true));
    PutFont("italic/Beta.swf", FontFile("Beta", false, true));  // named by face: not found
    app.ScanFontFolder();

    kepLibrary document;
    struct Case {
        const char16_t* face;
        bool bold, italic;
        bool found;
    } cases[] = {
        {u"Beta", false, false, true},  {u"Beta", true, false, true}, {u"Beta", true, true, true},
        {u"Beta", false, true, false},  {u"Alpha", true, false, false}, {u"Alpha", false, false, true},
        {u"Nothing", false, false, false},
    };
    for (const Case& c : cases) {
        kepFont* font = app.LoadFontInto(&document, c.face, c.bold, c.italic);
        const std::string what = std::string(FontStyleFolder(c.bold, c.italic));
        if (!c.found) {
            EXPECT_EQ(font, nullptr) << what;
            continue;
        }
        ASSERT_NE(font, nullptr) << what;
        EXPECT_TRUE(document.Contains(font));
        EXPECT_EQ(font->GetFaceName(), c.face);
        EXPECT_EQ(font->IsBold(), c.bold) << what;
        EXPECT_EQ(font->IsItalic(), c.italic) << what;
    }
    EXPECT_EQ(document.GetCount(), 4u);
    EXPECT_EQ(app.LoadFontInto(nullptr, u"Beta", false, false), nullptr);
}

TEST_F(FontCatalogue, LoadFontTwiceGivesOneObjectInTheDocumentLibrary) {
    PutCatalogue();
    app.ScanFontFolder();
    kepDataKeeper::Release();
    kepLibrary* document = kepDataKeeper::GetInstance()->GetLibrary();
    const size_t before = document->GetCount();
    // Gamma lives in a subfolder of "normal"; its bold file mirrors that place.
    PutFont("bold/sub/e.swf", FontFile("Gamma", true));
    kepFont* first = app.LoadFont(u"Gamma", false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app.LoadFont(u"Gamma", false, false), first);
    kepFont* bold = app.LoadFont(u"Gamma", true, false);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold, first);
    EXPECT_EQ(app.LoadFont(u"Gamma", true, false), bold);
    EXPECT_EQ(document->GetCount(), before + 2);
    // The catalogue's own font is another object.
    EXPECT_FALSE(app.fontLibrary->Contains(first));
    kepDataKeeper::Release();
}

}  // namespace
