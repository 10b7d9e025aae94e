// The HTML token reader of edit texts, and the reader's text dump.
#include <gtest/gtest.h>

#include "swf/htmltoken.h"
#include "swf_fixtures.h"

using namespace swftest;

TEST(SwfHtmlTokens, TagsAttributesEntitiesAndUnclosedTags) {
    const std::u16string text = u"<font face='Arial' size=12 FACE=\"Other\" color = \"#FF0000\">a &amp;lt; b&gt;</font>";
    // Each successful HtmlReadToken call moves this cursor past the token it read, so the reads
    // below depend on their order.
    const char16_t* cursor = text.c_str();
    HtmlToken t;
    ASSERT_TRUE(HtmlReadToken(cursor, t));
    // Kind 0 is a tag and kind 1 a run of text. Tag and attribute names come back in upper case,
    // and a closing tag keeps its slash.
    EXPECT_EQ(t.kind, 0u);
    EXPECT_EQ(t.text, u"FONT");
    EXPECT_EQ(t.attributes.size(), 2u);  // the unquoted size is dropped, the first FACE wins
    EXPECT_EQ(t.attributes[u"FACE"], u"Arial");
    EXPECT_EQ(t.attributes[u"COLOR"], u"#FF0000");
    ASSERT_TRUE(HtmlReadToken(cursor, t));
    EXPECT_EQ(t.kind, 1u);
    EXPECT_EQ(t.text, u"a &lt; b>");  // one level of decoding only
    ASSERT_TRUE(HtmlReadToken(cursor, t));
    EXPECT_EQ(t.text, u"/FONT");
    EXPECT_FALSE(HtmlReadToken(cursor, t));

    const std::u16string open = u"x<p align='left'";
    cursor = open.c_str();
    ASSERT_TRUE(HtmlReadToken(cursor, t));
    EXPECT_EQ(t.text, u"x");
    EXPECT_FALSE(HtmlReadToken(cursor, t));
    // The unclosed tag yields no token, yet the cursor still ends on the terminating zero, so
    // nothing of it is left to be read again.
    EXPECT_EQ(*cursor, 0);
}

TEST(SwfDump, ListsFramesTagsAndErrors) {
    CSWFParse p;
    char* text = nullptr;
    size_t len = 0;
    FILE* dump = open_memstream(&text, &len);
    p.dump = dump;
    ASSERT_TRUE(Parse(p, Movie({{2, Body().U16(1).Rect(0, 20, 0, 20).U8(0).U8(0).U8(0).U8(0).Get()}, {120, Bytes(70, 1)}, {1, {}}})));
    p.Root().DumpTree(dump, 0);
    // With open_memstream, text and len are only valid after a flush or close, so the stream is
    // closed before the string is built. The buffer is malloc'd and the caller must free it.
    std::fclose(dump);
    const std::string out(text, len);
    std::free(text);
    EXPECT_NE(out.find("----- Reading the file header -----\n"), std::string::npos);
    EXPECT_NE(out.find("<----- dumping frame 0 file offset 0x"), std::string::npos);
    // Both numbers are hexadecimal: tag code 120 prints as 0x78 and the 70 body bytes as 0x46.
    EXPECT_NE(out.find("Unknown Tag:0x78 len:0x46\n"), std::string::npos);
    EXPECT_NE(out.find("tagShowFrame\n"), std::string::npos);
    EXPECT_NE(out.find("tagEnd\n"), std::string::npos);
    char line[128];
    std::snprintf(line, sizeof line, "\t//%-4u          %-15s          %u\n", 1u, "DefineShape", 0u);
    EXPECT_NE(out.find(line), std::string::npos);
    EXPECT_NE(out.find("//////////////// unknown0 begin ////////////////\n"), std::string::npos);
    EXPECT_EQ(out.find("ERROR: "), std::string::npos);

    // The listing stream gets the writer's source lines; switched off, nothing.
    char* listing = nullptr;
    size_t llen = 0;
    FILE* ls = open_memstream(&listing, &llen);
    CSWFParse q;
    q.listing = ls;
    ASSERT_TRUE(Parse(q, Movie({{1, {}}})));
    // Switched off only after the parse, so the ShowFrame line is already in the stream and just
    // the direct Log call is suppressed.
    q.listingEnabled = false;
    q.Log(ls, "not written\n");
    std::fclose(ls);
    EXPECT_NE(std::string(listing, llen).find("\tflashObjects->AddFObj(new FCTShowFrame());\n"), std::string::npos);
    EXPECT_EQ(std::string(listing, llen).find("not written"), std::string::npos);
    std::free(listing);
}
