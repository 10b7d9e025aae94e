// Every real movie of the shared corpus parses: no crash, no sanitizer report, no "ERROR: " line
// and no record running past its tag on a file the SWF format calls valid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "swf/swfparse.h"

namespace {
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(SwfCorpus, EveryMovieParses) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    size_t files = 0, lzma = 0, tags = 0, frames = 0, actions = 0, abc = 0;
    std::vector<std::string> problems;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        ++files;
        const std::vector<uint8_t> bytes = ReadFile(entry.path());
        CSWFParse p;
        p.fileName = entry.path().filename().string();
        const bool ok = p.ParseMemory(bytes.data(), bytes.size());
        if (bytes.size() >= 3 && bytes[0] == 'Z' && bytes[1] == 'W' && bytes[2] == 'S') {
            ++lzma;
            EXPECT_FALSE(ok);
            EXPECT_EQ(p.status(), SwfParseStatus::kLzmaUnsupported) << p.fileName;
            continue;
        }
        tags += p.Root().children.size();
        frames += p.Root().frames.size();
        for (const auto& f : p.Root().frames) actions += f->actions.size();
        abc += p.AbcFiles().size();
        if (!ok || !p.errors().empty() || p.damagedRecords() != 0) {
            problems.push_back(p.fileName + (p.errors().empty() ? std::string() : ": " + p.errors().front()) +
                               " damaged records " + std::to_string(p.damagedRecords()));
        }
    }
    EXPECT_GT(files, 400u);
    // The corpus holds real content: definitions, frames, frame actions and ABC blocks.
    EXPECT_GT(tags, files);
    EXPECT_GT(frames, files);
    EXPECT_GT(actions, 100u);
    EXPECT_GT(abc, 100u);
    std::printf("%zu files, %zu LZMA, %zu definitions, %zu root frames, %zu frame actions, %zu ABC blocks\n", files,
                lzma, tags, frames, actions, abc);
    EXPECT_GE(lzma, 5u);  // LZMA-compressed movies are refused as such
    for (const std::string& s : problems) ADD_FAILURE() << s;
}
