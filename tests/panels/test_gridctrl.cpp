// The cell grid: layout, hover and redraw sets, disabled cells and selection.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "panels/gridctrl.h"

namespace {

// Drives the cell grid without a window, using cells that only fill their rectangle and a grid
// that records redraw requests and hover reports. Most tests call Layout first, because hit
// testing works on the rectangles it assigns, and then change the hover, enabled or selected state
// and compare the recordings. The recordings only grow, so a test clears them before the step it
// wants to measure. A recording painter does the same job for the drawing order.
struct Cell : CGridCtrl::GridCell {
    void Draw(CGridPainter* dc, CGridCtrl*) override {
        if (dc != nullptr) dc->FillRect(rect, 0x123456);
    }
};

// Both overrides only record and do not call the base class. In a hover pair the cell left comes
// first and the cell entered second; null stands for empty space on either side.
struct RecordingGrid : CGridCtrl {
    std::vector<GridCell*> redrawn;
    std::vector<std::pair<GridCell*, GridCell*>> hovers;
    void RedrawCell(GridCell* cell) override { redrawn.push_back(cell); }
    void OnCellHover(GridCell* left, GridCell* entered) override { hovers.emplace_back(left, entered); }
};

struct Fixture {
    // The grid keeps plain pointers to the cells. Holding each cell by unique_ptr keeps its
    // address fixed while the vector grows, and declaring the vector before the grid means the
    // cells are destroyed after it.
    std::vector<std::unique_ptr<Cell>> cells;
    RecordingGrid grid;
    explicit Fixture(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            cells.push_back(std::make_unique<Cell>());
            grid.AddCell(cells.back().get());
        }
    }
    Cell* at(size_t i) { return cells[i].get(); }
};

TEST(GridCtrl, LayoutPlacesCellsRowByRowAndLeavesExtrasAlone) {
    Fixture f(7);
    const RECT kept{1, 2, 3, 4};
    // Two rows of three hold six cells, so the seventh gets no place and must keep the rectangle
    // set here.
    f.at(6)->rect = kept;
    // 2 x 3 in 100 x 50 with gaps 2/1 and margins 4, 5, 6, 7.
    f.grid.Layout(2, 3, 2, 1, 4, 5, 6, 7, RECT{10, 20, 110, 70});
    // width (100 - 4*2 - 4 - 6) / 3 = 27; height (50 - 3*1 - 5 - 7) / 2 = 17
    struct Case { size_t i; RECT r; };
    // Cell 0 starts at x = 10 + 4 + 2 = 16 and y = 20 + 5 + 1 = 26: area, margin, then one gap.
    // The next column starts at 43 + 2 = 45 and the next row at 43 + 1 = 44.
    const Case cases[] = {
        {0, {16, 26, 43, 43}}, {1, {45, 26, 72, 43}}, {2, {74, 26, 101, 43}},
        {3, {16, 44, 43, 61}}, {5, {74, 44, 101, 61}},
    };
    for (const Case& c : cases) EXPECT_EQ(f.at(c.i)->rect, c.r) << c.i;
    EXPECT_EQ(f.at(6)->rect, kept);
    EXPECT_EQ(f.grid.Bounds(), (RECT{10, 20, 110, 70}));
    EXPECT_EQ(f.grid.GapX(), 2);
}

TEST(GridCtrl, LayoutWithZeroRowsOrColumnsDoesNothingAndUsesUnsignedDivision) {
    Fixture f(2);
    f.grid.Layout(0, 3, 1, 1, 0, 0, 0, 0, RECT{0, 0, 100, 100});
    EXPECT_EQ(f.at(0)->rect, RECT{});
    // The bounds stay empty as well, so a refused Layout does not even store its area.
    EXPECT_EQ(f.grid.Bounds(), RECT{});
    // An area too small: the span is negative and divides as an unsigned number.
    f.grid.Layout(1, 2, 5, 0, 0, 0, 0, 0, RECT{0, 0, 10, 10});
    // The span is 10 - 15 = -5, which as unsigned is 4294967291 and halves to 2147483645. Adding
    // the left edge of 5 passes the signed maximum, so the right edge is compared as unsigned.
    const uint32_t width = uint32_t(10 - 3 * 5) / 2u;
    EXPECT_EQ(f.at(0)->rect.left, 5);
    EXPECT_EQ(uint32_t(f.at(0)->rect.right), 5u + width);
}

TEST(GridCtrl, NullEntriesUseAnIndex) {
    Cell a, b;
    RecordingGrid grid;
    grid.AddCell(&a);
    grid.AddCell(nullptr);  // ignored by AddCell
    grid.AddCell(&b);
    grid.Layout(1, 2, 0, 0, 0, 0, 0, 0, RECT{0, 0, 20, 10});
    EXPECT_EQ(a.rect, (RECT{0, 0, 10, 10}));
    // The second cell takes columns 10 to 20, so the null entry left no empty slot between the
    // two.
    EXPECT_EQ(b.rect, (RECT{10, 0, 20, 10}));
    EXPECT_EQ(grid.Cells().size(), 2u);
}

TEST(GridCtrl, HoverRedrawsOnlyChangedCellsAndReportsOnce) {
    Fixture f(3);
    f.grid.Layout(1, 3, 0, 0, 0, 0, 0, 0, RECT{0, 0, 30, 10});
    // The result is the cell newly entered, not simply the cell under the point; a further move
    // inside the same cell returns null.
    EXPECT_EQ(f.grid.HoverAt(5, 5), f.at(0));
    EXPECT_EQ(f.grid.redrawn, (std::vector<CGridCtrl::GridCell*>{f.at(0)}));
    ASSERT_EQ(f.grid.hovers.size(), 1u);
    EXPECT_EQ(f.grid.hovers[0].first, nullptr);
    EXPECT_EQ(f.grid.hovers[0].second, f.at(0));

    f.grid.redrawn.clear();
    f.grid.hovers.clear();
    EXPECT_EQ(f.grid.HoverAt(6, 6), nullptr);  // same cell: nothing new
    EXPECT_TRUE(f.grid.redrawn.empty());
    EXPECT_TRUE(f.grid.hovers.empty());
    EXPECT_TRUE(f.at(0)->IsHot());

    f.grid.HoverAt(15, 5);  // to the next cell
    // One redraw for the cell that cools down and one for the cell that turns hot, but a single
    // report naming both.
    EXPECT_EQ(f.grid.redrawn.size(), 2u);
    ASSERT_EQ(f.grid.hovers.size(), 1u);
    EXPECT_EQ(f.grid.hovers[0].first, f.at(0));
    EXPECT_EQ(f.grid.hovers[0].second, f.at(1));

    f.grid.hovers.clear();
    f.grid.HoverAt(100, 100);  // empty space
    ASSERT_EQ(f.grid.hovers.size(), 1u);
    EXPECT_EQ(f.grid.hovers[0].first, f.at(1));
    EXPECT_EQ(f.grid.hovers[0].second, nullptr);

    f.grid.HoverAt(25, 5);
    f.grid.hovers.clear();
    f.grid.redrawn.clear();
    // Clearing the hot cell directly goes by the same rules as moving to empty space: one redraw
    // and one report with nothing entered.
    f.grid.SetHotCell(nullptr);  // leaving the host
    EXPECT_EQ(f.grid.redrawn, (std::vector<CGridCtrl::GridCell*>{f.at(2)}));
    ASSERT_EQ(f.grid.hovers.size(), 1u);
    EXPECT_EQ(f.grid.hovers[0].first, f.at(2));
    EXPECT_FALSE(f.at(2)->IsHot());
}

TEST(GridCtrl, DisabledCellsNeverTurnHotAndHideFromHitTest) {
    Fixture f(2);
    f.grid.Layout(1, 2, 0, 0, 0, 0, 0, 0, RECT{0, 0, 20, 10});
    f.grid.SetAllEnabled(false);
    EXPECT_EQ(f.grid.redrawn.size(), 2u);
    f.grid.redrawn.clear();
    EXPECT_EQ(f.grid.HoverAt(5, 5), nullptr);
    EXPECT_FALSE(f.at(0)->IsHot());
    EXPECT_TRUE(f.grid.redrawn.empty());
    EXPECT_EQ(f.grid.HitTest(5, 5), nullptr);
    f.at(1)->SetEnabled(true);
    EXPECT_EQ(f.grid.HitTest(15, 5), f.at(1));
    // Cell 1 was switched on again above, so this call still changes something; only the repeat
    // after the clear has nothing to do.
    f.grid.SetAllEnabled(false);
    f.grid.redrawn.clear();
    f.grid.SetAllEnabled(false);  // no change, no redraw
    EXPECT_TRUE(f.grid.redrawn.empty());
}

TEST(GridCtrl, SelectionMovesAndRedrawsOnlyChangedCells) {
    Fixture f(3);
    f.grid.Layout(1, 3, 0, 0, 0, 0, 0, 0, RECT{0, 0, 30, 10});
    EXPECT_EQ(f.grid.SelectAt(5, 5, true, false), f.at(0));
    EXPECT_TRUE(f.at(0)->IsSelected());
    f.grid.redrawn.clear();
    EXPECT_EQ(f.grid.SelectAt(25, 5, true, false), f.at(2));
    EXPECT_FALSE(f.at(0)->IsSelected());
    EXPECT_TRUE(f.at(2)->IsSelected());
    // The old selection is redrawn without its mark and the new one with it; the cell between them
    // is not touched.
    EXPECT_EQ(f.grid.redrawn.size(), 2u);

    // Force with no cell under the point clears the previous one; with no previous one nothing
    // happens (and no missing cell is touched).
    EXPECT_EQ(f.grid.SelectAt(100, 100, false, true), nullptr);
    EXPECT_FALSE(f.at(2)->IsSelected());
    EXPECT_EQ(f.grid.SelectAt(100, 100, false, true), nullptr);

    // A disabled hit keeps the previous selection.
    f.grid.SelectAt(5, 5, true, false);
    f.at(1)->SetEnabled(false);
    // Unlike HitTest, SelectAt does return a disabled cell, so a non-null result does not prove
    // that the selection moved.
    EXPECT_EQ(f.grid.SelectAt(15, 5, true, false), f.at(1));
    EXPECT_TRUE(f.at(0)->IsSelected());
    EXPECT_FALSE(f.at(1)->IsSelected());

    f.grid.redrawn.clear();
    f.grid.SetAllSelected(false);
    // Only cell 0 was still selected, so it alone is redrawn.
    EXPECT_EQ(f.grid.redrawn, (std::vector<CGridCtrl::GridCell*>{f.at(0)}));
}

// Keeps the fills in call order, so an index into the list is also the position in the drawing
// order.
struct RecordingPainter : CGridPainter {
    std::vector<std::pair<RECT, uint32_t>> fills;
    void FillRect(const RECT& r, uint32_t c) override { fills.emplace_back(r, c); }
};

TEST(GridCtrl, DrawAllFillsTheBackgroundThenEveryCell) {
    Fixture f(2);
    f.grid.SetBackgroundColor(0xABCDEF);
    f.grid.Layout(1, 2, 0, 0, 0, 0, 0, 0, RECT{0, 0, 20, 10});
    RecordingPainter p;
    f.grid.DrawAll(&p);
    // One fill for the background and one for each of the two cells, which puts cell 1 at index 2.
    ASSERT_EQ(p.fills.size(), 3u);
    EXPECT_EQ(p.fills[0].second, 0xABCDEFu);
    EXPECT_EQ(p.fills[0].first, (RECT{0, 0, 20, 10}));
    EXPECT_EQ(p.fills[2].first, f.at(1)->rect);
    f.grid.DrawAll(nullptr);  // no painter: nothing drawn, no crash
}

}  // namespace
