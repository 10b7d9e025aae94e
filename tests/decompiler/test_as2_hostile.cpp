// Hostile action blocks end with output bounded by their bytes, and every read and write stays
// inside the bytes: stack counts, branch targets, function sizes, pools and deep expressions.
#include "as2_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace as2test;

namespace {

constexpr int32_t kHuge = 0x7FFFFFFF;

// The work a decompiled block stands for, against bounds taken from its bytes: no more statements
// than bytes (every statement starts at an action of at least one byte, or closes one), and no
// more text than the decompiler's output limit for a block of that length.
void ExpectBoundedByTheBytes(const CSWFActionDecompiler& d, size_t bytes) {
    EXPECT_LE(d.Statements().size(), 2 * bytes);
    size_t text = 0;
    for (const auto& s : d.Statements()) text += s->text.size();
    EXPECT_LE(text, (size_t{64} << 20) + 64 * bytes);
}

}  // namespace

TEST(As2Hostile, StackCountsAreCappedByTheOperandsThere) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"array", As2().Push(PushValues().Int(1).Int(2).Int(kHuge)).Op(0x42).Op(0x26).bytes(), {"trace ([2, 1]);"}},
        {"object", As2().Push(PushValues().Str("x").Int(1).Str("y").Int(kHuge)).Op(0x43).Op(0x26).bytes(),
         {"trace ({1: \"y\"});"}},
        {"new", As2().Push(PushValues().Int(kHuge).Str("C")).Op(0x40).Op(0x26).bytes(), {"trace (new C());"}},
        {"call", As2().Push(PushValues().Int(5).Int(kHuge).Str("f")).Op(0x3D).Op(0x26).bytes(), {"trace (f(5));"}},
        {"call method", As2().Push(PushValues().Int(kHuge)).Var("o").PushStr("m").Op(0x52).Op(0x26).bytes(),
         {"trace (o.m());"}},
        {"new method", As2().Push(PushValues().Int(kHuge)).Var("o").PushStr("C").Op(0x53).Op(0x26).bytes(),
         {"trace (new o.C());"}},
        {"fscommand2", As2().Push(PushValues().Int(kHuge)).Op(0x2D).Op(0x26).bytes(), {"trace (FLCmd());"}},
        {"negative count", As2().Push(PushValues().Int(1).Int(-5)).Op(0x42).Op(0x26).bytes(), {"trace ([]);"}},
        {"count inside a function", Cat({As2().Var("outer").DefineFunction("f", {}, 10).bytes(),
                                          As2().Push(PushValues().Int(kHuge)).Op(0x42).Op(0x26).bytes(), {0x17}}),
         {"function f()", "trace ([]);", "// End of the function", "outer;"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decompiled(c.bytes), c.lines) << c.name;
}

TEST(As2Hostile, BranchTargetsOutsideTheCode) {
    const Bytes back = As2().Var("a").If(-32768).Jump(-32768).bytes();
    EXPECT_EQ(Decompiled(back), (std::vector<std::string>{"if (a) goto 16", "// Jump to -32751"}));
    const Bytes forward = As2().Var("a").If(32767).Jump(32767).Op(0x07).bytes();
    EXPECT_EQ(Decompiled(forward), (std::vector<std::string>{"if (a) goto 17", "// Jump to 32784", "stop ();"}));
}

TEST(As2Hostile, FunctionSizesPastTheEnd) {
    // A return-shaped jump near the end of a function that claims to reach far beyond the bytes.
    const Bytes body = Cat({As2().Jump(4).bytes(), {1, 1, 1, 1, 0x87, 1, 0, 0, 1, 0x3E, 0x3E}});
    const auto lines = Decompiled(Cat({As2().DefineFunction("f", {}, 60000).bytes(), body}));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "function f()");
    EXPECT_EQ(lines[1], "return (null);");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "return (null);"), 1);

    // Prologue shapes cut by the end of the bytes, in both function forms.
    const Bytes shapes[] = {
        Cat({As2().DefineFunction("g", {}, 65535).bytes(), {0x96, 0xFF, 0xFF, 0x04, 0x01, 0x04}}),
        Cat({As2().DefineFunction("g", {}, 8).bytes(), {0x96, 0xFF, 0xFF, 0x04, 0x01, 0x04, 0x02, 0x04}, {0x07}}),
        Cat({As2().DefineFunction("g", {}, 7).bytes(), {0x96, 0x04, 0x00, 0x04, 0x01, 0x04, 0x02}, {0x07}}),
        Cat({As2().DefineFunction2("h", {{1, "a"}}, 0xFFFF, 65535).bytes(), {0x96, 0x02, 0x00, 0x04, 0x01}}),
        Cat({As2().Rec(0x9B, {'f', 0, 0xFF, 0xFF}).bytes(), {0x07}}),
        Cat({As2().Rec(0x8E, {'f', 0, 0xFF, 0xFF, 0, 0xFF, 0xFF}).bytes(), {0x07}}),
    };
    for (const Bytes& b : shapes) Decompiled(b);
}

TEST(As2Hostile, PoolCountAndIndexes) {
    const Bytes b = Cat({As2().ConstantPool({}, 65535).bytes(), As2().Push(PushValues().Const16(65535).Const8(0)).Op(0x47).Op(0x26).bytes()});
    EXPECT_EQ(Decompiled(b), (std::vector<std::string>{"trace (NULL + NULL);"}));
}

TEST(As2Hostile, HundredThousandChainedAddsStayBounded) {
    As2 a;
    PushValues half;
    for (int i = 0; i < 50000; ++i) half.Null();
    a.Push(half).Push(half);
    for (int i = 0; i < 99999; ++i) a.Op(0x47);
    a.Op(0x26);
    CSWFActionDecompiler d(a.bytes().data(), static_cast<uint32_t>(a.size()), 8);
    d.Decompile();
    ASSERT_FALSE(d.Statements().empty());
    ExpectBoundedByTheBytes(d, a.size());
    for (const auto& s : d.Statements()) EXPECT_LE(s->text.size(), 2 * CSWFActionDecompiler::kMaxExpressionText);
}

TEST(As2Hostile, DeepExpressionsBecomeAPlaceholder) {
    As2 a;
    PushValues values;
    for (int i = 0; i < 5000; ++i) values.Null();
    a.Push(values);
    for (int i = 0; i < 4999; ++i) a.Op(0x47);
    a.Op(0x26);
    const auto lines = Decompiled(a.bytes());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(CSWFActionDecompiler::kTooLongText), std::string::npos);
    EXPECT_LE(lines[0].size(), CSWFActionDecompiler::kMaxExpressionText + 20);

    // Member chains grow in place: the same limit holds.
    As2 m;
    m.Var("o");
    for (int i = 0; i < 20000; ++i) m.PushStr("member").Op(0x4E);
    m.Op(0x26);
    const auto chain = Decompiled(m.bytes());
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_LE(chain[0].size(), CSWFActionDecompiler::kMaxExpressionText + 20);
}

TEST(As2Hostile, NestedFunctionsAndRegisterCopies) {
    // Every level stores a long pooled string into many registers, then opens the next level.
    const std::string longText(1000, 'x');
    As2 a;
    a.ConstantPool({longText});
    const int levels = 200;
    for (int i = 0; i < levels; ++i) {
        a.Push(PushValues().Const8(0));
        for (uint8_t r = 1; r < 40; ++r) a.StoreRegister(r);
        a.DefineFunction("", {}, 65535);
    }
    CSWFActionDecompiler d(a.bytes().data(), static_cast<uint32_t>(a.size()), 8);
    d.Decompile();
    EXPECT_FALSE(d.Statements().empty());
    ExpectBoundedByTheBytes(d, a.size());
}

TEST(As2Hostile, ManyNopsAndPushesStopAtTheOutputLimit) {
    // Each two-byte push of a pooled 40000-character string would copy it: the walk stops instead
    // of growing without bound.
    As2 a;
    a.ConstantPool({std::string(40000, 'y')});
    PushValues many;
    for (int i = 0; i < 20000; ++i) many.Const8(0);
    a.Push(many);
    CSWFActionDecompiler d(a.bytes().data(), static_cast<uint32_t>(a.size()), 8);
    d.Decompile();
    EXPECT_TRUE(d.Truncated());
    EXPECT_EQ(d.Statements().back()->text, "// The rest of this block expands beyond the output limit");
}

TEST(As2Hostile, StoredValuesWithHugeNumbers) {
    // A stored double keeps its value as the register operand's number: no conversion may overflow.
    const Bytes b = As2().Push(PushValues().Double(1.7e161)).StoreRegister(3).StoreRegister(3).Op(0x17).bytes();
    char printed[400];
    std::snprintf(printed, sizeof printed, "%f", 1.7e161);  // the C locale's "%f"
    EXPECT_EQ(Decompiled(b), (std::vector<std::string>{std::string("var _loc3 = ") + printed + ";",
                                                        std::string("_loc3 = ") + printed + ";"}));
}
