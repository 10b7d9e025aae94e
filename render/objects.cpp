// Drawing the object model through the device: character lists, library objects, thumbnails and
// the compositing of straight-colour buffers.

#include "render/objects.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>

#include "geometry/shape.h"
#include "model/image.h"
#include "model/obj.h"
#include "render/device.h"
#include "render/filters.h"
#include "swf/swffilter.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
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

}  // namespace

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
                if (ch->filters.empty()) {
                    DrawObject(object, 0, m, c);
                } else {
                    DrawObjectWithFilters(object, 0, m, c, ch->filters);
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
        if (type == kepObjImage) DrawObject(object, frame, matrix, cxform);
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
    const int64_t w = (int64_t{b.right} - b.left) / 20, h = (int64_t{b.bottom} - b.top) / 20;
    if (w <= 0 || h <= 0) return;
    int64_t x = b.left / 20, y = b.top / 20;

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
    for (const auto& f : filters) {
        if (!f) continue;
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
