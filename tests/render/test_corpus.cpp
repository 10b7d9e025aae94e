// Every DefineShape of the SWF corpus draws at 100 % and 1000 %, and at 100 % its coverage sums
// to its planar area.

#include <zlib.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>

#include "geometry/shapeparser.h"
#include "tests/render/render_test_util.h"
#include "tests/support/swf_tags.h"

using namespace render_test;

namespace {

using Bytes = std::vector<uint8_t>;

// The top-level tags of a movie file, each with its header.
std::vector<std::pair<uint16_t, Bytes>> SwfTags(const Bytes& file) {
    std::vector<std::pair<uint16_t, Bytes>> tags;
    for (swftest::FileTag& t : swftest::ReadFileTags(file)) tags.emplace_back(t.code, std::move(t.whole));
    return tags;
}

// Area in square pixels of the filled regions, from the edges' fill sides (curves exact).
double PlanarArea(const kepShape& s) {
    // Signed sums by fill style index. A hole runs against its outer ring and so subtracts from
    // the same style's sum.
    std::map<int, double> byStyle;
    double x = 0, y = 0;
    int f0 = 0, f1 = 0;
    for (const kepShapeRecord& r : s.GetRecords()) {
        double a = 0;
        if (r.IsStyleChange()) {
            // A record changes only the sides it flags; the other keeps its style for the edges
            // that follow.
            if (r.flags & kStyleFill0) f0 = r.fill0;
            if (r.flags & kStyleFill1) f1 = r.fill1;
            if (r.flags & kStyleMoveTo) {
                x = r.x;
                y = r.y;
            }
            continue;
        }
        if (r.kind == kShapeRecordStraightEdge) {
            // Half the cross product of the edge's ends. A square from 0 to 20 twips gets 200 from
            // its right edge, 200 from its bottom edge and nothing from the two through the
            // origin: 400, one square pixel.
            a = (x * (y + r.dy) - (x + r.dx) * y) / 2;
            x += r.dx;
            y += r.dy;
        } else {
            // The control point is relative to the pen, the end point relative to the control
            // point.
            const double cx = x + r.dx, cy = y + r.dy, ex = cx + r.ax, ey = cy + r.ay;
            // Signed area under a quadratic: chord term plus 2/3 of the control triangle.
            a = (x * ey - ex * y) / 2 + ((cx - x) * (ey - y) - (ex - x) * (cy - y)) / 3;
            x = ex;
            y = ey;
        }
        // The two fills lie on opposite sides of the edge, hence the opposite signs. An edge with
        // the same style on both sides cancels out, as it bounds nothing.
        if (f0 != 0) byStyle[f0] += a;
        if (f1 != 0) byStyle[f1] -= a;
    }
    double total = 0;
    // Absolute value per style, since the sign depends only on the direction the outline runs in;
    // styles of opposite sign must not cancel each other.
    for (auto& [k, v] : byStyle) total += std::abs(v);
    return total / 400.0;
}

// Length in pixels of the outline (curves by 16 chords).
double Outline(const kepShape& s) {
    double len = 0, x = 0, y = 0;
    for (const kepShapeRecord& r : s.GetRecords()) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) {
                x = r.x;
                y = r.y;
            }
        } else if (r.kind == kShapeRecordStraightEdge) {
            len += std::hypot(double(r.dx), double(r.dy));
            x += r.dx;
            y += r.dy;
        } else {
            const double cx = x + r.dx, cy = y + r.dy, ex = cx + r.ax, ey = cy + r.ay;
            // The previous point on the curve. x and y stay at the curve's start until the loop
            // ends, because every chord is computed from them.
            double px = x, py = y;
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                const double qx = u * u * x + 2 * u * t * cx + t * t * ex, qy = u * u * y + 2 * u * t * cy + t * t * ey;
                len += std::hypot(qx - px, qy - py);
                px = qx;
                py = qy;
            }
            x = ex;
            y = ey;
        }
    }
    return len / 20;
}

}  // namespace

// Each shape is drawn enlarged, then at its own size with its own styles, and last as plain white
// fills whose alpha is summed. Only that last drawing is compared with a number; the first two
// just have to get through.
TEST(RenderCorpus, EveryShapeDraws) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    int shapes = 0, measured = 0, crossing = 0, small = 0;
    double worst = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [code, tag] : SwfTags(file)) {
            // The tag codes of DefineShape, DefineShape2, DefineShape3 and DefineShape4.
            if (code != 2 && code != 22 && code != 32 && code != 83) continue;
            kepShapeParser parser;
            std::vector<std::unique_ptr<kepShape>> parsed;
            if (parser.ParseShapeTag(tag.data(), static_cast<uint32_t>(tag.size()), parsed) != 1) continue;
            for (const auto& s : parsed) {
                ++shapes;
                RECT b = s->GetBounds();
                // Widened to 64 bits before subtracting, so extreme bounds cannot overflow. The 4
                // extra pixels leave room around the shape: bounds 0 to 200 twips give 14 pixels,
                // with the shape starting at pixel 2.
                const int64_t w = (int64_t(b.right) - b.left) / 20 + 4, h = (int64_t(b.bottom) - b.top) / 20 + 4;
                // 1000 %, centred on a 200 x 200 picture.
                {
                    CVGDevice d;
                    ASSERT_TRUE(d.Create(200, 200));
                    d.Clear();
                    const double cx = (double(b.left) + b.right) / 2, cy = (double(b.top) + b.bottom) / 2;
                    // 2000 twips is pixel 100, the picture's middle. A centre at 300 twips scales
                    // to 3000 and is moved by -1000 to land there.
                    kepMatrix m(10.0f, 10.0f, 0, 0, int32_t(2000 - cx * 10), int32_t(2000 - cy * 10));
                    d.DrawShape(*s, kepCxform(), m, false);
                }
                // 100 %, the bounds moved to the picture, every fill opaque white and no strokes.
                CVGDevice d;
                // A shape too large for the picture, or with inverted bounds, is still drawn on
                // 256 x 256 but not measured, since the part cut off would be absent from the sum.
                const bool fits = w > 0 && h > 0 && w <= 1200 && h <= 1200;
                ASSERT_TRUE(d.Create(fits ? int32_t(w) : 256, fits ? int32_t(h) : 256));
                d.Clear();
                kepMatrix m(1.0f, 1.0f, 0, 0, 40 - b.left, 40 - b.top);
                d.DrawShape(*s, kepCxform(), m, false);
                if (!fits) continue;
                // This overwrites the shape's own styles, so it has to come after the drawings
                // that use them. With opaque fills a pixel's alpha is its coverage.
                for (const auto& f : s->FillStyles()) {
                    f->type = kepFillSolid;
                    f->color = kepColor(255, 255, 255);
                }
                // Strokes would cover pixels outside the filled area.
                s->ClearLineStyles();
                // Without this the alpha of the styled drawing would stay in the sum.
                d.Clear();
                d.DrawShape(*s, kepCxform(), m, false);
                double drawn = 0;
                for (int y = 0; y < d.Height(); ++y)
                    for (int x = 0; x < d.Width(); ++x) drawn += At(d, x, y).a / 255.0;
                // Only shapes whose edges do not cross have an area to compare with.
                auto planar = s->Clone();
                // Planarize works on a clone, so the measured shape keeps its edges. A changed
                // edge count is taken as a sign of crossings.
                const int32_t before = planar->EdgeCount();
                planar->Planarize();
                if (planar->EdgeCount() != before) {
                    ++crossing;
                    continue;
                }
                const double area = PlanarArea(*s);
                // Also keeps the division by the area below away from zero.
                if (area < 1) continue;
                ++measured;
                // 1 %, or for small shapes the sampling limit: 4 x 4 samples place an edge within
                // 1/8 pixel, so the outline's length times 1/8 bounds the difference.
                const double allowed = std::max(0.01 * area, Outline(*s) / 8);
                // Used for the report only; the check compares square pixels. A 20 x 20 pixel
                // square has an outline of 80, so it may differ by 10 rather than 4, and a
                // difference of 8 passes but counts as small.
                const double err = std::abs(drawn - area) / area;
                worst = std::max(worst, err);
                if (err > 0.01) ++small;
                EXPECT_LE(std::abs(drawn - area), allowed) << entry.path().filename() << " area " << area << " drawn " << drawn;
            }
        }
    }
    std::printf("[ corpus   ] %d shapes drawn, %d areas compared (%d small ones past 1 %%, within the outline bound), %d with crossing edges; "
                "worst relative difference %.4f\n", shapes, measured, small, crossing, worst);
}
