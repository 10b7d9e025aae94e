/*
 * Saves a file by resolving links first, then building a temporary file whose owner and mode are
 * set before any content goes in. The byte-buffer overload only wraps its data in a callback, so
 * both forms take one route: the callback feeds AtomicFileOutput, and Put hands the bytes to
 * WriteWhole. A failed step skips the remaining ones and leads to the cleanup. Up to the rename
 * the target is only inspected, never opened for writing.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Links followed before a chain is taken as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

// The umask as /proc/self/status shows it ("Umask:\t0022"); -1 when it cannot be read.
int ReadUmaskFromProc() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string text;
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t at = text.find("\nUmask:");
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    // The 7 skips the newline and "Umask:"; strtoul passes over the tab itself, so "0022" in base
    // 8 gives 18, that is 022.
    const unsigned long mask = std::strtoul(text.c_str() + at + 7, &end, 8);
    if (end == text.c_str() + at + 7) return -1;
    return static_cast<int>(mask & 0777);
}

// A bare name yields "." and "/a" yields "/", so the result is never empty for these.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Reads a symbolic link's text; empty on failure.
std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink does not report truncation, so a completely filled buffer may hold a cut link.
        // Only a smaller count is taken as whole; otherwise the buffer doubles, 256 to 512 and on.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= PATH_MAX * 4) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool WriteWhole(int fd, const void* data, size_t size, const AtomicWriteFunction& write) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write ? write(fd, p, size) : ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero count could repeat forever, and one above the request would wrap the unsigned
        // size.
        if (n == 0 || static_cast<size_t>(n) > size) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

mode_t NewFileMode() {
    const int mask = ReadUmaskFromProc();
    // With a mask of 022 this gives 0644.
    return static_cast<mode_t>(0666 & ~(mask < 0 ? 022 : mask));
}

std::string ResolveSaveTarget(const std::string& path) {
    std::string current = path;
    // The bound is inclusive: hop 0 looks at path itself, so after 40 links the end is still
    // examined at hop 40.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        const std::string link = ReadLink(current);
        if (link.empty()) return current;  // unreadable: the save fails on it later
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    errno = ELOOP;
    return std::string();
}

bool AtomicFileOutput::Put(const void* data, size_t size) {
    if (failed_) return false;
    if (size == 0) return true;
    if (!data || !WriteWhole(fd_, data, size, write_)) {
        failed_ = true;
        return false;
    }
    // Counts whole Puts: one that fails midway adds nothing, though some of its bytes may be in
    // the file.
    written_ += size;
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(AtomicFileOutput&)>& produce,
                         const AtomicWriteFunction& write) {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/') return false;
    const std::string target = ResolveSaveTarget(path);
    if (target.empty() || target.back() == '/') return false;
    const std::string folder = FolderOf(target);

    // An existing target must be a regular file; it lends the new one its permissions and owner.
    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        exists = true;
    } else if (errno != ENOENT) {
        // Only ENOENT means a new file; after another error the target's state is unknown, so the
        // save stops.
        return false;
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();

    // The same folder keeps both names on one file system, which rename requires.
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".pltmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string temp(name.data());

    bool ok = true;
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Only a privileged process may give a file away; for others the new file is theirs.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) ok = false;
    }
    // After fchown, which may clear the set-id bits.
    if (ok) ok = ::fchmod(fd, mode) == 0;
    if (ok) {
        AtomicFileOutput out(fd, write);
        try {
            // A missing callback fails the save, and Failed() catches one that ignored a failed
            // Put and returned true.
            ok = produce && produce(out) && !out.Failed();
        } catch (...) {
            ::close(fd);
            ::unlink(temp.c_str());
            throw;
        }
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may change errno, so the value from before the cleanup is put back.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         const AtomicWriteFunction& write) {
    if (size > 0 && !data) return false;
    return WriteFileAtomically(
        path, [&](AtomicFileOutput& out) { return out.Put(data, size); }, write);
}
