// Two workloads at 1024 x 1024 through CVGDevice::DrawShape: 1,000 random closed quadratic shapes
// (half of them semi-transparent), argument 0, and about 2,000 glyph outlines, argument 1; beside
// Cairo filling the same paths even-odd on an ARGB32 image surface (default anti-aliasing, and the
// fast one for information), BM_RasterCairo/<workload>/<antialias>. Before timing, both pictures
// are compared: a benchmark whose pictures differ by more than the coverage tolerance reports an
// error instead of a time. Run the two interleaved and pinned, e.g.
//   taskset -c 6 bench_raster --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "geometry/shape.h"
#include "render/device.h"

#ifdef PLINDORIA_HAVE_CAIRO
#include <cairo.h>
#endif
#ifdef PLINDORIA_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

constexpr int kSize = 1024;

// A path in twips: moves, lines and quadratic curves (all closed).
struct Path {
    // Points are absolute; c is the control point and is read for kind 2 only, being left zero for
    // moves and lines.
    struct Seg {
        int kind;  // 0 move, 1 line, 2 quad
        POINT c, p;
    };
    std::vector<Seg> segs;
    kepColor colour;
};

// shapes[i] is made from paths[i] in the same order, so both renderers paint the same outlines
// with the same overlaps: CVGDevice takes the shapes, Cairo the paths.
struct Scene {
    std::vector<Path> paths;
    std::vector<std::unique_ptr<kepShape>> shapes;
};

enum Workload { kShapes = 0, kGlyphs = 1 };

// Pixels to twips, 20 to the pixel, rounded to the nearest: 10.03 px gives 200.6 and so 201.
// Rounding here, before the renderers part, gives both the same coordinates.
POINT Tw(double x, double y) { return POINT{int32_t(std::lround(x * 20)), int32_t(std::lround(y * 20))}; }

// Each shape has 3 to 8 anchors at even angles round its centre, with a control point half way
// between each two, further out on average (1.5 r against r). Jitter of 0.6 to 1.4 makes the
// outline uneven. Centres lie anywhere in the picture, so some shapes cross its edges and need
// clipping.
void AddRandomShapes(Scene& sc) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(0, kSize), rad(10, 90), jitter(0.6, 1.4);
    for (int i = 0; i < 1000; ++i) {
        Path p;
        const double cx = pos(rng), cy = pos(rng), r = rad(rng);
        const int n = 3 + int(rng() % 6);
        std::vector<std::pair<double, double>> anchors, ctrls;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n, a2 = 2 * M_PI * (k + 0.5) / n;
            anchors.push_back({cx + r * jitter(rng) * std::cos(a), cy + r * jitter(rng) * std::sin(a)});
            ctrls.push_back({cx + 1.5 * r * jitter(rng) * std::cos(a2), cy + 1.5 * r * jitter(rng) * std::sin(a2)});
        }
        p.segs.push_back({0, {}, Tw(anchors[0].first, anchors[0].second)});
        for (int k = 0; k < n; ++k) {
            // The index wraps, so the last curve ends exactly on anchor 0, where the path began.
            const auto& e = anchors[(k + 1) % n];
            p.segs.push_back({2, Tw(ctrls[k].first, ctrls[k].second), Tw(e.first, e.second)});
        }
        p.colour = kepColor(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), i % 2 ? 128 : 255);
        sc.paths.push_back(std::move(p));
    }
}

#ifdef PLINDORIA_HAVE_FREETYPE
// The state FreeType hands back to the callbacks through their void pointer: the path being
// filled, the glyph's origin in pixels, and pixels per font unit. Font units grow upwards and the
// picture downwards, hence the minus for y in At.
struct GlyphSink {
    Path* path;
    double ox, oy, scale;
    POINT At(const FT_Vector* v) const { return Tw(ox + v->x * scale, oy - v->y * scale); }
};

// The callbacks return 0 to let FT_Outline_Decompose go on; another value would stop it.
int MoveTo(const FT_Vector* to, void* u) {
    auto* s = static_cast<GlyphSink*>(u);
    s->path->segs.push_back({0, {}, s->At(to)});
    return 0;
}
int LineTo(const FT_Vector* to, void* u) {
    auto* s = static_cast<GlyphSink*>(u);
    s->path->segs.push_back({1, {}, s->At(to)});
    return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* s = static_cast<GlyphSink*>(u);
    s->path->segs.push_back({2, s->At(c), s->At(to)});
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    // Not in TrueType outlines; one quadratic through the mean control point.
    auto* s = static_cast<GlyphSink*>(u);
    const FT_Vector c{(c1->x + c2->x) / 2, (c1->y + c2->y) / 2};
    s->path->segs.push_back({2, s->At(&c), s->At(to)});
    return 0;
}

// Sets the text in rows, repeating it until 2,000 characters are taken. If FreeType or the font
// cannot be opened, the scene stays empty and the shapes counter of the glyph workload shows 0.
void AddGlyphs(Scene& sc) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return;
    FT_Face face;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return;
    }
    std::mt19937 rng(99);
    const char* text = "Sphinx of black quartz, judge my vow. 0123456789 Pack my box with five dozen liquor jugs!";
    const size_t len = std::strlen(text);
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    double x = 4, y = 40;
    for (int i = 0; i < 2000; ++i) {
        const double px = 12 + double(rng() % 30);
        const char ch = text[i % len];
        // Unscaled loading leaves the outline and the advance in font units, without hinting, so
        // the one scale below serves both. With 2048 units to the em and 16 px, a unit is 1/128 px
        // and an advance of 1280 is 10 px.
        if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_NO_SCALE) != 0) continue;
        const double scale = px / face->units_per_EM;
        const double adv = face->glyph->advance.x * scale;
        // Rows are 46 px apart, from y = 40 to 1006; the next would be 1052, past 1020, so it
        // starts again at 40 and later glyphs are painted over earlier ones.
        if (x + adv > kSize - 4) {
            x = 4;
            y += 46;
            if (y > kSize - 4) y = 40;
        }
        Path p;
        GlyphSink sink{&p, x, y, scale};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
        x += adv;
        // A space has no outline and adds no path, but the pen has already moved on, so the gap
        // between the words stays. This keeps the number of shapes below 2,000.
        if (p.segs.empty()) continue;
        p.colour = kepColor(0, 0, 0, i % 3 ? 255 : 160);
        sc.paths.push_back(std::move(p));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
#endif

// Turns absolute points into shape records, in which a move is absolute but an edge is relative to
// the pen. The pen must therefore follow each segment, or all later edges of the contour would
// shift.
std::unique_ptr<kepShape> ToShape(const Path& p) {
    auto s = std::make_unique<kepShape>();
    auto f = std::make_unique<kepFillStyle>(kepFillSolid);
    f->color = p.colour;
    s->AddFillStyle(std::move(f));
    std::vector<kepShapeRecord> recs;
    POINT pen{}, start{};
    auto close = [&] {
        // Adds a closing line only where the contour does not already end at its start, so no edge
        // of zero length is made. It runs before each move and once after the last segment.
        if (!recs.empty() && !(pen == start)) recs.push_back(kepShapeRecord::Straight(start.x - pen.x, start.y - pen.y));
    };
    for (const auto& sg : p.segs) {
        if (sg.kind == 0) {
            close();
            recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, sg.p.x, sg.p.y));
            start = pen = sg.p;
        } else if (sg.kind == 1) {
            recs.push_back(kepShapeRecord::Straight(sg.p.x - pen.x, sg.p.y - pen.y));
            pen = sg.p;
        } else {
            // The control point is relative to the pen, but the end is relative to the control
            // point: pen 100, control 140, end 200 gives 40 and 60.
            recs.push_back(kepShapeRecord::Curve(sg.c.x - pen.x, sg.c.y - pen.y, sg.p.x - sg.c.x, sg.p.y - sg.c.y));
            pen = sg.p;
        }
    }
    close();
    s->SetRecords(recs, false);
    return s;
}

// Both scenes are built at the first call, whichever is asked for, and kept until the program
// ends, so the reference stays valid and later calls only choose. Without FreeType the glyph scene
// is empty.
const Scene& GetScene(int64_t workload) {
    auto make = [](bool glyphs) {
        Scene sc;
        if (!glyphs) AddRandomShapes(sc);
#ifdef PLINDORIA_HAVE_FREETYPE
        if (glyphs) AddGlyphs(sc);
#endif
        for (const Path& p : sc.paths) sc.shapes.push_back(ToShape(p));
        return sc;
    };
    static const Scene shapes = make(false), glyphs = make(true);
    return workload == kGlyphs ? glyphs : shapes;
}

void DrawOurs(CVGDevice& d, int64_t workload) {
    d.Clear();
    for (const auto& s : GetScene(workload).shapes) d.DrawShape(*s, kepCxform(), kepMatrix(), false);
}

#ifdef PLINDORIA_HAVE_CAIRO
void DrawCairo(cairo_surface_t* surf, cairo_antialias_t aa, int64_t workload) {
    cairo_t* cr = cairo_create(surf);
    // SOURCE replaces the pixels, so painting transparent black empties the surface; with OVER it
    // would change nothing and the last picture would stay.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, aa);
    for (const Path& p : GetScene(workload).paths) {
        double px = 0, py = 0;
        for (const auto& sg : p.segs) {
            const double x = sg.p.x / 20.0, y = sg.p.y / 20.0;
            if (sg.kind == 0) {
                cairo_close_path(cr);
                cairo_move_to(cr, x, y);
            } else if (sg.kind == 1) {
                cairo_line_to(cr, x, y);
            } else {
                const double cx = sg.c.x / 20.0, cy = sg.c.y / 20.0;
                // Cairo has only cubic curves, so the quadratic is raised to the cubic that traces
                // the same curve: each control point lies two thirds of the way from an end to the
                // quadratic's control. From 0 to 3 with control 3, they are 2 and 3.
                cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py), x + 2.0 / 3 * (cx - x),
                               y + 2.0 / 3 * (cy - y), x, y);
            }
            px = x;
            py = y;
        }
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, p.colour.red / 255.0, p.colour.green / 255.0, p.colour.blue / 255.0, p.colour.alpha / 255.0);
        // Filling also clears the current path, so the next one starts empty.
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the surface's memory is read directly, as the callers do.
    cairo_surface_flush(surf);
}

// Share of pixels whose channels differ by more than a quarter (64), and the largest difference.
bool PicturesAgree(int64_t workload, std::string& why) {
    CVGDevice d;
    d.Create(kSize, kSize);
    DrawOurs(d, workload);
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    DrawCairo(surf, CAIRO_ANTIALIAS_DEFAULT, workload);
    const uint8_t* c = cairo_image_surface_get_data(surf);
    const int stride = cairo_image_surface_get_stride(surf);
    int64_t off = 0, sum = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t v = d.PixelAt(x, y);
            int worst = 0;
            for (int k = 0; k < 4; ++k) {
                // Cairo stores each pixel as a native 32-bit word, so on a little-endian machine
                // its byte k is bits 8k to 8k + 7, the same channel as the shift takes from v.
                const int diff = std::abs(int((v >> (8 * k)) & 255) - int(c[y * stride + x * 4 + k]));
                worst = std::max(worst, diff);
                sum += diff;
            }
            // Judged by its worst channel, a pixel counts once however many of its channels are
            // off.
            off += worst > 64;
        }
    cairo_surface_destroy(surf);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%lld pixels past 1/4, mean channel difference %.3f", (long long)off,
                  double(sum) / (4.0 * kSize * kSize));
    why = buf;
    // At most one pixel in a thousand may be off: 1,048 of the 1,048,576. The mean difference is
    // only reported.
    return off <= kSize * kSize / 1000;
}
#endif

// The comparison runs before the loop and so is not timed; its figures become the label. On a
// mismatch the function returns without entering the loop, and no time is reported.
void BM_RasterOurs(benchmark::State& state) {
    const int64_t workload = state.range(0);
#ifdef PLINDORIA_HAVE_CAIRO
    std::string why;
    if (!PicturesAgree(workload, why)) {
        state.SkipWithError(("pictures differ: " + why).c_str());
        return;
    }
    state.SetLabel(why);
#endif
    CVGDevice d;
    d.Create(kSize, kSize);
    for (auto _ : state) {
        DrawOurs(d, workload);
        benchmark::DoNotOptimize(d.Bits());
    }
    state.counters["shapes"] = double(GetScene(workload).shapes.size());
}
BENCHMARK(BM_RasterOurs)->Arg(kShapes)->Arg(kGlyphs)->Unit(benchmark::kMillisecond);

#ifdef PLINDORIA_HAVE_CAIRO
void BM_RasterCairo(benchmark::State& state) {
    const int64_t workload = state.range(0);
    const auto aa = static_cast<cairo_antialias_t>(state.range(1));
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    for (auto _ : state) {
        DrawCairo(surf, aa, workload);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surf));
    }
    cairo_surface_destroy(surf);
    state.SetLabel(aa == CAIRO_ANTIALIAS_FAST ? "fast" : "default");
}
// Four runs: both workloads, each with both kinds of anti-aliasing.
BENCHMARK(BM_RasterCairo)
    ->ArgsProduct({{kShapes, kGlyphs}, {CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_FAST}})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
