// Texts of real movies draw after import: every movie of the corpus whose first frame places a
// text (DefineText, DefineText2, DefineEditText with device or embedded fonts, HTML, borders), each
// text character drawn alone must leave ink where the text has glyphs or a border.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../import/import_fixtures.h"
#include "tests/render/text_movies.h"
#include "swf/swfwriter.h"
#include "render/device.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

std::filesystem::path CorpusDir() { return std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf"; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What kind of text a character is, as the table of the test names it.
std::string KindOf(const kepText& t) {
    if (t.sourceTagCode == 11 || t.sourceTagCode == 33) {
        std::string k = t.sourceTagCode == 11 ? "DefineText" : "DefineText2";
        return k + (t.antiAliasMode != 0 || t.antiAliasThickness != 0 || t.antiAliasSharpness != 0 ? " + CSMTextSettings" : "");
    }
    const kepDynaTextInfo& e = t.editInfo;
    std::string k = "DefineEditText ";
    k += e.UseOutlines() ? "embedded" : "device";
    if (e.IsHtml()) k += " HTML";
    if (e.HasFlag(kEditBorder)) k += " border";
    return k;
}

// Whether the laid-out text has something to show: a glyph that is not blank and has a height,
// or a border around a box with an area.
bool ShowsSomething(const kepText& t) {
    for (const auto& g : t.glyphRecords)
        if (g->code > 0x20 && g->height > 0 && g->font != nullptr) return true;
    const RECT& b = t.layoutRect;
    return t.textType == kepTextEdit && t.editInfo.HasFlag(kEditBorder) && b.right > b.left && b.bottom > b.top;
}

// Pixels that differ from the background after drawing the character alone over its own bounds.
int64_t Ink(kepCharacter& ch, kepText& text) {
    RECT b{};
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
    text.GetBoundsWith(&b, &spec);
    if (b.right <= b.left || b.bottom <= b.top) b = RECT{0, 0, 2000, 2000};
    const int32_t w = std::clamp<int32_t>((b.right - b.left) / 20 + 8, 8, 2000);
    const int32_t h = std::clamp<int32_t>((b.bottom - b.top) / 20 + 8, 8, 2000);
    CVGDevice d;
    if (!d.Create(w, h)) return -1;
    d.background = kepColor(1, 2, 3, 255);
    d.Clear();
    kepCharacterList one;
    auto copy = std::make_unique<kepCharacter>(ch.key, kepMatrix(), kepCxform());
    one.push_back(std::move(copy));
    d.DrawCharacterList(one, kepMatrix(1, 1, 0, 0, 80 - b.left, 80 - b.top), kepCxform());
    int64_t ink = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((d.PixelAt(x, y) & 0xFFFFFF) != 0x010203) ++ink;
    return ink;
}

}  // namespace

TEST(RenderTextCorpus, EveryFirstFrameTextDrawsInk) {
    if (!std::filesystem::is_directory(CorpusDir())) GTEST_SKIP() << "no SWF corpus";
    importtest::RegisterTypes();
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir()))
        if (entry.path().extension() == ".swf") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    struct Tally {
        int texts = 0, inked = 0, blank = 0;
    };
    std::map<std::string, Tally> table;
    int movies = 0;
    for (const auto& path : paths) {
        importtest::Imported m(ReadAll(path));
        if (m.parsed) LayOutImportedTexts(m.library);
        if (!m.parsed) continue;
        kepCharacterList frame;
        kepFrameRange range;
        m.clip.CollectCharacters(frame, range);
        bool any = false;
        for (size_t i = 0; i < frame.size(); ++i) {
            kepCharacter* ch = frame[i];
            kepObj* o = ch && ch->key ? ch->key->GetObject() : nullptr;
            if (o == nullptr || o->GetType() != kepObjText) continue;
            auto& text = static_cast<kepText&>(*o);
            any = true;
            Tally& t = table[KindOf(text)];
            ++t.texts;
            if (!ShowsSomething(text)) {
                ++t.blank;
                continue;
            }
            const int64_t ink = Ink(*ch, text);
            EXPECT_GT(ink, 0) << path.filename() << ": " << KindOf(text) << " (id " << text.GetObjectId() << ")";
            if (ink > 0) ++t.inked;
        }
        movies += any ? 1 : 0;
    }
    std::printf("[ texts    ] %d movies place a text on their first frame\n", movies);
    std::printf("| text | placed | with ink | nothing to show |\n|---|---|---|---|\n");
    for (const auto& [kind, t] : table) std::printf("| %s | %d | %d | %d |\n", kind.c_str(), t.texts, t.inked, t.blank);
    EXPECT_GT(movies, 0);
}

namespace {

using swftest::Body;
using swftest::Bytes;

using textmovie::SquareFont3;

// DefineText (11) or DefineText2 (33) id 2 of glyphs 0 and 1 of font 1 at 40 px.
Bytes StaticText(uint16_t code) {
    Body b;
    b.U16(2).Rect(0, 2000, 0, 1000).Matrix(FMatrix()).U8(8).U8(16);
    b.U8(0x8F).U16(1).U8(0).U8(0).U8(0);
    if (code == 33) b.U8(255);
    b.U16(0).U16(800).U16(800).U8(2).U8(0).U16(800).U8(1).U16(800).U8(0);
    return b.Get();
}

// DefineEditText id 2: with the font (embedded outlines or a device face) and text, or
// nothing but a border.
Bytes EditText(bool embedded, bool html, bool border, const std::string& text) {
    const uint8_t first = uint8_t((text.empty() ? 0 : 0x80) | 0x08 | (text.empty() ? 0 : 0x05));
    const uint8_t second = uint8_t((border ? 0x08 : 0) | (html ? 0x02 : 0) | (embedded ? 0x01 : 0));
    Body b;
    b.U16(2).Rect(0, 4000, 0, 1200).U8(first).U8(second);
    if (!text.empty()) b.U16(1).U16(600).U8(0).U8(0).U8(0).U8(255);
    b.Str("");
    if (!text.empty()) b.Str(text);
    return b.Get();
}

struct FixtureCase {
    const char* name;
    std::vector<swftest::TagSpec> tags;
};

}  // namespace

TEST(RenderTextImport, HandBuiltTextsDrawInk) {
    importtest::RegisterTypes();
    const Bytes font = SquareFont3("Squares");
    // A font name tag makes the font tag a parent: the text must still find the font itself.
    const Bytes name = Body().U16(1).Str("Squares").Str("").Get();
    const Bytes place = importtest::Place(1, 2);
    const std::vector<FixtureCase> cases = {
        {"DefineText, no CSMTextSettings", {{75, font}, {88, name}, {11, StaticText(11)}, {26, place}, {1, {}}}},
        {"DefineText2, no CSMTextSettings", {{75, font}, {88, name}, {33, StaticText(33)}, {26, place}, {1, {}}}},
        {"DefineEditText embedded", {{75, font}, {37, EditText(true, false, false, "AB")}, {26, place}, {1, {}}}},
        {"DefineEditText embedded HTML", {{75, font}, {37, EditText(true, true, false, "<p>AB</p>")}, {26, place}, {1, {}}}},
        {"DefineEditText border only", {{37, EditText(false, false, true, "")}, {26, place}, {1, {}}}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.name);
        importtest::Imported m(swftest::Movie(c.tags));
        ASSERT_TRUE(m.parsed);
        LayOutImportedTexts(m.library);
        kepCharacterList frame;
        kepFrameRange range;
        m.clip.CollectCharacters(frame, range);
        ASSERT_EQ(frame.size(), 1u);
        kepObj* o = frame[0]->key ? frame[0]->key->GetObject() : nullptr;
        ASSERT_TRUE(o != nullptr && o->GetType() == kepObjText);
        auto& text = static_cast<kepText&>(*o);
        EXPECT_TRUE(ShowsSomething(text));
        // Static texts read their glyphs from the movie's font, not a stand-in face.
        for (const auto& g : text.glyphRecords) EXPECT_TRUE(g->code == 'A' || g->code == 'B') << g->code;
        EXPECT_GT(Ink(*frame[0], text), 100);
    }
}
