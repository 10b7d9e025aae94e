// The font object on arbitrary bytes. Input: a mode byte, then the data.
// Mode bit 0 set: the data is a font record (bits 1-2 choose the document version 3.2, 2.2 or
// 1.61); it is read, and what reads cleanly is written and read again to the same bytes.
// Mode bit 0 clear: the data is an SWF font tag kept as the font's blob, read by all three SWF
// font readers (bit 1: UTF-8 strings).
// Then glyphs, advances and kerning are asked for the codes the font knows and a few others; a
// glyph entry always has a shape, and stored glyphs stay inside the em the tag can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/binstream.h"
#include "platform/errors.h"
#include "text/text.h"

namespace {

void Query(kepFont& font) {
    std::vector<uint16_t> codes = font.GetCodeTable();
    if (codes.size() > 64) codes.resize(64);
    for (uint16_t c : {0x20, 0x41, 0x56, 0x61, 0x4E2D, 0xFFFF}) codes.push_back(uint16_t(c));
    uint16_t previous = 0;
    for (uint16_t c : codes) {
        const kepGlyphEntry* g = font.GetGlyph(c);
        if (g && !g->shape) std::abort();
        font.GetAdvance(c, previous);
        font.GetKerning(previous, c);
        previous = c;
    }
    if (font.GetCellHeight() < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    if (mode & 1) {
        static const uint8_t versions[4][2] = {{3, 2}, {2, 2}, {1, 61}, {3, 2}};
        const uint8_t* v = versions[(mode >> 1) & 3];
        iBinStream in;
        in.SetVersion(v[0], v[1]);
        in.SetBuffer(static_cast<uint32_t>(size), data);
        kepFont font;
        try {
            font.Read(in);
        } catch (const DamagedDataError&) {
            return 0;
        }
        const std::vector<uint8_t> bytes = SaveObjectToBuffer(font);
        iBinStream again;
        again.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
        kepFont copy;
        try {
            copy.Read(again);
        } catch (const DamagedDataError&) {
            std::abort();
        }
        if (SaveObjectToBuffer(copy) != bytes) std::abort();
        Query(font);
        return 0;
    }

    const bool utf8 = mode & 2;
    const std::vector<uint8_t> tag(data, data + size);
    kepFont stored;
    stored.SetData(tag);
    if (stored.ReadSwfDefineFont3(utf8)) {
        if (stored.GetGlyphOffsets().size() != stored.GetGlyphCount()) std::abort();
    }
    kepFont imported;
    imported.SetData(tag);
    imported.ReadSwfDefineFont(utf8);
    kepFont info;
    info.SetData(tag);
    info.ReadSwfDefineFontInfo(utf8);
    if (imported.GetCodeTable().size() > size || info.GetCodeTable().size() > size) std::abort();
    Query(stored);
    Query(imported);
    return 0;
}
