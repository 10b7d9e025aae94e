// The token formatter in both modes, and the decompilers' name tables.
#include "decompiler/nametables.h"
#include "decompiler/textformatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Every test that switches HTML mode on leaves a fresh plain formatter behind.
class HtmlMode : public ::testing::Test {
protected:
    void SetUp() override { CSWFTextFormatter::Instance().SetOutputMode(1); }
    void TearDown() override { CSWFTextFormatter::Release(); }
    // Looks the instance up on each call instead of keeping a reference, so the fixture holds
    // nothing across Release().
    CSWFTextFormatter& f() { return CSWFTextFormatter::Instance(); }
};

}  // namespace

TEST(TextFormatter, PlainModeReturnsEveryInputUnchanged) {
    // The output mode lives in a process-wide instance and this test has no fixture, so it drops
    // whatever an earlier test left.
    CSWFTextFormatter::Release();
    CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    // An ASSERT, because the loop's expectations hold in plain mode only.
    ASSERT_FALSE(f.IsHtml());
    const std::string samples[] = {"", "if", "<a href='x'>y</a>", "&lt;b&gt;", "<span class=\"blue\">x</span>"};
    for (const std::string& s : samples) {
        EXPECT_EQ(f.ColorToken(s, 0), s);
        EXPECT_EQ(f.ColorToken(s, 2), s);
        EXPECT_EQ(f.WrapPage(s), s);
        EXPECT_EQ(f.EscapeAnchorTags(s), s);
        EXPECT_EQ(f.EscapeAngles(s), s);
        // This holds even for the sample "&lt;b&gt;": plain mode answers false without regard to
        // the text.
        EXPECT_FALSE(f.HasEntities(s));
        EXPECT_EQ(f.UnescapeAngles(s), s);
        EXPECT_EQ(f.StripSpans(s), s);
    }
}

TEST_F(HtmlMode, ColorTokenWrapsByClassAndLeavesEmptyTextAlone) {
    EXPECT_EQ(f().ColorToken("if", 0), "<span class=\"blue\">if</span>");
    EXPECT_EQ(f().ColorToken("// x", 1), "<span class=\"grey\">// x</span>");
    EXPECT_EQ(f().ColorToken("\"s\"", 2), "<span class=\"brown\">\"s\"</span>");
    // 7 is none of the classes 0, 1 and 2 tested above; it falls back to blue, the same as class
    // 0.
    EXPECT_EQ(f().ColorToken("w", 7), "<span class=\"blue\">w</span>");
    EXPECT_EQ(f().ColorToken("", 1), "");
}

TEST_F(HtmlMode, AnchorTestDecidesEscaping) {
    struct Case {
        const char* text;
        bool anchor;
    };
    const Case cases[] = {
        {"<b>x</b>", false},
        {"< a  href='#'>", true},
        {"<a href=\"u\">t</a>", true},
        {"<ahref", false},        // 6 characters: too short
        {"x <b> <a href=1>", false},  // only the first "<" is looked at
        {"<a   ", false},
        {"no angle", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSWFTextFormatter::HoldsAnchor(c.text), c.anchor) << c.text;
        // The whole text is escaped or none of it. For the anchor around "t" the closing tag must
        // change too, so no "<" may be left, while "<b>x</b>" has to come back as it was.
        const std::string escaped = f().EscapeAnchorTags(c.text);
        if (c.anchor) {
            EXPECT_EQ(escaped.find('<'), std::string::npos) << c.text;
            EXPECT_NE(escaped.find("&lt;"), std::string::npos) << c.text;
        } else {
            EXPECT_EQ(escaped, c.text);
        }
    }
    // EscapeAngles makes no anchor test: it converts the same "<b>x</b>" that EscapeAnchorTags
    // leaves alone above.
    EXPECT_EQ(f().EscapeAngles("<b>x</b>"), "&lt;b&gt;x&lt;/b&gt;");
    EXPECT_TRUE(f().HasEntities("a &gt; b"));
    EXPECT_EQ(f().UnescapeAngles("&lt;b&gt;"), "<b>");
}

TEST_F(HtmlMode, StripSpansRemovesPairsAndKeepsUnclosedText) {
    // The inner call puts a brown span around "b" and the outer one a grey span around the whole,
    // so both levels must go to give "a b c".
    const std::string nested = f().ColorToken("a " + f().ColorToken("b", 2) + " c", 1);
    EXPECT_EQ(f().StripSpans(nested), "a b c");
    EXPECT_EQ(f().StripSpans("<span class=\"blue\">open"), "<span class=\"blue\">open");
    EXPECT_EQ(f().StripSpans(f().ColorToken("x", 0) + f().ColorToken("y", 1)), "xy");
}

TEST_F(HtmlMode, WrapPageOfEmptyListingHasEmptyPre) {
    const std::string page = f().WrapPage("");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(page.rfind("<html>\n<head>\n", 0), 0u);
    EXPECT_NE(page.find(".brown{color:rgb(0,128,128);}\n"), std::string::npos);
    EXPECT_NE(page.find("<body>\n<pre>\n</pre>\n</body>\n</html>\n"), std::string::npos);
}

TEST(TextFormatter, ReleaseGivesAFreshPlainFormatter) {
    CSWFTextFormatter::Instance().SetOutputMode(1);
    CSWFTextFormatter::Release();
    EXPECT_FALSE(CSWFTextFormatter::Instance().IsHtml());
    // Mode 1 gives HTML, but 2 does not: a nonzero mode is not enough.
    CSWFTextFormatter::Instance().SetOutputMode(2);
    EXPECT_FALSE(CSWFTextFormatter::Instance().IsHtml());
}

TEST(NameTables, ActionNamesAndCounts) {
    const auto unknown = std::count(AS2ActionNames.begin(), AS2ActionNames.end(), "_unknown");
    // Naming one more action lowers this count to 153 and raises the one below to 103, so both
    // numbers change together.
    EXPECT_EQ(unknown, 154);
    EXPECT_EQ(256 - unknown, 102);
    EXPECT_EQ(AS2ActionNames[0x9D], "_if true");
    EXPECT_EQ(AS2ActionNames[0x01], "_nop");
    EXPECT_EQ(AS2ActionNames[0x02], "_unknown");
    EXPECT_EQ(AS2ActionNames[0x03], "_unknown");
    EXPECT_EQ(AS2ActionNames[0x96], "_push");
    for (const auto& n : AS2ActionNames) EXPECT_EQ(n[0], '_');
}

TEST(NameTables, PropertiesKindsTraitsAndOpcodes) {
    EXPECT_EQ(MovieClipPropertyNames[0], "_x");
    EXPECT_EQ(MovieClipPropertyNames[13], "_name");
    EXPECT_EQ(MovieClipPropertyNames[21], "_ymouse");
    EXPECT_EQ(MovieClipPropertyName(21), "_ymouse");
    // Index 21 is the last with a name. Beyond it, or below zero, the function returns the index
    // as decimal text, whereas the array itself must not be indexed there.
    EXPECT_EQ(MovieClipPropertyName(22), "22");
    EXPECT_EQ(MovieClipPropertyName(-1), "-1");
    EXPECT_EQ(ABCConstantKindNames[0], "0");
    EXPECT_EQ(ABCConstantKindNames[2], "2");
    EXPECT_EQ(ABCConstantKindNames[18], "@[qname]");
    EXPECT_EQ(TraitKindNames[7], "");
    EXPECT_EQ(TraitKindNames[2], "function get");
    EXPECT_EQ(AS3OpcodeTable[0x0A].name, "_as3_OP_0x0A");
    // The register is part of this opcode, not an operand, so the name carries the 3.
    EXPECT_EQ(AS3OpcodeTable[0xD3].name, "_as3_getlocal <3>");
    EXPECT_EQ(AS3OpcodeTable[0xA0].name, "_as3_add");
    // Counts the placeholder names, such as "_as3_OP_0x0A" for 0x0A; position 0 restricts the
    // match to the prefix.
    const auto unassigned = std::count_if(AS3OpcodeTable.begin(), AS3OpcodeTable.end(),
                                          [](const AS3OpcodeEntry& e) { return e.name.rfind("_as3_OP_0x", 0) == 0; });
    EXPECT_EQ(unassigned, 86);
    std::set<std::string> names;
    for (const auto& e : AS3OpcodeTable) {
        names.insert(e.name);
        EXPECT_EQ(e.flag, 0);
    }
    // The set drops duplicates, so 256 means that many distinct names. Placeholders pass because
    // each contains its own opcode, unlike the repeated "_unknown" of the AS2 table.
    EXPECT_EQ(names.size(), 256u);
}
