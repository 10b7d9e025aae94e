// Every program's set-up is RegisterEngine(): the list of entry points below is checked against
// the tree (every main() and fuzz initialiser is on it), each calls RegisterEngine() first (or, in
// the programs that link part of the engine, RegisterLinkedFolders(), the same registrations limited
// to the folders they link), and no other file of the program, tools, fuzz targets or benchmarks
// registers types, hooks or tools of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/toolfactory.h"
#include "editor/tooltable.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "model/obj.h"
#include "startup/registerengine.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = PLINDORIA_SOURCE_DIR;

// The entry points: the file, the function whose body starts the program, and the call it starts
// with: RegisterEngine() in the programs that link the whole engine, RegisterLinkedFolders() in the
// shared mains of the programs that link part of it (folder tests, fuzz targets, benchmarks).
struct EntryPoint {
    const char* file;
    const char* function;
    const char* first = "RegisterEngine();";
};
constexpr const char* kLinked = "RegisterLinkedFolders();";
const EntryPoint kEntryPoints[] = {
    {"app/ui/main.cpp", "int main("},
    {"tools/plindoria-export/main.cpp", "int main("},
    {"tools/pdvpack/main.cpp", "int main("},
    {"tools/mkswffont/main.cpp", "int main("},
    {"tools/mkresources/main.cpp", "int main("},
    {"tools/mktemplates/main.cpp", "int main("},
    {"tools/mkreference/main.cpp", "int main("},
    {"tools/pl_decompile/main.cpp", "int main("},
    {"fuzz/engine_init.cpp", "LLVMFuzzerInitialize(", kLinked},
    {"bench/bench_main.cpp", "int main(", kLinked},
    {"bench/bench_startup.cpp", "int main("},
    {"bench/bench_typing.cpp", "int main("},
    {"bench/bench_canvas.cpp", "int main("},
    {"bench/bench_flexlist.cpp", "int main("},
    {"bench/bench_templates.cpp", "int main("},
    {"bench/bench_schemestrip.cpp", "int main("},
    {"bench/bench_effectpreview.cpp", "int main("},
    {"tests/support/test_main.cpp", "int main(", kLinked},
    {"tests/support/qt_test_main.cpp", "int main("},
    {"tests/support/qt_linked_test_main.cpp", "int main(", kLinked},
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every C++ source of the tree outside the build folders.
std::vector<fs::path> Sources() {
    std::vector<fs::path> out;
    for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.starts_with(".") || name == "corpus")) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h")) out.push_back(fs::relative(it->path(), kRoot));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first statement of the function's body, up to its ';'.
std::string FirstStatement(const std::string& text, const std::string& function) {
    const size_t at = text.find(function);
    if (at == std::string::npos) return {};
    const size_t open = text.find('{', at);
    if (open == std::string::npos) return {};
    const size_t end = text.find(';', open);
    std::string statement = text.substr(open + 1, end == std::string::npos ? std::string::npos : end - open);
    statement.erase(std::remove_if(statement.begin(), statement.end(), [](char c) { return std::isspace(uint8_t(c)); }),
                    statement.end());
    return statement;
}

}  // namespace

TEST(EntryPoints, EachStartsWithRegisterEngine) {
    for (const EntryPoint& entry : kEntryPoints) {
        const fs::path path = kRoot / entry.file;
        ASSERT_TRUE(fs::exists(path)) << entry.file;
        EXPECT_EQ(FirstStatement(ReadText(path), entry.function), entry.first) << entry.file;
    }
    // RegisterEngine() is the same list with every folder in.
    const std::string root = ReadText(kRoot / "startup/registerengine.cpp");
    EXPECT_EQ(FirstStatement(root, "void RegisterEngine("), kLinked);
    const size_t all = root.find("#define PLINDORIA_LINKS_ALL 1");
    ASSERT_NE(all, std::string::npos);
    EXPECT_LT(all, root.find("#include \"startup/registerfolders.h\""));
    // The replay driver of the fuzz targets runs their initialiser (engine_init.cpp) first too.
    EXPECT_EQ(FirstStatement(ReadText(kRoot / "fuzz/replay_main.cpp"), "int main("),
              "LLVMFuzzerInitialize(&argc,&argv);");
}

TEST(EntryPoints, TheListHoldsEveryMain) {
    std::set<std::string> listed;
    for (const EntryPoint& entry : kEntryPoints) listed.insert(entry.file);
    listed.insert("fuzz/replay_main.cpp");
    const std::regex mainDefinition(R"((^|\n)\s*int\s+main\s*\()");
    const std::regex fuzzInitialiser(R"(int\s+LLVMFuzzerInitialize\s*\([^)]*\)\s*\{)");
    for (const fs::path& file : Sources()) {
        const std::string text = ReadText(kRoot / file);
        if (std::regex_search(text, mainDefinition) || std::regex_search(text, fuzzInitialiser)) {
            EXPECT_TRUE(listed.count(file.string())) << file << " has a main() that is not on the list";
        }
        // The library's own mains would skip the engine's composition.
        EXPECT_EQ(text.find(std::string("BENCHMARK") + "_MAIN("), std::string::npos) << file;
    }
}

TEST(EntryPoints, NoOtherFileRegistersTheEngine) {
    // The registrations RegisterEngine() makes, and the files that may call them: the composition
    // root and the registrations' own chain (timeline types install the decompiler and the clip
    // types, which install the geometry types).
    const char* const calls[] = {"RegisterActionDecompiler", "RegisterTimelineTypes", "RegisterClipObjectTypes",
                                 "RegisterGeometryTypes",    "RegisterTextTypes",     "InstallTextEffectHooks",
                                 "InstallStandardTools",     "InstallKeeperClipView",
                                 "InstallTextFormatSeams"};
    const std::set<std::string> allowed = {"startup/registerengine.cpp", "startup/registerfolders.h",
                                           "timeline/timeline.cpp",
                                           "timeline/mcobj.cpp",
                                           "text/text.cpp",              "text/effecttext.cpp",
                                           "canvas/toolfactory.cpp",     "geometry/morphshape.cpp"};
    for (const fs::path& file : Sources()) {
        const std::string name = file.string();
        if (name.starts_with("tests/") || allowed.count(name)) continue;
        std::istringstream lines(ReadText(kRoot / file));
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            const size_t code = line.find_first_not_of(" \t");
            if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
            for (const char* call : calls) {
                const size_t at = line.find(std::string(call) + "()");
                if (at == std::string::npos) continue;
                const bool declaration = line.compare(code, 5, "void ") == 0;
                const bool partOfName = at > 0 && (std::isalnum(uint8_t(line[at - 1])) || line[at - 1] == '_');
                EXPECT_TRUE(declaration || partOfName)
                    << name << ":" << number << " calls " << call << "(); RegisterEngine() does";
            }
        }
    }
}

// Each folder the partial list names is an engine folder, and the whole-engine switch names it too,
// so RegisterEngine() misses none.
TEST(EntryPoints, EveryFolderRegistrationIsInTheWholeEngine) {
    const std::string text = ReadText(kRoot / "startup/registerfolders.h");
    const std::string cmake = ReadText(kRoot / "CMakeLists.txt");
    const std::regex guard(R"(#if PLINDORIA_LINKS_([A-Z_]+))");
    std::set<std::string> guarded;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), guard); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "ALL") guarded.insert((*it)[1]);
    ASSERT_FALSE(guarded.empty());
    for (const std::string& folder : guarded) {
        std::string lower = folder;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
        EXPECT_NE(cmake.find(" " + lower + " "), std::string::npos) << folder << " is not an engine folder";
        EXPECT_NE(text.find("#define PLINDORIA_LINKS_" + folder + " 1"), std::string::npos)
            << folder << " is missing from PLINDORIA_LINKS_ALL";
    }
}

TEST(EntryPoints, RegisterEngineInstallsTypesDecompilerTextAndTools) {
    RegisterEngine();  // again: harmless
    for (const uint16_t code : {kepObjShapeClip, kepObjButton, kepObjSymbol, kepObjGroup, kepObjMorphShape,
                                kepObjFont, kepObjText})
        EXPECT_TRUE(IsObjectTypeRegistered(code)) << code;
    EXPECT_NE(kepLibrary::s_fontHooks.create, nullptr);
    EXPECT_NE(GetToolFactory(), nullptr);
    EXPECT_NE(kepDataKeeper::GetInstance()->GetHooks().currentFrame, nullptr);
}
