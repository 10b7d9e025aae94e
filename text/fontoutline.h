#pragma once
// The conversion of a FreeType outline into glyph shape records, shared by the font object and
// its tests: points on the integer grid of a 1024-unit em (the integer part of each 26.6
// coordinate, y negated), a move-to per contour (the first with fill 0 = 1), one straight edge
// per line, one curved edge per quadratic piece (implied on-curve points are the truncated
// midpoints of the grid points), cubic pieces split into quadratics within one em unit, and a
// straight edge back to the contour's start when the pen is not there.
//
// Thread safety: may run on several threads at once on different outputs.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "geometry/shape.h"

void AppendOutlineRecords(const FT_Outline& outline, std::vector<kepShapeRecord>& out);
