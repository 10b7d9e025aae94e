// The engine-only export program: the first frame of the corpus's visual and acid movies drawn
// without a crash, compared with the reference pictures where the corpus has one (each movie
// keeping its floor of close pixels); and its answers to wrong arguments and unreadable input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/png_glue.h"
#include "tests/support/temp_folder.h"

#ifdef PLINDORIA_EXPORT_TOOL

namespace {

namespace fs = std::filesystem;

int RunTool(const std::string& args) {
    const std::string cmd = std::string("'") + PLINDORIA_EXPORT_TOOL + "' " + args + " 2>/dev/null";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

std::string Quoted(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool DecodePng(const fs::path& p, DecodedImage32& out) {
    const std::vector<uint8_t> bytes = ReadBytes(p);
    return !bytes.empty() && DecodePngFromMemory(bytes.data(), bytes.size(), out);
}

// The share of pixels whose red, green and blue all lie within 24 levels of the reference's.
double ShareWithin24(const DecodedImage32& ours, const DecodedImage32& ref) {
    if (ours.width != ref.width || ours.height != ref.height || ref.pixels.empty()) return 0;
    size_t close = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i) {
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const int a = int((ours.pixels[i] >> (8 * k)) & 0xFF), b = int((ref.pixels[i] >> (8 * k)) & 0xFF);
            ok = ok && std::abs(a - b) <= 24;
        }
        close += ok;
    }
    return double(close) / double(ref.pixels.size());
}

}  // namespace

class ExportTool : public test_files::TempFolder {};

TEST_F(ExportTool, WrongArgumentsAndUnreadableInput) {
    EXPECT_EQ(RunTool(""), 2);
    EXPECT_EQ(RunTool("a.swf b.png 10"), 2);
    EXPECT_EQ(RunTool("a.swf b.png 0 10"), 2);
    EXPECT_EQ(RunTool("a.swf b.png 10 x"), 2);
    EXPECT_EQ(RunTool(Quoted(Path("missing.swf")) + " " + Quoted(Path("out.png"))), 1);
    {
        std::ofstream junk(Path("junk.swf"), std::ios::binary);
        junk << "PNG? this is not a movie at all";
    }
    EXPECT_EQ(RunTool(Quoted(Path("junk.swf")) + " " + Quoted(Path("out.png"))), 1);
    EXPECT_FALSE(fs::exists(Path("out.png")));
}

// The movies with a reference picture and the share of pixels each must keep within 24 levels of
// it: a little under what the renderer reaches today, far above what a blank or wrong frame
// reaches. A movie that gains a reference picture gets a row here.
struct ReferenceFloor {
    const char* movie;
    double floor;
};
constexpr ReferenceFloor kReferenceFloors[] = {
    {"visual__blend_modes__difference__test.swf", 0.77},        // today 79.1 %
    {"from_shumway__acid__acid-gradient__test.swf", 0.96},      // today 98.1 %
    {"visual__gradient_nonsequential_ratios__test.swf", 0.97},  // today 98.8 %
};

TEST_F(ExportTool, CorpusFirstFrames) {
    const fs::path dir = fs::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    int drawn = 0, compared = 0;
    std::map<std::string, double> shares;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".swf") continue;
        if (name.rfind("visual__", 0) != 0 && name.rfind("from_shumway__acid", 0) != 0) continue;
        const fs::path out = fs::path(Path(name + ".png"));
        ASSERT_EQ(RunTool(Quoted(entry.path()) + " " + Quoted(out)), 0) << name;
        DecodedImage32 ours;
        ASSERT_TRUE(DecodePng(out, ours)) << name;
        ++drawn;
        fs::path ref = entry.path();
        ref.replace_extension(".png");
        DecodedImage32 want;
        if (!fs::exists(ref) || !DecodePng(ref, want)) continue;
        ++compared;
        EXPECT_EQ(ours.width, want.width) << name;
        EXPECT_EQ(ours.height, want.height) << name;
        const double share = ShareWithin24(ours, want);
        std::printf("[ export   ] %s: %.1f %% of pixels within 24 levels\n", name.c_str(), share * 100);
        shares[name] = share;
    }
    std::printf("[ export   ] %d movies drawn, %d compared with a reference\n", drawn, compared);
    EXPECT_GT(drawn, 0);
    for (const ReferenceFloor& row : kReferenceFloors) {
        const auto it = shares.find(row.movie);
        if (it == shares.end()) {
            ADD_FAILURE() << row.movie << ": not drawn and compared with its reference picture";
            continue;
        }
        EXPECT_GE(it->second, row.floor) << row.movie << ": too few pixels within 24 levels of the reference";
        shares.erase(it);
    }
    for (const auto& [movie, share] : shares) ADD_FAILURE() << movie << " has a reference picture but no floor";
}

TEST_F(ExportTool, ScalesToTheGivenSize) {
    const fs::path movie = fs::path(PLINDORIA_CORPUS_DIR) / "swf" / "visual__gradient_nonsequential_ratios__test.swf";
    if (!fs::exists(movie)) GTEST_SKIP() << "no SWF corpus";
    ASSERT_EQ(RunTool(Quoted(movie) + " " + Quoted(Path("small.png")) + " 40 30"), 0);
    DecodedImage32 small;
    ASSERT_TRUE(DecodePng(Path("small.png"), small));
    EXPECT_EQ(small.width, 40u);
    EXPECT_EQ(small.height, 30u);
}

#endif
