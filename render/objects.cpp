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

}  // namespace

int32_t VideoFrameOf(const kepCharacterKey& key) {
    const kepFrameClip* clip = key.clip;
    const kepMovieClip* movie = clip && clip->layer ? clip->layer->owner : nullptr;
    if (movie == nullptr) return 0;
    return std::clamp<int32_t>(movie->currentFrame - int32_t(clip->start), 0, 0xFFFF);
}

void WalkCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                       CharacterSink& sink) {
    DepthGuard guard;
    if (guard.TooDeep()) return;
    for (size_t i = 0; i < list.size(); ++i) {
        const kepCharacter* ch = list[i];
        if (ch == nullptr) continue;
        const kepMatrix m = ch->matrix.Concat(matrix);
        const kepCxform c = ch->cxform.Concat(cxform);
        switch (ch->kind) {
            case kepCharacter::kShape:
                if (ch->shape != nullptr) sink.Shape(*ch->shape, c, m, true);
                break;
            case kepCharacter::kKey: {
                kepObj* object = ch->key ? ch->key->GetObject() : nullptr;
                if (object == nullptr) break;
                if (object->GetType() == kepObjText) {
                    // The text's glyph clip, carrying the character's filters.
                    kepCharacterList shown;
                    static_cast<kepText*>(object)->AppendDisplayCharacter(shown);
                    for (auto& item : shown.Items()) item->CopyFilters(ch->filters);  // the route of filters
                    WalkCharacterList(shown, m, c, sink);
                    break;
                }
                if (object->GetType() == kepObjMorphShape) {
                    // Drawn at the placement's ratio (made once, kept by the morph); filters do not
                    // apply to morph shapes.
                    if (auto* morph = dynamic_cast<kepMorphShape*>(object)) sink.Shape(*morph->InBetween(ch->ratio), c, m, false);
                    break;
                }
                const uint16_t frame = object->GetType() == kepObjVideo ? uint16_t(VideoFrameOf(*ch->key)) : 0;
                sink.Object(object, frame, m, c, ch->filters);
                break;
            }
            case kepCharacter::kObject:
                if (auto* image = dynamic_cast<kepImage*>(ch->object)) {
                    kepShape rect;
                    rect.MakeImageRect(image);
                    sink.Shape(rect, c, m, false);
                }
                break;
            default:
                break;
        }
    }
}

bool CollectClipObjectCharacters(kepObj* object, uint16_t frame, kepCharacterList& list) {
    if (object == nullptr || !IsClipType(object->GetType())) return false;
    auto* clip = dynamic_cast<kepMCObj*>(object);
    kepMovieClip* movie = clip ? clip->GetMovieClip() : nullptr;
    if (movie == nullptr) return false;
    kepFrameRange range;
    range.first = frame;
    range.current = frame;
    movie->CollectCharacters(list, range);
    return true;
}

void CVGDevice::DrawCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform) {
    const FrameScope frameScope(*this);
    class DeviceSink final : public CharacterSink {
    public:
        explicit DeviceSink(CVGDevice& device) : device_(device) {}
        void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
            device_.DrawShape(shape, c, m, false);
            if (withParts)
                for (const auto& part : shape.Attached())
                    if (part) device_.DrawShape(*part, c, part->transform.Concat(m), true);
        }
        void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                    const SwfFilterList& filters) override {
            if (filters.empty()) {
                device_.DrawObject(object, frame, m, c);
            } else {
                device_.DrawObjectWithFilters(object, frame, m, c, filters);
            }
        }

    private:
        CVGDevice& device_;
    } sink(*this);
    WalkCharacterList(list, matrix, cxform, sink);
}

void CVGDevice::DrawObject(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform) {
    if (object == nullptr) return;
    const FrameScope frameScope(*this);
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
        if (auto* morph = dynamic_cast<kepMorphShape*>(object)) DrawShape(*morph->InBetween(0), cxform, matrix, false);
    } else if (type == kepObjText) {
        kepCharacterList shown;
        static_cast<kepText*>(object)->AppendDisplayCharacter(shown);
        DrawCharacterList(shown, matrix, cxform);
    } else {
        kepCharacterList list;
        if (CollectClipObjectCharacters(object, frame, list)) DrawCharacterList(list, matrix, cxform);
    }
}

namespace {

// Every pixel a twips rectangle touches: the partly covered edge pixels too (truncating both
// ends towards zero would cut off the last row and column of antialiased edges).
struct PixelArea {
    int64_t x = 0, y = 0, w = 0, h = 0;
};
PixelArea PixelAreaOf(const RECT& b) {
    auto floorDiv = [](int64_t v) { return v >= 0 ? v / 20 : -((-v + 19) / 20); };
    PixelArea a;
    a.x = floorDiv(b.left), a.y = floorDiv(b.top);
    a.w = -floorDiv(-int64_t{b.right}) - a.x, a.h = -floorDiv(-int64_t{b.bottom}) - a.y;
    return a;
}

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

// The filter as the device draws it: blur sizes follow the drawing scale (the distance is scaled
// by the filter itself). 1 leaves the record as it is.
std::unique_ptr<CSWFFilter> FilterAtScale(const CSWFFilter& f, double scale) {
    std::unique_ptr<CSWFFilter> out = f.Clone();
    if (!(scale > 0) || scale == 1 || !std::isfinite(scale)) return out;
    auto blur = [scale](int32_t& fixed) {
        const double v = std::round(double(fixed >> 16) * scale);
        fixed = int32_t(std::clamp(v, 0.0, 255.0)) << 16;
    };
    if (auto* s = dynamic_cast<CSWFFilterShadow*>(out.get())) {
        blur(s->blurX), blur(s->blurY);
    } else if (auto* b = dynamic_cast<CSWFFilterBlur*>(out.get())) {
        blur(b->blurX), blur(b->blurY);
    } else if (auto* g = dynamic_cast<CSWFFilterGlow*>(out.get())) {
        blur(g->blurX), blur(g->blurY);
    } else if (auto* v = dynamic_cast<CSWFFilterBevel*>(out.get())) {
        blur(v->blurX), blur(v->blurY);
    } else if (auto* gg = dynamic_cast<CSWFFilterGradientGlow*>(out.get())) {
        blur(gg->blurX), blur(gg->blurY);  // the gradient bevel too
    }
    return out;
}

std::vector<std::unique_ptr<CSWFFilter>> FiltersAtScale(const std::vector<std::unique_ptr<CSWFFilter>>& filters,
                                                        double scale) {
    std::vector<std::unique_ptr<CSWFFilter>> out;
    out.reserve(filters.size());
    for (const auto& f : filters)
        if (f) out.push_back(FilterAtScale(*f, scale));
    return out;
}

// The characters a clip object shows at the frame, and their pixel area under the matrix; false
// when the object is no clip or shows nothing.
bool CollectClipCharacters(kepObj* object, uint16_t frame, const kepMatrix& matrix, kepCharacterList& list,
                           PixelArea& area) {
    if (!CollectClipObjectCharacters(object, frame, list)) return false;
    RECT b{};
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, matrix};
    list.GetBounds(&b, &spec);
    if (b.right <= b.left || b.bottom <= b.top) return false;
    area = PixelAreaOf(b);
    return true;
}

// A list's filters (already at the drawing scale) over its buffer, in order; a filter past the
// list's or the frame's bound of work is left out (and logged). The reflection takes the frame's
// size before any filter as the object's.
void RunFilterList(ListBuffer& buffer, const std::vector<std::unique_ptr<CSWFFilter>>& filters, double scale,
                   FrameFilterWork& frame) {
    const int32_t ow = buffer.width, oh = buffer.height;
    FilterWorkBudget budget(frame);
    FilterScratch scratch;  // the list's filters share their buffers
    for (const auto& f : filters) {
        if (!f || !budget.Admit(*f, buffer.width, buffer.height, scale, oh)) continue;
        RunFilter(buffer, *f, ow, oh, scale, scratch);
    }
}

}  // namespace

void CVGDevice::DrawObjectWithFilters(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform,
                                      const std::vector<std::unique_ptr<CSWFFilter>>& recordFilters) {
    if (object == nullptr || !HasBitmap()) return;
    const FrameScope frameScope(*this);
    const uint32_t type = object->GetType();
    if (!IsClipType(type)) {
        if (type == kepObjImage || type == kepObjMorphShape) DrawObject(object, frame, matrix, cxform);
        return;
    }
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList list;
    PixelArea area;
    if (!CollectClipCharacters(object, frame, matrix, list, area)) return;
    const std::vector<std::unique_ptr<CSWFFilter>> filters = FiltersAtScale(recordFilters, scale);
    int64_t x = area.x, y = area.y;
    const int64_t w = area.w, h = area.h;

    // Only what can reach the visible area is drawn: the clip grown by every filter's reach.
    // A reflection mirrors the whole height, so with one the rows are kept whole.
    int64_t reach = 0;
    bool reflection = false;
    for (const auto& f : filters) {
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
    ListBuffer buf;
    buf.Reset(int32_t(x1 - x0), int32_t(y1 - y0));
    const kepMatrix shifted = matrix.Concat(kepMatrix(1, 1, 0, 0, TruncToInt32(double(-x0) * 20), TruncToInt32(double(-y0) * 20)));
    DrawCharacterListToBuffer(list, shifted, cxform, buf, scale, frameFilters_);
    RunFilterList(buf, filters, scale, frameFilters_);
    // The list's frame sits at (ox, oy) of the buffer that nested filters and its own filters grew
    // evenly around it: the unfiltered content stays in place.
    x0 -= buf.ox;
    y0 -= buf.oy;
    CompositeBuffer(buf.pixels.data(), buf.width, buf.height, int32_t(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)));
}

// ---- the buffer path: lists drawn into straight-colour buffers ----

void ListBuffer::Reset(int32_t w, int32_t h) {
    width = std::max(w, 0), height = std::max(h, 0);
    frameWidth = width, frameHeight = height;
    ox = oy = 0;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

namespace {

// Straight-colour "over": the source pixel over the destination pixel, in place.
inline void Over(const uint8_t* s, uint8_t* d) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    const uint32_t da = d[3];
    const uint32_t A = sa + (255 - sa) * da / 255;
    if (A == 0) {
        std::memset(d, 0, 4);
        return;
    }
    const float as = float(sa) / 255, ad = float(da) / 255;
    for (int k = 0; k < 3; ++k) {
        const float v = (float(s[k]) * as + float(d[k]) * (1 - as) * ad) * 255 / float(A);
        d[k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
    d[3] = uint8_t(A);
}

}  // namespace

void CompositeBufferCentred(const uint8_t* source, int32_t width, int32_t height, ListBuffer& target) {
    if (source == nullptr) return;
    const int64_t left = target.ox, top = target.oy;
    for (int32_t row = 0; row < height; ++row) {
        const int64_t ty = top + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < width; ++col) {
            const int64_t tx = left + col;
            if (tx < 0 || tx >= target.width) continue;
            Over(source + (int64_t{row} * width + col) * 4, &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
}

int64_t GrowExtentToContain(int64_t left, int64_t right, int64_t extent) {
    int64_t out = extent;
    if (right > extent) out = std::max(out, 2 * right - extent);
    if (left < 0) out = std::max(out, extent + 2 * -left);
    return out;
}

void CompositeBufferGrowing(ListBuffer& target, const uint8_t* source, int32_t width, int32_t height, int64_t left,
                            int64_t top) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    // In the buffer: the frame is at (ox, oy) of the current buffer; it grows evenly to hold the
    // whole sub-buffer, so that the frame stays centred.
    const int64_t bl = left + target.ox, bt = top + target.oy;
    const int64_t w2 = GrowExtentToContain(bl, bl + width, target.width);
    const int64_t h2 = GrowExtentToContain(bt, bt + height, target.height);
    if ((w2 > target.width || h2 > target.height) && w2 <= kMaxDeviceSide && h2 <= kMaxDeviceSide &&
        w2 * h2 <= kMaxFilterPixels) {
        const int64_t dx = (w2 - target.width) / 2, dy = (h2 - target.height) / 2;
        std::vector<uint8_t> grown(size_t(w2 * h2 * 4), 0);
        for (int32_t row = 0; row < target.height; ++row)
            std::memcpy(&grown[size_t(((row + dy) * w2 + dx) * 4)], &target.pixels[size_t(int64_t{row} * target.width * 4)],
                        size_t(target.width) * 4);
        target.pixels.swap(grown);
        target.width = int32_t(w2), target.height = int32_t(h2);
        target.ox += int32_t(dx), target.oy += int32_t(dy);
    }
    const int64_t px = left + target.ox, py = top + target.oy;
    for (int32_t row = 0; row < height; ++row) {
        const int64_t ty = py + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < width; ++col) {
            const int64_t tx = px + col;
            if (tx < 0 || tx >= target.width) continue;
            Over(source + (int64_t{row} * width + col) * 4, &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
}

namespace {

// One shape (with its selected parts) drawn into the scratch over the list's frame, only inside
// the part it covers, and put over the list buffer.
void ShapeToBuffer(CVGDevice& scratch, const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts,
                   ListBuffer& target) {
    RECT r{};
    const_cast<kepShape&>(shape).GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, m});
    const PixelArea a = PixelAreaOf(r);
    // Antialiased edges and hairlines reach a little past the bounds.
    const int64_t l = std::max<int64_t>(a.x - 2, 0), t = std::max<int64_t>(a.y - 2, 0);
    const int64_t rr = std::min<int64_t>(a.x + a.w + 2, scratch.Width()), bb = std::min<int64_t>(a.y + a.h + 2, scratch.Height());
    if (l >= rr || t >= bb) return;
    scratch.FillRect(int32_t(l), int32_t(t), int32_t(rr), int32_t(bb), kepColor(0, 0, 0, 0));
    scratch.SetClipRect(RECT{int32_t(l), int32_t(t), int32_t(rr), int32_t(bb)});
    scratch.DrawShape(shape, c, m, false);
    if (withParts)
        for (const auto& part : shape.Attached())
            if (part) scratch.DrawShape(*part, c, part->transform.Concat(m), true);
    const int32_t w = int32_t(rr - l), h = int32_t(bb - t);
    std::vector<uint8_t> piece(size_t(w) * size_t(h) * 4);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(&piece[size_t(row) * size_t(w) * 4], scratch.Bits() + ((t + row) * scratch.Width() + l) * 4, size_t(w) * 4);
    UnpremultiplyBuffer(piece.data(), int64_t(w) * h);
    // The piece sits at (l, t) of the frame.
    const int64_t left = target.ox + l, top = target.oy + t;
    for (int32_t row = 0; row < h; ++row) {
        const int64_t ty = top + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < w; ++col) {
            const int64_t tx = left + col;
            if (tx < 0 || tx >= target.width) continue;
            Over(&piece[(size_t(row) * size_t(w) + size_t(col)) * 4], &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
}

void ListToBuffer(CVGDevice& scratch, const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                  ListBuffer& buffer, double scale, FrameFilterWork& frame);

// A key's object in the buffer path, with its filters.
void DrawObjectWithFiltersToBuffer(CVGDevice& scratch, kepObj* object, uint16_t frame, const kepMatrix& m,
                               const kepCxform& c, const std::vector<std::unique_ptr<CSWFFilter>>& recordFilters,
                               ListBuffer& buffer, double scale, FrameFilterWork& work) {
    const uint32_t type = object->GetType();
    if (type == kepObjImage) {
        if (auto* image = dynamic_cast<kepImage*>(object)) {
            kepShape rect;
            rect.MakeImageRect(image);
            ShapeToBuffer(scratch, rect, c, m, false, buffer);
        }
        return;
    }
    if (!IsClipType(type)) return;
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList list;
    PixelArea area;
    if (!CollectClipCharacters(object, frame, m, list, area)) return;
    // Only the part inside the list's frame is drawn (the frame holds the whole parent).
    const int64_t x0 = std::max<int64_t>(area.x, 0), y0 = std::max<int64_t>(area.y, 0);
    const int64_t x1 = std::min<int64_t>(area.x + area.w, buffer.frameWidth), y1 = std::min<int64_t>(area.y + area.h, buffer.frameHeight);
    if (x0 >= x1 || y0 >= y1) return;
    ListBuffer sub;
    sub.Reset(int32_t(x1 - x0), int32_t(y1 - y0));
    const kepMatrix shifted = m.Concat(kepMatrix(1, 1, 0, 0, TruncToInt32(double(-x0) * 20), TruncToInt32(double(-y0) * 20)));
    CVGDevice subScratch;
    if (!subScratch.Create(sub.width, sub.height)) return;
    subScratch.scale = scale;
    ListToBuffer(subScratch, list, shifted, c, sub, scale, work);
    // Each nested list has its own bound, and counts into the frame's.
    RunFilterList(sub, FiltersAtScale(recordFilters, scale), scale, work);
    // The sub-buffer's own frame, at (ox, oy) of it, lies at (x0, y0) of the list's frame.
    CompositeBufferGrowing(buffer, sub.pixels.data(), sub.width, sub.height, x0 - sub.ox, y0 - sub.oy);
}

void ListToBuffer(CVGDevice& scratch, const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                  ListBuffer& buffer, double scale, FrameFilterWork& frame) {
    class BufferSink final : public CharacterSink {
    public:
        BufferSink(CVGDevice& scratch, ListBuffer& buffer, double scale, FrameFilterWork& work)
            : scratch_(scratch), buffer_(buffer), scale_(scale), work_(work) {}
        void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
            ShapeToBuffer(scratch_, shape, c, m, withParts, buffer_);
        }
        void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                    const SwfFilterList& filters) override {
            DrawObjectWithFiltersToBuffer(scratch_, object, frame, m, c, filters, buffer_, scale_, work_);
        }

    private:
        CVGDevice& scratch_;
        ListBuffer& buffer_;
        double scale_;
        FrameFilterWork& work_;
    } sink(scratch, buffer, scale, frame);
    WalkCharacterList(list, matrix, cxform, sink);
}

}  // namespace

void DrawCharacterListToBuffer(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                               ListBuffer& buffer, double scale, FrameFilterWork& frame) {
    if (buffer.frameWidth <= 0 || buffer.frameHeight <= 0) return;
    CVGDevice scratch;
    if (!scratch.Create(buffer.frameWidth, buffer.frameHeight)) return;
    scratch.scale = scale;
    ListToBuffer(scratch, list, matrix, cxform, buffer, scale, frame);
}

void RunFilter(ListBuffer& buffer, const CSWFFilter& filter, int32_t objectWidth, int32_t objectHeight, double scale,
               FilterScratch& scratch) {
    if (buffer.pixels.empty()) return;
    int32_t w = buffer.width, h = buffer.height;
    ApplyFilterInPlace(buffer.pixels, w, h, filter, objectWidth, objectHeight, scale, scratch);
    // The frame stays centred in the grown buffer.
    buffer.ox += (w - buffer.width) / 2;
    buffer.oy += (h - buffer.height) / 2;
    buffer.width = w, buffer.height = h;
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
        const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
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
