/*
 * Finds the .pdv packages of a folder, orders them for display, searches them by title or keyword
 * line, and converts keyword texts between the editor's form and the file's. The search rests on
 * one rule: the k-th line with content in a keyword file belongs to item k of the package beside
 * it. The editor functions build on MapLineToItem, whose records hold distances, so each reader
 * walks them from the start, adding lead and then total. No state is kept between calls.
 */
#include "library/reslibrary.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "library/respackage.h"
#include "model/codepage.h"
#include "platform/asciitext.h"
#include "platform/files.h"

namespace {

// Compares with fixed characters instead of std::isspace, so the locale plays no part and a UTF-8
// byte that is negative as a char needs no cast.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}


bool IsKeyBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsKeyBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Reads at most kKeywordFileMaxBytes; false for a missing, unreadable or larger file.
bool ReadCappedFile(const std::string& path, std::string& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bool ok = true;
    char buffer[16384];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f);
        if (got == 0) {
            // fread gives 0 both at the end of the file and on an error; only ferror tells them
            // apart.
            ok = std::ferror(f) == 0;
            break;
        }
        // Tested before the append, so out never grows past the cap; a file of exactly
        // kKeywordFileMaxBytes still passes.
        if (out.size() + got > kKeywordFileMaxBytes) {
            ok = false;
            break;
        }
        out.append(buffer, got);
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool ReadKeywordFileBytes(const std::string& path, std::string& bytes) { return ReadCappedFile(path, bytes); }

std::vector<ResCategory> ListResourcePackages(const std::string& folder) {
    std::vector<ResCategory> out;
    // The error_code forms do not throw: a missing folder skips the loop, and an error midway ends
    // it with the entries found so far.
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::filesystem::path& p = it->path();
        const std::string name = p.filename().string();
        // The length test comes first so that size() - 4 cannot wrap. "a.PDV" gives the title "a";
        // a bare ".pdv" is skipped.
        if (name.size() <= 4 || name[0] == '.' || !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".pdv")) continue;
        out.push_back({name.substr(0, name.size() - 4), p.string()});
    }
    // Directory iteration has no defined order. The paths share one folder prefix, so comparing
    // them compares the file names.
    std::sort(out.begin(), out.end(), [](const ResCategory& a, const ResCategory& b) { return a.path < b.path; });
    return out;
}

std::vector<ResCategory> OrderResourceCategories(const std::vector<ResCategory>& found, std::string_view others,
                                                 std::string_view shapePrefix) {
    std::vector<ResCategory> shapes, rest;
    std::optional<ResCategory> last;
    for (const ResCategory& c : found) {
        // Tested before the prefix, so a title that fits both goes last. Found as Animals, Others,
        // Shape1, Shape2, the result is Shape2, Shape1, Animals, Others.
        if (!last && EqualsIgnoringAsciiCase(c.title, others))
            last = c;
        else if (c.title.compare(0, shapePrefix.size(), shapePrefix) == 0)
            shapes.push_back(c);
        else
            rest.push_back(c);
    }
    std::vector<ResCategory> out(shapes.rbegin(), shapes.rend());
    out.insert(out.end(), rest.begin(), rest.end());
    if (last) out.push_back(*last);
    return out;
}

std::optional<uint32_t> SearchResourcePackages(const std::vector<ResCategory>& packages, std::string_view keyword,
                                               ResItemList& list) {
    const std::string needle = FoldCaseUtf8(TrimAscii(keyword));
    if (needle.empty()) return std::nullopt;
    list.items.clear();
    uint32_t count = 0;
    for (const ResCategory& c : packages) {
        // A title match takes the whole package without looking at its keyword file.
        if (FoldCaseUtf8(TrimAscii(c.title)) == needle) {
            count += list.LoadPackage(c.path);
            continue;
        }
        std::vector<uint32_t> indexes;
        SearchKeywordFile(KeywordFileOf(c.path), needle, indexes);
        if (!indexes.empty()) count += list.LoadPackageItems(c.path, indexes);
    }
    return count;
}

// ---- keyword editor ----

KeyLineMap MapLineToItem(std::u16string_view text) {
    // For "  ab c " LF LF "de" the records (lead, trimmed, total) are (2, 4, 5) and (2, 2, 2): the
    // first line ends at 7, and the second starts at 9.
    KeyLineMap map;
    int32_t reference = 0, contentStart = 0, lead = 0, runStart = 0;
    bool inContent = false, runOpen = false;
    auto endLine = [&](int32_t pos) {
        KeyLineRecord r;
        r.lead = lead;
        r.total = pos - contentStart;
        r.trimmed = runOpen ? runStart - contentStart : r.total;
        map.longest = std::max(map.longest, r.total);
        map.records.push_back(r);
        // The reference is the break itself, not the position after it, so the next lead covers
        // the breaks and blank lines between and the sums stay absolute positions.
        reference = pos;
        inContent = false;
        runOpen = false;
    };
    const int32_t n = int32_t(std::min<size_t>(text.size(), size_t(INT32_MAX)));
    for (int32_t pos = 0; pos < n; ++pos) {
        const char16_t c = text[size_t(pos)];
        if (IsKeyBlank(c)) {
            // Only the first blank of a run is noted; a later non-blank closes the run, so inner
            // blanks count as content and only trailing ones are cut.
            if (inContent && !runOpen) {
                runOpen = true;
                runStart = pos;
            }
        } else if (IsKeyBreak(c)) {
            if (inContent) endLine(pos);
        } else if (!inContent) {
            inContent = true;
            runOpen = false;
            contentStart = pos;
            lead = pos - reference;
        } else {
            runOpen = false;
        }
    }
    if (inContent) endLine(n);
    return map;
}

std::pair<int32_t, int32_t> KeyLineMap::ContentOf(size_t k) const {
    int32_t p = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        p += records[i].lead;
        if (i == k) return {p, p + records[i].trimmed};
        p += records[i].total;
    }
    return {p, p};
}

std::optional<int32_t> KeyLineMap::ItemAtCaret(int32_t position) const {
    int64_t p = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        // The position right before the first character still counts as before the line. With
        // leads 2, 2 and totals 5, 2, caret 2 gives -1, 3 to 7 give 0, 8 and 9 give -1, 10 and 11
        // give 1, and 12 gives nullopt.
        if (position <= p + records[k].lead) return -1;
        p += int64_t(records[k].lead) + records[k].total;
        if (position <= p) return int32_t(k);
    }
    return std::nullopt;
}

std::optional<std::pair<int32_t, int32_t>> KeyLineMap::SelectionForItem(int32_t item) const {
    int32_t p = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        p += records[k].lead;
        if (int64_t(k) >= item) return std::make_pair(p, p + records[k].trimmed);
        p += records[k].total;
    }
    return std::nullopt;
}

std::string KeywordFileBytes(std::u16string_view text) {
    const KeyLineMap map = MapLineToItem(text);
    std::string out;
    int32_t p = 0;
    for (size_t k = 0; k < map.records.size(); ++k) {
        const KeyLineRecord& r = map.records[k];
        p += r.lead;
        std::u16string line;
        line.reserve(size_t(r.trimmed));
        for (int32_t i = 0; i < r.trimmed; ++i) {
            char16_t c = text[size_t(p + i)];
            // Converted before the test for a repeated blank, so a mixed run of tabs and spaces
            // also shrinks to one.
            if (c == u'\t') c = u' ';
            if (c == u' ' && !line.empty() && line.back() == u' ') continue;
            line.push_back(c);
        }
        if (k > 0) out += "\r\n";
        out += Utf16ToUtf8(line);
        p += r.total;
    }
    return out;
}

bool SaveKeywordFile(const std::string& path, std::u16string_view text) {
    if (path.empty()) return false;
    const std::string bytes = KeywordFileBytes(text);
    // A text without content leaves an existing file as it is instead of emptying it.
    if (bytes.empty()) return false;
    return WriteTextFile(path, bytes, false);
}

std::optional<std::u16string> KeywordTextOfBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kKeywordFileMaxBytes) return std::nullopt;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The choice is made for the whole file: one invalid sequence makes all of it read as
    // Windows-1252.
    const std::u16string wide = IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : Utf8ToUtf16(Cp1252ToUtf8(bytes));
    std::u16string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        // CR LF and a lone CR each become one LF.
        if (c == u'\r') {
            out.push_back(u'\n');
            if (i + 1 < wide.size() && wide[i + 1] == u'\n') ++i;
        } else {
            out.push_back(c == u'\t' ? u' ' : c);
        }
    }
    return out;
}

std::optional<std::u16string> LoadKeywordFile(const std::string& path) {
    std::string bytes;
    try {
        if (!ReadCappedFile(path, bytes)) return std::nullopt;
        return KeywordTextOfBytes(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
