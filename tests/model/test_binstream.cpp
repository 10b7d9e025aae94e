/*
 * Pins the byte layout that oBinStream writes and iBinStream reads, mostly by comparing flattened
 * output with bytes spelled out by hand. The writer holds blocks apart from its plain bytes until
 * ToVector, CopyTo, WriteTo or WriteToFile joins them, so position, order, total size and Append
 * are tested with blocks at the start, in the middle and at the end. On the reading side, short
 * input and lengths larger than the data must end in DamagedDataError. The save tests work in
 * temporary folders of their own and look at what is left on disk afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "model/binstream.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"

using modeltest::Bytes;
using V = std::vector<uint8_t>;

namespace {

// SetBuffer copies the bytes, so the returned stream may outlive the vector. Callers rely on this
// when they pass a temporary such as out.ToVector(); a borrowed buffer would dangle there.
iBinStream Reader(const V& bytes) {
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    return in;
}

}  // namespace

TEST(BinStream, PrimitiveEncodings) {
    oBinStream out;
    out.WriteByte(0xAB).WriteBool(true).WriteBool(false).WriteU16(0x1234).WriteU32(0x89ABCDEF);
    out.WriteInt(-2).WriteFloat(1.0f).WriteDouble(1.0).WriteUniqueId(0x1122334455667788ull);
    // Values are stored low byte first with no padding: -2 is FE FF FF FF, 1.0f (0x3F800000) ends
    // in 80 3F, and 1.0 as a double ends in F0 3F. The fields add up to 1+1+1+2+4+4+4+8+8 = 33
    // bytes.
    const V expected = {0xAB, 1, 0, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF,
                        0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0x00, 0x00, 0xF0, 0x3F,
                        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(out.ToVector(), expected);

    // The reader gets the hand-written bytes, not the writer's output, so a matching mistake in
    // both classes cannot cancel out.
    iBinStream in = Reader(expected);
    uint8_t b;
    bool t, f;
    uint16_t w;
    uint32_t d;
    int32_t i;
    float fl;
    double db;
    uint64_t u;
    in.ReadByte(b).ReadBool(t).ReadBool(f).ReadU16(w).ReadU32(d).ReadInt(i).ReadFloat(fl).ReadDouble(db);
    in.ReadUniqueId(u);
    EXPECT_EQ(b, 0xAB);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(db, 1.0);
    EXPECT_EQ(u, 0x1122334455667788ull);
    EXPECT_TRUE(in.AtEnd());

    // Any non-zero byte reads as true.
    iBinStream in2 = Reader({0x7F});
    in2.ReadBool(t);
    EXPECT_TRUE(t);
}

TEST(BinStream, StringFormsExactBytes) {
    struct Case {
        const char* what;
        std::function<void(oBinStream&)> write;
        V bytes;
    };
    // The narrow form is a u32 byte count and the bytes. The wide form is the marker 0xFFFFFFFF, a
    // u32 count of UTF-16 units and the units, low byte first. WriteString picks the form by
    // content, while WriteWString stays wide even for an empty text or an é that Windows-1252
    // could hold.
    const Case cases[] = {
        {"empty narrow", [](oBinStream& o) { o.WriteString(""); }, {0, 0, 0, 0}},
        {"empty wide", [](oBinStream& o) { o.WriteWString(u""); }, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"ascii", [](oBinStream& o) { o.WriteString("Ab"); }, {2, 0, 0, 0, 'A', 'b'}},
        // UTF-8 in memory, Windows-1252 in the file.
        {"latin", [](oBinStream& o) { o.WriteString("\xC3\xA9\xE2\x82\xAC"); }, {2, 0, 0, 0, 0xE9, 0x80}},
        // No Windows-1252 byte for U+4E2D: the wide form.
        {"cjk", [](oBinStream& o) { o.WriteString("a\xE4\xB8\xAD"); },
         {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 0, 0x2D, 0x4E}},
        {"wide", [](oBinStream& o) { o.WriteWString(u"\u00E9"); }, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xE9, 0}},
    };
    for (const Case& c : cases) {
        oBinStream out;
        c.write(out);
        EXPECT_EQ(out.ToVector(), c.bytes) << c.what;
    }
}

TEST(BinStream, EitherStringFormReadsAsEitherType) {
    // narrow "é€", wide "é€", narrow with an embedded NUL, wide with an embedded NUL, empty forms
    const V bytes = Bytes()
                        .str("\xE9\x80")
                        .wstr(u"\u00E9\u20AC")
                        .str(std::string("ab\0cd", 5))
                        .wstr(std::u16string(u"xy\0z", 4))
                        .str("")
                        .wstr(u"")
                        .b;
    {
        iBinStream in = Reader(bytes);
        std::string s[6];
        // The stored length decides how far the reader moves, the NUL only what it returns. For
        // the third string all 5 bytes are passed although "ab" comes back; stopping at the NUL
        // would make the next length field start inside the leftover "cd".
        for (auto& x : s) in.ReadString(x);
        EXPECT_EQ(s[0], "\xC3\xA9\xE2\x82\xAC");
        EXPECT_EQ(s[1], "\xC3\xA9\xE2\x82\xAC");
        EXPECT_EQ(s[2], "ab");  // cut at the NUL, the rest skipped
        EXPECT_EQ(s[3], "xy");
        EXPECT_EQ(s[4], "");
        EXPECT_EQ(s[5], "");
        EXPECT_TRUE(in.AtEnd());
    }
    {
        iBinStream in = Reader(bytes);
        std::u16string s[6];
        for (auto& x : s) in.ReadWString(x);
        EXPECT_EQ(s[0], u"\u00E9\u20AC");
        EXPECT_EQ(s[1], u"\u00E9\u20AC");
        EXPECT_EQ(s[2], u"ab");
        EXPECT_EQ(s[3], u"xy");
        EXPECT_EQ(s[4], u"");
        EXPECT_EQ(s[5], u"");
        EXPECT_TRUE(in.AtEnd());
    }
    // A supplementary character survives the wide form both ways.
    oBinStream out;
    // U+1F600 has no Windows-1252 byte, so it is stored as the surrogate pair D83D DE00.
    // ReadString has to join the halves into one four-byte UTF-8 sequence instead of converting
    // each half by itself.
    out.WriteString("\xF0\x9F\x98\x80");
    iBinStream in = Reader(out.ToVector());
    std::string s;
    in.ReadString(s);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

TEST(BinStream, DeferredBlocksFlattenInPlaceAndInOrder) {
    const uint8_t a[] = {0xA1, 0xA2};
    const uint8_t c[] = {0xC1};
    oBinStream out;
    out.WriteByte(1);
    out.WriteBlock(a, 2);
    out.WriteBlock(nullptr, 0);  // same position: after a, four zero bytes
    out.WriteBlock(c, 1);
    out.WriteByte(2);
    out.WriteBlock(a, 1);  // at the very end
    // Piece by piece: the byte 1; size 2 with A1 A2; size 0; size 1 with C1; the byte 2; size 1
    // with A1. That is 1+6+4+5+1+5 = 22 bytes.
    const V expected = {1, 2, 0, 0, 0, 0xA1, 0xA2, 0, 0, 0, 0, 1, 0, 0, 0, 0xC1, 2, 1, 0, 0, 0, 0xA1};
    // Only the two WriteByte calls count here. Block contents and size fields are left out, even
    // the empty block's four zeros, while GetSize covers the whole flattened 22.
    EXPECT_EQ(out.GetByteCount(), 2u);
    ASSERT_EQ(out.GetSize(), expected.size());
    // The spare bytes belong to the vector, so a write just past the end changes a 0xEE that the
    // test can check instead of damaging foreign memory.
    V flat(out.GetSize() + 3, 0xEE);
    EXPECT_EQ(out.CopyTo(flat.data()), expected.size());
    EXPECT_EQ(V(flat.begin(), flat.begin() + expected.size()), expected);
    EXPECT_EQ(flat[expected.size()], 0xEE);  // nothing beyond GetSize

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(out.WriteToFile(f), expected.size());
    // Writing left the file position at the end. C also demands a positioning call or a flush
    // between writing and reading the same FILE.
    std::rewind(f);
    iBinStream in;
    ASSERT_TRUE(in.LoadFile(f));
    // Closed before the first read, so the stream must already hold all the bytes itself.
    std::fclose(f);
    EXPECT_EQ(in.GetSize(), expected.size());
    uint8_t one;
    in.ReadByte(one);
    std::vector<uint8_t> blk;
    in.ReadBlock(blk);
    EXPECT_EQ(blk, V({0xA1, 0xA2}));
    // blk still holds A1 A2 from the previous read, so this also shows that an empty block clears
    // the caller's vector.
    in.ReadBlock(blk);
    EXPECT_TRUE(blk.empty());
    in.ReadBlock(blk);
    EXPECT_EQ(blk, V({0xC1}));
}

TEST(BinStream, AppendMovesDeferredBlocks) {
    const uint8_t a[] = {0xA1, 0xA2, 0xA3};
    oBinStream other;
    other.WriteByte(7);
    other.WriteBlock(a, 3);
    other.WriteByte(8);
    other.WriteBlock(a + 1, 1);
    // Taken before Append, which moves the blocks out of other and would leave only 7 and 8 to
    // compare with.
    const V otherFlat = other.ToVector();

    oBinStream out;
    out.WriteU16(0x0102);
    out.WriteBlock(a, 1);
    // Block positions must shift by what out already holds: the blocks after other's first and
    // second plain bytes now belong after the third and fourth. The second one stood at the very
    // end of other, so the 9 written next also shows that later bytes do not slip in front of it.
    out.Append(other);
    out.WriteByte(9);

    V expected = {2, 1, 1, 0, 0, 0, 0xA1};
    expected.insert(expected.end(), otherFlat.begin(), otherFlat.end());
    expected.push_back(9);
    EXPECT_EQ(out.ToVector(), expected);
    EXPECT_EQ(out.GetSize(), expected.size());
    // The other stream lost its blocks: only its plain bytes remain.
    EXPECT_EQ(other.ToVector(), V({7, 8}));
}

TEST(BinStream, EveryPrimitiveRefusesTruncatedInput) {
    struct Case {
        const char* what;
        size_t need;
        std::function<void(iBinStream&)> read;
    };
    const Case cases[] = {
        {"byte", 1, [](iBinStream& in) { uint8_t v; in.ReadByte(v); }},
        {"bool", 1, [](iBinStream& in) { bool v; in.ReadBool(v); }},
        {"u16", 2, [](iBinStream& in) { uint16_t v; in.ReadU16(v); }},
        {"short", 2, [](iBinStream& in) { int16_t v; in.ReadShort(v); }},
        {"u32", 4, [](iBinStream& in) { uint32_t v; in.ReadU32(v); }},
        {"float", 4, [](iBinStream& in) { float v; in.ReadFloat(v); }},
        {"double", 8, [](iBinStream& in) { double v; in.ReadDouble(v); }},
        {"unique id", 8, [](iBinStream& in) { uint64_t v; in.ReadUniqueId(v); }},
        {"bytes", 9, [](iBinStream& in) { uint8_t v[9]; in.ReadBytes(v, 9); }},
    };
    for (const Case& c : cases) {
        // Each length from nothing up to the exact need is tried; the last one must succeed, which
        // catches a bounds check that is one byte too strict.
        for (size_t n = 0; n <= c.need; ++n) {
            iBinStream in = Reader(V(n, 0x11));
            bool threw = false;
            try {
                c.read(in);
            } catch (const DamagedDataError&) {
                threw = true;
            }
            EXPECT_EQ(threw, n < c.need) << c.what << " with " << n << " bytes";
            // A refused read consumes nothing: a u32 with only 3 bytes available throws and leaves
            // the position at 0, not at 3.
            EXPECT_EQ(in.GetPosition(), threw ? 0u : c.need) << c.what;
        }
    }
}

TEST(BinStream, OversizedLengthsAreDamagedBeforeAllocating) {
    // 0xFFFFFFFE is the largest narrow length, since 0xFFFFFFFF marks the wide form. In "wide
    // odd", 2 units need 4 bytes but only 3 follow, so a check that compared units with bytes
    // would let it through. The last row ends right after the marker.
    const std::vector<std::pair<const char*, V>> cases = {
        {"narrow length", Bytes().u32(0xFFFFFFFEu).raw("abc").b},
        {"wide units", Bytes().u32(0xFFFFFFFFu).u32(0xFFFFFFFFu).raw("abcd").b},
        {"wide odd", Bytes().u32(0xFFFFFFFFu).u32(2).raw("abc").b},
        {"block", Bytes().u32(0xFFFFFFF0u).raw("abc").b},
        {"missing wide count", Bytes().u32(0xFFFFFFFFu).b},
    };
    for (const auto& [what, bytes] : cases) {
        // Both string readers take every row because each accepts either form. The block reader
        // runs on the "block" row alone; for the others the third pass checks nothing.
        for (int kind = 0; kind < 3; ++kind) {
            iBinStream in = Reader(bytes);
            std::string s;
            std::u16string w;
            std::vector<uint8_t> blk;
            if (kind == 0) {
                EXPECT_THROW(in.ReadString(s), DamagedDataError) << what;
            } else if (kind == 1) {
                EXPECT_THROW(in.ReadWString(w), DamagedDataError) << what;
            } else if (std::string(what) == "block") {
                EXPECT_THROW(in.ReadBlock(blk), DamagedDataError);
            }
        }
    }
    // ReadCount weighs the count against the bytes left. Eight bytes follow in both streams:
    // 0xFFFFFFFF elements of 1 byte cannot fit, while 2 elements of 4 bytes fill them exactly and
    // are accepted.
    iBinStream in = Reader(Bytes().u32(0xFFFFFFFFu).raw("12345678").b);
    EXPECT_THROW(in.ReadCount(1), DamagedDataError);
    iBinStream ok = Reader(Bytes().u32(2).raw("12345678").b);
    EXPECT_EQ(ok.ReadCount(4), 2u);
}

TEST(BinStream, VersionContext) {
    iBinStream in;
    EXPECT_EQ(in.CompareVersion(3, 2), 0);  // new readers read the current layout
    in.SetVersion(2, 90);
    // The result is 1 when the stream's version is the newer one, -1 when it is the older and 0
    // when they match.
    EXPECT_EQ(in.CompareVersion(2, 60), 1);
    in.SetVersion(2, 2);
    EXPECT_EQ(in.CompareVersion(2, 60), -1);
    EXPECT_EQ(in.CompareVersion(2, 2), 0);
    // The major number decides first: 3.0 is above 2.92 and 1.62 below 2.0, although the minor
    // numbers alone would say the opposite.
    EXPECT_EQ(CompareDocVersion(3, 0, 2, 92), 1);
    EXPECT_EQ(CompareDocVersion(1, 62, 2, 0), -1);
}

TEST(BinStream, SaveStreamToFileReplacesOnlyOnSuccess) {
    // The process id keeps parallel runs apart; the count of directory entries below would be
    // wrong in a shared folder.
    const auto dir = std::filesystem::temp_directory_path() / ("plindoria-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto target = dir / "doc.pdz";
    {
        // The unnamed stream closes at the end of the statement, so "old" is on disk before the
        // save replaces it.
        std::ofstream(target) << "old";
    }
    const uint8_t blob[] = {1, 2, 3};
    oBinStream out;
    out.WriteU32(5);
    out.WriteBlock(blob, 3);
    ASSERT_TRUE(SaveStreamToFile(out, target.string()));
    std::ifstream in(target, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const V got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, out.ToVector());
    // Nothing but the target is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // A target in a folder that does not exist fails without side effects.
    EXPECT_FALSE(SaveStreamToFile(out, (dir / "missing" / "x.pdz").string()));
    std::filesystem::remove_all(dir);
}

// A save into a symbolic link replaces the file it names and leaves the link; the replaced file
// keeps its permissions and a new one gets those the umask gives.
TEST(BinStream, SaveStreamToFileKeepsLinksAndPermissions) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("plindoria-savelink-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "real.pdz") << "old";
    }
    // Under the common umask 022 a new file would get 0644, so 0640 shows whether the replacement
    // took over the old permissions or just the defaults.
    fs::permissions(dir / "real.pdz", static_cast<fs::perms>(0640));
    // The link text is relative and counts from the link's own folder, not from the working
    // directory, so the save has to resolve it that way to reach real.pdz.
    fs::create_symlink("real.pdz", dir / "link.pdz");
    const uint8_t blob[] = {9, 8, 7, 6};
    oBinStream out;
    out.WriteU16(7);
    out.WriteBlock(blob, 4);
    ASSERT_TRUE(SaveStreamToFile(out, (dir / "link.pdz").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdz"));
    std::ifstream in(dir / "real.pdz", std::ios::binary);
    const V got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, out.ToVector());
    EXPECT_EQ(fs::status(dir / "real.pdz").permissions(), static_cast<fs::perms>(0640));

    // The umask belongs to the whole process. It is put back right after the save and before
    // ASSERT_TRUE, which returns from the test on failure and would otherwise leave 077 in force
    // for later tests.
    const mode_t saved = ::umask(077);
    const bool wrote = SaveStreamToFile(out, (dir / "new.pdz").string());
    ::umask(saved);
    ASSERT_TRUE(wrote);
    // A plain new file asks for 0666; without the bits of 077 that leaves 0600.
    EXPECT_EQ(fs::status(dir / "new.pdz").permissions(), static_cast<fs::perms>(0600));
    // real.pdz, link.pdz and new.pdz: a leftover temporary file would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    fs::remove_all(dir);
}

// Empty blocks are only their size field: they are written at once, so a stream of plain bytes
// and empty blocks flattens into one piece; a block with bytes still splits it.
TEST(BinStream, EmptyBlocksFlattenWithoutPieces) {
    const uint8_t a[] = {0xA1, 0xA2};
    struct Case {
        const char* what;
        std::function<void(oBinStream&)> write;
        V bytes;
        size_t pieces;
    };
    // A zero length makes a block empty whether or not its pointer is null. In the last row the
    // full block splits the stream into four runs: the leading zeros, its size field, its two
    // bytes and the trailing zeros.
    const Case cases[] = {
        {"empty only", [](oBinStream& o) { o.WriteBlock(nullptr, 0); }, {0, 0, 0, 0}, 1},
        {"between bytes", [&a](oBinStream& o) { o.WriteByte(5).WriteBlock(a, 0).WriteBlock(nullptr, 0).WriteByte(6); },
         {5, 0, 0, 0, 0, 0, 0, 0, 0, 6}, 1},
        {"beside a full block", [&a](oBinStream& o) { o.WriteBlock(nullptr, 0).WriteBlock(a, 2).WriteBlock(nullptr, 0); },
         {0, 0, 0, 0, 2, 0, 0, 0, 0xA1, 0xA2, 0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        oBinStream out;
        c.write(out);
        EXPECT_EQ(out.ToVector(), c.bytes) << c.what;
        EXPECT_EQ(out.GetSize(), c.bytes.size()) << c.what;
        EXPECT_EQ(out.GetPieceCount(), c.pieces) << c.what;
        size_t pieces = 0;
        V got;
        EXPECT_TRUE(out.WriteTo([&](const uint8_t* data, size_t n) {
            ++pieces;
            got.insert(got.end(), data, data + n);
            return true;
        }));
        EXPECT_EQ(got, c.bytes) << c.what;
        // GetPieceCount is an upper bound: WriteTo may hand over fewer, longer runs, but not more.
        EXPECT_LE(pieces, c.pieces) << c.what;
        // Appended to another stream, the same bytes.
        oBinStream whole;
        whole.WriteByte(9);
        // This comes last because Append takes the blocks away from out. The 9 in front makes sure
        // that their positions are shifted.
        whole.Append(out);
        V expected = {9};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(whole.ToVector(), expected) << c.what;
        EXPECT_EQ(whole.GetSize(), expected.size()) << c.what;
    }
}

// A borrowed buffer reads the caller's bytes in place and the same as a copied one; a copy owns
// its bytes; a moved stream goes on reading where it was.
TEST(BinStream, BorrowedAndCopiedBuffersReadAlike) {
    // Offsets: the string length at 0..3, "abc" at 4..6, the u16 at 7 and 8, the block size at
    // 9..12, "xy" at 13 and 14.
    V bytes = Bytes().u32(3).raw("abc").u16(0x0102).u32(2).raw("xy").b;
    for (const bool borrowed : {false, true}) {
        iBinStream in;
        EXPECT_EQ(borrowed ? in.SetBorrowedBuffer(uint32_t(bytes.size()), bytes.data())
                           : in.SetBuffer(uint32_t(bytes.size()), bytes.data()),
                  bytes.size());
        std::string s;
        in.ReadString(s);
        EXPECT_EQ(s, "abc");
        bytes[7] = 0x09;  // the u16's low byte, changed under the stream
        iBinStream moved(std::move(in));
        uint16_t w = 0;
        moved.ReadU16(w);
        // The borrowed stream sees the changed byte and reads 09 01 as 0x0109; the copy still
        // holds 02 01.
        EXPECT_EQ(w, borrowed ? 0x0109 : 0x0102);
        bytes[7] = 0x02;
        std::vector<uint8_t> blk;
        moved.ReadBlock(blk);
        EXPECT_EQ(blk, V({'x', 'y'}));
        EXPECT_TRUE(moved.AtEnd());
        EXPECT_THROW(moved.ReadBlock(blk), DamagedDataError);
        moved.FreeBuffer();
        EXPECT_EQ(moved.GetSize(), 0u);
        EXPECT_THROW(moved.ReadU16(w), DamagedDataError);
    }
    // Null data is an empty stream either way.
    iBinStream in;
    // The return value is the size actually taken, so a claimed 5 bytes without data gives 0.
    EXPECT_EQ(in.SetBorrowedBuffer(5, nullptr), 0u);
    EXPECT_TRUE(in.AtEnd());
}
