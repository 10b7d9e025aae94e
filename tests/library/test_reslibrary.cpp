// The resource library's engine side: the category order of a folder, the keyword search over the
// packages, and the keyword editor's line map, selections, save and load.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/reslibrary.h"
#include "library/respackage.h"
#include "platform/files.h"
#include "tests/library/package_fixtures.h"
#include "tests/support/temp_folder.h"

using namespace pkgtest;

namespace {

// Checks the engine side of the resource library against small packages and keyword files written
// to a temporary folder. A folder listing gives titles and paths; the search goes through that
// list, takes a package whole when its title matches, and picks single items by the keyword lines
// of the text files. A keyword's line number, counted from 0 over non-blank lines, is the item's
// index, and the line map ties caret positions in the editor's text to the same indexes.
class ResLibraryTest : public test_files::TempFolder {
protected:
    static void SetUpTestSuite() { importtest::RegisterTypes(); }
    // Binary mode keeps line ends and non-text bytes as given. A failed assertion leaves just this
    // helper, not the calling test.
    void Put(const std::string& name, std::string_view bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(bool(out));
    }
    void PutPackage(const std::string& name, const Bytes& movie) const {
        Bytes file;
        ASSERT_TRUE(BuildResourcePackage(movie.data(), movie.size(), file));
        Put(name, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    }
    std::vector<std::string> Titles(const std::vector<ResCategory>& cats) const {
        std::vector<std::string> out;
        for (const auto& c : cats) out.push_back(c.title);
        return out;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

// Titles starting with "Shape" go to the front, each before those found earlier: Shape Basic, then
// Shape Stars, come out as Shape Stars, Shape Basic. The first title equal to "Others" in any case
// goes to the end.
TEST_F(ResLibraryTest, CategoryOrder) {
    struct Case {
        const char* name;
        Strings found;
        Strings shown;
    } cases[] = {
        {"shapes first, last found first; Others last",
         {"Shape Basic", "Animals", "Shape Stars", "Others"},
         {"Shape Stars", "Shape Basic", "Animals", "Others"}},
        {"Others in any case", {"others", "Birds", "Animals"}, {"Birds", "Animals", "others"}},
        {"the prefix is case-sensitive", {"shape x", "Shapes", "Shape"}, {"Shape", "Shapes", "shape x"}},
        {"a second Others stays among the rest", {"Others", "OTHERS", "A"}, {"OTHERS", "A", "Others"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ResCategory> found;
        for (const auto& t : c.found) found.push_back({t, "/r/" + t + ".pdv"});
        const std::vector<ResCategory> shown = OrderResourceCategories(found);
        EXPECT_EQ(Titles(shown), c.shown);
        for (const auto& s : shown) EXPECT_EQ(s.path, "/r/" + s.title + ".pdv");
    }
}

TEST_F(ResLibraryTest, FolderListingIsSortedAndTakesOnlyPackageFiles) {
    Put("b.pdv", "x");
    Put("a.pdv", "x");
    Put("C.PDV", "x");
    Put("notes.txt", "x");
    Put(".pdv", "x");
    std::filesystem::create_directory(Path("dir.pdv"));
    const std::vector<ResCategory> list = ListResourcePackages(Path(""));
    // Byte order puts the capital C before a and b. The extension matches in any case, but a
    // folder, and a name that is nothing but the extension, are left out.
    EXPECT_EQ(Titles(list), (Strings{"C", "a", "b"}));
    EXPECT_EQ(list[1].path, Path("a.pdv"));
    EXPECT_TRUE(ListResourcePackages(Path("missing")).empty());
}

TEST_F(ResLibraryTest, SearchOverPackages) {
    PutPackage("Animals.pdv", ThreeElementMovie());
    PutPackage("Stars.pdv", ThreeElementMovie());
    PutPackage("Plain.pdv", OneElementMovie());
    Put("Stars.txt", "sun moon\r\n\r\n cat  \r\nplanet\r\n");
    Put("Plain.txt", "Cat\n");
    Put("Broken.pdv", "ZVPDRF");
    Put("Broken.txt", "cat\n");
    const std::vector<ResCategory> all = ListResourcePackages(Path(""));
    struct Case {
        const char* name;
        std::string keyword;
        uint32_t count;
    } cases[] = {
        {"a title ignoring case and blanks adds the package and keyword matches", "  aNimals\t", 3},
        {"keyword lines of several packages; a damaged package adds nothing", "CAT", 2},
        {"no match", "rain", 0},
        {"the title of a damaged package", "broken", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResItemList list;
        // The list starts with three items, so a count of 0 shows that old items are removed, not
        // merely that none were added.
        ASSERT_TRUE(list.LoadPackage(Path("Animals.pdv")) == 3u);
        const std::optional<uint32_t> n = SearchResourcePackages(all, c.keyword, list);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(*n, c.count);
        EXPECT_EQ(list.items.size(), c.count);
    }
    // The later package's items stand first: Stars (item 1) before Plain (item 0).
    ResItemList list;
    ASSERT_EQ(SearchResourcePackages(all, "cat", list), std::optional<uint32_t>(2));
    ResItemList stars, plain;
    stars.LoadPackage(Path("Stars.pdv"));
    plain.LoadPackage(Path("Plain.pdv"));
    // The items come from separate loads, so they are compared by record offset. The two offsets
    // cannot be confused: the record of a one-item package starts at 12 + 1601 * 4 = 6416, those
    // of a three-item package at 19224 or later.
    EXPECT_EQ(list.items[0]->Offset(), stars.items[1]->Offset());
    EXPECT_EQ(list.items[1]->Offset(), plain.items[0]->Offset());
    // An empty keyword leaves the list alone.
    EXPECT_EQ(SearchResourcePackages(all, " \t", list), std::nullopt);
    EXPECT_EQ(list.items.size(), 2u);
}

TEST_F(ResLibraryTest, KeywordFilesOverTheCapAreNotRead) {
    PutPackage("Big.pdv", OneElementMovie());
    std::string big = "cat\n";
    big.resize(kKeywordFileMaxBytes + 1, ' ');
    Put("Big.txt", big);
    std::vector<uint32_t> found;
    SearchKeywordFile(Path("Big.txt"), "cat", found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(LoadKeywordFile(Path("Big.txt")), std::nullopt);
    big.resize(kKeywordFileMaxBytes);
    Put("Big.txt", big);
    SearchKeywordFile(Path("Big.txt"), "cat", found);
    EXPECT_EQ(found, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(LoadKeywordFile(Path("Big.txt")).has_value());
}

// A record holds the positions skipped before the line's first character, its length without outer
// blanks, and that length with the trailing blanks. In the first case "cat  dog" is 8, or 9 with
// its blank, after a lead of 2; it ends at 2 + 9 = 11, and two breaks and a tab make the next lead
// 3. The longest value is the greatest third number.
TEST_F(ResLibraryTest, LineMap) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<KeyLineRecord> records;  // lead, trimmed, total
        int32_t longest;
    } cases[] = {
        {"blanks, empty line, tab", u"  cat  dog \n\n\tbird", {{2, 8, 9}, {3, 4, 4}}, 9},
        {"CR LF: the lead counts both breaks", u"a\r\nb", {{0, 1, 1}, {2, 1, 1}}, 1},
        {"blank lines only", u"  \n\t\n \r\n", {}, 0},
        {"empty", u"", {}, 0},
        {"trailing blanks at the end of the text", u"x  ", {{0, 1, 3}}, 3},
        {"astral characters take two positions", u"\U0001F431 cat\nb", {{0, 6, 6}, {1, 1, 1}}, 6},
        {"blank lines between", u"a\n \n\n  b", {{0, 1, 1}, {6, 1, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyLineMap map = MapLineToItem(c.text);
        EXPECT_EQ(map.records, c.records);
        EXPECT_EQ(map.longest, c.longest);
    }
}

TEST_F(ResLibraryTest, CaretAndItemSelections) {
    // "  cat  dog " / "" / " bird" / "\U0001F431x  " / "last"
    const std::u16string text = u"  cat  dog \n\n\tbird\n\U0001F431x  \nlast";
    const KeyLineMap map = MapLineToItem(text);
    ASSERT_EQ(map.records.size(), 4u);
    // An item owns the carets behind its first character up to the end of its trailing blanks. The
    // first line starts at 2 and ends at 11, so 3 to 11 give item 0; "bird" starts at 14, so 12 to
    // 14 still give -1.
    struct Caret {
        int32_t position;
        std::optional<int32_t> item;
    } carets[] = {
        {0, -1}, {2, -1},   // before the first character
        {3, 0},  {10, 0},   // just after the last character
        {11, 0},            // in the trailing blank
        {12, -1}, {14, -1},  // the empty line and the tab before "bird"
        {15, 1}, {18, 1},   {22, 2}, {24, 2},
        {25, -1}, {26, 3}, {29, 3},
        {30, std::nullopt},  // behind the last line
    };
    for (const Caret& c : carets) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(map.ItemAtCaret(c.position), c.item);
    }
    struct Pick {
        int32_t item;
        // Start and end, the end not included. Trailing blanks stay outside: item 2 runs from 19
        // to 22 and its two blanks follow. Item -1 selects the same text as item 0.
        std::optional<std::pair<int32_t, int32_t>> selection;
        std::u16string selected;
    } picks[] = {
        {-1, std::make_pair(2, 10), u"cat  dog"},
        {0, std::make_pair(2, 10), u"cat  dog"},
        {2, std::make_pair(19, 22), u"\U0001F431x"},
        {3, std::make_pair(25, 29), u"last"},
        {4, std::nullopt, u""},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.item);
        EXPECT_EQ(map.SelectionForItem(p.item), p.selection);
        if (p.selection) {
            EXPECT_EQ(text.substr(size_t(p.selection->first), size_t(p.selection->second - p.selection->first)),
                      p.selected);
        }
    }
}

// Saving turns a run of blanks and tabs into one blank and puts CR LF between lines but not after
// the last.
TEST_F(ResLibraryTest, SaveAndLoad) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"blanks collapsed, empty line dropped, tab", u"  cat  dog \n\n\tbird", "cat dog\r\nbird"},
        {"tabs inside a line", u"a\t\t b\r\n", "a b"},
        {"astral and accented characters as UTF-8", u"\U0001F431 \u00E4\n", "\xF0\x9F\x90\xB1 \xC3\xA4"},
        {"blank lines only", u" \n\t\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeywordFileBytes(c.text), c.bytes);
    }
    const std::string path = Path("Animals.txt");
    ASSERT_TRUE(SaveKeywordFile(path, u"  cat  dog \n\n\tbird"));
    EXPECT_EQ(ReadFile(path), "cat dog\r\nbird");
    // Nothing to save leaves the file as it was.
    EXPECT_FALSE(SaveKeywordFile(path, u"  \n"));
    EXPECT_EQ(ReadFile(path), "cat dog\r\nbird");
    EXPECT_FALSE(SaveKeywordFile("", u"cat"));
    // Loading shows tabs as blanks and line ends as LF; Windows-1252 bytes are read as such.
    Put("k.txt", "\xEF\xBB\xBF" "a\tb\r\nc\rd\n\xC4");
    // The byte C4 at the end is no valid UTF-8, so the text is read as Windows-1252; the leading
    // byte order mark is dropped all the same.
    EXPECT_EQ(LoadKeywordFile(Path("k.txt")), std::optional<std::u16string>(u"a b\nc\nd\n\u00C4"));
    Put("u.txt", "\xF0\x9F\x90\xB1\r\n");
    EXPECT_EQ(LoadKeywordFile(Path("u.txt")), std::optional<std::u16string>(u"\U0001F431\n"));
    Put("empty.txt", "");
    // An empty file gives the same result as a missing one, so a caller cannot tell them apart.
    EXPECT_EQ(LoadKeywordFile(Path("empty.txt")), std::nullopt);
    EXPECT_EQ(LoadKeywordFile(Path("missing.txt")), std::nullopt);
}
