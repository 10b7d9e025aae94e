#pragma once
// Shared set-up of the SWF import tests: the model's types registered once, a parse-and-import
// of a movie image into a fresh library and clip, and a font of square glyphs for built texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../swf/swf_fixtures.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfwriter.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace importtest {

// A DefineFont3 body (id 1) whose glyphs, one per code in order, are filled squares.
inline swftest::Bytes SquareFont3(const std::string& name, const std::vector<uint16_t>& codes = {'A', 'B'}) {
    FDTDefineFont3 font(1);
    font.name = name;
    font.ascent = 18000, font.descent = 4000;
    for (uint16_t code : codes) {
        FFontGlyph g;
        g.code = code;
        g.advance = 20000;
        g.bounds = FRect(2000, 14000, -14000, 0);
        g.records = {kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, 2000, -14000),
                     kepShapeRecord::Straight(12000, 0), kepShapeRecord::Straight(0, 14000),
                     kepShapeRecord::Straight(-12000, 0), kepShapeRecord::Straight(0, -14000)};
        font.glyphs.push_back(g);
    }
    std::vector<uint8_t> tag;
    EXPECT_TRUE(font.Build(tag));
    const size_t header = (tag[0] & 0x3F) == 0x3F ? 6 : 2;
    return swftest::Bytes(tag.begin() + long(header), tag.end());
}

inline void RegisterTypes() {
    RegisterTimelineTypes();
    RegisterClipObjectTypes();
    RegisterTextTypes();
}

struct Imported {
    CSWFParse parser;
    kepLibrary library;
    kepMovieClip clip;
    bool parsed = false;
    bool imported = false;
    SwfImportReport report;
    std::string mainClassName;

    explicit Imported(const std::vector<uint8_t>& movie, bool cancelAfterFirst = false) {
        parsed = parser.ParseMemory(movie.data(), movie.size());
        if (!parsed) return;
        SWFImporter importer(&parser, &library);
        if (cancelAfterFirst) importer.progress = [this](int) { parser.cancel = true; };
        imported = importer.ImportSWF(&parser.Root(), &clip);
        report = importer.report();
        mainClassName = importer.mainClassName;
    }
    std::vector<kepObj*> OfType(uint32_t type) const {
        std::vector<kepObj*> out;
        for (const auto& o : library.GetObjects())
            if (o->GetType() == type) out.push_back(o.get());
        return out;
    }
    kepLayer* Layer(const std::string& name) const { return clip.FindLayer(name.c_str()); }
};

// Tag bodies of the timeline fixtures.
inline swftest::Bytes Shape(uint16_t id) {
    return swftest::Body().U16(id).Rect(0, 200, 0, 100).U8(0).U8(0).U8(0).U8(0).Get();
}
// PlaceObject2: a new placement of a character at a depth.
inline swftest::Bytes Place(uint16_t depth, uint16_t id) { return swftest::Body().U8(0x02).U16(depth).U16(id).Get(); }
inline swftest::Bytes PlaceClip(uint16_t depth, uint16_t id, uint16_t clipDepth) {
    return swftest::Body().U8(0x42).U16(depth).U16(id).U16(clipDepth).Get();
}
// PlaceObject2 moving the character at a depth to x.
inline swftest::Bytes Move(uint16_t depth, int32_t x) {
    FMatrix m(false, 0, 0, false, 0, 0, x, 0);
    return swftest::Body().U8(0x05).U16(depth).Matrix(m).Get();
}
inline const swftest::Bytes kStop = {0x07, 0x00};
// A DefineSound of n samples of 16-bit mono PCM at 44 kHz.
inline swftest::Bytes PcmSound(uint16_t id, uint32_t n = 100) {
    return swftest::Body().U16(id).U8(0x3E).U32(n).Raw(swftest::Bytes(2 * n, 0)).Get();
}

}  // namespace importtest
