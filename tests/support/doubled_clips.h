#pragma once
// Clips that place the clip before them twice, level after level, built in a library: level 0 is
// a shape clip of one red square of `side` twips at its origin, level k a symbol placing level
// k - 1 untransformed and once more through `second` (by default moved by 20 twips both ways), so
// that n levels put 2^n copies of the square on the stage. The leaf may be another shape: a polygon
// of many edges, a rectangle over the whole stage.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace doubledclips {

inline constexpr int32_t kSquare = 400, kStep = 20;

inline std::unique_ptr<kepShape> Square(int32_t side) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 255);
    s->MakeRect(RECT{0, 0, side, side}, std::move(fill), nullptr);
    return s;
}

inline kepFrameClip* FirstFrame(kepMCObj* clip) { return clip->GetMovieClip()->layers[0]->GetFrameClip(0); }

// A red convex polygon of n edges round (cx, cy), `radius` twips from it: a leaf that costs its
// edges to draw, test and write.
inline std::unique_ptr<kepShape> Polygon(int32_t n, int32_t cx, int32_t cy, int32_t radius) {
    std::vector<POINT> p(size_t(std::max(n, 3)));
    for (size_t i = 0; i < p.size(); ++i) {
        const double a = 2 * 3.14159265358979323846 * double(i) / double(p.size());
        p[i] = POINT{int32_t(cx + radius * std::cos(a)), int32_t(cy + radius * std::sin(a))};
    }
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 255);
    s->MakePolygon(p.data(), int32_t(p.size()), std::move(fill), nullptr);
    return s;
}

// A red rectangle: a leaf as large as one likes (the whole stage).
inline std::unique_ptr<kepShape> Rect(const RECT& r) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 255);
    s->MakeRect(r, std::move(fill), nullptr);
    return s;
}

// The levels over a leaf of one's own (a shape clip of it).
inline std::vector<kepMCObj*> BuildOver(kepLibrary& library, std::unique_ptr<kepShape> leaf, int n,
                                        const kepMatrix& second = kepMatrix(1, 1, 0, 0, kStep, kStep)) {
    RegisterTimelineTypes();
    std::vector<kepMCObj*> levels{library.Add(std::make_unique<kepMCObj>(std::move(leaf)))};
    for (int k = 1; k <= n; ++k) {
        kepMCObj* level = library.Add(std::make_unique<kepMCObj>(kepObjSymbol));
        FirstFrame(level)->AddInstance(levels.back(), kepMatrix(), kepCxform(), 0, nullptr);
        FirstFrame(level)->AddInstance(levels.back(), second, kepCxform(), 0, nullptr);
        levels.push_back(level);
    }
    return levels;
}

inline std::vector<kepMCObj*> Build(kepLibrary& library, int n,
                                    const kepMatrix& second = kepMatrix(1, 1, 0, 0, kStep, kStep)) {
    return BuildOver(library, Square(kSquare), n, second);
}

}  // namespace doubledclips
