// Parses arbitrary bytes as an ini file. Loading succeeds for every input of 3 bytes up to the
// size limit; section names are unique without regard to ASCII case, and every stored key is found
// again by both lookups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/base/inifile.h"

namespace {
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIniFile ini("");
    const bool loaded = ini.LoadFromBytes(data, size);
    if (loaded != (size > 2 && size <= CIniFile::kMaxFileSize)) std::abort();
    const auto& sections = ini.Sections();
    for (size_t i = 0; i < sections.size(); ++i) {
        for (size_t j = i + 1; j < sections.size(); ++j)
            if (SameIgnoringCase(sections[i]->name, sections[j]->name)) std::abort();
        if (ini.FindSection(sections[i]->name, true) != sections[i].get()) std::abort();
        for (const auto& [key, value] : sections[i]->values) {
            if (CIniFile::GetValue(sections[i].get(), key, true) != &value) std::abort();
            if (!CIniFile::GetValue(sections[i].get(), key, false)) std::abort();
        }
    }
    return 0;
}
