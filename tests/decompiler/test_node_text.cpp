// Node texts: shared immutable handles, their arena and its lifetime rules, and texts of a
// decompiling run read after the run is gone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcmethod.h"
#include "decompiler/nodetext.h"
#include "decompiler/statement.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

TEST(NodeText, BehavesAsAStringWhoseCopiesShareTheCharacters) {
    CNodeText a("param1 + param2");
    CNodeText b = a;
    EXPECT_EQ(a.data(), b.data());  // a heap block with two owners
    b += " > 0";
    EXPECT_EQ(a, "param1 + param2");
    EXPECT_EQ(b, "param1 + param2 > 0");
    EXPECT_EQ(std::string(b.c_str()), "param1 + param2 > 0");
    EXPECT_EQ(b.find('+'), 7u);
    EXPECT_EQ(b.rfind("param"), 9u);
    EXPECT_EQ(b.find("nothing"), CNodeText::npos);
    EXPECT_EQ(b.substr(9, 6), "param2");
    EXPECT_TRUE(b.starts_with("param1"));
    EXPECT_TRUE(b.ends_with('0'));
    EXPECT_EQ(b.front(), 'p');
    EXPECT_EQ(b.back(), '0');
    EXPECT_EQ("(" + a + ")", "(param1 + param2)");
    EXPECT_EQ(a + b, "param1 + param2param1 + param2 > 0");
    EXPECT_LT(a, b);
    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), "param1 + param2");

    CNodeText moved = std::move(b);
    EXPECT_EQ(moved, "param1 + param2 > 0");
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_STREQ(moved.c_str(), "");
    EXPECT_EQ(CNodeText::Concat({"a", "", "bc", std::string("d")}), "abcd");
    EXPECT_TRUE(CNodeText::Concat({"", ""}).empty());
}

TEST(NodeText, TextsOfAnOpenArenaAreSharedAndCopiedOutOnceItIsClosed) {
    CNodeText kept;
    std::string_view insideView;
    {
        auto arena = std::make_unique<CNodeTextArena>(size_t{1} << 20);
        CNodeText made;
        {
            const CNodeTextArena::Scope open(*arena);
            made = CNodeText::Concat({"this.", "foo", "(", "_loc_3", ")"});
            EXPECT_GT(arena->Used(), 0u);
            const CNodeText copy = made;
            EXPECT_EQ(copy.data(), made.data());  // shared, not copied
            insideView = made.view();
        }
        // Closed: a copy made now must not point into the arena.
        kept = made;
        EXPECT_NE(kept.data(), made.data());
        EXPECT_EQ(kept, "this.foo(_loc_3)");
        CNodeText taken = std::move(made);
        EXPECT_NE(taken.data(), insideView.data());
        EXPECT_EQ(taken, "this.foo(_loc_3)");
    }
    // The arena is gone; the copy stays readable (AddressSanitizer watches the freed chunks).
    EXPECT_EQ(kept, "this.foo(_loc_3)");
}

TEST(NodeText, ATextOfAnotherArenaIsCopiedIntoTheOpenOne) {
    CNodeTextArena outer(size_t{1} << 20);
    const CNodeTextArena::Scope openOuter(outer);
    const CNodeText outerText("var _loc_2:* = ");
    auto inner = std::make_unique<CNodeTextArena>(size_t{1} << 20);
    CNodeText innerText;
    {
        const CNodeTextArena::Scope openInner(*inner);
        const CNodeText fromOuter = outerText;  // an outer text met inside: copied into the inner arena
        EXPECT_NE(fromOuter.data(), outerText.data());
        EXPECT_EQ(fromOuter, "var _loc_2:* = ");
        innerText = CNodeText::Concat({"param1", " * ", "2"});
    }
    // The outer arena is open again: the inner text is copied into it, then the inner arena goes.
    CNodeText target = outerText;
    EXPECT_EQ(target.data(), outerText.data());
    target = innerText;
    EXPECT_NE(target.data(), innerText.data());
    CNodeText moved(std::move(innerText));
    inner.reset();
    EXPECT_EQ(target, "param1 * 2");
    EXPECT_EQ(moved, "param1 * 2");
}

TEST(NodeText, AnArenaPastItsLimitHandsTextsToTheHeap) {
    CNodeTextArena arena(4096);
    const CNodeTextArena::Scope open(arena);
    std::vector<CNodeText> texts;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected = "statement number " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'x');
        texts.emplace_back(expected);
        EXPECT_EQ(texts.back(), expected);
    }
    EXPECT_LE(arena.Used(), 4096u);
    // Large texts take chunks of their own and the small ones go on where they were.
    CNodeTextArena roomy(size_t{1} << 24);
    const CNodeTextArena::Scope openRoomy(roomy);
    const CNodeText small1("a");
    const CNodeText large(std::string(100000, 'L'));
    const CNodeText small2("b");
    EXPECT_EQ(small2.data(), small1.data() + 2);
    EXPECT_EQ(large.size(), 100000u);
    EXPECT_EQ(large.view().find_first_not_of('L'), CNodeText::npos);
    for (size_t i = 0; i < 199; ++i) EXPECT_EQ(texts[i].size(), 17 + std::to_string(i).size() + i % 50) << i;
}

TEST(NodeText, StatementsOfARunStayReadableThroughItAndTheirTextsOutliveIt) {
    // getlocal1 getlocal2 add setlocal3, getlocal3 iffalse L, getlocal0 getlocal3 callpropvoid foo 1, L: returnvoid
    abcsrc::Tables t;
    const uint32_t foo = t.Public("foo");
    std::vector<uint8_t> code = {0xD1, 0xD2, 0xA0, 0xD7, 0xD3, 0x12, 5, 0, 0, 0xD0, 0xD3, 0x4F};
    code.push_back(static_cast<uint8_t>(foo));
    code.insert(code.end(), {1, 0x47});
    const uint32_t m = t.Method(2, &code, 4);
    std::vector<CNodeText> copies;
    std::vector<std::string> texts;
    {
        auto d = std::make_unique<CAS3Decompiler>(t.abc, code, m);
        d->InitLocals(nullptr, t.abc.methods[m]);
        d->Decompile();
        for (const auto& s : d->GetStatements()) {
            if (s->kind == 0) continue;
            copies.push_back(s->text);
            texts.emplace_back(s->text);
            for (const auto& o : s->operands) copies.push_back(o->text);
        }
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "var _loc_3:* = param1 + param2");
    size_t at = 0;
    for (const CNodeText& c : copies) {
        EXPECT_FALSE(c.empty());
        EXPECT_EQ(c.c_str()[c.size()], '\0');
        if (at < texts.size() && c == texts[at]) ++at;
    }
    EXPECT_EQ(at, texts.size());
}

}  // namespace
