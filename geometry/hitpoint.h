#pragma once
// A hit request of the canvas: a pixel position and the transform from the asked object's own
// twips to screen twips. The hit tests of characters and shapes take it.
//
// Thread safety: a plain value; its const functions may run on several threads at once.

#include <cstdint>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class THitPoint {
public:
    POINT point{};     // canvas point in client pixels
    kepMatrix matrix;  // object twips to screen twips

    THitPoint() = default;
    THitPoint(const POINT& p, const kepMatrix& m) : point(p), matrix(m) {}

    // The pixel position times 20 (screen twips, saturated at the 32-bit range) mapped through
    // the inverse of the matrix into the object's integer twips. A matrix that cannot be
    // inverted (the object collapsed to a line or a point) covers no point: the result is then
    // the far corner (INT32_MIN, INT32_MIN) and HasLocalPoint is false.
    POINT& GetLocalPoint(POINT& out) const;
    bool HasLocalPoint() const;
};
