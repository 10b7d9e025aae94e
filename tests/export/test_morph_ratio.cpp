// A morph shape placed at a ratio shows its in-between at that ratio, on the stage and inside a
// sprite, in every picture made of it: the frame of the movie just imported (what the canvas
// draws), its SVG drawn by an outside renderer, the document saved and opened again, and the
// engine-only export program's picture of the movie.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/document/documentfile.h"
#include "app/document/exportimage.h"
#include "codec/png_glue.h"
#include "export/svgwriter.h"
#include "model/binstream.h"
#include "render/device.h"
#include "tests/export/stage_pictures.h"
#include "tests/support/morph_movie.h"
#include "tests/support/temp_folder.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"

namespace {

using stagepicture::OurPicture;
using stagepicture::Picture;
using stagepicture::PictureOfPng;
using stagepicture::Rgb;

int RunCommand(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a probe pixel shows: the stage, the start's red, the blue of the end, or half way between.
enum class Shows { kStage, kRed, kHalf, kBlue };

struct Probe {
    int32_t x, y;
    Shows at[3];  // at ratio 0, 32768, 65535
};
// The square spans (0, 0) - (100, 100) px at ratio 0, (25, 12.5) - (150, 137.5) half way and
// (50, 25) - (200, 175) at the end.
constexpr Probe kProbes[] = {
    {10, 10, {Shows::kRed, Shows::kStage, Shows::kStage}},
    {40, 60, {Shows::kRed, Shows::kHalf, Shows::kStage}},
    {120, 120, {Shows::kStage, Shows::kHalf, Shows::kBlue}},
    {180, 160, {Shows::kStage, Shows::kStage, Shows::kBlue}},
};
constexpr uint16_t kRatios[] = {0, 32768, 65535};

// The probes of the picture, each against what the ratio's in-between shows there (the stage
// colour taken from a corner far from the morph).
void ExpectInBetween(const Picture& p, size_t ratioIndex, const char* what) {
    ASSERT_GE(p.width, 300) << what;
    ASSERT_GE(p.height, 200) << what;
    const Rgb stage = p.At(p.width - 5, p.height - 5);
    for (const Probe& probe : kProbes) {
        const Rgb c = p.At(probe.x, probe.y);
        Rgb want = stage;
        switch (probe.at[ratioIndex]) {
            case Shows::kStage: break;
            case Shows::kRed: want = {255, 0, 0}; break;
            case Shows::kHalf: want = {128, 0, 128}; break;
            case Shows::kBlue: want = {0, 0, 255}; break;
        }
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && std::abs(c[k] - want[k]) <= 6;
        EXPECT_TRUE(near) << what << ": ratio " << kRatios[ratioIndex] << ", pixel (" << probe.x << ", " << probe.y
                          << ") is " << c[0] << "," << c[1] << "," << c[2] << ", not " << want[0] << "," << want[1]
                          << "," << want[2];
    }
}

// The document written and read back as a save and an open do.
DocumentReadResult SavedAndOpened(const DocSettings& settings, kepLibrary& library) {
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    const std::vector<uint8_t> file = out.ToVector();
    return ReadDocumentBytes(file.data(), file.size(), false);
}

class MorphRatio : public test_files::TempFolder {};

}  // namespace

TEST_F(MorphRatio, PicturesShowTheInBetweenOfThePlacementsRatio) {
    importtest::RegisterTypes();
    const bool renderer = RunCommand("command -v rsvg-convert >/dev/null") == 0;
    for (const bool inSprite : {false, true}) {
        for (size_t r = 0; r < std::size(kRatios); ++r) {
            const std::string name = std::string(inSprite ? "sprite" : "stage") + "_" + std::to_string(kRatios[r]);
            SCOPED_TRACE(name);
            const std::vector<uint8_t> movie = morphmovie::Movie(kRatios[r], inSprite);

            // Imported into a new document, as File > Import SWF does.
            DocSettings settings;
            settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
            kepLibrary library;
            CSWFParse parser;
            ASSERT_TRUE(parser.ParseMemory(movie.data(), movie.size()));
            SWFImporter importer(&parser, &library);
            ASSERT_TRUE(importer.ImportSWF(&parser.Root(), settings.scene.get())) << importer.report().Describe();
            ExpectInBetween(OurPicture(settings), r, "imported");
            const std::string svg = SvgWriter(&settings, "").BuildText();

            DocumentReadResult opened = SavedAndOpened(settings, library);
            ASSERT_TRUE(opened.ok()) << opened.detail;
            ExpectInBetween(OurPicture(*opened.settings), r, "saved and opened");
            EXPECT_EQ(SvgWriter(opened.settings.get(), "").BuildText(), svg);

            if (renderer) {
                const std::string svgPath = Path(name + ".svg"), png = Path(name + "_svg.png");
                ASSERT_TRUE(SvgWriter(&settings, svgPath).Write());
                ASSERT_EQ(RunCommand("rsvg-convert -o '" + png + "' '" + svgPath + "'"), 0);
                Picture drawn;
                ASSERT_TRUE(PictureOfPng(png, drawn));
                ExpectInBetween(drawn, r, "SVG");
            }
#ifdef PLINDORIA_EXPORT_TOOL
            const std::string swf = Path(name + ".swf"), png = Path(name + ".png");
            Put(swf, std::string(movie.begin(), movie.end()));
            ASSERT_EQ(RunCommand(std::string("'") + PLINDORIA_EXPORT_TOOL + "' '" + swf + "' '" + png + "'"), 0);
            Picture exported;
            ASSERT_TRUE(PictureOfPng(png, exported));
            ExpectInBetween(exported, r, "export program");
#endif
        }
    }
    if (!renderer) GTEST_SKIP() << "rsvg-convert is not installed: the SVGs were only compared";
}
