#include "model/texthelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string Hex(std::string_view s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

}  // namespace

// ---- Script string literals ----------------------------------------------------------------------

TEST(TextHelpers, EscapeScriptString) {
    struct Case {
        std::string text;
        bool quote;
        std::string literal;
    };
    const Case cases[] = {
        {"a\"b\n", true, "\"a\\\"b\\n\""},
        {"a\"b\n", false, "a\\\"b\\n"},
        {"", true, "\"\""},
        {"it's \\", false, "it\\'s \\\\"},
        {"\b\f\n\r\t", false, "\\b\\f\\n\\r\\t"},
        {"\x01|\x0b|\x1b|\x1f| ~\x7f", false, "\\x01|\\x0b|\\x1b|\\x1f| ~\x7f"},
        {std::string("a\0b", 3), false, "a\\x00b"},
        {"\xc3\xa9\xe2\x82\xac", true, "\"\xc3\xa9\xe2\x82\xac\""},
        {"\xf0\x9f\x98\x80!", true, "\"\xf0\x9f\x98\x80!\""},  // four-byte sequences are text too
        // The walk ends at a byte that starts no sequence; the closing quote is still written.
        {"ab\x80" "cd", true, "\"ab\""},
        {"ab\xf8" "cd", false, "ab"},
        {"ab\xff", true, "\"ab\""},
        // A lead byte without its continuation bytes ends the walk too, so it cannot carry a
        // quote or backslash out of the literal unescaped.
        {"a\xc3\"; evil()", true, "\"a\""},
        {"a\xe2\x82\\", true, "\"a\""},
        {"a\xe2\x82", false, "a"},
        {"a\xf0\x9f\x98", false, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeScriptString(c.text, c.quote), c.literal) << Hex(c.text);
    }
}

TEST(TextHelpers, UnescapeReversesEscapeInOnePass) {
    std::string every;
    for (int b = 0; b < 0x80; ++b) every += static_cast<char>(b);
    const std::string texts[] = {
        "",
        "plain",
        every,
        "quote \" apostrophe ' backslash \\ end\\",
        "\\x41 is not an escape here",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad\xe6\x96\x87",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(Hex(t));
        EXPECT_EQ(UnescapeScriptString(EscapeScriptString(t, false), false), t);
        EXPECT_EQ(UnescapeScriptString(EscapeScriptString(t, true), true), "\"" + t + "\"");
    }
}

TEST(TextHelpers, UnescapeOddLiterals) {
    struct Case {
        std::string literal;
        bool quote;
        std::string text;
    };
    const Case cases[] = {
        {"\\x41\\x7a\\x0A", false, "Az\n"},
        {"\\x4", false, "\\x4"},        // too few digits: not an escape
        {"\\xg1", false, "\\xg1"},
        {"\\q\\", false, "\\q\\"},      // unknown escape and a trailing backslash are copied
        {"abc", true, "\"abc\""},       // quotes added when the literal has none
        {"\"a\\\\\"", true, "\"a\\\""},  // the closing quote after an escaped backslash is the literal's
        {"\"a\\\"", true, "\"a\"\""},    // an escaped last quote is text
        {"\"\"", false, "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeScriptString(c.literal, c.quote), c.text) << c.literal;
    }
}
