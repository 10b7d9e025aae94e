// Two drawings and hint pairs from arbitrary bytes, then every frame of a shape tween between
// them. Byte 0 chooses the frame count (1 to 16), byte 1 the number of hints (0 to 7, each four
// i16 coordinates); the rest is split in two halves, each a run of drawing operations. Every
// frame made must name only styles of its own tables, and a second run over an unchanged clip
// must make the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "tween/shapetween.h"

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool More() const { return at < n; }
    uint8_t U8() { return at < n ? p[at++] : 0; }
    int16_t I16() { return static_cast<int16_t>(U8() | U8() << 8); }
    int32_t I32() { return static_cast<int32_t>(uint32_t(U8()) | uint32_t(U8()) << 8 | uint32_t(U8()) << 16 | uint32_t(U8()) << 24); }
};

// Operations: 0 move (fill 0, fill 1, line from the op byte), 1 straight, 2 curve, 3 move far
// (i32 coordinates, kept inside +-2^30).
std::unique_ptr<kepShape> Drawing(Bytes b) {
    auto s = std::make_unique<kepShape>();
    const kepColor colors[] = {kepColor(255, 0, 0), kepColor(0, 0, 255, 128)};
    for (const auto& c : colors) {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        s->AddFillStyle(std::move(f));
    }
    s->AddLineStyle(std::make_unique<kepLineStyle>(40, kepColor(0, 0, 0)));
    std::vector<kepShapeRecord> recs;
    int edges = 0;
    while (b.More() && edges < 64) {
        const uint8_t op = b.U8();
        switch (op % 4) {
            case 0:
                recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine,
                                                           (op >> 2) % 4, (op >> 4) % 4, (op >> 6) % 3, b.I16(), b.I16()));
                break;
            case 1:
                recs.push_back(kepShapeRecord::Straight(b.I16(), b.I16()));
                ++edges;
                break;
            case 2: {
                const int16_t cx = b.I16(), cy = b.I16(), ax = b.I16(), ay = b.I16();
                recs.push_back(kepShapeRecord::Curve(cx, cy, ax, ay));
                ++edges;
                break;
            }
            default:
                recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, b.I32() % (1 << 30),
                                                           b.I32() % (1 << 30)));
                break;
        }
    }
    s->SetRecords(recs, false);
    return s;
}

bool StylesValid(const kepShape& s) {
    const auto nf = static_cast<int32_t>(s.FillStyles().size()), nl = static_cast<int32_t>(s.LineStyles().size());
    for (const auto& r : s.GetRecords()) {
        if (!r.IsStyleChange()) continue;
        if (r.fill0 > nf || r.fill1 > nf || r.line > nl) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Bytes head{data, size};
    const uint32_t frames = 1 + head.U8() % 16;
    const int hints = head.U8() % 8;
    kepShapeTweenState state;
    for (int i = 0; i < hints; ++i) {
        const double sx = head.I16(), sy = head.I16(), ex = head.I16(), ey = head.I16();
        if (CKPTweenHint* h = AddTweenHint(state, {sx, sy})) h->endPoint = {ex, ey};
    }
    const size_t rest = size - std::min(size, head.at);
    const uint8_t* body = data + head.at;
    const auto start = Drawing({body, rest / 2});
    const auto end = Drawing({body + rest / 2, rest - rest / 2});
    std::vector<std::vector<kepShapeRecord>> first;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < frames; ++i) {
            state.frameIndex = i;
            state.frameCount = frames;
            auto a = start->Clone();
            auto b = end->Clone();
            auto f = ShapeTweenFrame(a.get(), b.get(), state);
            std::vector<kepShapeRecord> recs;
            if (f) {
                if (!StylesValid(*f)) std::abort();
                recs = f->GetRecords();
            }
            if (pass == 0)
                first.push_back(std::move(recs));
            else if (recs != first[i])
                std::abort();
        }
    }
    return 0;
}
