#pragma once
// The e-mail request of Send As Email: the attachment's name, the subject and the note, and the
// argument list the desktop's mail helper (xdg-email) is started with. The list is handed to the
// program directly, never through a shell, so no text of the document is ever interpreted.
//
// Thread safety: the functions work on their arguments only and may run on several threads at once.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kMailProgram = "xdg-email";

// The attachment's file name: the title up to its last "." plus ".png" (format code 0) or ".jpg"
// (JPEG). A "/" in the title becomes "_" and an empty stem becomes "Untitled", so that the name
// is always one file in the attachment's folder.
std::string MailAttachmentName(const std::string& title, int32_t formatCode);
// The subject: "Send Attachment \"<name>\"".
std::string MailSubject(const std::string& attachmentName);
// The prepared note.
std::string MailBody();
// The program's arguments: --subject S --body B --attach PATH.
std::vector<std::string> MailArguments(const std::string& subject, const std::string& body,
                                       const std::string& attachmentPath);
