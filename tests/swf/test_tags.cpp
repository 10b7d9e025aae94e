// Every tag the reader supports, written with the project's writer and read back: the reader's
// records hold what was written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "codec/jpeg_glue.h"
#include "swf/actionrecords.h"
#include "swf_fixtures.h"

using namespace swftest;

namespace {

// Builds small movies, writes them out, parses them again and checks the parsed records. Cases()
// returns a list in which each Case pairs a build function, which fills an FObjCollection, with a
// check function, which looks into the CSWFParse. Some tags are made from the writer's own
// classes; others are bodies laid out field by field and wrapped by AddBlock, which parks the
// bytes in the keep list. The test at the end runs each case in a fixed order: build, BuildMovie,
// Parse, the checks for damage and errors, then the case's own check. Nothing parsed is carried
// from one case to the next.
Bytes Jpeg() {
    // The path starts at the source tree, so the working directory does not matter. A file that
    // cannot be opened gives an empty Bytes here, not an error.
    std::ifstream in(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/jpeg/baseline.jpg", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Deflate(const Bytes& raw) {
    // n has two roles: compress() reads it as the room available and overwrites it with the size
    // produced. compressBound gives the worst case, so the buffer is large enough before the final
    // resize trims it.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(n);
    return out;
}

// DefineFont2 with the given glyph codes (no glyph shapes: each offset points at the code table).
Bytes Font2(uint16_t id, const std::string& name, const std::vector<uint16_t>& codes, bool wide, uint8_t extraFlags = 0) {
    Body b;
    // Flag 0x04 selects two-byte codes, and callers add other bits such as 0x01 for bold. The next
    // byte is the language, where 1 is listed as "Latin". The name length is a single byte, so a
    // name can have at most 255 bytes.
    b.U16(id).U8((wide ? 0x04 : 0) | extraFlags).U8(1).U8(static_cast<uint32_t>(name.size()));
    for (char c : name) b.U8(static_cast<uint8_t>(c));
    b.U16(static_cast<uint32_t>(codes.size()));
    // Offsets count from the start of the offset table, which holds one two-byte entry per glyph
    // plus the two-byte code table offset. Two codes give 2 * 2 + 2 = 6, so both glyph offsets and
    // the table offset are 6 and the glyphs have no bytes of their own.
    const uint32_t tableSize = 2 * static_cast<uint32_t>(codes.size()) + 2;
    for (size_t i = 0; i < codes.size(); ++i) b.U16(tableSize);
    b.U16(tableSize);
    // The width must agree with flag 0x04 above. A code such as 0x263A fits only the wide form.
    for (uint16_t c : codes) wide ? b.U16(c) : b.U8(c);
    return b.Get();
}

// One round trip. The version goes to BuildMovie as the movie's version, and a case that names
// none gets 10.
struct Case {
    const char* name;
    // Adds tags to the collection in file order. Bytes that a tag points to go into the second
    // argument, which the caller keeps alive until the movie is written.
    std::function<void(FObjCollection&, std::vector<Bytes>&)> build;
    // Returns void because gtest's ASSERT macros leave the function with a bare return.
    std::function<void(CSWFParse&)> check;
    uint8_t version = 10;
};

// The body is moved into keep before the tag is made, so the tag's pointer refers to storage that
// outlives this call. A pointer into the by-value parameter would dangle as soon as the function
// returned.
void AddBlock(FObjCollection& m, std::vector<Bytes>& keep, SwfTag code, Bytes body) {
    keep.push_back(std::move(body));
    m.AddFObj(std::make_unique<FDTDefineBlockTag>(false, code, 0, false, keep.back().data(),
                                                  static_cast<uint32_t>(keep.back().size()), false));
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Makes a build function for a single tag. Code and body are captured by value, because the
    // function runs long after the temporary Body that made the bytes is gone.
    auto block = [](SwfTag code, Bytes body) {
        return [code, body](FObjCollection& m, std::vector<Bytes>& keep) { AddBlock(m, keep, code, body); };
    };
    // The same for a list of tags, added in the order given; several cases depend on that order.
    auto blocks = [](std::vector<TagSpec> tags) {
        return [tags](FObjCollection& m, std::vector<Bytes>& keep) {
            for (const TagSpec& t : tags) {
                // Code 1 becomes an FCTShowFrame object and its body is ignored, which is why
                // these entries are written as {1, {}}.
                if (ToSwfTag(t.code) == SwfTag::ShowFrame) {
                    m.AddFObj(std::make_unique<FCTShowFrame>());
                } else {
                    AddBlock(m, keep, ToSwfTag(t.code), t.body);
                }
            }
        };
    };

    cases.push_back({"DefineShape from the shape writer",
                     [](FObjCollection& m, std::vector<Bytes>&) {
                         auto s = std::make_unique<FDTDefineShape>();
                         // The arguments run x min, x max, y min, y max. The box is stated, not
                         // worked out from the edges, which cover only 10 to 110 in both
                         // directions, so the check shows that the stored box is read back.
                         s->bounds = FRect(-100, 300, 20, 400);
                         s->AddFillStyle(std::make_unique<FFillStyleSolid>(FColor(255, 0, 0)));
                         s->AddLineStyle(FLineStyle{20, FColor(0, 0, 0)});
                         s->FinishStyleArrays();
                         auto move = std::make_unique<FShapeRecChange>();
                         move->SetMoveTo(10, 10);
                         // Style indexes start at 1, and 0 means no fill, so this selects the red
                         // fill added above.
                         move->SetFill0(1);
                         s->AddShapeRec(std::move(move));
                         // Edges are relative to the pen. From (10,10) they lead to (110,10),
                         // (110,110) and back to (10,10); the three deltas add up to zero, which
                         // closes the triangle.
                         s->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(100, 0));
                         s->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(0, 100));
                         s->AddShapeRec(std::make_unique<FShapeRecEdgeStraight>(-100, -100));
                         s->AddShapeRec(std::make_unique<FShapeRecEnd>());
                         m.AddFObj(std::move(s));
                     },
                     [](CSWFParse& p) {
                         auto t = TagsOf(p, SwfTag::DefineShape);
                         ASSERT_EQ(t.size(), 1u);
                         // The build function sets no id, so this 1 was given on the writing side.
                         EXPECT_EQ(t[0]->id, 1);
                         EXPECT_EQ(t[0]->bounds, (SwfRect{-100, 300, 20, 400}));
                         EXPECT_EQ(t[0]->GetKindName(), "shape");
                     }});
    for (SwfTag code : {SwfTag::DefineShape2, SwfTag::DefineShape3, SwfTag::DefineShape4}) {
        Body b;
        b.U16(7).Rect(0, 2000, -40, 60);
        // DefineShape4 carries a second box and a flag byte before the styles. The second box is
        // smaller on purpose: the check expects 2000 and not 1900, so taking the wrong box would
        // fail.
        if (code == SwfTag::DefineShape4) b.Rect(0, 1900, -30, 50).U8(1);
        b.U8(0).U8(0).U8(0).U8(0);  // no styles, no bits, the end record
        cases.push_back({"DefineShape2/3/4", block(code, b.Get()), [code](CSWFParse& p) {
                             auto t = TagsOf(p, code);
                             ASSERT_EQ(t.size(), 1u);
                             EXPECT_EQ(t[0]->id, 7);
                             EXPECT_EQ(t[0]->bounds, (SwfRect{0, 2000, -40, 60}));
                         }});
    }
    for (SwfTag code : {SwfTag::DefineMorphShape, SwfTag::DefineMorphShape2}) {
        Body b;
        // The start box comes first, then the end box. Neither contains the other, which makes the
        // combined box checked below differ from both.
        b.U16(8).Rect(0, 100, 0, 100).Rect(-50, 60, 10, 300);
        // The second form has two more boxes and a flag byte ahead of the offset. Leaving them out
        // would shift the fields that follow.
        if (code == SwfTag::DefineMorphShape2) b.Rect(0, 100, 0, 100).Rect(0, 100, 0, 100).U8(0);
        // The offset counts from just after itself to the end shape's edges. Four bytes lie
        // between: the fill count, the line count, the start shape's bit-count byte and its end
        // record. The last two bytes are the end shape.
        b.U32(4).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);  // no styles; both edge lists just an end record
        cases.push_back({"DefineMorphShape1/2", block(code, b.Get()), [code](CSWFParse& p) {
                             auto t = TagsOf(p, code);
                             ASSERT_EQ(t.size(), 1u);
                             // The union of both boxes: x runs from min(0, -50) to max(100, 60),
                             // and y from min(0, 10) to max(100, 300).
                             EXPECT_EQ(t[0]->bounds, (SwfRect{-50, 100, 0, 300}));
                             EXPECT_EQ(t[0]->GetKindNumber(), 1);
                         }});
    }
    {
        const Bytes jpeg = Jpeg();
        uint32_t w = 0, h = 0;
        ReadJpegMemorySize(jpeg.data(), jpeg.size(), w, h);
        // Image records have their bounds in twips, 20 to a pixel, so an image of 16 by 8 pixels
        // would give {0, 320, 0, 160}.
        const SwfRect want{0, int32_t(w * 20), 0, int32_t(h * 20)};
        cases.push_back({"DefineBitsJPEG2", block(SwfTag::DefineBitsJPEG2, Body().U16(3).Raw(jpeg).Get()), [want](CSWFParse& p) {
                             auto t = TagsOf(p, SwfTag::DefineBitsJPEG2);
                             ASSERT_EQ(t.size(), 1u);
                             EXPECT_EQ(t[0]->bounds, want);
                             Bytes img;
                             EXPECT_TRUE(p.GetImageBytes(*t[0], img));
                         }});
        for (SwfTag code : {SwfTag::DefineBitsJPEG3, SwfTag::DefineBitsJPEG4}) {
            Body b;
            // The length covers the JPEG bytes only and so marks where the compressed alpha data
            // starts.
            b.U16(4).U32(static_cast<uint32_t>(jpeg.size()));
            // Code 90 has one more 16-bit field between the length and the image, and that field
            // is not counted in the length.
            if (code == SwfTag::DefineBitsJPEG4) b.U16(0);
            // Alpha is one byte per pixel, here 0x80 throughout. Widening w first makes the
            // product a size_t, so it cannot wrap at 32 bits.
            b.Raw(jpeg).Raw(Deflate(Bytes(size_t{w} * h, 0x80)));
            cases.push_back({"DefineBitsJPEG3/4", block(code, b.Get()), [want, code](CSWFParse& p) {
                                 auto t = TagsOf(p, code);
                                 ASSERT_EQ(t.size(), 1u);
                                 EXPECT_EQ(t[0]->bounds, want);
                                 Bytes png;
                                 ASSERT_TRUE(p.GetImageBytes(*t[0], png));
                                 // A PNG begins with 0x89 and then "PNG", while the second byte of
                                 // a JPEG is 0xD8. This one byte shows that an image with alpha is
                                 // exported as PNG.
                                 EXPECT_EQ(png[1], 'P');
                             }});
        }
        // DefineBits with the movie's tables: the tables tag is kept, the image joins them.
        cases.push_back({"JPEGTables and DefineBits", blocks({{8, Bytes{0xFF, 0xD8, 0xFF, 0xD9}}, {6, Body().U16(5).Raw(jpeg).Get()}}),
                         [want](CSWFParse& p) {
                             // The tables body is just a start and an end marker, and the image
                             // that follows is a complete JPEG with tables of its own.
                             ASSERT_EQ(TagsOf(p, SwfTag::JPEGTables).size(), 1u);
                             // Compares pointers: the parser must hand out the listed record
                             // itself.
                             EXPECT_EQ(p.JpegTables(), TagsOf(p, SwfTag::JPEGTables)[0]);
                             auto t = TagsOf(p, SwfTag::DefineBits);
                             ASSERT_EQ(t.size(), 1u);
                             EXPECT_EQ(t[0]->bounds, want);
                         }});
    }
    cases.push_back({"DefineBitsLossless colour-mapped",
                     block(SwfTag::DefineBitsLossless, Body().U16(9).U8(3).U16(2).U16(3).U8(1).Raw(Deflate(Bytes(6 + 4 * 3, 1))).Get()),
                     [](CSWFParse& p) {
                         auto t = TagsOf(p, SwfTag::DefineBitsLossless);
                         ASSERT_EQ(t.size(), 1u);
                         // The image is 2 by 3 pixels, which is 40 by 60 twips. Its data is a
                         // colour table of 2 * 3 = 6 bytes and three rows of two index bytes, each
                         // padded to 4, which gives the 6 + 4 * 3 bytes compressed above.
                         EXPECT_EQ(t[0]->bounds, (SwfRect{0, 40, 0, 60}));
                         EXPECT_EQ(Prop(t[0], "Byte Per Pixel"), "1");
                         // The listing shows the stored field, which is one less than the number
                         // of colours, so two colours appear as 1.
                         EXPECT_EQ(Prop(t[0], "Color Table Size"), "1");
                         Bytes bmp;
                         ASSERT_TRUE(p.GetImageBytes(*t[0], bmp));
                         // Colour-mapped images without alpha come out as BMP, whose first two
                         // bytes are "BM".
                         EXPECT_EQ(bmp[0], 'B');
                     }});
    cases.push_back({"DefineBitsLossless2 ARGB and 15-bit",
                     blocks({{36, Body().U16(10).U8(5).U16(2).U16(2).Raw(Deflate(Bytes(16, 0xFF))).Get()},
                             {36, Body().U16(11).U8(4).U16(1).U16(1).Raw(Deflate(Bytes(4, 0))).Get()}}),
                     [](CSWFParse& p) {
                         auto t = TagsOf(p, SwfTag::DefineBitsLossless2);
                         // Two tags with code 36 were written, but just the format 5 image stays
                         // under that code. Its 2 by 2 pixels of 4 bytes account for the 16 bytes
                         // compressed.
                         ASSERT_EQ(t.size(), 1u);
                         EXPECT_EQ(Prop(t[0], "Byte Per Pixel"), "4");
                         Bytes png;
                         EXPECT_TRUE(p.GetImageBytes(*t[0], png));
                         ASSERT_EQ(TagsOf(p, SwfTag::DefineBitsLossless).size(), 1u);  // format 4 is read as the first form
                         EXPECT_EQ(TagsOf(p, SwfTag::DefineBitsLossless)[0]->id, 11);
                     }});
    cases.push_back({"DefineFont, DefineFontInfo and DefineText",
                     blocks({{10, Body().U16(20).U16(4).U16(4).U8(0).U8(0).Get()},
                             {13, Body().U16(20).U8(4).Raw({'S', 'a', 'n', 's'}).U8(0x06).U8('H').U8('i').Get()},
                             {11, [] {
                                  Body b;
                                  // After the box and matrix come the widths used by the glyph
                                  // entries: 1 bit for a glyph index and 8 bits for an advance.
                                  b.U16(21).Rect(0, 200, 0, 100).Matrix(FMatrix(false, 0, 0, false, 0, 0, 0, 0)).U8(1).U8(8);
                                  // 0x8D is the record bit 0x80 plus font 0x08, colour 0x04 and x
                                  // offset 0x01. The fields then follow in the format's order:
                                  // font 20, the three colour bytes, x offset 0, height 240, and a
                                  // count of 3 glyphs.
                                  b.U8(0x8D).U16(20).U8(1).U8(2).U8(3).U16(0).U16(240).U8(3);
                                  // The glyph indexes are 1, 0 and 1, each with advance 40. The
                                  // font's codes are 'H' at 0 and 'i' at 1, so the text should
                                  // read "iHi".
                                  b.Stream().WriteBits(1, 1);
                                  b.Stream().WriteBits(40, 8);
                                  b.Stream().WriteBits(0, 1);
                                  b.Stream().WriteBits(40, 8);
                                  b.Stream().WriteBits(1, 1);
                                  b.Stream().WriteBits(40, 8);
                                  // Three entries of 9 bits make 27, and the flush fills them up
                                  // to 32. The end byte that follows has to start on a byte
                                  // boundary.
                                  b.Stream().FlushBits();
                                  b.U8(0);
                                  return b.Get();
                              }()}}),
                     [](CSWFParse& p) {
                         auto font = TagsOf(p, SwfTag::DefineFont);
                         ASSERT_EQ(font.size(), 1u);
                         // DefineFont stores no glyph count. It follows from the first offset: 4
                         // bytes of two-byte offsets means 2 glyphs.
                         EXPECT_EQ(Prop(font[0], "Glyphs Count"), "2");
                         auto info = TagsOf(p, SwfTag::DefineFontInfo);
                         ASSERT_EQ(info.size(), 1u);
                         EXPECT_EQ(Prop(info[0], "Font Name"), "Sans");
                         EXPECT_EQ(info[0]->fontName, "Sans");
                         // Flags 0x06 set both italic (0x04) and bold (0x02) and leave the wide
                         // bit clear, so the codes after them are single bytes.
                         EXPECT_EQ(Prop(info[0], "Is Italic"), "yes");
                         EXPECT_EQ(Prop(info[0], "Code Table"), "Hi");
                         // The info record takes its font's serial and hangs below the font as a
                         // child.
                         EXPECT_EQ(info[0]->serial, font[0]->serial);
                         EXPECT_TRUE(font[0]->HasChild(info[0]));
                         auto text = TagsOf(p, SwfTag::DefineText);
                         ASSERT_EQ(text.size(), 1u);
                         EXPECT_EQ(Prop(text[0], "Text String"), "iHi");
                         EXPECT_EQ(Prop(text[0], "Using Font Height"), "240");
                         // The colour is printed alpha first. DefineText stores no alpha, so FF is
                         // filled in.
                         EXPECT_EQ(Prop(text[0], "Text Color"), "#FF010203");
                         EXPECT_EQ(text[0]->dependencies.count(20), 1u);
                         // A user's key holds its id in the low 16 bits and its tag code above
                         // them. Text 21 with code 11 gives 0x000B0015.
                         EXPECT_EQ(font[0]->users.count(21u | 11u << 16), 1u);
                     }});
    cases.push_back({"DefineFont2/3 with DefineFontInfo2, DefineFontName and DefineText2",
                     [](FObjCollection& m, std::vector<Bytes>& keep) {
                         // Font 30 has the codes 'a' and 0x263A, wide and bold. Text 30 further
                         // down picks glyphs from this table by index.
                         AddBlock(m, keep, SwfTag::DefineFont2, Font2(30, "Serif", {'a', 0x263A}, true, 0x01));
                         AddBlock(m, keep, SwfTag::DefineFont3, Font2(31, "Mono", {'x'}, false));
                         // Names font 31 again and gives it the single code 'y', where the font
                         // itself said 'x'.
                         AddBlock(m, keep, SwfTag::DefineFontInfo2, Body().U16(31).U8(4).Raw({'M', 'o', 'n', 'o'}).U8(0).U8(1).U8('y').Get());
                         AddBlock(m, keep, SwfTag::DefineFontName, Body().U16(30).Str("Serif Std").Str("(c) nobody").Get());
                         auto text = std::make_unique<FDTDefineText2>(FRect(0, 100, 0, 100), FMatrix());
                         auto style = std::make_unique<FTextChangeRecord>();
                         // These switches decide which of the fields below count for this record.
                         style->hasFont = style->hasColor = true;
                         style->fontId = 30;
                         style->color = FColor(1, 2, 3, 4);
                         style->height = 200;
                         text->AddTextRecord(std::move(style));
                         auto glyphs = std::make_unique<FTextGlyphRecord>();
                         // Each entry is a glyph index and an advance. Index 5 lies beyond the
                         // font's two codes, and the negative advance tests signed values.
                         glyphs->entries = {{1, 100}, {0, -20}, {5, 0}};
                         text->AddTextRecord(std::move(glyphs));
                         m.AddFObj(std::move(text));
                     },
                     [](CSWFParse& p) {
                         auto f2 = TagsOf(p, SwfTag::DefineFont2);
                         ASSERT_EQ(f2.size(), 1u);
                         EXPECT_EQ(Prop(f2[0], "Font Name"), "Serif");
                         EXPECT_EQ(f2[0]->fontName, "Serif");
                         EXPECT_EQ(Prop(f2[0], "Is Bold"), "yes");
                         EXPECT_EQ(Prop(f2[0], "Wide Code"), "yes");
                         EXPECT_EQ(Prop(f2[0], "Language Code"), "Latin");
                         EXPECT_EQ(Prop(f2[0], "Code Table"), "a\xE2\x98\xBA");
                         auto info2 = TagsOf(p, SwfTag::DefineFontInfo);
                         ASSERT_EQ(info2.size(), 1u);  // DefineFontInfo2 is held as code 13
                         EXPECT_EQ(Prop(info2[0], "Language Code"), "Latin");
                         // The info tag came after the font, so its 'y' has replaced the 'x' in
                         // the code table.
                         EXPECT_EQ(p.FontCodes().at(31).codes, (std::vector<uint16_t>{'y'}));
                         auto name = TagsOf(p, SwfTag::DefineFontName);
                         ASSERT_EQ(name.size(), 1u);
                         EXPECT_EQ(Prop(name[0], "Font Copyright"), "(c) nobody");
                         // DefineFontName names its font by id 30, and the record is expected
                         // below that font.
                         EXPECT_TRUE(f2[0]->HasChild(name[0]));
                         auto text = TagsOf(p, SwfTag::DefineText2);
                         ASSERT_EQ(text.size(), 1u);
                         // Glyph 1 is U+263A, three bytes in UTF-8, then glyph 0 is 'a', and the
                         // out-of-range index 5 adds nothing. The literal is split because "\xBAa"
                         // would be read as one longer hex escape.
                         EXPECT_EQ(Prop(text[0], "Text String"), "\xE2\x98\xBA" "a");
                         EXPECT_EQ(Prop(text[0], "Using Font"), "Serif");
                         // The fourth value, 4, is the alpha and is printed first.
                         EXPECT_EQ(Prop(text[0], "Text Color"), "#04010203");
                     }});
    cases.push_back({"DefineText naming a font defined later gets a placeholder",
                     blocks({{11, Body().U16(40).Rect(0, 1, 0, 1).Matrix(FMatrix()).U8(1).U8(1).U8(0x88).U16(41).U16(100).U8(0).U8(0).Get()},
                             {48, Font2(41, "Late", {'q'}, false)}}),
                     [](CSWFParse& p) {
                         auto holder = TagsOf(p, SwfTag::DefineFontInfo);
                         ASSERT_EQ(holder.size(), 1u);
                         EXPECT_EQ(holder[0]->id, 41);
                         // DefineFont2 with id 41 does follow, but looking up the id still finds
                         // the record made first.
                         EXPECT_EQ(p.FindCharacter(41), holder[0]);
                     }});
    cases.push_back({"DefineFont4 and DefineEditText with HTML faces and CSMTextSettings",
                     blocks({{48, Font2(50, "Arial", {'a'}, false)},
                             {91, Body().U16(51).U8(0x05).Str("Verdana").Get()},
                             {37, Body().U16(52).Rect(0, 2000, 0, 400).U8(0x80 | 0x04 | 0x02 | 0x01).U8(0x20 | 0x02)
                                      .U16(50).U16(240).U8(9).U8(8).U8(7).U8(6).U16(12).U8(1).U16(2).U16(3).U16(4).U16(5)
                                      .Str("v").Str("<p><FONT size=9 FACE='arial'>x</font><font face=\"Nope\">y</font></p>").Get()},
                             {74, Body().U16(52).U8(0x48).U32(0).U32(0x3F800000).U8(0).Get()}}),
                     [](CSWFParse& p) {
                         auto t = TagsOf(p, SwfTag::DefineEditText);
                         ASSERT_EQ(t.size(), 1u);
                         EXPECT_EQ(t[0]->bounds, (SwfRect{0, 2000, 0, 400}));
                         EXPECT_EQ(Prop(t[0], "Using Font"), "Arial");
                         EXPECT_EQ(Prop(t[0], "Using Font Height"), "240");
                         // The body stores red, green, blue, alpha as 9, 8, 7, 6; the listing puts
                         // the alpha in front.
                         EXPECT_EQ(Prop(t[0], "Text Color"), "#06090807");
                         EXPECT_EQ(Prop(t[0], "Max Length"), "12");
                         // The layout part is align 1, then margins 2 and 3, indent 4 and leading
                         // 5. Distinct values reveal a field read from the wrong place.
                         EXPECT_EQ(Prop(t[0], "Leading"), "5");
                         EXPECT_EQ(Prop(t[0], "Veriable Name"), "v");
                         EXPECT_EQ(Prop(t[0], "Is HTML"), "yes");
                         // The second flag byte is 0x22, layout and HTML. The read-only bit 0x08
                         // is clear, so the field accepts input.
                         EXPECT_EQ(Prop(t[0], "Is Input Text"), "yes");
                         // The font field names 50, and the HTML face 'arial' differs from that
                         // font's name only in case, so one entry covers both. The face "Nope"
                         // matches no font and adds nothing.
                         EXPECT_EQ(t[0]->dependencies, (std::set<uint16_t>{50}));
                         auto f4 = TagsOf(p, SwfTag::DefineFont4);
                         ASSERT_EQ(f4.size(), 1u);
                         // Flags 0x05 are font data (0x04) and bold (0x01).
                         EXPECT_EQ(Prop(f4[0], "Has Font Data"), "yes");
                         EXPECT_EQ(Prop(f4[0], "Font Name"), "Verdana");
                         EXPECT_EQ(f4[0]->fontName, "Verdana");
                         auto csm = TagsOf(p, SwfTag::CSMTextSettings);
                         ASSERT_EQ(csm.size(), 1u);
                         EXPECT_EQ(Prop(csm[0], "CSMTextSetting use Flash type"), "true");
                         // 0x3F800000 is 1.0 as a 32-bit float. It follows the thickness, which is
                         // 0, so mixing up the two fields would show.
                         EXPECT_EQ(Prop(csm[0], "CSMTextSetting sharpness"), "1");
                         EXPECT_TRUE(t[0]->HasChild(csm[0]));
                     }});
    cases.push_back({"DefineSound and StartSound from the writer",
                     [](FObjCollection& m, std::vector<Bytes>& keep) {
                         // 0x3F splits into format 3 in the top four bits, rate 3 in the next two,
                         // then one bit each for 16-bit samples and stereo. The checks below read
                         // these four back.
                         AddBlock(m, keep, SwfTag::DefineSound, Body().U16(60).U8(0x3F).U32(2).U32(0x01020304).Get());
                         // 0x2E is format 2 (MP3), rate 3, 16-bit, mono. MP3 data opens with a
                         // two-byte seek value, here 0, before the first frame.
                         AddBlock(m, keep, SwfTag::DefineSound, Body().U16(61).U8(0x2E).U32(1152).U16(0).Raw({0xFF, 0xFB, 0x90, 0}).Get());
                         FSoundInfo info;
                         info.hasLoops = true;
                         info.loopCount = 3;
                         m.AddFObj(std::make_unique<FCTStartSound>(60, info));
                         AddBlock(m, keep, SwfTag::StartSound2, Body().Str("Snd").Get());
                         // Closes the frame, so that both start tags belong to frame 0.
                         m.AddFObj(std::make_unique<FCTShowFrame>());
                     },
                     [](CSWFParse& p) {
                         auto s = TagsOf(p, SwfTag::DefineSound);
                         ASSERT_EQ(s.size(), 2u);
                         EXPECT_EQ(Prop(s[0], "Compressed Format"), "uncompressed little-endian");
                         EXPECT_EQ(Prop(s[0], "Sample Rate"), "44kHz");
                         EXPECT_EQ(Prop(s[0], "Sample Type"), "stereo");
                         EXPECT_EQ(Prop(s[0], "Sample Size"), "16-bits");
                         EXPECT_EQ(Prop(s[1], "Compressed Format"), "MP3");
                         // The sound is started on the main timeline, which is recorded as
                         // 0xFFFFFFFF instead of a character's key.
                         EXPECT_EQ(s[0]->users, (std::set<uint32_t>{0xFFFFFFFFu}));
                         Bytes wav, mp3;
                         // Starts as true so that the false expected below must have been set by
                         // the call.
                         bool isMp3 = true;
                         ASSERT_TRUE(p.GetSoundBytes(*s[0], wav, isMp3));
                         EXPECT_FALSE(isMp3);
                         EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
                         ASSERT_TRUE(p.GetSoundBytes(*s[1], mp3, isMp3));
                         EXPECT_TRUE(isMp3);
                         // Just the MP3 frame bytes come back; the seek value in front of them is
                         // dropped.
                         EXPECT_EQ(mp3, (Bytes{0xFF, 0xFB, 0x90, 0}));
                         ASSERT_EQ(p.Root().frames.size(), 1u);
                         ASSERT_EQ(p.Root().frames[0]->controlTags.size(), 2u);
                         EXPECT_EQ(p.Root().frames[0]->controlTags[1]->code, SwfTag::StartSound2);
                     }});
    cases.push_back({"SoundStreamHead, SoundStreamHead2 and blocks",
                     blocks({{18, Body().U8(0x02).U8(0x02).U16(4).Get()},
                             {19, Bytes{1, 2, 3, 4}},
                             {1, {}},
                             {19, Bytes{5, 6, 7, 8}},
                             {1, {}},
                             {45, Body().U8(0x0F).U8(0x2F).U16(576).U16(5).Get()}}),
                     [](CSWFParse& p) {
                         auto h = TagsOf(p, SwfTag::SoundStreamHead);
                         ASSERT_EQ(h.size(), 1u);
                         // Two heads are on the main timeline, and the one read last is the one
                         // returned.
                         EXPECT_EQ(p.RootSoundStreamHead(), TagsOf(p, SwfTag::SoundStreamHead2)[0]);
                         EXPECT_EQ(Prop(h[0], "Average Sample Count"), "4");
                         EXPECT_EQ(Prop(h[0], "Playback Size"), "16-bits");
                         // 0x2F gives format 2, MP3, and with that format the head has an extra
                         // latency field, here 5.
                         EXPECT_EQ(Prop(TagsOf(p, SwfTag::SoundStreamHead2)[0], "MP3 Latency Seek"), "5");
                         auto blocks19 = TagsOf(p, SwfTag::SoundStreamBlock);
                         ASSERT_EQ(blocks19.size(), 2u);
                         // Blocks are numbered from 0, and the count runs on across the frame
                         // boundary.
                         EXPECT_EQ(blocks19[1]->serial, 1);
                         // Both blocks were read before the second head appeared, so they belong
                         // to the first.
                         ASSERT_EQ(h[0]->children.size(), 2u);
                         EXPECT_EQ(p.Root().frames[0]->soundStreamHead, h[0]);
                         Bytes wav;
                         bool mp3;
                         ASSERT_TRUE(p.GetSoundBytes(*h[0], wav, mp3));
                         // The blocks are joined in file order. Looking at the last 8 bytes leaves
                         // the size of the WAV header out of the check.
                         EXPECT_EQ(Bytes(wav.end() - 8, wav.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
                     }});
    cases.push_back({"DefineButton, DefineButton2 and DefineButtonSound",
                     blocks({{2, Body().U16(70).Rect(0, 200, 0, 100).U8(0).U8(0).U8(0).U8(0).Get()},
                             {14, Body().U16(71).U8(0x02).U32(0).Get()},
                             {7, Body().U16(72).U8(0x09).U16(70).U16(1).Matrix(FMatrix(false, 0, 0, false, 0, 0, 20, 0))
                                     .U8(0).U8(0x07).U8(0).Get()},
                             {34, Body().U16(73).U8(1).U16(0).U8(0x06).U16(70).U16(1).Matrix(FMatrix())
                                      .Cxform(FCXFormWAlpha(false, false, 0, 0, 0, 0, 0, 0, 0, 0)).U8(0).Get()},
                             {34, Body().U16(74).U8(0).U16(10).U8(0x01).U16(70).U16(1).Matrix(FMatrix())
                                      .Cxform(FCXFormWAlpha(false, false, 0, 0, 0, 0, 0, 0, 0, 0)).U8(0)
                                      .U16(6).U16(0x08).U8(0x06).U8(0).U16(0).U16(0x01).U8(0x07).U8(0).Get()},
                             {17, Body().U16(72).U16(71).U8(0x04).U16(2).U16(0).U16(0).U16(0).Get()}}),
                     [](CSWFParse& p) {
                         auto b1 = TagsOf(p, SwfTag::DefineButton);
                         ASSERT_EQ(b1.size(), 1u);
                         auto* button = dynamic_cast<CSWFSpriteTag*>(b1[0]);
                         // Buttons are held in the same class as sprites, so their actions are
                         // reached through this cast. The assertion guards the uses that follow.
                         ASSERT_NE(button, nullptr);
                         EXPECT_EQ(button->dependencies, (std::set<uint16_t>{70}));
                         // Shape 70 is 0 to 200 wide, and the button's matrix moves it by 20,
                         // giving 20 to 220; y stays as it was.
                         EXPECT_EQ(button->bounds, (SwfRect{20, 220, 0, 100}));
                         ASSERT_EQ(button->actions.size(), 1u);
                         EXPECT_EQ(button->actions[0]->Kind(), CSWFActionSegment::kButtonCondition);
                         // The actions are 0x07 and the closing 0, so the length includes the end
                         // byte.
                         EXPECT_EQ(button->actions[0]->Length(), 2u);
                         EXPECT_EQ(p.FindCharacter(70)->name, "Up");  // the states in the last button that linked it
                         auto b2 = TagsOf(p, SwfTag::DefineButton2);
                         ASSERT_EQ(b2.size(), 2u);
                         // Flag byte 1 marks the menu tracking. This button's action offset is 0,
                         // which means that it has no actions.
                         EXPECT_EQ(Prop(b2[0], "Track As"), "Menu");
                         auto* withActions = dynamic_cast<CSWFSpriteTag*>(b2[1]);
                         // The action offset of 10 counts its own two bytes and 8 bytes of button
                         // record and terminator. The first block's size of 6 covers size,
                         // condition and two action bytes and so leads to the second, whose size
                         // of 0 marks it as the last.
                         ASSERT_EQ(withActions->actions.size(), 2u);
                         EXPECT_EQ(withActions->actions[0]->Flags(), 0x08u);
                         EXPECT_EQ(withActions->actions[1]->Flags(), 0x01u);
                         EXPECT_EQ(withActions->actions[1]->Length(), 2u);
                         auto snd = TagsOf(p, SwfTag::DefineButtonSound);
                         ASSERT_EQ(snd.size(), 1u);
                         // The sound tag has no id of its own, so its serial is the button's id.
                         EXPECT_EQ(snd[0]->serial, 72);
                         // A button has four sound slots. Only the first is filled, with loop flag
                         // 0x04 and a count of 2; the three zero ids name no sound and add no
                         // dependency.
                         EXPECT_EQ(snd[0]->dependencies, (std::set<uint16_t>{71}));
                     }});
    cases.push_back({"DefineSprite with its own frames, DoInitAction and ExportAssets",
                     blocks({{2, Body().U16(80).Rect(0, 100, 0, 100).U8(0).U8(0).U8(0).U8(0).Get()},
                             {39, [] {
                                  FOutStream inner;
                                  // Places character 80 at depth 1. The scale 0x20000 is 2.0 in
                                  // 16.16 fixed point, and the x offset is 40.
                                  FCTPlaceObject2 place(false, false, true, false, 1, 80,
                                                        std::make_unique<FMatrix>(true, 0x20000, 0x20000, false, 0, 0, 40, 0),
                                                        nullptr, 0, nullptr, 0);
                                  place.WriteToSWFStream(inner);
                                  FCTShowFrame().WriteToSWFStream(inner);
                                  FCTShowFrame().WriteToSWFStream(inner);
                                  // A sprite's tag list needs an end tag of its own, apart from
                                  // the movie's.
                                  inner.WriteTagHeader(SwfTag::End, 0, nullptr);
                                  Bytes ib;
                                  inner.CopyTo(ib);
                                  return Body().U16(81).U16(2).Raw(ib).Get();
                              }()},
                             {59, Body().U16(81).U8(0x07).U8(0).Get()},
                             {56, Body().U16(2).U16(81).Str("Clip").U16(80).Str("Box").Get()},
                             {1, {}}}),
                     [](CSWFParse& p) {
                         auto s = TagsOf(p, SwfTag::DefineSprite);
                         ASSERT_EQ(s.size(), 1u);
                         auto* sprite = dynamic_cast<CSWFSpriteTag*>(s[0]);
                         ASSERT_EQ(sprite->frames.size(), 2u);
                         EXPECT_EQ(Prop(sprite, "Frame Count"), "2");
                         // The second frame has no placement tag. The character is still there
                         // because the display list carries over from frame to frame.
                         EXPECT_EQ(sprite->frames[1]->characters.size(), 1u);
                         // The box of shape 80, 0 to 100, is doubled and then moved by 40 in x: 40
                         // to 240 by 0 to 200.
                         EXPECT_EQ(sprite->bounds, (SwfRect{40, 240, 0, 200}));
                         EXPECT_EQ(sprite->dependencies, (std::set<uint16_t>{80}));
                         EXPECT_EQ(p.FindCharacter(80)->users, (std::set<uint32_t>{0}));  // sprite number 0
                         ASSERT_EQ(sprite->actions.size(), 1u);
                         EXPECT_EQ(sprite->actions[0]->Kind(), CSWFActionSegment::kInitAction);
                         // DoInitAction is a separate tag that names sprite 81 by id, and its
                         // actions end up in that sprite's list.
                         EXPECT_EQ(sprite->actions[0]->SpriteId(), 81);
                         auto ex = TagsOf(p, SwfTag::ExportAssets);
                         ASSERT_EQ(ex.size(), 1u);
                         EXPECT_EQ(ex[0]->serial, 80);  // the last pair's id
                         // The text joins the character's kind, its id and the exported name, so
                         // both characters have to be known when the tag is read.
                         EXPECT_EQ(ex[0]->propertyValues[1], "sprite81 as \"Clip\"");
                         EXPECT_EQ(ex[0]->propertyValues[3], "shape80 as \"Box\"");
                     }});
    cases.push_back({"ImportAssets, ImportAssets2, FileAttributes, SymbolClass, ScalingGrid and the plain tags",
                     blocks({{57, Body().Str("lib.swf").U16(2).U16(90).Str("A").U16(91).Str("B").Get()},
                             {71, Body().Str("lib2.swf").U8(1).U8(0).U16(1).U16(92).Str("C").Get()},
                             {69, Body().U32(0x19).Get()},
                             {76, Body().U16(1).U16(0).Str("Main").Get()},
                             {87, Body().U16(93).U32(0).Raw({1, 2, 3}).Get()},
                             {2, Body().U16(94).Rect(0, 1000, 0, 1000).U8(0).U8(0).U8(0).U8(0).Get()},
                             {78, Body().U16(94).Rect(100, 900, 50, 950).Get()},
                             {41, Bytes{1, 2}},
                             {63, Bytes(16, 7)},
                             {77, Body().Str("<rdf/>").Get()},
                             {86, Bytes{1, 0, 0, 0}},
                             {100, Bytes{4, 5}},
                             {72, Bytes{16, 0, 46, 0, 0}},
                             {82, Body().U32(1).Str("frame").Raw({16, 0, 46, 0}).Get()}}),
                     [](CSWFParse& p) {
                         auto im = TagsOf(p, SwfTag::ImportAssets);
                         // One ImportAssets tag with two symbols gives two records, one per
                         // symbol.
                         ASSERT_EQ(im.size(), 2u);
                         EXPECT_EQ(im[1]->id, 91);
                         EXPECT_EQ(im[1]->serial, 1);
                         EXPECT_EQ(Prop(im[1], "Import"), "Symbol 91 as \"B\"");
                         EXPECT_EQ(Prop(im[0], "From"), "lib.swf");
                         ASSERT_EQ(TagsOf(p, SwfTag::ImportAssets2).size(), 1u);
                         // The serial runs on from the first import tag, whose symbols took 0 and
                         // 1.
                         EXPECT_EQ(TagsOf(p, SwfTag::ImportAssets2)[0]->serial, 2);
                         auto fa = TagsOf(p, SwfTag::FileAttributes)[0];
                         // 0x19 is network access 0x01, ActionScript 3 0x08 and metadata 0x10.
                         EXPECT_EQ(Prop(fa, "Access"), "network only");
                         EXPECT_EQ(Prop(fa, "Has Metadata"), "yes");
                         EXPECT_EQ(Prop(fa, "Using Action Script 3.0"), "yes");
                         // The class name is the property's name and the character id its value.
                         // Id 0 stands for the movie itself.
                         EXPECT_EQ(Prop(TagsOf(p, SwfTag::SymbolClass)[0], "Main"), "0");
                         EXPECT_EQ(TagsOf(p, SwfTag::DefineBinaryData)[0]->id, 93);
                         const CSWFTag* shape = p.FindCharacter(94);
                         EXPECT_TRUE(shape->hasGrid);
                         // The grid tag adds a property to shape 94. The box 100 to 900 by 50 to
                         // 950 is printed as its corner and size, 800 by 900.
                         EXPECT_EQ(Prop(shape, "9-slice scaling grid"), "(100,50) [800 x 900]");
                         // Tags kept without further decoding still need one record each, and that
                         // includes code 100, which has no name.
                         for (SwfTag code : {SwfTag::ProductInfo, SwfTag::DebugID, SwfTag::Metadata, SwfTag::DefineSceneAndFrameLabelData, ToSwfTag(100)}) EXPECT_EQ(TagsOf(p, code).size(), 1u) << TagCodeNumber(code);
                         EXPECT_EQ(p.scriptGeneration, 2);
                         ASSERT_EQ(p.AbcFiles().size(), 2u);
                         EXPECT_EQ(p.AbcFiles()[0]->TagCode(), SwfTag::DoABC);
                         EXPECT_EQ(p.AbcFiles()[0]->Bytes(), (Bytes{16, 0, 46, 0, 0}));
                         EXPECT_EQ(p.AbcFiles()[1]->TagCode(), SwfTag::DoABC2);
                         // The bytes kept are the whole tag body: 4 of flags, 6 for "frame" with
                         // its closing zero, and 4 of data.
                         EXPECT_EQ(p.AbcFiles()[1]->Bytes().size(), 14u);
                     }});
    cases.push_back({"DefineVideoStream and VideoFrame",
                     blocks({{60, Body().U16(95).U16(10).U16(320).U16(240).U8(0x03).U8(4).Get()},
                             {61, Body().U16(95).U16(0).Raw({1, 2, 3}).Get()},
                             {61, Body().U16(95).U16(1).Raw({1, 2, 3}).Get()}}),
                     [](CSWFParse& p) {
                         auto v = TagsOf(p, SwfTag::DefineVideoStream);
                         ASSERT_EQ(v.size(), 1u);
                         // The stream gives its size in pixels, so 320 by 240 becomes 6400 by 4800
                         // twips.
                         EXPECT_EQ(v[0]->bounds, (SwfRect{0, 6400, 0, 4800}));
                         EXPECT_EQ(Prop(v[0], "Codec"), "On2 Truemotion VP6");
                         EXPECT_EQ(Prop(v[0], "Smoothing"), "smoothing on(higher quality)");
                         // Flags 0x03 hold smoothing in the lowest bit and deblocking in the bits
                         // above it. The value there is 1, which means off; 0 would leave the
                         // choice to the video data.
                         EXPECT_EQ(Prop(v[0], "Deblocking"), "off");
                         // Comes from the codec, since VP6 video needs version 8, and not from the
                         // movie's own version 10.
                         EXPECT_EQ(p.requiredVersion, 8);
                         EXPECT_EQ(v[0]->children.size(), 2u);
                         EXPECT_EQ(TagsOf(p, SwfTag::VideoFrame)[1]->serial, 1);
                         EXPECT_EQ(p.RootVideoStream(), v[0]);
                     }});
    cases.push_back({"Control tags: PlaceObject, PlaceObject2/3, RemoveObject/2, FreeCharacter, DoAction, FrameLabel, NameCharacter, SetBackgroundColor",
                     [](FObjCollection& m, std::vector<Bytes>& keep) {
                         // The shape that the placements below refer to, so it must come before
                         // them.
                         AddBlock(m, keep, SwfTag::DefineShape, Body().U16(1).Rect(0, 100, 0, 100).U8(0).U8(0).U8(0).U8(0).Get());
                         AddBlock(m, keep, SwfTag::PlaceObject, Body().U16(1).U16(1).Matrix(FMatrix(false, 0, 0, false, 0, 0, 5, 6)).Get());
                         m.AddFObj(std::make_unique<FCTPlaceObject2>(true, true, true, false, 2, 1,
                                                                     std::make_unique<FMatrix>(true, 0x8000, 0x18000, true, 0x100, -0x100, -7, 9),
                                                                     std::make_unique<FCXFormWAlpha>(true, true, 0x80, 0x90, 0xA0, 0xB0, 1, -2, 3, -4),
                                                                     9, std::make_unique<FString>("inst"), 4));
                         // The flags are written low byte first: 0x06 for character and matrix,
                         // then 0x02 for a blend mode. The last byte is that mode, 2.
                         AddBlock(m, keep, SwfTag::PlaceObject3, Body().U16(0x0206).U16(3).U16(1).Matrix(FMatrix()).U8(2).Get());
                         // One play action and the end byte.
                         AddBlock(m, keep, SwfTag::DoAction, Body().U8(0x06).U8(0).Get());
                         AddBlock(m, keep, SwfTag::FrameLabel, Body().Str("one").Get());
                         AddBlock(m, keep, SwfTag::NameCharacter, Body().U16(1).Str("nm").Get());
                         m.AddFObj(std::make_unique<FCTSetBackgroundColor>(FColor(10, 20, 30)));
                         m.AddFObj(std::make_unique<FCTShowFrame>());
                         // Clears depth 1, and the next line clears depth 3, so the second frame
                         // keeps just the placement at depth 2.
                         AddBlock(m, keep, SwfTag::RemoveObject, Body().U16(1).U16(1).Get());
                         m.AddFObj(std::make_unique<FCTRemoveObject2>(3));
                         AddBlock(m, keep, SwfTag::FreeCharacter, Body().U16(1).Get());
                         m.AddFObj(std::make_unique<FCTShowFrame>());
                     },
                     [](CSWFParse& p) {
                         // The colour is packed as 0xRRGGBB: 10, 20 and 30 are 0A, 14 and 1E.
                         EXPECT_EQ(p.background, 0x0A141Eu);
                         ASSERT_EQ(p.Root().frames.size(), 2u);
                         const CSWFFrame& f0 = *p.Root().frames[0];
                         // The shape definition does not count as a control tag. The two casts
                         // below rely on the placements standing first, in file order.
                         ASSERT_EQ(f0.controlTags.size(), 6u);
                         auto* po = dynamic_cast<CSWFPlaceObjTag*>(f0.controlTags[0].get());
                         ASSERT_NE(po, nullptr);
                         EXPECT_EQ(po->matrix.m[4], 5);
                         auto* po2 = dynamic_cast<CSWFPlaceObjTag*>(f0.controlTags[1].get());
                         ASSERT_NE(po2, nullptr);
                         // Character 0x02, matrix 0x04, colour transform 0x08, ratio 0x10, name
                         // 0x20 and clip depth 0x40 add up to 0x7E. The move bit 0x01 and clip
                         // actions 0x80 stay clear.
                         EXPECT_EQ(po2->flags, 0x7E);
                         EXPECT_EQ(po2->depth, 2);
                         EXPECT_EQ(po2->instanceName, "inst");
                         EXPECT_EQ(po2->ratio, 9);
                         EXPECT_EQ(po2->clipDepth, 4);
                         // The order differs from the constructor's: the x scale and y scale sit
                         // first and fourth with the two skew values between them, and the offsets
                         // come last. 0x8000 is 0.5 and 0x18000 is 1.5.
                         EXPECT_EQ(po2->matrix, (SwfMatrix{{0x8000, 0x100, -0x100, 0x18000, -7, 9}}));
                         // Held as pairs of multiplier and offset with alpha first, then red,
                         // green and blue, while the writer takes four multipliers and then four
                         // offsets.
                         EXPECT_EQ(po2->cxform, (SwfCxform{{0xB0, -4, 0x80, 1, 0x90, -2, 0xA0, 3}}));
                         ASSERT_EQ(f0.characters.size(), 3u);
                         // Characters are looked at in depth order here, so index 2 is the
                         // placement at depth 3 with the blend mode.
                         EXPECT_EQ(f0.characters[2]->values->blendMode, 2);
                         EXPECT_TRUE(f0.hasNamedPlacement);
                         EXPECT_EQ(f0.actions.size(), 1u);
                         EXPECT_STREQ(f0.GetFrameLabel(), "one");
                         EXPECT_TRUE(f0.hasActions);
                         EXPECT_TRUE(p.Root().HasActions());
                         const CSWFFrame& f1 = *p.Root().frames[1];
                         EXPECT_EQ(f1.controlTags.size(), 3u);
                         ASSERT_EQ(f1.characters.size(), 1u);
                         EXPECT_EQ(f1.characters[0]->values->depth, 2);
                         // Frame numbers start at 0. The second frame still shows "inst", but it
                         // is not listed because the name was given in the first.
                         EXPECT_EQ(p.NamedPlacementFrames(), (std::vector<uint32_t>{0}));
                     }});
    return cases;
}

}  // namespace

TEST(SwfTags, EverySupportedTagReadsBackWhatTheWriterWrote) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        FObjCollection movie;
        std::vector<Bytes> keep;
        // Room for 64 bodies up front keeps the list from reallocating while the tags point to its
        // contents. The largest case here has far fewer.
        keep.reserve(64);
        c.build(movie, keep);
        Bytes file;
        // The stage is 11000 by 8000 twips, 550 by 400 pixels, at 24 frames per second. The bodies
        // in keep must still be alive here, when the tags are written.
        ASSERT_TRUE(movie.BuildMovie(FRect(0, 11000, 0, 8000), 24, c.version, true, file));
        // A fresh parser per case, since character ids such as 1 may come up again in another
        // case.
        CSWFParse p;
        ASSERT_TRUE(Parse(p, file));
        // A body whose fields do not line up can leave a damaged record. This and the error list
        // point to a bad layout before the case's own checks run.
        EXPECT_EQ(p.damagedRecords(), 0u);
        EXPECT_TRUE(p.errors().empty());
        // A failed ASSERT inside check leaves just that function, so the loop goes on to the next
        // case. The two ASSERTs above end the whole test.
        c.check(p);
    }
}
