// Reading ABC blocks: varints, the constant pool, every table, bounded lookups, damaged and
// hostile blocks, and every DoABC block of the corpus against an independent walker.

#include <gtest/gtest.h>


#include "decompiler/abcfile.h"
#include "swf/actionsegment.h"
#include "abc_blocks.h"

using abcblocks::Builder;

namespace {

// The smallest block that still parses: a version pair followed by twelve zero counts, so no table
// has records of its own.
std::vector<uint8_t> EmptyPool() {
    Builder a;
    // The minor version comes before the major one; DefaultOnlyPool reads them back as 16 and 46.
    a.u16(16).u16(46);
    // A pool count is one more than the entries that follow it, or zero when there are none,
    // because entry 0 is implied and never stored.
    for (int i = 0; i < 7; ++i) a.v(0);
    for (int i = 0; i < 5; ++i) a.v(0);  // methods, metadata, classes, scripts, bodies
    return a.b;
}

// Each byte carries seven bits, lowest group first, and its top bit says that another byte
// follows: 0x80 0x01 is 0 + (1 << 7) = 128.
TEST(AbcReader, VarIntForms) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        // Bytes consumed; zero means the input ended before the number did.
        size_t used;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 5},  // bits past 32 are lost
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 5},       // at most five bytes
        {{0x80}, 0, 0},                                     // ends first
    };
    for (const auto& c : cases) {
        // No case expects 7, so a call that returns a length but leaves v untouched fails the
        // value check.
        uint32_t v = 7;
        EXPECT_EQ(ReadAbcVarInt(c.bytes.data(), c.bytes.size(), v), c.used);
        if (c.used) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// Pool tables hold their implied entry 0 even when the block stores nothing, so their size is 1.
// Methods and classes have no such entry, and index 0 is out of range there.
TEST(AbcReader, DefaultOnlyPool) {
    AS3AbcTables t;
    const auto b = EmptyPool();
    ASSERT_TRUE(t.Parse(b.data(), b.size(), SwfTag::DoABC));
    EXPECT_EQ(t.StopOffset(), b.size());
    EXPECT_EQ(t.minorVersion, 16);
    EXPECT_EQ(t.majorVersion, 46);
    EXPECT_EQ(t.pool.integers.size(), 1u);
    EXPECT_EQ(t.pool.strings.size(), 1u);
    EXPECT_EQ(t.pool.multinames.size(), 1u);
    EXPECT_EQ(t.IntegerAt(0), 0);
    EXPECT_EQ(t.StringAt(0), "");
    // Out of range lookups give the defaults.
    EXPECT_EQ(t.IntegerAt(5), 0);
    // The largest index also catches a bounds check that adds to the index first, since 0xFFFFFFFF
    // + 1 wraps to 0.
    EXPECT_EQ(t.UintAt(0xFFFFFFFFu), 0u);
    EXPECT_EQ(t.DoubleAt(3), 0.0);
    EXPECT_EQ(t.StringAt(9), "");
    // Pool lookups give a default object with kind 0, so its fields can be read without a null
    // check, while MethodAt and ClassAt answer a bad index with null.
    EXPECT_EQ(t.MultinameAt(4).kind, 0);
    EXPECT_EQ(t.NamespaceAt(4).kind, 0);
    EXPECT_EQ(t.MethodAt(0), nullptr);
    EXPECT_EQ(t.ClassAt(0), nullptr);
    // Null is accepted so that GetBody(MethodAt(i)) can be chained without testing the index
    // first.
    EXPECT_EQ(t.GetBody(nullptr), nullptr);
    EXPECT_FALSE(t.IsApplicationBlock());
}

// The same tables are expected from both tag forms. Only DoABC2 carries a name ahead of the block,
// so the tag given to Parse decides where the version pair is looked for.
TEST(AbcReader, SampleBlockTables) {
    for (SwfTag tag : {SwfTag::DoABC, SwfTag::DoABC2}) {
        const auto b = abcblocks::SampleBody(tag);
        AS3AbcTables t;
        ASSERT_TRUE(t.Parse(b.data(), b.size(), tag)) << t.StopReason();
        EXPECT_EQ(t.StopOffset(), b.size());
        EXPECT_EQ(t.doabcName, tag == SwfTag::DoABC2 ? "frame1" : "");
        EXPECT_EQ(t.IntegerAt(1), -1);
        EXPECT_EQ(t.IntegerAt(2), 128);
        EXPECT_EQ(t.UintAt(1), 0xFFFFFFFFu);
        EXPECT_EQ(t.DoubleAt(1), 1.5);
        EXPECT_EQ(t.StringAt(2), "Sprite");
        // The size includes the implied entry 0, so the stored multinames are 1 to 15.
        ASSERT_EQ(t.pool.multinames.size(), 16u);
        const AS3Multiname& mn = t.MultinameAt(6);
        // This kind looks its name up in a set of namespaces, so nsSet is filled in place of a
        // single namespace.
        EXPECT_EQ(mn.kind, 0x09);
        EXPECT_EQ(mn.name, 7u);
        EXPECT_EQ(mn.nsSet, 1u);
        EXPECT_EQ(mn.flags, 0);
        // The flags combine: here both namespace and name come from the stack at run time, and the
        // name is an attribute.
        EXPECT_EQ(t.MultinameAt(7).flags, kMnQualified | kMnRuntimeNamespace | kMnRuntimeName | kMnAttribute);
        EXPECT_EQ(t.MultinameAt(10).flags, kMnTypeName);
        // A type name applies one multiname to another: entry 9 is the generic type and entry 4
        // its parameter.
        EXPECT_EQ(t.MultinameAt(10).typeBase, 9u);
        EXPECT_EQ(t.MultinameAt(10).typeParam, 4u);
        EXPECT_EQ(t.MultinameAt(12).flags, kMnQualified | kMnAttribute);
        EXPECT_EQ(t.MultinameAt(13).flags, kMnRuntimeName);
        EXPECT_EQ(t.NamespaceKindOf(8), 0x05);
        EXPECT_EQ(t.NamespaceKindOf(6), 0);

        ASSERT_EQ(t.methods.size(), 7u);
        const AS3MethodInfo& foo = t.methods[3];
        EXPECT_EQ(foo.paramTypes, (std::vector<uint32_t>{4, 11}));
        EXPECT_EQ(foo.paramNames, (std::vector<uint32_t>{7, 17}));
        // Defaults belong to the last parameters, so with two parameters and one default it is the
        // second that may be left out.
        ASSERT_EQ(foo.options.size(), 1u);
        EXPECT_EQ(foo.options[0].kind, 0x0C);
        // A method record does not say which trait declares it. Parse fills traitName and isStatic
        // from the trait that points at the method, and -1 stays where no trait does.
        EXPECT_EQ(foo.traitName, 3);
        EXPECT_FALSE(foo.isStatic);
        EXPECT_TRUE(t.methods[5].isStatic);  // declared by a class trait
        EXPECT_EQ(t.methods[5].traitName, 15);
        EXPECT_EQ(t.methods[0].traitName, -1);

        ASSERT_EQ(t.metadata.size(), 1u);
        EXPECT_EQ(t.metadata[0].keys, std::vector<uint32_t>{12});
        EXPECT_EQ(t.metadata[0].values, std::vector<uint32_t>{13});

        ASSERT_EQ(t.classes.size(), 1u);
        const AS3ClassInfo& c = t.classes[0];
        // 0x09 is 0x01 (sealed) + 0x08 (has a protected namespace). The index checked next is
        // stored only when the 0x08 bit is set.
        EXPECT_EQ(c.flags, 0x09);
        EXPECT_EQ(c.protectedNs, 2u);
        EXPECT_EQ(c.iinit, 2u);
        EXPECT_EQ(c.cinit, 1u);
        ASSERT_EQ(c.instanceTraits.size(), 4u);
        ASSERT_EQ(c.classTraits.size(), 2u);
        EXPECT_EQ(c.instanceTraits[0].valueKind, 0x03);
        // An index into the metadata table, so it names the single entry checked above.
        EXPECT_EQ(c.instanceTraits[1].metadata, std::vector<uint32_t>{0});
        EXPECT_TRUE(c.instanceTraits[2].IsMethodLike());
        EXPECT_TRUE(c.classTraits[0].isStatic);
        EXPECT_FALSE(c.instanceTraits[0].isStatic);
        EXPECT_FALSE(c.filePrivate);

        ASSERT_EQ(t.scripts.size(), 1u);
        EXPECT_TRUE(t.scripts[0].traits[0].IsClass());
        ASSERT_EQ(t.bodies.size(), 3u);
        // Addresses are compared because the link must lead to the stored body itself. A body
        // names its method, so body 1 can belong to method 3.
        EXPECT_EQ(t.GetBody(t.MethodAt(0)), &t.bodies[0]);
        EXPECT_EQ(t.GetBody(t.MethodAt(3)), &t.bodies[1]);
        EXPECT_EQ(t.GetBody(t.MethodAt(4)), nullptr);  // no body names it
        EXPECT_EQ(t.bodies[2].method, 99u);             // kept, linked to nothing
        const AS3MethodBody& b1 = t.bodies[1];
        ASSERT_EQ(b1.exceptions.size(), 1u);
        EXPECT_EQ(b1.exceptions[0].target, 3u);
        EXPECT_EQ(b1.exceptions[0].varName, 7u);
        EXPECT_EQ(b1.traits.size(), 1u);
        // codeOffset counts from the start of the bytes given to Parse, including the DoABC2
        // header, and must lead to the same three bytes that were copied into code.
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + b1.codeOffset, b.begin() + b1.codeOffset + 3), b1.code);
    }
}

// A block is marked as an application when its strings include both words whole, in either order;
// one word alone or a longer word such as "Applications" is not enough.
TEST(AbcReader, StringsAndMarks) {
    struct Case {
        std::vector<std::string> strings;
        bool application;
    } cases[] = {
        {{"Application", "UIComponentDescriptor"}, true},
        {{"UIComponentDescriptor", "x", "Application"}, true},
        {{"Application"}, false},
        {{"UIComponentDescriptor"}, false},
        {{"Applications", "UIComponentDescriptor"}, false},
    };
    for (const auto& c : cases) {
        Builder a;
        // The count includes the implied entry 0, so two strings are announced as 3.
        a.u16(0).u16(0).v(0).v(0).v(0).v(static_cast<uint32_t>(c.strings.size() + 1));
        for (const auto& s : c.strings) a.s(s);
        a.v(0).v(0).v(0);
        AS3AbcTables t;
        // With the last argument true the parse ends after the constant pool and still counts as
        // complete; these blocks have no method count or later tables.
        t.Parse(a.b.data(), a.b.size(), SwfTag::DoABC, true);
        EXPECT_TRUE(t.Complete());
        EXPECT_EQ(t.IsApplicationBlock(), c.application) << c.strings[0];
    }
    // A zero byte ends the string.
    Builder a;
    // Count 2 means one string, here of length 3. All three bytes must be skipped although only
    // "a" is kept, or the zero counts after it would be misread.
    a.u16(0).u16(0).v(0).v(0).v(0).v(2).v(3).raw({'a', 0, 'b'}).v(0).v(0).v(0);
    AS3AbcTables t;
    ASSERT_TRUE(t.Parse(a.b.data(), a.b.size(), SwfTag::DoABC, true));
    EXPECT_EQ(t.StringAt(1), "a");
}

TEST(AbcReader, ParsesFromTheSwfHolder) {
    auto b = abcblocks::SampleBody(SwfTag::DoABC2);
    std::vector<uint8_t> tag(5, 0xEE);
    // The block starts five bytes into the buffer, so the holder's offset has to be honoured for
    // the class to be found.
    tag.insert(tag.end(), b.begin(), b.end());
    AS3AbcFile file(tag.data(), 5, static_cast<uint32_t>(b.size()), SwfTag::DoABC2, nullptr);
    AS3AbcTables t;
    EXPECT_TRUE(t.Parse(file));
    EXPECT_EQ(t.classes.size(), 1u);
}

// Every prefix of a block stops cleanly, keeps what it read and never reads past its end.
TEST(AbcReader, TruncatedBlocksStopWhereTheyEnd) {
    const auto full = abcblocks::SampleBody(SwfTag::DoABC2);
    // The full length is left out: each n gives a strict prefix, and the whole block is expected
    // to parse in SampleBlockTables.
    for (size_t n = 0; n < full.size(); ++n) {
        // The prefix gets its own buffer, so a memory checker can notice a read past n that would
        // go unseen inside the full block.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        AS3AbcTables t;
        EXPECT_FALSE(t.Parse(cut.data(), cut.size(), SwfTag::DoABC2)) << n;
        EXPECT_LE(t.StopOffset(), n);
        EXPECT_FALSE(t.StopReason().empty());
    }
    AS3AbcTables t;
    EXPECT_FALSE(t.Parse(nullptr, 0, SwfTag::DoABC));
}

// Counts that no block could hold stop the parse at once, without a large allocation.
TEST(AbcReader, HostileCountsAreBoundedByTheBytesLeft) {
    const uint32_t huge = 0xFFFFFFFFu;
    std::vector<std::vector<uint8_t>> blocks;
    for (int table = 0; table < 7; ++table) {  // each pool table
        Builder a;
        a.u16(0).u16(0);
        // Zero counts step over the earlier tables: with table at 3, the huge count lands on the
        // strings.
        for (int i = 0; i < table; ++i) a.v(0);
        a.v(huge).v(0).v(0);
        blocks.push_back(a.b);
    }
    auto afterPool = [](Builder& a) {
        a.u16(0).u16(0);
        for (int i = 0; i < 7; ++i) a.v(0);
    };
    {
        Builder a;  // methods, then a method's parameters, then options
        afterPool(a);
        // Builder(a) copies the shared prefix, so each chain extends the same bytes without
        // changing the others.
        blocks.push_back(Builder(a).v(huge).b);
        blocks.push_back(Builder(a).v(1).v(huge).v(0).b);
        // One method with no parameters, return type 0 and name 0; flag 0x08 announces defaults,
        // which makes the next number their count.
        blocks.push_back(Builder(a).v(1).v(0).v(0).v(0).u8(0x08).v(huge).b);
        blocks.push_back(Builder(a).v(0).v(huge).b);               // metadata
        blocks.push_back(Builder(a).v(0).v(1).v(0).v(huge).b);     // metadata items
        blocks.push_back(Builder(a).v(0).v(0).v(huge).b);          // classes
        // Name, base and flags come first. With flags 0 no protected namespace is stored, so the
        // huge number is read as the interface count.
        blocks.push_back(Builder(a).v(0).v(0).v(1).v(0).v(0).u8(0).v(huge).b);        // interfaces
        blocks.push_back(Builder(a).v(0).v(0).v(1).v(0).v(0).u8(0).v(0).v(0).v(huge).v(0).v(0).b);  // traits
        blocks.push_back(Builder(a).v(0).v(0).v(0).v(huge).b);     // scripts
        blocks.push_back(Builder(a).v(0).v(0).v(0).v(0).v(huge).b);  // bodies
        Builder body(a);
        // Four empty tables, one body, then its five leading numbers (method and limits), so the
        // next number is the code length.
        body.v(0).v(0).v(0).v(0).v(1).v(0).v(0).v(0).v(0).v(0);
        blocks.push_back(Builder(body).v(huge).b);                 // code length
        blocks.push_back(Builder(body).v(0).v(huge).b);            // exceptions
        // The 0x40 bit of the trait's kind byte says a metadata list follows.
        blocks.push_back(Builder(body).v(0).v(0).v(1).v(0).u8(0x47).v(huge).b);  // trait metadata
    }
    for (const auto& b : blocks) {
        AS3AbcTables t;
        EXPECT_FALSE(t.Parse(b.data(), b.size(), SwfTag::DoABC));
        // The reason is checked too, so a block that fails on some other error does not pass for a
        // bounded count.
        EXPECT_NE(t.StopReason().find("exceeds the bytes left"), std::string::npos) << t.StopReason();
        EXPECT_LE(t.StopOffset(), b.size());
    }
}

TEST(AbcReader, CorpusBlocksParseToTheirEnd) {
    const auto files = abcblocks::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    size_t blocks = 0;
    for (const auto& f : files) {
        for (const auto& blk : abcblocks::FromFile(f)) {
            ++blocks;
            const abcblocks::Counts want = abcblocks::Walk(blk.bytes, blk.tagCode);
            AS3AbcTables t;
            const bool ok = t.Parse(blk.bytes.data(), blk.bytes.size(), blk.tagCode);
            // The walker must succeed before its counts are worth comparing.
            ASSERT_TRUE(want.ok) << f;
            ASSERT_TRUE(ok) << f << ": " << t.StopReason();
            EXPECT_EQ(t.StopOffset(), blk.bytes.size()) << f;
            EXPECT_EQ(want.end, blk.bytes.size()) << f;
            EXPECT_EQ(t.pool.integers.size(), want.ints) << f;
            EXPECT_EQ(t.pool.uintegers.size(), want.uints) << f;
            EXPECT_EQ(t.pool.doubles.size(), want.doubles) << f;
            EXPECT_EQ(t.pool.strings.size(), want.strings) << f;
            EXPECT_EQ(t.pool.namespaces.size(), want.namespaces) << f;
            EXPECT_EQ(t.pool.nsSets.size(), want.nsSets) << f;
            EXPECT_EQ(t.pool.multinames.size(), want.multinames) << f;
            EXPECT_EQ(t.methods.size(), want.methods) << f;
            EXPECT_EQ(t.metadata.size(), want.metadata) << f;
            EXPECT_EQ(t.classes.size(), want.classes) << f;
            EXPECT_EQ(t.scripts.size(), want.scripts) << f;
            // Fatal on a mismatch, because the loop below indexes want.code with positions from
            // t.bodies.
            ASSERT_EQ(t.bodies.size(), want.bodies) << f;
            for (size_t i = 0; i < t.bodies.size(); ++i) {
                EXPECT_EQ(static_cast<size_t>(t.bodies[i].codeOffset), want.code[i].first);
                EXPECT_EQ(t.bodies[i].code.size(), want.code[i].second);
            }
        }
    }
    // Files that yield no block would otherwise let the test pass with nothing compared.
    EXPECT_GT(blocks, 0u);
}

}  // namespace
