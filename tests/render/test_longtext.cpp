// Long texts drawn and hit a part at a time: a walk that sees a part of a text builds and visits the
// glyphs of that part only, and what it draws and answers is what the whole text's glyph clip
// draws and answers there. Movies of one edit text of one long line (on one line, and wrapped at
// its box), of many lines, and a bordered one, each imported as the document imports them.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "render/objects.h"
#include "tests/render/text_movies.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

using textmovie::Bytes;

// The glyph keys the text has built: those of its groups and of its whole clip.
size_t GlyphKeysBuilt(const kepText& text) {
    auto keysOf = [](const kepObj* clip) -> size_t {
        const auto* symbol = dynamic_cast<const kepMCObj*>(clip);
        if (symbol == nullptr || symbol->GetMovieClip() == nullptr) return 0;
        size_t n = 0;
        for (const auto& layer : symbol->GetMovieClip()->layers)
            for (const auto& frame : layer->clips) n += frame->keys.size();
        return n;
    };
    size_t n = keysOf(text.effectClip.get());
    if (text.glyphs)
        for (const kepTextGlyphGroup& g : text.glyphs->groups) n += keysOf(g.clip.get());
    return n;
}

// The placed text's character of the movie's first frame.
kepCharacter* PlacedText(kepCharacterList& frame, textmovie::DrawnMovie& drawn) {
    drawn.movie->clip.CollectCharacters(frame, kepFrameRange{});
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i]->key != nullptr && frame[i]->key->GetObject() == drawn.text) return frame[i];
    return nullptr;
}

// The text's whole glyph clip drawn as the frame places it, on a device like the movie's.
std::vector<uint32_t> WholeClipPixels(kepText& text, const kepCharacter& placed, int32_t width, int32_t height,
                                      kepColor background) {
    CVGDevice device;
    if (!device.Create(width, height)) return {};
    device.background = background;
    device.Clear();
    kepCharacterList shown;
    text.AppendDisplayCharacter(shown);
    device.DrawCharacterList(shown, placed.matrix, placed.cxform);
    return device.Detach();
}

// The hit test of a text placed untransformed as it is defined: the keys of its whole glyph clip
// tested, each where its hit box (which holds every point its test can answer yes for) comes
// within 10 pixels of the point. The boxes are measured once, for every point asked.
class EveryGlyph {
public:
    explicit EveryGlyph(kepText& text) {
        kepCharacterList shown;
        text.AppendDisplayCharacter(shown);
        matrix_ = shown[0]->matrix;
        const auto* symbol = dynamic_cast<const kepMCObj*>(text.effectClip.get());
        if (symbol == nullptr) return;
        for (const auto& layer : symbol->GetMovieClip()->layers)
            for (const auto& frame : layer->clips)
                for (const auto& key : frame->keys) glyphs_.push_back({key->GetKeyCharacter(), key->GetKeyCharacter()->GetHitBox()});
    }
    bool Hit(POINT pixel) const {
        const THitPoint combined(pixel, matrix_);
        const int64_t x = int64_t{pixel.x} * 20, y = int64_t{pixel.y} * 20;
        for (const Glyph& g : glyphs_) {
            const std::optional<RECT>& box = g.box;
            if (box && (x < box->left - 200 || x > box->right + 200 || y < box->top - 200 || y > box->bottom + 200))
                continue;
            if (g.character->HitTest(combined)) return true;
        }
        return false;
    }

private:
    struct Glyph {
        kepCharacter* character;  // a key's character, owned by the text's glyph clip
        std::optional<RECT> box;
    };
    kepMatrix matrix_;
    std::vector<Glyph> glyphs_;
};

struct LongCase {
    const char* name;
    uint16_t flags;
    std::string content;
    size_t glyphs;
};

std::vector<LongCase> LongCases() {
    std::string line, lines;
    for (int i = 0; i < 1200; ++i) line += (i % 2) != 0 ? 'B' : 'A';
    for (int i = 0; i < 300; ++i) lines += "ABBA\r";
    const uint16_t shown = kEditHasFont | kEditHasTextColor | kEditHasText;
    return {{"one long line", shown, line, 1200},
            {"a long line wrapped at its box", uint16_t(shown | kEditWordWrap | kEditMultiline), line, 1200},
            {"many lines", uint16_t(shown | kEditMultiline), lines, 1200},
            {"many lines with a border", uint16_t(shown | kEditMultiline | kEditBorder), lines, 1200}};
}

// Drawn at 450 x 200, a long text builds glyph keys for about what the picture shows, draws the
// same pixels as its whole glyph clip, and its hit test answers as the test of every glyph does
// over the picture and beyond it.
TEST(LongText, ADrawingBuildsTheGlyphsItShowsAndDrawsAndHitsAsTheWholeClip) {
    const kepColor white(255, 255, 255, 255);
    for (const LongCase& c : LongCases()) {
        SCOPED_TRACE(c.name);
        const Bytes movie = textmovie::MovieWithText(37, textmovie::EditText(c.flags, c.content, kepColor(0, 0, 0, 255)));
        textmovie::DrawnMovie drawn(movie, white);
        ASSERT_NE(drawn.text, nullptr);
        kepText& text = *drawn.text;
        ASSERT_EQ(text.glyphRecords.size(), c.glyphs);
        // The picture shows some dozens of glyphs of the thousands.
        const size_t built = GlyphKeysBuilt(text);
        EXPECT_GT(built, 10u);
        EXPECT_LT(built, 300u) << "glyph keys built for a picture of 450 x 200 pixels, of " << c.glyphs;

        kepCharacterList frame;
        kepCharacter* placed = PlacedText(frame, drawn);
        ASSERT_NE(placed, nullptr);
        ASSERT_EQ(placed->matrix, kepMatrix());
        // Hit answers at a grid over the picture and past it, before the whole clip exists.
        struct Answer {
            POINT pixel;
            bool hit;
        };
        std::vector<Answer> answers;
        for (int32_t y = -10; y < 260; y += 13)
            for (int32_t x = -10; x < 480; x += 23) answers.push_back({POINT{x, y}, placed->HitTest(THitPoint(POINT{x, y}, kepMatrix()))});
        EXPECT_LT(GlyphKeysBuilt(text), 400u) << "after the hit tests";

        const std::vector<uint32_t> whole = WholeClipPixels(text, *placed, 450, 200, white);
        ASSERT_EQ(whole.size(), size_t(450) * 200);
        size_t differ = 0, ink = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 450; ++x) {
                const uint32_t p = whole[size_t(y) * 450 + size_t(x)] & 0xFFFFFF;
                differ += (drawn.device.PixelAt(x, y) & 0xFFFFFF) != p ? 1 : 0;
                ink += p != 0xFFFFFF ? 1 : 0;
            }
        EXPECT_GT(ink, 1000u) << "the picture shows the text";
        EXPECT_EQ(differ, 0u) << "pixels that differ from the whole glyph clip's";

        int hits = 0;
        const EveryGlyph everyGlyph(text);
        for (const Answer& a : answers) {
            const bool every = everyGlyph.Hit(a.pixel);
            EXPECT_EQ(a.hit, every) << "at pixel " << a.pixel.x << ", " << a.pixel.y;
            hits += every ? 1 : 0;
        }
        EXPECT_GT(hits, 5);
    }
}

// What a walk hands on of a text follows what its sink sees: a sink that sees a band of the text
// is handed the glyphs of that band, one that sees everything every glyph, and a placement with
// filters takes the whole text.
TEST(LongText, AWalkHandsOnTheGlyphsItsSinkCanSee) {
    class Counting final : public CharacterSink {
    public:
        explicit Counting(std::optional<RECT> reach) : reach_(reach) {}
        void Shape(const kepShape&, const kepCxform&, const kepMatrix&, bool) override {}
        void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                    const SwfFilterList&) override {
            kepCharacterList inner;
            if (object->GetType() == kepObjSymbol && CollectClipObjectCharacters(object, frame, inner)) {
                WalkCharacterList(inner, m, c, *this);
                return;
            }
            ++glyphs;
        }
        std::optional<RECT> Reach() const override { return reach_; }
        size_t glyphs = 0;

    private:
        std::optional<RECT> reach_;
    };
    const std::vector<LongCase> cases = LongCases();
    const LongCase& c = *std::find_if(cases.begin(), cases.end(),
                                      [](const LongCase& l) { return l.name == std::string("many lines"); });
    textmovie::DrawnMovie drawn(textmovie::MovieWithText(37, textmovie::EditText(c.flags, c.content)),
                                kepColor(255, 255, 255, 255), 1, 1);
    ASSERT_NE(drawn.text, nullptr);
    kepCharacterList frame;
    kepCharacter* placed = PlacedText(frame, drawn);
    ASSERT_NE(placed, nullptr);
    kepCharacterList one;
    one.push_back(placed->Clone());

    Counting band(RECT{0, 20000, 4000, 21000});
    WalkCharacterList(one, kepMatrix(), kepCxform(), band);
    Counting all(std::nullopt);
    WalkCharacterList(one, kepMatrix(), kepCxform(), all);
    EXPECT_EQ(all.glyphs, c.glyphs);
    EXPECT_GT(band.glyphs, 0u);
    EXPECT_LT(band.glyphs, 400u) << "of " << c.glyphs;

    one[0]->CopyFilters([] {
        SwfFilterList f;
        f.push_back(std::make_unique<CSWFFilterBlur>());
        return f;
    }());
    Counting filtered(RECT{0, 20000, 4000, 21000});
    WalkCharacterList(one, kepMatrix(), kepCxform(), filtered);
    EXPECT_EQ(filtered.glyphs, c.glyphs) << "a filtered placement";
}

}  // namespace
