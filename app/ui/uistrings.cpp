// English texts straight from the string table; the language system replaces this file.
#include "app/ui/uistrings.h"

#include "app/strings.h"

QString Str(int id) { return QString::fromUtf8(LoadString(id)); }

// Copies the format and replaces each known conversion with the next argument, strictly in order.
// "%%" gives one percent sign, and a '%' at the very end is kept as it is.
QString FormatStrArgs(int id, const FormatArg* args, int count) {
    const QString format = Str(id);
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        int precision = -1;
        // Accepts a single digit of precision. In "%.2f" j moves from the dot to the 'f', with
        // precision 2.
        if (format[j] == u'.' && j + 2 < format.size() && format[j + 1].isDigit()) {
            precision = format[j + 1].digitValue();
            j += 2;
        }
        const QChar conv = format[j];
        const bool known = (precision < 0 && (conv == u'd' || conv == u'u' || conv == u'x' || conv == u's')) ||
                           (precision >= 0 && conv == u'f');
        // Only the '%' is written and no argument is used up; the characters after it follow as
        // plain text, so "%q" stays "%q".
        if (!known || next >= count) {
            out += c;
            continue;
        }
        const FormatArg& arg = args[next++];
        if (conv == u's') {
            out += arg.kind == FormatArg::Kind::kText ? arg.text : QString();
        } else if (conv == u'f') {
            const double value = arg.kind == FormatArg::Kind::kDouble ? arg.real : static_cast<double>(arg.integer);
            out += QString::number(value, 'f', precision);
        } else {
            // A real number loses its fraction here. For %u and %x the value is cut to 32 bits, so
            // -1 gives 4294967295 and ffffffff.
            const int64_t value = arg.kind == FormatArg::Kind::kInt ? arg.integer : static_cast<int64_t>(arg.real);
            if (conv == u'd') out += QString::number(value);
            else if (conv == u'u') out += QString::number(static_cast<uint32_t>(value));
            else out += QString::number(static_cast<uint32_t>(value), 16);
        }
        i = j;
    }
    return out;
}
