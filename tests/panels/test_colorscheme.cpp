// The colour-scheme catalogue: reading, skipping bad entries, bounds and filtering.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "codec/png_glue.h"
#include "panels/colorscheme.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks how a colour-scheme catalogue is read from XML, which entries are dropped, and how the
// result is filtered. The tests build scheme elements, wrap them in a whole document and load that
// into a fresh library, then inspect its hues, groups and schemes. Filtered results are reduced to
// ids, so a case can state its expected schemes as a short list in catalogue order. Further tests
// decode group pictures, read from disk, use the process-wide instance and check the shipped
// catalogue against the same rules.
std::string Catalogue(const std::string& hues, const std::string& groups, const std::string& schemes)
{
    return "<?xml version=\"1.0\"?>\n<colorscheme><category><hue_list>" + hues + "</hue_list><group_list>" + groups +
           "</group_list></category><schema_list>" + schemes + "</schema_list></colorscheme>";
}

// Only the main colour, hue and group vary. A bad main colour is therefore the sole reason for an
// entry built here to be skipped. The lower-case sub2 also exercises lower-case hex digits:
// "0000ff" must load as 0xFF0000.
std::string Scheme(const std::string& main, const std::string& hue = "Red", const std::string& group = "Fun;")
{
    return "<s hue=\"" + hue + "\" group=\"" + group + "\" main=\"" + main + "\" sub1=\"00FF00\" sub2=\"0000ff\" sub3=\"FFFFFF\"/>";
}

std::vector<int32_t> Ids(const std::vector<ColorScheme>& s)
{
    std::vector<int32_t> ids;
    for (const auto& x : s) ids.push_back(x.id);
    return ids;
}

TEST(ColorScheme, ColourAttributesReadSixCharactersOtherCharactersAsZero) {
    // The text is in red, green, blue order, but the result keeps red in the lowest byte: "123456"
    // becomes 0x563412. A character that is no hex digit counts as 0, so "G0" gives a blue of 0
    // and the whole value is 0x0000FF.
    EXPECT_EQ(ParseSchemeColor("FF00G0"), 0x0000FFu);
    EXPECT_EQ(ParseSchemeColor("123456"), 0x563412u);
    EXPECT_EQ(ParseSchemeColor("abcdef"), 0xEFCDABu);
    // Any length other than six gives nullopt instead of a padded or shortened colour, so callers
    // can tell a bad attribute from real black, which is 0.
    EXPECT_EQ(ParseSchemeColor("FFF"), std::nullopt);
    EXPECT_EQ(ParseSchemeColor("1234567"), std::nullopt);
    EXPECT_EQ(ParseSchemeColor(""), std::nullopt);
}

TEST(ColorScheme, LoadsHuesGroupsAndSchemesSkippingBadEntriesWithoutUsingIds) {
    // "Bad" is dropped for its three-digit colour and the x element for its name. A group needs
    // its hex in a CDATA section: a line break inside it, an odd digit count, plain text or no
    // child at all drops the group, while an empty CDATA section keeps it with an empty picture. A
    // scheme lacking its sub colours is dropped just like one with a short main colour.
    const std::string xml = Catalogue(
        "<h desc=\"Red\" color=\"FF0000\"/><!-- note --><h desc=\"Bad\" color=\"F00\"/><x color=\"00FF00\"/>"
        "<h desc=\"Grün\" color=\"00ff00\"/>",
        "<g desc=\"Fun\"><![CDATA[89504e47]]></g>"
        "<g desc=\"Break\"><![CDATA[8950\n4e47]]></g>"
        "<g desc=\"Odd\"><![CDATA[895]]></g>"
        "<g desc=\"Plain\">8950</g>"
        "<g desc=\"NoKids\"/>"
        "<g desc=\"Empty\"><![CDATA[]]></g>",
        Scheme("FF00G0") + Scheme("FFF") + "<s hue=\"Red\" group=\"Fun;\" main=\"000000\"/>" + Scheme("00ff00", "Green", "MoreFun;"));
    ColorSchemeLibrary lib;
    ASSERT_TRUE(lib.LoadFromMemory(xml));
    ASSERT_EQ(lib.Hues().size(), 2u);
    EXPECT_EQ(lib.Hues()[0].desc, "Red");
    EXPECT_EQ(lib.Hues()[0].color, 0x0000FFu);
    EXPECT_EQ(lib.Hues()[1].desc, "Grün");  // UTF-8 kept
    ASSERT_EQ(lib.Groups().size(), 2u);
    EXPECT_EQ(lib.Groups()[0].desc, "Fun");
    EXPECT_EQ(lib.Groups()[0].image, (std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47}));
    EXPECT_EQ(lib.Groups()[1].desc, "Empty");
    EXPECT_TRUE(lib.Groups()[1].image.empty());
    ASSERT_EQ(lib.Schemes().size(), 2u);
    EXPECT_EQ(lib.Schemes()[0].id, 1);
    EXPECT_EQ(lib.Schemes()[0].main, 0x0000FFu);
    EXPECT_EQ(lib.Schemes()[0].sub2, 0xFF0000u);
    EXPECT_EQ(lib.Schemes()[1].id, 2);  // the skipped "FFF" scheme used no id
    EXPECT_EQ(lib.Schemes()[1].hue, "Green");
}

TEST(ColorScheme, OverlongCategoryPictureIsSkipped) {
    // The cap itself is still accepted. Going over it by two keeps the digit count even, so "Big"
    // can only fail for its length and not for half a byte.
    const std::string big(kMaxGroupHexChars + 2, 'a');
    const std::string fits(kMaxGroupHexChars, 'b');
    ColorSchemeLibrary lib;
    ASSERT_TRUE(lib.LoadFromMemory(Catalogue("", "<g desc=\"Big\"><![CDATA[" + big + "]]></g><g desc=\"Fits\"><![CDATA[" +
                                                     fits + "]]></g>", Scheme("000000"))));
    ASSERT_EQ(lib.Groups().size(), 1u);
    EXPECT_EQ(lib.Groups()[0].desc, "Fits");
    EXPECT_EQ(lib.Groups()[0].image.size(), kMaxGroupHexChars / 2);
}

TEST(ColorScheme, MissingOrDamagedFileLeavesTheCatalogueAsItWas) {
    ColorSchemeLibrary lib;
    ASSERT_TRUE(lib.LoadFromMemory(Catalogue("<h desc=\"Red\" color=\"FF0000\"/>", "", Scheme("000000"))));
    // Each text breaks one need: some content, well-formed XML, a root element, a category and a
    // schema_list that are both direct children of the root, and closed tags. The same library is
    // used throughout, so the one hue and one scheme must survive every failed load in turn.
    const std::vector<std::string> bad = {
        "", "not xml", "<a><category/></a>", "<a><schema_list/></a>", "<a><category><schema_list/></category></a>",
        "<?xml version=\"1.0\"?>", "<a><category/><schema_list>",
    };
    for (const std::string& x : bad) {
        EXPECT_FALSE(lib.LoadFromMemory(x)) << x;
        EXPECT_EQ(lib.Schemes().size(), 1u);
        EXPECT_EQ(lib.Hues().size(), 1u);
    }
    EXPECT_FALSE(lib.Load("/nonexistent/Effects/color.scheme"));
    EXPECT_EQ(lib.Schemes().size(), 1u);
    // An empty catalogue from an empty but well-formed file.
    EXPECT_TRUE(lib.LoadFromMemory("<a><category/><schema_list/></a>"));
    // A successful load replaces the earlier entries instead of adding to them. The root's name
    // does not matter, since "a" is accepted here.
    EXPECT_TRUE(lib.Schemes().empty());
    EXPECT_TRUE(lib.Hues().empty());
}

class ColorSchemeFile : public test_files::TempFolder {};

TEST_F(ColorSchemeFile, LoadsAFileFromDisk) {
    const std::string path = Path("color.scheme");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before Load opens it.
    std::ofstream(path, std::ios::binary) << Catalogue("", "", Scheme("112233") + Scheme("445566"));
    ColorSchemeLibrary lib;
    ASSERT_TRUE(lib.Load(path));
    EXPECT_EQ(lib.Schemes().size(), 2u);
}

TEST(ColorScheme, FilterMatchesHueExactlyAndWholeCategoryNames) {
    ColorSchemeLibrary lib;
    // The group attribute is a list of names separated by semicolons. Scheme 4 has an empty list,
    // so only the category "All" can return it; scheme 5 differs from "Red" in case only.
    ASSERT_TRUE(lib.LoadFromMemory(Catalogue("", "",
                                             Scheme("000001", "Red", "Fun;Nature;") + Scheme("000002", "Red", "MoreFun;") +
                                                 Scheme("000003", "Blue", "Business;Fun;") + Scheme("000004", "Nohue", "") +
                                                 Scheme("000005", "red", "Fun"))));
    struct Case { std::string hue, category; std::vector<int32_t> ids; };
    const std::vector<Case> cases = {
        {"All", "All", {1, 2, 3, 4, 5}},
        {"all", "ALL", {1, 2, 3, 4, 5}},
        {"Red", "All", {1, 2}},  // hue compared case-sensitively
        {"All", "Fun", {1, 3, 5}},  // not MoreFun; a last name without ";" still counts
        {"All", "MoreFun", {2}},
        {"Red", "Nature", {1}},
        {"All", "un", {}},
        {"Green", "All", {}},
    };
    for (const Case& c : cases) {
        std::vector<ColorScheme> out;
        lib.Filter(out, c.hue, c.category);
        EXPECT_EQ(Ids(out), c.ids) << c.hue << "/" << c.category;
    }
    EXPECT_TRUE(SchemeGroupHas("Business;Nature;", "Nature"));
    // The trailing semicolon must not leave an empty last name that an empty search would match.
    EXPECT_FALSE(SchemeGroupHas("Business;Nature;", ""));
}

TEST(ColorScheme, GroupPicturesDecodeWithinTheirPixelCap) {
    std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngArgb(pixels.data(), 16, 16, png));
    auto picture = DecodeSchemeGroupImage(png);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 16u);
    EXPECT_EQ(picture->pixels[0], 0xFF336699u);

    // A huge picture is refused before its pixels are decoded.
    std::vector<uint32_t> row(300 * 300, 0xFF000000u);
    std::vector<uint8_t> big;
    // Encoding works, so the refusal below comes from the decoder: 300 × 300 is 90,000 pixels,
    // against 256 in the accepted picture.
    ASSERT_TRUE(EncodePngArgb(row.data(), 300, 300, big));
    EXPECT_FALSE(DecodeSchemeGroupImage(big).has_value());
    // The first four bytes of a PNG signature are not a picture, and neither is the empty image
    // that a group with an empty CDATA section carries.
    EXPECT_FALSE(DecodeSchemeGroupImage({0x89, 0x50, 0x4E, 0x47}).has_value());
    EXPECT_FALSE(DecodeSchemeGroupImage({}).has_value());
}

TEST(ColorScheme, ProcessWideCatalogueIsCreatedOnceAndDestroyed) {
    ColorSchemeLibrary* a = ColorSchemeLibrary::Create();
    // The pointers are compared while the instance still exists; after Destroy the old one must
    // not be used.
    EXPECT_EQ(a, ColorSchemeLibrary::Create());
    ColorSchemeLibrary::Destroy();
    ColorSchemeLibrary::Destroy();  // twice is harmless
}

}  // namespace

namespace {
TEST(ColorScheme, ShippedCatalogueFillsTheSelectorAndEveryCategory) {
    ColorSchemeLibrary lib;
    ASSERT_TRUE(lib.Load(std::string(PLINDORIA_SOURCE_DIR) + "/res/Effects/color.scheme"));
    EXPECT_LE(lib.Hues().size(), 30u);  // the selector shows 30 cells
    // "All" is the word that Filter takes as no restriction, so the first hue cell shows every
    // scheme.
    EXPECT_EQ(lib.Hues().front().desc, "All");
    ASSERT_FALSE(lib.Groups().empty());
    for (const ColorSchemeGroup& g : lib.Groups()) {
        EXPECT_TRUE(DecodeSchemeGroupImage(g.image).has_value()) << g.desc;
        std::vector<ColorScheme> some;
        // Each group's name is used as the category, so a misspelt name in the data shows up here
        // as a category with no schemes.
        lib.Filter(some, "All", g.desc);
        EXPECT_FALSE(some.empty()) << g.desc;
    }
    // Ids count up from 1 over accepted entries only, so the last id equals the number of schemes.
    EXPECT_EQ(lib.Schemes().back().id, int32_t(lib.Schemes().size()));
}
}  // namespace
