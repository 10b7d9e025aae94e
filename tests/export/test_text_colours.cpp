// An imported movie's coloured texts saved as a document and opened again keep their colours: in
// the exported picture (the colour at each glyph's centre) and as the fill of each glyph in SVG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/document/documentfile.h"
#include "app/document/exportimage.h"
#include "export/svgwriter.h"
#include "tests/export/export_fixtures.h"
#include "tests/render/text_movies.h"

namespace {

// Checks that the glyph colours of imported texts survive a save and a reopening. For each case a
// movie built in memory goes through the parser and the importer into a document, whose saved
// bytes are then read back as a fresh document. That document is judged twice: its frame is
// rendered and sampled in the middle of each glyph, and its SVG text is searched for the fills.
// Samples and expected values are matched by position, so both must stay in glyph order.
bool Near(uint32_t got, uint32_t want) {
    // Compares the three low bytes one by one, so a large error in one channel can't be hidden by
    // the others; 0xFC0000 still matches 0xFF0000, 0xFA0000 does not. The top byte is ignored.
    for (int k = 0; k < 3; ++k)
        if (std::abs(int((got >> (8 * k)) & 0xFF) - int((want >> (8 * k)) & 0xFF)) > 4) return false;
    return true;
}

// The movie imported into the document as the import command does, and saved.
std::vector<uint8_t> SavedImport(const swftest::Bytes& movie) {
    importtest::RegisterTypes();
    exportfix::Document doc;
    CSWFParse parser;
    EXPECT_TRUE(parser.ParseMemory(movie.data(), movie.size()));
    SWFImporter importer(&parser, &doc.library);
    EXPECT_TRUE(importer.ImportSWF(&parser.Root(), doc.settings.scene.get()));
    // Runs after the import because it works on the texts the importer has put into the library.
    LayOutImportedTexts(doc.library);
    return doc.Save();
}

struct Case {
    const char* name;
    uint16_t tag;
    swftest::Bytes text;
    std::vector<uint32_t> want;  // 0xRRGGBB at each glyph's centre
    std::vector<std::string> svgFills;
};

}  // namespace

TEST(ExportTextColours, ReopenedDocumentsKeepTheColoursInPicturesAndSvg) {
    using textmovie::EditText;
    using textmovie::StaticText;
    // The HTML case colours only its first letter with a font tag; the second must take the blue
    // given as the field's own text colour.
    const uint16_t edit = kEditHasText | kEditHasFont | kEditHasTextColor | kEditUseOutlines | kEditHtml;
    const std::vector<Case> cases = {
        {"DefineText2", 33,
         StaticText(33, {{255, 0, 0, 255, 0, {0}}, {0, 128, 0, 255, 1600, {0}}}, 2000, 2400, 1600),
         {0xFF0000, 0x008000},
         {"fill:#FF0000;", "fill:#008000;"}},
        {"DefineEditText HTML", 37,
         EditText(edit, "<p><font color=\"#FF0000\">I</font>I</p>", kepColor(0, 0, 255, 255), 2000, 6000, 3000),
         {0xFF0000, 0x0000FF},
         {"fill:#FF0000;", "fill:#0000FF;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> saved = SavedImport(textmovie::MovieWithText(c.tag, c.text, {'I'}));
        DocumentReadResult doc = ReadDocumentBytes(saved.data(), saved.size(), false);
        ASSERT_TRUE(doc.ok()) << doc.detail;

        kepCharacterList frame;
        kepFrameRange range;
        doc.settings->scene->CollectCharacters(frame, range);
        CVGDevice device;
        // The picture is rendered at the canvas size, so one pixel is 20 twips; the sampling below
        // depends on that scale.
        ASSERT_TRUE(RenderExportPicture(frame, doc.settings->canvasWidth, doc.settings->background,
                                        doc.settings->canvasWidth, doc.settings->canvasHeight, device));
        kepText* text = nullptr;
        for (const auto& o : doc.library->GetObjects())
            if (o->GetType() == kepObjText) text = static_cast<kepText*>(o.get());
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->DrawsRunColours());
        std::vector<uint32_t> got;
        // Where the whole build places the glyphs (the picture built the ones it shows).
        if (text->placements.empty()) text->RebuildEffectClip();
        for (const kepPlacement& p : text->placements) {
            const RECT r = p.matrix.TransformRect(p.target->bounds);
            // Half the sum of the edges is the centre in twips, and a further 20 makes it pixels:
            // edges 2000 and 2400 give 4400 / 40 = 110. The sum is taken in 64 bits so that it
            // can't overflow.
            got.push_back(device.PixelAt(int32_t((int64_t(r.left) + r.right) / 40),
                                         int32_t((int64_t(r.top) + r.bottom) / 40)) &
                          0xFFFFFF);
        }
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(got[i], c.want[i])) << "glyph " << i << ": " << std::hex << got[i];

        const std::string svg = SvgWriter(doc.settings.get(), "unused.svg").BuildText();
        size_t from = 0;
        for (const std::string& fill : c.svgFills) {
            // Each search starts behind the previous match, so the fills must appear in glyph
            // order and not merely somewhere in the file.
            const size_t at = svg.find(fill, from);
            EXPECT_NE(at, std::string::npos) << fill;
            if (at != std::string::npos) from = at + fill.size();
        }
        EXPECT_EQ(svg.find("fill:#000000"), std::string::npos);
    }
}
