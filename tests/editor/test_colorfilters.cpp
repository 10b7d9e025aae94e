// Colour conversions (HSV) and the filter commands.

#include <gtest/gtest.h>

#include "editor/colorhsv.h"
#include "editor/filtercmds.h"
#include "model/binstream.h"
#include "tests/editor/command_fixture.h"
#include "timeline/filterentry.h"

namespace {

TEST(ColorHsv, WorkedValues)
{
    // Hue is in degrees, saturation and value run from 0 to 255, and results truncate. Hue 30
    // gives green 255 · 30 / 60 = 127.5, so 127. For {210, 128, 100} red is 100 · (255 - 128) /
    // 255 = 49.8, so 49, and green, halfway through its sector, is 74.9, so 74. A hue of 360 is
    // accepted and means the same as 0.
    struct {
        HsvColor hsv;
        RgbTriple rgb;
    } const toRgb[] = {
        {{0, 0, 200}, {200, 200, 200}},   {{120, 255, 255}, {0, 255, 0}}, {{360, 255, 255}, {255, 0, 0}},
        {{0, 255, 255}, {255, 0, 0}},     {{240, 255, 255}, {0, 0, 255}}, {{60, 255, 255}, {255, 255, 0}},
        {{180, 255, 255}, {0, 255, 255}}, {{300, 255, 255}, {255, 0, 255}}, {{30, 255, 255}, {255, 127, 0}},
        {{210, 128, 100}, {49, 74, 100}},
    };
    for (const auto& c : toRgb) {
        SCOPED_TRACE(testing::Message() << c.hsv.hue << " " << c.hsv.saturation << " " << c.hsv.value);
        EXPECT_EQ(HsvToRgb(c.hsv), c.rgb);
    }
    // For (10, 20, 30) the spread is 20: saturation is 255 · 20 / 30 = 170 and hue 240 - 60 · 10 /
    // 20 = 210. (255, 0, 1) lies just below the full circle at 359.8 and truncates to 359. Black
    // and grey have no spread, so hue and saturation are 0 and nothing is divided by zero.
    struct {
        RgbTriple rgb;
        HsvColor hsv;
    } const toHsv[] = {
        {{255, 0, 0}, {0, 255, 255}},   {{0, 0, 255}, {240, 255, 255}}, {{128, 128, 128}, {0, 0, 128}},
        {{0, 0, 0}, {0, 0, 0}},         {{255, 0, 1}, {359, 255, 255}}, {{255, 255, 0}, {60, 255, 255}},
        {{0, 255, 0}, {120, 255, 255}}, {{10, 20, 30}, {210, 170, 30}},
    };
    for (const auto& c : toHsv) {
        SCOPED_TRACE(testing::Message() << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue);
        EXPECT_EQ(RgbToHsv(c.rgb), c.hsv);
    }
}

TEST(ColorHsv, EveryRgbComesBackThroughHsvCloseToItself)
{
    // The conversions truncate: a round trip loses at most a few steps per channel, never more,
    // and greys, pure and full colours come back exactly.
    int worst = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const RgbTriple in{r, g, b};
                const HsvColor hsv = RgbToHsv(in);
                ASSERT_GE(hsv.hue, 0);
                // The result stays below 360 although HsvToRgb also takes 360, so each colour has
                // just one hue value for red.
                ASSERT_LT(hsv.hue, 360);
                const RgbTriple out = HsvToRgb(hsv);
                const int d = std::max({std::abs(out.red - r), std::abs(out.green - g), std::abs(out.blue - b)});
                worst = std::max(worst, d);
                // A grey has saturation 0 and its value is the channel itself, so no truncating
                // step comes in between and the match must be exact.
                if (r == g && g == b) {
                    ASSERT_EQ(out, in);
                }
            }
    EXPECT_LE(worst, 6);
    EXPECT_EQ(HsvToRgb(RgbToHsv({255, 255, 0})), (RgbTriple{255, 255, 0}));
}

TEST(ColorHsv, Offsets)
{
    // Down takes 76 from both saturation and value and stops at 0: 50 becomes 0 and 200 becomes
    // 124. Up adds 76 to saturation but only 38 to value, as 100, 100 turning into 176, 138 shows,
    // and stops at 255.
    EXPECT_EQ(OffsetHsvDown({10, 50, 200}), (HsvColor{10, 0, 124}));
    EXPECT_EQ(OffsetHsvUp({10, 200, 230}), (HsvColor{10, 255, 255}));
    EXPECT_EQ(OffsetHsvUp({10, 100, 100}), (HsvColor{10, 176, 138}));
    HsvColor a{20, 50, 80}, b{20, 50, 200};
    // Changes both arguments in place. The first loses value and keeps its saturation, the second
    // loses saturation and gains value, and each result is held between 0 and 255.
    SpreadHsvPair(a, b);
    EXPECT_EQ(a, (HsvColor{20, 50, 0}));
    EXPECT_EQ(b, (HsvColor{20, 0, 255}));
}

class FilterCmdTest : public CommandTest {
public:
    void SetUp() override
    {
        CommandTest::SetUp();
        key = Place(0, 0, 0);
    }
    // Edits the key's list directly, without a command. The tests build the command first, then
    // edit, then pass the command to Do.
    void AddEntry(uint8_t type)
    {
        auto e = std::make_unique<kepFilterEntry>();
        CreateFilterOfType(*e, type);
        key->filterEntries.push_back(std::move(e));
    }
    std::vector<uint8_t> Types() const
    {
        std::vector<uint8_t> t;
        for (const auto& e : key->filterEntries)
            t.push_back(e->type);
        return t;
    }
    kepCharacterKey* key = nullptr;
};

TEST_F(FilterCmdTest, CreateFilterOfTypeMakesDefaultRecords)
{
    for (uint8_t type = 0; type <= 9; ++type) {
        kepFilterEntry e;
        // Set beforehand so that the check below proves a reset, also for the types that get no
        // default record.
        e.hidden = 1;
        CreateFilterOfType(e, type);
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.hidden, 0u);
        if (type == 5 || type > 8)
            EXPECT_EQ(e.filter, nullptr);
        else
            ASSERT_NE(e.filter, nullptr) << int(type);
    }
}

TEST_F(FilterCmdTest, WholeListEditUndoesAndRedoesInOrder)
{
    AddEntry(1);
    AddEntry(0);
    // A convolution entry read from a file: the command has no default record for it, but it
    // survives undo and redo with its fields.
    auto conv = std::make_unique<kepFilterEntry>();
    auto c = std::make_unique<CSWFConvolutionFilter>();
    c->width = 1;
    c->height = 1;
    c->matrix = {2.5f};
    c->divisor = 3.0f;
    conv->filter = std::move(c);
    conv->type = 5;
    key->filterEntries.push_back(std::move(conv));
    const auto bytes = Bytes();

    // Has to be built before the edit, because the list as it stands now is what undo brings back.
    // The -1 covers the whole list instead of one type.
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, -1);
    std::swap(key->filterEntries[0], key->filterEntries[2]);
    AddEntry(2);
    const auto edited = Bytes();
    ASSERT_TRUE(Do(std::move(cmd)));
    EXPECT_EQ(Bytes(), edited);  // the first Execute only records
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{1, 0, 5}));
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    // The swap turned 1, 0, 5 into 5, 0, 1 and the new entry went to the end, so redo must restore
    // the order as well as the contents.
    EXPECT_EQ(Types(), (std::vector<uint8_t>{5, 0, 1, 2}));
    EXPECT_EQ(Bytes(), edited);
    // The entry is fetched from the list again, since after undo and redo the list need not hold
    // the objects the test put in.
    auto* back = dynamic_cast<CSWFConvolutionFilter*>(key->filterEntries[0]->filter.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->matrix, std::vector<float>{2.5f});
}

TEST_F(FilterCmdTest, KeyWithoutFiltersComesBackEmpty)
{
    // The state recorded here is an empty list. Undo must treat it as a list to restore and not as
    // a sign that nothing was recorded.
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, -1);
    AddEntry(3);
    AddEntry(8);
    ASSERT_TRUE(Do(std::move(cmd)));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(key->filterEntries.empty());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{3, 8}));
}

TEST_F(FilterCmdTest, EntriesWithoutARecordSurviveUndoAndRedo)
{
    // A convolution entry the panels added empty (no default record for type 5) and a type this
    // system has no filter for: both come back as they were, between their neighbours.
    AddEntry(0);
    AddEntry(5);
    auto unknown = std::make_unique<kepFilterEntry>();
    unknown->type = 12;
    unknown->hidden = 1;
    key->filterEntries.push_back(std::move(unknown));
    const auto bytes = Bytes();
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, -1);
    AddEntry(1);
    ASSERT_TRUE(Do(std::move(cmd)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{0, 5, 12}));
    // In the whole-list test an entry of this type has a filter, here it has none. The type alone
    // therefore cannot tell undo what to rebuild, and the missing filter has to be remembered as
    // such.
    EXPECT_EQ(key->filterEntries[1]->filter, nullptr);
    EXPECT_EQ(key->filterEntries[2]->hidden, 1u);
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{0, 5, 12, 1}));
}

TEST_F(FilterCmdTest, OneTypeAddedGlowComesBackAtItsPlace)
{
    AddEntry(1);
    AddEntry(0);
    const auto bytes = Bytes();
    // With a type instead of -1 the command looks after the entry of that type only. None exists
    // yet, so undo has to remove the later one and redo has to put it back at index 0, ahead of 1
    // and 0.
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, 2);
    // The pop-up puts a new glow first and edits it.
    auto glow = std::make_unique<kepFilterEntry>();
    CreateFilterOfType(*glow, 2);
    static_cast<CSWFFilterGlow*>(glow->filter.get())->color = 0x80112233;
    key->filterEntries.insert(key->filterEntries.begin(), std::move(glow));
    const auto edited = Bytes();
    ASSERT_TRUE(Do(std::move(cmd)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Types(), (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(Bytes(), edited);

    // Editing an existing entry of the type swaps only its fields.
    auto change = std::make_unique<CCmdChangeFilterProperty>(key, 2);
    static_cast<CSWFFilterGlow*>(key->filterEntries[0]->filter.get())->color = 0xFF00FF00;
    ASSERT_TRUE(Do(std::move(change)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(static_cast<CSWFFilterGlow*>(key->filterEntries[0]->filter.get())->color, 0x80112233u);
    EXPECT_EQ(Bytes(), edited);
    // Removing it and undoing puts it back first.
    auto remove = std::make_unique<CCmdChangeFilterProperty>(key, 2);
    key->filterEntries.erase(key->filterEntries.begin());
    ASSERT_TRUE(Do(std::move(remove)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), edited);
    // A type the key never had: nothing either way.
    auto none = std::make_unique<CCmdChangeFilterProperty>(key, 8);
    // The command is still accepted and gets a step of its own, so the undo that follows takes
    // back this step and not the removal before it.
    ASSERT_TRUE(Do(std::move(none)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), edited);
}

TEST_F(FilterCmdTest, TwoTranslucentShadowsRecolouredAndUndone)
{
    AddEntry(0);
    AddEntry(0);
    AddEntry(3);
    AddEntry(2);
    AddEntry(1);
    // The cast is not checked, so this may be used only for indexes 0 and 1, the two shadow
    // entries.
    auto colourOf = [this](size_t i) { return static_cast<CSWFFilterShadow*>(key->filterEntries[i]->filter.get())->color; };
    static_cast<CSWFFilterShadow*>(key->filterEntries[0]->filter.get())->color = 0x40102030;
    static_cast<CSWFFilterShadow*>(key->filterEntries[1]->filter.get())->color = 0x80405060;
    const auto bytes = Bytes();
    // Base colour pure red (bytes red, green, blue, alpha).
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeFilterColor>(key, 0xFF0000FFu)));
    // Shadow: red darkened (saturation and value 255 - 76 = 179: (179, 53, 53)), opaque.
    EXPECT_EQ(colourOf(0), 0xFF3535B3u);
    EXPECT_EQ(colourOf(1), 0xFF3535B3u);
    auto* bevel = static_cast<CSWFFilterBevel*>(key->filterEntries[2]->filter.get());
    EXPECT_EQ(bevel->highlightColor, 0xFF4C4CFFu);  // saturation 179, value 255: (255, 76, 76)
    // Only the value drops here, from 255 to 153, which is 99. The saturation stays full, so green
    // and blue remain 0.
    EXPECT_EQ(bevel->shadowColor, 0xFF000099u);     // value 153
    auto* glow = static_cast<CSWFFilterGlow*>(key->filterEntries[3]->filter.get());
    // The glow takes the base colour unchanged, unlike the shadows and the bevel.
    EXPECT_EQ(glow->color, 0xFF0000FFu);
    const auto after = Bytes();
    ASSERT_TRUE(Undo());
    // Both shadows had been given the same opaque colour, so the old ones cannot be worked out
    // from the new. Each must return from its own record, including its alpha of 40 or 80.
    EXPECT_EQ(colourOf(0), 0x40102030u);
    EXPECT_EQ(colourOf(1), 0x80405060u);
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
}

}  // namespace
