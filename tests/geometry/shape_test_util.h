#pragma once
// Helpers of the shape tests: a little-endian byte builder for stored records in the layouts of
// older documents, an SWF bit writer for hand-built shape tags, and flat views of a shape's edges
// and records. Records are written here by hand, never by the writers under test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/shape.h"
#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"

namespace shape_test {

using Bytes = std::vector<uint8_t>;

// The one place where the tests hand objects to a library; returns the object, which the
// library owns.
template <class T>
T* AddToLibrary(kepLibrary& lib, std::unique_ptr<T> obj) {
    T* raw = obj.get();
    lib.Add(std::move(obj));
    return raw;
}

struct LE {
    Bytes b;
    LE& U8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    LE& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    LE& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    LE& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    LE& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    LE& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    LE& Raw(const Bytes& d) {
        b.insert(b.end(), d.begin(), d.end());
        return *this;
    }
    // kepMatrix: ScaleX, RotateSkew0, RotateSkew1, ScaleY, TranslateX, TranslateY.
    LE& Matrix(float sx = 1, float r0 = 0, float r1 = 0, float sy = 1, int32_t tx = 0, int32_t ty = 0) {
        return F32(sx).F32(r0).F32(r1).F32(sy).I32(tx).I32(ty);
    }
    LE& Color(uint8_t r, uint8_t g, uint8_t bl, uint8_t a) { return U8(r).U8(g).U8(bl).U8(a); }
};

// SWF bit packing: fields from the most significant bit of each byte.
struct Bits {
    Bytes b;
    int used = 8;  // bits used in the last byte
    Bits& UB(int n, uint32_t v) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                b.push_back(0);
                used = 0;
            }
            if ((v >> i) & 1u) b.back() |= static_cast<uint8_t>(0x80 >> used);
            ++used;
        }
        return *this;
    }
    Bits& SB(int n, int32_t v) { return UB(n, static_cast<uint32_t>(v) & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1))); }
    Bits& Align() {
        used = 8;
        return *this;
    }
    Bits& U8(uint32_t v) {
        Align();
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bits& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bits& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Bits& Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int n = 16) {
        Align();
        UB(5, static_cast<uint32_t>(n)).SB(n, xmin).SB(n, xmax).SB(n, ymin).SB(n, ymax);
        return Align();
    }
    // Translation only, or with a scale (16.16).
    Bits& Matrix(int32_t tx, int32_t ty, int32_t scaleX = 0, int32_t scaleY = 0) {
        Align();
        if (scaleX || scaleY) {
            UB(1, 1).UB(5, 24).SB(24, scaleX).SB(24, scaleY);
        } else {
            UB(1, 0);
        }
        UB(1, 0).UB(5, 16).SB(16, tx).SB(16, ty);
        return Align();
    }
    Bits& RGB(uint8_t r, uint8_t g, uint8_t bl) { return U8(r).U8(g).U8(bl); }
    Bits& RGBA(uint8_t r, uint8_t g, uint8_t bl, uint8_t a) { return U8(r).U8(g).U8(bl).U8(a); }
    Bits& Raw(const Bytes& d) {
        Align();
        b.insert(b.end(), d.begin(), d.end());
        return *this;
    }

    // Shape records (n bits per field).
    Bits& StyleChange(bool move, int32_t x, int32_t y, int fill0, int fill1, int line, int fillBits, int lineBits,
                      bool newStyles = false) {
        UB(1, 0).UB(1, newStyles).UB(1, line >= 0).UB(1, fill1 >= 0).UB(1, fill0 >= 0).UB(1, move);
        if (move) UB(5, 20).SB(20, x).SB(20, y);
        if (fill0 >= 0) UB(fillBits, static_cast<uint32_t>(fill0));
        if (fill1 >= 0) UB(fillBits, static_cast<uint32_t>(fill1));
        if (line >= 0) UB(lineBits, static_cast<uint32_t>(line));
        return *this;
    }
    Bits& Line(int32_t dx, int32_t dy) {
        UB(1, 1).UB(1, 1).UB(4, 14);  // 16 bits
        if (dx != 0 && dy != 0) return UB(1, 1).SB(16, dx).SB(16, dy);
        if (dy == 0) return UB(1, 0).UB(1, 0).SB(16, dx);
        return UB(1, 0).UB(1, 1).SB(16, dy);
    }
    Bits& Curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
        return UB(1, 1).UB(1, 0).UB(4, 14).SB(16, cx).SB(16, cy).SB(16, ax).SB(16, ay);
    }
    Bits& End() { return UB(6, 0).Align(); }
};

// The body of a DefineMorphShape after its character id: the start and end bounds (left, right,
// top, bottom), the offset of the end edges, the styles with the start edges, the end edges.
inline Bytes MorphBody(const std::vector<int32_t>& startBounds, const std::vector<int32_t>& endBounds,
                       const Bits& styles, const Bits& start, const Bits& end) {
    Bits w;
    w.Rect(startBounds[0], startBounds[1], startBounds[2], startBounds[3]);
    w.Rect(endBounds[0], endBounds[1], endBounds[2], endBounds[3]);
    Bytes tail = styles.b;
    tail.insert(tail.end(), start.b.begin(), start.b.end());
    w.U32(uint32_t(tail.size())).Raw(tail).Raw(end.b);
    return w.b;
}

// A whole tag: record header (always the long form when asked) and body.
inline Bytes Tag(uint16_t code, const Bytes& body, bool longForm = false) {
    Bytes out;
    if (!longForm && body.size() < 0x3F) {
        const uint16_t h = static_cast<uint16_t>(code << 6 | body.size());
        out = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
    } else {
        const uint16_t h = static_cast<uint16_t>(code << 6 | 0x3F);
        const uint32_t n = static_cast<uint32_t>(body.size());
        out = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(n),
               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One edge as (start, control, end, straight, fill0, fill1, line); control = start for lines.
using EdgeView = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, int32_t, int32_t>;

inline std::vector<EdgeView> Edges(const v2::Shape& s) {
    std::vector<EdgeView> out;
    for (const v2::Path* p = s.firstPath; p; p = p->next) {
        for (const v2::Edge* e = p->first; e; e = e->next) {
            const POINT c = e->straight ? e->start : e->control;
            out.emplace_back(e->start.x, e->start.y, c.x, c.y, e->end.x, e->end.y, e->straight, e->fill0, e->fill1,
                             p->lineIndex);
        }
    }
    return out;
}

inline std::vector<kepShapeRecord> EdgeRecords(const std::vector<kepShapeRecord>& records) {
    std::vector<kepShapeRecord> out;
    for (const auto& r : records) {
        if (!r.IsStyleChange()) out.push_back(r);
    }
    return out;
}

inline Bytes Save(const kepShape& s) {
    oBinStream out(0);
    s.Write(out);
    return out.ToVector();
}

// Reads a shape record in the given document version; false on damaged data.
inline bool Load(kepShape& s, const Bytes& bytes, int major = 3, int minor = 2, kepLibrary* lib = nullptr) {
    iBinStream in(lib, 0);
    in.SetVersion(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    try {
        s.Read(in);
    } catch (const DamagedDataError&) {
        return false;
    }
    return in.AtEnd();
}

}  // namespace shape_test
