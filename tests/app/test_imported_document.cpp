// A movie imported into a document, saved as a document file and opened again beside the
// program's own objects (as File > Open installs a document): what the movie's objects name by
// their character ids, which the document gives to other objects, still reaches the movie's
// objects, and its texts' frames hold their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../import/import_fixtures.h"
#include "../support/swf_tags.h"
#include "app/document/documentfile.h"
#include "app_fakes.h"
#include "geometry/morphshape.h"
#include "model/binstream.h"
#include "model/image.h"
#include "text/textobj.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace apptest;
using namespace importtest;

namespace {

// An image of 5 x 3 pixels with the given id.
std::unique_ptr<kepImage> ImageOfId(uint16_t id) {
    const swftest::Bytes rgb(5 * 3 * 3, 0x40);
    auto image = std::make_unique<kepImage>();
    image->SetData(test_images::EncodePng(rgb.data(), 5, 3, PNG_FORMAT_RGB), kepImage::kPng);
    image->SetObjectId(id);
    return image;
}

// What frame 0 of a scene draws, bottom to top: each object's name, place and ratio.
struct Drawn {
    std::string name;
    int32_t x, y;
    uint16_t ratio;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> FirstFrame(kepScene& scene) {
    kepCharacterList frame;
    scene.CollectCharacters(frame, kepFrameRange{});
    std::vector<Drawn> drawn;
    for (const auto& c : frame.Items()) {
        const kepObj* object = c->key != nullptr ? c->key->GetObject() : nullptr;
        drawn.push_back({object != nullptr ? object->name : std::string("(drawing)"), c->matrix.TranslateX,
                         c->matrix.TranslateY, c->ratio});
    }
    return drawn;
}

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << d.name << " at " << d.x << "," << d.y << " ratio " << d.ratio;
}

// The document written and read back as a save and an open do.
DocumentReadResult SavedAndOpened(const DocSettings& settings, kepLibrary& library) {
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    const std::vector<uint8_t> file = out.ToVector();
    return ReadDocumentBytes(file.data(), file.size(), false);
}

class ImportedDocument : public ::testing::Test {
protected:
    AppEnvironment env;
};

}  // namespace

// The movie: font 1 and a centred text of three lines (id 2), bitmap 3 of 2 x 2 pixels, a morph
// (id 4) and a shape (id 5) filled with it. The document holds an image of id 3 already.
TEST_F(ImportedDocument, BitmapFillsAndTextFramesSurviveSaveAndOpen) {
    const std::vector<PenRecord> lines = {{800, 800, "AB"}, {0, 1800, "ABBA"}, {1200, 2800, "B"}};
    CSWFParse parser;
    ASSERT_TRUE(swftest::Parse(parser, swftest::Movie({{75, SquareFont3("Squares")},
                                                       {11, TextOfRecords(lines)},
                                                       {36, Bitmap2x2(3)},
                                                       {46, MorphOfBitmap(4, 3)},
                                                       {2, ShapeOfBitmap(5, 3)},
                                                       {26, Place(1, 2)},
                                                       {26, Place(2, 4)},
                                                       {26, Place(3, 5)},
                                                       {1, {}}})));
    DocSettings settings;
    kepLibrary library;
    library.Add(ImageOfId(3));
    SWFImporter importer(&parser, &library);
    ASSERT_TRUE(importer.ImportSWF(&parser.Root(), settings.scene.get())) << importer.report().Describe();
    LayOutImportedTexts(library);

    oBinStream out;
    WriteDocumentFile(out, settings, library);
    const std::vector<uint8_t> file = out.ToVector();
    DocumentReadResult read = ReadDocumentBytes(file.data(), file.size(), false);
    ASSERT_TRUE(read.ok()) << read.detail;
    kepLibrary program;
    for (uint16_t id = 1; id <= 5; ++id) program.Add(ImageOfId(id));
    program.MergeFrom(*read.library);

    std::vector<const kepShape*> filled;
    kepText* text = nullptr;
    for (const auto& obj : program.GetObjects()) {
        if (auto* morph = dynamic_cast<kepMorphShape*>(obj.get())) {
            filled.push_back(&morph->StartShape());
            filled.push_back(&morph->EndShape());
        } else if (obj->GetType() == kepObjShapeClip) {
            for (const auto& layer : static_cast<kepMCObj*>(obj.get())->GetMovieClip()->layers)
                for (const auto& clip : layer->clips)
                    if (clip->GetShape() != nullptr) filled.push_back(clip->GetShape());
        } else if (auto* t = dynamic_cast<kepText*>(obj.get())) {
            text = t;
        }
    }
    // Every glyph of the text inside its bounds and its editing frame.
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->paragraphs.size(), 3u);
    text->RebuildEffectClip();
    ASSERT_EQ(text->placements.size(), 7u);
    for (size_t i = 0; i < text->placements.size(); ++i) {
        const kepPlacement& drawn = text->placements[i];
        ASSERT_NE(drawn.target, nullptr);
        RECT box{};
        drawn.target->GetBounds(&box);
        box = drawn.matrix.TransformRect(box);
        for (const RECT& frame : {text->bounds, text->layoutRect}) {
            EXPECT_LE(frame.left, box.left) << i;
            EXPECT_LE(frame.top, box.top) << i;
            EXPECT_GE(frame.right, box.right) << i;
            EXPECT_GE(frame.bottom, box.bottom) << i;
        }
    }
    // The morph's fills at both ends and the shape's: the movie's bitmap.
    ASSERT_EQ(filled.size(), 3u);
    for (const kepShape* shape : filled) {
        ASSERT_EQ(shape->FillStyles().size(), 1u);
        const kepFillStyle& fill = *shape->FillStyles()[0];
        EXPECT_EQ(fill.type, kepFillClippedBitmap);
        ASSERT_NE(fill.image, nullptr);
        EXPECT_EQ(fill.image->GetWidth(), 2);
        EXPECT_EQ(fill.image->GetHeight(), 2);
    }
}

// The program shows a document at frame 0 only. An imported movie whose second frame places
// another object is written and read back showing what frame 0 showed, stacked as it was: the
// object of frame 2 stays in the library, off the stage.
TEST_F(ImportedDocument, SaveAndOpenShowTheFirstFramesPictureAndStacking) {
    CSWFParse parser;
    // Frame 1: B (id 2) at depth 2 over A (id 1) at depth 1; frame 2 adds C (id 3) at depth 3
    // and moves B.
    ASSERT_TRUE(swftest::Parse(parser, swftest::Movie({{2, Shape(1)},
                                                       {2, Shape(2)},
                                                       {2, Shape(3)},
                                                       {26, Place(2, 2)},
                                                       {26, Place(1, 1)},
                                                       {1, {}},
                                                       {26, Place(3, 3)},
                                                       {26, Move(2, 400)},
                                                       {1, {}}})));
    DocSettings settings;
    kepLibrary library;
    SWFImporter importer(&parser, &library);
    ASSERT_TRUE(importer.ImportSWF(&parser.Root(), settings.scene.get())) << importer.report().Describe();
    const std::vector<Drawn> before = FirstFrame(*settings.scene);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].name, library.FindById(1)->name);
    EXPECT_EQ(before[1].name, library.FindById(2)->name);
    EXPECT_EQ(before[1].x, 0);

    DocumentReadResult read = SavedAndOpened(settings, library);
    ASSERT_TRUE(read.ok()) << read.detail;
    EXPECT_EQ(FirstFrame(*read.settings->scene), before);
    // C is still an object of the document, placed nowhere on the stage.
    bool cKept = false;
    for (const auto& obj : read.library->GetObjects()) cKept = cKept || obj->name == library.FindById(3)->name;
    EXPECT_TRUE(cKept);
    // Saved again and opened, the picture stays.
    DocumentReadResult reread = SavedAndOpened(*read.settings, *read.library);
    ASSERT_TRUE(reread.ok()) << reread.detail;
    EXPECT_EQ(FirstFrame(*reread.settings->scene), before);
}

// Every movie of the shared corpus, imported, saved and opened again, shows what its first frame
// showed, in the same order and at the same ratios.
TEST_F(ImportedDocument, EveryCorpusMovieReopensAsItsFirstFrame) {
    const auto files = swftest::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "no SWF corpus";
    size_t checked = 0, later = 0, atRatio = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CSWFParse parser;
        parser.dumpEnabled = parser.listingEnabled = false;
        if (!parser.ParseMemory(movie.data(), movie.size())) continue;
        DocSettings settings;
        kepLibrary library;
        SWFImporter importer(&parser, &library);
        if (!importer.ImportSWF(&parser.Root(), settings.scene.get())) continue;
        SCOPED_TRACE(path.filename().string());
        LayOutImportedTexts(library);
        const std::vector<Drawn> before = FirstFrame(*settings.scene);
        bool placesLater = false;
        for (const auto& layer : settings.scene->layers)
            for (const auto& clip : layer->clips) placesLater = placesLater || (clip->start > 0 && !clip->keys.empty());
        later += placesLater;
        for (const Drawn& d : before) atRatio += d.ratio != 0;
        DocumentReadResult read = SavedAndOpened(settings, library);
        ASSERT_TRUE(read.ok()) << read.detail;
        EXPECT_EQ(FirstFrame(*read.settings->scene), before);
        ++checked;
    }
    EXPECT_GT(checked, 0u);
    EXPECT_GT(later, 0u);    // movies whose later frames place more than the first
    EXPECT_GT(atRatio, 0u);  // placements of the first frame at a ratio (the timeline's ratio test)
}
