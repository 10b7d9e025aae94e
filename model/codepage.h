#pragma once
// Conversions between the encodings of the model's text:
// - narrow strings are UTF-8 in memory;
// - narrow strings in files are Windows-1252 (the ANSI code page the format was made with);
// - wide strings are UTF-16 (char16_t).
// Conversions are lenient on input (nothing is lost silently that could be kept) and strict where
// a caller must know that a form cannot hold the text.
// Thread safety: every function may run on several threads at once.

#include <string>
#include <string_view>

// Windows-1252 bytes to UTF-8 / UTF-16. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the code points of the same value, as Windows does.
std::string Cp1252ToUtf8(std::string_view bytes);
std::u16string Cp1252ToUtf16(std::string_view bytes);

// UTF-16 / UTF-8 to Windows-1252. False (out unspecified) when some character has no
// Windows-1252 byte, so the caller can choose a wide form instead.
bool Utf16ToCp1252(std::u16string_view text, std::string& out);
bool Utf8ToCp1252(std::string_view text, std::string& out);

// Standard UTF-8 from UTF-16: surrogate pairs become one four-byte sequence; an unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 from UTF-8. Besides standard UTF-8 it accepts the forms older files hold: surrogates
// encoded one by one as three-byte sequences, and the overlong NUL C0 80. Any other malformed
// byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
