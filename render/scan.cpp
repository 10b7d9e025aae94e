// Scanline painting: the clip is walked one sub-scanline (a quarter pixel) at a time; the active
// edges toggle or wind their fills, the visible stack of fills between two edges is recorded
// into the coverage runs of the pixel row, and every fourth sub-scanline the runs become pixels
// (4 x 4 samples per pixel, overlapping transparent fills composited in stacking order).

#include <algorithm>
#include <cstring>

#include "render/raster.h"

namespace render {

namespace {

// Longest stretch of pixels coloured in one go. It sizes the stack buffers of ResolveRuns and
// CompositeStack, so longer runs are cut into pieces of at most this many pixels.
constexpr int32_t kSpan = 256;

// One channel of source over: src is added unscaled, so it must already be multiplied by its
// alpha. With a = 0, dst * 256 >> 8 leaves dst as it was; with a = 255 even dst = 255 contributes
// 0. The cap catches sources brighter than their alpha; a must not exceed 256 or the unsigned
// factor wraps.
uint32_t Over(uint32_t dst, uint32_t a, uint32_t src) { return std::min<uint32_t>((dst * (256 - a) >> 8) + src, 255); }

// Needs b > 0. Integer division cuts toward zero, which is already the ceiling for negative a: -3
// / 2 gives -1. Only non-negative a needs the b - 1 added first: 5 over 4 gives 8 / 4 = 2.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Samples set in a 16-bit mask (without the library call of a machine lacking the instruction).
inline int CountSamples(uint32_t m) {
    // Each two-bit field becomes the number of its set bits (11 becomes 3 - 1 = 2); the next lines
    // add neighbouring fields into nibbles, then bytes, then one total.
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    // The total can be 16, which takes five bits, hence 0x1F.
    return static_cast<int>((m + (m >> 8)) & 0x1Fu);
}

// Floor quotient and the remainder in [0, den), den > 0; 64-bit division when both fit.
inline void FloorDivide(int128 num, int64_t den, int64_t& q, int64_t& r) {
    // Wide division is slow, so it is used only where the numerator needs it. The quotient must
    // fit 64 bits in both branches.
    if (num >= INT64_MIN && num <= INT64_MAX) {
        const int64_t n = static_cast<int64_t>(num);
        q = n / den;
        r = n % den;
    } else {
        const int128 q128 = num / den;
        q = static_cast<int64_t>(q128);
        r = static_cast<int64_t>(num - q128 * den);
    }
    // Division cuts toward zero, so a negative numerator leaves a negative remainder. For -7 over
    // 4 it gives q = -1, r = -3, corrected here to q = -2, r = 1.
    if (r < 0) {
        r += den;
        q -= 1;
    }
}

// Source over on packed pixels; exact for premultiplied colours (no channel above alpha).
inline uint32_t OverPacked(uint32_t d, uint32_t s) {
    // Two channels are scaled per multiplication, each in its own 16-bit lane. The largest product
    // is 255 * 256 = 65280, so no lane spills into its neighbour.
    const uint32_t inv = 256 - (s >> 24);
    const uint32_t rb = ((d & 0x00FF00FFu) * inv >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((d >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u;
    // A plain addition suffices: the scaled destination is at most 255 - alpha and a premultiplied
    // channel at most alpha, so no byte passes 255. A colour that breaks this would carry into the
    // next channel, which is why callers check ValidPremultiplied first.
    return (rb | ag) + s;
}

// Guards the packed paths, which have no clamping. ResolveRuns also relies on an alpha of 256
// failing this test.
inline bool ValidPremultiplied(const WideColour& c) { return c.a <= 255 && c.r <= c.a && c.g <= c.a && c.b <= c.a; }

WideColour Blend(const WideColour& dst, const WideColour& src) {
    return {Over(dst.b, src.a, src.b), Over(dst.g, src.a, src.g), Over(dst.r, src.a, src.r), Over(dst.a, src.a, src.a)};
}

}  // namespace

// Resting place for the vectors of a context between drawings, so that a new context on the same
// thread starts with memory already allocated.
struct RasterContext::Buffers {
    std::vector<const EdgeRecord*> edgeList;
    std::vector<int64_t> edgeRow;
    std::vector<int32_t> bucketHead, edgeNext, freeRuns;
    std::vector<ActiveEdge> active, activeScratch;
    std::vector<FillRecord*> fills, stackArena;
    std::vector<Run> runs;
    std::vector<uint16_t> masks;  // all zero between drawings
};

namespace {
// Buffers grown past this many entries are not kept.
constexpr size_t kKeptCells = size_t{1} << 16;
}  // namespace

// One set for each thread, built on first use, so no lock is needed.
RasterContext::Buffers& RasterContext::KeptBuffers() {
    static thread_local Buffers kept;
    return kept;
}

// Exchanges storage without copying elements. The constructor uses it to take the kept vectors and
// the destructor to hand them back, so a vector added to Buffers has to be added here too.
void RasterContext::SwapBuffers(Buffers& b) {
    edgeList_.swap(b.edgeList);
    edgeRow_.swap(b.edgeRow);
    bucketHead_.swap(b.bucketHead);
    edgeNext_.swap(b.edgeNext);
    freeRuns_.swap(b.freeRuns);
    active_.swap(b.active);
    activeScratch_.swap(b.activeScratch);
    fills_.swap(b.fills);
    stackArena_.swap(b.stackArena);
    runs_.swap(b.runs);
    masks_.swap(b.masks);
}

// Takes whatever the thread has kept and leaves this object's own vectors in its place. A second
// context built while the first is alive therefore gets those, not the buffers in use.
RasterContext::RasterContext() { SwapBuffers(KeptBuffers()); }

RasterContext::~RasterContext() {
    Buffers& kept = KeptBuffers();
    // A sweep cut short leaves marks behind: those cells are not kept.
    if (maskMax_ >= 0) masks_.clear();
    // One very large drawing should not pin its memory to the thread: on this return the vectors
    // are freed with the context and the kept set stays as it is.
    if (masks_.size() > kKeptCells || bucketHead_.size() > kKeptCells || edgeList_.capacity() > kKeptCells ||
        active_.capacity() > kKeptCells || activeScratch_.capacity() > kKeptCells || runs_.capacity() > kKeptCells ||
        stackArena_.capacity() > kKeptCells) {
        return;
    }
    // Another context of the thread may hold its buffers now: the larger masks are kept.
    if (kept.masks.size() > masks_.size()) return;
    // Clearing keeps the capacity but drops the pointers to edge and fill records, which the next
    // context must not find. The masks keep their size and their zeros.
    edgeList_.clear();
    edgeRow_.clear();
    active_.clear();
    activeScratch_.clear();
    fills_.clear();
    stackArena_.clear();
    runs_.clear();
    SwapBuffers(kept);
}

// Intersects the clip with the target and stores it in quarter pixels, so a left side of 10
// becomes 40. The bounds are thus multiples of 4, which the mask cells and the pixel-row loops
// depend on. Call it before AddEdges, which culls against this clip.
void RasterContext::SetTarget(const RasterTarget& target, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    target_ = target;
    const int32_t x0 = std::max(0, left), x1 = std::min(target.width, right);
    const int32_t y0 = std::max(0, top), y1 = std::min(target.height, bottom);
    // An empty intersection or a null bitmap gives an empty clip, for which AddEdges collects no
    // edges and Paint returns at once.
    if (x0 >= x1 || y0 >= y1 || target.pixels == nullptr) {
        clipXMin = clipXMax = clipYMin = clipYMax = 0;
    } else {
        clipXMin = x0 * 4;
        clipXMax = x1 * 4;
        clipYMin = y0 * 4;
        clipYMax = y1 * 4;
    }
}

// Starts a new drawing. Paint leaves the edge list in place, so without this call the edges of the
// previous drawing would be painted again.
void RasterContext::ResetBuckets() {
    edgeList_.clear();
    edgeRow_.clear();
    // The extremes are the neutral start for the min and max taken in AddEdges.
    rowMin_ = INT64_MAX;
    rowEnd_ = INT64_MIN;
    active_.clear();
    fills_.clear();
    layer_ = 0;
    passKind_ = PassKind::Empty;
    single_ = nullptr;
    winding_ = false;
    toggling_ = false;
}

// Adds one layer, stacked above the layers of earlier calls. Only the addresses of the edge
// records are stored, so the vector passed in must stay alive and unmoved until Paint has run.
void RasterContext::AddEdges(const std::vector<EdgeRecord>& edges, const std::vector<FillRecord*>& fills) {
    if (clipYMax > clipYMin) {
        constexpr int64_t one = int64_t{1} << kEdgeFractionBits;
        // Culling in x is done on the right side only. An edge left of the clip still opens or
        // closes fills for everything to its right and has to stay.
        const int64_t xMax = int64_t{clipXMax} * one;
        for (const EdgeRecord& e : edges) {
            if (e.y0 >= e.y2) continue;
            // Sample rows first .. end - 1 (a row samples at its centre, y + 1/2).
            const int64_t first = CeilDiv(e.y0 - one / 2, one), end = CeilDiv(e.y2 - one / 2, one);
            // The range is half open: an edge from y = 1.25 to 3.5 gets first = 1 and end = 3,
            // covering the centres 1.5 and 2.5 but not the one at 3.5. Two edges that meet on a
            // centre are thus not both counted there. An edge that passes between two centres has
            // first == end and is dropped.
            if (first >= end || first > clipYMax || end <= clipYMin) continue;
            // Wholly right of the clip: its toggles reach no visible span.
            if (e.x0 >= xMax && e.x2 >= xMax && (e.straight || e.cx >= xMax)) continue;
            // An edge that begins above the clip enters at the clip's first row; SetupActive works
            // out its x for that row.
            const int64_t row = std::max<int64_t>(first, clipYMin);
            // Noted only after culling, so that edges out of view do not rule out the single-fill
            // path.
            NotePass(e);
            edgeRow_.push_back(row);
            edgeList_.push_back(&e);
            rowMin_ = std::min(rowMin_, row);
            rowEnd_ = std::max(rowEnd_, end);
        }
    }
    uint64_t index = 0;
    for (FillRecord* f : fills) {
        // The layer fills the high half and the position in the list, counted from 1, the low
        // half. The second fill of layer 1 gets 0x100000002, above every fill of layer 0 and above
        // the first of its own layer. A larger key lies on top.
        f->key = uint64_t(layer_) << 32 | ++index;
        // Both painting passes expect every fill to start outside.
        f->inside = 0;
    }
    ++layer_;
}

// Tracks whether the drawing can take the mask path. The state moves from Empty to SingleFill to
// General and never back until ResetBuckets; a second distinct fill is enough to make it General.
void RasterContext::NotePass(const EdgeRecord& e) {
    auto note = [&](FillRecord* f) {
        if (f == nullptr || passKind_ == PassKind::General) return;
        if (passKind_ == PassKind::Empty) {
            passKind_ = PassKind::SingleFill;
            single_ = f;
        } else if (f != single_) {
            passKind_ = PassKind::General;
        }
    };
    note(e.fill0);
    // The second fill counts only under rule 0, because PaintScanline ignores it under the other
    // rules.
    if (e.rule == 0) note(e.fill1);
    if (e.rule == 0 || e.rule == 1) {
        toggling_ = true;
    } else {
        winding_ = true;
    }
    // One fill both toggled and wound shares its inside count between the two: left to the runs.
    if (toggling_ && winding_) passKind_ = PassKind::General;
}

// Tells what an edge does to the single fill: 0 nothing, 1 toggle, 2 wind. Under rule 0 an edge
// with the fill on both sides would toggle it twice, so (1 + 1) & 1 gives 0.
int RasterContext::SingleFillRole(const EdgeRecord& e, const FillRecord* f) {
    switch (e.rule) {
        case 0:
            return ((e.fill0 == f) + (e.fill1 == f)) & 1;
        case 1:
            return e.fill0 == f ? 1 : 0;
        default:
            return e.fill0 == f ? 2 : 0;
    }
}

// Prepares an edge for its first row y: the row at which it ends, its x there, and the state
// needed to step downward row by row.
void RasterContext::SetupActive(ActiveEdge& a, int64_t y) const {
    const EdgeRecord& e = *a.rec;
    constexpr int F = kEdgeFractionBits;
    constexpr int64_t one = int64_t{1} << F;
    // The first row no longer sampled, by the same formula AddEdges uses for its end.
    a.endY = CeilDiv(e.y2 - one / 2, one);
    // A curve taller than 1024 sub-scanlines, or reaching 2^40 or more sideways from its start, is
    // drawn as the straight line between its ends.
    const bool curve = !e.straight && e.y2 - e.y0 <= (int64_t{1024} << F) &&
                       std::max({e.x0 - e.cx, e.cx - e.x0, e.x2 - e.x0, e.x0 - e.x2}) < (int64_t{1} << 40);
    if (!curve) {
        // x at the row's centre, rounded to sub-units: floor((X + one/2) / one) with
        // X = x0 + N (one y + one/2 - y0) / D, stepped exactly.
        const int64_t N = e.x2 - e.x0, D = e.y2 - e.y0;
        a.den = one * D;
        // Computed in 128 bits because the slope times the scaled row can exceed 64. Starting from
        // y directly means rows above the clip need no stepping.
        const int128 num = int128(N) * (one * y + one / 2 - e.y0) + int128(e.x0) * D + int128(one / 2) * D;
        FloorDivide(num, a.den, a.q, a.r);
        // The slope as a whole part and a remainder in [0, den): a slope of -1/3 becomes stepQ =
        // -1 and stepR = 2/3 of den. Since both remainders are below den, adding them carries at
        // most one unit, and no rounding error builds up down the edge.
        FloorDivide(int128(N) * one, a.den, a.stepQ, a.stepR);
        a.steps = -1;
        a.curX = a.q;
        return;
    }
    // Curves of the stroke builder lie on whole sub-units.
    const int64_t x0 = e.x0 >> F, y0 = e.y0 >> F, cx = e.cx >> F, cy = e.cy >> F, x2 = e.x2 >> F, y2 = e.y2 >> F;
    // Two steps for each sub-scanline of height. The minimum of 2 also prevents a division by zero
    // when the shifted ends share one y.
    const int64_t n = std::max<int64_t>(2, 2 * (y2 - y0));
    // m is 1/n and m2 is 1/n squared, both with 24 fraction bits. For n = 2 they are 0x800000 and
    // 0x400000. At the tallest curve allowed, n = 2048, m is 8192 and m2 only 4, so little
    // precision is left beyond that height.
    const int64_t m = 0x1000000 / n;
    const int64_t m2 = (m * m) >> 24;
    // Forward differences of a quadratic curve: dx starts as the derivative at the first point
    // times the step, ddx is the constant second derivative times the step squared. The y pair
    // works the same way.
    a.dx = m * (cx - x0) * 2;
    a.ddx = (x2 + x0 - 2 * cx) * 2 * m2;
    a.dy = m * (cy - y0) * 2;
    a.ddy = (y2 + y0 - 2 * cy) * 2 * m2;
    a.fx = a.fy = 0;
    a.steps = n;
    // Brings the curve from its start point down to row y, which may lie well below it when the
    // top is clipped.
    StepActive(a, y);
}

// Expects the last `added` entries to be the new edges. Both parts are sorted on their own, then
// merged only if they overlap.
void RasterContext::SortActiveByX(size_t added) {
    const auto first = active_.begin();
    const size_t kept = active_.size() - added;
    // The edges kept from the scanline before are nearly sorted: only those that crossed since
    // are out of order. The new ones come in bucket order.
    SortRunByX(first, first + static_cast<long>(kept));
    if (added == 0) return;
    SortRunByX(first + static_cast<long>(kept), active_.end());
    // When the first new edge is not left of the last kept one, the two sorted parts already form
    // one sorted list.
    if (kept == 0 || !(first[static_cast<long>(kept)].curX < first[static_cast<long>(kept) - 1].curX)) return;
    // Each new edge goes after the kept ones of its x.
    activeScratch_.resize(active_.size());
    // A stable merge takes equal elements from the first range first, which puts the kept edges
    // ahead.
    std::merge(first, first + static_cast<long>(kept), first + static_cast<long>(kept), active_.end(),
               activeScratch_.begin(), [](const ActiveEdge& a, const ActiveEdge& b) { return a.curX < b.curX; });
    active_.swap(activeScratch_);
}

void RasterContext::SortRunByX(std::vector<ActiveEdge>::iterator from, std::vector<ActiveEdge>::iterator to) {
    const size_t n = static_cast<size_t>(to - from);
    if (n < 2) return;
    // Insertion sort while the edges it moves stay within a few times the run: a scanline that
    // crossed few edges costs a pass. Past that the run is merge sorted, which costs n log n
    // however many edges crossed (both sorts are stable: equal x keep their order).
    size_t moves = 0;
    // With 10 edges the budget is 144 moves. A run of 22 edges needs at most 231 moves against a
    // budget of 240, so runs up to that length never reach the merge sort.
    const size_t budget = 8 * n + 64;
    // Declared outside the loop because its final value tells the outcome: n means the run is
    // sorted, less means the budget ran out.
    size_t i = 1;
    for (; i < n; ++i) {
        if (from[static_cast<long>(i)].curX >= from[static_cast<long>(i) - 1].curX) continue;
        const ActiveEdge t = from[static_cast<long>(i)];
        size_t j = i;
        // The strict comparison stops at an equal x, which keeps the sort stable.
        while (j > 0 && from[static_cast<long>(j) - 1].curX > t.curX) {
            from[static_cast<long>(j)] = from[static_cast<long>(j) - 1];
            --j;
        }
        from[static_cast<long>(j)] = t;
        moves += i - j;
        if (moves > budget) break;
    }
    if (i >= n) return;
    // Bottom-up merge sort through the scratch list (what the insertion sort did keeps equal x
    // in their order, so the result is the same).
    activeScratch_.resize(n);
    auto src = from, dst = activeScratch_.begin();
    bool inScratch = false;
    const auto less = [](const ActiveEdge& a, const ActiveEdge& b) { return a.curX < b.curX; };
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped to n, so a tail without a partner is merged with an empty
            // range, that is, copied along.
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::merge(src + static_cast<long>(lo), src + static_cast<long>(mid), src + static_cast<long>(mid),
                       src + static_cast<long>(hi), dst + static_cast<long>(lo), less);
        }
        std::swap(src, dst);
        inScratch = !inScratch;
    }
    // After an odd number of passes the result sits in the scratch list: 5 edges take widths 1, 2
    // and 4, three passes. The run may be only part of active_, so it is copied back and the
    // vectors are not swapped.
    if (inScratch) std::copy(src, src + static_cast<long>(n), from);
}

// Moves an edge on to row y. Rows must come in increasing order, since the state of a curve only
// runs forward.
void RasterContext::StepActive(ActiveEdge& a, int64_t y) const {
    if (StepStraight(a)) return;
    const EdgeRecord& e = *a.rec;
    const int64_t x0 = e.x0 >> kEdgeFractionBits, y0 = e.y0 >> kEdgeFractionBits;
    const int64_t target = ((y - y0) << 16) + 0x8000;  // the row's centre
    // Small steps are taken until the curve reaches the row's centre. The counter bounds the loop;
    // once it is used up, x stays where the last step left it.
    while (a.fy < target && a.steps >= 0) {
        // The offsets carry 16 fraction bits and the increments 24, hence the shift by 8. Position
        // moves before its increment is updated.
        a.fx += a.dx >> 8;
        a.dx += a.ddx;
        a.fy += a.dy >> 8;
        a.dy += a.ddy;
        --a.steps;
    }
    a.curX = x0 + ((a.fx + 0x8000) >> 16);
}

// Paints what was collected since ResetBuckets. Edges are sorted into one bucket for each
// sub-scanline, then the rows are walked top to bottom, either through the sample masks or through
// the coverage runs.
void RasterContext::Paint() {
    if (edgeList_.empty() || rowMin_ >= clipYMax) return;
    runs_.clear();
    stackArena_.clear();
    firstRun_ = -1;
    // Only the rows the edges reach, from the start of a pixel row to the end of one.
    const int32_t y0 = static_cast<int32_t>(rowMin_) & ~3;
    // Whole pixel rows are needed because the output is written only after the fourth
    // sub-scanline. Edges reaching rows 10 to 16 (rowEnd_ = 17) give y0 = 8 and y1 = 20.
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(clipYMax, (rowEnd_ + 3) & ~int64_t{3}));
    if (y1 <= y0) return;
    bucketHead_.assign(static_cast<size_t>(y1 - y0), -1);
    edgeNext_.assign(edgeList_.size(), -1);
    // Each bucket is a linked list through edgeNext_. Inserting at the head while walking
    // backwards leaves every list in the order the edges were added, which the stable sorts then
    // keep for equal x.
    for (size_t i = edgeList_.size(); i-- > 0;) {
        if (edgeRow_[i] >= y1) continue;
        const size_t b = static_cast<size_t>(edgeRow_[i] - y0);
        edgeNext_[i] = bucketHead_[b];
        bucketHead_[b] = static_cast<int32_t>(i);
    }
    // The mask path needs a single solid fill of mode 0, a target that may be read, and a
    // premultiplied colour, as it blends packed pixels without clamping.
    if (maskSweep && passKind_ == PassKind::SingleFill && readBack && single_->kind == kFillSolid &&
        single_->mode == 0 && ValidPremultiplied(single_->colour)) {
        PaintMasks(y0, y1);
        active_.clear();
        return;
    }
    for (int32_t y = y0; y < y1; ++y) {
        const size_t kept = active_.size();
        for (int32_t i = bucketHead_[static_cast<size_t>(y - y0)]; i >= 0; i = edgeNext_[static_cast<size_t>(i)]) {
            ActiveEdge a;
            a.rec = edgeList_[static_cast<size_t>(i)];
            SetupActive(a, y);
            active_.push_back(a);
        }
        SortActiveByX(active_.size() - kept);
        if (!active_.empty()) PaintScanline(y);
        if ((y & 3) == 3) ResolveRuns(y >> 2);
    }
    // Edges that continue below the last painted row are still active here.
    active_.clear();
    fills_.clear();
}

// One solid fill: every sub-scanline marks its crossings (or, for wound outlines, the starts
// and ends of its inside spans) in the sample masks; the masks of a pixel row are then swept
// left to right, the parity of the crossings so far giving each sample, the count of samples
// the pixel's coverage. The bytes are those of the coverage runs: a pixel with k of its 16
// samples covered gets (channel * k + 8) >> 4 over it.
void RasterContext::PaintMasks(int32_t y0, int32_t y1) {
    // One mask of 16 bits for each pixel of the clip's width.
    const size_t cells = static_cast<size_t>((clipXMax - clipXMin) >> 2);
    if (masks_.size() < cells) masks_.assign(cells, 0);  // zero again after every sweep
    // An empty range: any mark will lower the minimum and raise the maximum. A negative maskMax_
    // means no marks are pending, which SweepMasks and the destructor both test.
    maskMin_ = INT32_MAX;
    maskMax_ = -1;
    sweptMin_ = 0;
    sweptMax_ = -1;
    const WideColour& c = single_->colour;
    // The colour for every possible sample count, computed once. A channel of 200 with 4 samples
    // gives (800 + 8) >> 4 = 50, and with 16 samples 200 again.
    for (uint32_t k = 0; k <= 16; ++k) {
        partial_[k] = PackPixel({(c.b * k + 8) >> 4, (c.g * k + 8) >> 4, (c.r * k + 8) >> 4, (c.a * k + 8) >> 4});
    }
    for (int32_t y = y0; y < y1; ++y) {
        const size_t kept = active_.size();
        for (int32_t i = bucketHead_[static_cast<size_t>(y - y0)]; i >= 0; i = edgeNext_[static_cast<size_t>(i)]) {
            ActiveEdge a;
            a.rec = edgeList_[static_cast<size_t>(i)];
            a.role = static_cast<int8_t>(SingleFillRole(*a.rec, single_));
            SetupActive(a, y);
            active_.push_back(a);
        }
        const int32_t sub = y & 3;
        if (sub == 0 && sweptMax_ >= 0) {
            // The pixels this row will likely blend, where the row above was swept: fetched
            // while the sub-scanlines are marked.
            row_ = y >> 2;
            // RowPtr depends on row_, so it had to be set first. The range swept on the row above
            // serves as the guess for this one.
            const uint32_t* p = RowPtr() + (clipXMin >> 2);
            for (int32_t i = sweptMin_; i <= sweptMax_; i += 16) __builtin_prefetch(p + i, 1);
            __builtin_prefetch(p + sweptMax_, 1);
        }
        // Edges that go on are moved down over those that have ended, so the list is compacted
        // during the same pass.
        size_t keep = 0;
        if (!winding_) {
            // Crossings toggle: their order does not matter.
            for (size_t i = 0; i < active_.size(); ++i) {
                ActiveEdge& a = active_[i];
                if (a.role != 0) ToggleSample(a.curX, sub);
                if (y + 1 < a.endY) {
                    Step(a, y + 1);
                    if (keep != i) active_[keep] = a;
                    ++keep;
                }
            }
        } else {
            // Winding depends on order, so here the edges must be sorted, unlike in the toggling
            // branch.
            SortActiveByX(active_.size() - kept);
            int32_t wind = 0;
            for (size_t i = 0; i < active_.size(); ++i) {
                ActiveEdge& a = active_[i];
                if (a.role != 0) {
                    // Marks go only where the count leaves zero and where it returns to it.
                    // Directions +1, +1, -1, -1 at x = 4, 8, 12, 16 mark just 4 and 16, so
                    // overlapping outlines form one span.
                    if (wind == 0) ToggleSample(a.curX, sub);
                    wind += a.rec->direction;
                    if (wind == 0) ToggleSample(a.curX, sub);
                }
                if (y + 1 < a.endY) {
                    Step(a, y + 1);
                    if (keep != i) active_[keep] = a;
                    ++keep;
                }
            }
        }
        active_.resize(keep);
        if (sub == 3) SweepMasks(y >> 2);
    }
}

// Flips the bit of one sample, four bits to each sub-scanline. An x of 6 from the clip's left on
// sub-scanline 2 lands in cell 1, bit 2 * 4 + 2 = 10. Crossings left of the clip are moved to its
// first sample, where they still switch the parity of the row; those at or past the right side
// affect nothing visible. Two crossings on one sample cancel.
void RasterContext::ToggleSample(int64_t x, int32_t sub) {
    if (x >= clipXMax) return;
    const int32_t xi = static_cast<int32_t>(std::max<int64_t>(x, clipXMin) - clipXMin);
    const int32_t cell = xi >> 2;
    masks_[static_cast<size_t>(cell)] ^= static_cast<uint16_t>(1u << (sub * 4 + (xi & 3)));
    maskMin_ = std::min(maskMin_, cell);
    maskMax_ = std::max(maskMax_, cell);
}

void RasterContext::SweepMasks(int32_t row) {
    // No crossings means nothing is covered, and the next row gets no prefetch.
    if (maskMax_ < 0) {
        sweptMax_ = -1;
        return;
    }
    row_ = row;
    uint32_t* const p = RowPtr() + (clipXMin >> 2);
    const int32_t cells = (clipXMax - clipXMin) >> 2;
    const bool opaque = single_->colour.a == 255;
    const uint32_t solid = partial_[16];
    // Paints a stretch of pixels without crossings, which all share the coverage carried in from
    // the left. Full opaque coverage overwrites them without reading.
    auto stretch = [&](int32_t from, int32_t to, uint32_t covered) {
        const int k = CountSamples(covered);
        if (k == 0) return;
        if (k == 16 && opaque) {
            std::fill(p + from, p + to, solid);
            return;
        }
        const uint32_t v = partial_[k];
        for (int32_t i = from; i < to; ++i) p[i] = OverPacked(p[i], v);
    };
    uint32_t carry = 0;  // per sub-scanline nibble: all ones when inside at the cell's left side
    int32_t i = maskMin_;
    while (i <= maskMax_) {
        uint32_t t = masks_[static_cast<size_t>(i)];
        if (t == 0) {
            int32_t j = i + 1;
            while (j <= maskMax_ && masks_[static_cast<size_t>(j)] == 0) ++j;
            stretch(i, j, carry);
            i = j;
            continue;
        }
        // Restores the rule that the masks are zero between rows, and does so while the cell is at
        // hand.
        masks_[static_cast<size_t>(i)] = 0;
        // Parity of the crossings up to each sample column, within each nibble, then across.
        t ^= (t << 1) & 0xEEEEu;
        // With one crossing at column 1 the nibble 0010 becomes 0110 after the first shift and
        // 1110 after this one: columns 1 to 3 are inside. The constants keep bits from leaking
        // into the next sub-scanline's nibble.
        t ^= (t << 2) & 0xCCCCu;
        // A sub-scanline already inside at the cell's left has all four of its bits inverted.
        t ^= carry;
        // The last column of each nibble tells whether the next pixel starts inside; multiplying
        // by 0xF spreads that one bit over the nibble.
        carry = ((t >> 3) & 0x1111u) * 0xFu;
        if (t != 0) {
            const int k = CountSamples(t);
            p[i] = k == 16 && opaque ? solid : OverPacked(p[i], partial_[k]);
        }
        ++i;
    }
    // A fill whose closing crossing lies beyond the right side is still open here and is painted
    // to the clip's edge.
    stretch(maskMax_ + 1, cells, carry);
    sweptMin_ = maskMin_;
    sweptMax_ = carry != 0 ? cells - 1 : maskMax_;
    maskMin_ = INT32_MAX;
    maskMax_ = -1;
}

// Walks the sorted edges of one sub-scanline from left to right. fills_ holds exactly the fills
// whose inside count is not zero; whenever the visible part of that list is about to change, the
// span up to there is recorded first.
void RasterContext::PaintScanline(int32_t y) {
    subY_ = y & 3;
    // Spans come with increasing x, so the cursor passes once along the row's runs and is never
    // moved back within a sub-scanline.
    cursor_ = firstRun_;
    prevX_ = clipXMin;
    size_t keep = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        ActiveEdge& a = active_[i];
        const EdgeRecord& e = *a.rec;
        const int64_t x = a.curX;
        auto toggle = [&](FillRecord* f) {
            if (f == nullptr) return;
            if (f->inside == 0) {
                BeginFill(f, x);
                f->inside = 1;
            } else {
                EndFill(f, x);
                f->inside = 0;
            }
        };
        switch (e.rule) {
            case 0:
                // Both sides switch at the same x. The first change records the span up to x; the
                // second finds prevX_ already there and records nothing more.
                toggle(e.fill0);
                toggle(e.fill1);
                break;
            case 1:
                toggle(e.fill0);
                break;
            default:
                if (FillRecord* f = e.fill0) {
                    // A full 32-bit winding count: any number of overlapping outlines.
                    if (f->inside == 0) {
                        // The fill is opened only on leaving zero and closed only on returning to
                        // it; counts between them just nest.
                        BeginFill(f, x);
                        f->inside += e.direction;
                    } else {
                        f->inside += e.direction;
                        if (f->inside == 0) EndFill(f, x);
                    }
                }
                break;
        }
        if (y + 1 < a.endY) {
            StepActive(a, y + 1);
            active_[keep++] = a;
        }
    }
    active_.resize(keep);
    // Fills may still be open because AddEdges left out edges right of the clip. They are painted
    // to its right side, then reset so that the next sub-scanline starts outside everything.
    if (!fills_.empty()) EmitSpan(clipXMax);
    for (FillRecord* f : fills_) f->inside = 0;
    fills_.clear();
}

// Inserts a fill into the list, which runs from the largest key, the topmost fill, to the
// smallest. If an opaque fill lies above the new one, the visible stack does not change and the
// current span simply goes on.
void RasterContext::BeginFill(FillRecord* f, int64_t x) {
    size_t i = 0;
    bool hidden = false;
    while (i < fills_.size() && fills_[i]->key >= f->key) {
        if (!fills_[i]->transparent) hidden = true;
        ++i;
    }
    // The span left of x must be recorded with the list as it was before the new fill joins it.
    if (!hidden) EmitSpan(x);
    fills_.insert(fills_.begin() + static_cast<long>(i), f);
}

void RasterContext::EndFill(FillRecord* f, int64_t x) {
    size_t i = 0;
    bool hidden = false;
    while (i < fills_.size() && fills_[i] != f) {
        if (!fills_[i]->transparent) hidden = true;
        ++i;
    }
    if (i == fills_.size()) return;
    // The fill is still in the list at this point, as it covers the span that ends here.
    if (!hidden) EmitSpan(x);
    fills_.erase(fills_.begin() + static_cast<long>(i));
}

// Returns an index, not a reference: growing runs_ may move its elements.
int32_t RasterContext::NewRun(const Run& from) {
    runs_.push_back(from);
    return static_cast<int32_t>(runs_.size() - 1);
}

// Cuts a run at x into [xs, x) and [x, xe). Both halves keep the stacks recorded so far, and the
// new one is linked directly behind the old.
int32_t RasterContext::SplitRun(int32_t run, int32_t x) {
    Run copy = runs_[static_cast<size_t>(run)];
    copy.xs = x;
    const int32_t n = NewRun(copy);
    // Looked up only after NewRun, since adding an element may have moved the vector's storage.
    Run& old = runs_[static_cast<size_t>(run)];
    old.xe = x;
    old.next = n;
    return n;
}

// Records the current fills over [prevX_, x) into the runs of the pixel row. The runs are a linked
// list that divides the clip's width without gaps, split wherever a span begins or ends.
void RasterContext::EmitSpan(int64_t xIn) {
    const int32_t x = static_cast<int32_t>(std::clamp<int64_t>(xIn, clipXMin, clipXMax));
    const int32_t xs = static_cast<int32_t>(prevX_);
    // Moves on even when no fill is open, so that the next span starts at this edge.
    prevX_ = std::max<int64_t>(prevX_, x);
    if (fills_.empty() || xs >= x) return;
    // The first span of a pixel row creates one empty run over the whole clip. With a clip of 0 to
    // 400, a span from 10 to 30 then splits it into [0, 10), [10, 30) and [30, 400), of which only
    // the middle one gets the stack.
    if (firstRun_ < 0) {
        Run r;
        r.xs = clipXMin;
        r.xe = clipXMax;
        firstRun_ = cursor_ = NewRun(r);
    }
    while (cursor_ >= 0 && runs_[static_cast<size_t>(cursor_)].xe <= xs) cursor_ = runs_[static_cast<size_t>(cursor_)].next;
    if (cursor_ < 0) return;
    if (runs_[static_cast<size_t>(cursor_)].xs < xs) cursor_ = SplitRun(cursor_, xs);
    while (cursor_ >= 0 && runs_[static_cast<size_t>(cursor_)].xs < x) {
        if (runs_[static_cast<size_t>(cursor_)].xe > x) {
            // The split comes before AddStack, otherwise the right part would inherit a stack for
            // this sub-scanline that does not cover it.
            const int32_t right = SplitRun(cursor_, x);
            AddStack(runs_[static_cast<size_t>(cursor_)]);
            cursor_ = right;
            break;
        }
        AddStack(runs_[static_cast<size_t>(cursor_)]);
        cursor_ = runs_[static_cast<size_t>(cursor_)].next;
    }
}

// Notes the visible stack of the current sub-scanline in a run. The fills go into a shared arena
// and the run keeps offsets, which stay valid when the arena grows.
void RasterContext::AddStack(Run& run) {
    const int32_t s = subY_;
    const int32_t off = static_cast<int32_t>(stackArena_.size());
    // Every transparent fill down to the first opaque one; no fixed limit.
    for (FillRecord* f : fills_) {
        stackArena_.push_back(f);
        // Stays 0 only while every recorded fill has kind 0; ResolveRuns then uses one colour for
        // the whole run.
        run.perPixel |= f->kind;
        if (!f->transparent) break;
        run.transparent = true;
    }
    const int32_t len = static_cast<int32_t>(stackArena_.size()) - off;
    if (len == 0) return;
    run.off[s] = off;
    run.len[s] = len;
    if (run.first < 0) {
        run.first = s;
    } else if (run.allSame) {
        // Stacks are compared by fill pointer with the first one recorded. While they all agree,
        // the colour has to be worked out only once for the run.
        const int32_t f = run.first;
        if (run.len[f] != len || stackArena_[size_t(run.off[f])] != stackArena_[size_t(off)] ||
            (len > 1 && !std::equal(stackArena_.begin() + run.off[f], stackArena_.begin() + run.off[f] + len, stackArena_.begin() + off))) {
            run.allSame = false;
        }
    }
    // Spans of one sub-scanline do not overlap, so a run is counted at most once for each and
    // count stays at 4 or below.
    ++run.count;
}

uint32_t* RasterContext::RowPtr() const {
    // In a bottom-up bitmap the top row is stored last: of 100 rows, row 0 is found at 99. row_
    // must be set before any call.
    const int64_t r = target_.bottomUp ? target_.height - 1 - row_ : row_;
    return reinterpret_cast<uint32_t*>(target_.pixels + r * target_.rowBytes);
}

// When the target may not be read, white with zero alpha stands in for its pixels.
void RasterContext::ReadSpan(int32_t x, int32_t n, WideColour* buf) const {
    if (!readBack) {
        std::fill(buf, buf + n, WideColour{255, 255, 255, 0});
        return;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(RowPtr() + x);
    for (int32_t i = 0; i < n; ++i, p += 4) buf[i] = {p[0], p[1], p[2], p[3]};
}

// With blend off, the colours are stored as they are. With blend on, each is laid over the target
// unless its alpha is 255, which would hide it anyway.
void RasterContext::WriteSpan(int32_t x, int32_t n, const WideColour* buf, bool blend) {
    uint8_t* p = reinterpret_cast<uint8_t*>(RowPtr() + x);
    for (int32_t i = 0; i < n; ++i, p += 4) {
        WideColour c = buf[i];
        if (blend && c.a != 255) {
            const WideColour d = readBack ? WideColour{p[0], p[1], p[2], p[3]} : WideColour{255, 255, 255, 0};
            c = Blend(d, c);
        }
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        p[3] = static_cast<uint8_t>(c.a);
    }
}

// Takes the packed route when the colour allows it; others go through WriteSpan, whose Blend
// clamps each channel.
void RasterContext::BlendPixel(int32_t x, const WideColour& c) {
    if (readBack && ValidPremultiplied(c)) {
        uint32_t* p = RowPtr() + x;
        *p = c.a == 255 ? PackPixel(c) : OverPacked(*p, PackPixel(c));
        return;
    }
    WriteSpan(x, 1, &c, true);
}

// Adds to sum the colour of the run at pixel x, once for each covered sub-scanline. Uncovered ones
// add nothing, so the alpha sum carries the coverage as well.
void RasterContext::StackColour(const Run& run, int32_t x, int32_t row, uint32_t sum[4]) {
    auto one = [&](int32_t s, uint32_t mul) {
        FillRecord* const* st = stackArena_.data() + run.off[s];
        const int32_t n = run.len[s];
        WideColour c;
        // Without any transparent fill each recorded stack holds exactly one fill, because
        // AddStack stops at the first opaque one.
        if (!run.transparent) {
            c = st[0]->ColourAt(x, row);
            if (st[0]->kind != kFillSolid) c.a = 255;
        } else {
            // Starts from the deepest fill and lays the upper ones over it in turn.
            c = st[n - 1]->ColourAt(x, row);
            for (int32_t i = n - 2; i >= 0; --i) c = Blend(c, st[i]->ColourAt(x, row));
        }
        sum[0] += c.b * mul;
        sum[1] += c.g * mul;
        sum[2] += c.r * mul;
        sum[3] += c.a * mul;
    };
    // Equal stacks give equal colours, so one evaluation is multiplied by the number of
    // sub-scanlines.
    if (run.allSame) {
        one(run.first, run.count);
        return;
    }
    for (int32_t s = 0; s < 4; ++s) {
        if (run.len[s] > 0) one(s, 1);
    }
}

// Paints pixels that have the same stack on all four sub-scanlines. With no partial coverage the
// fills can be laid one by one straight over the target's own pixels.
void RasterContext::CompositeStack(const Run& run, int32_t x0, int32_t x1, int32_t row) {
    WideColour buf[kSpan], tmp[kSpan];
    FillRecord* const* st = stackArena_.data() + run.off[run.first];
    const int32_t n = run.len[run.first];
    for (int32_t x = x0; x < x1; x += kSpan) {
        const int32_t len = std::min(kSpan, x1 - x);
        int32_t top = n - 1;
        // An opaque fill at the bottom hides the target, so nothing has to be read back.
        if (!st[n - 1]->transparent) {
            st[n - 1]->SpanColours(x, row, len, buf);
            --top;
        } else {
            ReadSpan(x, len, buf);
        }
        for (int32_t i = top; i >= 0; --i) {
            FillRecord* f = st[i];
            if (!f->transparent) {
                f->SpanColours(x, row, len, buf);
                continue;
            }
            f->SpanColours(x, row, len, tmp);
            for (int32_t k = 0; k < len; ++k) buf[k] = Blend(buf[k], tmp[k]);
        }
        // Blending is off because the buffer already contains the target's share.
        WriteSpan(x, len, buf, false);
    }
}

// Turns the runs of a finished pixel row into pixels. Whole pixels are written directly, while
// pixels that runs cover only in part are collected in acc until the walk moves on to another
// pixel.
void RasterContext::ResolveRuns(int32_t row) {
    if (firstRun_ < 0) return;
    row_ = row;
    uint32_t acc[4] = {0, 0, 0, 0};
    int32_t accX = -1;
    auto flush = [&]() {
        // An alpha sum of zero would leave the target unchanged. For opaque red over 4 of 16
        // samples the sum is 1020, and (1020 + 8) >> 4 gives 64.
        if (accX >= 0 && acc[3] != 0) {
            // Rounded, so partial pixels keep their share of the coverage on average.
            BlendPixel(accX, WideColour{(acc[0] + 8) >> 4, (acc[1] + 8) >> 4, (acc[2] + 8) >> 4, (acc[3] + 8) >> 4});
        }
        acc[0] = acc[1] = acc[2] = acc[3] = 0;
    };
    // The weight is the number of sample columns covered, 1 to 4. Runs that meet inside one pixel
    // are summed before it is blended; blending them one after another would dim the earlier part
    // by the later one.
    auto accumulate = [&](const Run& run, int32_t x, uint32_t weight) {
        if (x != accX) {
            flush();
            accX = x;
        }
        uint32_t s[4] = {0, 0, 0, 0};
        StackColour(run, x, row, s);
        for (int k = 0; k < 4; ++k) acc[k] += s[k] * weight;
    };
    WideColour buf[kSpan];
    for (int32_t ri = firstRun_; ri >= 0; ri = runs_[static_cast<size_t>(ri)].next) {
        const Run& run = runs_[static_cast<size_t>(ri)];
        if (run.count == 0) continue;
        int32_t x0 = run.xs >> 2;
        // A run from 10 to 30 gives x0 = 2, f0 = 2, x1 = 7, f1 = 2: pixel 2 with two columns,
        // pixels 3 to 6 whole, pixel 7 with two columns.
        const int32_t f0 = run.xs & 3, x1 = run.xe >> 2, f1 = run.xe & 3;
        // Both ends fall within one pixel, so no whole pixels follow.
        if (x0 == x1) {
            accumulate(run, x0, static_cast<uint32_t>(f1 - f0));
            continue;
        }
        if (f0 != 0) {
            accumulate(run, x0, static_cast<uint32_t>(4 - f0));
            ++x0;
        }
        // Runs of one solid colour: packed pixels, no span buffers.
        if (run.perPixel == 0 && x0 < x1 && (!run.transparent || run.allSame)) {
            WideColour c;
            if (run.allSame && run.count == 4) {
                c = stackArena_[static_cast<size_t>(run.off[run.first])]->colour;
                if (run.transparent && run.len[run.first] > 1) c.a = 256;  // not a single fill: the general path
            } else {
                // Averages over all four sub-scanlines, uncovered ones included: a channel of 200
                // on three of them gives (600 + 2) >> 2 = 150.
                uint32_t sum[4] = {0, 0, 0, 0};
                StackColour(run, x0, row, sum);
                c = {(sum[0] + 2) >> 2, (sum[1] + 2) >> 2, (sum[2] + 2) >> 2, (sum[3] + 2) >> 2};
            }
            const bool single = !(run.allSame && run.count == 4 && run.transparent && run.len[run.first] > 1);
            const FillRecord* top = stackArena_[static_cast<size_t>(run.off[run.first])];
            if (single && ValidPremultiplied(c) && top->mode == 0 && readBack) {
                uint32_t* p = RowPtr() + x0;
                const uint32_t v = PackPixel(c);
                if (c.a == 255) {
                    std::fill(p, p + (x1 - x0), v);
                } else {
                    for (int32_t i = 0; i < x1 - x0; ++i) p[i] = OverPacked(p[i], v);
                }
                // The right-hand part must be collected before leaving this branch; the next run
                // may continue in the same pixel.
                if (f1 != 0) accumulate(run, x1, static_cast<uint32_t>(f1));
                continue;
            }
        }
        for (int32_t x = x0; x < x1; x += kSpan) {
            const int32_t len = std::min(kSpan, x1 - x);
            if (run.allSame && run.count == 4) {
                if (!run.transparent) {
                    stackArena_[static_cast<size_t>(run.off[run.first])]->SpanColours(x, row, len, buf);
                    WriteSpan(x, len, buf, false);
                } else {
                    CompositeStack(run, x, x + len, row);
                }
                continue;
            }
            for (int32_t i = 0; i < len; ++i) {
                // With solid fills only, the colour does not depend on x, so the first pixel's
                // result is reused for the piece.
                if (i > 0 && run.perPixel == 0) {
                    buf[i] = buf[0];
                    continue;
                }
                uint32_t s[4] = {0, 0, 0, 0};
                StackColour(run, x + i, row, s);
                buf[i] = {(s[0] + 2) >> 2, (s[1] + 2) >> 2, (s[2] + 2) >> 2, (s[3] + 2) >> 2};
            }
            // Overwrites only where all four sub-scanlines are covered by opaque fills; otherwise
            // the averaged alpha blends with the target.
            WriteSpan(x, len, buf, !(run.count == 4 && !run.transparent));
        }
        if (f1 != 0) accumulate(run, x1, static_cast<uint32_t>(f1));
    }
    // The last collected pixel has no successor to trigger its output.
    flush();
    runs_.clear();
    stackArena_.clear();
    // With firstRun_ at -1, the next pixel row starts from a fresh run over the whole clip.
    firstRun_ = cursor_ = -1;
}

}  // namespace render
