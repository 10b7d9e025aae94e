#pragma once
// Shared by the font tests, the font fuzz target and the text benchmark: the system font files
// the tests compare against, and a builder of DefineFont3 tags (a little-endian, MSB-first bit
// writer of its own, independent of the program's SWF writer).

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/shape.h"

namespace fonttest {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline bool FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// MSB-first bit writer over a byte vector.
// SWF fields for test bodies: bit fields most significant bit first (values truncated to their
// width, so damaged fields can be written too), and whole bytes, strings and records on byte
// boundaries.
class BitWriter {
public:
    BitWriter& Bits(int64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_free == 0) {
                bytes.push_back(0);
                m_free = 8;
            }
            --m_free;
            if ((value >> i) & 1) bytes.back() |= uint8_t(1u << m_free);
        }
        return *this;
    }
    BitWriter& Align() {
        m_free = 0;
        return *this;
    }
    BitWriter& U8(uint8_t v) {
        Align();
        bytes.push_back(v);
        return *this;
    }
    BitWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    BitWriter& Str(const std::string& s) {
        for (char c : s) U8(static_cast<uint8_t>(c));
        return U8(0);
    }
    // A RECT with 15-bit fields.
    BitWriter& Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        Align();
        Bits(15, 5).Bits(uint32_t(x0), 15).Bits(uint32_t(x1), 15).Bits(uint32_t(y0), 15).Bits(uint32_t(y1), 15);
        return Align();
    }
    // A MATRIX that only moves, with 16-bit translation fields.
    BitWriter& IdentityMatrixAt(int32_t tx, int32_t ty) {
        Align();
        Bits(0, 1).Bits(0, 1).Bits(16, 5).Bits(uint32_t(tx), 16).Bits(uint32_t(ty), 16);
        return Align();
    }
    std::vector<uint8_t> bytes;

private:
    int m_free = 0;
};

// Bits a signed value needs.
inline int SignedBits(int64_t v) {
    int n = 1;
    while (!(v >= -(int64_t(1) << (n - 1)) && v < (int64_t(1) << (n - 1)))) ++n;
    return n;
}

// One glyph's SWF SHAPE (one fill bit, no line bits) from shape records; coordinates multiplied
// by scale.
inline std::vector<uint8_t> GlyphShapeBytes(const std::vector<kepShapeRecord>& records, int32_t scale) {
    BitWriter w;
    w.Bits(1, 4);  // NumFillBits
    w.Bits(0, 4);  // NumLineBits
    for (const kepShapeRecord& r : records) {
        if (r.IsStyleChange()) {
            const bool fill0 = (r.flags & kStyleFill0) != 0;
            w.Bits(0, 1);
            w.Bits(0, 1);            // new styles
            w.Bits(0, 1);            // line style
            w.Bits(0, 1);            // fill style 1
            w.Bits(fill0 ? 1 : 0, 1);  // fill style 0
            w.Bits(1, 1);            // move to
            const int64_t x = int64_t(r.x) * scale, y = int64_t(r.y) * scale;
            const int n = std::max(SignedBits(x), SignedBits(y));
            w.Bits(n, 5);
            w.Bits(x, n);
            w.Bits(y, n);
            if (fill0) w.Bits(r.fill0, 1);
        } else if (r.kind == kShapeRecordStraightEdge) {
            const int64_t dx = int64_t(r.dx) * scale, dy = int64_t(r.dy) * scale;
            const int n = std::max({SignedBits(dx), SignedBits(dy), 2});
            w.Bits(1, 1);
            w.Bits(1, 1);
            w.Bits(n - 2, 4);
            w.Bits(1, 1);  // general line
            w.Bits(dx, n);
            w.Bits(dy, n);
        } else {
            const int64_t v[4] = {int64_t(r.dx) * scale, int64_t(r.dy) * scale, int64_t(r.ax) * scale,
                                  int64_t(r.ay) * scale};
            int n = 2;
            for (int64_t x : v) n = std::max(n, SignedBits(x));
            w.Bits(1, 1);
            w.Bits(0, 1);
            w.Bits(n - 2, 4);
            for (int64_t x : v) w.Bits(x, n);
        }
    }
    w.Bits(0, 6);  // end record
    return w.bytes;
}

struct Font3Glyph {
    uint16_t code = 0;
    std::vector<uint8_t> shape;  // SWF SHAPE bytes
    int16_t advance = 0;         // in the tag's 20480-unit em
};
struct Font3Kerning {
    uint16_t first, second;
    int16_t adjust;
};

struct Font3Spec {
    std::string name = "Test";
    uint8_t flags = 0x80 | 0x04;  // layout, wide codes
    std::vector<Font3Glyph> glyphs;
    std::vector<Font3Kerning> kerning;
};

inline void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The whole DefineFont3 tag (long record header).
inline std::vector<uint8_t> BuildDefineFont3(const Font3Spec& s) {
    std::vector<uint8_t> body;
    PutLE(body, 1, 2);  // font id
    body.push_back(s.flags);
    body.push_back(1);  // language
    body.push_back(uint8_t(s.name.size()));
    body.insert(body.end(), s.name.begin(), s.name.end());
    PutLE(body, uint32_t(s.glyphs.size()), 2);
    const bool wideOffsets = s.flags & 0x08, wideCodes = s.flags & 0x04;
    const int ow = wideOffsets ? 4 : 2, cw = wideCodes ? 2 : 1;
    uint32_t off = uint32_t((s.glyphs.size() + 1) * ow);
    std::vector<uint8_t> shapes;
    for (const auto& g : s.glyphs) {
        PutLE(body, off + uint32_t(shapes.size()), ow);
        shapes.insert(shapes.end(), g.shape.begin(), g.shape.end());
    }
    PutLE(body, off + uint32_t(shapes.size()), ow);
    body.insert(body.end(), shapes.begin(), shapes.end());
    for (const auto& g : s.glyphs) PutLE(body, g.code, cw);
    if (s.flags & 0x80) {
        PutLE(body, 18000, 2);
        PutLE(body, 4000, 2);
        PutLE(body, 0, 2);
        for (const auto& g : s.glyphs) PutLE(body, uint16_t(g.advance), 2);
        for (size_t i = 0; i < s.glyphs.size(); ++i) body.push_back(0);  // empty RECTs (nbits 0)
        PutLE(body, uint32_t(s.kerning.size()), 2);
        for (const auto& k : s.kerning) {
            PutLE(body, k.first, cw);
            PutLE(body, k.second, cw);
            PutLE(body, uint16_t(k.adjust), 2);
        }
    }
    std::vector<uint8_t> tag;
    PutLE(tag, (75u << 6) | 0x3F, 2);
    PutLE(tag, uint32_t(body.size()), 4);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// A glyph outline: one filled 25-unit square (500 twips at scale 20), drawn clockwise from the origin.
inline std::vector<uint8_t> SquareGlyphShape() {
    std::vector<kepShapeRecord> square(5);
    square[0].kind = kShapeRecordStyleChange;
    square[0].flags = kStyleMoveTo | kStyleFill0;
    square[0].fill0 = 1;
    const int32_t d[4][2] = {{500, 0}, {0, -500}, {-500, 0}, {0, 500}};
    for (int i = 0; i < 4; ++i) {
        square[i + 1].kind = kShapeRecordStraightEdge;
        square[i + 1].dx = d[i][0];
        square[i + 1].dy = d[i][1];
    }
    return GlyphShapeBytes(square, 20);
}

// The absolute points of a record run: for each record, the pen after it (a move's target, an
// edge's end) and, for curves, the control point too.
inline std::vector<POINT> RecordPoints(const std::vector<kepShapeRecord>& records) {
    std::vector<POINT> pts;
    POINT pen{};
    for (const auto& r : records) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) pen = POINT{r.x, r.y};
            pts.push_back(pen);
        } else if (r.kind == kShapeRecordStraightEdge) {
            pen = POINT{pen.x + r.dx, pen.y + r.dy};
            pts.push_back(pen);
        } else {
            const POINT c{pen.x + r.dx, pen.y + r.dy};
            pen = POINT{c.x + r.ax, c.y + r.ay};
            pts.push_back(c);
            pts.push_back(pen);
        }
    }
    return pts;
}

}  // namespace fonttest
