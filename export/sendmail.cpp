/*
 * Builds the texts and the argument list for mailing an exported picture.
 */
#include "export/sendmail.h"

#include <algorithm>

#include "app/base/stringids.h"
#include "app/base/strings.h"

std::string MailAttachmentName(const std::string& title, int32_t formatCode) {
    const size_t dot = title.rfind('.');
    std::string stem = dot == std::string::npos ? title : title.substr(0, dot);
    std::replace(stem.begin(), stem.end(), '/', '_');
    // A zero byte would end the name early as a C string. Removing it before the empty test lets a
    // title of only such bytes, or one like ".logo", become "Untitled".
    stem.erase(std::remove(stem.begin(), stem.end(), '\0'), stem.end());
    if (stem.empty()) stem = "Untitled";
    return stem + (formatCode == 0 ? ".png" : ".jpg");
}

std::string MailSubject(const std::string& attachmentName) {
    return FormatOneArgument(LoadString(kStrMailSubject), attachmentName);
}

std::string MailBody() { return LoadString(kStrMailBody); }

std::vector<std::string> MailArguments(const std::string& subject, const std::string& body,
                                       const std::string& attachmentPath) {
    // Each text is its own element, so spaces and quotes need no escaping.
    return {"--subject", subject, "--body", body, "--attach", attachmentPath};
}
