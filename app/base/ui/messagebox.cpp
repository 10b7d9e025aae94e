/*
 * Routes the message boxes declared in the header into one services call. Formats are filled and
 * error numbers turned into text first, then ShowMessageBox adds the caption and passes the
 * pressed button back.
 */
#include "app/base/ui/messagebox.h"

#include <cstring>
#include <string>

int ShowMessageBox(int type, const QString& text) {
    return GetUiServices().MessageBox(text.toStdString(), Str(kStrAppName).toStdString(), type);
}

int MessageBoxFArgs(int type, std::string_view format, const FormatArg* args, int count) {
    const std::optional<std::string> text = FormatChecked(format, ToFormatValues(args, count));
    // Arguments that do not fit the format leave text empty; the raw format is shown then, so the
    // user still gets a message.
    return ShowMessageBox(type, QString::fromStdString(text ? *text : std::string(format)));
}

QString GetLastErrorText(int error) {
    // Only numbers the system knows have a text; others show as the number.
    const char* description = strerrordesc_np(error);
    if (!description) return QStringLiteral("(%1)").arg(error);
    QString text = QString::fromUtf8(description);
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    return text;
}

void ShowLastErrorBox(int error) { ShowMessageBox(MB_OK | MB_ICONERROR, GetLastErrorText(error)); }

void ErrorBoxWithLastError(int stringId, int error) {
    // The system's text goes in as an argument, not as part of the format, so a % in it is not
    // read as a conversion.
    MessageBoxResF(MB_OK | MB_ICONERROR, stringId, GetLastErrorText(error));
}
