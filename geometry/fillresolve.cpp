// Fill resolution, boolean combinations, the winding rule and fill queries, all on one row scan
// over the chords of a planar shape.

#include "geometry/fillresolve.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "geometry/bezier.h"
#include "geometry/planarmap.h"

namespace v2 {

namespace {

using i128 = __int128;

bool Before(const POINT& a, const POINT& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// FillParity

// The members outside 0..63 are a handful at most, and rare: they are moved one by one here
// rather than through the library's block moves, whose call costs more than the few moves.
void FillParity::FlipOther(int32_t v) {
    const size_t n = others_.size();
    size_t i = 0;
    while (i < n && others_[i] < v) ++i;
    if (i < n && others_[i] == v) {
        for (size_t k = i + 1; k < n; ++k) others_[k - 1] = others_[k];
        others_.pop_back();
    } else {
        others_.push_back(v);
        for (size_t k = n; k > i; --k) others_[k] = others_[k - 1];
        others_[i] = v;
    }
}

inline void FillParity::Flip(int32_t v) {
    if (uint32_t(v) < 64) low_ ^= uint64_t(1) << v;
    else FlipOther(v);
}

inline int32_t FillParity::Largest() const {
    // The largest low member, or 0 when there is none (member 0 alone gives 0 too).
    const int32_t low = 63 - __builtin_clzll(low_ | 1);
    if (others_.empty()) return low;
    const int32_t other = others_.back();
    // Others above 63 beat every low member; negative ones only the empty set.
    return other > 63 || low_ == 0 ? other : low;
}

void FillParity::Toggle(int32_t a, int32_t b) {
    previous_ = current_;
    Flip(b);
    Flip(a);
    current_ = Largest();
}

void FillParity::SetMembers(uint64_t low, const int32_t* first, const int32_t* last) {
    low_ = low;
    if (first != last || !others_.empty()) others_.assign(first, last);  // mostly none
    previous_ = current_;
    current_ = Largest();
}

void FillParity::Reset() {
    low_ = 0;
    others_.clear();
    current_ = 0;
    previous_ = 0;
}

// ---------------------------------------------------------------------------------------------
// ScanStatus

void ScanStatus::Reset(size_t pieceCount) {
    freeIds_.clear();
    for (uint32_t id = 0; id < blocks_.size(); ++id) {
        block(id).size = 0;
        if (id > 0) freeIds_.push_back(id);
    }
    if (blocks_.empty()) blocks_.push_back(std::make_unique_for_overwrite<Block>());
    order_.assign(1, 0);
    position_.assign(blocks_.size(), 0);
    tree_.assign(2, 0);
    treeTop_ = 1;
    blockOf_.resize(pieceCount);
    hint_.resize(pieceCount);
    gapId_ = kNone;
    size_ = 0;
    steps_ = 0;
}

void ScanStatus::Recycle(ScratchBudget& budget) {
    const size_t bytes = blocks_.size() * sizeof(Block);
    if (bytes > budget.left) {
        blocks_.clear();
    } else {
        budget.left -= bytes;
        budget.kept += bytes;
    }
    RecycleScratchAll(budget, order_, position_, freeIds_, tree_, blockOf_, hint_);
    size_ = 0;
    gapId_ = kNone;
}

void ScanStatus::Rebuild(uint32_t from) {
    const auto count = static_cast<uint32_t>(order_.size());
    for (uint32_t k = from; k < count; ++k) position_[order_[k]] = k;
    tree_.assign(count + 1, 0);
    for (uint32_t i = 1; i <= count; ++i) {
        tree_[i] += Entries(i - 1);
        const uint32_t up = i + (i & (0 - i));
        if (up <= count) tree_[up] += tree_[i];
    }
    treeTop_ = uint32_t(1) << (31 - __builtin_clz(count));
    steps_ += count;
}

uint32_t ScanStatus::AddBlock(uint32_t index) {
    uint32_t id = 0;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        id = static_cast<uint32_t>(blocks_.size());
        blocks_.push_back(std::make_unique_for_overwrite<Block>());
        position_.push_back(0);
    }
    block(id).size = 0;
    order_.insert(order_.begin() + index, id);
    return id;
}

void ScanStatus::RemoveBlock(uint32_t index) {
    freeIds_.push_back(order_[index]);
    order_.erase(order_.begin() + index);
}

uint32_t ScanStatus::Find(uint32_t id, uint32_t piece) {
    const Block& b = block(id);
    const uint32_t from = std::min(hint_[piece], b.size - 1);
    for (uint32_t d = 0;; ++d) {
        ++steps_;
        if (d <= from && b.piece[from - d] == piece) return from - d;
        if (from + d < b.size && b.piece[from + d] == piece) return from + d;
    }
}

size_t ScanStatus::Group(uint32_t piece, std::vector<uint32_t>& group) {
    Settle();
    const uint32_t id = blockOf_[piece];
    uint32_t index = position_[id], at = Find(id, piece);
    const size_t rank = EntriesBefore(index) + at;
    const Chord ends = block(id).chord[at];
    group.clear();
    for (;;) {
        const Block& b = block(order_[index]);
        if (b.chord[at] != ends) break;
        group.push_back(b.piece[at]);
        ++steps_;
        if (++at == b.size) {
            if (++index == order_.size()) break;
            at = 0;
        }
    }
    return rank;
}

void ScanStatus::Settle() {
    if (gapId_ == kNone) return;
    const uint32_t id = gapId_, index = position_[id];
    gapId_ = kNone;
    Block& b = block(id);
    const uint32_t end = gapAt_ + gapLen_, tail = b.size - end;
    std::memmove(b.piece + gapAt_, b.piece + end, tail * sizeof(uint32_t));
    std::memmove(b.chord + gapAt_, b.chord + end, tail * sizeof(Chord));
    b.size -= gapLen_;
    steps_ += tail;
    if (b.size >= kBlock / 8 || order_.size() == 1) return;
    // Running low: merged into a neighbour that has room, so that the blocks stay few.
    const uint32_t room = kBlock * 3 / 4;
    if (index > 0 && Entries(index - 1) + b.size <= room) {
        const uint32_t into = order_[index - 1];
        Block& prev = block(into);
        std::memcpy(prev.piece + prev.size, b.piece, b.size * sizeof(uint32_t));
        std::memcpy(prev.chord + prev.size, b.chord, b.size * sizeof(Chord));
        for (uint32_t k = 0; k < b.size; ++k) blockOf_[b.piece[k]] = into, hint_[b.piece[k]] = prev.size + k;
        prev.size += b.size;
        steps_ += b.size;
    } else if (index + 1 < order_.size() && Entries(index + 1) + b.size <= room) {
        const uint32_t into = order_[index + 1];
        Block& next = block(into);
        std::memmove(next.piece + b.size, next.piece, next.size * sizeof(uint32_t));
        std::memmove(next.chord + b.size, next.chord, next.size * sizeof(Chord));
        std::memcpy(next.piece, b.piece, b.size * sizeof(uint32_t));
        std::memcpy(next.chord, b.chord, b.size * sizeof(Chord));
        for (uint32_t k = 0; k < b.size; ++k) blockOf_[b.piece[k]] = into, hint_[b.piece[k]] = k;
        next.size += b.size;
        steps_ += next.size;
    } else if (b.size > 0) {
        return;
    }
    b.size = 0;
    RemoveBlock(index);
    Rebuild(index);
}

void ScanStatus::Insert(size_t rank, uint32_t piece, const Chord& chord) {
    const auto place = [&] {
        const auto last = static_cast<uint32_t>(order_.size() - 1);
        return rank == size_ ? Place{last, Entries(last)} : AtEntry(rank);
    };
    Place c = place();
    if (gapId_ != kNone) {
        // The open slots lie between the entries before and after the place: the first taken.
        uint32_t index = c.block, at = c.at;
        if (at == 0 && index > 0 && order_[index - 1] == gapId_ && gapAt_ + gapLen_ == block(gapId_).size)
            at = gapAt_, --index;
        if (order_[index] == gapId_ && gapAt_ == at) {
            Block& b = block(gapId_);
            b.piece[at] = piece;
            b.chord[at] = chord;
            blockOf_[piece] = gapId_;
            hint_[piece] = at;
            ++gapAt_;
            if (--gapLen_ == 0) gapId_ = kNone;
            ++size_;
            Grow(index, 1);
            ++steps_;
            return;
        }
        Settle();
        c = place();
    }
    if (Entries(c.block) == kBlock) {
        // Full: its upper half goes to a new block after it.
        const uint32_t half = kBlock / 2;
        const uint32_t id = AddBlock(c.block + 1);
        Block& from = block(order_[c.block]);
        Block& to = block(id);
        std::memcpy(to.piece, from.piece + half, (kBlock - half) * sizeof(uint32_t));
        std::memcpy(to.chord, from.chord + half, (kBlock - half) * sizeof(Chord));
        to.size = kBlock - half;
        from.size = half;
        for (uint32_t k = 0; k < to.size; ++k) blockOf_[to.piece[k]] = id, hint_[to.piece[k]] = k;
        steps_ += kBlock - half;
        Rebuild(c.block + 1);
        if (c.at > half) c = Place{c.block + 1, c.at - half};
    }
    const uint32_t id = order_[c.block];
    Block& b = block(id);
    const uint32_t tail = b.size - c.at;
    std::memmove(b.piece + c.at + 1, b.piece + c.at, tail * sizeof(uint32_t));
    std::memmove(b.chord + c.at + 1, b.chord + c.at, tail * sizeof(Chord));
    b.piece[c.at] = piece;
    b.chord[c.at] = chord;
    ++b.size;
    ++size_;
    Grow(c.block, 1);
    blockOf_[piece] = id;
    hint_[piece] = c.at;
    steps_ += tail + 1;
}

void ScanStatus::Erase(uint32_t piece) {
    // Beside the open slots, it joins them; elsewhere they are closed first.
    if (gapId_ != kNone && blockOf_[piece] == gapId_) {
        const Block& b = block(gapId_);
        const uint32_t before = gapAt_ - 1, after = gapAt_ + gapLen_;
        ++steps_;
        if (gapAt_ > 0 && b.piece[before] == piece) {
            --gapAt_;
            ++gapLen_;
        } else if (after < b.size && b.piece[after] == piece) {
            ++gapLen_;
        } else {
            Settle();
        }
    } else {
        Settle();
    }
    if (gapId_ == kNone) {
        gapId_ = blockOf_[piece];
        gapAt_ = Find(gapId_, piece);
        gapLen_ = 1;
    }
    --size_;
    Grow(position_[blockOf_[piece]], -1);
}

void ScanStatus::Rewrite(size_t rank, const uint32_t* pieces, size_t n) {
    Settle();
    Place c = At(rank);
    for (size_t k = 0; k < n; ++k) {
        if (c.at == block(order_[c.block]).size) c = Place{c.block + 1, 0};
        const uint32_t id = order_[c.block];
        block(id).piece[c.at] = pieces[k];
        blockOf_[pieces[k]] = id;
        hint_[pieces[k]] = c.at;
        ++c.at;
    }
    steps_ += n;
}

// ---------------------------------------------------------------------------------------------
// ScanPieces

ScanPieces::ScanPieces(Shape& shape) {
    std::vector<POINT>& pts = scratch_->flattened;
    size_t count = 0;
    for (Path* path = shape.firstPath; path; path = path->next)
        for (Edge* e = path->first; e; e = e->next) ++count;
    edges.reserve(count);
    firstPiece.reserve(count);
    removed.assign(count, 0);
    pieces.reserve(count);  // one each for straight edges; curves add to it
    for (Path* path = shape.firstPath; path; path = path->next) {
        for (Edge* e = path->first; e; e = e->next) {
            const auto index = static_cast<uint32_t>(edges.size());
            edges.push_back(e);
            firstPiece.push_back(-1);
            if (e->start == e->end) continue;
            pts.clear();
            if (e->straight) {
                pts = {e->start, e->end};
            } else {
                GetQuadCurvePoints(*e).Flatten(pts);
            }
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                const POINT a = pts[k], b = pts[k + 1];
                if (a == b) continue;
                if (firstPiece[index] < 0) firstPiece[index] = static_cast<int64_t>(pieces.size());
                const bool forward = Before(a, b);
                const int32_t left = forward ? e->fill0 : e->fill1;
                const int32_t right = forward ? e->fill1 : e->fill0;
                pieces.push_back(ScanPiece{forward ? a : b, forward ? b : a, index, path->tag, path->lineIndex,
                                           left, right, !forward});
            }
        }
    }
}

int ScanPieces::CompareX(const Chord& p, int32_t y, int32_t X) {
    const int64_t dy = int64_t(p.l.y) - p.u.y, dx = int64_t(p.l.x) - p.u.x;
    // (x(y) - X) * dy with dy > 0.
    const i128 v = i128(int64_t(p.u.x) - X) * dy + i128(dx) * (int64_t(y) - p.u.y);
    return (v > 0) - (v < 0);
}

bool ScanPieces::StatusLessBelow(const Chord& a, const Chord& b, int32_t y) {
    // Both pieces span row y, so each one's x there lies within its own x range: ranges apart
    // settle the order without the exact products.
    const auto [aLo, aHi] = std::minmax(a.u.x, a.l.x);
    const auto [bLo, bHi] = std::minmax(b.u.x, b.l.x);
    if (aHi < bLo) return true;
    if (bHi < aLo) return false;
    const int64_t day = int64_t(a.l.y) - a.u.y, dax = int64_t(a.l.x) - a.u.x;
    const int64_t dby = int64_t(b.l.y) - b.u.y, dbx = int64_t(b.l.x) - b.u.x;
    // A piece entering the status starts on the row, where its x is its upper end's: one exact
    // comparison against the other piece settles the order, without a division.
    if (a.u.y == y || b.u.y == y) {
        const int c = a.u.y == y ? -CompareX(b, y, a.u.x) : CompareX(a, y, b.u.x);  // sign of xa - xb
        if (c != 0) return c < 0;
        return i128(dax) * dby - i128(dbx) * day < 0;
    }
    // The x of each on the row in doubles first: every input is exact, the product, quotient
    // and sum each round once, and the row lies between the piece's ends (0 <= t <= 1), so each
    // x is off by less than 2^-19 (|dx| < 2^33). Far enough apart, that decides.
    {
        const double xa = double(a.u.x) + double(dax) * double(int64_t(y) - a.u.y) / double(day);
        const double xb = double(b.u.x) + double(dbx) * double(int64_t(y) - b.u.y) / double(dby);
        if (xa - xb < -1e-3) return true;
        if (xa - xb > 1e-3) return false;
    }
    // (xa(y) - xb(y)) * day * dby.
    const i128 xa = i128(a.u.x) * day + i128(dax) * (int64_t(y) - a.u.y);
    const i128 xb = i128(b.u.x) * dby + i128(dbx) * (int64_t(y) - b.u.y);
    const i128 d = xa * dby - xb * day;
    if (d != 0) return d < 0;
    // Meeting on the line: the one heading further left below it first.
    return i128(dax) * dby - i128(dbx) * day < 0;
}

void ScanPieces::SortGroup(uint32_t* g, size_t n) {
    if (n < 2) return;
    std::sort(g, g + n, [&](uint32_t a, uint32_t b) {
        const ScanPiece &p = pieces[a], &q = pieces[b];
        if (p.tag != q.tag) return p.tag < q.tag;
        if (p.line != q.line) return p.line > q.line;
        return a < b;
    });
}

void ScanPieces::WriteBack(bool fills) {
    for (size_t i = 0; i < edges.size(); ++i) {
        if (removed[i]) edges[i]->removeMark = true;
        if (!fills || firstPiece[i] < 0) continue;
        const ScanPiece& p = pieces[static_cast<size_t>(firstPiece[i])];
        Edge* e = edges[i];
        e->fill0 = p.reversed ? p.rightFill : p.leftFill;
        e->fill1 = p.reversed ? p.leftFill : p.rightFill;
    }
}

// ---------------------------------------------------------------------------------------------
// Fill resolution

namespace {

template <class T>
using Big = std::vector<T, LargeBlockAllocator<T>>;

// A parity state saved for a piece: its low members, and where its other members lie in the pool.
struct SavedParity {
    uint64_t low;
    uint32_t off, len;
};

// The per-piece arrays of the scan's visitors, kept per thread (geometry/scratch.h).
struct VisitorScratch {
    Big<SavedParity> at[2];
    Big<int32_t> pool[2];
    Big<int32_t> above[2];
    Big<int64_t> winding[2];
    void Recycle(ScratchBudget& budget) {
        RecycleScratchAll(budget, at[0], at[1], pool[0], pool[1], above[0], above[1], winding[0], winding[1]);
    }
};

// Parity sets saved per piece (the state right of it): the low members beside the piece, the
// others (mostly none) in one pool.
class Snapshots {
public:
    Snapshots(size_t pieces, Big<SavedParity>& at, Big<int32_t>& pool) : at_(at), pool_(pool) {
        at_.assign(pieces, SavedParity{0, 0, 0});
        pool_.clear();
    }
    void Save(uint32_t piece, const FillParity& p) {
        const auto& m = p.OtherMembers();
        at_[piece] = {p.LowMembers(), static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(m.size())};
        for (const int32_t f : m) pool_.push_back(f);  // mostly none: no block move
    }
    void Restore(int64_t piece, FillParity& p) const {
        if (piece < 0) {
            p.Reset();
            return;
        }
        const SavedParity& s = at_[static_cast<size_t>(piece)];
        p.SetMembers(s.low, pool_.data() + s.off, pool_.data() + s.off + s.len);
    }

private:
    Big<SavedParity>& at_;
    Big<int32_t>& pool_;
};

void Assign(ScanPiece& p, int32_t left, int32_t right) {
    p.leftFill = left;
    p.rightFill = right;
}

struct ResolveVisitor {
    ScanPieces& sp;
    void Mark(const ScanPiece& p) { sp.Mark(p); }
    ScratchLease<VisitorScratch> scratch;
    FillParity parity;
    Snapshots saved;
    Big<int32_t>& above;  // per piece: the fill above a horizontal head

    explicit ResolveVisitor(ScanPieces& s)
        : sp(s), saved(s.pieces.size(), scratch->at[0], scratch->pool[0]), above(scratch->above[0]) {
        above.resize(s.pieces.size());
    }

    void Toggle(const uint32_t* g, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            // A piece's own fills are still its edge's here (they are only assigned after its
            // group has toggled), and read without visiting the edge.
            const ScanPiece& p = sp.pieces[g[k]];
            parity.Toggle(p.leftFill, p.rightFill);
        }
    }
    void Restore(int64_t piece) { saved.Restore(piece, parity); }
    void Save(uint32_t piece) { saved.Save(piece, parity); }
    void AboveHorizontal(const uint32_t* g, size_t) { above[g[0]] = parity.Current(); }
    void Settle(const uint32_t* g, size_t n, int32_t before, int32_t after) {
        for (size_t k = 1; k < n; ++k) Mark(sp.pieces[g[k]]);
        ScanPiece& head = sp.pieces[g[0]];
        if (after == before && head.line == 0) Mark(head);
        else Assign(head, after, before);
    }
    void Below(const uint32_t* g, size_t n) {
        const int32_t before = parity.Current();
        Toggle(g, n);
        Settle(g, n, before, parity.Current());
    }
    void BelowHorizontal(const uint32_t* g, size_t n) {
        Settle(g, n, parity.Current(), above[g[0]]);
    }
};

// Deletes zero-length edges and paths left without edges.
void DropZeroLengthAndEmpty(Shape& shape, bool zeroLength) {
    for (Path* path = shape.firstPath; path;) {
        Path* nextPath = path->next;
        if (zeroLength) {
            for (Edge* e = path->first; e;) {
                Edge* next = e->next;
                if (e->start == e->end) {
                    path->RemoveEdge(e);
                    delete e;
                }
                e = next;
            }
        }
        if (path->IsEmpty()) {
            shape.RemovePath(path);
            delete path;
        }
        path = nextPath;
    }
}

}  // namespace

void Shape::DropZeroLengthEdges() { DropZeroLengthAndEmpty(*this, true); }

uint64_t Shape::FillDigest(bool* zeroLength) const {
    const auto mix = [](uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return h;
    };
    const auto pack = [](int32_t a, int32_t b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); };
    uint64_t sum = 0, count = 0;
    bool zero = false;
    for (const Path* path = firstPath; path; path = path->next) {
        const uint64_t pathWord = pack(path->lineIndex, path->tag);
        for (const Edge* e = path->first; e; e = e->next) {
            // Each edge in the direction that starts at its smaller end.
            const bool flip = Before(e->end, e->start);
            const POINT& a = flip ? e->end : e->start;
            const POINT& b = flip ? e->start : e->end;
            // Two full mixes per edge: the ends first, then the rest, each word spread by its
            // own odd multiplier, so that no two fields cancel.
            uint64_t h = mix(pack(a.x, a.y) * 0x9e3779b97f4a7c15ULL ^ pack(b.x, b.y));
            const uint64_t control = e->straight ? 0x5bd1e995ULL : pack(e->control.x, e->control.y) + 1;
            const uint64_t fills = flip ? pack(e->fill1, e->fill0) : pack(e->fill0, e->fill1);
            h ^= control * 0xc2b2ae3d27d4eb4fULL ^ fills * 0x165667b19e3779f9ULL ^ pathWord * 0x27d4eb2f165667c5ULL;
            h = mix(h ^ (e->removeMark ? 0x8000000000000000ULL : 0));
            sum += h;
            ++count;
            zero = zero || e->start == e->end;
        }
    }
    if (zeroLength) *zeroLength = zero;
    return mix(sum ^ mix(count));
}

void Shape::NoteResolved() {
    bool zeroLength = false;
    resolvedDigest_ = FillDigest(&zeroLength);
    // A zero-length edge is left to the resolution, which drops it.
    resolvedKnown_ = !zeroLength;
}

void Shape::RecomputeFills() {
    // Unchanged since a combination resolved it: the scan would assign every edge the fills it
    // has and drop none.
    if (!resolvedKnown_ || FillDigest(nullptr) != resolvedDigest_) {
        resolvedKnown_ = false;
        ScanPieces sp(*this);
        ResolveVisitor v(sp);
        sp.Scan(v);
        sp.WriteBack(true);
    }
    RemoveMarkedEdges();
    DropZeroLengthAndEmpty(*this, true);
    MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// Combinations

namespace {

using Op = CombineOp;

struct CombineVisitor {
    ScanPieces& sp;
    void Mark(const ScanPiece& p) { sp.Mark(p); }
    Op op;
    int32_t base;
    ScratchLease<VisitorScratch> scratch;
    FillParity own, in;
    Snapshots savedOwn, savedIn;
    Big<int32_t>& aboveOwn;
    Big<int32_t>& aboveIn;

    CombineVisitor(ScanPieces& s, Op o, int32_t b)
        : sp(s), op(o), base(b), savedOwn(s.pieces.size(), scratch->at[0], scratch->pool[0]),
          savedIn(s.pieces.size(), scratch->at[1], scratch->pool[1]), aboveOwn(scratch->above[0]),
          aboveIn(scratch->above[1]) {
        aboveOwn.resize(s.pieces.size());
        aboveIn.resize(s.pieces.size());
    }

    void Toggle(const uint32_t* g, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const ScanPiece& p = sp.pieces[g[k]];
            (p.tag == 0 ? own : in).Toggle(p.leftFill, p.rightFill);  // the edge's fills still
        }
    }
    void Restore(int64_t piece) {
        savedOwn.Restore(piece, own);
        savedIn.Restore(piece, in);
    }
    void Save(uint32_t piece) {
        savedOwn.Save(piece, own);
        savedIn.Save(piece, in);
    }
    void AboveHorizontal(const uint32_t* g, size_t) {
        aboveOwn[g[0]] = own.Current();
        aboveIn[g[0]] = in.Current();
    }
    void Below(const uint32_t* g, size_t n) {
        const int32_t oR = own.Current(), iR = in.Current();
        Toggle(g, n);
        Apply(g, n, own.Current(), oR, in.Current(), iR);
    }
    void BelowHorizontal(const uint32_t* g, size_t n) {
        Apply(g, n, aboveOwn[g[0]], own.Current(), aboveIn[g[0]], in.Current());
    }

    // Fill per side: base + incoming where incoming is present, else the own fill.
    static int32_t OnTop(int32_t i, int32_t o, int32_t b) { return i != 0 ? b + i : o; }
    static int32_t CutOut(int32_t i, int32_t o) { return i != 0 ? 0 : o; }
    static int32_t KeepIn(int32_t i, int32_t o) { return i != 0 ? o : 0; }

    // A kept piece takes its new fills; one with the same fill on both sides and no stroke
    // after the combination (the incoming lines go in a subtraction) divides nothing and goes,
    // as the fill resolution would drop it.
    void Keep(ScanPiece& p, int32_t left, int32_t right) {
        Assign(p, left, right);
        const bool stroked = p.line != 0 && !(op == Op::Subtract && p.tag != 0);
        if (left == right && !stroked) Mark(p);
    }

    void Apply(const uint32_t* g, size_t n, int32_t oL, int32_t oR, int32_t iL, int32_t iR) {
        ScanPiece& p = sp.pieces[g[0]];
        // Followers sharing the head's tag go; the first with the other tag is the partner.
        ScanPiece* q = nullptr;
        for (size_t k = 1; k < n; ++k) {
            ScanPiece& f = sp.pieces[g[k]];
            if (!q && f.tag != p.tag) q = &f;
            else Mark(f);
        }
        const bool inL = iL != 0, inR = iR != 0;
        if (p.tag == 0 && !q) {
            const bool present = inL;  // iL equals iR here
            switch (op) {
                case Op::Merge:
                case Op::Subtract:
                    if (present) Mark(p);
                    else Keep(p, oL, oR);
                    break;
                case Op::Intersect:
                    if (present) Keep(p, oL, oR);
                    else Mark(p);
                    break;
            }
            return;
        }
        if (p.tag == 0) {
            const bool qLine = q->line != 0;
            if (inL && inR) {
                switch (op) {
                    case Op::Merge:
                        Mark(p);
                        Keep(*q, base + iL, base + iR);
                        break;
                    case Op::Intersect:
                        // Covered on both sides: the own fills stand as they are around it.
                        Mark(*q);
                        Keep(p, oL, oR);
                        break;
                    case Op::Subtract:
                        Mark(p);
                        Mark(*q);
                        break;
                }
                return;
            }
            ScanPiece& keep = qLine ? *q : p;
            ScanPiece& drop = qLine ? p : *q;
            switch (op) {
                case Op::Merge:
                    Mark(drop);
                    Keep(keep, OnTop(iL, oL, base), OnTop(iR, oR, base));
                    break;
                case Op::Intersect: {
                    // The own fill survives only on a side the incoming shape covers; a piece
                    // with nothing on either side is an outer boundary touching the other's.
                    ScanPiece& stays = qLine ? p : *q;
                    Mark(qLine ? *q : p);
                    const int32_t l = KeepIn(iL, oL), r = KeepIn(iR, oR);
                    Keep(stays, l, r);
                    break;
                }
                case Op::Subtract: {
                    Mark(drop);
                    const int32_t l = CutOut(iL, oL), r = CutOut(iR, oR);
                    Keep(keep, l, r);
                    break;
                }
            }
            return;
        }
        // An incoming piece alone; the own fill is the same on both sides.
        const int32_t o = oL;
        switch (op) {
            case Op::Merge:
                Keep(p, OnTop(iL, o, base), OnTop(iR, o, base));
                break;
            case Op::Intersect:
                if (o <= 0 || inL == inR) Mark(p);
                else Keep(p, inL ? o : 0, inR ? o : 0);
                break;
            case Op::Subtract:
                if (o <= 0 || inL == inR) Mark(p);
                else Keep(p, inL ? 0 : o, inR ? 0 : o);
                break;
        }
    }
};

// The box of every point of the shape's edges, control points included (a curve lies within
// them); false for a shape without edges.
bool EdgeBounds(const Shape& shape, RECT& box) {
    bool any = false;
    const auto add = [&](const POINT& p) {
        if (!any) {
            box = RECT{p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
    };
    for (const Path* path = shape.firstPath; path; path = path->next) {
        for (const Edge* e = path->first; e; e = e->next) {
            add(e->start);
            add(e->end);
            if (!e->straight) add(e->control);
        }
    }
    return any;
}

// Boxes more than one unit apart on an axis: no edge of one crosses an edge of the other or
// meets the pixel of one of its points (which reaches half a unit around it), so snap rounding
// the two together cuts nothing that snap rounding each alone would not.
bool Apart(const RECT& a, const RECT& b) {
    return int64_t(a.right) + 1 < b.left || int64_t(b.right) + 1 < a.left || int64_t(a.bottom) + 1 < b.top ||
           int64_t(b.bottom) + 1 < a.top;
}

// Shown, exactly and without snap rounding, to be planar and to carry the fills the resolution
// gives it (a shape without edges, hasEdges false, trivially). Such a shape passes the
// planarization unchanged, and the scan finds on its edges the fills they carry, with nothing
// outside it.
bool KnownPlanarAndResolved(Shape& shape, bool hasEdges) {
    if (!hasEdges) return true;
    bool resolved = false;
    return shape.CheckStoredPlanar(&resolved) && resolved;
}

// Whether the edge stays clear of the closed box (no point of it inside or on the border),
// exactly: a curve by the box of its points, a straight edge by its box and then by the box's
// corners all lying strictly on one side of its line.
bool ClearOf(const Edge& e, const RECT& box) {
    int32_t left = std::min(e.start.x, e.end.x), right = std::max(e.start.x, e.end.x);
    int32_t top = std::min(e.start.y, e.end.y), bottom = std::max(e.start.y, e.end.y);
    if (!e.straight) {
        left = std::min(left, e.control.x), right = std::max(right, e.control.x);
        top = std::min(top, e.control.y), bottom = std::max(bottom, e.control.y);
    }
    if (right < box.left || box.right < left || bottom < box.top || box.bottom < top) return true;
    if (!e.straight) return false;
    const int64_t dx = int64_t(e.end.x) - e.start.x, dy = int64_t(e.end.y) - e.start.y;
    int below = 0, above = 0;
    for (const POINT c : {POINT{box.left, box.top}, POINT{box.right, box.top}, POINT{box.left, box.bottom},
                          POINT{box.right, box.bottom}}) {
        const i128 side = i128(dx) * (int64_t(c.y) - e.start.y) - i128(dy) * (int64_t(c.x) - e.start.x);
        below += side < 0;
        above += side > 0;
    }
    return below == 4 || above == 4;
}

// Whether every edge of the shape stays clear of the box.
bool AllClearOf(const Shape& shape, const RECT& box) {
    for (const Path* path = shape.firstPath; path; path = path->next)
        for (const Edge* e = path->first; e; e = e->next)
            if (!ClearOf(*e, box)) return false;
    return true;
}

// The fill the scan finds in the face of the shape that holds the point (x, y + 1/2): the
// parity of the chords (curves flattened as the scan flattens them) that cross that line left
// of x. The line meets no vertex, so each chord counts once or not at all.
int32_t FillAt(const Shape& shape, int32_t x, int32_t y) {
    FillParity parity;
    std::vector<POINT> pts;
    for (const Path* path = shape.firstPath; path; path = path->next) {
        for (const Edge* e = path->first; e; e = e->next) {
            pts.clear();
            if (e->straight) pts = {e->start, e->end};
            else GetQuadCurvePoints(*e).Flatten(pts);
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                POINT u = pts[k], l = pts[k + 1];
                if (u.y > l.y) std::swap(u, l);
                if (!(u.y <= y && y < l.y)) continue;
                // x of the chord on the line, against x: sign of (xc - x) * 2 * dy, dy > 0.
                const int64_t dy = int64_t(l.y) - u.y, dx = int64_t(l.x) - u.x;
                const i128 v = i128(int64_t(u.x) - x) * (2 * dy) + i128(dx) * (2 * (int64_t(y) - u.y) + 1);
                if (v < 0) parity.Toggle(e->fill0, e->fill1);
            }
        }
    }
    return parity.Current();
}

// A combination that the planarization and the scan would find without cutting anything:
// the shapes' boxes lie apart, or every edge of one shape stays more than a unit clear of the
// other's box (which then lies within one face of it), and both shapes are shown planar and
// resolved. No edge of one then crosses an edge of the other or meets the pixel of one of its
// points (which reaches half a unit around it), so snap rounding the two together cuts nothing
// that snap rounding each alone would not, and the scan finds on each edge of one shape the
// fills it carries and, on either side, the one fill of the other shape's face around it.
// Applies what the combining scan applies to such edges, in the same order of paths and edges.
// Returns false, changing nothing that matters to the full path, when that is not shown.
bool CombineDirect(Shape& shape, Shape& incoming, Op op) {
    RECT a{}, b{};
    const bool anyA = EdgeBounds(shape, a), anyB = EdgeBounds(incoming, b);
    // The fill of the other shape around each: 0 outside it.
    int32_t ownAround = 0, inAround = 0;
    enum class Holds { None, Shape, Incoming } holds = Holds::None;
    if (anyA && anyB && !Apart(a, b)) {
        const auto grown = [](const RECT& r) {
            return RECT{int32_t(std::max<int64_t>(INT32_MIN, int64_t(r.left) - 1)),
                        int32_t(std::max<int64_t>(INT32_MIN, int64_t(r.top) - 1)),
                        int32_t(std::min<int64_t>(INT32_MAX, int64_t(r.right) + 1)),
                        int32_t(std::min<int64_t>(INT32_MAX, int64_t(r.bottom) + 1))};
        };
        if (AllClearOf(shape, grown(b))) holds = Holds::Shape;
        else if (AllClearOf(incoming, grown(a))) holds = Holds::Incoming;
        else return false;
    }
    // The check may turn fills stored side for side the right way round; the full path
    // assigns every edge's fills afresh from the same sides, so that changes nothing there.
    if (!KnownPlanarAndResolved(incoming, anyB) || !KnownPlanarAndResolved(shape, anyA)) return false;
    if (holds == Holds::Shape) ownAround = FillAt(shape, b.left, b.top);
    if (holds == Holds::Incoming) inAround = FillAt(incoming, a.left, a.top);

    const int32_t base = shape.fillStyleCount;
    // The shape's own edges: the incoming fill around them is the same on both sides.
    const bool covered = inAround != 0;
    const bool keepOwn = op == Op::Intersect ? covered : !covered;
    for (Path* path = shape.firstPath; path; path = path->next) {
        path->tag = 0;
        for (Edge* e = path->first; e; e = e->next) {
            if (!keepOwn || (e->fill0 == e->fill1 && path->lineIndex == 0)) e->removeMark = true;
        }
    }
    // The incoming edges: the own fill around them is the same on both sides.
    const int32_t o = ownAround;
    for (Path* path = incoming.firstPath; path; path = path->next) {
        const bool stroked = path->lineIndex != 0 && op != Op::Subtract;
        for (Edge* e = path->first; e; e = e->next) {
            const int32_t i0 = e->fill0, i1 = e->fill1;
            int32_t f0 = 0, f1 = 0;
            if (op == Op::Merge) {
                f0 = i0 != 0 ? base + i0 : o;
                f1 = i1 != 0 ? base + i1 : o;
            } else if (o <= 0 || (i0 != 0) == (i1 != 0)) {
                e->removeMark = true;
                continue;
            } else if (op == Op::Intersect) {
                f0 = i0 != 0 ? o : 0;
                f1 = i1 != 0 ? o : 0;
            } else {
                f0 = i0 != 0 ? 0 : o;
                f1 = i1 != 0 ? 0 : o;
            }
            e->fill0 = f0;
            e->fill1 = f1;
            if (f0 == f1 && !stroked) e->removeMark = true;
        }
    }
    while (Path* path = incoming.firstPath) {
        incoming.RemovePath(path);
        if (op == Op::Merge && path->lineIndex > 0) path->lineIndex += shape.lineStyleCount;
        if (op == Op::Subtract) path->lineIndex = 0;
        path->tag = 0;
        shape.InsertPath(path, nullptr);
    }
    shape.RemoveMarkedEdges();
    DropZeroLengthAndEmpty(shape, false);
    shape.MarkDirty();
    return true;
}

void Combine(Shape& shape, const Shape& other, Op op, bool direct = true) {
    for (Path* path = shape.firstPath; path; path = path->next) path->tag = 0;
    // The copies are made apart first, which also keeps a shape combined with itself from
    // reading its own copies.
    Shape incoming;
    for (const Path* src = other.firstPath; src; src = src->next) {
        if (src->IsEmpty()) continue;
        Path* copy = new Path(src->lineIndex, 1);
        for (const Edge* e = src->first; e; e = e->next) copy->InsertEdge(new Edge(*e), nullptr);
        incoming.InsertPath(copy, nullptr);
    }
    if (direct && CombineDirect(shape, incoming, op)) return;
    while (Path* path = incoming.firstPath) {
        incoming.RemovePath(path);
        shape.InsertPath(path, nullptr);
    }
    shape.Planarize();
    ScanPieces sp(shape);
    CombineVisitor v(sp, op, shape.fillStyleCount);
    sp.Scan(v);
    for (Path* path = shape.firstPath; path; path = path->next) {
        if (path->tag != 0) {
            if (op == Op::Merge && path->lineIndex > 0) path->lineIndex += shape.lineStyleCount;
            if (op == Op::Subtract) path->lineIndex = 0;
        }
        path->tag = 0;
    }
    sp.WriteBack(true);
    shape.RemoveMarkedEdges();
    DropZeroLengthAndEmpty(shape, false);
    shape.MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// Winding rule

struct WindingVisitor {
    ScanPieces& sp;
    void Mark(const ScanPiece& p) { sp.Mark(p); }
    ScratchLease<VisitorScratch> scratch;
    int64_t count = 0;
    Big<int64_t>& saved;  // per piece: the winding right of it
    Big<int64_t>& above;

    explicit WindingVisitor(ScanPieces& s) : sp(s), saved(scratch->winding[0]), above(scratch->winding[1]) {
        saved.assign(s.pieces.size(), 0);
        above.resize(s.pieces.size());
    }

    void Restore(int64_t piece) { count = piece < 0 ? 0 : saved[static_cast<size_t>(piece)]; }
    void Save(uint32_t piece) { saved[piece] = count; }
    void AboveHorizontal(const uint32_t* g, size_t n) {
        for (size_t k = 0; k < n; ++k) above[g[k]] = count;
    }
    void Below(const uint32_t* g, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const ScanPiece& p = sp.pieces[g[k]];
            const int64_t before = count;
            count += p.reversed ? 1 : -1;
            if (before != 0 && count != 0) Mark(p);
        }
    }
    void BelowHorizontal(const uint32_t* g, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            if (above[g[k]] != 0 && count != 0) Mark(sp.pieces[g[k]]);
        }
    }
};

}  // namespace

void CombineByScan(Shape& shape, const Shape& other, CombineOp op) { Combine(shape, other, op, false); }

void Shape::Merge(const Shape& other) {
    Combine(*this, other, Op::Merge);
    NoteResolved();
}
void Shape::Intersect(const Shape& other) {
    Combine(*this, other, Op::Intersect);
    NoteResolved();
}
void Shape::Subtract(const Shape& other) {
    Combine(*this, other, Op::Subtract);
    NoteResolved();
}

void Shape::RemoveInnerEdges() {
    ScanPieces sp(*this);
    WindingVisitor v(sp);
    sp.Scan(v);
    sp.WriteBack(false);
    RemoveMarkedEdges();
    MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// Fill at a point

int32_t PlanarMap::GetFillAt(const POINT& p) {
    SweepStatus status;
    return GetFillAt(p, status);
}

int32_t PlanarMap::GetFillAt(const POINT& p, SweepStatus& status) const {
    CollectLeftOf(p, status);
    FillParity parity;
    status.ForEach([&parity](const SweepEdge* b) {
        if (!b->IsHorizontal()) parity.Toggle(b->edge->fill0, b->edge->fill1);
    });
    return parity.Current();
}

int32_t Shape::GetFillAt(const POINT& p) { return GetMap().GetFillAt(p); }

}  // namespace v2
