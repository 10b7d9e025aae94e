/*
 * Checks the file writers and the temporary-folder lookup on a real folder supplied by the
 * fixture. A write is judged by reading the file back or by its mode and, where leftovers matter,
 * by the folder's listing, in which a stray file would show as an extra name. Three tests change
 * process-wide state (the umask, the file-size limit with its signal, TMPDIR) and put it back
 * themselves, since later tests in the same process would inherit it.
 */
#include "platform/files.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using FileWriters = test_files::TempFolder;
using FileHelpers = test_files::TempFolder;

}  // namespace

TEST_F(FileWriters, WritesBytesWithOrWithoutByteOrderMark) {
    const std::string p = Path("out.txt");
    // Null data is accepted with length 0 and leaves just the three mark bytes; null with a
    // non-zero length must fail.
    ASSERT_TRUE(WriteBufferToFile(p, nullptr, 0, true));
    EXPECT_EQ(ReadFile(p), "\xef\xbb\xbf");

    ASSERT_TRUE(WriteBufferToFile(p, "ab\0c", 4, false));
    // The length is passed because the text holds a NUL: built from the bare literal, the expected
    // string would stop at "ab".
    EXPECT_EQ(ReadFile(p), std::string("ab\0c", 4));

    ASSERT_TRUE(WriteTextFile(p, "x\xc3\xa9", true));
    EXPECT_EQ(ReadFile(p), "\xef\xbb\xbfx\xc3\xa9");

    ASSERT_TRUE(WriteTextFile(p, "", false));  // a shorter text truncates what was there
    EXPECT_EQ(ReadFile(p), "");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(FileWriters, PermissionsOfNewAndReplacedFiles) {
    // 0666 & ~027 gives the 0640 expected below. The old mask returns before the first ASSERT,
    // which would leave the test on failure.
    const mode_t old = ::umask(027);
    const std::string fresh = Path("new.txt");
    const bool wrote = WriteTextFile(fresh, "x", false);
    ::umask(old);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(0640));

    const std::string existing = Path("existing.txt");
    Put(existing, "old");
    fs::permissions(existing, static_cast<fs::perms>(0604));
    ASSERT_TRUE(WriteTextFile(existing, "new", false));
    EXPECT_EQ(ReadFile(existing), "new");
    EXPECT_EQ(fs::status(existing).permissions(), static_cast<fs::perms>(0604));
}

TEST_F(FileWriters, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    const std::string real = Path("real.txt");
    const std::string link = Path("link.txt");
    Put(real, "old");
    fs::create_symlink("real.txt", link);
    ASSERT_TRUE(WriteTextFile(link, "new", false));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST_F(FileWriters, FailuresLeaveNoFileBehind) {
    Put(Path("plain"), "data");
    fs::create_directory(Path("folder"));
    // The last path has a NUL after "out.txt". A writer that handed it on as a C string would
    // create out.txt, and the listing below would show it.
    const std::string bad[] = {
        "",
        Path("missing/out.txt"),          // folder does not exist
        Path("plain/out.txt"),            // "folder" is a file
        Path("folder"),                   // target is a folder
        Path("folder/"),
        Path("out.txt") + std::string(1, '\0') + "x",
    };
    for (const auto& p : bad) {
        EXPECT_FALSE(WriteTextFile(p, "text", true)) << p;
    }
    EXPECT_FALSE(WriteBufferToFile(Path("out.txt"), nullptr, 5, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_EQ(ReadFile(Path("plain")), "data");
}

// A write that fails half-way (here: the file-size limit) keeps the old file whole.
TEST_F(FileWriters, FailedWriteKeepsTheOldFile) {
    const std::string p = Path("doc.txt");
    Put(p, "precious");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the oversized write returns an
    // error that the writer can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The 1000-byte text
    // crosses it at byte 16.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = WriteTextFile(p, std::string(1000, 'x'), false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadFile(p), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileHelpers, GetTempPathStringFollowsTmpdirAndChecksTheBuffer) {
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    const std::string expected = dir_.string() + "/";

    std::vector<char> buf(expected.size() + 1, 'z');
    EXPECT_TRUE(GetTempPathString(buf.size(), buf.data()));
    EXPECT_EQ(std::string(buf.data()), expected);

    std::vector<char> small(expected.size(), 'z');  // no room for the terminator
    EXPECT_FALSE(GetTempPathString(small.size(), small.data()));
    // On failure the buffer becomes an empty string, not a cut-off path.
    EXPECT_EQ(small[0], '\0');
    EXPECT_FALSE(GetTempPathString(0, small.data()));
    EXPECT_FALSE(GetTempPathString(10, nullptr));

    if (saved) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}
