// The SVG of a long text writes the glyphs the page can show: those of a text inside the page are
// every glyph, written as the whole glyph clip writes them; of a text running far past the page,
// the first glyphs the whole clip writes, and only about as many as reach the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "export/svgwriter.h"
#include "import/swfimporter.h"
#include "tests/render/text_movies.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

size_t Count(const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Written {
    std::string grouped, whole;
};

// The SVG of a new document holding the movie's text, and the SVG of the same document whose key
// places the text's whole glyph clip in its place.
Written SvgsOfText(const std::string& content) {
    Written w;
    importtest::RegisterTypes();
    const textmovie::Bytes movie = textmovie::MovieWithText(
        37, textmovie::EditText(kEditHasFont | kEditHasTextColor | kEditHasText | kEditMultiline, content));
    DocSettings settings;
    settings.canvasWidth = 550;
    settings.canvasHeight = 400;
    settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
    kepLibrary library;
    CSWFParse parser;
    if (!parser.ParseMemory(movie.data(), movie.size())) return w;
    SWFImporter importer(&parser, &library);
    if (!importer.ImportSWF(&parser.Root(), settings.scene.get())) return w;
    LayOutImportedTexts(library);
    w.grouped = SvgWriter(&settings, "").BuildText();
    for (const auto& layer : settings.scene->layers)
        for (const auto& frame : layer->clips)
            for (const auto& key : frame->keys)
                if (auto* text = dynamic_cast<kepText*>(key->GetObject())) {
                    text->RebuildEffectClip();
                    key->SetObject(text->effectClip.get());
                }
    w.whole = SvgWriter(&settings, "").BuildText();
    return w;
}

std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "ABBA\r";
    return s;
}

TEST(SvgLongText, ATextInsideThePageIsWrittenAsItsWholeGlyphClip) {
    const Written w = SvgsOfText(Lines(8));
    ASSERT_FALSE(w.whole.empty());
    EXPECT_EQ(Count(w.whole, "<g id=\"PathID_"), 32u);
    EXPECT_EQ(w.grouped, w.whole);
}

TEST(SvgLongText, ATextFarPastThePageWritesTheGlyphsThatReachIt) {
    const Written w = SvgsOfText(Lines(2000));
    ASSERT_FALSE(w.whole.empty());
    EXPECT_EQ(Count(w.whole, "<g id=\"PathID_"), 8000u);
    const size_t written = Count(w.grouped, "<g id=\"PathID_");
    EXPECT_GT(written, 40u);
    EXPECT_LT(written, 1000u) << "glyphs written of 8,000";
    // What it writes is the start of the whole clip's text, glyph for glyph.
    const std::string end = "</svg>\n";
    ASSERT_GT(w.grouped.size(), end.size());
    const std::string body = w.grouped.substr(0, w.grouped.size() - end.size());
    EXPECT_EQ(w.whole.compare(0, body.size(), body), 0);
}

}  // namespace
