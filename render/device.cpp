// The drawing surface: picture memory, clip and the simple primitives.

#include "render/device.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a 32-bit picture in one row-major block and writes flat colours straight into it,
// overwriting without blending. Create sets the size and the clip that the drawing methods then
// work against. Create and SetClipRect keep that clip inside the picture, so fills and lines limit
// themselves to it and index the pixels with no further bounds check. The two scrolls ignore the
// clip and move the whole memory.
uint32_t ColourWithoutAlpha(const kepColor& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

}  // namespace

bool CVGDevice::Create(int32_t width, int32_t height) {
    if (selectCount_ > 0) return false;
    // The old pixels are given up before the new ones are allocated, so that two large pictures
    // need not exist at once.
    pixels_.clear();
    pixels_.shrink_to_fit();
    width_ = height_ = 0;
    lineSteps_ = 0;
    // Both limits are needed: 32768 x 32768 passes the side check but holds 2^30 pixels, past the
    // cap of 2^27. The 64-bit product cannot overflow.
    const int64_t count = int64_t{width} * height;
    if (width > 0 && height > 0 && width <= kMaxDeviceSide && height <= kMaxDeviceSide && count <= kMaxDevicePixels) {
        pixels_.assign(static_cast<size_t>(count), 0);
        width_ = width;
        height_ = height;
    }
    clip_ = RECT{0, 0, width_, height_};
    return HasBitmap();
}

RECT CVGDevice::SetClipRect(const RECT& r) {
    RECT c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_), std::min(r.bottom, height_)};
    // An empty intersection becomes all zeros instead of an inverted rectangle: left 120 on a
    // picture 100 wide would otherwise give 120..100.
    if (c.left >= c.right || c.top >= c.bottom) c = RECT{};
    clip_ = c;
    return clip_;
}

void CVGDevice::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const kepColor& colour) {
    const int32_t x0 = std::max(left, clip_.left), x1 = std::min(right, clip_.right);
    const int32_t y0 = std::max(top, clip_.top), y1 = std::min(bottom, clip_.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t v = ColourWithoutAlpha(colour);
    for (int32_t y = y0; y < y1; ++y) {
        uint32_t* row = pixels_.data() + size_t(y) * size_t(width_);
        std::fill(row + x0, row + x1, v);
    }
}

void CVGDevice::DrawRect(const RECT& r, const kepColor& colour) {
    // Also keeps the +1 and -1 below from overflowing. Corners are written twice, harmless as the
    // value is the same.
    if (r.left >= r.right || r.top >= r.bottom) return;
    FillRect(r.left, r.top, r.right, r.top + 1, colour);
    FillRect(r.left, r.bottom - 1, r.right, r.bottom, colour);
    FillRect(r.left, r.top, r.left + 1, r.bottom, colour);
    FillRect(r.right - 1, r.top, r.right, r.bottom, colour);
}

void CVGDevice::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const kepColor& colour) {
    if (clip_.left >= clip_.right || clip_.top >= clip_.bottom) return;
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    // Also guards the division by steps in coord.
    if (steps == 0) return;
    // Point i of the line: the major axis steps by one, the minor one is rounded (halves away
    // from the start). Both coordinates are monotonic in i, so the visible steps form one range
    // found by bisection; only that range is walked.
    auto coord = [steps](int64_t start, int64_t d, int64_t i) -> int64_t {
        const int64_t ad = d < 0 ? -d : d;
        // The product can pass 64 bits, as ad and i each approach 2^32. For (0,0) to (4,2), y runs
        // 0, 1, 1, 2 for i = 0 to 3.
        const int64_t off = static_cast<int64_t>((__int128(ad) * i * 2 + steps) / (2 * steps));
        return d < 0 ? start - off : start + off;
    };
    auto first = [&](auto pred) {  // smallest i in [0, steps) with pred(i), or steps
        int64_t lo = 0, hi = steps;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (pred(mid)) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    // Narrows [from, to) to the steps with lowIn <= coordinate < highEx; a falling coordinate
    // enters at the high side. Calling it for x and then y intersects both ranges.
    auto range = [&](int64_t start, int64_t d, int64_t lowIn, int64_t highEx, int64_t& from, int64_t& to) {
        if (d >= 0) {
            from = std::max(from, first([&](int64_t i) { return coord(start, d, i) >= lowIn; }));
            to = std::min(to, first([&](int64_t i) { return coord(start, d, i) >= highEx; }));
        } else {
            from = std::max(from, first([&](int64_t i) { return coord(start, d, i) < highEx; }));
            to = std::min(to, first([&](int64_t i) { return coord(start, d, i) < lowIn; }));
        }
    };
    int64_t from = 0, to = steps;
    range(x0, dx, clip_.left, clip_.right, from, to);
    range(y0, dy, clip_.top, clip_.bottom, from, to);
    const uint32_t v = ColourWithoutAlpha(colour);
    // The x and y ranges may not overlap, leaving from above to; the unsigned cast would then add
    // a huge count.
    if (to > from) lineSteps_ += static_cast<uint64_t>(to - from);
    for (int64_t i = from; i < to; ++i) {
        const int64_t x = coord(x0, dx, i), y = coord(y0, dy, i);
        pixels_[size_t(y) * size_t(width_) + size_t(x)] = v;
    }
}

void CVGDevice::ScrollRows(int32_t n) {
    if (pixels_.empty()) return;
    // Widened before negating, since -INT32_MIN does not fit 32 bits.
    const int64_t an = n < 0 ? -int64_t{n} : n;
    if (an >= height_ || n == 0) return;
    const size_t rowPixels = size_t(width_);
    const size_t moved = size_t(height_ - an) * rowPixels;
    // Source and target overlap, hence memmove. With height 10 and n = 3, rows 3..9 land on 0..6.
    if (n > 0) std::memmove(pixels_.data(), pixels_.data() + size_t(an) * rowPixels, moved * 4);
    else std::memmove(pixels_.data() + size_t(an) * rowPixels, pixels_.data(), moved * 4);
}

void CVGDevice::ScrollColumns(int32_t n) {
    if (pixels_.empty()) return;
    const int64_t an = n < 0 ? -int64_t{n} : n;
    if (an >= width_ || n == 0) return;
    // One block moves, so pixels cross row ends: at width 100 and n = 3, the first three pixels of
    // row 1 land in columns 97..99 of row 0.
    const size_t moved = pixels_.size() - size_t(an);
    if (n > 0) std::memmove(pixels_.data(), pixels_.data() + an, moved * 4);
    else std::memmove(pixels_.data() + an, pixels_.data(), moved * 4);
}

void CVGDevice::DrawShapeFull(const kepShape& shape) {
    // DrawShape reads clip_ itself, so it is widened for the call and put back afterwards.
    const RECT saved = clip_;
    clip_ = RECT{0, 0, width_, height_};
    DrawShape(shape, kepCxform(), kepMatrix(), false);
    clip_ = saved;
}
