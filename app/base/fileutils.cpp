#include "app/base/fileutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "model/codepage.h"
#include "platform/files.h"

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::mutex& AppFolderMutex() {
    static std::mutex m;
    return m;
}
std::string& AppFolderOverride() {
    static std::string folder;
    return folder;
}

std::string ComputeAppFolder() {
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return std::string();
    exe.resize(static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    std::string dir = slash == 0 ? std::string("/") : exe.substr(0, slash);
    const size_t parent = dir.rfind('/');
    if (parent != std::string::npos) {
        std::string share = (parent == 0 ? std::string() : dir.substr(0, parent)) + "/share/plindoria";
        if (IsDirectory(share)) return share;
    }
    return dir;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ExtensionMatches(std::string_view name, std::string_view extension) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() != extension.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (AsciiLower(ext[i]) != AsciiLower(extension[i])) return false;
    return true;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Searches the open folder fd (taken over) whose path is `path`.
void SearchFolder(int fd, const std::string& path, std::string_view extension, int depth,
                  std::vector<std::string>& files) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> fileNames;
    std::vector<std::string> folderNames;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            folderNames.push_back(name);
        } else if (ExtensionMatches(name, extension)) {
            // A link counts as a file only when it leads to one.
            if (S_ISLNK(st.st_mode) &&
                (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
                continue;
            if (S_ISREG(st.st_mode)) fileNames.push_back(name);
        }
    }
    std::sort(fileNames.begin(), fileNames.end());
    std::sort(folderNames.begin(), folderNames.end());
    const std::string prefix = path.empty() || path.back() != '/' ? path + "/" : path;
    for (const std::string& name : fileNames) files.push_back(prefix + name);
    if (depth >= kMaxSearchDepth) return;
    for (const std::string& name : folderNames) {
        const int sub = ::openat(::dirfd(dir.get()), name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        SearchFolder(sub, prefix + name, extension, depth + 1, files);
    }
}

// The folder part of a unique name, ending in '/'; empty when none can be found.
std::string UniqueNameFolder(const char* folder) {
    std::string dir;
    if (folder) {
        dir = folder;
        if (dir.size() > PATH_MAX) return std::string();
    } else {
        char temp[PATH_MAX + 1];
        dir = GetTempPathString(sizeof temp, temp) ? std::string(temp) : GetAppFolder();
    }
    if (dir.empty()) return dir;
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string Candidate(const std::string& dir, const char* prefix, const char* extension, int32_t n) {
    return dir + (prefix ? prefix : "~") + std::to_string(n) + "." + (extension ? extension : "tmp");
}

}  // namespace

std::string GetAppFolder() {
    {
        std::lock_guard<std::mutex> lock(AppFolderMutex());
        if (!AppFolderOverride().empty()) return AppFolderOverride();
    }
    static const std::string computed = ComputeAppFolder();
    return computed;
}

void SetAppFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(AppFolderMutex());
    AppFolderOverride() = folder;
    while (AppFolderOverride().size() > 1 && AppFolderOverride().back() == '/') AppFolderOverride().pop_back();
}

bool IsValidPathName(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (!IsValidUtf8(path)) return false;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20) return false;
        if (c == '/' && i + 1 < path.size() && path[i + 1] == '/') return false;
    }
    return true;
}

bool CreateDirectoryRecursive(const std::string& path) {
    if (!IsValidPathName(path)) return false;
    size_t pos = 1;
    while (true) {
        const size_t slash = path.find('/', pos);
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && prefix != "/" && !IsDirectory(prefix)) {
            if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectory(prefix))) return false;
        }
        if (slash == std::string::npos || slash + 1 >= path.size()) break;
        pos = slash + 1;
    }
    return IsDirectory(path);
}

bool DeleteFileForce(const std::string& path, bool clearReadOnly) {
    if (clearReadOnly) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
    return ::unlink(path.c_str()) == 0;
}

DirectoryCheck EnsureDirectory(const std::string& path, const std::function<bool(const std::string&)>& askCreate) {
    DirectoryCheck r;
    if (!IsValidPathName(path)) {
        errno = EINVAL;
        r.error = EINVAL;
        return r;
    }
    if (IsDirectory(path)) {
        r.ok = true;
        return r;
    }
    if (askCreate && !askCreate(path)) return r;
    errno = 0;
    if (CreateDirectoryRecursive(path)) {
        r.ok = true;
        return r;
    }
    r.error = errno != 0 ? errno : EEXIST;
    if (askCreate) r.messageId = kMsgFailedToCreateDirectory;
    return r;
}

void FindFilesRecursive(const std::string& folder, std::string_view extension, std::vector<std::string>& files) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    SearchFolder(fd, folder, extension, 0, files);
}

std::string MakeUniqueFileName(const char* folder, const char* prefix, const char* extension) {
    const std::string dir = UniqueNameFolder(folder);
    if (dir.empty()) return dir;
    for (int32_t n = 0;; ++n) {
        std::string candidate = Candidate(dir, prefix, extension, n);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
        if (n == INT32_MAX) return std::string();
    }
}

std::optional<std::string> CreateUniqueTempFile(const char* folder, const char* prefix, const char* extension) {
    const std::string dir = UniqueNameFolder(folder);
    if (dir.empty()) return std::nullopt;
    for (int32_t n = 0;; ++n) {
        std::string candidate = Candidate(dir, prefix, extension, n);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return std::nullopt;
        if (n == INT32_MAX) return std::nullopt;
    }
}

std::string GetFileNameOfPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
