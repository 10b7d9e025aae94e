#include "model/texthelpers.h"

#include "model/codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::string_view UpToNul(std::string_view text) {
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::u16string_view UpToNul(std::u16string_view text) {
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Length of the UTF-8 sequence a lead byte starts: 1 to 4, or 0 for a byte that starts none.
size_t SequenceLength(uint8_t b) {
    if (b < 0x80) return 1;
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- Text encodings ------------------------------------------------------------------------------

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

char16_t FirstWideChar(std::string_view text) {
    std::u16string wide = AnsiToWide(text);
    return wide.empty() ? u'\0' : wide.front();
}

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
        size_t n = SequenceLength(bytes[i]);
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
    if (!bytes) return length == 0 ? std::optional<std::u16string>(std::u16string()) : std::nullopt;
    const size_t units = Utf8CharCount(bytes, length);
    std::u16string out;
    out.reserve(units);
    if (units == length) {
        for (size_t i = 0; i < length; ++i) out += static_cast<char16_t>(bytes[i]);
        return out;
    }
    size_t i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        const size_t n = SequenceLength(b);
        if (n == 0 || length - i < n) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            if (!IsContinuation(bytes[i + k])) return std::nullopt;
        }
        if (n == 1) {
            out += static_cast<char16_t>(b);
        } else if (n == 2) {
            uint32_t cp = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
            if (cp < 0x80 && cp != 0) return std::nullopt;  // overlong, except the old NUL C0 80
            out += static_cast<char16_t>(cp);
        } else if (n == 3) {
            uint32_t cp = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            if (cp < 0x800) return std::nullopt;  // overlong
            // Surrogates encoded one by one (older files) are kept as the units they are.
            out += static_cast<char16_t>(cp);
        } else {
            uint32_t cp = ((b & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
                          ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF) return std::nullopt;
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
        i += n;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) { return Utf16ToUtf8(text); }

std::u16string Utf8ToWide(std::string_view text) {
    return Utf8ToWideBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size())
        .value_or(std::u16string());
}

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
        const size_t n = SequenceLength(b);
        if (n == 0 || text.size() - i < n) break;
        bool whole = true;
        for (size_t k = 1; k < n; ++k) whole = whole && IsContinuation(static_cast<uint8_t>(text[i + k]));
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
        if (!body.empty() && body.back() == '"') {
            // The closing quote is the literal's own unless a backslash escapes it.
            size_t slashes = 0;
            while (slashes + 1 < body.size() && body[body.size() - 2 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 0) body.remove_suffix(1);
        }
    }
    std::string out;
    out.reserve(body.size() + 2);
    if (quote) out += '"';
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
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

// ---- Files ---------------------------------------------------------------------------------------

bool GetTempPathString(size_t size, char* out) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string text = dir.native();
    if (text.empty()) return false;
    if (text.back() != '/') text += '/';
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

namespace {

// The process's file-creation mask, read without changing it (calling umask() to read it would
// briefly change it for every thread).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file a save must replace: a symbolic link is followed, so the file it names is replaced and
// the link stays.
std::string ResolveTarget(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

}  // namespace

bool WriteBufferToFile(const std::string& path, const void* data, size_t size, bool bom) {
    static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (size > 0 && !data) return false;

    const std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    if (slash != std::string::npos && slash + 1 == target.size()) return false;  // names a folder

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    }

    std::string temp = folder + (folder.back() == '/' ? "" : "/") + ".pltmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    temp.assign(name.data());

    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && bom) ok = WriteAll(fd, kBom, sizeof kBom);
    if (ok && size > 0) ok = WriteAll(fd, data, size);
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already in place, so a failure here is not one
    // of the save.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool WriteTextFile(const std::string& path, std::string_view text, bool bom) {
    return WriteBufferToFile(path, text.data(), text.size(), bom);
}
