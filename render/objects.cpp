// Drawing the object model through the device: character lists, library objects, thumbnails and
// the compositing of straight-colour buffers.

#include "render/objects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/shape.h"
#include "model/image.h"
#include "model/obj.h"
#include "render/device.h"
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
                    for (auto& item : shown.Items()) item->CopyFilters(ch->filters);
                    DrawCharacterList(shown, m, c);
                    break;
                }
                // Filters are drawn through the offscreen path; until it is present the object is
                // drawn without them.
                DrawObject(object, 0, m, c);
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
