#pragma once
// A run of points as consecutive (x, y) pairs of doubles, as the shape builders and the curve
// fitter hand them out. `count` is the caller's unit (for a fitted run: the number of cubic
// segments, with 3 * count + 1 points). Freed with FreePointArray.

#include <cstdint>

struct PointArray {
    int32_t count = 0;
    double* points = nullptr;
};

// Frees the doubles and zeroes both fields; harmless on an empty array.
inline void FreePointArray(PointArray& a) {
    delete[] a.points;
    a.points = nullptr;
    a.count = 0;
}
