// Golden texts of the structuring passes and the block-closing rules: loops, switches, if/else,
// conditional expressions and the block-order repair, on hand-assembled blocks with labels.
#include "as2_builder.h"

#include "decompiler/actiondecompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace as2test;

namespace {

struct Golden {
    const char* name;
    Program program;
    std::vector<std::string> lines;
};

void CheckAll(const std::vector<Golden>& cases) {
    for (const Golden& c : cases) EXPECT_EQ(Structured(Assemble(c.program)), c.lines) << c.name;
}

}  // namespace

using Lines = std::vector<std::string>;

TEST(As2Structure, IfElseAndElseIf) {
    CheckAll({
        {"if", [](As2& a, Labels& l) { a.Var("a").If(l.To("E", a)).Op(0x07); l.Mark("E", a); a.Op(0x06); },
         Lines{"if (!a)", "stop ();", "// end if", "play ();"}},
        {"if/else",
         [](As2& a, Labels& l) {
             a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("X", a));
             l.Mark("E", a); a.Op(0x06);
             l.Mark("X", a); a.Op(0x04);
         },
         Lines{"if (!a)", "stop ();", "else", "play ();", "// end else if", "nextFrame ();"}},
        {"else if",
         [](As2& a, Labels& l) {
             a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("X", a));
             l.Mark("E", a); a.Var("b").If(l.To("X", a)).Op(0x06);
             l.Mark("X", a); a.Op(0x04);
         },
         Lines{"if (!a)", "stop ();", "else if (!b)", "play ();", "// end else if", "nextFrame ();"}},
        // A jump out of two ifs that no if ends (it skips code after both): the block is a loop
        // over a state variable, each basic block a case.
        {"a jump beyond the enclosing if",
         [](As2& a, Labels& l) {
             a.Var("a").If(l.To("E", a)).Var("b").If(l.To("E2", a)).Op(0x07).Jump(l.To("X", a));
             l.Mark("E2", a); a.Op(0x06);
             l.Mark("E", a); a.Op(0x09);
             l.Mark("X", a); a.Op(0x04);
         },
         Lines{"var _loc_state = 0;", "while (true)", "switch (_loc_state)", "case 0:", "if (a)", "_loc_state = 4;",
               "continue;", "// end if", "", "case 1:", "if (b)", "_loc_state = 3;", "continue;", "// end if", "",
               "case 2:", "stop ();", "_loc_state = 5;", "continue;", "", "case 3:", "play ();", "", "case 4:",
               "stopAllSounds ();", "", "case 5:", "nextFrame ();", "", "// End of switch", "break;", "// end while"}},
    });
}

TEST(As2Structure, Loops) {
    CheckAll({
        {"do-while", [](As2& a, Labels& l) { l.Mark("T", a); a.Op(0x07).Var("a").If(l.To("T", a)).Op(0x06); },
         Lines{"do", "stop ();", "while (a)", "play ();"}},
        {"while",
         [](As2& a, Labels& l) {
             l.Mark("T", a); a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"while (!a)", "stop ();", "// end while", "play ();"}},
        {"while with an empty body",
         [](As2& a, Labels& l) {
             l.Mark("T", a); a.Var("a").If(l.To("E", a)).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"while (!a)", "// end while", "play ();"}},
        {"while with statements before the condition",
         [](As2& a, Labels& l) {
             l.Mark("T", a); a.PushStr("i").Var("f").Op(0x1D).Var("i").If(l.To("E", a)).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"while (i = f, !i)", "stop ();", "// end while", "play ();"}},
        {"for",
         [](As2& a, Labels& l) {
             a.PushStr("i").PushInt(0).Op(0x1D);
             l.Mark("T", a); a.Var("i").PushInt(10).Op(0x48).Op(0x12).If(l.To("E", a)).Op(0x07);
             a.PushStr("i").Var("i").Op(0x50).Op(0x1D).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"for (i = 0; !(i >= 10); i++)", "stop ();", "// end of for", "play ();"}},
        // The initialisation assigns another variable: the loop stays a while.
        {"for stays while",
         [](As2& a, Labels& l) {
             a.PushStr("j").PushInt(0).Op(0x1D);
             l.Mark("T", a); a.Var("i").PushInt(10).Op(0x48).Op(0x12).If(l.To("E", a)).Op(0x07);
             a.PushStr("i").Var("i").Op(0x50).Op(0x1D).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"j = 0;", "while (!(i >= 10))", "stop ();", "i++;", "// end while", "play ();"}},
        {"for-in",
         [](As2& a, Labels& l) {
             a.Var("obj").Op(0x55);
             l.Mark("T", a); a.StoreRegister(0).Push(PushValues().Null()).Op(0x49).If(l.To("E", a));
             a.PushStr("k").Push(PushValues().Reg(0)).Op(0x1D).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"for (k in obj)", "stop ();", "// end of for...in", "play ();"}},
        // The loop variable kept in a register (a function's local).
        {"for-in into a register",
         [](As2& a, Labels& l) {
             a.Var("obj").Op(0x55);
             l.Mark("T", a); a.StoreRegister(0).Push(PushValues().Null()).Op(0x49).If(l.To("E", a));
             a.Push(PushValues().Reg(0)).StoreRegister(2).Op(0x17).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"for (var _loc2 in obj)", "stop ();", "// end of for...in", "play ();"}},
        // The inner of two nested loops takes the next register for its enumeration.
        {"nested for-in",
         [](As2& a, Labels& l) {
             a.Var("funcs").Op(0x55);
             l.Mark("T1", a); a.StoreRegister(0).Push(PushValues().Null()).Op(0x49).If(l.To("E1", a));
             a.PushStr("i").Push(PushValues().Reg(0)).Op(0x3C).Var("values").Op(0x55);
             l.Mark("T2", a); a.StoreRegister(1).Push(PushValues().Null()).Op(0x49).If(l.To("E2", a));
             a.PushStr("j").Push(PushValues().Reg(1)).Op(0x3C).Op(0x07).Jump(l.To("T2", a));
             l.Mark("E2", a); a.Op(0x06).Jump(l.To("T1", a));
             l.Mark("E1", a); a.Op(0x04);
         },
         Lines{"for (var i in funcs)", "for (var j in values)", "stop ();", "// end of for...in", "play ();",
               "// end of for...in", "nextFrame ();"}},
        // A branch to itself that is never taken disappears.
        {"null != null",
         [](As2& a, Labels& l) {
             a.Op(0x07); l.Mark("T", a); a.Push(PushValues().Null().Null()).Op(0x49).Op(0x12).If(l.To("T", a)).Op(0x06);
         },
         Lines{"stop ();", "play ();"}},
    });
}

// Movies of the fifth version enumerate a variable named by a string (Enumerate, not Enumerate2).
TEST(As2Structure, ForInOverANamedVariable) {
    const Bytes code = Assemble([](As2& a, Labels& l) {
        a.PushStr("obj").Op(0x46);
        l.Mark("T", a); a.StoreRegister(0).Push(PushValues().Null()).Op(0x49).If(l.To("E", a));
        a.PushStr("k").Push(PushValues().Reg(0)).Op(0x1D).Op(0x07).Jump(l.To("T", a));
        l.Mark("E", a); a.Op(0x06);
    });
    EXPECT_EQ(Structured(code, 5), (Lines{"for (k in obj)", "stop ();", "// end of for...in", "play ();"}));
}

// A while condition that stores a value and tests it, as the compiler lays it out: the value
// stored (StoreRegister keeps it on the stack) is the one tested, evaluated once on each round.
TEST(As2Structure, WhileConditionThatStoresTestsWhatItStored) {
    CheckAll({
        // while ((o = methods.shift()) != undefined) { trace(o); }
        {"a call stored and tested",
         [](As2& a, Labels& l) {
             a.Var("methods").StoreRegister(3).Op(0x17).Push(PushValues().Undefined()).StoreRegister(2).Op(0x17);
             l.Mark("T", a);
             a.Push(PushValues().Int(0).Reg(3).Str("shift")).Op(0x52).StoreRegister(2);
             a.Push(PushValues().Undefined()).Op(0x49).Op(0x12).Op(0x12).If(l.To("E", a));
             a.Push(PushValues().Reg(2)).Op(0x26).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"var _loc3 = methods;", "var _loc2;", "while ((_loc2 = _loc3.shift()) != undefined)", "trace (_loc2);",
               "// end while", "play ();"}},
        // while ((cue = cues[i++]) != null) { trace(cue); }
        {"an element read with a count of its index, stored and tested",
         [](As2& a, Labels& l) {
             a.PushInt(0).StoreRegister(9).Op(0x17).Push(PushValues().Undefined()).StoreRegister(2).Op(0x17);
             l.Mark("T", a);
             a.Var("flvCuePoints").Push(PushValues().Reg(9).Reg(9)).Op(0x50).StoreRegister(9).Op(0x17).Op(0x4E);
             a.StoreRegister(2).Push(PushValues().Null()).Op(0x49).Op(0x12).Op(0x12).If(l.To("E", a));
             a.Push(PushValues().Reg(2)).Op(0x26).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"var _loc9 = 0;", "var _loc2;", "while ((_loc2 = flvCuePoints[_loc9++]) != null)", "trace (_loc2);",
               "// end while", "play ();"}},
    });
}

// A store the test runs first, its value not kept on the stack (StoreRegister, Pop), goes into the
// condition only where nothing runs before the register is read there: a call or a read the
// store could change evaluated first, or a read the condition reaches only sometimes, keeps the
// store ahead of the condition. A copy of the stored value that the condition works out again is
// no read of the register.
TEST(As2Structure, WhileConditionTakesAStoreOnlyWhereNothingRunsBeforeItsRead) {
    // Runs the loop `while (<store>, <test>) trace(_loc2);` with the store and the test as given.
    const auto loop = [](const std::function<void(As2&)>& store, const std::function<void(As2&, Labels&)>& test) {
        return [store, test](As2& a, Labels& l) {
            a.Push(PushValues().Undefined()).StoreRegister(2).Op(0x17);
            l.Mark("T", a);
            store(a);
            test(a, l);
            a.If(l.To("E", a));
            a.Push(PushValues().Reg(2)).Op(0x26).Jump(l.To("T", a));
            l.Mark("E", a); a.Op(0x06);
        };
    };
    const auto call = [](As2& a, const char* f) { a.Push(PushValues().Int(0).Str(f)).Op(0x3D); };
    const auto storeCall = [call](As2& a) { call(a, "f"); a.StoreRegister(2).Op(0x17); };
    const Lines declared = {"var _loc2;"};
    const auto lines = [&](const char* head) {
        Lines out = declared;
        for (const char* l : {head, "trace (_loc2);", "// end while", "play ();"}) out.push_back(l);
        return out;
    };
    CheckAll({
        // g() && _loc2: g() runs first, and the read only when g() holds.
        {"a call before the read, the read on the right of &&",
         loop(storeCall,
              [call](As2& a, Labels& l) {
                  call(a, "g");
                  a.Op(0x4C).Op(0x12).If(l.To("J", a)).Op(0x17).Push(PushValues().Reg(2));
                  l.Mark("J", a); a.Op(0x12);
              }),
         lines("while (_loc2 = f(), g() && _loc2)")},
        // x < _loc2: x is read before the store in the condition, after it in the code.
        {"a variable read before the read",
         loop(storeCall, [](As2& a, Labels&) { a.Var("x").Push(PushValues().Reg(2)).Op(0x0F).Op(0x12); }),
         lines("while (_loc2 = f(), !(x >= _loc2))")},
        // _loc2 != undefined: the read is the first thing the condition works out.
        {"the read first",
         loop(storeCall, [](As2& a, Labels&) { a.Push(PushValues().Reg(2).Undefined()).Op(0x49).Op(0x12).Op(0x12); }),
         lines("while ((_loc2 = f()) != undefined)")},
        // 0 < _loc2: a literal evaluated first changes nothing the store does.
        {"a literal before the read",
         loop(storeCall, [](As2& a, Labels&) { a.Push(PushValues().Int(0).Reg(2)).Op(0x0F).Op(0x12); }),
         lines("while ((_loc2 = f()) > 0)")},
        // A value kept on the stack is stored where the code works it out: on the right of &&.
        {"a kept value stored on the right of &&",
         loop([](As2&) {},
              [call](As2& a, Labels& l) {
                  call(a, "g");
                  a.Op(0x4C).Op(0x12).If(l.To("J", a)).Op(0x17);
                  call(a, "f");
                  a.StoreRegister(2).Push(PushValues().Undefined()).Op(0x49).Op(0x12);
                  l.Mark("J", a); a.Op(0x12);
              }),
         lines("while (g() && (_loc2 = f()) != undefined)")},
        // f() != undefined after `_loc2 = f(); pop`: f() is called again, not read from _loc2.
        {"the stored value worked out again",
         loop(storeCall,
              [call](As2& a, Labels&) { call(a, "f"); a.Push(PushValues().Undefined()).Op(0x49).Op(0x12).Op(0x12); }),
         lines("while (_loc2 = f(), !(f() == undefined))")},
    });
}

namespace {

// call(a, "f"): f(), no arguments.
void Call(As2& a, const char* f) { a.Push(PushValues().Int(0).Str(f)).Op(0x3D); }

// The compiler's && and || over values: the left operand, PushDuplicate, (Not,) If to the end, Pop,
// the right operand; at the end the value of whichever ran.
void And(As2& a, Labels& l, const std::string& end) { a.Op(0x4C).Op(0x12).If(l.To(end, a)).Op(0x17); }
void Or(As2& a, Labels& l, const std::string& end) { a.Op(0x4C).If(l.To(end, a)).Op(0x17); }

// `if (<condition>) stop(); play();`, the condition leaving its value on the stack.
Program IfThen(const std::function<void(As2&, Labels&)>& condition) {
    return [condition](As2& a, Labels& l) {
        condition(a, l);
        a.Op(0x12).If(l.To("E", a)).Op(0x07);
        l.Mark("E", a); a.Op(0x06);
    };
}

// `[_loc2 = 0;] if (g() && <right>) stop(); play();`
Program IfGAnd(const std::function<void(As2&)>& right, bool setRegister = false) {
    return [right, setRegister](As2& a, Labels& l) {
        if (setRegister) a.PushInt(0).StoreRegister(2).Op(0x17);
        IfThen([right](As2& b, Labels& m) {
            Call(b, "g");
            And(b, m, "J");
            right(b);
            m.Mark("J", b);
        })(a, l);
    };
}

}  // namespace

// What the right operand of && or || does runs only when the left operand lets it: a call, a
// store or a count made there is written inside that operand, in its order ("g() && (f(), x)"),
// never before the whole condition, where it would run first and always. A store whose value
// the operand goes on with stands where the code made it ("(_loc2 = f()) != undefined"); the
// declaration a register's first store makes stays before the condition.
TEST(As2Structure, StatementsOfARightOperandStayInIt) {
    const auto f = [](As2& a) { Call(a, "f"); };
    CheckAll({
        {"a call in the right operand of && (g() && (f(), x))", IfGAnd([f](As2& a) { f(a); a.Op(0x17).Var("x"); }),
         Lines{"if (g() && (f(), x))", "stop ();", "// end if", "play ();"}},
        {"a call in the right operand of ||",
         IfThen([f](As2& a, Labels& l) { Call(a, "g"); Or(a, l, "J"); f(a); a.Op(0x17).Var("x"); l.Mark("J", a); }),
         Lines{"if (g() || (f(), x))", "stop ();", "// end if", "play ();"}},
        // g() && (_loc2 = f()) != undefined: StoreRegister keeps the value it stores on the stack.
        {"a store whose kept value is compared",
         IfGAnd([f](As2& a) { f(a); a.StoreRegister(2).Push(PushValues().Undefined()).Op(0x49).Op(0x12); }),
         Lines{"var _loc2;", "if (g() && (_loc2 = f()) != undefined)", "stop ();", "// end if", "play ();"}},
        {"a store whose kept value is the operand", IfGAnd([f](As2& a) { f(a); a.StoreRegister(2); }),
         Lines{"var _loc2;", "if (g() && (_loc2 = f()))", "stop ();", "// end if", "play ();"}},
        // g() && (_loc2 = f(), _loc2): the store dropped, the register read back first.
        {"a store the operand reads back",
         IfGAnd([f](As2& a) { f(a); a.StoreRegister(2).Op(0x17).Push(PushValues().Reg(2)); }),
         Lines{"var _loc2;", "if (g() && (_loc2 = f()))", "stop ();", "// end if", "play ();"}},
        // g() && (_loc2 += 2) < 10: the kept copy of a value that reads the register.
        {"a compound store of a register",
         IfGAnd([](As2& a) { a.Push(PushValues().Reg(2)).PushInt(2).Op(0x47).StoreRegister(2).PushInt(10).Op(0x48); },
                true),
         Lines{"var _loc2 = 0;", "if (g() && (_loc2 = _loc2 + 2) < 10)", "stop ();", "// end if", "play ();"}},
        // g() && _loc2++ < 5: the walk writes the count as an expression of its own.
        {"a count of a register",
         IfGAnd(
             [](As2& a) { a.Push(PushValues().Reg(2).Reg(2)).Op(0x50).StoreRegister(2).Op(0x17).PushInt(5).Op(0x48); },
             true),
         Lines{"var _loc2 = 0;", "if (g() && _loc2++ < 5)", "stop ();", "// end if", "play ();"}},
        // g() && (++_loc2, _loc2 < 5): a count made as a statement, then read.
        {"a count of a register, then its read",
         IfGAnd(
             [](As2& a) {
                 a.Push(PushValues().Reg(2)).Op(0x50).StoreRegister(2).Op(0x17);
                 a.Push(PushValues().Reg(2)).PushInt(5).Op(0x48);
             },
             true),
         Lines{"var _loc2 = 0;", "if (g() && ++_loc2 < 5)", "stop ();", "// end if", "play ();"}},
        // a && (b || (f(), c)): each operand keeps what it made.
        {"nested operands",
         IfThen([f](As2& a, Labels& l) {
             a.Var("a"); And(a, l, "J1"); a.Var("b"); Or(a, l, "J2"); f(a); a.Op(0x17).Var("c");
             l.Mark("J2", a); l.Mark("J1", a);
         }),
         Lines{"if (a && (b || (f(), c)))", "stop ();", "// end if", "play ();"}},
        // A throw no compiler puts there still runs only when g() holds.
        {"a statement that is no expression", IfGAnd([](As2& a) { a.Var("e").Op(0x2A).Var("x"); }),
         Lines{"if (g() && (throw e, x))", "stop ();", "// end if", "play ();"}},
        // r = g() && (_loc2 = f()); r = g() || (f(), x); r = g() && (b = f()) with b a variable.
        {"expression statements",
         [f](As2& a, Labels& l) {
             a.PushStr("r"); Call(a, "g"); And(a, l, "J1"); f(a); a.StoreRegister(2); l.Mark("J1", a); a.Op(0x1D);
             a.PushStr("r"); Call(a, "g"); Or(a, l, "J2"); f(a); a.Op(0x17).Var("x"); l.Mark("J2", a); a.Op(0x1D);
             a.PushStr("r"); Call(a, "g"); And(a, l, "J3"); a.PushStr("b"); f(a);
             a.StoreRegister(0).Op(0x1D).Push(PushValues().Reg(0)); l.Mark("J3", a); a.Op(0x1D);
         },
         Lines{"var _loc2;", "r = g() && (_loc2 = f());", "r = g() || (f(), x);", "r = g() && (b = f());"}},
        // An anonymous function made there is written where its value stands, the call before it
        // inside the operand.
        {"an anonymous function in the right operand",
         [](As2& a, Labels& l) {
             a.PushStr("r").Var("a"); Or(a, l, "J"); Call(a, "g"); a.Op(0x17).DefineFunction("", {}, 1).Op(0x07);
             l.Mark("J", a); a.Op(0x1D);
         },
         Lines{"stop ();", "// End of the function", "r = a || (g(), @%@function ()@%@0@%@);"}},
        // function h() { if (g() && (x = f()) != null) trace(x); play(); }
        {"a local of a function",
         [f](As2& a, Labels& l) {
             a.DefineFunction2("h", {}, 0, l.Size("S", "X"));
             l.Mark("S", a); Call(a, "g"); And(a, l, "J"); f(a);
             a.StoreRegister(1).Push(PushValues().Null()).Op(0x49).Op(0x12);
             l.Mark("J", a); a.Op(0x12).If(l.To("E", a)).Push(PushValues().Reg(1)).Op(0x26);
             l.Mark("E", a); a.Op(0x06);
             l.Mark("X", a);
         },
         Lines{"function h()", "var _loc1;", "if (g() && (_loc1 = f()) != null)", "trace (_loc1);", "// end if",
               "play ();", "// End of the function"}},
        // r = c ? (_loc2 = f()) : 0: an arm of ?: runs only sometimes too.
        {"a store in an arm of ?:",
         [f](As2& a, Labels& l) {
             a.PushStr("r").Var("c").If(l.To("T", a)).PushInt(0).Jump(l.To("X", a));
             l.Mark("T", a); f(a); a.StoreRegister(2);
             l.Mark("X", a); a.Op(0x1D);
         },
         Lines{"var _loc2;", "r = c ? (_loc2 = f()) : (0);"}},
    });
}

// The same in the tests of loops: what the right operand makes runs on every round where the left
// operand lets it, not before the whole test.
TEST(As2Structure, StatementsOfARightOperandStayInItInLoopTests) {
    const auto f = [](As2& a) { Call(a, "f"); };
    CheckAll({
        {"while (g() && (f(), x))",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); Call(a, "g"); And(a, l, "J"); f(a); a.Op(0x17).Var("x");
             l.Mark("J", a); a.Op(0x12).If(l.To("E", a)).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"while (g() && (f(), x))", "stop ();", "// end while", "play ();"}},
        // The register's first store: its declaration goes before the loop.
        {"while (g() && (_loc2 = f()) != undefined)",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); Call(a, "g"); And(a, l, "J"); f(a);
             a.StoreRegister(2).Push(PushValues().Undefined()).Op(0x49).Op(0x12);
             l.Mark("J", a); a.Op(0x12).If(l.To("E", a)).Push(PushValues().Reg(2)).Op(0x26).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"var _loc2;", "while (g() && (_loc2 = f()) != undefined)", "trace (_loc2);", "// end while",
               "play ();"}},
        {"do stop(); while (g() && (f(), x))",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); a.Op(0x07); Call(a, "g"); And(a, l, "J"); f(a); a.Op(0x17).Var("x");
             l.Mark("J", a); a.If(l.To("T", a)).Op(0x06);
         },
         Lines{"do", "stop ();", "while (g() && (f(), x))", "play ();"}},
        {"for (i = 0; g() && (f(), i < 10); i++)",
         [f](As2& a, Labels& l) {
             a.PushStr("i").PushInt(0).Op(0x1D);
             l.Mark("T", a); Call(a, "g"); And(a, l, "J"); f(a); a.Op(0x17).Var("i").PushInt(10).Op(0x48);
             l.Mark("J", a); a.Op(0x12).If(l.To("E", a)).Op(0x07);
             a.PushStr("i").Var("i").Op(0x50).Op(0x1D).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"for (i = 0; g() && (f(), i < 10); i++)", "stop ();", "// end of for", "play ();"}},
    });
}

// Operands nested 900 deep (g() && (f(), g() && (f(), ...))) each keep their call: none is
// written before the condition, however long its text grows.
TEST(As2Structure, DeeplyNestedOperandsKeepTheirStatements) {
    const Lines lines = Structured(Assemble(IfThen([](As2& a, Labels& l) {
        for (int k = 0; k < 900; ++k) {  // 33 bytes each: every branch reaches J
            Call(a, "g");
            And(a, l, "J");
            Call(a, "f");
            a.Op(0x17);
        }
        a.Var("x");
        l.Mark("J", a);
    })));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("if (", 0), 0u) << lines.front();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "f();"), 0);
}

// A condition laid out as a chain of branches, one per test: what the code does between two tests
// runs only when the chain goes on to the second, so it belongs to that test's operand.
TEST(As2Structure, StatementsBetweenTheTestsOfAChainStayInTheirOperand) {
    const auto f = [](As2& a) { Call(a, "f"); };
    CheckAll({
        // if (g() && (f(), x)): nested ifs say the same.
        {"if (&&)",
         [f](As2& a, Labels& l) {
             Call(a, "g"); a.Op(0x12).If(l.To("E", a)); f(a); a.Op(0x17).Var("x").Op(0x12).If(l.To("E", a)).Op(0x07);
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"if (g())", "f();", "if (x)", "stop ();", "// end if", "// end if", "play ();"}},
        // if (g() || (f(), x)): g() jumps into the body, x past it.
        {"if (||)",
         [f](As2& a, Labels& l) {
             Call(a, "g"); a.If(l.To("B", a)); f(a); a.Op(0x17).Var("x").Op(0x12).If(l.To("E", a));
             l.Mark("B", a); a.Op(0x07);
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"if (g() || (f(), x))", "stop ();", "// end if", "play ();"}},
        // while (g() && (f(), x)): every test jumps past the loop.
        {"while",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); Call(a, "g"); a.Op(0x12).If(l.To("E", a)); f(a);
             a.Op(0x17).Var("x").Op(0x12).If(l.To("E", a)).Op(0x07).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"while (g() && (f(), x))", "stop ();", "// end while", "play ();"}},
        {"while, a register's first store between the tests",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); Call(a, "g"); a.Op(0x12).If(l.To("E", a)); f(a);
             a.StoreRegister(2).Push(PushValues().Undefined()).Op(0x49).If(l.To("E", a));
             a.Push(PushValues().Reg(2)).Op(0x26).Jump(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"var _loc2;", "while (g() && (_loc2 = f()) != undefined)", "trace (_loc2);", "// end while",
               "play ();"}},
        // do stop(); while (g() && (f(), x)): the first test jumps past the last, which jumps back.
        {"do-while",
         [f](As2& a, Labels& l) {
             l.Mark("T", a); a.Op(0x07); Call(a, "g"); a.Op(0x12).If(l.To("E", a)); f(a);
             a.Op(0x17).Var("x").If(l.To("T", a));
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"do", "stop ();", "while (g() && (f(), x))", "play ();"}},
    });
}

TEST(As2Structure, Switches) {
    CheckAll({
        {"break",
         [](As2& a, Labels& l) {
             a.Var("x").StoreRegister(0).PushInt(1).Op(0x66).If(l.To("C1", a));
             a.Push(PushValues().Reg(0)).PushInt(2).Op(0x66).If(l.To("C2", a)).Jump(l.To("X", a));
             l.Mark("C1", a); a.Op(0x07).Jump(l.To("X", a));
             l.Mark("C2", a); a.Op(0x06);
             l.Mark("X", a); a.Op(0x04);
         },
         Lines{"switch (x)", "case 1:", "stop ();", "break;", "", "case 2:", "play ();", "", "// End of switch", "nextFrame ();"}},
        // Bodies in another order than the tests, two values sharing one body, and a default.
        {"out of order, shared and default",
         [](As2& a, Labels& l) {
             a.Var("x").StoreRegister(0).PushInt(1).Op(0x66).If(l.To("C1", a));
             a.Push(PushValues().Reg(0)).PushInt(2).Op(0x66).If(l.To("C2", a));
             a.Push(PushValues().Reg(0)).PushInt(3).Op(0x66).If(l.To("C2", a)).Jump(l.To("D", a));
             l.Mark("C2", a); a.Op(0x06).Jump(l.To("X", a));
             l.Mark("C1", a); a.Op(0x07).Jump(l.To("X", a));
             l.Mark("D", a); a.Op(0x08);
             l.Mark("X", a); a.Op(0x04);
         },
         Lines{"switch (x)", "case 2:", "case 3:", "play ();", "break;", "", "case 1:", "stop ();", "break;", "",
               "default:", "toggleHighQuality ();", "", "// End of switch", "nextFrame ();"}},
        // One test ending in a return is an if, not a switch.
        {"single case is not a switch",
         [](As2& a, Labels& l) {
             a.DefineFunction("f", {}, l.Size("S", "E"));
             l.Mark("S", a); a.Var("x").PushInt(1).Op(0x66).If(l.To("C1", a)).Jump(l.To("N", a));
             l.Mark("C1", a); a.Op(0x07);
             l.Mark("N", a); a.Op(0x01);
             l.Mark("E", a); a.Op(0x06);
         },
         Lines{"function f()", "if (!(x === 1))", "return;", "// end if", "stop ();", "// End of the function", "play ();"}},
    });
}

TEST(As2Structure, ExpressionsAndSmallRewrites) {
    CheckAll({
        {"c ? a : b",
         [](As2& a, Labels& l) {
             a.PushStr("r").Var("c").If(l.To("T", a)).PushInt(1).Jump(l.To("X", a));
             l.Mark("T", a); a.PushInt(2);
             l.Mark("X", a); a.Op(0x1D);
         },
         Lines{"r = c ? (2) : (1);"}},
        {"a branch that also calls",
         [](As2& a, Labels& l) {
             a.PushStr("r").Var("c").If(l.To("T", a)).PushInt(0).PushStr("g").Op(0x3D).Op(0x17).PushInt(1).Jump(l.To("X", a));
             l.Mark("T", a); a.PushInt(2);
             l.Mark("X", a); a.Op(0x1D);
         },
         Lines{"r = c ? (2) : (g(), 1);"}},
        {"&&",
         [](As2& a, Labels& l) {
             a.PushStr("r").Var("a").Op(0x4C).Op(0x12).If(l.To("X", a)).Op(0x17).Var("b");
             l.Mark("X", a); a.Op(0x1D);
         },
         Lines{"r = a && b;"}},
        {"||",
         [](As2& a, Labels& l) {
             a.PushStr("r").Var("a").Op(0x4C).If(l.To("X", a)).Op(0x17).Var("b");
             l.Mark("X", a); a.Op(0x1D);
         },
         Lines{"r = a || b;"}},
        {"gotoAndPlay", [](As2& a, Labels&) { a.Rec(0x81, {4, 0}).Op(0x06).Rec(0x8C, Str0("intro")).Op(0x06).Op(0x07); },
         Lines{"gotoAndPlay(5);", "gotoAndPlay(\"intro\");", "stop ();"}},
        {"open tellTargets closed at the end",
         [](As2& a, Labels&) { a.Rec(0x8B, Str0("mc")).Op(0x07).Rec(0x8B, Str0("b")).Op(0x06); },
         Lines{"tellTarget(\"mc\")", "stop ();", "tellTarget(\"b\")", "play ();", "// End of TellTarget", "// End of TellTarget"}},
    });
}

TEST(As2Structure, BlockOrderRepair) {
    CheckAll({
        // A closer with no open block is hidden.
        {"stray closer", [](As2& a, Labels&) { a.Rec(0x8B, Str0("")).Op(0x07); }, Lines{"stop ();"}},
        // A with block that outlives the if around it: its end is pulled in front of the if's end.
        {"pulled-forward closer",
         [](As2& a, Labels& l) {
             a.Var("a").If(l.To("E", a)).Var("o").Rec(0x94, {2, 0}).Op(0x07);
             l.Mark("E", a); a.Op(0x06).Op(0x04);
         },
         Lines{"if (!a)", "with (o)", "stop ();", "// End of with", "// end if", "play ();", "nextFrame ();"}},
    });
}

// Offsets annotated: a rewritten statement keeps its former text as a comment.
TEST(As2Structure, OffsetAnnotation) {
    const Bytes b = Assemble([](As2& a, Labels& l) { a.Var("a").If(l.To("E", a)).Op(0x07); l.Mark("E", a); a.Op(0x06); });
    CSWFActionDecompiler d(b.data(), static_cast<uint32_t>(b.size()), 8);
    d.Decompile();
    EXPECT_EQ(VisibleLines(d).front(), "if (!a) // if (a) goto 13");
}

// Hostile shapes end in bounded time: searches draw on a step budget, so the passes stay linear
// however the branches are arranged.
TEST(As2Structure, HostileShapesEnd) {
    // 65,535 equality tests all jumping to one body.
    {
        const auto chain = [](As2& a, Labels& l) {
            a.Var("x").StoreRegister(0);
            for (int k = 0; k < 65535; ++k) a.Push(PushValues().Reg(0)).PushInt(k).Op(0x66).If(l.To("B", a));
            l.Mark("B", a); a.Op(0x07);
        };
        const Bytes b = Assemble(chain);
        CSWFActionDecompiler d(b.data(), static_cast<uint32_t>(b.size()), 8);
        d.SetOffsetAnnotation(false);
        d.Decompile();
        EXPECT_FALSE(d.Statements().empty());
    }
    // 10,000 nested ifs, 10,000 nested while loops and 10,000 nested for loops entered at their
    // test (a jump to the test, the step, the test).
    for (const int shape : {0, 1, 2}) {
        const bool loops = shape != 0;
        const auto nested = [shape, loops](As2& a, Labels& l) {
            for (int k = 0; k < 10000; ++k) {
                if (shape == 2) {
                    a.Jump(l.To(std::string("T").append(std::to_string(k)), a));
                    l.Mark(std::string("S").append(std::to_string(k)), a);
                    a.PushStr("i").Var("i").Op(0x50).Op(0x1D);
                }
                l.Mark(std::string("T").append(std::to_string(k)), a);
                a.Var("a").If(l.To(std::string("E").append(std::to_string(k)), a));
            }
            a.Op(0x07);
            for (int k = 9999; k >= 0; --k) {
                if (loops) a.Jump(l.To(std::string(shape == 2 ? "S" : "T").append(std::to_string(k)), a));
                l.Mark(std::string("E").append(std::to_string(k)), a);
            }
        };
        const Bytes b = Assemble(nested);
        CSWFActionDecompiler d(b.data(), static_cast<uint32_t>(b.size()), 8);
        d.SetOffsetAnnotation(false);
        d.Decompile();
        // Openers and closers pair up: the repair pass leaves no closer without its opener.
        int64_t depth = 0;
        for (const auto& s : d.Statements()) {
            if (CSWFStatement::IsCloser(s->kind)) --depth;
            if (CSWFStatement::IsOpener(s->kind)) ++depth;
            ASSERT_GE(depth, 0) << shape;
        }
    }
}
