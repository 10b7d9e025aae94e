#pragma once
// Message boxes built from format strings, shown through the services (platform/uiservices.h,
// whose MB_ types and ID answers they take). Formats take only %d %u %x %s %.Nf and %%
// (app/base/formatstr.h); a string-table format is the current language's when its conversions match
// the English text's, else the English one. The caption is the application's name.
//
//     MessageBoxResF(MB_ICONWARNING, kStrFailedChangeLanguage, name);
//     ErrorBoxWithLastError(kStrSomeFailure, errno);   // the format's %s gets the system's text
//
// Thread safety: GUI thread only.

#include <QString>

#include <cerrno>
#include <string_view>

#include "app/base/ui/uistrings.h"
#include "platform/uiservices.h"

// Shows text in a box of type; returns the button pressed.
int ShowMessageBox(int type, const QString& text);
// A program format filled with args.
int MessageBoxFArgs(int type, std::string_view format, const FormatArg* args, int count);

template <class... Args>
int MessageBoxF(int type, std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return MessageBoxFArgs(type, format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return MessageBoxFArgs(type, format, list, static_cast<int>(sizeof...(Args)));
    }
}
// A string-table format (in the current language) filled with args.
template <class... Args>
int MessageBoxResF(int type, int stringId, const Args&... args) {
    return ShowMessageBox(type, FormatStr(stringId, args...));
}

// The system's text for an error number ("No such file or directory"); "(n)" for a number
// without one.
QString GetLastErrorText(int error);
// Shows GetLastErrorText(error) as an error box.
void ShowLastErrorBox(int error);
// Shows the string-table format stringId with GetLastErrorText(error) as its one argument, as an
// error box.
void ErrorBoxWithLastError(int stringId, int error);
