#pragma once
// Fill resolution and boolean combination of planar shapes: the parity set that decides which
// fill covers a region, and the row scan over a shape's chords that the fill resolution, the
// combinations, the winding rule and the region tracing share.
//
// Thread safety: FillParity's and ScanPieces' const functions may run on several threads at once
// while nothing changes the object; the combining and resolving calls need the shapes to themselves.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <vector>

#include "geometry/largeblocks.h"
#include "geometry/planarshape.h"
#include "geometry/sortkeys.h"
#include "model/wintypes.h"

namespace v2 {

// The set of fill indexes present an odd number of times on the way from the far left; the
// fill of a point is the largest member, or 0 when the set is empty.
class FillParity {
public:
    // Records the previous fill, toggles b and then a, and recomputes the current fill.
    void Toggle(int32_t a, int32_t b);
    void Reset();
    int32_t Current() const { return current_; }
    int32_t Previous() const { return previous_; }
    // The members in ascending order, and a state put back from them.
    const std::vector<int32_t>& Members() const { return set_; }
    void SetMembers(const int32_t* first, const int32_t* last);

private:
    void Flip(int32_t v);
    std::vector<int32_t> set_;  // sorted
    int32_t current_ = 0;
    int32_t previous_ = 0;
};

// One chord of an edge as the planar map draws it, held from its upper end (u) to its lower end
// (l) in top-to-bottom, left-to-right order.
// Forty bytes: the edge is named by its index only, so that the scan's arrays stay small.
struct ScanPiece {
    POINT u, l;
    uint32_t edgeIndex;  // index in ScanPieces::edges
    int32_t tag;         // tag of the edge's path
    int32_t line;        // line index of the edge's path
    int32_t leftFill;    // for a downward piece the larger-x side, for a horizontal one above
    int32_t rightFill;
    bool reversed;       // the edge runs from l to u
    bool IsHorizontal() const { return u.y == l.y; }
};

// The chords of every edge of a shape, with the row scan over them. A group is a run of
// coincident pieces (same ends) standing at one place of the scan, ordered by tag ascending,
// then line index descending, then creation order; its first piece is the head.
class ScanPieces {
public:
    explicit ScanPieces(Shape& shape);

    std::vector<ScanPiece, LargeBlockAllocator<ScanPiece>> pieces;
    std::vector<Edge*> edges;              // every edge of the shape, path order
    std::vector<int64_t> firstPiece;       // per edge, its first piece or -1 (no piece)
    // Per edge, set when the scan drops it: kept here, in edge order, and handed to the edges
    // afterwards in one pass, rather than written into each edge where the scan meets it.
    std::vector<uint8_t> removed;

    void Mark(const ScanPiece& p) { removed[p.edgeIndex] = 1; }

    // Visitor, per row y top to bottom, with the state (parity sets or winding) of the region
    // right of a piece saved by Save(piece) and put back by Restore(piece), Restore(-1) giving
    // the empty state of the far left:
    //   AboveHorizontal(group, n) for each group of the row's horizontals, in the state just
    //     above its left end;
    //   Below(group, n) for each group of non-horizontal pieces starting on the row, left to
    //     right, in the state just left of it below the row, then Save of its last piece;
    //   BelowHorizontal(group, n) for each horizontal group in the state just below it.
    // A piece's sides keep their regions down to its lower end, so every piece is settled once,
    // at its upper end.
    template <class Visitor>
    void Scan(Visitor& v);

    // Sets the removal mark of every edge the scan dropped; with fills, also writes fill0 and
    // fill1 of every edge that has pieces from its first piece.
    void WriteBack(bool fills);

    // The two ends of a piece (upper, lower), all that the orders of the status read.
    struct Chord {
        POINT u, l;
    };
    // Whether piece a lies left of piece b just below row y; both must span the row (upper end
    // at or above it, lower end below it).
    static bool StatusLessBelow(const Chord& a, const Chord& b, int32_t y);
    // x of the piece on row y compared with X: negative, zero or positive.
    static int CompareX(const Chord& p, int32_t y, int32_t X);

private:
    void SortGroup(uint32_t* g, size_t n);
    bool StatusLessBelow(uint32_t a, uint32_t b, int32_t y) const {
        return StatusLessBelow(Chord{pieces[a].u, pieces[a].l}, Chord{pieces[b].u, pieces[b].l}, y);
    }
    // The first place k at or after lo where before(ends of piece status[k]) is false (the
    // status partitioned by before), probing as std::partition_point does. The status is small
    // and the pieces many: each step's piece is a cache miss, so the two pieces the next step
    // may read are fetched ahead and their misses overlap this step's.
    template <class Before>
    size_t StatusPartition(const std::vector<uint32_t>& status, size_t lo, Before before) const;
};

template <class Before>
size_t ScanPieces::StatusPartition(const std::vector<uint32_t>& status, size_t lo, Before before) const {
    const uint32_t* s = status.data();
    const ScanPiece* p = pieces.data();
    size_t n = status.size() - lo;
    while (n > 0) {
        const size_t half = n / 2, rest = n - half - 1;
        if (half > 0) __builtin_prefetch(p + s[lo + half / 2]);
        if (rest > 0) __builtin_prefetch(p + s[lo + half + 1 + rest / 2]);
        const ScanPiece& m = p[s[lo + half]];
        if (before(Chord{m.u, m.l})) {
            lo += half + 1;
            n = rest;
        } else {
            n = half;
        }
    }
    return lo;
}

template <class Visitor>
void ScanPieces::Scan(Visitor& v) {
    // Non-horizontal pieces by their upper row; horizontal ones by row and x.
    std::vector<uint32_t, LargeBlockAllocator<uint32_t>> down, flat;
    for (uint32_t i = 0; i < pieces.size(); ++i) (pieces[i].IsHorizontal() ? flat : down).push_back(i);
    // By upper row and by lower row, ties by index: one 64-bit key each (the row with its sign
    // bit flipped, so that unsigned order is signed order, above the index). The scan reads the
    // rows from the keys, not from the pieces.
    std::vector<uint64_t, LargeBlockAllocator<uint64_t>> downKeys(down.size()), endKeys(down.size());
    for (size_t k = 0; k < down.size(); ++k) {
        const ScanPiece& p = pieces[down[k]];
        downKeys[k] = uint64_t(uint32_t(p.u.y) ^ 0x80000000u) << 32 | down[k];
        endKeys[k] = uint64_t(uint32_t(p.l.y) ^ 0x80000000u) << 32 | down[k];
    }
    SortKeys(downKeys);
    SortKeys(endKeys);
    const auto keyRow = [](uint64_t key) { return static_cast<int32_t>(uint32_t(key >> 32) ^ 0x80000000u); };
    const auto keyPiece = [](uint64_t key) { return static_cast<uint32_t>(key); };
    std::sort(flat.begin(), flat.end(), [&](uint32_t a, uint32_t b) {
        const ScanPiece &p = pieces[a], &q = pieces[b];
        if (p.u.y != q.u.y) return p.u.y < q.u.y;
        if (p.u.x != q.u.x) return p.u.x < q.u.x;
        if (p.l.x != q.l.x) return p.l.x < q.l.x;
        return a < b;
    });
    const auto lessBelow = [this](int32_t y) {
        return [this, y](uint32_t a, uint32_t b) { return StatusLessBelow(a, b, y); };
    };
    auto groupEnd = [&](const auto& list, size_t k, size_t end) {
        size_t e = k + 1;
        while (e < end && pieces[list[e]].u == pieces[list[k]].u && pieces[list[e]].l == pieces[list[k]].l) ++e;
        return e;
    };
    // Pieces leave the status by lower row, each found by binary search at its lower end (where
    // every piece still in the status spans that row), so that a row costs its own pieces and
    // not the whole status.
    std::vector<uint32_t> status, entering;
    std::vector<size_t> fresh;
    size_t nextDown = 0, nextFlat = 0, nextEnd = 0;
    auto removeFromStatus = [&](uint32_t piece) {
        const POINT l = pieces[piece].l;
        size_t k = StatusPartition(status, 0, [&](const Chord& c) { return CompareX(c, l.y, l.x) < 0; });
        const auto chord = [&](size_t i) { return Chord{pieces[status[i]].u, pieces[status[i]].l}; };
        while (k < status.size() && status[k] != piece && CompareX(chord(k), l.y, l.x) == 0) ++k;
        // Crossing pieces (a shape that was never planarized) leave the status out of order:
        // then the piece is looked for everywhere.
        if (k == status.size() || status[k] != piece)
            k = static_cast<size_t>(std::find(status.begin(), status.end(), piece) - status.begin());
        if (k != status.size()) status.erase(status.begin() + static_cast<std::ptrdiff_t>(k));
    };
    // Every piece ending above row y (strictly, or also on it) leaves.
    auto dropEnded = [&](int32_t y, bool onRowToo) {
        while (nextEnd < endKeys.size()) {
            const int32_t low = keyRow(endKeys[nextEnd]);
            if (low > y || (low == y && !onRowToo)) break;
            removeFromStatus(keyPiece(endKeys[nextEnd++]));
        }
    };
    // The state right of the last status piece at or left of the left end of a horizontal.
    auto restoreAtLeftEnd = [&](uint32_t horizontal, int32_t y) {
        const int32_t x0 = pieces[horizontal].u.x;
        const size_t k = StatusPartition(status, 0, [&](const Chord& c) { return CompareX(c, y, x0) <= 0; });
        v.Restore(k == 0 ? -1 : int64_t(status[k - 1]));
    };
    // Rows where pieces start; pieces that ended on rows in between leave lazily.
    while (nextDown < downKeys.size() || nextFlat < flat.size()) {
        int32_t y = INT32_MAX;
        if (nextDown < downKeys.size()) y = keyRow(downKeys[nextDown]);
        if (nextFlat < flat.size()) y = std::min(y, pieces[flat[nextFlat]].u.y);
        size_t flatEnd = nextFlat;
        while (flatEnd < flat.size() && pieces[flat[flatEnd]].u.y == y) ++flatEnd;
        // Above the row: only the row's horizontals need the state there, which is the state
        // right of the last piece at or left of their left end.
        if (flatEnd > nextFlat) dropEnded(y, false);
        for (size_t h = nextFlat; h < flatEnd;) {
            const size_t e = groupEnd(flat, h, flatEnd);
            SortGroup(&flat[h], e - h);
            restoreAtLeftEnd(flat[h], y);
            v.AboveHorizontal(&flat[h], e - h);
            h = e;
        }
        // Pieces ending on the row (or above it) leave; those starting on it enter.
        dropEnded(y, true);
        size_t downEnd = nextDown;
        while (downEnd < downKeys.size() && keyRow(downKeys[downEnd]) == y) ++downEnd;
        // Entering pieces go in left to right by binary search, so that each later one lands
        // after the earlier ones and their recorded places stay valid.
        fresh.clear();
        if (downEnd > nextDown) {
            entering.clear();
            for (size_t k = nextDown; k < downEnd; ++k) entering.push_back(keyPiece(downKeys[k]));
            // Mostly one or two pieces: a stable insertion sort, the buffer-using sort beyond.
            if (entering.size() <= 16) {
                const auto less = lessBelow(y);
                for (size_t k = 1; k < entering.size(); ++k) {
                    const uint32_t piece = entering[k];
                    size_t j = k;
                    for (; j > 0 && less(piece, entering[j - 1]); --j) entering[j] = entering[j - 1];
                    entering[j] = piece;
                }
            } else {
                std::stable_sort(entering.begin(), entering.end(), lessBelow(y));
            }
            size_t from = 0;
            for (const uint32_t piece : entering) {
                const Chord c{pieces[piece].u, pieces[piece].l};
                // Past every member the piece does not lie left of: the upper bound.
                const size_t pos =
                    StatusPartition(status, from, [&](const Chord& m) { return !StatusLessBelow(c, m, y); });
                status.insert(status.begin() + static_cast<std::ptrdiff_t>(pos), piece);
                fresh.push_back(pos);
                from = pos + 1;
            }
        }
        nextDown = downEnd;
        // Below the row: each new group starts from the state right of its left neighbour (a
        // region keeps its state down the scan); then each horizontal group from the state
        // right of the last piece at or left of its left end.
        for (size_t f = 0; f < fresh.size();) {
            const size_t k = fresh[f];
            const size_t e = groupEnd(status, k, status.size());
            SortGroup(&status[k], e - k);
            v.Restore(k == 0 ? -1 : int64_t(status[k - 1]));
            v.Below(&status[k], e - k);
            v.Save(status[e - 1]);
            while (f < fresh.size() && fresh[f] < e) ++f;
        }
        for (size_t h = nextFlat; h < flatEnd;) {
            const size_t e = groupEnd(flat, h, flatEnd);
            restoreAtLeftEnd(flat[h], y);
            v.BelowHorizontal(&flat[h], e - h);
            h = e;
        }
        nextFlat = flatEnd;
    }
}

}  // namespace v2
