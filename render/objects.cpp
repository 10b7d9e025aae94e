// Drawing the object model through the device: character lists, library objects, thumbnails and
// the compositing of straight-colour buffers.

#include "render/objects.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>

#include "geometry/morphshape.h"
#include "geometry/shape.h"
#include "model/image.h"
#include "model/obj.h"
#include "render/device.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

bool IsClipType(uint32_t type) {
    return type == kepObjShapeClip || type == kepObjButton || type == kepObjSymbol || type == kepObjOldSymbol ||
           type == kepObjGroup;
}

// Clip nesting deeper than this is a loop in damaged data: it draws nothing further.
constexpr int kMaxDepth = 64;
thread_local int t_depth = 0;

struct DepthGuard {
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
    bool TooDeep() const { return t_depth > kMaxDepth; }
};

int32_t LerpInt(int64_t a, int64_t b, double t) {
    return TruncToInt32(std::round(double(a) + double(b - a) * t));
}
uint8_t LerpByte(uint8_t a, uint8_t b, double t) { return uint8_t(std::clamp(LerpInt(a, b, t), 0, 255)); }
float LerpFloat(float a, float b, double t) { return float(double(a) + (double(b) - double(a)) * t); }
kepColor LerpColour(const kepColor& a, const kepColor& b, double t) {
    return kepColor(LerpByte(a.red, b.red, t), LerpByte(a.green, b.green, t), LerpByte(a.blue, b.blue, t),
                    LerpByte(a.alpha, b.alpha, t));
}
kepMatrix LerpMatrix(const kepMatrix& a, const kepMatrix& b, double t) {
    return kepMatrix(LerpFloat(a.ScaleX, b.ScaleX, t), LerpFloat(a.ScaleY, b.ScaleY, t),
                     LerpFloat(a.RotateSkew0, b.RotateSkew0, t), LerpFloat(a.RotateSkew1, b.RotateSkew1, t),
                     LerpInt(a.TranslateX, b.TranslateX, t), LerpInt(a.TranslateY, b.TranslateY, t));
}

std::unique_ptr<kepFillStyle> LerpFill(const kepFillStyle& a, const kepFillStyle* b, double t) {
    std::unique_ptr<kepFillStyle> out = a.Clone();
    if (b == nullptr || b->type != a.type) return out;
    out->color = LerpColour(a.color, b->color, t);
    out->gradientMatrix = LerpMatrix(a.gradientMatrix, b->gradientMatrix, t);
    out->bitmapMatrix = LerpMatrix(a.bitmapMatrix, b->bitmapMatrix, t);
    if (out->gradient && b->gradient && a.gradient && a.gradient->GetCount() == b->gradient->GetCount()) {
        out->gradient->ClearRecords();
        for (size_t i = 0; i < a.gradient->GetCount(); ++i) {
            const kepGradientRecord& ra = *a.gradient->GetRecord(i);
            const kepGradientRecord& rb = *b->gradient->GetRecord(i);
            out->gradient->AddRecord(kepGradientRecord(LerpByte(ra.ratio, rb.ratio, t), LerpColour(ra.color, rb.color, t)));
        }
    }
    return out;
}

// One edge in absolute coordinates, as a quadratic (a straight edge has its control point in the
// middle) when the other side of the pair is curved.
struct AbsEdge {
    bool curved = false;
    int64_t cx = 0, cy = 0, ex = 0, ey = 0;
};
AbsEdge Absolute(const kepShapeRecord& r, int64_t x, int64_t y) {
    AbsEdge e;
    if (r.kind == kShapeRecordCurvedEdge) {
        e.curved = true;
        e.cx = x + r.dx, e.cy = y + r.dy;
        e.ex = e.cx + r.ax, e.ey = e.cy + r.ay;
    } else {
        e.ex = x + r.dx, e.ey = y + r.dy;
        e.cx = (x + e.ex) / 2, e.cy = (y + e.ey) / 2;
    }
    return e;
}

}  // namespace

std::unique_ptr<kepShape> MorphShapeAt(const kepMorphShape& morph, double t) {
    if (!(t > 0)) t = 0;  // NaN too
    if (t > 1) t = 1;
    const kepShape& startShape = morph.StartShape();
    const kepShape& endShape = morph.EndShape();
    auto out = std::make_unique<kepShape>();
    const auto& fills = startShape.FillStyles();
    for (size_t i = 0; i < fills.size(); ++i)
        out->AddFillStyle(LerpFill(*fills[i], i < endShape.FillStyles().size() ? endShape.FillStyles()[i].get() : nullptr, t));
    const auto& lines = startShape.LineStyles();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::unique_ptr<kepLineStyle> l = lines[i]->Clone();
        if (i < endShape.LineStyles().size()) {
            const kepLineStyle& e = *endShape.LineStyles()[i];
            l->width = uint32_t(std::max(0, LerpInt(lines[i]->width, e.width, t)));
            l->color = LerpColour(lines[i]->color, e.color, t);
            if (l->fill && e.fill) l->fill = LerpFill(*lines[i]->fill, e.fill.get(), t);
        }
        out->AddLineStyle(std::move(l));
    }
    // Start and end edges pair up one to one; the pens move through the style changes of each.
    const std::vector<kepShapeRecord>& a = morph.StartRecords();
    const std::vector<kepShapeRecord>& b = morph.EndRecords();
    std::vector<kepShapeRecord> records;
    int64_t sx = 0, sy = 0, ex = 0, ey = 0;  // start and end pens
    int32_t px = 0, py = 0;                   // the in-between pen
    size_t j = 0;
    auto endMoves = [&]() {
        bool moved = false;
        for (; j < b.size() && b[j].IsStyleChange(); ++j)
            if (b[j].flags & kStyleMoveTo) ex = b[j].x, ey = b[j].y, moved = true;
        return moved;
    };
    for (const kepShapeRecord& r : a) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) sx = r.x, sy = r.y;
            endMoves();
            kepShapeRecord c = r;
            px = LerpInt(sx, ex, t), py = LerpInt(sy, ey, t);
            c.flags |= kStyleMoveTo;
            c.x = px, c.y = py;
            records.push_back(c);
            continue;
        }
        if (endMoves()) {
            px = LerpInt(sx, ex, t), py = LerpInt(sy, ey, t);
            records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo, 0, 0, 0, px, py));
        }
        if (j >= b.size()) break;  // the end edges ran out
        const kepShapeRecord& rb = b[j++];
        const AbsEdge s = Absolute(r, sx, sy), e = Absolute(rb, ex, ey);
        const int32_t nx = LerpInt(s.ex, e.ex, t), ny = LerpInt(s.ey, e.ey, t);
        if (s.curved || e.curved) {
            const int32_t cx = LerpInt(s.cx, e.cx, t), cy = LerpInt(s.cy, e.cy, t);
            records.push_back(kepShapeRecord::Curve(cx - px, cy - py, nx - cx, ny - cy));
        } else {
            records.push_back(kepShapeRecord::Straight(nx - px, ny - py));
        }
        px = nx, py = ny;
        sx = s.ex, sy = s.ey, ex = e.ex, ey = e.ey;
    }
    out->SetRecords(records, true);
    return out;
}

int32_t VideoFrameOf(const kepCharacterKey& key) {
    const kepFrameClip* clip = key.clip;
    const kepMovieClip* movie = clip && clip->layer ? clip->layer->owner : nullptr;
    if (movie == nullptr) return 0;
    return std::clamp<int32_t>(movie->currentFrame - int32_t(clip->start), 0, 0xFFFF);
}

void CVGDevice::DrawCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform) {
    DepthGuard guard;
    if (guard.TooDeep()) return;
    for (size_t i = 0; i < list.size(); ++i) {
        const kepCharacter* ch = list[i];
        if (ch == nullptr) continue;
        const kepMatrix m = ch->matrix.Concat(matrix);
        const kepCxform c = ch->cxform.Concat(cxform);
        switch (ch->kind) {
            case kepCharacter::kShape:
                if (ch->shape == nullptr) break;
                DrawShape(*ch->shape, c, m, false);
                for (const auto& part : ch->shape->Attached())
                    if (part) DrawShape(*part, c, part->transform.Concat(m), true);
                break;
            case kepCharacter::kKey: {
                kepObj* object = ch->key ? ch->key->GetObject() : nullptr;
                if (object == nullptr) break;
                if (object->GetType() == kepObjText) {
                    // The text's glyph clip, carrying the character's filters.
                    kepCharacterList shown;
                    static_cast<kepText*>(object)->AppendDisplayCharacter(shown);
                    for (auto& item : shown.Items()) item->CopyFilters(ch->filters);  // the route of filters
                    DrawCharacterList(shown, m, c);
                    break;
                }
                if (object->GetType() == kepObjMorphShape) {
                    // Drawn at the placement's ratio; filters do not apply to morph shapes.
                    if (auto* morph = dynamic_cast<kepMorphShape*>(object))
                        DrawShape(*MorphShapeAt(*morph, ch->ratio / 65535.0), c, m, false);
                    break;
                }
                const uint16_t frame = object->GetType() == kepObjVideo ? uint16_t(VideoFrameOf(*ch->key)) : 0;
                if (ch->filters.empty()) {
                    DrawObject(object, frame, m, c);
                } else {
                    DrawObjectWithFilters(object, frame, m, c, ch->filters);
                }
                break;
            }
            case kepCharacter::kObject:
                if (auto* image = dynamic_cast<kepImage*>(ch->object)) {
                    kepShape rect;
                    rect.MakeImageRect(image);
                    DrawShape(rect, c, m, false);
                }
                break;
            default:
                break;
        }
    }
}

void CVGDevice::DrawObject(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform) {
    if (object == nullptr) return;
    DepthGuard guard;
    if (guard.TooDeep()) return;
    const uint32_t type = object->GetType();
    if (type == kepObjImage) {
        if (auto* image = dynamic_cast<kepImage*>(object)) {
            kepShape rect;
            rect.MakeImageRect(image);
            DrawShape(rect, cxform, matrix, false);
        }
    } else if (type == kepObjMorphShape) {
        if (auto* morph = dynamic_cast<kepMorphShape*>(object)) DrawShape(*MorphShapeAt(*morph, 0), cxform, matrix, false);
    } else if (type == kepObjText) {
        kepCharacterList shown;
        static_cast<kepText*>(object)->AppendDisplayCharacter(shown);
        DrawCharacterList(shown, matrix, cxform);
    } else if (IsClipType(type)) {
        auto* clip = dynamic_cast<kepMCObj*>(object);
        kepMovieClip* movie = clip ? clip->GetMovieClip() : nullptr;
        if (movie == nullptr) return;
        kepCharacterList list;
        kepFrameRange range;
        range.first = frame;
        range.current = frame;
        movie->CollectCharacters(list, range);
        DrawCharacterList(list, matrix, cxform);
    }
}

namespace {

// How far (pixels, per side) a filter can move pixels beyond the object's own rectangle.
int64_t FilterReach(const CSWFFilter& f, double scale) {
    auto blur = [](int32_t fixed) { return int64_t(std::clamp(fixed >> 16, 0, 255) / 2); };
    auto dist = [scale](int32_t fixed) {
        const double d = std::fabs(double(fixed >> 16) * scale) + 1;
        return d < 1e9 ? int64_t(d) : int64_t(1e9);
    };
    if (const auto* s = dynamic_cast<const CSWFFilterShadow*>(&f))
        return std::max(blur(s->blurX), blur(s->blurY)) * (s->flags & 0x1F) + dist(s->distance);
    if (const auto* b = dynamic_cast<const CSWFFilterBlur*>(&f))
        return std::max(blur(b->blurX), blur(b->blurY)) * (b->flags >> 3);
    if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(&f)) return std::max(blur(g->blurX), blur(g->blurY)) * (g->flags & 0x1F);
    if (const auto* v = dynamic_cast<const CSWFFilterBevel*>(&f))
        return std::max(blur(v->blurX), blur(v->blurY)) * (v->flags & 0x0F) + dist(v->distance);
    if (const auto* gg = dynamic_cast<const CSWFFilterGradientGlow*>(&f))
        return std::max(blur(gg->blurX), blur(gg->blurY)) * (gg->flags & 0x0F) + dist(gg->distance);
    return 0;
}

}  // namespace

void CVGDevice::DrawObjectWithFilters(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform,
                                      const std::vector<std::unique_ptr<CSWFFilter>>& filters) {
    if (object == nullptr || !HasBitmap()) return;
    const uint32_t type = object->GetType();
    if (!IsClipType(type)) {
        if (type == kepObjImage || type == kepObjMorphShape) DrawObject(object, frame, matrix, cxform);
        return;
    }
    auto* clip = dynamic_cast<kepMCObj*>(object);
    kepMovieClip* movie = clip ? clip->GetMovieClip() : nullptr;
    if (movie == nullptr) return;
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList list;
    kepFrameRange range;
    range.first = frame;
    range.current = frame;
    movie->CollectCharacters(list, range);
    RECT b{};
    const kepTransformSpec spec{5, matrix};
    list.GetBounds(&b, &spec);
    if (b.right <= b.left || b.bottom <= b.top) return;
    // Every pixel the clip touches: the partly covered edge pixels too (truncating both ends
    // towards zero would cut off the last row and column of antialiased edges).
    auto floorDiv = [](int64_t v) { return v >= 0 ? v / 20 : -((-v + 19) / 20); };
    int64_t x = floorDiv(b.left), y = floorDiv(b.top);
    const int64_t w = -floorDiv(-int64_t{b.right}) - x, h = -floorDiv(-int64_t{b.bottom}) - y;

    // Only what can reach the visible area is drawn: the clip grown by every filter's reach.
    // A reflection mirrors the whole height, so with one the rows are kept whole.
    int64_t reach = 0;
    bool reflection = false;
    for (const auto& f : filters) {
        if (!f) continue;
        if (f->type == 8) {
            reflection = true;
        } else {
            reach = std::min<int64_t>(reach + FilterReach(*f, scale), int64_t(1) << 31);
        }
    }
    int64_t x0 = std::max(x, int64_t{clip_.left} - reach), x1 = std::min(x + w, int64_t{clip_.right} + reach);
    int64_t y0 = y, y1 = y + h;
    if (!reflection) y0 = std::max(y, int64_t{clip_.top} - reach), y1 = std::min(y + h, int64_t{clip_.bottom} + reach);
    if (x0 >= x1 || y0 >= y1) return;
    if (!(x1 - x0 <= kMaxDeviceSide && y1 - y0 <= kMaxDeviceSide && (x1 - x0) * (y1 - y0) <= kMaxFilterPixels)) {
        DrawCharacterList(list, matrix, cxform);  // past the buffer cap: the clip without its filters
        return;
    }
    int32_t bw = int32_t(x1 - x0), bh = int32_t(y1 - y0);
    CVGDevice sub;
    if (!sub.Create(bw, bh)) return;
    sub.scale = scale;
    const kepMatrix shifted = matrix.Concat(kepMatrix(1, 1, 0, 0, TruncToInt32(double(-x0) * 20), TruncToInt32(double(-y0) * 20)));
    sub.DrawCharacterList(list, shifted, cxform);
    std::vector<uint32_t> pixels = sub.Detach();
    std::vector<uint8_t> buf(pixels.size() * 4);
    std::memcpy(buf.data(), pixels.data(), buf.size());
    pixels = {};
    UnpremultiplyBuffer(buf.data(), int64_t(bw) * bh);
    const int32_t ow = bw, oh = bh;
    FilterWorkBudget budget;  // a filter past the bound of work is left out (and logged)
    for (const auto& f : filters) {
        if (!f) continue;
        if (!budget.Admit(*f, bw, bh, scale, oh)) continue;
        if (f->type == 8) {
            if (const auto* r = dynamic_cast<const CSWFFilterReflection*>(f.get()))
                buf = ApplyReflectionEffect(buf.data(), bw, bh, *r, ow, oh, scale);
        } else {
            buf = ApplySWFFilter(buf.data(), bw, bh, *f, scale);
        }
    }
    x0 -= (int64_t{bw} - ow) / 2;
    y0 -= (int64_t{bh} - oh) / 2;
    CompositeBuffer(buf.data(), bw, bh, int32_t(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)));
}

void CVGDevice::CompositeBuffer(const uint8_t* buffer, int32_t width, int32_t height, int32_t x, int32_t y) {
    if (!HasBitmap() || buffer == nullptr || width <= 0 || height <= 0) return;
    const int64_t x0 = std::max<int64_t>(x, clip_.left), x1 = std::min<int64_t>(int64_t{x} + width, clip_.right);
    const int64_t y0 = std::max<int64_t>(y, clip_.top), y1 = std::min<int64_t>(int64_t{y} + height, clip_.bottom);
    uint8_t* dst = Bits();
    for (int64_t row = y0; row < y1; ++row) {
        for (int64_t col = x0; col < x1; ++col) {
            const uint8_t* s = buffer + ((row - y) * width + (col - x)) * 4;
            uint8_t* d = dst + (row * width_ + col) * 4;
            const float as = s[3] / 255.0f;
            for (int k = 0; k < 3; ++k) {
                const float v = s[k] * as + d[k] * (1 - as);
                d[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            d[3] = static_cast<uint8_t>(std::min(255, s[3] + (255 - s[3]) * d[3] / 255));
        }
    }
}

std::vector<uint32_t> CVGDevice::Detach() {
    std::vector<uint32_t> out;
    if (selectCount_ > 0) return out;  // a painter still points into the picture
    out.swap(pixels_);
    width_ = height_ = 0;
    clip_ = RECT{};
    return out;
}

void UnpremultiplyBuffer(uint8_t* pixels, int64_t count) {
    if (pixels == nullptr) return;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t a = p[3];
        if (a == 0 || a == 255) continue;
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::min<uint32_t>(255, p[k] * 255u / a));
    }
}

ObjectThumbnail CreateObjectThumbnail(const RECT& rect, kepObj* object, uint32_t background, bool leftAlign) {
    ObjectThumbnail out;
    CVGDevice device;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!device.Create(w, h)) return out;
    // COLORREF: red in the low byte.
    device.background = kepColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF, 255);
    device.Clear();
    if (object != nullptr) {
        RECT b{};
        const kepTransformSpec spec{5, kepMatrix()};
        object->GetBoundsWith(&b, &spec);
        const bool empty = b.right <= b.left || b.bottom <= b.top;
        const int64_t bw = int64_t{b.right} - b.left + 40, bh = int64_t{b.bottom} - b.top + 40;
        if (!empty && bw > 0 && bh > 0) {
            const float scale = std::min(static_cast<float>(w) * 20 / static_cast<float>(bw),
                                         static_cast<float>(h) * 20 / static_cast<float>(bh));
            const int64_t cx = (int64_t{b.left} + b.right) / 2, cy = (int64_t{b.top} + b.bottom) / 2;
            const int32_t tx = leftAlign ? 0 : TruncToInt32(w * 10.0 - static_cast<double>(cx) * scale);
            const int32_t ty = TruncToInt32(h * 10.0 - static_cast<double>(cy) * scale);
            const kepMatrix m(scale, scale, 0, 0, tx, ty);
            device.DrawObject(object, 0, m, kepCxform());
        }
    }
    out.width = device.Width();
    out.height = device.Height();
    out.pixels = device.Detach();
    return out;
}
