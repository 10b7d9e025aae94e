// The engine-only export program: the first frame of the corpus's visual and acid movies drawn
// without a crash, compared with the reference pictures where the corpus has one (each movie
// keeping its floor of close pixels); what it says of a picture that lacks parts of the frame;
// and its answers to wrong arguments and unreadable input.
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
#include "tests/support/large_shape_tags.h"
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

// A movie of one square with a blur of 255 px in 31 passes (its picture would pass the pixel cap
// at any scale): the picture is written without it, and the program says so on standard error.
TEST_F(ExportTool, APictureLackingEffectsSaysSo) {
    static const uint8_t kMovie[] = {
        0x46, 0x57, 0x53, 0x0A, 0x65, 0x00, 0x00, 0x00, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,
        0x00, 0x18, 0x01, 0x00, 0x43, 0x02, 0xFF, 0xFF, 0xFF, 0x9D, 0x00, 0x01, 0x00, 0x60, 0x00, 0x25, 0x80,
        0x00, 0x25, 0x80, 0x01, 0x00, 0x28, 0x5A, 0xC8, 0x00, 0x10, 0x14, 0x41, 0xE8, 0x4B, 0x0E, 0x94, 0xB0,
        0xE8, 0xB5, 0x0E, 0x9B, 0x50, 0x00, 0xCF, 0x09, 0x02, 0x00, 0x01, 0x00, 0x85, 0x06, 0x02, 0x01, 0x00,
        0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x95, 0x11, 0x06, 0x01, 0x01, 0x00, 0x02, 0x00, 0x18, 0xFA, 0x0F,
        0xA0, 0x01, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xF8, 0x40, 0x00, 0x00, 0x00};
    {
        std::ofstream movie(Path("blur.swf"), std::ios::binary);
        movie.write(reinterpret_cast<const char*>(kMovie), sizeof kMovie);
    }
    const std::string cmd = std::string("'") + PLINDORIA_EXPORT_TOOL + "' " + Quoted(Path("blur.swf")) + " " +
                            Quoted(Path("out.png")) + " 2>" + Quoted(Path("err.txt"));
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    DecodedImage32 picture;
    ASSERT_TRUE(DecodePng(Path("out.png"), picture));
    EXPECT_EQ(picture.width, 550u);
    const std::vector<uint8_t> err = ReadBytes(Path("err.txt"));
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("would pass the pixel cap"), std::string::npos) << text;
    EXPECT_NE(text.find("lacks effects of the frame (filters left out: 1"), std::string::npos) << text;
}

// A movie's shape of 1,400 long strokes crossing each other (some 490,000 crossings, past the
// planarizing bound) is drawn, and nothing is said of it; a morph shape whose start crosses itself
// some two million times is left out of the import, and the program says so. Exit status 0.
TEST_F(ExportTool, CrossingStrokesAreDrawnAndMorphsLeftOutAreSaid) {
    using largeshape::CrossingStrokes;
    struct Case {
        const char* name;
        swftest::Bytes movie;
        bool drawn;       // the picture is mostly dark
        const char* said;  // on standard error (empty: nothing)
    };
    const Case cases[] = {
        {"strokes",
         swftest::Movie({{2, largeshape::StrokedShape(1, CrossingStrokes(1400, 20000), 0, 20000, 0, 20000)},
                         {26, swftest::Body().U8(0x02).U16(1).U16(1).Get()},
                         {1, {}}},
                        10, false, FRect(0, 20000, 0, 20000)),
         true, ""},
        {"morph",
         swftest::Movie({{46, largeshape::Morph(1, {largeshape::StarPolygon(2000, 999, 3000)},
                                                  {largeshape::StarPolygon(2000, 1, 3000)})},
                         {26, swftest::Body().U8(0x02).U16(1).U16(1).Get()},
                         {1, {}}}),
         false, "lacks shapes of the movie: 1 of them take too much work to build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Path(std::string(c.name) + ".swf"), out = Path(std::string(c.name) + ".png");
        {
            std::ofstream movie(in, std::ios::binary);
            movie.write(reinterpret_cast<const char*>(c.movie.data()), std::streamsize(c.movie.size()));
        }
        const std::string cmd = std::string("'") + PLINDORIA_EXPORT_TOOL + "' " + Quoted(in) + " " + Quoted(out) +
                                " 100 100 2>" + Quoted(Path("err.txt"));
        const int st = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        DecodedImage32 picture;
        ASSERT_TRUE(DecodePng(out, picture));
        size_t dark = 0;
        for (uint32_t p : picture.pixels) dark += (p & 0xFF) < 128;
        if (c.drawn) {
            EXPECT_GT(dark, picture.pixels.size() / 2);
        }
        const std::vector<uint8_t> err = ReadBytes(Path("err.txt"));
        const std::string text(err.begin(), err.end());
        if (*c.said == 0) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
        }
    }
}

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
