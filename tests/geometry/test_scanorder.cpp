// The left-to-right order of the row scan's status, against the plain exact definition (x on
// the row by cross multiplication in 128 bits, ties by the direction below the row) on random
// pieces: ones entering on the row (the shortcut without division), ones crossing it, ones
// meeting on it, parallel and coincident ones, short and full-range coordinates. And the row
// scan itself against a plain reference scan, call for call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "geometry/fillresolve.h"
#include "geometry/planarshape.h"

namespace {

using v2::ScanPiece;
using v2::ScanPieces;
using i128 = __int128;

// Sign of xa(y) - xb(y), then of the slopes dx/dy, as the definition reads.
bool ReferenceLess(const ScanPieces::Chord& a, const ScanPieces::Chord& b, int32_t y) {
    const i128 day = i128(a.l.y) - a.u.y, dax = i128(a.l.x) - a.u.x;
    const i128 dby = i128(b.l.y) - b.u.y, dbx = i128(b.l.x) - b.u.x;
    const i128 xa = i128(a.u.x) * day + dax * (i128(y) - a.u.y);  // xa(y) * day
    const i128 xb = i128(b.u.x) * dby + dbx * (i128(y) - b.u.y);  // xb(y) * dby
    const i128 d = xa * dby - xb * day;
    if (d != 0) return d < 0;
    return dax * dby - dbx * day < 0;
}

int ReferenceCompareX(const ScanPieces::Chord& p, int32_t y, int32_t X) {
    const i128 dy = i128(p.l.y) - p.u.y, dx = i128(p.l.x) - p.u.x;
    const i128 v = (i128(p.u.x) - X) * dy + dx * (i128(y) - p.u.y);
    return (v > 0) - (v < 0);
}

TEST(ScanOrder, StatusOrderMatchesTheExactDefinition) {
    struct Range {
        const char* name;
        int32_t lo, hi;
    };
    const Range ranges[] = {{"small grid", -8, 8}, {"twips", -20000, 20000}, {"full range", INT32_MIN, INT32_MAX}};
    for (const Range& r : ranges) {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> d(r.lo, r.hi);
        int64_t checked = 0, entering = 0, ties = 0;
        for (int i = 0; i < 40000; ++i) {
            // A row, and two pieces spanning it: upper end at or above, lower end below.
            const int32_t y = d(rng) / 2;
            auto piece = [&](bool startsOnRow) {
                ScanPieces::Chord c{};
                do {
                    c.u = POINT{d(rng), startsOnRow ? y : std::min(d(rng), y)};
                    c.l = POINT{d(rng), d(rng)};
                } while (c.l.y <= y || c.u.y > y);
                return c;
            };
            ScanPieces::Chord a = piece(rng() % 2 == 0), b = piece(rng() % 2 == 0);
            switch (rng() % 4) {
                case 0: b.u = a.u; break;                       // meeting at a's upper end
                case 1: b = a; break;                           // coincident
                case 2: {                                       // b through a's point on the row
                    if (a.u.y == y) b.u = POINT{a.u.x, std::min(a.u.y, b.u.y)};
                    break;
                }
                default: break;
            }
            if (b.u.y > y || b.l.y <= y) continue;
            entering += a.u.y == y || b.u.y == y;
            const bool want = ReferenceLess(a, b, y);
            ties += !want && !ReferenceLess(b, a, y);
            ASSERT_EQ(ScanPieces::StatusLessBelow(a, b, y), want)
                << r.name << " a (" << a.u.x << "," << a.u.y << ")-(" << a.l.x << "," << a.l.y << ") b (" << b.u.x
                << "," << b.u.y << ")-(" << b.l.x << "," << b.l.y << ") y " << y;
            const int32_t X = rng() % 2 ? b.u.x : d(rng);
            ASSERT_EQ(ScanPieces::CompareX(a, y, X), ReferenceCompareX(a, y, X)) << r.name;
            ++checked;
        }
        EXPECT_GT(checked, 30000) << r.name;
        EXPECT_GT(entering, 10000) << r.name;
        EXPECT_GT(ties, 100) << r.name;
    }
}


// ---------------------------------------------------------------------------------------------
// The row scan against its first form, kept here as the reference: every status change one at a
// time (erase and insert), every search over the pieces array. Both scans must call the visitor
// identically, on planar shapes and on shapes that were never planarized (whose crossing pieces
// leave the status out of order).

void ReferenceSortGroup(const decltype(ScanPieces::pieces)& pieces, uint32_t* g, size_t n) {
    std::sort(g, g + n, [&](uint32_t a, uint32_t b) {
        const v2::ScanPiece &p = pieces[a], &q = pieces[b];
        if (p.tag != q.tag) return p.tag < q.tag;
        if (p.line != q.line) return p.line > q.line;
        return a < b;
    });
}

template <class Before>
size_t ReferencePartition(const decltype(ScanPieces::pieces)& pieces, const std::vector<uint32_t>& status, size_t lo,
                          Before before) {
    size_t n = status.size() - lo;
    while (n > 0) {
        const size_t half = n / 2, rest = n - half - 1;
        const v2::ScanPiece& m = pieces[status[lo + half]];
        if (before(ScanPieces::Chord{m.u, m.l})) {
            lo += half + 1;
            n = rest;
        } else {
            n = half;
        }
    }
    return lo;
}

template <class Visitor>
void ReferenceScan(ScanPieces& sp, Visitor& v) {
    auto& pieces = sp.pieces;
    const auto SortGroup = [&](uint32_t* g, size_t n) { ReferenceSortGroup(pieces, g, n); };
    const auto StatusPartition = [&](const std::vector<uint32_t>& status, size_t lo, auto before) {
        return ReferencePartition(pieces, status, lo, before);
    };
    using Chord = ScanPieces::Chord;
    const auto CompareX = [](const Chord& p, int32_t y, int32_t X) { return ScanPieces::CompareX(p, y, X); };
    const auto StatusLessBelow = [](const Chord& a, const Chord& b, int32_t y) {
        return ScanPieces::StatusLessBelow(a, b, y);
    };
    // Non-horizontal pieces by their upper row; horizontal ones by row and x.
    std::vector<uint32_t> down, flat;
    for (uint32_t i = 0; i < pieces.size(); ++i) (pieces[i].IsHorizontal() ? flat : down).push_back(i);
    // By upper row and by lower row, ties by index: one 64-bit key each (the row with its sign
    // bit flipped, so that unsigned order is signed order, above the index). The scan reads the
    // rows from the keys, not from the pieces.
    std::vector<uint64_t> downKeys(down.size()), endKeys(down.size());
    for (size_t k = 0; k < down.size(); ++k) {
        const ScanPiece& p = pieces[down[k]];
        downKeys[k] = uint64_t(uint32_t(p.u.y) ^ 0x80000000u) << 32 | down[k];
        endKeys[k] = uint64_t(uint32_t(p.l.y) ^ 0x80000000u) << 32 | down[k];
    }
    std::sort(downKeys.begin(), downKeys.end());
    std::sort(endKeys.begin(), endKeys.end());
    const auto keyRow = [](uint64_t key) { return static_cast<int32_t>(uint32_t(key >> 32) ^ 0x80000000u); };
    const auto keyPiece = [](uint64_t key) { return static_cast<uint32_t>(key); };
    std::sort(flat.begin(), flat.end(), [&](uint32_t a, uint32_t b) {
        const ScanPiece &p = pieces[a], &q = pieces[b];
        if (p.u.y != q.u.y) return p.u.y < q.u.y;
        if (p.u.x != q.u.x) return p.u.x < q.u.x;
        if (p.l.x != q.l.x) return p.l.x < q.l.x;
        return a < b;
    });
    const auto lessBelow = [&](int32_t y) {
        return [&pieces, y](uint32_t a, uint32_t b) {
            return ScanPieces::StatusLessBelow(ScanPieces::Chord{pieces[a].u, pieces[a].l},
                                               ScanPieces::Chord{pieces[b].u, pieces[b].l}, y);
        };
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


// Writes down every call, with its group and the state it was handed.
struct RecordingVisitor {
    std::vector<int64_t> log;
    void Group(int64_t kind, const uint32_t* g, size_t n) {
        log.push_back(kind);
        log.push_back(int64_t(n));
        for (size_t k = 0; k < n; ++k) log.push_back(g[k]);
    }
    void Restore(int64_t piece) { log.insert(log.end(), {-1, piece}); }
    void Save(uint32_t piece) { log.insert(log.end(), {-2, int64_t(piece)}); }
    void AboveHorizontal(const uint32_t* g, size_t n) { Group(-3, g, n); }
    void Below(const uint32_t* g, size_t n) { Group(-4, g, n); }
    void BelowHorizontal(const uint32_t* g, size_t n) { Group(-5, g, n); }
};

// The row scan and the reference scan over one shape: the calls each made, and the pieces.
struct BothScans {
    std::vector<int64_t> got, want;
    std::vector<ScanPiece> pieces;
};

BothScans ScanBothWays(v2::Shape& s) {
    ScanPieces fast(s), reference(s);
    RecordingVisitor got, want;
    fast.Scan(got);
    ReferenceScan(reference, want);
    return BothScans{std::move(got.log), std::move(want.log), {reference.pieces.begin(), reference.pieces.end()}};
}

TEST(ScanOrder, RowScanCallsTheVisitorAsTheReferenceScanDoes) {
    struct Case {
        const char* name;
        int32_t low, range;  // coordinates in [low, range]
        int edges;        // per polygon
        int polygons;
        bool planarize;
        bool curves;
        int rows = 0;  // when set, every y is one of this many rows 1000 apart
    };
    // Small grids give shared vertices, many pieces per row, horizontals and coincident pieces;
    // the unplanarized cases cross everywhere.
    // Spans just below 2^31 keep the placement's products in 64 bits at their limit; the full
    // range takes the 128-bit order.
    const int32_t half = int32_t(1) << 30;
    const Case cases[] = {
        {"planar, small grid", 0, 12, 12, 3, true, false},
        {"planar, wide", 0, 100000, 40, 2, true, false},
        {"planar, curves", 0, 2000, 10, 2, true, true},
        {"crossing, small grid", 0, 12, 12, 3, false, false},
        {"crossing, wide", 0, 100000, 40, 2, false, false},
        {"crossing, curves", 0, 2000, 10, 2, false, true},
        {"crossing, crowded rows", 0, 6, 30, 4, false, false},
        {"planar, span just below 2^31", -half, half - 1, 30, 2, true, false},
        {"crossing, span just below 2^31", -half, half - 1, 40, 2, false, false},
        {"crossing, full range", INT32_MIN, INT32_MAX, 40, 2, false, false},
        // Dozens of pieces leaving and entering on one row, in no order.
        {"planar, many pieces meeting few rows", 0, 100000, 60, 3, true, false, 3},
        {"crossing, many pieces meeting few rows", 0, 100000, 60, 3, false, false, 3},
        {"crossing, curves, many pieces meeting few rows", 0, 100000, 40, 3, false, true, 4},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(31);
        std::uniform_int_distribution<int32_t> d(c.low, c.range);
        std::uniform_int_distribution<int32_t> row(0, std::max(c.rows - 1, 0));
        const auto y = [&] { return c.rows > 0 ? 1000 * row(rng) : d(rng); };
        int64_t calls = 0, horizontals = 0;
        for (int round = 0; round < 40; ++round) {
            v2::Shape s;
            s.fillStyleCount = 3;
            s.lineStyleCount = 1;
            for (int k = 0; k < c.polygons; ++k) {
                auto* path = new v2::Path(k % 2, k % 2);
                std::vector<POINT> pts;
                for (int i = 0; i < c.edges; ++i) pts.push_back(POINT{d(rng), y()});
                for (size_t i = 0; i < pts.size(); ++i) {
                    const POINT a = pts[i], b = pts[(i + 1) % pts.size()];
                    const int32_t f0 = int32_t(rng() % 3), f1 = int32_t(rng() % 3);
                    if (c.curves && rng() % 2) path->InsertEdge(new v2::Edge(a, POINT{d(rng), y()}, b, f0, f1), nullptr);
                    else path->InsertEdge(new v2::Edge(a, b, f0, f1), nullptr);
                }
                s.InsertPath(path, nullptr);
            }
            if (c.planarize) s.Planarize();
            const BothScans scans = ScanBothWays(s);
            ASSERT_EQ(scans.got, scans.want) << c.name << " round " << round;
            calls += int64_t(scans.want.size());
            for (const auto& p : scans.pieces) horizontals += p.IsHorizontal();
        }
        EXPECT_GT(calls, 1000) << c.name;
        if (c.range < 100) {
            EXPECT_GT(horizontals, 20) << c.name;
        }
    }
}

// Strokes, each one path of one edge with random fills.
enum class Strokes {
    Staircase,   // stroke i at x = -2 i from y = 2 i to one bottom row: each enters left of all before
    RandomRows,  // vertical, at random columns from random rows to random rows
    Slanted,     // from random points to random points below them: crossing everywhere
};

v2::Shape& AddStrokes(v2::Shape& s, Strokes kind, int n, std::mt19937& rng) {
    s.fillStyleCount = 3;
    s.lineStyleCount = 1;
    std::uniform_int_distribution<int32_t> d(0, 3000);
    for (int i = 0; i < n; ++i) {
        POINT a{}, b{};
        switch (kind) {
            case Strokes::Staircase: a = POINT{-2 * i, 2 * i}, b = POINT{-2 * i, 2 * n + 2}; break;
            case Strokes::RandomRows: a = POINT{d(rng), d(rng)}, b = POINT{a.x, a.y + 1 + d(rng)}; break;
            case Strokes::Slanted: a = POINT{d(rng), d(rng)}, b = POINT{d(rng), a.y + 1 + d(rng)}; break;
        }
        // Every seventh stroke twice over: groups of coincident pieces, some across two blocks.
        for (int copy = 0; copy < (i % 7 == 3 ? 2 : 1); ++copy) {
            auto* path = new v2::Path(i % 2, i % 2);
            const bool down = rng() % 2 == 0;
            path->InsertEdge(new v2::Edge(down ? a : b, down ? b : a, int32_t(rng() % 3), int32_t(rng() % 3)), nullptr);
            s.InsertPath(path, nullptr);
        }
    }
    return s;
}

// Statuses many blocks wide: strokes that each enter left of all before (the status grows at its
// front, splitting its blocks), strokes entering and leaving on random rows (blocks split and
// merge in the middle), and slanted strokes that cross, never planarized, so that the status is
// out of order and each search must probe where the reference's does.
TEST(ScanOrder, RowScanOverWideStatusesCallsTheVisitorAsTheReferenceScanDoes) {
    struct Case {
        const char* name;
        Strokes kind;
        int strokes;
        bool planarize;
    };
    const Case cases[] = {
        {"staircase", Strokes::Staircase, 2000, false},
        {"random rows", Strokes::RandomRows, 5000, false},
        {"random rows, planar", Strokes::RandomRows, 5000, true},
        {"slanted, crossing", Strokes::Slanted, 5000, false},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(57);
        size_t widest = 0;
        for (int round = 0; round < 6; ++round) {
            v2::Shape s;
            AddStrokes(s, c.kind, c.strokes, rng);
            if (c.planarize) s.Planarize();
            const BothScans scans = ScanBothWays(s);
            ASSERT_EQ(scans.got, scans.want) << c.name << " round " << round;
            // The status at its widest, by the pieces spanning rows every 100 apart.
            for (int32_t row = 0; row < 6000; row += 100) {
                size_t spanning = 0;
                for (const auto& p : scans.pieces) spanning += p.u.y <= row && p.l.y > row;
                widest = std::max(widest, spanning);
            }
        }
        EXPECT_GT(widest, 3 * v2::ScanStatus::kBlock) << c.name;
    }
}

// The status' work (ScanPieces::StatusSteps: its searches' probes, the entries moved or read)
// grows with the pieces, not with the status' width times the rows: four times the strokes, at
// most five times the steps (n log n), where each entering piece shifted every piece right of it;
// and each piece costs at most a few blocks' moves.
TEST(ScanOrder, StatusStepsGrowWithThePieces) {
    struct NoVisit {
        void Restore(int64_t) {}
        void Save(uint32_t) {}
        void AboveHorizontal(const uint32_t*, size_t) {}
        void Below(const uint32_t*, size_t) {}
        void BelowHorizontal(const uint32_t*, size_t) {}
    };
    const auto steps = [](Strokes kind, int n) {
        std::mt19937 rng(5);
        v2::Shape s;
        AddStrokes(s, kind, n, rng);
        ScanPieces sp(s);
        NoVisit v;
        sp.Scan(v);
        return sp.StatusSteps();
    };
    for (const Strokes kind : {Strokes::Staircase, Strokes::RandomRows}) {
        const uint64_t small = steps(kind, 2000), large = steps(kind, 8000);
        EXPECT_LE(large, 5 * small) << int(kind) << ": " << small << " then " << large;
        EXPECT_LE(small, 4u * v2::ScanStatus::kBlock * 2000) << int(kind);
    }
}

}  // namespace
