// The number rules of the edits: reading, formatting, the text limit, the commit check and the
// integer edit's key-by-key rule.

#include <gtest/gtest.h>

#include <string>

#include "panels/numbertext.h"

namespace {

// Checks the text functions behind the number edits, which work on UTF-16 text and a range and
// need no control. Two sets of rules stand side by side. The commit check trims spaces, judges the
// finished text and returns whether it is accepted, with a message and a replacement where needed.
// The key-by-key rule judges the text an integer edit would hold, and takes full-width digits and
// a lone minus but no spaces or plus sign.
TEST(NumberText, TextLimits) {
    // The limit is the digits of the widest bound plus one place for a sign, even when the minimum
    // is 0: 180 and 100 both give 3 + 1 = 4.
    EXPECT_EQ(IntTextLimit(-179, 180), 4);
    EXPECT_EQ(IntTextLimit(0, 100), 4);
    // The lowest 32-bit value is written as a subtraction because 2147483648 alone does not fit an
    // int.
    EXPECT_EQ(IntTextLimit(-2147483647 - 1, 0), 11);
    EXPECT_EQ(IntTextLimit(0, 2147483647), 11);
    // Three digits for 100, a separator, two decimals and a sign place make 7.
    EXPECT_EQ(DoubleTextLimit(2, 0.0, 100.0), 7);
    EXPECT_EQ(DoubleTextLimit(1, -0.5, 9.9), 4);
    EXPECT_EQ(DoubleTextLimit(1, 0.0, 1e300), 21) << "a huge bound is capped, not undefined";
}

TEST(NumberText, FormatAndTrim) {
    EXPECT_EQ(FormatDouble(12.5, 2, true), u"12.5");
    EXPECT_EQ(FormatDouble(12.5, 2, false), u"12.50");
    EXPECT_EQ(FormatDouble(2.0, 2, true), u"2");
    // Without a separator the trailing zeros belong to the number; trimming them would turn 100
    // into 1.
    EXPECT_EQ(FormatDouble(100.0, 0, true), u"100");
    EXPECT_EQ(TrimTrailingZeros(u"1.50"), u"1.5");
    EXPECT_EQ(TrimTrailingZeros(u"2.00"), u"2");
    EXPECT_EQ(TrimTrailingZeros(u"100"), u"100");
    EXPECT_EQ(TrimTrailingZeros(u".50"), u".50") << "separator first";
    EXPECT_EQ(TrimTrailingZeros(u"10."), u"10.") << "separator last";
    EXPECT_EQ(TrimTrailingZeros(u"0.0"), u"0");
}

TEST(NumberText, Reading) {
    EXPECT_EQ(ParseWholeInteger(u"-12"), -12);
    EXPECT_EQ(ParseWholeInteger(u"+7"), 7);
    EXPECT_FALSE(ParseWholeInteger(u"1e3"));
    EXPECT_FALSE(ParseWholeInteger(u"-"));
    EXPECT_FALSE(ParseWholeInteger(u"12 "));
    EXPECT_EQ(ParseWholeInteger(u"99999999999999999999999"), INT64_MAX) << "saturated, not wrapped";
    EXPECT_EQ(ParseLeadingInteger(u"42abc"), 42);
    // Text with no leading digits reads as 0, so the caller cannot tell it from a real 0; the
    // whole-text readers return no value instead.
    EXPECT_EQ(ParseLeadingInteger(u"abc"), 0);
    EXPECT_EQ(ParseWholeDouble(u"1e3"), 1000.0);
    EXPECT_EQ(ParseWholeDouble(u"-2.5"), -2.5);
    EXPECT_EQ(ParseWholeDouble(u"+.5"), 0.5);
    EXPECT_FALSE(ParseWholeDouble(u"1,5")) << "C locale only";
    EXPECT_FALSE(ParseWholeDouble(u"inf"));
    EXPECT_FALSE(ParseWholeDouble(u"nan"));
    // A double too large to represent is refused, while the integer reader above saturates.
    EXPECT_FALSE(ParseWholeDouble(u"1e999"));
    EXPECT_FALSE(ParseWholeDouble(u"0x10"));
    EXPECT_FALSE(ParseWholeDouble(u"++1"));
}

// The commit check of a number edit, and the integer edit's key-by-key rule, as one table.
TEST(NumberText, EditEdgeCases) {
    // The fields are minimum, maximum, stored value and whether empty text is allowed.
    const IntRange angle{-179, 180, 0, false};
    NumberCheck c = CheckIntText(u"200", angle);
    EXPECT_FALSE(c.accepted);
    EXPECT_EQ(c.replacement, u"180");
    EXPECT_EQ(c.message, NumberMessage::kClampedInt);
    c = CheckIntText(u" -500 ", angle);
    EXPECT_EQ(c.replacement, u"-179");
    c = CheckIntText(u"99999999999999999999", angle);
    EXPECT_EQ(c.replacement, u"180") << "a long number is out of range, not wrapped";
    EXPECT_TRUE(CheckIntText(u" 45 ", angle).accepted);

    // Text that cannot be read as a number, or is blank, falls back to the stored 42 and not to a
    // bound; only a readable number out of range is clamped.
    const IntRange stored{0, 100, 42, false};
    c = CheckIntText(u"1e3", stored);
    EXPECT_FALSE(c.accepted);
    EXPECT_EQ(c.message, NumberMessage::kNotANumber);
    EXPECT_EQ(c.messageText, u"1e3");
    EXPECT_EQ(c.replacement, u"42");
    c = CheckIntText(u"  ", stored);
    EXPECT_EQ(c.message, NumberMessage::kRequiredInt);
    EXPECT_EQ(c.replacement, u"42");
    c = CheckIntText(u"", IntRange{0, 100, 42, true});
    EXPECT_TRUE(c.accepted);
    EXPECT_FALSE(c.replacement) << "allow-empty writes nothing back";

    const DoubleRange percent{2, 0.0, 100.0, 12.5, false};
    c = CheckDoubleText(u"", percent);
    EXPECT_EQ(c.message, NumberMessage::kRequiredDouble);
    EXPECT_EQ(c.replacement, u"12.5");
    c = CheckDoubleText(u"100.5", percent);
    EXPECT_EQ(c.message, NumberMessage::kClampedDouble);
    // The bound is written back trimmed, as 100 and not 100.00, although the edit has two
    // decimals.
    EXPECT_EQ(c.replacement, u"100");
    c = CheckDoubleText(u"abc", percent);
    EXPECT_EQ(c.message, NumberMessage::kNotANumber);
    EXPECT_TRUE(CheckDoubleText(u"0.25", percent).accepted);
    EXPECT_TRUE(CheckDoubleText(u"", DoubleRange{2, 0, 100, 0, true}).accepted);

    // This reader gives no message: it takes the leading digits, so 250x reads as 250 and clamps
    // to 180, and empty text yields the stored value.
    EXPECT_EQ(ReadIntClamped(u" 250x", angle), 180);
    EXPECT_EQ(ReadIntClamped(u"", stored), 42);
    EXPECT_EQ(ReadIntClamped(u"-99999999999999999999", angle), -179);

    struct Key {
        const char16_t* candidate;
        int32_t minimum, maximum;
        bool accepted;
    };
    // The long rows guard against overflow: 4294967301 is 2^32 + 5 and 18446744073709551621 is
    // 2^64 + 5, so either would pass as 5 if the digits wrapped in 32 or 64 bits.
    const Key keys[] = {
        {u"5", 10, 100, false},          // below the minimum
        {u"50", 10, 100, true},
        {u"-", 0, 100, false},           // no minus at minimum 0
        {u"-", -10, 100, true},          // a sign alone is 0
        {u"-5", -10, 100, true},
        {u"\uFF0D\uFF15", -10, 100, true},  // full-width minus and digit
        {u"\uFF17\uFF10", -4, 60, false},   // full-width 70
        {u"\uFF16\uFF10", -4, 60, true},
        {u"70", -4, 60, false},
        {u"0", 10, 100, false},          // "0" is 0, out of this range
        {u"", -4, 60, false},
        {u"4294967301", 0, 100, false},  // wraps to 5 in 32 bits
        {u"18446744073709551621", 0, 100, false},
        {u"12345678901234567890", -4, 60, false},
        {u"2147483647", 0, 2147483647, true},
        {u"-2147483648", -2147483647 - 1, 0, true},
        {u"2147483648", 0, 2147483647, false},
        {u"1 ", 0, 100, false},
        {u"+1", 0, 100, false},
        {u"1.", 0, 100, false},
    };
    // A failure prints only the candidate's length in UTF-16 units, which helps to find the row
    // but does not always single it out.
    for (const Key& k : keys)
        EXPECT_EQ(NumEditAccepts(k.candidate, k.minimum, k.maximum), k.accepted) << std::u16string(k.candidate).size();
    // The second argument is the minimum; a lone minus counts as 0 only because a negative minimum
    // allows the sign.
    EXPECT_EQ(ParseNumEditValue(u"-", -10), 0);
    EXPECT_EQ(ParseNumEditValue(u"\uFF11\uFF12", 0), 12);
    EXPECT_FALSE(ParseNumEditValue(u"4294967301", 0));
    // An emptied edit gets 0 when the minimum is below it, and otherwise the minimum itself, so
    // the text is not under the range.
    EXPECT_EQ(NumEditEmptyText(10), u"10");
    EXPECT_EQ(NumEditEmptyText(-4), u"0");
}

}  // namespace
