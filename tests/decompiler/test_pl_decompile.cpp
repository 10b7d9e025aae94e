// The command-line tool pl_decompile, run as a program: a writer-made movie, a file that is not
// a SWF, usage errors and a few corpus movies.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../swf/swf_fixtures.h"
#include "abc_blocks.h"
#include "as2_builder.h"

namespace {

namespace fs = std::filesystem;
using as2test::As2;
using swftest::Body;

// The status stays -1 when the program could not be started, a value that none of the tests
// accept.
struct ToolRun {
    int status = -1;
    std::string out;
};

// The command goes through the shell, so paths in args must arrive already quoted. Error output is
// dropped, and out holds standard output alone.
ToolRun Tool(const std::string& args) {
    ToolRun r;
    const std::string cmd = std::string("'") + PLINDORIA_DECOMPILE_TOOL + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Comes after reading to the end of the pipe; closing earlier could cut off a tool that is
    // still writing.
    const int st = pclose(p);
    // A normal end gives the exit code, and a kill by signal gives 128 plus its number, so signal
    // 11 becomes 139. A crash therefore cannot pass for the tool's own 0, 1 or 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    return r;
}

class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("pl_decompile_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // GoogleTest also calls this after a failed ASSERT, so the files go away in that case too.
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the path in single quotes, ready to be put into Tool's arguments. This works as long
    // as the path itself has no single quote.
    std::string Write(const std::string& name, const swftest::Bytes& bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the tool opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return std::string("'").append(p.string()).append("'");
    }
    fs::path dir_;
};

// A DoAction (trace ("hi"); stop ();), a sprite with a DoInitAction (play ();) and a button
// whose release condition runs nextFrame ();.
swftest::Bytes Fixture() {
    swftest::Bytes frame = As2().PushStr("hi").Op(0x26).Op(0x07).bytes();
    // The zero ends the action list. With it the record has 10 bytes: 7 for the push of "hi", 1
    // each for trace and stop, and this one. The header expected in the source test gives that
    // size.
    frame.push_back(0);
    // DefineButton2: id, flags, offset to the conditions (3: past itself and the end of the
    // empty character list), then the last condition (size 0) on release.
    const swftest::Bytes b2 = Body().U16(9).U8(0).U16(3).U8(0).U16(0).U16(0x08).Raw({0x04, 0x00}).Get();
    return swftest::Movie({{12, frame},
                           {39, Body().U16(3).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()},
                           {59, Body().U16(3).Raw({0x06, 0x00}).Get()},
                           {34, b2},
                           {1, {}}});
}

// Counts matches that do not overlap, since the search goes on behind each hit. The searched text
// must not be empty, or the position would never move.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

TEST_F(ToolFiles, DumpsAndListsAbcBlocks) {
    // A frame action, then a DoABC and a DoABC2 block (the builder's sample block).
    swftest::Bytes frame = As2().Op(0x07).bytes();
    frame.push_back(0);
    // Both ABC blocks are numbered in one sequence whatever their tag, which is why DoABC2 is
    // expected as block 2.
    const std::string movie = Write("abc.swf", swftest::Movie({{12, frame},
                                                                {72, abcblocks::SampleBody(SwfTag::DoABC)},
                                                                {82, abcblocks::SampleBody(SwfTag::DoABC2)},
                                                                {1, {}}}));
    // Without --dump the ABC blocks show their source; --as2 and --as3 keep one kind.
    const ToolRun plain = Tool(movie);
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("stop ();"), std::string::npos);
    EXPECT_NE(plain.out.find("// DoABC block 1 ("), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("// DoABC2 block 2 ("), std::string::npos);
    EXPECT_EQ(Count(plain.out, "//script count: 1\n"), 2u) << plain.out;
    EXPECT_NE(plain.out.find("class Main extends Sprite"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("Constant Pool"), std::string::npos);
    const ToolRun as2 = Tool("--as2 " + movie);
    EXPECT_NE(as2.out.find("stop ();"), std::string::npos);
    // This prefix also matches "// DoABC2", so one check rules out both kinds of block.
    EXPECT_EQ(as2.out.find("// DoABC"), std::string::npos);
    const ToolRun as3 = Tool("--as3 " + movie);
    EXPECT_EQ(as3.out.find("stop ();"), std::string::npos);
    EXPECT_EQ(Count(as3.out, "//script count: 1\n"), 2u);

    const ToolRun dump = Tool("--dump " + movie);
    EXPECT_EQ(dump.status, 0);
    EXPECT_NE(dump.out.find("stop ();"), std::string::npos);
    const size_t first = dump.out.find("// DoABC block 1 (");
    const size_t second = dump.out.find("// DoABC2 block 2 (");
    // ASSERT, because the order check below means nothing if either header was not found.
    ASSERT_NE(first, std::string::npos) << dump.out;
    ASSERT_NE(second, std::string::npos) << dump.out;
    EXPECT_LT(first, second);
    EXPECT_EQ(Count(dump.out, "// major version46\n"), 2u) << dump.out;
    EXPECT_EQ(Count(dump.out, "// Constant Pool //\n"), 2u);
    EXPECT_EQ(dump.out.find("_as3_returnvoid"), std::string::npos);  // no listings without --list
    EXPECT_EQ(dump.out.find('\r'), std::string::npos);

    const ToolRun list = Tool("--dump --list " + movie);
    EXPECT_EQ(list.status, 0);
    // At least one per block. The exact number depends on how many methods the sample block has.
    EXPECT_GE(Count(list.out, "_as3_returnvoid"), 2u) << list.out;
    EXPECT_GT(list.out.size(), dump.out.size());
    // No --list here, yet the listing is expected: --bytes brings it along and adds the bytes, so
    // the output is longer than with --list.
    const ToolRun bytes = Tool("--bytes --dump " + movie);
    EXPECT_EQ(bytes.status, 0);
    EXPECT_GE(Count(bytes.out, "_as3_returnvoid"), 2u);
    EXPECT_GT(bytes.out.size(), list.out.size());

    // A damaged block (cut in the constant pool) is still dumped, and the tool goes on.
    swftest::Bytes cut = abcblocks::SampleBody(SwfTag::DoABC);
    cut.resize(20);
    const ToolRun damaged = Tool("--dump --list " + Write("cut.swf", swftest::Movie({{72, cut}, {1, {}}})) + " " + movie);
    EXPECT_EQ(damaged.status, 0);
    // Block numbers start again at 1 for each file, so the header appears once for the cut file
    // and once for the intact movie. The second one shows that the tool went on.
    EXPECT_EQ(Count(damaged.out, "// DoABC block 1 ("), 2u);
}

TEST_F(ToolFiles, DecompilesListsAndRefuses) {
    const std::string movie = Write("movie.swf", Fixture());
    const std::string text = Write("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});

    const ToolRun source = Tool(movie);
    EXPECT_EQ(source.status, 0);
    // The expected text includes the header, so a wrong frame number or byte count fails as well
    // as wrong source.
    EXPECT_NE(source.out.find("// DoAction in main timeline, frame 1 (10 bytes)\ntrace (\"hi\");\nstop ();\n"),
              std::string::npos) << source.out;
    EXPECT_NE(source.out.find("// DoInitAction of sprite 3 (2 bytes)\n"
                              "// [Initial MovieClip Action of sprite 3]\n#initclip 1\nplay ();\n#endinitclip\n"),
              std::string::npos) << source.out;
    // The condition 0x8 from the button record has to come out as on (release), with the action
    // indented inside its block.
    EXPECT_NE(source.out.find("// button condition 0x8 of button 9 (2 bytes)\non (release)\n{\n    nextFrame ();\n}\n"),
              std::string::npos) << source.out;
    EXPECT_EQ(source.out.find('\r'), std::string::npos);

    const ToolRun list = Tool("--list " + movie);
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("\t_push \"hi\"\n\t_trace\n\t_stop\n"), std::string::npos) << list.out;
    const ToolRun bytes = Tool("--bytes " + movie);
    EXPECT_EQ(bytes.status, 0);
    EXPECT_NE(bytes.out.find("07"), std::string::npos);
    EXPECT_GT(bytes.out.size(), list.out.size());

    // A file that does not read: status 1, and the other files are still shown.
    const ToolRun bad = Tool(text + " " + movie);
    // One unreadable file decides the exit status even though a good one follows it. A missing
    // file gives the same status.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("stop ();"), std::string::npos);
    EXPECT_EQ(Tool(std::string("'").append((dir_ / "missing.swf").string()).append("'")).status, 1);
    // A cut movie is still no crash.
    swftest::Bytes cut = Fixture();
    cut.resize(cut.size() / 2);
    const int cutStatus = Tool(Write("cut.swf", cut)).status;
    // Half a movie may be accepted or refused. What is ruled out is a crash, which would show as
    // 128 or more.
    EXPECT_TRUE(cutStatus == 0 || cutStatus == 1) << cutStatus;
    // Usage errors.
    EXPECT_EQ(Tool("").status, 2);
    // Status 2 is kept for a wrong command line, here no file at all and an unknown option, and
    // stays distinct from the 1 for an unreadable file.
    EXPECT_EQ(Tool("--frobnicate " + movie).status, 2);
}

TEST(PlDecompileCorpus, AFewRealMovies) {
    const fs::path dir = fs::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".swf") files.push_back(e.path());
    }
    // The directory is listed in no fixed order; sorting makes each run pick the same files.
    std::sort(files.begin(), files.end());
    size_t shown = 0;
    // Spreads up to six picks over the list. With 100 files the step is 17 and takes 0, 17, 34,
    // 51, 68 and 85; with 3 files the step is 1 and takes all. An empty list runs no round.
    for (size_t i = 0; i < files.size() && shown < 6; i += files.size() / 6 + 1, ++shown) {
        SCOPED_TRACE(files[i].string());
        // The option is joined directly to the quoted path, so it needs its trailing space.
        for (const char* opt : {"", "--bytes "}) {
            const ToolRun r = Tool(std::string(opt) + "'" + files[i].string() + "'");
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
            if (r.status == 0) {
                // A match at position 0 means the output opens with a comment header.
                EXPECT_EQ(r.out.rfind("// ", 0), 0u);
            }
        }
    }
}

// Compares the tool with abcblocks::FromFile, which lists the blocks of the same file: the number
// of headers and of constant pools must equal its count.
TEST(PlDecompileCorpus, DumpsEveryAbcBlockOfARealMovie) {
    const fs::path dir = fs::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".swf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    size_t shown = 0;
    for (const fs::path& f : files) {
        if (shown == 2) break;
        const auto blocks = abcblocks::FromFile(f);
        // Movies without blocks or above 64 KiB are passed over before shown is raised, so the
        // limit of two counts only movies that are really checked.
        if (blocks.empty() || fs::file_size(f) > 64 * 1024) continue;
        ++shown;
        SCOPED_TRACE(f.string());
        const ToolRun r = Tool("--dump --list '" + f.string() + "'");
        ASSERT_EQ(r.status, 0);
        // The prefix covers the headers of both tags, so each block adds one whichever kind it is.
        EXPECT_EQ(Count(r.out, "// DoABC"), blocks.size());
        EXPECT_EQ(Count(r.out, "// Constant Pool //\n"), blocks.size());
    }
    // Reports a skip when no movie qualified, so that a run without a single check does not look
    // like a pass.
    if (shown == 0) GTEST_SKIP() << "no movie with ABC blocks";
}
