/*
 * Reads translation ini files, keeps the list of languages they offer and works out which one to
 * start with. Scan asks ReadLanguageFileId for the identifier in a candidate file and stores just
 * identifier, name and path; the texts are read when LoadDictionary opens the chosen file again.
 * Both share LoadLanguageFile and LangIdOf, but LoadDictionary does not look at "enabled" and
 * accepts a missing "langid". MapLanguageId and FindEntry search the list that Scan fills, so Scan
 * has to run first. ChooseStartupLanguage decides the order of attempts and leaves the switching
 * to its callback.
 */
#include "app/base/languages.h"

#include "app/base/inifile.h"
#include "model/codepage.h"

#include <algorithm>
#include <sys/stat.h>
#include <dirent.h>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A digit too large for the base counts as no digit: 'a' gives 10 in base 16 but -1 in base 10.
int DigitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    return v < base ? v : -1;
}

// Loads a language file when it is a regular file of an acceptable size.
bool LoadLanguageFile(const std::string& path, CIniFile& ini) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The size is checked before Load, so an oversized file is refused without being parsed. Load
    // takes no path, so ini must have been constructed with the same path that is checked here.
    if (static_cast<uint64_t>(st.st_size) > kMaxLanguageFileSize) return false;
    return ini.Load();
}

// The "main"/"langid" value when present: its low 16 bits, nothing when it is no number or they
// are 0. present tells whether the entry exists.
std::optional<uint16_t> LangIdOf(const IniSection* mainSection, bool& present) {
    const std::u16string* text = CIniFile::GetValue(mainSection, u"langid", false);
    present = text != nullptr;
    if (!text) return std::nullopt;
    const std::optional<uint32_t> value = ParseIniNumber(*text);
    // Higher bits are dropped before the test: 0x10407 gives 0x407, while 0x10000 is refused
    // because its low 16 bits are 0.
    if (!value || (*value & 0xFFFF) == 0) return std::nullopt;
    return static_cast<uint16_t>(*value & 0xFFFF);
}

}  // namespace

std::optional<uint32_t> ParseIniNumber(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t end = text.size();
    while (end > i && IsBlank(text[end - 1])) --end;
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" therefore stays in base 10 and
    // fails at the 'x'.
    if (end - i > 2 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= end) return std::nullopt;
    uint64_t value = 0;
    for (; i < end; ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Testing after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit arithmetic cannot overflow. "4294967295" passes; "4294967296" is refused at its
        // last digit.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint16_t> ReadLanguageFileId(const std::string& iniPath) {
    CIniFile ini(iniPath);
    if (!LoadLanguageFile(iniPath, ini)) return std::nullopt;
    const IniSection* mainSection = ini.FindSection(std::u16string_view(u"main"), false);
    if (!mainSection || !ini.FindSection(std::u16string_view(u"dict"), false)) return std::nullopt;
    const std::u16string* enabled = CIniFile::GetValue(mainSection, u"enabled", false);
    if (!enabled) return std::nullopt;
    const std::optional<uint32_t> on = ParseIniNumber(*enabled);
    if (!on || *on != 1) return std::nullopt;
    // The flag is not used here: a missing "langid" and an unusable one both give nothing.
    bool present = false;
    return LangIdOf(mainSection, present);
}

bool LoadDictionary(const std::string& iniPath, std::map<std::string, std::string>& dictionary) {
    dictionary.clear();
    CIniFile ini(iniPath);
    if (!LoadLanguageFile(iniPath, ini)) return false;
    const IniSection* mainSection = ini.FindSection(std::u16string_view(u"main"), false);
    if (!mainSection) return false;
    bool present = false;
    // Only an entry that exists and is unusable fails; a file without "langid" still loads.
    if (!LangIdOf(mainSection, present) && present) return false;
    const IniSection* dict = ini.FindSection(std::u16string_view(u"dict"), false);
    if (!dict) return false;
    for (const auto& [key, value] : dict->values) {
        // Escapes stay as written here; CDictTranslator reads them later. If two keys become the
        // same UTF-8 text, emplace keeps the first.
        dictionary.emplace(Utf16ToUtf8(key), Utf16ToUtf8(value));
    }
    return true;
}

std::string UnescapeDictText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied like an ordinary
        // character.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char c = 0;
        switch (text[i + 1]) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            default: break;
        }
        // For an unknown escape only the backslash is written, and the next round copies the
        // character after it, so \q stays \q. A known escape consumes both characters, so \\n
        // gives a backslash and the letter n, not a line feed.
        if (c == 0) {
            out += text[i];
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

void CLanguageSet::Scan(const std::vector<std::string>& folders, const SupportedFn& supported,
                        const NameFn& name) {
    if (!m_entries.empty()) return;
    // English needs no file. Its entry also makes the list non-empty, so a second Scan does
    // nothing even if the first found no files.
    m_entries.push_back({kLangEnglish, name ? name(kLangEnglish) : std::string("English"), {}});
    for (const std::string& folder : folders) {
        std::vector<std::string> files;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* item = readdir(dir)) {
                const std::string fileName = item->d_name;
                // Skips "." and ".." and also a file called just ".ini", which has no name before
                // the extension.
                if (fileName.size() <= 4) continue;
                std::string ext = fileName.substr(fileName.size() - 4);
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // Anything but a regular file is passed over by ReadLanguageFileId below.
                if (ext == ".ini") files.push_back(folder + "/" + fileName);
            }
            closedir(dir);
        }
        // readdir promises no order. Sorting within the folder makes it predictable which of two
        // files with one LANGID comes first, while files of earlier folders stay ahead.
        std::sort(files.begin(), files.end());
        for (const std::string& path : files) {
            const std::optional<uint16_t> id = ReadLanguageFileId(path);
            // A file that claims English is ignored, so it cannot add a second English entry.
            if (!id || *id == kLangEnglish) continue;
            if (supported && !supported(*id)) continue;
            m_entries.push_back({*id, name ? name(*id) : std::string(), path});
        }
    }
}

uint16_t CLanguageSet::MapLanguageId(uint16_t langId) const {
    if (langId == kLangEnglish) return kLangEnglish;
    // The bits above the low 10 tell the Chinese variants apart: 0x0C04 >> 10 is 3 and 0x1404 >>
    // 10 is 5, both becoming 0x404; 0x1004 >> 10 is 4 and becomes 0x804.
    if (PrimaryLanguage(langId) == 0x04) {
        const uint16_t sub = langId >> 10;
        if (sub == 3 || sub == 5) langId = 0x404;
        else if (sub == 4) langId = 0x804;
    }
    uint16_t result = kLangNone;
    for (const LanguageEntry& entry : m_entries) {
        if (entry.langId == langId) return langId;
        // Later entries overwrite earlier ones, and the loop goes on because an exact match may
        // still follow. With 0x409, 0x407 and 0x807 in the list, 0x0C07 gives 0x807.
        if (PrimaryLanguage(entry.langId) == PrimaryLanguage(langId)) result = entry.langId;
    }
    return result;
}

// The pointer leads into m_entries and holds as long as the list is unchanged, which is the case
// once Scan has filled it.
const LanguageEntry* CLanguageSet::FindEntry(uint16_t langId) const {
    for (const LanguageEntry& entry : m_entries) {
        if (entry.langId == langId) return &entry;
    }
    return nullptr;
}

std::optional<uint16_t> ChooseStartupLanguage(uint16_t stored, uint16_t system, const CLanguageSet& set,
                                              const std::function<bool(uint16_t)>& trySwitch) {
    uint16_t current = stored;
    if (current == kLangNone) {
        current = set.MapLanguageId(system);
        if (current == kLangNone) current = system;
    }
    if (trySwitch(current)) return current;
    // The comparisons keep one identifier from being tried twice. With nothing stored and system
    // 0x807 mapped to 0x407, the attempts are 0x407, 0x807, then 0x409.
    if (current != system && trySwitch(system)) return system;
    if (current != kLangEnglish && system != kLangEnglish && trySwitch(kLangEnglish)) return kLangEnglish;
    return std::nullopt;
}
