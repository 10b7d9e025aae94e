// Contour chaining of the SVG writer against the straightforward form of its rule (every contour
// asked in turn, joins searched from the start again), on many random edge sets of a small grid
// where edges share points, repeat and run both ways; and a large fill chained in one pass.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "export/svgwriter.h"

namespace {

using Chains = std::vector<std::vector<SvgDirectedEdge>>;

// Direction does not matter here. The point between the ends and the straight flag are not
// compared, so a curve and a line over the same two points match as well.
bool SameEnds(const SvgDirectedEdge& a, const SvgDirectedEdge& b) {
    return (a.start == b.start && a.end == b.end) || (a.start == b.end && a.end == b.start);
}

// While a contour is open, its edges run head to tail from start to end. Once closed it stays
// closed, and later edges go in without moving start or end, so the head-to-tail order need not
// hold any more.
struct PlainContour {
    std::deque<SvgDirectedEdge> edges;
    POINT start{}, end{};
    bool closed = false, absorbed = false;

    // True means the edge was taken. On false the contour is unchanged, and PlainChains asks the
    // next one.
    bool Offer(const SvgDirectedEdge& e) {
        if (edges.empty()) {
            edges.push_back(e);
            start = e.start, end = e.end, closed = start == end;
            return true;
        }
        if (closed) {
            for (auto it = edges.begin(); it != edges.end(); ++it)
                if (it->start == e.start) {
                    // Inserting into a deque invalidates its iterators, so the loop has to be left
                    // at once.
                    edges.insert(it, e);
                    return true;
                }
            return false;
        }
        // Only the two outer edges are compared. After (0,0)->(1,0), the edge (1,0)->(0,0) would
        // fit the end but is refused, so it starts a contour of its own that the joining pass can
        // pick up.
        if (SameEnds(edges.front(), e) || SameEnds(edges.back(), e)) return false;
        // The end is tried before the start, so an edge that fits both goes to the back and closes
        // the contour.
        if (end == e.start) {
            edges.push_back(e);
            end = e.end;
        } else if (start == e.end) {
            edges.push_front(e);
            start = e.start;
        } else {
            return false;
        }
        closed = start == end;
        return true;
    }
};

// Works in two passes: each edge goes to the first contour, in order of creation, that takes it;
// then the contours still open are joined end to start. The result keeps the order of creation.
Chains PlainChains(const std::vector<SvgDirectedEdge>& edges) {
    std::vector<PlainContour> cs;
    for (const SvgDirectedEdge& e : edges) {
        bool taken = false;
        for (PlainContour& c : cs)
            if (c.Offer(e)) {
                taken = true;
                break;
            }
        if (!taken) cs.emplace_back().Offer(e);
    }
    // Written as i + 1 < size because size() - 1 would wrap around for an empty edge list.
    for (size_t i = 0; i + 1 < cs.size(); ++i) {
        PlainContour& a = cs[i];
        if (a.closed || a.absorbed) continue;
        for (size_t j = i + 1; j < cs.size();) {
            PlainContour& b = cs[j];
            if (b.closed || b.absorbed) {
                ++j;
                continue;
            }
            // Putting b in front is tried first, which decides the order when both ways fit:
            // (0,0)->(1,0) and its reverse become (1,0)->(0,0)->(1,0). The closed flag is not
            // updated here, so a ring made by joining can still absorb more pieces.
            if (a.start == b.end) {
                a.edges.insert(a.edges.begin(), b.edges.begin(), b.edges.end());
                a.start = b.start;
            } else if (a.end == b.start) {
                a.edges.insert(a.edges.end(), b.edges.begin(), b.edges.end());
                a.end = b.end;
            } else {
                ++j;
                continue;
            }
            b.absorbed = true;
            b.edges.clear();
            // The new ends may fit a contour passed over earlier, so the search starts again.
            // Absorbed contours are flagged and not erased, which keeps the indexes and the
            // reference a valid.
            j = i + 1;
        }
    }
    Chains out;
    for (const PlainContour& c : cs)
        if (!c.absorbed) out.emplace_back(c.edges.begin(), c.edges.end());
    return out;
}

// The text compared by the tests: edge order, direction, grouping and the straight flag ("~" marks
// a curve) count, the middle point does not.
std::string Show(const Chains& chains) {
    std::string s;
    for (const auto& c : chains) {
        for (const SvgDirectedEdge& e : c)
            s += std::string("(").append(std::to_string(e.start.x)) + "," + std::to_string(e.start.y) + ")->(" + std::to_string(e.end.x) +
                 "," + std::to_string(e.end.y) + ")" + (e.straight ? "" : "~") + " ";
        s += "| ";
    }
    return s;
}

SvgDirectedEdge Edge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool straight = true) {
    return SvgDirectedEdge{POINT{x0, y0}, POINT{(x0 + x1) / 2, (y0 + y1) / 2}, POINT{x1, y1}, straight};
}

}  // namespace

// At most 9 grid points a side make shared points frequent. The fixed seed gives the same edge
// sets on each run, so a reported trial number can be repeated.
TEST(SvgContours, RandomEdgeSetsChainAsTheStraightforwardRuleDoes) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 3000; ++trial) {
        // Small fills and fills large enough for the indexed chaining.
        const int grid = 2 + trial % 4 + (trial % 3 == 0 ? 4 : 0);
        const int count = trial % 3 == 0 ? 40 + int(rng() % 120) : 1 + int(rng() % 24);
        std::vector<SvgDirectedEdge> edges;
        for (int k = 0; k < count; ++k) {
            const int32_t x0 = int32_t(rng() % grid), y0 = int32_t(rng() % grid);
            // Mostly short edges, some loops back to their start, some repeats of an earlier edge
            // in either direction.
            const uint32_t pick = rng() % 10;
            if (pick == 0 && !edges.empty()) {
                SvgDirectedEdge e = edges[rng() % edges.size()];
                if (rng() % 2) std::swap(e.start, e.end);
                edges.push_back(e);
                continue;
            }
            // A pick of 1 makes an edge that ends where it starts, which is a closed contour as
            // soon as it begins one.
            const int32_t x1 = pick == 1 ? x0 : int32_t(rng() % grid), y1 = pick == 1 ? y0 : int32_t(rng() % grid);
            edges.push_back(Edge(x0, y0, x1, y1, rng() % 4 != 0));
        }
        const Chains expected = PlainChains(edges), got = ChainSvgContours(edges);
        ASSERT_EQ(Show(got), Show(expected)) << "trial " << trial;
    }
}

TEST(SvgContours, NamedCases) {
    struct Case {
        const char* label;
        std::vector<SvgDirectedEdge> edges;
        // Stated by hand, so that a mistake shared by both implementations would still show.
        size_t contours;
    };
    const Case cases[] = {
        {"square in order", {Edge(0, 0, 1, 0), Edge(1, 0, 1, 1), Edge(1, 1, 0, 1), Edge(0, 1, 0, 0)}, 1},
        {"square backwards: every edge goes in front", {Edge(0, 1, 0, 0), Edge(1, 1, 0, 1), Edge(1, 0, 1, 1), Edge(0, 0, 1, 0)}, 1},
        {"two open pieces joined afterwards", {Edge(0, 0, 1, 0), Edge(2, 0, 3, 0), Edge(1, 0, 2, 0)}, 1},
        {"an edge and its reverse: refused as a neighbour, joined afterwards", {Edge(0, 0, 1, 0), Edge(1, 0, 0, 0)}, 1},
        {"the same edge twice", {Edge(0, 0, 1, 0), Edge(0, 0, 1, 0)}, 2},
        {"a loop through the corner of an open contour",
         {Edge(0, 0, 1, 0), Edge(1, 0, 0, 0), Edge(0, 0, 0, 1), Edge(0, 1, 0, 0)}, 1},
        {"an edge joins the closed contour with an edge starting where it starts",
         {Edge(0, 0, 1, 0), Edge(1, 0, 1, 1), Edge(1, 1, 0, 0), Edge(0, 0, 2, 2), Edge(2, 2, 0, 0)}, 2},
        {"disjoint", {Edge(0, 0, 1, 0), Edge(5, 5, 6, 6)}, 2},
    };
    for (const Case& c : cases) {
        const Chains got = ChainSvgContours(c.edges);
        EXPECT_EQ(got.size(), c.contours) << c.label << ": " << Show(got);
        EXPECT_EQ(Show(got), Show(PlainChains(c.edges))) << c.label;
    }
}

// A fill of 200,000 edges in scattered order: squares of a large grid, each edge listed apart from
// its neighbours. The straightforward rule asks every contour for every edge; the chaining
// finishes quickly all the same and gives one closed contour a square.
TEST(SvgContours, LargeScatteredFillChainsInOnePass) {
    const int32_t side = 224;  // 224 * 224 squares of 4 edges
    std::vector<SvgDirectedEdge> edges;
    // With the side number in the outer loop, two sides of one square stand 224 * 224 = 50,176
    // edges apart in the list.
    for (int k = 0; k < 4; ++k)
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                // Squares 5 wide at a spacing of 10 share no corner, so no contour can run from
                // one square into another.
                const int32_t x0 = x * 10, y0 = y * 10, x1 = x0 + 5, y1 = y0 + 5;
                const SvgDirectedEdge sides[4] = {Edge(x0, y0, x1, y0), Edge(x1, y0, x1, y1), Edge(x1, y1, x0, y1),
                                                  Edge(x0, y1, x0, y0)};
                edges.push_back(sides[k]);
            }
    const Chains got = ChainSvgContours(edges);
    ASSERT_EQ(got.size(), size_t(side) * side);
    for (const auto& c : got) {
        ASSERT_EQ(c.size(), 4u);
        EXPECT_TRUE(c.front().start == c.back().end);
    }
}
