#pragma once
// Fill resolution and boolean combination of planar shapes: the parity set that decides which
// fill covers a region, and the row scan over a shape's chords that the fill resolution, the
// combinations, the winding rule and the region tracing share.
//
// Thread safety: FillParity's, ScanStatus' and ScanPieces' const functions may run on several
// threads at once while nothing changes the object; the combining and resolving calls need the
// shapes to themselves.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <memory>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/largeblocks.h"
#include "geometry/planarshape.h"
#include "geometry/scratch.h"
#include "geometry/sortkeys.h"
#include "model/wintypes.h"

namespace v2 {

// The set of fill indexes present an odd number of times on the way from the far left; the
// fill of a point is the largest member, or 0 when the set is empty. The members 0 to 63 (all
// of them in most shapes) are bits of one word, so that a toggle and the largest member take
// no branch and a saved state is one word; the others are held apart, in ascending order.
class FillParity {
public:
    // Records the previous fill, toggles b and then a, and recomputes the current fill.
    void Toggle(int32_t a, int32_t b);
    void Reset();
    int32_t Current() const { return current_; }
    int32_t Previous() const { return previous_; }
    // The state as the bits of the members 0 to 63 and the other members (ascending), and a
    // state put back from them.
    uint64_t LowMembers() const { return low_; }
    const std::vector<int32_t>& OtherMembers() const { return others_; }
    void SetMembers(uint64_t low, const int32_t* first, const int32_t* last);

private:
    void Flip(int32_t v);
    void FlipOther(int32_t v);
    int32_t Largest() const;
    uint64_t low_ = 0;
    std::vector<int32_t> others_;  // sorted
    int32_t current_ = 0;
    int32_t previous_ = 0;
};

// The combination Shape::Merge, Intersect or Subtract makes when no direct path applies: the
// planarization and the scan, even where the shapes do not meet, so that the direct results can
// be compared with it. The edges come out as those operations leave them (the result is not
// noted resolved).
enum class CombineOp { Merge, Intersect, Subtract };
void CombineByScan(Shape& shape, const Shape& other, CombineOp op);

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

// The row scan's status: the pieces spanning the scan's row, left to right, each beside its ends
// so that the searches read small arrays and never the pieces. The entries are held in blocks of
// at most kBlock, in order, so that an entry entering or leaving moves the rest of its own block
// only, never the whole status; the blocks' sizes are summed in a Fenwick tree, which finds the
// entry of a place (its rank) in log steps. So a row costs its own changes (each at most a
// block's moves and a binary search), however large the status and wherever the changes fall. A
// block whose entries grow past kBlock is split in two, and one that runs low is merged into a
// neighbour; either rebuilds the list of blocks and its tree (a few thousand blocks for a million
// entries), once per many changes. The slots of the last pieces to leave, if they stood side by side,
// are left open until another change comes: pieces entering just there (the next pieces of the
// chains through a vertex, mostly) take them, and nothing moves. Every probe of a search, entry
// moved or read to find a piece and block renumbered is counted in Steps().
class ScanStatus {
public:
    struct Chord {
        POINT u, l;
        bool operator==(const Chord& o) const { return u == o.u && l == o.l; }
    };
    static constexpr uint32_t kBlock = 512;

    // Empties the status, for pieces numbered below pieceCount.
    void Reset(size_t pieceCount);
    // Empties it for the next scan, keeping its memory while the budget has room.
    void Recycle(ScratchBudget& budget);
    uint64_t Steps() const { return steps_; }
    size_t Size() const { return size_; }

    uint32_t PieceAt(size_t rank) {
        Settle();
        const Place p = At(rank);
        return block(order_[p.block]).piece[p.at];
    }
    // The place of the piece (it must be in the status); group receives it and the pieces after
    // it with the same ends.
    size_t Group(uint32_t piece, std::vector<uint32_t>& group);
    // The first place at or after from whose entry's ends fail before (the status partitioned
    // by before from there on), or Size(): probing exactly as a binary search over one array
    // does, so that the place is the same where the status is not partitioned either.
    template <class Before>
    size_t Partition(size_t from, const Before& before);
    // Puts the piece in at the place (before the entry there).
    void Insert(size_t rank, uint32_t piece, const Chord& chord);
    void Erase(uint32_t piece);
    // Writes the pieces over the n entries from the place on (entries with the same ends
    // reordered).
    void Rewrite(size_t rank, const uint32_t* pieces, size_t n);

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Block {
        uint32_t size = 0;  // the slots in use, the open ones included
        uint32_t piece[kBlock];
        Chord chord[kBlock];
    };
    // A block by its index in the list and an offset in it: the slot (At), or the entry
    // counting the entries only (AtEntry).
    struct Place {
        uint32_t block, at;
    };
    uint32_t Entries(uint32_t index) const {
        const uint32_t id = order_[index];
        return block(id).size - (id == gapId_ ? gapLen_ : 0);
    }
    Place AtEntry(size_t rank) const {
        uint32_t at = 0;
        size_t rest = rank;
        for (uint32_t step = treeTop_; step > 0; step >>= 1) {
            if (at + step <= order_.size() && tree_[at + step] <= rest) {
                at += step;
                rest -= tree_[at];
            }
        }
        return Place{at, static_cast<uint32_t>(rest)};
    }
    // The slot of the entry at a place below Size().
    Place At(size_t rank) const {
        Place p = AtEntry(rank);
        if (order_[p.block] == gapId_ && p.at >= gapAt_) p.at += gapLen_;
        return p;
    }
    // The entries in the blocks before index `block`.
    size_t EntriesBefore(uint32_t block) const {
        size_t sum = 0;
        for (uint32_t i = block; i > 0; i -= i & (0 - i)) sum += tree_[i];
        return sum;
    }
    void Grow(uint32_t block, int32_t by) {
        for (uint32_t i = block + 1; i <= order_.size(); i += i & (0 - i)) tree_[i] += uint32_t(by);
    }
    // The slot of the piece in block id, looked for from where it was put.
    uint32_t Find(uint32_t id, uint32_t piece);
    // Closes the open slots, moving the entries after them.
    void Settle();
    // A new empty block put at index `index` of the list, or the empty one there taken out;
    // either rebuilds the tree.
    uint32_t AddBlock(uint32_t index);
    void RemoveBlock(uint32_t index);
    void Rebuild(uint32_t from);

    Block& block(uint32_t id) { return *blocks_[id]; }
    const Block& block(uint32_t id) const { return *blocks_[id]; }

    std::vector<std::unique_ptr<Block>> blocks_;  // by id, each apart: none moves when more come
    std::vector<uint32_t> order_;     // the ids in order, never empty
    std::vector<uint32_t> position_;  // per id: its index in order_
    std::vector<uint32_t> freeIds_;
    std::vector<uint32_t> tree_;      // 1-based Fenwick tree of the entries of order_'s blocks
    uint32_t treeTop_ = 1;            // the largest power of two at most order_.size()
    std::vector<uint32_t> blockOf_;   // per piece in the status: its block's id
    std::vector<uint32_t> hint_;      // per piece in the status: its slot when it was put there
    uint32_t gapId_ = kNone, gapAt_ = 0, gapLen_ = 0;  // the open slots: block id, first, count
    size_t size_ = 0;
    uint64_t steps_ = 0;
};

template <class Before>
size_t ScanStatus::Partition(size_t from, const Before& before) {
    size_t lo = from, n = size_ - lo;
    while (n > 0) {
        const Place p = AtEntry(lo);
        const uint32_t id = order_[p.block];
        const Block& b = block(id);
        if (n <= Entries(p.block) - p.at) {
            // The rest lies in this block: the same probes, read straight from it (past the
            // open slots, if they are there).
            const uint32_t open = id == gapId_ ? gapAt_ : kBlock, skip = id == gapId_ ? gapLen_ : 0;
            uint32_t at = p.at;
            while (n > 0) {
                const size_t half = n / 2;
                const uint32_t probe = at + static_cast<uint32_t>(half);
                ++steps_;
                if (before(b.chord[probe + (probe >= open ? skip : 0)])) {
                    at = probe + 1;
                    n -= half + 1;
                } else {
                    n = half;
                }
            }
            return lo + (at - p.at);
        }
        const size_t half = n / 2;
        ++steps_;
        const Place m = At(lo + half);
        if (before(block(order_[m.block]).chord[m.at])) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

// The chords of every edge of a shape, with the row scan over them. A group is a run of
// coincident pieces (same ends) standing at one place of the scan, ordered by tag ascending,
// then line index descending, then creation order; its first piece is the head.
class ScanPieces {
public:
    // The two ends of a piece (upper, lower), all that the orders of the status read.
    using Chord = ScanStatus::Chord;

private:
    template <class T>
    using Big = std::vector<T, LargeBlockAllocator<T>>;
    // The arrays of the pieces and of the scan, kept per thread (geometry/scratch.h).
    struct Scratch {
        Big<ScanPiece> pieces;
        std::vector<Edge*> edges;
        std::vector<int64_t> firstPiece;
        std::vector<uint8_t> removed;
        std::vector<POINT> flattened;
        Big<uint32_t> down, flat;
        Big<uint64_t> downKeys, endKeys, spare;
        std::vector<uint32_t> entering, fresh, group;
        ScanStatus status;
        void Recycle(ScratchBudget& budget) {
            RecycleScratchAll(budget, pieces, edges, firstPiece, removed, flattened, down, flat, downKeys, endKeys,
                              spare, entering, fresh, group);
            status.Recycle(budget);
        }
    };
    ScratchLease<Scratch> scratch_;

public:
    explicit ScanPieces(Shape& shape);
    ScanPieces(const ScanPieces&) = delete;
    ScanPieces& operator=(const ScanPieces&) = delete;

    Big<ScanPiece>& pieces = scratch_->pieces;
    std::vector<Edge*>& edges = scratch_->edges;            // every edge of the shape, path order
    std::vector<int64_t>& firstPiece = scratch_->firstPiece;  // per edge, its first piece or -1 (no piece)
    // Per edge, set when the scan drops it: kept here, in edge order, and handed to the edges
    // afterwards in one pass, rather than written into each edge where the scan meets it.
    std::vector<uint8_t>& removed = scratch_->removed;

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

    // The steps of the last scan's status (ScanStatus::Steps): its searches' probes, the entries
    // it moved and those it read to find a piece.
    uint64_t StatusSteps() const { return scratch_->status.Steps(); }

    // Sets the removal mark of every edge the scan dropped; with fills, also writes fill0 and
    // fill1 of every edge that has pieces from its first piece.
    void WriteBack(bool fills);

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
};

template <class Visitor>
void ScanPieces::Scan(Visitor& v) {
    // Non-horizontal pieces by their upper row; horizontal ones by row and x.
    auto& down = scratch_->down;
    auto& flat = scratch_->flat;
    down.clear();
    flat.clear();
    // Coordinates spanning less than 2^31 on both axes keep the exact order's products within
    // 64 bits (below).
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (uint32_t i = 0; i < pieces.size(); ++i) {
        const ScanPiece& p = pieces[i];
        (p.IsHorizontal() ? flat : down).push_back(i);
        minX = std::min({minX, p.u.x, p.l.x}), maxX = std::max({maxX, p.u.x, p.l.x});
        minY = std::min(minY, p.u.y), maxY = std::max(maxY, p.l.y);
    }
    const int64_t span = int64_t(1) << 31;
    const bool narrow = pieces.empty() || (int64_t(maxX) - minX < span && int64_t(maxY) - minY < span);
    // By upper row and by lower row, ties by index: one 64-bit key each, the row less the
    // top row above the index. The pieces are listed by index already, so a stable sort by the
    // row alone, in as few passes as the rows' span needs, gives the order of the whole key.
    // The scan reads the rows from the keys, not from the pieces.
    auto& downKeys = scratch_->downKeys;
    auto& endKeys = scratch_->endKeys;
    downKeys.resize(down.size());
    endKeys.resize(down.size());
    for (size_t k = 0; k < down.size(); ++k) {
        const ScanPiece& p = pieces[down[k]];
        downKeys[k] = uint64_t(uint32_t(int64_t(p.u.y) - minY)) << 32 | down[k];
        endKeys[k] = uint64_t(uint32_t(int64_t(p.l.y) - minY)) << 32 | down[k];
    }
    {
        const uint32_t rows = pieces.empty() ? 0 : uint32_t(int64_t(maxY) - minY);
        const int bits = rows == 0 ? 0 : 32 - __builtin_clz(rows);
        const auto row = [](uint64_t key) { return key >> 32; };
        SortByShortKey(downKeys, row, bits, scratch_->spare);
        SortByShortKey(endKeys, row, bits, scratch_->spare);
    }
    const auto keyRow = [minY](uint64_t key) { return static_cast<int32_t>(int64_t(key >> 32) + minY); };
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
    const auto chordOf = [this](uint32_t piece) { return Chord{pieces[piece].u, pieces[piece].l}; };
    auto flatGroupEnd = [&](size_t k, size_t end) {
        size_t e = k + 1;
        while (e < end && pieces[flat[e]].u == pieces[flat[k]].u && pieces[flat[e]].l == pieces[flat[k]].l) ++e;
        return e;
    };

    // The status, in blocks (ScanStatus). Pieces leave it by lower row, each found through the
    // block it stands in, so that a row costs its own pieces and not the whole status.
    ScanStatus& status = scratch_->status;
    status.Reset(pieces.size());
    auto& entering = scratch_->entering;
    auto& fresh = scratch_->fresh;
    auto& group = scratch_->group;
    size_t nextDown = 0, nextFlat = 0, nextEnd = 0;
    // Every piece ending above row y (strictly, or also on it) leaves.
    auto dropEnded = [&](int32_t y, bool onRowToo) {
        while (nextEnd < endKeys.size()) {
            const int32_t low = keyRow(endKeys[nextEnd]);
            if (low > y || (low == y && !onRowToo)) break;
            status.Erase(keyPiece(endKeys[nextEnd++]));
        }
    };
    // The state right of the last status piece at or left of the left end of a horizontal.
    auto restoreAtLeftEnd = [&](uint32_t horizontal, int32_t y) {
        const int32_t x0 = pieces[horizontal].u.x;
        const size_t k = status.Partition(0, [&](const Chord& c) { return CompareX(c, y, x0) <= 0; });
        v.Restore(k == 0 ? -1 : int64_t(status.PieceAt(k - 1)));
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
            const size_t e = flatGroupEnd(h, flatEnd);
            SortGroup(&flat[h], e - h);
            restoreAtLeftEnd(flat[h], y);
            v.AboveHorizontal(&flat[h], e - h);
            h = e;
        }
        // Pieces ending on the row (or above it) leave; those starting on it enter.
        dropEnded(y, true);
        size_t downEnd = nextDown;
        while (downEnd < downKeys.size() && keyRow(downKeys[downEnd]) == y) ++downEnd;
        // Entering pieces are placed left to right by binary search, each after the earlier
        // ones.
        fresh.clear();
        if (downEnd > nextDown) {
            entering.clear();
            for (size_t k = nextDown; k < downEnd; ++k) {
                if (k + 8 < downKeys.size()) __builtin_prefetch(&pieces[keyPiece(downKeys[k + 8])]);
                entering.push_back(keyPiece(downKeys[k]));
            }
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
                const Chord c = chordOf(piece);
                // Past every member the piece does not lie left of: the upper bound. Members
                // whose x range lies apart from the piece's are settled without the exact order.
                // With narrow coordinates the piece's place against a member is the sign of
                // (x of the member on the row - x of the piece's upper end) times the member's
                // height, every term below 2^62, then on a tie the directions below the row:
                // StatusLessBelow's own order, in plain 64-bit products.
                const int32_t cLo = std::min(c.u.x, c.l.x), cHi = std::max(c.u.x, c.l.x);
                const int64_t X = c.u.x, cdx = int64_t(c.l.x) - c.u.x, cdy = int64_t(c.l.y) - c.u.y;
                const auto after = [&](const Chord& m) {
                    if (narrow) {
                        const int64_t dy = int64_t(m.l.y) - m.u.y, dx = int64_t(m.l.x) - m.u.x;
                        const int64_t w = (int64_t(m.u.x) - X) * dy + dx * (int64_t(y) - m.u.y);
                        if (w != 0) return w < 0;
                        return !(__int128(cdx) * dy - __int128(dx) * cdy < 0);
                    }
                    const int32_t mLo = std::min(m.u.x, m.l.x), mHi = std::max(m.u.x, m.l.x);
                    if (mHi < cLo) return true;
                    if (cHi < mLo) return false;
                    return !StatusLessBelow(c, m, y);
                };
                const size_t at = status.Partition(from, after);
                status.Insert(at, piece, c);
                fresh.push_back(piece);
                from = at + 1;
            }
        }
        nextDown = downEnd;
        // Below the row: each new group starts from the state right of its left neighbour (a
        // region keeps its state down the scan); then each horizontal group from the state
        // right of the last piece at or left of its left end. A group's pieces all entered on
        // this row, one after the other.
        for (size_t f = 0; f < fresh.size();) {
            const size_t k = status.Group(fresh[f], group);
            if (group.size() > 1) {
                SortGroup(group.data(), group.size());
                status.Rewrite(k, group.data(), group.size());
            }
            v.Restore(k == 0 ? -1 : int64_t(status.PieceAt(k - 1)));
            v.Below(group.data(), group.size());
            v.Save(group.back());
            f += group.size();
        }
        for (size_t h = nextFlat; h < flatEnd;) {
            const size_t e = flatGroupEnd(h, flatEnd);
            restoreAtLeftEnd(flat[h], y);
            v.BelowHorizontal(&flat[h], e - h);
            h = e;
        }
        nextFlat = flatEnd;
    }
}

}  // namespace v2
