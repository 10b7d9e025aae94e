#pragma once
// The per-user settings store as the engine sees it: entries addressed by a section and an entry
// name, exactly as the program names them ("Views\Grid", "X-Distance"). The user interface backs
// it with QSettings (a section's "\" becomes "/"); tests use CMemoryProfile. The store is a file
// the user can edit: readers bound every value they take from it.
// Thread safety: none; the profile is used from the user-interface thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class IProfile {
public:
    virtual ~IProfile() = default;
    // The stored text of an entry, or nothing when it is missing.
    virtual std::optional<std::string> ReadString(std::string_view section,
                                                  std::string_view entry) const = 0;
    virtual void WriteString(std::string_view section, std::string_view entry,
                             std::string_view value) = 0;

    // An integer entry: optional blanks, an optional sign and decimal digits (C locale); a
    // missing, empty or unreadable entry, or one out of the 32-bit range, gives fallback.
    // Text after the digits is ignored, as the classic profile reader did.
    int32_t GetInt(std::string_view section, std::string_view entry, int32_t fallback) const;
    // Writes the decimal text of value.
    void WriteInt(std::string_view section, std::string_view entry, int32_t value);
};

// An in-memory profile; counts writes so tests can tell how often settings were saved.
class CMemoryProfile final : public IProfile {
public:
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view entry) const override;
    void WriteString(std::string_view section, std::string_view entry,
                     std::string_view value) override;

    size_t WriteCount() const { return m_writes; }
    const std::map<std::pair<std::string, std::string>, std::string>& Entries() const {
        return m_entries;
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> m_entries;
    size_t m_writes = 0;
};

// The process's profile. Until SetProfile installs one, a process-wide CMemoryProfile serves.
IProfile& GetProfile();
// Installs profile (not owned; null restores the built-in memory profile).
void SetProfile(IProfile* profile);
