/*
 * Turns text into the escaped form used inside script literals and back again, each in one
 * left-to-right pass that builds a new string and keeps no state between calls. Escaping goes byte
 * by byte through ASCII and by whole sequences above it, with the code page helpers judging where
 * a sequence ends. Unescaping acts only on backslashes and copies other bytes unexamined. The two
 * switches must agree on the escapes, so a new one belongs in both.
 */
#include "model/texthelpers.h"

#include <cstdint>

#include "model/codepage.h"

namespace {

// Returns -1 for a character that is no hex digit, which the \x branch tests before it combines
// two digits. Upper case is accepted too, although the escaper writes lower case only.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- Script string literals ----------------------------------------------------------------------

std::string EscapeScriptString(std::string_view text, bool quote) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    if (quote) out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            switch (b) {
                case '\'': out += "\\'"; break;
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case 0x08: out += "\\b"; break;
                case 0x0C: out += "\\f"; break;
                case 0x0A: out += "\\n"; break;
                case 0x0D: out += "\\r"; break;
                case 0x09: out += "\\t"; break;
                default:
                    // Control bytes without a short form take two digits, high half first: 0x1F
                    // becomes \x1f. 0x7F is not below 0x20 and is copied as it stands.
                    if (b < 0x20) {
                        out += "\\x";
                        out += kHex[b >> 4];
                        out += kHex[b & 0xF];
                    } else {
                        out += static_cast<char>(b);
                    }
            }
            ++i;
            continue;
        }
        // A multi-byte sequence is copied whole; anything that is not one ends the literal, so a
        // stray lead byte can never swallow a quote or a backslash.
        const size_t n = Utf8SequenceLength(b);
        // The length is checked first so that text[i + k] below stays inside the view.
        if (n == 0 || text.size() - i < n) break;
        bool whole = true;
        for (size_t k = 1; k < n; ++k) whole = whole && IsUtf8Continuation(static_cast<uint8_t>(text[i + k]));
        if (!whole) break;
        out.append(text.substr(i, n));
        i += n;
    }
    if (quote) out += '"';
    return out;
}

std::string UnescapeScriptString(std::string_view literal, bool quote) {
    std::string_view body = literal;
    if (quote) {
        if (!body.empty() && body.front() == '"') body.remove_prefix(1);
        // A literal of one lone quote is already empty here, so that quote is not taken twice.
        if (!body.empty() && body.back() == '"') {
            // The closing quote is the literal's own unless a backslash escapes it.
            size_t slashes = 0;
            while (slashes + 1 < body.size() && body[body.size() - 2 - slashes] == '\\') ++slashes;
            // Backslashes pair up from the left, so an even run leaves the quote unescaped: after
            // two it closes the literal, after one it is content and is decoded below.
            if (slashes % 2 == 0) body.remove_suffix(1);
        }
    }
    std::string out;
    out.reserve(body.size() + 2);
    if (quote) out += '"';
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        // A backslash in last place has nothing to escape and is copied, which also keeps the read
        // of body[i + 1] in range.
        if (c != '\\' || i + 1 == body.size()) {
            out += c;
            ++i;
            continue;
        }
        const char e = body[i + 1];
        char decoded = 0;
        switch (e) {
            case '\'': decoded = '\''; break;
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'x':
                // Both digits must lie inside the body: \x41 gives 4 * 16 + 1 = 65, while \x4 at
                // the end falls through and stays as written.
                if (i + 3 < body.size() && HexValue(body[i + 2]) >= 0 && HexValue(body[i + 3]) >= 0) {
                    out += static_cast<char>(HexValue(body[i + 2]) * 16 + HexValue(body[i + 3]));
                    i += 4;
                    continue;
                }
                [[fallthrough]];
            default:
                // Not an escape: the backslash is copied and the next byte is read as usual.
                out += c;
                ++i;
                continue;
        }
        out += decoded;
        i += 2;
    }
    if (quote) out += '"';
    return out;
}
