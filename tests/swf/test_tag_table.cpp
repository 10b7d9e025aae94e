// The tag reader against outside bytes: records cut from real movies (tests/swf/corpus_records.h),
// each with the field values decoded by hand from the file format, checked on the reader's typed
// members; where the writer writes the tag, the values the reader gives it are written back to the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corpus_records.h"
#include "swf_fixtures.h"
#include "swf/swffilter.h"

using namespace swftest;
using namespace corpus_records;

namespace {

Bytes FromHex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// The records wrapped in a movie of their own: an uncompressed header with an empty frame
// rectangle (so placements keep their translation), then the records, a ShowFrame and End.
struct Cut {
    Bytes movie;
    std::vector<Bytes> records;
    std::vector<uint32_t> offsets;  // where each record starts in the movie

    template <size_t N>
    Cut(const Record (&list)[N], uint8_t version) {
        movie = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x18, 0x01, 0x00};
        for (const Record& r : list) {
            records.push_back(FromHex(r.hex));
            offsets.push_back(static_cast<uint32_t>(movie.size()));
            movie.insert(movie.end(), records.back().begin(), records.back().end());
        }
        for (uint8_t b : {0x40, 0x00, 0x00, 0x00}) movie.push_back(b);  // ShowFrame, End
        const uint32_t n = static_cast<uint32_t>(movie.size());
        for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    // Record i's body (after its short or long header).
    Bytes Body(size_t i) const {
        const Bytes& r = records[i];
        const size_t header = (r[0] & 0x3F) == 0x3F ? 6 : 2;
        return Bytes(r.begin() + static_cast<std::ptrdiff_t>(header), r.end());
    }
};

// The one root definition with the code; it spans record i exactly.
CSWFTag* Only(CSWFParse& p, SwfTag code, const Cut& cut, size_t i) {
    auto tags = TagsOf(p, code);
    EXPECT_EQ(tags.size(), 1u) << CSWFTag::GetTagName(code);
    if (tags.size() != 1) return nullptr;
    EXPECT_EQ(tags[0]->recordOffset, cut.offsets[i]);
    EXPECT_EQ(tags[0]->recordSize, cut.records[i].size());
    return tags[0];
}

// Only's definition, read as this id, with these bounds and dependencies where they are given;
// null when it is missing.
CSWFTag* ExpectDefinition(CSWFParse& p, const Cut& cut, SwfTag code, size_t i, uint16_t id,
                          const std::optional<SwfRect>& bounds = std::nullopt,
                          const std::optional<std::set<uint16_t>>& dependencies = std::nullopt) {
    CSWFTag* t = Only(p, code, cut, i);
    if (t == nullptr) return nullptr;
    EXPECT_EQ(t->id, id) << CSWFTag::GetTagName(code);
    if (bounds) {
        EXPECT_EQ(t->bounds, *bounds) << CSWFTag::GetTagName(code);
    }
    if (dependencies) {
        EXPECT_EQ(t->dependencies, *dependencies) << CSWFTag::GetTagName(code);
    }
    return t;
}

Bytes Written(const FObj& o) {
    FOutStream s;
    o.WriteToSWFStream(s);
    s.FlushBits();
    Bytes out;
    s.CopyTo(out);
    return out;
}

uint32_t LE32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t LE16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

const CSWFCharacterVal& Placed(CSWFParse& p, size_t frame, size_t entry) {
    static const CSWFCharacterVal none(0, 0, 0, 0);
    const auto& frames = p.Root().frames;
    if (frame >= frames.size() || entry >= frames[frame]->characters.size()) {
        ADD_FAILURE() << "no display-list entry " << entry << " in frame " << frame;
        return none;
    }
    return *frames[frame]->characters[entry]->values;
}

struct TagCase {
    const char* name;
    std::function<Cut()> cut;
    std::function<void(CSWFParse&, const Cut&)> check;
};

#define CUT(list) [] { return Cut(list, list##Version); }

// The definitions whose reading shows in their id, bounds and dependencies alone.
struct DefinitionCase {
    const char* name;
    std::function<Cut()> cut;
    SwfTag code;
    size_t record;  // the definition's record in the cut
    uint16_t id;
    std::optional<SwfRect> bounds;
    std::optional<std::set<uint16_t>> dependencies;
};

std::vector<DefinitionCase> Definitions() {
    const std::set<uint16_t> none, font1{1};
    return {
        // Shapes: id, then the bounds RECT (nbits 5 bits, then xmin xmax ymin ymax).
        {"DefineShape", CUT(kShape), SwfTag::DefineShape, 0, 1, SwfRect{0, 400, 0, 400}, {}},  // 0x50 00 c8 00 0c 80: 10 bits
        {"DefineShape3", CUT(kShape3), SwfTag::DefineShape3, 0, 1, SwfRect{0, 1000, 0, 1000}, {}},
        {"DefineShape4 with negative bounds", CUT(kShape4), SwfTag::DefineShape4, 0, 1, SwfRect{-200, 5200, -200, 2200},
         none},
        // Bitmaps: bounds from the picture's own size, in twips.
        {"DefineBitsJPEG2", CUT(kJpeg2), SwfTag::DefineBitsJPEG2, 0, 1, SwfRect{0, 100, 0, 100}, {}},
        {"DefineFont2 and a plain DefineEditText", CUT(kEditText), SwfTag::DefineEditText, 1, 2,
         SwfRect{-40, 1558, -40, 478}, font1},
        // Morph shapes: the bounds cover the start and the end rectangle.
        // start {300, 1300, 300, 1300}, end {380, 1501, 167, 1220}
        {"DefineMorphShape", CUT(kMorph), SwfTag::DefineMorphShape, 0, 1, SwfRect{300, 1501, 167, 1300}, {}},
        // start {300, 4500, 300, 4500}, end {500, 4241, 307, 2967}
        {"DefineMorphShape2", CUT(kMorph2), SwfTag::DefineMorphShape2, 0, 1, SwfRect{300, 4500, 300, 4500}, {}},
        // DefineBinaryData: id 1, reserved u32, the data "Testing!".
        {"DefineBinaryData", CUT(kBinaryData), SwfTag::DefineBinaryData, 0, 1, {}, {}},
    };
}

std::vector<TagCase> Cases() {
    std::vector<TagCase> cases;
    for (const DefinitionCase& d : Definitions()) {
        cases.push_back({d.name, d.cut, [d](CSWFParse& p, const Cut& cut) {
                             ExpectDefinition(p, cut, d.code, d.record, d.id, d.bounds, d.dependencies);
                         }});
    }

    cases.push_back({"SetBackgroundColor", CUT(kRedBackground), [](CSWFParse& p, const Cut& cut) {
                         EXPECT_EQ(p.background, 0xFF0000u);  // RGB ff 00 00
                         EXPECT_EQ(Written(FCTSetBackgroundColor(FColor(255, 0, 0))), cut.records[0]);
                     }});

    // A line style of the second form filled with a bitmap: the shape depends on bitmap 1.
    cases.push_back({"DefineShape4 with a bitmap line style", CUT(kBitmapLineStyle), [](CSWFParse& p, const Cut& cut) {
                         // The bitmap is 0xb4 x 0xb4 pixels.
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineBitsLossless2, 0, 1,
                                                    SwfRect{0, 180 * 20, 0, 180 * 20}),
                                   nullptr);
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineShape4, 1, 2, SwfRect{-400, 4400, -400, 400},
                                                    std::set<uint16_t>{1}),
                                   nullptr);
                     }});

    // Bitmaps: bounds from the picture's own size (JPEG frame header, or the lossless width and
    // height), in twips.
    cases.push_back({"JPEGTables and DefineBits", CUT(kJpegTables), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* tables = Only(p, SwfTag::JPEGTables, cut, 0);
                         CSWFTag* t = ExpectDefinition(p, cut, SwfTag::DefineBits, 1, 1, SwfRect{0, 6 * 20, 0, 5 * 20});
                         ASSERT_NE(t, nullptr);
                         EXPECT_EQ(p.JpegTables(), tables);
                         Bytes jpeg;
                         ASSERT_TRUE(p.GetImageBytes(*t, jpeg));
                         ASSERT_GE(jpeg.size(), 4u);
                         EXPECT_EQ(LE16(jpeg, 0), 0xD8FF);
                     }});
    // JPEG3: id, u32 size of the JPEG part (288), then the zlib alpha plane; the picture comes
    // out as a PNG of the same 8 x 8 pixels with an alpha channel.
    cases.push_back({"DefineBitsJPEG3", CUT(kJpeg3), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* t = ExpectDefinition(p, cut, SwfTag::DefineBitsJPEG3, 0, 1, SwfRect{0, 160, 0, 160});
                         ASSERT_NE(t, nullptr);
                         Bytes png;
                         ASSERT_TRUE(p.GetImageBytes(*t, png));
                         ASSERT_GE(png.size(), 26u);
                         EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
                         EXPECT_EQ(png[16 + 3], 8);  // IHDR width (big-endian)
                         EXPECT_EQ(png[20 + 3], 8);  // height
                         EXPECT_EQ(png[25], 6);      // colour type: RGBA
                     }});
    // Lossless: id 1, format 5 (32-bit ARGB), 8 x 8.
    cases.push_back({"DefineBitsLossless", CUT(kLossless), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* t = ExpectDefinition(p, cut, SwfTag::DefineBitsLossless, 0, 1, SwfRect{0, 160, 0, 160});
                         ASSERT_NE(t, nullptr);
                         Bytes bmp;
                         ASSERT_TRUE(p.GetImageBytes(*t, bmp));
                         ASSERT_GE(bmp.size(), 30u);
                         EXPECT_EQ(bmp[0], 'B');
                         EXPECT_EQ(LE32(bmp, 18), 8u);  // width
                         EXPECT_EQ(static_cast<int32_t>(LE32(bmp, 22)) < 0 ? -static_cast<int32_t>(LE32(bmp, 22))
                                                                            : static_cast<int32_t>(LE32(bmp, 22)),
                                   8);
                     }});
    cases.push_back({"DefineBitsLossless2", CUT(kLossless2), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* t = ExpectDefinition(p, cut, SwfTag::DefineBitsLossless2, 0, 1, SwfRect{0, 160, 0, 160});
                         ASSERT_NE(t, nullptr);
                         Bytes png;
                         ASSERT_TRUE(p.GetImageBytes(*t, png));
                         ASSERT_GE(png.size(), 26u);
                         EXPECT_EQ(png[25], 6);
                     }});

    // Buttons: the characters of their records (flags, id, depth, matrix ...) are dependencies.
    cases.push_back({"DefineButton", CUT(kButton), [](CSWFParse& p, const Cut& cut) {
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineButton, 2, 3, {}, std::set<uint16_t>{1, 2}),
                                   nullptr);
                     }});
    // DefineButton2: id 4, track-as-menu flags, action offset 39; records with blend mode and
    // filter list (char 2 up/over, char 3 down/hit).
    cases.push_back({"DefineButton2", CUT(kButton2), [](CSWFParse& p, const Cut& cut) {
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineButton2, 3, 4, {}, std::set<uint16_t>{2, 3}),
                                   nullptr);
                     }});
    // DefineButtonSound: button 3, sound 2 for the first state.
    cases.push_back({"DefineButtonCxform and DefineButtonSound", CUT(kButtonSound), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* s = Only(p, SwfTag::DefineButtonSound, cut, 4);
                         ASSERT_NE(s, nullptr);
                         EXPECT_EQ(s->serial, 3);
                         EXPECT_EQ(s->dependencies, (std::set<uint16_t>{2}));
                         CSWFTag* sound = ExpectDefinition(p, cut, SwfTag::DefineSound, 1, 2);
                         ASSERT_NE(sound, nullptr);
                     }});

    // Fonts and texts.
    cases.push_back({"DefineFont, DefineFontInfo and DefineText", CUT(kFont), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* font = ExpectDefinition(p, cut, SwfTag::DefineFont, 0, 1);
                         ASSERT_NE(font, nullptr);
                         // FontInfo: font 1, name "Verdana", flags 0x10, the narrow codes '-' '_'.
                         ASSERT_EQ(p.FontCodes().count(1), 1u);
                         const SwfFontCodes& codes = p.FontCodes().at(1);
                         EXPECT_FALSE(codes.wide);
                         EXPECT_EQ(codes.codes, (std::vector<uint16_t>{'-', '_'}));
                         auto infos = TagsOf(p, SwfTag::DefineFontInfo);
                         ASSERT_EQ(infos.size(), 1u);
                         EXPECT_EQ(infos[0]->fontName, "Verdana");
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineText, 2, 2, SwfRect{24, 773, 82, 369},
                                                    std::set<uint16_t>{1}),
                                   nullptr);
                     }});
    // DefineFont2: id 1, flags 0x84 (layout, wide codes), Latin, "Verdana", one glyph, code '!'.
    cases.push_back({"DefineFont2, DefineFontName and an HTML DefineEditText", CUT(kFont2), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* font = ExpectDefinition(p, cut, SwfTag::DefineFont2, 0, 1);
                         ASSERT_NE(font, nullptr);
                         EXPECT_EQ(font->fontName, "Verdana");
                         ASSERT_EQ(p.FontCodes().count(1), 1u);
                         EXPECT_TRUE(p.FontCodes().at(1).wide);
                         EXPECT_EQ(p.FontCodes().at(1).glyphCount, 1u);
                         EXPECT_EQ(p.FontCodes().at(1).codes, (std::vector<uint16_t>{'!'}));
                         CSWFTag* name = Only(p, SwfTag::DefineFontName, cut, 1);
                         ASSERT_NE(name, nullptr);
                         EXPECT_EQ(name->fontName, "Verdana");
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineEditText, 2, 2, SwfRect{-40, 1757, -40, 542},
                                                    std::set<uint16_t>{1}),
                                   nullptr);
                     }});
    // DefineFont3 "Dummy": two glyphs 'A' 'B'; CSMTextSettings of text 2 hangs below the text.
    cases.push_back({"DefineFont3, DefineFontAlignZones and CSMTextSettings", CUT(kFont3), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* font = ExpectDefinition(p, cut, SwfTag::DefineFont3, 0, 1);
                         ASSERT_NE(font, nullptr);
                         EXPECT_EQ(font->fontName, "Dummy");
                         ASSERT_EQ(p.FontCodes().count(1), 1u);
                         EXPECT_EQ(p.FontCodes().at(1).codes, (std::vector<uint16_t>{'A', 'B'}));
                         CSWFTag* text = Only(p, SwfTag::DefineEditText, cut, 3);
                         ASSERT_NE(text, nullptr);
                         EXPECT_EQ(text->bounds, (SwfRect{-40, 1757, -40, 471}));
                         EXPECT_EQ(text->dependencies, (std::set<uint16_t>{1}));
                         auto csm = TagsOf(p, SwfTag::CSMTextSettings);
                         ASSERT_EQ(csm.size(), 1u);
                         EXPECT_EQ(csm[0]->id, 2);
                         EXPECT_TRUE(text->HasChild(csm[0]));
                     }});
    // DefineFont4: font id 1, flags 0 (no font data), name "Dummy".
    cases.push_back({"DefineFont4", CUT(kFont4), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* font = ExpectDefinition(p, cut, SwfTag::DefineFont4, 0, 1);
                         ASSERT_NE(font, nullptr);
                         EXPECT_EQ(p.FindCharacter(1), font);
                         EXPECT_EQ(font->fontName, "Dummy");
                     }});
    // DefineFontInfo2: wide codes '-' '_'; DefineText2 with RGBA colour records.
    cases.push_back({"DefineFont, DefineFontInfo2 and DefineText2", CUT(kText2), [](CSWFParse& p, const Cut& cut) {
                         ASSERT_EQ(p.FontCodes().count(1), 1u);
                         EXPECT_TRUE(p.FontCodes().at(1).wide);
                         EXPECT_EQ(p.FontCodes().at(1).codes, (std::vector<uint16_t>{'-', '_'}));
                         EXPECT_NE(ExpectDefinition(p, cut, SwfTag::DefineText2, 2, 2, SwfRect{16, 816, 82, 377},
                                                    std::set<uint16_t>{1}),
                                   nullptr);
                     }});
    // Sprites and their timelines.
    cases.push_back({"DefineScalingGrid", CUT(kScalingGrid), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* sprite = ExpectDefinition(p, cut, SwfTag::DefineSprite, 1, 2);
                         ASSERT_NE(sprite, nullptr);
                         EXPECT_TRUE(sprite->hasGrid);
                         EXPECT_EQ(sprite->grid, (SwfRect{200, 800, 200, 800}));
                         EXPECT_EQ(sprite->dependencies, (std::set<uint16_t>{1}));
                         EXPECT_FALSE(Only(p, SwfTag::DefineShape, cut, 0)->hasGrid);
                     }});
    cases.push_back({"FrameLabel", CUT(kFrameLabel), [](CSWFParse& p, const Cut&) {
                         // "test", then "anchor_tag" with the named-anchor byte 1.
                         EXPECT_EQ(p.FrameLabels(), (std::vector<std::string>{"test", "anchor_tag"}));
                         ASSERT_GE(p.Root().frames.size(), 2u);
                         ASSERT_NE(p.Root().frames[1]->GetFrameLabel(), nullptr);
                         EXPECT_STREQ(p.Root().frames[1]->GetFrameLabel(), "anchor_tag");
                     }});
    // DefineSprite 1 of five empty frames, placed at depth 1: the matrix has neither scale nor
    // rotation and 21-bit translations of 0xA0000 twips.
    cases.push_back({"DefineSprite and PlaceObject2", CUT(kSprite), [](CSWFParse& p, const Cut& cut) {
                         auto* sprite = dynamic_cast<CSWFSpriteTag*>(Only(p, SwfTag::DefineSprite, cut, 0));
                         ASSERT_NE(sprite, nullptr);
                         EXPECT_EQ(sprite->id, 1);
                         EXPECT_EQ(sprite->frames.size(), 5u);
                         const CSWFCharacterVal& v = Placed(p, 0, 0);
                         EXPECT_EQ(v.depth, 1);
                         EXPECT_EQ(v.characterId, 1);
                         SwfMatrix m;
                         m.m[4] = m.m[5] = 0xA0000;
                         EXPECT_EQ(v.matrix, m);
                         EXPECT_EQ(v.cxform, SwfCxform());
                         EXPECT_EQ(Written(*v.ToPlaceObject2(false)), cut.records[1]);
                     }});
    // DefineVideoStream: id 1, 4 frames, 8 x 8, codec 2; VideoFrame of stream 1, frame 0.
    cases.push_back({"DefineVideoStream and VideoFrame", CUT(kVideo), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* v = ExpectDefinition(p, cut, SwfTag::DefineVideoStream, 0, 1, SwfRect{0, 160, 0, 160});
                         ASSERT_NE(v, nullptr);
                         EXPECT_EQ(p.RootVideoStream(), v);
                         CSWFTag* f = ExpectDefinition(p, cut, SwfTag::VideoFrame, 2, 1);
                         ASSERT_NE(f, nullptr);
                         EXPECT_EQ(f->serial, 0);
                         EXPECT_TRUE(v->HasChild(f));
                     }});

    // Actions.
    cases.push_back({"DoAction", CUT(kDoAction), [](CSWFParse& p, const Cut& cut) {
                         ASSERT_GE(p.Root().frames.size(), 1u);
                         const auto& actions = p.Root().frames[0]->actions;
                         ASSERT_EQ(actions.size(), 1u);
                         EXPECT_EQ(actions[0]->Kind(), CSWFActionSegment::kFrameAction);
                         const Bytes body = cut.Body(0);  // push "Testing!", trace, end
                         ASSERT_EQ(actions[0]->Length(), body.size());
                         EXPECT_EQ(0, std::memcmp(actions[0]->Bytes(), body.data(), body.size()));
                     }});
    cases.push_back({"DoInitAction", CUT(kInitAction), [](CSWFParse& p, const Cut& cut) {
                         auto* sprite = dynamic_cast<CSWFSpriteTag*>(Only(p, SwfTag::DefineSprite, cut, 1));
                         ASSERT_NE(sprite, nullptr);
                         ASSERT_EQ(sprite->actions.size(), 1u);
                         const CSWFActionSegment& a = *sprite->actions[0];
                         EXPECT_EQ(a.Kind(), CSWFActionSegment::kInitAction);
                         EXPECT_EQ(a.SpriteId(), 2);
                         const Bytes body = cut.Body(3);  // sprite 2, then push "test", trace, end
                         ASSERT_EQ(a.Length(), body.size() - 2);
                         EXPECT_EQ(0, std::memcmp(a.Bytes(), body.data() + 2, body.size() - 2));
                     }});
    // ExportAssets before the first frame: sprite 2 as "Test" U+1F4AF (UTF-8 in version 6).
    cases.push_back({"ExportAssets", CUT(kExport), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* e = Only(p, SwfTag::ExportAssets, cut, 2);
                         ASSERT_NE(e, nullptr);
                         EXPECT_EQ(e->serial, 2);
                         EXPECT_TRUE(e->exportInFirstFrame);
                     }});
    // ImportAssets from "ExportAssets-CS6.swf": symbol 1; the second form has two reserved bytes.
    for (bool second : {false, true}) {
        cases.push_back({second ? "ImportAssets2" : "ImportAssets",
                         second ? std::function<Cut()>(CUT(kImport2)) : std::function<Cut()>(CUT(kImport)),
                         [second](CSWFParse& p, const Cut& cut) {
                             CSWFTag* t = Only(p, second ? SwfTag::ImportAssets2 : SwfTag::ImportAssets, cut, 0);
                             ASSERT_NE(t, nullptr);
                             EXPECT_EQ(t->id, 1);
                         }});
    }
    // PlaceObject2 with clip actions (version 11): flags 0x86, depth 1, character 2, identity
    // matrix; all events 0x20c02; records 0xc00 (8 bytes), key press 0x20000 with key 99 (8
    // bytes after the key), 0x2 (8 bytes).
    cases.push_back({"PlaceObject2 with clip actions", CUT(kClipActions), [](CSWFParse& p, const Cut& cut) {
                         const CSWFCharacterVal& v = Placed(p, 0, 0);
                         EXPECT_EQ(v.depth, 1);
                         EXPECT_EQ(v.characterId, 2);
                         EXPECT_EQ(v.clipActionLength, 59u);
                         EXPECT_EQ(v.clipActionVersion, 11);
                         const auto& segments = p.Root().actions;
                         ASSERT_EQ(segments.size(), 3u);
                         const uint32_t events[] = {0xC00, 0x20000, 0x2};
                         for (size_t i = 0; i < 3; ++i) {
                             EXPECT_EQ(segments[i]->Kind(), CSWFActionSegment::kClipEvent);
                             EXPECT_EQ(segments[i]->Flags(), events[i]);
                             EXPECT_EQ(segments[i]->Length(), 8u);
                             EXPECT_EQ(segments[i]->SpriteId(), 2);
                         }
                         EXPECT_EQ(segments[1]->Option(), 99);
                         EXPECT_EQ(segments[0]->Bytes()[0], 0x96);
                         // The writer leaves the identity matrix out (flags 0x82, one byte less);
                         // the clip-action bytes it writes back are the record's own.
                         const Bytes written = Written(*v.ToPlaceObject2(true));
                         const Bytes& record = cut.records[2];
                         ASSERT_EQ(written.size() + 1, record.size());
                         EXPECT_EQ(written[6], 0x82);
                         EXPECT_TRUE(std::equal(written.end() - 59, written.end(), record.end() - 59));
                     }});
    // The same in version 5: 16-bit event words; all events 0x2, one record of 11 bytes.
    cases.push_back({"PlaceObject2 with clip actions of version 5", CUT(kClipActions5), [](CSWFParse& p, const Cut&) {
                         const CSWFCharacterVal& v = Placed(p, 0, 0);
                         EXPECT_EQ(v.characterId, 2);
                         EXPECT_EQ(v.clipActionLength, 23u);
                         EXPECT_EQ(v.clipActionVersion, 5);
                         const auto& segments = p.Root().actions;
                         ASSERT_EQ(segments.size(), 1u);
                         EXPECT_EQ(segments[0]->Flags(), 0x2u);
                         EXPECT_EQ(segments[0]->Length(), 11u);
                     }});
    // PlaceObject3 with every field: flags 0x67ae, depth 1, character 2, matrix scale 2 and
    // translation (200, 200), colour transform with multipliers and additions, name "test",
    // three filters, blend mode 7, bitmap cache 1, visible 0, background ff0000ff, clip actions.
    cases.push_back({"PlaceObject3 with every field", CUT(kTheWorks), [](CSWFParse& p, const Cut&) {
                         const CSWFCharacterVal& v = Placed(p, 0, 0);
                         EXPECT_EQ(v.depth, 1);
                         EXPECT_EQ(v.characterId, 2);
                         EXPECT_EQ(v.matrix, (SwfMatrix{{0x20000, 0, 0, 0x20000, 200, 200}}));
                         EXPECT_EQ(v.cxform, (SwfCxform{{256, 80, 128, 60, 64, 40, 192, 20}}));
                         EXPECT_EQ(v.name, "test");
                         EXPECT_EQ(v.blendMode, 7);
                         EXPECT_TRUE(v.cacheAsBitmap);
                         EXPECT_FALSE(v.visible);
                         ASSERT_EQ(v.filters.size(), 3u);
                         ASSERT_EQ(v.filters[0]->type, 7);
                         const auto& bevel = static_cast<const CSWFFilterGradientGlow&>(*v.filters[0]);
                         EXPECT_EQ(bevel.colors, (std::vector<uint32_t>{0xFF0000FF, 0x0000FF00, 0x00FF0000}));
                         EXPECT_EQ(bevel.ratios, (std::vector<uint8_t>{0, 128, 255}));
                         EXPECT_EQ(bevel.blurX, 0x50000);
                         EXPECT_EQ(bevel.angle, 0xC90F);
                         EXPECT_EQ(bevel.strength, 0x100);
                         EXPECT_EQ(bevel.flags, 0xE3);
                         ASSERT_EQ(v.filters[1]->type, 4);
                         const auto& glow = static_cast<const CSWFFilterGradientGlow&>(*v.filters[1]);
                         EXPECT_EQ(glow.colors, (std::vector<uint32_t>{0x00FFFFFF, 0xFF000000}));
                         EXPECT_EQ(glow.blurX, 0x1E0000);
                         EXPECT_EQ(glow.angle, 0x2CAE);
                         EXPECT_EQ(glow.strength, 0x33);
                         EXPECT_EQ(glow.flags, 0x31);
                         ASSERT_EQ(v.filters[2]->type, 1);
                         const auto& blur = static_cast<const CSWFFilterBlur&>(*v.filters[2]);
                         EXPECT_EQ(blur.blurX, 0x1E0000);
                         EXPECT_EQ(blur.blurY, 0x140000);
                         EXPECT_EQ(blur.flags, 0x10);
                         // Clip actions after the background colour: events 0x3000 (one end byte)
                         // and 0x100 (push, trace, end).
                         const auto& segments = p.Root().actions;
                         ASSERT_EQ(segments.size(), 2u);
                         EXPECT_EQ(segments[0]->Flags(), 0x3000u);
                         EXPECT_EQ(segments[0]->Length(), 1u);
                         EXPECT_EQ(segments[1]->Flags(), 0x100u);
                         EXPECT_EQ(segments[1]->Length(), 8u);
                     }});

    // Sounds. DefineSound 1: format 3 (uncompressed little-endian), 44 kHz, 16-bit, mono, 10
    // samples; StartSound of sound 1 in the root timeline.
    cases.push_back({"DefineSound and StartSound", CUT(kSound), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* s = ExpectDefinition(p, cut, SwfTag::DefineSound, 0, 1);
                         ASSERT_NE(s, nullptr);
                         Bytes wav;
                         bool mp3 = true;
                         ASSERT_TRUE(p.GetSoundBytes(*s, wav, mp3));
                         EXPECT_FALSE(mp3);
                         ASSERT_GE(wav.size(), 44u);
                         EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
                         EXPECT_EQ(LE16(wav, 20), 1);        // PCM
                         EXPECT_EQ(LE16(wav, 22), 1);        // mono
                         EXPECT_EQ(LE32(wav, 24), 5512u << 3);  // rate code 3 (the WAV glue's 44 kHz)
                         EXPECT_EQ(LE16(wav, 34), 16);       // bits
                         EXPECT_EQ(LE32(wav, 40), 20u);      // 10 samples of 2 bytes
                         EXPECT_FALSE(s->users.empty());
                         ASSERT_GE(p.Root().frames.size(), 1u);
                         bool started = false;
                         for (const auto& t : p.Root().frames[0]->controlTags) started |= t->code == SwfTag::StartSound;
                         EXPECT_TRUE(started);
                     }});
    // SoundStreamHead2: playback 5.5 kHz 16-bit mono; stream format 3, 5.5 kHz, 16-bit, mono,
    // 229 samples a block; one block of 460 bytes of samples.
    cases.push_back({"SoundStreamHead2 and SoundStreamBlock", CUT(kStream), [](CSWFParse& p, const Cut& cut) {
                         CSWFTag* head = Only(p, SwfTag::SoundStreamHead2, cut, 0);
                         ASSERT_NE(head, nullptr);
                         EXPECT_EQ(p.RootSoundStreamHead(), head);
                         CSWFTag* block = Only(p, SwfTag::SoundStreamBlock, cut, 1);
                         ASSERT_NE(block, nullptr);
                         EXPECT_TRUE(head->HasChild(block));
                         Bytes wav;
                         bool mp3 = true;
                         ASSERT_TRUE(p.GetSoundBytes(*head, wav, mp3));
                         EXPECT_FALSE(mp3);
                         ASSERT_GE(wav.size(), 44u);
                         EXPECT_EQ(LE16(wav, 22), 1);
                         EXPECT_EQ(LE32(wav, 24), 5512u);
                         EXPECT_EQ(LE16(wav, 34), 16);
                         EXPECT_EQ(LE32(wav, 40), 460u);
                     }});
    cases.push_back({"StartSound2", CUT(kStartSound2), [](CSWFParse& p, const Cut&) {
                         ASSERT_GE(p.Root().frames.size(), 1u);
                         const auto& tags = p.Root().frames[0]->controlTags;
                         ASSERT_GE(tags.size(), 1u);
                         EXPECT_EQ(tags[0]->code, SwfTag::StartSound2);
                     }});
    return cases;
}

}  // namespace

TEST(SwfTagTable, CorpusRecordsReadAsTheFormatDefines) {
    for (const TagCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Cut cut = c.cut();
        CSWFParse p;
        p.dumpEnabled = p.listingEnabled = false;
        ASSERT_TRUE(Parse(p, cut.movie)) << (p.errors().empty() ? std::string() : p.errors()[0]);
        EXPECT_EQ(p.damagedRecords(), 0u);
        EXPECT_EQ(p.headerVersion, cut.movie[3]);
        c.check(p, cut);
    }
}
