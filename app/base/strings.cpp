/*
 * Builds a constant array from res/strings.inc at compile time and finds texts in it by id.
 * LoadString and HasString share the binary search in Find, which depends on the ascending order
 * that the static_assert enforces. The other text functions work on any string, whether or not it
 * came from the table.
 */
#include "app/base/strings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Named and unnamed texts make the same kind of row; the name is not used here.
constexpr StringEntry kStrings[] = {
#define PL_STRING(id, text) {id, text},
#define PL_NAMED_STRING(id, name, text) {id, text},
#include "res/strings.inc"
#undef PL_NAMED_STRING
#undef PL_STRING
};

constexpr bool IdsAscend() {
    for (size_t i = 1; i < std::size(kStrings); ++i) {
        // Equality fails too, so a repeated id stops the build.
        if (kStrings[i - 1].id >= kStrings[i].id) return false;
    }
    return true;
}
static_assert(IdsAscend(), "res/strings.inc must list its ids in ascending order, each once");

const StringEntry* Find(int id) {
    const auto* end = std::end(kStrings);
    const auto* it = std::lower_bound(std::begin(kStrings), end, id,
                                      [](const StringEntry& e, int key) { return e.id < key; });
    // lower_bound may stop at a larger id: with ids 1 and 5, a search for 3 lands on 5, hence the
    // comparison.
    return it != end && it->id == id ? it : nullptr;
}

}  // namespace

const char* LoadString(int id) {
    const StringEntry* entry = Find(id);
    return entry ? entry->text : "";
}

bool HasString(int id) { return Find(id) != nullptr; }

std::vector<int> StringTableIds() {
    std::vector<int> ids;
    ids.reserve(std::size(kStrings));
    for (const StringEntry& entry : kStrings) ids.push_back(entry.id);
    return ids;
}

// The result is a view into text, so the caller's characters must outlive it; the same holds for
// TooltipPart.
std::string_view StatusPart(std::string_view text) {
    const size_t cut = text.find('\n');
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

std::string_view TooltipPart(std::string_view text) {
    const size_t cut = text.find('\n');
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

std::string FormatOneArgument(std::string_view format, std::string_view argument) {
    std::string out;
    out.reserve(format.size() + argument.size());
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            // Handled before "%s", so "%%s" gives a literal "%s" and does not use up the argument.
            // The argument itself is never scanned, so percent signs in it stay.
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
