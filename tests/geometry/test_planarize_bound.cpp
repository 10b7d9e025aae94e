// The bound on planarizing work counts what the planarizer does: the chords its edges flatten
// into, the proper crossings among them and the cuts snap rounding makes at hot pixels, found
// before any edge is cut. Layouts whose control polygons or proper crossings show none of it
// (curves crossed inside their control triangles, fans meeting short strokes in hot pixels) are
// refused past the bound with their edges untouched, and planarized as without it within; the
// records of a shape are refused alike, and a stored shape read back keeps its edges as stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "platform/errors.h"
#include "tests/geometry/shape_test_util.h"
#include "tests/support/planarize_layouts.h"

using namespace shape_test;

namespace {

std::vector<kepShapeRecord> GridRecords(int32_t n) {
    std::vector<kepShapeRecord> out;
    for (int32_t i = 0; i < n; ++i) {
        out.push_back(planarlayouts::MoveTo(10 + 20 * i, 0));
        out.push_back(kepShapeRecord::Straight(0, 20 * n + 20));
        out.push_back(planarlayouts::MoveTo(0, 10 + 20 * i));
        out.push_back(kepShapeRecord::Straight(20 * n + 20, 0));
    }
    return out;
}

std::unique_ptr<kepShape> Unplanarized(const std::vector<kepShapeRecord>& records) {
    auto s = std::make_unique<kepShape>();
    s->AddLineStyle(std::make_unique<kepLineStyle>());
    s->SetRecords(records, false);
    return s;
}

struct Layout {
    const char* name;
    std::vector<kepShapeRecord> records;
    uint64_t leastWork;  // crossings and cuts that must be counted at least
};

TEST(PlanarizeBound, CountsChordsCrossingsAndCutsAndRefusesPastIt) {
    using namespace planarlayouts;
    const Layout layouts[] = {
        // 12 x 12 crossings, each cutting both strokes: exactly 24 chords + 144 + 288.
        {"grid", GridRecords(12), 24 + 144 + 288},
        // 30 x 30 crossings of the flattened curves (none of their control polygons).
        {"curves over strokes", CurvesOverStrokes(30, 30), 3 * 30 * 30 + 60},
        // 3 fans of 24 strokes, each cut in the pixels of 24 stroke ends: no proper crossing.
        {"fans", Fans(3, 24, 24), 3 * 24 * 24 + 3 * 48},
        // The same strokes 40 twips lower: nothing is cut.
        {"fans apart", Fans(3, 24, 24, 40), 3 * 48},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto reference = Unplanarized(layout.records);
        const auto input = Edges(*reference);
        const uint64_t edges = input.size();
        reference->Planarize();

        // The work: what the shared part was charged, plus one chord per edge.
        const auto measured = Unplanarized(layout.records);
        v2::PlanarizeBudget unbounded{UINT64_MAX, UINT64_MAX};
        ASSERT_TRUE(measured->Planarize(unbounded));
        const uint64_t work = edges + (UINT64_MAX - unbounded.left);
        EXPECT_GE(work, layout.leastWork);
        if (std::string(layout.name) == "grid" || std::string(layout.name) == "fans apart") {
            EXPECT_EQ(work, layout.leastWork);
        }
        EXPECT_EQ(Edges(*measured), Edges(*reference));

        // Just within: planarized as without a bound; one less: refused, edges as they were.
        const auto within = Unplanarized(layout.records);
        v2::PlanarizeBudget exact{work, UINT64_MAX};
        EXPECT_TRUE(within->Planarize(exact));
        EXPECT_FALSE(exact.refused);
        EXPECT_EQ(Edges(*within), Edges(*reference));
        const auto past = Unplanarized(layout.records);
        v2::PlanarizeBudget tight{work - 1, UINT64_MAX};
        EXPECT_FALSE(past->Planarize(tight));
        EXPECT_TRUE(tight.refused);
        EXPECT_EQ(Edges(*past), input);

        // The shared part pays for the work past one chord per edge, also when it refuses.
        const auto shared = Unplanarized(layout.records);
        v2::PlanarizeBudget left{UINT64_MAX, work - edges};
        EXPECT_TRUE(shared->Planarize(left));
        EXPECT_EQ(left.left, 0u);
        if (work > edges) {
            const auto refused = Unplanarized(layout.records);
            v2::PlanarizeBudget less{UINT64_MAX, work - edges - 1};
            EXPECT_FALSE(refused->Planarize(less));
            EXPECT_EQ(less.left, 0u);
            EXPECT_EQ(Edges(*refused), input);
        }
    }
}

TEST(PlanarizeBound, RecordsPastTheBoundAreRefusedAndStoredShapesKeptAsStored) {
    using namespace planarlayouts;
    // 40 fans of 181 strokes, each stroke cut in 181 pixels: some 1.3 million cuts, past the
    // bound; 4 fans are within it.
    const auto over = Fans(40, 181, 181), under = Fans(4, 181, 181);

    kepShape refused;
    refused.AddLineStyle(std::make_unique<kepLineStyle>());
    EXPECT_FALSE(refused.SetRecords(over, true));
    EXPECT_EQ(refused.EdgeCount(), 0);

    kepShape accepted;
    accepted.AddLineStyle(std::make_unique<kepLineStyle>());
    EXPECT_TRUE(accepted.SetRecords(under, true));
    const auto reference = Unplanarized(under);
    reference->Planarize();
    reference->Normalize();
    EXPECT_EQ(Edges(accepted), Edges(*reference));

    // A stored shape that is not planar is planarized as it is read: past the bound it keeps its
    // edges as stored (fills and strokes drawn as given), and no data is lost.
    const auto stored = Unplanarized(over);
    const Bytes bytes = Save(*stored);
    kepShape back;
    iBinStream in(nullptr, 0);
    in.SetVersion(3, 2);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    const uint64_t asGiven = kepShape::GetReadCounts().asGiven;
    back.Read(in);
    EXPECT_EQ(kepShape::GetReadCounts().asGiven, asGiven + 1);
    EXPECT_EQ(Edges(back), Edges(*stored));
    EXPECT_EQ(back.LineStyles().size(), 1u);
    kepShape underBack;
    EXPECT_TRUE(Load(underBack, Save(*Unplanarized(under))));
    EXPECT_EQ(Edges(underBack), Edges(*reference));
}

}  // namespace

TEST(PlanarizeBound, AShapeKeptAsGivenNamesOnlyStylesItHas) {
    // Refused at once (a bound of nothing): the edges stay where they were, and an index beyond
    // the tables names no style, so that the shape is written and read back whole.
    kepShape s;
    s.AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
    s.AddLineStyle(std::make_unique<kepLineStyle>());
    s.SetRecords({kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine, 1, 3, 2, 0, 0),
                  kepShapeRecord::Straight(200, 200), kepShapeRecord::Straight(-200, 0), kepShapeRecord::Straight(0, -200)},
                 false);
    v2::PlanarizeBudget none{0, UINT64_MAX};
    EXPECT_FALSE(s.PlanarizeOrKeepAsGiven(none));
    EXPECT_TRUE(none.refused);
    EXPECT_TRUE(s.StyleIndexesValid());
    ASSERT_EQ(s.EdgeCount(), 3);
    for (const v2::Edge* e = s.firstPath->first; e; e = e->next) {
        EXPECT_EQ(e->fill0, 1);
        EXPECT_EQ(e->fill1, 0);
    }
    EXPECT_EQ(s.firstPath->lineIndex, 0);
    kepShape back;
    ASSERT_TRUE(Load(back, Save(s)));
    EXPECT_EQ(back.EdgeCount(), 3);
    EXPECT_TRUE(back.StyleIndexesValid());
}
