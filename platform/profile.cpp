/*
 * Converts integers to and from the text entries that a profile stores, and provides the in-memory
 * store. GetInt and WriteInt go through the virtual string methods, so each implementation shares
 * one number format. GetProfile falls back to a built-in store while no profile is installed.
 */
#include "platform/profile.h"

#include <charconv>

int32_t IProfile::GetInt(std::string_view section, std::string_view entry,
                         int32_t fallback) const {
    std::optional<std::string> text = ReadString(section, entry);
    if (!text) return fallback;
    std::string_view s = *text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars accepts a minus itself, so without this test "+-5" would be read as -5.
    if (!s.empty() && s.front() == '-') return fallback;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data()) return fallback;
    // Negating in 64 bits lets "-2147483648" through, whose digits alone exceed INT32_MAX.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int32_t>(value);
}

void IProfile::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    // The longest value, "-2147483648", takes 11 characters, so to_chars cannot run out of room.
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    WriteString(section, entry, std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::optional<std::string> CMemoryProfile::ReadString(std::string_view section,
                                                      std::string_view entry) const {
    auto it = m_entries.find({std::string(section), std::string(entry)});
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

void CMemoryProfile::WriteString(std::string_view section, std::string_view entry,
                                 std::string_view value) {
    m_entries[{std::string(section), std::string(entry)}] = std::string(value);
    ++m_writes;
}

namespace {
IProfile* g_profile = nullptr;
}

IProfile& GetProfile() {
    if (g_profile) return *g_profile;
    static CMemoryProfile builtIn;
    return builtIn;
}

void SetProfile(IProfile* profile) { g_profile = profile; }
