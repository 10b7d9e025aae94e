/*
 * Maps a hit's pixel position into the object's own twips; both methods invert the matrix afresh,
 * so they agree on when there is no local point.
 */
#include "geometry/hitpoint.h"

namespace {

int32_t TimesTwenty(int32_t v) {
    // Multiplied in 64 bits so the range tests see the true product: 107374183 gives 2147483660,
    // which is clamped to INT32_MAX.
    const int64_t t = int64_t(v) * 20;
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

POINT& THitPoint::GetLocalPoint(POINT& out) const {
    kepMatrix inverse;
    if (!matrix.Invert(inverse)) {
        out = POINT{INT32_MIN, INT32_MIN};
        return out;
    }
    out = POINT{TimesTwenty(point.x), TimesTwenty(point.y)};
    inverse.TransformPoint(out);
    return out;
}

bool THitPoint::HasLocalPoint() const {
    kepMatrix inverse;
    return matrix.Invert(inverse);
}
