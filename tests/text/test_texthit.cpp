// The pointer's hit test of placed texts: the glyphs near the point answer, and the answers are
// those of the test of every glyph of the text's effect clip, for the text placed alone, inside a
// group and inside a button, under zooms, turns and shears, and after the text changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/styles.h"
#include "model/library.h"
#include "tests/text/font_fixtures.h"
#include "tests/text/text_fixture.h"
#include "text/text.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

// The answer of the text's display character tested glyph by glyph through its clip: the hit
// test of a text as it is defined.
bool HitEveryGlyph(kepObj* object, const THitPoint& hit) {
    auto* text = dynamic_cast<kepText*>(object);
    if (text == nullptr) return false;
    kepCharacterList shown;
    text->AppendDisplayCharacter(shown);
    return shown.HitTest(hit) != nullptr;
}

class TextHit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    void SetUp() override {
        if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
        font = library.GetFont(u"DejaVu Sans", false, false);
        ASSERT_NE(font, nullptr);
    }

    // An edit text of the lines, glyphs 100 pixels high, laid out and turned into glyph records.
    kepText* EditText(const std::u16string& content) {
        kepText* text = texttest::AddLaidOutEditText(library, font, content, 2000, RECT{0, 0, 40000, 20000});
        text->RebuildEffectClip();
        return text;
    }

    // The answer of the installed hit test and of the glyph-by-glyph one at the pixel.
    struct Answers {
        bool installed, everyGlyph;
    };
    static Answers HitBoth(const kepCharacter& placed, POINT pixel, const kepMatrix& view) {
        const THitPoint hit(pixel, view);
        Answers a{};
        a.installed = placed.HitTest(hit);
        auto* const installed = kepCharacter::s_objectHitTest;
        kepCharacter::s_objectHitTest = &HitEveryGlyph;
        a.everyGlyph = placed.HitTest(hit);
        kepCharacter::s_objectHitTest = installed;
        return a;
    }

    // Both answers agree on every pixel of a grid over the bounds (and a margin), in the placed
    // character's space, seen through the view; the numbers of hits and misses.
    struct Count {
        int hits = 0, misses = 0;
    };
    static Count CompareOverGrid(const kepCharacter& placed, const RECT& bounds, const kepMatrix& view) {
        POINT corners[4] = {{bounds.left, bounds.top}, {bounds.right, bounds.top}, {bounds.left, bounds.bottom},
                            {bounds.right, bounds.bottom}};
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (POINT& c : corners) {
            placed.matrix.Concat(view).TransformPoint(c);
            x0 = std::min(x0, c.x / 20.0), y0 = std::min(y0, c.y / 20.0);
            x1 = std::max(x1, c.x / 20.0), y1 = std::max(y1, c.y / 20.0);
        }
        // About 30 by 30 pixels over the bounds seen, a tenth of their size beyond each side.
        const double mx = (x1 - x0) / 10 + 2, my = (y1 - y0) / 10 + 2;
        const double sx = std::max(1.0, (x1 - x0 + 2 * mx) / 30), sy = std::max(1.0, (y1 - y0 + 2 * my) / 30);
        Count count;
        for (double y = y0 - my; y <= y1 + my; y += sy)
            for (double x = x0 - mx; x <= x1 + mx; x += sx) {
                const POINT p{int32_t(std::lround(x)), int32_t(std::lround(y))};
                const Answers a = HitBoth(placed, p, view);
                EXPECT_EQ(a.installed, a.everyGlyph) << "at pixel " << p.x << ", " << p.y;
                ++(a.everyGlyph ? count.hits : count.misses);
            }
        return count;
    }

    kepLibrary library;
    kepFont* font = nullptr;
};

// The pixel of a point of the text's twips, seen without a transform.
POINT PixelOf(int32_t x, int32_t y) { return POINT{x / 20, y / 20}; }

// The box of glyph i in the text's twips: its shape clip's bounds placed by its matrix.
RECT GlyphBox(const kepText& text, size_t i) {
    RECT own{};
    text.placements[i].target->GetBounds(&own);
    return text.placements[i].matrix.TransformRect(own);
}

}  // namespace

// A few points of a plain placed text: on a stroke, in the hole of an O, between the lines, beside.
TEST_F(TextHit, PointsOnAndOffTheGlyphs) {
    kepText* text = EditText(u"OA\rOA");
    ASSERT_EQ(text->placements.size(), 4u);
    kepCharacterKey key;
    key.SetObject(text);
    const kepCharacter placed(&key, kepMatrix(), kepCxform());
    const RECT o = GlyphBox(*text, 0), below = GlyphBox(*text, 2), a = GlyphBox(*text, 1);
    ASSERT_LT(o.bottom, below.top);
    const int32_t midY = (o.top + o.bottom) / 2;
    const struct {
        const char* name;
        POINT pixel;
        bool hit;
    } cases[] = {
        {"the left stroke of the O", PixelOf(o.left + (o.right - o.left) / 20, midY), true},
        {"the hole of the O", PixelOf((o.left + o.right) / 2, midY), false},
        {"the right stroke of the O", PixelOf(o.right - (o.right - o.left) / 20, midY), true},
        {"between the lines", PixelOf((o.left + o.right) / 2, (o.bottom + below.top) / 2), false},
        {"the lower O's stroke", PixelOf(below.left + (below.right - below.left) / 20, (below.top + below.bottom) / 2), true},
        {"the foot of the A", PixelOf(a.left + (a.right - a.left) / 20, a.bottom - (a.bottom - a.top) / 20), true},
        {"right of the text", PixelOf(a.right + 4000, midY), false},
        {"above the text", PixelOf(o.left, o.top - 4000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answers answers = HitBoth(placed, c.pixel, kepMatrix());
        EXPECT_EQ(answers.everyGlyph, c.hit);
        EXPECT_EQ(answers.installed, c.hit);
    }
    // The answers came from the glyphs near the points, not from a walk over all of them: the
    // text's one group of glyphs was built and indexed.
    ASSERT_NE(text->glyphs, nullptr);
    ASSERT_EQ(text->glyphs->groups.size(), 1u);
    ASSERT_NE(text->glyphs->groups[0].hitIndex, nullptr);
    EXPECT_TRUE(text->glyphs->groups[0].hitIndex->usable);
    EXPECT_EQ(text->glyphs->groups[0].hitIndex->boxes.size(), 4u);
}

// Over a grid of points the answers are those of every glyph tested, however the text is seen,
// alone, in a group and in a button, and again once the text changed.
TEST_F(TextHit, AnswersAreThoseOfEveryGlyphTested) {
    kepText* text = EditText(u"Hello, O8 world\r\rbag of Ab\r    .,");

    const kepMatrix holdersPlacing[3] = {kepMatrix(), kepMatrix(1.5f, 1.5f, 0, 0, 300, -200),
                                         kepMatrix(1, 1, 0.3f, 0, 0, 0)};
    // The text placed alone, in a group (a symbol of one key) and in a button's hit frame.
    kepCharacterKey alone;
    alone.SetObject(text);
    auto* group = library.Add(std::make_unique<kepMCObj>(kepObjSymbol));
    group->GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(text, holdersPlacing[1], kepCxform(), 0, nullptr);
    auto* button = library.Add(std::make_unique<kepMCObj>(kepObjButton));
    kepLayer* buttonLayer = button->GetMovieClip()->layers[0].get();
    buttonLayer->clips.clear();
    for (uint16_t f = 0; f < 4; ++f) buttonLayer->InsertFrameClip(std::make_unique<kepFrameClip>(f, 1), f, false);
    buttonLayer->GetFrameClip(3)->AddInstance(text, holdersPlacing[2], kepCxform(), 0, nullptr);
    kepCharacterKey inGroup, inButton;
    inGroup.SetObject(group);
    inButton.SetObject(button);
    const struct {
        const char* name;
        kepCharacterKey* key;
        kepMatrix placing;  // of the text in the holder
    } holders[] = {{"alone", &alone, kepMatrix()},
                   {"in a group", &inGroup, holdersPlacing[1]},
                   {"in a button", &inButton, holdersPlacing[2]}};

    const float turn = 0.5f;  // radians
    const struct {
        const char* name;
        kepMatrix view;
    } views[] = {
        {"unscaled", kepMatrix()},
        {"zoomed in", kepMatrix(4.0f, 4.0f, 0, 0, -60000, -20000)},
        {"zoomed out", kepMatrix(0.04f, 0.04f, 0, 0, 5000, 3000)},
        {"turned", kepMatrix(std::cos(turn), std::cos(turn), std::sin(turn), -std::sin(turn), 20000, 0)},
        {"sheared and mirrored", kepMatrix(-1.0f, 0.8f, 0.25f, 0.4f, 90000, 2000)},
        {"far from the origin", kepMatrix(1, 1, 0, 0, -3000000, 2500000)},
    };
    for (const char* stage : {"as made", "after a change"}) {
        SCOPED_TRACE(stage);
        const bool last = std::string(stage) == "after a change";
        for (const auto& h : holders)
            for (const auto& v : views) {
                SCOPED_TRACE(std::string(h.name) + ", " + v.name);
                const kepCharacter placed(h.key, kepMatrix(), kepCxform());
                // The glyphs' box where the holder shows them.
                RECT glyphs = GlyphBox(*text, 0);
                for (size_t i = 1; i < text->placements.size(); ++i) {
                    const RECT g = GlyphBox(*text, i);
                    glyphs = RECT{std::min(glyphs.left, g.left), std::min(glyphs.top, g.top),
                                  std::max(glyphs.right, g.right), std::max(glyphs.bottom, g.bottom)};
                }
                const Count count = CompareOverGrid(placed, h.placing.TransformRect(glyphs), v.view);
                EXPECT_GT(count.hits, 5);
                EXPECT_GT(count.misses, 5);
            }
        ASSERT_NE(text->glyphs, nullptr);
        ASSERT_NE(text->glyphs->groups[0].hitIndex, nullptr);
        EXPECT_TRUE(text->glyphs->groups[0].hitIndex->usable);
        const size_t glyphCount = text->placements.size();
        if (last) break;
        // The glyphs move and take a thick outline: the next tests see the new ones.
        text->editInfo.initialText = u"mmm\r  O  \rWWWWWWWWWW";
        text->editInfo.height = 1200;
        text->ClearParagraphs();
        text->UpdateLayout();
        text->UpdateRecords();
        const kepLineStyle outline(160, kepColor(0, 0, 255, 255));
        text->SetLineStyle(&outline);
        EXPECT_EQ(text->hitIndex, nullptr);
        EXPECT_EQ(text->glyphs, nullptr);
        EXPECT_NE(text->placements.size(), glyphCount);
    }
}
