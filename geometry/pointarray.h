#pragma once
// A run of points as consecutive (x, y) pairs of doubles, as the shape builders and the curve
// fitter hand them out. `count` is the caller's unit (for a fitted run: the number of cubic
// segments, with 3 * count + 1 points). The array owns its doubles; copies are deep.
// Thread safety: const functions may run on several threads at once.

#include <cstdint>
#include <vector>

struct PointArray {
    int32_t count = 0;
    std::vector<double> points;

    bool empty() const { return points.empty(); }
};

// Empties the array; harmless on an empty array.
inline void FreePointArray(PointArray& a) {
    a.points.clear();
    a.points.shrink_to_fit();
    a.count = 0;
}
