// The parsed tag model: lookups, collection, names and properties.
#include <gtest/gtest.h>

#include "swf/swftags.h"

TEST(SwfTagModel, FindTagPrefersTheDictionaryAndHonoursRecursion) {
    // The tags live on the stack and are linked by address, so a tree that deleted its children
    // would crash here.
    CSWFTag root(0, kSwfRootTimelineCode, 0, 0, 0), a(5, SwfTag::DefineShape, 0, 0, 0), b(6, SwfTag::DefineSprite, 0, 0, 0), c(7, SwfTag::DefineShape, 0, 0, 0), late(5, SwfTag::DefineBits, 0, 0, 0);
    root.AddChild(&a);
    root.AddChild(&b);
    b.AddChild(&c);
    root.children.push_back(&late);  // appended without entering the dictionary
    EXPECT_EQ(root.FindTag(5, false), &a);
    EXPECT_EQ(root.FindTag(7, false), nullptr);
    EXPECT_EQ(root.FindTag(7, true), &c);
    // Tags a and late share id 5. The plain lookup gives the dictionary entry a; asking for the
    // code as well must get past it to reach late.
    EXPECT_EQ(root.FindTagByIdAndCode(5, SwfTag::DefineBits, false), &late);
    EXPECT_EQ(root.FindTagByIdAndCode(7, ToSwfTag(0x102), true), &c);  // low 8 bits of the code
    // Links that form a cycle are walked once.
    c.AddChild(&b);
    EXPECT_EQ(root.FindTag(99, true), nullptr);
    std::vector<CSWFTag*> all;
    root.CollectTags(all);
    // The four are a, b, c and late: the root does not list itself, and the cycle between b and c
    // adds no repeats.
    EXPECT_EQ(all.size(), 4u);
}

TEST(SwfTagModel, CollectTagsListsSharedLinksOnceBeforeTheirUsers) {
    CSWFTag root(0, kSwfRootTimelineCode, 0, 0, 0), a(1, SwfTag::DefineSprite, 0, 0, 0), b(2, SwfTag::DefineSprite, 0, 0, 0), c(3, SwfTag::DefineShape, 0, 0, 0);
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&c);
    b.AddChild(&c);
    std::vector<CSWFTag*> out;
    root.CollectTags(out);
    // A tag is listed after its children: a first brings in c, then itself; under b, c is already
    // listed, so only b follows.
    EXPECT_EQ(out, (std::vector<CSWFTag*>{&c, &a, &b}));
}

TEST(SwfTagModel, NamesKindsAndProperties) {
    CSWFTag shape(12, SwfTag::DefineShape, 3, 0, 0);
    shape.name = "logo";
    EXPECT_EQ(shape.GetDisplayName(true, true), "shape 12 (logo)");
    EXPECT_EQ(shape.GetDisplayName(false, false), "shape12");
    CSWFTag frame(0, SwfTag::ShowFrame, 4, 0, 0);
    // A frame is numbered from the third constructor argument plus one, so 4 shows as 5; the
    // export tag below shows its 9 unchanged.
    EXPECT_EQ(frame.GetDisplayName(true, false), "frame 5");
    CSWFTag exp(0, SwfTag::ExportAssets, 9, 0, 0);
    EXPECT_EQ(exp.GetDisplayName(false, false), "Export Assets9");
    EXPECT_STREQ(CSWFTag::GetTagName(300), "unknown");
    EXPECT_STREQ(CSWFTag::GetTagName(16), "unknown");
    EXPECT_STREQ(CSWFTag::GetTagName(SwfTag::DefineFontName), "DefineFontName");
    EXPECT_EQ(CSWFTag(0, SwfTag::DefineFontInfo2, 0, 0, 0).GetKindNumber(), 21);
    EXPECT_EQ(CSWFTag(0, SwfTag::DefineBinaryData, 0, 0, 0).GetKindName(), "DefineBinaryData");
    shape.AddProperty("A", int32_t{-3});
    shape.AddProperty("A", 0.1);
    shape.AddProperty("B", true);
    shape.SetProperty("A", "x");
    // AddProperty appends even when the name exists, so there are two "A" entries. SetProperty
    // replaced the first, -3, and left 0.1 alone.
    EXPECT_EQ(shape.propertyValues, (std::vector<std::string>{"x", "0.1", "yes"}));
    // A name not yet present is appended.
    shape.SetProperty("C", "new");
    EXPECT_EQ(shape.propertyNames.back(), "C");
}

TEST(SwfTagModel, SegmentsHoldTheirBytesWithoutCopying) {
    const uint8_t code[] = {0x07, 0x00};
    CSWFActionSegment seg(code, 2, 6, CSWFActionSegment::kInitAction, 0, nullptr, 0, 3);
    // The segment keeps the caller's pointer, so the array must outlive it.
    EXPECT_EQ(seg.Bytes(), code);
    EXPECT_EQ(seg.GetInitActionOption(), 3);
    EXPECT_EQ(seg.SpriteId(), -1);
    seg.SetSpriteAndFrame(5, 0);
    EXPECT_EQ(seg.SpriteId(), 5);
    std::vector<uint8_t> copy;
    EXPECT_TRUE(seg.CopyBytes(copy));
    EXPECT_EQ(copy, (std::vector<uint8_t>{0x07, 0x00}));
    CSWFActionSegment empty(nullptr, 10, 6, 1, 0, nullptr, 0, 0);
    copy = {9};
    // A null pointer fails the copy despite the stated length of 10, and the output vector keeps
    // its old contents.
    EXPECT_FALSE(empty.CopyBytes(copy));
    EXPECT_EQ(copy, (std::vector<uint8_t>{9}));
    EXPECT_EQ(empty.Decompile(1, 0, 4), "");  // no decompiler installed

    const uint8_t abc[] = {1, 2, 3, 4, 5};
    AS3AbcFile file(abc, 1, 3, SwfTag::DoABC2, nullptr);
    AS3AbcFile copied = file;
    uint32_t len, off;
    SwfTag tagCode;
    const uint8_t* p = copied.GetBuffer(len, tagCode, off);
    EXPECT_NE(p, abc + 1);
    // Offset 1 and length 3 select 2, 3, 4, held in a separate buffer, unlike the segment above.
    EXPECT_EQ(std::vector<uint8_t>(p, p + len), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(tagCode, SwfTag::DoABC2);
    EXPECT_EQ(off, 1u);
}
