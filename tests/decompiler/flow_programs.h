/*
 * Turns a seed into a small program, the program into byte code, and the byte code into a record
 * of what it did. Generate builds a Program whose statements and expressions refer to each other
 * by index into two pools. Compiler walks those pools once for a chosen Layout and gives a
 * Compiled, InOtherOrder can shuffle that code's blocks, and RunCode executes either form into a
 * Run, so runs of one program can be compared with ==. The parts share conventions that must
 * change together: the register numbering, INT32_MIN as the mark of a switch's default, register
 * -1 as the caught value, and the opcodes that Compiler writes, InstructionLength measures and
 * RunCode executes.
 */
#pragma once
// Small structured programs for the decompiler's control-flow tests: a model of them (locals,
// integer arithmetic and comparisons, && and ||, if/else, loops with break and continue, switches
// with shared and fall-through bodies and returns inside cases, try/catch, trace), a generator of
// random ones from a fixed seed, a compiler that lays each out in one of several ways a compiler
// may lay control flow out, and an interpreter of that byte code. Written for the tests from the
// public AVM2 overview, independent of the decompiler.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "abc_source_fixture.h"

namespace flow {

// ---- the programs ---------------------------------------------------------------------------

enum class Op : uint8_t { kConst, kLocal, kAdd, kSub, kLt, kLe, kGt, kGe, kEq, kNe, kStrictEq, kStrictNe, kAnd, kOr, kNot, kChoose, kCount };

// A node of an expression tree. a, b and c are indices into Program::exprs, with -1 for an operand
// the operator does not have. A kLocal whose value is negative reads the value caught by the
// innermost catch instead of a register.
struct Expr {
    Op op = Op::kConst;
    int value = 0;  // kConst: the number; kLocal, kCount (its value, then one more): the register
    int a = -1, b = -1;
    int c = -1;  // kChoose: a ? b : c
};

enum class Kind : uint8_t { kAssign, kTrace, kIf, kWhile, kDoWhile, kBreak, kContinue, kSwitch, kReturn, kTry, kThrow };

// One body of a switch with the values that lead to it. The default is recognized by INT32_MIN
// among the values, and it may share its body with an ordinary value: {3, INT32_MIN} prints as
// "case 3:" followed by "default:".
struct Case {
    std::vector<int> values;  // empty: the default
    std::vector<int> body;    // statements
};

// One statement, its children held as indices into Program::stmts. The generator fills the leading
// fields by position, as in {Kind::kAssign, reg, e}, so kind, reg, expr and limit must keep this
// order.
struct Stmt {
    Kind kind = Kind::kAssign;
    int reg = 0;                // kAssign: the register; kWhile, kDoWhile: the counter
    int expr = -1;              // kAssign, kTrace, kReturn, kThrow: the value; kIf, kWhile, kDoWhile: the condition
    int limit = 0;              // kWhile, kDoWhile: the rounds at most
    std::vector<int> body{};    // kIf: then; loops, kTry: the body
    std::vector<int> other{};   // kIf: else; kTry: the catch
    std::vector<Case> cases{};  // kSwitch (expr: the value)
    std::vector<int> fin{};     // kTry: the finally block
    bool caught = true;         // kTry: whether it has a catch
    bool final = false;         // kTry: whether it has a finally block
};

// The two pools and the top-level statement list. Indices are used rather than pointers because
// the pools grow while a program is built, which would move the elements. The generator adds
// children before the node that holds them, so a tree has no cycles.
struct Program {
    std::vector<Expr> exprs;
    std::vector<Stmt> stmts;
    std::vector<int> body;
    int locals = 0;  // registers in all (0: this, 1 and 2: the parameters)
};

// A repeatable random source (the standard distributions differ between libraries).
class Random {
public:
    // The added 1 keeps seed 0 from giving a state of zero, in which the shifts and xors of Next
    // would yield nothing but zeros.
    explicit Random(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One xorshift step on 64 bits, of which bits 11 to 42 are returned. Each call advances the
    // state, so adding or removing a draw anywhere changes the rest of the program made from a
    // seed.
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    // A number from 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the sequence
    // does not advance then.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // True for draws below percent: Chance(30) holds for 0 to 29 out of 0 to 99.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64_t s;
};

// Registers: 1, 2 the parameters; 3 to 6 the program's locals; from 7 the loop counters (one per
// loop depth); then the switch temporaries and catch scopes.
constexpr int kFirstLocal = 3, kLocals = 4, kFirstCounter = 7, kMostDepth = 3;

// Builds a random program into p by recursive descent: Block asks Statement for each statement,
// and Statement calls Block again for nested bodies. The counters below describe the place being
// filled in; they decide which statements are legal there and are put back when a construct is
// done.
class Generator {
public:
    // choices: values may also be ?: (on conditions of several tests) and counts (r++).
    Generator(Program& p, Random& r, bool choices = false) : p(p), r(r), choices(choices) {}

    // Fills the program in three steps: a starting number for each local, a body of three to six
    // random statements, and a closing return so that a run has a value to end with. Meant to be
    // called once on an empty program.
    void Make() {
        // Room for the counters and a few temporaries, 7 + 3 + 8 = 18. Compile raises the number
        // when the temporaries it hands out need more.
        p.locals = kFirstCounter + kMostDepth + 8;
        // Each local gets a number from 0 to 4 before the random statements, so a later read of it
        // does not find the undefined that a register holds at first.
        for (int i = 0; i < kLocals; ++i) p.body.push_back(Assign(kFirstLocal + i, Const(r.Below(5))));
        Block(p.body, 0, 3 + r.Below(4));
        p.body.push_back(Add({Kind::kReturn, 0, Int(1)}));
    }

private:
    Program& p;
    Random& r;
    bool choices = false;
    // This depth also picks the counter register, kFirstCounter + loops, so a loop nested in
    // another does not overwrite the outer one's counter.
    int loops = 0;     // loops around
    int switches = 0;  // switches around the innermost loop (a break leaves the nearest of both)
    // Nesting of try bodies, held to two. Only the protected body raises it, not the catch or the
    // finally block.
    int tries = 0;
    // In a try with a finally block, and in a try inside a finally block, nothing leaves the
    // statement but by its end or a throw (a return, break or continue through a finally block
    // is dispatched after the block, and one out of a try in a block has the block's entry to put
    // back: layouts of their own): the loops around it, and whether one is.
    int loopsOutside = 0;
    // While set, Statement and the switch cases make no return. It holds for the protected body,
    // the catch and the finally block alike.
    bool inFinallyTry = false;
    bool inFinallyBlock = false;  // a try in a finally block is left the same ways
    // Taken down by Statement only. Statements a construct adds itself, such as a case's break or
    // the guarded throw, are not counted. Once it is used up, Block adds nothing, which bounds the
    // size of the program and can leave a body empty.
    int budget = 40;   // statements still to make

    int AddExpr(Expr e) {
        p.exprs.push_back(e);
        return static_cast<int>(p.exprs.size() - 1);
    }
    // Stores the statement and gives its index. A statement with bodies is added after they are
    // filled, so references into the pool are not held across calls that grow it.
    int Add(Stmt s) {
        p.stmts.push_back(std::move(s));
        return static_cast<int>(p.stmts.size() - 1);
    }
    int Const(int v) { return AddExpr({Op::kConst, v}); }
    int Local(int reg) { return AddExpr({Op::kLocal, reg}); }
    int Assign(int reg, int e) { return Add({Kind::kAssign, reg, e}); }
    // A leaf: a constant from -1 to 5 in 45 of 100 draws, otherwise a register, either one of the
    // two parameters or one of the four locals.
    int Value() {
        if (r.Chance(45)) return Const(r.Below(7) - 1);
        return Local(r.Chance(35) ? 1 + r.Below(2) : kFirstLocal + r.Below(kLocals));
    }
    // A numeric expression. The depth ends the recursion: an operator is made at depths 0 and 1
    // only, and deeper calls give a leaf or, with choices, a count.
    int Int(int depth) {
        // choices is tested before the draw, so with it off neither this line nor the next takes a
        // number from the sequence. The condition comes from Cond, which uses leaves only and does
        // not lead back here, so the recursion ends.
        if (choices && depth <= 1 && r.Chance(14)) return AddExpr({Op::kChoose, 0, Cond(0), Int(depth + 1), Int(depth + 1)});
        if (choices && r.Chance(6)) return AddExpr({Op::kCount, kFirstLocal + r.Below(kLocals)});
        if (depth > 1 || r.Chance(45)) return Value();
        // Operands in a braced list are evaluated from left to right, so the operator is drawn
        // first, then the left side, then the right. As plain function arguments their order would
        // be up to the compiler.
        return AddExpr({r.Chance(50) ? Op::kAdd : Op::kSub, 0, Int(depth + 1), Int(depth + 1)});
    }
    // A condition: && and || or a negation down to depth 2, with comparisons of two leaves at the
    // bottom. Starting at depth 1 allows one level of these operators, starting at 0 allows two.
    int Cond(int depth) {
        if (depth < 2 && r.Chance(35)) return AddExpr({r.Chance(50) ? Op::kAnd : Op::kOr, 0, Cond(depth + 1), Cond(depth + 1)});
        if (depth < 2 && r.Chance(10)) return AddExpr({Op::kNot, 0, Cond(depth + 1)});
        static const Op cmp[] = {Op::kLt, Op::kLe, Op::kGt, Op::kGe, Op::kEq, Op::kNe, Op::kStrictEq, Op::kStrictNe};
        return AddExpr({cmp[r.Below(8)], 0, Value(), Value()});
    }
    // Appends up to count statements, fewer when the budget runs out on the way.
    void Block(std::vector<int>& out, int depth, int count) {
        for (int i = 0; i < count && budget > 0; ++i) out.push_back(Statement(depth));
    }
    // Makes one statement by cutting a draw k from 0 to 99 into bands. When a band's condition
    // fails, the draw goes on to the later tests: k = 35 at depth 3 cannot make an if, so inside a
    // loop it gives a conditional break or continue, and outside loops a return where returns are
    // allowed. The order of the tests is therefore part of the odds.
    int Statement(int depth) {
        --budget;
        // Statements with bodies stop at this depth, so leaves and conditional exits are what is
        // left at the bottom.
        const bool nest = depth < kMostDepth;
        const int k = r.Below(100);
        if (k < 18) return Assign(kFirstLocal + r.Below(kLocals), Int(0));
        if (k < 30) return Add({Kind::kTrace, 0, Int(0)});
        if (k < 45 && nest) {
            Stmt s{Kind::kIf, 0, Cond(0)};
            Block(s.body, depth + 1, 1 + r.Below(3));
            if (r.Chance(55)) Block(s.other, depth + 1, 1 + r.Below(3));
            return Add(std::move(s));
        }
        if (k < 58 && nest && loops < kMostDepth) {
            const bool isDo = r.Chance(30);
            // In 60 of 100 draws there is no condition beyond the counter, marked by -1. The limit
            // of one to three rounds bounds the loop whatever its condition does.
            Stmt s{isDo ? Kind::kDoWhile : Kind::kWhile, kFirstCounter + loops, r.Chance(40) ? Cond(1) : -1, 1 + r.Below(3)};
            ++loops;
            // A break inside the new loop belongs to that loop, not to a switch around it, so the
            // count starts at 0 for the body and the outer count is put back after it.
            const int saved = switches;
            switches = 0;
            Block(s.body, depth + 1, 1 + r.Below(4));
            switches = saved;
            --loops;
            return Add(std::move(s));
        }
        // Only loops begun inside the innermost protected region count, so an exit made here does
        // not cross a finally block.
        if (k < 66 && loops > loopsOutside) {
            // In a conditional, so the code after it is reached too.
            Stmt s{Kind::kIf, 0, Cond(1)};
            // The condition reads as (chance or inside a switch) ? break : continue. Within a
            // switch it is thus a break that leaves the switch. The chance comes first, so a
            // number is drawn in both situations.
            s.body.push_back(Add({r.Chance(55) || switches > 0 ? Kind::kBreak : Kind::kContinue}));
            if (r.Chance(30)) s.body.insert(s.body.begin(), Add({Kind::kTrace, 0, Int(1)}));
            return Add(std::move(s));
        }
        if (k < 76 && nest) {
            // Cases of one or two values each (the default maybe sharing a body with values),
            // each body ending in a break, a return, or running on into the next.
            Stmt s{Kind::kSwitch, 0, Int(1)};
            const int n = 1 + r.Below(4);
            // The default's place among the bodies, from first to last, or -1 for none. It adds
            // one to the n ordinary cases, so up to five bodies are made.
            const int defaultAt = r.Chance(60) ? r.Below(n + 1) : -1;
            std::set<int> used;
            // Gives a value not yet used in this switch by stepping up from the drawn one: with 2
            // and 3 taken, a draw of 2 gives 4. Distinct values matter because the layouts test
            // cases in different orders or build a table, and a duplicate could lead them to
            // different bodies. Nine values at most are asked for, so none goes above 12.
            auto fresh = [&]() {
                int x = r.Below(6) - 1;
                while (used.count(x) != 0) ++x;
                used.insert(x);
                return x;
            };
            for (int c = 0; c < n + (defaultAt >= 0 ? 1 : 0); ++c) {
                Case cs;
                const bool isDefault = c == defaultAt;
                // An ordinary case needs at least one value to be reachable by a test; the default
                // can do without.
                const int values = isDefault ? (r.Chance(30) ? 1 : 0) : 1 + (r.Chance(30) ? 1 : 0);
                for (int v = 0; v < values; ++v) cs.values.push_back(fresh());
                if (isDefault) cs.values.push_back(INT32_MIN);
                ++switches;
                if (r.Chance(85)) Block(cs.body, depth + 1, r.Below(3));
                --switches;
                // Below 55 the body ends in a break, from 55 to 69 in a return, and from there on
                // it runs into the next body. Where returns are barred, the 55 to 69 band runs on
                // too.
                const int end = r.Below(100);
                if (end < 55) {
                    cs.body.push_back(Add({Kind::kBreak}));
                } else if (end < 70 && !inFinallyTry) {
                    cs.body.push_back(Add({Kind::kReturn, 0, Int(1)}));
                }
                s.cases.push_back(std::move(cs));
            }
            return Add(std::move(s));
        }
        if (k < 84 && nest && tries < 2) {
            Stmt s{Kind::kTry};
            s.final = r.Chance(30);
            // A try without a finally block must have a catch; with one, the catch is left out in
            // 40 of 100 draws.
            s.caught = !s.final || r.Chance(60);
            const int savedOutside = loopsOutside, savedSwitches = switches;
            const bool savedIn = inFinallyTry;
            // Seals the statement: the loops outside no longer count as targets, and returns are
            // barred. The settings stay in force through the catch and finally block and are put
            // back at the end.
            if (s.final || inFinallyBlock) {
                loopsOutside = loops;
                switches = 0;
                inFinallyTry = true;
            }
            ++tries;
            Block(s.body, depth + 1, 1 + r.Below(2));
            // A conditional throw at a random place in the body, from before the first statement
            // to after the last, so that the handler can be reached and the code after the throw
            // can be as well.
            Stmt t{Kind::kIf, 0, Cond(1)};
            t.body.push_back(Add({Kind::kThrow, 0, Int(1)}));
            s.body.insert(s.body.begin() + r.Below(static_cast<int>(s.body.size()) + 1), Add(std::move(t)));
            --tries;
            if (s.caught) {
                // Tracing the caught value first makes a wrong or lost value show in the run, and
                // keeps the catch from being empty.
                s.other.push_back(Add({Kind::kTrace, 0, AddExpr({Op::kLocal, -1})}));  // the caught value
                Block(s.other, depth + 1, r.Below(2));
            }
            if (s.final) {
                // The earlier value is saved rather than cleared because finally blocks can nest.
                const bool savedBlock = inFinallyBlock;
                inFinallyBlock = true;
                s.fin.push_back(Add({Kind::kTrace, 0, Int(1)}));
                Block(s.fin, depth + 1, r.Below(2));
                inFinallyBlock = savedBlock;
            }
            loopsOutside = savedOutside;
            switches = savedSwitches;
            inFinallyTry = savedIn;
            return Add(std::move(s));
        }
        // Not at the top level, where a bare return would cut off the rest of the program. In a
        // nested body it may still be followed by statements that are not reached.
        if (k < 90 && depth > 0 && !inFinallyTry) return Add({Kind::kReturn, 0, Int(1)});
        return Add({Kind::kTrace, 0, Int(0)});
    }
};

// The generator holds references to p and r, so it lives just for this one expression; the program
// itself is returned by value.
inline Program Generate(uint64_t seed, bool choices = false) {
    Program p;
    Random r(seed);
    Generator(p, r, choices).Make();
    return p;
}

// The program as source, for the messages of the tests.
inline std::string ExprText(const Program& p, int x) {
    const Expr& e = p.exprs[static_cast<size_t>(x)];
    static const std::map<Op, const char*> ops = {{Op::kAdd, "+"}, {Op::kSub, "-"}, {Op::kLt, "<"}, {Op::kLe, "<="},
                                                  {Op::kGt, ">"}, {Op::kGe, ">="}, {Op::kEq, "=="}, {Op::kNe, "!="},
                                                  {Op::kStrictEq, "==="}, {Op::kStrictNe, "!=="}, {Op::kAnd, "&&"},
                                                  {Op::kOr, "||"}};
    switch (e.op) {
        case Op::kConst: return std::to_string(e.value);
        // A negative register is the caught value "e", 1 and 2 print as param1 and param2, and the
        // others as r with their number.
        case Op::kLocal: return e.value < 0 ? "e" : e.value < 3 ? "param" + std::to_string(e.value) : "r" + std::to_string(e.value);
        case Op::kNot: return "!(" + ExprText(p, e.a) + ")";
        case Op::kCount: return "r" + std::to_string(e.value) + "++";
        case Op::kChoose: return "(" + ExprText(p, e.a) + " ? " + ExprText(p, e.b) + " : " + ExprText(p, e.c) + ")";
        // The operators left here all have an entry in the table, and at would throw for one that
        // has none. The parentheses around each binary form make the grouping visible without
        // rules of precedence.
        default: return "(" + ExprText(p, e.a) + " " + ops.at(e.op) + " " + ExprText(p, e.b) + ")";
    }
}

// Appends the listed statements to out, indented by two spaces per depth, and calls itself for
// nested bodies.
inline void StmtsText(const Program& p, const std::vector<int>& list, int depth, std::string& out) {
    const std::string in(static_cast<size_t>(depth) * 2, ' ');
    for (const int i : list) {
        const Stmt& s = p.stmts[static_cast<size_t>(i)];
        switch (s.kind) {
            case Kind::kAssign: out += in + "r" + std::to_string(s.reg) + " = " + ExprText(p, s.expr) + ";\n"; break;
            case Kind::kTrace: out += in + "trace(" + ExprText(p, s.expr) + ");\n"; break;
            case Kind::kReturn: out += in + "return " + ExprText(p, s.expr) + ";\n"; break;
            case Kind::kThrow: out += in + "throw " + ExprText(p, s.expr) + ";\n"; break;
            case Kind::kBreak: out += in + "break;\n"; break;
            case Kind::kContinue: out += in + "continue;\n"; break;
            case Kind::kIf:
                out += in + "if " + ExprText(p, s.expr) + " {\n";
                StmtsText(p, s.body, depth + 1, out);
                if (!s.other.empty()) {
                    out += in + "} else {\n";
                    StmtsText(p, s.other, depth + 1, out);
                }
                out += in + "}\n";
                break;
            case Kind::kWhile:
            case Kind::kDoWhile: {
                // The counter's test, reset and increment are spelled out as Compiler::Loop writes
                // them, so the text shows what runs. Register 7 with limit 2 and no condition
                // gives "r7 < 2".
                const std::string c = "r" + std::to_string(s.reg) + " < " + std::to_string(s.limit) +
                                      (s.expr >= 0 ? " && " + ExprText(p, s.expr) : std::string());
                out += in + "r" + std::to_string(s.reg) + " = 0;\n";
                out += in + (s.kind == Kind::kWhile ? "while (" + c + ") {\n" : std::string("do {\n"));
                out += in + "  r" + std::to_string(s.reg) + "++;\n";
                StmtsText(p, s.body, depth + 1, out);
                out += in + (s.kind == Kind::kWhile ? std::string("}\n") : "} while (" + c + ");\n");
                break;
            }
            case Kind::kSwitch:
                out += in + "switch " + ExprText(p, s.expr) + " {\n";
                for (const Case& c : s.cases) {
                    // Values sharing a body print as labels in a row; INT32_MIN becomes the
                    // default label rather than a number.
                    for (const int v : c.values) out += in + (v == INT32_MIN ? std::string("default:") : "case " + std::to_string(v) + ":") + "\n";
                    StmtsText(p, c.body, depth + 1, out);
                }
                out += in + "}\n";
                break;
            case Kind::kTry:
                out += in + "try {\n";
                StmtsText(p, s.body, depth + 1, out);
                if (s.caught) {
                    out += in + "} catch (e) {\n";
                    StmtsText(p, s.other, depth + 1, out);
                }
                if (s.final) {
                    out += in + "} finally {\n";
                    StmtsText(p, s.fin, depth + 1, out);
                }
                out += in + "}\n";
                break;
        }
    }
}

inline std::string ProgramText(const Program& p) {
    std::string out;
    StmtsText(p, p.body, 0, out);
    return out;
}

// ---- laying a program out as byte code -------------------------------------------------------

// How the compiler lays out each form.
struct Layout {
    // Name indexes its string arrays with the numeric value of these enums, so a new or moved
    // enumerator needs the same change in the matching array.
    enum class If : uint8_t { kTestFirst, kElseFirst, kBodiesFirst };
    enum class Loop : uint8_t { kTestAtBottom, kTestAtTop };
    enum class Cond : uint8_t { kJumps, kValues };
    enum class Switch : uint8_t { kTable, kCaseTable, kChain, kTestsFirst, kTestsAfter, kGuardedTable, kChainJumps };
    If ifs = If::kTestFirst;
    Loop loops = Loop::kTestAtBottom;
    Cond conds = Cond::kJumps;
    Switch switches = Switch::kCaseTable;
    bool compareThenTest = false;  // a comparison's value tested by iftrue/iffalse
    bool guards = true;            // a table's range checked before it
    // A description for a test's message that tells the layouts apart.
    std::string Name() const {
        static const char* const ifNames[] = {"if test first", "else first", "bodies first"};
        static const char* const loopNames[] = {"loop test at bottom", "loop test at top"};
        static const char* const switchNames[] = {"table", "case table",    "chain",           "tests first",
                                                  "tests after", "guarded table", "chain of jumps"};
        return std::string(ifNames[static_cast<int>(ifs)]) + ", " + loopNames[static_cast<int>(loops)] + ", " +
               (conds == Cond::kJumps ? "&& as jumps" : "&& as values") + ", switch as " +
               switchNames[static_cast<int>(switches)] + (compareThenTest ? ", compare then test" : "") +
               (guards ? "" : ", no guards");
    }
};

// The layouts every program is compiled in.
inline std::vector<Layout> Layouts() {
    using L = Layout;
    // Filled by position in the order of Layout's fields. Between them the entries use each way of
    // writing an if, a loop, a condition and a switch at least once. The sixth is the one without
    // range checks, where lookupswitch itself must send outside values to the default.
    return {
        {L::If::kTestFirst, L::Loop::kTestAtBottom, L::Cond::kJumps, L::Switch::kCaseTable, false, true},
        {L::If::kElseFirst, L::Loop::kTestAtTop, L::Cond::kValues, L::Switch::kChain, true, true},
        {L::If::kBodiesFirst, L::Loop::kTestAtBottom, L::Cond::kValues, L::Switch::kTestsAfter, false, true},
        {L::If::kTestFirst, L::Loop::kTestAtTop, L::Cond::kJumps, L::Switch::kTable, true, true},
        {L::If::kElseFirst, L::Loop::kTestAtBottom, L::Cond::kJumps, L::Switch::kTestsFirst, false, true},
        {L::If::kBodiesFirst, L::Loop::kTestAtTop, L::Cond::kJumps, L::Switch::kTable, false, false},
        {L::If::kTestFirst, L::Loop::kTestAtBottom, L::Cond::kValues, L::Switch::kGuardedTable, true, true},
        {L::If::kElseFirst, L::Loop::kTestAtTop, L::Cond::kJumps, L::Switch::kChainJumps, false, true},
    };
}

// The exception records hold byte offsets into code, so code that is moved needs its records
// adjusted too, as InOtherOrder does.
struct Compiled {
    std::vector<uint8_t> code;
    std::vector<AS3ExceptionInfo> exceptions;
    int locals = 0;  // the registers the code uses
};

// Writes one program in one layout. Statements leave the operand stack as they found it, and
// expressions leave one value more; the branches between them rely on that. An object serves a
// single Compile, since the code, labels and temporaries pile up in its members.
class Compiler {
public:
    Compiler(const Program& p, const Layout& layout, abcsrc::Tables& t) : p(p), l(layout), t(t) {
        trace = t.Public("trace");
        e = t.Public("e");
        // The first register after the loop counters, 7 + 3 = 10. Temporaries are handed out
        // upward from here and not reused, so nested switches and handlers cannot overwrite each
        // other's.
        nextTemp = kFirstCounter + kMostDepth;
    }

    Compiled Compile() {
        Stmts(p.body);
        // A returnvoid closes the body, so a label placed after the last statement still has an
        // instruction behind it.
        a.op(0x47);
        Compiled c;
        c.code = a.Build();
        c.exceptions = exceptions;
        // Whichever is larger, the program's own number or the temporaries used, with one register
        // to spare.
        c.locals = std::max(p.locals, nextTemp) + 1;
        return c;
    }

private:
    const Program& p;
    Layout l;
    abcsrc::Tables& t;
    abcsrc::Asm a;
    uint32_t trace = 0, e = 0;
    int labels = 0;
    int nextTemp = 0;
    // In the order a throw searches them. A nested try adds its record while the body around it is
    // being written, so inner records come before outer ones, and the first match is the
    // innermost.
    std::vector<AS3ExceptionInfo> exceptions;
    // Where break and continue go, innermost last (continue: empty for a switch).
    struct Target {
        std::string breakTo, continueTo;
    };
    // One entry for each loop and switch being written. A break uses the last entry; a continue
    // goes outward past the switches.
    std::vector<Target> targets;
    std::vector<int> catchScopes;  // the registers of the catch scopes around
    bool entryOnStack = false;     // in a finally block: its entry in the dispatch after it

    // The running number makes each name unique within one compiler, so nested constructs can use
    // the same variable names here without their labels colliding.
    std::string Label() { return "L" + std::to_string(labels++); }
    // Registers 0 to 3 have one-byte opcodes of their own, 0xD0 to 0xD3; the others take 0x62 with
    // the register as operand. SetLocal does the same with 0xD4 to 0xD7 and 0x63.
    void GetLocal(int reg) {
        if (reg < 4) {
            a.op(static_cast<uint8_t>(0xD0 + reg));
        } else {
            a.op(0x62).u30(static_cast<uint32_t>(reg));
        }
    }
    void SetLocal(int reg) {
        if (reg < 4) {
            a.op(static_cast<uint8_t>(0xD4 + reg));
        } else {
            a.op(0x63).u30(static_cast<uint32_t>(reg));
        }
    }
    // A pushbyte, whose operand is one signed byte: -1 is written as 0xFF. Only -128 to 127
    // survive the cast, so values of programs and switch tables must stay within that.
    void PushInt(int v) { a.op(0x24).u8(static_cast<uint8_t>(static_cast<int8_t>(v))); }

    // The value of an expression onto the stack.
    void Value(int x) {
        const Expr& ex = p.exprs[static_cast<size_t>(x)];
        switch (ex.op) {
            case Op::kConst: PushInt(ex.value); return;
            case Op::kLocal:
                if (ex.value < 0) {
                    // The caught value: the slot of the innermost catch scope.
                    GetLocal(catchScopes.back());
                    // Slot 1 of the catch scope is where Try's handler stores what was caught.
                    // This needs an enclosing catch, else catchScopes is empty.
                    a.op(0x6C).u30(1);
                    return;
                }
                GetLocal(ex.value);
                return;
            case Op::kAdd: case Op::kSub:
                Value(ex.a);
                Value(ex.b);
                a.op(ex.op == Op::kAdd ? 0xA0 : 0xA1);
                return;
            case Op::kNot:
                Value(ex.a);
                a.op(0x96);
                return;
            case Op::kCount:
                // The number read, kept below its successor, which is stored.
                GetLocal(ex.value);
                // With 3 in the register: convert and dup give 3 3, increment gives 3 4, and the
                // store takes the 4 to leave 3 as the expression's value.
                a.op(0x75).op(0x2A).op(0x91).op(0x73);
                SetLocal(ex.value);
                return;
            case Op::kChoose: {
                // The condition as jumps (or as a value, in that layout), each way pushing its
                // value, both coerced to one type where they meet.
                const std::string yes = Label(), no = Label(), end = Label();
                // Asked to fall through when true, because the label for yes follows at once.
                Test(ex.a, yes, no, true);
                a.label(yes);
                Value(ex.b);
                a.br(0x10, end).label(no);
                Value(ex.c);
                // Coerces to the any type at the meeting point, so both ways arrive with the same
                // type on the stack.
                a.label(end).op(0x82);
                return;
            }
            case Op::kAnd: case Op::kOr: {
                const std::string x2 = Label();
                Value(ex.a);
                // The left value is copied and the copy tested. For && a false one jumps to the
                // end and stays as the result; a true one is popped and replaced by the right
                // value. For || the branch is iftrue instead.
                a.op(0x2A).br(ex.op == Op::kAnd ? 0x12 : 0x11, x2).op(0x29);
                Value(ex.b);
                a.label(x2);
                return;
            }
            default: {
                Value(ex.a);
                Value(ex.b);
                static const std::map<Op, uint8_t> ops = {{Op::kLt, 0xAD}, {Op::kLe, 0xAE}, {Op::kGt, 0xAF},
                                                          {Op::kGe, 0xB0}, {Op::kEq, 0xAB}, {Op::kNe, 0xAB},
                                                          {Op::kStrictEq, 0xAC}, {Op::kStrictNe, 0xAC}};
                a.op(ops.at(ex.op));
                // There is no opcode for "not equal" as a value, so the equality is computed and
                // then negated.
                if (ex.op == Op::kNe || ex.op == Op::kStrictNe) a.op(0x96);
                return;
            }
        }
    }

    // Goes to whenTrue when the condition holds, else to whenFalse; the code after it is one of
    // them (fallTrue: whenTrue).
    void Test(int x, const std::string& whenTrue, const std::string& whenFalse, bool fallTrue) {
        const Expr& ex = p.exprs[static_cast<size_t>(x)];
        // In the value layout each condition takes this path. In the jump layout it is for
        // expressions that are neither comparisons nor logical operators, which have no branch of
        // their own.
        if (l.conds == Layout::Cond::kValues || ex.op == Op::kConst || ex.op == Op::kLocal || ex.op == Op::kAdd ||
            ex.op == Op::kSub || ex.op == Op::kChoose ||
            ex.op == Op::kCount) {
            Value(x);
            if (fallTrue) {
                a.br(0x12, whenFalse);
            } else {
                a.br(0x11, whenTrue);
            }
            return;
        }
        switch (ex.op) {
            case Op::kAnd: {
                const std::string mid = Label();
                // A false left side settles the whole, so it goes to whenFalse; a true one falls
                // to mid, where the right side decides.
                Test(ex.a, mid, whenFalse, true);
                a.label(mid);
                Test(ex.b, whenTrue, whenFalse, fallTrue);
                return;
            }
            case Op::kOr: {
                const std::string mid = Label();
                // The mirror of &&: a true left side goes straight to whenTrue, and a false one
                // falls to mid.
                Test(ex.a, whenTrue, mid, false);
                a.label(mid);
                Test(ex.b, whenTrue, whenFalse, fallTrue);
                return;
            }
            // No code for the negation: the two targets change places, and so does the side that
            // follows.
            case Op::kNot: Test(ex.a, whenFalse, whenTrue, !fallTrue); return;
            default: break;
        }
        if (l.compareThenTest) {
            // The comparison is left as a boolean and then tested, giving two instructions where
            // the code below uses one compare-and-branch.
            Value(x);
            a.br(fallTrue ? 0x12 : 0x11, fallTrue ? whenFalse : whenTrue);
            return;
        }
        Value(ex.a);
        Value(ex.b);
        // The branch taken when the comparison holds, and the one taken when it does not.
        uint8_t yes = 0, no = 0;
        // The opposite of iflt is ifnlt, not ifge. With an undefined parameter, which becomes NaN,
        // both a < b and a >= b are false, and only ifnlt then goes the way of a condition that
        // does not hold.
        switch (ex.op) {
            case Op::kLt: yes = 0x15; no = 0x0C; break;
            case Op::kLe: yes = 0x16; no = 0x0D; break;
            case Op::kGt: yes = 0x17; no = 0x0E; break;
            case Op::kGe: yes = 0x18; no = 0x0F; break;
            case Op::kEq: yes = 0x13; no = 0x14; break;
            case Op::kNe: yes = 0x14; no = 0x13; break;
            case Op::kStrictEq: yes = 0x19; no = 0x1A; break;
            case Op::kStrictNe: yes = 0x1A; no = 0x19; break;
            default: break;
        }
        if (fallTrue) {
            a.br(no, whenFalse);
        } else {
            a.br(yes, whenTrue);
        }
    }

    void Stmts(const std::vector<int>& list) {
        for (const int s : list) Statement(p.stmts[static_cast<size_t>(s)]);
    }

    void Statement(const Stmt& s) {
        switch (s.kind) {
            case Kind::kAssign:
                Value(s.expr);
                SetLocal(s.reg);
                return;
            case Kind::kTrace:
                // The property is found before the argument is evaluated, since the call expects
                // the object beneath its arguments; 1 is the number of arguments.
                a.op(0x5D).u30(trace);
                Value(s.expr);
                a.op(0x4F).u30(trace).u30(1);
                return;
            case Kind::kReturn:
                Value(s.expr);
                a.op(0x48);
                return;
            case Kind::kThrow:
                Value(s.expr);
                a.op(0x03);
                return;
            case Kind::kBreak: a.br(0x10, targets.back().breakTo); return;
            case Kind::kContinue:
                // Switches have an empty continueTo and are passed over, so a continue in a switch
                // reaches the loop around it.
                for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
                    if (!it->continueTo.empty()) {
                        a.br(0x10, it->continueTo);
                        return;
                    }
                }
                return;
            case Kind::kIf: If(s); return;
            case Kind::kWhile: case Kind::kDoWhile: Loop(s); return;
            case Kind::kSwitch: Switch(s); return;
            case Kind::kTry: Try(s); return;
        }
    }

    // Writes an if in one of three orders. Test emits only the branch to one side, so the label
    // for the other side must follow it directly or a jump must lead there.
    void If(const Stmt& s) {
        const std::string thenL = Label(), elseL = Label(), endL = Label();
        const bool hasElse = !s.other.empty();
        switch (l.ifs) {
            case Layout::If::kTestFirst:
                Test(s.expr, thenL, hasElse ? elseL : endL, true);
                a.label(thenL);
                Stmts(s.body);
                if (hasElse) {
                    a.br(0x10, endL).label(elseL);
                    Stmts(s.other);
                }
                a.label(endL);
                return;
            case Layout::If::kElseFirst:
                // Falls into the else, which is written even when empty; it then consists of the
                // jump over the then-body alone.
                Test(s.expr, thenL, elseL, false);
                a.label(elseL);
                Stmts(s.other);
                a.br(0x10, endL).label(thenL);
                Stmts(s.body);
                a.label(endL);
                return;
            case Layout::If::kBodiesFirst: {
                const std::string testL = Label();
                // Both bodies come before the test: the code jumps ahead to the test, and the test
                // branches back to a body.
                a.br(0x10, testL).label(thenL);
                Stmts(s.body);
                a.br(0x10, endL).label(elseL);
                Stmts(s.other);
                a.br(0x10, endL).label(testL);
                Test(s.expr, thenL, elseL, false);
                // Reached when the test fails. The else lies behind, so falling through is not
                // enough and a jump back is needed.
                a.br(0x10, elseL).label(endL);
                return;
            }
        }
    }

    // while (c < limit [&& cond]) { c = c + 1; body } and do { c = c + 1; body } while (...).
    void Loop(const Stmt& s) {
        const std::string top = Label(), test = Label(), exit = Label(), body = Label();
        PushInt(0);
        SetLocal(s.reg);
        // Either branches to whenTrue and falls to false, or the reverse, as fallTrue says. The
        // two loop forms need opposite ones: the test at the bottom falls out of the loop, the
        // test at the top falls into the body.
        auto condition = [&](const std::string& whenTrue, const std::string& whenFalse, bool fallTrue) {
            // counter < limit, then the condition (both must hold).
            if (s.expr < 0) {
                GetLocal(s.reg);
                PushInt(s.limit);
                a.br(fallTrue ? 0x0C : 0x15, fallTrue ? whenFalse : whenTrue);
                return;
            }
            GetLocal(s.reg);
            PushInt(s.limit);
            // The counter is tested first and leaves the loop by itself, so the program's
            // condition is not evaluated once the rounds are used up.
            a.br(0x0C, whenFalse);
            Test(s.expr, whenTrue, whenFalse, fallTrue);
        };
        // The counter goes up before the body, so a continue cannot skip the increment and the
        // loop ends. With limit 2 the body runs for counter 0 and 1, and then 2 < 2 fails.
        auto bodyCode = [&](const std::string& continueTo) {
            GetLocal(s.reg);
            PushInt(1);
            a.op(0xA0);
            SetLocal(s.reg);
            // The loop's targets cover the body only and are removed after it, so a break in later
            // code does not find a loop already closed.
            targets.push_back({exit, continueTo});
            Stmts(s.body);
            targets.pop_back();
        };
        if (s.kind == Kind::kDoWhile) {
            // The label opcode marks the place as the target of a backward branch.
            a.label(top).op(0x09);
            bodyCode(test);
            a.label(test);
            condition(top, exit, false);
            a.label(exit);
            return;
        }
        if (l.loops == Layout::Loop::kTestAtBottom) {
            // Enters by jumping to the test, so the body can be skipped altogether; apart from
            // that jump the code is that of a do loop.
            a.br(0x10, test).label(top).op(0x09);
            bodyCode(test);
            a.label(test);
            condition(top, exit, false);
            a.label(exit);
            return;
        }
        // The test stands before the body and is reached again by a jump at the end, which is also
        // where a continue goes.
        a.label(test);
        condition(body, exit, true);
        a.label(body);
        bodyCode(test);
        a.br(0x10, test).label(exit);
    }

    void Switch(const Stmt& s) {
        const std::string end = Label();
        std::vector<std::string> bodies;
        // Finds the body holding the default mark and gives each body a label before any code is
        // written, because the tests may come before or after the bodies.
        int defaultCase = -1;
        for (size_t c = 0; c < s.cases.size(); ++c) {
            bodies.push_back(Label());
            for (const int v : s.cases[c].values) {
                if (v == INT32_MIN) defaultCase = static_cast<int>(c);
            }
        }
        // Without a default, a value that matches no case goes to the end of the switch.
        const std::string defaultTo = defaultCase >= 0 ? bodies[static_cast<size_t>(defaultCase)] : end;
        const int temp = nextTemp++;
        // The values without the default mark, which must not reach PushInt or the table's range.
        auto caseValues = [&](size_t c) {
            std::vector<int> out;
            for (const int v : s.cases[c].values) {
                if (v != INT32_MIN) out.push_back(v);
            }
            return out;
        };
        // The least and most case value (0, 0 when there is none).
        auto valueRange = [&]() {
            int lo = INT32_MAX, hi = INT32_MIN;
            for (size_t c = 0; c < s.cases.size(); ++c) {
                for (const int v : caseValues(c)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            // With no ordinary value lo stays above hi, and the range 0 to 0 gives a table of one
            // entry, which leads to the default.
            return lo > hi ? std::make_pair(0, 0) : std::make_pair(lo, hi);
        };
        // The lookupswitch over value - lo: each entry to its case's body, the rest to the default.
        auto writeTable = [&](int lo, int hi) {
            // The offsets of a lookupswitch count from its own opcode, not from the end of the
            // instruction as with branches, so the position is taken before it is written.
            const size_t base = a.pos();
            // The count operand is one less than the number of entries. Values 1 and 4 give lo 1,
            // hi 4, a count of 3 and four entries, of which those for 2 and 3 lead to the default.
            a.op(0x1B).rel(base, defaultTo).u30(static_cast<uint32_t>(hi - lo));
            for (int v = lo; v <= hi; ++v) {
                std::string to = defaultTo;
                for (size_t c = 0; c < s.cases.size(); ++c) {
                    for (const int x : caseValues(c)) {
                        if (x == v) to = bodies[c];
                    }
                }
                a.rel(base, to);
            }
        };
        // The bodies in order, each running on into the next.
        auto writeBodies = [&](bool jumpAfterLast) {
            // The empty continueTo makes a continue pass over this switch.
            targets.push_back({end, std::string()});
            for (size_t c = 0; c < s.cases.size(); ++c) {
                // Each body begins with a label opcode, as the layouts with the tests last branch
                // back to it.
                a.label(bodies[c]).op(0x09);
                Stmts(s.cases[c].body);
            }
            targets.pop_back();
            // Needed when tests follow the bodies: without it the last body would run into them
            // and evaluate the switch again.
            if (jumpAfterLast) a.br(0x10, end);
        };
        switch (l.switches) {
            case Layout::Switch::kTable: {
                const auto [lo, hi] = valueRange();
                Value(s.expr);
                // Moves the least case to index 0: with cases -1 and 2, the value 2 becomes index
                // 3, the last entry.
                PushInt(lo);
                a.op(0xA1).op(0x73);
                SetLocal(temp);
                // Index below 0 or above hi - lo goes to the default before the table. Without
                // these checks the table's own default offset does that work.
                if (l.guards) {
                    GetLocal(temp);
                    PushInt(0);
                    a.br(0x15, defaultTo);
                    GetLocal(temp);
                    PushInt(hi - lo);
                    a.br(0x17, defaultTo);
                }
                GetLocal(temp);
                writeTable(lo, hi);
                writeBodies(false);
                a.label(end);
                return;
            }
            case Layout::Switch::kGuardedTable: {
                // The table behind a check that the value is a whole number: "pushint lo; subtract;
                // dup; convert_i; dup; setlocal T; equals; getlocal T; kill T; swap; iffalse D",
                // the table, the bodies; at D the value the check left is popped.
                const auto [lo, hi] = valueRange();
                const std::string notWhole = Label();
                Value(s.expr);
                // For value 5 and lo 1 the stack holds 4 and its whole form 4, which are equal,
                // and the table gets the 4. For 2.5 it holds 1.5 and 1, which differ, so the
                // branch to notWhole is taken.
                PushInt(lo);
                a.op(0xA1).op(0x2A).op(0x73).op(0x2A);
                SetLocal(temp);
                a.op(0xAB);
                GetLocal(temp);
                a.op(0x08).u30(static_cast<uint32_t>(temp)).op(0x2B).br(0x12, notWhole);
                writeTable(lo, hi);
                // The pop right before the default's body (a body before it jumps over the pop).
                targets.push_back({end, std::string()});
                for (size_t c = 0; c < s.cases.size(); ++c) {
                    if (static_cast<int>(c) == defaultCase) {
                        // The body before must not run into the pop, which would take a value it
                        // does not have. As the first body there is none before it: the table
                        // precedes it and does not run on.
                        if (c > 0) a.br(0x10, bodies[c]);
                        a.label(notWhole).op(0x29);
                    }
                    a.label(bodies[c]).op(0x09);
                    Stmts(s.cases[c].body);
                }
                targets.pop_back();
                // With no default body to hold it, the pop stands after the last body, which jumps
                // past it.
                if (defaultCase < 0) a.br(0x10, end).label(notWhole).op(0x29);
                a.label(end);
                return;
            }
            case Layout::Switch::kCaseTable: {
                const std::string cmp = Label(), lookup = Label();
                // Jumps over the bodies to the tests. Each test that succeeds leaves the number of
                // its entry on the stack, and the lookupswitch at the end leads back to a body.
                a.br(0x10, cmp);
                writeBodies(true);
                a.label(cmp);
                Value(s.expr);
                SetLocal(temp);
                // The case table: the bodies in order, the default's entry last.
                std::vector<std::string> entries;
                // For cases 3 and 5 the entries are 0 for 3's body, 1 for 5's body and 2 for the
                // default. Two values of one case get two entries leading to the same body.
                for (size_t c = 0; c < s.cases.size(); ++c) {
                    for (const int v : caseValues(c)) {
                        const std::string next = Label();
                        PushInt(v);
                        GetLocal(temp);
                        a.br(0x1A, next);
                        PushInt(static_cast<int>(entries.size()));
                        entries.push_back(bodies[c]);
                        a.br(0x10, lookup).label(next);
                    }
                }
                PushInt(static_cast<int>(entries.size()));
                entries.push_back(defaultTo);
                // The ways into lookup all arrive with just the entry number on the stack, so the
                // value's register can be cleared here, before the table takes the number.
                a.br(0x10, lookup).label(lookup).op(0x08).u30(static_cast<uint32_t>(temp));
                const size_t base = a.pos();
                a.op(0x1B).rel(base, defaultTo).u30(static_cast<uint32_t>(entries.size() - 1));
                for (const std::string& to : entries) a.rel(base, to);
                a.label(end);
                return;
            }
            case Layout::Switch::kChain:
            case Layout::Switch::kChainJumps: {
                // Each case's test, its body right after it; a body runs on into the next by a jump
                // past the next test; the default's body after the last test.
                Value(s.expr);
                SetLocal(temp);
                targets.push_back({end, std::string()});
                // The ordinary cases in source order, then the default, since a default tested or
                // entered earlier would take values meant for the cases after it.
                std::vector<size_t> order;
                for (size_t c = 0; c < s.cases.size(); ++c) {
                    if (static_cast<int>(c) != defaultCase) order.push_back(c);
                }
                if (defaultCase >= 0) order.push_back(static_cast<size_t>(defaultCase));
                for (size_t k = 0; k < order.size(); ++k) {
                    const size_t c = order[k];
                    const std::string next = Label();
                    const std::vector<int> values = caseValues(c);
                    if (static_cast<int>(c) != defaultCase) {
                        const std::string body = Label();
                        // Needs at least one value in an ordinary case, as the last value's test
                        // is what skips the body. Values of the default need no test: they fail
                        // the others and arrive there anyway.
                        for (size_t v = 0; v < values.size(); ++v) {
                            PushInt(values[v]);
                            GetLocal(temp);
                            a.op(0xAC);
                            if (v + 1 < values.size() && l.switches == Layout::Switch::kChainJumps) {
                                // A value sharing the body: a test of its own, failing to the next
                                // value's test, and an empty body jumping to the shared one.
                                const std::string more = Label();
                                a.br(0x12, more).br(0x10, body).label(more);
                            } else if (v + 1 < values.size()) {
                                // Earlier values branch to the shared body when equal; only the
                                // last one branches away when not.
                                a.br(0x11, body);
                            } else {
                                a.br(0x12, next);
                            }
                        }
                        a.label(body);
                    }
                    a.label(bodies[c]);
                    Stmts(s.cases[c].body);
                    // Runs on into the case after it in the source.
                    a.br(0x10, c + 1 < s.cases.size() ? bodies[c + 1] : end);
                    a.label(next);
                }
                targets.pop_back();
                if (defaultCase < 0) a.br(0x10, end);
                a.label(end);
                return;
            }
            case Layout::Switch::kTestsFirst:
            case Layout::Switch::kTestsAfter: {
                const bool after = l.switches == Layout::Switch::kTestsAfter;
                const std::string tests = Label();
                if (after) {
                    a.br(0x10, tests);
                    writeBodies(true);
                    a.label(tests);
                }
                Value(s.expr);
                SetLocal(temp);
                for (size_t c = 0; c < s.cases.size(); ++c) {
                    for (const int v : caseValues(c)) {
                        GetLocal(temp);
                        PushInt(v);
                        // A strict comparison for each value in source order, going straight to
                        // the body; when none matches, the jump after the tests goes to the
                        // default.
                        a.br(0x19, bodies[c]);
                    }
                }
                a.br(0x10, defaultTo);
                if (!after) writeBodies(false);
                a.label(end);
                return;
            }
        }
    }

    // Writes the body, a handler for the catch if there is one, then the finally block. Ranges are
    // half open, from the first byte covered to the first not covered.
    void Try(const Stmt& s) {
        const std::string end = Label();
        const size_t from = a.pos();
        // In a finally block the block's entry is on the stack, which a handler empties: the
        // compiler keeps it in a register while the statement runs.
        const bool keep = entryOnStack;
        const int kept = keep ? nextTemp++ : -1;
        // Takes the entry off the stack before the body begins. It is pushed back once the
        // statement is over, for the lookupswitch that ends the enclosing finally block.
        if (keep) SetLocal(kept);
        // Cleared for the body, so that a try nested in it does not look for an entry that is
        // already in a register.
        entryOnStack = false;
        Stmts(s.body);
        if (s.caught) {
            // The range ends before the jump over the handler, so a throw in the catch itself is
            // left to the handlers farther out.
            const size_t to = a.pos();
            a.br(0x10, end);
            const size_t target = a.pos();
            const int scope = nextTemp++;
            // The position this record is about to take; newcatch names its record by that index,
            // so the two must stay in step.
            const uint32_t index = static_cast<uint32_t>(exceptions.size());
            exceptions.push_back(abcsrc::CatchRecord(t, from, to, target, "e", ""));
            // The handler starts with the thrown value alone on the stack. It pushes this as a
            // scope, makes the catch object and keeps a copy of that in a register.
            a.op(0xD0).op(0x30).op(0x5A).u30(index).op(0x2A);
            SetLocal(scope);
            // The stack goes from value, scope to scope, value, and setslot 1 stores the value in
            // the scope. Value reads it from there through the register on catchScopes.
            a.op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
            catchScopes.push_back(scope);
            Stmts(s.other);
            catchScopes.pop_back();
            a.op(0x1D).op(0x08).u30(static_cast<uint32_t>(scope));
        }
        a.label(end);
        if (s.final) Finally(s, from);
        if (keep) {
            GetLocal(kept);
            a.op(0x83).op(0x08).u30(static_cast<uint32_t>(kept));
        }
        // Put back for the statements that follow in the same finally block, where the entry is on
        // the stack again.
        entryOnStack = keep;
    }
    // The finally block as the compiler lays it out: the way out of the try and its catch pushes
    // -1 and goes to the block; a handler of everything in them keeps what was thrown and pushes
    // 0; after the block a table goes on after the statement (-1) or throws the value again (0).
    void Finally(const Stmt& s, size_t from) {
        const std::string fin = Label(), rethrow = Label(), after = Label();
        a.op(0x24).u8(0xFF);
        // Taken after the push of -1, so the range covers the try, its catch and that push, but
        // neither the handler nor the finally block. What the block itself throws goes farther
        // out.
        const size_t to = a.pos();
        a.br(0x10, fin);
        const size_t handler = a.pos();
        // The thrown value needs a register, as the finally block runs between catching and
        // throwing it again.
        const int scope = nextTemp++, thrown = nextTemp++;
        const uint32_t index = static_cast<uint32_t>(exceptions.size());
        exceptions.push_back(abcsrc::CatchRecord(t, from, to, handler, "", ""));
        a.op(0xD0).op(0x30).op(0x5A).u30(index).op(0x2A);
        SetLocal(scope);
        a.op(0x30).op(0x1D).op(0x08).u30(static_cast<uint32_t>(scope)).op(0x82);
        SetLocal(thrown);
        a.op(0x24).u8(0).br(0x10, fin);
        a.label(rethrow).op(0x09).op(0x29).op(0x09);
        GetLocal(thrown);
        a.op(0x08).u30(static_cast<uint32_t>(thrown)).op(0x03);
        a.label(fin);
        // Tells a try in this block that an entry lies on the stack and must be saved.
        entryOnStack = true;
        Stmts(s.fin);
        entryOnStack = false;
        const size_t sw = a.pos();
        // One table entry, index 0, leading to the rethrow. The -1 of the ordinary way out is
        // outside the table and takes the default offset to the code after the statement.
        a.op(0x1B).rel(sw, after).u30(0).rel(sw, rethrow);
        a.label(after);
    }
};

// ---- writing a body's blocks in another order ---------------------------------------------------

// The length of the instruction at code[at] (of the opcodes the compiler above writes), 0 if it is
// not one of them or runs past the end.
inline size_t InstructionLength(const std::vector<uint8_t>& code, size_t at) {
    // Gives the position after a variable-length number of at most five bytes, seven bits each, or
    // one past the code's size when it does not end. The final comparison turns that into a length
    // of 0.
    auto u30End = [&](size_t i) {
        for (int n = 0; n < 5 && i < code.size(); ++n) {
            if (!(code[i++] & 0x80)) return i;
        }
        return code.size() + 1;
    };
    // An opcode with no branch below counts as one byte. A new opcode with operands has to be
    // added here, or the walk would read its operands as instructions.
    const uint8_t op = code[at];
    size_t end = at + 1;
    if (op == 0x24) {
        end = at + 2;
    } else if (op == 0x08 || op == 0x62 || op == 0x63 || op == 0x5A || op == 0x6C || op == 0x6D || op == 0x5D) {
        end = u30End(at + 1);
    } else if (op == 0x4F) {
        end = u30End(u30End(at + 1));
    } else if ((op >= 0x0C && op <= 0x1A)) {
        end = at + 4;
    } else if (op == 0x1B) {
        const size_t countAt = at + 4;
        const size_t after = u30End(countAt);
        if (after > code.size()) return 0;
        uint32_t count = 0;
        for (size_t i = countAt, shift = 0; i < after; ++i, shift += 7) count |= static_cast<uint32_t>(code[i] & 0x7F) << shift;
        // Three bytes for each of count + 1 entries. With a one-byte count of 3 the instruction is
        // 1 + 3 + 1 + 12 = 17 bytes long.
        end = after + 3 * (static_cast<size_t>(count) + 1);
    }
    return end > code.size() ? 0 : end - at;
}

// The body with its basic blocks written in an order drawn from the seed: the entry first, the
// blocks of each exception range kept together (their own order drawn too), a jump added wherever
// a block ran on into one that no longer follows it, and some conditional branches inverted (with
// a jump to where they went, unless that follows). The code means what it meant; the unchanged
// body if it holds a form this cannot move.
inline Compiled InOtherOrder(const Compiled& in, uint64_t seed) {
    const std::vector<uint8_t>& code = in.code;
    // Conditional branches only; the plain jump 0x10 lies within the same range but does not run
    // on.
    auto isBranch = [](uint8_t op) { return op >= 0x0C && op <= 0x1A && op != 0x10; };
    // A little-endian signed offset of three bytes, with bit 23 carried upward: FC FF FF reads as
    // -4.
    auto s24At = [&](size_t i) {
        uint32_t v = code[i] | code[i + 1] << 8 | static_cast<uint32_t>(code[i + 2]) << 16;
        if (v & 0x800000) v |= 0xFF000000u;
        return static_cast<int64_t>(static_cast<int32_t>(v));
    };
    // The instructions, and the block leaders.
    std::vector<size_t> starts;
    // Block starts: the entry, each target of a branch or table, what follows an instruction that
    // can leave the block, and the bounds of exception ranges. The set keeps them sorted and free
    // of duplicates.
    std::set<size_t> leaders = {0};
    for (size_t at = 0; at < code.size();) {
        const size_t n = InstructionLength(code, at);
        if (n == 0) return in;
        starts.push_back(at);
        const uint8_t op = code[at];
        if (op == 0x10 || isBranch(op)) {
            // Branch offsets count from the end of the four-byte instruction, whereas the table
            // offsets below count from the opcode.
            const int64_t to = static_cast<int64_t>(at + 4) + s24At(at + 1);
            if (to < 0 || to >= static_cast<int64_t>(code.size())) return in;
            leaders.insert(static_cast<size_t>(to));
        } else if (op == 0x1B) {
            // The default's offset, then the count, then the entries.
            leaders.insert(static_cast<size_t>(static_cast<int64_t>(at) + s24At(at + 1)));
            size_t i = at + 4;
            while (code[i] & 0x80) ++i;
            for (i = i + 1; i + 3 <= at + n; i += 3) leaders.insert(static_cast<size_t>(static_cast<int64_t>(at) + s24At(i)));
        }
        if (op == 0x10 || isBranch(op) || op == 0x1B || op == 0x47 || op == 0x48 || op == 0x03) leaders.insert(at + n);
        at += n;
    }
    for (const AS3ExceptionInfo& e : in.exceptions) {
        // Range bounds split blocks, so that a range consists of whole blocks and can be expressed
        // in their new places.
        leaders.insert(e.from);
        leaders.insert(e.to);
        leaders.insert(e.target);
    }
    // The end of the code may be entered as a bound or after the last instruction, but no block
    // starts there.
    leaders.erase(code.size());
    for (const size_t l : leaders) {
        // A target inside an instruction means the code cannot be cut into blocks; the body is
        // returned as it came.
        if (l > code.size() || !std::binary_search(starts.begin(), starts.end(), l)) return in;
    }
    const std::vector<size_t> blockStart(leaders.begin(), leaders.end());
    const size_t blocks = blockStart.size();
    auto blockEnd = [&](size_t b) { return b + 1 < blocks ? blockStart[b + 1] : code.size(); };
    // The block starting at an offset. An offset equal to the code's size gives the number of
    // blocks, one past the last.
    auto blockAt = [&](size_t offset) {
        return static_cast<size_t>(std::lower_bound(blockStart.begin(), blockStart.end(), offset) - blockStart.begin());
    };
    // The exception ranges as a tree: each nested in the next or apart, else the order stays.
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const AS3ExceptionInfo& e : in.exceptions) {
        if (e.from < e.to) ranges.emplace_back(e.from, e.to);
    }
    // By start, and among equal starts the longer range first, so an enclosing range comes before
    // those in it. The recursion in order takes them in this sequence.
    std::sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : x.second > y.second;
    });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (size_t j = i + 1; j < ranges.size(); ++j) {
            const bool apart = ranges[j].first >= ranges[i].second;
            const bool inside = ranges[j].second <= ranges[i].second;
            // Ranges 0 to 10 and 5 to 15 overlap in part: their blocks could not both be kept
            // together, so the body stays as it is.
            if (!apart && !inside) return in;
        }
    }
    Random r(seed);
    size_t nextRange = 0;
    // The blocks of [lo, hi) in a drawn order (the entry first at the top).
    std::function<std::vector<size_t>(size_t, size_t, bool)> order = [&](size_t lo, size_t hi, bool top) {
        std::vector<std::vector<size_t>> units;
        for (size_t at = lo; at < hi;) {
            if (nextRange < ranges.size() && ranges[nextRange].first == at) {
                const auto range = ranges[nextRange++];
                units.push_back(order(range.first, range.second, false));
                at = range.second;
                continue;
            }
            const size_t b = blockAt(at);
            units.push_back({b});
            at = blockEnd(b);
        }
        // A Fisher-Yates shuffle from the back, drawing a partner among the units not yet placed.
        for (size_t i = units.size(); i > 1; --i) {
            const size_t j = static_cast<size_t>(r.Below(static_cast<int>(i)));
            std::swap(units[i - 1], units[j]);
        }
        if (top) {
            for (size_t i = 0; i < units.size(); ++i) {
                // Moves the unit with the entry block to the front, the others keeping their
                // order. Only a unit of that single block qualifies; when a larger range holds the
                // entry, it may end up elsewhere, and the check after the call decides.
                if (units[i].front() == 0 && units[i].size() == 1) std::rotate(units.begin(), units.begin() + static_cast<long>(i), units.begin() + static_cast<long>(i) + 1);
            }
        }
        std::vector<size_t> out;
        for (const auto& u : units) out.insert(out.end(), u.begin(), u.end());
        return out;
    };
    const std::vector<size_t> seq = order(0, code.size(), true);
    // Execution starts at offset 0, so an order that does not begin with the entry block is given
    // up for the unchanged body.
    if (seq.size() != blocks || seq.front() != 0) return in;
    // Writing them: branches to blocks are patched once every block has its place.
    struct Fix {
        // at is where the three offset bytes lie in the new code, base the position the offset
        // counts from, and block the index of the block it leads to.
        size_t at, base, block;
    };
    std::vector<Fix> fixes;
    std::vector<uint8_t> out;
    std::vector<size_t> newStart(blocks), newEnd(blocks);
    auto jumpTo = [&](size_t block) {
        out.push_back(0x10);
        // The offset bytes begin right after the opcode just written, and a jump counts from their
        // end, three bytes later.
        fixes.push_back({out.size(), out.size() + 3, block});
        out.insert(out.end(), 3, 0);
    };
    for (size_t i = 0; i < seq.size(); ++i) {
        const size_t b = seq[i];
        newStart[b] = out.size();
        size_t last = blockStart[b];
        for (size_t at = blockStart[b]; at < blockEnd(b);) {
            const size_t n = InstructionLength(code, at);
            last = at;
            const uint8_t op = code[at];
            const size_t here = out.size();
            out.insert(out.end(), code.begin() + static_cast<long>(at), code.begin() + static_cast<long>(at + n));
            if (op == 0x10 || isBranch(op)) {
                // The old target is turned into a block index, since its new position may not be
                // known yet. The copied offset bytes are stale until the patching loop.
                fixes.push_back({here + 1, here + 4, blockAt(static_cast<size_t>(static_cast<int64_t>(at + 4) + s24At(at + 1)))});
            } else if (op == 0x1B) {
                fixes.push_back({here + 1, here, blockAt(static_cast<size_t>(static_cast<int64_t>(at) + s24At(at + 1)))});
                size_t k = at + 4;
                while (code[k] & 0x80) ++k;
                for (k = k + 1; k + 3 <= at + n; k += 3) {
                    fixes.push_back({here + (k - at), here, blockAt(static_cast<size_t>(static_cast<int64_t>(at) + s24At(k)))});
                }
            }
            at += n;
        }
        const uint8_t lastOp = code[last];
        // Jumps, tables, returns and throws do not continue into the next block; after anything
        // else, a conditional branch included, the block that followed must still be reached.
        const bool runsOn = !(lastOp == 0x10 || lastOp == 0x1B || lastOp == 0x47 || lastOp == 0x48 || lastOp == 0x03);
        const size_t follower = b + 1;
        const bool followed = i + 1 < seq.size() && seq[i + 1] == follower;
        if (runsOn && follower < blocks) {
            if (isBranch(lastOp) && r.Chance(35)) {
                // The test inverted: it goes where the code ran on, and the code runs on (or
                // jumps) to where it went.
                static const std::map<uint8_t, uint8_t> inverse = {
                    {0x11, 0x12}, {0x12, 0x11}, {0x13, 0x14}, {0x14, 0x13}, {0x19, 0x1A}, {0x1A, 0x19}, {0x15, 0x0C},
                    {0x0C, 0x15}, {0x16, 0x0D}, {0x0D, 0x16}, {0x17, 0x0E}, {0x0E, 0x17}, {0x18, 0x0F}, {0x0F, 0x18}};
                // A branch is four bytes long and was copied last, so its opcode lies four bytes
                // from the end, and the last entry in fixes is its own.
                const size_t at = out.size() - 4;
                out[at] = inverse.at(lastOp);
                Fix& f = fixes.back();
                // Take iffalse to X with Y following. It becomes iftrue to Y, and a jump to X is
                // added unless X comes next. The entry is changed before jumpTo, whose push_back
                // may move the vector and leave f dangling.
                const size_t went = f.block;
                f.block = follower;
                if (!(i + 1 < seq.size() && seq[i + 1] == went)) jumpTo(went);
            } else if (!followed) {
                jumpTo(follower);
            }
        }
        // Includes a jump added above, so the added code belongs to the same exception range as
        // its block.
        newEnd[b] = out.size();
    }
    for (const Fix& f : fixes) {
        // Only now are the block positions all known; the distance is written as three
        // little-endian bytes, its top byte dropped.
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(newStart[f.block]) - static_cast<int64_t>(f.base)));
        out[f.at] = v & 0xFF;
        out[f.at + 1] = (v >> 8) & 0xFF;
        out[f.at + 2] = (v >> 16) & 0xFF;
    }
    Compiled c = in;
    c.code = std::move(out);
    for (AS3ExceptionInfo& e : c.exceptions) {
        // The lowest start and highest end among the range's blocks. This covers no foreign block,
        // because order kept the blocks of a range adjacent.
        size_t from = SIZE_MAX, to = 0;
        for (size_t b = blockAt(e.from); b < blocks && blockStart[b] < e.to; ++b) {
            from = std::min(from, newStart[b]);
            to = std::max(to, newEnd[b]);
        }
        // An empty range has no blocks to measure, so it stays empty at the new place of its
        // start.
        if (from == SIZE_MAX) from = to = newStart[blockAt(e.from)];
        e.from = static_cast<uint32_t>(from);
        e.to = static_cast<uint32_t>(to);
        e.target = static_cast<uint32_t>(newStart[blockAt(e.target)]);
    }
    return c;
}

// ---- running byte code -----------------------------------------------------------------------

// A value of the programs: a number, a boolean, undefined, or an object (a catch scope, this).
struct Value {
    enum Type : uint8_t { kUndefined, kNumber, kBoolean, kObject };
    Type type = kUndefined;
    double number = 0;
    int object = -1;
    static Value Number(double v) { return {kNumber, v}; }
    static Value Boolean(bool v) { return {kBoolean, v ? 1.0 : 0.0}; }
    // Zero, undefined and NaN are false; the last test fails for NaN alone, which does not equal
    // itself.
    bool Truthy() const { return type == kObject || ((type == kNumber || type == kBoolean) && number != 0 && number == number); }
    // Undefined becomes NaN, which makes each ordered comparison with it false.
    double ToNumber() const { return type == kUndefined ? 0.0 / 0.0 : number; }
    std::string Text() const {
        switch (type) {
            case kUndefined: return "undefined";
            case kBoolean: return number != 0 ? "true" : "false";
            case kObject: return "[object]";
            case kNumber: break;
        }
        if (number != number) return "NaN";
        // The fraction is dropped: 2.5 prints as 2, so two runs that differ in the fraction alone
        // give the same text.
        return std::to_string(static_cast<long long>(number));
    }
};

// The types must agree, so true and 1 differ. NaN differs from itself, while undefined equals
// undefined.
inline bool StrictEquals(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    if (a.type == Value::kObject) return a.object == b.object;
    return a.type == Value::kUndefined || a.number == b.number;
}

// After the tests for equal types, objects and undefined, only a number against a boolean is left,
// compared by number: true equals 1.
inline bool LooseEquals(const Value& a, const Value& b) {
    if (a.type == b.type) return StrictEquals(a, b);
    if (a.type == Value::kObject || b.type == Value::kObject) return false;
    if (a.type == Value::kUndefined || b.type == Value::kUndefined) return false;
    return a.number == b.number;
}

// What a run did: the values it traced, and how it ended.
struct Run {
    std::vector<std::string> traced;
    std::string ended;  // "return 3", "throw 2", "return undefined", or what went wrong
    // Equal means the same traces in the same order and the same ending, so a run that goes wrong
    // differs from one that returns.
    bool operator==(const Run& o) const { return traced == o.traced && ended == o.ended; }
    std::string Text() const {
        std::string s;
        for (const std::string& x : traced) s += x + " ";
        return s + "/ " + ended;
    }
};

// Executes the code with p1 and p2 in registers 1 and 2, so locals must be at least 2 for them to
// fit. It ends at a return, an uncaught throw, an opcode it does not have, the end of the code or
// the step limit, and says which in ended.
inline Run RunCode(const Compiled& c, int locals, Value p1, Value p2, long steps = 100000) {
    Run run;
    const std::vector<uint8_t>& code = c.code;
    std::vector<Value> reg(static_cast<size_t>(locals) + 1);
    reg[0] = {Value::kObject, 0, 0};
    reg[1] = p1;
    reg[2] = p2;
    std::vector<Value> stack;
    // Index 0 is for this and has no slots. Each newcatch adds an object, and its values refer to
    // it by index, so they stay valid as the vector grows.
    std::vector<std::vector<Value>> slots(1);  // objects' slots
    size_t pc = 0;
    auto pop = [&]() {
        // An empty stack yields undefined instead of stopping the run.
        if (stack.empty()) return Value();
        Value v = stack.back();
        stack.pop_back();
        return v;
    };
    auto u30 = [&]() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35 && pc < code.size(); shift += 7) {
            const uint8_t b = code[pc++];
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    };
    auto s24 = [&]() {
        // Fewer than three bytes left read as an offset of 0, without moving on.
        if (pc + 3 > code.size()) return 0;
        uint32_t v = code[pc] | code[pc + 1] << 8 | static_cast<uint32_t>(code[pc + 2]) << 16;
        pc += 3;
        if (v & 0x800000) v |= 0xFF000000u;
        return static_cast<int32_t>(v);
    };
    // Takes the first record whose range holds the throwing instruction, which relies on inner
    // records standing first. As in the machine, the handler starts with only the thrown value on
    // the stack. Without a match it sets the ending and returns false.
    auto raise = [&](const Value& v, size_t at) {
        for (const AS3ExceptionInfo& e : c.exceptions) {
            if (at >= e.from && at < e.to) {
                stack.clear();
                stack.push_back(v);
                pc = e.target;
                return true;
            }
        }
        run.ended = "throw " + v.Text();
        return false;
    };
    // Guards against byte code that loops forever; the default allows 99999 instructions.
    while (--steps > 0) {
        if (pc >= code.size()) {
            run.ended = "ran off the code";
            return run;
        }
        // The opcode's own position, needed after pc has moved on: table offsets count from it and
        // exception ranges are checked against it.
        const size_t at = pc;
        const uint8_t op = code[pc++];
        switch (op) {
            // No effect here: values carry their type with them, and scopes are reached through
            // registers, so no scope stack is kept.
            case 0x09: case 0x1D: case 0x82: case 0x83: break;  // label, popscope, coerce_a, coerce_i
            case 0x30: pop(); break;      // pushscope
            case 0x08: reg.at(u30()) = Value(); break;
            case 0x24: stack.push_back(Value::Number(static_cast<int8_t>(code[pc++]))); break;
            case 0x2A: stack.push_back(stack.empty() ? Value() : stack.back()); break;
            case 0x29: pop(); break;
            case 0x2B: {
                // The top is popped first and pushed first, so it ends up beneath the other value.
                const Value x = pop(), y = pop();
                stack.push_back(x);
                stack.push_back(y);
                break;
            }
            case 0xD0: case 0xD1: case 0xD2: case 0xD3: stack.push_back(reg.at(op - 0xD0)); break;
            case 0xD4: case 0xD5: case 0xD6: case 0xD7: reg.at(op - 0xD4) = pop(); break;
            case 0x62: stack.push_back(reg.at(u30())); break;
            case 0x63: reg.at(u30()) = pop(); break;
            case 0x75: stack.push_back(Value::Number(pop().ToNumber())); break;
            case 0x91: stack.push_back(Value::Number(pop().ToNumber() + 1)); break;
            case 0x73: {
                const Value v = pop();
                const double n = v.ToNumber();
                // NaN becomes 0 and other numbers lose their fraction toward zero, which is how
                // 1.5 turns to 1 in the whole-number check of a guarded table.
                stack.push_back(Value::Number(n == n ? static_cast<double>(static_cast<int32_t>(n)) : 0));
                break;
            }
            case 0xA0: case 0xA1: {
                // The right operand was pushed last and comes off first; the comparisons and
                // branches below pop in the same order.
                const double y = pop().ToNumber(), x = pop().ToNumber();
                stack.push_back(Value::Number(op == 0xA0 ? x + y : x - y));
                break;
            }
            case 0x96: stack.push_back(Value::Boolean(!pop().Truthy())); break;
            case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB0: {
                const Value y = pop(), x = pop();
                bool v = false;
                switch (op) {
                    case 0xAB: v = LooseEquals(x, y); break;
                    case 0xAC: v = StrictEquals(x, y); break;
                    case 0xAD: v = x.ToNumber() < y.ToNumber(); break;
                    case 0xAE: v = x.ToNumber() <= y.ToNumber(); break;
                    case 0xAF: v = x.ToNumber() > y.ToNumber(); break;
                    default: v = x.ToNumber() >= y.ToNumber(); break;
                }
                stack.push_back(Value::Boolean(v));
                break;
            }
            case 0x10: {
                const int32_t off = s24();
                // pc has passed the offset by now, so the distance counts from the end of the
                // instruction.
                pc = static_cast<size_t>(static_cast<int64_t>(pc) + off);
                break;
            }
            case 0x11: case 0x12: {
                const int32_t off = s24();
                if (pop().Truthy() == (op == 0x11)) pc = static_cast<size_t>(static_cast<int64_t>(pc) + off);
                break;
            }
            case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
            case 0x19: case 0x1A: {
                const int32_t off = s24();
                const Value y = pop(), x = pop();
                const double a = x.ToNumber(), b = y.ToNumber();
                bool taken = false;
                switch (op) {
                    // Written as a negation rather than as a >= b, so that the branch is taken
                    // when either side is NaN.
                    case 0x0C: taken = !(a < b); break;
                    case 0x0D: taken = !(a <= b); break;
                    case 0x0E: taken = !(a > b); break;
                    case 0x0F: taken = !(a >= b); break;
                    case 0x13: taken = LooseEquals(x, y); break;
                    case 0x14: taken = !LooseEquals(x, y); break;
                    case 0x15: taken = a < b; break;
                    case 0x16: taken = a <= b; break;
                    case 0x17: taken = a > b; break;
                    case 0x18: taken = a >= b; break;
                    case 0x19: taken = StrictEquals(x, y); break;
                    default: taken = !StrictEquals(x, y); break;
                }
                if (taken) pc = static_cast<size_t>(static_cast<int64_t>(pc) + off);
                break;
            }
            case 0x1B: {
                const int32_t def = s24();
                const uint32_t count = u30();
                const double index = pop().ToNumber();
                int32_t off = def;
                const size_t table = pc;
                // count is the highest index, hence the <=. A negative, too large or fractional
                // index keeps the default offset; -1, the ordinary way out before a finally block,
                // goes there.
                if (index >= 0 && index <= count && index == static_cast<int64_t>(index)) {
                    pc = table + 3 * static_cast<size_t>(index);
                    off = s24();
                }
                pc = static_cast<size_t>(static_cast<int64_t>(at) + off);
                break;
            }
            // The name is read and ignored, and a placeholder object is pushed for the call to
            // pop.
            case 0x5D: u30(); stack.push_back({Value::kObject, 0, 0}); break;
            case 0x4F: {
                u30();
                const uint32_t args = u30();
                std::vector<Value> values;
                // The last argument is on top, so each is inserted at the front to restore the
                // order they were written in.
                for (uint32_t i = 0; i < args; ++i) values.insert(values.begin(), pop());
                pop();
                for (const Value& v : values) run.traced.push_back(v.Text());
                break;
            }
            case 0x5A: {
                u30();
                // Two slots, so that slot 1 exists; index 0 is not used by the code Compiler
                // writes. Each entry into a handler gets a new object.
                slots.emplace_back(2);
                stack.push_back({Value::kObject, 0, static_cast<int>(slots.size() - 1)});
                break;
            }
            case 0x6D: {
                const uint32_t slot = u30();
                const Value v = pop(), o = pop();
                if (o.type == Value::kObject && slot < slots.at(static_cast<size_t>(o.object)).size()) {
                    slots[static_cast<size_t>(o.object)][slot] = v;
                }
                break;
            }
            case 0x6C: {
                const uint32_t slot = u30();
                const Value o = pop();
                // Reading from something that is not an object, or from a slot it does not have,
                // gives undefined.
                stack.push_back(o.type == Value::kObject && slot < slots.at(static_cast<size_t>(o.object)).size()
                                    ? slots[static_cast<size_t>(o.object)][slot]
                                    : Value());
                break;
            }
            case 0x47: run.ended = "return undefined"; return run;
            case 0x48: run.ended = "return " + pop().Text(); return run;
            case 0x03:
                // When a handler is found, raise has already set pc to it and the loop goes on
                // there; otherwise it has set the ending.
                if (!raise(pop(), at)) return run;
                break;
            default:
                run.ended = "opcode " + std::to_string(op) + " the tests do not run";
                return run;
        }
    }
    // Reached only through the step limit, as the other endings return from inside the loop.
    run.ended = "ran too long";
    return run;
}

}  // namespace flow
