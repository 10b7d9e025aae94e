// The SVG writes what the stage shows: every visible layer of the first frame, stacked as the
// canvas and the picture export draw them (a frame clip's drawing over its keys). So a movie
// just imported (its layers as the movie had them) exports the same text as the same document
// saved and opened again (its layers folded into one), and a drawing over a placed object
// covers it in the SVG as on the canvas, read back as XML and drawn by an outside renderer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <tinyxml2.h>

#include "../import/import_fixtures.h"
#include "../support/swf_tags.h"
#include "app/document/documentfile.h"
#include "app/document/exportimage.h"
#include "codec/png_glue.h"
#include "export/svgwriter.h"
#include "render/device.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/stage_pictures.h"
#include "tests/export/svg_xml.h"
#include "tests/support/temp_folder.h"
#include "timeline/charkey.h"

namespace {

using exportfix::T;

// The SVG text of the document.
std::string SvgOf(const DocSettings& settings) { return SvgWriter(&settings, "").BuildText(); }

// The document written and read back as a save and an open do.
DocumentReadResult SavedAndOpened(const DocSettings& settings, kepLibrary& library) {
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    const std::vector<uint8_t> file = out.ToVector();
    return ReadDocumentBytes(file.data(), file.size(), false);
}

// A new document's scene (one empty layer) with the movie imported into it as File > Import SWF
// does; false when the movie does not parse or import.
bool ImportIntoNewDocument(const std::vector<uint8_t>& movie, DocSettings& settings, kepLibrary& library) {
    settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
    CSWFParse parser;
    if (!parser.ParseMemory(movie.data(), movie.size())) return false;
    SWFImporter importer(&parser, &library);
    if (!importer.ImportSWF(&parser.Root(), settings.scene.get())) return false;
    LayOutImportedTexts(library);
    return true;
}

size_t Count(const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// SWF tag bodies.
// A DefineShape of the square (x, y) - (x + size, y + size) filled with a solid colour.
swftest::Bytes SolidSquare(uint16_t id, int32_t x, int32_t y, int32_t size, uint8_t r, uint8_t g, uint8_t b) {
    return swftest::Body()
        .U16(id)
        .Rect(x, x + size, y, y + size)
        .U8(1)
        .U8(0x00)
        .U8(r)
        .U8(g)
        .U8(b)
        .U8(0)
        .Raw(importtest::SquareEdges(x, y, size, 1))
        .Get();
}
// PlaceObject2: a new placement of the character at the depth, moved by (x, y) and scaled.
swftest::Bytes PlaceAt(uint16_t depth, uint16_t id, int32_t x, int32_t y, int32_t scale16 = 1 << 16) {
    return swftest::Body()
        .U8(0x06)
        .U16(depth)
        .U16(id)
        .Matrix(FMatrix(scale16 != 1 << 16, scale16, scale16, false, 0, 0, x, y))
        .Get();
}
// PlaceObject3: a new placement moved by (x, y) with a glow of the colour (R, G, B, A bytes).
swftest::Bytes PlaceGlowing(uint16_t depth, uint16_t id, int32_t x, int32_t y, std::array<uint8_t, 4> rgba) {
    return swftest::Body()
        .U8(0x06)
        .U8(0x01)
        .U16(depth)
        .U16(id)
        .Matrix(FMatrix(false, 0, 0, false, 0, 0, x, y))
        .U8(1)  // one filter: a glow
        .U8(2)
        .U8(rgba[0])
        .U8(rgba[1])
        .U8(rgba[2])
        .U8(rgba[3])
        .U32(6 << 16)
        .U32(6 << 16)
        .U16(2 << 8)
        .U8(0x21)  // composite source, one pass
        .Get();
}

// A movie of 13 placements on 13 depths: overlapping squares of six colours (some placed twice,
// one scaled), a text of three lines placed plainly, with a glow, and scaled with a glow.
std::vector<uint8_t> LayeredMovie() {
    using importtest::PenRecord;
    const std::vector<PenRecord> lines = {{0, 800, "AB"}, {0, 1800, "ABBA"}, {400, 2800, "B"}};
    std::vector<swftest::TagSpec> tags = {{75, importtest::SquareFont3("Squares")},
                                          {11, importtest::TextOfRecords(lines)}};
    const uint8_t colours[6][3] = {{200, 0, 0}, {0, 150, 0}, {0, 0, 220}, {230, 200, 0}, {120, 0, 160}, {0, 160, 160}};
    for (uint16_t i = 0; i < 6; ++i)
        tags.push_back({2, SolidSquare(uint16_t(10 + i), 0, 0, 1600 + 200 * i, colours[i][0], colours[i][1], colours[i][2])});
    uint16_t depth = 1;
    for (uint16_t i = 0; i < 6; ++i) tags.push_back({26, PlaceAt(depth++, uint16_t(10 + i), 600 + 900 * i, 400 + 500 * i)});
    for (uint16_t i = 0; i < 4; ++i)
        tags.push_back({26, PlaceAt(depth++, uint16_t(10 + (i * 5) % 6), 5000 - 700 * i, 1000 + 900 * i, (3 << 16) / 2)});
    tags.push_back({26, PlaceAt(depth++, 2, 400, 4000)});
    tags.push_back({70, PlaceGlowing(depth++, 2, 4400, 4500, {0, 255, 0, 255})});
    tags.push_back({70, PlaceGlowing(depth++, 2, 7000, 1000, {255, 0, 255, 200})});
    tags.push_back({1, {}});
    return swftest::Movie(tags);
}

}  // namespace

// A movie imported into a new document keeps its layers (one a depth, under the sound and action
// layers) until the document is opened again; its SVG is the one the saved and opened document
// gives, and it holds every square, every glyph and both glows.
TEST(SvgStage, FreshlyImportedMovieExportsAsWhenReopened) {
    importtest::RegisterTypes();
    DocSettings settings;
    kepLibrary library;
    ASSERT_TRUE(ImportIntoNewDocument(LayeredMovie(), settings, library));
    ASSERT_GE(settings.scene->layers.size(), 13u);

    const std::string fresh = SvgOf(settings);
    EXPECT_TRUE(svgtest::ParsesAsSvg(fresh));
    // 10 squares and 3 texts of 7 glyphs.
    EXPECT_EQ(Count(fresh, "<g id=\"PathID_"), 10u + 3 * 7) << fresh;
    EXPECT_EQ(Count(fresh, "<filter id="), 2u) << fresh;

    DocumentReadResult reopened = SavedAndOpened(settings, library);
    ASSERT_TRUE(reopened.ok()) << reopened.detail;
    ASSERT_EQ(reopened.settings->scene->layers.size(), 1u);
    EXPECT_EQ(SvgOf(*reopened.settings), fresh);
}

// A document from elsewhere with drawings and objects on several layers: the SVG stacks them as
// the stage does (each drawing over its layer's objects, the first layer's on top, a hidden
// layer left out), and what it shows does not change when opening folds the layers into one.
TEST(SvgStage, LayeredDocumentExportsAsWhenOpened) {
    RegisterTimelineTypes();
    exportfix::Document d;
    kepScene& scene = *d.settings.scene;
    scene.AddLayer(std::make_unique<kepLayer>("middle", 1));
    scene.AddLayer(std::make_unique<kepLayer>("bottom", 1));
    struct Part {
        size_t layer;
        RECT drawing, object;
        std::array<uint8_t, 3> drawingColour, objectColour;
    };
    const Part parts[] = {
        {0, {T(10), T(10), T(200), T(120)}, {T(100), T(60), T(300), T(200)}, {255, 0, 0}, {0, 0, 255}},
        {1, {T(150), T(100), T(400), T(260)}, {T(50), T(150), T(250), T(350)}, {0, 160, 0}, {250, 200, 0}},
        {2, {T(0), T(0), T(550), T(400)}, {T(300), T(20), T(520), T(380)}, {230, 230, 230}, {120, 0, 160}},
    };
    // A rectangle planarized as a document's shapes are when read, so that the stored shape writes
    // the same path.
    auto rect = [](const RECT& r, const std::array<uint8_t, 3>& colour) {
        auto s = std::make_unique<kepShape>();
        s->AddFillStyle(exportfix::Solid(colour[0], colour[1], colour[2]));
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        s->SetRecords({kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, r.left, r.top),
                       kepShapeRecord::Straight(w, 0), kepShapeRecord::Straight(0, h), kepShapeRecord::Straight(-w, 0),
                       kepShapeRecord::Straight(0, -h)},
                      true);
        return s;
    };
    for (const Part& p : parts) {
        kepFrameClip& clip = *scene.layers[p.layer]->clips[0];
        clip.SetShape(rect(p.drawing, p.drawingColour));
        exportfix::Place(d, clip, rect(p.object, p.objectColour));
    }
    // Bottom to top: each layer's object, then its drawing.
    const char* const stacked[] = {"7800A0", "E6E6E6", "FAC800", "00A000", "0000FF", "FF0000"};
    const auto fills = [](const std::string& svg) {
        std::vector<std::string> out;
        for (size_t at = svg.find("fill:#"); at != std::string::npos; at = svg.find("fill:#", at + 1))
            out.push_back(svg.substr(at + 6, 6));
        return out;
    };
    const std::string before = SvgOf(d.settings);
    EXPECT_EQ(fills(before), std::vector<std::string>(std::begin(stacked), std::end(stacked))) << before;
    DocumentReadResult opened = SavedAndOpened(d.settings, d.library);
    ASSERT_TRUE(opened.ok()) << opened.detail;
    ASSERT_EQ(opened.settings->scene->layers.size(), 1u);
    EXPECT_EQ(SvgOf(*opened.settings), before);

    // A hidden layer is not on the stage, nor in the SVG.
    scene.layers[0]->visible = false;
    EXPECT_EQ(fills(SvgOf(d.settings)), std::vector<std::string>(std::begin(stacked), std::begin(stacked) + 4));
}

// The same for the movies of the shared corpus that draw on two layers or more at their first
// frame (at most 60 of them, in name order).
TEST(SvgStage, CorpusMoviesExportAsWhenReopened) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
    importtest::RegisterTypes();
    size_t compared = 0;
    for (const std::filesystem::path& path : swftest::CorpusFiles(dir)) {
        if (compared == 60) break;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> movie((std::istreambuf_iterator<char>(in)), {});
        DocSettings settings;
        kepLibrary library;
        if (!ImportIntoNewDocument(movie, settings, library)) continue;
        size_t drawing = 0;
        for (const auto& layer : settings.scene->layers) {
            kepCharacterList list;
            layer->CollectCharacters(list, kepFrameRange{});
            drawing += layer->visible && !list.empty();
        }
        if (drawing < 2) continue;
        SCOPED_TRACE(path.filename().string());
        const std::string fresh = SvgOf(settings);
        DocumentReadResult reopened = SavedAndOpened(settings, library);
        ASSERT_TRUE(reopened.ok()) << reopened.detail;
        EXPECT_EQ(SvgOf(*reopened.settings), fresh);
        ++compared;
    }
    std::printf("[ corpus ] %zu movies drawing on several layers compared\n", compared);
    EXPECT_GT(compared, 0u);
}

namespace {

// The exit status of the command, or -1 when it did not end normally.
int RunCommand(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using stagepicture::OurPicture;
using stagepicture::Picture;
using stagepicture::Rgb;

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > tolerance) return false;
    return true;
}

class SvgDrawingOverObjects : public test_files::TempFolder {};

}  // namespace

// "Draw As drawing": a red rectangle drawn over the left half of a placed object (a blue square
// in a group, a picture, a text) is the frame's drawing, which the canvas draws over the frame's
// objects. The SVG writes it after them, and an outside renderer shows red where the two overlap,
// as the program's own picture does.
TEST_F(SvgDrawingOverObjects, TheDrawingCoversThePlacedObject) {
    RegisterTimelineTypes();
    const bool renderer = RunCommand("command -v rsvg-convert >/dev/null") == 0;
    struct Case {
        const char* name;
        std::function<void(exportfix::Document&)> place;
        bool text;
    };
    const Case cases[] = {
        {"blue square",
         [](exportfix::Document& d) {
             exportfix::Place(d, d.Frame(), exportfix::Rect(T(100), T(80), T(300), T(240), exportfix::Solid(0, 0, 255)));
         },
         false},
        {"picture", [](exportfix::Document& d) { exportfix::BuildPicture(d, kepImage::kPng); }, false},
        {"text", [](exportfix::Document& d) { exportfix::BuildText(d, {}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text && !std::filesystem::exists(exportfix::kTextFontFile)) continue;
        exportfix::Document d;
        c.place(d);
        // What the object alone looks like, and where it is.
        const Picture alone = OurPicture(d.settings);
        ASSERT_GT(alone.width, 0);
        kepCharacterList frame;
        d.settings.scene->CollectCharacters(frame, kepFrameRange{});
        RECT b{};
        const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
        frame.GetBounds(&b, &spec);
        const RECT red{b.left, b.top, (b.left + b.right) / 2, b.bottom};
        d.Frame().SetShape(exportfix::Rect(red.left, red.top, red.right, red.bottom, exportfix::Solid(255, 0, 0)));

        // A pixel inside the red rectangle that the object covers (its 3 x 3 neighbourhood far
        // from white), and one outside it.
        auto solidObjectPixel = [&](int32_t x0, int32_t x1) -> std::array<int32_t, 2> {
            for (int32_t y = b.top / 20 + 2; y < b.bottom / 20 - 2; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    bool solid = true;
                    for (int32_t dy = -1; dy <= 1 && solid; ++dy)
                        for (int32_t dx = -1; dx <= 1 && solid; ++dx) {
                            const Rgb p = alone.At(x + dx, y + dy);
                            solid = p[0] + p[1] + p[2] <= 3 * 255 - 200;
                        }
                    if (solid) return {x, y};
                }
            return {-1, -1};
        };
        const auto under = solidObjectPixel(red.left / 20 + 2, red.right / 20 - 2);
        const auto beside = solidObjectPixel(red.right / 20 + 2, b.right / 20 - 2);
        ASSERT_GE(under[0], 0) << "no pixel of the object under the drawing";
        ASSERT_GE(beside[0], 0) << "no pixel of the object beside the drawing";

        // The canvas order: the drawing over the object.
        const Picture ours = OurPicture(d.settings);
        EXPECT_TRUE(Near(ours.At(under[0], under[1]), {255, 0, 0}, 8));

        // In the SVG the drawing's shape group (red) comes last, after the object's.
        const std::string svg = SvgOf(d.settings);
        tinyxml2::XMLDocument xml;
        ASSERT_EQ(xml.Parse(svg.data(), svg.size()), tinyxml2::XML_SUCCESS) << svg;
        std::vector<std::string> groups;  // the fill of each shape group's first path, in order
        std::function<void(const tinyxml2::XMLElement*)> walk = [&](const tinyxml2::XMLElement* e) {
            for (const tinyxml2::XMLElement* g = e->FirstChildElement(); g; g = g->NextSiblingElement()) {
                const char* id = g->Attribute("id");
                if (std::string_view(g->Name()) == "g" && id && std::string_view(id).starts_with("PathID_")) {
                    const tinyxml2::XMLElement* path = g->FirstChildElement("path");
                    const char* style = path ? path->Attribute("style") : nullptr;
                    groups.push_back(style ? std::string(style).substr(0, 12) : std::string());
                } else {
                    walk(g);
                }
            }
        };
        walk(xml.RootElement());
        ASSERT_GE(groups.size(), 2u) << svg;
        EXPECT_EQ(groups.back(), "fill:#FF0000") << svg;
        EXPECT_EQ(std::count(groups.begin(), groups.end(), "fill:#FF0000"), 1) << svg;

        if (!renderer) continue;
        const std::string svgPath = Path(std::string(c.name) + ".svg"), png = Path(std::string(c.name) + ".png");
        ASSERT_TRUE(SvgWriter(&d.settings, svgPath).Write());
        ASSERT_EQ(RunCommand("rsvg-convert -o '" + png + "' '" + svgPath + "'"), 0);
        Picture theirs;
        ASSERT_TRUE(stagepicture::PictureOfPng(png, theirs));
        ASSERT_EQ(theirs.width, ours.width);
        ASSERT_EQ(theirs.height, ours.height);
        EXPECT_TRUE(Near(theirs.At(under[0], under[1]), {255, 0, 0}, 8))
            << theirs.At(under[0], under[1])[0] << "," << theirs.At(under[0], under[1])[1] << ","
            << theirs.At(under[0], under[1])[2];
        // Beside the drawing the object shows as the program draws it.
        EXPECT_TRUE(Near(theirs.At(beside[0], beside[1]), alone.At(beside[0], beside[1]), 40));
    }
    if (!renderer) GTEST_SKIP() << "rsvg-convert is not installed: the SVGs were only read back";
}
