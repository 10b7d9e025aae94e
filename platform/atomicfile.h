#pragma once
// The one way every part of the program replaces a file on disk.
//
// WriteFileAtomically writes the new contents into a temporary file created beside the file being
// replaced, flushes it to the disk, renames it over the target and then flushes the folder, so a
// reader (or a crash at any moment) sees either the whole old file or the whole new one, never a
// mix. On any failure the target is left as it was and the temporary file is removed.
//
// - A target that is a symbolic link (or a chain of them) stays a link: the file it finally points
//   to is the one replaced, and the temporary file is created beside that file.
// - An existing target keeps its permission bits (and, where the process may set them, its owner
//   and group). A new file gets 0666 less the process's umask, like any file the program creates.
//   The umask is read from /proc/self/status without being changed: calling umask() to read it
//   would change it for a moment for every thread of the process, and a file another thread
//   creates in that moment would get the wrong permissions. Where /proc is not mounted the usual
//   022 is assumed.
// - The temporary file is opened close-on-exec, so a program started meanwhile inherits nothing.
// - What a rename cannot keep is not kept: other hard links to the target go on naming the old
//   contents, and access control lists and extended attributes are not copied.
//
// Thread safety: every function here may run on several threads at once, also for files in the
// same folder (each save has its own temporary name). Two saves to the same target at once are
// both complete files; the later rename wins.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// The write() a save uses for the temporary file. Tests put in one that fails at a chosen byte; a
// short count or EINTR is retried like the system call's.
using AtomicWriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Where the bytes of a save go, in order. After one failed Put every later one fails too.
class AtomicFileOutput {
public:
    AtomicFileOutput(const AtomicFileOutput&) = delete;
    AtomicFileOutput& operator=(const AtomicFileOutput&) = delete;

    bool Put(const void* data, size_t size);
    bool Failed() const { return failed_; }
    // Bytes written so far.
    size_t Written() const { return written_; }

private:
    friend bool WriteFileAtomically(const std::string&, const std::function<bool(AtomicFileOutput&)>&,
                                    const AtomicWriteFunction&);
    AtomicFileOutput(int fd, const AtomicWriteFunction& write) : fd_(fd), write_(write) {}

    int fd_;
    const AtomicWriteFunction& write_;
    size_t written_ = 0;
    bool failed_ = false;
};

// Replaces the file at `path` (UTF-8) with what `produce` puts into the output. False, with the
// target unchanged and nothing left behind, when the path is empty, holds a NUL, names a folder or
// anything else that is not a regular file, lies in a folder that does not exist or cannot be
// written, when `produce` returns false or a Put failed, or when writing, flushing or renaming
// fails. The folder is flushed after the rename; the file is then in place, so a failure there
// does not fail the save. `write` defaults to the system's write().
bool WriteFileAtomically(const std::string& path, const std::function<bool(AtomicFileOutput&)>& produce,
                         const AtomicWriteFunction& write = nullptr);

// The same with the bytes given whole.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         const AtomicWriteFunction& write = nullptr);

// The permission bits a new file gets: 0666 less the process's umask, read as described above.
mode_t NewFileMode();

// The file a save of `path` replaces: `path` itself, or for a symbolic link the end of its chain
// (relative links are taken from the folder of the link that holds them). Empty when the chain is
// longer than the system follows (a loop). The end need not exist yet.
std::string ResolveSaveTarget(const std::string& path);
