// Movies whose clips place the clip before them twice at every level (2^n copies from a few hundred
// bytes) import in work that follows their bytes, and are drawn, hit-tested and written as SVG
// within the walk meter's bound, which says what it left out; a text of 2,000 lines, 120,000
// glyphs, is drawn, hit and written whole under the same bound.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/document/documentfile.h"
#include "export/svgwriter.h"
#include "import/swfimporter.h"
#include "model/binstream.h"
#include "model/library.h"
#include "platform/files.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "tests/support/doubled_clips.h"
#include "tests/support/doubled_movies.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "timeline/walkmeter.h"

namespace {

using doubledmovie::Kind;
using swftest::Body;
using swftest::Bytes;

// A movie imported into a document's scene as the program imports one, its texts laid out.
struct ImportedDocument {
    CSWFParse parser;
    DocSettings settings;
    kepLibrary library;
    bool imported = false;

    explicit ImportedDocument(const Bytes& movie) {
        parser.dumpEnabled = parser.listingEnabled = false;
        if (!parser.ParseMemory(movie.data(), movie.size())) return;
        settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
        SWFImporter importer(&parser, &library);
        imported = importer.ImportSWF(&parser.Root(), settings.scene.get());
        LayOutImportedTexts(library);
    }
    kepCharacterList Frame() const {
        kepCharacterList frame;
        settings.scene->CollectCharacters(frame, kepFrameRange{});
        return frame;
    }
    // The key placing the movie's top clip.
    const kepCharacterKey* TopKey() const {
        for (const auto& layer : settings.scene->layers)
            for (const auto& clip : layer->clips)
                for (const auto& key : clip->keys)
                    if (key->GetObject() != nullptr) return key.get();
        return nullptr;
    }
};

bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 60 && (argb & 0xFF) < 60; }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

TEST(DoubledMovies, AreImportedDrawnHitAndWrittenWithinTheBound) {
    // Depths at which a walk over every copy takes seconds to minutes (and the import as long).
    const struct {
        const char* name;
        Kind kind;
        int levels;
    } cases[] = {{"sprites", Kind::kSprite, 22}, {"buttons", Kind::kButton, 20}, {"texts", Kind::kText, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedDocument doc(doubledmovie::Movie(c.kind, c.levels));
        ASSERT_TRUE(doc.imported);
        const kepCharacterKey* top = doc.TopKey();
        ASSERT_NE(top, nullptr);
        if (c.kind != Kind::kText) {
            // Centred on every copy, each clip measured once.
            const int32_t side = doubledmovie::kSquare + doubledmovie::kStep * c.levels;
            EXPECT_EQ(top->centreX, side / 2);
            EXPECT_EQ(top->centreY, side / 2);
        }
        const kepCharacterList frame = doc.Frame();

        // Drawn: the copies drawn first, as far as the bound goes, and the device says so.
        CVGDevice device;
        ASSERT_TRUE(device.Create(550, 400));
        device.Clear();
        device.DrawCharacterList(frame, kepMatrix(), kepCxform());
        EXPECT_TRUE(device.FrameWalk().LeftOut());
        EXPECT_LE(device.FrameWalk().Visited(), device.FrameWalk().Bound());
        // The bound follows the movie's few characters: a little above the base.
        EXPECT_LT(device.FrameWalk().Bound(), kWalkBaseVisits + 200 * kWalkVisitsPerCharacter);
        POINT drawn{-1, -1};
        for (int32_t y = 0; y < device.Height() && drawn.x < 0; ++y)
            for (int32_t x = 0; x < device.Width() && drawn.x < 0; ++x)
                if (IsRed(device.PixelAt(x, y))) drawn = POINT{x, y};
        ASSERT_GE(drawn.x, 0) << "nothing drawn";

        // Hit where the drawing shows a copy; a point nothing covers is tested as far as the bound.
        {
            kepWalkMeter meter;
            const kepWalkScope scope(meter);
            EXPECT_NE(frame.HitTest(THitPoint(drawn, kepMatrix())), nullptr);
            EXPECT_EQ(frame.HitTest(THitPoint(POINT{5, 5}, kepMatrix())), nullptr);
            EXPECT_TRUE(meter.LeftOut());
            EXPECT_LE(meter.Visited(), meter.Bound());
        }

        // Written as SVG: as many shapes as the bound allows, and the writer says so.
        SvgWriter writer(&doc.settings, "");
        const std::string svg = writer.BuildText();
        EXPECT_TRUE(writer.PartsLeftOut());
        const size_t shapes = Count(svg, "<g id=\"PathID_");
        EXPECT_GT(shapes, 1000u);
        EXPECT_LE(int64_t(shapes), kWalkBaseVisits + 200 * kWalkVisitsPerCharacter);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
    }
}

TEST(DoubledMovies, ATextOfTwoThousandLinesIsDrawnHitAndWrittenWhole) {
    // A static text of 2,000 baselines of 60 glyphs of the square font: 120,000 glyph keys, each
    // placing one of two glyph clips.
    constexpr int kLines = 2000, kGlyphs = 60, kHeight = 200, kLeading = 240;
    Body text;
    text.U16(2).Rect(0, kGlyphs * kHeight, 0, kLines * kLeading).Matrix(FMatrix()).U8(8).U8(16);
    for (int line = 0; line < kLines; ++line) {
        text.U8(0x8F).U16(1).U8(255).U8(0).U8(0).U16(0).U16(uint16_t(kHeight + line * kLeading)).U16(kHeight);
        text.U8(kGlyphs);
        for (int g = 0; g < kGlyphs; ++g) text.U8((line + g) % 2).U16(kHeight);
    }
    const Bytes movie = swftest::Movie({{75, doubledmovie::SquareFont()},
                                        {11, text.Get()},
                                        {26, doubledmovie::PlaceAt(1, 2, 0, 0)},
                                        {1, {}}});
    ImportedDocument doc(movie);
    ASSERT_TRUE(doc.imported);
    const kepCharacterKey* placed = doc.TopKey();
    ASSERT_NE(placed, nullptr);
    auto* object = dynamic_cast<kepText*>(placed->GetObject());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->glyphRecords.size(), size_t(kLines) * kGlyphs);
    // The import builds no glyph clip (a walk builds the groups of glyphs it reaches): the whole
    // one is built here to find the last glyph.
    object->RebuildEffectClip();
    ASSERT_EQ(object->placements.size(), size_t(kLines) * kGlyphs);
    const kepCharacterList frame = doc.Frame();

    // Drawn whole, scaled down to fit the picture.
    CVGDevice device;
    ASSERT_TRUE(device.Create(300, 300));
    device.Clear();
    const float scale = 300.0f / float(kLines * kLeading + kHeight);
    device.DrawCharacterList(frame, kepMatrix(scale, scale, 0, 0, 0, 0), kepCxform());
    EXPECT_FALSE(device.FrameWalk().LeftOut());
    EXPECT_GT(device.FrameWalk().Visited(), int64_t(kLines) * kGlyphs);

    // Hit on its last glyph, missed beside it, nothing left out.
    {
        kepWalkMeter meter;
        const kepWalkScope scope(meter);
        RECT own{};
        object->placements.back().target->GetBounds(&own);
        const RECT last = object->placements.back().matrix.TransformRect(own);
        const POINT middle{(last.left + last.right) / 40, (last.top + last.bottom) / 40};
        EXPECT_NE(frame.HitTest(THitPoint(middle, kepMatrix())), nullptr);
        EXPECT_EQ(frame.HitTest(THitPoint(POINT{middle.x + 40, middle.y}, kepMatrix())), nullptr);
        EXPECT_FALSE(meter.LeftOut());
    }

    // Written whole on a page that holds all of it (a writer leaves out the glyphs past its page):
    // a shape for every glyph.
    doc.settings.canvasWidth = kGlyphs * kHeight / 20 + 1;
    doc.settings.canvasHeight = (kLines * kLeading + kHeight) / 20 + 1;
    SvgWriter writer(&doc.settings, "");
    const std::string svg = writer.BuildText();
    EXPECT_FALSE(writer.PartsLeftOut());
    EXPECT_EQ(Count(svg, "<g id=\"PathID_"), size_t(kLines) * kGlyphs);
}

namespace {

// A polygon of n edges, 3,000 twips across, doubled in place levels times: 2^levels copies.
kepMCObj* DoubledPolygon(kepLibrary& library, int32_t n, int levels) {
    return doubledclips::BuildOver(library, doubledclips::Polygon(n, 5500, 4000, 1500), levels, kepMatrix()).back();
}

}  // namespace

TEST(DoubledMovies, CopiesOfADetailedShapeAreWrittenWithinTheBoundOfWork) {
    // A bound of little work: the copies of a 2,000-edge polygon stop by the bytes they write.
    kepWalkBound bound;
    bound.work = int64_t{1} << 24;
    for (const int levels : {0, 10}) {
        SCOPED_TRACE(levels);
        DocSettings settings;
        kepLibrary library;
        RegisterTimelineTypes();
        settings.scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        settings.scene->layers[0]->clips[0]->AddInstance(DoubledPolygon(library, 2000, levels), kepMatrix(),
                                                         kepCxform(), 0, nullptr);
        SvgWriter writer(&settings, "");
        writer.SetWalkBound(bound);
        const std::string svg = writer.BuildText();
        const size_t shapes = Count(svg, "<g id=\"PathID_");
        if (levels == 0) {
            // Placed once: whole.
            EXPECT_FALSE(writer.PartsLeftOut());
            EXPECT_EQ(shapes, 1u);
            continue;
        }
        EXPECT_TRUE(writer.PartsLeftOut());
        EXPECT_GT(shapes, 1u);
        EXPECT_LT(shapes, 1024u);
        // The bound's bytes (its base, the polygon's copies and the characters), one copy over.
        const int64_t allowed = bound.work + kWalkCopiesPerShape * 2000 * kWalkWorkPerEdge +
                                int64_t{2 * levels + 1} * kWalkWorkPerCharacter;
        EXPECT_LT(int64_t(svg.size()), allowed / kWalkWorkPerSvgByte + int64_t(svg.size() / shapes) + 1024);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
    }
}

namespace {

// A movie of costly copies at 550 x 400 and at 6,000 x 4,364, and as SVG: each is cut within the
// bounds and says so, and neither picture is blank. Bounds of a sixty-fourth of the program's
// work keep the large pictures quick.
void ExpectCutAndSaid(const Bytes& movie) {
    kepWalkBound bound;
    bound.work = kWalkBaseWork / 64;
    ImportedDocument doc(movie);
    ASSERT_TRUE(doc.imported);
    const kepCharacterList frame = doc.Frame();
    for (const auto& [w, h] : {std::pair{550, 400}, std::pair{6000, 4364}}) {
        SCOPED_TRACE(w);
        CVGDevice device;
        ASSERT_TRUE(device.Create(w, h));
        device.background = kepColor(255, 255, 255, 255);
        device.Clear();
        device.walkBound = bound;
        const float sx = float(w) / 550, sy = float(h) / 400;
        device.scale = std::sqrt(double(sx) * sy);
        device.DrawCharacterList(frame, kepMatrix(sx, sy, 0, 0, 0, 0), kepCxform());
        EXPECT_TRUE(device.FrameWalk().LeftOut());
        EXPECT_LE(device.FrameWalk().Visited(), device.FrameWalk().Bound());
        size_t drawn = 0;
        for (int32_t y = 0; y < h; y += h / 400)
            for (int32_t x = 0; x < w; x += w / 550) drawn += (device.PixelAt(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
        EXPECT_GT(drawn, 100u) << "a blank picture";
    }
    SvgWriter writer(&doc.settings, "");
    writer.SetWalkBound(bound);
    const std::string svg = writer.BuildText();
    EXPECT_TRUE(writer.PartsLeftOut());
    EXPECT_GT(Count(svg, "<g id=\"PathID_"), 1u);
    EXPECT_LT(svg.size(), size_t(64) << 20);
}

Bytes ReadMovie(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Fuzz findings kept as seeds of the import's target: a polygon of 2,000 edges and a square over
// the stage doubled 14 levels, and blurred clips doubled 13 levels (whose large picture, its
// filters left out, was drawn again after the walk's bound was spent on the buffers left).
TEST(DoubledMovies, MoviesOfCostlyCopiesAreCutAndSaySo) {
    for (const char* name : {"doubled_edges_14_2000.swf", "doubled_bigleaf_14.swf", "doubled_filter_13.swf"}) {
        SCOPED_TRACE(name);
        const Bytes movie = ReadMovie(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/swfimport/" + name);
        ASSERT_FALSE(movie.empty());
        ExpectCutAndSaid(movie);
    }
}

// Blurred clips doubled 13 levels, drawn larger than the stage: the filtered clips' areas under
// the scaled matrix are not walked copy by copy, so the walk's bound is left to the drawing, which
// shows at twice the size what it shows at the stage's (it was blank: the bounds had spent it).
TEST(DoubledMovies, BlurredCopiesDrawTheSameAtEverySize) {
    const Bytes movie = ReadMovie(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/swfimport/doubled_filter_13.swf");
    ASSERT_FALSE(movie.empty());
    ImportedDocument doc(movie);
    ASSERT_TRUE(doc.imported);
    const kepCharacterList frame = doc.Frame();
    // A bound of an eighth of the program's visits shows at twice the stage what 6,000 x 4,364
    // shows at the program's bound.
    kepWalkBound bound;
    bound.base /= 8, bound.perCharacter /= 8;
    size_t drawn[2] = {};
    for (const int times : {1, 2}) {
        SCOPED_TRACE(times);
        CVGDevice device;
        ASSERT_TRUE(device.Create(550 * times, 400 * times));
        device.background = kepColor(255, 255, 255, 255);
        device.Clear();
        device.walkBound = bound;
        device.scale = times;
        device.DrawCharacterList(frame, kepMatrix(float(times), float(times), 0, 0, 0, 0), kepCxform());
        for (int32_t y = 0; y < device.Height(); ++y)
            for (int32_t x = 0; x < device.Width(); ++x) drawn[times - 1] += (device.PixelAt(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    }
    EXPECT_GT(drawn[0], 1000u);
    // Four times the pixels, within a tenth.
    EXPECT_GT(drawn[1] * 10, drawn[0] * 4 * 9);
    EXPECT_LT(drawn[1] * 10, drawn[0] * 4 * 11);
}

// The polygon of 10,000 edges doubled 12 levels, among the shared fuzz findings.
TEST(DoubledMovies, ThePolygonOfTenThousandEdgesIsCutAndSaysSo) {
    const Bytes movie = ReadMovie(std::string(PLINDORIA_CORPUS_DIR) + "/../fuzz-findings/7/swfimport-edges-12-10000");
    if (movie.empty()) GTEST_SKIP() << "no fuzz findings";
    ExpectCutAndSaid(movie);
}

#ifdef PLINDORIA_EXPORT_TOOL

class DoubledMoviesTool : public test_files::TempFolder {
protected:
    // The export program on the arguments: its exit status and what it wrote on standard error.
    std::pair<int, std::string> Run(const std::string& in, const std::string& out) const {
        const std::string cmd = std::string("'") + PLINDORIA_EXPORT_TOOL + "' '" + in + "' '" + out + "' 2>'" +
                                Path("err.txt") + "'";
        const int st = std::system(cmd.c_str());
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(Path("err.txt"))};
    }
};

TEST_F(DoubledMoviesTool, ThePictureAndTheSvgSayWhatTheyLeftOut) {
    const Bytes movie = doubledmovie::Movie(Kind::kSprite, 22);
    Put(Path("doubled.swf"), std::string(movie.begin(), movie.end()));
    const auto [pictureStatus, pictureErr] = Run(Path("doubled.swf"), Path("doubled.png"));
    EXPECT_EQ(pictureStatus, 0);
    EXPECT_NE(pictureErr.find("doubled.png lacks parts of the frame"), std::string::npos) << pictureErr;

    // The movie imported into a document, saved, and written as SVG.
    ImportedDocument doc(movie);
    ASSERT_TRUE(doc.imported);
    oBinStream out;
    WriteDocumentFile(out, doc.settings, doc.library);
    const std::vector<uint8_t> bytes = out.ToVector();
    Put(Path("doubled.pdz"), std::string(bytes.begin(), bytes.end()));
    const auto [svgStatus, svgErr] = Run(Path("doubled.pdz"), Path("doubled.svg"));
    EXPECT_EQ(svgStatus, 0);
    EXPECT_NE(svgErr.find("doubled.svg lacks parts of the frame"), std::string::npos) << svgErr;
    EXPECT_LT(ReadFile(Path("doubled.svg")).size(), size_t(64) << 20);
}

#endif
