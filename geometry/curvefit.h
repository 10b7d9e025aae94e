#pragma once
// Fitting piecewise cubic Bezier curves to digitised freehand points: least squares with
// chord-length parameters, Newton reparameterisation and splitting at the worst point.
//
// Thread safety: FitCurve keeps no state; it may run on several threads at once on different outputs.

#include <cstdint>

#include "geometry/pointarray.h"

// points holds n (x, y) pairs. error is compared with squared distances. On return out.count is
// the number of cubic segments and out.points holds the first segment's four points followed by
// three (control 1, control 2, end) per further segment. Fewer than two points give an empty
// result. Any previous content of out is freed.
void FitCurve(const double* points, int32_t n, double error, PointArray& out);
