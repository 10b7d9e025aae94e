#pragma once
// Script string literals: the escaping the script decompilers write and the unescaping that reads
// it back. The text is UTF-8 (see model/codepage.h for every encoding conversion).
//
// Thread safety: both functions may run on several threads at once.

#include <string>
#include <string_view>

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
