// Fills arbitrary formats, as translations from a language file bring them, with a fixed set of
// arguments. The English format is the input up to its first NUL, the translation the rest.
// Formatting never fails: the result is the filled translation, the filled English text, or the
// English text as it stands; a translation is used only when its conversions are the English
// text's. Arguments of the wrong kind or too few are refused, never read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/formatstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view english = input.substr(0, nul);
    const std::string_view translated = nul == std::string_view::npos ? english : input.substr(nul + 1);
    const std::vector<FormatValue> args = {int64_t{-7}, std::string("text"), 2.5, uint64_t{42}};

    const std::string result = FormatTranslated(english, translated, args);
    const auto englishKinds = ParseFormatConversions(english);
    const auto translatedKinds = ParseFormatConversions(translated);
    const auto filledEnglish = FormatChecked(english, args);
    const auto filledTranslation = FormatChecked(translated, args);
    const bool translationUsable =
        englishKinds && translatedKinds && *englishKinds == *translatedKinds && filledTranslation;
    if (translationUsable) {
        if (result != *filledTranslation) std::abort();
    } else if (filledEnglish) {
        if (result != *filledEnglish) std::abort();
    } else if (result != english) {
        std::abort();
    }
    // A format that parses has no more conversions filled than arguments given.
    if (filledEnglish && (!englishKinds || englishKinds->size() > args.size())) std::abort();
    return 0;
}
