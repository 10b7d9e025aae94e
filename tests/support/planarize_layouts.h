#pragma once
// Shape records whose planarizing work lies far above what their edges and their control
// polygons show, for the shape and import tests and the benchmarks (planarize_layout_tags.h
// writes them as tags), every path in line style 1:
//  - CurvesOverStrokes(k, m): k curves from (0, 0) to (65536, 0) with controls (32768, 32768 + j),
//    and m vertical strokes under the lowest control polygon. The control polygons cross
//    nothing, but every stroke crosses every flattened curve once: k * m crossings.
//  - Fans(f, k, n, below): f fans of k strokes from one point with slopes i / 65535, each with n
//    short strokes whose upper ends lie in the pixels all k strokes pass (below 0), or `below`
//    twips lower: no proper crossing, but k * n cuts at hot pixels per fan (none when lower).
//  - DiagonalBesideSteps(k, m, offset): k edges there and back along the diagonal from (0, 0) to
//    (65535, 65535), and a path of m unit steps along y = x + offset beside it: no crossing and
//    no cut (for offsets from 1), but every step's point lies near each diagonal.
//  - Grid(n): n strokes each way, 20 twips apart: n * n crossings, each cutting both strokes, so
//    3 n^2 + 2 n of planarizing work (2 n of it the chords read).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/shape.h"

namespace planarlayouts {

inline kepShapeRecord MoveTo(int32_t x, int32_t y) {
    return kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, x, y);
}

inline std::vector<kepShapeRecord> Grid(int32_t n) {
    std::vector<kepShapeRecord> out;
    for (int32_t i = 0; i < n; ++i) {
        out.push_back(MoveTo(10 + 20 * i, 0));
        out.push_back(kepShapeRecord::Straight(0, 20 * n + 20));
        out.push_back(MoveTo(0, 10 + 20 * i));
        out.push_back(kepShapeRecord::Straight(20 * n + 20, 0));
    }
    return out;
}

inline std::vector<kepShapeRecord> CurvesOverStrokes(uint32_t k, uint32_t m) {
    constexpr int32_t kWidth = 65536, kHalf = kWidth / 2;
    std::vector<kepShapeRecord> out;
    for (uint32_t j = 0; j < k; ++j) {
        const int32_t h = kHalf + int32_t(j);
        out.push_back(MoveTo(0, 0));
        out.push_back(kepShapeRecord::Curve(kHalf, h, kHalf, -h));
    }
    const int32_t x0 = kHalf - int32_t(m / 2);
    for (uint32_t i = 0; i < m; ++i) {
        const int32_t x = x0 + int32_t(i), top = std::min(x, kWidth - x) - 2;
        out.push_back(MoveTo(x, 1));
        out.push_back(kepShapeRecord::Straight(0, top - 1));
    }
    return out;
}

inline std::vector<kepShapeRecord> Fans(uint32_t f, uint32_t k, uint32_t n, int32_t below = 0) {
    constexpr int32_t kLength = 65535;
    std::vector<kepShapeRecord> out;
    for (uint32_t fan = 0; fan < f; ++fan) {
        const int32_t y0 = int32_t(fan * 4 * k);
        for (uint32_t i = 0; i < k; ++i) {
            out.push_back(MoveTo(0, y0));
            out.push_back(kepShapeRecord::Straight(kLength, int32_t(i)));
        }
        for (uint32_t x = 1; x <= n; ++x) {
            out.push_back(MoveTo(int32_t(x), y0 - 1 - below));
            out.push_back(kepShapeRecord::Straight(0, 1));
        }
    }
    return out;
}

inline std::vector<kepShapeRecord> DiagonalBesideSteps(uint32_t k, uint32_t m, int32_t offset) {
    constexpr int32_t kLength = 65535;
    std::vector<kepShapeRecord> out;
    out.push_back(MoveTo(0, 0));
    for (uint32_t i = 0; i < k; ++i) {
        const int32_t d = i % 2 == 0 ? kLength : -kLength;
        out.push_back(kepShapeRecord::Straight(d, d));
    }
    out.push_back(MoveTo(0, offset));
    for (uint32_t j = 0; j < m; ++j) out.push_back(kepShapeRecord::Straight(1, 1));
    return out;
}

}  // namespace planarlayouts
