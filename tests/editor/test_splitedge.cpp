// Splitting an edge of the drawing: the halves, undo and redo back to the same model bytes, and a
// redo that finds the edge again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/history.h"
#include "editor/splitedge.h"
#include "geometry/shape.h"
#include "model/binstream.h"

namespace {

using R = kepShapeRecord;

std::vector<uint8_t> Bytes(const kepShape& s)
{
    oBinStream out;
    s.Write(out);
    return out.ToVector();
}

// A filled triangle with a straight base and a curved side, then a loose curved stroke.
std::unique_ptr<kepShape> Drawing()
{
    auto s = std::make_unique<kepShape>();
    s->AddFillStyle(std::make_unique<kepFillStyle>());
    s->AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    s->SetRecords({R::StyleChange(kStyleMoveTo | kStyleFill1 | kStyleLine, 0, 1, 1, 0, 0), R::Straight(2000, 0),
                   R::Curve(0, 1000, -1000, 1000), R::Straight(-1000, -2000)},
                  false);
    return s;
}

v2::Edge* EdgeAt(kepShape& s, int index)
{
    v2::Edge* e = s.firstPath->first;
    while (index-- > 0)
        e = e->next;
    return e;
}

}  // namespace

TEST(SplitEdge, StraightEdgeSplitsIntoTwoWithItsFills)
{
    auto shape = Drawing();
    v2::Edge* base = EdgeAt(*shape, 0);
    const int32_t f0 = base->fill0, f1 = base->fill1;
    const int edges = shape->EdgeCount();
    CCmdSplitEdge cmd(shape.get(), shape->firstPath, base, 700, 0);
    ASSERT_TRUE(cmd.Execute());
    EXPECT_EQ(shape->EdgeCount(), edges + 1);
    const v2::Edge* a = EdgeAt(*shape, 0);
    const v2::Edge* b = EdgeAt(*shape, 1);
    EXPECT_TRUE(a->straight && b->straight);
    EXPECT_EQ(a->start, (POINT{0, 0}));
    EXPECT_EQ(a->end, (POINT{700, 0}));
    EXPECT_EQ(b->start, (POINT{700, 0}));
    EXPECT_EQ(b->end, (POINT{2000, 0}));
    EXPECT_EQ(a->fill0, f0);
    EXPECT_EQ(b->fill1, f1);
    EXPECT_EQ(cmd.GetHeldEdge(), base);
}

TEST(SplitEdge, CurvedEdgeSplitsIntoTwoQuadratics)
{
    auto shape = Drawing();
    v2::Edge* side = EdgeAt(*shape, 1);  // (2000,0) via (2000,1000) to (1000,2000)
    ASSERT_FALSE(side->straight);
    CCmdSplitEdge cmd(shape.get(), shape->firstPath, side, 1750, 1000);
    ASSERT_TRUE(cmd.Execute());
    const v2::Edge* a = EdgeAt(*shape, 1);
    const v2::Edge* b = EdgeAt(*shape, 2);
    EXPECT_FALSE(a->straight);
    EXPECT_FALSE(b->straight);
    EXPECT_EQ(a->end, (POINT{1750, 1000}));
    EXPECT_EQ(b->start, (POINT{1750, 1000}));
    // The halves' controls of the split at t = 1/2, within the curve maths' rounding.
    EXPECT_NEAR(a->control.x, 2000, 1);
    EXPECT_NEAR(a->control.y, 500, 1);
    EXPECT_NEAR(b->control.x, 1500, 1);
    EXPECT_NEAR(b->control.y, 1500, 1);
}

TEST(SplitEdge, UndoAndRedoGiveTheSameModelBytes)
{
    struct Case {
        int edge;
        POINT at;
    };
    const Case cases[] = {{0, {700, 0}}, {1, {1750, 1000}}, {2, {500, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        auto shape = Drawing();
        const auto before = Bytes(*shape);
        TCommands history;
        ASSERT_TRUE(history.Do(std::make_unique<CCmdSplitEdge>(shape.get(), shape->firstPath, EdgeAt(*shape, c.edge),
                                                               c.at.x, c.at.y)));
        const auto split = Bytes(*shape);
        EXPECT_NE(split, before);
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(history.Undo());
            EXPECT_EQ(Bytes(*shape), before);
            ASSERT_TRUE(history.Redo());  // the edge is found again and split anew
            EXPECT_EQ(Bytes(*shape), split);
        }
    }
}

TEST(SplitEdge, RedoFindsTheEdgeAfterItMoved)
{
    auto shape = Drawing();
    v2::Edge* base = EdgeAt(*shape, 0);
    CCmdSplitEdge cmd(shape.get(), shape->firstPath, base, 700, 0);
    ASSERT_TRUE(cmd.Execute());
    ASSERT_TRUE(cmd.Unexecute());
    EXPECT_EQ(cmd.GetHeldEdge(), nullptr);  // the path owns the old edge again
    // Something else rebuilds the drawing meanwhile: the old edge object is gone, its copy remains.
    const auto records = shape->GetRecords();
    shape->SetRecords(records, false);
    ASSERT_TRUE(cmd.Execute());
    EXPECT_EQ(EdgeAt(*shape, 0)->end, (POINT{700, 0}));
    EXPECT_EQ(EdgeAt(*shape, 1)->start, (POINT{700, 0}));
}

TEST(SplitEdge, NothingToSplitChangesNothing)
{
    auto shape = Drawing();
    const auto before = Bytes(*shape);
    v2::Edge* base = EdgeAt(*shape, 0);
    CCmdSplitEdge atEnd(shape.get(), shape->firstPath, base, 2000, 0);
    EXPECT_FALSE(atEnd.Execute());
    CCmdSplitEdge atStart(shape.get(), shape->firstPath, base, 0, 0);
    EXPECT_FALSE(atStart.Execute());
    EXPECT_EQ(Bytes(*shape), before);

    // The edge is gone from the shape: nothing is found, nothing changes.
    v2::Edge copy(*base);
    CCmdSplitEdge stray(shape.get(), shape->firstPath, &copy, 123, 456);
    shape->ClearEdges();
    EXPECT_FALSE(stray.Execute());
}
