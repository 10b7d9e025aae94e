#pragma once
// Clips that place the clip before them twice, level after level, built in a library: level 0 is
// a shape clip of one red square of `side` twips at its origin, level k a symbol placing level
// k - 1 untransformed and once more through `second` (by default moved by 20 twips both ways), so
// that n levels put 2^n copies of the square on the stage.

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

inline std::vector<kepMCObj*> Build(kepLibrary& library, int n,
                                    const kepMatrix& second = kepMatrix(1, 1, 0, 0, kStep, kStep)) {
    RegisterTimelineTypes();
    std::vector<kepMCObj*> levels{library.Add(std::make_unique<kepMCObj>(Square(kSquare)))};
    for (int k = 1; k <= n; ++k) {
        kepMCObj* level = library.Add(std::make_unique<kepMCObj>(kepObjSymbol));
        FirstFrame(level)->AddInstance(levels.back(), kepMatrix(), kepCxform(), 0, nullptr);
        FirstFrame(level)->AddInstance(levels.back(), second, kepCxform(), 0, nullptr);
        levels.push_back(level);
    }
    return levels;
}

}  // namespace doubledclips
