// File and path helpers in their POSIX form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "../support/temp_folder.h"
#include "app/base/fileutils.h"

namespace fs = std::filesystem;

namespace {
// Checks the file helpers against a real POSIX file system. The PathNames tests need no files of
// their own, while the FileUtils tests lay out files, folders and links in a temporary folder,
// call a helper, and then look at both its result and what is on disk. Links matter throughout:
// searching, deleting and naming each have to treat the link itself and its target differently.
// The last test forks and runs threads in both processes to show that unique files stay unique
// under competition.
class FileUtils : public test_files::TempFolder {};
}  // namespace

TEST(PathNames, Validity) {
    struct Case {
        std::string path;
        bool valid;
    };
    // A valid path is absolute, has no empty part between slashes, holds no tab, newline or NUL,
    // and is well-formed UTF-8. One slash at the end is allowed, two are not.
    const Case cases[] = {
        {"/a/b.txt", true},
        {"/", true},
        {"/a/b/", true},
        {"/a?b", true},  // ? * : \ are ordinary characters in POSIX names
        {"/a*b:c\\d", true},
        {"/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80", true},  // CJK and a character past U+FFFF
        {"/caf\xC3\xA9", true},
        {"/a\x7F", true},
        {"", false},
        {"relative/x", false},
        {"a", false},
        {"//server/share", false},
        {"/a//b", false},
        {"/a/b//", false},
        {"/a\tb", false},
        {"/a\nb", false},
        {std::string("/a\0b", 4), false},
        {"/caf\xE9", false},              // Windows-1252, not UTF-8
        {"/\xC0\x80", false},             // overlong NUL
        {"/\xED\xA0\x80", false},         // an encoded surrogate
        {"/\xF4\x90\x80\x80", false},     // past U+10FFFF
        {"/\xE6\x97", false},             // cut sequence
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidPathName(c.path), c.valid) << c.path;
}

// The name is what follows the last slash: the whole string when there is none, and nothing when
// the path ends in one.
TEST(PathNames, FileNameOfPath) {
    EXPECT_EQ(GetFileNameOfPath("/x/y/shop.pdz"), "shop.pdz");
    EXPECT_EQ(GetFileNameOfPath("shop.pdz"), "shop.pdz");
    EXPECT_EQ(GetFileNameOfPath("/x/y/"), "");
    EXPECT_EQ(GetFileNameOfPath("/a.b.c"), "a.b.c");
}

TEST(PathNames, AppFolderIsComputedOnceAndCanBeSet) {
    // The folder is state of the whole process. The computed value is kept here so that the last
    // step can show it comes back once the override is dropped.
    const std::string computed = GetAppFolder();
    ASSERT_FALSE(computed.empty());
    EXPECT_EQ(computed.front(), '/');
    // Only the root may end in a slash, so callers can append "/name"; the override below loses
    // its slash for the same reason.
    EXPECT_TRUE(computed == "/" || computed.back() != '/');
    EXPECT_TRUE(fs::is_directory(computed));
    SetAppFolder("/opt/plindoria/share/");
    EXPECT_EQ(GetAppFolder(), "/opt/plindoria/share");
    SetAppFolder("");
    EXPECT_EQ(GetAppFolder(), computed);
}

TEST_F(FileUtils, CreateDirectoryRecursiveMakesEveryMissingFolder) {
    // One level exists and two are missing, so a single call has to both pass over and create.
    fs::create_directory(dir_ / "x");
    const std::string deep = (dir_ / "x" / "y" / "z").string();
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    EXPECT_TRUE(fs::is_directory(dir_ / "x" / "y"));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryRecursive(deep));  // existing: passed over
    EXPECT_TRUE(CreateDirectoryRecursive(deep + "/"));
    // A file in the way, an invalid path and a relative one fail.
    Put(Path("file"), "x");
    EXPECT_FALSE(CreateDirectoryRecursive(Path("file") + "/sub"));
    // The whole path is checked before the first folder is made; otherwise "a" would be left
    // behind, which the last line of the test rules out.
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a") + "//b"));
    EXPECT_FALSE(CreateDirectoryRecursive("rel/a"));
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

TEST_F(FileUtils, EnsureDirectoryAsksAndReports) {
    const std::string missing = Path("m/n");
    int asked = 0;
    // Counts the questions and declines them. It is used again after the folder exists, where the
    // count must stay at 1.
    auto no = [&](const std::string& p) {
        ++asked;
        EXPECT_EQ(p, missing);
        return false;
    };
    DirectoryCheck r = EnsureDirectory(missing, no);
    EXPECT_FALSE(r.ok);
    // Declining is the user's own answer, so there is no message to show.
    EXPECT_EQ(r.messageId, 0u);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(missing));

    r = EnsureDirectory(missing, [](const std::string&) { return true; });
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_TRUE(EnsureDirectory(missing, no).ok);  // exists: not asked
    EXPECT_EQ(asked, 1);

    r = EnsureDirectory("not/absolute");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EINVAL);

    Put(Path("blocker"), "x");
    // A folder cannot be made below a regular file. Having agreed to the creation, the user gets a
    // message along with the system's error; the call without a question further down leaves
    // reporting to its caller.
    r = EnsureDirectory(Path("blocker") + "/sub", [](const std::string&) { return true; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messageId, kMsgFailedToCreateDirectory);
    EXPECT_NE(r.error, 0);
    r = EnsureDirectory(Path("blocker") + "/sub");  // without asking: no message
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messageId, 0u);
}

TEST_F(FileUtils, DeleteFileForceClearsTheReadOnlyBitAndLeavesLinkTargets) {
    Put(Path("ro.txt"), "x");
    ::chmod(Path("ro.txt").c_str(), 0444);
    EXPECT_TRUE(DeleteFileForce(Path("ro.txt"), true));
    EXPECT_FALSE(fs::exists(Path("ro.txt")));
    // A file that is already gone counts as a failure, not as done.
    EXPECT_FALSE(DeleteFileForce(Path("ro.txt"), true));

    Put(Path("target"), "keep");
    ::chmod(Path("target").c_str(), 0444);
    // chmod follows links, so clearing the read-only bit through the link would make the target
    // writable. Only the link may go; mode and content of the target stay.
    fs::create_symlink(Path("target"), Path("link"));
    EXPECT_TRUE(DeleteFileForce(Path("link"), true));
    EXPECT_EQ(fs::status(Path("target")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(ReadFile(Path("target")), "keep");

    fs::create_directory(dir_ / "d");
    // Even an empty folder is refused, unlike with the C library's remove.
    EXPECT_FALSE(DeleteFileForce(Path("d"), true));
    EXPECT_TRUE(fs::is_directory(dir_ / "d"));
}

TEST_F(FileUtils, FindFilesRecursiveOrderExtensionsAndLinks) {
    fs::create_directories(dir_ / "b" / "inner");
    fs::create_directories(dir_ / "a");
    for (const char* name : {"z.swf", "A.SWF", "a.swf.bak", "noext", ".swf", "m.Swf", "b/inner/deep.swf",
                             "b/x.swf", "a/y.swf", "a/y.png"})
        Put(Path(name), "x");
    // Following this link would list the files of b twice. Links to files do count, but the
    // dangling one below does not.
    fs::create_directory_symlink(dir_ / "b", dir_ / "c-link-to-b");
    fs::create_symlink(dir_ / "z.swf", dir_ / "file-link.swf");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling.swf");
    std::vector<std::string> found;
    FindFilesRecursive(dir_.string(), "swf", found);
    const std::string d = dir_.string() + "/";
    // Files of a folder come first, in byte order (".", then capitals, then small letters),
    // followed by its subfolders in order; so b/x.swf precedes b/inner/deep.swf. Extensions match
    // in any case, and a name that is only ".swf" matches as well.
    const std::vector<std::string> expected = {d + ".swf",   d + "A.SWF", d + "file-link.swf", d + "m.Swf",
                                               d + "z.swf",  d + "a/y.swf", d + "b/x.swf", d + "b/inner/deep.swf"};
    EXPECT_EQ(found, expected);
    // Appends; a missing folder adds nothing.
    FindFilesRecursive(Path("missing"), "swf", found);
    EXPECT_EQ(found.size(), expected.size());
    FindFilesRecursive(Path("a"), "PNG", found);
    EXPECT_EQ(found.back(), d + "a/y.png");
}

TEST_F(FileUtils, FindFilesRecursiveStopsAtTheDepthLimit) {
    fs::path p = dir_;
    // Makes kMaxSearchDepth + 3 nested folders with one file each, so the number of files found
    // equals the number of levels searched, and the three deepest must be missing.
    for (int i = 0; i <= kMaxSearchDepth + 2; ++i) {
        p /= "d";
        fs::create_directory(p);
        Put((p / "f.txt").string(), "x");
    }
    std::vector<std::string> found;
    FindFilesRecursive(dir_.string(), "txt", found);
    EXPECT_EQ(found.size(), size_t(kMaxSearchDepth));  // levels 1 .. 32 below the folder
}

TEST_F(FileUtils, UniqueNamesSkipTakenOnes) {
    Put(Path("~gif0.png"), "x");
    // The lowest free number is taken. The name is only proposed, not reserved: the next call,
    // with a slash after the folder, gives the same one.
    EXPECT_EQ(MakeUniqueFileName(dir_.c_str(), "~gif", "png"), Path("~gif1.png"));
    EXPECT_EQ(MakeUniqueFileName((dir_.string() + "/").c_str(), "~gif", "png"), Path("~gif1.png"));
    // Without a prefix and extension, "~" and "tmp" are used; without a folder, as further down,
    // the system's temporary one.
    EXPECT_EQ(MakeUniqueFileName(dir_.c_str(), nullptr, nullptr), Path("~0.tmp"));
    fs::create_symlink(dir_ / "nowhere", dir_ / "~0.tmp");  // a dangling link takes the name
    EXPECT_EQ(MakeUniqueFileName(dir_.c_str(), nullptr, nullptr), Path("~1.tmp"));
    const std::string inTemp = MakeUniqueFileName(nullptr, "plindoria-unique-", "x");
    ASSERT_FALSE(inTemp.empty());
    EXPECT_EQ(fs::path(inTemp).parent_path(), fs::temp_directory_path());
    // A folder name too long to use gives an empty result, not a shortened path.
    EXPECT_TRUE(MakeUniqueFileName(std::string(5000, 'a').c_str(), nullptr, nullptr).empty());
}

TEST_F(FileUtils, CreateUniqueTempFileNeverFollowsAPlantedLink) {
    Put(Path("outside"), "secret");
    fs::create_symlink(dir_ / "outside", dir_ / "~0.tmp");
    // Opening this name with a plain create would make the link's target, so both linked names
    // must be skipped and number 2 used.
    fs::create_symlink(dir_ / "would-be-created", dir_ / "~1.tmp");
    const auto made = CreateUniqueTempFile(dir_.c_str(), nullptr, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, Path("~2.tmp"));
    // symlink_status looks at the entry itself, where status would follow a link and report its
    // target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*made)));
    EXPECT_EQ(fs::status(*made).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(ReadFile(Path("outside")), "secret");
    EXPECT_FALSE(fs::exists(dir_ / "would-be-created"));
    EXPECT_FALSE(CreateUniqueTempFile(Path("missing").c_str(), nullptr, nullptr));
}

TEST_F(FileUtils, CreateUniqueTempFileFromEightThreadsInTwoProcesses) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 12;
    auto run = [&]() {
        // One list per thread, sized before the threads start, so they need no lock; the lists are
        // merged after the join.
        std::vector<std::vector<std::string>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i)
                    if (auto p = CreateUniqueTempFile(dir_.c_str(), "race", "tmp")) made[t].push_back(*p);
            });
        }
        for (auto& th : threads) th.join();
        std::vector<std::string> all;
        for (auto& m : made) all.insert(all.end(), m.begin(), m.end());
        return all;
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The fork comes before either process starts a thread, because a child gets only the thread
    // that called fork. Both then call run at about the same time on the same folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it never returns into the test framework or runs the
    // teardown that belongs to the parent. Its exit code is 1 when names are missing and 2 when
    // the pipe fails.
    if (child == 0) {
        ::close(fds[0]);
        const auto mine = run();
        std::string text;
        for (const auto& p : mine) text += p + "\n";
        size_t off = 0;
        while (off < text.size()) {
            // A write to a pipe may take only part of the data, so the rest is sent in further
            // rounds.
            const ssize_t n = ::write(fds[1], text.data() + off, text.size() - off);
            if (n <= 0) ::_exit(2);
            off += static_cast<size_t>(n);
        }
        ::_exit(mine.size() == kThreads * kPerThread ? 0 : 1);
    }
    ::close(fds[1]);
    const auto mine = run();
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is read to its end; a child blocked on a full pipe would
    // otherwise never exit.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::set<std::string> names(mine.begin(), mine.end());
    size_t childCount = 0;
    // Each name ends in a newline, so the count is that of complete lines. 8 x 12 = 96 names from
    // each process must merge into 192 different ones, matching the files in the folder.
    for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1, ++childCount)
        names.insert(text.substr(pos, nl - pos));
    EXPECT_EQ(mine.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(childCount, size_t(kThreads * kPerThread));
    EXPECT_EQ(names.size(), size_t(2 * kThreads * kPerThread));  // all distinct
    EXPECT_EQ(Names().size(), names.size());
}
