// Hostile byte code for the ActionScript 3 source writer: cycles of nested functions and classes,
// huge case counts, branches out of the code, deep nesting (of for-in loops too) and growing
// expressions end in bounded time and text, with balanced braces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decompiler/abcsource.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::Trait;

std::string SourceOf(const std::vector<uint8_t>& block) {
    AS3AbcFile file(block.data(), static_cast<uint32_t>(block.size()), SwfTag::DoABC);
    return WriteAbcSource(file).at(0);
}

TEST(AbcSourceHostile, NestedFunctionCyclesEnd) {
    abcsrc::Tables t;
    // a makes b, b makes a and itself; c fans out to eight copies of d, d to eight of e, ...
    const uint32_t a = static_cast<uint32_t>(t.abc.methods.size());
    const uint32_t b = a + 1;
    const std::vector<uint8_t> codeA = {0x40, static_cast<uint8_t>(b), 0xD5, 0x47};
    const std::vector<uint8_t> codeB = {0x40, static_cast<uint8_t>(a), 0xD5, 0x40, static_cast<uint8_t>(b), 0xD5, 0x47};
    t.Method(0, &codeA, 2);
    t.Method(0, &codeB, 2);
    const uint32_t first = static_cast<uint32_t>(t.abc.methods.size());
    constexpr uint32_t kLevels = 20;
    for (uint32_t i = 0; i < kLevels; ++i) {
        std::vector<uint8_t> code;
        for (int k = 0; k < 8; ++k) {
            code.push_back(0x40);
            code.push_back(static_cast<uint8_t>(i + 1 < kLevels ? first + i + 1 : a));
            code.push_back(0xD5);
        }
        code.push_back(0x47);
        t.Method(0, &code, 2);
    }
    AS3Trait fa = Trait(t.Public("fa"), 1);
    fa.method = a;
    t.abc.scripts[0].traits.push_back(fa);
    AS3Trait fc = Trait(t.Public("fc"), 1);
    fc.method = first;
    t.abc.scripts[0].traits.push_back(fc);
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    EXPECT_LT(out.size(), 64u << 20);
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    // b's mark for a (being written) stays a bare head; b's mark for itself makes nothing.
    EXPECT_NE(out.find("var _loc_1:* = function ();"), std::string::npos) << out.substr(0, 2000);
}

TEST(AbcSourceHostile, ClassCyclesEnd) {
    abcsrc::Tables t;
    for (uint32_t i = 0; i < 3; ++i) {
        AS3ClassInfo c;
        c.index = i;
        c.name = t.Public(std::string("C").append(std::to_string(i)));
        c.iinit = t.Method(0);
        c.cinit = t.Method(0);
        AS3Trait inner = Trait(t.Public("inner"), 4);
        inner.classIndex = i == 0 ? 0 : (i == 1 ? 2 : 1);
        c.instanceTraits.push_back(inner);
        t.abc.classes.push_back(c);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        AS3Trait c = Trait(t.Public(std::string("C").append(std::to_string(i))), 4);
        c.classIndex = i;
        t.abc.scripts[0].traits.push_back(c);
        t.abc.scripts[0].traits.push_back(c);
    }
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    for (const char* head : {"public class C0\r\n", "public class C1\r\n", "public class C2\r\n"}) {
        const size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find(head, at + 1), std::string::npos) << "written twice: " << head;
    }
}

TEST(AbcSourceHostile, CaseCountsAndTargetsBeyondTheCode) {
    // lookupswitch with 2^30 cases in a few bytes; branches and a switch pattern pointing outside.
    Asm s;
    s.br(0x10, "CMP").label("C").op(0x09).op(0x47).label("CMP").op(0xD1).op(0xD7).op(0xD3);
    s.op(0x1B).s24(-3).u30(1u << 30).s24(-3).s24(-3).op(0x47);
    const std::string out = SourceOf(abcsrc::BlockWithCode(s.Build()));
    EXPECT_NE(out.find("switch(_loc_3) branch count is:<1073741824>[-3, -3] default offset is:<-3>"), std::string::npos) << out;
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    Asm b;
    b.op(0xD1).op(0x11).s24(0x7FFFF0).op(0x10).s24(-0x7FFFF0).op(0x47);
    const std::string branches = SourceOf(abcsrc::BlockWithCode(b.Build()));
    EXPECT_NE(branches.find("    // unstructured branch out of the code when param1\r\n"
                            "    // unstructured jump out of the code\r\n    return;\r\n"),
              std::string::npos)
        << branches;
    // An exception index past the table only pushes its operand.
    EXPECT_TRUE(abcsrc::BalancedBraces(SourceOf(abcsrc::BlockWithCode({0x5A, 0x05, 0x29, 0x47}))));
}

TEST(AbcSourceHostile, TenThousandNestedBranches) {
    constexpr int kDepth = 10000;
    Asm a;
    for (int i = 0; i < kDepth; ++i) a.op(0xD1).br(0x12, std::string("E").append(std::to_string(kDepth - 1 - i)));
    for (int i = 0; i < kDepth; ++i) a.label(std::string("E").append(std::to_string(i))).op(0xD0).op(0x4F).u30(1).u30(0);
    a.op(0x47);
    const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build()));
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    size_t ifs = 0;
    for (size_t at = out.find("if (param1)"); at != std::string::npos; at = out.find("if (param1)", at + 1)) ++ifs;
    EXPECT_EQ(ifs, static_cast<size_t>(kDepth));
    EXPECT_LT(out.size(), 64u << 20);
}

TEST(AbcSourceHostile, CrossingBranchesStayLinear) {
    // Every branch jumps past the target of the one before it: each if overlaps the block around
    // it, and no statement can say where the branch goes. Each stays a comment line where it
    // stood, the code after it in order; none prints as a goto.
    constexpr int kCount = 40000;
    Asm a;
    for (int i = 0; i < kCount; ++i) a.op(0xD1).br(0x12, std::string("T").append(std::to_string(i)));
    for (int i = 0; i < kCount; ++i) a.label(std::string("T").append(std::to_string(i))).op(0xD0).op(0x4F).u30(1).u30(0);
    a.op(0x47);
    const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build()));
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    EXPECT_EQ(out.find("goto"), std::string::npos);
    size_t ifs = 0;
    for (size_t at = out.find("if (param1)"); at != std::string::npos; at = out.find("if (param1)", at + 1)) ++ifs;
    EXPECT_EQ(ifs, 1u);
    size_t comments = 0;
    for (size_t at = out.find("// unstructured branch to "); at != std::string::npos;
         at = out.find("// unstructured branch to ", at + 1)) {
        ++comments;
    }
    EXPECT_GE(comments, static_cast<size_t>(kCount - 2));
    size_t calls = 0;
    for (size_t at = out.find("this.foo();"); at != std::string::npos; at = out.find("this.foo();", at + 1)) ++calls;
    EXPECT_EQ(calls, static_cast<size_t>(kCount));
}

TEST(AbcSourceHostile, NestedSwitchesAndJumpsOverCodeStayBoundedWithoutGoto) {
    // Switches over strings nested 400 deep, each found by comparisons after its bodies (a try
    // reads the switch's own code: the deep ones together read the body many times over), then
    // 20,000 jumps each over a call that nothing else reaches (each a labelled block to try). What
    // the bounded work cannot place stays in order, without a goto.
    constexpr size_t kDepth = 400;
    constexpr int kJumps = 20000;
    abcsrc::Tables t;
    const uint32_t foo = t.Public("foo");
    Asm a;
    std::function<void(size_t)> level = [&](size_t d) {
        if (d == kDepth) {
            a.op(0xD0).op(0x4F).u30(foo).u30(0);
            return;
        }
        abcsrc::EmitStringSwitch(a, t, "S" + std::to_string(d) + "_", 0xD1, 2, {{"a"}, {"b"}}, -1, false,
                                 [&](size_t g) {
                                     if (g == 0) level(d + 1);
                                 });
    };
    level(0);
    for (int i = 0; i < kJumps; ++i) {
        const std::string n = std::to_string(i);
        a.br(0x10, "J" + n).op(0xD0).op(0x4F).u30(foo).u30(0).label("J" + n);
    }
    a.op(0x47);
    const std::string out = abcsrc::BodyText(t, a.Build(), 1, 3);
    EXPECT_EQ(abcsrc::SourceProblem(out), "");
    EXPECT_EQ(out.find("goto"), std::string::npos);
    EXPECT_LT(out.size(), 48u << 20);
    size_t calls = 0;
    for (size_t at = out.find("this.foo();"); at != std::string::npos; at = out.find("this.foo();", at + 1)) ++calls;
    EXPECT_EQ(calls, static_cast<size_t>(kJumps) + 1);
    EXPECT_NE(out.find("switch(param1)"), std::string::npos);
}

TEST(AbcSourceHostile, AHundredThousandCaseEntriesStayLinear) {
    // A lookupswitch whose 100,000 entries all go to one body, and one whose entries each go to a
    // body of their own: every label goes in without moving the list once for each.
    for (const bool shared : {true, false}) {
        constexpr uint32_t kCases = 100000;
        Asm a;
        a.br(0x10, "CMP");
        const size_t bodies = shared ? 1 : kCases + 1;
        for (size_t i = 0; i < bodies; ++i) a.label("B" + std::to_string(i)).op(0x09).op(0x26).op(0x29).br(0x10, "END");
        a.label("CMP").op(0xD1).op(0x63).u30(2).op(0x62).u30(2);
        const size_t base = a.pos();
        a.op(0x1B).rel(base, "B0").u30(kCases);
        for (uint32_t i = 0; i <= kCases; ++i) a.rel(base, "B" + std::to_string(shared ? 0 : i));
        a.label("END").op(0x47);
        abcsrc::Tables t;
        const std::string out = abcsrc::BodyText(t, a.Build(), 1, 3);
        EXPECT_TRUE(abcsrc::BalancedBraces(out));
        EXPECT_NE(out.find("switch(param1)"), std::string::npos);
        EXPECT_EQ(out.find("goto"), std::string::npos);
    }
}

TEST(AbcSourceHostile, GrowingExpressionsStayBounded) {
    // dup/add doubles the expression each time; a long chain of adds grows it by one each time.
    Asm a;
    a.op(0x2C).u30(1);
    for (int i = 0; i < 64; ++i) a.op(0x2A).op(0xA0);
    a.op(0xD5);
    for (int i = 0; i < 20000; ++i) a.op(0xD1).op(0xA0);
    a.op(0x48);
    const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build()));
    EXPECT_LT(out.size(), 48u << 20);
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
}

TEST(AbcSourceHostile, TemporariesScopesAndReturnsStayLinear) {
    // 20,000 "dup, setlocal" pairs whose register is read and killed far later; 20,000 forward
    // jumps each over a pushscope (every target remembers a scope stack); 20,000 calls left on the
    // stack, then 20,000 returns; and newfunction copies stored 5,000 times.
    Asm a;
    for (int i = 0; i < 20000; ++i) a.op(0xD1).op(0x2A).op(0xD6).op(0x29);
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        a.op(0xD0).op(0x30).br(0x10, "J" + n).op(0xD0).op(0x30).label("J" + n);
    }
    for (int i = 0; i < 20000; ++i) a.op(0xD0).op(0x46).u30(1).u30(0);
    for (int i = 0; i < 20000; ++i) a.op(0x47);
    a.op(0x40).u30(0);
    for (int i = 0; i < 5000; ++i) a.op(0x2A).op(0xD5);
    a.op(0xD2).op(0x08).u30(2).op(0x47);
    const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build()));
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    EXPECT_LT(out.size(), 48u << 20);
    EXPECT_EQ(out.find("@%@"), std::string::npos);
    size_t calls = 0;
    for (size_t at = out.find("this.foo();"); at != std::string::npos; at = out.find("this.foo();", at + 1)) ++calls;
    EXPECT_EQ(calls, 20000u);
}

TEST(AbcSourceHostile, NestedForInLoopsOverMembersStayBounded) {
    // 3,000 for-in loops one in another, each over a member of an object the loop keeps in a
    // register of its own first (for (param3.foo in param1)): each loop's head reads its whole
    // body to see that nothing else reads that register; the reading is bounded over the body as
    // a whole.
    constexpr uint32_t kDepth = 3000;
    Asm a;
    for (uint32_t i = 0; i < kDepth; ++i) {
        const uint32_t index = 4 + 3 * i, object = index + 1, part = index + 2;
        const std::string n = std::to_string(i);
        a.op(0x24).u8(0).op(0x63).u30(index).op(0xD1).op(0x82).op(0x63).u30(object);
        a.br(0x10, "C" + n).label("L" + n).op(0x09);
        a.op(0xD3).op(0x63).u30(part).op(0x62).u30(part);
        a.op(0x62).u30(object).op(0x62).u30(index).op(0x1E).op(0x61).u30(1);
    }
    for (uint32_t i = kDepth; i-- > 0;) {
        const uint32_t index = 4 + 3 * i, object = index + 1;
        const std::string n = std::to_string(i);
        a.label("C" + n).op(0x32).u30(object).u30(index).br(0x11, "L" + n);
    }
    a.op(0x47);
    const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build(), 3, 4 + 3 * kDepth));
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    EXPECT_LT(out.size(), 48u << 20);
    size_t loops = 0;
    for (size_t at = out.find("for ("); at != std::string::npos; at = out.find("for (", at + 1)) ++loops;
    EXPECT_EQ(loops, static_cast<size_t>(kDepth));
    // The innermost loops, whose bodies are short, keep their member whole.
    EXPECT_NE(out.find("for (param3.foo in param1)"), std::string::npos);
}

TEST(AbcSourceHostile, ManyHandlersSharingOneStartStayLinear) {
    // 30,000 exception records handled at one place and 30,000 newcatch instructions there: each
    // record is looked at a bounded number of times, each catch closes.
    constexpr uint32_t kCount = 30000;
    abcsrc::Tables t;
    Asm a;
    for (uint32_t i = 0; i < kCount; ++i) a.op(0x5A).u30(i % 7).op(0x29);
    a.op(0x47);
    const std::vector<uint8_t> code = a.Build();
    const uint32_t m = t.Method(0, &code, 2);
    AS3ExceptionInfo e;
    e.to = 2;
    e.varName = t.Public("e");
    t.BodyOf(m).exceptions.assign(kCount, e);
    AS3Trait f = Trait(t.Public("f"), 1);
    f.method = m;
    t.abc.scripts[0].traits.push_back(f);
    AS3SourceWriter w(t.abc, 1, {});
    const std::string out = w.WriteSource();
    EXPECT_TRUE(abcsrc::BalancedBraces(out));
    EXPECT_LT(out.size(), 48u << 20);
}

// How often the text holds the word.
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(AbcSourceHostile, ChainedTestsGuardedTablesAndScopelessHandlersStayLinear) {
    // A switch laid out as a chain of 20,000 tests with fall-through jumps; 8,000 tables one after
    // another, each behind the guard that its value is a whole number, and 8,000 without it; 5,000
    // catch handlers that make no catch scope. Each is read once: every switch and catch is made.
    {
        Asm a;
        a.op(0xD1).op(0xD6);
        constexpr int kLinks = 20000;
        for (int i = 0; i < kLinks; ++i) {
            const std::string n = std::to_string(i), next = i + 1 == kLinks ? "DEF" : std::to_string(i + 1);
            a.label("T" + n).op(0x25).u30(static_cast<uint32_t>(i)).op(0xD2).op(0xAC).br(0x12, i + 1 == kLinks ? "DEF" : "T" + next);
            a.label("B" + n).op(0xD0).op(0x4F).u30(1).u30(0).br(0x10, "END").br(0x10, i + 1 == kLinks ? "DEF" : "B" + next);
        }
        a.label("DEF").label("END").op(0x47);
        const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build(), 1, 3));
        EXPECT_TRUE(abcsrc::BalancedBraces(out));
        EXPECT_EQ(Count(out, "switch("), 1u);
        EXPECT_EQ(Count(out, "case "), 20000u);
    }
    for (const bool guarded : {true, false}) {
        Asm a;
        constexpr int kTables = 8000;
        for (int i = 0; i < kTables; ++i) {
            const std::string n = std::to_string(i);
            a.op(0xD1).op(0x24).u8(48).op(0xA1);
            if (guarded) {
                a.op(0x2A).op(0x73).op(0x2A).op(0xD5).op(0xAB).op(0xD1).op(0x08).u30(1).op(0x2B).br(0x12, "D" + n);
            } else {
                a.op(0x73);
            }
            const size_t base = a.pos();
            a.op(0x1B).rel(base, "DEF" + n).u30(1).rel(base, "A" + n).rel(base, "B" + n);
            a.label("A" + n).op(0x24).u8(1).op(0x48).label("B" + n).op(0x24).u8(2).op(0x48);
            a.label("D" + n);
            if (guarded) a.op(0x29);
            a.label("DEF" + n);
        }
        a.op(0x47);
        const std::string out = SourceOf(abcsrc::BlockWithCode(a.Build(), 1, 3));
        EXPECT_TRUE(abcsrc::BalancedBraces(out));
        EXPECT_EQ(Count(out, "switch("), 8000u) << guarded;
        EXPECT_EQ(Count(out, "branch count"), 0u) << guarded;
    }
    {
        abcsrc::Tables t;
        Asm a;
        std::vector<AS3ExceptionInfo> records;
        for (int k = 0; k < 5000; ++k) {
            const std::string n = std::to_string(k);
            const size_t from = a.pos();
            a.op(0xD0).op(0x4F).u30(t.Public("work")).u30(0);
            const size_t to = a.pos();
            a.br(0x10, "E" + n);
            const size_t handler = a.pos();
            a.op(0xD5).op(0xD0).op(0x30).op(0xD1).op(0x29);
            a.label("E" + n);
            records.push_back(abcsrc::CatchRecord(t, from, to, handler, "e"));
        }
        a.op(0x47);
        const std::string out = abcsrc::BodyText(t, a.Build(), 0, 2, {}, records);
        EXPECT_TRUE(abcsrc::BalancedBraces(out));
        EXPECT_EQ(Count(out, "catch (e:Error)"), 5000u);
    }
}

TEST(AbcSourceHostile, SegmentPathKeepsItsTextOnDamage) {
    RegisterActionDecompiler();
    std::vector<uint8_t> block = abcsrc::BlockWithCode({0xD1, 0x48});
    block.resize(block.size() - 3);  // cut inside the body
    CSWFActionSegment seg(block.data(), static_cast<uint32_t>(block.size()), 72, 1, 0, nullptr, 0, 0, 0);
    const std::string& text = seg.Decompile(1, 0, 4);
    EXPECT_NE(text.find("//script count: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("// damaged block: reading stopped at byte"), std::string::npos) << text;
}

}  // namespace
