// The canvas's kept pictures of filtered placements in the real program offscreen: documents opened
// with File > Open over one another, a movie with filtered clips brought in with File > Import SWF
// (and another over it, of the same character ids), a picture brought in with Import Image. After
// each, the back buffer the canvas shows equals a fresh drawing of the whole view made without any
// kept picture, pixel for pixel.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <utility>
#include <vector>

#include "../support/image_fixtures.h"
#include "../support/kept_pictures.h"
#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/document/document.h"
#include "editor/shapeeditor.h"
#include "shell_fixture.h"
#include "tests/import/import_fixtures.h"
#include "tests/swf/swf_fixtures.h"

namespace {

// A movie of 550 x 400 px: a square of 100 px in `rgb` (DefineShape id 1) inside a clip (id 2)
// placed twice on the stage with PlaceObject3, each with a glow in `glow` (RGBA), a drop shadow
// and a bevel, all of blur `blur` px.
std::vector<uint8_t> FilteredClipMovie(uint32_t rgb, uint32_t glow, uint32_t blur) {
    const swftest::Bytes shape = swftest::Body()
                                     .U16(1)
                                     .Rect(0, 2000, 0, 2000)
                                     .U8(1)
                                     .U8(0x00)
                                     .U8(rgb >> 16)
                                     .U8(rgb >> 8)
                                     .U8(rgb)
                                     .U8(0)
                                     .Raw(importtest::SquareEdges(0, 0, 2000, 1))
                                     .Get();
    const swftest::Bytes inner = importtest::Place(1, 1);
    const swftest::Bytes sprite = swftest::Body()
                                      .U16(2)
                                      .U16(1)
                                      .U16(uint16_t(26 << 6 | inner.size()))
                                      .Raw(inner)
                                      .Raw({0x40, 0x00, 0x00, 0x00})  // ShowFrame, End
                                      .Get();
    auto place = [&](uint16_t depth, int32_t x, int32_t y) {
        swftest::Body b;
        b.U16(0x02 | 0x04 | 0x100).U16(depth).U16(2).Matrix(FMatrix(false, 0, 0, false, 0, 0, x, y));
        b.U8(3);
        // Glow: colour, blur x and y, strength 1, composite source, one pass.
        b.U8(2).U8(glow >> 24).U8(glow >> 16).U8(glow >> 8).U8(glow).U32(blur << 16).U32(blur << 16).U16(0x100).U8(0x21);
        // Drop shadow: black at 80 %, distance 5 px at 45 degrees.
        b.U8(0).U8(0).U8(0).U8(0).U8(200).U32(blur << 16).U32(blur << 16).U32(51472).U32(5 << 16).U16(0x100).U8(0x21);
        // Bevel: black shadow, white highlight, inner, distance 5 px at 45 degrees.
        b.U8(3).U32(0xFF000000).U32(0xFFFFFFFF).U32(blur << 16).U32(blur << 16).U32(51472).U32(5 << 16).U16(0x100).U8(0xA1);
        return b.Get();
    };
    return swftest::Movie({{2, shape}, {39, sprite}, {70, place(1, 1600, 1400)}, {70, place(2, 3400, 2200)}, {1, {}}});
}

class KeptPicturesProgramTest : public ProgramOnHomeTest {
protected:
    // The canvas as shown beside a fresh drawing; some placement of the view was drawn through a
    // kept picture.
    void ExpectFresh(const std::string& step) {
        QApplication::processEvents();
        EXPECT_GT(Editor().GetKeptPictures().Count(), 0u) << step << ": a filtered placement shows";
        const kept_pictures::Difference d = kept_pictures::BackBufferAgainstFresh(Editor());
        EXPECT_EQ(d.pixels, 0u) << "after " << step << ": first at (" << d.x << ", " << d.y << ")";
    }

    // Runs a command that asks for a file, answering `path` (and No to saving the document shown).
    void Run(int command, const std::string& path) {
        services.fileAnswers = {path};
        services.messageAnswers = {IDNO};
        frame->Commands().Action(command)->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(services.fileAnswers.empty()) << "the command asked for its file";
        services.messageAnswers.clear();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = Path(name);
        Put(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

}  // namespace

TEST_F(KeptPicturesProgramTest, DocumentsOpenedOverOneAnotherShowOnlyTheirOwnPictures) {
    Start();
    ASSERT_FALSE(HasFailure());
    using Places = std::vector<std::pair<int32_t, int32_t>>;
    const Places twoSquares = {{1200, 1000}, {3600, 2400}};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } documents[] = {
        {"blue squares", kept_pictures::FilteredSquaresDocument(kepColor(0, 0, 255, 255), twoSquares)},
        // The same places and effects, another colour: every key but the symbol's drawing is alike.
        {"green squares in the same places", kept_pictures::FilteredSquaresDocument(kepColor(0, 160, 0, 255), twoSquares)},
        // The first colour, moved by whole pixels and by parts of one.
        {"blue squares moved", kept_pictures::FilteredSquaresDocument(kepColor(0, 0, 255, 255), {{2000, 1400}, {3607, 2413}})},
        {"the blue squares again", kept_pictures::FilteredSquaresDocument(kepColor(0, 0, 255, 255), twoSquares)},
    };
    int n = 0;
    for (const auto& doc : documents) {
        const std::string path = Write("doc" + std::to_string(n++) + ".pdz", doc.bytes);
        Run(ID_FILE_OPEN, path);
        ASSERT_EQ(shell->Document()->GetPathName(), path) << doc.name;
        ExpectFresh(std::string("opening ") + doc.name);
    }
}

TEST_F(KeptPicturesProgramTest, ImportedMoviesAndPicturesShowAsAFreshDrawingShowsThem) {
    Start();
    ASSERT_FALSE(HasFailure());
    // A document of filtered squares first, for the movie to be imported over.
    Run(ID_FILE_OPEN, Write("squares.pdz", kept_pictures::FilteredSquaresDocument(kepColor(0, 0, 255, 255),
                                                                                  {{1600, 1400}, {3400, 2200}})));
    ExpectFresh("the document of squares opened");
    // Movies of the same character ids in the same places: only the colours and the blurs differ.
    Run(ID_FILE_IMPORTSWF, Write("red.swf", FilteredClipMovie(0xFF0000, 0xFFC800FF, 12)));
    ExpectFresh("a movie of red clips imported");
    Run(ID_FILE_IMPORTSWF, Write("green.swf", FilteredClipMovie(0x00A000, 0xFFC800FF, 12)));
    ExpectFresh("a movie of green clips imported over it");
    Run(ID_FILE_IMPORTSWF, Write("glow.swf", FilteredClipMovie(0x00A000, 0x00FFFFFF, 20)));
    ExpectFresh("a movie of other effects imported over that");
    // A picture over the filtered clips.
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < 120 * 90; ++i) rgb.insert(rgb.end(), {255, uint8_t(i % 120 * 2), 255});
    Run(ID_RESOURCE_IMPORTIMAGE, Write("picture.png", test_images::EncodePng(rgb.data(), 120, 90, PNG_FORMAT_RGB)));
    ExpectFresh("a picture imported");
    ASSERT_TRUE(Editor().GetCommands().Undo());
    ExpectFresh("the picture's import undone");
}
