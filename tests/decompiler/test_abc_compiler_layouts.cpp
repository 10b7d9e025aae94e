// Byte-code layouts of a compiler other than the usual one, and the source they must read as: a
// switch compiled as a chain of tests with fall-through jumps between its bodies, a table switch
// behind the compiler's integer guard, a postfix count of a property whose old value the code
// goes on with, a catch handler that makes no catch scope, and a class made from an index the
// class table does not hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcsource.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::BodyText;

// The lines of the text, trimmed, without the "// label" comments.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const size_t a = line.find_first_not_of(" \r");
        const size_t b = line.find_last_not_of(" \r");
        line = a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
        if (!line.empty() && line != "// label") out.push_back(line);
        at = end + 1;
    }
    return out;
}

void GetLocal(Asm& a, uint32_t reg) {
    if (reg < 4) {
        a.op(static_cast<uint8_t>(0xD0 + reg));
    } else {
        a.op(0x62).u30(reg);
    }
}

// trace("what")
void Trace(abcsrc::Tables& t, Asm& a, const std::string& what) {
    const uint32_t trace = t.Public("trace");
    a.op(0x5D).u30(trace).op(0x2C).u30(t.String(what)).op(0x4F).u30(trace).u30(1);
}

// return name(): the function found on the scope chain.
void ReturnCall(abcsrc::Tables& t, Asm& a, const std::string& name) {
    const uint32_t f = t.Public(name);
    a.op(0x5D).u30(f).op(0x46).u30(f).u30(0).op(0x48);
}

// src.charCodeAt(curIndex) on the stack.
void CharCode(abcsrc::Tables& t, Asm& a) {
    a.op(0x60).u30(t.Public("src")).op(0x60).u30(t.Public("curIndex")).op(0x46).u30(t.Public("charCodeAt")).u30(1);
}

// One test of a chain: the case's value, and its body (none: the case shares the next one's).
struct ChainCase {
    int value;
    std::function<void()> body;
};

// A switch over the value kept in register key, compiled as a chain of tests: for each case
// "pushbyte V; getlocal key; strictequals; iffalse NEXT", then its body, then the jump to the next
// case's body that skips the next case's test (the fall-through, there even after a return), so a
// case sharing the next one's body is "iffalse NEXT; jump BODY_NEXT". The last test fails to
// id+"DEF", where the caller writes the default's body (or the code after the switch); a break is
// a jump to id+"END", which the caller places.
void EmitChainSwitch(Asm& a, uint32_t key, const std::vector<ChainCase>& cases, const std::string& id) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        const bool last = i + 1 == cases.size();
        a.label(id + "T" + n).op(0x24).u8(static_cast<uint8_t>(cases[i].value));
        GetLocal(a, key);
        a.op(0xAC).br(0x12, last ? id + "DEF" : id + "T" + std::to_string(i + 1));
        a.label(id + "B" + n);
        if (cases[i].body) cases[i].body();
        a.br(0x10, last ? id + "DEF" : id + "B" + std::to_string(i + 1));
    }
    a.label(id + "DEF");
}

// switch (c) { case 48: case 49: ... return octalOrNulEscape(); case 120: ... return hexEscape();
// ... case 39: case 34: case 92: return src.charCodeAt(...); } as a chain of tests, and the same
// layout with breaks, a body that runs on into the next, a default, a switch in a case, and the
// switched value read again after the switch. Each prints as a switch with its cases grouped.
TEST(AbcCompilerLayouts, ASwitchCompiledAsAChainOfTestsIsASwitch) {
    struct Case {
        const char* name;
        std::function<void(abcsrc::Tables&, Asm&)> code;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"every body returns, values sharing a body, the code after the switch returns",
         [](abcsrc::Tables& t, Asm& a) {
             CharCode(t, a);
             a.op(0xD5);
             EmitChainSwitch(a, 1,
                             {{48, nullptr},
                              {49, [&] { ReturnCall(t, a, "octalOrNulEscape"); }},
                              {120, [&] {
                                   a.op(0xD0).op(0x4F).u30(t.Public("skip")).u30(0);
                                   ReturnCall(t, a, "hexEscape");
                               }},
                              {39, nullptr},
                              {34, nullptr},
                              {92, [&] { ReturnCall(t, a, "quote"); }}},
                             "");
             a.op(0x24).u8(0xFF).op(0x48);
         },
         {"switch(src.charCodeAt(curIndex))", "{", "case 48:", "case 49:", "{", "return octalOrNulEscape();", "}// end case",
          "case 120:", "{", "this.skip();", "return hexEscape();", "}// end case", "case 39:", "case 34:", "case 92:", "{",
          "return quote();", "}// end case", "default:", "{", "return -1;", "}// end default", "}// end switch"}},
        {"breaks, a body that runs on into the next, a default; the value read again after the switch",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0xD0).op(0x46).u30(t.Public("next")).u30(0).op(0xD5);
             EmitChainSwitch(a, 1,
                             {{1, [&] {
                                   Trace(t, a, "one");
                                   a.br(0x10, "END");
                               }},
                              {2, [&] { Trace(t, a, "two"); }},
                              {3, [&] {
                                   Trace(t, a, "three");
                                   a.br(0x10, "END");
                               }}},
                             "");
             Trace(t, a, "other");
             a.label("END");
             const uint32_t trace = t.Public("trace");
             a.op(0x5D).u30(trace).op(0xD1).op(0x4F).u30(trace).u30(1).op(0x47);
         },
         {"var _loc_1:* = this.next();", "switch(_loc_1)", "{", "case 1:", "{", "trace(\"one\");", "break;", "}// end case",
          "case 2:", "{", "trace(\"two\");", "}// end case", "case 3:", "{", "trace(\"three\");", "break;", "}// end case",
          "default:", "{", "trace(\"other\");", "}// end default", "}// end switch", "trace(_loc_1);", "return;"}},
        {"a chain in a case of another",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0xD0).op(0x46).u30(t.Public("state")).u30(0).op(0xD5);
             EmitChainSwitch(a, 1,
                             {{0, [&] {
                                   CharCode(t, a);
                                   a.op(0xD6);
                                   EmitChainSwitch(a, 2,
                                                   {{97, [&] { ReturnCall(t, a, "letter"); }},
                                                    {48, [&] { ReturnCall(t, a, "digit"); }}},
                                                   "in");
                                   a.br(0x10, "END");
                               }},
                              {1, [&] {
                                   Trace(t, a, "one");
                                   a.br(0x10, "END");
                               }}},
                             "");
             a.label("END");
             a.op(0x47);
         },
         {"switch(this.state())", "{", "case 0:", "{", "switch(src.charCodeAt(curIndex))", "{", "case 97:", "{",
          "return letter();", "}// end case", "case 48:", "{", "return digit();", "}// end case", "}// end switch",
          "break;", "}// end case", "case 1:", "{", "trace(\"one\");", "break;", "}// end case", "}// end switch",
          "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        Asm a;
        c.code(t, a);
        const std::string out = BodyText(t, a.Build(), 0, 3);
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << c.name << "\n" << out;
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
        EXPECT_EQ(out.find("unstructured"), std::string::npos) << c.name;
    }
}

// Tests of a register that are no such chain stay what they are: an if / else if as the usual
// compiler writes it (each part ends in a jump past the others), and a chain whose first body
// branches into the middle of the next one (no switch can say that).
TEST(AbcCompilerLayouts, TestsThatAreNoChainAreNoSwitch) {
    {
        abcsrc::Tables t;
        Asm a;
        a.op(0xD0).op(0x46).u30(t.Public("next")).u30(0).op(0xD5);
        a.op(0x24).u8(1).op(0xD1).op(0xAC).br(0x12, "T2");
        Trace(t, a, "one");
        a.br(0x10, "END").label("T2").op(0x24).u8(2).op(0xD1).op(0xAC).br(0x12, "END");
        Trace(t, a, "two");
        a.label("END").op(0x47);
        const std::string out = BodyText(t, a.Build(), 0, 3);
        EXPECT_EQ(Lines(out), (std::vector<std::string>{"var _loc_1:* = this.next();", "if (_loc_1 === 1)", "{",
                                                        "trace(\"one\");", "}", "else if (_loc_1 === 2)", "{",
                                                        "trace(\"two\");", "}// end else if", "return;"}))
            << out;
    }
    {
        abcsrc::Tables t;
        Asm a;
        a.op(0xD0).op(0x46).u30(t.Public("next")).u30(0).op(0xD5);
        EmitChainSwitch(a, 1,
                        {{1, [&] { a.op(0xD0).op(0x46).u30(t.Public("more")).u30(0).br(0x11, "MIDDLE"); }},
                         {2, [&] {
                              Trace(t, a, "two");
                              a.label("MIDDLE");
                              Trace(t, a, "both");
                          }}},
                        "");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 0, 3);
        EXPECT_EQ(out.find("switch"), std::string::npos) << out;
        EXPECT_EQ(out.find("case"), std::string::npos) << out;
    }
}

// The table of a switch over whole numbers behind the compiler's guard that the value is one:
// "pushint 48; subtract; dup; convert_i; dup; setlocal1; equals; getlocal1; kill 1; swap;
// iffalse D; lookupswitch DEFAULT (7) [...]" with repeated targets, every body ending in a
// return, and at D "pop" (the value the guard left) before the default's body. Alone, and one in
// a case of another: each is one switch over the value with its default.
void EmitGuardedTable(abcsrc::Tables& t, Asm& a, const std::string& id, int lowest, const std::vector<int>& entries,
                      const std::function<void(size_t)>& body, size_t bodies, const std::function<void()>& defaultBody) {
    a.op(0x2D).u30(t.Int(lowest)).op(0xA1).op(0x2A).op(0x73).op(0x2A).op(0xD5).op(0xAB).op(0xD1).op(0x08).u30(1);
    a.op(0x2B).br(0x12, id + "D");
    const size_t base = a.pos();
    a.op(0x1B).rel(base, id + "DEFAULT").u30(static_cast<uint32_t>(entries.size() - 1));
    for (const int e : entries) a.rel(base, id + "B" + std::to_string(e));
    for (size_t g = 0; g < bodies; ++g) {
        a.label(id + "B" + std::to_string(g));
        body(g);
    }
    a.label(id + "D").op(0x29);
    a.label(id + "DEFAULT");
    defaultBody();
}

TEST(AbcCompilerLayouts, ATableSwitchBehindAnIntegerGuardIsOneSwitch) {
    {
        abcsrc::Tables t;
        Asm a;
        CharCode(t, a);
        EmitGuardedTable(t, a, "", 48, {0, 1, 1, 1, 2, 2, 2, 2},
                         [&](size_t g) { ReturnCall(t, a, "body" + std::to_string(g)); }, 3,
                         [&] { a.op(0x24).u8(0xFF).op(0x48); });
        const std::string out = BodyText(t, a.Build(), 0, 3);
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
        EXPECT_EQ(Lines(out), (std::vector<std::string>{
                                  "switch(src.charCodeAt(curIndex))", "{", "case 48:", "{", "return body0();", "}// end case",
                                  "case 49:", "case 50:", "case 51:", "{", "return body1();", "}// end case", "case 52:",
                                  "case 53:", "case 54:", "case 55:", "{", "return body2();", "}// end case", "default:",
                                  "{", "return -1;", "}// end default", "}// end switch"}))
            << out;
        EXPECT_EQ(out.find("branch count"), std::string::npos) << out;
    }
    {
        // switch (state - 1) with a case that switches over the next character the same way.
        abcsrc::Tables t;
        Asm a;
        a.op(0xD0).op(0x46).u30(t.Public("state")).u30(0);
        EmitGuardedTable(t, a, "", 1, {0, 1},
                         [&](size_t g) {
                             if (g == 1) {
                                 ReturnCall(t, a, "one");
                                 return;
                             }
                             CharCode(t, a);
                             EmitGuardedTable(t, a, "in", 48, {0, 0, 1},
                                              [&](size_t k) { ReturnCall(t, a, "digit" + std::to_string(k)); }, 2,
                                              [&] { ReturnCall(t, a, "other"); });
                         },
                         2, [&] { a.op(0x24).u8(0).op(0x48); });
        const std::string out = BodyText(t, a.Build(), 0, 3);
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
        EXPECT_EQ(Lines(out), (std::vector<std::string>{
                                  "switch(this.state())", "{", "case 1:", "{", "switch(src.charCodeAt(curIndex))", "{",
                                  "case 48:", "case 49:", "{", "return digit0();", "}// end case", "case 50:", "{",
                                  "return digit1();", "}// end case", "default:", "{", "return other();",
                                  "}// end default", "}// end switch", "}// end case",
                                  "case 2:", "{", "return one();", "}// end case", "default:", "{", "return 0;",
                                  "}// end default", "}// end switch"}))
            << out;
        EXPECT_EQ(out.find("branch count"), std::string::npos) << out;
    }
}

// A postfix count of a property found on the scope chain (findpropstrict) or of this: the object
// duplicated, the property read, its old value kept in a temporary while the count is stored, and
// the temporary read back and given back ("getlocal T; kill T"). The old value goes on where it is
// read; a count whose value is dropped stays a statement.
TEST(AbcCompilerLayouts, APostfixCountOfAPropertyIsReadWhereTheOldValueGoesOn) {
    struct Case {
        const char* name;
        std::function<void(abcsrc::Tables&, Asm&)> code;
        const char* expected;
    };
    // object on the stack; dup; getproperty name; convert; dup; setlocal temp; step; setproperty
    // name; getlocal temp; kill temp.
    const auto count = [](abcsrc::Tables& t, Asm& a, const std::string& name, uint8_t convert, uint8_t step,
                          uint32_t temp) {
        const uint32_t n = t.Public(name);
        a.op(0x2A).op(0x66).u30(n).op(convert).op(0x2A).op(static_cast<uint8_t>(0xD4 + temp)).op(step);
        a.op(0x61).u30(n);
        GetLocal(a, temp);
        a.op(0x08).u30(temp);
    };
    const std::vector<Case> cases = {
        {"return nextTemp++;",
         [&](abcsrc::Tables& t, Asm& a) {
             a.op(0x5D).u30(t.Public("nextTemp"));
             count(t, a, "nextTemp", 0x75, 0x91, 1);
             a.op(0xD5).op(0xD1).op(0x08).u30(1).op(0x48);
         },
         "return nextTemp++;\r\n"},
        {"o.name = nextLabel++;",
         [&](abcsrc::Tables& t, Asm& a) {
             a.op(0xD1).op(0x5D).u30(t.Public("nextLabel"));
             count(t, a, "nextLabel", 0x75, 0x91, 2);
             a.op(0x61).u30(t.Public("name")).op(0x47);
         },
         "param1.name = nextLabel++;\r\nreturn;\r\n"},
        {"return src.charCodeAt(curIndex++);",
         [&](abcsrc::Tables& t, Asm& a) {
             a.op(0x60).u30(t.Public("src")).op(0x5D).u30(t.Public("curIndex"));
             count(t, a, "curIndex", 0x75, 0x91, 2);
             a.op(0x46).u30(t.Public("charCodeAt")).u30(1).op(0x48);
         },
         "return src.charCodeAt(curIndex++);\r\n"},
        {"return this.left--; (decrement_i)",
         [&](abcsrc::Tables& t, Asm& a) {
             a.op(0xD0);
             count(t, a, "left", 0x73, 0xC1, 2);
             a.op(0x48);
         },
         "return this.left--;\r\n"},
        {"trace(depth++); (increment_i)",
         [&](abcsrc::Tables& t, Asm& a) {
             const uint32_t trace = t.Public("trace");
             a.op(0x5D).u30(trace).op(0x5D).u30(t.Public("depth"));
             count(t, a, "depth", 0x73, 0xC0, 2);
             a.op(0x4F).u30(trace).u30(1).op(0x47);
         },
         "trace(depth++);\r\nreturn;\r\n"},
        {"curIndex++; its value dropped",
         [&](abcsrc::Tables& t, Asm& a) {
             a.op(0x5D).u30(t.Public("curIndex"));
             count(t, a, "curIndex", 0x75, 0x91, 1);
             a.op(0x29).op(0x47);
         },
         "curIndex++;\r\nreturn;\r\n"},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        Asm a;
        c.code(t, a);
        const std::string out = BodyText(t, a.Build(), 1, 3);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << c.name << "\n" << out;
    }
}

// A script initialiser making SimpleClass inside three try blocks whose handlers make no catch
// scope: each record's range ends after the popscope, a jump goes past the handler, and the
// handler keeps the caught value in a register and traces its errorID. The records say where
// each try and its catch are.
TEST(AbcCompilerLayouts, ACatchHandlerWithoutACatchScopeIsACatch) {
    abcsrc::Tables t;
    AS3ClassInfo cls;
    cls.name = t.Public("SimpleClass");
    t.abc.classes.push_back(cls);
    const uint32_t object = t.Public("Object"), trace = t.Public("trace"), errorID = t.Public("errorID");
    Asm a;
    std::vector<AS3ExceptionInfo> records;
    a.op(0xD0).op(0x30);
    std::string expected;
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        const size_t from = a.pos();
        a.op(0x60).u30(object).op(0x30);
        if (k == 1) {
            a.op(0x20);
        } else {
            a.op(0x60).u30(object);
        }
        a.op(0x58).u30(0).op(0x29).op(0x1D);
        const size_t to = a.pos();
        a.br(0x10, "E" + n);
        const size_t handler = a.pos();
        a.op(0xD5).op(0xD0).op(0x30).op(0x5D).u30(trace).op(0x2C).u30(t.String("#" + n + ": ")).op(0xD1);
        a.op(0x66).u30(errorID).op(0xA0).op(0x4F).u30(trace).u30(1);
        a.label("E" + n);
        records.push_back(abcsrc::CatchRecord(t, from, to, handler, "e"));
        expected += "try\r\n{\r\n    new SimpleClass();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    trace(\"#" + n +
                    ": \" + e.errorID);\r\n}// end catch\r\n";
    }
    a.op(0x47);
    const std::vector<uint8_t> code = a.Build();
    EXPECT_EQ((std::vector<uint32_t>{records[0].from, records[0].to, records[0].target, records[1].from, records[1].to,
                                     records[1].target, records[2].from, records[2].to, records[2].target}),
              (std::vector<uint32_t>{2, 11, 15, 29, 37, 41, 55, 64, 68}));
    const std::string out = BodyText(t, code, 0, 2, {}, records);
    EXPECT_EQ(out, expected + "return;\r\n");
    EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
}

// The same handler storing something else into its register in the block: the register is no
// longer the catch variable there, and keeps its own name.
TEST(AbcCompilerLayouts, ACatchHandlerStoringItsRegisterAgainKeepsTheRegister) {
    abcsrc::Tables t;
    const uint32_t trace = t.Public("trace");
    Asm a;
    const size_t from = a.pos();
    a.op(0xD0).op(0x4F).u30(t.Public("work")).u30(0);
    const size_t to = a.pos();
    a.br(0x10, "E");
    const size_t handler = a.pos();
    a.op(0xD5).op(0xD0).op(0x30).op(0x5D).u30(trace).op(0xD1).op(0x4F).u30(trace).u30(1).op(0x20).op(0xD5);
    a.label("E").op(0x47);
    const std::string out = BodyText(t, a.Build(), 0, 2, {}, {abcsrc::CatchRecord(t, from, to, handler, "e")});
    EXPECT_EQ(out, "try\r\n{\r\n    this.work();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    var _loc_1:* = e;\r\n"
                   "    trace(_loc_1);\r\n    _loc_1 = null;\r\n}// end catch\r\nreturn;\r\n");
}

// newclass of an index the class table does not hold: no "new ()", but a text that says which.
TEST(AbcCompilerLayouts, AClassIndexPastTheClassTableIsNamed) {
    abcsrc::Tables t;
    Asm a;
    a.op(0xD0).op(0x30).op(0x60).u30(t.Public("Object")).op(0x58).u30(7).op(0x29);
    a.op(0x5E).u30(t.Public("made")).op(0x60).u30(t.Public("Object")).op(0x58).u30(7).op(0x68).u30(t.Public("made"));
    a.op(0x47);
    const std::string out = BodyText(t, a.Build(), 0, 1);
    EXPECT_EQ(out.find("new ()"), std::string::npos) << out;
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"/* class 7 is not in the class table */ null;",
                                                    "made = /* class 7 is not in the class table */ null;", "return;"}))
        << out;
    EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
}

}  // namespace
