// The decompiled text of every movie of the corpus, both decompilers as the program shows them
// (action blocks through their segments, ABC blocks through the source writer), holds none of
// the forms that only a lost operand or a lost statement makes: a nested-function marker, a line
// beginning with "= ", an empty condition, a construction through the activation object or of a
// catch scope, an "instanceof" without its right operand; and the ABC texts read as source, with
// no empty try closed as a catch, no regular expression or XML literal escaped as a string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "abc_blocks.h"
#include "abc_source_fixture.h"
#include "decompiler/abcsource.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"
#include "swf_action_blocks.h"

namespace {

// The broken form a line holds, or null.
const char* BrokenForm(std::string_view line) {
    if (line.find("@%@") != std::string_view::npos) return "nested-function marker";
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first).starts_with("= ")) return "empty left side";
    if (line.find("if ()") != std::string_view::npos || line.find("while ()") != std::string_view::npos) {
        return "empty condition";
    }
    if (line.find("new activation.") != std::string_view::npos) return "call through the activation";
    if (line.find("new catch") != std::string_view::npos) return "catch scope as a construction";
    if (line.find("\x01") != std::string_view::npos) return "nested-function marker";
    for (size_t at = line.find("instanceof"); at != std::string_view::npos; at = line.find("instanceof", at + 1)) {
        const size_t next = line.find_first_not_of(' ', at + 10);
        if (next == std::string_view::npos || line[next] == ')' || line.substr(next).starts_with("&&") ||
            line.substr(next).starts_with("||") || line[next] == ';') {
            return "instanceof without its right operand";
        }
    }
    return nullptr;
}

// The broken form of a whole ABC text, or null: one that does not read as source, and literals
// written with a string's escapes (a regular expression's class escapes doubled, an XML literal's
// quotes escaped).
const char* BrokenSourceForm(const std::string& text, std::string& detail) {
    std::vector<std::string> regexps, xmls;
    detail = abcsrc::SourceProblem(text, &regexps, &xmls);
    if (!detail.empty()) return "text that does not read as source";
    for (const std::string& r : regexps) {
        for (size_t at = r.find("\\\\"); at != std::string::npos; at = r.find("\\\\", at + 1)) {
            if (at + 2 < r.size() && std::string_view("sdwSDWbB").find(r[at + 2]) != std::string_view::npos) {
                detail = r;
                return "regular expression with doubled escapes";
            }
        }
    }
    for (const std::string& x : xmls) {
        if (x.find("\\\"") != std::string::npos) {
            detail = x.substr(0, 80);
            return "XML literal with escaped quotes";
        }
    }
    return nullptr;
}

// Checks every line of text; the first few faults are kept for the report.
void CheckLines(const std::string& text, const std::string& where, std::map<std::string, size_t>& counts,
                std::vector<std::string>& examples) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (const char* form = BrokenForm(line)) {
            ++counts[form];
            if (examples.size() < 20) examples.push_back(where + " (" + form + "): " + std::string(line));
        }
        at = end + 1;
    }
}

TEST(DecompiledCorpusForms, BrokenFormsAreRecognised) {
    for (const char* line : {"    x = @%@function ()@%@3@%@;", "        = foo();", "if ()", "    while ()",
                             "new activation.f();", "if (a instanceof )", "b = a instanceof  && c;",
                             "trace(new catch0.e);", "x = \x01@%@function ()\x01@%@2\x01@%@;"}) {
        EXPECT_NE(BrokenForm(line), nullptr) << line;
    }
    std::string detail;
    for (const char* text : {"try\r\n{\r\n}// end catch\r\n", "x = /\\\\s+/;\r\n",
                             "x = <a b=\\\"c\\\"/>;\r\n", "f(;\r\n", "catch (e)\r\n{\r\n}\r\n"}) {
        EXPECT_NE(BrokenSourceForm(text, detail), nullptr) << text;
    }
    for (const char* text : {"x = /\\s+/;\r\n", "x = /\\\\/;\r\n", "x = <a b=\"c\"/>;\r\n", "x = a / b / c;\r\n"}) {
        EXPECT_EQ(BrokenSourceForm(text, detail), nullptr) << text << " " << detail;
    }
    for (const char* line : {"x = y;", "if (a == b)", "a instanceof B && c", "// x = 1", "x == 1;"}) {
        EXPECT_EQ(BrokenForm(line), nullptr) << line;
    }
}

TEST(DecompiledCorpusForms, EveryMovieDecompilesWithoutBrokenForms) {
    const auto files = swfblocks::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "no SWF corpus";
    RegisterActionDecompiler();
    const std::map<std::string, uint8_t> kinds = {{"DoAction", CSWFActionSegment::kFrameAction},
                                                  {"DoInitAction", CSWFActionSegment::kInitAction},
                                                  {"Button", CSWFActionSegment::kButtonCondition},
                                                  {"ClipEvent", CSWFActionSegment::kClipEvent}};
    std::map<std::string, size_t> counts;
    std::vector<std::string> examples;
    size_t actionBlocks = 0, abcBlocks = 0, lines = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        for (const swfblocks::ActionBlock& block : swfblocks::FromFile(path)) {
            CSWFActionSegment s(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), block.version,
                                kinds.at(block.kind), 0, nullptr, 0, 0);
            const std::string& text = s.Decompile(1, 0, 4);
            CheckLines(text, name + " " + block.kind, counts, examples);
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
            ++actionBlocks;
        }
        for (const auto& blk : abcblocks::FromFile(path)) {
            AS3AbcFile file(blk.bytes.data(), static_cast<uint32_t>(blk.bytes.size()), blk.tagCode);
            std::string text;
            WriteAbcSource(file, text);
            CheckLines(text, name + " ABC", counts, examples);
            std::string detail;
            if (const char* form = BrokenSourceForm(text, detail)) {
                ++counts[form];
                if (examples.size() < 20) examples.push_back(name + " ABC (" + form + "): " + detail);
            }
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
            ++abcBlocks;
        }
    }
    std::printf("%zu action blocks, %zu ABC blocks, %zu lines\n", actionBlocks, abcBlocks, lines);
    for (const auto& [form, n] : counts) std::printf("  %s: %zu lines\n", form.c_str(), n);
    EXPECT_GT(actionBlocks, 300u);
    EXPECT_GT(abcBlocks, 300u);
    EXPECT_TRUE(counts.empty());
    for (const std::string& e : examples) ADD_FAILURE() << e;
}

}  // namespace
