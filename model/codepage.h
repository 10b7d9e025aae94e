#pragma once
// Every conversion between the encodings of the model's text, in one place:
// - narrow strings are UTF-8 in memory (the "Ansi" functions below take and give UTF-8);
// - narrow strings in files are Windows-1252 (the ANSI code page the format was made with);
// - wide strings are UTF-16 (char16_t).
// Conversions are lenient on input (nothing is lost silently that could be kept) and strict where
// a caller must know that a form cannot hold the text.
//
// The UTF-8 written here is standard: a surrogate pair becomes one four-byte sequence, U+0000 one
// zero byte, and an unpaired surrogate U+FFFD. Every reader of UTF-8 goes through one decoder,
// DecodeUtf8, which also accepts what older files hold: surrogates encoded one by one as
// three-byte sequences and the overlong NUL C0 80.
//
// Thread safety: every function here may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- The UTF-8 decoder ------------------------------------------------------------------------

// Length of the UTF-8 sequence a lead byte starts, judged by the byte alone: 1 to 4, or 0 for a
// byte that starts none (a continuation byte, F5..FF).
size_t Utf8SequenceLength(uint8_t lead);

inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

struct Utf8Step {
    enum Status : uint8_t {
        kOk,        // codePoint holds the character (D800..DFFF for an old one-by-one surrogate)
        kBroken,    // the lead starts no sequence (C0 and C1 only start the old NUL C0 80), or the
                    // sequence is cut by the end or lacks a continuation byte; length is 1
        kBadValue,  // a whole sequence for an overlong form or a value beyond U+10FFFF; length
                    // covers the sequence
    };
    uint32_t codePoint = 0;
    size_t length = 1;  // bytes this step covers
    Status status = kBroken;
};

// Decodes the sequence at the start of bytes[0, available); available must be at least 1.
Utf8Step DecodeUtf8(const uint8_t* bytes, size_t available);

// True when every byte sequence is well-formed UTF-8: no overlong form (C0 80 included), no
// surrogate, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// ---- Case folding ------------------------------------------------------------------------------

// Unicode simple case folding of one code point (the letters of Latin-1, Latin Extended-A, Greek
// and Cyrillic, and ASCII); other code points are returned unchanged.
char32_t FoldCaseSimple(char32_t c);
// The UTF-8 text folded code point by code point, for comparing without regard to case; bytes
// that decode to no character, and characters the folding leaves alone, are copied unchanged.
std::string FoldCaseUtf8(std::string_view text);

// ---- Windows-1252 -----------------------------------------------------------------------------

// Windows-1252 bytes to UTF-8 / UTF-16. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the code points of the same value, as Windows does.
std::string Cp1252ToUtf8(std::string_view bytes);
std::u16string Cp1252ToUtf16(std::string_view bytes);

// UTF-16 / UTF-8 to Windows-1252. False (out unspecified) when some character has no
// Windows-1252 byte, so the caller can choose a wide form instead.
bool Utf16ToCp1252(std::u16string_view text, std::string& out);
bool Utf8ToCp1252(std::string_view text, std::string& out);

// ---- UTF-8 and UTF-16 -------------------------------------------------------------------------

// Standard UTF-8 from UTF-16: surrogate pairs become one four-byte sequence; an unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 from UTF-8. Besides standard UTF-8 it accepts the forms older files hold: surrogates
// encoded one by one as three-byte sequences, and the overlong NUL C0 80. Any other malformed
// byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Narrow (UTF-8) text to UTF-16, up to the first NUL. Malformed bytes become U+FFFD; this cannot
// fail. A null pointer is an empty text.
std::u16string AnsiToWide(const char* text);
std::u16string AnsiToWide(std::string_view text);

// UTF-16 to narrow (UTF-8) text, up to the first NUL unit. An unpaired surrogate becomes U+FFFD.
std::string WideToAnsi(const char16_t* text);
std::string WideToAnsi(std::u16string_view text);

// Narrow text to standard UTF-8: the text up to its first NUL, with malformed bytes replaced by
// U+FFFD. Valid UTF-8 comes back unchanged.
std::string AnsiToUtf8(std::string_view text);

// The narrow form of one UTF-16 unit (empty for 0; U+FFFD for a lone surrogate).
std::string CharToAnsi(char16_t unit);

// The first UTF-16 unit of AnsiToWide(text); 0 for an empty text.
char16_t FirstWideChar(std::string_view text);

// Number of bytes WideToUtf8Buffer produces for these units (terminator not counted).
size_t Utf8ByteCount(const char16_t* units, size_t count);

// Number of UTF-16 units the UTF-8 text decodes to (a four-byte sequence counts two), judged by lead
// bytes only; `length` when some lead byte cannot start a sequence (the text is then not UTF-8).
size_t Utf8CharCount(const uint8_t* bytes, size_t length);

// Standard UTF-8 of `count` units (embedded zero units included). The string's c_str() is the
// terminated buffer.
std::string WideToUtf8Buffer(const char16_t* units, size_t count);

// UTF-16 of `length` bytes. When Utf8CharCount finds the text is not UTF-8 (or it is plain ASCII),
// every byte becomes the unit of the same value (a Latin-1 reading). Otherwise each sequence is
// decoded; a missing or wrong continuation byte, a sequence cut by the end, an overlong form other
// than C0 80, or a four-byte value outside U+10000..U+10FFFF gives nullopt.
std::optional<std::u16string> Utf8ToWideBuffer(const uint8_t* bytes, size_t length);

// WideToUtf8Buffer over the whole string.
std::string WideToUtf8(std::u16string_view text);

// Utf8ToWideBuffer over the whole string; empty when it fails.
std::u16string Utf8ToWide(std::string_view text);
