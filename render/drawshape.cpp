// The shape drivers: one fill record per fill and line style, straight fill edges from the shape's
// records (curves flattened), strokes through the stroke builder, then two passes of the
// rasteriser (fills, then strokes over them).

#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/bezier.h"
#include "geometry/shape.h"
#include "model/image.h"
#include "render/device.h"
#include "render/raster.h"

namespace render {
namespace {

// Model points are kept within +-2^40 twips before the conversion to integers.
constexpr double kModelCap = 1099511627776.0;
// Widest stroke in sub-units (65536 pixels), past any picture.
constexpr int32_t kMaxStrokeWidth = 1 << 18;
// Fill curves are flattened in 1/256 sub-units and split while the control lies 1/4 sub-unit or
// more from the chord (the curve then stays within 1/32 pixel of its chords); stroke paths are
// flattened in sub-units, split while the control lies 2 sub-units or more from the chord.
constexpr int128 kFillFlattenTolerance = 64 * 64;
constexpr int128 kStrokeFlattenTolerance = 4;
constexpr int F = kEdgeFractionBits;
// Deepest curve subdivision; a curve needing more is finished with chords.
constexpr int kMaxFlattenDepth = 16;

// llround for |v| < 2^52, without the library call: v minus its truncation is exact there.
inline int64_t RoundHalfAway(double v) {
    int64_t r = static_cast<int64_t>(v);
    const double f = v - static_cast<double>(r);
    if (f >= 0.5) {
        ++r;
    } else if (f <= -0.5) {
        --r;
    }
    return r;
}

// Edge and point buffers kept by each thread from one drawing to the next, so drawing many small
// shapes does not allocate for each; a buffer grown past kKeptEdges is given back.
constexpr size_t kKeptEdges = size_t{1} << 16;
struct DriverScratch {
    std::vector<EdgeRecord> fillEdges, strokeEdges;
    std::vector<SubPoint> points;
};
thread_local DriverScratch t_driverScratch;

template <typename T>
void Borrow(std::vector<T>& mine, std::vector<T>& kept) {
    mine.swap(kept);
    mine.clear();
}
template <typename T>
void GiveBack(std::vector<T>& mine, std::vector<T>& kept) {
    if (mine.capacity() > kKeptEdges) return;
    mine.clear();
    kept.swap(mine);
}

struct Driver {
    const kepShape& shape;
    const kepCxform& cx;
    const kepMatrix& matrix;
    bool selected;
    FixedMatrix view;
    ColourTransformRecord ct;
    std::vector<std::unique_ptr<FillRecord>> fillRecs, lineRecs;
    std::vector<EdgeRecord> fillEdges, strokeEdges;
    std::vector<SubPoint> points;

    Driver(const kepShape& s, const kepCxform& c, const kepMatrix& m, bool sel)
        : shape(s), cx(c), matrix(m), selected(sel), view(ToFixedMatrix(m)), ct(ToColourTransformRecord(c)) {
        Borrow(fillEdges, t_driverScratch.fillEdges);
        Borrow(strokeEdges, t_driverScratch.strokeEdges);
        Borrow(points, t_driverScratch.points);
    }
    ~Driver() {
        GiveBack(fillEdges, t_driverScratch.fillEdges);
        GiveBack(strokeEdges, t_driverScratch.strokeEdges);
        GiveBack(points, t_driverScratch.points);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Twips through the matrix to sub-units (truncated), for strokes.
    SubPoint Convert(int64_t x, int64_t y) const {
        auto one = [](double v) -> int64_t {
            if (std::isnan(v)) return 0;
            return static_cast<int64_t>(std::clamp(v, -kModelCap, kModelCap)) / 5;
        };
        const double fx = double(x), fy = double(y);
        return {one(fx * matrix.ScaleX + fy * matrix.RotateSkew1 + matrix.TranslateX),
                one(fx * matrix.RotateSkew0 + fy * matrix.ScaleY + matrix.TranslateY)};
    }

    // The same in 1/256 sub-units, rounded, for fill edges: a point off the sub-unit grid keeps
    // its place.
    SubPoint ConvertFine(int64_t x, int64_t y) const {
        auto one = [](double v) -> int64_t {
            if (std::isnan(v)) return 0;
            return RoundHalfAway(std::clamp(v, -kModelCap, kModelCap) * (double(1 << F) / 5.0));
        };
        const double fx = double(x), fy = double(y);
        return {one(fx * matrix.ScaleX + fy * matrix.RotateSkew1 + matrix.TranslateX),
                one(fx * matrix.RotateSkew0 + fy * matrix.ScaleY + matrix.TranslateY)};
    }

    std::unique_ptr<FillRecord> BuildFill(const kepFillStyle& style) const {
        auto f = std::make_unique<FillRecord>();
        f->mode = selected ? 2 : 0;
        if (style.type == kepFillLinearGradient || style.type == kepFillRadialGradient) {
            f->kind = kFillGradient;
            f->gradientType = style.type == kepFillLinearGradient ? 0x10 : 0x12;
            f->gradientMatrix = ToFixedMatrix(style.gradientMatrix);
            if (const kepGradient* g = style.gradient.get()) {
                f->spread = g->spreadMode;
                f->linearRgb = g->linearRGB ? 1 : 0;
                if (f->gradientType == 0x12) f->focus = std::clamp<int32_t>(int16_t(uint16_t(g->focalPoint)), -256, 256);
                for (size_t i = 0; i < g->GetCount(); ++i) {
                    const kepGradientRecord* r = g->GetRecord(i);
                    GradientStop s{r->ratio, WideColour{r->color.blue, r->color.green, r->color.red, r->color.alpha}};
                    if (s.colour.a < 255 && !selected) f->transparent = true;
                    f->stops.push_back(s);
                }
            }
            if (ct.flags != 0) {
                for (GradientStop& s : f->stops) ApplyTransformToColours(ct, s.colour);
                if (!selected && (ct.aMul < 256 || ct.aAdd < 0)) f->transparent = true;
            }
        } else if (style.type == kepFillTiledBitmap || style.type == kepFillClippedBitmap) {
            f->bitmapMatrix = ToFixedMatrix(style.bitmapMatrix);
            f->colour = {0, 0, 255, 255};
            const kepBitmap32* bm = style.image ? style.image->GetBitmap(true) : nullptr;
            if (bm != nullptr && bm->width > 0 && bm->height > 0 &&
                bm->pixels.size() >= size_t(bm->width) * size_t(bm->height)) {
                f->kind = kFillBitmap;
                f->clipped = style.type == kepFillClippedBitmap;
                f->bitmap = bm;
                f->cxform = ct;
                f->transparent = !selected || (ct.flags != 0 && (ct.aMul < 256 || ct.aAdd < 0));
            } else {
                f->mode = 0;  // opaque red, without the pattern
            }
        } else {
            f->colour = {style.color.blue, style.color.green, style.color.red, style.color.alpha};
            ApplyTransformToColours(ct, f->colour);
            if (!selected && PremultiplyColour(f->colour)) f->transparent = true;
        }
        f->ComposeFillMatrix(view);
        return f;
    }

    std::unique_ptr<FillRecord> BuildLine(const kepLineStyle& style) const {
        if (style.fill) return BuildFill(*style.fill);
        auto f = std::make_unique<FillRecord>();
        f->mode = selected ? 2 : 0;
        f->colour = {style.color.blue, style.color.green, style.color.red, style.color.alpha};
        ApplyTransformToColours(ct, f->colour);
        if (!selected && PremultiplyColour(f->colour)) f->transparent = true;
        f->Prepare();
        return f;
    }

    void BeginStroke(StrokeBuilder& sb, int32_t line) const {
        const kepLineStyle& st = *shape.GetLineStyle(line);
        sb.cap = st.cap;
        sb.join = st.join;
        sb.miterLimit = std::max<int64_t>(0, int64_t{st.miterLimit} * 256);
        sb.pixelHinting = st.pixelHinting;
        sb.minWidth = selected ? 16 : 4;
        const int32_t mode = st.scaleMode > 3 ? 0 : st.scaleMode;
        const int64_t w = ScaleLineWidth(view, st.width, mode);
        int64_t sub = st.pixelHinting ? ((uint64_t(w) + 2) & ~uint64_t{3}) / 5 : static_cast<int64_t>(double(w) * 0.2 + 0.5);
        sub = std::min<int64_t>(sub, kMaxStrokeWidth);
        sb.Begin(static_cast<int32_t>(sub), lineRecs[size_t(line - 1)].get());
    }

    // p, q in 1/256 sub-units.
    void AddFillEdge(SubPoint p, SubPoint q, FillRecord* f0, FillRecord* f1) {
        if (p.y == q.y || (f0 == nullptr && f1 == nullptr)) return;
        if (f0 == nullptr) std::swap(f0, f1);
        EdgeRecord e;
        if (p.y > q.y) std::swap(p, q);
        e.x0 = p.x;
        e.y0 = p.y;
        e.x2 = q.x;
        e.y2 = q.y;
        e.cx = (p.x + q.x) / 2;
        e.cy = (p.y + q.y) / 2;
        e.fill0 = f0;
        e.fill1 = f1;
        e.rule = f1 == nullptr ? 1 : 0;
        fillEdges.push_back(e);
    }

    void Run(const RasterTarget& target, const RECT& clip) {
        RasterContext ctx;
        ctx.SetTarget(target, clip.left, clip.top, clip.right, clip.bottom);
        ctx.readBack = true;
        if (ctx.clipXMin >= ctx.clipXMax) return;
        const int32_t nf = static_cast<int32_t>(shape.FillStyles().size());
        const int32_t nl = static_cast<int32_t>(shape.LineStyles().size());
        if (nf == 0 && nl == 0) return;
        for (int32_t i = 1; i <= nf; ++i) fillRecs.push_back(BuildFill(*shape.GetFillStyle(i)));
        for (int32_t j = 1; j <= nl; ++j) lineRecs.push_back(BuildLine(*shape.GetLineStyle(j)));

        clipX0_ = ctx.clipXMin;
        clipX1_ = ctx.clipXMax;
        clipY0_ = ctx.clipYMin;
        clipY1_ = ctx.clipYMax;
        StrokeBuilder sb(&strokeEdges);
        bool stroking = false;
        int32_t fill0 = 0, fill1 = 0, line = 0;
        // A stroke segment whose outline cannot reach the clip is left out; the path is ended
        // there and begun again at the next segment that can (its caps then lie outside too).
        bool broken = false;
        int64_t reach = 0;
        auto strokeSegment = [&](SubPoint p, SubPoint q) {
            if (std::max(p.x, q.x) + reach < clipX0_ || std::min(p.x, q.x) - reach > clipX1_ ||
                std::max(p.y, q.y) + reach < clipY0_ || std::min(p.y, q.y) - reach > clipY1_) {
                sb.End();
                broken = true;
                return;
            }
            if (broken) {
                BeginStroke(sb, line);
                broken = false;
            }
            sb.AddSegment(p, q);
        };
        auto beginStroke = [&]() {
            BeginStroke(sb, line);
            broken = false;
            const int64_t limit = sb.join == 2 ? std::max<int64_t>(1, (sb.miterLimit >> 16) + 1) : 1;
            reach = int64_t{sb.Width()} * limit + 8;
        };
        int64_t penX = 0, penY = 0;
        // The last point converted for fill edges: each edge starts where the one before ended.
        int64_t fineX = INT64_MIN, fineY = INT64_MIN;
        SubPoint fine;
        auto fineAt = [&](int64_t x, int64_t y) {
            if (x != fineX || y != fineY) {
                fine = ConvertFine(x, y);
                fineX = x;
                fineY = y;
            }
            return fine;
        };
        auto fillRec = [&](int32_t i) { return i > 0 ? fillRecs[size_t(i - 1)].get() : nullptr; };
        std::vector<SubPoint>& pts = points;
        for (auto it = shape.EnumRecords(); !it.AtEnd();) {
            const kepShapeRecord* r = it.Next();
            if (r == nullptr) break;
            if (r->IsStyleChange()) {
                if (r->flags & kStyleLine) {
                    if (stroking) sb.End();
                    stroking = false;
                    line = r->line <= nl ? r->line : 0;
                    if (line != 0) {
                        beginStroke();
                        stroking = true;
                    }
                }
                if (r->flags & kStyleFill0) fill0 = r->fill0 <= nf ? r->fill0 : 0;
                if (r->flags & kStyleFill1) fill1 = r->fill1 <= nf ? r->fill1 : 0;
                if (r->flags & kStyleMoveTo) {
                    penX = r->x;
                    penY = r->y;
                    if (stroking) sb.End();
                    stroking = false;
                    if (line != 0) {
                        beginStroke();
                        stroking = true;
                    }
                }
            } else if (r->kind == kShapeRecordStraightEdge) {
                if (fill0 != 0 || fill1 != 0) {
                    const SubPoint a = fineAt(penX, penY);
                    const SubPoint b = fineAt(penX + r->dx, penY + r->dy);
                    AddFillEdge(a, b, fillRec(fill0), fillRec(fill1));
                }
                if (stroking && (r->dx != 0 || r->dy != 0)) strokeSegment(Convert(penX, penY), Convert(penX + r->dx, penY + r->dy));
                penX += r->dx;
                penY += r->dy;
            } else {
                const int64_t cxT = penX + r->dx, cyT = penY + r->dy;
                const int64_t ex = cxT + r->ax, ey = cyT + r->ay;
                if (fill0 != 0 || fill1 != 0) {
                    pts.clear();
                    const SubPoint s0 = fineAt(penX, penY);
                    const SubPoint c0 = ConvertFine(cxT, cyT);
                    const SubPoint e0 = fineAt(ex, ey);
                    FlattenFill(s0, c0, e0, pts);
                    for (size_t k = 1; k < pts.size(); ++k) AddFillEdge(pts[k - 1], pts[k], fillRec(fill0), fillRec(fill1));
                }
                if (stroking) {
                    const SubPoint s0 = Convert(penX, penY), c0 = Convert(cxT, cyT), e0 = Convert(ex, ey);
                    pts.clear();
                    FlattenQuadratic(s0, c0, e0, kStrokeFlattenTolerance, pts);
                    for (size_t k = 1; k < pts.size(); ++k) strokeSegment(pts[k - 1], pts[k]);
                }
                penX = ex;
                penY = ey;
            }
        }
        if (stroking) sb.End();

        std::vector<FillRecord*> list;
        if (!fillEdges.empty()) {
            for (auto& f : fillRecs) list.push_back(f.get());
            ctx.ResetBuckets();
            ctx.AddEdges(fillEdges, list);
            ctx.Paint();
        }
        if (!strokeEdges.empty()) {
            list.clear();
            for (auto& f : lineRecs) list.push_back(f.get());
            ctx.ResetBuckets();
            ctx.AddEdges(strokeEdges, list);
            ctx.Paint();
        }
    }

    int64_t clipX0_ = 0, clipX1_ = 0, clipY0_ = 0, clipY1_ = 0;  // sub-units

    // A fill curve (1/256 sub-units) as chords. Curves that cannot reach the clip are not
    // flattened: above, below or right of it they paint nothing, left of it only their crossings
    // count, which the chords to and from the curve's y extremum keep.
    void FlattenFill(SubPoint s0, SubPoint c0, SubPoint e0, std::vector<SubPoint>& out) const {
        constexpr int64_t one = int64_t{1} << F;
        const int64_t minX = std::min({s0.x, c0.x, e0.x}), maxX = std::max({s0.x, c0.x, e0.x});
        const int64_t minY = std::min({s0.y, c0.y, e0.y}), maxY = std::max({s0.y, c0.y, e0.y});
        if (maxY < clipY0_ * one - one || minY > clipY1_ * one + one || minX > clipX1_ * one + one) {
            out = {s0, e0};
            return;
        }
        if (maxX < clipX0_ * one - one) {
            out = {s0};
            const double den = double(s0.y) - 2.0 * double(c0.y) + double(e0.y);
            if (den != 0) {
                const double t = (double(s0.y) - double(c0.y)) / den;
                if (t > 0 && t < 1) {
                    const double u = 1 - t;
                    out.push_back({minX, std::llround(u * u * double(s0.y) + 2 * u * t * double(c0.y) + t * t * double(e0.y))});
                }
            }
            out.push_back(e0);
            return;
        }
        FlattenQuadratic(s0, c0, e0, kFillFlattenTolerance, out);
    }

    // Squared distance of c from the line through s and e, exact.
    static int128 Distance2(SubPoint s, SubPoint c, SubPoint e) {
        // Translated to the start: the distance is the same, and usually fits the exact 32-bit form.
        auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        const int64_t cx = c.x - s.x, cy = c.y - s.y, ex = e.x - s.x, ey = e.y - s.y;
        if (fits(cx) && fits(cy) && fits(ex) && fits(ey)) {
            const LineSeg seg(POINT{0, 0}, POINT{int32_t(ex), int32_t(ey)});
            return seg.DistanceSquared64(POINT{int32_t(cx), int32_t(cy)});
        }
        const int128 dx = e.x - s.x, dy = e.y - s.y, px = c.x - s.x, py = c.y - s.y;
        const int128 len2 = dx * dx + dy * dy;
        if (len2 == 0) return px * px + py * py;
        const int128 cr = dy * px - dx * py;
        // |cr| < 2^82 here; compare without squaring past 128 bits.
        const double d = double(cr) / std::sqrt(double(len2));
        return static_cast<int128>(std::min(d * d, 1e30));
    }

    // Distance2(s, c, e) >= tolerance, without a division where the points fit 32 bits:
    // floor(cross^2 / len^2) >= t exactly when cross^2 >= t len^2, t a whole number.
    static bool FarFromChord(SubPoint s, SubPoint c, SubPoint e, int128 tolerance) {
        auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        const int64_t px = c.x - s.x, py = c.y - s.y, dx = e.x - s.x, dy = e.y - s.y;
        if (!(fits(px) && fits(py) && fits(dx) && fits(dy))) return Distance2(s, c, e) >= tolerance;
        using u128 = unsigned __int128;
        if (dx == 0 && dy == 0) return int128(px) * px + int128(py) * py >= tolerance;
        const int128 n = int128(dy) * px - int128(dx) * py;
        const u128 an = static_cast<u128>(n < 0 ? -n : n);
        if (an >> 64) return true;
        const u128 len2 = static_cast<u128>(int128(dx) * dx + int128(dy) * dy);
        return an * an >= static_cast<u128>(tolerance) * len2;
    }

    static void FlattenQuadratic(SubPoint s0, SubPoint c0, SubPoint e0, int128 tolerance, std::vector<SubPoint>& out) {
        if (s0 == c0 && c0 == e0) return;
        struct Piece {
            SubPoint s, c, e;
            int depth;
        };
        Piece stack[kMaxFlattenDepth + 4];
        int top = 0;
        out.push_back(s0);
        auto half = [](SubPoint a, SubPoint b) { return SubPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        // Depth first, the first half at once and the second half kept for later.
        Piece p{s0, c0, e0, 0};
        for (;;) {
            if (!(p.s == p.e)) {
                if (p.depth < kMaxFlattenDepth && FarFromChord(p.s, p.c, p.e, tolerance)) {
                    const SubPoint m1 = half(p.s, p.c), m2 = half(p.c, p.e), m = half(m1, m2);
                    stack[top++] = {m, m2, p.e, p.depth + 1};
                    p = {p.s, m1, m, p.depth + 1};
                    continue;
                }
                out.push_back(p.e);
            }
            if (top == 0) break;
            p = stack[--top];
        }
    }
};

}  // namespace
}  // namespace render

void CVGDevice::DrawShape(const kepShape& shape, const kepCxform& cxform, const kepMatrix& matrix, bool selected) {
    if (!HasBitmap()) return;
    render::RasterTarget t;
    t.pixels = Bits();
    t.width = width_;
    t.height = height_;
    t.rowBytes = Pitch();
    t.bottomUp = false;
    render::Driver d(shape, cxform, matrix, selected);
    d.Run(t, clip_);
}

void RenderShapeToBuffer(const kepShape& shape, const kepCxform& cxform, const kepMatrix& matrix, uint8_t* pixels,
                         int32_t width, int32_t height, bool selected) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    render::RasterTarget t;
    t.pixels = pixels;
    t.width = width;
    t.height = height;
    t.rowBytes = int64_t{width} * 4;
    t.bottomUp = true;
    render::Driver d(shape, cxform, matrix, selected);
    d.Run(t, RECT{0, 0, width, height});
}
