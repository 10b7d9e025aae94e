/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and folds case for comparison. The
 * Windows-1252 side is table lookup on data built at first use and constant afterwards. The UTF-8
 * side rests on one step decoder whose result says how many bytes to advance, so callers differ
 * mainly in what they do with a bad step: substitute U+FFFD, give up, or copy the bytes. Most
 * narrow/wide functions are thin layers over Utf16ToUtf8 and Utf8ToUtf16, differing in how they
 * treat NUL, null pointers and failure.
 */
#include "model/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

// The Windows-1252 tables, taken from the system's iconv once. Bytes iconv does not define keep
// their own value as code point.
struct Cp1252Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<int16_t, 65536> fromUnicode{};  // -1: no byte

    Cp1252Tables() {
        fromUnicode.fill(-1);
        // Naming the byte order explicitly keeps iconv from emitting a byte order mark, which
        // would otherwise take up the output.
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            char16_t unit = static_cast<char16_t>(b);
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* inPtr = &in;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t inLeft = 1, outLeft = sizeof out;
                // All-null arguments put the descriptor back in its initial state, so one byte's
                // failure cannot affect the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Of the four output bytes exactly two must be used, that is one UTF-16 unit. Byte
                // 0x80 gives AC 20, assembled low byte first into 0x20AC.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                    outLeft == 2) {
                    unit = static_cast<char16_t>(out[0] | (out[1] << 8));
                }
            }
            toUnicode[b] = unit;
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        // Runs downwards so that if two bytes shared a code point, the lowest byte would be
        // written last and win.
        for (int b = 255; b >= 0; --b) fromUnicode[toUnicode[b]] = static_cast<int16_t>(b);
    }
};

const Cp1252Tables& Tables() {
    // A function-local static is initialised once even when several threads arrive together; the
    // later ones wait for the constructor.
    static const Cp1252Tables tables;
    return tables;
}

// Each branch puts the length marker in the lead byte and six bits in each byte after it: 0x20AC
// becomes E2 82 AC. The caller must keep surrogates out, since they would be encoded as ordinary
// three-byte values.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string_view UpToNul(std::string_view text) {
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::u16string_view UpToNul(std::u16string_view text) {
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// Values below 0x10000 pass through as they are, surrogates included. Two old one-by-one
// surrogates therefore end up side by side as a proper pair: ED A0 BD ED B8 80 gives D83D DE00,
// which is U+1F600.
void AppendUtf16(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

}  // namespace

std::u16string Cp1252ToUtf16(std::string_view bytes) {
    const auto& t = Tables();
    std::u16string out;
    out.reserve(bytes.size());
    // The loop variable must be unsigned: a plain char may be negative from 0x80 up and would
    // index before the table.
    for (unsigned char b : bytes) out += t.toUnicode[b];
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    const auto& t = Tables();
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) AppendUtf8(out, t.toUnicode[b]);
    return out;
}

bool Utf16ToCp1252(std::u16string_view text, std::string& out) {
    const auto& t = Tables();
    out.clear();
    out.reserve(text.size());
    for (char16_t u : text) {
        // The table has an entry for every 16-bit value, so no range check is needed. Surrogates
        // have no byte, so a character beyond U+FFFF makes the conversion fail.
        int16_t b = t.fromUnicode[u];
        if (b < 0) return false;
        out += static_cast<char>(b);
    }
    return true;
}

// Malformed input fails here too: it decodes to U+FFFD, which has no Windows-1252 byte.
bool Utf8ToCp1252(std::string_view text, std::string& out) {
    return Utf16ToCp1252(Utf8ToUtf16(text), out);
}

// ---- The UTF-8 decoder ------------------------------------------------------------------------

size_t Utf8SequenceLength(uint8_t b) {
    if (b < 0x80) return 1;
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// The early returns hand back the default step, kBroken with length 1, so a caller moves on by one
// byte and can pick up again at the next lead byte. The length check must come before the loop,
// which reads p[1] to p[n-1].
Utf8Step DecodeUtf8(const uint8_t* p, size_t available) {
    Utf8Step step;
    const uint8_t b = p[0];
    const size_t n = Utf8SequenceLength(b);
    if (n == 0 || available < n) return step;
    for (size_t k = 1; k < n; ++k) {
        if (!IsUtf8Continuation(p[k])) return step;
    }
    uint32_t cp = 0;
    bool inRange = true;
    switch (n) {
        case 1:
            cp = b;
            break;
        case 2:
            cp = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            // C0 and C1 only ever start overlong forms; of those the old NUL C0 80 is accepted.
            if (cp < 0x80 && cp != 0) return step;
            break;
        case 3:
            cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            // E0 9F BF gives 0x7FF, which fits in two bytes, so it is a bad value covering all
            // three bytes.
            inRange = cp >= 0x800;  // surrogates encoded one by one (older files) are accepted
            break;
        default:
            cp = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            // F0 8F BF BF (0xFFFF) is too small for four bytes, and F4 90 80 80 (0x110000) lies
            // just past the last code point.
            inRange = cp >= 0x10000 && cp <= 0x10FFFF;
            break;
    }
    step.length = n;
    step.status = inRange ? Utf8Step::kOk : Utf8Step::kBadValue;
    step.codePoint = cp;
    return step;
}

bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = DecodeUtf8(bytes + i, text.size() - i);
        if (step.status != Utf8Step::kOk) return false;
        // The decoder also takes what old files hold: one-by-one surrogates and the overlong NUL.
        if (step.codePoint >= 0xD800 && step.codePoint <= 0xDFFF) return false;
        // Real ASCII took the short path above, so a value this small can come only from C0 80.
        if (step.codePoint < 0x80) return false;
        i += step.length;
    }
    return true;
}

// ---- UTF-8 and UTF-16 -------------------------------------------------------------------------

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The bound is tested before text[i + 1] is read; a high surrogate at the very end falls
        // through to the U+FFFD branch.
        if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const Utf8Step step = DecodeUtf8(p + i, n - i);
        if (step.status == Utf8Step::kOk) {
            AppendUtf16(out, step.codePoint);
        } else {
            out += u'\uFFFD';
        }
        // The step length is at least 1 and no more than the bytes left, so the loop always
        // advances and stops exactly at n.
        i += step.length;
    }
    return out;
}

// Needs no UpToNul: building the view from a pointer already stops at the terminator. The
// string_view overload has to cut, as a view can contain NULs.
std::u16string AnsiToWide(const char* text) {
    return text ? Utf8ToUtf16(text) : std::u16string();
}

std::u16string AnsiToWide(std::string_view text) { return Utf8ToUtf16(UpToNul(text)); }

std::string WideToAnsi(const char16_t* text) {
    return text ? Utf16ToUtf8(text) : std::string();
}

std::string WideToAnsi(std::u16string_view text) { return Utf16ToUtf8(UpToNul(text)); }

std::string AnsiToUtf8(std::string_view text) { return Utf16ToUtf8(AnsiToWide(text)); }

std::string CharToAnsi(char16_t unit) { return WideToAnsi(std::u16string_view(&unit, 1)); }

// For a character beyond U+FFFF this is only the high surrogate of its pair.
char16_t FirstWideChar(std::string_view text) {
    std::u16string wide = AnsiToWide(text);
    return wide.empty() ? u'\0' : wide.front();
}

// Its branches must stay in step with Utf16ToUtf8, or the count will not match the bytes written.
// The units 0061 20AC D83D DE00 count 1 + 3 + 4 = 8.
size_t Utf8ByteCount(const char16_t* units, size_t count) {
    if (!units) return 0;
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        char16_t u = units[i];
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // other BMP units, and U+FFFD for an unpaired surrogate
        }
    }
    return bytes;
}

size_t Utf8CharCount(const uint8_t* bytes, size_t length) {
    if (!bytes) return 0;
    size_t count = 0;
    size_t i = 0;
    while (i < length) {
        size_t n = Utf8SequenceLength(bytes[i]);
        if (n == 0) return length;
        // A four-byte sequence is a surrogate pair in UTF-16; one cut by the end counts once, so
        // the count never exceeds the length.
        count += (n == 4 && length - i >= 4) ? 2 : 1;
        i += n;
    }
    return count;
}

std::string WideToUtf8Buffer(const char16_t* units, size_t count) {
    if (!units) return std::string();
    return Utf16ToUtf8(std::u16string_view(units, count));
}

std::optional<std::u16string> Utf8ToWideBuffer(const uint8_t* bytes, size_t length) {
    // A null pointer is an empty text only when the length is zero too; with a length it is a
    // failure.
    if (!bytes) return length == 0 ? std::optional<std::u16string>(std::u16string()) : std::nullopt;
    const size_t units = Utf8CharCount(bytes, length);
    std::u16string out;
    out.reserve(units);
    // Plain ASCII and text in which Utf8CharCount met an impossible lead byte both arrive here.
    // The bytes 80 41 count as 2 and become U+0080 U+0041.
    if (units == length) {
        for (size_t i = 0; i < length; ++i) out += static_cast<char16_t>(bytes[i]);
        return out;
    }
    size_t i = 0;
    while (i < length) {
        const Utf8Step step = DecodeUtf8(bytes + i, length - i);
        if (step.status != Utf8Step::kOk) return std::nullopt;
        AppendUtf16(out, step.codePoint);
        i += step.length;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) { return Utf16ToUtf8(text); }

// A failed conversion and an empty text give the same result; callers that must tell them apart
// need Utf8ToWideBuffer.
std::u16string Utf8ToWide(std::string_view text) {
    return Utf8ToWideBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size())
        .value_or(std::u16string());
}

char32_t FoldCaseSimple(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c == 0xB5) return 0x3BC;  // micro sign → Greek mu
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // These must leave before the parity rule below, which would for instance turn 0x130 into
        // 0x131.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // dotted I, dotless i, kra, 'n
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return 's';  // long s
        // Pairs start on even code points, except 0x139 … 0x148 and 0x179 … 0x17E (odd).
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Only the first of a pair moves: 0x100 becomes 0x101 and 0x101 stays; in the odd ranges
        // 0x139 becomes 0x13A.
        return oddPairs ? ((c & 1) ? c + 1 : c) : ((c & 1) ? c : c + 1);
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c == 0x3C2) return 0x3C3;  // final sigma
    if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // The excluded range holds a sign and combining marks, not letter pairs.
    if (c >= 0x460 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489)) {
        // Pairs start on odd code points here, because 0x4C0 has its partner at 0x4CF, after them:
        // 0x4C1 becomes 0x4C2.
        if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;
        if (c == 0x4C0) return 0x4CF;
        return (c & 1) ? c : c + 1;
    }
    return c;
}

// The result may be shorter than the input: long s, C5 BF, folds to the single byte 's'.
std::string FoldCaseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char>(FoldCaseSimple(p[i])));
            ++i;
            continue;
        }
        const Utf8Step s = DecodeUtf8(p + i, text.size() - i);
        const char32_t folded = s.status == Utf8Step::kOk ? FoldCaseSimple(s.codePoint) : s.codePoint;
        // Copying the source bytes instead of encoding again keeps malformed bytes, old surrogates
        // and C0 80 exactly as they were.
        if (s.status == Utf8Step::kOk && folded != s.codePoint)
            AppendUtf8(out, folded);
        else
            out.append(text.substr(i, s.length));
        i += s.length;
    }
    return out;
}
