#include "model/texthelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Hex(std::string_view s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

std::string Units(std::u16string_view s) {
    std::string out;
    char buf[8];
    for (char16_t u : s) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

}  // namespace

// ---- Narrow text (UTF-8 in memory) and UTF-16 -----------------------------------------------------

TEST(TextHelpers, AnsiAndWideStopAtNulAndReplaceGarbage) {
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(AnsiToWide("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(AnsiToWide("\xf0\x9f\x98\x80"), u"\U0001F600");
    EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(AnsiToWide(std::string("a\xff")), u"a\uFFFD");

    EXPECT_EQ(WideToAnsi(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(WideToAnsi(u"\u20ac"), "\xe2\x82\xac");
    EXPECT_EQ(WideToAnsi(u"\U0001F600"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(WideToAnsi(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t(0xDC00))), "\xef\xbf\xbd");

    EXPECT_EQ(AnsiToUtf8("plain \xc3\xa9\xf0\x9f\x98\x80"), "plain \xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(AnsiToUtf8(std::string("x\xc3" "y\0z", 5)), "x\xef\xbf\xbdy");

    EXPECT_EQ(CharToAnsi(u'A'), "A");
    EXPECT_EQ(CharToAnsi(u'\u00e9'), "\xc3\xa9");
    EXPECT_EQ(CharToAnsi(u'\0'), "");
    EXPECT_EQ(CharToAnsi(char16_t(0xD83D)), "\xef\xbf\xbd");

    EXPECT_EQ(FirstWideChar(""), 0);
    EXPECT_EQ(FirstWideChar("\xc3\xa9t\xc3\xa9"), 0x00E9);
    EXPECT_EQ(FirstWideChar("\xf0\x9f\x98\x80"), 0xD83D);
}

// The writer produces standard UTF-8, and Utf8ByteCount agrees with it byte for byte.
TEST(TextHelpers, WideToUtf8WritesStandardUtf8) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"A\u007f", "A\x7f"},
        {u"\u0080\u07ff", "\xc2\x80\xdf\xbf"},
        {u"\u0800\u20ac\uffff", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},                // a pair is one sequence, not six bytes
        {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // U+0000 is one zero byte, not C0 80
        {std::u16string{0xD83D, u'x'}, "\xef\xbf\xbdx"},      // unpaired surrogates
        {std::u16string{u'x', 0xDE00}, "x\xef\xbf\xbd"},
        {std::u16string{0xDE00, 0xD83D}, "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Units(c.units));
        std::string buffer = WideToUtf8Buffer(c.units.data(), c.units.size());
        EXPECT_EQ(Hex(buffer), Hex(c.utf8));
        EXPECT_EQ(buffer.c_str()[buffer.size()], '\0');
        EXPECT_EQ(Utf8ByteCount(c.units.data(), c.units.size()), c.utf8.size());
        EXPECT_EQ(WideToUtf8(c.units), c.utf8);
    }
    // A count that ends between the halves of a pair leaves the high half unpaired.
    const std::u16string pair = u"\U0001F600";
    EXPECT_EQ(WideToUtf8Buffer(pair.data(), 1), "\xef\xbf\xbd");
    EXPECT_EQ(Utf8ByteCount(pair.data(), 1), 3u);
    EXPECT_EQ(WideToUtf8Buffer(nullptr, 4), "");
    EXPECT_EQ(Utf8ByteCount(nullptr, 4), 0u);
}

TEST(TextHelpers, Utf8ToWideBufferDecodesOrFails) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::u16string> units;  // nullopt: malformed
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two-byte", "\xc3\xa9", u"\u00e9"},
        {"three-byte", "\xe2\x82\xac", u"\u20ac"},
        {"four-byte", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"old surrogate triples", "\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},
        {"old lone surrogate kept", "a\xed\xa0\xbd", std::u16string{u'a', 0xD83D}},
        {"old NUL", "a\xc0\x80" "b", std::u16string(u"a\0b", 3)},
        {"missing continuation", "\xc3\x41", std::nullopt},
        {"E9 41 is a cut three-byte sequence", "\xe9\x41", std::nullopt},
        {"cut at the end", "ab\xe2\x82", std::nullopt},
        {"cut four-byte", "ab\xf0\x9f\x98", std::nullopt},
        {"overlong two-byte", "\xc1\x81x", std::nullopt},
        {"overlong slash", "a\xc0\xaf" "b", std::nullopt},
        {"overlong three-byte", "\xe0\x80\xaf" "b", std::nullopt},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf" "b", std::nullopt},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80" "b", std::nullopt},
        // Not UTF-8 by its lead bytes: every byte is read as Latin-1.
        {"continuation as lead", "\x80" "ab", std::u16string{0x80, u'a', u'b'}},
        {"F5 lead", "\xf5\x80", std::u16string{0xF5, 0x80}},
        {"lone lead byte", "\xe9", u"\u00e9"},
        {"Latin-1 ending in a lead byte", "caf\xe9", u"caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = Utf8ToWideBuffer(U8(c.bytes), c.bytes.size());
        ASSERT_EQ(got.has_value(), c.units.has_value());
        if (!got) {
            EXPECT_EQ(Utf8ToWide(c.bytes), u"");
            continue;
        }
        EXPECT_EQ(Units(*got), Units(*c.units));
        EXPECT_EQ(got->c_str()[got->size()], u'\0');
        EXPECT_EQ(Utf8ToWide(c.bytes), *c.units);
        // The count sizes the result exactly, whichever form a character was written in.
        EXPECT_EQ(Utf8CharCount(U8(c.bytes), c.bytes.size()), got->size());
    }
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0), std::u16string());
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, 3), std::nullopt);
}

TEST(TextHelpers, Utf8CharCountFallsBackToLength) {
    struct Case {
        std::string bytes;
        size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9\xe2\x82\xac", 2},
        {"\xf0\x9f\x98\x80", 2},
        {"ab\xff", 3},          // F8..FF start nothing: the text is not UTF-8
        {"\xbf\xc3\xa9", 3},    // continuation byte where a lead is expected
        {"a\xc3", 2},           // a cut sequence still counts once
        {"\xf0\x9f", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8CharCount(U8(c.bytes), c.bytes.size()), c.count) << Hex(c.bytes);
    }
}

// ---- Script string literals ----------------------------------------------------------------------

TEST(TextHelpers, EscapeScriptString) {
    struct Case {
        std::string text;
        bool quote;
        std::string literal;
    };
    const Case cases[] = {
        {"a\"b\n", true, "\"a\\\"b\\n\""},
        {"a\"b\n", false, "a\\\"b\\n"},
        {"", true, "\"\""},
        {"it's \\", false, "it\\'s \\\\"},
        {"\b\f\n\r\t", false, "\\b\\f\\n\\r\\t"},
        {"\x01|\x0b|\x1b|\x1f| ~\x7f", false, "\\x01|\\x0b|\\x1b|\\x1f| ~\x7f"},
        {std::string("a\0b", 3), false, "a\\x00b"},
        {"\xc3\xa9\xe2\x82\xac", true, "\"\xc3\xa9\xe2\x82\xac\""},
        {"\xf0\x9f\x98\x80!", true, "\"\xf0\x9f\x98\x80!\""},  // four-byte sequences are text too
        // The walk ends at a byte that starts no sequence; the closing quote is still written.
        {"ab\x80" "cd", true, "\"ab\""},
        {"ab\xf8" "cd", false, "ab"},
        {"ab\xff", true, "\"ab\""},
        // A lead byte without its continuation bytes ends the walk too, so it cannot carry a
        // quote or backslash out of the literal unescaped.
        {"a\xc3\"; evil()", true, "\"a\""},
        {"a\xe2\x82\\", true, "\"a\""},
        {"a\xe2\x82", false, "a"},
        {"a\xf0\x9f\x98", false, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeScriptString(c.text, c.quote), c.literal) << Hex(c.text);
    }
}

TEST(TextHelpers, UnescapeReversesEscapeInOnePass) {
    std::string every;
    for (int b = 0; b < 0x80; ++b) every += static_cast<char>(b);
    const std::string texts[] = {
        "",
        "plain",
        every,
        "quote \" apostrophe ' backslash \\ end\\",
        "\\x41 is not an escape here",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad\xe6\x96\x87",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(Hex(t));
        EXPECT_EQ(UnescapeScriptString(EscapeScriptString(t, false), false), t);
        EXPECT_EQ(UnescapeScriptString(EscapeScriptString(t, true), true), "\"" + t + "\"");
    }
}

TEST(TextHelpers, UnescapeOddLiterals) {
    struct Case {
        std::string literal;
        bool quote;
        std::string text;
    };
    const Case cases[] = {
        {"\\x41\\x7a\\x0A", false, "Az\n"},
        {"\\x4", false, "\\x4"},        // too few digits: not an escape
        {"\\xg1", false, "\\xg1"},
        {"\\q\\", false, "\\q\\"},      // unknown escape and a trailing backslash are copied
        {"abc", true, "\"abc\""},       // quotes added when the literal has none
        {"\"a\\\\\"", true, "\"a\\\""},  // the closing quote after an escaped backslash is the literal's
        {"\"a\\\"", true, "\"a\"\""},    // an escaped last quote is text
        {"\"\"", false, "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeScriptString(c.literal, c.quote), c.text) << c.literal;
    }
}

// ---- Files ---------------------------------------------------------------------------------------

namespace {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "texthelpers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // Names in the folder, to show no temporary file is left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

using FileWriters = TempFolder;

}  // namespace

TEST_F(FileWriters, WritesBytesWithOrWithoutByteOrderMark) {
    const std::string p = Path("out.txt");
    ASSERT_TRUE(WriteBufferToFile(p, nullptr, 0, true));
    EXPECT_EQ(ReadFile(p), "\xef\xbb\xbf");

    ASSERT_TRUE(WriteBufferToFile(p, "ab\0c", 4, false));
    EXPECT_EQ(ReadFile(p), std::string("ab\0c", 4));

    ASSERT_TRUE(WriteTextFile(p, "x\xc3\xa9", true));
    EXPECT_EQ(ReadFile(p), "\xef\xbb\xbfx\xc3\xa9");

    ASSERT_TRUE(WriteTextFile(p, "", false));  // a shorter text truncates what was there
    EXPECT_EQ(ReadFile(p), "");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(FileWriters, PermissionsOfNewAndReplacedFiles) {
    const mode_t old = ::umask(027);
    const std::string fresh = Path("new.txt");
    const bool wrote = WriteTextFile(fresh, "x", false);
    ::umask(old);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(0640));

    const std::string existing = Path("existing.txt");
    Put(existing, "old");
    fs::permissions(existing, static_cast<fs::perms>(0604));
    ASSERT_TRUE(WriteTextFile(existing, "new", false));
    EXPECT_EQ(ReadFile(existing), "new");
    EXPECT_EQ(fs::status(existing).permissions(), static_cast<fs::perms>(0604));
}

TEST_F(FileWriters, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    const std::string real = Path("real.txt");
    const std::string link = Path("link.txt");
    Put(real, "old");
    fs::create_symlink("real.txt", link);
    ASSERT_TRUE(WriteTextFile(link, "new", false));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST_F(FileWriters, FailuresLeaveNoFileBehind) {
    Put(Path("plain"), "data");
    fs::create_directory(Path("folder"));
    const std::string bad[] = {
        "",
        Path("missing/out.txt"),          // folder does not exist
        Path("plain/out.txt"),            // "folder" is a file
        Path("folder"),                   // target is a folder
        Path("folder/"),
        Path("out.txt") + std::string(1, '\0') + "x",
    };
    for (const auto& p : bad) {
        EXPECT_FALSE(WriteTextFile(p, "text", true)) << p;
    }
    EXPECT_FALSE(WriteBufferToFile(Path("out.txt"), nullptr, 5, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_EQ(ReadFile(Path("plain")), "data");
}

// A write that fails half-way (here: the file-size limit) keeps the old file whole.
TEST_F(FileWriters, FailedWriteKeepsTheOldFile) {
    const std::string p = Path("doc.txt");
    Put(p, "precious");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = WriteTextFile(p, std::string(1000, 'x'), false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadFile(p), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"doc.txt"});
}

TEST_F(TempFolder, GetTempPathStringFollowsTmpdirAndChecksTheBuffer) {
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    const std::string expected = dir_.string() + "/";

    std::vector<char> buf(expected.size() + 1, 'z');
    EXPECT_TRUE(GetTempPathString(buf.size(), buf.data()));
    EXPECT_EQ(std::string(buf.data()), expected);

    std::vector<char> small(expected.size(), 'z');  // no room for the terminator
    EXPECT_FALSE(GetTempPathString(small.size(), small.data()));
    EXPECT_EQ(small[0], '\0');
    EXPECT_FALSE(GetTempPathString(0, small.data()));
    EXPECT_FALSE(GetTempPathString(10, nullptr));

    if (saved) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// ---- Lossless JPEG copy --------------------------------------------------------------------------

namespace {

struct JpegSpec {
    const char* what;
    int width;
    int height;
    int components;  // 1 grey, 3 colour
    bool progressive;
    int quality;
};

std::string MakeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(spec.width * spec.components));
    unsigned seed = 12345;
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < spec.width; ++x) {
            for (int k = 0; k < spec.components; ++k) {
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 16) & 31);
                row[static_cast<size_t>(x * spec.components + k)] =
                    static_cast<unsigned char>((x * 7 + y * 3 + k * 80 + noise) & 0xFF);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// What a JPEG decodes to: its DCT coefficients, quantisation tables and pixels.
struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<std::vector<JCOEF>> coefficients;  // per component, all blocks in order
    std::vector<std::vector<UINT16>> quantTables;  // per component
    std::vector<unsigned char> pixels;
};

Decoded Decode(const std::string& bytes) {
    Decoded d;
    jpeg_decompress_struct s;
    jpeg_error_mgr err;
    s.err = jpeg_std_error(&err);
    jpeg_create_decompress(&s);
    jpeg_mem_src(&s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&s, TRUE);
    d.width = static_cast<int>(s.image_width);
    d.height = static_cast<int>(s.image_height);
    d.components = s.num_components;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&s);
    for (int ci = 0; ci < s.num_components; ++ci) {
        const jpeg_component_info& comp = s.comp_info[ci];
        std::vector<JCOEF> all;
        for (JDIMENSION r = 0; r < comp.height_in_blocks; ++r) {
            JBLOCKARRAY rows = s.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&s), arrays[ci], r, 1, FALSE);
            for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b) all.insert(all.end(), rows[0][b], rows[0][b] + DCTSIZE2);
        }
        d.coefficients.push_back(std::move(all));
        d.quantTables.emplace_back(comp.quant_table->quantval, comp.quant_table->quantval + DCTSIZE2);
    }
    jpeg_destroy_decompress(&s);

    jpeg_create_decompress(&s);
    jpeg_mem_src(&s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&s, TRUE);
    jpeg_start_decompress(&s);
    const size_t stride = static_cast<size_t>(s.output_width) * static_cast<size_t>(s.output_components);
    d.pixels.resize(stride * s.output_height);
    while (s.output_scanline < s.output_height) {
        JSAMPROW row = d.pixels.data() + stride * s.output_scanline;
        jpeg_read_scanlines(&s, &row, 1);
    }
    jpeg_finish_decompress(&s);
    jpeg_destroy_decompress(&s);
    return d;
}

using JpegCopy = TempFolder;

}  // namespace

TEST_F(JpegCopy, CopiesCoefficientsExactly) {
    const JpegSpec specs[] = {
        {"grey baseline", 37, 23, 1, false, 75},
        {"colour 4:2:0 baseline", 64, 48, 3, false, 90},
        {"colour progressive, odd size", 41, 29, 3, true, 60},
    };
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.what);
        const std::string source = MakeJpeg(spec);
        Put(Path("in.jpg"), source);
        ASSERT_TRUE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
        const std::string copy = ReadFile(Path("out.jpg"));
        const Decoded a = Decode(source);
        const Decoded b = Decode(copy);
        EXPECT_EQ(b.width, spec.width);
        EXPECT_EQ(b.height, spec.height);
        EXPECT_EQ(b.components, spec.components);
        EXPECT_EQ(a.coefficients, b.coefficients);
        EXPECT_EQ(a.quantTables, b.quantTables);
        EXPECT_EQ(a.pixels, b.pixels);
    }
    // Copying onto itself works too: the source is read whole before the target is replaced.
    const std::string before = ReadFile(Path("in.jpg"));
    ASSERT_TRUE(CopyJpegFile(Path("in.jpg").c_str(), Path("in.jpg").c_str()));
    EXPECT_EQ(Decode(ReadFile(Path("in.jpg"))).pixels, Decode(before).pixels);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

TEST_F(JpegCopy, DamagedOrMissingSourceFailsWithoutTarget) {
    const std::string good = MakeJpeg({"", 48, 48, 3, false, 80});
    const size_t sos = good.find("\xff\xda");
    ASSERT_NE(sos, std::string::npos);
    // A header that declares 65500 x 65500 pixels over a few bytes of data.
    std::string huge = good;
    const size_t sof = huge.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 7] = '\xff';
    huge[sof + 6] = huge[sof + 8] = '\xdc';

    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nullopt: no source file
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"garbage", std::string(500, '\x5a')},
        {"PNG signature", std::string("\x89PNG\r\n\x1a\n") + std::string(100, '\0')},
        {"header only", good.substr(0, sos + 20)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before EOI", good.substr(0, good.size() - 40)},
        {"huge dimensions", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(Path("in.jpg"), ec);
        if (c.bytes) Put(Path("in.jpg"), *c.bytes);
        EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"in.jpg"});

    // A failed copy leaves an existing target as it was.
    Put(Path("out.jpg"), "keep me");
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
    EXPECT_EQ(ReadFile(Path("out.jpg")), "keep me");

    // A good source with a target that cannot be written.
    Put(Path("in.jpg"), good);
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("nowhere/out.jpg").c_str()));
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), nullptr));
    EXPECT_FALSE(CopyJpegFile(Path(".").c_str(), Path("out2.jpg").c_str()));  // source is a folder
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}
