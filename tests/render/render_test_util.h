/*
 * Builds shapes from corner lists in twips and reads the drawn pixels back as separate channels. A
 * test adds fill styles to a shape, hands its polygons to SetPolys, which turns them into move and
 * edge records, and draws the shape on a device. The two point-in-polygon functions work on plain
 * coordinates, so they give an answer that does not depend on the rasteriser.
 */
#pragma once
// Helpers of the rasteriser tests: shapes built from twip polygons, and pixel access.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "render/device.h"
#include "render/raster.h"

namespace render_test {

struct Px {
    uint32_t b, g, r, a;
};

// The pixel word holds alpha in its top byte and blue in its lowest: 0x80FF0000 gives r 255, a
// 128.
inline Px At(const CVGDevice& d, int32_t x, int32_t y) {
    const uint32_t v = d.PixelAt(x, y);
    return {v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24};
}

inline std::unique_ptr<kepFillStyle> Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    auto f = std::make_unique<kepFillStyle>(kepFillSolid);
    f->color = kepColor(r, g, b, a);
    return f;
}

// Closed polygons in twips, each filled (fill 0) with the given style index.
struct Poly {
    std::vector<POINT> pts;
    uint16_t fill = 1;
    uint16_t line = 0;
    bool close = true;
};

inline void SetPolys(kepShape& s, const std::vector<Poly>& polys) {
    std::vector<kepShapeRecord> recs;
    for (const Poly& p : polys) {
        // Fill 1 is set to 0 and the line to the polygon's own, so nothing carries over from the
        // polygon before. The list must hold at least one point.
        recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine, p.fill, 0,
                                                   p.line, p.pts[0].x, p.pts[0].y));
        for (size_t i = 1; i < p.pts.size(); ++i) {
            recs.push_back(kepShapeRecord::Straight(p.pts[i].x - p.pts[i - 1].x, p.pts[i].y - p.pts[i - 1].y));
        }
        if (p.close) recs.push_back(kepShapeRecord::Straight(p.pts[0].x - p.pts.back().x, p.pts[0].y - p.pts.back().y));
    }
    s.SetRecords(recs, false);
}

// Rectangle in twips.
inline Poly Rect(int32_t l, int32_t t, int32_t r, int32_t b, uint16_t fill = 1) {
    return Poly{{{l, t}, {r, t}, {r, b}, {l, b}}, fill};
}

// Follows a ray to the right of the point, adding 1 for an edge of rising y and taking 1 for one
// of falling y. The half-open test on y counts a vertex on the ray once and passes over horizontal
// edges, so the division never meets zero.
inline bool InsideNonZero(const std::vector<std::vector<std::pair<double, double>>>& rings, double x, double y) {
    int w = 0;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const auto [x0, y0] = ring[i];
            const auto [x1, y1] = ring[(i + 1) % ring.size()];
            if ((y0 <= y) != (y1 <= y)) {
                const double t = (y - y0) / (y1 - y0);
                if (x0 + t * (x1 - x0) > x) w += y1 > y0 ? 1 : -1;
            }
        }
    }
    return w != 0;
}

// Same crossings, but each flips the answer: inside two nested rings of one direction this gives
// false, InsideNonZero true.
inline bool InsideEvenOdd(const std::vector<std::vector<std::pair<double, double>>>& rings, double x, double y) {
    bool in = false;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const auto [x0, y0] = ring[i];
            const auto [x1, y1] = ring[(i + 1) % ring.size()];
            if ((y0 <= y) != (y1 <= y)) {
                const double t = (y - y0) / (y1 - y0);
                if (x0 + t * (x1 - x0) > x) in = !in;
            }
        }
    }
    return in;
}

}  // namespace render_test
