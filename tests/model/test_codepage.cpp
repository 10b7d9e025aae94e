#include "model/codepage.h"

#include <gtest/gtest.h>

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
