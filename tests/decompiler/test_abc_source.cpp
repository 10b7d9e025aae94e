// The ActionScript 3 method decompiler, its structuring passes and printer, and the source writer,
// on hand-assembled bodies and classes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcmethod.h"
#include "decompiler/abcsource.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;

// Decompiles code as the body of a method with params parameters and prints it at level 0.
using Setup = void (*)(abcsrc::Tables& t, uint32_t method);

std::string Decompiled(abcsrc::Tables& t, const std::vector<uint8_t>& code, uint32_t params, uint32_t locals,
                       int32_t braceStyle = 0, bool comments = true, Setup setup = nullptr) {
    const uint32_t m = t.Method(params, &code, locals);
    if (setup != nullptr) setup(t, m);
    CAS3Decompiler d(t.abc, code, m);
    d.InitLocals(nullptr, t.abc.methods[m]);
    d.Decompile();
    AS3SourceWriter::Options o;
    o.braceStyle = braceStyle;
    o.comments = comments;
    AS3SourceWriter w(t.abc, 1, o);
    std::string out;
    w.PrintStatements(out, d, 0);
    return out;
}

// One row of the golden table: code to assemble, the method's shape, and the exact text it must
// print, with CRLF line ends and four-space indents.
struct Case {
    const char* name;
    // A function and not plain bytes, because multiname indices exist only once the names are
    // added to the Tables of the running test.
    std::vector<uint8_t> (*code)(abcsrc::Tables& t);
    // locals counts register 0, which holds this, and the parameters: two parameters and no other
    // variable make 3.
    uint32_t params, locals;
    const char* expected;
    Setup setup = nullptr;
};

// Multinames the cases call: "foo", "bar", "x".
uint32_t Foo(abcsrc::Tables& t) { return t.Public("foo"); }
uint32_t Bar(abcsrc::Tables& t) { return t.Public("bar"); }

// Pushes this and calls the named method with no arguments, dropping the result; it prints as one
// statement such as this.foo();.
Asm& CallThis(Asm& a, uint32_t name) { return a.op(0xD0).op(0x4F).u30(name).u30(0); }

// Branches are written against labels, so a row can change length without its distances being
// worked out again. Rows that give raw bytes or offsets need them kept in step by hand.
const Case kCases[] = {
    {"lone returnvoid", [](abcsrc::Tables&) { return std::vector<uint8_t>{0x47}; }, 0, 1, "return;\r\n"},
    {"conditional expression",
     [](abcsrc::Tables&) {
         Asm a;
         // Each arm leaves one value on the stack and both meet at L2, where a single store takes
         // it. That makes the branch a ?: expression and not an if statement.
         a.op(0xD1).br(0x12, "L1").op(0x24).u8(1).br(0x10, "L2").label("L1").op(0x24).u8(2).label("L2").op(0xD6).op(0x47);
         return a.Build();
     },
     1, 3, "var _loc_2:* = param1 ? (1) : (2);\r\nreturn;\r\n"},
    {"register names and declarations",
     [](abcsrc::Tables& t) {
         Asm a;
         // Register 3 is the first after the two parameters. Its first store becomes the
         // declaration, typed by the literal, and the second a plain assignment.
         a.op(0x24).u8(5).op(0xD7).op(0x24).u8(6).op(0xD7);
         // this is pushed first and waits under the sum until the property store takes both.
         // Register 4 is read but never stored, so it prints by name without a declaration.
         a.op(0xD0).op(0xD1).op(0xD2).op(0xA0).op(0x62).u30(4).op(0xA0).op(0x61).u30(t.Public("x")).op(0x47);
         return a.Build();
     },
     2, 5, "var _loc_3:int = 5;\r\n_loc_3 = 6;\r\nthis.x = param1 + param2 + _loc_4;\r\nreturn;\r\n"},
    {"register past the count",
     [](abcsrc::Tables&) { return std::vector<uint8_t>{0x62, 7, 0x48}; }, 0, 4, "return _loc_7;\r\n"},
    {"register near 2^30",
     [](abcsrc::Tables&) { return std::vector<uint8_t>{0x62, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x48}; }, 0, 4,
     "return _loc_1073741823;\r\n"},
    {"byte and short literals",
     [](abcsrc::Tables&) { return std::vector<uint8_t>{0x24, 0xFF, 0x25, 0xFF, 0xFF, 0x03, 0xA0, 0x48}; }, 0, 1,
     "return -1 + 65535;\r\n"},
    {"and",
     [](abcsrc::Tables&) {
         Asm a;
         // The copy of param1 is tested while the original stays as the result if the branch is
         // taken; otherwise it is popped and param2 takes its place.
         a.op(0xD1).op(0x2A).br(0x12, "L").op(0x29).op(0xD2).label("L").op(0x48);
         return a.Build();
     },
     2, 3, "return param1 && param2;\r\n"},
    {"or",
     [](abcsrc::Tables&) {
         Asm a;
         // Only the branch differs from the case above: jumping when param1 is true keeps it as
         // the result, which is ||.
         a.op(0xD1).op(0x2A).br(0x11, "L").op(0x29).op(0xD2).label("L").op(0x48);
         return a.Build();
     },
     2, 3, "return param1 || param2;\r\n"},
    {"callpropvoid on this",
     [](abcsrc::Tables& t) {
         Asm a;
         // The argument count of 2 takes the top two values, and the value under them is the
         // receiver.
         a.op(0xD0).op(0xD1).op(0xD2).op(0x4F).u30(Foo(t)).u30(2).op(0x47);
         return a.Build();
     },
     2, 3, "this.foo(param1, param2);\r\nreturn;\r\n"},
    {"while",
     [](abcsrc::Tables& t) {
         Asm a;
         // The entry jump goes straight to the test at C, so the body may run zero times; the
         // backward branch at the end closes the loop.
         a.br(0x10, "C").label("L").op(0x09);
         CallThis(a, Foo(t));
         a.label("C").op(0xD1).br(0x11, "L").op(0x47);
         return a.Build();
     },
     1, 2, "while (param1)\r\n{\r\n    // label\r\n    this.foo();\r\n}// end while\r\nreturn;\r\n"},
    {"do while",
     [](abcsrc::Tables& t) {
         Asm a;
         // The entry jump only steps over the label instruction to B and not to the test, so the
         // body runs once before param1 is looked at.
         a.br(0x10, "B").label("L").op(0x09).label("B");
         CallThis(a, Foo(t));
         CallThis(a, Bar(t));
         a.op(0xD1).br(0x11, "L").op(0x47);
         return a.Build();
     },
     1, 2, "do\r\n{\r\n    // label\r\n    this.foo();\r\n    this.bar();\r\n}while (param1)\r\nreturn;\r\n"},
    // Entered at its test, which calls before it tests: the call runs before the first test too.
    {"while whose test calls first",
     [](abcsrc::Tables& t) {
         Asm a;
         a.br(0x10, "C").label("L").op(0x09);
         CallThis(a, Foo(t));
         a.label("C");
         // This call lies between the entry point and the branch, so it belongs to the condition;
         // the comma expression keeps it ahead of each test.
         CallThis(a, Bar(t));
         a.op(0xD1).br(0x11, "L").op(0x47);
         return a.Build();
     },
     1, 2, "while (this.bar(), param1)\r\n{\r\n    // label\r\n    this.foo();\r\n}// end while\r\nreturn;\r\n"},
    {"while true",
     [](abcsrc::Tables& t) {
         Asm a;
         a.br(0x10, "C").label("L").op(0x09);
         CallThis(a, Foo(t));
         // The backward jump has no condition, so the loop prints as while (true), and nothing
         // follows it because the code ends here.
         a.label("C").br(0x10, "L");
         return a.Build();
     },
     0, 1, "while (true)\r\n{\r\n    // label\r\n    this.foo();\r\n}// end while\r\n"},
    {"for in",
     [](abcsrc::Tables& t) {
         Asm a;
         // Register 3 starts as the iteration index and register 4 holds the object. Both are
         // bookkeeping of the loop and must not appear in the output.
         a.op(0x24).u8(0).op(0xD7).op(0xD1).op(0x82).op(0x63).u30(4).br(0x10, "C").label("L").op(0x09);
         a.op(0x62).u30(4).op(0xD3).op(0x1E).op(0x63).u30(5);
         a.op(0xD0).op(0x62).u30(5).op(0x4F).u30(Foo(t)).u30(1);
         // The test names the object register, then the index register, and is true while another
         // item remains. These must be the registers set up before the loop for the pattern to
         // hold.
         a.label("C").op(0x32).u30(4).u30(3).br(0x11, "L").op(0x47);
         return a.Build();
     },
     1, 6,
     "for (var _loc_5:* in param1)\r\n{\r\n    // label\r\n    this.foo(_loc_5);\r\n}// end of for ... in\r\nreturn;\r\n"},
    {"for each",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0x24).u8(0).op(0xD7).op(0xD1).op(0x82).op(0x63).u30(4).br(0x10, "C").label("L").op(0x09);
         // Fetching the next value (0x23) where the case above fetches the next name (0x1E) is
         // what makes this a for each.
         a.op(0x62).u30(4).op(0xD3).op(0x23).op(0x82).op(0x63).u30(5);
         a.op(0xD0).op(0x62).u30(5).op(0x4F).u30(Foo(t)).u30(1);
         a.label("C").op(0x32).u30(4).u30(3).br(0x11, "L").op(0x47);
         return a.Build();
     },
     1, 6,
     "for each (var _loc_5:* in param1)\r\n{\r\n    // label\r\n    this.foo(_loc_5);\r\n}// end of for each ... in\r\n"
     "return;\r\n"},
    {"switch",
     [](abcsrc::Tables& t) {
         Asm a;
         // The case bodies come before the comparisons, so they are reached by backward jumps and
         // each begins with a label instruction.
         a.br(0x10, "CMP").label("C1").op(0x09);
         CallThis(a, Foo(t));
         a.br(0x10, "END").label("DEF").op(0x09);
         CallThis(a, Bar(t));
         // The switch value is kept in register 3 and compared strictly with each case value.
         a.br(0x10, "END").label("CMP").op(0xD1).op(0xD7).op(0x24).u8(1).op(0xD3).br(0x1A, "NEXT");
         // The comparisons push a case index, not an address: param1 equal to 1 pushes 0, and any
         // other value pushes 1.
         a.op(0x24).u8(0).br(0x10, "SW").label("NEXT").op(0x24).u8(1).br(0x10, "SW").label("SW");
         // A lookupswitch measures its targets from its own first byte, unlike a branch, which
         // measures from its end, so the position is taken before the opcode is written.
         const size_t sw = a.pos();
         // The default target comes first, then the highest case index, 1, then two targets: index
         // 0 goes to C1 and index 1 to DEF.
         a.op(0x1B).rel(sw, "DEF").u30(1).rel(sw, "C1").rel(sw, "DEF");
         a.label("END").op(0x47);
         return a.Build();
     },
     1, 4,
     "switch(param1)\r\n{\r\n    case 1:\r\n    {\r\n        this.foo();\r\n        break;\r\n    }// end case\r\n"
     "    default:\r\n    {\r\n        this.bar();\r\n        break;\r\n    }// end default\r\n}// end switch\r\nreturn;\r\n"},
    {"try catch",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0xD0).op(0x30);
         CallThis(a, Foo(t));
         // The jump carries the normal path past the handler. The handler opens with newcatch 0,
         // the index of the exception entry that the setup adds, and drops the scope object.
         a.br(0x10, "END").op(0x5A).u30(0).op(0x29);
         CallThis(a, Bar(t));
         a.label("END").op(0x47);
         return a.Build();
     },
     0, 2,
     "try\r\n{\r\n    this.foo();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.bar();\r\n}// end catch\r\n"
     "return;\r\n",
     [](abcsrc::Tables& t, uint32_t m) {
         // From the try's first call to its exit jump, handled at the newcatch.
         AS3ExceptionInfo e;
         // The two opening instructions fill bytes 0 and 1. The call takes bytes 2 to 5, the jump
         // 6 to 9, and newcatch starts at 10. This holds while the index of foo fits in one byte.
         e.from = 2;
         e.to = 6;
         e.target = 10;
         e.excType = t.Public("Error");
         e.varName = t.Public("e");
         t.BodyOf(m).exceptions.push_back(e);
     }},
    {"break and continue",
     [](abcsrc::Tables& t) {
         Asm a;
         // The jump to END leaves past the loop's own test, so it reads as break.
         a.br(0x10, "C").label("L").op(0x09).op(0xD2).br(0x12, "K").br(0x10, "END").label("K");
         CallThis(a, Foo(t));
         // The jump to C covers no distance, yet it targets the loop's test and is printed as
         // continue.
         a.br(0x10, "C").label("C").op(0xD1).br(0x11, "L").label("END").op(0x47);
         return a.Build();
     },
     2, 3,
     "while (param1)\r\n{\r\n    // label\r\n    if (param2)\r\n    {\r\n        break;\r\n    }// end if\r\n"
     "    this.foo();\r\n    continue;\r\n}// end while\r\nreturn;\r\n"},
    {"if else",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0xD1).br(0x12, "E");
         CallThis(a, Foo(t));
         // The jump at the end of the first block skips the second, and that is what marks the
         // second as an else.
         a.br(0x10, "END").label("E");
         CallThis(a, Bar(t));
         a.label("END").op(0x47);
         return a.Build();
     },
     1, 2, "if (param1)\r\n{\r\n    this.foo();\r\n}\r\nelse\r\n{\r\n    this.bar();\r\n}// end else if\r\nreturn;\r\n"},
    {"else if",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0xD1).br(0x12, "E");
         CallThis(a, Foo(t));
         // The inner test fails to the same END that the first block jumps to, so the inner if
         // fills the whole else and is written as else if.
         a.br(0x10, "END").label("E").op(0xD2).br(0x12, "END");
         CallThis(a, Bar(t));
         a.label("END").op(0x47);
         return a.Build();
     },
     2, 3,
     "if (param1)\r\n{\r\n    this.foo();\r\n}\r\nelse if (param2)\r\n{\r\n    this.bar();\r\n}// end else if\r\n"
     "return;\r\n"},
    {"else if else",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0xD1).br(0x12, "E");
         CallThis(a, Foo(t));
         // Here the inner test fails to E2 and not to END, which leaves a third block for the
         // final else.
         a.br(0x10, "END").label("E").op(0xD2).br(0x12, "E2");
         CallThis(a, Bar(t));
         a.br(0x10, "END").label("E2");
         CallThis(a, t.Public("baz"));
         a.label("END").op(0x47);
         return a.Build();
     },
     2, 3,
     "if (param1)\r\n{\r\n    this.foo();\r\n}\r\nelse if (param2)\r\n{\r\n    this.bar();\r\n}\r\nelse\r\n{\r\n"
     "    this.baz();\r\n}// end else if\r\nreturn;\r\n"},
    {"comparison branch",
     [](abcsrc::Tables& t) {
         Asm a;
         a.op(0xD1).op(0xD2).br(0x0C, "E");  // ifnlt: the block runs when param1 < param2
         CallThis(a, Foo(t));
         a.label("E").op(0x47);
         return a.Build();
     },
     2, 3, "if (param1 < param2)\r\n{\r\n    this.foo();\r\n}// end if\r\nreturn;\r\n"},
    {"two branches to one end join with &&",
     [](abcsrc::Tables& t) {
         Asm a;
         // Both tests fail to the same place with nothing between them but the second condition,
         // so they join into one if and do not nest.
         a.op(0xD1).br(0x12, "E").op(0xD2).br(0x12, "E");
         CallThis(a, Foo(t));
         a.label("E").op(0x47);
         return a.Build();
     },
     2, 3, "if (param1 && param2)\r\n{\r\n    this.foo();\r\n}// end if\r\nreturn;\r\n"},
    {"setslot of a literal keeps its value",
     [](abcsrc::Tables&) {
         Asm a;
         // The opening instructions create the activation object and put it on the scope stack;
         // they print nothing. The first store to slot 1 becomes the declaration with its value.
         a.op(0x57).op(0x2A).op(0xD5).op(0x30).op(0x65).u8(0).op(0x24).u8(7).op(0x6D).u30(1);
         a.op(0x65).u8(0).op(0x24).u8(8).op(0x6D).u30(1).op(0x47);
         return a.Build();
     },
     0, 2, "var count:int = 7;\r\ncount = 8;\r\nreturn;\r\n",
     [](abcsrc::Tables& t, uint32_t m) {
         AS3Trait slot = abcsrc::Trait(t.Public("count"), 0);
         // The slot number must match the operand of the stores, since the trait is where the name
         // count comes from.
         slot.slotId = 1;
         t.BodyOf(m).traits.push_back(slot);
     }},
    {"doubles in the C locale",
     [](abcsrc::Tables&) {
         return std::vector<uint8_t>{0x2F, 1, 0x2F, 2, 0xA0, 0x2F, 3, 0xA0, 0x2F, 4, 0xA0, 0x48};
     },
     0, 1, "return 2 + 1.5 + NaN + Infinity;\r\n",
     [](abcsrc::Tables& t, uint32_t) {
         // The pool already has its entry 0, so these become 1 to 4 in this order, the indices the
         // code pushes.
         for (const double v : {2.0, 1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
             t.abc.pool.doubles.push_back(v);
         }
     }},
    {"slots of the global object",
     [](abcsrc::Tables&) { return std::vector<uint8_t>{0x64, 0x24, 3, 0x6D, 2, 0x64, 0x6C, 2, 0x48}; }, 0, 1,
     "count = 3;\r\nreturn count;\r\n",
     [](abcsrc::Tables& t, uint32_t) {
         AS3Trait slot = abcsrc::Trait(t.Public("count"), 0);
         // The code stores to and reads slot 2 of the global object, which is named by a trait of
         // the script. The method does not own it, so no var is printed.
         slot.slotId = 2;
         t.abc.scripts[0].traits.push_back(slot);
     }},
    {"a negative number subtracted from zero", [](abcsrc::Tables&) { return std::vector<uint8_t>{0x24, 0, 0x24, 0xFF, 0xA1, 0x48}; },
     0, 1, "return -(-1);\r\n"},
    {"branch target past the code",
     [](abcsrc::Tables&) {
         Asm a;
         a.op(0xD1).op(0x11).s24(0x7FFFFF).op(0x10).s24(-0x800000).op(0x47);
         return a.Build();
     },
     1, 2, "// unstructured branch out of the code when param1\r\n// unstructured jump out of the code\r\nreturn;\r\n"},
};

// Keeps no state: each case builds its own Tables in the test, so names and methods of one case
// cannot shift the indices of another.
class Golden : public ::testing::TestWithParam<Case> {};

TEST_P(Golden, PrintsTheExpectedText) {
    abcsrc::Tables t;
    const Case& c = GetParam();
    const std::string out = Decompiled(t, c.code(t), c.params, c.locals, 0, true, c.setup);
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
}

// Test names may hold only letters, digits and underscores, so "else if" becomes else_if. Two case
// names must not become equal this way, as test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Bodies, Golden, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

TEST(AbcSourcePrinter, BraceStyleOnePutsTheBraceOnTheOpenerLine) {
    abcsrc::Tables t;
    Asm a;
    // The same shape as the "if else" case, so a difference in the text comes from the brace style
    // alone.
    a.op(0xD1).br(0x12, "E");
    CallThis(a, Foo(t));
    a.br(0x10, "END").label("E");
    CallThis(a, Bar(t));
    a.label("END").op(0x47);
    EXPECT_EQ(Decompiled(t, a.Build(), 1, 2, 1),
              "if (param1) {\r\n    this.foo();\r\n}\r\nelse {\r\n    this.bar();\r\n}// end else if\r\nreturn;\r\n");
    // Separate tables for the second half, which keeps brace style 0 but turns comments off, so
    // the "// end if" after the closing brace must go.
    abcsrc::Tables t2;
    Asm b;
    b.op(0xD1).br(0x12, "E");
    CallThis(b, Foo(t2));
    b.label("E").op(0x47);
    EXPECT_EQ(Decompiled(t2, b.Build(), 1, 2, 0, false), "if (param1)\r\n{\r\n    this.foo();\r\n}\r\nreturn;\r\n");
}

TEST(AbcSourcePrinter, MergeShortCircuitJoinsTheBranches) {
    // dup, iffalse L, pop, <b>, L: iffalse M, as the statements an earlier run leaves.
    abcsrc::Tables t;
    // Branch distances count from the end of the four-byte instruction: 2 + 4 + 6 = 12 and 8 + 4 +
    // 1 = 13, the targets given to the statements below.
    std::vector<uint8_t> code = {0xD1, 0x2A, 0x12, 6, 0, 0, 0x29, 0xD2, 0x12, 1, 0, 0, 0x47, 0x47};
    const uint32_t m = t.Method(2, &code, 3);
    CAS3Decompiler d(t.abc, code, m);
    d.InitLocals(nullptr, t.abc.methods[m]);
    auto& list = d.GetStatements();
    auto branch = [](int32_t offset, uint16_t op, const char* value, int32_t target) {
        auto s = std::make_unique<CSWFStatement>(1, op, offset, "", target);
        auto v = std::make_unique<CSWFOperand>();
        v->text = value;
        v->flags = kAS3Register;
        // Opcode 0x12 jumps when its value is false, so the statement's condition is the negated
        // operand.
        s->operands.push_back(op == 0x12 ? CSWFOperand::Negated(std::move(v)) : std::move(v));
        return s;
    };
    list.push_back(branch(2, 0x12, "param1", 12));
    list.push_back(std::make_unique<CSWFStatement>(1, 0x29, 6, "x", 0));
    list.push_back(branch(8, 0x12, "param2", 13));
    d.MergeShortCircuit();
    // Merged statements are not erased: they stay in the list with kind 0, so the indices hold and
    // the third entry carries the joined condition.
    EXPECT_EQ(list[0]->kind, 0);
    EXPECT_EQ(list[1]->kind, 0);
    EXPECT_EQ(list[2]->text, "if (!(param1 && param2)) goto 13");
}

}  // namespace
