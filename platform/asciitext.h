#pragma once
// ASCII-only text helpers for protocol words, file extensions and titles: no locale is consulted.
//
// Thread safety: the function may run on several threads at once.

#include <string_view>

// Whether a and b are equal when ASCII letters are compared without case.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
