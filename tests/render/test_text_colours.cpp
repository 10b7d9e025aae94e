// Imported texts draw in their movies' colours (the colours of static text records, with
// DefineText2's alpha; an edit text's colour; HTML FONT colours), and a fill given afterwards
// paints every glyph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/styles.h"
#include "tests/render/text_movies.h"

namespace {

using textmovie::DrawnMovie;
using textmovie::EditText;
using textmovie::MovieWithText;
using textmovie::StaticText;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0x000000;

// Within a few levels on each channel (anti-aliasing and blending round).
bool Near(uint32_t got, uint32_t want, int tolerance = 4) {
    for (int k = 0; k < 3; ++k) {
        const int a = int((got >> (8 * k)) & 0xFF), b = int((want >> (8 * k)) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

std::string Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", c);
    return buf;
}

constexpr uint16_t kPlainEdit = kEditHasText | kEditHasFont | kEditHasTextColor | kEditUseOutlines | kEditReadOnly;

struct ColourCase {
    const char* name;
    uint16_t tag;
    swftest::Bytes text;
    kepColor stage;
    std::vector<uint32_t> want;  // the colour at each glyph's centre, in order
};

}  // namespace

// The glyphs are 'I's of a large size, whose box centre lies on the stem whatever face draws them.
TEST(RenderTextColours, GlyphsDrawInTheirMoviesColours) {
    const kepColor white(255, 255, 255, 255), black(0, 0, 0, 255);
    const std::vector<ColourCase> cases = {
        {"DefineText, a red and a green record", 11,
         StaticText(11, {{255, 0, 0, 255, 0, {0}}, {0, 255, 0, 255, 1600, {0}}}, 2000, 2400, 1600), white,
         {kRed, kGreen}},
        {"DefineText2, half-transparent blue", 33, StaticText(33, {{0, 0, 255, 128, 0, {0, 0}}}, 2000, 2400, 1600),
         white, {0x7F7FFF, 0x7F7FFF}},
        {"DefineText, white on a black stage", 11, StaticText(11, {{255, 255, 255, 255, 0, {0}}}, 2000, 2400),
         black, {kWhite}},
        {"DefineEditText, green", 37, EditText(kPlainEdit, "II", kepColor(0, 255, 0, 255), 2000, 6000, 3000), white,
         {kGreen, kGreen}},
        // Players draw an edit text's colour opaque, whatever alpha the tag holds.
        {"DefineEditText, white with alpha 0 on black", 37,
         EditText(kPlainEdit, "I", kepColor(255, 255, 255, 0), 2000, 6000, 3000), black, {kWhite}},
        {"DefineEditText HTML, red and green FONT colours over a blue text colour", 37,
         EditText(kPlainEdit | kEditHtml,
                  "<p><font color=\"#FF0000\">I</font><font color=\"#00ff00\">I</font>I</p>",
                  kepColor(0, 0, 255, 255), 2000, 6000, 3000),
         white, {kRed, kGreen, kBlue}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnMovie m(MovieWithText(c.tag, c.text, {'I'}), c.stage);
        ASSERT_NE(m.text, nullptr);
        EXPECT_TRUE(m.text->DrawsRunColours());
        const std::vector<uint32_t> got = m.GlyphCentres();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Near(got[i], c.want[i])) << "glyph " << i << ": " << Hex(got[i]) << ", want " << Hex(c.want[i]);
        // The colour controls show the first glyph's colour.
        ASSERT_TRUE(m.text->fillStyle);
        EXPECT_EQ(m.text->fillStyle->type, kepFillSolid);
    }
}

// A fill given to an imported text paints all of it; taking the fill back (as undo does) brings
// the movie's colours back.
TEST(RenderTextColours, AFillGivenAfterwardsPaintsEveryGlyph) {
    const kepColor white(255, 255, 255, 255);
    const swftest::Bytes text = StaticText(11, {{255, 0, 0, 255, 0, {0}}, {0, 255, 0, 255, 1600, {0}}}, 2000, 2400, 1600);
    DrawnMovie m(MovieWithText(11, text, {'I'}), white);
    ASSERT_NE(m.text, nullptr);
    kepFillStyle blue(kepFillSolid);
    blue.color = kepColor(0, 0, 255, 255);
    m.text->SetFillStyle(&blue);
    EXPECT_FALSE(m.text->DrawsRunColours());
    const auto redraw = [&] {
        m.device.Clear();
        kepCharacterList frame;
        kepFrameRange range;
        m.movie->clip.CollectCharacters(frame, range);
        m.device.DrawCharacterList(frame, kepMatrix(), kepCxform());
        return m.GlyphCentres();
    };
    std::vector<uint32_t> got = redraw();
    ASSERT_EQ(got.size(), 2u);
    for (uint32_t c : got) EXPECT_TRUE(Near(c, kBlue)) << Hex(c);

    m.text->SetDrawsRunColours(true);
    got = redraw();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(Near(got[0], kRed)) << Hex(got[0]);
    EXPECT_TRUE(Near(got[1], kGreen)) << Hex(got[1]);
}

// A text the program made itself (no movie colours) keeps drawing with its fill, whatever its runs'
// colours are.
TEST(RenderTextColours, OwnTextsDrawWithTheirFill) {
    DrawnMovie m(MovieWithText(11, StaticText(11, {{255, 0, 0, 255, 0, {0}}}, 2000, 2400), {'I'}),
                 kepColor(255, 255, 255, 255));
    ASSERT_NE(m.text, nullptr);
    m.text->storedFlag = 0;  // as a document written before texts kept their colours
    m.text->fillStyle->color = kepColor(0, 0, 255, 255);
    m.text->RebuildEffectClip();
    m.device.Clear();
    kepCharacterList frame;
    kepFrameRange range;
    m.movie->clip.CollectCharacters(frame, range);
    m.device.DrawCharacterList(frame, kepMatrix(), kepCxform());
    const std::vector<uint32_t> got = m.GlyphCentres();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Near(got[0], kBlue)) << Hex(got[0]);
}
