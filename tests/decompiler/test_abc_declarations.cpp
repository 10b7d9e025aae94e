// Expressions and declarations as the compiler lays them out, and the source they must read as:
// a deletion whose value is dropped, vector initializers, namespace declarations and names
// qualified by a declared namespace, function expressions that name themselves, file-private
// declarations, and registers whose declaring store a structuring pass took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcsource.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::LateName;
using abcsrc::BodyText;

// The printed text reads as source: brackets pair up, no clause stands alone, and no statement
// runs through a scratch object ("with ({})", "({})") that the source never had.
void ExpectSource(const std::string& out, const std::string& name) {
    EXPECT_EQ(abcsrc::SourceProblem(out), "") << name << "\n" << out;
    EXPECT_TRUE(abcsrc::BalancedBraces(out)) << name << "\n" << out;
    EXPECT_EQ(out.find("with ({})"), std::string::npos) << name << "\n" << out;
    EXPECT_EQ(out.find("({})"), std::string::npos) << name << "\n" << out;
}

TEST(AbcDeclarations, DeletionWhoseValueIsDroppedIsAStatement) {
    // delete obj["key"]; delete a[20]; delete obj.prop; trace(delete obj.x);
    // each deletion: the object, the name, deleteproperty, and a pop when the value is unused.
    const struct {
        const char* name;
        std::vector<uint8_t> (*code)(abcsrc::Tables& t);
        const char* expected;
    } cases[] = {
        {"a computed string key",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD1).op(0x2C).u30(t.String("key")).op(0x6A).u30(LateName(t)).op(0x29).op(0x47);
             return a.Build();
         },
         "delete param1[\"key\"];\r\nreturn;\r\n"},
        {"an index",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD2).op(0x24).u8(20).op(0x6A).u30(LateName(t)).op(0x29).op(0x47);
             return a.Build();
         },
         "delete param2[20];\r\nreturn;\r\n"},
        {"a named property, then another statement",
         [](abcsrc::Tables& t) {
             Asm a;
             a.op(0xD1).op(0x6A).u30(t.Public("prop")).op(0x29);
             a.op(0xD1).op(0x24).u8(1).op(0x61).u30(t.Public("n")).op(0x47);
             return a.Build();
         },
         "delete param1.prop;\r\nparam1.n = 1;\r\nreturn;\r\n"},
        {"a deletion whose value is used is written once, where it is used",
         [](abcsrc::Tables& t) {
             const uint32_t trace = t.Public("trace");
             Asm a;
             a.op(0x5D).u30(trace).op(0xD1).op(0x6A).u30(t.Public("x")).op(0x4F).u30(trace).u30(1).op(0x47);
             return a.Build();
         },
         "trace(delete param1.x);\r\nreturn;\r\n"},
    };
    for (const auto& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, c.code(t), 2, 3);
        EXPECT_EQ(out, c.expected) << c.name;
        ExpectSource(out, c.name);
    }
}

// The compiler's vector initializer: Vector found on the scope chain, applytype with the element
// type, construct with the length, then per element: dup, the index, the value, setproperty.
struct VectorCode {
    abcsrc::Tables t;
    Asm a;
    uint32_t late = LateName(t);
    uint32_t vector = t.QName(t.Namespace(0x16, "__AS3__.vec"), "Vector");

    // Leaves Vector.<type> on the stack.
    void Type(const std::string& type) {
        a.op(0x5D).u30(vector).op(0x66).u30(vector).op(0x60).u30(t.Public(type)).op(0x53).u30(1);
    }
    // The construction and every element store but the values, which each pushes.
    void Fill(size_t count, void (*value)(VectorCode& c, size_t i)) {
        a.op(0x24).u8(static_cast<uint8_t>(count)).op(0x42).u30(1);
        for (size_t i = 0; i < count; ++i) {
            a.op(0x2A).op(0x24).u8(static_cast<uint8_t>(i));
            value(*this, i);
            a.op(0x61).u30(late);
        }
    }
};

TEST(AbcDeclarations, VectorInitializerIsOneExpression) {
    const struct {
        const char* name;
        void (*build)(VectorCode& c);
        const char* expected;
    } cases[] = {
        {"var v = new <int>[1, 2, 3]; return v;",
         [](VectorCode& c) {
             c.Type("int");
             c.Fill(3, [](VectorCode& v, size_t i) { v.a.op(0x24).u8(static_cast<uint8_t>(i + 1)); });
             c.a.op(0x82).op(0xD5).op(0xD1).op(0x48);
         },
         "var _loc_1:* = new <int>[1, 2, 3];\r\nreturn _loc_1;\r\n"},
        {"elements that are calls, as the argument of a call",
         [](VectorCode& c) {
             const uint32_t f = c.t.Public("f");
             c.a.op(0x5D).u30(f);
             c.Type("Object");
             c.Fill(2, [](VectorCode& v, size_t i) {
                 const uint32_t g = v.t.Public("g");
                 v.a.op(0x5D).u30(g).op(0x24).u8(static_cast<uint8_t>(i)).op(0x46).u30(g).u30(1);
             });
             c.a.op(0x4F).u30(f).u30(1).op(0x47);
         },
         "f(new <Object>[g(0), g(1)]);\r\nreturn;\r\n"},
        {"vectors of vectors",
         [](VectorCode& c) {
             c.a.op(0x5D).u30(c.vector).op(0x66).u30(c.vector);
             c.Type("int");
             c.a.op(0x53).u30(1);
             c.Fill(2, [](VectorCode& v, size_t i) {
                 v.Type("int");
                 v.Fill(i + 1, [](VectorCode& w, size_t j) { w.a.op(0x24).u8(static_cast<uint8_t>(10 + j)); });
             });
             c.a.op(0x48);
         },
         "return new <__AS3__.vec::Vector.<int>>[new <int>[10], new <int>[10, 11]];\r\n"},
        {"a vector made with its length and filled through a variable stays as written",
         [](VectorCode& c) {
             c.Type("int");
             c.a.op(0x24).u8(2).op(0x42).u30(1).op(0xD5);
             c.a.op(0xD1).op(0x24).u8(0).op(0x24).u8(7).op(0x61).u30(c.late).op(0xD1).op(0x48);
         },
         "var _loc_1:* = new __AS3__.vec::Vector.<int>(2);\r\n_loc_1[0] = 7;\r\nreturn _loc_1;\r\n"},
    };
    for (const auto& c : cases) {
        VectorCode code;
        c.build(code);
        const std::string out = BodyText(code.t, code.a.Build(), 0, 2);
        EXPECT_EQ(out, c.expected) << c.name;
        ExpectSource(out, c.name);
    }
}

TEST(AbcDeclarations, NamespaceIsDeclaredAndQualifiesTheNamesInIt) {
    // namespace ns = "http://example.org/ns";  (a file-private constant of the script)
    // class C { public namespace inner = "urn:inner"; ns function method() {} }  and code calling obj.ns::method(), this.ns::method()
    // and ns::method() from inside, each a name in that namespace.
    abcsrc::Tables t;
    const uint32_t uri = t.Namespace(0x08, "http://example.org/ns");
    const uint32_t filePrivate = t.Namespace(0x05, "Test.as$38");
    AS3Trait decl = abcsrc::Trait(t.QName(filePrivate, "ns"), 6);
    decl.slotId = 1;
    decl.typeName = t.Public("Namespace");
    decl.valueKind = 0x08;
    decl.valueIndex = uri;
    t.abc.scripts[0].traits.push_back(decl);
    const uint32_t method = t.QName(uri, "method");

    Asm a;
    a.op(0xD1).op(0x4F).u30(method).u30(0);
    a.op(0xD0).op(0x4F).u30(method).u30(0);
    a.op(0x5D).u30(method).op(0x4F).u30(method).u30(0).op(0x47);
    const std::vector<uint8_t> code = a.Build();
    const std::vector<uint8_t> empty = {0x47};
    AS3ClassInfo c;
    c.index = 0;
    c.name = t.Public("C");
    c.iinit = t.Method(0, &empty, 1);
    AS3Trait m = abcsrc::Trait(method, 1);
    m.method = t.Method(1, &code, 2);
    c.instanceTraits.push_back(m);
    // public namespace inner = "urn:inner"; inside the class: a constant of the class.
    AS3Trait inner = abcsrc::Trait(t.Public("inner"), 6, true);
    inner.slotId = 1;
    inner.valueKind = 0x08;
    inner.valueIndex = t.Namespace(0x08, "urn:inner");
    c.classTraits.push_back(inner);
    t.abc.classes.push_back(c);
    AS3Trait cls = abcsrc::Trait(c.name, 4);
    t.abc.scripts[0].traits.push_back(cls);

    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    EXPECT_NE(out.find("\r\nprivate namespace ns = \"http://example.org/ns\";\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    ns function method(param1)"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n    public namespace inner = \"urn:inner\";\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("        param1.ns::method();\r\n        this.ns::method();\r\n        ns::method();\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Test.as$38"), std::string::npos) << out;
    EXPECT_EQ(out.find("const"), std::string::npos) << out;
    ExpectSource(out, "namespace");
}

TEST(AbcDeclarations, FunctionExpressionThatNamesItselfIsWrittenAsOne) {
    // var f = function sum(a, b) { return sum; }; return f;  The compiler gives the function a
    // scope object of its own: newobject 0, pushwith, newfunction, dup, getscopeobject 1, swap,
    // setproperty sum, popscope; the function stays on the stack.
    abcsrc::Tables t;
    const uint32_t sum = t.Public("sum");
    Asm inner;
    inner.op(0xD0).op(0x30).op(0x5D).u30(sum).op(0x66).u30(sum).op(0x48);
    const std::vector<uint8_t> innerCode = inner.Build();
    const uint32_t fn = t.Method(2, &innerCode, 3);
    Asm a;
    a.op(0xD0).op(0x30).op(0x55).u30(0).op(0x1C).op(0x40).u30(fn).op(0x2A).op(0x65).u8(1).op(0x2B);
    a.op(0x61).u30(sum).op(0x1D).op(0x82).op(0xD5).op(0xD1).op(0x48);
    const std::string out = BodyText(t, a.Build(), 0, 2);
    EXPECT_EQ(out,
              "var _loc_1:* = function sum(param1, param2)\r\n{\r\n    return sum;\r\n} // end function\r\n;\r\n"
              "return _loc_1;\r\n");
    ExpectSource(out, "named function expression");

    // The same function handed straight to a call.
    abcsrc::Tables t2;
    const uint32_t sum2 = t2.Public("sum");
    const uint32_t parse = t2.Public("parse");
    const std::vector<uint8_t> ret = {0x47};
    const uint32_t fn2 = t2.Method(0, &ret, 1);
    Asm b;
    b.op(0xD0).op(0x30).op(0xD1).op(0x55).u30(0).op(0x1C).op(0x40).u30(fn2).op(0x2A).op(0x65).u8(1).op(0x2B);
    b.op(0x61).u30(sum2).op(0x1D).op(0x4F).u30(parse).u30(1).op(0x47);
    const std::string call = BodyText(t2, b.Build(), 1, 2);
    EXPECT_EQ(call, "param1.parse(function sum()\r\n{\r\n    return;\r\n} // end function\r\n);\r\nreturn;\r\n");
    ExpectSource(call, "named function expression as an argument");
}

TEST(AbcDeclarations, FilePrivateDeclarationsAreNamedWithoutTheirNamespace) {
    // var a:Vector.<Item>; const b = 5; function helper() {} outside the package of a file, Item a
    // class of that file: the compiler puts them in the file's private namespace "Test.as$40".
    abcsrc::Tables t;
    const uint32_t ns = t.Namespace(0x05, "Test.as$40");
    AS3Multiname vectorOfItems;
    vectorOfItems.kind = 0x1D;
    vectorOfItems.typeBase = t.QName(t.Namespace(0x16, "__AS3__.vec"), "Vector");
    vectorOfItems.typeParam = t.QName(ns, "Item");
    t.abc.pool.multinames.push_back(vectorOfItems);
    const uint32_t type = static_cast<uint32_t>(t.abc.pool.multinames.size() - 1);
    AS3Trait a = abcsrc::Trait(t.QName(ns, "a"), 0);
    a.slotId = 1;
    a.typeName = type;
    AS3Trait b = abcsrc::Trait(t.QName(ns, "b"), 6);
    b.slotId = 2;
    b.valueKind = 0x03;
    b.valueIndex = t.Int(5);
    const std::vector<uint8_t> ret = {0x47};
    AS3Trait helper = abcsrc::Trait(t.QName(ns, "helper"), 1);
    helper.method = t.Method(0, &ret, 1);
    for (const AS3Trait& trait : {a, b, helper}) t.abc.scripts[0].traits.push_back(trait);
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    for (const char* line : {"\r\nprivate var a:__AS3__.vec::Vector.<Item>;\r\n", "\r\nprivate const b:Object = 5;\r\n",
                             "\r\nprivate function helper()"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_EQ(out.find("Test.as$40"), std::string::npos) << out;
    ExpectSource(out, "file-private");
}

TEST(AbcDeclarations, RegisterWhoseDeclarationAPassTookIsDeclaredWhereNextStored) {
    // for (k in param1) trace(k); ... _loc_4 = param1; return _loc_4;  The compiler's copies of
    // the index (register 3) and the object (register 4) before the loop declare those registers,
    // and so does the store of the loop variable (register 2) in the loop; the for-in pass takes
    // all three, and the object register is stored again after the loop.
    abcsrc::Tables t;
    const uint32_t trace = t.Public("trace");
    Asm a;
    a.op(0x24).u8(0).op(0xD7).op(0xD1).op(0x82).op(0x63).u30(4);
    a.br(0x10, "C").label("L").op(0x09);
    a.op(0x62).u30(4).op(0xD3).op(0x1E).op(0x85).op(0xD6);
    a.op(0x5D).u30(trace).op(0xD2).op(0x4F).u30(trace).u30(1);
    a.label("C").op(0x32).u30(4).u30(3).br(0x11, "L");
    a.op(0x08).u30(4).op(0x08).u30(3);
    a.op(0xD1).op(0x63).u30(4).op(0x62).u30(4).op(0x48);
    const std::string out = BodyText(t, a.Build(), 1, 5);
    EXPECT_NE(out.find("for (var _loc_2:String in param1)"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nvar _loc_4:* = param1;\r\nreturn _loc_4;\r\n"), std::string::npos) << out;
    ExpectSource(out, "for-in");
}

}  // namespace
