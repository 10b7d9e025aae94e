// Fonts with stored glyph data (DefineFont3 tags of font files), the SWF font readers of
// imported movies, and the font record.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"
#include "tests/support/swf_tags.h"
#include "tests/text/font_fixtures.h"
#include "text/text.h"

namespace {

using fonttest::Font3Glyph;
using fonttest::Font3Spec;

// Exercises kepFont by building or loading tag bytes, handing them to SetData, running one of the
// SWF readers and comparing what the queries return. Helpers compose the input: shape bytes go
// into a Font3Spec, a built tag goes through Stored, and hand-written bodies go through Tag. The
// record tests take the same tag bytes once more through Read, which needs the blob and an index
// that match each other. Expected values come either from fixed numbers or from a system font
// asked for the same character, so the fixture skips its tests where DejaVu Sans is absent.
class StoredFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    void SetUp() override {
        if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
};

// A stored font over the given tag bytes.
std::unique_ptr<kepFont> Stored(const std::vector<uint8_t>& tag, bool utf8 = true) {
    // SetData has to come first, since the reader parses the bytes the font already holds. The
    // check is EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns
    // a value; a failed read is recorded and the font is still returned.
    auto f = std::make_unique<kepFont>();
    f->SetData(tag);
    EXPECT_TRUE(f->ReadSwfDefineFont3(utf8));
    return f;
}

// The glyph of a square of side 10 (20480-unit em) at (0, -10).
std::vector<uint8_t> SquareShape() {
    // Starts at the top left corner and goes right, down, left and up by 10, which closes the
    // outline. With y growing downwards it stands on the baseline, spanning y -10 to 0. The factor
    // 20 turns the side into 200 units in the tag.
    std::vector<kepShapeRecord> r = {kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, 0, -10),
                                     kepShapeRecord::Straight(10, 0), kepShapeRecord::Straight(0, 10),
                                     kepShapeRecord::Straight(-10, 0), kepShapeRecord::Straight(0, -10)};
    return fonttest::GlyphShapeBytes(r, 20);
}
std::vector<uint8_t> EmptyShape() { return fonttest::GlyphShapeBytes({}, 20); }

// A file that cannot be opened gives an empty vector, not an error; callers take empty as "no
// corpus" or skip the file.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StoredFont, CorpusDefineFont3) {
    const std::string path = std::string(PLINDORIA_CORPUS_DIR) + "/swf/tags__DefineFont3-CS6.swf";
    const auto file = ReadFile(path);
    if (file.empty()) GTEST_SKIP() << "no corpus";
    const auto tags = swftest::ReadFileTags(file);
    // 75 is the SWF tag code of DefineFont3. The search can come back empty, so the iterator is
    // checked before it is used.
    auto it = std::find_if(tags.begin(), tags.end(), [](const auto& t) { return t.code == 75; });
    ASSERT_NE(it, tags.end());
    auto font = Stored(it->whole);
    EXPECT_EQ(font->GetFaceName(), u"Dummy");
    EXPECT_TRUE(font->IsStored());
    EXPECT_EQ(font->GetGlyphCount(), 2);
    ASSERT_NE(font->GetGlyph(u'A'), nullptr);
    ASSERT_NE(font->GetGlyph(u'B'), nullptr);
    EXPECT_EQ(font->GetAdvance(u'A'), 770);
    EXPECT_EQ(font->GetAdvance(u'B'), 610);
    EXPECT_EQ(font->GetCodeList(), (std::vector<uint16_t>{u'A', u'B'}));
    EXPECT_NE(font->GetGlyph(u'A')->shape->firstPath, nullptr);

    // The same bytes through the import reader give the same name and codes, but the font does not
    // become a stored one.
    kepFont imported;
    imported.SetData(it->whole);
    EXPECT_TRUE(imported.ReadSwfDefineFont(true));
    EXPECT_EQ(imported.GetFaceName(), u"Dummy");
    EXPECT_FALSE(imported.IsStored());
    EXPECT_EQ(imported.GetCodeTable(), (std::vector<uint16_t>{u'A', u'B'}));
}

// Every font tag of the corpus reads without damage; stored DefineFont3 glyphs decode.
TEST_F(StoredFont, CorpusFontTagsRead) {
    const std::string dir = std::string(PLINDORIA_CORPUS_DIR) + "/swf";
    DIR* d = opendir(dir.c_str());
    if (!d) GTEST_SKIP() << "no corpus";
    int fonts = 0, infos = 0, decoded = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The length test comes first: for entries such as "." the subtraction would wrap and
        // substr would throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".swf") continue;
        const auto file = ReadFile(dir + "/" + name);
        if (file.size() < 4) continue;
        // Byte 3 of an SWF header is the version. Text is UTF-8 from version 6 on and in a legacy
        // code page before that, so the readers must be told which applies.
        const bool utf8 = file[3] >= 6;
        for (const auto& tag : swftest::ReadFileTags(file)) {
            // The SWF codes for DefineFont, DefineFont2 and DefineFont3; 13 and 62 below are
            // DefineFontInfo and DefineFontInfo2.
            if (tag.code == 10 || tag.code == 48 || tag.code == 75) {
                ++fonts;
                kepFont f;
                f.SetData(tag.whole);
                EXPECT_TRUE(f.ReadSwfDefineFont(utf8)) << name << " tag " << tag.code;
                if (tag.code == 75) {
                    kepFont s;
                    s.SetData(tag.whole);
                    EXPECT_TRUE(s.ReadSwfDefineFont3(utf8)) << name;
                    for (uint16_t code : f.GetCodeTable()) {
                        const kepGlyphEntry* g = s.GetGlyph(code);
                        decoded += g != nullptr;
                    }
                    // The stored font is asked for its code list and not its code table, because
                    // glyph queries can add system characters to the table, as StoredGlyphDetails
                    // shows with "Z".
                    EXPECT_EQ(s.GetCodeList().size(), f.GetCodeTable().size()) << name;
                }
            } else if (tag.code == 13 || tag.code == 62) {
                ++infos;
                kepFont f;
                f.SetData(tag.whole);
                EXPECT_TRUE(f.ReadSwfDefineFontInfo(utf8)) << name;
            }
        }
    }
    closedir(d);
    // Keeps the test from passing on a directory in which no font tag was found.
    EXPECT_GT(fonts, 0);
    EXPECT_GT(decoded, 0);
    RecordProperty("fonts", fonts);
    RecordProperty("infos", infos);
}

// A DefineFont3 built from DejaVu Sans's own outlines reads back as the system path gives them.
TEST_F(StoredFont, DefineFont3FromDejaVuMatchesTheSystemFont) {
    kepFont sys(u"DejaVu Sans", false, false);
    // Covers a kerned pair, curved outlines and a space, whose glyph draws nothing.
    const std::u16string codes = u"AVaog@ ";
    Font3Spec spec;
    spec.name = "DejaVu Sans";
    for (char16_t c : codes) {
        const kepGlyphEntry* g = sys.GetGlyph(c);
        ASSERT_NE(g, nullptr);
        // Outline and advance are both scaled by 20, from the 1024-unit em to the tag's 20480. The
        // advance must fit 16 signed bits, so a character may be at most 1638 units wide here.
        spec.glyphs.push_back(Font3Glyph{c, fonttest::GlyphShapeBytes(g->shape->GetRecords(), 20),
                                         int16_t(sys.GetAdvance(c) * 20)});
    }
    spec.kerning.push_back({u'A', u'V', int16_t(sys.GetKerning(u'A', u'V') * 20)});
    auto stored = Stored(fonttest::BuildDefineFont3(spec));
    EXPECT_EQ(stored->GetFaceName(), u"DejaVu Sans");
    for (char16_t c : codes) {
        const kepGlyphEntry* s = stored->GetGlyph(c);
        const kepGlyphEntry* g = sys.GetGlyph(c);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(stored->GetAdvance(c), sys.GetAdvance(c)) << char(c);
        const auto sp = fonttest::RecordPoints(s->shape->GetRecords());
        const auto gp = fonttest::RecordPoints(g->shape->GetRecords());
        // The counts must agree before the loop indexes both lists by the same i.
        ASSERT_EQ(sp.size(), gp.size()) << char(c);
        for (size_t i = 0; i < sp.size(); ++i) {
            EXPECT_NEAR(sp[i].x, gp[i].x, 1) << char(c) << " point " << i;
            EXPECT_NEAR(sp[i].y, gp[i].y, 1) << char(c) << " point " << i;
        }
        // The box keeps the tag's finer units while GetAdvance divides by 20, so the box is 20
        // times as wide as the advance.
        EXPECT_EQ(s->box.right - s->box.left, 20 * sys.GetAdvance(c)) << char(c);
    }
    EXPECT_EQ(stored->GetKerning(u'A', u'V'), sys.GetKerning(u'A', u'V'));
    EXPECT_EQ(stored->GetAdvance(u'A', u'V'), sys.GetAdvance(u'A', u'V'));
}

TEST_F(StoredFont, StoredGlyphDetails) {
    Font3Spec spec;
    // Three combinations of outline and advance: drawn with an advance, blank without one, and
    // drawn without one. Each gets its box by a different rule.
    spec.glyphs = {Font3Glyph{u'a', SquareShape(), 600 * 20}, Font3Glyph{u'-', EmptyShape(), 0},
                   Font3Glyph{u'b', SquareShape(), 0}};
    // "A" and "V" have no glyphs in this tag, yet their kerning pair must still be found.
    spec.kerning = {{u'A', u'V', -100}, {u'a', u'b', 45}};
    auto font = Stored(fonttest::BuildDefineFont3(spec));
    // The 20480-unit em becomes 1024: the square of side 200 is a square of side 10.
    const kepGlyphEntry* a = font->GetGlyph(u'a');
    ASSERT_NE(a, nullptr);
    // Top and bottom come from the outline, but the right edge is the raw advance, 600 * 20 =
    // 12000, and not the outline's 10.
    EXPECT_EQ(a->box, (RECT{0, -10, 12000, 0}));
    EXPECT_EQ(font->GetAdvance(u'a'), 600);
    // A blank glyph without an advance takes the box of "a".
    const kepGlyphEntry* blank = font->GetGlyph(u'-');
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->box, a->box);
    // A drawn glyph without an advance keeps its own bounds.
    EXPECT_EQ(font->GetGlyph(u'b')->box, (RECT{0, -10, 10, 0}));
    EXPECT_EQ(font->GetAdvance(u'b'), 0);
    // Stored kerning replaces the system's: -100 / 20 = -5; 45 / 20 = 2.
    EXPECT_EQ(font->GetKerning(u'A', u'V'), -5);
    EXPECT_EQ(font->GetKerning(u'a', u'b'), 2);
    // Pairs are ordered: the entry for "A" then "V" says nothing about "V" then "A".
    EXPECT_EQ(font->GetKerning(u'V', u'A'), 0);
    ASSERT_EQ(font->GetStoredKerningPairs().size(), 2u);
    // A code the tag lacks comes from the system font, its box as wide as 20 advances.
    kepFont sys(font->GetFaceName(), false, false);
    const kepGlyphEntry* z = font->GetGlyph(u'Z');
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->box.right - z->box.left, 20 * sys.GetAdvance(u'Z'));
    EXPECT_EQ(font->GetAdvance(u'Z'), sys.GetAdvance(u'Z'));
    // The code list stays as the tag gave it, while the code table has grown by the "Z" that was
    // looked up above. The kerning queries for "A" and "V" added nothing.
    EXPECT_EQ(font->GetCodeList(), (std::vector<uint16_t>{u'a', u'-', u'b'}));
    EXPECT_EQ(font->GetCodeTable(), (std::vector<uint16_t>{u'a', u'-', u'b', u'Z'}));
}

TEST_F(StoredFont, OffsetWidthsAndLegacyCodes) {
    struct Case {
        const char* what;
        // The SWF font flags: 0x80 announces layout data, 0x08 32-bit offsets and 0x04 16-bit
        // codes. So 0x8C combines all three, and 0x80 alone means short offsets with one-byte
        // codes.
        uint8_t flags;
        bool utf8;
        uint16_t stored;  // the code as the tag holds it
        uint16_t asked;   // the UTF-16 code that finds it
    };
    // In the last two cases the expected code follows Windows-1252: byte 0x80 is U+20AC, and for
    // 0x82A0 the result is that of its high byte, 0x82, which is U+201A.
    const Case cases[] = {
        {"u16 offsets, wide codes", 0x84, true, 0x4E2D, 0x4E2D},
        {"u32 offsets, wide codes", 0x8C, true, 0x4E2D, 0x4E2D},
        {"u32 offsets, 8-bit codes", 0x88, true, 'x', 'x'},
        {"double-byte value of an old movie", 0x84, false, 0x82A0, 0x201A},
        {"Windows-1252 byte of an old movie", 0x80, false, 0x80, 0x20AC},
    };
    for (const Case& c : cases) {
        Font3Spec spec;
        spec.flags = c.flags;
        // The two advances differ so that the box width of 700 proves the lookup reached the
        // second glyph. That glyph is also last, which is why the code list is checked at its
        // back.
        spec.glyphs = {Font3Glyph{u'a', SquareShape(), 300}, Font3Glyph{c.stored, SquareShape(), 700}};
        auto font = Stored(fonttest::BuildDefineFont3(spec), c.utf8);
        EXPECT_EQ(font->GetGlyphOffsets().size(), 2u) << c.what;
        const kepGlyphEntry* g = font->GetGlyph(c.asked);
        ASSERT_NE(g, nullptr) << c.what;
        EXPECT_EQ(g->box.right - g->box.left, 700) << c.what;
        EXPECT_EQ(font->GetCodeList().back(), c.asked) << c.what;
    }
}

// Positions and sizes in a stored font come from the file: every one out of the blob means "not
// stored" (the system font draws), never a read beyond the data.
TEST_F(StoredFont, HostileIndexesStayInsideTheBlob) {
    Font3Spec spec;
    spec.glyphs = {Font3Glyph{u'a', SquareShape(), 300}, Font3Glyph{u'b', SquareShape(), 500}};
    spec.kerning = {{u'a', u'b', -40}};
    const auto good = fonttest::BuildDefineFont3(spec);
    // Has the same face name as the built font, so its advances are what the fallback should give.
    kepFont sys(u"Test", false, false);

    struct Change {
        const char* what;
        // Runs after the tag has been read, so it swaps the bytes under an index that still
        // describes the full blob.
        std::function<void(kepFont&)> apply;
        bool aStored;  // "a" still decodes from the tag
    };
    const Change changes[] = {
        {"glyph offsets far beyond the blob",
         [](kepFont& f) { f.SetData(std::vector<uint8_t>(f.GetData().begin(), f.GetData().begin() + 30)); },
         false},
        {"blob cut inside the advance table",
         [&](kepFont& f) { f.SetData(std::vector<uint8_t>(good.begin(), good.end() - 13)); }, true},
        {"blob cut inside the code table",
         [&](kepFont& f) { f.SetData(std::vector<uint8_t>(good.begin(), good.end() - 23)); }, false},
    };
    for (const Change& c : changes) {
        auto font = Stored(good);
        c.apply(*font);
        const kepGlyphEntry* a = font->GetGlyph(u'a');
        ASSERT_NE(a, nullptr) << c.what;
        if (c.aStored) {
            EXPECT_EQ(a->box.right - a->box.left, 10) << c.what << ": no advance read beyond the blob; its own width";
            // The kerning table lies behind the advances in the tag, so a cut inside the advances
            // loses the pair as well, and the answer is 0.
            EXPECT_EQ(font->GetKerning(u'a', u'b'), 0) << c.what;
        } else {
            // The box is 20 system advances wide, which shows that the glyph came from the
            // fallback and not from the tag, where it would be 300.
            EXPECT_EQ(a->box.right - a->box.left, 20 * sys.GetAdvance(u'a')) << c.what;
        }
    }

    // A font record whose index points anywhere: every query stays inside the blob.
    auto font = Stored(good);
    auto bytes = SaveObjectToBuffer(*font);
    // The first two values sit near the signed and unsigned 32-bit limits, where adding a size can
    // overflow. The small ones may pass a range check and still point at the wrong bytes.
    const uint32_t huge[] = {0x7FFFFFF0u, 0xFFFFFFFFu, 40u, 3u};
    for (uint32_t v : huge) {
        // Counted from the end, the record holds 16 bytes of offsets and sizes for two glyphs, 4
        // of code table offset, 2 of flags and 4 of offset table position. The loop starts at that
        // last field and steps by 4, so because of the 2-byte flags later writes straddle two
        // fields. The final one has only 2 bytes left, hence the bound in the inner loop.
        for (size_t pos = bytes.size() - 16 - 4 - 2 - 4; pos < bytes.size(); pos += 4) {
            auto hostile = bytes;
            for (int k = 0; k < 4 && pos + k < hostile.size(); ++k) hostile[pos + k] = uint8_t(v >> (8 * k));
            iBinStream in;
            in.SetBuffer(uint32_t(hostile.size()), hostile.data());
            kepFont f;
            try {
                f.Read(in);
            } catch (const DamagedDataError&) {
                // Refusing the record is a valid outcome; any other exception escapes and fails
                // the test.
                continue;
            }
            // "z" is not in the tag, so the path to the system font runs on the altered index too.
            // The results are ignored: the queries only have to return.
            for (char16_t c : std::u16string(u"abz")) {
                f.GetGlyph(c);
                f.GetAdvance(c, u'b');
            }
        }
    }
}

// Record layouts of 3.2, 2.2 and 1.61.
void BaseRecord(modeltest::Bytes& b, int major, int minor, const std::vector<uint8_t>& blob) {
    // Writes the part of a record that precedes the font's own fields: the object id 7, the tag
    // bytes as a block, and then fields whose number and order depend on the version.
    b.u16(7).block(blob).str("F").identityMatrix().identityCxform().rect(0, 0, 0, 0).u8(0);
    // Packs the version so that it compares as one number. 3.2 gives 196610, above 3 * 65536 =
    // 196608, and takes the first layout. 2.2 gives exactly 2 * 65536 + 2, so the strict
    // comparison sends it to the last one, with three strings; 1.61 gets two there.
    const int v = major * 65536 + minor;
    if (v > 3 * 65536) {
        b.u16(0).u8(1).u8(0).str("").str("").str("").str("").u8(0).rect(0, 0, 0, 0);
    } else if (v > 2 * 65536 + 2) {
        b.u16(0).u8(1).str("").str("").str("");
    } else {
        b.u16(0).u16(0).u16(0).u16(0).u16(0).str("");
        if (v != 65536) {
            b.str("");
            if (v > 2 * 65536) b.str("");
        }
    }
}

TEST_F(StoredFont, RecordsOfThreeVersions) {
    Font3Spec spec;
    spec.glyphs = {Font3Glyph{u'a', SquareShape(), 300 * 20}, Font3Glyph{u'b', SquareShape(), 500 * 20}};
    const auto tag = fonttest::BuildDefineFont3(spec);
    auto original = Stored(tag);
    original->SetObjectId(7);
    // The current layout through the writer.
    {
        const auto bytes = SaveObjectToBuffer(*original);
        iBinStream in;
        in.SetBuffer(uint32_t(bytes.size()), bytes.data());
        kepFont back;
        back.Read(in);
        // Reaching the end shows that the reader consumed exactly what the writer produced; a
        // field too few would leave bytes over.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back.GetFaceName(), u"Test");
        EXPECT_TRUE(back.IsStored() && back.IsUtf8() && back.HasWideCodes());
        EXPECT_EQ(back.GetGlyphOffsets(), original->GetGlyphOffsets());
        EXPECT_EQ(back.GetGlyphSizes(), original->GetGlyphSizes());
        EXPECT_EQ(back.GetSwfFlags(), original->GetSwfFlags());
        // The record has no advances of its own. This one is found in the tag bytes through the
        // restored index: 10000 / 20 = 500.
        EXPECT_EQ(back.GetAdvance(u'b'), 500);
        EXPECT_EQ(SaveObjectToBuffer(back), bytes);
    }
    struct Version {
        int major, minor;
    };
    for (Version v : {Version{3, 2}, Version{2, 2}, Version{1, 61}}) {
        modeltest::Bytes b;
        BaseRecord(b, v.major, v.minor, tag);
        // Of the four bytes after the name, the first is bold, the second italic and the fourth
        // marks the font as stored. The name is wide here and narrow in the zero-count records
        // below, and both forms must read.
        b.wstr(u"Test").u8(0).u8(1).u8(1).u8(1);
        b.u16(original->GetGlyphCount()).u8(1).u32(original->GetOffsetTablePosition()).u16(original->GetSwfFlags());
        b.u32(original->GetCodeTableOffset());
        // All offsets come first and then all sizes, not pairs. They are copied from the original
        // font because they must fit the blob BaseRecord wrote.
        for (uint32_t o : original->GetGlyphOffsets()) b.u32(o);
        for (uint32_t s : original->GetGlyphSizes()) b.u32(s);
        iBinStream in;
        // The version has to be set before Read, which chooses the record layout by it.
        in.SetVersion(uint8_t(v.major), uint8_t(v.minor));
        in.SetBuffer(uint32_t(b.size()), b.b.data());
        kepFont back;
        back.Read(in);
        EXPECT_TRUE(in.AtEnd()) << v.major << "." << v.minor;
        EXPECT_EQ(back.GetObjectId(), 7);
        EXPECT_EQ(back.GetFaceName(), u"Test");
        EXPECT_TRUE(back.IsItalic() && !back.IsBold());
        EXPECT_EQ(back.GetAdvance(u'a'), 300) << v.major << "." << v.minor;
        EXPECT_EQ(back.GetAdvance(u'b'), 500) << v.major << "." << v.minor;
    }
    // Stored with a glyph count of 0: nothing further is read.
    for (Version v : {Version{3, 2}, Version{1, 61}}) {
        modeltest::Bytes b;
        BaseRecord(b, v.major, v.minor, {});
        b.str("Old Face").u8(1).u8(0).u8(0).u8(1).u16(0);
        iBinStream in;
        in.SetVersion(uint8_t(v.major), uint8_t(v.minor));
        in.SetBuffer(uint32_t(b.size()), b.b.data());
        kepFont back;
        back.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back.GetFaceName(), u"Old Face");
        EXPECT_TRUE(back.IsStored() && back.IsBold());
        EXPECT_EQ(back.GetGlyphCount(), 0);
    }
    // A glyph count the record cannot hold is damage, not an allocation.
    {
        modeltest::Bytes b;
        BaseRecord(b, 3, 2, {});
        // 65535 glyphs would need 65535 * 8 = 524280 bytes of offsets and sizes, but only one
        // 4-byte value follows the code table offset.
        b.wstr(u"X").u8(0).u8(0).u8(0).u8(1).u16(0xFFFF).u8(1).u32(0).u16(0).u32(0).u32(1);
        iBinStream in;
        in.SetBuffer(uint32_t(b.size()), b.b.data());
        kepFont back;
        EXPECT_THROW(back.Read(in), DamagedDataError);
    }
}

TEST_F(StoredFont, CopyAndClone) {
    Font3Spec spec;
    spec.glyphs = {Font3Glyph{u'a', SquareShape(), 300 * 20}};
    auto font = Stored(fonttest::BuildDefineFont3(spec));
    font->SetGlyphUnitDivisor(20);
    std::unique_ptr<kepObj> copy = font->Clone();
    auto* f = dynamic_cast<kepFont*>(copy.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetGlyphUnitDivisor(), 20);
    EXPECT_TRUE(f->IsStored());
    // Needs both the tag bytes and the index in the clone, since the advance is decoded from them.
    EXPECT_EQ(f->GetAdvance(u'a'), 300);
    // Without a target, or with one that is not a font, copying is refused with -1.
    EXPECT_EQ(font->CopyTo(nullptr), -1);
    kepObj notAFont(kepObjImage);
    EXPECT_EQ(font->CopyTo(&notAFont), -1);
}

// ---- Readers of imported movies ----------------------------------------------------------------

std::vector<uint8_t> Tag(uint16_t code, const modeltest::Bytes& body) {
    modeltest::Bytes t;
    // An SWF tag header holds the code in the upper 10 bits and the length in the lower 6. A
    // length of 0x3F means that the real one follows in 32 bits, so code 48 gives 0x0C3F. This
    // long form is valid for short bodies too.
    t.u16(uint16_t(code << 6 | 0x3F)).u32(uint32_t(body.size())).raw(body.b);
    return t.b;
}

TEST_F(StoredFont, ImportReaders) {
    {
        // DefineFont2, 8-bit codes, u16 offsets, layout: "Ab" in an old movie's font.
        modeltest::Bytes b;
        // The name is counted as 4 bytes with its closing zero, which must not end up in the face
        // name. The explicit length keeps that zero in the std::string. Flags 0x81 are layout plus
        // bold.
        b.u16(3).u8(0x80 | 0x01).u8(0).u8(4).raw(std::string("Kid\0", 4)).u16(2);
        b.u16(6).u16(7).u16(8).u8(0).u8(0);  // offsets, code-table offset, two empty shapes
        // Two codes and then ascent, descent and leading, with no advances after them; the import
        // reader still succeeds. The font is read as an old movie's, so 0x80 becomes U+20AC.
        b.u8('A').u8(0x80).u16(900).u16(200).u16(0);
        kepFont f;
        f.SetData(Tag(48, b));
        EXPECT_TRUE(f.ReadSwfDefineFont(false));
        EXPECT_EQ(f.GetFaceName(), u"Kid");
        EXPECT_TRUE(f.IsBold() && !f.IsItalic() && !f.IsStored());
        EXPECT_EQ(f.GetCodeTable(), (std::vector<uint16_t>{u'A', 0x20AC}));
        EXPECT_EQ(f.GetCodeList(), f.GetCodeTable());
    }
    {
        // DefineFontInfo, 8-bit codes, five bytes after the flags.
        modeltest::Bytes b;
        // The tag stores no glyph count, so the number of codes follows from the bytes left after
        // the flags. 0x04 is the italic flag.
        b.u16(3).u8(2).raw("Ab").u8(0x04).raw("hello");
        kepFont f;
        f.SetData(Tag(13, b));
        EXPECT_TRUE(f.ReadSwfDefineFontInfo(true));
        EXPECT_EQ(f.GetFaceName(), u"Ab");
        EXPECT_TRUE(f.IsItalic() && !f.IsBold());
        EXPECT_EQ(f.GetCodeList(), (std::vector<uint16_t>{'h', 'e', 'l', 'l', 'o'}));
    }
    {
        // DefineFontInfo2, wide codes: language byte and five codes in eleven bytes (an odd byte
        // left over is not a code).
        modeltest::Bytes b;
        b.u16(3).u8(2).raw("Ab").u8(0x03).u8(1).u16(0x4E2D).u16('a').u16('b').u16('c').u16('d').u8(9);
        kepFont f;
        f.SetData(Tag(62, b));
        EXPECT_TRUE(f.ReadSwfDefineFontInfo(true));
        EXPECT_TRUE(f.IsBold() && f.HasWideCodes());
        EXPECT_EQ(f.GetCodeList(), (std::vector<uint16_t>{0x4E2D, 'a', 'b', 'c', 'd'}));
    }
    {
        // DefineFont: only the glyph count is looked at.
        modeltest::Bytes b;
        // The first offset, 4, is also the size of the offset table, which at 2 bytes an entry
        // means two glyphs. The tag has neither name nor codes, so the face name stays "Arial" and
        // the code table empty.
        b.u16(3).u16(4).u16(5).u8(0).u8(0);
        kepFont f;
        f.SetData(Tag(10, b));
        EXPECT_TRUE(f.ReadSwfDefineFont(true));
        EXPECT_EQ(f.GetFaceName(), u"Arial");
        EXPECT_TRUE(f.GetCodeTable().empty());
    }
    {
        // Other codes and damaged headers leave the font as it was.
        kepFont f(u"DejaVu Sans", true, false);
        modeltest::Bytes b;
        // As a DefineFontInfo body this claims a name of 200 bytes with 5 present. As DefineFont2
        // or DefineFont3, 200 is the flags, "s" the language and "h" a name length of 104 with 3
        // bytes left. Its bold bit is clear, so a partly applied header would show in IsBold.
        b.u16(3).u8(200).raw("short");
        // Tag 2 is a shape and not a font, and the single byte is too short for a tag header.
        for (auto tag : {Tag(13, b), Tag(48, b), Tag(75, b), Tag(2, b), std::vector<uint8_t>{1}}) {
            f.SetData(tag);
            EXPECT_FALSE(f.ReadSwfDefineFont(true));
            EXPECT_FALSE(f.ReadSwfDefineFont3(true));
            EXPECT_FALSE(f.ReadSwfDefineFontInfo(true));
            EXPECT_EQ(f.GetFaceName(), u"DejaVu Sans");
            EXPECT_TRUE(f.IsBold());
            EXPECT_FALSE(f.IsStored());
        }
    }
    {
        // A code table cut short keeps the codes before the cut.
        modeltest::Bytes b;
        // Three offsets and the code table offset take 8 bytes, so the codes start at 8. Three are
        // announced, but the tag ends after the first.
        b.u16(3).u8(0x04).u8(0).u8(1).raw("K").u16(3).u16(8).u16(8).u16(8).u16(8).u16('x');
        kepFont f;
        f.SetData(Tag(48, b));
        // The reader reports failure and yet keeps the name and the code it got, unlike the
        // damaged headers above, which change nothing.
        EXPECT_FALSE(f.ReadSwfDefineFont(true));
        EXPECT_EQ(f.GetFaceName(), u"K");
        EXPECT_EQ(f.GetCodeTable(), (std::vector<uint16_t>{'x'}));
    }
}

}  // namespace
