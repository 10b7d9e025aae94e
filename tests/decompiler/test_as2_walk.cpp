// Golden statement lists of hand-assembled action blocks: literals, variables, registers, stack
// actions, operators, functions, members and the built-ins.
#include "as2_builder.h"

#include "decompiler/actiondecompiler.h"
#include "decompiler/textformatter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace as2test;

namespace {

struct Golden {
    const char* name;
    Bytes bytes;
    std::vector<std::string> lines;
    // A row that leaves this out is read as a version 8 movie. Rows that give 4, 5 or 6 do so
    // because the text of a string literal, or its encoding, depends on the version.
    uint32_t version = 8;
};

// Uses EXPECT rather than ASSERT, so one bad row does not hide those after it. The row's name is
// streamed because the compared vectors alone do not tell which row failed.
void CheckAll(const std::vector<Golden>& cases) {
    for (const Golden& c : cases) {
        EXPECT_EQ(Decompiled(c.bytes, c.version), c.lines) << c.name;
    }
}

// Makes any stream that picks up the global C++ locale visibly wrong: 1.5 would come out as 1,5
// and 16385 as 16.385. The grouping string holds the character with value 3, meaning groups of
// three digits, not the digit '3'.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Number texts must not follow the process locale: a decimal-comma C locale when the machine has
// one, and always a decimal-comma C++ global locale.
class DecimalCommaLocale : public ::testing::Test {
protected:
    // Sets both locales a number formatter may consult: the C one used by the printf family and
    // the C++ one that new streams copy.
    void SetUp() override {
        // setlocale returns null and changes nothing for a name the machine does not have, so the
        // loop stops at the first one accepted. With none installed the test still runs, and only
        // the C++ half is exercised.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) break;
        }
        // The new locale owns the facet, which is created with a reference count of zero, so
        // nothing here deletes it. A locale combined with a facet has no name, and setting an
        // unnamed global locale leaves the C locale alone; the choice made by the loop above
        // therefore survives this line.
        previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    }
    void TearDown() override {
        // Restoring a named locale also sets the C locale to that name, so the explicit reset to
        // "C" comes after it. Both are process-wide, and without this step later tests would
        // inherit the comma.
        std::locale::global(previous_);
        std::setlocale(LC_ALL, "C");
    }
    std::locale previous_;
};

// Trace (0x26) consumes the top operand and prints it, which makes a bare pushed value visible as
// a statement. Pass a single value: with more, only the last one pushed would be traced and the
// others would stay on the stack.
Bytes TraceOf(const PushValues& v) { return As2().Push(v).Op(0x26).bytes(); }

}  // namespace

TEST_F(DecimalCommaLocale, PushOfEveryValueType) {
    // The pool action is put in front of the code that uses it, within the same block. It has two
    // entries, so index 0 gives "a", index 1 gives "b", and index 2 is the first one past the end,
    // expected as NULL.
    const Bytes pool = As2().ConstantPool({"a", "b"}).bytes();
    // StoreRegister copies the top operand without removing it, hence the Pop (0x17) after it. The
    // store becomes the declaration of _loc1, and the later register push must read that name
    // rather than repeat the literal.
    const Bytes reg = As2().PushStr("v").StoreRegister(1).Op(0x17).Push(PushValues().Reg(1)).Op(0x26).bytes();
    // DoubleBits takes the high word first: 0x7FEFFFFF with 0xFFFFFFFF is the largest finite
    // double, and 0 with 1 the smallest positive one. Those values, NaN and the infinity print as
    // Number constants, while ordinary values print with six decimals and 1e-20 prints as plain 0.
    // A string that is wholly a number loses its quotes in version 4 but not in version 6, and
    // "12x" keeps them even in version 4. The single byte E9 of a version 5 string comes out as
    // the two UTF-8 bytes C3 A9.
    CheckAll({
        {"string", TraceOf(PushValues().Str("hi")), {"trace (\"hi\");"}},
        {"escaped string", TraceOf(PushValues().Str("a\"b\n")), {"trace (\"a\\\"b\\n\");"}},
        {"float", TraceOf(PushValues().Float(1.5f)), {"trace (1.500000);"}},
        {"null", TraceOf(PushValues().Null()), {"trace (null);"}},
        {"undefined", TraceOf(PushValues().Undefined()), {"trace (undefined);"}},
        {"register", reg, {"var _loc1 = \"v\";", "trace (_loc1);"}},
        {"boolean", TraceOf(PushValues().Bool(true)), {"trace (true);"}},
        {"double 0.1", TraceOf(PushValues().Double(0.1)), {"trace (0.100000);"}},
        {"double -2.5", TraceOf(PushValues().Double(-2.5)), {"trace (-2.500000);"}},
        {"double 1e-20", TraceOf(PushValues().Double(1e-20)), {"trace (0);"}},
        {"max", TraceOf(PushValues().DoubleBits(0x7FEFFFFF, 0xFFFFFFFF)), {"trace (Number.MAX_VALUE);"}},
        {"-max", TraceOf(PushValues().DoubleBits(0xFFEFFFFF, 0xFFFFFFFF)), {"trace (-Number.MAX_VALUE);"}},
        {"min", TraceOf(PushValues().DoubleBits(0, 1)), {"trace (Number.MIN_VALUE);"}},
        {"nan", TraceOf(PushValues().DoubleBits(0x7FF80000, 0)), {"trace (Number.NaN);"}},
        {"-inf", TraceOf(PushValues().DoubleBits(0xFFF00000, 0)), {"trace (Number.NEGATIVE_INFINITY);"}},
        {"integer", TraceOf(PushValues().Int(-7)), {"trace (-7);"}},
        {"constant 8", Cat({pool, TraceOf(PushValues().Const8(1))}), {"trace (\"b\");"}},
        {"constant 16", Cat({pool, TraceOf(PushValues().Const16(0))}), {"trace (\"a\");"}},
        {"constant past the pool", Cat({pool, TraceOf(PushValues().Const8(2))}), {"trace (NULL);"}},
        {"12 in version 4", TraceOf(PushValues().Str("12")), {"trace (12);"}, 4},
        {"12 in version 6", TraceOf(PushValues().Str("12")), {"trace (\"12\");"}, 6},
        {"12x in version 4", TraceOf(PushValues().Str("12x")), {"trace (\"12x\");"}, 4},
        {"cp1252 in version 5", TraceOf(PushValues().Str("\xE9")), {"trace (\"\xC3\xA9\");"}, 5},
    });
}

TEST(As2Walk, ConstantPoolReadsToThePayloadEndNotTheCount) {
    // The count field claims three strings but the payload holds two. Index 1 must still find "y",
    // and index 2 must be treated as absent even though it lies below the declared count.
    const Bytes b = Cat({As2().ConstantPool({"x", "y"}, 3).bytes(), TraceOf(PushValues().Const8(1)),
                         TraceOf(PushValues().Const8(2))});
    EXPECT_EQ(Decompiled(b), (std::vector<std::string>{"trace (\"y\");", "trace (NULL);"}));
}

// Operands are taken from a simulated stack, so the push order in each row is part of what it
// checks. Calls, new and array literals push their items last to first, then the count: 3, 2, 1
// and the count 3 give [1, 2, 3]. For a function call or new the name goes on top of the count.
TEST(As2Walk, VariablesRegistersAndStackActions) {
    // A value popped unused prints only when it does something: a call stays as f();, while a
    // register or a prototype read vanishes. The first store to a register declares it and the
    // second is a plain assignment. In "x = i++" the old i is still on the stack when the
    // increment is stored, so the two fold into one postfix expression instead of two statements.
    // Returning undefined prints as a bare return, but returning from an empty stack prints null,
    // which keeps the two cases distinguishable.
    CheckAll({
        {"stop", {0x07, 0x00}, {"stop ();"}},
        {"set", As2().PushStr("a").PushInt(1).Op(0x1D).bytes(), {"a = 1;"}},
        {"get", As2().PushStr("a").Var("b").Op(0x1D).bytes(), {"a = b;"}},
        {"eval name", As2().Var("9lives").Op(0x26).bytes(), {"trace (eval(\"9lives\"));"}},
        {"version", As2().Var("/:$version").Op(0x26).bytes(), {"trace (getVersion());"}},
        {"set through a name", As2().Var("n").PushInt(1).Op(0x1D).bytes(), {"set(n, 1);"}},
        {"i++", As2().PushStr("i").Var("i").Op(0x50).Op(0x1D).bytes(), {"i++;"}},
        {"i--", As2().PushStr("i").Var("i").Op(0x51).Op(0x1D).bytes(), {"i--;"}},
        {"x = i++", As2().PushStr("x").Var("i").PushStr("i").Var("i").Op(0x50).Op(0x1D).Op(0x1D).bytes(), {"x = i++;"}},
        {"var _loc3", As2().Var("v").StoreRegister(3).Op(0x17).bytes(), {"var _loc3 = v;"}},
        {"second store", As2().Var("v").StoreRegister(3).Op(0x17).Var("w").StoreRegister(3).Op(0x17).bytes(),
         {"var _loc3 = v;", "_loc3 = w;"}},
        {"store undefined", As2().Push(PushValues().Undefined()).StoreRegister(2).Op(0x17).bytes(), {"var _loc2;"}},
        {"var", As2().PushStr("a").PushInt(1).Op(0x3C).bytes(), {"var a = 1;"}},
        {"var2", As2().PushStr("b").Op(0x41).bytes(), {"var b;"}},
        {"pop of a call", As2().PushInt(0).PushStr("f").Op(0x3D).Op(0x17).bytes(), {"f();"}},
        {"pop of a register", As2().Push(PushValues().Reg(4)).Op(0x17).bytes(), {}},
        {"pop of prototype", As2().Var("C").PushStr("prototype").Op(0x4E).Op(0x17).bytes(), {}},
        {"return value", As2().Var("x").Op(0x3E).bytes(), {"return (x);"}},
        {"return undefined", As2().Push(PushValues().Undefined()).Op(0x3E).bytes(), {"return;"}},
        {"return of nothing", Bytes{0x3E}, {"return (null);"}},
        {"accessor return", As2().Var("__get__w").Op(0x3E).bytes(), {"//return (w);"}},
        {"swap", As2().PushInt(1).PushStr("a").Op(0x4D).Op(0x1D).bytes(), {"a = 1;"}},
        {"dup", As2().Var("x").Op(0x4C).Op(0x47).Op(0x26).bytes(), {"trace (x + x);"}},
        {"array", As2().Push(PushValues().Int(3).Int(2).Int(1).Int(3)).Op(0x42).Op(0x26).bytes(), {"trace ([1, 2, 3]);"}},
        {"object", As2().Push(PushValues().Str("x").Int(1).Str("y").Int(2).Int(2)).Op(0x43).Op(0x26).bytes(),
         {"trace ({x: 1, y: 2});"}},
        {"new", As2().Push(PushValues().Int(1).Int(1).Str("Date")).Op(0x40).Op(0x26).bytes(), {"trace (new Date(1));"}},
        {"call order", As2().Push(PushValues().Str("y").Str("x").Int(2).Str("f")).Op(0x3D).Op(0x17).bytes(),
         {"f(\"x\", \"y\");"}},
        {"cast", As2().Var("T").Var("o").Op(0x2B).Op(0x26).bytes(), {"trace ((T)(o));"}},
        {"throw", As2().Var("e").Op(0x2A).bytes(), {"throw e;"}},
        {"delete2", As2().PushStr("v").Op(0x3B).Op(0x17).bytes(), {"delete v;"}},
        {"delete", As2().Var("o").PushStr("p").Op(0x3A).Op(0x17).bytes(), {"delete o.p;"}},
    });
}

TEST(As2Walk, Operators) {
    // The first value pushed is the left operand. Using two different names shows a swapped pair
    // at once, which matters for subtraction, division, shifts and comparisons.
    auto bin = [](uint8_t code) { return As2().Var("a").Var("b").Op(code).Op(0x26).bytes(); };
    // Several rows check rewriting rather than plain printing: 0 - a becomes -a, a negated
    // less-than becomes >=, and 5 < a is turned round to a > 5 with the constant on the right. The
    // grouping row needs its parentheses, because a - b - c would mean (a - b) - c. In the
    // short-circuit row the branch distance 8 covers the Pop (1 byte) and the read of b (a 6-byte
    // push and a 1-byte GetVariable), so it lands exactly on the trace; change the name's length
    // and the distance must change too.
    CheckAll({
        {"add2", bin(0x47), {"trace (a + b);"}},
        {"subtract", bin(0x0B), {"trace (a - b);"}},
        {"multiply", bin(0x0C), {"trace (a * b);"}},
        {"divide", bin(0x0D), {"trace (a / b);"}},
        {"modulo", bin(0x3F), {"trace (a % b);"}},
        {"less2", bin(0x48), {"trace (a < b);"}},
        {"greater", bin(0x67), {"trace (a > b);"}},
        {"equals2", bin(0x49), {"trace (a == b);"}},
        {"strict", bin(0x66), {"trace (a === b);"}},
        {"and", bin(0x10), {"trace (a && b);"}},
        {"or", bin(0x11), {"trace (a || b);"}},
        {"string add", bin(0x21), {"trace (a add b);"}},
        {"string eq", bin(0x13), {"trace (a eq b);"}},
        {"string lt", bin(0x29), {"trace (a lt b);"}},
        {"string gt", bin(0x68), {"trace (a gt b);"}},
        {"instanceof", bin(0x54), {"trace (a instanceof b);"}},
        {"bit and", bin(0x60), {"trace (a & b);"}},
        {"bit or", bin(0x61), {"trace (a | b);"}},
        {"bit xor", bin(0x62), {"trace (a ^ b);"}},
        {"shift left", bin(0x63), {"trace (a << b);"}},
        {"shift right", bin(0x64), {"trace (a >> b);"}},
        {"unsigned shift", bin(0x65), {"trace (a >>> b);"}},
        {"not", As2().Var("a").Op(0x12).Op(0x26).bytes(), {"trace (!a);"}},
        {"not of less", As2().Var("a").Var("b").Op(0x48).Op(0x12).Op(0x26).bytes(), {"trace (a >= b);"}},
        {"negation", As2().PushInt(0).Var("a").Op(0x0B).Op(0x26).bytes(), {"trace (-a);"}},
        {"increment", As2().Var("a").Op(0x50).Op(0x26).bytes(), {"trace (++a);"}},
        {"numeric strings", As2().PushStr("1").PushStr("2").Op(0x0A).Op(0x26).bytes(), {"trace (1 + 2);"}, 5},
        {"normalised", As2().PushInt(5).Var("a").Op(0x48).Op(0x26).bytes(), {"trace (a > 5);"}},
        {"grouping", As2().Var("a").Var("b").Var("c").Op(0x0B).Op(0x0B).Op(0x26).bytes(), {"trace (a - (b - c));"}},
        {"short-circuit and",
         As2().Var("a").Op(0x4C).Op(0x12).If(8).Op(0x17).Var("b").Op(0x26).bytes(),  // a && b, traced
         {"trace (a && b);"}},
    });
}

// The object is pushed before the member name, so the name is on top when the action runs. A
// method call has its arguments in reverse, their count, the object and then the name.
TEST(As2Walk, MembersAndMethodCalls) {
    // A name that is not an identifier cannot follow a dot, so reads and stores of "b c" use a
    // quoted index. An object that is itself an operator expression is parenthesised: a + b.c
    // would read the member of b alone. When the method name is undefined the object itself is
    // what gets called, so the result is f(1) with no member part.
    CheckAll({
        {"get member", As2().Var("a").PushStr("b").Op(0x4E).Op(0x26).bytes(), {"trace (a.b);"}},
        {"get member b c", As2().Var("a").PushStr("b c").Op(0x4E).Op(0x26).bytes(), {"trace (a[\"b c\"]);"}},
        {"get member of expression", As2().Var("a").Var("b").Op(0x47).PushStr("c").Op(0x4E).Op(0x26).bytes(),
         {"trace ((a + b).c);"}},
        {"set member", As2().Var("a").PushStr("b").PushInt(1).Op(0x4F).bytes(), {"a.b = 1;"}},
        {"set member b c", As2().Var("a").PushStr("b c").PushInt(1).Op(0x4F).bytes(), {"a[\"b c\"] = 1;"}},
        {"call method", As2().Push(PushValues().Str("y").Str("x").Int(2)).Var("o").PushStr("m").Op(0x52).Op(0x17).bytes(),
         {"o.m(\"x\", \"y\");"}},
        {"call method b c", As2().PushInt(0).Var("a").PushStr("b c").Op(0x52).Op(0x17).bytes(), {"a[b c]();"}},
        {"call of undefined method", As2().PushInt(1).PushInt(1).Var("f").Push(PushValues().Undefined()).Op(0x52).Op(0x17).bytes(),
         {"f(1);"}},
        {"new method", As2().PushInt(0).Var("o").PushStr("C").Op(0x53).Op(0x26).bytes(), {"trace (new o.C());"}},
    });
}

TEST(As2Walk, FunctionsAndPreloadedRegisters) {
    // Traces registers 1 and 2 without storing to them, so what is printed depends wholly on what
    // the function header preloaded there.
    const Bytes body = As2().Push(PushValues().Reg(1)).Op(0x26).Push(PushValues().Reg(2)).Op(0x26).bytes();
    // The code size in the header must equal the length of the body that follows it, which is why
    // it is computed from body and not written as a number.
    const auto fn2 = [&](uint16_t flags) {
        return Cat({As2().DefineFunction2("f", {}, flags, static_cast<uint16_t>(body.size())).bytes(), body});
    };
    // Preloaded values fill registers from 1 upwards in a fixed order, this before arguments.
    // Flags 0x05 preload both, giving registers 1 and 2. Flags 0x04 preload arguments alone, so it
    // moves to register 1 and register 2 has no value, printed as an empty trace. Flags 0x06 add
    // the suppress-this bit, which takes no register, so the result is the same as for 0x04. In
    // 0x1D5 the further preloads come after these two and do not shift them.
    CheckAll({
        {"this and arguments", fn2(0x05), {"function f()", "trace (this);", "trace (arguments);", "// End of the function"}},
        {"arguments only", fn2(0x04), {"function f()", "trace (arguments);", "trace ();", "// End of the function"}},
        {"this suppressed", fn2(0x06), {"function f()", "trace (arguments);", "trace ();", "// End of the function"}},
        {"all preloads", fn2(0x1D5), {"function f()", "trace (this);", "trace (arguments);", "// End of the function"}},
    });
    // A DefineFunction2 parameter names its own register. Here p is bound to 3 and q to 4, so
    // reading register 3 must print p although nothing stored to it.
    const Bytes params = As2().Push(PushValues().Reg(3)).Op(0x26).bytes();
    EXPECT_EQ(Decompiled(Cat({As2().DefineFunction2("g", {{3, "p"}, {4, "q"}}, 0, static_cast<uint16_t>(params.size())).bytes(), params})),
              (std::vector<std::string>{"function g(p, q)", "trace (p);", "// End of the function"}));
    const Bytes plain = As2().Var("x").Op(0x26).bytes();
    // The size covers only the trace, so the final 0x07 belongs to the caller and must appear
    // after the end-of-function line.
    EXPECT_EQ(Decompiled(Cat({As2().DefineFunction("h", {"a", "b"}, static_cast<uint16_t>(plain.size())).bytes(), plain, {0x07}})),
              (std::vector<std::string>{"function h(a, b)", "trace (x);", "// End of the function", "stop ();"}));
}

TEST(As2Walk, AnonymousFunctionsAreNumberedMarkers) {
    // Both functions have a code size of 0. Each is an operand of the SetVariable that follows, so
    // its end line is printed before the statement that holds its marker.
    const Bytes b = As2().PushStr("f").DefineFunction("", {"x"}, 0).Op(0x1D).PushStr("g").DefineFunction("", {}, 0).Op(0x1D).bytes();
    CSWFActionDecompiler d(b.data(), static_cast<uint32_t>(b.size()), 8);
    d.Decompile();
    // The number between the last two separators is the function's index in AnonymousFunctions(),
    // counted from 0 in the order the functions are met. That is how a marker in the text is
    // matched to its entry.
    EXPECT_EQ(VisibleLines(d), (std::vector<std::string>{"// End of the function", "f = @%@function (x)@%@0@%@;",
                                                          "// End of the function", "g = @%@function ()@%@1@%@;"}));
    // ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(d.AnonymousFunctions().size(), 2u);
    EXPECT_EQ(d.AnonymousFunctions()[0]->kind, 0x90);
    EXPECT_EQ(d.AnonymousFunctions()[1]->text, "@%@function ()@%@1@%@");
    // The list of ends runs parallel to the list of functions: the same index refers to the same
    // function in both.
    EXPECT_EQ(d.AnonymousFunctionEnds()[0], d.AnonymousFunctions()[0]->endOffset);
}

TEST(As2Walk, FunctionBodyNeverPopsTheCallersOperands) {
    const Bytes body = Bytes{0x26};  // trace of nothing
    // The name outer is pushed before the function is defined and consumed after it. The one-byte
    // body traces with nothing of its own on the stack, so it must print null and leave outer for
    // the second trace; a stack shared across the boundary would print them the wrong way round.
    const Bytes b = Cat({As2().Var("outer").DefineFunction("f", {}, 1).bytes(), body, {0x26}});
    EXPECT_EQ(Decompiled(b), (std::vector<std::string>{"function f()", "trace (null);", "// End of the function", "trace (outer);"}));
}

TEST(As2Walk, RegisterPrologueAndEpilogueAreRemoved) {
    // The function saves the registers it is about to use by pushing their old values. They stay
    // at the bottom of the stack until the restore sequence takes them off.
    const Bytes prologue = As2().Push(PushValues().Reg(1).Reg(2)).bytes();
    const Bytes work = As2().Var("x").Op(0x26).bytes();
    // Restores in the opposite order of the pushes, register 2 before register 1, since the last
    // value saved is on top. Each store is followed by a Pop because the store leaves its value
    // behind.
    const Bytes restore = As2().StoreRegister(2).Op(0x17).StoreRegister(1).Op(0x17).bytes();
    // Register 0 carries the return value in this form. Nothing has stored to it in the first
    // body, and the expected text is a bare return.
    const Bytes tail = As2().Push(PushValues().Reg(0)).Op(0x3E).bytes();
    const Bytes body = Cat({prologue, work, restore, tail});
    const Bytes head = As2().DefineFunction("f", {}, static_cast<uint16_t>(body.size())).bytes();
    // The trailing stop matters: it makes the function end before the last byte of the block, the
    // condition under which the saves and restores are dropped. The same head and body are run
    // again below without it.
    EXPECT_EQ(Decompiled(Cat({head, body, {0x07}})),
              (std::vector<std::string>{"function f()", "trace (x);", "return;", "// End of the function", "stop ();"}));

    // The second tail: Push undefined; StoreRegister 0; Pop before the return.
    const Bytes undefinedTail = As2().Push(PushValues().Undefined()).StoreRegister(0).Op(0x17).bytes();
    // Only register 1 is saved here. The undefined stored in register 0 sits between the real work
    // and the restore, so all of it has to be recognised as one tail for the result to be just a
    // bare return.
    const Bytes body2 = Cat({As2().Push(PushValues().Reg(1)).bytes(), work, undefinedTail,
                             As2().StoreRegister(1).Op(0x17).bytes(), tail});
    const Bytes head2 = As2().DefineFunction("g", {}, static_cast<uint16_t>(body2.size())).bytes();
    EXPECT_EQ(Decompiled(Cat({head2, body2, {0x07}})),
              (std::vector<std::string>{"function g()", "trace (x);", "return;", "// End of the function", "stop ();"}));

    // A body that runs to the last byte keeps its prologue.
    const auto kept = Decompiled(Cat({head, body}));
    // rfind with position 0 is a starts-with check. If the prologue is kept, the restore's store
    // to register 2 shows up as a declaration of _loc2, so finding such a line proves that nothing
    // was removed. The rest of the text is deliberately not fixed.
    EXPECT_NE(std::find_if(kept.begin(), kept.end(), [](const std::string& s) { return s.rfind("var _loc2", 0) == 0; }),
              kept.end());
}

TEST(As2Walk, JunkHiding) {
    // A Jump into the middle of the next action hides it; the walk goes on at the target.
    const Bytes jump = As2().Jump(4).Rec(0x96, {0xFF, 0x07, 0x06, 0x04, 0x05}).bytes();
    // The jump takes bytes 0 to 4 and the push starts at 5 with a three-byte header, so its
    // payload starts at 8. Target 5 + 4 = 9 skips the FF, and the remaining payload bytes 07, 06,
    // 04 and 05 are read as actions of their own.
    EXPECT_EQ(Decompiled(jump), (std::vector<std::string>{"// Jump to 9", "stop ();", "play ();", "nextFrame ();", "prevFrame ();"}));
    // An If doing so vanishes too.
    const Bytes branch = As2().Push(PushValues().Bool(true)).If(4).Rec(0x96, {0xFF, 0x07, 0x06, 0x04, 0x05}).bytes();
    // The boolean push and the branch take five bytes each, so the hidden action starts at 10 and
    // the target is 14, again just past the FF. Unlike the jump, the branch leaves no line, and
    // its condition goes with it.
    EXPECT_EQ(Decompiled(branch), (std::vector<std::string>{"stop ();", "play ();", "nextFrame ();", "prevFrame ();"}));
    // A branch into the header of the next action never moves the walk backwards.
    const Bytes header = As2().Jump(1).Rec(0x96, {0x07, 0x07}).Op(0x06).bytes();
    // Target 6 is the length field of the push that occupies 5 to 9. The two 07 payload bytes at 8
    // and 9 each give a stop, and the play at 10 follows; no action is printed twice.
    EXPECT_EQ(Decompiled(header), (std::vector<std::string>{"// Jump to 6", "stop ();", "stop ();", "play ();"}));
}

// Actions that open a block print a head line, then their contents, then an end line. With and try
// measure their contents in bytes, while ifFrameLoaded counts actions to skip, so a count of 0
// closes the block at once and a block still open at the end of the code is closed there.
TEST(As2Walk, BuiltInStatements) {
    // Builds the GetURL action whose address and target are two zero-terminated strings inside the
    // record, as opposed to 0x9A, which takes both from the stack.
    const auto getURL = [](const std::string& url, const std::string& target) {
        return As2().Rec(0x83, Cat({Str0(url), Str0(target)})).bytes();
    };
    // Frame numbers in a record count from 0 and are printed from 1, so bytes 4, 0 give frame 5,
    // while a frame taken from the stack is printed as it is. Clip depths carry an offset of
    // 16384: 16385 prints as 1, and an addition of 16384 to n prints as n. For 0x9A the flag byte
    // picks the call: 0x40 loads into a target, 0x80 loads variables, and the low bits give GET
    // (1) or POST (2), so 0xC2 is loadVariables with POST. A property index outside the table is
    // printed as a number. The if row's target is 7 + 5 + 1 = 13.
    CheckAll({
        {"nextFrame", {0x04}, {"nextFrame ();"}},
        {"prevFrame", {0x05}, {"prevFrame ();"}},
        {"play", {0x06}, {"play ();"}},
        {"stop", {0x07}, {"stop ();"}},
        {"quality", {0x08}, {"toggleHighQuality ();"}},
        {"sounds", {0x09}, {"stopAllSounds ();"}},
        {"stopDrag", {0x28}, {"stopDrag ();"}},
        {"remove", As2().PushStr("mc").Op(0x25).bytes(), {"removeMovieClip (\"mc\");"}},
        {"trace", As2().PushStr("x").Op(0x26).bytes(), {"trace (\"x\");"}},
        {"startDrag 2", As2().Push(PushValues().Int(0).Int(1).Str("mc")).Op(0x27).bytes(), {"startDrag (\"mc\", true);"}},
        {"startDrag 6", As2().Push(PushValues().Int(1).Int(2).Int(3).Int(4).Int(1).Int(0).Str("mc")).Op(0x27).bytes(),
         {"startDrag (\"mc\", false, 1, 2, 3, 4);"}},
        {"gotoAndStop", As2().Rec(0x81, {4, 0}).bytes(), {"gotoAndStop(5);"}},
        {"gotoAndPlay", As2().PushInt(3).Rec(0x9F, {1}).bytes(), {"gotoAndPlay(3);"}},
        {"gotoAndStop expression", As2().Var("f").Rec(0x9F, {0}).bytes(), {"gotoAndStop(f);"}},
        {"label", As2().Rec(0x8C, Str0("intro")).bytes(), {"gotoAndStop(\"intro\");"}},
        {"call", As2().PushStr("lbl").Op(0x9E).bytes(), {"call(\"lbl\");"}},
        {"fscommand", getURL("FSCommand:quit", ""), {"fscommand(\"quit\");"}},
        {"fscommand with argument", getURL("fscommand:fullscreen", "true"), {"fscommand(\"fullscreen\", \"true\");"}},
        {"getURL", getURL("http://x", ""), {"getURL(\"http://x\");"}},
        {"getURL target", getURL("http://x", "_blank"), {"getURL(\"http://x\", \"_blank\");"}},
        {"unloadMovieNum", getURL("", "_level1"), {"unloadMovieNum(1);"}},
        {"unloadMovie", getURL("", "mc"), {"unloadMovie(\"mc\");"}},
        {"loadMovieNum", getURL("a.swf", "_level2"), {"loadMovieNum(\"a.swf\", 2);"}},
        {"GET", As2().PushStr("url").PushStr("target").Rec(0x9A, {0x01}).bytes(), {"getURL(\"url\", \"target\", \"GET\");"}},
        {"loadMovie", As2().PushStr("url").PushStr("target").Rec(0x9A, {0x40}).bytes(), {"loadMovie(\"url\", \"target\");"}},
        {"loadVariables POST", As2().PushStr("url").PushStr("t").Rec(0x9A, {0xC2}).bytes(),
         {"loadVariables(\"url\", \"t\", \"POST\");"}},
        {"loadVariablesNum", As2().PushStr("url").PushStr("_level3").Rec(0x9A, {0x80}).bytes(),
         {"loadVariablesNum(\"url\", 3);"}},
        {"unloadMovie2", As2().PushStr("").PushStr("mc").Rec(0x9A, {0x40}).bytes(), {"unloadMovie(\"mc\");"}},
        {"fscommand2 url", As2().PushStr("FSCommand:").Var("cmd").Op(0x47).PushStr("").Rec(0x9A, {0}).bytes(),
         {"fscommand(cmd, \"\");"}},
        {"duplicate 16385", As2().Push(PushValues().Str("src").Str("copy").Int(16385)).Op(0x24).bytes(),
         {"duplicateMovieClip(\"src\", \"copy\", 1);"}},
        {"duplicate expression", As2().Push(PushValues().Str("src").Str("copy").Int(16384)).Var("n").Op(0x47).Op(0x24).bytes(),
         {"duplicateMovieClip(\"src\", \"copy\", n);"}},
        {"setProperty", As2().Push(PushValues().Str("mc").Int(6).Int(50)).Op(0x23).bytes(), {"setProperty(\"mc\", _alpha, 50);"}},
        {"setProperty outside the table", As2().Push(PushValues().Str("mc").Int(99).Int(50)).Op(0x23).bytes(),
         {"setProperty(\"mc\", 99, 50);"}},
        {"tellTarget", As2().Rec(0x8B, Str0("mc")).Op(0x07).Rec(0x8B, Str0("")).bytes(),
         {"tellTarget(\"mc\")", "stop ();", "// End of TellTarget"}},
        {"tellTarget2", As2().PushStr("mc").Op(0x20).PushStr("").Op(0x20).bytes(), {"tellTarget(\"mc\")", "// End of TellTarget"}},
        {"tellTarget2 _target", As2().Var("_target").Op(0x20).bytes(), {}},
        {"ifFrameLoaded", As2().Rec(0x8A, {4, 0, 1}).Op(0x07).Op(0x06).bytes(),
         {"ifFrameLoaded(5)", "stop ();", "// End of ifFrameLoaded", "play ();"}},
        {"ifFrameLoaded 0", As2().Rec(0x8A, {4, 0, 0}).Op(0x07).bytes(), {"ifFrameLoaded(5)", "// End of ifFrameLoaded", "stop ();"}},
        {"ifFrameLoaded at the end", As2().Var("f").Rec(0x8D, {1}).Op(0x07).bytes(),
         {"ifFrameLoaded(f)", "stop ();", "// End of ifFrameLoaded"}},
        {"with", As2().Var("o").Rec(0x94, {1, 0}).Op(0x07).Op(0x06).bytes(), {"with (o)", "stop ();", "// End of with", "play ();"}},
        {"try", As2().Rec(0x8F, Cat({{0, 1, 0, 1, 0, 1, 0}, Str0("e")})).Op(0x07).Op(0x06).Op(0x04).Op(0x05).bytes(),
         {"try", "stop ();", "// End of try", "catch (e)", "play ();", "// End of catch", "finally", "nextFrame ();",
          "// End of finally", "prevFrame ();"}},
        {"if", As2().Var("a").If(1).Op(0x07).Op(0x06).bytes(), {"if (a) goto 13", "stop ();", "play ();"}},
        {"jump", As2().Jump(0).Op(0x07).bytes(), {"// Jump to 5", "stop ();"}},
    });
}

TEST(As2Walk, BuiltInExpressions) {
    // Pushes the arguments in source order, applies one action and traces its result, so a row
    // also checks that the action leaves its value on the stack. getTimer takes no operands and is
    // therefore built without this helper.
    const auto expr = [](const PushValues& args, uint8_t code) { return As2().Push(args).Op(code).Op(0x26).bytes(); };
    // Property indexes are translated to names, 0 to _x and 13 to _name, and an index with no
    // name, such as 99, is kept as a number so the text still says which one was asked for.
    CheckAll({
        {"length", expr(PushValues().Str("abc"), 0x14), {"trace (length(\"abc\"));"}},
        {"substring", expr(PushValues().Str("abc").Int(1).Int(2), 0x15), {"trace (substring(\"abc\", 1, 2));"}},
        {"int", expr(PushValues().Double(2.5), 0x18), {"trace (int(2.500000));"}},
        {"FLCmd", expr(PushValues().Str("quit").Int(1), 0x2D), {"trace (FLCmd(\"quit\"));"}},
        {"random", expr(PushValues().Int(10), 0x30), {"trace (random(10));"}},
        {"mblength", expr(PushValues().Str("a"), 0x31), {"trace (mblength(\"a\"));"}},
        {"ord", expr(PushValues().Str("a"), 0x32), {"trace (ord(\"a\"));"}},
        {"chr", expr(PushValues().Int(65), 0x33), {"trace (chr(65));"}},
        {"getTimer", As2().Op(0x34).Op(0x26).bytes(), {"trace (getTimer());"}},
        {"mbsubstring", expr(PushValues().Str("abc").Int(1).Int(2), 0x35), {"trace (mbsubstring(\"abc\", 1, 2));"}},
        {"mbord", expr(PushValues().Str("a"), 0x36), {"trace (mbord(\"a\"));"}},
        {"mbchr", expr(PushValues().Int(65), 0x37), {"trace (mbchr(65));"}},
        {"typeof", expr(PushValues().Int(1), 0x44), {"trace (typeof(1));"}},
        {"targetPath", expr(PushValues().Str("mc"), 0x45), {"trace (targetPath(\"mc\"));"}},
        {"Number", expr(PushValues().Str("1"), 0x4A), {"trace (Number(\"1\"));"}},
        {"String", expr(PushValues().Int(1), 0x4B), {"trace (String(1));"}},
        {"current clip property", expr(PushValues().Str("").Int(0), 0x22), {"trace (_x);"}},
        {"property", expr(PushValues().Str("mc").Int(13), 0x22), {"trace (getProperty(\"mc\", _name));"}},
        {"property outside the table", expr(PushValues().Str("mc").Int(99), 0x22), {"trace (getProperty(\"mc\", 99));"}},
    });
}

TEST(As2Walk, UnknownAndEmptyBlocks) {
    EXPECT_TRUE(Decompiled({}).empty());
    // Codes below 0x80 have no length field and are skipped as single bytes. The last record,
    // 0xC0, announces one byte of payload that is not there, so the walk must stop at the end of
    // the data rather than read on.
    EXPECT_TRUE(Decompiled({0x02, 0x03, 0x16, 0x70, 0xC0, 0x01, 0x00}).empty());
    // A complete unknown record has to be skipped by its length. Its payload contains 4 and 5,
    // which would print as nextFrame and prevFrame if those bytes were walked as actions.
    EXPECT_TRUE(Decompiled({0xC0, 0x05, 0x00, 1, 2, 3, 4, 5}).empty());
}

// The block is chosen to leave traces in the walk's state: a constant pool, a removed register
// prologue, and register 3 declared both inside the function and after it. Anything carried over
// from the first run would change the second, for instance by losing a "var".
TEST(As2Walk, SecondDecompileStartsAfresh) {
    const Bytes prologue = As2().Push(PushValues().Reg(1)).bytes();
    const Bytes work = As2().Var("x").StoreRegister(3).Op(0x17).Push(PushValues().Reg(3)).Op(0x26).bytes();
    const Bytes body = Cat({prologue, work, As2().StoreRegister(1).Op(0x17).Push(PushValues().Reg(0)).Op(0x3E).bytes()});
    // The code after the body keeps the function from running to the last byte, so its prologue is
    // removed, and it reads the pool that was declared before the function.
    const Bytes b = Cat({As2().ConstantPool({"p"}).DefineFunction("f", {}, static_cast<uint16_t>(body.size())).bytes(), body,
                         As2().Var("y").StoreRegister(3).Op(0x17).Push(PushValues().Const8(0)).Op(0x26).bytes()});
    CSWFActionDecompiler d(b.data(), static_cast<uint32_t>(b.size()), 8);
    d.Decompile();
    // Taken before the second run, so that the comparison is between two separate results.
    const auto first = VisibleLines(d);
    d.Decompile();
    EXPECT_EQ(VisibleLines(d), first);
    // Comparing the runs with each other would also pass if both were wrong in the same way, so
    // the first is checked against fixed text too. Register 3 is declared anew outside the
    // function because declarations are tracked per scope.
    EXPECT_EQ(first, (std::vector<std::string>{"function f()", "var _loc3 = x;", "trace (_loc3);", "return;",
                                               "// End of the function", "var _loc3 = y;", "trace (\"p\");"}));
}

TEST(As2Walk, HtmlModeEscapesEveryLiteralAndColoursTokens) {
    CSWFTextFormatter::Instance().SetOutputMode(1);
    const auto lines = Decompiled(As2().PushStr("<b>x</b>").Op(0x26).Var("a").If(0).bytes());
    // Released before the first ASSERT, which returns from the test on failure; released later, a
    // failure would leave HTML output switched on for the tests that follow.
    CSWFTextFormatter::Release();
    ASSERT_EQ(lines.size(), 2u);
    // The markup characters of the literal are escaped inside the colouring span, while the span's
    // own tags stay intact; escaping the finished line instead would destroy them.
    EXPECT_EQ(lines[0], "<span class=\"blue\">trace</span> (<span class=\"brown\">\"&lt;b&gt;x&lt;/b&gt;\"</span>);");
    EXPECT_EQ(lines[1], "<span class=\"blue\">if</span> (a) <span class=\"blue\">goto</span> 25");
}

TEST(As2Walk, JumpsThatReturnFromAFunction) {
    // A jump over nothing but no-ops to the end of the function is a bare return.
    const Bytes bare = Cat({As2().Jump(1).bytes(), {0x01, 0x01}});
    EXPECT_EQ(Decompiled(Cat({As2().DefineFunction("f", {}, static_cast<uint16_t>(bare.size())).bytes(), bare, {0x07}})),
              (std::vector<std::string>{"function f()", "return;", "// End of the function", "stop ();"}));
    // A jump to the shared "store register 0, return it" tail returns the value; the tail's own
    // Return is neutralised.
    const Bytes value = Cat({As2().Var("v").Jump(4).bytes(), {0x01, 0x01, 0x01, 0x01, 0x87, 0x01, 0x00, 0x00, 0x01},
                             As2().Push(PushValues().Reg(0)).Op(0x3E).bytes()});
    // Only one return may appear. The value is still on the stack at the jump, so it is printed
    // there, and printing the shared tail as well would add a second return.
    EXPECT_EQ(Decompiled(Cat({As2().DefineFunction("g", {}, static_cast<uint16_t>(value.size())).bytes(), value, {0x07}})),
              (std::vector<std::string>{"function g()", "return (v);", "// End of the function", "stop ();"}));
    // Outside a function the end of the code returns as well; a jump elsewhere is only a jump.
    EXPECT_EQ(Decompiled(Cat({As2().Jump(1).bytes(), {0x01, 0x01}})), (std::vector<std::string>{"return;"}));
    // Same jump as above, but the byte at its target, offset 6, is a stop. Since a real action
    // still runs there, turning the jump into a return would lose it.
    EXPECT_EQ(Decompiled(Cat({As2().Jump(1).bytes(), {0x01, 0x07}})), (std::vector<std::string>{"// Jump to 6", "stop ();"}));
}
