/*
 * Turns the text of number fields into values and back, with range checks. The check functions
 * trim the text, parse all of it and, when it is rejected, fill in a replacement and a message;
 * the reading function instead takes what leading number it finds and clamps it. The NumEdit
 * functions follow stricter rules of their own: no trimming, no plus sign, but full-width digits
 * allowed. Integers saturate while being read, so overlong input ends as a range matter and not as
 * an overflow.
 */
#include "panels/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// Removes only U+0020, not tabs or other blanks. The result is a view into the caller's text and
// lives no longer than that text.
std::u16string_view TrimSpaces(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits from the start of text accumulated with saturation; the number of digits read.
size_t ReadDigits(std::u16string_view text, uint64_t& magnitude) {
    // 2^63 is the magnitude of the lowest int64_t, so one cap serves both signs.
    constexpr uint64_t kCap = uint64_t{1} << 63;
    magnitude = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const uint64_t d = static_cast<uint64_t>(text[i] - u'0');
        // The test comes before the multiplication, so the product cannot wrap; once at the cap
        // the value stays there while further digits are still counted.
        magnitude = magnitude > (kCap - d) / 10 ? kCap : magnitude * 10 + d;
    }
    return i;
}

// The magnitude 2^63 has no positive int64_t, so it becomes the minimum directly, without a
// negation that would overflow.
int64_t Signed(uint64_t magnitude, bool negative) {
    if (negative) return magnitude >= (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                  : static_cast<int64_t>(magnitude);
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

int32_t DecimalDigits(uint64_t v) {
    int32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// std::clamp needs lo <= hi, so reversed bounds are swapped first.
int32_t ClampTo(int64_t v, int32_t lo, int32_t hi) {
    if (lo > hi) std::swap(lo, hi);
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

}  // namespace

std::optional<int64_t> ParseWholeInteger(std::u16string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    const size_t n = ReadDigits(text, magnitude);
    // Refuses text without digits, such as "-", and text with a rest, such as "12a". Too many
    // digits are no failure: the value is saturated.
    if (n == 0 || n != text.size()) return std::nullopt;
    return Signed(magnitude, negative);
}

// "12px" gives 12 and "abc" gives 0; the caller cannot tell the latter from a real zero.
int64_t ParseLeadingInteger(std::u16string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    ReadDigits(text, magnitude);
    return Signed(magnitude, negative);
}

std::optional<double> ParseWholeDouble(std::u16string_view text) {
    if (text.empty() || text.size() > 400) return std::nullopt;
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Checked before narrowing, since a cast to char would turn U+0130 into the digit 0.
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // std::from_chars takes no leading plus, so one is skipped here.
    if (*begin == '+') ++begin;
    if (begin == end || *begin == '+') return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The end test refuses trailing characters, and isfinite refuses "inf" and "nan", which
    // from_chars accepts. "1e400" already fails with a range error.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::u16string TrimTrailingZeros(std::u16string_view text) {
    std::u16string out(text);
    const size_t p = out.find(u'.');
    // Without a point the zeros are part of the number, so "100" stays whole; ".50" and "5." are
    // also returned unchanged.
    if (p == std::u16string::npos || p == 0 || p + 1 >= out.size()) return out;
    size_t zeros = 0;
    for (size_t i = out.size() - 1; i >= 2 && out[i] == u'0'; --i) ++zeros;
    if (zeros == 0) return out;
    size_t cut = zeros;
    // When only zeros followed the point it goes too: "2.00" has 2 zeros, so 3 characters are cut
    // and "2" is left, while "1.500" becomes "1.5".
    if (out[out.size() - 1 - zeros] == u'.') ++cut;
    out.resize(out.size() - cut);
    return out;
}

std::u16string FormatDouble(double value, int precision, bool trimZeros) {
    precision = std::clamp(precision, 0, 15);
    if (!std::isfinite(value)) value = 0.0;
    // The largest double has 309 digits before the point; with sign, point and 15 decimals that
    // makes 326 characters, which fit.
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    std::u16string out = Widen(std::string_view(buffer, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buffer - 1)));
    return trimZeros ? TrimTrailingZeros(out) : out;
}

// The range -100..50 gives 3 digits plus one place for a sign, so 4. Widening to 64 bits first
// lets the lowest int32_t have an absolute value.
int32_t IntTextLimit(int32_t minimum, int32_t maximum) {
    const uint64_t a = static_cast<uint64_t>(std::llabs(int64_t{minimum}));
    const uint64_t b = static_cast<uint64_t>(std::llabs(int64_t{maximum}));
    return DecimalDigits(std::max(a, b)) + 1;
}

int32_t DoubleTextLimit(int32_t precision, double minimum, double maximum) {
    const auto integerPart = [](double v) {
        const double a = std::fabs(std::trunc(v));
        // Converting a double too large for uint64_t is undefined, so huge or non-finite limits
        // count as 18 digits.
        return std::isfinite(a) && a < 1e18 ? static_cast<uint64_t>(a) : uint64_t{999999999999999999};
    };
    // The 2 stands for sign and point: 0..100 with precision 2 gives 3 + 2 + 2 = 7, the length of
    // "-100.00".
    return DecimalDigits(std::max(integerPart(minimum), integerPart(maximum))) + 2 + std::clamp(precision, 0, 15);
}

NumberCheck CheckIntText(std::u16string_view text, const IntRange& range) {
    NumberCheck check;
    const std::u16string_view trimmed = TrimSpaces(text);
    const auto number = [](int64_t v) { return Widen(std::to_string(v)); };
    // Text made only of spaces counts as empty. If that is allowed, the result goes back without a
    // replacement or message.
    if (trimmed.empty()) {
        if (range.allowEmpty) return check;
        check.accepted = false;
        check.replacement = number(range.value);
        check.message = NumberMessage::kRequiredInt;
        return check;
    }
    const std::optional<int64_t> v = ParseWholeInteger(trimmed);
    if (!v) {
        check.accepted = false;
        // There is no number to clamp, so the range's own value is put back; the message carries
        // the trimmed text.
        check.replacement = number(range.value);
        check.message = NumberMessage::kNotANumber;
        check.messageText = std::u16string(trimmed);
        return check;
    }
    // With 1..100, "250" is replaced by "100" and "0" by "1". Saturated values are caught here as
    // well.
    if (*v < range.minimum || *v > range.maximum) {
        check.accepted = false;
        check.replacement = number(*v < range.minimum ? range.minimum : range.maximum);
        check.message = NumberMessage::kClampedInt;
    }
    return check;
}

NumberCheck CheckDoubleText(std::u16string_view text, const DoubleRange& range) {
    NumberCheck check;
    const std::u16string_view trimmed = TrimSpaces(text);
    if (trimmed.empty()) {
        if (range.allowEmpty) return check;
        check.accepted = false;
        check.replacement = FormatDouble(range.value, range.precision, true);
        check.message = NumberMessage::kRequiredDouble;
        return check;
    }
    const std::optional<double> v = ParseWholeDouble(trimmed);
    if (!v) {
        check.accepted = false;
        check.replacement = FormatDouble(range.value, range.precision, true);
        check.message = NumberMessage::kNotANumber;
        check.messageText = std::u16string(trimmed);
        return check;
    }
    // The unrounded value is compared, so with a maximum of 10 the text "10.001" is rejected even
    // at precision 2, and the replacement reads "10".
    if (*v < range.minimum || *v > range.maximum) {
        check.accepted = false;
        check.replacement = FormatDouble(*v < range.minimum ? range.minimum : range.maximum, range.precision, true);
        check.message = NumberMessage::kClampedDouble;
    }
    return check;
}

// Empty text returns range.value without clamping. Text with no leading number reads as 0 and is
// clamped, so "abc" in 5..10 gives 5.
int32_t ReadIntClamped(std::u16string_view text, const IntRange& range) {
    const std::u16string_view trimmed = TrimSpaces(text);
    if (trimmed.empty()) return range.value;
    return ClampTo(ParseLeadingInteger(trimmed), range.minimum, range.maximum);
}

std::optional<int32_t> ParseNumEditValue(std::u16string_view text, int32_t minimum) {
    if (text.empty()) return std::nullopt;
    if (text == u"0") return 0;
    bool negative = false;
    // The full-width minus U+FF0D counts like the ASCII one. A minus with nothing after it passes
    // the digit loop and gives 0.
    if (text.front() == u'-' || text.front() == u'\uFF0D') {
        if (minimum >= 0) return std::nullopt;
        negative = true;
        text.remove_prefix(1);
    }
    int64_t magnitude = 0;
    for (char16_t c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'\uFF10' && c <= u'\uFF19') digit = c - u'\uFF10';
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * 10 + digit;
        // Tested after every digit, so the magnitude cannot outgrow int64_t. 2^31 itself is let
        // through for the lowest int32_t; the check after the loop refuses it without a minus.
        if (magnitude > int64_t{1} << 31) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The candidate is the whole text to be judged, and both limits belong to the range: with 1..50,
// "50" passes and "51" does not.
bool NumEditAccepts(std::u16string_view candidate, int32_t minimum, int32_t maximum) {
    const std::optional<int32_t> v = ParseNumEditValue(candidate, minimum);
    return v && *v >= minimum && *v <= maximum;
}

// A minimum of 3 gives "3"; for 0 and negative minimums the text is "0".
std::u16string NumEditEmptyText(int32_t minimum) { return minimum >= 1 ? Widen(std::to_string(minimum)) : u"0"; }
