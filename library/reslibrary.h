#pragma once
// The resource library's engine side beyond the package format: the categories of a package
// folder in the Resources pane's order, the keyword search over the packages, and the keyword
// editor's line map, load and save.
//
// Keyword texts in the editor are UTF-16 (the edit's own form); positions count UTF-16 units as
// the edit does, so an astral character takes two positions and is never split. Files are UTF-8
// (a file that is not valid UTF-8 is read as Windows-1252), lines end in CR LF on save and in CR LF
// or LF on reading, and a keyword file larger than kKeywordFileMaxBytes is not read at all.
//
// Thread safety: every function may run on several threads at once (on different files for the
// writer).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ResItemList;

inline constexpr size_t kKeywordFileMaxBytes = size_t{1} << 20;

// One package of a folder: its title (file name without ".pdv") and its full path.
struct ResCategory {
    std::string title;
    std::string path;
    bool operator==(const ResCategory&) const = default;
};

// The "*.pdv" regular files of a folder (symbolic links to files included), sorted by file name
// (bytewise); empty for a missing folder. The current directory is never changed.
std::vector<ResCategory> ListResourcePackages(const std::string& folder);

// The combo's order of the packages found (in the order given): titles beginning with
// shapePrefix (case-sensitive) first, the last found first; then the others in the order found;
// the package titled `others` (ignoring ASCII case) last. Only the first such package is kept at
// the end; further ones stand among the others.
std::vector<ResCategory> OrderResourceCategories(const std::vector<ResCategory>& found,
                                                 std::string_view others = "Others",
                                                 std::string_view shapePrefix = "Shape");

// The keyword search over the packages: the keyword trimmed and case-folded; empty -> nullopt and
// the list untouched. Otherwise the list is emptied; a package whose title (trimmed, case-folded)
// equals the keyword gives all its items, any other its items whose keyword line contains the
// keyword. The items of each package are put in front of those found before (within a package the
// order is kept). Returns the number of items added.
std::optional<uint32_t> SearchResourcePackages(const std::vector<ResCategory>& packages, std::string_view keyword,
                                               ResItemList& list);

// A keyword file's bytes, read whole when it holds at most kKeywordFileMaxBytes; false (bytes
// emptied) for a missing, unreadable or larger file.
bool ReadKeywordFileBytes(const std::string& path, std::string& bytes);

// ---- keyword editor ----

// One line of a keyword text that holds anything but blanks (blanks: space and tab). lead counts
// from the reference position (the text's start, or the CR or LF that ended the previous record's
// line) to the first non-blank; trimmed from there to the end of the last non-blank; total from
// there to the line end (CR, LF or end of text).
struct KeyLineRecord {
    int32_t lead = 0;
    int32_t trimmed = 0;
    int32_t total = 0;
    bool operator==(const KeyLineRecord&) const = default;
};

struct KeyLineMap {
    std::vector<KeyLineRecord> records;
    int32_t longest = 0;  // the largest total

    // The first and one-past-last position of line k's content (trailing blanks left out).
    std::pair<int32_t, int32_t> ContentOf(size_t k) const;
    // Where a caret (or selection start) puts the highlight: nullopt when it stands behind the
    // last line (nothing changes), -1 when it stands before a line's first character or in the
    // blanks and breaks before it, else the line whose content or trailing blanks hold it.
    std::optional<int32_t> ItemAtCaret(int32_t position) const;
    // The text an item's click selects: the first line whose index is at least `item` (so -1
    // gives the first line); nullopt when there is no such line.
    std::optional<std::pair<int32_t, int32_t>> SelectionForItem(int32_t item) const;
};

KeyLineMap MapLineToItem(std::u16string_view text);

// The bytes Save writes: every line with content trimmed, tabs as blanks, runs of blanks collapsed
// to one, lines joined by CR LF with none after the last, UTF-8. Empty when no line has content.
std::string KeywordFileBytes(std::u16string_view text);
// Writes KeywordFileBytes through the atomic writer; false (the disk untouched) when there is
// nothing to write or the write fails.
bool SaveKeywordFile(const std::string& path, std::u16string_view text);

// A keyword file's text for the edit: tabs turned into blanks, line ends as LF, a leading byte-order
// mark dropped. nullopt when the file is missing, unreadable, empty or larger than the cap.
std::optional<std::u16string> LoadKeywordFile(const std::string& path);
// The same over bytes (nullopt for empty or over the cap).
std::optional<std::u16string> KeywordTextOfBytes(std::string_view bytes);
