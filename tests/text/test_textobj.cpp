// The text object: construction, the document record in every layout, layout of static and edit
// texts, glyph records from lines, copying, bounds and the effect-clip seam.
#include <gtest/gtest.h>

#include "geometry/styles.h"
#include "model/binstream.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"
#include "text_fixture.h"
#include "timeline/charkey.h"
#include "timeline/movieclip.h"

using namespace texttest;
using modeltest::Bytes;

namespace {

using TextObject = TextFixture;

// Reads one text record with the stream set to the given document version, which decides the
// layout the reader expects. The check for the end of the stream matters as much as the fields: a
// reader that takes too few bytes for a layout fails here even when the values it did read look
// right. Font references are resolved through the library passed in, so a caller that passes the
// library of the written text can compare font pointers.
std::unique_ptr<kepText> ReadBack(const std::vector<uint8_t>& bytes, kepLibrary* lib, uint8_t major = 3,
                                   uint8_t minor = 2) {
    iBinStream in(lib);
    in.SetVersion(major, minor);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    auto t = std::make_unique<kepText>();
    t->Read(in);
    EXPECT_TRUE(in.AtEnd());
    return t;
}

// Writes without choosing a version, so the bytes are in the layout that ReadBack reads by
// default. Tests also compare these bytes directly, which covers the stored fields at once.
std::vector<uint8_t> WriteText(kepText& t) {
    oBinStream out;
    t.Write(out);
    return out.ToVector();
}

// A text that was given no content still comes back with an opaque black solid fill, while the
// line style and the effect stay null.
TEST_F(TextObject, NewTextRoundTrip) {
    kepText* t = NewText();
    auto back = ReadBack(WriteText(*t), &lib);
    EXPECT_EQ(back->textType, kepTextStatic);
    EXPECT_TRUE(back->glyphRecords.empty());
    EXPECT_TRUE(back->paragraphs.empty());
    ASSERT_TRUE(back->fillStyle);
    EXPECT_EQ(back->fillStyle->type, kepFillSolid);
    EXPECT_EQ(back->fillStyle->color, kepColor(0, 0, 0, 255));
    EXPECT_FALSE(back->lineStyle);
    EXPECT_FALSE(back->textTrans);
    // A text that was just read is marked as needing layout; UpdateLayout is what brings the flag
    // to 0.
    EXPECT_EQ(back->layoutDirty, 1);
}

// Gives the fields mostly different values, so that two fields exchanged between writer and reader
// show up as wrong numbers instead of cancelling out.
TEST_F(TextObject, CurrentRecordKeepsEverythingItHolds) {
    kepText* t = NewText(kepTextEdit);
    t->editInfo.flags = kEditHasFont | kEditHtml | kEditHasText;
    t->editInfo.font = Font(u"Arial", true, false);
    t->editInfo.height = 300;
    t->editInfo.textColor = kepColor(1, 2, 3, 4);
    t->editInfo.maxLength = 9;
    t->editInfo.alignment = 2;
    t->editInfo.leftMargin = 11;
    t->editInfo.rightMargin = 12;
    t->editInfo.indent = 13;
    t->editInfo.leading = 14;
    t->editInfo.variableName = u"v";
    t->editInfo.initialText = u"<P>hi</P>";
    t->AddGlyphRecord(u'Q', Font(u"DejaVu Sans", false, true), kepColor(9, 8, 7, 6), -5, 77, 480, 0);
    t->storedFlag = 3;
    // The codes are a set and the list is a vector: {5, 1} comes back as {1, 5}, while {7, 7, 2}
    // has to keep both its order and its duplicate.
    t->embedded->codes = {5, 1};
    t->embedded->list = {7, 7, 2};
    CParagraph* p = AddLine(t, 1, kTEAlignCenter);
    p->AppendRun(std::make_unique<TERun>(Format(u"Arial", 360), u"Hello"));
    // The record holds one rectangle for the layout; reading it back fills both storedRegion and
    // layoutRect.
    t->layoutRect = RECT{1, 2, 3000, 4000};
    t->lineStyle = std::make_unique<kepLineStyle>(40, kepColor(255, 0, 0, 255));
    t->fillStyle->color = kepColor(0, 0, 255, 255);

    auto back = ReadBack(WriteText(*t), &lib);
    EXPECT_EQ(back->textType, kepTextEdit);
    const kepDynaTextInfo& e = back->editInfo;
    EXPECT_EQ(e.flags, t->editInfo.flags);
    // Pointer equality holds because ReadBack was given the library that owns the original font.
    EXPECT_EQ(e.font, t->editInfo.font);  // the same library font
    EXPECT_EQ(e.height, 300);
    EXPECT_EQ(e.textColor, kepColor(1, 2, 3, 4));
    EXPECT_EQ(e.maxLength, 9);
    EXPECT_EQ(e.alignment, 2);
    EXPECT_EQ(e.leftMargin, 11);
    EXPECT_EQ(e.rightMargin, 12);
    EXPECT_EQ(e.indent, 13);
    EXPECT_EQ(e.leading, 14);
    EXPECT_EQ(e.variableName, u"v");
    EXPECT_EQ(e.initialText, u"<P>hi</P>");
    ASSERT_EQ(back->glyphRecords.size(), 1u);
    const kepTextGlyphRecord& g = *back->glyphRecords[0];
    EXPECT_EQ(g.code, u'Q');
    EXPECT_EQ(g.font, Font(u"DejaVu Sans", false, true));
    EXPECT_EQ(g.color, kepColor(9, 8, 7, 6));
    EXPECT_EQ(g.x, -5);
    EXPECT_EQ(g.y, 77);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(back->storedFlag, 3);
    EXPECT_EQ(back->embedded->codes, (std::set<uint16_t>{1, 5}));
    EXPECT_EQ(back->embedded->list, (std::vector<uint16_t>{7, 7, 2}));
    EXPECT_EQ(back->storedRegion, (RECT{1, 2, 3000, 4000}));
    EXPECT_EQ(back->layoutRect, (RECT{1, 2, 3000, 4000}));
    ASSERT_EQ(back->paragraphs.size(), 1u);
    EXPECT_EQ(back->paragraphs[0]->alignment, kTEAlignCenter);
    EXPECT_EQ(back->paragraphs[0]->GetText(), u"Hello");
    EXPECT_TRUE(back->paragraphs[0]->runs[0]->format.Equals(Format(u"Arial", 360)));
    ASSERT_TRUE(back->lineStyle);
    EXPECT_TRUE(back->lineStyle->IsEqual(*t->lineStyle));
    ASSERT_TRUE(back->fillStyle);
    EXPECT_TRUE(back->fillStyle->IsEqual(*t->fillStyle));
    EXPECT_EQ(back->effectDirty, 1);  // reading a fill marks the effect for rebuilding

    // Clone holds the same record.
    auto clone = t->Clone();
    // The clone is compared by its written bytes, so a stored field that Clone forgets makes the
    // two records differ.
    ASSERT_TRUE(clone);
    EXPECT_EQ(WriteText(static_cast<kepText&>(*clone)), WriteText(*t));
}

// The base record in the layout of a document version.
void BaseRecord(Bytes& b, uint8_t major, uint8_t minor) {
    // The first part is common to all versions. Its rectangle (10, 20, 3000, 800) is the one the
    // reading test later expects as the text's bounds.
    b.u16(0).block({}).str("").identityMatrix().identityCxform().rect(10, 20, 3000, 800).u8(0);
    // Three layouts follow the common part: after 3.0, after 2.2 up to and including 3.0, and 2.2
    // or older. The order of the tests matters, since a version after 3.0 is also after 2.2.
    const int v = CompareDocVersion(major, minor, 3, 0);
    if (v > 0) {
        b.u16(0).u8(1).u8(0).str("").str("").str("").str("").u8(0).rect(0, 0, 0, 0);
    } else if (CompareDocVersion(major, minor, 2, 2) > 0) {
        b.u16(0).u8(1).str("").str("").str("");
    } else {
        // The oldest form grows by version: one string at 1.0, a second at other versions, a third
        // after 2.0. So 1.61 writes two strings and 2.2 writes three.
        b.u16(0).u16(0).u16(0).u16(0).u16(0).str("");
        if (CompareDocVersion(major, minor, 1, 0) != 0) b.str("");
        if (CompareDocVersion(major, minor, 2, 0) > 0) b.str("");
    }
}

// The field order has to match the reader's exactly, because nothing in the record names its
// fields. Of the four integers after the colour the second is 1, and the reading test finds it as
// the run's italic flag.
void RunRecord(Bytes& b, const std::u16string& face, int32_t size, uint32_t color, const std::u16string& text) {
    b.wstr(face).i32(size).u32(color).i32(0).i32(1).i32(0).i32(0).wstr(u"").wstr(u"").wstr(text);
}

// Builds each record by hand instead of with Write, which makes it possible to test layouts older
// than the one the writer produces. The same content is expected from all of them, apart from the
// character code and the parts that the oldest layout lacks.
TEST_F(TextObject, ReadsEveryRecordLayout) {
    struct Case {
        uint8_t major, minor;
        uint16_t storedCode;
        char16_t code;
    } cases[] = {
        {3, 2, 0x82A0, 0x82A0},  // a UTF-16 unit
        {2, 2, 0x82A0, 0x201A},  // a double-byte value of the old code page: bytes 82 A0
        {2, 2, 0x0041, u'A'},
        {1, 61, 0x82A0, 0x201A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor));
        // Separates 1.61 from the later versions. The later ones carry a flag, two code lists and
        // the styles; the flag and lists follow the glyph records and the styles end the record.
        const bool newer = CompareDocVersion(c.major, c.minor, 1, 61) > 0;
        Bytes b;
        BaseRecord(b, c.major, c.minor);
        b.i32(1).u32(1);
        // The one glyph: its colour as four bytes, height 240, then x 100 and y 400. The font's
        // name and style and the character code come after it.
        b.i32(0).u8(10).u8(20).u8(30).u8(255).u16(240).i32(100).i32(400);
        b.wstr(u"Arial").u8(1).u8(0).u8(0).i32(0).u16(c.storedCode);
        // The flag byte 1 becomes storedFlag. Then come two counted lists: two codes, 9 and 4,
        // which the set returns as {4, 9}, and one entry, 65.
        if (newer) b.u8(1).u32(2).u16(9).u16(4).u32(1).u16(65);
        // The region is stored as left, right, top, bottom, unlike the member order of RECT: 5,
        // 2005, 6, 906 is read as {5, 6, 2005, 906}. The 2 after it is the number of lines.
        b.i32(5).i32(2005).i32(6).i32(906).u32(2);
        // The first line: 1 because it starts a paragraph, height 300, ascent 250, and further on
        // alignment 2 (right), left margin 1 and indent 3. The last number is the count of runs
        // that must follow, here two.
        b.i32(1).i32(300).i32(250).i32(40).u32(2).i32(0).i32(1).i32(2).i32(3).i32(2);
        RunRecord(b, u"Arial", 240, 0xFF, u"ab");
        RunRecord(b, u"Times", 480, 0x00FF00, u"c");
        // The leading 0 marks a line that continues the paragraph above it, which is checked below
        // through startsParagraph. One run follows.
        b.i32(0).i32(300).i32(250).i32(340).u32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
        RunRecord(b, u"Arial", 240, 0, u"d");
        if (newer) b.u8(0).u8(0).u8(2);  // no line style, no fill, an effect byte other than 1

        // The version passed here must be the one the bytes were built for, or the reader would
        // take the fields at the wrong places.
        auto t = ReadBack(b.b, &lib, c.major, c.minor);
        EXPECT_EQ(t->bounds, (RECT{10, 20, 3000, 800}));
        EXPECT_EQ(t->textType, kepTextStatic);
        ASSERT_EQ(t->glyphRecords.size(), 1u);
        const kepTextGlyphRecord& g = *t->glyphRecords[0];
        // The character code is the field that depends on the version: 0x82A0 is kept as it is at
        // 3.2, but goes through the old code page at 2.2 and 1.61 and becomes U+201A. A plain
        // 0x0041 gives the letter A there too.
        EXPECT_EQ(g.code, c.code);
        EXPECT_EQ(g.font, Font(u"Arial", true, false));
        EXPECT_EQ(g.color, kepColor(10, 20, 30, 255));
        EXPECT_EQ(g.height, 240);
        EXPECT_EQ(g.x, 100);
        EXPECT_EQ(g.y, 400);
        EXPECT_EQ(t->storedRegion, (RECT{5, 6, 2005, 906}));
        ASSERT_EQ(t->paragraphs.size(), 2u);
        const CParagraph& p = *t->paragraphs[0];
        EXPECT_EQ(p.height, 300);
        EXPECT_EQ(p.ascent, 250);
        EXPECT_EQ(p.alignment, kTEAlignRight);
        EXPECT_EQ(p.leftMargin, 1);
        EXPECT_EQ(p.indent, 3);
        ASSERT_EQ(p.runs.size(), 2u);
        EXPECT_EQ(p.runs[1]->format.face, u"Times");
        EXPECT_EQ(p.runs[1]->format.italic, 1);
        EXPECT_EQ(p.GetText(), u"abc");
        EXPECT_EQ(t->paragraphs[1]->startsParagraph, 0);
        EXPECT_EQ(t->paragraphs[1]->GetText(), u"d");
        if (newer) {
            EXPECT_EQ(t->storedFlag, 1);
            EXPECT_EQ(t->embedded->codes, (std::set<uint16_t>{4, 9}));
            EXPECT_EQ(t->embedded->list, (std::vector<uint16_t>{65}));
            EXPECT_FALSE(t->fillStyle);  // presence byte 0
        } else {
            // The oldest layout has no styles: the text keeps the black fill it was built with.
            ASSERT_TRUE(t->fillStyle);
            EXPECT_EQ(t->fillStyle->color, kepColor(0, 0, 0, 255));
            // The flag is not in this layout either, so it stays at the 0 the text was built with.
            EXPECT_EQ(t->storedFlag, 0);
        }
        EXPECT_FALSE(t->lineStyle);
        EXPECT_FALSE(t->textTrans);
    }
}

// Covers two kinds of damage: a record that ends too soon, and a complete one that announces an
// effect nobody can read. Both have to raise DamagedDataError.
TEST_F(TextObject, DamagedRecordsRaise) {
    kepText* t = NewText();
    t->AddGlyphRecord(u'A', Font(), kepColor(), 0, 0, 240, 0);
    std::vector<uint8_t> bytes = WriteText(*t);
    // Cut anywhere: damaged data, never a crash.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        // The lengths go 0, 7, 14 and so on, staying below the full size, so the empty buffer is
        // included and the complete record, which would be valid, is not.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        iBinStream in(&lib);
        in.SetBuffer(static_cast<uint32_t>(cut.size()), cut.data());
        kepText u;
        EXPECT_THROW(u.Read(in), DamagedDataError) << n;
    }
    // An effect record while no effect reader is installed is damaged data.
    bytes.back() = 1;
    // The last byte of the record tells whether an effect follows. With it set to 1 everything
    // before it is still intact, so the error comes from the effect and not from an earlier field.
    iBinStream in(&lib);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepText u;
    EXPECT_THROW(u.Read(in), DamagedDataError);
}

// With no glyph records to build from, RebuildParagraphs still makes one line with one empty run.
// The run carries a format even though there is no character to take one from.
TEST_F(TextObject, EmptyStaticTextHasOneEmptyRun) {
    kepText* t = NewText();
    t->RebuildParagraphs();
    ASSERT_EQ(t->paragraphs.size(), 1u);
    ASSERT_EQ(t->paragraphs[0]->runs.size(), 1u);
    EXPECT_TRUE(t->paragraphs[0]->runs[0]->text.empty());
    EXPECT_EQ(t->paragraphs[0]->runs[0]->format.size, 12);
    EXPECT_EQ(t->paragraphs[0]->runs[0]->format.face, u"Arial");
}

// A glyph record holds the pen position on the baseline, while layout works with a box around the
// lines. The test follows the conversion there and back.
TEST_F(TextObject, ImportedGlyphKeepsItsPlaceAfterLayout) {
    kepText* t = NewText();
    t->AddGlyphRecord(u'A', Font(), kepColor(0, 0, 0, 255), 100, 400, 240, 0);
    t->UpdateLayout();
    ASSERT_EQ(t->paragraphs.size(), 1u);
    const CParagraph& p = *t->paragraphs[0];
    const TECharFormat f = p.runs[0]->format;
    // The box begins 40 twips left of the glyph: 100 - 40 = 60. Its top is the baseline 400 less
    // the font's ascent and another 40.
    EXPECT_EQ(t->bounds.left, 60);
    EXPECT_EQ(t->bounds.top, 400 - Ascent(f) - 40);
    EXPECT_EQ(t->layoutRect.left, 60);
    // The width is that of the runs plus 100, but the height is the line's own, with nothing
    // added.
    EXPECT_EQ(t->layoutRect.right - t->layoutRect.left, p.GetRunsWidth() + 100);
    EXPECT_EQ(t->layoutRect.bottom - t->layoutRect.top, p.height);
    EXPECT_EQ(t->layoutDirty, 0);

    // The glyph goes back to where it came from.
    t->UpdateRecords();
    // UpdateRecords applies the same offsets in reverse, so 60 + 40 gives x 100 again and the
    // baseline returns to 400. An error in one direction alone would make the text drift with each
    // layout.
    ASSERT_EQ(t->glyphRecords.size(), 1u);
    EXPECT_EQ(t->glyphRecords[0]->x, 100);
    EXPECT_EQ(t->glyphRecords[0]->y, 400);
}

// The line is exactly 500 high in all three cases, so the expected bottoms can be plain numbers:
// 500 + 81 = 581 for the low box, 1000 where the box is kept, 500 where it is cut.
TEST_F(TextObject, EditTextBoxGrowsToHoldItsLine) {
    struct Case {
        int32_t boxHeight;
        int32_t extraWidth;
        int32_t bottom;
    } cases[] = {
        {100, 0, 581},   // grows to height + 81
        {1000, 0, 1000},  // taller box of the line's width: kept
        {1000, 50, 500},  // taller box of another width: cut to the line
    };
    for (const Case& c : cases) {
        // The sums 100, 1000 and 1050 differ, which is enough to tell the cases apart in a failure
        // message.
        SCOPED_TRACE(c.boxHeight + c.extraWidth);
        kepText* t = NewText(kepTextEdit);
        const TECharFormat f = Format(u"Arial", 240);
        CParagraph* p = AddLine(t);
        // The leading makes up the difference between the font's cell height and 500, whatever
        // font metrics are in use. It is set before the run is appended, as the line's height is
        // checked right after that.
        p->leading = 500 - CellHeight(f);
        p->AppendRun(std::make_unique<TERun>(f, u"Wide"));
        ASSERT_EQ(p->height, 500);
        t->bounds = RECT{0, 0, p->GetLineWidth() + c.extraWidth, c.boxHeight};
        t->UpdateLayout();
        EXPECT_EQ(t->layoutRect.bottom, c.bottom);
        // The right edge is the line's width in all cases, so the box that was 50 too wide is
        // narrowed as well.
        EXPECT_EQ(t->layoutRect.right, p->GetLineWidth());
    }
}

// The paragraphs take their alignment, margins and indent from editInfo, and UpdateRecords puts
// the alignment and text back there. The four SWF alignment values are mapped to three, as
// justified text (3) becomes left.
TEST_F(TextObject, PlainEditTextSplitsAtReturns) {
    struct Case {
        uint8_t swfAlign;
        uint32_t align;
    } cases[] = {{0, kTEAlignLeft}, {1, kTEAlignRight}, {2, kTEAlignCenter}, {3, kTEAlignLeft}};
    for (const Case& c : cases) {
        kepText* t = NewText(kepTextEdit);
        t->editInfo.font = Font();
        t->editInfo.height = 240;
        t->editInfo.alignment = c.swfAlign;
        t->editInfo.leftMargin = 10;
        t->editInfo.rightMargin = 20;
        t->editInfo.indent = 0xFFFF;  // a signed 16-bit value
        // Two returns in a row give an empty paragraph between them, so the text makes four lines:
        // ab, cd, an empty one and ef. The empty one still has a run, which keeps its format.
        t->editInfo.initialText = u"ab\rcd\r\ref";
        t->RebuildParagraphs();
        ASSERT_EQ(t->paragraphs.size(), 4u);
        const char16_t* texts[] = {u"ab", u"cd", u"", u"ef"};
        for (size_t i = 0; i < 4; ++i) {
            const CParagraph& p = *t->paragraphs[i];
            EXPECT_EQ(p.GetText(), texts[i]);
            EXPECT_EQ(p.alignment, c.align);
            EXPECT_EQ(p.leftMargin, 10);
            EXPECT_EQ(p.rightMargin, 20);
            EXPECT_EQ(p.indent, -1);
            ASSERT_EQ(p.runs.size(), 1u);
            EXPECT_EQ(p.runs[0]->format.size, 240);
        }
        // Written back: the same text, properties from the model.
        t->UpdateLayout();
        t->UpdateRecords();
        EXPECT_EQ(t->editInfo.initialText, u"ab\rcd\r\ref");
        // The mapping is not reversible for 3: the model holds it as left, so 0 is written back.
        EXPECT_EQ(t->editInfo.alignment, c.swfAlign == 3 ? 0 : c.swfAlign);
        EXPECT_TRUE(t->editInfo.HasFlag(kEditHasText | kEditHasLayout | kEditHasFont | kEditHasTextColor));
        // Six letters make six records; the three returns have none.
        EXPECT_EQ(t->glyphRecords.size(), 6u);
    }
}

// A multiline field with word wrap breaks each paragraph wider than its box into lines that fit it (the
// box less 40 twips each side, the margins and the first line's indent): after the blanks before
// the word that passes the box, or inside a word that fills a line alone. The lines after a break
// continue the paragraph, and the field's text reads back as it was.
TEST_F(TextObject, WordWrapBreaksParagraphsAtTheBox) {
    // The pattern is "ab ab word ", 146 characters in all, and it ends with a blank. The
    // comparison of the joined lines therefore also shows that blanks at the end of a line are
    // kept.
    std::u16string words;
    for (int i = 0; i < 40; ++i) words += i % 3 == 2 ? u"word " : u"ab ";
    const std::u16string longWord(200, u'm');
    struct Case {
        const char* name;
        std::u16string text;
        uint16_t flags;
        uint16_t leftMargin, rightMargin, indent;
        size_t paragraphs;  // lines that start a paragraph
        bool wraps;
    } cases[] = {
        {"words", words, kEditWordWrap | kEditMultiline, 0, 0, 0, 1, true},
        {"words between margins and an indent", words, kEditWordWrap | kEditMultiline, 300, 200, 400, 1, true},
        {"one long word", longWord, kEditWordWrap | kEditMultiline, 0, 0, 0, 1, true},
        {"two paragraphs", words + u"\r" + longWord, kEditWordWrap | kEditMultiline, 0, 0, 0, 2, true},
        {"no word wrap", words, kEditMultiline, 0, 0, 0, 1, false},
        {"a single line", words, kEditWordWrap, 0, 0, 0, 1, false},
    };
    // The box is 2000 wide and does not start at 0, so using its right edge in place of its width
    // would give other breaks.
    const RECT box{1000, 500, 3000, 1500};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kepText* t = NewText(kepTextEdit);
        t->editInfo.flags = uint16_t(c.flags | kEditReadOnly);
        t->editInfo.font = Font();
        t->editInfo.height = 240;
        t->editInfo.leftMargin = c.leftMargin;
        t->editInfo.rightMargin = c.rightMargin;
        t->editInfo.indent = c.indent;
        t->editInfo.initialText = c.text;
        // The box has to be set before RebuildParagraphs, which takes the width for its breaks
        // from it.
        t->bounds = box;
        t->RebuildParagraphs();
        size_t starts = 0;
        std::u16string joined;
        for (size_t i = 0; i < t->paragraphs.size(); ++i) {
            const CParagraph& p = *t->paragraphs[i];
            if (p.startsParagraph != 0) {
                ++starts;
                // A return is put back where a line starts a new paragraph; a line that continues
                // one is joined directly. Any character lost or doubled at a break then shows in
                // the comparison with the original text.
                if (i > 0) joined += u"\r";
            }
            joined += p.GetText();
            EXPECT_EQ(p.leftMargin, c.leftMargin);
            EXPECT_EQ(p.rightMargin, c.rightMargin);
            // The indent belongs to the first line of a paragraph, so the lines made by a break
            // have 0 and more room.
            EXPECT_EQ(p.indent, p.startsParagraph != 0 ? c.indent : 0);
            if (!c.wraps) continue;
            // The line's width without the blanks it ends with (one run: one format).
            ASSERT_EQ(p.runs.size(), 1u);
            const TERun& run = *p.runs[0];
            const std::u16string& text = run.text;
            int64_t width = run.width;
            // Blanks at the end of a line may reach past the box, so their widths are taken off
            // before the line is measured against it.
            for (size_t k = text.size(); k > 0 && text[k - 1] == u' '; --k) width -= run.GetCharWidth(int32_t(k - 1));
            // The 80 is the 40 twips on both sides. With margins 300 and 200 and indent 400 the
            // first line has 2000 - 80 - 300 - 200 - 400 = 1020, and the lines after it have 1420.
            const int64_t room = 2000 - 80 - c.leftMargin - c.rightMargin - p.indent;
            // A line of one character is accepted even if it is too wide, since it cannot be
            // broken any further.
            EXPECT_TRUE(width <= room || text.size() == 1) << "line " << i << " is " << width << " wide of " << room;
            // A break inside a word only where the word fills the line alone.
            if (i + 1 < t->paragraphs.size() && t->paragraphs[i + 1]->startsParagraph == 0 && text.back() != u' ') {
                // The next line continues this one and this one does not end with a blank, so the
                // break lies inside a word. If there were a blank earlier in the line, the break
                // should have been after it.
                EXPECT_EQ(text.find(u' '), std::u16string::npos) << "line " << i;
            }
        }
        EXPECT_EQ(starts, c.paragraphs);
        // Lines beyond the paragraph starts exist exactly when the text wraps. That takes both
        // flags, as the last two cases have one each and stay on a single line.
        EXPECT_EQ(t->paragraphs.size() > starts, c.wraps);
        EXPECT_EQ(joined, c.text);
        t->UpdateLayout();
        t->UpdateRecords();
        // The breaks made by wrapping must not turn into returns when the text is written back.
        EXPECT_EQ(t->editInfo.initialText, c.text);
    }
}

// Checks the positions that UpdateRecords derives from the lines where a character has width but
// no record, and where a run is smaller and shifted.
TEST_F(TextObject, TabsAndShiftedBaselines) {
    kepText* t = NewText();
    t->layoutRect = RECT{0, 0, 5000, 5000};
    t->layoutDirty = 0;
    t->bounds = t->layoutRect;
    CParagraph* p = AddLine(t);
    const TECharFormat f = Format(u"Arial", 240);
    TECharFormat super = f;
    super.baseline = kTEBaselineSuper;
    TECharFormat sub = f;
    sub.baseline = kTEBaselineSub;
    p->AppendRun(std::make_unique<TERun>(f, u"a\tb"));
    p->AppendRun(std::make_unique<TERun>(super, u"x"));
    p->AppendRun(std::make_unique<TERun>(sub, u"y"));
    t->UpdateLayout();
    t->UpdateRecords();
    ASSERT_EQ(t->glyphRecords.size(), 4u);  // the TAB has no record
    const TERun& r = *p->runs[0];
    // The expected positions start from the rectangle as it is after UpdateLayout, so they do not
    // depend on whether the layout moved it.
    const int32_t x0 = t->layoutRect.left + p->GetLineStartX();
    const int32_t baseline = t->layoutRect.top + 40 + p->ascent;
    EXPECT_EQ(t->glyphRecords[0]->x, x0);
    EXPECT_EQ(t->glyphRecords[1]->code, u'b');
    EXPECT_EQ(t->glyphRecords[1]->x, x0 + r.widths[0] + r.widths[1]);  // the TAB's width counts
    EXPECT_EQ(t->glyphRecords[0]->y, baseline);
    EXPECT_EQ(t->glyphRecords[2]->height, 120);
    // Superscript is half of 240 and raised by 120, as y grows downwards. Subscript is halved too,
    // but sits on the baseline itself.
    EXPECT_EQ(t->glyphRecords[2]->y, baseline - 120);
    EXPECT_EQ(t->glyphRecords[3]->height, 120);
    EXPECT_EQ(t->glyphRecords[3]->y, baseline);
    EXPECT_EQ(p->runs[1]->widths[0], Advance(super, u'x'));  // measured at half size
}

// Also covers the anti-aliasing members, which the record tests above do not check.
TEST_F(TextObject, CopyToAndBounds) {
    kepText* t = NewText(kepTextEdit);
    t->editInfo.variableName = u"name";
    t->AddGlyphRecord(u'Z', Font(), kepColor(1, 2, 3, 4), 5, 6, 7, 0);
    t->embedded->list = {1, 2};
    t->storedFlag = 9;
    t->antiAliasMode = 2;
    t->antiAliasThickness = 1.5f;
    t->bounds = RECT{10, 20, 110, 220};

    kepObj plain(kepObjFont);
    // A target that is not a text is refused with -1 before anything is written to it, so its
    // bounds stay empty. A null target gets the same answer.
    EXPECT_EQ(t->CopyTo(&plain), -1);
    EXPECT_EQ(plain.bounds, RECT{});
    EXPECT_EQ(t->CopyTo(nullptr), -1);

    kepText copy;
    EXPECT_EQ(t->CopyTo(&copy), 1);
    EXPECT_EQ(copy.textType, kepTextEdit);
    EXPECT_EQ(copy.editInfo.variableName, u"name");
    ASSERT_EQ(copy.glyphRecords.size(), 1u);
    EXPECT_EQ(copy.glyphRecords[0]->code, u'Z');
    EXPECT_EQ(copy.embedded->list, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(copy.storedFlag, 9);
    EXPECT_EQ(copy.antiAliasMode, 2);
    EXPECT_EQ(copy.antiAliasThickness, 1.5f);

    kepTransformSpec spec;
    spec.matrix = kepMatrix(2, 2, 0, 0, 0, 0);
    RECT r;
    // These two modes give the text's bounds in its own space and ignore the matrix of the spec.
    for (BoundsMode mode : {BoundsMode::Own, BoundsMode::OwnWithStrokes}) {
        spec.mode = mode;
        t->GetBoundsWith(&r, &spec);
        EXPECT_EQ(r, t->bounds);
    }
    spec.mode = BoundsMode::Box;
    t->GetBoundsWith(&r, &spec);
    // Box mode applies the matrix: doubling {10, 20, 110, 220} gives {20, 40, 220, 440}.
    EXPECT_EQ(r, (RECT{20, 40, 220, 440}));
}

// The effect seam: the builder's placements become the keys of a one-layer clip, and the text's
// display character refers to the effect key.
std::vector<kepObj*> g_builtTargets;
// Takes the place of the real builder and makes two placements, at x 0 and 100 and at depths 1 and
// 2, which the test can recognise in the finished clip.
void FakeBuild(kepText&, const kepMatrix& m, const kepCxform& c, std::vector<kepPlacement>& out) {
    EXPECT_TRUE(m.IsIdentity());
    EXPECT_TRUE(c.IsIdentity());
    for (int i = 0; i < 2; ++i) {
        kepPlacement p;
        p.target = std::make_unique<kepObj>(kepObjShapeClip);
        p.matrix.TranslateX = 100 * i;
        p.depth = i + 1;
        // The address is noted before the placement, which owns the object, is moved away. The
        // list itself owns nothing, and its length shows how many times the builder ran, two
        // entries for each run.
        g_builtTargets.push_back(p.target.get());
        out.push_back(std::move(p));
    }
}
// Gives the movie clip an owner that is a kepObj, as the text keeps its effect clip as one. The
// clip stays public so the test can look inside.
class ClipHolder : public kepObj {
public:
    explicit ClipHolder(std::unique_ptr<kepMovieClip> c) : kepObj(kepObjSymbol), clip(std::move(c)) {}
    std::unique_ptr<kepMovieClip> clip;
};
// Since this hook makes the object that the text stores as effectClip, the test may cast that
// object to ClipHolder.
std::unique_ptr<kepObj> FakeClip(std::unique_ptr<kepMovieClip> clip) { return std::make_unique<ClipHolder>(std::move(clip)); }

TEST_F(TextObject, DisplayCharacterThroughTheEffectSeam) {
    // The hooks are global, so the current ones are kept and put back at the end for the tests
    // that run after this one.
    const TextEffectHooks saved = GetTextEffectHooks();
    TextEffectHooks hooks;
    hooks.buildClip = &FakeBuild;
    hooks.makeClipObject = &FakeClip;
    SetTextEffectHooks(hooks);
    g_builtTargets.clear();
    {
        kepText* t = NewText();
        kepCharacterList list;
        // Nothing has been built up to here; asking for the display character is what runs the two
        // hooks and creates the key and the clip.
        t->AppendDisplayCharacter(list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_TRUE(t->effectKey);
        EXPECT_EQ(list[0]->key, t->effectKey.get());
        ASSERT_TRUE(t->effectClip);
        EXPECT_EQ(t->effectKey->GetObject(), t->effectClip.get());
        auto* holder = static_cast<ClipHolder*>(t->effectClip.get());
        ASSERT_EQ(holder->clip->layers.size(), 1u);
        const auto& keys = holder->clip->layers[0]->clips.at(0)->keys;
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0]->GetObject(), g_builtTargets[0]);
        EXPECT_EQ(keys[1]->matrix.TranslateX, 100);
        // A second display character reuses the clip; a style change rebuilds it.
        t->AppendDisplayCharacter(list);
        // Still the two targets of the first build.
        EXPECT_EQ(g_builtTargets.size(), 2u);
        kepFillStyle red(kepFillSolid);
        red.color = kepColor(255, 0, 0, 255);
        t->SetFillStyle(&red);
        // The count goes from 2 to 4 without another request for a display character, so
        // SetFillStyle rebuilds the clip itself.
        EXPECT_EQ(g_builtTargets.size(), 4u);
        EXPECT_EQ(t->fillStyle->color, red.color);
        // Clears the library while the fake hooks are still installed, ahead of the restore below.
        lib.Clear();
    }
    SetTextEffectHooks(saved);
}

}  // namespace
