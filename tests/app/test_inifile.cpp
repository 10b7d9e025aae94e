// The ini reader: encodings, size rules, entry lines, headers and lookups.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_folder.h"
#include "app/base/inifile.h"
#include "app_fakes.h"
#include "model/codepage.h"

namespace {

// Writes the byte-order mark FF FE and then each unit with its low byte first, so U+00D6 becomes
// D6 00. Units are copied as they are, surrogates included.
std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Sections and entries as one line of text: "[name]k=v;k=v|[name]..." (UTF-8).
std::string Dump(const CIniFile& ini) {
    // Entries come out in the key order of the map, not in file order: the lines "k=" and "=v"
    // give "=v;k=", as the empty key sorts first. A section without a header and one headed []
    // both print as "[]".
    std::string out;
    for (const auto& s : ini.Sections()) {
        if (!out.empty()) out += "|";
        out.append("[").append(Utf16ToUtf8(s->name)).append("]");
        bool first = true;
        for (const auto& [k, v] : s->values) {
            out.append(first ? "" : ";").append(Utf16ToUtf8(k)).append("=").append(Utf16ToUtf8(v));
            first = false;
        }
    }
    return out;
}

std::string Parse(const std::string& bytes, std::vector<std::string>* dropped = nullptr) {
    CIniFile ini("");
    // The sink has to be set before loading, since lines are dropped while the bytes are being
    // parsed.
    if (dropped) ini.droppedLineSink = [&](std::u16string_view l) { dropped->push_back(Utf16ToUtf8(l)); };
    EXPECT_TRUE(ini.LoadFromBytes(bytes.data(), bytes.size())) << bytes;
    return Dump(ini);
}

// Only tests that need real files use this fixture; the others hand their bytes straight to the
// parser.
class IniFiles : public test_files::TempFolder {};

}  // namespace

TEST(IniParse, EntryLinesAndHeaders) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // An entry with an odd number of equal signs splits at the middle one: with three, a=b=c=d has
    // the key "a=b" and the value "c=d". Two signs have no middle, so the line is dropped. The
    // header rows differ by line end: before CRLF only blanks may follow the bracket, while before
    // a bare LF one other character is allowed.
    const Case cases[] = {
        {"one sign splits, blanks kept", "[s]\r\n k = v \r\n", "[s] k = v "},
        {"two signs drop the line", "[s]\r\na=b=c\r\nx=1\r\n", "[s]x=1"},
        {"three signs split at the second", "[s]\r\na=b=c=d\r\n", "[s]a=b=c=d"},
        {"five signs split at the third", "[s]\na=b=c=d=e=f\n", "[s]a=b=c=d=e=f"},
        {"first value stays", "[s]\r\nk=1\r\nk=2\r\n", "[s]k=1"},
        {"no sign: dropped", "[s]\r\njust text\r\nk=\r\n=v\r\n", "[s]=v;k="},
        {"text before the first header is ignored", "a=1\r\n[s]\r\nb=2\r\n", "[s]b=2"},
        {"no header: one unnamed section", "a=1\r\nb=2", "[]a=1;b=2"},
        {"names differing in case merge under the first", "[Dict]\r\na=1\r\n[DICT]\r\nb=2\r\n", "[Dict]a=1;b=2"},
        {"header on the last line without a line feed is none", "[s]\r\na=1\r\n[t]", "[s]a=1"},
        {"other text after ] then CRLF: no header", "[s]\r\n[t] x\r\nb=2\r\n", "[s]b=2"},
        {"blanks after ]: a header", "[s]\r\n[t] \t \r\nb=2\r\n", "[s]|[t]b=2"},
        {"LF ends: one other character still opens", "[s]\n[t]x\nb=2\n", "[s]|[t]b=2"},
        {"LF ends: two other characters do not", "[s]\n[t]xy\nb=2\n", "[s]b=2"},
        {"text after the header's ] is a line", "[t]=\nk=v\n", "[t]=;k=v"},
        {"other text up to CRLF: no header at all", "[t]k=v\r\n", "[][t]k=v"},
        {"= before a bracketed word ending the line opens it", "[s]\r\nkey=[u]\r\nb=2\r\n", "[s]|[u]b=2"},
        {"a [ without ] ends the header search", "[s]\r\na=[x\r\n[t]\r\nb=2\r\n", "[s]a=[x;b=2"},
        {"a header without a line end closing it", "[s]\r\n[t\r\n]\r\n", "[s]"},
        {"nested brackets balance", "[a[b]]\r\nk=v\r\n", "[b]k=v"},
        {"empty name", "[]\r\nk=v\r\n", "[]k=v"},
    };
    // The row's name is printed on failure, as the texts themselves are hard to tell apart.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

// Both reasons for dropping a line are covered, no sign and two signs. The sink gets the lines in
// file order and without their line ends.
TEST(IniParse, DroppedLinesReachTheSink) {
    std::vector<std::string> dropped;
    Parse("[s]\r\nno sign\r\na=b=c\r\nk=v\r\n", &dropped);
    EXPECT_EQ(dropped, (std::vector<std::string>{"no sign", "a=b=c"}));
}

TEST(IniParse, EncodingsParseAlike) {
    const std::u16string text = u"[Sprache]\r\nDatei=\u00D6ffnen\r\n\u65E5\u672C=\u8A9E\r\n";
    // The literals are split after \x96 because a hex escape takes in every hex digit that
    // follows, and the f of "ffnen" is one.
    const std::string expected = "[Sprache]Datei=\xC3\x96" "ffnen;\xE6\x97\xA5\xE6\x9C\xAC=\xE8\xAA\x9E";
    EXPECT_EQ(Parse(Utf16File(text)), expected);
    EXPECT_EQ(Parse(Utf16ToUtf8(text)), expected);
    EXPECT_EQ(Parse("\xEF\xBB\xBF" + Utf16ToUtf8(text)), expected);  // UTF-8 byte-order mark skipped
    // Not UTF-8: Windows-1252.
    EXPECT_EQ(Parse("[s]\r\nk=\xD6" "ffnen \x80\r\n"), "[s]k=\xC3\x96" "ffnen \xE2\x82\xAC");
    // Without a byte-order mark the text ends at its first NUL; in UTF-16 a NUL ends a line.
    EXPECT_EQ(Parse(std::string("[s]\r\na=1\0\r\nb=2\r\n", 16)), "[s]a=1");
    // The length is given because the text holds a NUL, at which a plain literal would end: 5
    // units of header line, 3 of a=1, the NUL, 3 of b=2 and 2 of line end make 14.
    EXPECT_EQ(Parse(Utf16File(std::u16string(u"[s]\r\na=1\0b=2\r\n", 14))), "[s]a=1;b=2");
    // An odd trailing byte of UTF-16 text is not a unit.
    EXPECT_EQ(Parse(Utf16File(u"[s]\r\na=1") + "x"), "[s]a=1");
}

TEST(IniParse, SizeRules) {
    CIniFile ini("");
    // Fewer than three bytes are refused whatever they hold, and three are enough, as "a=1" shows
    // below.
    EXPECT_FALSE(ini.LoadFromBytes("\xFF\xFE", 2));
    EXPECT_FALSE(ini.LoadFromBytes("a=", 2));
    EXPECT_FALSE(ini.LoadFromBytes("", 0));
    EXPECT_TRUE(ini.LoadFromBytes("a=1", 3));
    EXPECT_TRUE(ini.LoadFromBytes("\xFF\xFE\x00", 3));  // a BOM and a half unit: nothing usable
    // Either no section or a single one is accepted here; the test leaves open which.
    EXPECT_TRUE(ini.Sections().size() <= 1);
    // One byte over the limit, the smallest size that must be refused.
    std::string big(CIniFile::kMaxFileSize + 1, 'a');
    EXPECT_FALSE(ini.LoadFromBytes(big.data(), big.size()));
    // The same object loaded successfully before, so a refused load must also leave no sections
    // from an earlier one.
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniParse, Lookups) {
    CIniFile ini("");
    const std::string text = "top=1\r\n[Dict]\r\nOpen=Auf\r\nopen=auf\r\n[Other]\r\nk=v\r\n";
    ASSERT_TRUE(ini.LoadFromBytes(text.data(), text.size()));
    // The two flags have opposite senses: true makes FindSection ignore case, but makes GetValue
    // compare exactly.
    EXPECT_EQ(ini.FindSection(u"dict", false), nullptr);
    const IniSection* dict = ini.FindSection(u"dict", true);
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(ini.FindSection(u"Dict", false), dict);
    // nullopt asks for the section without a header, which exists only when the file has no header
    // at all, as in plain below.
    EXPECT_EQ(ini.FindSection(std::nullopt, true), nullptr);  // text before the header is ignored
    EXPECT_EQ(*CIniFile::GetValue(dict, u"Open", true), u"Auf");
    EXPECT_EQ(CIniFile::GetValue(dict, u"OPEN", true), nullptr);
    // Case-insensitive: the first key in map order ("Open" < "open").
    EXPECT_EQ(*CIniFile::GetValue(dict, u"OPEN", false), u"Auf");
    // A null section is allowed and gives null, so the result of FindSection can be passed on
    // unchecked.
    EXPECT_EQ(CIniFile::GetValue(nullptr, u"k", false), nullptr);

    CIniFile plain("");
    ASSERT_TRUE(plain.LoadFromBytes("k=v\n", 4));
    EXPECT_EQ(*CIniFile::GetValue(plain.FindSection(std::nullopt, false), u"k", true), u"v");
}

TEST_F(IniFiles, LoadReadsTheFile) {
    Put(Path("de.lng"), Utf16File(u"[Dict]\r\nFile=Datei\r\n"));
    CIniFile ini(Path("de.lng"));
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(Dump(ini), "[Dict]File=Datei");
    EXPECT_TRUE(ini.Load());  // loading again does not double anything
    EXPECT_EQ(Dump(ini), "[Dict]File=Datei");
    Put(Path("bom"), "\xFF\xFE");
    // The two-byte rule applies to files as well. A missing file and a folder given as the path
    // also make Load return false.
    EXPECT_FALSE(CIniFile(Path("bom")).Load());
    EXPECT_FALSE(CIniFile(Path("missing")).Load());
    EXPECT_FALSE(CIniFile(dir_.string()).Load());
}

TEST(IniParse, FuzzSeedCorpusIsCurrent) {
    // Copies by iterators, so the zero bytes of the UTF-16 seed are kept.
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Each seed takes another way through the reader: UTF-16 with sections that merge, a lone D6
    // that is not UTF-8 and so falls back to Windows-1252, and odd headers with mixed line ends.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"utf16.ini", bytes(Utf16File(u"[Dict]\r\nFile=Datei\r\n\u65E5=\u8A9E\r\n[dict]\r\nx=1\r\n"))},
        {"ansi.ini", bytes("top=1\r\n[S]\r\nk=\xD6\r\na=b=c\r\na=b=c=d\r\n")},
        {"quirks.ini", bytes("[s]\nkey=[u]\n[a[b]]\r\n[t] x\r\n[w\r\n]\r\n[last]")},
    };
    // Each seed must load and give at least one section, so a seed that the size rules turn away
    // at once fails here.
    for (const auto& [name, b] : seeds) {
        CIniFile ini("");
        EXPECT_TRUE(ini.LoadFromBytes(b.data(), b.size())) << name;
        EXPECT_FALSE(ini.Sections().empty()) << name;
    }
    apptest::CheckSeeds("ini", seeds);
}
