// Forms the authoring compiler writes, laid out as it lays them out: a condition as `Not; If`, a
// switch as a register and a row of `StrictEquals; If`, break and continue as `Jump`, and a
// return written as a jump to the end. The source printed must mean what the actions do: each
// text is run (flow_source.h) on a few parameters beside the program it was compiled from.
#include "as2_builder.h"
#include "flow_source.h"

#include "decompiler/actiondecompiler.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace as2test;

namespace {

constexpr uint8_t kNot = 0x12, kPop = 0x17, kSetVariable = 0x1D, kTrace = 0x26, kAdd2 = 0x47, kLess2 = 0x48,
                  kStrictEquals = 0x66, kGreater = 0x67, kIncrement = 0x50, kSubtract = 0x0B;

// The block's whole source, braces on the statement's line, two spaces a level, no end comments.
std::string Source(const Bytes& code) {
    RegisterActionDecompiler();
    CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0, nullptr, 0,
                        0);
    std::string text = s.Decompile(0, 1, 2);
    std::string out;
    for (const char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

// name++ as the compiler writes it.
void PostIncrement(As2& a, const std::string& name) { a.PushStr(name).Var(name).Op(kIncrement).Op(kSetVariable); }
void TraceInt(As2& a, int v) { a.PushInt(v).Op(kTrace); }


// What a program traces for (param1, param2).
using Traces = std::function<std::vector<int>(int, int)>;

struct Form {
    const char* name;
    Program program;
    const char* source;
    Traces meaning;
};

void CheckForms(const std::vector<Form>& forms) {
    for (const Form& f : forms) {
        const std::string text = Source(Assemble(f.program));
        EXPECT_EQ(text, f.source) << f.name;
        std::string error;
        const auto program = flow::ParseSource(text, error);
        ASSERT_TRUE(program) << f.name << ": " << error << "\n" << text;
        for (const auto& [p1, p2] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 3}, {-1, 4}, {4, -1}, {1, 1}, {2, -1}, {1, 0}}) {
            flow::Run want;
            for (const int v : f.meaning(p1, p2)) want.traced.push_back(std::to_string(v));
            want.ended = "return undefined";
            const flow::Run got = flow::RunSource(*program, flow::Value::Number(p1), flow::Value::Number(p2));
            EXPECT_EQ(got.Text(), want.Text()) << f.name << " with (" << p1 << ", " << p2 << ")\n" << text;
        }
    }
}

}  // namespace

// A break that leaves a do-while is a jump past its closing test, reached from an inverted test
// over it (`Not; If C; Jump END; C: test; If TOP; END:`).
TEST(As2CompilerForms, BreakOutOfADoWhile) {
    CheckForms({
        {"r7 = 0; do { r7++; trace(r7); if (param2 < 0) break; } while (r7 < 2); trace(9);",
         [](As2& a, Labels& l) {
             a.PushStr("r7").PushInt(0).Op(kSetVariable);
             l.Mark("TOP", a);
             PostIncrement(a, "r7");
             a.Var("r7").Op(kTrace);
             a.Var("param2").PushInt(0).Op(kLess2).Op(kNot).If(l.To("C", a)).Jump(l.To("END", a));
             l.Mark("C", a);
             a.Var("r7").PushInt(2).Op(kLess2).If(l.To("TOP", a));
             l.Mark("END", a);
             TraceInt(a, 9);
         },
         "r7 = 0;\ndo {\n  r7++;\n  trace (r7);\n  if (!(param2 >= 0)) {\n    break;\n  }\n} while (r7 < 2)\ntrace (9);\n",
         [](int, int p2) {
             std::vector<int> t;
             int r7 = 0;
             do {
                 t.push_back(++r7);
                 if (p2 < 0) break;
             } while (r7 < 2);
             t.push_back(9);
             return t;
         }},
        // A continue jumps to the test; a jump back to the top would skip it and is no continue.
        {"do { if (a) continue; trace(1); } while (b); trace(9);",
         [](As2& a, Labels& l) {
             l.Mark("TOP", a);
             a.Var("a").Op(kNot).If(l.To("N", a)).Jump(l.To("C", a));
             l.Mark("N", a);
             TraceInt(a, 1);
             l.Mark("C", a);
             a.Var("b").If(l.To("TOP", a));
             TraceInt(a, 9);
         },
         "do {\n  if (a) {\n    continue;\n  }\n  trace (1);\n} while (b)\ntrace (9);\n",
         [](int, int) { return std::vector<int>{1, 9}; }},  // a and b are undefined
    });
}

// Nested switches whose cases all leave for one end: the innermost switch's value is stored in a
// register as its first test reads it, and its row of tests ends in a jump to that shared end,
// which is the row's own and no break of the switch around it.
TEST(As2CompilerForms, NestedSwitchesLeavingForOneEndKeepEveryCase) {
    CheckForms({
        {"switch (param1) { default: switch (param2) { case -1: switch (param2 + param1) { case 5: break; "
         "case 3: case 1: trace(5); } } } trace(9);",
         [](As2& a, Labels& l) {
             a.Var("param1").StoreRegister(0).Op(kPop).Jump(l.To("D0", a));
             l.Mark("D0", a);
             a.Var("param2").StoreRegister(1).PushInt(-1).Op(kStrictEquals).If(l.To("C1", a)).Jump(l.To("END", a));
             l.Mark("C1", a);
             a.Var("param2").Var("param1").Op(kAdd2).StoreRegister(2).PushInt(5).Op(kStrictEquals).If(l.To("C5", a));
             a.Push(PushValues().Reg(2)).PushInt(3).Op(kStrictEquals).If(l.To("C3", a));
             a.Push(PushValues().Reg(2)).PushInt(1).Op(kStrictEquals).If(l.To("C3", a)).Jump(l.To("END", a));
             l.Mark("C5", a);
             a.Jump(l.To("END", a));
             l.Mark("C3", a);
             TraceInt(a, 5);
             l.Mark("END", a);
             TraceInt(a, 9);
         },
         "param1;\nvar _loc1 = param2;\nswitch (param2) {\n  case -1: {\n    var _loc2 = param2 + param1;\n"
         "    switch (_loc2) {\n      case 5: {\n        break;\n      }\n      case 3:\n      case 1: {\n"
         "        trace (5);\n      }\n    }\n  }\n}\ntrace (9);\n",
         [](int p1, int p2) {
             std::vector<int> t;
             if (p2 == -1 && (p2 + p1 == 3 || p2 + p1 == 1)) t.push_back(5);
             t.push_back(9);
             return t;
         }},
    });
}

// A return written as a jump to the end of the block, from a case of a switch inside an if: the
// jump leaves the if as well, so it is no break and the switch ends within the if (no label
// stands outside it). Such flow goes to the general step, which keeps the order of the code.
TEST(As2CompilerForms, ReturnFromASwitchInsideAnIf) {
    CheckForms({
        {"if (param1 > 0) { switch (param2) { case 1: trace(1); return; } } trace(4);",
         [](As2& a, Labels& l) {
             a.Var("param1").PushInt(0).Op(kGreater).Op(kNot).If(l.To("ELSE", a));
             a.Var("param2").StoreRegister(0).PushInt(1).Op(kStrictEquals).If(l.To("C1", a)).Jump(l.To("ELSE", a));
             l.Mark("C1", a);
             TraceInt(a, 1);
             a.Jump(l.To("END", a));
             l.Mark("ELSE", a);
             TraceInt(a, 4);
             l.Mark("END", a);
         },
         "var _loc_state = 0;\nwhile (true) {\n  switch (_loc_state) {\n    case 0: {\n      if (param1 <= 0) {\n"
         "        _loc_state = 4;\n        continue;\n      }\n    }\n    case 1: {\n      if (param2 === 1) {\n"
         "        _loc_state = 3;\n        continue;\n      }\n    }\n    case 2: {\n      _loc_state = 4;\n"
         "      continue;\n    }\n    case 3: {\n      trace (1);\n      break;\n    }\n    case 4: {\n"
         "      trace (4);\n    }\n  }\n  break;\n}\n",
         [](int p1, int p2) {
             if (p1 > 0 && p2 == 1) return std::vector<int>{1};
             return std::vector<int>{4};
         }},
        {"if (param1 > 0) { switch (param2) { case 1: trace(1); return; case 2: trace(2); break; } trace(3); } "
         "trace(4);",
         [](As2& a, Labels& l) {
             a.Var("param1").PushInt(0).Op(kGreater).Op(kNot).If(l.To("ELSE", a));
             a.Var("param2").StoreRegister(0).PushInt(1).Op(kStrictEquals).If(l.To("C1", a));
             a.Push(PushValues().Reg(0)).PushInt(2).Op(kStrictEquals).If(l.To("C2", a)).Jump(l.To("SWEND", a));
             l.Mark("C1", a);
             TraceInt(a, 1);
             a.Jump(l.To("END", a));
             l.Mark("C2", a);
             TraceInt(a, 2);
             a.Jump(l.To("SWEND", a));
             l.Mark("SWEND", a);
             TraceInt(a, 3);
             l.Mark("ELSE", a);
             TraceInt(a, 4);
             l.Mark("END", a);
         },
         "var _loc_state = 0;\nwhile (true) {\n  switch (_loc_state) {\n    case 0: {\n      if (param1 <= 0) {\n"
         "        _loc_state = 7;\n        continue;\n      }\n    }\n    case 1: {\n      if (param2 === 1) {\n"
         "        _loc_state = 4;\n        continue;\n      }\n    }\n    case 2: {\n      if (param2 === 2) {\n"
         "        _loc_state = 5;\n        continue;\n      }\n    }\n    case 3: {\n      _loc_state = 6;\n"
         "      continue;\n    }\n    case 4: {\n      trace (1);\n      break;\n    }\n    case 5: {\n"
         "      trace (2);\n    }\n    case 6: {\n      trace (3);\n    }\n    case 7: {\n      trace (4);\n    }\n"
         "  }\n  break;\n}\n",
         [](int p1, int p2) {
             std::vector<int> t;
             if (p1 > 0) {
                 if (p2 == 1) return std::vector<int>{1};
                 if (p2 == 2) t.push_back(2);
                 t.push_back(3);
             }
             t.push_back(4);
             return t;
         }},
        // At the top level the same jump leaves the code: a return, after which the code that runs
        // when no case holds follows the switch.
        {"switch (param2) { case 1: trace(1); break; default: trace(4); }",
         [](As2& a, Labels& l) {
             a.Var("param2").StoreRegister(0).PushInt(1).Op(kStrictEquals).If(l.To("C1", a)).Jump(l.To("D", a));
             l.Mark("C1", a);
             TraceInt(a, 1);
             a.Jump(l.To("END", a));
             l.Mark("D", a);
             TraceInt(a, 4);
             l.Mark("END", a);
         },
         "switch (param2) {\n  case 1: {\n    trace (1);\n    return;\n  }\n}\ntrace (4);\n",
         [](int, int p2) { return std::vector<int>{p2 == 1 ? 1 : 4}; }},
    });
}

// 0 - x is how a negation is compiled and prints -x, but not where x has a sign of its own.
TEST(As2CompilerForms, NegationOfASignedValue) {
    const auto subtract = [](std::function<void(As2&)> right) {
        return [right](As2& a, Labels&) {
            a.PushInt(0);
            right(a);
            a.Op(kSubtract).Op(kTrace);
        };
    };
    CheckForms({
        {"0 - -1", subtract([](As2& a) { a.PushInt(-1); }), "trace (0 - -1);\n", [](int, int) { return std::vector<int>{1}; }},
        {"0 - param1", subtract([](As2& a) { a.Var("param1"); }), "trace (-param1);\n",
         [](int p1, int) { return std::vector<int>{-p1}; }},
        {"0 - (0 - param1)", subtract([](As2& a) { a.PushInt(0).Var("param1").Op(kSubtract); }), "trace (0 - -param1);\n",
         [](int p1, int) { return std::vector<int>{p1}; }},
        {"0 - (param1 - param2)", subtract([](As2& a) { a.Var("param1").Var("param2").Op(kSubtract); }),
         "trace (-(param1 - param2));\n", [](int p1, int p2) { return std::vector<int>{p2 - p1}; }},
    });
}
