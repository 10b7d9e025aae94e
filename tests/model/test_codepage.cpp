#include "model/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

TEST(Codepage, Cp1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Codepage, Cp1252SpecialBytes) {
    EXPECT_EQ(Cp1252ToUtf16("\x80"), u"\u20AC");
    EXPECT_EQ(Cp1252ToUtf16("\x9f"), u"\u0178");
    EXPECT_EQ(Cp1252ToUtf16("\xe9"), u"\u00E9");
    EXPECT_EQ(Cp1252ToUtf16("\x81"), u"\u0081");  // undefined byte keeps its value
    std::string out;
    EXPECT_FALSE(Utf16ToCp1252(u"\u4E2D", out));
    EXPECT_TRUE(Utf16ToCp1252(u"\u20AC\u00E9", out));
    EXPECT_EQ(out, "\x80\xe9");
}

TEST(Codepage, Utf8AndUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Codepage, Utf8AcceptsOldFormsAndReplacesGarbage) {
    // Surrogates written one by one, and the overlong NUL.
    EXPECT_EQ(Utf8ToUtf16("\xed\xa0\xbd\xed\xb8\x80"), u"\U0001F600");
    EXPECT_EQ(Utf8ToUtf16(std::string("a\xc0\x80" "b", 4)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Utf8ToUtf16("\xff"), u"\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xe9" "A"), u"\uFFFD" "A");
    EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xef\xbf\xbd");
}

namespace {

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Hex(std::string_view s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

std::string Units(std::u16string_view s) {
    std::string out;
    char buf[8];
    for (char16_t u : s) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

}  // namespace

// ---- Narrow text (UTF-8 in memory) and UTF-16 -----------------------------------------------------

TEST(Encodings, AnsiAndWideStopAtNulAndReplaceGarbage) {
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(AnsiToWide("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(AnsiToWide("\xf0\x9f\x98\x80"), u"\U0001F600");
    EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(AnsiToWide(std::string("a\xff")), u"a\uFFFD");

    EXPECT_EQ(WideToAnsi(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(WideToAnsi(u"\u20ac"), "\xe2\x82\xac");
    EXPECT_EQ(WideToAnsi(u"\U0001F600"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(WideToAnsi(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t(0xDC00))), "\xef\xbf\xbd");

    EXPECT_EQ(AnsiToUtf8("plain \xc3\xa9\xf0\x9f\x98\x80"), "plain \xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(AnsiToUtf8(std::string("x\xc3" "y\0z", 5)), "x\xef\xbf\xbdy");

    EXPECT_EQ(CharToAnsi(u'A'), "A");
    EXPECT_EQ(CharToAnsi(u'\u00e9'), "\xc3\xa9");
    EXPECT_EQ(CharToAnsi(u'\0'), "");
    EXPECT_EQ(CharToAnsi(char16_t(0xD83D)), "\xef\xbf\xbd");

    EXPECT_EQ(FirstWideChar(""), 0);
    EXPECT_EQ(FirstWideChar("\xc3\xa9t\xc3\xa9"), 0x00E9);
    EXPECT_EQ(FirstWideChar("\xf0\x9f\x98\x80"), 0xD83D);
}

// The writer produces standard UTF-8, and Utf8ByteCount agrees with it byte for byte.
TEST(Encodings, WideToUtf8WritesStandardUtf8) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"A\u007f", "A\x7f"},
        {u"\u0080\u07ff", "\xc2\x80\xdf\xbf"},
        {u"\u0800\u20ac\uffff", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},                // a pair is one sequence, not six bytes
        {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // U+0000 is one zero byte, not C0 80
        {std::u16string{0xD83D, u'x'}, "\xef\xbf\xbdx"},      // unpaired surrogates
        {std::u16string{u'x', 0xDE00}, "x\xef\xbf\xbd"},
        {std::u16string{0xDE00, 0xD83D}, "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Units(c.units));
        std::string buffer = WideToUtf8Buffer(c.units.data(), c.units.size());
        EXPECT_EQ(Hex(buffer), Hex(c.utf8));
        EXPECT_EQ(buffer.c_str()[buffer.size()], '\0');
        EXPECT_EQ(Utf8ByteCount(c.units.data(), c.units.size()), c.utf8.size());
        EXPECT_EQ(WideToUtf8(c.units), c.utf8);
    }
    // A count that ends between the halves of a pair leaves the high half unpaired.
    const std::u16string pair = u"\U0001F600";
    EXPECT_EQ(WideToUtf8Buffer(pair.data(), 1), "\xef\xbf\xbd");
    EXPECT_EQ(Utf8ByteCount(pair.data(), 1), 3u);
    EXPECT_EQ(WideToUtf8Buffer(nullptr, 4), "");
    EXPECT_EQ(Utf8ByteCount(nullptr, 4), 0u);
}

TEST(Encodings, Utf8ToWideBufferDecodesOrFails) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::u16string> units;  // nullopt: malformed
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two-byte", "\xc3\xa9", u"\u00e9"},
        {"three-byte", "\xe2\x82\xac", u"\u20ac"},
        {"four-byte", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"old surrogate triples", "\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},
        {"old lone surrogate kept", "a\xed\xa0\xbd", std::u16string{u'a', 0xD83D}},
        {"old NUL", "a\xc0\x80" "b", std::u16string(u"a\0b", 3)},
        {"missing continuation", "\xc3\x41", std::nullopt},
        {"E9 41 is a cut three-byte sequence", "\xe9\x41", std::nullopt},
        {"cut at the end", "ab\xe2\x82", std::nullopt},
        {"cut four-byte", "ab\xf0\x9f\x98", std::nullopt},
        {"overlong two-byte", "\xc1\x81x", std::nullopt},
        {"overlong slash", "a\xc0\xaf" "b", std::nullopt},
        {"overlong three-byte", "\xe0\x80\xaf" "b", std::nullopt},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf" "b", std::nullopt},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80" "b", std::nullopt},
        // Not UTF-8 by its lead bytes: every byte is read as Latin-1.
        {"continuation as lead", "\x80" "ab", std::u16string{0x80, u'a', u'b'}},
        {"F5 lead", "\xf5\x80", std::u16string{0xF5, 0x80}},
        {"lone lead byte", "\xe9", u"\u00e9"},
        {"Latin-1 ending in a lead byte", "caf\xe9", u"caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = Utf8ToWideBuffer(U8(c.bytes), c.bytes.size());
        ASSERT_EQ(got.has_value(), c.units.has_value());
        if (!got) {
            EXPECT_EQ(Utf8ToWide(c.bytes), u"");
            continue;
        }
        EXPECT_EQ(Units(*got), Units(*c.units));
        EXPECT_EQ(got->c_str()[got->size()], u'\0');
        EXPECT_EQ(Utf8ToWide(c.bytes), *c.units);
        // The count sizes the result exactly, whichever form a character was written in.
        EXPECT_EQ(Utf8CharCount(U8(c.bytes), c.bytes.size()), got->size());
    }
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0), std::u16string());
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, 3), std::nullopt);
}

TEST(Encodings, Utf8CharCountFallsBackToLength) {
    struct Case {
        std::string bytes;
        size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9\xe2\x82\xac", 2},
        {"\xf0\x9f\x98\x80", 2},
        {"ab\xff", 3},          // F8..FF start nothing: the text is not UTF-8
        {"\xbf\xc3\xa9", 3},    // continuation byte where a lead is expected
        {"a\xc3", 2},           // a cut sequence still counts once
        {"\xf0\x9f", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8CharCount(U8(c.bytes), c.bytes.size()), c.count) << Hex(c.bytes);
    }
}

// The lenient and the strict reader share one decoder: wherever the strict one decodes a text (and
// does not fall back to Latin-1), the lenient one gives the same units; where the strict one
// fails, the lenient one puts U+FFFD in.
TEST(Encodings, LenientAndStrictReadersAgree) {
    const uint8_t leads[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                             0xE1, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    const uint8_t tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    std::vector<std::string> texts;
    for (uint8_t a : leads) {
        texts.push_back(std::string(1, char(a)));
        for (uint8_t b : tails) {
            texts.push_back(std::string{char(a), char(b)});
            for (uint8_t c : tails) {
                texts.push_back(std::string{char(a), char(b), char(c)});
                for (uint8_t d : tails) texts.push_back(std::string{char(a), char(b), char(c), char(d)});
            }
        }
    }
    for (const auto& t : texts) {
        const std::u16string lenient = Utf8ToUtf16(t);
        const auto strict = Utf8ToWideBuffer(U8(t), t.size());
        const bool latin1 = Utf8CharCount(U8(t), t.size()) == t.size();
        if (strict && !latin1) {
            EXPECT_EQ(Units(lenient), Units(*strict)) << Hex(t);
        } else if (!strict) {
            EXPECT_NE(lenient.find(u'\uFFFD'), std::u16string::npos) << Hex(t);
        }
    }
    // C0 and C1 start no sequence but the old NUL: each byte of another overlong pair is replaced.
    EXPECT_EQ(Utf8ToUtf16("\xc1\x81"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xe0\x80\xaf"), u"\uFFFD");  // a whole overlong triple is one
    EXPECT_EQ(Utf8ToUtf16("\xf4\x90\x80\x80"), u"\uFFFD");
}

TEST(Encodings, ValidUtf8IsStandardUtf8Only) {
    struct Case {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
        {"\xc0\x80", false},                  // the old NUL
        {"\xed\xa0\x80", false},              // a surrogate by itself
        {"\xe0\x80\xaf", false},              // overlong
        {"\xf4\x90\x80\x80", false},          // beyond U+10FFFF
        {"caf\xe9", false},                   // Windows-1252
        {"\xe2\x82", false},                  // cut by the end
        {"\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << Hex(std::string(c.text));
}

TEST(CaseFold, SimpleFolding) {
    struct Case {
        char32_t in, out;
    } cases[] = {
        {U'A', U'a'}, {U'z', U'z'}, {U'Ä', U'ä'}, {U'Þ', U'þ'}, {U'×', U'×'}, {U'ß', U'ß'}, {U'µ', U'μ'},
        {U'Ā', U'ā'}, {U'ā', U'ā'}, {U'Ĺ', U'ĺ'}, {U'Ž', U'ž'}, {U'Ÿ', U'ÿ'}, {U'ſ', U's'}, {U'İ', U'İ'},
        {U'Σ', U'σ'}, {U'ς', U'σ'}, {U'Ά', U'ά'}, {U'Ώ', U'ώ'}, {U'Ж', U'ж'}, {U'Ё', U'ё'}, {U'Ѣ', U'ѣ'},
        {U'Ӂ', U'ӂ'}, {U'Ӏ', U'ӏ'}, {U'€', U'€'},
    };
    for (const Case& c : cases) EXPECT_EQ(uint32_t(FoldCaseSimple(c.in)), uint32_t(c.out)) << uint32_t(c.in);
    EXPECT_EQ(FoldCaseUtf8("\xC3\x84Rg\xFF"), "\xC3\xA4rg\xFF");  // broken bytes pass through
    // Names compare through the folding: what it leaves alone keeps its bytes (the old NUL C0 80 too).
    EXPECT_EQ(FoldCaseUtf8("\xC4\xB0X\xC0\x80\xE2\x82\xAC"), "\xC4\xB0x\xC0\x80\xE2\x82\xAC");
    EXPECT_EQ(FoldCaseUtf8("\xCE\xA9MEGA"), FoldCaseUtf8("\xCF\x89mega"));
}
