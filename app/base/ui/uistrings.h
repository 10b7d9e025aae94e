#pragma once
// Visible texts of the user interface: the string table's text for an id in the language in
// effect (English when no translation is installed or it lacks the id). Translations come from
// the language's dictionary (app/base/ui/languagemanager.h), installed as a QTranslator; a translated
// format is used only when its conversions are the English text's (app/base/formatstr.h).
// Thread safety: user-interface thread only.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/base/formatstr.h"
#include "app/base/stringids.h"

// The text of a string id; "" when the table has none.
QString Str(int id);
// A command's two texts in the language in effect: the status-bar text and the tooltip (also
// the command's caption), the parts of its string "status text\ntooltip" (both the whole text
// when it has no "\n"). Each part is translated on its own, by the language's line for that
// part's English; a language's line for the whole string, where there is one, takes precedence.
struct CommandTexts {
    QString status;
    QString tooltip;
};
CommandTexts StrCommand(int id);
// An English text of the string table handed over as text (by the engine, to a dialog): the
// same text in the language in effect, looked up as Str looks up the table's texts. A text the
// language does not know stays as it is.
QString TrText(const std::string& english);

// One argument of FormatStr: an integer (for %d %u %x), a floating-point number (for %.Nf) or a
// text (for %s).
struct FormatArg {
    enum class Kind { kInt, kDouble, kText };
    Kind kind = Kind::kInt;
    int64_t integer = 0;
    double real = 0.0;
    QString text;

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T value) : kind(Kind::kInt), integer(static_cast<int64_t>(value)) {}
    FormatArg(double value) : kind(Kind::kDouble), real(value) {}
    FormatArg(float value) : kind(Kind::kDouble), real(value) {}
    FormatArg(const QString& value) : kind(Kind::kText), text(value) {}
    FormatArg(const char* value) : kind(Kind::kText), text(QString::fromUtf8(value)) {}
    FormatArg(const std::string& value) : kind(Kind::kText), text(QString::fromStdString(value)) {}
    FormatArg(std::string_view value)
        : kind(Kind::kText), text(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))) {}
};

// The arguments as the toolkit-free formatter takes them (app/base/formatstr.h).
std::vector<FormatValue> ToFormatValues(const FormatArg* args, int count);

// The string id's text with its conversions (%d %u %x %s %.Nf %%) filled from args in order.
QString FormatStrArgs(int id, const FormatArg* args, int count);

template <class... Args>
QString FormatStr(int id, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatStrArgs(id, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatStrArgs(id, list, static_cast<int>(sizeof...(Args)));
    }
}
