// The general structuring step of the ActionScript 3 decompiler: whatever the layout of the
// control flow, the printed source is structured (no jump left as a comment, no lookupswitch left
// as its table) and means what the byte code does. Small structured programs are generated from
// a fixed seed, laid out in several compiler layouts, and both the byte code and the printed
// source are run on a few inputs: they must trace the same values and end the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "abc_source_fixture.h"
#include "decompiler/abcdecompiler.h"
#include "decompiler/abcsource.h"
#include "flow_programs.h"
#include "flow_source.h"

namespace {

using abcsrc::Asm;

// The printed source of code as a method body with two parameters; all: the general step writes
// the whole body, none of the passes' blocks kept.
std::string Decompile(abcsrc::Tables& t, const flow::Compiled& c, uint32_t locals, bool all = false) {
    const uint32_t m = t.Method(2, &c.code, locals);
    t.BodyOf(m).exceptions = c.exceptions;
    CAS3Decompiler d(t.abc, c.code, m);
    d.InitLocals(nullptr, t.abc.methods[m]);
    d.SetStructureAll(all);
    d.Decompile();
    AS3SourceWriter w(t.abc, 1, {});
    std::string out;
    w.PrintStatements(out, d, 0);
    return out;
}

// What keeps printed source from being structured source, or empty.
std::string Unstructured(const std::string& out) {
    for (const char* form : {"unstructured", "branch count is", "goto", "// Jump"}) {
        if (out.find(form) != std::string::npos) return std::string("it holds \"") + form + "\"";
    }
    return abcsrc::SourceProblem(out);
}

const std::vector<std::pair<flow::Value, flow::Value>>& Inputs() {
    using flow::Value;
    static const std::vector<std::pair<Value, Value>> inputs = {
        {Value::Number(0), Value::Number(0)},  {Value::Number(1), Value::Number(2)},
        {Value::Number(2), Value::Number(1)},  {Value::Number(3), Value::Number(3)},
        {Value::Number(-1), Value::Number(4)}, {Value::Number(4), Value::Number(-1)},
    };
    return inputs;
}

// Runs the byte code and the printed source on every input; the first difference, or empty.
std::string Differs(const flow::Compiled& code, int locals, const std::string& source) {
    std::string error;
    const auto program = flow::ParseSource(source, error);
    if (!program) return "the source does not parse: " + error;
    for (const auto& [p1, p2] : Inputs()) {
        const flow::Run expected = flow::RunCode(code, locals, p1, p2);
        const flow::Run got = flow::RunSource(*program, p1, p2);
        if (!(expected == got)) {
            return "with (" + p1.Text() + ", " + p2.Text() + ") the code does " + expected.Text() + " and the source " +
                   got.Text();
        }
    }
    return std::string();
}

// What the texts of a run of programs were: unstructured, not parsing, or meaning something else
// than the code (counted per layout too).
struct Tally {
    size_t texts = 0, unstructured = 0, unparsable = 0, wrong = 0, failures = 0, reported = 0;
    size_t moved = 0;  // reordered code that does not mean what the code in its own order does
    std::vector<size_t> perLayout;
};

// The program in each layout (its blocks in the order drawn from order, unless 0), printed by the
// passes and by the general step alone: counts the texts that are unstructured or differ from the
// code (the first few reported).
void WrongInLayouts(const flow::Program& program, const std::string& name, const std::vector<flow::Layout>& layouts,
                    Tally& tally, uint64_t order = 0, bool counted = false) {
    tally.perLayout.resize(layouts.size());
    for (size_t l = 0; l < layouts.size(); ++l) {
        const flow::Layout& layout = layouts[l];
        for (const bool all : {false, true}) {
            abcsrc::Tables t;
            const flow::Compiled laid = flow::Compiler(program, layout, t).Compile();
            const flow::Compiled code = order != 0 ? flow::InOtherOrder(laid, order) : laid;
            const std::string out = Decompile(t, code, static_cast<uint32_t>(code.locals), all);
            ++tally.texts;
            // PLINDORIA_FLOW_PRINT=1 shows every text by hand.
            if (std::getenv("PLINDORIA_FLOW_PRINT") != nullptr) {
                std::printf("%s, %s%s:\n%s\n", name.c_str(), layout.Name().c_str(), all ? ", general step" : "", out.c_str());
            }
            std::string problem;
            bool movedHere = false;
            if (order != 0) {
                // The blocks moved, the code means the same.
                for (const auto& [p1, p2] : Inputs()) {
                    const flow::Run before = flow::RunCode(laid, laid.locals, p1, p2);
                    const flow::Run after = flow::RunCode(code, code.locals, p1, p2);
                    if (!(before == after) && problem.empty()) {
                        problem = "the blocks in another order do " + after.Text() + ", in their own " + before.Text();
                    }
                }
                movedHere = !problem.empty();
                if (movedHere) ++tally.moved;
            }
            if (problem.empty()) {
                problem = Unstructured(out);
                if (!problem.empty()) ++(problem.find("holds") != std::string::npos ? tally.unstructured : tally.unparsable);
            }
            if (problem.empty()) {
                problem = Differs(code, code.locals, out);
                if (!problem.empty()) ++(problem.find("does not parse") != std::string::npos ? tally.unparsable : tally.wrong);
            }
            if (!problem.empty()) ++tally.perLayout[l];
            // PLINDORIA_FLOW_ONLY=TEXT by hand: reports only the problems that hold the text.
            const char* only = std::getenv("PLINDORIA_FLOW_ONLY");
            const bool shown = only == nullptr || problem.find(only) != std::string::npos;
            if (!problem.empty()) ++tally.failures;
            // Counted texts are reported by hand only (PLINDORIA_FLOW_ONLY); a reordering that
            // changed the code always.
            const bool report = !counted || only != nullptr || movedHere;
            if (!problem.empty() && shown && report && ++tally.reported <= 5) {
                ADD_FAILURE() << name << ", " << layout.Name() << (order != 0 ? ", blocks in order " + std::to_string(order) : "")
                              << (all ? ", every block by the general step" : "") << ": " << problem << "\n"
                              << flow::ProgramText(program) << "\nprinted:\n"
                              << out;
            }
        }
    }
}

// One program in every layout: the number of texts that are unstructured or differ.
size_t WrongInEveryLayout(const flow::Program& program, const std::string& name) {
    Tally tally;
    WrongInLayouts(program, name, flow::Layouts(), tally);
    return tally.failures;
}

// The seeds of the generated programs: first to last, or PLINDORIA_FLOW_SEEDS=FIRST-LAST by hand.
std::pair<uint64_t, uint64_t> Seeds(uint64_t first, uint64_t last) {
    if (const char* seeds = std::getenv("PLINDORIA_FLOW_SEEDS")) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(seeds, "%llu-%llu", &a, &b) == 2 && a >= 1 && a <= b) first = a, last = b;
    }
    return {first, last};
}

void PrintTally(const char* what, uint64_t programs, const Tally& tally, const std::vector<flow::Layout>& layouts) {
    std::printf("%llu programs in %zu layouts%s: %zu texts, %zu wrong, %zu unparsable, %zu unstructured\n",
                static_cast<unsigned long long>(programs), layouts.size(), what, tally.texts, tally.wrong,
                tally.unparsable, tally.unstructured);
    for (size_t l = 0; l < layouts.size(); ++l) {
        if (tally.perLayout[l] != 0) std::printf("  %zu failing in %s\n", tally.perLayout[l], layouts[l].Name().c_str());
    }
}

// The generated programs in each layout; the number of texts that are unstructured or differ.
size_t WrongTexts(const std::vector<flow::Layout>& layouts) {
    const auto [first, last] = Seeds(1, 60);
    Tally tally;
    std::vector<uint64_t> seeds;
    for (uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    // Seeds past the first ones whose programs caught faults that made-up cases alone guard (a
    // property's postfix count, a store kept before a single strict test, finally blocks).
    if (std::getenv("PLINDORIA_FLOW_SEEDS") == nullptr) seeds.insert(seeds.end(), {126, 2046, 2320, 14879});
    for (const uint64_t seed : seeds) {
        WrongInLayouts(flow::Generate(seed), "program " + std::to_string(seed), layouts, tally);
    }
    PrintTally(", each printed twice", seeds.size(), tally, layouts);
    return tally.failures;
}

TEST(AbcGeneralStructure, GeneratedProgramsMeanWhatTheirCodeDoesInEveryLayout) {
    EXPECT_EQ(WrongTexts(flow::Layouts()), 0u);
}

// The generated programs with ?: values (on conditions of several tests, stored, returned,
// nested, as operands) and counts, in every layout.
TEST(AbcGeneralStructure, GeneratedProgramsWithChoicesMeanWhatTheirCodeDoesInEveryLayout) {
    const auto [first, last] = Seeds(1, 30);
    const std::vector<flow::Layout> layouts = flow::Layouts();
    Tally tally;
    for (uint64_t seed = first; seed <= last; ++seed) {
        WrongInLayouts(flow::Generate(seed, true), "program " + std::to_string(seed) + " with choices", layouts, tally);
    }
    PrintTally(" with choices", last - first + 1, tally, layouts);
    EXPECT_EQ(tally.failures, 0u);
}

// Any order of a body's blocks is a layout too (the entry first, each exception range together,
// jumps where a block no longer runs on into the next, some tests inverted): the generated
// programs, with ?: values and counts, in each layout with their blocks in a few drawn orders.
// The reordered code must mean what the code does in its own order. The texts that are not yet
// right are counted: each count may only fall (the numbers measured when the test was written;
// lower them as the structuring reads more orders). PLINDORIA_FLOW_SEEDS=FIRST-LAST and
// PLINDORIA_FLOW_ORDERS=N measure other seeds and more orders by hand (the counts then printed,
// not checked).
TEST(AbcGeneralStructure, GeneratedProgramsInAnyBlockOrderGetNoWorse) {
    const auto [first, last] = Seeds(1, 12);
    uint64_t orders = 2;
    if (const char* n = std::getenv("PLINDORIA_FLOW_ORDERS")) orders = std::strtoull(n, nullptr, 10);
    const bool byHand = std::getenv("PLINDORIA_FLOW_SEEDS") != nullptr || std::getenv("PLINDORIA_FLOW_ORDERS") != nullptr;
    const std::vector<flow::Layout> layouts = flow::Layouts();
    Tally tally;
    for (uint64_t seed = first; seed <= last; ++seed) {
        const flow::Program program = flow::Generate(seed, true);
        for (uint64_t k = 1; k <= orders; ++k) {
            WrongInLayouts(program, "program " + std::to_string(seed) + " with choices", layouts, tally, seed * 16 + k, true);
        }
    }
    PrintTally(" with their blocks reordered", last - first + 1, tally, layouts);
    EXPECT_EQ(tally.moved, 0u) << "the reordering changed what the code does";
    if (byHand) return;
    EXPECT_EQ(tally.texts, 384u);
    EXPECT_LE(tally.wrong, 6u);
    EXPECT_LE(tally.unparsable, 86u);
    EXPECT_LE(tally.unstructured, 168u);
}

// A program written by hand in the model of the generated ones.
struct ProgramBuilder {
    flow::Program p;
    ProgramBuilder() { p.locals = flow::kFirstCounter + flow::kMostDepth + 8; }
    int E(flow::Expr e) {
        p.exprs.push_back(e);
        return static_cast<int>(p.exprs.size() - 1);
    }
    int Const(int v) { return E({flow::Op::kConst, v}); }
    int Local(int reg) { return E({flow::Op::kLocal, reg}); }
    int Compare(flow::Op op, int a, int b) { return E({op, 0, a, b}); }
    int S(flow::Stmt s) {
        p.stmts.push_back(std::move(s));
        return static_cast<int>(p.stmts.size() - 1);
    }
    int Trace(int e) { return S({flow::Kind::kTrace, 0, e}); }
    int If(int cond, std::vector<int> body) { return S({flow::Kind::kIf, 0, cond, 0, std::move(body)}); }
    // try { body; if (cond) throw 1; } catch (e) { trace(e); handler }
    int Try(std::vector<int> body, int cond, std::vector<int> handler) {
        body.push_back(If(cond, {S({flow::Kind::kThrow, 0, Const(1)})}));
        handler.insert(handler.begin(), Trace(Local(-1)));
        return S({flow::Kind::kTry, 0, -1, 0, std::move(body), std::move(handler)});
    }
};

TEST(AbcGeneralStructure, FlowOutOfACatchAroundALoopWithATryIsStructuredInEveryLayout) {
    // do { try { trace(param1); if (param1 > 0) throw 1; } catch (e) { trace(e); if (param2 > 1) continue; }
    //      while (...) { try { trace(param2); if (param1 < 2) throw 1; } catch (e) { trace(e); } }
    // } while (...); return param1;
    // A pass parted the outer catch from its try with a labelled block for the continue.
    using flow::Kind;
    using flow::Op;
    ProgramBuilder b;
    const int inner = b.S({Kind::kWhile, flow::kFirstCounter + 1, -1, 2,
                           {b.Try({b.Trace(b.Local(2))}, b.Compare(Op::kLt, b.Local(1), b.Const(2)), {})}});
    const int outerTry = b.Try({b.Trace(b.Local(1))}, b.Compare(Op::kGt, b.Local(1), b.Const(0)),
                               {b.If(b.Compare(Op::kGt, b.Local(2), b.Const(1)), {b.S({Kind::kContinue})})});
    b.p.body.push_back(b.S({Kind::kDoWhile, flow::kFirstCounter, -1, 3, {outerTry, inner}}));
    b.p.body.push_back(b.S({Kind::kReturn, 0, b.Local(1)}));
    EXPECT_EQ(WrongInEveryLayout(b.p, "the program"), 0u);
}

// r3 = (c) ? 1 : 2; return r3; and return (c) ? 1 : 2; with && and || and ! in the condition,
// compiled as jumps (and as values in the layouts that test values): the value is the condition's
// as a whole, wherever each operand's test stands.
TEST(AbcGeneralStructure, AChoiceOnAConditionOfSeveralTestsKeepsEveryTest) {
    using flow::Kind;
    using flow::Op;
    struct Form {
        const char* name;
        std::function<int(ProgramBuilder&)> cond;
    };
    const std::vector<Form> forms = {
        {"param1 > 0 && param2 < 2",
         [](ProgramBuilder& b) {
             return b.E({Op::kAnd, 0, b.Compare(Op::kGt, b.Local(1), b.Const(0)), b.Compare(Op::kLt, b.Local(2), b.Const(2))});
         }},
        {"param1 > 0 || param2 < 2",
         [](ProgramBuilder& b) {
             return b.E({Op::kOr, 0, b.Compare(Op::kGt, b.Local(1), b.Const(0)), b.Compare(Op::kLt, b.Local(2), b.Const(2))});
         }},
        {"!(param1 > 0) && param2 != 1",
         [](ProgramBuilder& b) {
             return b.E({Op::kAnd, 0, b.E({Op::kNot, 0, b.Compare(Op::kGt, b.Local(1), b.Const(0))}),
                         b.Compare(Op::kNe, b.Local(2), b.Const(1))});
         }},
        {"(param1 > 0 || param2 > 2) && param1 < 3",
         [](ProgramBuilder& b) {
             const int either = b.E({Op::kOr, 0, b.Compare(Op::kGt, b.Local(1), b.Const(0)),
                                     b.Compare(Op::kGt, b.Local(2), b.Const(2))});
             return b.E({Op::kAnd, 0, either, b.Compare(Op::kLt, b.Local(1), b.Const(3))});
         }},
    };
    for (const Form& form : forms) {
        for (const bool stored : {true, false}) {
            ProgramBuilder b;
            const int choice = b.E({Op::kChoose, 0, form.cond(b), b.Const(1), b.Const(2)});
            if (stored) {
                b.p.body.push_back(b.S({Kind::kAssign, 3, choice}));
                b.p.body.push_back(b.S({Kind::kReturn, 0, b.Local(3)}));
            } else {
                b.p.body.push_back(b.S({Kind::kReturn, 0, choice}));
            }
            EXPECT_EQ(WrongInEveryLayout(b.p, std::string(form.name) + (stored ? ", stored" : ", returned")), 0u);
        }
    }
}

// switch (r3++) { ... } and if (r3++ > 1 && ...): a value the code reads once, with what it
// changes, is read once in the source too, in every layout of the switch and its guards.
TEST(AbcGeneralStructure, AValueReadOnceWithACountIsPrintedOnce) {
    using flow::Kind;
    using flow::Op;
    for (const bool withDefault : {true, false}) {
        ProgramBuilder b;
        b.p.body.push_back(b.S({Kind::kAssign, 3, b.Local(1)}));
        flow::Stmt sw{Kind::kSwitch, 0, b.E({Op::kCount, 3})};
        sw.cases.push_back({{0}, {b.Trace(b.Const(10)), b.S({Kind::kBreak})}});
        sw.cases.push_back({{1, 2}, {b.Trace(b.Const(11)), b.S({Kind::kBreak})}});
        sw.cases.push_back({{4}, {b.Trace(b.Const(12))}});
        if (withDefault) sw.cases.push_back({{INT32_MIN}, {b.Trace(b.Const(13)), b.S({Kind::kBreak})}});
        b.p.body.push_back(b.S(std::move(sw)));
        b.p.body.push_back(b.Trace(b.Local(3)));
        b.p.body.push_back(b.If(b.E({Op::kAnd, 0, b.Compare(Op::kGt, b.E({Op::kCount, 3}), b.Const(1)),
                                      b.Compare(Op::kLt, b.Local(2), b.Const(3))}),
                                {b.Trace(b.Const(14))}));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Local(3)}));
        EXPECT_EQ(WrongInEveryLayout(b.p, withDefault ? "with a default" : "without a default"), 0u);
    }
}

TEST(AbcGeneralStructure, ATestJoinedToTheCheckBeforeATableStays) {
    // if (param1 === r5 || param2 === 0) { switch (1 - 1) { case 0: case 2: trace(0); break;
    // case 3: trace(3); break; } } trace(9); return 0;
    // The if's test and the whole-number check before the table jump to the same place; joined,
    // they were taken for the check alone and dropped, so the switch ran whatever the test.
    using flow::Kind;
    using flow::Op;
    ProgramBuilder b;
    flow::Stmt sw{Kind::kSwitch, 0, b.E({Op::kSub, 0, b.Const(1), b.Const(1)})};
    sw.cases.push_back({{0, 2}, {b.Trace(b.Const(0)), b.S({Kind::kBreak})}});
    sw.cases.push_back({{3}, {b.Trace(b.Const(3)), b.S({Kind::kBreak})}});
    const int cond = b.E({Op::kOr, 0, b.Compare(Op::kStrictEq, b.Local(1), b.Local(5)),
                          b.Compare(Op::kStrictEq, b.Local(2), b.Const(0))});
    b.p.body.push_back(b.S({Kind::kAssign, 5, b.Const(1)}));
    b.p.body.push_back(b.If(cond, {b.S(std::move(sw))}));
    b.p.body.push_back(b.Trace(b.Const(9)));
    b.p.body.push_back(b.S({Kind::kReturn, 0, b.Const(0)}));
    EXPECT_EQ(WrongInEveryLayout(b.p, "the program"), 0u);
}

TEST(AbcGeneralStructure, AStoreBeforeASingleStrictTestLaidOutAsATableStays) {
    // r6 = 4; do { [trace(r6);] r6 = r6 + 2; if (r6 === param2) continue; [trace(r6);] } while (...);
    // return r6 or 0. With the test after its body, the store and the test look like a switch
    // over what is stored; the switch took the store's value and the store was lost. The value
    // is read after the test, or only at the top of the loop's next round; or the register is
    // stored again in the body, and read past the test.
    using flow::Kind;
    using flow::Op;
    for (const bool readAfter : {true, false}) {
        ProgramBuilder b;
        const int r6 = 6;
        std::vector<int> body;
        if (!readAfter) body.push_back(b.Trace(b.Local(r6)));
        body.push_back(b.S({Kind::kAssign, r6, b.E({Op::kAdd, 0, b.Local(r6), b.Const(2)})}));
        body.push_back(b.If(b.Compare(Op::kStrictEq, b.Local(r6), b.Local(2)), {b.S({Kind::kContinue})}));
        if (readAfter) body.push_back(b.Trace(b.Local(r6)));
        b.p.body.push_back(b.S({Kind::kAssign, r6, b.Const(4)}));
        b.p.body.push_back(b.S({Kind::kDoWhile, flow::kFirstCounter, -1, 3, std::move(body)}));
        b.p.body.push_back(b.S({Kind::kReturn, 0, readAfter ? b.Local(r6) : b.Const(0)}));
        EXPECT_EQ(WrongInEveryLayout(b.p, readAfter ? "read after the test" : "read at the loop's top"), 0u);
    }
    {
        // r6 = 4; if (r6 === param2) { switch (-1) { case 1: r6 = 7; return 5; } } trace(r6); return r6;
        // The next store of the register in the code's order is in the body, which the way past
        // the test does not take: the read after the if reads the 4.
        ProgramBuilder b;
        const int r6 = 6;
        b.p.body.push_back(b.S({Kind::kAssign, r6, b.Const(4)}));
        flow::Stmt sw{Kind::kSwitch, 0, b.Const(-1)};
        sw.cases.push_back({{1}, {b.S({Kind::kAssign, r6, b.Const(7)}), b.S({Kind::kReturn, 0, b.Const(5)})}});
        b.p.body.push_back(b.If(b.Compare(Op::kStrictEq, b.Local(r6), b.Local(2)), {b.S(std::move(sw))}));
        b.p.body.push_back(b.Trace(b.Local(r6)));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Local(r6)}));
        EXPECT_EQ(WrongInEveryLayout(b.p, "stored again in the body"), 0u);
    }
}

TEST(AbcGeneralStructure, CodeNothingReachesIsWrittenWhereverItGoes) {
    using flow::Kind;
    using flow::Op;
    std::vector<std::pair<const char*, ProgramBuilder>> programs;
    {
        // do { if (param1 >= 1) { if (param2 <= 0) break; return 1; r6 = 5; }
        //      else { if (param2 > 1) { trace(r3); continue; } return param2; trace(2); }
        //      return r6; } while (...); return 0;
        // The branch that breaks or returns stands after the loop; the code after its return
        // (never run) goes on into the code after the if (never run either), which stands in the
        // loop: a way into the loop past its head, and the whole body kept the passes' comments.
        ProgramBuilder b;
        const int leaves = b.If(b.Compare(Op::kGe, b.Local(1), b.Const(1)),
                                {b.If(b.Compare(Op::kLe, b.Local(2), b.Const(0)), {b.S({Kind::kBreak})}),
                                 b.S({Kind::kReturn, 0, b.Const(1)}), b.S({Kind::kAssign, 6, b.Const(5)})});
        b.p.stmts[static_cast<size_t>(leaves)].other = {
            b.If(b.Compare(Op::kGt, b.Local(2), b.Const(1)), {b.Trace(b.Local(3)), b.S({Kind::kContinue})}),
            b.S({Kind::kReturn, 0, b.Local(2)}), b.Trace(b.Const(2))};
        b.p.body.push_back(
            b.S({Kind::kDoWhile, flow::kFirstCounter, -1, 3, {leaves, b.S({Kind::kReturn, 0, b.Local(6)})}}));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Const(0)}));
        programs.emplace_back("a way on from code never run into a loop", std::move(b));
    }
    {
        // do { return param2 + 1;
        //      try { trace(1); if (param1 > 0) throw 1; }
        //      catch (e) { trace(e); try { if (param2 > 0) continue; if (param1 < 2) throw 1; } catch (e) { trace(e); } }
        //      trace(3); } while (...); return 0;
        // The try in the catch of a try never run leaves for where the outer one would: nowhere.
        ProgramBuilder b;
        const int inner = b.Try({b.If(b.Compare(Op::kGt, b.Local(2), b.Const(0)), {b.S({Kind::kContinue})})},
                                b.Compare(Op::kLt, b.Local(1), b.Const(2)), {});
        const int outer = b.Try({b.Trace(b.Const(1))}, b.Compare(Op::kGt, b.Local(1), b.Const(0)), {inner});
        b.p.body.push_back(b.S({Kind::kDoWhile, flow::kFirstCounter, -1, 2,
                                {b.S({Kind::kReturn, 0, b.E({Op::kAdd, 0, b.Local(2), b.Const(1)})}), outer,
                                 b.Trace(b.Const(3))}}));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Const(0)}));
        programs.emplace_back("a try in the catch of a try never run", std::move(b));
    }
    for (const auto& [name, b] : programs) EXPECT_EQ(WrongInEveryLayout(b.p, name), 0u) << name;
}

TEST(AbcGeneralStructure, FinallyBlocksRunWhereverTheirTryEnds) {
    using flow::Kind;
    using flow::Op;
    std::vector<std::pair<const char*, flow::Program>> programs;
    {
        // try { if (param1 > 0) throw 2; try { trace(1); if (param2 > 0) throw 1; } catch (e) { trace(e); } }
        // finally { trace(8); } return 0;
        // The finally followed the end of the inner catch and was taken for that try's: the
        // throw before it ran no finally block.
        ProgramBuilder b;
        const int inner = b.Try({b.Trace(b.Const(1))}, b.Compare(Op::kGt, b.Local(2), b.Const(0)), {});
        flow::Stmt outer{Kind::kTry, 0, -1, 0,
                         {b.If(b.Compare(Op::kGt, b.Local(1), b.Const(0)), {b.S({Kind::kThrow, 0, b.Const(2)})}), inner}};
        outer.caught = false;
        outer.final = true;
        outer.fin = {b.Trace(b.Const(8))};
        b.p.body.push_back(b.S(std::move(outer)));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Const(0)}));
        programs.emplace_back("a finally after a try at the end of its body", std::move(b.p));
    }
    {
        // try { trace(1); } finally { trace(7); switch (param2) { default: break;
        //     case 2: try { trace(2); if (param1 > 0) throw 1; } catch (e) { trace(e); } trace(5);
        //     case 0: trace(6); } } return 0;
        // In the chain of tests the case's test branches over the try with the block's entry on the
        // stack, which the try puts back after it: taken for the arms of a ?:, the case's code went
        // into the switch's value.
        ProgramBuilder b;
        const int inner = b.Try({b.Trace(b.Const(2))}, b.Compare(Op::kGt, b.Local(1), b.Const(0)), {});
        flow::Stmt sw{Kind::kSwitch, 0, b.Local(2)};
        sw.cases.push_back({{INT32_MIN}, {b.S({Kind::kBreak})}});
        sw.cases.push_back({{2}, {inner, b.Trace(b.Const(5))}});
        sw.cases.push_back({{0}, {b.Trace(b.Const(6))}});
        flow::Stmt outer{Kind::kTry, 0, -1, 0, {b.Trace(b.Const(1))}};
        outer.caught = false;
        outer.final = true;
        outer.fin = {b.Trace(b.Const(7)), b.S(std::move(sw))};
        b.p.body.push_back(b.S(std::move(outer)));
        b.p.body.push_back(b.S({Kind::kReturn, 0, b.Const(0)}));
        programs.emplace_back("a try in a case of a switch in a finally block", std::move(b.p));
    }
    // A generated program with finally blocks whose passes' blocks do not nest in some layouts:
    // the walk's own list, where the handler of a finally ends before the block's code, is read
    // as the blocks.
    programs.emplace_back("generated program 4 with finally blocks", flow::Generate(4));
    // And one whose finally block holds a try and its catch: the block's head ends at the first
    // end of a handler after it.
    programs.emplace_back("generated program 108 with finally blocks", flow::Generate(108));
    for (const auto& [name, program] : programs) EXPECT_EQ(WrongInEveryLayout(program, name), 0u) << name;
}

// trace(v) with a small whole number.
void Trace(abcsrc::Tables& t, Asm& a, int v) {
    const uint32_t trace = t.Public("trace");
    a.op(0x5D).u30(trace).op(0x24).u8(static_cast<uint8_t>(v)).op(0x4F).u30(trace).u30(1);
}

struct FlowCase {
    const char* name;
    // The code, its exception records, and a form the printed source must hold.
    std::function<void(abcsrc::Tables&, Asm&, std::vector<AS3ExceptionInfo>&)> code;
    const char* holds;
};

// Each case printed as structured source that traces and returns what its code does.
void ExpectStructuredAndSame(const std::vector<FlowCase>& cases) {
    for (const FlowCase& c : cases) {
        abcsrc::Tables t;
        Asm a;
        flow::Compiled code;
        c.code(t, a, code.exceptions);
        code.code = a.Build();
        code.locals = 8;
        const std::string out = Decompile(t, code, 8);
        EXPECT_EQ(Unstructured(out), "") << c.name << "\n" << out;
        EXPECT_EQ(Differs(code, code.locals, out), "") << c.name << "\n" << out;
        if (c.holds != nullptr) {
            EXPECT_NE(out.find(c.holds), std::string::npos) << c.name << "\n" << out;
        }
    }
}

TEST(AbcGeneralStructure, FlowNoPassPlacesIsWrittenAsBlocksLoopsAndSwitches) {
    ExpectStructuredAndSame({
        {"a switch compiled as a chain of tests, each body jumping past the next test into the next body, "
         "a body ending in a return still followed by its jump",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>&) {
             // switch (param1) { case 1: case 2: return 10; case 3: trace(3); case 4: trace(4); break;
             // default: trace(0); } return 0;
             a.op(0xD1).op(0xD7);
             a.op(0x24).u8(1).op(0xD3).op(0xAC).br(0x12, "N1").br(0x10, "B2");
             a.label("N1").op(0x24).u8(2).op(0xD3).op(0xAC).br(0x12, "N2");
             a.label("B2").op(0x24).u8(10).op(0x48).br(0x10, "B3");
             a.label("N2").op(0x24).u8(3).op(0xD3).op(0xAC).br(0x12, "N3");
             a.label("B3");
             Trace(t, a, 3);
             a.br(0x10, "B4");
             a.label("N3").op(0x24).u8(4).op(0xD3).op(0xAC).br(0x12, "N4");
             a.label("B4");
             Trace(t, a, 4);
             a.br(0x10, "END");
             a.label("N4");
             Trace(t, a, 0);
             a.label("END").op(0x24).u8(0).op(0x48);
         },
         nullptr},
        {"a lookupswitch whose case lands on a jump right after a return",
         [](abcsrc::Tables&, Asm& a, std::vector<AS3ExceptionInfo>&) {
             a.br(0x10, "S");
             a.label("A").op(0x09).op(0x24).u8(1).op(0x48);
             a.label("J").br(0x10, "END");
             a.label("S").op(0xD1);
             const size_t base = a.pos();
             a.op(0x1B).rel(base, "END").u30(1).rel(base, "A").rel(base, "J");
             a.label("END").op(0x47);
         },
         "switch(param1)"},
        {"a table behind the whole-number check whose bodies break: the check's index is no ?: arm",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>&) {
             // trace(1); switch (param1) { case 1: trace(10); break; case 2: trace(11); break;
             // default: trace(0); } trace(2); with the jump of the last case right before the pop
             // of the index the check left.
             Trace(t, a, 1);
             a.op(0xD1).op(0x24).u8(1).op(0xA1).op(0x2A).op(0x73).op(0x2A).op(0x63).u30(3).op(0xAB);
             a.op(0x62).u30(3).op(0x08).u30(3).op(0x2B).br(0x12, "D");
             const size_t base = a.pos();
             a.op(0x1B).rel(base, "DEF").u30(1).rel(base, "B0").rel(base, "B1");
             a.label("B0");
             Trace(t, a, 10);
             a.br(0x10, "END").label("B1");
             Trace(t, a, 11);
             a.br(0x10, "END").label("D").op(0x29).label("DEF");
             Trace(t, a, 0);
             a.label("END");
             Trace(t, a, 2);
             a.op(0x47);
         },
         "switch(param1)"},
        {"a loop entered at two places: a state variable says where each way in goes on",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>&) {
             // if (param1) goto MID; TOP: trace(1); MID: trace(2); param2 = param2 - 1; if (param2 > 0) goto TOP;
             a.op(0xD1).br(0x11, "MID");
             a.label("TOP");
             Trace(t, a, 1);
             a.label("MID");
             Trace(t, a, 2);
             a.op(0xD2).op(0x24).u8(1).op(0xA1).op(0xD6);
             a.op(0xD2).op(0x24).u8(0).br(0x17, "TOP");
             a.op(0x47);
         },
         "_loc_state"},
        {"a loop entered at two places inside a try with a finally block",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>& exceptions) {
             // try { if (param1) goto MID; TOP: trace(1); MID: trace(2); param2 = param2 - 1;
             // if (param2 > 0) goto TOP; } finally { trace(8); } return;
             const size_t from = a.pos();
             a.op(0xD1).br(0x11, "MID");
             a.label("TOP");
             Trace(t, a, 1);
             a.label("MID");
             Trace(t, a, 2);
             a.op(0xD2).op(0x24).u8(1).op(0xA1).op(0xD6);
             a.op(0xD2).op(0x24).u8(0).br(0x17, "TOP");
             // The compiler's way to the block: -1 on the stack after the try, 0 after a throw,
             // whose value the table after the block throws again.
             a.op(0x24).u8(0xFF);
             const size_t to = a.pos();
             a.br(0x10, "FIN");
             const size_t handler = a.pos();
             a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(5).op(0x30).op(0x1D).op(0x08).u30(5).op(0x82);
             a.op(0x63).u30(6).op(0x24).u8(0).br(0x10, "FIN");
             a.label("RETHROW").op(0x09).op(0x29).op(0x09).op(0x62).u30(6).op(0x08).u30(6).op(0x03);
             a.label("FIN");
             Trace(t, a, 8);
             const size_t sw = a.pos();
             a.op(0x1B).rel(sw, "AFTER").u30(0).rel(sw, "RETHROW");
             a.label("AFTER").op(0x47);
             exceptions.push_back(abcsrc::CatchRecord(t, from, to, handler, "", ""));
         },
         "_loc_state"},
        {"a loop entered at two places inside a try with a finally block, and a return through the block",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>& exceptions) {
             // try { if (param1) goto MID; TOP: trace(1); MID: trace(2); param2 = param2 - 1;
             // if (param2 > 0) goto TOP; if (param1 > 5) return 7; } finally { trace(8); } return;
             const size_t from = a.pos();
             a.op(0xD1).br(0x11, "MID");
             a.label("TOP");
             Trace(t, a, 1);
             a.label("MID");
             Trace(t, a, 2);
             a.op(0xD2).op(0x24).u8(1).op(0xA1).op(0xD6);
             a.op(0xD2).op(0x24).u8(0).br(0x17, "TOP");
             // The return keeps its value, calls the block with entry 0 and returns when the
             // table after the block comes back.
             a.op(0xD1).op(0x24).u8(5).br(0x0E, "NORET");
             a.op(0x24).u8(7).op(0x82).op(0x63).u30(5);
             a.op(0x09).op(0x24).u8(0).br(0x10, "FIN");
             a.op(0x09).op(0x29).label("BACK").op(0x09).op(0x62).u30(5).op(0x08).u30(5).op(0x48);
             a.label("NORET").op(0x24).u8(0xFF);
             const size_t to = a.pos();
             a.br(0x10, "FIN");
             const size_t handler = a.pos();
             a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(4).op(0x30).op(0x1D).op(0x08).u30(4).op(0x82);
             a.op(0x63).u30(6).op(0x24).u8(1).br(0x10, "FIN");
             a.label("RETHROW").op(0x09).op(0x29).op(0x09).op(0x62).u30(6).op(0x08).u30(6).op(0x03);
             a.label("FIN");
             Trace(t, a, 8);
             const size_t sw = a.pos();
             a.op(0x1B).rel(sw, "AFTER").u30(1).rel(sw, "BACK").rel(sw, "RETHROW");
             a.label("AFTER").op(0x47);
             exceptions.push_back(abcsrc::CatchRecord(t, from, to, handler, "", ""));
         },
         "_loc_state"},
        {"a jump out of a try into the middle of an if after its catch",
         [](abcsrc::Tables& t, Asm& a, std::vector<AS3ExceptionInfo>& exceptions) {
             // try { trace(1); if (param1) goto X; trace(2); } catch (e) { trace(e); }
             // if (param2) { trace(3); X: trace(4); } return;
             const size_t from = a.pos();
             Trace(t, a, 1);
             a.op(0xD1).br(0x11, "X");
             Trace(t, a, 2);
             const size_t to = a.pos();
             a.br(0x10, "END");
             const size_t target = a.pos();
             a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(5).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
             const uint32_t trace = t.Public("trace");
             a.op(0x5D).u30(trace).op(0x62).u30(5).op(0x6C).u30(1).op(0x4F).u30(trace).u30(1);
             a.op(0x1D).op(0x08).u30(5);
             a.label("END").op(0xD2).br(0x12, "E");
             Trace(t, a, 3);
             a.label("X");
             Trace(t, a, 4);
             a.label("E").op(0x47);
             exceptions.push_back(abcsrc::CatchRecord(t, from, to, target, "e", ""));
         },
         nullptr},
    });
}

TEST(AbcGeneralStructure, AForEachLoopStaysOneAroundFlowNoPassPlaces) {
    // for each (item in param1) { if (param2) goto X; trace(1); if (param3) { trace(2); X: trace(3); } }
    // The jump into the middle of the if leaves labelled blocks inside the loop's body; the loop
    // keeps its head (written from its own instructions, which say nothing of it as statements).
    for (const bool all : {false, true}) {
        abcsrc::Tables t;
        const uint32_t item = t.Public("item");
        Asm a;
        a.op(0x24).u8(0).op(0xD6).op(0xD1).op(0x82).op(0xD7);
        a.br(0x10, "C").label("L").op(0x09);
        a.op(0x5E).u30(item).op(0xD3).op(0xD2).op(0x23).op(0x61).u30(item);
        a.op(0xD2).br(0x11, "X");
        Trace(t, a, 1);
        a.op(0xD0).op(0x66).u30(t.Public("p3")).br(0x12, "C");
        Trace(t, a, 2);
        a.label("X");
        Trace(t, a, 3);
        a.label("C").op(0x32).u30(3).u30(2).br(0x11, "L");
        a.op(0x47);
        flow::Compiled code;
        code.code = a.Build();
        const std::string out = Decompile(t, code, 5, all);
        EXPECT_EQ(Unstructured(out), "") << out;
        EXPECT_NE(out.find("for each (item in param1)"), std::string::npos) << out;
        EXPECT_EQ(out.find("_loc_2 = 0"), std::string::npos) << "the loop's own copies stay in its head\n" << out;
    }
}


TEST(AbcGeneralStructure, ASwitchWithManyCasesPrintsAsASwitchNotAsLabelledBlocks) {
    // r3 = param1; while (...) { switch (r3++) { case 0: trace(10); break; case 1: case 2: trace(11);
    //   break; case 3: trace(12); break; case 4: return 4; case 5: trace(13); return 5; case 6: case 7:
    //   trace(14); break; case 8: trace(15); case 9: return 9; case 10: trace(16); break;
    //   case 11: trace(17); break; [default: trace(18); break;] } trace(r3); } return 0;
    // A scanner's loop over the characters it reads. Where a table lays the switch out, the
    // general step printed it as a dozen labelled blocks nested one in the next.
    using flow::Kind;
    using flow::Op;
    for (const bool withDefault : {true, false}) {
        ProgramBuilder b;
        flow::Stmt sw{Kind::kSwitch, 0, b.E({Op::kCount, 3})};
        auto brk = [&] { return b.S({Kind::kBreak}); };
        auto ret = [&](int v) { return b.S({Kind::kReturn, 0, b.Const(v)}); };
        sw.cases.push_back({{0}, {b.Trace(b.Const(10)), brk()}});
        sw.cases.push_back({{1, 2}, {b.Trace(b.Const(11)), brk()}});
        sw.cases.push_back({{3}, {b.Trace(b.Const(12)), brk()}});
        sw.cases.push_back({{4}, {ret(4)}});
        sw.cases.push_back({{5}, {b.Trace(b.Const(13)), ret(5)}});
        sw.cases.push_back({{6, 7}, {b.Trace(b.Const(14)), brk()}});
        sw.cases.push_back({{8}, {b.Trace(b.Const(15))}});
        sw.cases.push_back({{9}, {ret(9)}});
        sw.cases.push_back({{10}, {b.Trace(b.Const(16)), brk()}});
        sw.cases.push_back({{11}, {b.Trace(b.Const(17)), brk()}});
        if (withDefault) sw.cases.push_back({{INT32_MIN}, {b.Trace(b.Const(18)), brk()}});
        b.p.body.push_back(b.S({Kind::kAssign, 3, b.Local(1)}));
        const int loop = b.S({Kind::kWhile, flow::kFirstCounter, -1, 3, {b.S(std::move(sw)), b.Trace(b.Local(3))}});
        b.p.body.push_back(loop);
        b.p.body.push_back(ret(0));
        const std::string name = withDefault ? "with a default" : "without a default";
        EXPECT_EQ(WrongInEveryLayout(b.p, name), 0u);
        for (const flow::Layout& layout : flow::Layouts()) {
            // (The compiler's tables; a case table the general step reads as the tests it is.)
            if (layout.switches != flow::Layout::Switch::kGuardedTable && layout.switches != flow::Layout::Switch::kTable) {
                continue;
            }
            for (const bool all : {false, true}) {
                abcsrc::Tables t;
                const flow::Compiled code = flow::Compiler(b.p, layout, t).Compile();
                const std::string out = Decompile(t, code, static_cast<uint32_t>(code.locals), all);
                const std::string where = name + ", " + layout.Name() + (all ? ", general step" : "");
                EXPECT_NE(out.find("switch("), std::string::npos) << where << "\n" << out;
                // Each case's code that stays in the loop stands in its case, not in a labelled
                // block around the switch.
                const size_t from = out.find("switch(");
                const size_t to = out.find("}// end switch");
                const std::string inside = from < to && to != std::string::npos ? out.substr(from, to - from) : "";
                for (const char* code : {"trace(10);", "trace(11);", "trace(12);", "return 4;", "trace(14);",
                                         "trace(16);", "trace(17);"}) {
                    EXPECT_NE(inside.find(code), std::string::npos) << where << ": " << code << "\n" << out;
                }
                EXPECT_FALSE(std::regex_search(inside, std::regex("label[0-9]+:"))) << where << "\n" << out;
            }
        }
    }
}

}  // namespace
