#include "model/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace {

// The Windows-1252 tables, taken from the system's iconv once. Bytes iconv does not define keep
// their own value as code point.
struct Cp1252Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<int16_t, 65536> fromUnicode{};  // -1: no byte

    Cp1252Tables() {
        fromUnicode.fill(-1);
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            char16_t unit = static_cast<char16_t>(b);
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* inPtr = &in;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t inLeft = 1, outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                    outLeft == 2) {
                    unit = static_cast<char16_t>(out[0] | (out[1] << 8));
                }
            }
            toUnicode[b] = unit;
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        for (int b = 255; b >= 0; --b) fromUnicode[toUnicode[b]] = static_cast<int16_t>(b);
    }
};

const Cp1252Tables& Tables() {
    static const Cp1252Tables tables;
    return tables;
}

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
        int16_t b = t.fromUnicode[u];
        if (b < 0) return false;
        out += static_cast<char>(b);
    }
    return true;
}

bool Utf8ToCp1252(std::string_view text, std::string& out) {
    return Utf16ToCp1252(Utf8ToUtf16(text), out);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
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
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
        } else if (b == 0xC0 && i + 1 < n && p[i + 1] == 0x80) {  // old overlong NUL
            out += u'\0';
            i += 2;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            out += static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            uint32_t cp = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (cp < 0x800) {
                out += u'\uFFFD';
            } else {
                // Surrogates encoded one by one (older files) are kept as the units they are.
                out += static_cast<char16_t>(cp);
            }
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            uint32_t cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                          (p[i + 3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) {
                out += u'\uFFFD';
            } else {
                AppendUtf16(out, cp);
            }
            i += 4;
        } else {
            out += u'\uFFFD';
            ++i;
        }
    }
    return out;
}
