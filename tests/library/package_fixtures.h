#pragma once
// Fixtures of the resource-package tests: small movies made with the project's SWF writer, and a
// package byte builder written from the file layout alone (zlib called directly), so that
// the package writer and reader are checked against an independent form.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/import/import_fixtures.h"
#include "tests/support/image_fixtures.h"

namespace pkgtest {

using swftest::Body;
using swftest::Bytes;
using swftest::Movie;
using swftest::TagSpec;

// A DefineShape (code 2) of one closed rectangle path filled with the fill style (its type byte
// and data), bounds (x0, y0)-(x1, y1) in twips.
inline Bytes RectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Bytes& fillStyle) {
    Body b;
    b.U16(id).Rect(x0, x1, y0, y1).U8(1).Raw(fillStyle).U8(0);
    FOutStream& s = b.Stream();
    auto sbits = [&](int32_t v, uint32_t bits) {
        s.WriteBits(static_cast<int64_t>(static_cast<uint32_t>(v) & ((1u << bits) - 1)), bits);
    };
    s.WriteBits(1, 4);  // fill bits
    s.WriteBits(0, 4);  // line bits
    s.WriteBits(0b000101, 6);  // style change: fill 1 (inside the clockwise path), move to
    s.WriteBits(20, 5);
    sbits(x0, 20);
    sbits(y0, 20);
    s.WriteBits(1, 1);
    const int32_t dx[4] = {x1 - x0, 0, x0 - x1, 0};
    const int32_t dy[4] = {0, y1 - y0, 0, y0 - y1};
    for (int i = 0; i < 4; ++i) {
        s.WriteBits(0b11, 2);    // edge, straight
        s.WriteBits(17 - 2, 4);  // 17 bits per delta (the most the 4-bit field names)
        s.WriteBits(1, 1);       // general line
        sbits(dx[i], 17);
        sbits(dy[i], 17);
    }
    s.WriteBits(0, 6);  // end
    return b.Get();
}

inline Bytes SolidFill(uint8_t r, uint8_t g, uint8_t bl) { return {0x00, r, g, bl}; }

inline Bytes BitmapFill(uint16_t bitmap) {
    FMatrix m(false, 0, 0, false, 0, 0, 0, 0);
    return Body().U8(0x41).U16(bitmap).Matrix(m).Get();
}

// A DefineBitsLossless (code 20) of 2 x 2 opaque ARGB pixels.
inline Bytes Bitmap(uint16_t id) {
    const uint8_t pixel[4] = {0xFF, 0x20, 0x80, 0xC0};
    Bytes argb;
    argb.reserve(16);
    for (int i = 0; i < 4; ++i)
        for (const uint8_t b : pixel) argb.push_back(b);
    return Body().U16(id).U8(5).U16(2).U16(2).Raw(test_images::Deflate(argb)).Get();
}

inline Bytes Place(uint16_t depth, uint16_t id) { return importtest::Place(depth, id); }

// A DefineSprite (code 39) of one frame placing the character at depth 1.
inline Bytes SpritePlacing(uint16_t id, uint16_t character) {
    const Bytes place = Place(1, character);
    return Body()
        .U16(id)
        .U16(1)
        .U16((26u << 6) | uint32_t(place.size()))
        .Raw(place)
        .U16(1u << 6)  // ShowFrame
        .U16(0)        // End
        .Get();
}

// The movies the tests package.
inline Bytes NoElementMovie() { return Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(0, 0, 255))}, {1, {}}}); }
inline Bytes OneElementMovie() {
    return Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(255, 0, 0))}, {26, Place(1, 1)}, {1, {}}});
}
// Three elements; the first is placed twice more, on a second depth and in a second frame.
inline Bytes ThreeElementMovie() {
    return Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(255, 0, 0))},
                  {2, RectShape(2, -300, -300, 300, 300, SolidFill(0, 255, 0))},
                  {2, RectShape(3, 100, 0, 1100, 3000, SolidFill(0, 0, 255))},
                  {26, Place(1, 1)},
                  {26, Place(2, 2)},
                  {26, Place(3, 3)},
                  {26, Place(4, 1)},
                  {1, {}},
                  {26, Place(5, 1)},
                  {1, {}}});
}
// The element is placed only inside a symbol.
inline Bytes SymbolOnlyMovie() {
    return Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(255, 0, 0))}, {39, SpritePlacing(2, 1)},
                  {26, Place(1, 2)}, {1, {}}});
}
// An element with an image fill beside a plain one.
inline Bytes ImageFillMovie() {
    return Movie({{20, Bitmap(1)},
                  {2, RectShape(2, 0, 0, 400, 200, BitmapFill(1))},
                  {2, RectShape(3, 0, 0, 200, 200, SolidFill(9, 9, 9))},
                  {26, Place(1, 2)},
                  {26, Place(2, 3)},
                  {1, {}}});
}

inline void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The payload of a package from its parts, laid out as the format says.
inline Bytes BuildPayload(const std::vector<Bytes>& thumbnails, const std::vector<Bytes>& records) {
    const uint32_t n = uint32_t(records.size());
    Bytes p;
    PutU32(p, n);
    PutU32(p, 40);
    PutU32(p, 40);
    for (const Bytes& t : thumbnails) p.insert(p.end(), t.begin(), t.end());
    uint32_t offset = 12 + (40 * 40 + 1) * n * 4;
    for (const Bytes& r : records) {
        PutU32(p, offset);
        offset += uint32_t(r.size());
    }
    for (const Bytes& r : records) p.insert(p.end(), r.begin(), r.end());
    return p;
}

// The package file of a payload: magic, raw length, packed length, zlib stream.
inline Bytes BuildFile(const Bytes& payload, const Bytes& packed) {
    Bytes f = {'Z', 'V', 'P', 'D', 'R', 'F', 0};
    PutU32(f, uint32_t(payload.size()));
    PutU32(f, uint32_t(packed.size()));
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
}
inline Bytes BuildFile(const Bytes& payload) { return BuildFile(payload, test_images::Deflate(payload)); }

}  // namespace pkgtest
