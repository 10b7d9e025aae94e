// The language files, the offered list, the LANGID mapping and the start-up fallback chain.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "app/base/languages.h"

namespace {

class Languages : public test_files::TempFolder {
protected:
    // Writes "<name>.ini" offering langid with a one-line dictionary.
    std::string Lang(const std::string& name, const std::string& langid, const std::string& enabled = "1",
                     const std::string& dict = "[dict]\r\nOpen=Offnen\r\n") {
        const std::string path = Path(name + ".ini");
        Put(path, "[main]\r\nenabled=" + enabled + "\r\nlangid=" + langid + "\r\n" + dict);
        return path;
    }

    CLanguageSet ScanHere(const std::vector<std::string>& extraFolders = {}) {
        CLanguageSet set;
        std::vector<std::string> folders{dir_.string()};
        folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
        set.Scan(folders, [](uint16_t id) { return id != 0x0001; },  // 0x0001 stands for an unsupported id
                 [](uint16_t id) { return "lang" + std::to_string(id); });
        return set;
    }

    static std::vector<uint16_t> Ids(const CLanguageSet& set) {
        std::vector<uint16_t> ids;
        for (const LanguageEntry& e : set.Entries()) ids.push_back(e.langId);
        return ids;
    }
};

TEST(LanguageNumbers, ParseIniNumber) {
    EXPECT_EQ(ParseIniNumber(u"1031"), 1031u);
    EXPECT_EQ(ParseIniNumber(u" 0x407 "), 0x407u);
    EXPECT_EQ(ParseIniNumber(u"0XfFfF"), 0xFFFFu);
    EXPECT_EQ(ParseIniNumber(u"4294967295"), 0xFFFFFFFFu);
    for (const char16_t* bad : {u"", u"0x", u"-1", u"12a", u"0x1g", u"4294967296", u"1 2", u"\u0661"}) {
        EXPECT_FALSE(ParseIniNumber(bad).has_value());
    }
}

TEST_F(Languages, OfferedFilesAndRefusedOnes) {
    Lang("b_german", "0x407");
    Lang("a_french", "1036");
    Lang("c_enabled2", "0x410", "2");                          // "enabled" 2 is refused
    Lang("d_english", "1033");                                 // English is built in
    Lang("e_nodict", "0x411", "1", "[other]\r\nx=y\r\n");      // no dictionary
    Lang("f_unsupported", "0x0001");
    Lang("g_zero", "0x10000");                                 // low 16 bits 0
    Lang("h_junk", "0x40x");
    Put(Path("i_short.ini"), "[m");                            // too short to be read
    Put(Path("notes.txt"), "[main]\nenabled=1\nlangid=0x413\n[dict]\n");
    std::filesystem::create_directory(Path("dir.ini"));
    ASSERT_EQ(mkfifo(Path("pipe.ini").c_str(), 0600), 0);    // never opened: no reader would come
    const CLanguageSet set = ScanHere({Path("missing")});
    EXPECT_EQ(Ids(set), (std::vector<uint16_t>{0x409, 0x40C, 0x407}));
    EXPECT_EQ(set.Entries()[0].iniPath, "");
    EXPECT_EQ(set.Entries()[0].displayName, "lang1033");
    EXPECT_EQ(set.Entries()[2].iniPath, Path("b_german.ini"));
}

TEST_F(Languages, OversizedFileIsPassedOver) {
    std::string big = "[main]\nenabled=1\nlangid=0x407\n[dict]\n";
    big.append(kMaxLanguageFileSize, 'x');
    Put(Path("big.ini"), big);
    EXPECT_EQ(Ids(ScanHere()), (std::vector<uint16_t>{0x409}));
    std::map<std::string, std::string> dict{{"stale", "entry"}};
    EXPECT_FALSE(LoadDictionary(Path("big.ini"), dict));
    EXPECT_TRUE(dict.empty());
}

TEST_F(Languages, ScanRunsOnceAndLaterFoldersFollow) {
    Lang("de", "0x407");
    const std::filesystem::path user = dir_ / "user";
    std::filesystem::create_directory(user);
    Put((user / "de2.ini").string(), "[main]\nenabled=1\nlangid=0x407\n[dict]\nOpen=Auf\n");
    CLanguageSet set = ScanHere({user.string()});
    EXPECT_EQ(Ids(set), (std::vector<uint16_t>{0x409, 0x407, 0x407}));
    // The first of two files of one language is the one used.
    ASSERT_NE(set.FindEntry(0x407), nullptr);
    EXPECT_EQ(set.FindEntry(0x407)->iniPath, Path("de.ini"));
    EXPECT_EQ(set.FindEntry(0x40C), nullptr);
    Lang("fr", "0x40C");
    set.Scan({dir_.string()}, nullptr, nullptr);
    EXPECT_EQ(set.Entries().size(), 3u);
}

TEST_F(Languages, MapLanguageId) {
    Lang("a", "0x404");   // Chinese (Taiwan)
    Lang("b", "0x807");   // German (Switzerland)
    Lang("c", "0x407");   // German (Germany), the later German entry
    Lang("d", "0x804");   // Chinese (PRC), the later Chinese entry
    const CLanguageSet set = ScanHere();
    struct Case {
        uint16_t in, out;
    };
    const Case cases[] = {
        {0x409, 0x409},  {0x809, 0x409},   // English (United Kingdom) is English
        {0x0C04, 0x404}, {0x1404, 0x404},  // Hong Kong, Macau: the Taiwan file
        {0x1004, 0x804},                   // Singapore: PRC
        {0x807, 0x807},  {0x407, 0x407},   // exact matches
        {0xC07, 0x407},                    // Austria: the later of the two German entries
        {0x40C, 0xFFFF}, {0xFFFF, 0xFFFF}, // nothing offered
    };
    for (const Case& c : cases) EXPECT_EQ(set.MapLanguageId(c.in), c.out) << std::hex << c.in;

    // Without a Taiwan file Hong Kong falls to the last Chinese entry.
    CLanguageSet prcOnly;
    std::filesystem::remove(Path("a.ini"));
    prcOnly.Scan({dir_.string()}, nullptr, nullptr);
    EXPECT_EQ(prcOnly.MapLanguageId(0x0C04), 0x804);
}

TEST_F(Languages, LoadDictionary) {
    std::map<std::string, std::string> dict{{"old", "entry"}};
    ASSERT_TRUE(LoadDictionary(Lang("de", "0x407", "1", "[dict]\r\nOpen=\xC3\x96" "ffnen\r\nSave=Speichern\r\n"), dict));
    EXPECT_EQ(dict, (std::map<std::string, std::string>{{"Open", "\xC3\x96" "ffnen"}, {"Save", "Speichern"}}));

    // A missing "langid" is accepted; a broken one, a missing section or file is not.
    const std::string noId = Path("noid.ini");
    Put(noId, "[main]\nenabled=1\n[dict]\na=b\n");
    EXPECT_TRUE(LoadDictionary(noId, dict));
    EXPECT_EQ(dict.size(), 1u);
    for (const std::string& path : {Lang("zero", "0"), Lang("text", "abc"), Lang("nodict", "0x407", "1", ""),
                                    Path("absent.ini")}) {
        EXPECT_FALSE(LoadDictionary(path, dict)) << path;
        EXPECT_TRUE(dict.empty());
    }
}

TEST_F(Languages, StartupChain) {
    Lang("de", "0x407");
    const CLanguageSet set = ScanHere();
    struct Case {
        uint16_t stored, system;
        std::vector<uint16_t> working;  // languages whose switch succeeds
        std::optional<uint16_t> result;
        std::vector<uint16_t> tried;
    };
    const Case cases[] = {
        // No stored choice: the mapped system language.
        {0xFFFF, 0xC07, {0x407, 0x409}, 0x407, {0x407}},
        {0xFFFF, 0x809, {0x409}, 0x409, {0x409}},
        // No stored choice, a system language with nothing offered: tried as it is, then English.
        {0xFFFF, 0x40C, {0x409}, 0x409, {0x40C, 0x409}},
        // A stored choice that fails falls back on the system language, then English.
        {0x407, 0x40C, {0x40C, 0x409}, 0x40C, {0x407, 0x40C}},
        {0x407, 0x40C, {0x409}, 0x409, {0x407, 0x40C, 0x409}},
        // English stored or the system's: never tried twice; nothing works: no language.
        {0x409, 0x409, {}, std::nullopt, {0x409}},
        {0x407, 0x409, {}, std::nullopt, {0x407, 0x409}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> tried;
        const auto result = ChooseStartupLanguage(c.stored, c.system, set, [&](uint16_t id) {
            tried.push_back(id);
            return std::find(c.working.begin(), c.working.end(), id) != c.working.end();
        });
        EXPECT_EQ(result, c.result) << std::hex << c.stored << " " << c.system;
        EXPECT_EQ(tried, c.tried) << std::hex << c.stored << " " << c.system;
    }
}

}  // namespace

namespace {

TEST(LanguageNumbers, UnescapeDictText) {
    EXPECT_EQ(UnescapeDictText("Zoom In\\nZoom in"), "Zoom In\nZoom in");
    EXPECT_EQ(UnescapeDictText("a\\bb"), "a\bb");  // backslash b is U+0008
    EXPECT_EQ(UnescapeDictText("\\t\\r\\\\\\\""), "\t\r\\\"");
    EXPECT_EQ(UnescapeDictText("C:\\x\\"), "C:\\x\\");  // other escapes and a final backslash stay
    EXPECT_EQ(UnescapeDictText("\\\\n"), "\\n");
}

}  // namespace
