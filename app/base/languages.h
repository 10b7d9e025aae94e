#pragma once
// The user-interface languages without the toolkit: the language files, the list of offered
// languages, how a language identifier (a 16-bit Windows LANGID, kept as data) maps onto that
// list, and the start-up fallback chain. The toolkit side (app/base/ui/languagemanager.h) supplies the
// locale facts (which identifiers are supported, their native names, the system's language) and
// installs the chosen dictionary.
//
// A language file is an ini file "<name>.ini" in a "Languages" folder:
//   [main]  enabled=1  (offered only when exactly 1)   langid=0x407 (decimal or 0x-hexadecimal)
//   [dict]  English text=translation  (one line per text)
// Language files are outside data: files larger than kMaxLanguageFileSize, unreadable ones and
// ones without a usable "main" and "dict" are passed over.
//
// Thread safety: a CLanguageSet is used by one thread at a time; const functions may run on
// several threads at once. The free functions may run concurrently.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t kLangEnglish = 0x409;
inline constexpr uint16_t kLangNone = 0xFFFF;
inline constexpr uint64_t kMaxLanguageFileSize = 4u << 20;

// The primary language of an identifier (its low 10 bits).
inline constexpr uint16_t PrimaryLanguage(uint16_t langId) { return langId & 0x3FF; }

struct LanguageEntry {
    uint16_t langId = 0;
    std::string displayName;  // the language's own name (UTF-8)
    std::string iniPath;      // the language file; empty for English
};

// A number as language files write it: optional blanks, then decimal digits or "0x"/"0X" and
// hexadecimal digits, then optional blanks; nothing else. Nothing when it is not such a number or
// does not fit 32 bits.
std::optional<uint32_t> ParseIniNumber(std::u16string_view text);

// The LANGID a language file offers: nothing unless the file is readable, not larger than
// kMaxLanguageFileSize, has "main"/"enabled" equal to 1 and a "main"/"langid" whose value is a
// number with non-zero low 16 bits, and has a "dict" section.
std::optional<uint16_t> ReadLanguageFileId(const std::string& iniPath);

// Fills dictionary (replacing its contents) with the "dict" section of the language file: source
// text to translation, UTF-8. False, with dictionary left empty, when the file is too large or
// unreadable, has no section "main" or "dict" (names compared exactly), or its "main"/"langid"
// (key compared without regard to case), when present, is not a number with non-zero low 16 bits.
bool LoadDictionary(const std::string& iniPath, std::map<std::string, std::string>& dictionary);

// A dictionary text as language files write it, with the escapes of message catalogues read:
// \n line feed, \r carriage return, \t tab, \b U+0008, \\ backslash, \" quote. Any other
// backslash stays as it is.
std::string UnescapeDictText(std::string_view text);

class CLanguageSet {
public:
    using SupportedFn = std::function<bool(uint16_t langId)>;
    using NameFn = std::function<std::string(uint16_t langId)>;

    // Fills the list once (nothing happens while it is not empty): English first, then for every
    // folder in turn its "*.ini" files (folders passed over) in byte order of their names whose
    // ReadLanguageFileId is neither English nor unsupported. Two files of one LANGID give two
    // entries; lookups use the first. A missing folder adds nothing.
    void Scan(const std::vector<std::string>& folders, const SupportedFn& supported, const NameFn& name);

    const std::vector<LanguageEntry>& Entries() const { return m_entries; }

    // The offered LANGID to use for langId, or kLangNone: English maps to itself; Chinese (Hong
    // Kong) and (Macau) become Chinese (Taiwan), Chinese (Singapore) becomes Chinese (PRC); then an
    // exact match among the entries, else the last entry of the same primary language.
    uint16_t MapLanguageId(uint16_t langId) const;

    // The first entry of that LANGID, or null.
    const LanguageEntry* FindEntry(uint16_t langId) const;

private:
    std::vector<LanguageEntry> m_entries;
};

// The start-up fallback chain. stored is the remembered choice (kLangNone when none), system the
// system's language; trySwitch(id) switches to a language and reports success. Tries the stored
// choice (when none: the mapped system language, or the system language itself when that maps to
// nothing), then the system language, then English. Returns the language now in effect, or
// nothing when every step failed.
std::optional<uint16_t> ChooseStartupLanguage(uint16_t stored, uint16_t system,
                                              const CLanguageSet& set,
                                              const std::function<bool(uint16_t)>& trySwitch);
