#pragma once
// The number rules of the program's edits, without a window: reading and writing numbers as text
// (C locale), the checks a number edit makes when its text is committed, the text limit of a
// range, and the key-by-key rule of the integer edit that refuses any text outside its range.
// Texts are UTF-16 as the edits hold them.
// Thread safety: pure functions; they may run concurrently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Spaces (U+0020) trimmed at both ends.
std::u16string_view TrimSpaces(std::u16string_view text);

// A whole text that is an integer: an optional "-" or "+", then one or more ASCII digits. A
// number too large for 64 bits is saturated (it is still a number, outside any range).
std::optional<int64_t> ParseWholeInteger(std::u16string_view text);
// The leading integer of a text (after an optional sign; reading stops at the first character
// that does not continue it); no digits give 0. Saturated to 64 bits.
int64_t ParseLeadingInteger(std::u16string_view text);
// A whole text that is a finite C-locale decimal number ("." separator, optional exponent,
// optional sign); infinities and not-a-number are refused.
std::optional<double> ParseWholeDouble(std::u16string_view text);

// The value with precision decimals ("%.Nf", precision limited to 0 .. 15), optionally with the
// trailing zeros trimmed.
std::u16string FormatDouble(double value, int precision, bool trimZeros);
// With a "." at p, 0 < p < length - 1: the zeros at the end (not before index 2) are cut, and the
// "." too when only it is left before them ("1.50" -> "1.5", "2.00" -> "2").
std::u16string TrimTrailingZeros(std::u16string_view text);

// The number of characters a number edit takes: an integer range, the decimal digits of the larger
// magnitude plus 1; a decimal range, the digits of the larger integer part plus 2 plus precision.
int32_t IntTextLimit(int32_t minimum, int32_t maximum);
int32_t DoubleTextLimit(int32_t precision, double minimum, double maximum);

// What committing a number edit's text does: accept it, or write a corrected text back with a
// message (none when the report is left out).
enum class NumberMessage {
    kNone,
    kRequiredInt = 188,     // minimum, maximum
    kRequiredDouble = 189,  // minimum, maximum (two decimals)
    kNotANumber = 190,      // the trimmed text
    kClampedInt = 191,      // minimum, maximum
    kClampedDouble = 192,   // minimum, maximum (two decimals)
};
struct NumberCheck {
    bool accepted = true;
    std::optional<std::u16string> replacement;  // the text written back, when one is
    NumberMessage message = NumberMessage::kNone;
    std::u16string messageText;  // for kNotANumber: the trimmed text
};
struct IntRange {
    int32_t minimum = 0;
    int32_t maximum = 2147483647;
    int32_t value = 0;  // the stored value
    bool allowEmpty = false;
};
struct DoubleRange {
    int32_t precision = 1;
    double minimum = 0.0;
    double maximum = 100.0;
    double value = 0.0;
    bool allowEmpty = false;
};
NumberCheck CheckIntText(std::u16string_view text, const IntRange& range);
NumberCheck CheckDoubleText(std::u16string_view text, const DoubleRange& range);
// The integer a number edit reads: the trimmed text's leading integer clamped to the range; empty
// text gives the stored value.
int32_t ReadIntClamped(std::u16string_view text, const IntRange& range);

// The integer edit's reading: "0" is 0; else an optional leading "-" (or full-width U+FF0D) only
// when minimum < 0, then ASCII or full-width digits (U+FF10 .. U+FF19) only; a sign alone is 0.
// Empty text, any other character and a magnitude beyond 32 bits fail (read in 64 bits, so a long
// number never wraps into range).
std::optional<int32_t> ParseNumEditValue(std::u16string_view text, int32_t minimum);
// Whether the integer edit takes a candidate text: it reads and lies in minimum .. maximum.
bool NumEditAccepts(std::u16string_view candidate, int32_t minimum, int32_t maximum);
// The text an emptied integer edit takes: the minimum when it is at least 1, else "0".
std::u16string NumEditEmptyText(int32_t minimum);
