#pragma once
// Large shape and morph tag bodies for the import tests and the bench: polylines written as shape
// records (straight edges only), many parallel strokes, many separate squares each in its own fill
// style, and morphs between two sets of polylines (filled, or strokes only).
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/swf/swf_fixtures.h"

namespace largeshape {

using swftest::Body;
using swftest::Bytes;
using Polyline = std::vector<std::pair<int32_t, int32_t>>;

inline uint32_t BitsFor(uint32_t count) {
    uint32_t bits = 0;
    while ((1u << bits) <= count) ++bits;
    return bits;
}

// Shape records of the polylines and the end record: each polyline a move-to then its edges; line
// style `line` (0: none) on the first, fill1 of polyline i is fill1[i] when given. Moves take 24
// bits, deltas 17 (at most 65,535 twips).
inline void WritePolylines(FOutStream& s, uint32_t fillBits, uint32_t lineBits, const std::vector<Polyline>& lines,
                           uint32_t line, const std::vector<uint32_t>& fill1 = {}) {
    const auto sbits = [&](int32_t v, uint32_t bits) {
        s.WriteBits(static_cast<int64_t>(static_cast<uint32_t>(v) & ((1u << bits) - 1)), bits);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Polyline& p = lines[i];
        if (p.empty()) continue;
        const bool setLine = i == 0 && line != 0, setFill = !fill1.empty();
        // Type 0, new styles, line, fill1, fill0, move-to.
        s.WriteBits((setLine ? 0b001000 : 0) | (setFill ? 0b000100 : 0) | 0b000001, 6);
        s.WriteBits(24, 5);
        sbits(p[0].first, 24);
        sbits(p[0].second, 24);
        if (setFill) s.WriteBits(fill1[i], fillBits);
        if (setLine) s.WriteBits(line, lineBits);
        for (size_t k = 1; k < p.size(); ++k) {
            s.WriteBits(0b11, 2);    // edge, straight
            s.WriteBits(17 - 2, 4);  // bits per delta
            s.WriteBits(1, 1);       // general line
            sbits(p[k].first - p[k - 1].first, 17);
            sbits(p[k].second - p[k - 1].second, 17);
        }
    }
    s.WriteBits(0, 6);  // end
}

// A DefineShape (code 2) body: the polylines stroked 20 twips wide in black.
inline Bytes StrokedShape(uint16_t id, const std::vector<Polyline>& lines, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1) {
    Body b;
    b.U16(id).Rect(x0, x1, y0, y1).U8(0).U8(1).U16(20).U8(0).U8(0).U8(0);
    FOutStream& s = b.Stream();
    s.WriteBits(0, 4);  // fill bits
    s.WriteBits(1, 4);  // line bits
    WritePolylines(s, 0, 1, lines, 1);
    return b.Get();
}

// n vertical strokes `spacing` twips apart, from (x, y) down `length` twips.
inline std::vector<Polyline> ParallelStrokes(uint32_t n, int32_t spacing, int32_t x, int32_t y, int32_t length) {
    std::vector<Polyline> lines;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t at = x + static_cast<int32_t>(i) * spacing;
        lines.push_back({{at, y}, {at, y + length}});
    }
    return lines;
}

// n horizontal and n vertical strokes `spacing` twips apart: n * n crossings.
inline std::vector<Polyline> Grid(uint32_t n, int32_t spacing) {
    std::vector<Polyline> lines;
    const int32_t length = static_cast<int32_t>(n + 1) * spacing;
    for (uint32_t i = 1; i <= n; ++i) {
        const int32_t at = static_cast<int32_t>(i) * spacing;
        lines.push_back({{at, 0}, {at, length}});
        lines.push_back({{0, at}, {length, at}});
    }
    return lines;
}

// A DefineShape3 (code 32) body of n separate squares of side 100 twips on a grid, square i in
// fill style i + 1 (each style its own colour), or all in style 1.
inline Bytes SquaresShape(uint16_t id, uint32_t n, bool ownStyles) {
    const uint32_t styles = ownStyles ? n : 1;
    uint32_t columns = 1;
    while (columns * columns < n) ++columns;
    std::vector<Polyline> squares;
    std::vector<uint32_t> fills;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t x = static_cast<int32_t>(i % columns) * 200, y = static_cast<int32_t>(i / columns) * 200;
        squares.push_back({{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}, {x, y}});
        fills.push_back(ownStyles ? i + 1 : 1);
    }
    const int32_t side = static_cast<int32_t>(columns) * 200;
    Body b;
    b.U16(id).Rect(0, side, 0, side);
    if (styles < 255) b.U8(styles);
    else b.U8(0xFF).U16(styles);
    for (uint32_t i = 0; i < styles; ++i) b.U8(0x00).U8(i & 0xFF).U8((i >> 8) & 0xFF).U8(0x80).U8(0xFF);
    b.U8(0);  // no line styles
    FOutStream& s = b.Stream();
    const uint32_t fillBits = BitsFor(styles);
    s.WriteBits(fillBits, 4);
    s.WriteBits(0, 4);
    WritePolylines(s, fillBits, 0, squares, 0, fills);
    return b.Get();
}

// A DefineMorphShape (code 46) body around its styles and start edges: the end polylines follow
// as edges without styles.
inline Bytes MorphBody(uint16_t id, const Bytes& styledStart, const std::vector<Polyline>& end) {
    Body endEdges;
    endEdges.Stream().WriteBits(0, 4);
    endEdges.Stream().WriteBits(0, 4);
    WritePolylines(endEdges.Stream(), 0, 0, end, 0);
    Body b;
    b.U16(id).Rect(-40000, 40000, -40000, 40000).Rect(-40000, 40000, -40000, 40000);
    b.U32(static_cast<uint32_t>(styledStart.size())).Raw(styledStart).Raw(endEdges.Get());
    return b.Get();
}

// A DefineMorphShape (code 46) body: one solid fill (fill0 of every start polyline) and one line
// style; the end polylines must hold as many edges as the start ones.
inline Bytes Morph(uint16_t id, const std::vector<Polyline>& start, const std::vector<Polyline>& end) {
    Body tail;
    tail.U8(1).U8(0x00).U8(255).U8(0).U8(0).U8(255).U8(0).U8(0).U8(255).U8(255);  // red to blue
    tail.U8(1).U16(20).U16(40).U8(0).U8(0).U8(0).U8(255).U8(0).U8(0).U8(0).U8(255);
    {
        FOutStream& s = tail.Stream();
        s.WriteBits(1, 4);
        s.WriteBits(1, 4);
        const auto sbits = [&](int32_t v, uint32_t bits) {
            s.WriteBits(static_cast<int64_t>(static_cast<uint32_t>(v) & ((1u << bits) - 1)), bits);
        };
        // The first polyline sets fill0 and the line, as WritePolylines sets only lines.
        bool first = true;
        for (const Polyline& p : start) {
            if (p.empty()) continue;
            s.WriteBits(first ? 0b001011 : 0b000001, 6);
            s.WriteBits(24, 5);
            sbits(p[0].first, 24);
            sbits(p[0].second, 24);
            if (first) s.WriteBits(1, 1), s.WriteBits(1, 1);
            first = false;
            for (size_t k = 1; k < p.size(); ++k) {
                s.WriteBits(0b11, 2);
                s.WriteBits(17 - 2, 4);
                s.WriteBits(1, 1);
                sbits(p[k].first - p[k - 1].first, 17);
                sbits(p[k].second - p[k - 1].second, 17);
            }
        }
        s.WriteBits(0, 6);
    }
    return MorphBody(id, tail.Get(), end);
}

// A DefineMorphShape (code 46) body of strokes only: no fill style, one line style (20 to 40
// twips wide, black to blue) on every polyline; the end polylines must hold as many edges as the
// start ones.
inline Bytes StrokedMorph(uint16_t id, const std::vector<Polyline>& start, const std::vector<Polyline>& end) {
    Body tail;
    tail.U8(0);                                                                              // no fills
    tail.U8(1).U16(20).U16(40).U8(0).U8(0).U8(0).U8(255).U8(0).U8(0).U8(255).U8(255);  // one line
    tail.Stream().WriteBits(0, 4);
    tail.Stream().WriteBits(1, 4);
    WritePolylines(tail.Stream(), 0, 1, start, 1);
    return MorphBody(id, tail.Get(), end);
}

// A closed polyline of n edges through the points of a circle of radius r, visiting every step-th
// point: step 1 is a convex polygon, a step near n / 2 a star whose edges cross some n (step - 1)
// times.
inline Polyline StarPolygon(uint32_t n, uint32_t step, double r) {
    Polyline p;
    for (uint32_t i = 0; i <= n; ++i) {
        const double a = 2.0 * 3.14159265358979 * static_cast<double>((uint64_t(i) * step) % n) / static_cast<double>(n);
        p.push_back({static_cast<int32_t>(std::lround(r * std::cos(a))), static_cast<int32_t>(std::lround(r * std::sin(a)))});
    }
    return p;
}

// The start and end polylines of a morph of n strokes 10 twips apart whose ends cross nothing:
// vertical at the start, horizontal at the end (the even ones in reverse order, the odd ones drawn
// right to left). Half way, the even strokes and the odd ones are two families of diagonals, each
// crossing every one of the other: (n / 2)^2 crossings.
struct MorphEnds {
    std::vector<Polyline> start, end;
};
inline MorphEnds UprightToLevel(int32_t n) {
    MorphEnds ends;
    const int32_t s = 10, length = n * s;
    for (int32_t i = 0; i < n; ++i) {
        ends.start.push_back({{i * s, 0}, {i * s, length}});
        if (i % 2 == 0) ends.end.push_back({{0, (n - i) * s}, {length, (n - i) * s}});
        else ends.end.push_back({{length, i * s}, {0, i * s}});
    }
    return ends;
}

// A PlaceObject2 body placing character id at depth, scaled by scale / 65536 and moved by
// (x, y) twips, at the morph ratio.
inline Bytes PlaceAtRatio(uint16_t depth, uint16_t id, int32_t scale, int32_t x, int32_t y, uint16_t ratio) {
    Body b;
    b.U8(0x02 | 0x04 | 0x10).U16(depth).U16(id).Matrix(FMatrix(true, scale, scale, false, 0, 0, x, y)).U16(ratio);
    return b.Get();
}

// A movie (400 x 400 px) of `count` stroked morphs of UprightToLevel(strokes), ids 1 ... count,
// each placed once at the ratio, eight to a row, each scaled to 50 px.
inline Bytes UprightToLevelMovie(int32_t strokes, uint16_t count, uint16_t ratio) {
    const MorphEnds ends = UprightToLevel(strokes);
    const Bytes morph = StrokedMorph(1, ends.start, ends.end);
    std::vector<swftest::TagSpec> tags;
    for (uint16_t id = 1; id <= count; ++id) {
        Bytes body = morph;
        body[0] = uint8_t(id & 0xFF), body[1] = uint8_t(id >> 8);
        tags.push_back({46, std::move(body)});
    }
    const int32_t scale = int32_t(int64_t{65536} * 1000 / (int64_t{strokes} * 10));
    for (uint16_t id = 1; id <= count; ++id)
        tags.push_back({26, PlaceAtRatio(id, id, scale, ((id - 1) % 8) * 1000, ((id - 1) / 8) * 1000, ratio)});
    tags.push_back({1, {}});
    return swftest::Movie(tags, 10, false, FRect(0, 8000, 0, 8000));
}

// n long strokes of random slope from the top of a square of `side` twips to its bottom (each
// crossing about half the others), as one DefineShape of one line style: a movie's strokes whose
// crossings, not their bytes, set the work of planarizing them.
inline std::vector<Polyline> CrossingStrokes(uint32_t n, int32_t side, uint32_t seed = 3) {
    std::vector<Polyline> lines;
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto next = [&state, side] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int32_t((state >> 33) % uint64_t(side + 1));
    };
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t x0 = next(), x1 = next();
        lines.push_back({{x0, 0}, {x1, side}});
    }
    return lines;
}

}  // namespace largeshape
