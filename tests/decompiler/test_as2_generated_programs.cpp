// The generated programs of flow_programs.h as ActionScript 1/2 actions, laid out as the authoring
// compiler lays them out: the printed source and the actions are run on a few parameters and must
// trace the same values. PLINDORIA_AS2_FLOW_SEEDS=FIRST-LAST runs other seeds by hand.
#include "as2_flow_programs.h"
#include "flow_source.h"

#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Source(const as2test::Bytes& code) {
    RegisterActionDecompiler();
    CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0, nullptr, 0,
                        0);
    std::string out;
    for (const char c : s.Decompile(0, 1, 2)) {
        if (c != '\r') out += c;
    }
    return out;
}

// What is wrong with the printed source of the program, or empty.
std::string Problem(const as2test::Bytes& code, std::string& text) {
    text = Source(code);
    for (const char* form : {"unstructured", "goto", "Jump to"}) {
        if (text.find(form) != std::string::npos) return std::string("it holds \"") + form + "\"";
    }
    std::string error;
    const auto parsed = flow::ParseSource(text, error);
    if (!parsed) return "the source does not parse: " + error;
    for (const auto& [p1, p2] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 3}, {-1, 4}, {4, -1}}) {
        const flow::Run want = as2flow::RunActions(code, p1, p2);
        const flow::Run got = flow::RunSource(*parsed, flow::Value::Number(p1), flow::Value::Number(p2));
        if (!(want == got)) {
            return "with (" + std::to_string(p1) + ", " + std::to_string(p2) + ") the actions do " + want.Text() +
                   " and the source " + got.Text();
        }
    }
    return std::string();
}

// The faulty texts by kind, from the problem Problem() names.
struct Faults {
    size_t wrong = 0, unparsed = 0, unstructured = 0;
    void Count(const std::string& problem) {
        if (problem.rfind("the source does not parse", 0) == 0) {
            ++unparsed;
        } else if (problem.rfind("it holds", 0) == 0) {
            ++unstructured;
        } else {
            ++wrong;
        }
    }
    size_t Total() const { return wrong + unparsed + unstructured; }
};

TEST(As2GeneratedPrograms, MeanWhatTheirActionsDo) {
    uint64_t first = 1, last = 60;
    // Seeds past the range that caught faults: returns written as jumps to the end that printed as a
    // break of a switch, a break at the top level, or a `// Jump to` out of nested loops.
    std::vector<uint64_t> seeds = {325, 832, 910, 1369};
    if (const char* range = std::getenv("PLINDORIA_AS2_FLOW_SEEDS")) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(range, "%llu-%llu", &a, &b) == 2 && a >= 1 && a <= b) first = a, last = b, seeds.clear();
    }
    std::vector<uint64_t> extra = std::move(seeds);
    seeds.clear();
    for (uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    seeds.insert(seeds.end(), extra.begin(), extra.end());
    size_t programs = 0;
    Faults faults;
    for (const uint64_t seed : seeds) {
        const flow::Program program = flow::Generate(seed);
        if (as2flow::HasTry(program)) continue;
        ++programs;
        std::string text;
        const std::string problem = Problem(as2flow::Compiler(program).Compile(), text);
        if (problem.empty()) continue;
        faults.Count(problem);
        if (faults.Total() <= 3) {
            ADD_FAILURE() << "program " << seed << ": " << problem << "\n"
                          << flow::ProgramText(program) << "\nprinted:\n"
                          << text;
        } else {
            std::printf("program %llu: %s\n", static_cast<unsigned long long>(seed), problem.c_str());
        }
    }
    std::printf("%zu programs without a try: %zu wrong, %zu do not parse, %zu unstructured\n", programs, faults.wrong,
                faults.unparsed, faults.unstructured);
    EXPECT_EQ(faults.Total(), 0u);
}

// The same programs with their blocks in random orders (jumps where a fall-through breaks): the
// counts of faulty texts may only fall. PLINDORIA_AS2_ORDER_SEEDS=FIRST-LAST runs other programs, and
// PLINDORIA_AS2_ORDER_PRINT=1 prints each faulty text.
TEST(As2GeneratedPrograms, InRandomBlockOrdersGetNoWorse) {
    uint64_t first = 1, last = 60;
    if (const char* range = std::getenv("PLINDORIA_AS2_ORDER_SEEDS")) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(range, "%llu-%llu", &a, &b) == 2 && a >= 1 && a <= b) first = a, last = b;
    }
    size_t texts = 0;
    Faults faults;
    for (uint64_t seed = first; seed <= last; ++seed) {
        const flow::Program program = flow::Generate(seed);
        if (as2flow::HasTry(program)) continue;
        const as2test::Bytes code = as2flow::Compiler(program).Compile();
        for (uint64_t order = 1; order <= 4; ++order) {
            const as2test::Bytes shuffled = as2flow::Shuffled(code, seed * 7919 + order);
            ASSERT_FALSE(shuffled.empty()) << "program " << seed;
            // The shuffled actions do what the program's do.
            for (const auto& [p1, p2] : {std::pair{0, 0}, {2, 1}, {-1, 4}}) {
                ASSERT_EQ(as2flow::RunActions(shuffled, p1, p2), as2flow::RunActions(code, p1, p2))
                    << "program " << seed << " order " << order;
            }
            ++texts;
            std::string text;
            const std::string problem = Problem(shuffled, text);
            if (problem.empty()) continue;
            faults.Count(problem);
            std::printf("program %llu order %llu: %s\n", static_cast<unsigned long long>(seed),
                        static_cast<unsigned long long>(order), problem.c_str());
            if (std::getenv("PLINDORIA_AS2_ORDER_PRINT")) std::printf("%s\n", text.c_str());
        }
    }
    std::printf("%zu texts in random block orders: %zu wrong, %zu do not parse, %zu unstructured\n", texts, faults.wrong,
                faults.unparsed, faults.unstructured);
    if (first == 1 && last == 60) {
        // 68 texts.
        EXPECT_LE(faults.wrong, 4u);
        EXPECT_LE(faults.unparsed, 28u);
        EXPECT_EQ(faults.unstructured, 0u);
    }
}

}  // namespace
