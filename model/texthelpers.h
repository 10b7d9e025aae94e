#pragma once
// Text-encoding helpers and small file helpers shared by the model, the SWF reader and writers, the
// text objects and the script decompiler.
//
// Encodings: the model's narrow strings are UTF-8 in memory, so the "ANSI" functions below convert
// between UTF-8 and UTF-16 (Windows-1252 is a file encoding only; see model/codepage.h). Wide
// strings are UTF-16 in char16_t units.
//
// The UTF-8 written here is standard: a surrogate pair becomes one four-byte sequence, U+0000 one
// zero byte, and an unpaired surrogate U+FFFD. The readers still accept what older files hold:
// surrogates encoded one by one as three-byte sequences and the overlong NUL C0 80.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// An ActionScript string literal of UTF-8 text, enclosed in double quotes when `quote` is set.
// Quotes and backslashes are escaped, control bytes written as \b \f \n \r \t or \xhh. The walk ends
// (the closing quote is still written) at a byte that cannot start a UTF-8 sequence or at a sequence
// that is cut or lacks its continuation bytes; the rest of the text is dropped.
std::string EscapeScriptString(std::string_view text, bool quote);

// Decodes the escapes EscapeScriptString writes (\' \" \\ \b \f \n \r \t \xhh); every other byte,
// and a backslash that starts no known escape, is copied. With `quote` set the literal is taken as
// enclosed in double quotes and so is the result: its own enclosing quotes are kept once (added when
// missing). So UnescapeScriptString(EscapeScriptString(t, q), q) gives t, in quotes when q is set.
std::string UnescapeScriptString(std::string_view literal, bool quote);

// Copies the temporary folder ($TMPDIR, else /tmp), ending in '/', NUL-terminated into out, which
// holds `size` bytes. False, with out an empty string (when size > 0), when the folder cannot be
// found or the buffer is too small for the whole path and its terminator.
bool GetTempPathString(size_t size, char* out);

// Writes the UTF-8 byte-order mark (when `bom` is set) and then `size` bytes of data to the file
// named by the UTF-8 path, replacing it. The bytes go to a new temporary file in the target's folder
// that is renamed over the target only after every write and the flush succeeded; an existing
// target keeps its permissions. False on any failure, leaving the target as it was and no
// temporary file behind.
bool WriteBufferToFile(const std::string& path, const void* data, size_t size, bool bom);

// WriteBufferToFile of the text's bytes.
bool WriteTextFile(const std::string& path, std::string_view text, bool bom);

// Copies a JPEG file losslessly through its DCT coefficients (the entropy coding is rebuilt, the
// image data stays bit-exact; extra markers are not copied). Paths are UTF-8. False when the source
// cannot be read, is not a JPEG, is damaged or truncated, is too large to hold, or the target cannot
// be written; the target is then left as it was.
bool CopyJpegFile(const char* source, const char* target);
