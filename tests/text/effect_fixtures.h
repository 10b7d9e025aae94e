#pragma once
// Glyph lists for the text-effect tests, fuzz target and benchmark: a line of glyphs set from
// their advances, as the layout would place them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/valuetypes.h"
#include "text/effects.h"

namespace effecttest {

// Glyphs on one baseline starting at (x, y), each placed after the previous one's advance; every
// glyph has the outline box of a capital letter (em square 1024).
inline std::vector<kepEffectGlyph> LineOfGlyphs(const std::vector<int32_t>& advances, int32_t height,
                                                int32_t x = 100, int32_t y = 1000) {
    std::vector<kepEffectGlyph> glyphs;
    int64_t pen = x;
    for (int32_t a : advances) {
        kepEffectGlyph g;
        g.x = int32_t(pen);
        g.y = y;
        g.height = height;
        g.advance = a;
        g.outline = RECT{40, -740, 560, 0};
        glyphs.push_back(g);
        pen += a;
    }
    return glyphs;
}

inline bool MatrixFinite(const kepMatrix& m) {
    return std::isfinite(m.ScaleX) && std::isfinite(m.ScaleY) && std::isfinite(m.RotateSkew0) &&
           std::isfinite(m.RotateSkew1);
}

// The turn of a matrix without skew, in whole degrees.
inline int32_t MatrixDegrees(const kepMatrix& m) {
    return int32_t(std::lround(std::atan2(double(m.RotateSkew0), double(m.ScaleX)) * 180.0 / 3.14159265358979323846));
}

}  // namespace effecttest
