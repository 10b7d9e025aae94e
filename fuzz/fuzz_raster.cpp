// The rasteriser from arbitrary bytes: a picture size and clip, a matrix and colour transform
// (floats taken bit for bit, so NaN, infinities and huge values occur), fill styles of every kind
// (a tiny bitmap for bitmap fills), line styles with any width, caps, joins and limits, and up to
// 96 shape records with any 32-bit deltas; drawn normally and as the selection highlight.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "model/image.h"
#include "render/device.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = v << 8 | (n > 0 ? *p : 0);
            if (n > 0) {
                ++p;
                --n;
            }
        }
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U(4)); }
    float F() {
        const uint32_t bits = U(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Usually a tame scale, sometimes any float.
    float Scale() {
        const uint8_t k = static_cast<uint8_t>(U(1));
        if (k < 200) return static_cast<float>(int(k) - 100) / 25.0f;
        return F();
    }
    // Usually a small delta, sometimes any 32-bit value.
    int32_t Delta() {
        const uint8_t k = static_cast<uint8_t>(U(1));
        if (k < 240) return static_cast<int16_t>(U(2)) / 4;
        return I32();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const int32_t w = 1 + int32_t(r.U(1) % 64), h = 1 + int32_t(r.U(1) % 64);
    CVGDevice d;
    if (!d.Create(w, h)) return 0;
    d.Clear();
    d.SetClipRect(RECT{int32_t(r.U(1)) - 128, int32_t(r.U(1)) - 128, int32_t(r.U(1)), int32_t(r.U(1))});

    kepMatrix m(r.Scale(), r.Scale(), r.Scale(), r.Scale(), r.Delta(), r.Delta());
    kepCxform cx;
    if (r.U(1) & 1) {
        cx.AlphaMult = r.Scale();
        cx.RedMult = r.Scale();
        cx.AlphaAdd = static_cast<int16_t>(r.U(2));
        cx.BlueAdd = static_cast<int16_t>(r.U(2));
    }

    kepBitmap32 bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.pixels = {0xFF000000, 0x80808080, 0x00000000, 0xFFFFFFFF, 0x40204010, 0xFF00FF00};
    bitmap.premultiplied = true;
    kepImage image;  // undecodable: draws red

    kepShape s;
    const int fills = int(r.U(1) % 5), lines = int(r.U(1) % 4);
    for (int i = 0; i < fills; ++i) {
        const uint32_t type = 1 + r.U(1) % 5;
        auto f = std::make_unique<kepFillStyle>(type);
        f->color = kepColor(uint8_t(r.U(1)), uint8_t(r.U(1)), uint8_t(r.U(1)), uint8_t(r.U(1)));
        if (f->gradient) {
            const int stops = int(r.U(1) % 17);
            for (int k = 0; k < stops; ++k) {
                f->gradient->AddRecord(kepGradientRecord(uint8_t(r.U(1)), kepColor(uint8_t(r.U(1)), 0, uint8_t(r.U(1)), uint8_t(r.U(1)))));
            }
            f->gradient->spreadMode = uint8_t(r.U(1) % 4);
            f->gradient->linearRGB = r.U(1) & 1;
            f->gradient->focalPoint = int32_t(r.U(2));
            f->gradientMatrix = kepMatrix(r.Scale(), r.Scale(), r.Scale(), r.Scale(), r.Delta(), r.Delta());
        }
        if (f->IsBitmap()) {
            f->image = &image;
            f->bitmapMatrix = kepMatrix(r.Scale() * 20, r.Scale() * 20, r.Scale(), r.Scale(), r.Delta(), r.Delta());
        }
        s.AddFillStyle(std::move(f));
    }
    for (int i = 0; i < lines; ++i) {
        auto l = std::make_unique<kepLineStyle>(r.U(1) & 1 ? r.U(2) : r.U(4), kepColor(uint8_t(r.U(1)), 0, 0, uint8_t(r.U(1))));
        l->cap = uint8_t(r.U(1) % 4);
        l->join = uint8_t(r.U(1) % 4);
        l->miterLimit = static_cast<int16_t>(r.U(2));
        l->pixelHinting = r.U(1) & 1;
        l->scaleMode = uint8_t(r.U(1) % 5);
        s.AddLineStyle(std::move(l));
    }
    std::vector<kepShapeRecord> recs;
    while (r.n > 0 && recs.size() < 96) {
        const uint8_t k = uint8_t(r.U(1));
        if (k % 4 == 0) {
            recs.push_back(kepShapeRecord::StyleChange(r.U(1) << 24 | r.U(1) << 16 | r.U(1) << 8 | r.U(1), uint16_t(r.U(1) % 7),
                                                       uint16_t(r.U(1) % 7), uint16_t(r.U(1) % 6), r.Delta(), r.Delta()));
        } else if (k % 4 == 1) {
            recs.push_back(kepShapeRecord::Curve(r.Delta(), r.Delta(), r.Delta(), r.Delta()));
        } else {
            recs.push_back(kepShapeRecord::Straight(r.Delta(), r.Delta()));
        }
    }
    s.SetRecords(recs, false);
    d.DrawShape(s, cx, m, false);
    d.DrawShape(s, cx, m, true);
    std::vector<uint8_t> buf(size_t(w) * size_t(h) * 4);
    RenderShapeToBuffer(s, cx, m, buf.data(), w, h, false);
    (void)bitmap;
    return 0;
}
