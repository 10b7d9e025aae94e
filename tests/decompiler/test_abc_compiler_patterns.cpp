// Byte-code shapes real compilers write and the source text they must give: a call left on the
// stack before the return, local functions called and variables assigned through the activation
// and the global object, a call whose arguments hold a closure and a ?: whose condition the
// compiler settled, and the compiler's temporaries around a stored value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcsource.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::BodyText;
using abcsrc::Trait;

// Forms the text must never hold, whatever the code.
void ExpectNoBrokenForms(const std::string& out) {
    EXPECT_EQ(out.find("@%@"), std::string::npos) << out;
    EXPECT_EQ(out.find("new activation"), std::string::npos) << out;
    EXPECT_EQ(out.find("if ()"), std::string::npos) << out;
    EXPECT_EQ(out.find("while ()"), std::string::npos) << out;
    EXPECT_EQ(out.find("instanceof )"), std::string::npos) << out;
    EXPECT_EQ(out.find("instanceof  &&"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n = "), std::string::npos) << out;
    for (size_t at = out.find("\n "); at != std::string::npos; at = out.find("\n ", at + 1)) {
        const size_t text = out.find_first_not_of(' ', at + 1);
        EXPECT_NE(out.compare(text, 2, "= "), 0) << out;
    }
    EXPECT_TRUE(abcsrc::BalancedBraces(out)) << out;
}

// Tables of two scripts, as a movie's main script and a library's: the method under test is not
// script 0's initialiser, so its global object is known only as the script being written.
struct TwoScripts : abcsrc::Tables {
    TwoScripts() {
        const std::vector<uint8_t> ret = {0x47};
        AS3ScriptInfo library;
        library.init = Method(0, &ret, 1);
        abc.scripts.push_back(library);
    }
    // A script-0 slot (kind 0), function (kind 5) or method (kind 1) trait.
    AS3Trait& ScriptTrait(const std::string& name, uint8_t kind, uint32_t slot = 0, uint32_t method = 0) {
        AS3Trait t = Trait(Public(name), kind);
        t.slotId = slot;
        t.method = method;
        abc.scripts[0].traits.push_back(t);
        return abc.scripts[0].traits.back();
    }
    std::string Source() {
        AS3SourceWriter w(abc, 1, {});
        return w.WriteSource();
    }
};

TEST(AbcCompilerPatterns, CallLeftOnTheStackBeforeTheReturnIsAStatement) {
    struct Case {
        const char* name;
        std::vector<uint8_t> (*code)(abcsrc::Tables& t);
        const char* expected;
    };
    const Case cases[] = {
        {"call through the global object, then returnvoid",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0x60).u30(t.Public("trace")).op(0x64).op(0x2C).u30(t.String("x = ")).op(0xD1).op(0xA0);
             a.op(0x41).u30(1).op(0x47);
             return a.Build();
         },
         "trace(\"x = \" + param1);\r\nreturn;\r\n"},
        {"callproperty left before returnvalue",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0x46).u30(t.Public("flush")).u30(0).op(0xD1).op(0x48);
             return a.Build();
         },
         "this.flush();\r\nreturn param1;\r\n"},
        {"two calls left, in the order they ran",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0x46).u30(t.Public("first")).u30(0);
             a.op(0xD0).op(0x46).u30(t.Public("second")).u30(0).op(0x47);
             return a.Build();
         },
         "this.first();\r\nthis.second();\r\nreturn;\r\n"},
        {"a value without a call is still dropped",
         [](abcsrc::Tables&) { return std::vector<uint8_t>{0xD1, 0x24, 0x02, 0xA0, 0x47}; },
         "return;\r\n"},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        EXPECT_EQ(BodyText(t, c.code(t), 1, 2), c.expected) << c.name;
    }
}

TEST(AbcCompilerPatterns, MethodWithAnActivationCallsAssignsAndTests) {
    // function reset() { function pusharray(a) { return a; } var count = 3;
    //     ozero = pusharray(new Subarray(0)); pusharray(); while (done) pusharray(1);
    //     if (done) pusharray(2); }
    // The activation is scope 0 (no "this" pushed), the local function is its slot 1, count its
    // slot 2; ozero and done are slots of the script; calls go through the global object.
    TwoScripts t;
    Asm f;
    f.op(0xD0).op(0x30).op(0xD1).op(0x48);
    const std::vector<uint8_t> inner = f.Build();
    const uint32_t pusharray = t.Method(1, &inner, 2);
    const uint32_t subarray = t.Public("Subarray");
    auto callLocal = [](Asm& a, int arg) {
        a.op(0x65).u8(0).op(0x6C).u30(1).op(0x64);
        if (arg >= 0) a.op(0x24).u8(static_cast<uint8_t>(arg));
        a.op(0x41).u30(arg >= 0 ? 1 : 0);
    };
    Asm a;
    a.op(0x57).op(0x2A).op(0xD5).op(0x30);
    a.op(0x65).u8(0).op(0x40).u30(pusharray).op(0x6D).u30(1);
    a.op(0x65).u8(0).op(0x24).u8(3).op(0x6D).u30(2);
    a.op(0x64).op(0x65).u8(0).op(0x6C).u30(1).op(0x64).op(0x5D).u30(subarray).op(0x24).u8(0);
    a.op(0x4A).u30(subarray).u30(1).op(0x41).u30(1).op(0x6D).u30(5);
    callLocal(a, -1);
    a.op(0x29);
    a.br(0x10, "C").label("L").op(0x09);
    callLocal(a, 1);
    a.op(0x29).label("C").op(0x64).op(0x6C).u30(6).br(0x11, "L");
    a.op(0x64).op(0x6C).u30(6).br(0x12, "E");
    callLocal(a, 2);
    a.op(0x29).label("E").op(0x47);
    const std::vector<uint8_t> code = a.Build();
    const uint32_t reset = t.Method(0, &code, 2);
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"pusharray", 1}, {"count", 2}}) {
        AS3Trait slot = Trait(t.Public(name), 0);
        slot.slotId = id;
        t.BodyOf(reset).traits.push_back(slot);
    }
    t.ScriptTrait("ozero", 0, 5);
    t.ScriptTrait("done", 0, 6);
    t.ScriptTrait("reset", 1, 0, reset);

    const std::string out = t.Source();
    ExpectNoBrokenForms(out);
    for (const char* line : {"    var pusharray:* = function (param1)\r\n",
                             "    var count:int = 3;\r\n",
                             "    ozero = pusharray(new Subarray(0));\r\n",
                             "    pusharray();\r\n",
                             "    while (done)\r\n    {\r\n        // label\r\n        pusharray(1);\r\n",
                             "    if (done)\r\n    {\r\n        pusharray(2);\r\n    }"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

TEST(AbcCompilerPatterns, CallWithAClosureAndSettledConditionsStaysWhole) {
    // var _loc_1 = test_arraylikes("unshift alikes", function (a) {
    //         if (a instanceof WithLength && a.length > 5) {} else if (a is Vector) a.push(5);
    //         else a.push(1); },
    //     (false ? "A1" : "B1"), (false ? "A2" : "B2"));
    // The compiler settles each false condition into a jump over the first arm and leaves that
    // arm in the code; the closure reads WithLength, a function of the script, from the global
    // object's slot 7.
    TwoScripts t;
    const uint32_t push = t.Public("push");
    Asm c;
    c.op(0xD0).op(0x30);
    c.op(0xD1).op(0x64).op(0x6C).u30(7).op(0xB1).op(0x2A).br(0x12, "AND").op(0x29);
    c.op(0xD1).op(0x66).u30(t.Public("length")).op(0x24).u8(5).op(0xAF).label("AND").br(0x12, "ELSE");
    c.br(0x10, "END");
    c.label("ELSE").op(0xD1).op(0x60).u30(t.Public("Vector")).op(0xB3).br(0x12, "ELSE2");
    c.op(0xD1).op(0x24).u8(5).op(0x4F).u30(push).u30(1).br(0x10, "END");
    c.label("ELSE2").op(0xD1).op(0x24).u8(1).op(0x4F).u30(push).u30(1);
    c.label("END").op(0x47);
    const std::vector<uint8_t> closureCode = c.Build();
    const uint32_t closure = t.Method(1, &closureCode, 2);

    const uint32_t callee = t.Public("test_arraylikes");
    Asm a;
    a.op(0xD0).op(0x30).op(0x5D).u30(callee).op(0x2C).u30(t.String("unshift alikes")).op(0x40).u30(closure);
    for (const char* n : {"1", "2"}) {
        const std::string j = std::string("J") + n, m = std::string("M") + n;
        a.br(0x10, j).op(0x2C).u30(t.String(std::string("A") + n)).br(0x10, m);
        a.label(j).op(0x2C).u30(t.String(std::string("B") + n)).label(m);
    }
    a.op(0x46).u30(callee).u30(4).op(0x82).op(0xD5).op(0xD1).op(0x48);
    const std::vector<uint8_t> init = a.Build();
    t.abc.bodies[t.abc.methods[0].bodies.at(0)].code = init;
    t.abc.bodies[t.abc.methods[0].bodies.at(0)].localCount = 2;
    t.ScriptTrait("WithLength", 5, 7, t.Method(1));

    const std::string out = t.Source();
    ExpectNoBrokenForms(out);
    EXPECT_NE(out.find("    var _loc_1:* = test_arraylikes(\"unshift alikes\", function (param1)\r\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("} // end function\r\n    , false ? (\"A1\") : (\"B1\"), false ? (\"A2\") : (\"B2\"));\r\n"
                       "    return _loc_1;\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("if (param1 instanceof WithLength && param1.length > 5)"), std::string::npos) << out;
    EXPECT_NE(out.find("else if (param1 is Vector)"), std::string::npos) << out;
    EXPECT_NE(out.find("param1.push(5);"), std::string::npos) << out;
    EXPECT_NE(out.find("param1.push(1);"), std::string::npos) << out;
}

TEST(AbcCompilerPatterns, StoredValueIsWrittenOnceWithoutTheCompilersTemporary) {
    // currentTests = allTests.concat();  this.tests = list.concat();  expected = expected_old;
    // each compiled as: value, dup, setlocal T, store, getlocal T, kill T, pop.
    abcsrc::Tables t;
    const uint32_t concat = t.Public("concat");
    Asm a;
    a.op(0x57).op(0x2A).op(0xD7).op(0x30);
    a.op(0x65).u8(0).op(0x20).op(0x6D).u30(2);  // var currentTests = null
    a.op(0x65).u8(0).op(0x6C).u30(1).op(0x46).u30(concat).u30(0);
    a.op(0x2A).op(0x63).u30(4).op(0x65).u8(0).op(0x2B).op(0x6D).u30(2).op(0x62).u30(4).op(0x08).u30(4).op(0x29);
    a.op(0xD0).op(0x60).u30(t.Public("list")).op(0x46).u30(concat).u30(0);
    a.op(0x2A).op(0x63).u30(5).op(0x61).u30(t.Public("tests")).op(0x62).u30(5).op(0x08).u30(5).op(0x29);
    a.op(0xD2).op(0x2A).op(0x63).u30(6).op(0x82).op(0x63).u30(7).op(0x62).u30(6).op(0x08).u30(6).op(0x29);
    // A register that is read again later keeps its own store.
    a.op(0xD1).op(0x2A).op(0x63).u30(4).op(0x63).u30(7).op(0x62).u30(4).op(0x48);
    const std::vector<uint8_t> code = a.Build();
    const uint32_t m = t.Method(2, &code, 8);
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"allTests", 1}, {"currentTests", 2}}) {
        AS3Trait slot = Trait(t.Public(name), 0);
        slot.slotId = id;
        t.BodyOf(m).traits.push_back(slot);
    }
    CAS3Decompiler d(t.abc, code, m);
    d.InitLocals(nullptr, t.abc.methods[m]);
    d.Decompile();
    AS3SourceWriter w(t.abc, 1, {});
    std::string out;
    w.PrintStatements(out, d, 0);
    EXPECT_EQ(out,
              "var currentTests:String = null;\r\n"
              "currentTests = allTests.concat();\r\n"
              "this.tests = list.concat();\r\n"
              "var _loc_7:* = param2;\r\n"
              "var _loc_4:* = param1;\r\n"
              "_loc_7 = param1;\r\n"
              "return _loc_4;\r\n");
    ExpectNoBrokenForms(out);
}

TEST(AbcCompilerPatterns, FunctionValueIsWrittenOnceAndNamedWhereUsedAgain) {
    abcsrc::Tables t;
    const std::vector<uint8_t> inner = {0xD1, 0x48};
    const uint32_t fn = t.Method(1, &inner, 2);
    const uint32_t s = t.Public("s");
    // A class whose static slot s gets a function in the static initialiser.
    AS3ClassInfo c;
    c.index = 0;
    c.name = t.Public("Holder");
    c.classTraits.push_back(Trait(s, 0, true));
    Asm cinit;
    cinit.op(0xD0).op(0x30).op(0x5E).u30(s).op(0x40).u30(fn).op(0x68).u30(s).op(0x47);
    const std::vector<uint8_t> cinitCode = cinit.Build();
    c.cinit = t.Method(0, &cinitCode, 1);
    c.iinit = t.Method(0);
    t.abc.classes.push_back(c);
    AS3SourceWriter w(t.abc, 1, {});
    std::string cls;
    w.WriteClass(cls, 0, t.abc.classes[0]);
    EXPECT_NE(cls.find("    public static var s:Object = function (param1)\r\n    {\r\n        return param1;\r\n"),
              std::string::npos)
        << cls;
    ExpectNoBrokenForms(cls);

    // this.onDone = this.onFail = function (a) { return a; }, kept in register 1 on the way.
    Asm a;
    a.op(0xD0).op(0xD0).op(0x40).u30(fn).op(0x2A).op(0xD5).op(0x61).u30(t.Public("onDone"));
    a.op(0xD1).op(0x61).u30(t.Public("onFail")).op(0x47);
    const std::string out = BodyText(t, a.Build(), 0, 2);
    EXPECT_EQ(out.find("return param1;"), out.rfind("return param1;")) << "written twice:\n" << out;
    EXPECT_NE(out.find("this.onDone = _loc_1;\r\nthis.onFail = _loc_1;\r\n"), std::string::npos) << out;
    ExpectNoBrokenForms(out);
}

// ---------------------------------------------------------------------------------------------
// Exception handlers as the compiler writes them: the try's body, its exit jump past the
// handlers, and each handler opening with the scope chain again, the catch scope kept in a
// register and on the scope chain, and the exception stored into its slot.

struct TryCode {
    abcsrc::Tables t;
    Asm a;
    std::vector<AS3ExceptionInfo> records;

    // "this.name();"
    void Call(const std::string& name) { a.op(0xD0).op(0x4F).u30(t.Public(name)).u30(0); }
    // A record from `from` to the exit jump at `to`, handled at `target`, catching type as var.
    void Record(size_t from, size_t to, size_t target, const std::string& var, const std::string& type = "Error") {
        records.push_back(abcsrc::CatchRecord(t, from, to, target, var, type));
    }
    // The handler's start: returns its offset.
    size_t Handler(uint32_t index) {
        const size_t at = a.pos();
        a.op(0xD0).op(0x30).op(0x5A).u30(index).op(0x2A).op(0xD5).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
        return at;
    }
    void HandlerEnd() { a.op(0x1D).op(0x08).u30(1); }
    // The end of a try statement with a finally block: the exit jump at `to` (returned), the
    // handler that keeps the caught value and rethrows it after the block, the block at FIN and
    // the switch that goes on after it.
    size_t Finally(uint32_t index, size_t& handler) {
        a.op(0x24).u8(0xFF);
        const size_t to = a.pos();
        a.br(0x10, "FIN");
        handler = a.pos();
        a.op(0xD0).op(0x30).op(0x5A).u30(index).op(0x2A).op(0xD5).op(0x30).op(0x1D).op(0x08).u30(1).op(0x82).op(0xD6);
        a.op(0x24).u8(0).br(0x10, "FIN");
        a.label("RETHROW").op(0x09).op(0x29).op(0x09).op(0xD2).op(0x08).u30(2).op(0x03);
        a.op(0x24).u8(0xFF).op(0x1D).op(0x08).u30(1);
        a.label("FIN");
        Call("fin");
        const size_t sw = a.pos();
        a.op(0x1B).rel(sw, "AFTER").u30(0).rel(sw, "RETHROW");
        a.label("AFTER");
        return to;
    }
    std::string Text() {
        return BodyText(t, a.Build(), 0, 3, {}, records);
    }
};

TEST(AbcCompilerPatterns, TryBlocksFollowAndNestAsTheSourceHasThem) {
    struct Case {
        const char* name;
        void (*build)(TryCode& c);
        const char* expected;
    };
    const Case cases[] = {
        {"one try after another: the second opens where the first catch ends",
         [](TryCode& c) {
             const size_t from1 = c.a.pos();
             c.Call("foo");
             const size_t to1 = c.a.pos();
             c.a.br(0x10, "END1");
             const size_t h1 = c.Handler(0);
             c.Call("bar");
             c.HandlerEnd();
             c.a.label("END1");
             const size_t from2 = c.a.pos();
             c.Call("baz");
             const size_t to2 = c.a.pos();
             c.a.br(0x10, "END2");
             const size_t h2 = c.Handler(1);
             c.Call("qux");
             c.HandlerEnd();
             c.a.label("END2").op(0x47);
             c.Record(from1, to1, h1, "e");
             c.Record(from2, to2, h2, "f");
         },
         "try\r\n{\r\n    this.foo();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.bar();\r\n}// end catch\r\n"
         "try\r\n{\r\n    this.baz();\r\n}// end try\r\ncatch (f:Error)\r\n{\r\n    this.qux();\r\n}// end catch\r\n"
         "return;\r\n"},
        {"a try inside a catch, with code after it",
         [](TryCode& c) {
             const size_t from1 = c.a.pos();
             c.Call("a");
             const size_t to1 = c.a.pos();
             c.a.br(0x10, "END");
             const size_t h1 = c.Handler(0);
             const size_t from2 = c.a.pos();
             c.Call("b");
             const size_t to2 = c.a.pos();
             c.a.br(0x10, "INNER");
             const size_t h2 = c.Handler(1);
             c.Call("c");
             c.HandlerEnd();
             c.a.label("INNER");
             c.Call("d");
             c.HandlerEnd();
             c.a.label("END").op(0x47);
             c.Record(from1, to1, h1, "e");
             c.Record(from2, to2, h2, "f");
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    try\r\n    {\r\n"
         "        this.b();\r\n    }// end try\r\n    catch (f:Error)\r\n    {\r\n        this.c();\r\n"
         "    }// end catch\r\n    this.d();\r\n}// end catch\r\nreturn;\r\n"},
        {"a try inside a try",
         [](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             const size_t to1 = c.a.pos();
             c.a.br(0x10, "L1");
             const size_t h1 = c.Handler(0);
             c.Call("b");
             c.HandlerEnd();
             c.a.label("L1");
             const size_t to2 = c.a.pos();
             c.a.br(0x10, "L2");
             const size_t h2 = c.Handler(1);
             c.Call("c");
             c.HandlerEnd();
             c.a.label("L2").op(0x47);
             c.Record(from, to1, h1, "e");
             c.Record(from, to2, h2, "f");
         },
         "try\r\n{\r\n    try\r\n    {\r\n        this.a();\r\n    }// end try\r\n    catch (e:Error)\r\n"
         "    {\r\n        this.b();\r\n    }// end catch\r\n}// end try\r\ncatch (f:Error)\r\n{\r\n"
         "    this.c();\r\n}// end catch\r\nreturn;\r\n"},
        {"two catches of one try: the first one's exit jump is no statement",
         [](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             const size_t to = c.a.pos();
             c.a.br(0x10, "END");
             const size_t h1 = c.Handler(0);
             c.Call("b");
             c.HandlerEnd();
             c.a.br(0x10, "END");
             const size_t h2 = c.Handler(1);
             c.Call("c");
             c.HandlerEnd();
             c.a.label("END").op(0x47);
             c.Record(from, to, h1, "e", "ArgumentError");
             c.Record(from, to, h2, "f");
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:ArgumentError)\r\n{\r\n    this.b();\r\n"
         "}// end catch\r\ncatch (f:Error)\r\n{\r\n    this.c();\r\n}// end catch\r\nreturn;\r\n"},
        {"a handler that names another record's catch scope is still the catch of its own try",
         [](TryCode& c) {
             const size_t from1 = c.a.pos();
             c.Call("a");
             const size_t to1 = c.a.pos();
             c.a.br(0x10, "END1");
             const size_t h1 = c.Handler(0);
             c.Call("b");
             c.HandlerEnd();
             c.a.label("END1");
             const size_t from2 = c.a.pos();
             c.Call("c");
             const size_t to2 = c.a.pos();
             c.a.br(0x10, "END2");
             const size_t h2 = c.Handler(0);
             c.Call("d");
             c.HandlerEnd();
             c.a.label("END2").op(0x47);
             c.Record(from1, to1, h1, "e");
             c.Record(from2, to2, h2, "e");
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.b();\r\n}// end catch\r\n"
         "try\r\n{\r\n    this.c();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.d();\r\n}// end catch\r\n"
         "return;\r\n"},
        {"try and finally",
         [](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             size_t h = 0;
             const size_t to = c.Finally(0, h);
             c.a.op(0x47);
             c.Record(from, to, h, "", "");
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\nfinally\r\n{\r\n    this.fin();\r\n}// end finally\r\n"
         "return;\r\n"},
        {"try, catch and finally, then another try",
         [](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             const size_t toCatch = c.a.pos();
             c.a.br(0x10, "END");
             const size_t h1 = c.Handler(0);
             c.Call("b");
             c.HandlerEnd();
             c.a.label("END");
             size_t h2 = 0;
             const size_t toFinally = c.Finally(1, h2);
             const size_t from2 = c.a.pos();
             c.Call("c");
             const size_t to2 = c.a.pos();
             c.a.br(0x10, "END2");
             const size_t h3 = c.Handler(2);
             c.Call("d");
             c.HandlerEnd();
             c.a.label("END2").op(0x47);
             c.Record(from, toCatch, h1, "e");
             c.Record(from, toFinally, h2, "", "");
             c.Record(from2, to2, h3, "f");
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.b();\r\n}// end catch\r\n"
         "finally\r\n{\r\n    this.fin();\r\n}// end finally\r\ntry\r\n{\r\n    this.c();\r\n}// end try\r\n"
         "catch (f:Error)\r\n{\r\n    this.d();\r\n}// end catch\r\nreturn;\r\n"},
    };
    for (const Case& c : cases) {
        TryCode code;
        c.build(code);
        const std::string out = code.Text();
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(abcsrc::SourceProblem(out), "") << c.name << "\n" << out;
    }
}

// A switch over whole numbers inside a finally block (its table before its bodies, so every entry
// goes forward) stays a switch: the block ends at its own dispatch after it.
TEST(AbcCompilerPatterns, ATableSwitchInsideAFinallyBlockStaysASwitch) {
    TryCode c;
    const size_t from = c.a.pos();
    c.Call("x");
    c.a.op(0x24).u8(0xFF);
    const size_t to = c.a.pos();
    c.a.br(0x10, "FIN");
    const size_t handler = c.a.pos();
    c.a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0xD5).op(0x30).op(0x1D).op(0x08).u30(1).op(0x82).op(0xD6);
    c.a.op(0x24).u8(0).br(0x10, "FIN");
    c.a.label("RETHROW").op(0x09).op(0x29).op(0x09).op(0xD2).op(0x08).u30(2).op(0x03);
    c.a.op(0x24).u8(0xFF).op(0x1D).op(0x08).u30(1);
    c.a.label("FIN").op(0xD0).op(0x73);
    const size_t table = c.a.pos();
    c.a.op(0x1B).rel(table, "SEND").u30(1).rel(table, "C0").rel(table, "C1");
    c.a.label("C0").op(0x09);
    c.Call("a");
    c.a.br(0x10, "SEND");
    c.a.label("C1").op(0x09);
    c.Call("b");
    c.a.label("SEND");
    c.Call("fin");
    const size_t sw = c.a.pos();
    c.a.op(0x1B).rel(sw, "AFTER").u30(0).rel(sw, "RETHROW");
    c.a.label("AFTER").op(0x47);
    c.Record(from, to, handler, "", "");
    const std::string out = c.Text();
    EXPECT_EQ(out,
              "try\r\n{\r\n    this.x();\r\n}// end try\r\nfinally\r\n{\r\n    switch(this)\r\n    {\r\n"
              "        case 0:\r\n        {\r\n            this.a();\r\n            break;\r\n        }// end case\r\n"
              "        case 1:\r\n        {\r\n            this.b();\r\n        }// end case\r\n    }// end switch\r\n"
              "    this.fin();\r\n}// end finally\r\nreturn;\r\n");
    EXPECT_EQ(abcsrc::SourceProblem(out), "") << out;
}

// A try statement inside a finally block: the outer block's entry (its place in the dispatch at
// its end) is kept in a register while the inner statement runs, and put back on the stack for
// that dispatch after it. Each block ends at its own dispatch, the inner one's first.
TEST(AbcCompilerPatterns, ATryInsideAFinallyBlockEndsWhereItsDispatchIs) {
    // A return from inside a try with a finally block: the value kept in register 5, the entry of
    // the dispatch that comes back here pushed and a jump to the block (FIN of id), then the
    // compiler's label, the pop of the entry no path runs and the label the dispatch comes back
    // to (added to calls).
    const auto returnThroughFinally = [](TryCode& c, const std::string& id, std::vector<std::string>& calls) {
        const std::string back = id + "BACK" + std::to_string(calls.size());
        c.a.op(0xD0).op(0x66).u30(c.t.Public("v")).op(0x82).op(0x63).u30(5);
        c.a.op(0x09).op(0x24).u8(static_cast<uint8_t>(calls.size())).br(0x10, id + "FIN");
        c.a.op(0x09).op(0x29).label(back).op(0x09).op(0x62).u30(5).op(0x08).u30(5).op(0x48);
        calls.push_back(back);
    };
    // The end of a try with a finally block as the compiler lays it out, its labels named by id:
    // the exit jump to the block, the handler keeping the caught value in register caught and
    // rethrowing it through the block, the block (written by body) and the dispatch, whose
    // entries are the calls made from the try, then the rethrow.
    const auto finallyEnd = [](TryCode& c, const std::string& id, uint32_t caught, size_t from,
                               const std::vector<std::string>& calls, const std::function<void()>& body) {
        const auto index = static_cast<uint32_t>(c.records.size());
        c.records.emplace_back();
        c.a.op(0x24).u8(0xFF);
        const size_t to = c.a.pos();
        c.a.br(0x10, id + "FIN");
        const size_t handler = c.a.pos();
        c.a.op(0xD0).op(0x30).op(0x5A).u30(index).op(0x2A).op(0xD5).op(0x30).op(0x1D).op(0x08).u30(1).op(0x82);
        c.a.op(0x63).u30(caught).op(0x09).op(0x24).u8(static_cast<uint8_t>(calls.size())).br(0x10, id + "FIN");
        c.a.op(0x09).op(0x29).label(id + "RETHROW").op(0x09).op(0x62).u30(caught).op(0x08).u30(caught).op(0x03);
        c.a.op(0x24).u8(0xFF).op(0x1D).op(0x08).u30(1);
        c.a.label(id + "FIN");
        body();
        const size_t sw = c.a.pos();
        c.a.op(0x1B).rel(sw, id + "AFTER").u30(static_cast<uint32_t>(calls.size()));
        for (const std::string& call : calls) c.a.rel(sw, call);
        c.a.rel(sw, id + "RETHROW");
        c.a.label(id + "AFTER");
        c.records[index] = abcsrc::CatchRecord(c.t, from, to, handler, "", "");
    };
    // try { inner } finally { fin(); } inside a finally block: the entry kept in register 3.
    const auto innerTry = [&](TryCode& c, const std::function<void()>& inner) {
        const size_t from = c.a.pos();
        c.a.op(0x63).u30(3);
        inner();
        finallyEnd(c, "in", 4, from, {}, [&] { c.Call("fin"); });
        c.a.op(0x62).u30(3).op(0x83).op(0x08).u30(3);
    };
    struct Case {
        const char* name;
        std::function<void(TryCode&)> build;
        const char* expected;
    };
    const Case cases[] = {
        {"try { a(); } finally { try { b(); } finally { fin(); } }",
         [&](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             finallyEnd(c, "out", 2, from, {}, [&] { innerTry(c, [&] { c.Call("b"); }); });
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\nfinally\r\n{\r\n    try\r\n    {\r\n        this.b();\r\n"
         "    }// end try\r\n    finally\r\n    {\r\n        this.fin();\r\n    }// end finally\r\n}// end finally\r\n"
         "return;\r\n"},
        {"try { a(); } catch (e) { c(); } finally { try { b(); } finally { fin(); } d(); }",
         [&](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             const size_t toCatch = c.a.pos();
             c.a.br(0x10, "END");
             const size_t handler = c.Handler(0);
             c.Call("c");
             c.HandlerEnd();
             c.a.label("END");
             c.Record(from, toCatch, handler, "e");
             finallyEnd(c, "out", 2, from, {}, [&] {
                 innerTry(c, [&] { c.Call("b"); });
                 c.Call("d");
             });
         },
         "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    this.c();\r\n}// end catch\r\n"
         "finally\r\n{\r\n    try\r\n    {\r\n        this.b();\r\n    }// end try\r\n    finally\r\n    {\r\n"
         "        this.fin();\r\n    }// end finally\r\n    this.d();\r\n}// end finally\r\nreturn;\r\n"},
        {"try { a(); return v; } finally { fin(); }: the return calls the block, whose dispatch comes back to it",
         [&](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             std::vector<std::string> calls;
             returnThroughFinally(c, "out", calls);
             finallyEnd(c, "out", 2, from, calls, [&] { c.Call("fin"); });
         },
         "try\r\n{\r\n    this.a();\r\n    var _loc_5:* = this.v;\r\n    // label\r\n    // label\r\n    // label\r\n"
         "    return _loc_5;\r\n}// end try\r\n"
         "finally\r\n{\r\n    this.fin();\r\n}// end finally\r\nreturn;\r\n"},
        {"try { a(); return v; } finally { try { b(); } finally { fin(); } }",
         [&](TryCode& c) {
             const size_t from = c.a.pos();
             c.Call("a");
             std::vector<std::string> calls;
             returnThroughFinally(c, "out", calls);
             finallyEnd(c, "out", 2, from, calls, [&] { innerTry(c, [&] { c.Call("b"); }); });
         },
         "try\r\n{\r\n    this.a();\r\n    var _loc_5:* = this.v;\r\n    // label\r\n    // label\r\n    // label\r\n"
         "    return _loc_5;\r\n}// end try\r\n"
         "finally\r\n{\r\n    try\r\n    {\r\n        this.b();\r\n    }// end try\r\n    finally\r\n    {\r\n"
         "        this.fin();\r\n    }// end finally\r\n}// end finally\r\nreturn;\r\n"},
    };
    for (const Case& c : cases) {
        TryCode code;
        c.build(code);
        code.a.op(0x47);
        const std::string out = BodyText(code.t, code.a.Build(), 0, 6, {}, code.records);
        EXPECT_EQ(out, c.expected) << c.name << "\n" << out;
        EXPECT_EQ(abcsrc::SourceProblem(out), "") << c.name << "\n" << out;
    }
}

// A script initialiser that makes class C (extending Base) inside try blocks, each handled by
// the compiler's catch handler that traces the error's errorID.
struct ClassTryCode : TryCode {
    ClassTryCode() {
        AS3ClassInfo cls;
        cls.name = className;
        t.abc.classes.push_back(cls);
        a.op(0xD0).op(0x30);
    }
    // The handler of record k, trace("#k: " + e.errorID) through its catch scope: its offset.
    size_t TraceHandler(uint32_t k) {
        const size_t at = Handler(k);
        a.op(0x5D).u30(trace).op(0x2C).u30(t.String("#" + std::to_string(k) + ": ")).op(0x65).u8(1).op(0x6C).u30(1);
        a.op(0x66).u30(errorID).op(0xA0).op(0x4F).u30(trace).u30(1);
        HandlerEnd();
        return at;
    }
    const uint32_t className = t.Public("C"), object = t.Public("Object"), base = t.Public("Base");
    const uint32_t trace = t.Public("trace"), errorID = t.Public("errorID");
};

// Each record's range ends right after the newclass, before the scopes are dropped and the class
// is stored into its name; the exit jump past the handler comes after that store.
TEST(AbcCompilerPatterns, TryAroundAClassCreationEndingAtTheNewclassIsATry) {
    ClassTryCode c;
    std::string expected;
    for (uint32_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        const size_t from = c.a.pos();
        c.a.op(0x65).u8(0).op(0x60).u30(c.object).op(0x30).op(0x60).u30(c.base).op(0x2A).op(0x30).op(0x58).u30(0);
        const size_t to = c.a.pos();
        c.a.op(0x1D).op(0x1D).op(0x68).u30(c.className).br(0x10, "E" + n);
        const size_t handler = c.TraceHandler(k);
        c.a.label("E" + n);
        c.Record(from, to, handler, "e", "");
        expected += "try\r\n{\r\n    this.C = new C();\r\n}// end try\r\ncatch (e)\r\n{\r\n    trace(\"#" + n +
                    ": \" + e.errorID);\r\n}// end catch\r\n";
    }
    c.a.op(0x47);
    const std::string out = c.Text();
    EXPECT_EQ(out, expected + "return;\r\n");
    EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
}

// The class made and dropped (newclass, pop): not stored, and a record's range may end at the
// newclass, after the pop, or take in the scopes' drop and the exit jump past the handler as
// well. The handler makes its catch scope at once, or first keeps the caught value in a register.
// Each is a try with its catch clause: printed as a labelled block broken out of at once, the
// catch body would never run.
TEST(AbcCompilerPatterns, TryAroundADroppedClassCreationIsATry) {
    enum class End { kAtTheNewclass, kAfterThePop, kPastTheExitJump };
    for (const End end : {End::kAtTheNewclass, End::kAfterThePop, End::kPastTheExitJump}) {
        for (const bool register_ : {false, true}) {
            ClassTryCode c;
            std::string expected;
            for (uint32_t k = 0; k < 3; ++k) {
                const std::string n = std::to_string(k);
                const size_t from = c.a.pos();
                c.a.op(0x60).u30(c.object).op(0x30).op(0x60).u30(c.base).op(0x58).u30(0);
                size_t to = c.a.pos();
                c.a.op(0x29);
                if (end == End::kAfterThePop) to = c.a.pos();
                c.a.op(0x1D).br(0x10, "E" + n);
                if (end == End::kPastTheExitJump) to = c.a.pos();
                size_t handler = c.a.pos();
                if (register_) {
                    c.a.op(0xD5).op(0xD0).op(0x30).op(0x5A).u30(k).op(0x30);
                    c.a.op(0x5D).u30(c.trace).op(0x2C).u30(c.t.String("#" + n + ": ")).op(0xD1);
                    c.a.op(0x66).u30(c.errorID).op(0xA0).op(0x4F).u30(c.trace).u30(1).op(0x1D).op(0x1D);
                } else {
                    handler = c.TraceHandler(k);
                }
                c.a.label("E" + n);
                c.Record(from, to, handler, "e", "");
                expected += "try\r\n{\r\n    new C();\r\n}// end try\r\ncatch (e)\r\n{\r\n";
                if (register_) expected += k == 0 ? "    var _loc_1:* = e;\r\n" : "    _loc_1 = e;\r\n";
                expected += "    trace(\"#" + n + ": \" + " + std::string(register_ ? "_loc_1" : "e") + ".errorID);\r\n";
                expected += "}// end catch\r\n";
            }
            c.a.op(0x47);
            const std::string out = c.Text();
            EXPECT_EQ(out, expected + "return;\r\n") << static_cast<int>(end) << (register_ ? " register" : "");
            EXPECT_EQ(abcsrc::StructureProblem(out), "") << out;
            EXPECT_EQ(out.find("break label"), std::string::npos) << out;
        }
    }
}

TEST(AbcCompilerPatterns, CatchVariableIsReadAndWrittenByItsName) {
    // catch (e:Error) { trace(e); e = "abcde"; trace(e); } with the variable reached as a
    // property of the catch scope, as a slot of it, and the scope kept in a register.
    TryCode c;
    const uint32_t e = c.t.Public("e");
    const uint32_t trace = c.t.Public("trace");
    const size_t from = c.a.pos();
    c.Call("a");
    const size_t to = c.a.pos();
    c.a.br(0x10, "END");
    const size_t h = c.Handler(0);
    c.a.op(0x5D).u30(trace).op(0x65).u8(1).op(0x66).u30(e).op(0x4F).u30(trace).u30(1);
    c.a.op(0x65).u8(1).op(0x2C).u30(c.t.String("abcde")).op(0x61).u30(e);
    c.a.op(0x5D).u30(trace).op(0x65).u8(1).op(0x6C).u30(1).op(0x4F).u30(trace).u30(1);
    c.a.op(0xD1).op(0x2C).u30(c.t.String("xyz")).op(0x61).u30(e);
    c.HandlerEnd();
    c.a.label("END").op(0x47);
    c.Record(from, to, h, "e");
    const std::string out = c.Text();
    EXPECT_EQ(out,
              "try\r\n{\r\n    this.a();\r\n}// end try\r\ncatch (e:Error)\r\n{\r\n    trace(e);\r\n"
              "    e = \"abcde\";\r\n    trace(e);\r\n    e = \"xyz\";\r\n}// end catch\r\nreturn;\r\n");
    EXPECT_EQ(out.find("new catch"), std::string::npos) << out;
    EXPECT_EQ(abcsrc::SourceProblem(out), "") << out;
}

TEST(AbcCompilerPatterns, ScopeObjectsUsedAsValuesAreNoConstructions) {
    // The activation and a catch scope handed to a call as they are: no source spells either, and
    // neither is a "new" expression.
    const struct {
        const char* name;
        std::vector<uint8_t> (*code)(abcsrc::Tables& t);
        const char* expected;
    } cases[] = {
        {"activation",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0x57).op(0x2A).op(0xD5).op(0x30).op(0x5D).u30(t.Public("trace")).op(0xD1);
             a.op(0x4F).u30(t.Public("trace")).u30(1).op(0x47);
             return a.Build();
         },
         "trace($activation);\r\nreturn;\r\n"},
        {"catch scope outside its handler",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0x5D).u30(t.Public("trace")).op(0x5A).u30(0).op(0x4F).u30(t.Public("trace")).u30(1).op(0x47);
             return a.Build();
         },
         "trace($catch0);\r\nreturn;\r\n"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        EXPECT_EQ(BodyText(t, c.code(t), 0, 2), c.expected) << c.name;
    }
}

TEST(AbcCompilerPatterns, FunctionExpressionOrObjectLiteralUsedAsAnObjectIsBracketed) {
    // (function () { return; }).call.call();  (function () { return; })();  ({}).toString();
    const struct {
        const char* name;
        std::vector<uint8_t> (*code)(abcsrc::Tables& t, uint32_t fn);
        const char* expected;
    } cases[] = {
        {"members of it",
         [](abcsrc::Tables& t, uint32_t fn) {
             Asm a;
             a.op(0x40).u30(fn).op(0x66).u30(t.Public("call")).op(0x4F).u30(t.Public("call")).u30(0).op(0x47);
             return a.Build();
         },
         "(function ()\r\n{\r\n    return;\r\n} // end function\r\n).call.call();\r\nreturn;\r\n"},
        {"called directly",
         [](abcsrc::Tables&, uint32_t fn) {
             Asm a;
             a.op(0x40).u30(fn).op(0x20).op(0x41).u30(0).op(0x29).op(0x47);
             return a.Build();
         },
         "(function ()\r\n{\r\n    return;\r\n} // end function\r\n)();\r\nreturn;\r\n"},
        {"an object literal's member",
         [](abcsrc::Tables& t, uint32_t) {
             Asm a;
             a.op(0x55).u30(0).op(0x46).u30(t.Public("toString")).u30(0).op(0x29).op(0x47);
             return a.Build();
         },
         "({}).toString();\r\nreturn;\r\n"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        const std::vector<uint8_t> inner = {0x47};
        const uint32_t fn = t.Method(0, &inner, 1);
        const std::string out = BodyText(t, c.code(t, fn), 0, 1);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(abcsrc::SourceProblem(out), "") << c.name << "\n" << out;
    }
}

TEST(AbcCompilerPatterns, RegExpAndXmlLiteralsKeepTheirTextAsWritten) {
    // new RegExp(pattern[, flags]) and new XML(text) with string arguments: a literal when the
    // text can stand as one, else the construction with the string quoted.
    const struct {
        const char* type;
        std::vector<std::string> args;
        const char* printed;
    } cases[] = {
        {"RegExp", {"\\s*function\\s+(\\S+)"}, "/\\s*function\\s+(\\S+)/"},
        {"RegExp", {"^\\[.*\\]$", "gi"}, "/^\\[.*\\]$/gi"},
        {"RegExp", {"a\\/b\"c"}, "/a\\/b\"c/"},
        {"RegExp", {"a/b"}, "new RegExp(\"a/b\")"},
        {"RegExp", {""}, "new RegExp(\"\")"},
        {"RegExp", {"*a"}, "new RegExp(\"*a\")"},
        {"RegExp", {"a\\"}, "new RegExp(\"a\\\\\")"},
        {"RegExp", {"a\nb"}, "new RegExp(\"a\\nb\")"},
        {"RegExp", {"ab", "g;x"}, "new RegExp(\"ab\", \"g;x\")"},
        {"XML", {"<root xmlns=\"http://example.org\"/>"}, "<root xmlns=\"http://example.org\"/>"},
        {"XML", {"<a>\r\n\t<b c='1'/>\r\n</a>"}, "<a>\r\n\t<b c='1'/>\r\n</a>"},
        {"XML", {"hello"}, "new XML(\"hello\")"},
        {"XML", {"<a>{x}</a>"}, "new XML(\"<a>{x}</a>\")"},
        {"XML", {"<a>b</a> tail"}, "new XML(\"<a>b</a> tail\")"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        const uint32_t type = t.Public(c.type);
        Asm a;
        a.op(0x5D).u30(type);
        for (const std::string& arg : c.args) a.op(0x2C).u30(t.String(arg));
        a.op(0x4A).u30(type).u30(static_cast<uint32_t>(c.args.size())).op(0x48);
        const std::string out = BodyText(t, a.Build(), 0, 1);
        EXPECT_EQ(out, std::string("return ") + c.printed + ";\r\n") << c.args[0];
        EXPECT_EQ(abcsrc::SourceProblem(out), "") << out;
    }
}

TEST(AbcCompilerPatterns, NamesInANamespaceGivenByItsUriPrintAsTheSourceWould) {
    // trace(flash_proxy::proxy_var); trace(this.ns1::x); trace(obj.(unknown namespace)::y)
    abcsrc::Tables t;
    const uint32_t trace = t.Public("trace");
    const uint32_t proxy = t.Namespace(0x08, "http://www.adobe.com/2006/actionscript/flash/proxy");
    const uint32_t declared = t.Namespace(0x08, "urn:mine");
    const uint32_t unknown = t.Namespace(0x08, "urn:other");
    auto rtq = [&](const std::string& name) {
        AS3Multiname m;
        m.kind = 0x0F;
        m.name = t.String(name);
        m.flags = kMnQualified | kMnRuntimeNamespace;
        t.abc.pool.multinames.push_back(m);
        return static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
    };
    // The block declares namespace ns1 = "urn:mine" as a script constant.
    AS3Trait ns1 = abcsrc::Trait(t.Public("ns1"), 6);
    ns1.slotId = 1;
    ns1.valueIndex = declared;
    ns1.valueKind = 0x08;
    t.abc.scripts[0].traits.push_back(ns1);
    Asm a;
    const uint32_t proxyVar = rtq("proxy_var");
    a.op(0x5D).u30(trace).op(0x31).u30(proxy).op(0x5D).u30(proxyVar).op(0x31).u30(proxy).op(0x66).u30(proxyVar);
    a.op(0x4F).u30(trace).u30(1);
    a.op(0x5D).u30(trace).op(0xD0).op(0x31).u30(declared).op(0x66).u30(rtq("x")).op(0x4F).u30(trace).u30(1);
    a.op(0x5D).u30(trace).op(0xD1).op(0x31).u30(unknown).op(0x66).u30(rtq("y")).op(0x4F).u30(trace).u30(1);
    a.op(0x31).u30(unknown).op(0x48);
    const std::string out = BodyText(t, a.Build(), 1, 2);
    EXPECT_EQ(out,
              "trace(flash_proxy::proxy_var);\r\ntrace(this.ns1::x);\r\n"
              "trace(param1[new QName(new Namespace(\"urn:other\"), \"y\")]);\r\n"
              "return new Namespace(\"urn:other\");\r\n");
    EXPECT_EQ(abcsrc::SourceProblem(out), "") << out;
}

TEST(AbcCompilerPatterns, PostfixIncrementIsReadBeforeItCounts) {
    // addImage(count++, src) and array[item++] = 5 in the compiler's two forms: a copy of the
    // read left below the incremented store, and an increment of the register right after it.
    const struct {
        const char* name;
        std::vector<uint8_t> (*code)(abcsrc::Tables& t);
        const char* expected;
    } cases[] = {
        {"dup, increment, setlocal",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0xD2).op(0x75).op(0x2A).op(0x91).op(0x74).op(0xD6).op(0xD1);
             a.op(0x4F).u30(t.Public("addImage")).u30(2).op(0x47);
             return a.Build();
         },
         "this.addImage(param2++, param1);\r\nreturn;\r\n"},
        {"inclocal after the read",
         [](abcsrc::Tables& t) {
             AS3Multiname late;
             late.kind = 0x1B;
             late.nsSet = 0;
             late.flags = kMnRuntimeName;
             t.abc.pool.multinames.push_back(late);
             const uint32_t index = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
             Asm a;
             a.op(0xD1).op(0xD2).op(0xC2).u30(2).op(0x24).u8(5).op(0x61).u30(index).op(0x47);
             return a.Build();
         },
         "param1[param2++] = 5;\r\nreturn;\r\n"},
        {"the counted value kept in a register as well",
         [](abcsrc::Tables& t) {
             AS3Multiname late;
             late.kind = 0x1B;
             late.flags = kMnRuntimeName;
             t.abc.pool.multinames.push_back(late);
             const uint32_t index = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
             Asm a;
             a.op(0xD1).op(0xD2).op(0x75).op(0x2A).op(0x91).op(0x74).op(0xD6).op(0x2A).op(0xD7);
             a.op(0x24).u8(5).op(0x61).u30(index).op(0x47);
             return a.Build();
         },
         "var _loc_3:Number = param2++;\r\nparam1[_loc_3] = 5;\r\nreturn;\r\n"},
        {"a property found on the scope chain, counted as an index",
         [](abcsrc::Tables& t) {
             AS3Multiname late;
             late.kind = 0x1B;
             late.flags = kMnRuntimeName;
             t.abc.pool.multinames.push_back(late);
             const uint32_t index = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
             const uint32_t item = t.Public("item");
             Asm a;
             a.op(0xD1).op(0x5D).u30(item).op(0x2A).op(0xD7).op(0x66).u30(item).op(0x75).op(0x2A).op(0x91);
             a.op(0x63).u30(4).op(0xD3).op(0x62).u30(4).op(0x61).u30(item).op(0x08).u30(4).op(0x08).u30(3);
             a.op(0x24).u8(5).op(0x61).u30(index);
             // this.count-- whose value is dropped
             const uint32_t count = t.Public("count");
             a.op(0xD0).op(0x2A).op(0xD7).op(0x66).u30(count).op(0x2A).op(0x93);
             a.op(0x63).u30(4).op(0xD3).op(0x62).u30(4).op(0x61).u30(count).op(0x08).u30(4).op(0x08).u30(3).op(0x29);
             a.op(0x47);
             return a.Build();
         },
         "param1[item++] = 5;\r\nthis.count--;\r\nreturn;\r\n"},
        {"a script variable counted as an index",
         [](abcsrc::Tables& t) {
             AS3Multiname late;
             late.kind = 0x1B;
             late.flags = kMnRuntimeName;
             t.abc.pool.multinames.push_back(late);
             const uint32_t index = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
             AS3Trait slot = abcsrc::Trait(t.Public("tc"), 0);
             slot.slotId = 2;
             t.abc.scripts[0].traits.push_back(slot);
             Asm a;
             a.op(0xD1).op(0x64).op(0x6C).u30(2).op(0x75).op(0x2A).op(0x91).op(0xD7).op(0xD3).op(0x64).op(0x2B);
             a.op(0x6D).u30(2).op(0x08).u30(3).op(0x24).u8(5).op(0x61).u30(index).op(0x47);
             return a.Build();
         },
         "param1[tc++] = 5;\r\nreturn;\r\n"},
        {"a count on its own stays a statement",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD2).op(0x91).op(0xD6).op(0xC2).u30(2).op(0xD0).op(0xD2);
             a.op(0x4F).u30(t.Public("f")).u30(1).op(0x47);
             return a.Build();
         },
         "param2++;\r\nparam2++;\r\nthis.f(param2);\r\nreturn;\r\n"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        EXPECT_EQ(BodyText(t, c.code(t), 2, 5), c.expected) << c.name;
    }
}

TEST(AbcCompilerPatterns, PostfixIncrementOfAVariableOfTheActivationIsReadBeforeItCounts) {
    // function f(array) { var item = 0; function g() {} array[item++] = 5; }: item is a slot of
    // the activation, counted in place.
    abcsrc::Tables t;
    AS3Multiname late;
    late.kind = 0x1B;
    late.flags = kMnRuntimeName;
    t.abc.pool.multinames.push_back(late);
    const uint32_t index = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
    Asm a;
    a.op(0x57).op(0x2A).op(0xD6).op(0x30);
    a.op(0xD1).op(0x65).u8(0).op(0x6C).u30(1).op(0x75).op(0x2A).op(0x91).op(0x82).op(0x65).u8(0).op(0x2B).op(0x6D).u30(1);
    a.op(0x24).u8(5).op(0x61).u30(index).op(0x47);
    const std::vector<uint8_t> code = a.Build();
    const uint32_t m = t.Method(1, &code, 3);
    AS3Trait slot = Trait(t.Public("item"), 0);
    slot.slotId = 1;
    t.BodyOf(m).traits.push_back(slot);
    CAS3Decompiler d(t.abc, code, m);
    d.InitLocals(nullptr, t.abc.methods[m]);
    d.Decompile();
    AS3SourceWriter w(t.abc, 1, {});
    std::string out;
    w.PrintStatements(out, d, 0);
    EXPECT_EQ(out, "param1[item++] = 5;\r\nreturn;\r\n");
}

// A method body's code (made in the case's own tables) and the source it must read as.
struct BodyCase {
    const char* name;
    std::vector<uint8_t> (*code)(abcsrc::Tables& t);
    const char* expected;
};

// Each case's code as a body with params parameters and locals registers: its text, read as source.
void ExpectBodies(const std::vector<BodyCase>& cases, uint32_t params, uint32_t locals) {
    for (const BodyCase& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, c.code(t), params, locals);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << c.name << "\n" << out;
    }
}

// The jump to the test (at T), then the body at L: this.step().
void LoopEnteredAtItsTest(abcsrc::Tables& t, Asm& a) {
    a.br(0x10, "T");
    a.label("L").op(0x09).op(0xD0).op(0x4F).u30(t.Public("step")).u30(0);
    a.label("T");
}

// How the compiler's temporary of a postfix count ends: given back at once (kill), kept (no kill)
// and read nowhere else, or kept and read again after the test.
enum class Temporary { kKilled, kKept, kReadAfter };

// A postfix count whose old value the compiler keeps in a temporary (dup, setlocal T, decrement,
// setlocal n, getlocal T, [kill T]) is counted where the temporary is read: inside a condition of
// && it runs only when the operands before it hold, and the test reads the value before the count.
// `A && B && n-- != 0` (A a call, B a parameter), as the test of a loop entered at its test or of
// an if, its && kept by dup, iffalse, pop or laid out as branches out of the loop (iffalse). Read
// after the test, the temporary is passed to this.step.
std::vector<uint8_t> CountInATest(abcsrc::Tables& t, bool loop, bool branches, uint8_t count,
                                  Temporary temporary = Temporary::kKilled) {
    Asm a;
    if (loop) LoopEnteredAtItsTest(t, a);
    if (branches) {
        a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x12, "E").op(0xD2).br(0x12, "E");
    } else {
        a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).op(0x2A).br(0x12, "J1").op(0x29);
        a.op(0xD2).op(0x76).label("J1").op(0x2A).br(0x12, "J2").op(0x29);
    }
    a.op(0xD1).op(0x75).op(0x2A).op(0x63).u30(10).op(count).op(0xD5).op(0x62).u30(10);
    if (temporary == Temporary::kKilled) a.op(0x08).u30(10);
    a.op(0x24).u8(0).op(0xAB).op(0x96);
    if (!branches) a.label("J2");
    if (loop) {
        a.br(0x11, "L");
    } else {
        a.br(0x12, "E").op(0xD0).op(0x4F).u30(t.Public("step")).u30(0);
    }
    a.label("E");
    if (temporary == Temporary::kReadAfter) a.op(0xD0).op(0x62).u30(10).op(0x4F).u30(t.Public("step")).u30(1);
    return a.op(0x47).Build();
}

TEST(AbcCompilerPatterns, PostfixCountInAConditionCountsWhereItIsRead) {
    const std::string loop = "\r\n{\r\n    // label\r\n    this.step();\r\n}// end while\r\n";
    const std::string decrements = "while (this.a() && param2 && param1-- != 0)" + loop + "return;\r\n";
    const std::string increments = "while (this.a() && param2 && param1++ != 0)" + loop + "return;\r\n";
    const std::string ifBody = "\r\n{\r\n    this.step();\r\n}// end if\r\n";
    const std::string branch = "if (this.a() && param2 && param1-- != 0)" + ifBody + "return;\r\n";
    const std::string branchUp = "if (this.a() && param2 && param1++ != 0)" + ifBody + "return;\r\n";
    // Read again after the test: the count's old value is stored into the register there.
    const std::string readAfter = "this.step(_loc_10);\r\nreturn;\r\n";
    const std::string declared = "var _loc_10:Number;\r\n";
    const std::string decrementsStored =
        declared + "while (this.a() && param2 && (_loc_10 = param1--) != 0)" + loop + readAfter;
    const std::string incrementsStored =
        declared + "while (this.a() && param2 && (_loc_10 = param1++) != 0)" + loop + readAfter;
    const std::string branchStored =
        declared + "if (this.a() && param2 && (_loc_10 = param1--) != 0)" + ifBody + readAfter;
    const std::string branchUpStored =
        declared + "if (this.a() && param2 && (_loc_10 = param1++) != 0)" + ifBody + readAfter;
    const std::string argument = "trace(param1--);\r\nreturn;\r\n";
    const std::string argumentStored = declared + "trace(_loc_10 = param1--);\r\ntrace(_loc_10);\r\nreturn;\r\n";
    // Another statement in the middle of the chain runs where its operand runs.
    const std::string called = "while (this.a() && (this.f(), param2))" + loop + "return;\r\n";
    const std::string stored =
        "var _loc_3:*;\r\nwhile (this.a() && (_loc_3 = this.g()) != null)" + loop + "return;\r\n";
    const std::string storedInIf =
        "var _loc_3:*;\r\nif (this.a() && (_loc_3 = this.g()) != null)" + ifBody + "return;\r\n";
    ExpectBodies({
        {"while (A && B && n-- != 0), && kept by dup",
         [](abcsrc::Tables& t) { return CountInATest(t, true, false, 0x93); }, decrements.c_str()},
        {"while (A && B && n++ != 0), && kept by dup",
         [](abcsrc::Tables& t) { return CountInATest(t, true, false, 0x91); }, increments.c_str()},
        {"while (A && B && n-- != 0), && as branches out of the loop",
         [](abcsrc::Tables& t) { return CountInATest(t, true, true, 0x93); }, decrements.c_str()},
        {"if (A && B && n-- != 0), && kept by dup",
         [](abcsrc::Tables& t) { return CountInATest(t, false, false, 0x93); }, branch.c_str()},
        {"if (A && B && n-- != 0), && as branches",
         [](abcsrc::Tables& t) { return CountInATest(t, false, true, 0x93); }, branch.c_str()},
        // The temporary not given back, and read nowhere else.
        {"while (A && B && n-- != 0), && kept by dup, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, true, false, 0x93, Temporary::kKept); }, decrements.c_str()},
        {"while (A && B && n++ != 0), && kept by dup, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, true, false, 0x91, Temporary::kKept); }, increments.c_str()},
        {"while (A && B && n-- != 0), && as branches, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, true, true, 0x93, Temporary::kKept); }, decrements.c_str()},
        {"while (A && B && n++ != 0), && as branches, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, true, true, 0x91, Temporary::kKept); }, increments.c_str()},
        {"if (A && B && n-- != 0), && kept by dup, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, false, false, 0x93, Temporary::kKept); }, branch.c_str()},
        {"if (A && B && n++ != 0), && kept by dup, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, false, false, 0x91, Temporary::kKept); }, branchUp.c_str()},
        {"if (A && B && n-- != 0), && as branches, temporary kept",
         [](abcsrc::Tables& t) { return CountInATest(t, false, true, 0x93, Temporary::kKept); }, branch.c_str()},
        // The temporary read again after the test.
        {"while (A && B && n-- != 0), && kept by dup, temporary read after",
         [](abcsrc::Tables& t) { return CountInATest(t, true, false, 0x93, Temporary::kReadAfter); },
         decrementsStored.c_str()},
        {"while (A && B && n++ != 0), && as branches, temporary read after",
         [](abcsrc::Tables& t) { return CountInATest(t, true, true, 0x91, Temporary::kReadAfter); },
         incrementsStored.c_str()},
        {"if (A && B && n++ != 0), && kept by dup, temporary read after",
         [](abcsrc::Tables& t) { return CountInATest(t, false, false, 0x91, Temporary::kReadAfter); },
         branchUpStored.c_str()},
        {"if (A && B && n-- != 0), && as branches, temporary read after",
         [](abcsrc::Tables& t) { return CountInATest(t, false, true, 0x93, Temporary::kReadAfter); },
         branchStored.c_str()},
        // Another statement in the middle of the chain runs where its operand runs.
        {"while (A && (f(), B)), && kept by dup",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).op(0x2A).br(0x12, "J").op(0x29);
             a.op(0xD0).op(0x4F).u30(t.Public("f")).u30(0).op(0xD2).label("J").br(0x11, "L");
             return a.op(0x47).Build();
         },
         called.c_str()},
        {"while (A && (f(), B)), && as branches",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x12, "E");
             a.op(0xD0).op(0x4F).u30(t.Public("f")).u30(0).op(0xD2).br(0x11, "L");
             return a.label("E").op(0x47).Build();
         },
         called.c_str()},
        {"while (A && (x = g()) != null), && as branches",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x12, "E");
             a.op(0xD0).op(0x46).u30(t.Public("g")).u30(0).op(0x2A).op(0xD7).op(0x20).br(0x14, "L");
             return a.label("E").op(0x47).Build();
         },
         stored.c_str()},
        {"if (A && (x = g()) != null), && kept by dup",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).op(0x2A).br(0x12, "J").op(0x29);
             a.op(0xD0).op(0x46).u30(t.Public("g")).u30(0).op(0x2A).op(0xD7).op(0x20).op(0xAB).op(0x96);
             a.label("J").br(0x12, "E").op(0xD0).op(0x4F).u30(t.Public("step")).u30(0);
             return a.label("E").op(0x47).Build();
         },
         storedInIf.c_str()},
        {"trace(n--): the count is the argument",
         [](abcsrc::Tables& t) {
             const uint32_t trace = t.Public("trace");
             Asm a;
             a.op(0x5D).u30(trace).op(0xD1).op(0x75).op(0x2A).op(0x63).u30(10).op(0x93).op(0xD5);
             a.op(0x62).u30(10).op(0x08).u30(10).op(0x4F).u30(trace).u30(1).op(0x47);
             return a.Build();
         },
         argument.c_str()},
        {"trace(n--), temporary kept and read again: the argument stores the count",
         [](abcsrc::Tables& t) {
             const uint32_t trace = t.Public("trace");
             Asm a;
             a.op(0x5D).u30(trace).op(0xD1).op(0x75).op(0x2A).op(0x63).u30(10).op(0x93).op(0xD5);
             a.op(0x62).u30(10).op(0x4F).u30(trace).u30(1);
             a.op(0x5D).u30(trace).op(0x62).u30(10).op(0x4F).u30(trace).u30(1).op(0x47);
             return a.Build();
         },
         argumentStored.c_str()},
    }, 2, 11);
}

// A loop entered at its test whose test is laid out as branches: each condition of && branches
// out of the loop when it fails, each of || into the body when it holds, then the loop's own
// branch back. The test is the loop's condition, worked out before the body on every round.
TEST(AbcCompilerPatterns, ALoopTestLaidOutAsBranchesIsItsCondition) {
    ExpectBodies({
        {"while (this.a() && param2)",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x12, "X").op(0xD2).br(0x11, "L");
             return a.label("X").op(0x47).Build();
         },
         "while (this.a() && param2)\r\n{\r\n    // label\r\n    this.step();\r\n}// end while\r\nreturn;\r\n"},
        {"while (this.a() || param2 > 3)",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x11, "L").op(0xD2).op(0x24).u8(3).br(0x17, "L");
             return a.op(0x47).Build();
         },
         "while (this.a() || param2 > 3)\r\n{\r\n    // label\r\n    this.step();\r\n}// end while\r\nreturn;\r\n"},
        {"while (param1 && (this.a() || param2))",
         [](abcsrc::Tables& t) {
             Asm a;
             LoopEnteredAtItsTest(t, a);
             a.op(0xD1).br(0x12, "X").op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x11, "L").op(0xD2).br(0x11, "L");
             return a.label("X").op(0x47).Build();
         },
         "while (param1 && (this.a() || param2))\r\n{\r\n    // label\r\n    this.step();\r\n}// end while\r\n"
         "return;\r\n"},
    }, 2, 4);
    // A branch from elsewhere into the middle of the test reaches the later conditions alone:
    // nothing is folded, and no while holds the first condition.
    abcsrc::Tables t;
    Asm a;
    a.op(0xD1).br(0x11, "MID");
    LoopEnteredAtItsTest(t, a);
    a.op(0xD0).op(0x46).u30(t.Public("a")).u30(0).br(0x12, "X").label("MID").op(0xD2).br(0x11, "L");
    a.label("X").op(0x47);
    const std::string out = BodyText(t, a.Build(), 2, 4);
    EXPECT_EQ(out.find("while (this.a() && param2)"), std::string::npos) << out;
}

// A value the compiler keeps with "dup" and stores into a register (its short form of a store and
// a read of what it stored) is written once: the copy reads as the register.
TEST(AbcCompilerPatterns, ValueKeptByADupAndStoredIsWrittenOnce) {
    ExpectBodies({
        {"var bm = new Bitmap(image); bm.smoothing = false;",
         [](abcsrc::Tables& t) {
             const uint32_t bitmap = t.Public("Bitmap");
             Asm a;
             a.op(0x5D).u30(bitmap).op(0xD1).op(0x4A).u30(bitmap).u30(1).op(0x82).op(0x2A).op(0xD7);
             a.op(0x27).op(0x61).u30(t.Public("smoothing")).op(0x47);
             return a.Build();
         },
         "var _loc_3:* = new Bitmap(param1);\r\n_loc_3.smoothing = false;\r\nreturn;\r\n"},
        {"var v = new Vector.<InstanceInfo>(1); v[0] = info;",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0x60).u30(t.Public("Vector")).op(0x60).u30(t.Public("InstanceInfo")).op(0x53).u30(1);
             a.op(0x24).u8(1).op(0x42).u30(1).op(0x82).op(0x2A).op(0xD7);
             a.op(0x24).u8(0).op(0xD1).op(0x61).u30(abcsrc::LateName(t)).op(0x47);
             return a.Build();
         },
         "var _loc_3:* = new Vector.<InstanceInfo>(1);\r\n_loc_3[0] = param1;\r\nreturn;\r\n"},
        {"if ((line = reader.next()) != null) trace(line);",
         [](abcsrc::Tables& t) {
             const uint32_t trace = t.Public("trace");
             Asm a;
             a.op(0xD1).op(0x46).u30(t.Public("next")).u30(0).op(0x2A).op(0xD7).op(0x20).br(0x13, "E");
             a.op(0x5D).u30(trace).op(0xD3).op(0x4F).u30(trace).u30(1).label("E").op(0x47);
             return a.Build();
         },
         "var _loc_3:* = param1.next();\r\nif (_loc_3 != null)\r\n{\r\n    trace(_loc_3);\r\n}// end if\r\nreturn;\r\n"},
        {"f(++i);",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0xD2).op(0xC0).op(0x2A).op(0xD6).op(0x4F).u30(t.Public("f")).u30(1).op(0x47);
             return a.Build();
         },
         "param2++;\r\nthis.f(param2);\r\nreturn;\r\n"},
        // The variable read twice after its store: the optimizer's "dup, dup, setlocal"; the
        // receiver is the first copy, the argument's object the second.
        {"c = getChildAt(i++); c.setParentRelativeStart(c.parentRelativeStart + d);",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0xD1).op(0x2A).op(0xC0).op(0xD5).op(0x46).u30(t.Public("getChildAt")).u30(1);
             a.op(0x80).u30(t.Public("DisplayObject")).op(0x2A).op(0x2A).op(0xD7);
             a.op(0x66).u30(t.Public("parentRelativeStart")).op(0xD2).op(0xA0);
             a.op(0x4F).u30(t.Public("setParentRelativeStart")).u30(1).op(0x47);
             return a.Build();
         },
         "var _loc_3:DisplayObject = this.getChildAt(param1++);\r\n"
         "_loc_3.setParentRelativeStart(_loc_3.parentRelativeStart + param2);\r\nreturn;\r\n"},
        {"p = p.clone(); p.x = p.x + q.x;",
         [](abcsrc::Tables& t) {
             const uint32_t x = t.Public("x");
             Asm a;
             a.op(0xD3).op(0x46).u30(t.Public("clone")).u30(0).op(0x80).u30(t.Public("Point")).op(0x2A).op(0x2A);
             a.op(0xD7).op(0x66).u30(x).op(0xD2).op(0x66).u30(x).op(0xA0).op(0x61).u30(x).op(0x47);
             return a.Build();
         },
         "var _loc_3:Point = _loc_3.clone();\r\n_loc_3.x = _loc_3.x + param2.x;\r\nreturn;\r\n"},
        {"h(g(), c = g(), c.y): a call below of the same text stays a call",
         [](abcsrc::Tables& t) {
             const uint32_t g = t.Public("g");
             Asm a;
             a.op(0xD0).op(0xD0).op(0x46).u30(g).u30(0).op(0xD0).op(0x46).u30(g).u30(0).op(0x2A).op(0x2A).op(0xD7);
             a.op(0x66).u30(t.Public("y")).op(0x4F).u30(t.Public("h")).u30(3).op(0x47);
             return a.Build();
         },
         "var _loc_3:* = this.g();\r\nthis.h(this.g(), _loc_3, _loc_3.y);\r\nreturn;\r\n"},
        // With debug information a debug line may stand between the dup and the store.
        {"c = getChildAt(i++); c.setParentRelativeStart(c.parentRelativeStart + d); (debug lines)",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD0).op(0xD1).op(0x2A).op(0xC0).op(0xD5).op(0x46).u30(t.Public("getChildAt")).u30(1);
             a.op(0x80).u30(t.Public("DisplayObject")).op(0x2A).op(0xF0).u30(12).op(0xD7);
             a.op(0xD3).op(0x66).u30(t.Public("parentRelativeStart")).op(0xD2).op(0xA0);
             a.op(0x4F).u30(t.Public("setParentRelativeStart")).u30(1).op(0x47);
             return a.Build();
         },
         "var _loc_3:DisplayObject = this.getChildAt(param1++);\r\n"
         "_loc_3.setParentRelativeStart(_loc_3.parentRelativeStart + param2);\r\nreturn;\r\n"},
        {"p = p.clone(); p.x = p.x + q.x; (debug lines)",
         [](abcsrc::Tables& t) {
             const uint32_t x = t.Public("x");
             Asm a;
             a.op(0xF0).u30(7).op(0xD3).op(0x46).u30(t.Public("clone")).u30(0).op(0x80).u30(t.Public("Point"));
             a.op(0x2A).op(0xF0).u30(8).op(0xD7).op(0xD3).op(0x66).u30(x).op(0xD2).op(0x66).u30(x).op(0xA0);
             a.op(0x61).u30(x).op(0x47);
             return a.Build();
         },
         "var _loc_3:Point = _loc_3.clone();\r\n_loc_3.x = _loc_3.x + param2.x;\r\nreturn;\r\n"},
    }, 2, 4);
    // The same with the variable kept in a slot of the activation (a function nested in the
    // method reads it): dup, getscopeobject 0, swap, setslot.
    abcsrc::Tables t;
    const uint32_t bitmap = t.Public("Bitmap");
    Asm a;
    a.op(0x57).op(0x2A).op(0xD6).op(0x30);
    a.op(0x5D).u30(bitmap).op(0xD1).op(0x4A).u30(bitmap).u30(1).op(0x82).op(0x2A).op(0x65).u8(0).op(0x2B).op(0x6D).u30(1);
    a.op(0x27).op(0x61).u30(t.Public("smoothing")).op(0x47);
    AS3Trait slot = Trait(t.Public("bm"), 0);
    slot.slotId = 1;
    const std::string out = BodyText(t, a.Build(), 1, 3, {slot});
    EXPECT_EQ(out, "var bm:* = new Bitmap(param1);\r\nbm.smoothing = false;\r\nreturn;\r\n");
    // bm = new Bitmap(x); bm.height = bm.width; read twice: dup, dup before the slot store.
    abcsrc::Tables t2;
    Asm b;
    b.op(0x57).op(0x2A).op(0xD6).op(0x30);
    b.op(0x5D).u30(t2.Public("Bitmap")).op(0xD1).op(0x4A).u30(t2.Public("Bitmap")).u30(1).op(0x82).op(0x2A).op(0x2A);
    b.op(0x65).u8(0).op(0x2B).op(0x6D).u30(1).op(0x66).u30(t2.Public("width")).op(0x61).u30(t2.Public("height")).op(0x47);
    AS3Trait slot2 = Trait(t2.Public("bm"), 0);
    slot2.slotId = 1;
    EXPECT_EQ(BodyText(t2, b.Build(), 1, 3, {slot2}), "var bm:* = new Bitmap(param1);\r\nbm.height = bm.width;\r\nreturn;\r\n");
}

// x++ (and the like) of a variable the code finds on the scope chain (findpropstrict) or of a
// property of an object: the object goes into a register, the new value into another, and the
// store goes through both. The count is the variable's, never a property of the variable's value.
TEST(AbcCompilerPatterns, CountOfAVariableFoundOnTheScopeChainCountsTheVariable) {
    ExpectBodies({
        {"tc++ as a statement",
         [](abcsrc::Tables& t) {
             const uint32_t tc = t.Public("tc");
             Asm a;
             a.op(0x5D).u30(tc).op(0x2A).op(0xD5).op(0x66).u30(tc).op(0x91).op(0xD6).op(0xD1).op(0xD2);
             a.op(0x61).u30(tc).op(0x08).u30(2).op(0x08).u30(1).op(0x47);
             return a.Build();
         },
         "tc++;\r\nreturn;\r\n"},
        {"if (++myVar == 99) trace(\"x\");",
         [](abcsrc::Tables& t) {
             const uint32_t myVar = t.Public("myVar");
             const uint32_t trace = t.Public("trace");
             Asm a;
             a.op(0x5D).u30(myVar).op(0x2A).op(0xD5).op(0x66).u30(myVar).op(0x91).op(0x2A).op(0xD6).op(0xD1).op(0xD2);
             a.op(0x61).u30(myVar).op(0x08).u30(2).op(0x08).u30(1).op(0x24).u8(99).br(0x14, "E");
             a.op(0x5D).u30(trace).op(0x2C).u30(t.String("x")).op(0x4F).u30(trace).u30(1).label("E").op(0x47);
             return a.Build();
         },
         "if (++myVar == 99)\r\n{\r\n    trace(\"x\");\r\n}// end if\r\nreturn;\r\n"},
        {"this.count++ as a statement",
         [](abcsrc::Tables& t) {
             const uint32_t count = t.Public("count");
             Asm a;
             a.op(0xD0).op(0x2A).op(0xD5).op(0x66).u30(count).op(0x91).op(0xD6).op(0xD1).op(0xD2);
             a.op(0x61).u30(count).op(0x08).u30(2).op(0x08).u30(1).op(0x47);
             return a.Build();
         },
         "this.count++;\r\nreturn;\r\n"},
        {"object.value = --object.value;",
         [](abcsrc::Tables& t) {
             const uint32_t value = t.Public("value");
             Asm a;
             a.op(0xD3).op(0xD3).op(0x2A).op(0xD5).op(0x66).u30(value).op(0x93).op(0x2A).op(0xD6).op(0xD1).op(0xD2);
             a.op(0x61).u30(value).op(0x08).u30(2).op(0x08).u30(1);
             a.op(0x2A).op(0xD5).op(0x61).u30(value).op(0xD1).op(0x08).u30(1).op(0x29).op(0x47);
             return a.Build();
         },
         "_loc_3.value = --_loc_3.value;\r\nreturn;\r\n"},
        {"tc = tc + 2 with the scope kept in a register",
         [](abcsrc::Tables& t) {
             const uint32_t tc = t.Public("tc");
             Asm a;
             a.op(0x5D).u30(tc).op(0xD5).op(0xD1).op(0xD1).op(0x66).u30(tc).op(0x24).u8(2).op(0xA0);
             a.op(0x61).u30(tc).op(0x08).u30(1).op(0x47);
             return a.Build();
         },
         "tc = tc + 2;\r\nreturn;\r\n"},
    }, 0, 4);
}

// for (v in param1) whose variable v is a member worked out in the loop: the name (nextname)
// read at the loop's index goes into v, whatever parts of v the compiler computed first.
TEST(AbcCompilerPatterns, ForInOverAMemberKeepsTheMemberAsItsVariable) {
    const struct {
        const char* name;
        // The code from the loop's label up to the store of the name read (object in register 6,
        // index in register 5).
        void (*variable)(abcsrc::Tables& t, Asm& a);
        const char* head;
    } cases[] = {
        {"for (param2[i++] in param1)",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0xD2).op(0xD3).op(0x75).op(0x2A).op(0x91).op(0x82).op(0xD7).op(0x63).u30(4).op(0x62).u30(4);
             a.op(0x62).u30(6).op(0x62).u30(5).op(0x1E).op(0x61).u30(abcsrc::LateName(t));
         },
         "for (param2[_loc_3++] in param1)"},
        {"for (super[\"moo\"] in param1)",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0xD0).op(0x2C).u30(t.String("moo")).op(0x62).u30(6).op(0x62).u30(5).op(0x1E);
             a.op(0x05).u30(abcsrc::LateName(t));
         },
         "for (super[\"moo\"] in param1)"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        const uint32_t trace = t.Public("trace");
        Asm a;
        a.op(0x24).u8(0).op(0x82).op(0xD7);                                  // var i = 0
        a.op(0x24).u8(0).op(0x63).u30(5).op(0xD1).op(0x82).op(0x63).u30(6);  // index, object
        a.br(0x10, "C").label("L").op(0x09);
        c.variable(t, a);
        a.op(0x5D).u30(trace).op(0x2C).u30(t.String("body")).op(0x4F).u30(trace).u30(1);
        a.label("C").op(0x32).u30(6).u30(5).br(0x11, "L");
        a.op(0x08).u30(6).op(0x08).u30(5).op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 7);
        EXPECT_EQ(abcsrc::StructureProblem(out), "") << c.name << "\n" << out;
        EXPECT_NE(out.find(std::string(c.head) + "\r\n{\r\n    // label\r\n    trace(\"body\");\r\n}"), std::string::npos)
            << c.name << "\n" << out;
        // Nothing reads a register the loop's head took over.
        EXPECT_EQ(out.find("_loc_4"), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(out.find("_loc_5"), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(out.find("_loc_6"), std::string::npos) << c.name << "\n" << out;
    }
}

// delete x..@attr: the descendants are deleted through their name, which the instruction reads
// (the code after it stays aligned), and a deletion whose value is dropped is a statement.
TEST(AbcCompilerPatterns, DeletingDescendantsIsAStatement) {
    abcsrc::Tables t;
    AS3Multiname attr;
    attr.kind = 0x0D;
    attr.ns = t.publicNs;
    attr.name = t.String("attr3");
    attr.flags = kMnQualified | kMnAttribute;
    t.abc.pool.multinames.push_back(attr);
    const uint32_t name = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
    Asm a;
    a.op(0xD1).op(0x5B).u30(name).op(0x29);
    a.op(0xD1).op(0x5B).u30(name).op(0x48);
    const std::string out = BodyText(t, a.Build(), 1, 2);
    EXPECT_EQ(out, "delete param1..@attr3;\r\nreturn delete param1..@attr3;\r\n");
}

TEST(AbcCompilerPatterns, StringHoldingTheNestedFunctionMarkTextStaysAString) {
    abcsrc::Tables t;
    const std::vector<uint8_t> inner = {0x47};
    const uint32_t fn = t.Method(0, &inner, 1);
    const std::string markText = "@%@function ()@%@" + std::to_string(fn) + "@%@";
    Asm a;
    a.op(0x5D).u30(t.Public("f")).op(0x2C).u30(t.String(markText)).op(0x40).u30(fn);
    a.op(0x4F).u30(t.Public("f")).u30(2).op(0x47);
    const std::string out = BodyText(t, a.Build(), 0, 1);
    EXPECT_EQ(out, "f(\"" + markText + "\", function ()\r\n{\r\n    return;\r\n} // end function\r\n);\r\nreturn;\r\n");
}

// String literals: plain printable text goes out in quotes as it is; quotes, backslashes, control
// characters, DEL and bytes past ASCII take the escaped form (a broken UTF-8 sequence ends it).
TEST(AbcCompilerPatterns, StringLiteralsAreQuotedAndEscaped) {
    const struct {
        std::string value;
        const char* literal;
    } cases[] = {
        {"", "\"\""},
        {"Hello, world 42!", "\"Hello, world 42!\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it\\'s\""},
        {"a\\b", "\"a\\\\b\""},
        {"tab\there\nnl", "\"tab\\there\\nnl\""},
        {std::string("x\x01y"), "\"x\\x01y\""},
        {"del\x7f", "\"del\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xc3", "\"bad\""},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        Asm a;
        a.op(0x2C).u30(t.String(c.value)).op(0x48);
        EXPECT_EQ(BodyText(t, a.Build(), 0, 1), std::string("return ") + c.literal + ";\r\n") << c.value;
    }
}

}  // namespace
