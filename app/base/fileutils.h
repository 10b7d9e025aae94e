#pragma once
// File and path helpers the application, the language system, the resource library and the
// exporters share. Paths are UTF-8 and absolute ("/" first).
//
// Thread safety: every function here may run on several threads at once. GetAppFolder computes
// its answer once; SetAppFolder is for start-up and tests, before other threads ask.
// MakeUniqueFileName only proposes a free name (two callers may get the same one); callers that
// need the file itself use CreateUniqueTempFile, which creates it exclusively and is safe across
// threads and processes.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message ids of the folder check's questions and errors (the user interface shows them).
inline constexpr uint32_t kMsgFailedToCreateDirectory = 129;  // "Failed to create directory:\r\n%s"
inline constexpr uint32_t kMsgCreateDirectoryNow = 130;       // "Directory "%s" does not exist. ..."

// The program's read-only data folder, without a trailing '/': "<prefix>/share/plindoria" beside
// the executable's folder when it exists, else the executable's own folder (the build tree).
// Computed once and kept for the whole run.
std::string GetAppFolder();
// Replaces the answer of GetAppFolder (tests, or a start-up option); empty returns to the computed
// folder.
void SetAppFolder(const std::string& folder);

// True when path names a folder (a symbolic link to one included).
bool IsDirectory(const std::string& path);

// An absolute, well-formed path: "/" first, valid UTF-8, no character below U+0020 and no two
// '/' in a row. Every other character (? * : \ included) is legal in a POSIX name.
bool IsValidPathName(std::string_view path);

// Creates every missing folder along the path (mode 0777 less the umask). False for an invalid
// path or when some creation fails (a prefix that exists but is no folder included); existing
// folders are passed over.
bool CreateDirectoryRecursive(const std::string& path);

// Deletes the file (never a folder). With clearReadOnly, first gives the owner write permission
// when the file's mode can be read (a symbolic link is deleted itself, its target untouched).
// Returns whether the deletion succeeded.
bool DeleteFileForce(const std::string& path, bool clearReadOnly);

// The outcome of EnsureDirectory. messageId is 0 or kMsgFailedToCreateDirectory (to show with the
// path and the system's error text for `error`); error is the errno of the failure (EINVAL for an
// invalid path, 0 when the user declined).
struct DirectoryCheck {
    bool ok = false;
    int error = 0;
    uint32_t messageId = 0;
};

// Makes sure the folder exists. An invalid path fails with EINVAL (errno set too); an existing
// folder succeeds. When askCreate is given it is asked first (message kMsgCreateDirectoryNow with
// the path) and a "no" fails without a message; then the folder is created recursively. A failed
// creation after asking asks for message kMsgFailedToCreateDirectory.
DirectoryCheck EnsureDirectory(const std::string& path,
                               const std::function<bool(const std::string& path)>& askCreate = nullptr);

// Appends the full path of every file under folder whose name has an extension (the text after
// its last '.') equal to extension, ASCII letters compared without regard to case. The folder's
// own files come first, in byte order of their names, then each subfolder's in byte order.
// Symbolic links to folders are not followed; folders deeper than kMaxSearchDepth below folder
// are not searched. The current directory is never changed. A missing folder appends nothing.
inline constexpr int kMaxSearchDepth = 32;
void FindFilesRecursive(const std::string& folder, std::string_view extension, std::vector<std::string>& files);

// A path that names nothing yet (not even a dangling link): folder (null: the temporary folder,
// else the program folder), a '/', then prefix (null: "~"), the first free number n from 0, '.'
// and extension (null: "tmp"). Empty when no number is free or the folder is longer than the
// system's path limit. Another caller may take the name before it is used.
std::string MakeUniqueFileName(const char* folder, const char* prefix, const char* extension);

// Creates the first free file of the same names exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, mode
// 0600), closes it and returns its path. A name taken meanwhile by another thread or process, or
// by a planted link, is passed over; nothing is followed or replaced. Nothing on failure (the
// folder missing or not writable).
std::optional<std::string> CreateUniqueTempFile(const char* folder, const char* prefix, const char* extension);

// The last component of the path: the text after its last '/'.
std::string GetFileNameOfPath(std::string_view path);
