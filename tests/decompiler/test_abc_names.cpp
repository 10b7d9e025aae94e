// Spelling ABC names: multiname forms, sanitising, imports, access keywords, constants and method
// heads, on the sample block of abc_blocks.h.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "abc_blocks.h"
#include "decompiler/abcdecompiler.h"
#include "decompiler/abcnames.h"

namespace {

class AbcNames : public ::testing::Test {
protected:
    void SetUp() override {
        const auto b = abcblocks::SampleBody();
        ASSERT_TRUE(abc.Parse(b.data(), b.size(), SwfTag::DoABC));
    }
    AS3AbcTables abc;
};

TEST_F(AbcNames, FullShortAndNamespace) {
    struct Case {
        uint32_t mn;
        const char* full;
        const char* shortName;
        const char* ns;
    } cases[] = {
        {1, "flash.display::Sprite", "Sprite", "flash.display"},
        {3, "foo", "foo", ""},  // empty namespace name
        {6, "{flash.display,20pkg}::x", "x", "flash.display,20pkg"},
        {7, "", "@", ""},
        {10, "__AS3__.vec::Vector.<int>", "Vector.<int>", "__AS3__.vec"},
        {12, "@x", "@x", ""},
        {13, "{flash.display,20pkg}", "", "flash.display,20pkg"},
        {14, "x", "x", ""},
        {15, "a20b", "a20b", ""},
        {999, "", "", ""},  // bad index spells entry 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FullName(abc, c.mn), c.full) << c.mn;
        EXPECT_EQ(ShortName(abc, c.mn), c.shortName) << c.mn;
        EXPECT_EQ(NamespaceOf(abc, c.mn), c.ns) << c.mn;
    }
}

// The writers' name cache spells every index as FullName does, bad indexes included, on first
// use and when asked again.
TEST_F(AbcNames, FullNameCacheAgreesWithFullName) {
    AS3FullNameCache cache(abc);
    const uint32_t count = static_cast<uint32_t>(abc.pool.multinames.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (const uint32_t mn : {count + 5, 999u, 0xFFFFFFFFu}) EXPECT_EQ(cache.Get(mn), FullName(abc, mn)) << mn;
        for (uint32_t mn = count; mn-- > 0;) EXPECT_EQ(cache.Get(mn), FullName(abc, mn)) << mn;
    }
}

TEST_F(AbcNames, SanitizeName) {
    EXPECT_EQ(SanitizeName("a b"), "a20b");
    EXPECT_EQ(SanitizeName("\tx"), "_9x");
    EXPECT_EQ(SanitizeName(std::string("a\0b", 3)), "a0b");
    EXPECT_EQ(SanitizeName("\x1f"), "_1f");
    EXPECT_EQ(SanitizeName("caf\xc3\xa9!"), "caf\xc3\xa9!");
    EXPECT_EQ(SanitizeName(""), "");
}

TEST_F(AbcNames, TypeNameCycleEnds) {
    // A type name whose base is itself spells a bounded text instead of recursing.
    abcblocks::Builder a;
    a.u16(0).u16(0).v(0).v(0).v(0).v(0).v(0).v(0).v(2).u8(0x1D).v(1).v(1).v(1);
    a.v(0).v(0).v(0).v(0).v(0);
    AS3AbcTables t;
    ASSERT_TRUE(t.Parse(a.b.data(), a.b.size(), SwfTag::DoABC));
    EXPECT_LT(FullName(t, 1).size(), 1u << 20);
    EXPECT_LT(ShortName(t, 1).size(), 1u << 20);
}

TEST_F(AbcNames, ClassRefNameCollectsImports) {
    AS3ClassInfo& cls = abc.classes[0];  // pkg::Main
    EXPECT_EQ(ClassRefName(abc, cls, 1), "Sprite");
    EXPECT_EQ(cls.imports, (std::set<std::string>{"flash.display"}));
    EXPECT_EQ(ClassRefName(abc, cls, 2), "Main");  // own package: no import
    EXPECT_EQ(cls.imports.size(), 1u);
    EXPECT_EQ(ClassRefName(abc, cls, 4), "int");  // empty namespace
    // A second package using a short name already taken keeps its full name.
    cls.usedNames.insert("Event");
    EXPECT_EQ(ClassRefName(abc, cls, 5), "flash.events::Event");
    EXPECT_EQ(cls.imports.count("flash.events"), 0u);
    // TypeName follows the current class.
    EXPECT_EQ(TypeName(abc, 1), "flash.display::Sprite");
    abc.currentClass = &cls;
    EXPECT_EQ(TypeName(abc, 1), "Sprite");
}

// Names in the unnamed namespace (plain, sanitised, attribute) and names with no namespace spell
// in a class as FullName spells them, and import nothing.
TEST_F(AbcNames, ClassRefNameOfUnqualifiedNamesIsTheFullName) {
    AS3ClassInfo& cls = abc.classes[0];
    for (const uint32_t mn : {3u, 7u, 12u, 14u, 15u, 999u}) EXPECT_EQ(ClassRefName(abc, cls, mn), FullName(abc, mn)) << mn;
    EXPECT_TRUE(cls.imports.empty());
    // A name found through a namespace set imports the set's spelling.
    EXPECT_EQ(ClassRefName(abc, cls, 6), "x");
    EXPECT_EQ(cls.imports, (std::set<std::string>{"flash.display,20pkg"}));
}

TEST_F(AbcNames, AccessKeyword) {
    EXPECT_EQ(AccessKeyword(abc, 1), "public ");
    EXPECT_EQ(AccessKeyword(abc, 8), "private ");
    EXPECT_EQ(AccessKeyword(abc, 6), "");  // not qualified
    EXPECT_EQ(AccessKeyword(abc, 0), "");
    abc.pool.namespaces[1].kind = 0x18;
    EXPECT_EQ(AccessKeyword(abc, 1), "protected ");
    abc.pool.namespaces[1].kind = 0x17;
    EXPECT_EQ(AccessKeyword(abc, 1), "");
}

TEST_F(AbcNames, ConstantText) {
    abc.pool.doubles.push_back(std::nan(""));
    abc.pool.doubles.push_back(0.1 + 0.2);
    struct Case {
        uint8_t kind;
        uint32_t index;
        const char* text;
    } cases[] = {
        {0x01, 2, "\"Sprite\""}, {0x03, 1, "-1"},      {0x04, 1, "4294967295"}, {0x06, 1, "1.5"},
        {0x06, 2, "NaN"},        {0x06, 3, "0.3"},     {0x0A, 0, "false"},      {0x0B, 0, "true"},
        {0x0C, 0, "null"},       {0x16, 1, "flash.display"}, {0x15, 1, "flash.display, pkg"},
        {0x07, 1, "flash.display::Sprite"}, {0x00, 1, ""}, {0x02, 1, ""}, {0x03, 77, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstantText(abc, c.kind, c.index), c.text) << int(c.kind);
}

TEST_F(AbcNames, ParamNamesAndSignatures) {
    const AS3MethodInfo& foo = abc.methods[3];
    EXPECT_EQ(WriteSignature(abc, foo, "", "foo"), "function foo(param1:int, param2:String = null, ... args)");
    EXPECT_EQ(ParamNames(abc, foo, true), "param1, param2, args, arguments");
    EXPECT_EQ(ParamName(abc, foo, 2), "");
    const AS3MethodInfo& onClick = abc.methods[4];
    EXPECT_EQ(ParamName(abc, onClick, 0), "event");
    EXPECT_EQ(WriteSignature(abc, abc.methods[0], "static ", "f"), "static function f()");
    // "Events" does not end with "Event"; a return type follows " : ".
    AS3MethodInfo m = onClick;
    abc.pool.strings[8] = "Events";
    m.returnType = 4;
    EXPECT_EQ(WriteSignature(abc, m, "", "g"), "function g(param1:flash.events::Events) : int");
    abc.pool.strings[8] = "MouseEvent";
    EXPECT_EQ(ParamName(abc, m, 0), "event");
    // Two parameters, int and Object, the second defaulting to null.
    AS3MethodInfo h;
    h.paramTypes = {4, 0};
    h.options = {{0x0C, 0}};
    EXPECT_EQ(WriteSignature(abc, h, "", "h"), "function h(param1:int, param2 = null)");
    // Rest alone.
    AS3MethodInfo r;
    r.flags = kMethodNeedRest;
    EXPECT_EQ(WriteSignature(abc, r, "", "r"), "function r(... args)");
}

}  // namespace

// Number texts are printf's in the C locale whatever locale the process runs in (a desktop
// program runs under the user's, where the decimal point may be a comma).
TEST(AbcNumberText, CLocaleWhateverTheProcessLocale) {
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    const struct {
        double value;
        const char* text;
    } cases[] = {{3, "3"}, {-0.0, "-0"}, {1.5, "1.5"}, {0.1, "0.1"}, {1e-7, "1e-07"},
                 {1234567.5, "1.23457e+06"}, {1e21, "1000000000000000000000"}};
    for (const auto& c : cases) EXPECT_EQ(AS3DoubleText(c.value), c.text) << c.value;
    std::setlocale(LC_NUMERIC, saved.c_str());
}
