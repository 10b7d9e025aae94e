// The left-to-right order of the row scan's status, against the plain exact definition (x on
// the row by cross multiplication in 128 bits, ties by the direction below the row) on random
// pieces: ones entering on the row (the shortcut without division), ones crossing it, ones
// meeting on it, parallel and coincident ones, short and full-range coordinates.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "geometry/fillresolve.h"

namespace {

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

}  // namespace
