// The SVG writer: the exact text of the header, shapes, strokes and gradients, how fill edges are
// chained into contours, ids numbered per export, Base64 and the number format, output
// independent of the locale, well-formed XML, and the file written whole or not at all.
#include "export/svgwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

#include <tinyxml2.h>

#include "app/base/stringids.h"
#include "model/gradient.h"
#include "model/image.h"
#include "app/document/documentfile.h"
#include "model/library.h"
#include "text/text.h"
#include "text/textobj.h"
#include "tests/export/svg_xml.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace {

// An array and not a pointer, so that sizeof gives the length of the text plus its terminating
// zero; Body() relies on this. The 550 x 400 is the canvas size of a DocSettings that no test
// using Body() changes.
const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<svg version=\"1.1\" id=\"Layer_1\"\n"
    "xmlns=\"http://www.w3.org/2000/svg\"\n"
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
    "width=\"550px\" height=\"400px\"\n"
    "xml:space=\"preserve\">\n";

// A document whose root frame draws the given shape.
struct Doc {
    // The types are registered before the first timeline object is made. The one layer added here
    // is what Frame() reaches into, as it indexes the first layer and clip without a check.
    Doc() {
        RegisterTimelineTypes();
        settings.scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
    }
    kepFrameClip& Frame() { return *settings.scene->layers[0]->clips[0]; }
    // Each call builds its own writer, so ids start at 1 again and a test can call it repeatedly.
    // The XML check sits here so that each test going through Text() or Body() makes it too.
    std::string Text() {
        std::string text = SvgWriter(&settings, "").BuildText();
        EXPECT_TRUE(svgtest::ParsesAsSvg(text));
        return text;
    }
    // The text between the header and the closing line.
    std::string Body() {
        // The 7 is the length of the closing line "</svg>\n". Both ends are compared before being
        // cut off, so the tests can compare the exact text in between without repeating the
        // header.
        const std::string t = Text();
        EXPECT_EQ(t.substr(0, sizeof kHeader - 1), kHeader);
        EXPECT_EQ(t.substr(t.size() - 7), "</svg>\n");
        return t.substr(sizeof kHeader - 1, t.size() - (sizeof kHeader - 1) - 7);
    }
    DocSettings settings;
};

// The alpha is a byte that the writer turns into a fraction: 255 is written as 1 and 128 as 128 /
// 255 = 0.501961.
std::unique_ptr<kepFillStyle> Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    auto f = std::make_unique<kepFillStyle>(kepFillSolid);
    f->color = kepColor(r, g, b, a);
    return f;
}

// A shape from edges given as absolute points, each a straight edge with its two fills.
struct EdgeSpec {
    // Coordinates are twentieths of a pixel, so 20 here is written as 1 in the path data.
    POINT a, b;
    // Fill numbers count from 1, and 0 means no fill on that side. An edge runs from a to b for
    // fill0 and from b to a for fill1, which the FillContours rows depend on.
    uint16_t fill0, fill1;
};
// Fill 1 is black and fill 2 is #640000 (red 100), so a test can tell from the colour which fill a
// path belongs to.
std::unique_ptr<kepShape> ShapeFromEdges(const std::vector<EdgeSpec>& edges, int fills = 2) {
    auto s = std::make_unique<kepShape>();
    for (int i = 0; i < fills; ++i) s->AddFillStyle(Solid(uint8_t(i * 100), 0, 0));
    std::vector<kepShapeRecord> records;
    for (const EdgeSpec& e : edges) {
        // Each edge gets its own move and both fill numbers, even when it starts where the last
        // one ended. The edges therefore stay independent and in the given order, which is what
        // the chaining tests vary.
        records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1, e.fill0, e.fill1, 0,
                                                      e.a.x, e.a.y));
        // A straight record holds the distance from the current point, not the target, hence the
        // subtraction.
        records.push_back(kepShapeRecord::Straight(e.b.x - e.a.x, e.b.y - e.a.y));
    }
    s->SetRecords(records, false);
    return s;
}

// Binary mode keeps the bytes as they are on disk for comparison with the writer's text. A file
// that cannot be opened gives an empty string, which the callers' checks then reject.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text whose glyph clip is a black rectangle of 10 x 5 pixels, held as the text's own layout
// holds it: the clip and the key placing it, which the stage draws.
std::unique_ptr<kepText> TextShowingARectangle() {
    auto text = std::make_unique<kepText>();
    auto clip = std::make_unique<kepMCObj>(kepObjShapeClip);
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 200, 100}, Solid(0, 0, 0), nullptr);
    clip->GetMovieClip()->layers[0]->clips[0]->SetShape(std::move(shape));
    text->effectClip = std::move(clip);
    text->effectKey = std::make_unique<kepCharacterKey>();
    // The key gets a plain pointer while the text owns the clip. It is read from text->effectClip
    // because the local clip is null after the move.
    text->effectKey->SetObject(text->effectClip.get());
    return text;
}

}  // namespace

// The rectangle of 200 x 100 units becomes 10 x 5 pixels. A fill path returns to its first point
// with a line and has no closing z, unlike the closed strokes in StrokeStyles.
TEST(SvgText, RedRectangleIsOneGroupWithOnePathOfFourLines) {
    Doc doc;
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 200, 100}, Solid(255, 0, 0), nullptr);
    doc.Frame().SetShape(std::move(shape));
    EXPECT_EQ(doc.Body(),
              "<g id=\"PathID_1\" transform=\"matrix(1, 0, 0, 1, 0, 0)\" opacity=\"1\">\n"
              "<path style=\"fill:#FF0000;fill-opacity:1\" d=\"M0 0L10 0L10 5L0 5L0 0\" />\n"
              "</g>\n");
}

// A height of 70000 does not fit in 16 bits, so the test also shows that the size is not cut short
// on its way to the text.
TEST(SvgText, EmptySceneIsHeaderAndClosingLine) {
    DocSettings settings;  // a scene without layers
    settings.canvasWidth = 1;
    settings.canvasHeight = 70000;
    const std::string t = SvgWriter(&settings, "").BuildText();
    EXPECT_NE(t.find("width=\"1px\" height=\"70000px\"\nxml:space=\"preserve\">\n</svg>\n"), std::string::npos);
    EXPECT_EQ(t.find('\r'), std::string::npos);
    // The text has to begin with the XML declaration itself, so a byte order mark in front would
    // fail here.
    EXPECT_EQ(static_cast<unsigned char>(t[0]), '<');
}

TEST(SvgText, TranslucentFillAndGroupTransform) {
    Doc doc;
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{-20, -20, 20, 20}, Solid(0x12, 0xAB, 0x0F, 128), nullptr);
    auto sym = std::make_unique<kepMCObj>(kepObjGroup);
    sym->GetMovieClip()->layers[0]->clips[0]->SetShape(std::move(shape));
    kepLibrary lib;
    // The library takes ownership and returns a plain pointer for AddInstance, so lib has to live
    // for as long as the document is exported.
    kepMCObj* group = lib.Add(std::move(sym));
    kepCxform half;
    half.AlphaMult = 0.5f;
    // The constructor takes both scales first, then the two skews, then the offset, while SVG
    // wants scale, skew, skew, scale, offset. So (2, 0.5, 0.25, -1, 30, -410) is written as 2,
    // 0.25, -1, 0.5 and 30 / 20 = 1.5, -410 / 20 = -20.5. The instance's alpha becomes the group's
    // opacity and is not multiplied into the fill's 0.501961.
    doc.Frame().AddInstance(group, kepMatrix(2.0f, 0.5f, 0.25f, -1.0f, 30, -410), half, 0, nullptr);
    EXPECT_EQ(doc.Body(),
              "<g id=\"PathID_1\" transform=\"matrix(2, 0.25, -1, 0.5, 1.5, -20.5)\" opacity=\"0.5\">\n"
              "<path style=\"fill:#12AB0F;fill-opacity:0.501961\" d=\"M-1 -1L1 -1L1 1L-1 1L-1 -1\" />\n"
              "</g>\n");
}

TEST(SvgText, NestedGroupsConcatenateMatricesAndStopAtCycles) {
    Doc doc;
    kepLibrary lib;
    auto innerObj = std::make_unique<kepMCObj>(kepObjGroup);
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 20, 20}, Solid(0, 0, 255), nullptr);
    innerObj->GetMovieClip()->layers[0]->clips[0]->SetShape(std::move(shape));
    kepMCObj* inner = lib.Add(std::move(innerObj));
    kepMCObj* outer = lib.Add(std::make_unique<kepMCObj>(kepObjGroup));
    outer->GetMovieClip()->layers[0]->clips[0]->AddInstance(inner, kepMatrix(1, 1, 0, 0, 200, 0), kepCxform(), 0,
                                                            nullptr);
    // The inner offset of 200 is 10 pixels and is doubled by the outer scale to 20. The vertical
    // 20 comes from the outer offset of 400 alone. Multiplying the matrices in the other order
    // would give 10 for the first.
    doc.Frame().AddInstance(outer, kepMatrix(2, 2, 0, 0, 0, 400), kepCxform(), 0, nullptr);
    EXPECT_NE(doc.Body().find("transform=\"matrix(2, 0, 0, 2, 20, 20)\""), std::string::npos);

    // A damaged document whose group places itself: the walk ends, the text stays finite.
    outer->GetMovieClip()->layers[0]->clips[0]->AddInstance(outer, kepMatrix(), kepCxform(), 0, nullptr);
    // Only bounds are checked, because the depth at which the walk gives up is not part of what
    // this test promises.
    const std::string body = doc.Body();
    EXPECT_GT(body.size(), 0u);
    EXPECT_LT(body.size(), 100000u);
}

// Widths are divided by 20 and kept at 0.7 or more: 25 gives 1.25, while 10 and 0 both give 0.7.
// The miter limit is the high byte read as unsigned, so 0x0380 gives 3 and -256 (0xFF00) gives
// 255, and 0x00FF is raised from 0 to 1, the least SVG allows. Cap and join numbers outside 0 to 2
// leave the value empty.
TEST(SvgText, StrokeStyles) {
    struct Case {
        uint32_t width;
        uint8_t cap, join;
        int16_t miter;
        const char* style;
    } cases[] = {
        {10, 0, 0, 0x0300, "stroke-width:0.7;stroke-linecap:round;stroke-linejoin:round;stroke-miterlimit:3;"},
        {40, 1, 1, 0x0380, "stroke-width:2;stroke-linecap:butt;stroke-linejoin:bevel;stroke-miterlimit:3;"},
        {25, 2, 2, 0x0A00, "stroke-width:1.25;stroke-linecap:square;stroke-linejoin:miter;stroke-miterlimit:10;"},
        {0, 7, 9, 0x00FF, "stroke-width:0.7;stroke-linecap:;stroke-linejoin:;stroke-miterlimit:1;"},
        {20, 0, 2, -256, "stroke-width:1;stroke-linecap:round;stroke-linejoin:miter;stroke-miterlimit:255;"},
    };
    for (const Case& c : cases) {
        Doc doc;
        auto line = std::make_unique<kepLineStyle>(c.width, kepColor(0, 0x80, 0xFF, 51));
        line->cap = c.cap;
        line->join = c.join;
        line->miterLimit = c.miter;
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 20, 40}, nullptr, std::move(line));
        doc.Frame().SetShape(std::move(shape));
        // Alpha 51 / 255 gives the 0.2. The outline returns to its start, so its data ends in z;
        // OpenStrokeHasNoCloseAndCurvesAreQuadratic covers a line that does not return.
        EXPECT_EQ(doc.Body(),
                  std::string("<g id=\"PathID_1\" transform=\"matrix(1, 0, 0, 1, 0, 0)\" opacity=\"1\">\n"
                              "<path style=\"fill:none;") +
                      c.style + "stroke:#0080FF;stroke-opacity:0.2\" d=\"M0 0L1 0L1 2L0 2L0 0z\" />\n</g>\n")
            << c.width;
    }
}

TEST(SvgText, OpenStrokeHasNoCloseAndCurvesAreQuadratic) {
    Doc doc;
    auto shape = std::make_unique<kepShape>();
    const int32_t l = shape->AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0)));
    // Curve distances are chained: the control point is (0,0) + (20,0), and the end is that
    // control point + (0,20) = (20,20). The straight record then adds (10,0), which gives 1.5 1 in
    // pixels.
    shape->SetRecords({kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, uint16_t(l), 0, 0),
                       kepShapeRecord::Curve(20, 0, 0, 20), kepShapeRecord::Straight(10, 0)},
                      false);
    doc.Frame().SetShape(std::move(shape));
    EXPECT_NE(doc.Body().find("d=\"M0 0Q1 0 1 1L1.5 1\" />"), std::string::npos);
}

// The first linear and the first radial row compare the whole element, spaces included; the other
// rows check only the spread word, and in the last one the focal point. A spread of 3 has no SVG
// word and is written as pad.
TEST(SvgText, GradientsInEverySpread) {
    struct Case {
        uint32_t type;
        uint8_t spread;
        int32_t focal;
        const char* text;
    } cases[] = {
        {kepFillLinearGradient, 0, 0,
         "<linearGradient\n"
         "id=\"LinearGradID_1\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"matrix(0.05, 0, 0, 0.025, 10, 5)\" "
         "spreadMethod =\"pad\" x1=\"-819.2\" y1=\"0\" x2=\"819.2\" y2=\"0\" >\n"
         "<stop  offset=\"0\" style=\"stop-color:#FF0000;stop-opacity:1\" />\n"
         "<stop  offset=\"0.501961\" style=\"stop-color:#00FF00;stop-opacity:0.501961\" />\n"
         "<stop  offset=\"1\" style=\"stop-color:#0000FF;stop-opacity:0\" />\n"
         "</linearGradient>\n"
         "<path style=\"fill:url(#LinearGradID_1) \""},
        {kepFillLinearGradient, 1, 0, "spreadMethod =\"reflect\" x1"},
        {kepFillLinearGradient, 2, 0, "spreadMethod =\"repeat\" x1"},
        {kepFillLinearGradient, 3, 0, "spreadMethod =\"pad\" x1"},
        {kepFillRadialGradient, 2, 100,
         "<radialGradient\n"
         "id=\"RadialGradID_1\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"matrix(0.05, 0, 0, 0.025, 10, 5)\" "
         "spreadMethod =\"repeat\" cx=\"0\" cy=\"0\" r=\"819.2\" fx=\"321\" fy=\"0\" >\n"
         "<stop  offset=\"0\"  style=\"stop-color:#FF0000;stop-opacity:1\" />\n"
         "<stop  offset=\"0.501961\"  style=\"stop-color:#00FF00;stop-opacity:0.501961\" />\n"
         "<stop  offset=\"1\"  style=\"stop-color:#0000FF;stop-opacity:0\" />\n"
         "</radialGradient>\n"
         "<path style=\"fill:url(#RadialGradID_1) \""},
        {kepFillRadialGradient, 1, -256, "spreadMethod =\"reflect\" cx=\"0\" cy=\"0\" r=\"819.2\" fx=\"-822\" "},
    };
    for (const Case& c : cases) {
        Doc doc;
        auto fill = std::make_unique<kepFillStyle>(c.type);
        fill->gradient->spreadMode = c.spread;
        fill->gradient->focalPoint = c.focal;
        fill->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 255)));
        fill->gradient->AddRecord(kepGradientRecord(128, kepColor(0, 255, 0, 128)));
        fill->gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255, 0)));
        // Scales are written unchanged, but the offset is divided by 20, so 200 and 100 appear as
        // 10 and 5 in gradientTransform.
        fill->gradientMatrix = kepMatrix(0.05f, 0.025f, 0, 0, 200, 100);
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 400, 200}, std::move(fill), nullptr);
        doc.Frame().SetShape(std::move(shape));
        // Searched and not compared as a whole, since most rows hold just a fragment. The body is
        // added to the message because the fragment alone would not show what was written instead.
        EXPECT_NE(doc.Body().find(c.text), std::string::npos) << c.text << "\n" << doc.Body();
    }
}

TEST(SvgText, GradientStrokeAndFillsWithoutPaint) {
    Doc doc;
    auto shape = std::make_unique<kepShape>();
    auto line = std::make_unique<kepLineStyle>(60, kepColor(1, 2, 3));
    line->fill = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    line->fill->gradient->AddRecord(kepGradientRecord(0, kepColor(9, 9, 9)));
    // A bitmap fill without a picture is painted in its colour, never by a missing id.
    auto bitmap = std::make_unique<kepFillStyle>(kepFillClippedBitmap);
    bitmap->color = kepColor(0x40, 0x50, 0x60, 255);
    shape->MakeRect(RECT{0, 0, 20, 20}, std::move(bitmap), std::move(line));
    doc.Frame().SetShape(std::move(shape));
    const std::string body = doc.Body();
    EXPECT_NE(body.find("fill:#405060;fill-opacity:1\""), std::string::npos) << body;
    // A gradient stroke has no stroke-opacity of its own, as each stop carries its alpha. The
    // closing quote right after the reference pins that.
    EXPECT_NE(body.find("stroke-miterlimit:3;stroke:url(#LinearGradID_1) \" d="), std::string::npos) << body;
    EXPECT_EQ(body.find("PatternID_"), std::string::npos);
    // The gradient is defined before the stroke's path uses it.
    EXPECT_LT(body.find("<linearGradient"), body.find("stroke:url("));
}

// The shape has two fill styles and the edges name number 5. The path is still written, with an
// empty style, so a damaged index must neither read past the table nor drop the outline.
TEST(SvgText, StyleIndexesOutsideTheTablesGiveEmptyStyles) {
    Doc doc;
    doc.Frame().SetShape(ShapeFromEdges({{{0, 0}, {20, 0}, 5, 0}, {{20, 0}, {20, 20}, 5, 0}, {{20, 20}, {0, 0}, 5, 0}}));
    EXPECT_NE(doc.Body().find("<path style=\"\" d=\"M0 0L1 0L1 1L0 0\" />"), std::string::npos) << doc.Body();
}

// How directed fill edges are chained: each row gives the edges (in path order) and the data of
// the one path written for fill 1.
TEST(SvgText, FillContours) {
    struct Case {
        const char* name;
        std::vector<EdgeSpec> edges;
        // The path data in pixels. Only end points are written, so an edge put in the middle of a
        // closed contour shows up as one more point: in that row 2 0 stands between 1 0 and 1 1.
        const char* data;
    } cases[] = {
        {"equal fills give the edge twice, once each way", {{{0, 0}, {20, 0}, 1, 1}}, "M1 0L0 0L1 0"},
        {"right fill only runs reversed", {{{0, 0}, {0, 20}, 0, 1}, {{0, 40}, {0, 20}, 1, 0}}, "M0 2L0 1L0 0"},
        {"open contour joined at its end",
         {{{0, 0}, {20, 0}, 1, 0}, {{40, 0}, {60, 0}, 1, 0}, {{20, 0}, {40, 0}, 1, 0}},
         "M0 0L1 0L2 0L3 0"},
        {"open contour joined at its start",
         {{{40, 0}, {60, 0}, 1, 0}, {{0, 0}, {20, 0}, 1, 0}, {{20, 0}, {40, 0}, 1, 0}},
         "M0 0L1 0L2 0L3 0"},
        {"edge put in front of an open contour", {{{20, 0}, {40, 0}, 1, 0}, {{0, 0}, {20, 0}, 1, 0}}, "M0 0L1 0L2 0"},
        {"closed contour takes an edge before the edge starting where it starts",
         {{{0, 0}, {20, 0}, 1, 0}, {{20, 0}, {20, 20}, 1, 0}, {{20, 20}, {0, 0}, 1, 0}, {{20, 0}, {40, 0}, 1, 0}},
         "M0 0L1 0L2 0L1 1L0 0"},
        {"disjoint contours each get a move",
         {{{0, 0}, {20, 0}, 1, 0}, {{100, 100}, {120, 100}, 1, 0}},
         "M0 0L1 0M5 5L6 5"},
    };
    for (const Case& c : cases) {
        Doc doc;
        doc.Frame().SetShape(ShapeFromEdges(c.edges));
        // The search text runs from the style to the end of the element, so a further contour in
        // the same path would make it fail. In the first row the edge and its reverse refuse each
        // other as neighbours and are joined afterwards with the reverse in front, hence M1 0L0
        // 0L1 0.
        EXPECT_NE(doc.Body().find(std::string("<path style=\"fill:#000000;fill-opacity:1\" d=\"") + c.data + "\" />"),
                  std::string::npos)
            << c.name << "\n"
            << doc.Body();
    }
}

TEST(SvgText, FillsAreWrittenInAscendingOrder) {
    Doc doc;
    // Fill 2 is listed first on purpose: writing the fills in the order they are met would put
    // #640000 before #000000.
    doc.Frame().SetShape(ShapeFromEdges({{{0, 0}, {20, 0}, 2, 0}, {{0, 20}, {20, 20}, 1, 0}}));
    const std::string body = doc.Body();
    EXPECT_LT(body.find("fill:#000000"), body.find("fill:#640000")) << body;
}

// Six significant digits, with an exponent from 1e6 upwards and below 0.0001. NaN and the
// infinities become 0, as SVG has no way to write them, and negative zero loses its sign. 0.1f is
// not exactly 0.1 as a double, but the rounding hides that.
TEST(SvgNumbers, GeneralFormatSixDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {0.05, "0.05"},
        {1e6, "1e+06"},
        {1234567.0, "1.23457e+06"},
        {819.2, "819.2"},
        {-819.2, "-819.2"},
        {128 / 255.0, "0.501961"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {0.1f, "0.1"},
    };
    for (const Case& c : cases) {
        std::string out;
        SvgAppendNumber(out, c.v);
        EXPECT_EQ(out, c.text) << c.v;
    }
    EXPECT_EQ(SvgWriteMatrix(kepMatrix(1.5f, -2, 0.25f, 0, -30, 7)), "matrix(1.5, 0.25, 0, -2, -1.5, 0.35)");
}

TEST(SvgBase64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(in), std::strlen(in)), out) << in;
    }
    // Bytes above 0x7F would go wrong if they were treated as signed, and the zero at the end
    // shows that the length counts and not a terminator. Four bytes leave one over after a group
    // of three, hence the two padding signs.
    const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0x00};
    EXPECT_EQ(Base64Encode(high, 4), "//79AA==");
}

namespace {

// Built from values that need decimals (a width of 33 is 1.65 pixels, a scale of 0.0123, an offset
// of 333) and from an oval, so that number formatting is exercised in strokes, paths, gradients
// and opacities alike.
std::unique_ptr<Doc> RichDoc() {
    auto doc = std::make_unique<Doc>();
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillRadialGradient);
    fill->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 128)));
    fill->gradientMatrix = kepMatrix(0.0123f, 0.0456f, 0.5f, 0, 333, 1);
    auto line = std::make_unique<kepLineStyle>(33, kepColor(0, 0, 0, 77));
    shape->MakeOval(RECT{-1001, -507, 3003, 999}, std::move(fill), std::move(line));
    doc->Frame().SetShape(std::move(shape));
    return doc;
}

}  // namespace

TEST(SvgText, SameBytesUnderAGermanLocale) {
    auto doc = RichDoc();
    const std::string c = doc->Text();
    // The pointer setlocale returns may be overwritten by the next call, so the name is copied
    // into a string. With a null argument the call only asks and changes nothing.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The C++ global locale is changed as well as the C one, because streams follow the former and
    // functions such as printf the latter.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string de = doc->Text();
    std::locale::global(std::locale::classic());
    // This has to come after the line above: setting the classic C++ locale also sets the C locale
    // to "C", which would undo the restored name. Both are put back before the comparison, so
    // later tests do not run under German rules.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(de, c);
    EXPECT_NE(c.find("stroke-width:1.65;"), std::string::npos);
}

namespace {

// A 24-bit bottom-up BMP file of 2 x 1 pixels: red, then blue.
std::vector<uint8_t> TinyBmp() {
    std::vector<uint8_t> b;
    // BMP numbers are little-endian, low byte first. u32 builds on u16, so it writes the low half
    // before the high one.
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b.push_back('B');
    b.push_back('M');
    // The file header of 14 bytes, the info header of 40 and one padded row of 8 make 62 bytes in
    // all. The pixels start at 54, as given two fields later.
    u32(14 + 40 + 8);
    u32(0);
    u32(14 + 40);
    u32(40);
    u32(2);
    // A positive height means that the rows are stored bottom-up.
    u32(1);
    u16(1);
    u16(24);
    u32(0);
    u32(8);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    const uint8_t row[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // B, G, R per pixel, padded to 4
    b.insert(b.end(), row, row + 8);
    return b;
}

}  // namespace

// Images placed on the stage become rectangles filled with a pattern holding the picture: JPEG
// and PNG as stored, BMP converted to PNG (renderers refuse BMP data URIs).
TEST(SvgText, PicturesBecomePatterns) {
    // Four different colours in RGB order, encoded once as JPEG and once as PNG, so that the
    // expected data URIs can be made from the very bytes the image is given.
    const uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const test_images::Bytes jpeg = test_images::EncodeJpeg(rgb, 2, 2, 3, false);
    const test_images::Bytes png = test_images::EncodePng(rgb, 2, 2, PNG_FORMAT_RGB);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    struct Case {
        std::vector<uint8_t> data;
        int32_t format;
        // For JPEG and PNG this holds the whole payload and its closing quote, which proves that
        // the stored bytes are passed on unchanged. For BMP only the beginning is fixed, since the
        // bytes of the converted PNG are not known in advance.
        std::string uri;  // start of the data URI
    } cases[] = {
        {jpeg, kepImage::kJpeg, "data:image/jpeg;base64," + Base64Encode(jpeg.data(), jpeg.size()) + "\"\n"},
        {png, kepImage::kPng, "data:image/png;base64," + Base64Encode(png.data(), png.size()) + "\"\n"},
        {TinyBmp(), kepImage::kBmp, "data:image/png;base64,iVBORw0KGgo"},
    };
    for (const Case& c : cases) {
        Doc doc;
        kepLibrary lib;
        auto owned = std::make_unique<kepImage>();
        owned->SetData(c.data, c.format);
        // SetData is given the format along with the bytes. The check ensures that the BMP row
        // really holds a BMP, or it would pass without any conversion.
        ASSERT_EQ(owned->GetFormat(), c.format);
        kepImage* image = lib.Add(std::move(owned));
        doc.Frame().AddInstance(image, kepMatrix(1, 1, 0, 0, 100, 100), kepCxform(), 0, nullptr);
        const std::string body = doc.Body();
        const std::string w = std::to_string(image->GetWidth()), h = std::to_string(image->GetHeight());
        std::string shift;  // the picture is centred on the origin
        // Formatted by the writer's own number function, so that half pixels match: the BMP of 2 x
        // 1 gives -1, -0.5.
        SvgAppendNumber(shift, -image->GetWidth() / 2.0);
        shift += ", ";
        SvgAppendNumber(shift, -image->GetHeight() / 2.0);
        EXPECT_NE(body.find("<pattern \nid=\"PatternID_1\" patternUnits=\"userSpaceOnUse\" overflow=\"visible\" width=\"" +
                            w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
                            "\" patternTransform=\"matrix(1, 0, 0, 1, " + shift + ")\"\n>\n<image \nwidth=\"" + w +
                            "\" height=\"" + h + "\"\nxlink:href=\"data:image/"),
                  std::string::npos)
            << body;
        EXPECT_NE(body.find(c.uri), std::string::npos) << body;
        // The pattern has to be closed before the path that uses it. The path data starts with a
        // minus sign because the rectangle is centred on the origin like the picture.
        EXPECT_NE(body.find("\"\n>\n</image>\n</pattern>\n<path style=\"fill:url(#PatternID_1) \" d=\"M-"),
                  std::string::npos)
            << body;
    }
}

TEST(SvgText, PictureThatDoesNotDecodeIsPaintedSolid) {
    Doc doc;
    kepLibrary lib;
    kepImage* image = lib.Add(std::make_unique<kepImage>());  // no data, format 0
    auto fill = std::make_unique<kepFillStyle>(kepFillTiledBitmap);
    // The fill does point to an image here, but one that holds no data.
    // GradientStrokeAndFillsWithoutPaint covers the fill with no image at all; both fall back to
    // the fill's colour.
    fill->image = image;
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 20, 20}, std::move(fill), nullptr);
    doc.Frame().SetShape(std::move(shape));
    const std::string body = doc.Body();
    EXPECT_EQ(body.find("Pattern"), std::string::npos) << body;
    EXPECT_NE(body.find("fill:#000000;fill-opacity:1"), std::string::npos) << body;
}

class SvgFile : public test_files::TempFolder {};

TEST_F(SvgFile, WrittenWholeAndWellFormed) {
    auto doc = RichDoc();
    const std::string path = Path("out.svg");
    ASSERT_TRUE(SvgWriter(&doc->settings, path).Write());
    const std::string text = Slurp(path);
    EXPECT_EQ(text.substr(0, 5), "<?xml");
    // doc->Text() comes from a second writer, so this also shows that Write() stores the same text
    // that BuildText() returns.
    EXPECT_EQ(text, doc->Text());
    EXPECT_TRUE(svgtest::ParsesAsSvg(text));

    // The skip comes after the built-in checks, so a machine without xmllint has still run those.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

TEST_F(SvgFile, FailureLeavesNothingOnDisk) {
    auto doc = RichDoc();
    EXPECT_FALSE(SvgWriter(&doc->settings, Path("missing/out.svg")).Write());
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
    // A folder in the way of the target.
    std::filesystem::create_directory(Path("taken.svg"));
    // The target name is taken by a folder, so the write has to fail and the folder has to stay. A
    // parent folder that does not exist is not created either, as the check above shows.
    EXPECT_FALSE(SvgWriter(&doc->settings, Path("taken.svg")).Write());
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken.svg")));
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Path(""))) entries += e.path().filename() != "" ? 1 : 0;
    // The one entry is the folder made by the test. A temporary file left behind by either failed
    // write would raise the count.
    EXPECT_EQ(entries, 1u);
}

// ---- filters ----

namespace {

using Effects = std::vector<std::unique_ptr<kepFilterEntry>>;

// The colour is packed with red in the lowest byte and alpha in the highest. The angle is in
// radians as 16.16 fixed point, so 0x10000 is one radian. The second argument of kepFilterEntry is
// 0 for a filter that is shown and 1 for a hidden one.
std::unique_ptr<kepFilterEntry> Shadow(uint32_t color, int32_t angle, bool knockOut = false) {
    CSWFFilterShadow s;
    s.color = color;
    s.angle = angle;
    if (knockOut) s.flags |= 0x40;
    return std::make_unique<kepFilterEntry>(s, 0);
}
std::unique_ptr<kepFilterEntry> Glow(uint32_t color) {
    CSWFFilterGlow g;
    g.color = color;
    return std::make_unique<kepFilterEntry>(g, 0);
}
std::unique_ptr<kepFilterEntry> Bevel(uint32_t first, uint32_t second, bool knockOut = false) {
    CSWFFilterBevel b;
    b.highlightColor = first;
    b.shadowColor = second;
    if (knockOut) b.flags |= 0x40;
    return std::make_unique<kepFilterEntry>(b, 0);
}

// Every result a primitive reads (in, in2) is defined by an earlier one, or is the source.
void ExpectReferencesDefined(const std::string& text) {
    // Names are added only after the line's own reads were checked, so a primitive reading its own
    // result fails too. This works line by line and expects in, in2 and result to stand on the
    // line that opens the primitive. One without in takes the previous result and is not checked.
    std::set<std::string> defined = {"SourceGraphic"};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The leading blank and the equals sign keep the two apart, so each attribute is looked up
        // on its own.
        for (const char* attr : {" in=\"", " in2=\""}) {
            const size_t at = line.find(attr);
            if (at == std::string::npos) continue;
            const size_t from = at + std::strlen(attr);
            const std::string name = line.substr(from, line.find('"', from) - from);
            EXPECT_TRUE(defined.count(name)) << name << " in\n" << text;
        }
        const size_t r = line.find("result=\"");
        if (r == std::string::npos) continue;
        const std::string name = line.substr(r + 8, line.find('"', r + 8) - r - 8);
        // Result names are identifiers: a name starting with a digit is dropped by renderers.
        EXPECT_TRUE(!name.empty() && std::isalpha(static_cast<unsigned char>(name[0]))) << name << " in\n" << text;
        defined.insert(name);
    }
}

}  // namespace

TEST(SvgFilter, TranslucentDropShadow) {
    Effects effects;
    effects.push_back(Shadow(0x80FF8000, 0));  // bytes red 0x00, green 0x80, blue 0xFF, alpha 0x80
    SvgWriter writer(nullptr, "");
    // The return value is the number in the filter's id, and 0 means that nothing was written.
    // Filter and results draw on one counter, so the last result here is n - 1. No document
    // settings are needed for this call, hence the null pointer.
    const uint32_t n = writer.WriteFilter(effects, 100, 50);
    ASSERT_GT(n, 0u);
    const std::string t = writer.Text();
    const std::string expected =
        "<feComponentTransfer in=\"SourceGraphic\">\n"
        "\t<feFuncR type=\"linear\" slope=\"0\"/>\n"
        "\t<feFuncG type=\"linear\" slope=\"0\"/>\n"
        "\t<feFuncB type=\"linear\" slope=\"0\"/>\n"
        "</feComponentTransfer>\n"
        "<feGaussianBlur stdDeviation=\"1 1\" />\n"
        "<feOffset dx=\"5\" dy=\"0\"/>\n"
        "<feComponentTransfer >\n"
        "\t<feFuncR type=\"linear\" intercept=\"0\"/>\n"
        "\t<feFuncG type=\"linear\" intercept=\"0.501961\"/>\n"
        "\t<feFuncB type=\"linear\" intercept=\"1\"/>\n"
        "\t<feFuncA type=\"linear\" slope=\"1\"/>\n"
        "</feComponentTransfer>\n"
        "<feComponentTransfer result=\"shadow\">\n"
        "\t<feFuncA type=\"linear\" slope=\"0.501961\"/>\n"
        "</feComponentTransfer>\n"
        "<feComposite in=\"SourceGraphic\" in2=\"shadow\" operator=\"over\" result=\"result" +
        std::to_string(n - 1) + "\"/>\n</filter>\n";
    // The text is cut after the first ">" and its line break: the opening line with the region is
    // compared here, and the primitives on the next line. That way a failure tells which part
    // changed.
    EXPECT_EQ(t.substr(0, t.find('>') + 2), "<filter id=\"filter" + std::to_string(n) +
                                                 "\" x=\"-0.529762\" y=\"-0.529762\" width=\"2.28952\" height=\"2.23952\" >\n");
    EXPECT_EQ(t.substr(t.find('>') + 2), expected);
}

TEST(SvgFilter, BlurOnlyOrHiddenWritesNothing) {
    Effects effects;
    effects.push_back(std::make_unique<kepFilterEntry>(CSWFFilterBlur(), 0));
    // The 1 hides the shadow, which would otherwise be written. With the blur not expressible
    // either, no empty filter element may remain.
    effects.push_back(std::make_unique<kepFilterEntry>(CSWFFilterShadow(), 1));
    SvgWriter writer(nullptr, "");
    EXPECT_EQ(writer.WriteFilter(effects, 10, 10), 0u);
    EXPECT_EQ(writer.Text(), "");
}

// The filters the canvas draws but an SVG filter cannot express are counted for the caller to
// report; the ones it writes, the hidden ones and the ones that change nothing are not. Each
// export counts anew.
TEST(SvgFilter, EffectsItCannotExpressAreCounted) {
    CSWFFilterBlur blur;
    // Blur sizes are 16.16 fixed point, so this is 8 in both directions. The pass count sits above
    // the low three bits of flags, which makes 1 << 3 a single pass.
    blur.blurX = blur.blurY = 8 << 16;
    blur.flags = 1 << 3;
    CSWFFilterBlur still;  // no passes: leaves the picture as it is
    still.flags = 0;
    // One class stands for both gradient filters. Built with 7 it is counted as a gradient bevel,
    // and the check of kGradientGlow below confirms that the two are told apart.
    const CSWFFilterGradientGlow gradientBevel(7);
    Effects effects;
    effects.push_back(std::make_unique<kepFilterEntry>(blur, 0));
    effects.push_back(std::make_unique<kepFilterEntry>(blur, 1));  // hidden
    effects.push_back(std::make_unique<kepFilterEntry>(still, 0));
    effects.push_back(std::make_unique<kepFilterEntry>(gradientBevel, 0));
    effects.push_back(Glow(0xFF00FF00));
    effects.push_back(std::make_unique<kepFilterEntry>(blur, 0));
    effects.push_back(std::make_unique<kepFilterEntry>(CSWFFilterReflection(), 0));
    SvgWriter writer(nullptr, "");
    EXPECT_GT(writer.WriteFilter(effects, 40, 30), 0u);
    // Two visible blurs, the gradient bevel and the reflection. The hidden blur, the one without
    // passes and the glow are not counted.
    EXPECT_EQ(writer.EffectsLeftOut(), 4);
    // By kind, and named in the kinds' order with how many of each.
    EXPECT_EQ(writer.EffectsLeftOut(SvgLostEffect::kBlur), 2);
    EXPECT_EQ(writer.EffectsLeftOut(SvgLostEffect::kGradientBevel), 1);
    EXPECT_EQ(writer.EffectsLeftOut(SvgLostEffect::kReflection), 1);
    EXPECT_EQ(writer.EffectsLeftOut(SvgLostEffect::kGradientGlow), 0);
    // Takes the place of the program's text lookup: the writer hands over a string id and a count
    // for each kind, and puts a comma and a blank between the answers. Kinds with a count of 0 are
    // left out.
    const auto named = [](uint32_t id, int32_t count) { return std::to_string(id) + "=" + std::to_string(count); };
    EXPECT_EQ(writer.EffectsLeftOutText(named), std::to_string(kStrSvgLostBlurs) + "=2, " +
                                                    std::to_string(kStrSvgLostGradientBevels) + "=1, " +
                                                    std::to_string(kStrSvgLostReflections) + "=1");
    // The returned text is not needed. The call is made because a new export sets the counts back
    // to zero.
    writer.BuildText();
    EXPECT_EQ(writer.EffectsLeftOut(), 0);
    EXPECT_EQ(writer.EffectsLeftOutText(named), "");
}

TEST(SvgFilter, ChainsReferOnlyToDefinedResults) {
    // The alpha 0x40 is written as 64 / 255 = 0.25098, the slope searched for below. Opaque
    // colours need no alpha step.
    const uint32_t translucent = 0x40FFFFFF, opaque = 0xFF000000;
    std::vector<Effects> chains(6);
    chains[0].push_back(Bevel(translucent, opaque));
    chains[1].push_back(Bevel(opaque, translucent, true));
    chains[2].push_back(Shadow(opaque, 0, true));
    chains[2].push_back(Glow(translucent));
    chains[2].push_back(Bevel(translucent, translucent));
    chains[3].push_back(Glow(opaque));
    chains[3].push_back(Shadow(translucent, 0x10000, true));
    chains[4].push_back(Bevel(opaque, opaque));
    chains[4].push_back(Bevel(translucent, opaque, true));
    chains[5].push_back(Glow(translucent));
    for (const Effects& chain : chains) {
        SvgWriter writer(nullptr, "");
        ASSERT_GT(writer.WriteFilter(chain, 40, 30), 0u);
        ExpectReferencesDefined(writer.Text());
        // Each bevel colour gets its own alpha step.
        const std::string& t = writer.Text();
        // Counts the alpha steps in the text and compares them with the translucent colours in the
        // chain. The third chain, for example, has an opaque shadow, a translucent glow and a
        // bevel with two translucent colours, so three steps are expected.
        size_t steps = 0;
        for (size_t at = t.find("\t<feFuncA type=\"linear\" slope=\"0.25098\"/>"); at != std::string::npos;
             at = t.find("\t<feFuncA type=\"linear\" slope=\"0.25098\"/>", at + 1)) {
            ++steps;
        }
        size_t translucentColours = 0;
        for (const auto& e : chain) {
            if (const auto* b = dynamic_cast<const CSWFFilterBevel*>(e->filter.get())) {
                translucentColours += (b->highlightColor == translucent) + (b->shadowColor == translucent);
            } else if (const auto* s = dynamic_cast<const CSWFFilterShadow*>(e->filter.get())) {
                translucentColours += s->color == translucent;
            } else if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(e->filter.get())) {
                translucentColours += g->color == translucent;
            }
        }
        EXPECT_EQ(steps, translucentColours) << t;
    }
}

// The filter region is given relative to the object's size, so a size of 0 could not be divided
// by. Sizes 0 and 1 are both below one pixel (20 units) and have to give the same region.
TEST(SvgFilter, ObjectThinnerThanAPixelGetsAFiniteRegion) {
    Effects effects;
    effects.push_back(Shadow(0xFF000000, 0x3243F));  // angle pi: the offset points left
    SvgWriter zero(nullptr, ""), one(nullptr, "");
    zero.WriteFilter(effects, 0, 0);
    one.WriteFilter(effects, 1, 1);
    const std::string a = zero.Text(), b = one.Text();
    // Compares the text from " x=" up to " >", leaving out the filter's id in front.
    EXPECT_EQ(a.substr(a.find(" x="), a.find(" >") - a.find(" x=")), b.substr(b.find(" x="), b.find(" >") - b.find(" x=")));
    EXPECT_NE(a.find("x=\"-5.5"), std::string::npos) << a;
}

TEST_F(SvgFile, FilterChainsAreWellFormed) {
    Effects effects;
    effects.push_back(Shadow(0x80000000, 0));
    effects.push_back(Glow(0xFFFF0000));
    effects.push_back(Bevel(0x40FFFFFF, 0xFF000000, true));
    SvgWriter writer(nullptr, "");
    writer.WriteFilter(effects, 20, 20);
    const std::string path = Path("f.svg");
    // WriteFilter gives only a fragment, so a root element is put around it. The unnamed stream is
    // destroyed at the end of this statement, which closes the file before it is read back.
    std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>\n" << writer.Text() << "</defs></svg>\n";
    EXPECT_TRUE(svgtest::ParsesAsSvg(Slurp(path)));
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

// A text is written through its effect clip, inside a filter group when its key has effects
// the writer can express.
TEST(SvgText, TextWithEffectsSitsInAFilterGroup) {
    // Both runs place the same text and differ only in the filter. A blur on its own cannot be
    // expressed, so that run must show the bare shape group with neither a filter element nor a
    // group around it.
    for (bool blurOnly : {false, true}) {
        Doc doc;
        kepLibrary lib;
        kepText* text = lib.Add(TextShowingARectangle());
        kepCharacterKey* key = doc.Frame().AddInstance(text, kepMatrix(), kepCxform(), 0, nullptr);
        if (blurOnly) {
            key->filterEntries.push_back(std::make_unique<kepFilterEntry>(CSWFFilterBlur(), 0));
        } else {
            key->filterEntries.push_back(Glow(0xFF00FF00));
        }
        const std::string body = doc.Body();
        const size_t filter = body.find("<filter id=\"filter");
        if (blurOnly) {
            EXPECT_EQ(filter, std::string::npos) << body;
            EXPECT_EQ(body.find("<g style="), std::string::npos) << body;
            EXPECT_EQ(body.substr(0, 14), "<g id=\"PathID_") << body;
            continue;
        }
        ASSERT_EQ(filter, 0u) << body;
        // The 18 is the length of <filter id="filter, so n is the number up to the closing quote.
        // It is read from the text because results take numbers from the same counter.
        const std::string n = body.substr(18, body.find('"', 18) - 18);
        const size_t group = body.find("</filter>\n<g style=\"filter:url(#filter" + n + ");\">\n<g id=\"PathID_1\"");
        EXPECT_NE(group, std::string::npos) << body;
        // One closing tag belongs to the shape group and the other to the filter group around it.
        EXPECT_TRUE(body.ends_with("</g>\n</g>\n")) << body;
    }
}

namespace {

// The elements named name under e, depth first in document order.
void CollectElements(const tinyxml2::XMLElement* e, const char* name, std::vector<const tinyxml2::XMLElement*>& out) {
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        // An element is added before its children are visited, so an outer group comes ahead of
        // the groups nested in it. The checks on filterGroups[0] and [1] depend on that order.
        if (std::string_view(c->Name()) == name) out.push_back(c);
        CollectElements(c, name, out);
    }
}

// The ids of the shape groups (PathID_n) under e, in order.
std::vector<std::string> ShapeGroupIds(const tinyxml2::XMLElement* e) {
    // A filter group carries a style but no id, so skipping groups without an id leaves the shape
    // groups.
    std::vector<const tinyxml2::XMLElement*> groups;
    CollectElements(e, "g", groups);
    std::vector<std::string> ids;
    for (const tinyxml2::XMLElement* g : groups)
        if (const char* id = g->Attribute("id")) ids.push_back(id);
    return ids;
}

}  // namespace

// A shape clip or a group whose key has effects is written inside a filter group, as a text is:
// the filter element stands before the group, the group refers to it and holds the object's
// shapes (a nested object's own effects nest their group); effects the writer cannot express
// write no group. Read back as XML.
TEST(SvgText, ShapesAndGroupsWithEffectsSitInAFilterGroup) {
    enum Kind { kShapeShadow, kGroupGlow, kGroupBevelAroundShadowedShape, kShapeBlurOnly };
    for (Kind kind : {kShapeShadow, kGroupGlow, kGroupBevelAroundShadowedShape, kShapeBlurOnly}) {
        SCOPED_TRACE(int(kind));
        Doc doc;
        kepLibrary lib;
        // Makes an object of the given type that draws one blue rectangle of 400 x 300 units at
        // the given left edge. The library owns it and the caller gets a plain pointer.
        auto MakeClip = [&](kepObjType type, int32_t left) {
            auto owned = std::make_unique<kepMCObj>(type);
            auto shape = std::make_unique<kepShape>();
            shape->MakeRect(RECT{left, 0, left + 400, 300}, Solid(0, 0, 255), nullptr);
            owned->GetMovieClip()->layers[0]->clips[0]->SetShape(std::move(shape));
            return lib.Add(std::move(owned));
        };
        // The number of filter elements and of shape groups expected. One of each is the normal
        // case; the branches below change the numbers for the other kinds.
        size_t filters = 1, shapes = 1;
        if (kind == kShapeShadow || kind == kShapeBlurOnly) {
            kepCharacterKey* key = doc.Frame().AddInstance(MakeClip(kepObjShapeClip, 0), kepMatrix(), kepCxform(), 0,
                                                           nullptr);
            if (kind == kShapeShadow) {
                key->filterEntries.push_back(Shadow(0xFF000000, 0));
            } else {
                key->filterEntries.push_back(std::make_unique<kepFilterEntry>(CSWFFilterBlur(), 0));
                filters = 0;
            }
        } else {
            kepMCObj* group = MakeClip(kepObjGroup, 0);
            if (kind == kGroupBevelAroundShadowedShape) {
                kepCharacterKey* inner = group->GetMovieClip()->layers[0]->clips[0]->AddInstance(
                    MakeClip(kepObjShapeClip, 600), kepMatrix(), kepCxform(), 0, nullptr);
                inner->filterEntries.push_back(Shadow(0xFF000000, 0));
                // The group's own rectangle and the clip placed in it are two shapes, and the
                // bevel and the inner shadow are two filters.
                filters = shapes = 2;
            }
            kepCharacterKey* key = doc.Frame().AddInstance(group, kepMatrix(), kepCxform(), 0, nullptr);
            key->filterEntries.push_back(kind == kGroupGlow ? Glow(0xFF00FF00) : Bevel(0xFFFFFFFF, 0xFF000000));
        }
        const std::string text = doc.Text();
        // The elements collected below are owned by this object, so the pointers are valid only
        // while it lives.
        tinyxml2::XMLDocument xml;
        ASSERT_EQ(xml.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS) << text;
        const tinyxml2::XMLElement* svg = xml.RootElement();
        std::vector<const tinyxml2::XMLElement*> defined, groups;
        CollectElements(svg, "filter", defined);
        CollectElements(svg, "g", groups);
        ASSERT_EQ(defined.size(), filters) << text;
        EXPECT_EQ(ShapeGroupIds(svg).size(), shapes) << text;
        if (filters == 0) {
            // Nothing was written for the blur, so no group may refer to a filter, and the
            // remaining checks have nothing to look at.
            for (const tinyxml2::XMLElement* g : groups) EXPECT_EQ(g->Attribute("style"), nullptr) << text;
            continue;
        }
        // Each filter is used by exactly one group, written after it, and that group holds shapes.
        std::vector<const tinyxml2::XMLElement*> filterGroups;
        for (const tinyxml2::XMLElement* g : groups)
            if (g->Attribute("style")) filterGroups.push_back(g);
        ASSERT_EQ(filterGroups.size(), filters) << text;
        for (size_t i = 0; i < filters; ++i) {
            // Pairs each filter with its group by id and not by position, then makes sure that the
            // group holds at least one shape.
            const std::string id = defined[i]->Attribute("id");
            const auto user = std::find_if(filterGroups.begin(), filterGroups.end(), [&](const auto* g) {
                return std::string(g->Attribute("style")) == "filter:url(#" + id + ");";
            });
            ASSERT_NE(user, filterGroups.end()) << id << "\n" << text;
            EXPECT_FALSE(ShapeGroupIds(*user).empty()) << text;
        }
        // The outer object's group holds every shape, the inner one's only its own: the first, as
        // the group's drawing is drawn over the objects placed in it.
        EXPECT_EQ(ShapeGroupIds(filterGroups[0]).size(), shapes) << text;
        if (kind == kGroupBevelAroundShadowedShape) {
            EXPECT_EQ(ShapeGroupIds(filterGroups[1]), (std::vector<std::string>{"PathID_1"})) << text;
        }
    }
}

// The documents of the fuzz seeds, read and exported, are well-formed XML.
TEST_F(SvgFile, SeedDocumentsExportWellFormed) {
    RegisterTextTypes();
    RegisterTimelineTypes();
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    size_t exported = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/svg")) {
        const std::string bytes = Slurp(e.path().string());
        DocumentReadResult r =
            ReadDocumentBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
        // A seed the reader rejects is passed over, as only documents that open can be exported.
        if (!r.ok()) continue;
        const std::string path = Path(e.path().stem().string() + ".svg");
        ASSERT_TRUE(SvgWriter(r.settings.get(), path).Write());
        EXPECT_TRUE(svgtest::ParsesAsSvg(Slurp(path))) << e.path();
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << e.path();
        ++exported;
    }
    // Without a lower bound the test would pass even if each seed were rejected.
    EXPECT_GE(exported, 3u);
}

// Ids are numbered per export: one document exported twice in one run, by two writers or by one
// writer twice, gives the same bytes, with every counter (shape groups, paint servers, filters)
// starting at 1.
TEST(SvgText, SameDocumentExportsToTheSameBytes) {
    // The gradient oval, a picture and a text with a glow together use all the counters: shape
    // groups, paint servers, and filters with their results.
    auto doc = RichDoc();
    kepLibrary lib;
    auto picture = std::make_unique<kepImage>();
    picture->SetData(TinyBmp(), kepImage::kBmp);
    doc->Frame().AddInstance(lib.Add(std::move(picture)), kepMatrix(1, 1, 0, 0, 100, 100), kepCxform(), 0, nullptr);
    // AddInstance returns the key of the new instance, and the glow is attached to that key and
    // not to the text.
    doc->Frame().AddInstance(lib.Add(TextShowingARectangle()), kepMatrix(), kepCxform(), 0, nullptr)
        ->filterEntries.push_back(Glow(0xFF00FF00));

    const std::string first = doc->Text();
    // Gradients and patterns share one counter, as do a filter and its results. The picture and
    // the text come first, the frame's drawing over them.
    for (const char* id : {"\"PathID_1\"", "\"PatternID_1\"", "\"RadialGradID_2\"", "\"result1\"", "\"filter2\""})
        EXPECT_NE(first.find(id), std::string::npos) << id << " in\n" << first;
    // This export comes from a fresh writer, and the two below from one writer used twice. A
    // counter kept outside the writer would fail here, and one not reset at the start of an export
    // would fail at the last check.
    EXPECT_EQ(doc->Text(), first);
    SvgWriter writer(&doc->settings, "");
    EXPECT_EQ(writer.BuildText(), first);
    EXPECT_EQ(writer.BuildText(), first) << "a writer numbers each of its exports from 1";
}
