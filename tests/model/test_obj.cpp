// The library object base: record layouts of every document version, copying, kinds, unique ids,
// data loading and the SWF tag reader.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <tuple>

#include "model/binstream.h"
#include "model/obj.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"

using modeltest::Bytes;
using V = std::vector<uint8_t>;

namespace {

// Checks kepObj against bytes laid out by hand, so that a mistake shared by its reader and its
// writer cannot hide. The record tests share one fixture: BaseRecord supplies the bytes that Read
// has to decode, that the writer has to reproduce and whose every shorter prefix has to be
// refused. The tag tests load raw bytes with SetData and then pull values through a cursor kept in
// the object, so their calls must follow the order of the bytes. Bit fields are also compared with
// a slow independent reader on pseudo-random data.
enum class Layout { V10, V20, V22, V30, V32 };

// The base record of one layout, built by hand. Strings are Windows-1252 bytes.
Bytes BaseRecord(Layout layout) {
    Bytes b;
    // Strings and blocks carry a u32 length in front, so the block takes 7 bytes and the
    // four-character name 8.
    b.u16(3).block({1, 2, 3}).str("Caf\xE9");
    b.f32(2).f32(0.5f).f32(-0.25f).f32(3).i32(-100).i32(200);    // a, b, c, d, tx, ty
    b.f32(0.5f).f32(0.75f).f32(1).f32(0.25f).i32(10).i32(-20).i32(30).i32(-40);  // r g b a
    b.rect(-1, -2, 300, 400).u8(1);
    switch (layout) {
        case Layout::V10:
        case Layout::V20:
        case Layout::V22:
            // The five numbers all differ, so a reader that takes the wrong one for the source
            // tag, 39, fails the field check.
            b.u16(0xAAAA).u16(39).u16(1).u16(2).u16(3).str("lid");
            // The three oldest layouts differ only at the tail: each newer one appends one more
            // string.
            if (layout != Layout::V10) b.str("u.swf");
            if (layout == Layout::V22) b.str("Cls");
            break;
        case Layout::V30:
            // The zero after the source tag is the export flag. It is the opposite of the default,
            // so a reader that skips it is noticed.
            b.u16(39).u8(0).str("lid").str("u.swf").str("Cls");
            break;
        case Layout::V32:
            // Against 3.0 this adds the class-linkage flag right after the export flag, then a
            // fourth string, and a grid flag followed by its rectangle.
            b.u16(39).u8(0).u8(1).str("lid").str("u.swf").str("Cls").str("four").u8(1).rect(5, 6, 7, 8);
            break;
    }
    return b;
}

// Only values present in every layout belong here; those that depend on the layout are checked by
// the caller. The name is compared as UTF-8, where the single byte E9 of the record has become C3
// A9.
void ExpectCommonFields(const kepObj& o) {
    EXPECT_EQ(o.GetObjectId(), 3);
    EXPECT_EQ(o.GetData(), V({1, 2, 3}));
    EXPECT_EQ(o.name, "Caf\xC3\xA9");
    // The constructor takes both scales before both skews, while the record stores a, b, c, d: 2,
    // 0.5, -0.25, 3 there is 2, 3, 0.5, -0.25 here.
    EXPECT_EQ(o.matrix, kepMatrix(2, 3, 0.5f, -0.25f, -100, 200));
    EXPECT_EQ(o.cxform.RedMult, 0.5f);
    EXPECT_EQ(o.cxform.GreenMult, 0.75f);
    EXPECT_EQ(o.cxform.BlueMult, 1.0f);
    EXPECT_EQ(o.cxform.AlphaMult, 0.25f);
    EXPECT_EQ(o.cxform.RedAdd, 10);
    EXPECT_EQ(o.cxform.AlphaAdd, -40);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(o.bounds, (RECT{-1, -2, 300, 400}));
    EXPECT_EQ(o.linkageKind, 1);
    EXPECT_EQ(o.sourceTagCode, 39);
    EXPECT_EQ(o.linkageIdentifier, "lid");
}

}  // namespace

TEST(ObjRecord, EachDocumentVersionReadsItsLayout) {
    struct Case {
        uint8_t major, minor;
        Layout layout;
    };
    // The minor number matters as much as the major one: 2.0 and 2.2 differ, as do 2.2 and 2.60,
    // and 3.0 and 3.1.
    const Case cases[] = {
        {1, 0, Layout::V10},  {1, 62, Layout::V20}, {2, 0, Layout::V20},  {2, 2, Layout::V22},
        {2, 60, Layout::V30}, {2, 92, Layout::V30}, {3, 0, Layout::V30},  {3, 1, Layout::V32},
        {3, 2, Layout::V32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor));
        const V bytes = BaseRecord(c.layout).b;
        iBinStream in;
        in.SetBuffer(uint32_t(bytes.size()), bytes.data());
        in.SetVersion(c.major, c.minor);
        kepObj o(modeltest::kPlainObjType);
        o.Read(in);
        // Reading to the exact end shows that the right layout was chosen: a 3.1 record taken for
        // a 3.0 one would leave bytes over.
        EXPECT_TRUE(in.AtEnd());
        ExpectCommonFields(o);
        const bool hasUrl = c.layout != Layout::V10;
        const bool hasClass = c.layout != Layout::V10 && c.layout != Layout::V20;
        const bool isNew = c.layout == Layout::V32;
        EXPECT_EQ(o.importUrl, hasUrl ? "u.swf" : "");
        EXPECT_EQ(o.className, hasClass ? "Cls" : "");
        // Layouts before 3.0 have no export flag: it keeps its default, true.
        EXPECT_EQ(o.exportInFirstFrame, c.layout == Layout::V10 || c.layout == Layout::V20 || c.layout == Layout::V22);
        EXPECT_EQ(o.classLinkage, isNew);
        EXPECT_EQ(o.linkageString4, isNew ? "four" : "");
        EXPECT_EQ(o.hasScalingGrid, isNew);
        EXPECT_EQ(o.scalingGrid, (isNew ? RECT{5, 6, 7, 8} : RECT{}));
    }
}

TEST(ObjRecord, WriterProducesTheCurrentLayout) {
    kepObj o(modeltest::kPlainObjType);
    const V blob = {1, 2, 3};
    o.SetData(blob);
    o.SetObjectId(3);
    // Five UTF-8 bytes in memory have to come out as the fixture's four Windows-1252 bytes.
    o.name = "Caf\xC3\xA9";
    o.matrix = kepMatrix(2, 3, 0.5f, -0.25f, -100, 200);
    o.cxform.RedMult = 0.5f;
    o.cxform.GreenMult = 0.75f;
    // BlueMult is not set: the fixture holds 1 for it, so the bytes match only while its default
    // is 1.
    o.cxform.AlphaMult = 0.25f;
    o.cxform.RedAdd = 10;
    o.cxform.GreenAdd = -20;
    o.cxform.BlueAdd = 30;
    o.cxform.AlphaAdd = -40;
    o.bounds = RECT{-1, -2, 300, 400};
    o.linkageKind = 1;
    o.sourceTagCode = 39;
    o.exportInFirstFrame = false;
    o.classLinkage = true;
    o.linkageIdentifier = "lid";
    o.importUrl = "u.swf";
    o.className = "Cls";
    o.linkageString4 = "four";
    o.hasScalingGrid = true;
    o.scalingGrid = RECT{5, 6, 7, 8};
    EXPECT_EQ(SaveObjectToBuffer(o), BaseRecord(Layout::V32).b);
}

TEST(ObjRecord, TruncatedRecordIsDamagedInEveryLayout) {
    const std::tuple<Layout, uint8_t, uint8_t> cases[] = {
        {Layout::V10, 1, 0}, {Layout::V20, 2, 0}, {Layout::V22, 2, 2}, {Layout::V30, 3, 0}, {Layout::V32, 3, 2},
    };
    for (const auto& [layout, major, minor] : cases) {
        const V bytes = BaseRecord(layout).b;
        // The loop stops one byte short of the whole record, which is valid. Cuts that fall
        // exactly between two fields are included, so no trailing field may be treated as
        // optional.
        for (size_t n = 0; n < bytes.size(); ++n) {
            iBinStream in;
            // Only n bytes are announced although the array holds more, so the reader has to stop
            // at the given size.
            in.SetBuffer(uint32_t(n), bytes.data());
            in.SetVersion(major, minor);
            kepObj o(modeltest::kPlainObjType);
            EXPECT_THROW(o.Read(in), DamagedDataError) << int(major) << "." << int(minor) << " cut at " << n;
        }
    }
}

TEST(Obj, CopyToCopiesEveryPersistentField) {
    kepObj src(0x201);
    src.SetData({9, 8, 7});
    src.SetObjectId(12);
    src.name = "n";
    src.matrix.TranslateX = 5;
    src.cxform.RedAdd = 4;
    src.bounds = RECT{1, 2, 3, 4};
    src.linkageKind = 2;
    src.sourceTagCode = 57;
    // The flag defaults to true; a copy that left it out would still hold true and fail the record
    // comparison below.
    src.exportInFirstFrame = false;
    src.classLinkage = true;
    src.linkageIdentifier = "id";
    src.importUrl = "url";
    src.className = "cls";
    src.linkageString4 = "s4";
    src.hasScalingGrid = true;
    src.scalingGrid = RECT{4, 3, 2, 1};

    EXPECT_EQ(src.CopyTo(nullptr), -1);
    std::unique_ptr<kepObj> copy(src.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 0x201u);
    // The unique id is the one identity that must not be copied, and the data must be a separate
    // buffer, not a shared one.
    EXPECT_NE(copy->GetUniqueId(), src.GetUniqueId());
    EXPECT_NE(copy->GetData().data(), src.GetData().data());
    // Every field, the class-linkage flag and the fourth linkage string included, is in the record.
    EXPECT_EQ(SaveObjectToBuffer(*copy), SaveObjectToBuffer(src));
    EXPECT_TRUE(copy->classLinkage);
    EXPECT_EQ(copy->linkageString4, "s4");

    // Cloning a derived class must give that class again, not a bare kepObj with the same type
    // code.
    kepComponent comp;
    std::unique_ptr<kepObj> compCopy(comp.Clone());
    EXPECT_NE(dynamic_cast<kepComponent*>(compCopy.get()), nullptr);
    EXPECT_EQ(compCopy->GetType(), uint32_t(kepObjComponent));
}

TEST(Obj, IsKindOfMatchesFamilies) {
    struct Case {
        uint32_t type;
        uint16_t ask;
        bool kind;
    };
    // The rows follow one rule: a question with a zero low byte asks for a family and compares
    // high bytes only, so 0x603 is a 0x600. Other questions need the exact code, so 0x105 is not a
    // 0x101.
    const Case cases[] = {
        {0x600, 0x600, true}, {0x603, 0x600, true},  {0x201, 0x600, false}, {0x203, 0x201, false},
        {0x201, 0x201, true}, {0x101, 0x100, true},  {0x105, 0x100, true},  {0x100, 0x100, true},
        {0x202, 0x100, false}, {0x105, 0x101, false},
    };
    for (const Case& c : cases) {
        kepObj o(c.type);
        EXPECT_EQ(o.IsKindOf(c.ask), c.kind) << std::hex << c.type << " " << c.ask;
    }
}

TEST(Obj, UniqueIdsAreConsecutiveAndCarryTheProcess) {
    // The ids are handed out at construction, a before b. Creating another object between the two
    // would break the plus-one check.
    kepObj a(0x201), b(0x201);
    EXPECT_EQ(UniqueIdCounter(b.GetUniqueId()), UniqueIdCounter(a.GetUniqueId()) + 1);
    EXPECT_EQ(UniqueIdProcess(a.GetUniqueId()), uint32_t(::getpid()));
    const uint64_t old = a.GetUniqueId();
    a.NewUniqueId();
    EXPECT_NE(a.GetUniqueId(), old);
}

TEST(Obj, UniqueIdsOfAForkedChildCarryTheChildsProcess) {
    // Were the process id remembered from here on, the fork would copy the parent's value into the
    // child. Without this object the test could not tell.
    kepObj before(0x201);  // the parent has asked for its process id
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child reports through its exit status, because a failure recorded in its own copy of the
    // test state would not reach the parent. Leaving by _exit skips the exit handlers inherited
    // from the parent.
    if (child == 0) {
        kepObj inChild(0x201);
        ::_exit(UniqueIdProcess(inChild.GetUniqueId()) == uint32_t(::getpid()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's ids carried the parent's process id";
    kepObj after(0x201);
    EXPECT_EQ(UniqueIdProcess(after.GetUniqueId()), uint32_t(::getpid()));
}

TEST(Obj, BoundsWithTransformSpec) {
    kepObj o(0x201);
    o.bounds = RECT{0, 0, 100, 50};
    kepTransformSpec spec;
    spec.matrix = kepMatrix(2, 2, 0, 0, 10, 20);
    RECT r;
    // The two Own modes ignore the matrix; the others apply it, so x = 100 becomes 100 * 2 + 10 =
    // 210 and y = 50 becomes 50 * 2 + 20 = 120.
    for (BoundsMode mode : {BoundsMode::Own, BoundsMode::OwnWithStrokes}) {
        spec.mode = mode;
        o.GetBoundsWith(&r, &spec);
        EXPECT_EQ(r, o.bounds);
    }
    for (BoundsMode mode : {BoundsMode::Box, BoundsMode::BoxWithStrokes, BoundsMode::Exact,
                            BoundsMode::ExactWithStrokes}) {
        spec.mode = mode;
        o.GetBoundsWith(&r, &spec);
        EXPECT_EQ(r, (RECT{10, 20, 210, 120}));
    }
}

TEST(Obj, LoadData) {
    struct Case {
        const char* text;
        int32_t result;
        std::string blob;
    };
    // Leading blanks are skipped, then a decimal length is read, and the data starts right behind
    // its last digit: in the second row both newlines count as data. A length of 0 succeeds but
    // leaves the old blob in place.
    const Case cases[] = {
        {"  5abcdefg", 5, "abcde"},
        {"3\n\nxy", 3, "\n\nx"},
        {"0", 0, "keep"},
        {"x12", -1, "keep"},
        {"", -1, "keep"},
        {"10abc", -1, "keep"},             // shorter than announced: blob unchanged
        {"99999999999999", -1, "keep"},    // no allocation of the announced size
    };
    for (const Case& c : cases) {
        kepObj o(0x201);
        o.SetData(V{'k', 'e', 'e', 'p'});
        std::istringstream in(c.text);
        EXPECT_EQ(o.LoadData(in), c.result) << c.text;
        EXPECT_EQ(std::string(o.GetData().begin(), o.GetData().end()), c.blob) << c.text;
    }
    kepObj o(0x201);
    // A file that cannot be opened gives 0, not the -1 that LoadData returns for bad text.
    EXPECT_EQ(o.LoadDataFromFile("/nonexistent/plindoria/data"), 0);
}

// ---- SWF tag reader ----

namespace {

class Bits {
public:
    // Appends the low n bits of v, highest first, so negative values go in as two's complement.
    // For example put(5, 8).put(8, 10) gives 01000000 01010000, the last three bits being padding.
    Bits& put(int n, int64_t v) {
        for (int i = n - 1; i >= 0; --i) {
            if (count % 8 == 0) bytes.push_back(0);
            if ((uint64_t(v) >> i) & 1) bytes.back() |= uint8_t(0x80 >> (count % 8));
            ++count;
        }
        return *this;
    }
    V bytes;
    int count = 0;
};

}  // namespace

TEST(TagReader, BitFieldsAndIntegers) {
    kepObj o(0x202);
    o.SetData({0xB3, 0x40, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'h', 'i', 0, 'x'});
    // 0xB3 is 101 10011: the first three bits give 5, the next five give 19, which as a signed
    // field is 19 - 32 = -13. The two bits 01 of the next byte give 1, and AlignBits drops its
    // other six.
    EXPECT_EQ(o.ReadUBits(3), 5u);
    EXPECT_EQ(o.ReadSBits(5), -13);
    EXPECT_EQ(o.ReadUBits(0), 0u);
    EXPECT_EQ(o.ReadSBits(2), 1);
    o.AlignBits();
    EXPECT_EQ(o.ReadU16(), 0x1234);
    EXPECT_EQ(o.ReadU32(), 0x12345678u);
    EXPECT_STREQ(o.ReadString(), "hi");
    EXPECT_THROW(o.ReadString(), DamagedDataError);  // no terminator before the end
    // The failed string read did not move the cursor, so the x is still there to be read.
    EXPECT_EQ(o.ReadU8(), 'x');
    EXPECT_THROW(o.ReadU8(), DamagedDataError);
    EXPECT_THROW(o.ReadUBits(33), DamagedDataError);
}

namespace {

// The bit reader as it was first written, one bit per step: the oracle for the byte-wise one.
struct BitOracle {
    const V& data;
    uint32_t pos = 0;
    // Counts the bits of bitBuffer not yet handed out, which are its lowest ones. U8 leaves them
    // alone, so a whole byte can be read between two bit fields without losing them.
    int32_t bitCount = 0;
    uint32_t bitBuffer = 0;

    uint8_t U8() {
        if (pos >= data.size()) throw DamagedDataError("end");
        return data[pos++];
    }
    uint32_t UBits(int n) {
        // The width is refused before anything is consumed, so an invalid request leaves the
        // position unchanged.
        if (n < 0 || n > 32) throw DamagedDataError("wide");
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            // A byte is fetched only when a bit of it is needed. If the data ends inside a field,
            // the bytes before the end stay consumed, and the tested reader has to match that.
            if (bitCount == 0) {
                bitBuffer = U8();
                bitCount = 8;
            }
            --bitCount;
            v = v << 1 | ((bitBuffer >> bitCount) & 1u);
        }
        return v;
    }
};

}  // namespace

TEST(TagReader, ByteWiseBitFieldsMatchTheBitByBitReader) {
    // The fixed seed makes each run draw the same sequence, so a reported round and step can be
    // reproduced.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 800; ++round) {
        V data(rng() % 64);
        for (uint8_t& b : data) b = uint8_t(rng());
        kepObj o(0x202);
        o.SetData(data);
        // The oracle keeps a reference to the object's own blob, so the data must not be replaced
        // during the round.
        BitOracle oracle{o.GetData()};
        for (int step = 0; step < 24; ++step) {
            const uint32_t what = rng() % 16;
            if (what == 0) {
                o.AlignBits();
                // The position stays put, because the byte holding the dropped bits was already
                // counted when it was fetched.
                oracle.bitCount = 0;
            } else if (what == 1) {
                bool threw = false, oracleThrew = false;
                // Both start at 0 so that they still compare equal when both readers throw.
                uint8_t got = 0, want = 0;
                try { got = o.ReadU8(); } catch (const DamagedDataError&) { threw = true; }
                try { want = oracle.U8(); } catch (const DamagedDataError&) { oracleThrew = true; }
                ASSERT_EQ(threw, oracleThrew);
                ASSERT_EQ(got, want);
            } else {
                // Mostly field widths 0..32, now and then an invalid one.
                const int n = what == 2 ? int(rng() % 40) - 4 : int(rng() % 33);
                bool threw = false, oracleThrew = false;
                uint32_t got = 0, want = 0;
                try { got = o.ReadUBits(n); } catch (const DamagedDataError&) { threw = true; }
                try { want = oracle.UBits(n); } catch (const DamagedDataError&) { oracleThrew = true; }
                ASSERT_EQ(threw, oracleThrew) << "round " << round << " step " << step << " n " << n;
                ASSERT_EQ(got, want) << "round " << round << " step " << step << " n " << n;
            }
            // The cursor stands where the bit-by-bit reader's does, failures included.
            ASSERT_EQ(o.GetTagPosition(), oracle.pos) << "round " << round << " step " << step;
        }
    }
}

TEST(TagReader, TagHeaders) {
    kepObj o(0x202);
    // The first two bytes form 0x0243: the upper ten bits give code 9, the lower six length 3. Low
    // bits of 63, as in 0x003F, mean that a u32 length follows.
    o.SetData({0x43, 0x02, 1, 2, 3, 0x3F, 0x00, 100, 0, 0, 0});  // code 9, length 3; then a long header
    EXPECT_EQ(o.ReadTagHeader(), 9);
    EXPECT_EQ(o.GetTagLength(), 3u);
    EXPECT_EQ(o.GetTagEnd(), 5u);
    // Reading a header leaves the cursor at the start of the body, so the caller has to move past
    // the body itself.
    o.SetTagPosition(5);
    EXPECT_EQ(o.ReadTagHeader(), 0);  // code 0, long form
    EXPECT_EQ(o.GetTagLength(), 100u);
    // The long header ends at 5 + 6 = 11, and 11 + 100 = 111. The end is not clamped to the 11
    // bytes present.
    EXPECT_EQ(o.GetTagEnd(), 111u);
    EXPECT_EQ(o.ReadTagHeader(), 0);  // nothing left

    kepObj shortLong(0x202);
    // 0x007F would be code 1, but the length needs four bytes and two remain, so the result is 0,
    // the same as for no header at all.
    shortLong.SetData({0x7F, 0x00, 1, 2});  // long form without room for its length
    EXPECT_EQ(shortLong.ReadTagHeader(), 0);
    EXPECT_EQ(shortLong.GetTagLength(), 0u);
}

TEST(TagReader, RectMatrixCxform) {
    Bits rect;
    // A 5-bit width comes first, then the x pair and the y pair.
    rect.put(5, 8).put(8, 10).put(8, -5).put(8, 20).put(8, 7);
    Bits m;
    // Scales and skews are 16.16 fixed point: 131072 / 65536 = 2 and -32768 / 65536 = -0.5.
    // Translations are plain integers.
    m.put(1, 1).put(5, 19).put(19, 131072).put(19, -32768);  // scale 2, -0.5
    m.put(1, 1).put(5, 18).put(18, 16384).put(18, -16384);   // skews 0.25, -0.25
    m.put(5, 9).put(9, 100).put(9, -50);
    Bits noScale;
    noScale.put(1, 0).put(1, 0).put(5, 0);
    Bits cx;
    // The first flag announces the add terms, the second the multipliers, yet the multipliers are
    // stored first. They are 8.8 fixed point, so 128 / 256 = 0.5.
    cx.put(1, 1).put(1, 1).put(4, 11).put(11, 256).put(11, 128).put(11, 512).put(11, 64);
    cx.put(11, -10).put(11, 20).put(11, 0).put(11, 255);
    Bits cxNoAlpha;
    cxNoAlpha.put(1, 1).put(1, 0).put(4, 6).put(6, 5).put(6, -6).put(6, 7);

    V data;
    // Each record is padded to whole bytes: the rectangle's 37 bits take five bytes, and its three
    // spare bits must be dropped before the matrix is read.
    for (const Bits* b : {&rect, &m, &noScale, &cx, &cxNoAlpha}) data.insert(data.end(), b->bytes.begin(), b->bytes.end());
    kepObj o(0x202);
    o.SetData(data);

    RECT r;
    o.ReadRect(&r);
    EXPECT_EQ(r, (RECT{-5, 7, 10, 20}));  // reversed pairs swapped
    kepMatrix mat;
    o.ReadMatrix(&mat);
    EXPECT_EQ(mat, kepMatrix(2, -0.5f, 0.25f, -0.25f, 100, -50));
    // The same variable is reused on purpose: parts missing from the record must be reset to
    // identity, not keep the previous values.
    o.ReadMatrix(&mat);
    EXPECT_EQ(mat, kepMatrix());
    kepCxform c;
    o.ReadCxform(&c, true);
    EXPECT_EQ(c.RedMult, 1.0f);
    EXPECT_EQ(c.GreenMult, 0.5f);
    EXPECT_EQ(c.BlueMult, 2.0f);
    EXPECT_EQ(c.AlphaMult, 0.25f);
    EXPECT_EQ(c.RedAdd, -10);
    EXPECT_EQ(c.GreenAdd, 20);
    EXPECT_EQ(c.BlueAdd, 0);
    EXPECT_EQ(c.AlphaAdd, 255);
    // Likewise the multipliers return to 1 and AlphaAdd to 0, although the previous call left 0.25
    // and 255 for alpha.
    o.ReadCxform(&c, false);
    EXPECT_EQ(c.RedMult, 1.0f);
    EXPECT_EQ(c.AlphaMult, 1.0f);
    EXPECT_EQ(c.RedAdd, 5);
    EXPECT_EQ(c.GreenAdd, -6);
    EXPECT_EQ(c.BlueAdd, 7);
    EXPECT_EQ(c.AlphaAdd, 0);
    EXPECT_THROW(o.ReadRect(&r), DamagedDataError);

    kepColor col(1, 2, 3, 4);
    kepObj rgb(0x202);
    rgb.SetData({10, 20, 30, 40, 50, 60});
    // Without alpha three bytes are read and the color's own alpha, 4, is kept. The second call
    // uses up the other three bytes, so the third has nothing to read.
    rgb.ReadRGB(col, false);
    EXPECT_EQ(col, kepColor(10, 20, 30, 4));
    rgb.ReadRGB(col, false);
    EXPECT_THROW(rgb.ReadRGB(col, true), DamagedDataError);
}
