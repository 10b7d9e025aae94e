/*
 * Turns string-table ids and English texts into QString in the current language. Each lookup ends
 * in QCoreApplication::translate, which returns its source text when no translation is found, so
 * English needs no separate fallback. FormatStrArgs passes on both the English and the translated
 * format, so that FormatTranslated can compare them.
 */
#include "app/base/ui/uistrings.h"

#include <QCoreApplication>

#include "app/base/strings.h"

namespace {

// The context every string-table text is translated in (the dictionary ignores contexts).
constexpr const char* kContext = "Plindoria";

}  // namespace

QString Str(int id) {
    const char* english = LoadString(id);
    if (*english == '\0') return {};
    return QCoreApplication::translate(kContext, english);
}

CommandTexts StrCommand(int id) {
    const char* english = LoadString(id);
    if (*english == '\0') return {};
    const QString whole = QCoreApplication::translate(kContext, english);
    // A result equal to the English means that there is no line for the whole string, and the
    // parts are then looked up singly.
    if (whole != QString::fromUtf8(english)) {
        // The language translates the whole string: its parts as the string has them.
        const qsizetype cut = whole.indexOf(u'\n');
        if (cut < 0) return {whole, whole};
        return {whole.left(cut), whole.mid(cut + 1)};
    }
    const auto part = [](std::string_view text) {
        // translate needs a terminated string, which a string_view into the middle of a text is
        // not, hence the copy.
        return QCoreApplication::translate(kContext, std::string(text).c_str());
    };
    return {part(StatusPart(english)), part(TooltipPart(english))};
}

QString TrText(const std::string& english) {
    if (english.empty()) return {};
    return QCoreApplication::translate(kContext, english.c_str());
}

std::vector<FormatValue> ToFormatValues(const FormatArg* args, int count) {
    std::vector<FormatValue> values;
    // A negative count would become a huge size_t.
    values.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const FormatArg& arg = args[i];
        switch (arg.kind) {
            case FormatArg::Kind::kInt: values.emplace_back(arg.integer); break;
            case FormatArg::Kind::kDouble: values.emplace_back(arg.real); break;
            case FormatArg::Kind::kText: values.emplace_back(arg.text.toStdString()); break;
        }
    }
    return values;
}

QString FormatStrArgs(int id, const FormatArg* args, int count) {
    const char* english = LoadString(id);
    const std::string translated = Str(id).toStdString();
    return QString::fromStdString(FormatTranslated(english, translated, ToFormatValues(args, count)));
}
