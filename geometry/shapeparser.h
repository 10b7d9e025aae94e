#pragma once
// Reading the shapes of SWF files: whole DefineShape to DefineShape4 tags for the importer, and
// the bare shape records of font glyphs. The bit-packed structures (RECT, MATRIX, the style
// arrays, the shape records) are read through the bounds-checked tag cursor of the model, so a
// record that runs past its tag fails the parse instead of reading beyond it.
//
// Style indexes that point past the style arrays of their group are taken as "no style", as SWF
// players do; glyph shapes, which have no style arrays, keep their fill indexes as read.
//
// Thread safety: the parser keeps no shared state; its static functions may run on several threads
// at once on different inputs, and a reader object belongs to one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "model/obj.h"

class kepLibrary;

// Byte-aligned reads of the shape and morph-shape records: a u8, a u16, and a style-array count
// (a u8, where 0xFF says a u16 follows).
namespace shape_bytes {
uint8_t U8(kepSWFTagReader& r);
uint16_t U16(kepSWFTagReader& r);
uint16_t Count(kepSWFTagReader& r);
}  // namespace shape_bytes

// The model's tag cursor with bit fields read a byte at a time rather than a bit at a time (the
// shape records are nearly all bit fields). Same state, same bounds checks.
class kepShapeBitReader : public kepSWFTagReader {
public:
    kepShapeBitReader() = default;
    kepShapeBitReader(const uint8_t* data, uint32_t size) { SetData(std::vector<uint8_t>(data, data + size)); }
    explicit kepShapeBitReader(const std::vector<uint8_t>& data) { SetData(data); }

    uint32_t UBits(int n);
    int32_t SBits(int n);
    // RECT and MATRIX as the model's cursor reads them.
    void Rect(RECT* rect);
    void Matrix(kepMatrix* matrix);
};

class kepShapeParser {
public:
    // library: where bitmap fills look their images up by character id (not owned; may be null,
    // and bitmap fills then become solid black).
    explicit kepShapeParser(kepLibrary* library = nullptr) : m_library(library) {}
    virtual ~kepShapeParser() = default;
    kepShapeParser(const kepShapeParser&) = delete;
    kepShapeParser& operator=(const kepShapeParser&) = delete;

    // data is a whole tag with its record header. 1: one shape per style group appended to out;
    // -2: no data, a header that does not read, or a tag running past size; -6: not a
    // DefineShape tag; 0: damaged body (nothing is appended then).
    int32_t ParseShapeTag(const uint8_t* data, uint32_t size, std::vector<std::unique_ptr<kepShape>>& out);
    // data is a glyph's SHAPE (NumFillBits, NumLineBits, records). 1 with out set to the first
    // shape; -2 without data; 0 for damaged data (out untouched).
    int32_t ParseGlyphShape(const uint8_t* data, uint32_t size, std::unique_ptr<kepShape>& out);

    // Shared with the morph-shape reader: one fill style of the given type code (read already),
    // and one shape record. The reader must be byte-aligned for the fill style.
    void ReadFillStyleBody(kepShapeBitReader& r, uint8_t code, int version, kepFillStyle& fill) const;
    // 0 at an end record; 1 for an edge or a plain style change; 2 for a style change whose
    // NewStyles bit is set (the caller reads the new arrays and bit widths next).
    static int ReadShapeRecord(kepShapeBitReader& r, int fillBits, int lineBits, kepShapeRecord& rec);
    // The image of a bitmap character id, or null when the library holds none.
    kepImage* FindImage(uint16_t id) const;
    // The image a bitmap fill names, with the id handed to the collector when one is set.
    kepImage* BitmapFillImage(uint16_t id) const;

    // Optional: every bitmap character id that a bitmap fill names is appended here, in the
    // order the fills are read (fills of a damaged tag read before the damage included). The
    // parse results do not change. Not owned; null (the default) collects nothing.
    void SetBitmapIdCollector(std::vector<uint16_t>* ids) { m_bitmapIds = ids; }

private:
    struct Group {
        std::vector<std::unique_ptr<kepFillStyle>> fills;
        std::vector<std::unique_ptr<kepLineStyle>> lines;
        std::vector<kepShapeRecord> records;
    };
    void ReadStyleArrays(kepShapeBitReader& r, int version, Group& g) const;
    // Records until the end record; a finished style group is moved into out as a shape.
    void ReadRecords(kepShapeBitReader& r, int version, bool glyph, std::vector<std::unique_ptr<kepShape>>& out);
    static std::unique_ptr<kepShape> BuildShape(Group& g, bool glyph);

    kepLibrary* m_library;  // the document library (owned by its document)
    std::vector<uint16_t>* m_bitmapIds = nullptr;
};
