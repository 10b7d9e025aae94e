// The editor's view and tool settings: defaults, bounds of every value read from the profile (a
// file the user can edit), and writing back what is held.
#include <gtest/gtest.h>

#include <string>

#include "editor/editorsettings.h"
#include "platform/profile.h"

// Checks how view and tool settings pass between a profile of text entries and the two settings
// structs. Each test fills an in-memory profile, or leaves it empty, reads the structs from it and
// compares their fields. The later tests also write the structs to a second profile, which shows
// that what is saved is the corrected value and not the text first read.
TEST(EditorSettings, MissingEntriesGiveTheDefaults)
{
    const CMemoryProfile empty;
    const TViewSettings v = ReadViewSettings(empty);
    EXPECT_EQ(v.gridColour, 0xC0C0C0u);
    EXPECT_EQ(v.gridXDistance, 400);
    EXPECT_EQ(v.gridYDistance, 400);
    EXPECT_FALSE(v.gridShown);
    EXPECT_TRUE(v.gridConstrain);
    EXPECT_TRUE(v.guidePathsShown);
    EXPECT_FALSE(v.rulerShown);
    EXPECT_EQ(v.drawAs, 1);
    const TToolSettings t = ReadToolSettings(empty);
    EXPECT_EQ(t, (TToolSettings{4, 3, 5, 24, 0, 50, 24, 0}));
    // The second argument supplies the fallback for missing entries. No built-in tool default is
    // 8, so an 8 can only have come from this struct.
    TToolSettings own;
    own.brushSize = 8;
    EXPECT_EQ(ReadToolSettings(empty, own).brushSize, 8);  // the tools' values are the defaults
}

TEST(EditorSettings, EveryValueReadIsHeldToItsBounds)
{
    struct Case {
        const char* section;
        const char* entry;
        const char* stored;
        int32_t expected;
    };
    // Numbers outside a range mostly move to the nearest end: a grid distance of 10 becomes 80 and
    // 5000 becomes 800, while 433 is kept as it is. Draw As is a choice and not an amount, so -4
    // and 3 both fall back to the default 1 instead of 0 or 2. Text that is no number, such as
    // "abc", also gives the default, here 24.
    const Case cases[] = {
        {"Views\\Grid", "X-Distance", "10", 80},       {"Views\\Grid", "X-Distance", "5000", 800},
        {"Views\\Grid", "Y-Distance", "-2147483648", 80}, {"Views\\Grid", "Y-Distance", "433", 433},
        {"Views\\Grid", "Color", "-1", 0xFFFFFF},       {"Tools", "Draw As", "0", 0},
        {"Tools", "Draw As", "2", 2},                   {"Tools", "Draw As", "-4", 1},
        {"Tools", "Draw As", "3", 1},                   {"Tools\\Round Rect", "Radius", "0", 1},
        {"Tools\\Round Rect", "Radius", "2000000000", 1000}, {"Tools\\Polygon", "Vertex", "2", 3},
        {"Tools\\Polygon", "Vertex", "100000", 100},   {"Tools\\Star", "Vertex", "-9", 3},
        {"Tools\\Brush", "Size", "0", 1},              {"Tools\\Brush", "Size", "99999", 200},
        {"Tools\\Brush", "Style", "7", 6},             {"Tools\\Brush", "Smoothing", "-1", 0},
        {"Tools\\Brush", "Smoothing", "250", 100},     {"Tools\\Eraser", "Size", "-24", 1},
        {"Tools\\Eraser", "Style", "-1", 0},           {"Tools\\Eraser", "Size", "abc", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.entry + " " + c.stored);
        // A new profile for each row keeps an entry stored by an earlier row from affecting this
        // one.
        CMemoryProfile p;
        p.WriteString(c.section, c.entry, c.stored);
        const TViewSettings v = ReadViewSettings(p);
        const TToolSettings t = ReadToolSettings(p);
        const std::string key = std::string(c.section) + "|" + c.entry;
        // The last branch takes every key not matched above it, so a row with a new key needs its
        // own branch or it is compared with the eraser style.
        const int32_t got = key == "Views\\Grid|X-Distance"         ? v.gridXDistance
                            : key == "Views\\Grid|Y-Distance"       ? v.gridYDistance
                            : key == "Views\\Grid|Color"            ? int32_t(v.gridColour)
                            : key == "Tools|Draw As"                ? v.drawAs
                            : key == "Tools\\Round Rect|Radius"     ? t.roundRectRadius
                            : key == "Tools\\Polygon|Vertex"        ? t.polygonVertices
                            : key == "Tools\\Star|Vertex"           ? t.starVertices
                            : key == "Tools\\Brush|Size"            ? t.brushSize
                            : key == "Tools\\Brush|Style"           ? t.brushStyle
                            : key == "Tools\\Brush|Smoothing"       ? t.brushSmoothing
                            : key == "Tools\\Eraser|Size"           ? t.eraserSize
                                                                    : t.eraserStyle;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(EditorSettings, BooleansReadAnyNonZeroAsOnAndWriteZeroOrOne)
{
    CMemoryProfile p;
    // Show is off by default and Constrain on by default, so each stored value here has to reverse
    // a default to pass.
    p.WriteString("Views\\Grid", "Show", "-5");
    p.WriteString("Views\\Grid", "Constrain", "0");
    p.WriteString("Views\\Ruler", "Show", "2");
    const TViewSettings v = ReadViewSettings(p);
    EXPECT_TRUE(v.gridShown);
    EXPECT_FALSE(v.gridConstrain);
    EXPECT_TRUE(v.rulerShown);
    // Writing to a separate profile means the "1" read below cannot be left over from the stored
    // "-5" or "2".
    CMemoryProfile out;
    WriteViewSettings(out, v);
    EXPECT_EQ(out.ReadString("Views\\Grid", "Show"), "1");
    EXPECT_EQ(out.ReadString("Views\\Ruler", "Show"), "1");
}

TEST(EditorSettings, WrittenBackAsHeld)
{
    CMemoryProfile p;
    // All three stored values lie below their minimum, so the text written back must differ from
    // the text read.
    p.WriteString("Views\\Grid", "X-Distance", "10");
    p.WriteString("Tools\\Polygon", "Vertex", "2");
    p.WriteString("Tools\\Round Rect", "Radius", "0");
    const TViewSettings v = ReadViewSettings(p);
    const TToolSettings t = ReadToolSettings(p);
    CMemoryProfile out;
    WriteViewSettings(out, v);
    WriteToolSettings(out, t);
    // Eight view values and eight tool values are written, including those still at their
    // defaults.
    EXPECT_EQ(out.WriteCount(), 16u);
    EXPECT_EQ(out.ReadString("Views\\Grid", "X-Distance"), "80");
    EXPECT_EQ(out.ReadString("Tools\\Polygon", "Vertex"), "3");
    EXPECT_EQ(out.ReadString("Tools\\Round Rect", "Radius"), "1");
    // Values already within bounds must survive another read unchanged, so saving and loading
    // again causes no drift.
    EXPECT_EQ(ReadViewSettings(out), v);
    EXPECT_EQ(ReadToolSettings(out), t);
}
