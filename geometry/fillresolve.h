#pragma once
// Fill resolution and boolean combination of planar shapes: the parity set that decides which
// fill covers a region, and the row scan over a shape's chords that the fill resolution, the
// combinations, the winding rule and the region tracing share.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <vector>

#include "geometry/planarshape.h"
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

private:
    void Flip(int32_t v);
    std::vector<int32_t> set_;  // sorted
    int32_t current_ = 0;
    int32_t previous_ = 0;
};

// One chord of an edge as the planar map draws it, held from its upper end (u) to its lower end
// (l) in top-to-bottom, left-to-right order.
struct ScanPiece {
    POINT u, l;
    Edge* edge;
    uint32_t edgeIndex;  // index in ScanPieces::edges
    bool reversed;       // the edge runs from l to u
    int32_t tag;         // tag of the edge's path
    int32_t line;        // line index of the edge's path
    int32_t leftFill;    // for a downward piece the larger-x side, for a horizontal one above
    int32_t rightFill;
    bool IsHorizontal() const { return u.y == l.y; }
};

// The chords of every edge of a shape, with the row scan over them. A group is a run of
// coincident pieces (same ends) standing at one place of the scan, ordered by tag ascending,
// then line index descending, then creation order; its first piece is the head.
class ScanPieces {
public:
    explicit ScanPieces(Shape& shape);

    std::vector<ScanPiece> pieces;
    std::vector<Edge*> edges;              // every edge of the shape, path order
    std::vector<int64_t> firstPiece;       // per edge, its first piece or -1 (no piece)

    // Visitor with, per row y (top to bottom):
    //   Above(group, n) for each group of non-horizontal pieces crossing the line just above y,
    //     left to right, with AboveHorizontal(group, n) for the row's horizontal groups at their
    //     places;
    //   then Below(group, n) and BelowHorizontal(group, n) likewise just below y.
    // StartAbove(y) and StartBelow(y) open each pass.
    template <class Visitor>
    void Scan(Visitor& v);

    // Writes fill0 and fill1 of every edge that has pieces from its first piece.
    void WriteFillsFromFirstPieces();

private:
    void SortGroup(uint32_t* g, size_t n);
    bool StatusLessBelow(uint32_t a, uint32_t b, int32_t y) const;
    // x of piece i on line y compared with X: negative, zero or positive.
    int CompareX(uint32_t i, int32_t y, int32_t X) const;

    std::vector<int32_t> rows_;
};


template <class Visitor>
void ScanPieces::Scan(Visitor& v) {
    // Non-horizontal pieces by their upper row; horizontal ones by row and x.
    std::vector<uint32_t> down, flat;
    for (uint32_t i = 0; i < pieces.size(); ++i) (pieces[i].IsHorizontal() ? flat : down).push_back(i);
    std::sort(down.begin(), down.end(), [&](uint32_t a, uint32_t b) {
        return pieces[a].u.y < pieces[b].u.y || (pieces[a].u.y == pieces[b].u.y && a < b);
    });
    std::sort(flat.begin(), flat.end(), [&](uint32_t a, uint32_t b) {
        const ScanPiece &p = pieces[a], &q = pieces[b];
        if (p.u.y != q.u.y) return p.u.y < q.u.y;
        if (p.u.x != q.u.x) return p.u.x < q.u.x;
        if (p.l.x != q.l.x) return p.l.x < q.l.x;
        return a < b;
    });
    std::vector<uint32_t> status, merged;
    size_t nextDown = 0, nextFlat = 0;
    for (const int32_t y : rows_) {
        size_t flatEnd = nextFlat;
        while (flatEnd < flat.size() && pieces[flat[flatEnd]].u.y == y) ++flatEnd;
        // Groups of the row's horizontals.
        for (size_t k = nextFlat; k < flatEnd;) {
            size_t e = k + 1;
            while (e < flatEnd && pieces[flat[e]].u.x == pieces[flat[k]].u.x &&
                   pieces[flat[e]].l.x == pieces[flat[k]].l.x) {
                ++e;
            }
            SortGroup(&flat[k], e - k);
            k = e;
        }
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) {
                v.StartAbove(y);
            } else {
                // Pieces ending on the row leave; those starting on it enter.
                size_t w = 0;
                for (size_t k = 0; k < status.size(); ++k) {
                    if (pieces[status[k]].l.y > y) status[w++] = status[k];
                }
                status.resize(w);
                size_t downEnd = nextDown;
                while (downEnd < down.size() && pieces[down[downEnd]].u.y == y) ++downEnd;
                if (downEnd > nextDown) {
                    std::vector<uint32_t> entering(down.begin() + static_cast<std::ptrdiff_t>(nextDown),
                                                   down.begin() + static_cast<std::ptrdiff_t>(downEnd));
                    std::stable_sort(entering.begin(), entering.end(),
                                     [&](uint32_t a, uint32_t b) { return StatusLessBelow(a, b, y); });
                    merged.clear();
                    merged.reserve(status.size() + entering.size());
                    std::merge(status.begin(), status.end(), entering.begin(), entering.end(),
                               std::back_inserter(merged),
                               [&](uint32_t a, uint32_t b) { return StatusLessBelow(a, b, y); });
                    status.swap(merged);
                }
                nextDown = downEnd;
                v.StartBelow(y);
            }
            size_t k = 0, h = nextFlat;
            while (k < status.size() || h < flatEnd) {
                // A horizontal group comes after every piece whose x on the line is at or left of
                // its left end.
                if (h < flatEnd && (k == status.size() || CompareX(status[k], y, pieces[flat[h]].u.x) > 0)) {
                    size_t e = h + 1;
                    while (e < flatEnd && pieces[flat[e]].u.x == pieces[flat[h]].u.x &&
                           pieces[flat[e]].l.x == pieces[flat[h]].l.x) {
                        ++e;
                    }
                    if (pass == 0) v.AboveHorizontal(&flat[h], e - h);
                    else v.BelowHorizontal(&flat[h], e - h);
                    h = e;
                    continue;
                }
                size_t e = k + 1;
                while (e < status.size() && pieces[status[e]].u == pieces[status[k]].u &&
                       pieces[status[e]].l == pieces[status[k]].l) {
                    ++e;
                }
                SortGroup(&status[k], e - k);
                if (pass == 0) v.Above(&status[k], e - k);
                else v.Below(&status[k], e - k);
                k = e;
            }
        }
        nextFlat = flatEnd;
    }
}

}  // namespace v2
