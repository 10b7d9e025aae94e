#pragma once
// Movies with texts built by hand for the drawing tests: a DefineFont3 (id 1) of square glyphs,
// static texts (id 2) of coloured text records, edit texts (id 2) with any flags, colour and
// initial text, and the drawing of a movie's first frame at one pixel per 20 twips.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../import/import_fixtures.h"
#include "import/swfimporter.h"
#include "render/device.h"
#include "swf/swfwriter.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace textmovie {

using swftest::Body;
using swftest::Bytes;

using importtest::SquareFont3;

// One text record of a static text: font 1, its colour (the alpha is written for DefineText2
// only), x, and glyph indexes, each advancing by the text's advance.
struct TextRecord {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    int16_t x = 0;
    std::vector<uint8_t> glyphs;
};

// DefineText (11) or DefineText2 (33) id 2: the records on the baseline y at the given height,
// an identity text matrix, glyph indexes of 8 bits and advances of 16.
inline Bytes StaticText(uint16_t code, const std::vector<TextRecord>& records, uint16_t height = 800,
                        int16_t y = 800, uint16_t advance = 800) {
    Body b;
    b.U16(2).Rect(0, 8000, 0, 2000).Matrix(FMatrix()).U8(8).U8(16);
    for (const TextRecord& r : records) {
        b.U8(0x8F).U16(1).U8(r.r).U8(r.g).U8(r.b);
        if (code == 33) b.U8(r.a);
        b.U16(uint16_t(r.x)).U16(uint16_t(y)).U16(height).U8(uint8_t(r.glyphs.size()));
        for (uint8_t glyph : r.glyphs) b.U8(glyph).U16(advance);
    }
    b.U8(0);
    return b.Get();
}

// DefineEditText id 2 in a box of width x height twips: the flags (kepEditTextFlag; HasFont
// names font 1 at fontHeight, HasTextColor writes the colour, HasText the text) and nothing of
// max length or layout.
inline Bytes EditText(uint16_t flags, const std::string& text, kepColor colour = kepColor(0, 0, 0, 255),
                      uint16_t fontHeight = 600, int32_t width = 4000, int32_t height = 1200) {
    flags = uint16_t(flags & ~(kEditHasMaxLength | kEditHasLayout | kEditHasFontClass));
    Body b;
    b.U16(2).Rect(0, width, 0, height).U8(flags & 0xFF).U8(flags >> 8);
    if (flags & kEditHasFont) b.U16(1).U16(fontHeight);
    if (flags & kEditHasTextColor) b.U8(colour.red).U8(colour.green).U8(colour.blue).U8(colour.alpha);
    b.Str("");
    if (flags & kEditHasText) b.Str(text);
    return b.Get();
}

// A movie defining the font, then the text, placing the text at depth 1 untransformed.
inline Bytes MovieWithText(uint16_t textCode, const Bytes& text, const std::vector<uint16_t>& codes = {'A', 'B'}) {
    return swftest::Movie({{75, SquareFont3("Squares", codes)},
                           {textCode, text},
                           {26, importtest::Place(1, 2)},
                           {1, {}}});
}

// A movie imported as the document imports one (its texts laid out again), and its first frame
// drawn over a background at one pixel per 20 twips.
struct DrawnMovie {
    std::unique_ptr<importtest::Imported> movie;
    CVGDevice device;
    kepText* text = nullptr;  // the placed text (owned by the movie's library)

    DrawnMovie(const Bytes& bytes, kepColor background, int32_t width = 450, int32_t height = 200) {
        importtest::RegisterTypes();
        movie = std::make_unique<importtest::Imported>(bytes);
        if (!movie->parsed) return;
        LayOutImportedTexts(movie->library);
        kepCharacterList frame;
        kepFrameRange range;
        movie->clip.CollectCharacters(frame, range);
        for (size_t i = 0; i < frame.size(); ++i) {
            kepCharacter* ch = frame[i];
            kepObj* o = ch && ch->key ? ch->key->GetObject() : nullptr;
            if (o != nullptr && o->GetType() == kepObjText) text = static_cast<kepText*>(o);
        }
        if (!device.Create(width, height)) return;
        device.background = background;
        device.Clear();
        device.DrawCharacterList(frame, kepMatrix(), kepCxform());
    }

    // The pixel (0xRRGGBB) at the centre of each drawn glyph's box, in drawing order.
    std::vector<uint32_t> GlyphCentres() const {
        std::vector<uint32_t> out;
        if (text == nullptr) return out;
        // The glyphs as the whole build places them (a drawing builds the ones it shows).
        if (text->placements.empty()) text->RebuildEffectClip();
        for (const kepPlacement& p : text->placements) {
            if (!p.target) continue;
            const RECT r = p.matrix.TransformRect(p.target->bounds);
            const int32_t x = int32_t((int64_t(r.left) + r.right) / 40), y = int32_t((int64_t(r.top) + r.bottom) / 40);
            if (x < 0 || y < 0 || x >= device.Width() || y >= device.Height()) continue;
            out.push_back(device.PixelAt(x, y) & 0xFFFFFF);
        }
        return out;
    }
};

}  // namespace textmovie
