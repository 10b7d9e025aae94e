// The SWF text readers: DefineText, DefineText2, DefineEditText and CSMTextSettings, on
// hand-built tags and on every text tag of the shared corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/swf_tags.h"
#include "font_fixtures.h"
#include "text_fixture.h"

using namespace texttest;

namespace {

using fonttest::BitWriter;

std::vector<uint8_t> Tag(uint16_t code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    const uint32_t len = static_cast<uint32_t>(body.size());
    if (len < 63) {
        const uint16_t head = uint16_t(code << 6 | len);
        out = {uint8_t(head), uint8_t(head >> 8)};
    } else {
        const uint16_t head = uint16_t(code << 6 | 63);
        out = {uint8_t(head), uint8_t(head >> 8), uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

using SwfText = TextFixture;

TEST_F(SwfText, DefineText2RecordsKeepPenAndReadAlpha) {
    BitWriter w;
    w.U16(1).Rect(0, 2000, 0, 1000).IdentityMatrixAt(10, 20).U8(8).U8(8);
    // Record 1: font (unknown id), colour, x, y, height; glyphs 200 (+50) and 201 (+60).
    w.U8(0x0F).U16(77).U8(1).U8(2).U8(3).U8(4).U16(100).U16(uint16_t(-200)).U16(240).U8(2);
    w.Bits(200, 8).Bits(50, 8).Bits(201, 8).Bits(60, 8).Align();
    // Record 2: font and colour only.
    w.U8(0x0C).U16(77).U8(9).U8(8).U8(7).U8(6).U16(480).U8(1).Bits(202, 8).Bits(uint32_t(-5) & 0xFF, 8).Align();
    w.U8(0);
    kepText* t = NewText();
    t->SetData(Tag(33, w.bytes));
    ASSERT_TRUE(t->ReadSwfText(true));
    EXPECT_EQ(t->textType, kepTextStatic);
    EXPECT_EQ(t->bounds, (RECT{0, 0, 2000, 1000}));
    EXPECT_EQ(t->textMatrix.TranslateX, 10);
    EXPECT_EQ(t->textMatrix.TranslateY, 20);
    ASSERT_EQ(t->glyphRecords.size(), 3u);
    const auto& g = t->glyphRecords;
    EXPECT_EQ(g[0]->code, 200);  // beyond the font's code table: the index itself
    EXPECT_EQ(g[0]->x, 100);
    EXPECT_EQ(g[0]->y, -200);
    EXPECT_EQ(g[0]->height, 240);
    EXPECT_EQ(g[0]->color, kepColor(1, 2, 3, 4));
    EXPECT_EQ(g[0]->font, Font());  // an unknown font id: regular Arial
    EXPECT_EQ(g[1]->x, 150);
    EXPECT_EQ(g[2]->x, 210);  // the pen stays where record 1 left it
    EXPECT_EQ(g[2]->y, -200);
    EXPECT_EQ(g[2]->height, 480);
    EXPECT_EQ(g[2]->color, kepColor(9, 8, 7, 6));
    EXPECT_EQ(t->currentX, 205);
}

TEST_F(SwfText, DefineTextColoursAndDamage) {
    BitWriter w;
    w.U16(1).Rect(0, 10, 0, 10).IdentityMatrixAt(0, 0).U8(8).U8(8);
    w.U8(0x04).U8(10).U8(20).U8(30).U8(1).Bits(65, 8).Bits(9, 8).Align().U8(0);
    kepText* t = NewText();
    t->SetData(Tag(11, w.bytes));
    ASSERT_TRUE(t->ReadSwfText(false));
    ASSERT_EQ(t->glyphRecords.size(), 1u);
    EXPECT_EQ(t->glyphRecords[0]->color, kepColor(10, 20, 30, 255));

    // Cut before the end: what was read stays, the reader says the tag is damaged.
    std::vector<uint8_t> cut = w.bytes;
    cut.pop_back();
    kepText* u = NewText();
    u->SetData(Tag(11, cut));
    EXPECT_FALSE(u->ReadSwfText(false));
    EXPECT_EQ(u->glyphRecords.size(), 1u);

    // Bit fields wider than 32 bits end the records.
    BitWriter wide;
    wide.U16(1).Rect(0, 10, 0, 10).IdentityMatrixAt(0, 0).U8(33).U8(8).U8(0x01).U16(5).U8(1).U8(0xFF);
    kepText* v = NewText();
    v->SetData(Tag(11, wide.bytes));
    EXPECT_TRUE(v->ReadSwfText(false));
    EXPECT_TRUE(v->glyphRecords.empty());

    // Another tag code changes nothing.
    kepText* x = NewText();
    x->SetData(Tag(2, {1, 2, 3}));
    EXPECT_TRUE(x->ReadSwfText(false));
    EXPECT_EQ(x->textType, kepTextStatic);
}

TEST_F(SwfText, DefineEditTextFields) {
    struct Case {
        uint16_t flags;
        bool utf8;
        std::vector<uint8_t> tail;  // after the flags
        uint16_t height;
        std::u16string variable, text;
        uint8_t align;
        uint16_t left;
    } cases[] = {
        // No font: no height, Arial, height 0; no layout: zeros; Windows-1252 text.
        {kEditHasText, false, {'v', 0, 0x80, 'x', 0}, 0, u"v", u"\u20ACx", 0, 0},
        // Font id unknown: Arial with the height; colour; max length; layout.
        {kEditHasFont | kEditHasTextColor | kEditHasMaxLength | kEditHasLayout | kEditHasText,
         true,
         {9, 0, 0x40, 1, 1, 2, 3, 4, 20, 0, 2, 0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0, 'n', 0, 0xE2, 0x82, 0xAC, 0xFF, 0},
         320,
         u"n",
         u"\u20AC\uFFFD",
         2,
         0x10},
        // A font class: its name, then the height.
        {kEditHasFontClass, true, {'C', 'l', 0, 0x00, 1, 'w', 0}, 256, u"w", u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        BitWriter w;
        w.U16(3).Rect(0, 3000, 0, 400).U16(c.flags);
        std::vector<uint8_t> body = w.bytes;
        body.insert(body.end(), c.tail.begin(), c.tail.end());
        kepText* t = NewText();
        t->SetData(Tag(37, body));
        ASSERT_TRUE(t->ReadSwfText(c.utf8));
        const kepDynaTextInfo& e = t->editInfo;
        EXPECT_EQ(t->textType, kepTextEdit);
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.font, Font());
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.variableName, c.variable);
        EXPECT_EQ(e.initialText, c.text);
        EXPECT_EQ(e.alignment, c.align);
        EXPECT_EQ(e.leftMargin, c.left);
        if (c.flags & kEditHasTextColor) {
            EXPECT_EQ(e.textColor, kepColor(1, 2, 3, 4));
            EXPECT_EQ(e.maxLength, 20);
            EXPECT_EQ(e.leading, 0x40);
        }
    }
}

TEST_F(SwfText, UseOutlinesAddsTheFontsCodesOnce) {
    kepFont* font = Font(u"DejaVu Sans");
    font->SetObjectId(5);
    // The font's codes come from a DefineFontInfo tag: 8-bit codes "b", "a", "b".
    BitWriter info;
    info.U16(5).U8(11);
    for (char c : std::string("DejaVu Sans")) info.U8(static_cast<uint8_t>(c));
    info.U8(0).U8('b').U8('a').U8('b');
    font->SetData(Tag(13, info.bytes));
    ASSERT_TRUE(font->ReadSwfDefineFontInfo(true));
    ASSERT_EQ(font->GetCodeList(), (std::vector<uint16_t>{'b', 'a', 'b'}));
    BitWriter w;
    w.U16(3).Rect(0, 3000, 0, 400).U16(kEditHasFont | kEditUseOutlines).U16(5).U16(240).Str("");
    kepText* t = NewText();
    t->SetData(Tag(37, w.bytes));
    t->embedded->list = {1};
    ASSERT_TRUE(t->ReadSwfText(true));
    ASSERT_TRUE(t->ReadSwfText(true));
    EXPECT_EQ(t->editInfo.font, font);
    std::vector<uint16_t> want{1};
    for (uint16_t c : font->GetCodeList()) {
        if (std::find(want.begin(), want.end(), c) == want.end()) want.push_back(c);
    }
    EXPECT_EQ(t->embedded->list, want);
    EXPECT_EQ(t->embedded->list, (std::vector<uint16_t>{1, 'b', 'a'}));

    // Glyphs of the records exist after EnsureGlyphs; the used fonts are the runs' fonts.
    kepText* s = NewText();
    s->AddGlyphRecord(u'A', font, kepColor(), 0, 0, 240, 0);
    s->EnsureGlyphs();
    EXPECT_NE(std::find(font->GetCodeTable().begin(), font->GetCodeTable().end(), u'A'), font->GetCodeTable().end());
    s->RebuildParagraphs();
    std::set<kepFont*> used;
    s->CollectUsedFonts(used);
    EXPECT_EQ(used, (std::set<kepFont*>{font}));
}

TEST(EditTextInfo, LineTypes) {
    struct Case {
        int32_t type;
        uint16_t flags;
    } cases[] = {{0, 0}, {1, kEditWordWrap | kEditMultiline}, {2, kEditMultiline}, {3, kEditPassword}, {4, 0xFFFF}};
    for (const Case& c : cases) {
        kepDynaTextInfo e;
        e.flags = 0xFFFF;
        e.SetLineType(c.type);
        const uint16_t mask = kEditWordWrap | kEditMultiline | kEditPassword;
        EXPECT_EQ(e.flags & mask, c.flags & mask) << c.type;
    }
    kepDynaTextInfo e;
    EXPECT_EQ(e.flags, kEditReadOnly);
    e.SetSelectable(false);
    EXPECT_TRUE(e.HasFlag(kEditNoSelect));
    e.SetSelectable(true);
    EXPECT_FALSE(e.HasFlag(kEditNoSelect));
}

TEST_F(SwfText, CsmTextSettings) {
    struct Case {
        uint8_t flags;
        float thickness, sharpness;
        uint32_t size;
        uint8_t mode;
    } cases[] = {
        {0x00, 1, 1, 10, 7},  // no grid fit: unchanged
        {0x08, 0, 5, 10, 1},
        {0x10, 2, 5, 10, 2},
        {0x38, 2, 0, 10, 1},
        {0x08, 2, 5, 9, 7},  // too short: ignored
    };
    for (const Case& c : cases) {
        uint8_t body[10] = {c.flags};
        std::memcpy(body + 1, &c.thickness, 4);
        std::memcpy(body + 5, &c.sharpness, 4);
        kepText* t = NewText();
        t->antiAliasMode = 7;
        t->ReadSwfCsmTextSettings(body, c.size);
        EXPECT_EQ(t->antiAliasMode, c.mode);
        if (c.size >= 10) {
            EXPECT_EQ(t->antiAliasThickness, c.thickness);
        }
    }
}

// Every text tag of the shared corpus reads without damage, lays out, and an HTML edit text
// written back and read again in its box writes the same HTML.
TEST_F(SwfText, CorpusTextsReadAndHtmlRewritesStably) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
    size_t texts = 0, html = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        const swftest::Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (file.size() < 4) continue;
        const bool utf8 = file[3] >= 6;
        for (const auto& tag : swftest::ReadFileTags(file)) {
            if (tag.code != 11 && tag.code != 33 && tag.code != 37) continue;
            SCOPED_TRACE(entry.path().filename().string());
            kepLibrary local;
            auto t = std::make_unique<kepText>();
            kepText* text = local.Add(std::move(t));
            text->SetData(tag.whole);
            EXPECT_TRUE(text->ReadSwfText(utf8));
            ++texts;
            text->UpdateLayout();
            text->UpdateRecords();
            if (tag.code == 37 && text->editInfo.IsHtml()) {
                ++html;
                const std::u16string first = text->editInfo.initialText;
                kepText* again = local.Add(std::make_unique<kepText>());
                again->textType = kepTextEdit;
                again->editInfo = text->editInfo;
                again->bounds = text->bounds;  // the same field: wrapped in the same box
                again->UpdateLayout();
                again->UpdateRecords();
                EXPECT_EQ(again->editInfo.initialText, first);
            }
        }
    }
    EXPECT_GT(texts, 0u);
    EXPECT_GT(html, 0u);
}

}  // namespace
