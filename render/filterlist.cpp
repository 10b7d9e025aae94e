// A filter list with its effects at a lower scale than the object: the layers, their work and
// their sampling onto the drawing scale's grid.

#include "render/filterlist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/device.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "render/lanes.h"
#include "swf/swffilter.h"

PixelRect PixelRect::Intersect(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.Empty()) return PixelRect{};
    return r;
}

PixelRect PixelRect::Union(const PixelRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return PixelRect{std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

namespace {

// Pixel (x, y) of the grid in the layer, or null outside it.
uint8_t* At(ReducedFilterList::Layer& l, int64_t x, int64_t y) {
    if (x < l.x || y < l.y || x >= l.x + l.w || y >= l.y + l.h) return nullptr;
    return &l.pixels[size_t(((y - l.y) * l.w + (x - l.x)) * 4)];
}

void Premultiply(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    out.resize(in.size());
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
        const uint32_t a = in[i + 3];
        for (int k = 0; k < 3; ++k) out[i + size_t(k)] = uint8_t((in[i + size_t(k)] * a + 127) / 255);
        out[i + 3] = uint8_t(a);
    }
}

// A row of a premultiplied layer, sampled bilinearly at the lower grid's coordinates of the
// drawing grid's pixel centres: the two rows around the row's centre and their weight (of 256).
struct RowTaps {
    const uint8_t* a = nullptr;  // the upper row, null outside the layer
    const uint8_t* b = nullptr;  // the lower row
    uint32_t wb = 0;             // weight of the lower row
};

RowTaps TapsOfRow(const ReducedFilterList::Layer& l, const std::vector<uint8_t>& premultiplied, double ly) {
    RowTaps t;
    const double fy = std::floor(ly);
    const int64_t r = int64_t(fy) - l.y;
    t.wb = uint32_t((ly - fy) * 256 + 0.5);
    const size_t stride = size_t(l.w) * 4;
    if (r >= 0 && r < l.h) t.a = premultiplied.data() + size_t(r) * stride;
    if (r + 1 >= 0 && r + 1 < l.h) t.b = premultiplied.data() + size_t(r + 1) * stride;
    return t;
}

// The columns' taps: the left column of each pixel centre on the lower grid and the weight (of
// 256) of the right one.
struct ColumnTaps {
    std::vector<int64_t> left;
    std::vector<uint32_t> weight;
};

ColumnTaps TapsOfColumns(int64_t x0, int32_t width, double factor) {
    ColumnTaps t;
    t.left.resize(size_t(width));
    t.weight.resize(size_t(width));
    for (int32_t i = 0; i < width; ++i) {
        const double lx = (double(x0 + i) + 0.5) / factor - 0.5;
        const double fx = std::floor(lx);
        t.left[size_t(i)] = int64_t(fx);
        t.weight[size_t(i)] = uint32_t((lx - fx) * 256 + 0.5);
    }
    return t;
}

// Where the columns' taps fall in a layer's rows: the byte offsets of the left and the right
// pixel, -1 outside the layer.
struct LayerColumns {
    std::vector<int32_t> left, right;
};

LayerColumns ColumnsIn(const ReducedFilterList::Layer& l, const ColumnTaps& cols) {
    LayerColumns out;
    out.left.resize(cols.left.size());
    out.right.resize(cols.left.size());
    for (size_t i = 0; i < cols.left.size(); ++i) {
        const int64_t c = cols.left[i] - l.x;
        out.left[i] = c >= 0 && c < l.w ? int32_t(c * 4) : -1;
        out.right[i] = c + 1 >= 0 && c + 1 < l.w ? int32_t((c + 1) * 4) : -1;
    }
    return out;
}

// The premultiplied layer at column i of the row, its four channels of 0 … 255 in the 16-bit
// lanes of a word (blue lowest); 0 where the four pixels around are transparent.
inline uint64_t Sample(const RowTaps& row, const LayerColumns& lc, const ColumnTaps& cols, int32_t i) {
    const int32_t c0 = lc.left[size_t(i)], c1 = lc.right[size_t(i)];
    uint32_t q00 = 0, q01 = 0, q10 = 0, q11 = 0;  // upper left, upper right, lower left, lower right
    if (row.a) {
        if (c0 >= 0) std::memcpy(&q00, row.a + c0, 4);
        if (c1 >= 0) std::memcpy(&q01, row.a + c1, 4);
    }
    if (row.b) {
        if (c0 >= 0) std::memcpy(&q10, row.b + c0, 4);
        if (c1 >= 0) std::memcpy(&q11, row.b + c1, 4);
    }
    if ((q00 | q01 | q10 | q11) == 0) return 0;
    // The four weights sum to 65536: a channel's weighted sum stays below 2^24.
    const uint32_t wx = cols.weight[size_t(i)], wy = row.wb;
    const uint32_t w00 = (256 - wx) * (256 - wy), w01 = wx * (256 - wy), w10 = (256 - wx) * wy, w11 = wx * wy;
    uint64_t out = 0;
    for (uint32_t sh = 0; sh < 32; sh += 8) {
        const uint32_t v = ((q00 >> sh) & 0xFF) * w00 + ((q01 >> sh) & 0xFF) * w01 + ((q10 >> sh) & 0xFF) * w10 +
                           ((q11 >> sh) & 0xFF) * w11;
        out |= uint64_t((v + 32768) >> 16) << (2 * sh);
    }
    return out;
}

inline uint32_t Lane(uint64_t v, int k) { return uint32_t(v >> (16 * k)) & 0xFFFF; }

// The sampling below computes with four lanes of floats (render/lanes.h): a float holds every
// whole number below 2^24 exactly, and the sums of products below stay under that: the sampling
// gives Sample's values, with the processor's four-lane arithmetic.

// A layer sampled as Sample samples it, in two steps that give the same values: a row's two taps
// put together once per column of the layer (weighed by the row's weight), then each pixel from
// the two columns around it. A layer pixel then costs its row's work once rather than at every
// pixel of the drawing scale it reaches.
class LayerSpan {
public:
    LayerSpan(int32_t layerWidth, const LayerColumns& lc) {
        const size_t n = lc.left.size();
        int32_t lo = layerWidth, hi = -1;
        for (size_t i = 0; i < n; ++i) {
            if (lc.left[i] >= 0) lo = std::min(lo, lc.left[i] / 4), hi = std::max(hi, lc.left[i] / 4);
            if (lc.right[i] >= 0) lo = std::min(lo, lc.right[i] / 4), hi = std::max(hi, lc.right[i] / 4);
        }
        first_ = lo, count_ = std::max(hi - lo + 1, 0);
        // One more column of zeros: where a tap falls outside the layer.
        columns_.assign(size_t(count_) + 1, Floats4{0, 0, 0, 0});
        left_.resize(n), right_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            left_[i] = uint32_t(lc.left[i] >= 0 ? lc.left[i] / 4 - first_ : count_);
            right_[i] = uint32_t(lc.right[i] >= 0 ? lc.right[i] / 4 - first_ : count_);
        }
    }
    // The row's taps put together, column by column.
    void Row(const RowTaps& row) {
        const float wb = float(row.wb), wa = float(256 - row.wb);
        const uint8_t* a = row.a ? row.a + size_t(first_) * 4 : nullptr;
        const uint8_t* b = row.b ? row.b + size_t(first_) * 4 : nullptr;
        const auto at = [](const uint8_t* p, int32_t j) {
            Bytes4 v;
            std::memcpy(&v, p + size_t(j) * 4, 4);
            return __builtin_convertvector(v, Floats4);
        };
        if (a && b) {
            for (int32_t j = 0; j < count_; ++j) columns_[size_t(j)] = at(a, j) * wa + at(b, j) * wb;
        } else if (a || b) {
            const uint8_t* one = a ? a : b;
            const float w = a ? wa : wb;
            for (int32_t j = 0; j < count_; ++j) columns_[size_t(j)] = at(one, j) * w;
        } else {
            std::fill(columns_.begin(), columns_.begin() + count_, Floats4{0, 0, 0, 0});
        }
    }
    // Pixel i of the row, its four channels.
    Ints4 At(const ColumnTaps& cols, int32_t i) const {
        const float wx = float(cols.weight[size_t(i)]), wl = 256 - wx;
        const Floats4 v = (columns_[left_[size_t(i)]] * wl + columns_[right_[size_t(i)]] * wx + 32768.0f) * (1.0f / 65536);
        return __builtin_convertvector(v, Ints4);  // truncated: the whole part
    }
    // The pixels of the row, premultiplied bytes.
    void Across(const ColumnTaps& cols, int32_t width, uint8_t* out) const {
        for (int32_t i = 0; i < width; ++i) {
            const Bytes4 d = __builtin_convertvector(At(cols, i), Bytes4);
            std::memcpy(out + size_t(i) * 4, &d, 4);
        }
    }
    // The pixels of the row put over a premultiplied row in place: d = v + (d x (255 - alpha of v)
    // + 127) / 255, at most 255. The whole quotient n / 255 is made in floats as that of
    // (n + 0.5) / 255, which lies at least half of 1 / 255 from a whole number (n is below 2^16,
    // so the float's error is far smaller).
    void AcrossOver(const ColumnTaps& cols, int32_t width, uint8_t* target) const {
        for (int32_t i = 0; i < width; ++i) {
            const Ints4 v = At(cols, i);
            uint8_t* d = target + size_t(i) * 4;
            const int32_t alpha = v[3];
            if (alpha == 0) continue;
            Ints4 out = v;
            if (alpha != 255) {
                Bytes4 below;
                std::memcpy(&below, d, 4);
                const float keep = float(255 - alpha);
                const Ints4 kept = __builtin_convertvector(
                    (__builtin_convertvector(below, Floats4) * keep + 127.5f) * (1.0f / 255), Ints4);
                out = v + kept;
                out = out > 255 ? Ints4{255, 255, 255, 255} : out;
            }
            StoreBytes(out, d);
        }
    }

private:
    std::vector<Floats4> columns_;
    std::vector<uint32_t> left_, right_;  // each pixel's two taps in columns_
    int32_t first_ = 0, count_ = 0;
};

}  // namespace

bool NeedsObjectApart(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan,
                      const FilterAdmission* admission) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i] || (admission != nullptr && !admission->Drawn(i))) continue;
        if (i < plan.sharp.size() && plan.sharp[i] != 0) return true;
        if (RoleOf(*FilterAtScale(*records[i], plan.scale)) == FilterRole::kInside) return true;
    }
    return false;
}

ReducedFilterList::ReducedFilterList(ListBuffer low, int64_t lowX, int64_t lowY, double factor)
    : factor_(factor > 0 && std::isfinite(factor) ? factor : 1) {
    top_.w = low.width, top_.h = low.height, top_.x = lowX, top_.y = lowY;
    top_.pixels = std::move(low.pixels);
    if (top_.pixels.size() != size_t(top_.w) * size_t(top_.h) * 4) top_ = Layer{};
    picture_ = Layer{{}, top_.w, top_.h, top_.x, top_.y};
    lowObjectWidth_ = top_.w, lowObjectHeight_ = top_.h;
}

ReducedFilterList::~ReducedFilterList() = default;

void ReducedFilterList::KeepObject(ListBuffer full, int64_t x, int64_t y) {
    if (full.pixels.size() != size_t(full.width) * size_t(full.height) * 4 || full.pixels.empty()) return;
    full_.w = full.width, full_.h = full.height, full_.x = x, full_.y = y;
    full_.pixels = std::move(full.pixels);
    objectWidth_ = full_.w, objectHeight_ = full_.h;
}

PixelRect ReducedFilterList::Mapped(const PixelRect& low) const {
    if (low.Empty()) return PixelRect{};
    return PixelRect{int64_t(std::floor(double(low.x0) * factor_)), int64_t(std::floor(double(low.y0) * factor_)),
                     int64_t(std::ceil(double(low.x1) * factor_)), int64_t(std::ceil(double(low.y1) * factor_))};
}

// The layers put together at the lower scale: the above layer over the over layer cut to the
// object, over the object, over the under layer; the picture's size.
std::vector<uint8_t> ReducedFilterList::Compose() const {
    std::vector<uint8_t> out = under_.pixels;
    out.resize(size_t(picture_.w) * size_t(picture_.h) * 4, 0);
    const bool over = !over_.pixels.empty();
    for (int32_t y = 0; y < top_.h; ++y) {
        const int64_t py = top_.y + y - picture_.y;
        if (py < 0 || py >= picture_.h) continue;
        for (int32_t x = 0; x < top_.w; ++x) {
            const int64_t px = top_.x + x - picture_.x;
            if (px < 0 || px >= picture_.w) continue;
            const size_t at = (size_t(y) * size_t(top_.w) + size_t(x)) * 4;
            uint8_t t[4];
            std::memcpy(t, &top_.pixels[at], 4);
            if (over) {
                uint8_t o[4];
                std::memcpy(o, &over_.pixels[at], 4);
                o[3] = uint8_t(o[3] * t[3] / 255);
                OverStraight(o, t);
            }
            OverStraight(t, &out[size_t((py * picture_.w + px) * 4)]);
        }
    }
    // The above layer, when there is one, has the picture's size.
    for (size_t i = 0; i + 4 <= above_.pixels.size() && i < out.size(); i += 4) OverStraight(&above_.pixels[i], &out[i]);
    return out;
}

namespace {

// The layer's pixels in a rectangle that holds it, the rest transparent.
void GrowLayer(ReducedFilterList::Layer& l, const ReducedFilterList::Layer& to) {
    std::vector<uint8_t> grown(size_t(to.w) * size_t(to.h) * 4, 0);
    for (int32_t y = 0; y < l.h; ++y)
        std::memcpy(&grown[size_t(((l.y + y - to.y) * to.w + (l.x - to.x)) * 4)], &l.pixels[size_t(y) * size_t(l.w) * 4],
                    size_t(l.w) * 4);
    l = ReducedFilterList::Layer{std::move(grown), to.w, to.h, to.x, to.y};
}

}  // namespace

void ReducedFilterList::Lay(FilterRole kind, std::vector<uint8_t> effect, int32_t width, int32_t height,
                            const std::vector<uint8_t>& picture) {
    Layer e{std::move(effect), width, height, picture_.x - (width - picture_.w) / 2,
            picture_.y - (height - picture_.h) / 2};
    const Layer grown{{}, width, height, e.x, e.y};
    if (kind == FilterRole::kAbove || (kind == FilterRole::kInside && !above_.pixels.empty())) {
        // Over everything drawn so far: a bevel on top as it is, an inner effect that comes after
        // one cut to the whole picture's alpha.
        if (kind == FilterRole::kInside) {
            for (int32_t y = 0; y < e.h; ++y)
                for (int32_t x = 0; x < e.w; ++x) {
                    const int64_t py = e.y + y - picture_.y, px = e.x + x - picture_.x;
                    const bool in = py >= 0 && px >= 0 && py < picture_.h && px < picture_.w;
                    uint8_t& a = e.pixels[(size_t(y) * size_t(e.w) + size_t(x)) * 4 + 3];
                    a = in ? uint8_t(a * picture[size_t((py * picture_.w + px) * 4 + 3)] / 255) : 0;
                }
        }
        if (!above_.pixels.empty()) {
            GrowLayer(above_, grown);
            for (size_t i = 0; i < e.pixels.size(); i += 4) {
                uint8_t below[4];
                std::memcpy(below, &above_.pixels[i], 4);
                OverStraight(&e.pixels[i], below);
                std::memcpy(&e.pixels[i], below, 4);
            }
        }
        above_ = std::move(e);
        if (!under_.pixels.empty()) GrowLayer(under_, grown);
    } else if (kind == FilterRole::kInside) {
        // Over the over layer, which is cut to the object when it is put on; and over the under
        // layer, cut to its alpha.
        if (over_.pixels.empty()) over_ = Layer{std::vector<uint8_t>(top_.pixels.size(), 0), top_.w, top_.h, top_.x, top_.y};
        for (int32_t y = 0; y < over_.h; ++y)
            for (int32_t x = 0; x < over_.w; ++x)
                if (const uint8_t* s = At(e, over_.x + x, over_.y + y))
                    OverStraight(s, &over_.pixels[(size_t(y) * size_t(over_.w) + size_t(x)) * 4]);
        if (!under_.pixels.empty()) {
            for (int32_t y = 0; y < e.h; ++y)
                for (int32_t x = 0; x < e.w; ++x) {
                    uint8_t* p = &e.pixels[(size_t(y) * size_t(e.w) + size_t(x)) * 4];
                    uint8_t below[4] = {0, 0, 0, 0};
                    if (const uint8_t* u = At(under_, e.x + x, e.y + y)) {
                        std::memcpy(below, u, 4);
                        p[3] = uint8_t(p[3] * u[3] / 255);
                        OverStraight(p, below);
                    }
                    std::memcpy(p, below, 4);
                }
            under_ = std::move(e);
        }
        if (!above_.pixels.empty()) GrowLayer(above_, grown);
    } else {
        // Under everything: the under layer over the effect.
        if (!under_.pixels.empty())
            for (int32_t y = 0; y < e.h; ++y)
                for (int32_t x = 0; x < e.w; ++x)
                    if (const uint8_t* u = At(under_, e.x + x, e.y + y))
                        OverStraight(u, &e.pixels[(size_t(y) * size_t(e.w) + size_t(x)) * 4]);
        under_ = std::move(e);
        if (!above_.pixels.empty()) GrowLayer(above_, grown);
    }
    picture_ = Layer{{}, width, height, grown.x, grown.y};
}

void ReducedFilterList::Replace(std::vector<uint8_t> picture) {
    under_ = Layer{std::move(picture), picture_.w, picture_.h, picture_.x, picture_.y};
    top_ = Layer{}, over_ = Layer{}, above_ = Layer{}, full_ = Layer{};
    shown_ = false;
}

int64_t ReducedFilterList::Prepare() {
    Premultiply(under_.pixels, underP_);
    Premultiply(over_.pixels, overP_);
    Premultiply(above_.pixels, aboveP_);
    // Without the object at the drawing scale, its alpha at the lower scale cuts the over layer.
    if (HasOver() && full_.pixels.empty()) Premultiply(top_.pixels, topP_);
    return int64_t((underP_.size() + overP_.size() + aboveP_.size() + topP_.size()) / 4);
}

void ReducedFilterList::Run(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan,
                            double scale, FrameFilterWork& frame) {
    FilterWorkBudget budget(frame);
    Run(records, plan, scale, budget);
}

void ReducedFilterList::Run(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan,
                            double scale, FilterWorkBudget& budget) {
    FilterScratch scratch;
    const double low = plan.scale;
    // A filter on the whole picture at the lower scale, which the under layer then holds.
    auto applyUnder = [&](const CSWFFilter& f) {
        int32_t w = under_.w, h = under_.h;
        ApplyFilterInPlace(under_.pixels, w, h, f, lowObjectWidth_, lowObjectHeight_, low, scratch);
        under_.x -= (w - under_.w) / 2, under_.y -= (h - under_.h) / 2;
        under_.w = w, under_.h = h;
        picture_ = Layer{{}, w, h, under_.x, under_.y};
    };
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i] || (top_.pixels.empty() && shown_)) continue;
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*records[i], low);
        if (!budget.Draws(i)) {
            budget.LeaveOut(i, *f);
            continue;
        }
        const int32_t w = picture_.w, h = picture_.h;
        const int64_t area = int64_t{w} * h;
        if (!shown_) {
            if (budget.Admit(i, *f, w, h, low, lowObjectHeight_)) applyUnder(*f);
            continue;
        }
        const FilterRole role = RoleOf(*f);
        switch (role) {
            case FilterRole::kNone:
                budget.Admit(i, *f, w, h, low, lowObjectHeight_);
                break;
            case FilterRole::kUnder:
            case FilterRole::kInside:
            case FilterRole::kAbove: {
                const FilterSize next = FilterResultSize(*f, w, h, low, lowObjectHeight_);
                if (!budget.Admit(i, *f, w, h, low, lowObjectHeight_, kLayerPasses * next.width * next.height)) break;
                const std::vector<uint8_t> picture = Compose();
                int32_t ew = w, eh = h;
                std::vector<uint8_t> effect = ApplyFilterEffect(picture.data(), ew, eh, *f, low);
                if (!effect.empty()) Lay(role, std::move(effect), ew, eh, picture);
                break;
            }
            case FilterRole::kReplace:
                if (!budget.Admit(i, *f, w, h, low, lowObjectHeight_, area)) break;
                Replace(Compose());
                applyUnder(*f);
                break;
            case FilterRole::kPixelwise: {
                if (i < plan.sharp.size() && plan.sharp[i] != 0 && ObjectKept()) {
                    // The whole picture at the drawing scale, grown evenly around the object's.
                    const std::unique_ptr<CSWFFilter> g = FilterAtScale(*records[i], scale);
                    const PixelRect want = Mapped(picture_.Rect()).Union(full_.Rect());
                    const int64_t gx = std::max<int64_t>({0, full_.x - want.x0, want.x1 - (full_.x + full_.w)});
                    const int64_t gy = std::max<int64_t>({0, full_.y - want.y0, want.y1 - (full_.y + full_.h)});
                    const int64_t fw = full_.w + 2 * gx, fh = full_.h + 2 * gy;
                    if (FitsFilterCap(fw, fh) && !FilterPassesCap(*g, int32_t(fw), int32_t(fh), scale, objectHeight_) &&
                        !FilterPassesCap(*f, w, h, low, lowObjectHeight_)) {
                        const int64_t fullWork = FilterWork(*g, int32_t(fw), int32_t(fh), scale, objectHeight_) + fw * fh;
                        if (budget.Fits(FilterWork(*f, w, h, low, lowObjectHeight_) + area + fullWork) &&
                            budget.Admit(i, *f, w, h, low, lowObjectHeight_, area + fullWork)) {
                            Prepare();
                            Layer whole{std::vector<uint8_t>(size_t(fw * fh * 4)), int32_t(fw), int32_t(fh), full_.x - gx,
                                        full_.y - gy};
                            StraightRows(Part::kAll, whole.x, whole.y, whole.w, whole.h, whole.pixels.data());
                            full_ = std::move(whole);
                            int32_t nw = full_.w, nh = full_.h;
                            ApplyFilterInPlace(full_.pixels, nw, nh, *g, objectWidth_, objectHeight_, scale, scratch);
                            full_.x -= (nw - full_.w) / 2, full_.y -= (nh - full_.h) / 2;
                            full_.w = nw, full_.h = nh;
                            // The same at the lower scale: the layers put together become the object.
                            top_ = Layer{Compose(), w, h, picture_.x, picture_.y};
                            over_ = Layer{}, under_ = Layer{}, above_ = Layer{};
                            int32_t lw = w, lh = h;
                            ApplyFilterInPlace(top_.pixels, lw, lh, *f, lowObjectWidth_, lowObjectHeight_, low, scratch);
                            top_.x -= (lw - w) / 2, top_.y -= (lh - h) / 2;
                            top_.w = lw, top_.h = lh;
                            picture_ = Layer{{}, lw, lh, top_.x, top_.y};
                            break;
                        }
                    }
                }
                if (!budget.Admit(i, *f, w, h, low, lowObjectHeight_, area)) break;
                Replace(Compose());
                applyUnder(*f);
                break;
            }
        }
    }
    budget.Charge(DrawingPasses(Prepare()));
}

PixelRect ReducedFilterList::Extent(Part part) const {
    const PixelRect under = HasUnder() ? Mapped(under_.Rect()) : PixelRect{};
    const PixelRect above = HasAbove() ? Mapped(above_.Rect()) : PixelRect{};
    switch (part) {
        case Part::kAll:
            return (ObjectKept() ? under.Union(full_.Rect()) : under).Union(above);
        case Part::kUnder:
            return under;
        case Part::kOver:
            return (HasOver() ? Mapped(over_.Rect()) : PixelRect{}).Union(above);
    }
    return PixelRect{};
}

void ReducedFilterList::Rows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows, uint8_t* out) const {
    if (width <= 0 || rows <= 0) return;
    const ColumnTaps cols = TapsOfColumns(x0, width, factor_);
    const bool under = HasUnder() && part != Part::kOver;
    const bool over = HasOver() && part != Part::kUnder;
    const bool above = HasAbove() && part != Part::kUnder;
    const bool object = part == Part::kAll && ObjectKept();
    const LayerColumns underCols = under ? ColumnsIn(under_, cols) : LayerColumns{};
    const LayerColumns overCols = over ? ColumnsIn(over_, cols) : LayerColumns{};
    const LayerColumns aboveCols = above ? ColumnsIn(above_, cols) : LayerColumns{};
    const LayerColumns topCols = over && !object ? ColumnsIn(top_, cols) : LayerColumns{};
    LayerSpan underSpan(under ? under_.w : 0, underCols);
    for (int32_t r = 0; r < rows; ++r) {
        const int64_t y = y0 + r;
        uint8_t* dst = out + size_t(r) * size_t(width) * 4;
        const double ly = (double(y) + 0.5) / factor_ - 0.5;
        const RowTaps underRow = under ? TapsOfRow(under_, underP_, ly) : RowTaps{};
        const RowTaps overRow = over ? TapsOfRow(over_, overP_, ly) : RowTaps{};
        const RowTaps aboveRow = above ? TapsOfRow(above_, aboveP_, ly) : RowTaps{};
        // Without the object at the drawing scale, its alpha at the lower scale, scaled up, cuts
        // the over layer.
        const RowTaps topRow = over && !object ? TapsOfRow(top_, topP_, ly) : RowTaps{};
        const bool underHere = underRow.a || underRow.b, overHere = overRow.a || overRow.b;
        const bool aboveHere = aboveRow.a || aboveRow.b;
        const uint8_t* objectRow = nullptr;
        if (object && y >= full_.y && y < full_.y + full_.h)
            objectRow = full_.pixels.data() + size_t(y - full_.y) * size_t(full_.w) * 4;
        if (!objectRow && !overHere && !aboveHere) {
            // The under layer alone (the common case: outer effects under an object drawn apart).
            if (underHere) {
                underSpan.Row(underRow);
                underSpan.Across(cols, width, dst);
            } else {
                std::memset(dst, 0, size_t(width) * 4);
            }
            continue;
        }
        for (int32_t i = 0; i < width; ++i) {
            const uint64_t u = underHere ? Sample(underRow, underCols, cols, i) : 0;
            uint64_t t = 0;    // the object, premultiplied, in lanes
            uint32_t cut = 0;  // the object's alpha the over layer is cut to
            if (objectRow) {
                const int64_t c = x0 + i - full_.x;
                if (c >= 0 && c < full_.w) {
                    const uint8_t* p = objectRow + c * 4;
                    cut = p[3];
                    t = uint64_t((p[0] * cut + 127) / 255) | uint64_t((p[1] * cut + 127) / 255) << 16 |
                        uint64_t((p[2] * cut + 127) / 255) << 32 | uint64_t(cut) << 48;
                }
            } else if (overHere && (topRow.a || topRow.b)) {
                cut = Lane(Sample(topRow, topCols, cols, i), 3);
            }
            const uint64_t o = overHere && cut != 0 ? Sample(overRow, overCols, cols, i) : 0;
            const uint64_t a = aboveHere ? Sample(aboveRow, aboveCols, cols, i) : 0;
            uint8_t* d = dst + size_t(i) * 4;
            if ((u | o | a) == 0) {
                for (int k = 0; k < 4; ++k) d[k] = uint8_t(Lane(t, k));
                continue;
            }
            const uint32_t ta = Lane(t, 3), oa = (Lane(o, 3) * cut + 127) / 255, aa = Lane(a, 3);
            for (int k = 0; k < 4; ++k) {
                const uint32_t below = Lane(t, k) + ((255 - ta) * Lane(u, k) + 127) / 255;
                const uint32_t ok = (Lane(o, k) * cut + 127) / 255;
                const uint32_t mid = ok + ((255 - oa) * below + 127) / 255;
                d[k] = uint8_t(std::min<uint32_t>(255, Lane(a, k) + ((255 - aa) * mid + 127) / 255));
            }
        }
    }
}

void ReducedFilterList::OverRows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows, uint8_t* target,
                                 int64_t pitch) const {
    if (width <= 0 || rows <= 0) return;
    const bool underAlone = HasUnder() && part == Part::kUnder;
    if (underAlone) {
        // The common case, an object drawn by itself over outer effects: each pixel sampled and
        // put at once.
        const ColumnTaps cols = TapsOfColumns(x0, width, factor_);
        LayerSpan span(under_.w, ColumnsIn(under_, cols));
        for (int32_t r = 0; r < rows; ++r) {
            const RowTaps row = TapsOfRow(under_, underP_, (double(y0 + r) + 0.5) / factor_ - 0.5);
            if (!row.a && !row.b) continue;
            span.Row(row);
            span.AcrossOver(cols, width, target + r * pitch);
        }
        return;
    }
    std::vector<uint8_t> line(size_t(width) * 4);
    for (int32_t r = 0; r < rows; ++r) {
        Rows(part, x0, y0 + r, width, 1, line.data());
        uint8_t* d = target + r * pitch;
        for (int32_t i = 0; i < width; ++i, d += 4) {
            const uint8_t* s = &line[size_t(i) * 4];
            const uint32_t keep = 255 - s[3];
            if (keep == 255) continue;
            if (keep == 0) {
                std::memcpy(d, s, 4);
                continue;
            }
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(std::min<uint32_t>(255, s[k] + (d[k] * keep + 127) / 255));
        }
    }
}

void ReducedFilterList::StraightRows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows,
                                     uint8_t* out) const {
    Rows(part, x0, y0, width, rows, out);
    UnpremultiplyBuffer(out, int64_t{width} * rows);
}
