#pragma once
// Shape records as absolute edges, for tests that compare outlines written and read back.
#include <cstdint>
#include <tuple>
#include <vector>

#include "geometry/shapeparser.h"

namespace testshape {

// An absolute edge: curved flag, start, control (equal to the end for a straight edge), end.
using Segment = std::tuple<bool, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;

// The edges of records, every coordinate multiplied by scale.
inline std::vector<Segment> Segments(const std::vector<kepShapeRecord>& records, int64_t scale = 1) {
    std::vector<Segment> out;
    int64_t x = 0, y = 0;
    for (const kepShapeRecord& r : records) {
        if (r.kind == kShapeRecordStraightEdge) {
            out.emplace_back(false, x * scale, y * scale, (x + r.dx) * scale, (y + r.dy) * scale, (x + r.dx) * scale,
                             (y + r.dy) * scale);
            x += r.dx, y += r.dy;
        } else if (r.kind == kShapeRecordCurvedEdge) {
            const int64_t cx = x + r.dx, cy = y + r.dy;
            out.emplace_back(true, x * scale, y * scale, cx * scale, cy * scale, (cx + r.ax) * scale,
                             (cy + r.ay) * scale);
            x = cx + r.ax, y = cy + r.ay;
        } else if (r.flags & kStyleMoveTo) {
            x = r.x, y = r.y;
        }
    }
    return out;
}

// A move-to record, with fill 0 set to style 1 when fill is asked for.
inline kepShapeRecord Move(int32_t x, int32_t y, bool fill = false) {
    kepShapeRecord r;
    r.SetStyleChange(kStyleMoveTo | (fill ? kStyleFill0 : 0), fill ? 1 : 0, 0, 0, x, y);
    return r;
}

}  // namespace testshape
