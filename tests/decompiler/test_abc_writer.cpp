// The ActionScript 3 source writer: scripts, traits, classes and the class-record file writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompiler/abcsource.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::Trait;

// The smallest block still yields a whole file of text: the count line, a heading for the script
// and its initializer. The comparison is exact, so the three blank lines that close a script are
// part of what is checked, and a change to the spacing fails here first.
TEST(AbcWriter, OneScriptWithoutTraits) {
    const std::vector<uint8_t> block = abcsrc::MinimalBlock();
    AS3AbcFile file(block.data(), static_cast<uint32_t>(block.size()), SwfTag::DoABC);
    const std::vector<std::string> out = WriteAbcSource(file);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0],
              "//script count: 1\r\n//Script 0:\r\n\r\nfunction script0$init()\r\n{\r\n    return;\r\n"
              "} // end function\r\n\r\n\r\n\r\n");
    EXPECT_EQ(file.writerMode, 1);
    EXPECT_EQ(file.majorVersion, 46);
}

// A package class with slots, a const, accessors, a constructor and static code.
struct ClassFixture {
    // Fills the tables first and the class record last: c is a local that push_back copies, so a
    // trait or method set after that line would never reach the writer.
    ClassFixture() {
        const uint32_t pkg = t.Namespace(0x16, "pkg");
        name = t.QName(pkg, "Name");
        AS3ClassInfo c;
        c.index = 0;
        c.name = name;
        c.superName = t.Public("Object");
        // With bit 0x01 clear the head gains the word dynamic. The other tests set that bit, and
        // their heads print without it.
        c.flags = 0x02;  // final, not sealed
        const uint32_t intType = t.Public("int");
        c.instanceTraits.push_back(Trait(t.Public("a"), 0));
        AS3Trait k = Trait(t.Public("k"), 6);
        k.typeName = intType;
        // Kind 0x03 marks an int constant, so valueIndex selects an entry of the int pool, not the
        // number itself. The entry made for 5 comes out as "k:int = 5".
        k.valueKind = 0x03;
        k.valueIndex = t.Int(5);
        c.instanceTraits.push_back(k);
        AS3Trait getter = Trait(t.Public("x"), 2);
        // A method given no code gets only a head that ends in a semicolon, as in "get x() :
        // int;". The setter below takes the same path.
        getter.method = t.Method(0, nullptr, 0, intType);
        c.instanceTraits.push_back(getter);
        AS3Trait setter = Trait(t.Public("x"), 3);
        setter.method = t.Method(1);
        c.instanceTraits.push_back(setter);
        // The index is kept because the static trait and both property instructions in cinit must
        // name the same entry for the value to be matched to its slot.
        const uint32_t s = t.Public("s");
        c.classTraits.push_back(Trait(s, 0, true));
        Asm ctor;
        // getlocal_0 and pushscope set up the scope and leave no text; getlocal_0 with
        // constructsuper and no arguments becomes "super();", and returnvoid becomes "return;".
        ctor.op(0xD0).op(0x30).op(0xD0).op(0x49).u30(0).op(0x47);
        const std::vector<uint8_t> ctorCode = ctor.Build();
        c.iinit = t.Method(0, &ctorCode, 1);
        Asm cinit;
        // findproperty s, pushbyte 9, initproperty s: the assignment is folded into the
        // declaration as "s:Object = 9", so the expected class text holds no separate static code.
        cinit.op(0xD0).op(0x30).op(0x5E).u30(s).op(0x24).u8(9).op(0x68).u30(s).op(0x47);
        const std::vector<uint8_t> cinitCode = cinit.Build();
        c.cinit = t.Method(0, &cinitCode, 1);
        t.abc.classes.push_back(c);
    }
    std::string Write(bool comments = true) {
        AS3SourceWriter::Options o;
        o.comments = comments;
        // Mode 1 writes statements; ListingModesWriteBodiesAsListings covers modes 2 and 3.
        AS3SourceWriter w(t.abc, 1, o);
        std::string out;
        w.WriteClass(out, 0, t.abc.classes[0]);
        return out;
    }
    abcsrc::Tables t;
    uint32_t name = 0;
};

TEST(AbcWriter, ClassHeadMembersAndStaticCode) {
    ClassFixture f;
    const std::string out = f.Write();
    // The text fixes the order of members: static slots, instance slots, constructor, then
    // accessors. It also shows that a slot without a type name is declared as Object, and that the
    // constructor takes its name from the class rather than from a trait.
    EXPECT_EQ(out,
              "final dynamic public class Name extends Object\r\n{\r\n"
              "    public static var s:Object = 9;\r\n"
              "    public var a:Object;\r\n"
              "    public const k:int = 5;\r\n"
              "\r\n    public function Name()\r\n    {\r\n        super();\r\n        return;\r\n    } // end function\r\n"
              "\r\n    public function get x() : int;\r\n"
              "\r\n    public function set x(param1);\r\n"
              "\r\n}\r\n");
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
}

TEST(AbcWriter, CommentsOffStillClosesEveryMethod) {
    ClassFixture f;
    const std::string out = f.Write(false);
    // The brace that ends a method must remain when the "end function" remark after it is dropped.
    EXPECT_NE(out.find("        return;\r\n    }\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("//"), std::string::npos) << out;
}

TEST(AbcWriter, InterfacesAndFilePrivateClasses) {
    abcsrc::Tables t;
    const uint32_t ifaceNs = t.Namespace(0x08, "pkg:IThing");
    AS3ClassInfo iface;
    iface.index = 0;
    iface.name = t.Public("IThing");
    iface.flags = 0x05;
    // The interface record has an initializer too, yet the expected text has no constructor for
    // it.
    iface.iinit = t.Method(0);
    iface.cinit = t.Method(0);
    AS3Trait run = Trait(t.QName(ifaceNs, "run"), 1);
    run.method = t.Method(0);
    iface.instanceTraits.push_back(run);
    t.abc.classes.push_back(iface);

    AS3ClassInfo helper;
    helper.index = 1;
    helper.name = t.QName(t.Namespace(0x05, "Main.as$1"), "Helper");
    helper.flags = 0x01;
    // A file-private class loses the word public on its head and on its constructor alike.
    helper.filePrivate = true;
    const std::vector<uint8_t> code = {0xD0, 0x30, 0x47};
    helper.iinit = t.Method(0, &code, 1);
    helper.cinit = t.Method(0);
    t.abc.classes.push_back(helper);

    AS3SourceWriter w(t.abc, 1, {});
    std::string out;
    w.WriteClass(out, 0, t.abc.classes[0]);
    EXPECT_EQ(out, "public interface IThing\r\n{\r\n\r\n    function run();\r\n}\r\n");
    out.clear();
    w.WriteClass(out, 0, t.abc.classes[1]);
    EXPECT_EQ(out, "class Helper\r\n{\r\n\r\n    function Helper()\r\n    {\r\n        return;\r\n    } // end function\r\n}\r\n");
}

TEST(AbcWriter, ScriptTraitsOfEveryKind) {
    abcsrc::Tables t;
    AS3ScriptInfo& script = t.abc.scripts[0];
    AS3Trait c = Trait(t.Public("LIMIT"), 6);
    c.typeName = t.Public("int");
    c.valueKind = 0x03;
    c.valueIndex = t.Int(12);
    script.traits.push_back(c);
    AS3Trait fn = Trait(t.Public("helper"), 5);
    // getlocal_1 and returnvalue. Register 0 holds this, so register 1 is the first parameter and
    // the body reads "return param1;".
    const std::vector<uint8_t> code = {0xD1, 0x48};
    fn.method = t.Method(1, &code, 2);
    script.traits.push_back(fn);
    script.traits.push_back(Trait(t.Public("nothing"), 9));  // kinds past 6 write nothing
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    EXPECT_NE(out.find("\r\npublic const LIMIT:int = 12;\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\npublic function helper(param1)\r\n{\r\n    return param1;\r\n} // end function\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("nothing"), std::string::npos);
}

TEST(AbcWriter, PackageFileFiltersImports) {
    abcsrc::Tables t;
    const uint32_t pkg = t.Namespace(0x16, "pkg");
    AS3ClassInfo c;
    c.name = t.QName(pkg, "Main");
    c.superName = t.QName(t.Namespace(0x16, "flash.display"), "Sprite");
    c.flags = 0x01;
    AS3Trait hidden = Trait(t.Public("h"), 0);
    // Three namespaces are set against each other: flash.display must be imported, while the
    // file-private "Main.as$2" and the class-private "pkg:Main" are not packages and must not show
    // up as imports.
    hidden.typeName = t.QName(t.Namespace(0x16, "Main.as$2"), "Hidden");
    c.instanceTraits.push_back(hidden);
    AS3Trait priv = Trait(t.Public("p"), 0);
    priv.typeName = t.QName(t.Namespace(0x16, "pkg:Main"), "Inner");
    c.instanceTraits.push_back(priv);
    c.iinit = t.Method(0);
    t.abc.classes.push_back(c);
    AS3SourceWriter w(t.abc, 1, {});
    const std::string file = w.WritePackageFile(t.abc.classes[0], 1, 1, {});
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(file.rfind("package pkg\r\n{\r\n    import flash.display.*;\r\n\r\n    public class Main extends Sprite\r\n", 0),
              0u)
        << file;
    EXPECT_EQ(file.find("Main.as$2."), std::string::npos);
    EXPECT_EQ(file.find("import pkg:Main"), std::string::npos);
    // The ten characters are the indented brace of the class and the brace of the package, each
    // with its line end.
    EXPECT_EQ(file.substr(file.size() - 10), "    }\r\n}\r\n");
    // Called alone, the import writer gives the bare line; inside the package the same line is
    // indented by four spaces.
    EXPECT_EQ(w.WriteImports(t.abc.classes[0], 0, 1, {}), "import flash.display.*;\r\n");
    const std::string withText = w.WritePackageFile(t.abc.classes[0], 1, 1, {}, "// extra");
    EXPECT_NE(withText.find("import flash.display.*;\r\n    // extra\r\n"), std::string::npos) << withText;
}

TEST(AbcWriter, NestedFunctionsAreWrittenWhereTheyAreMade) {
    abcsrc::Tables t;
    const std::vector<uint8_t> inner = {0xD1, 0x48};
    // The inner method is added first because its index is the operand of newfunction in the outer
    // code. Written as a single byte, that index must stay below 128, since a set high bit would
    // continue the number into the next byte.
    const uint32_t innerMethod = t.Method(1, &inner, 2);
    const std::vector<uint8_t> outer = {0x40, static_cast<uint8_t>(innerMethod), 0xD5, 0x47};
    AS3Trait fn = Trait(t.Public("outer"), 1);
    fn.method = t.Method(0, &outer, 2);
    t.abc.scripts[0].traits.push_back(fn);
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    // The semicolon stands on a line of its own because the "end function" remark runs to the end
    // of its line and would swallow it.
    EXPECT_NE(out.find("    var _loc_1:* = function (param1)\r\n    {\r\n        return param1;\r\n    } // end function\r\n"
                       "    ;\r\n"),
              std::string::npos)
        << out;
}

TEST(AbcWriter, ListingModesWriteBodiesAsListings) {
    abcsrc::Tables t;
    for (const int32_t mode : {2, 3}) {
        AS3SourceWriter w(t.abc, mode, {});
        const std::string out = w.WriteSource();
        EXPECT_NE(out.find("function script0$init()"), std::string::npos) << out;
        EXPECT_NE(out.find("_as3_returnvoid"), std::string::npos) << out;
        EXPECT_EQ(out.find("    return;"), std::string::npos) << out;
        // Comparing the two truth values checks both modes at once: the byte 47 of returnvoid must
        // appear in mode 3 and must be absent in mode 2.
        EXPECT_EQ(out.find("//47 ") != std::string::npos, mode == 3) << out;  // the bytes of each instruction
    }
}

TEST(AbcWriter, SegmentWithAbcLanguageWritesSource) {
    RegisterActionDecompiler();
    const std::vector<uint8_t> block = abcsrc::MinimalBlock();
    CSWFActionSegment seg(block.data(), static_cast<uint32_t>(block.size()), 72, 1, 0, nullptr, 0, 0, 0);
    const std::string& text = seg.Decompile(1, 0, 4);
    // Through the segment the text starts with a tab, which the direct call in the first test does
    // not produce.
    EXPECT_EQ(text.rfind("\t//script count: 1\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("function script0$init()"), std::string::npos);
    const std::string& dump = seg.DumpActions();
    EXPECT_NE(dump.find("Constant Pool"), std::string::npos);
}

}  // namespace
