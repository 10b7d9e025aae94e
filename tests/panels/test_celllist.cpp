// The cell lists' geometry for both orientations, their scroll state, keyboard moves, rubber band,
// wheel notches and the items with the indexes that follow them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panels/celllist.h"

namespace {

TListGeometry Grid(ListOrientation o, int32_t w, int32_t h, int32_t item = 32, int32_t spacing = 0) {
    TListGeometry g;
    g.orientation = o;
    g.itemWidth = g.itemHeight = item;
    g.spacingX = g.spacingY = spacing;
    g.clientWidth = w;
    g.clientHeight = h;
    return g;
}

// The same layout seen from the other orientation: width and height swapped.
TListGeometry Mirror(const TListGeometry& g) {
    TListGeometry m = g;
    m.orientation = g.IsVertical() ? ListOrientation::Horizontal : ListOrientation::Vertical;
    std::swap(m.itemWidth, m.itemHeight);
    std::swap(m.spacingX, m.spacingY);
    std::swap(m.marginLeft, m.marginTop);
    std::swap(m.marginRight, m.marginBottom);
    std::swap(m.clientWidth, m.clientHeight);
    return m;
}

TEST(ListGeometry, LineLengthAndLinesForBothOrientations) {
    struct Case {
        const char* name;
        int32_t across, along, item, spacing, count;
        int32_t lineLength, total, visible;
    };
    const Case cases[] = {
        {"four cells across", 128, 100, 32, 0, 10, 4, 3, 4},
        {"spacing eats the last cell", 128, 100, 32, 4, 10, 3, 4, 3},
        {"narrower than one cell: one line", 20, 64, 32, 0, 3, 1, 3, 2},
        {"no room at all: still one", 0, 0, 32, 0, 5, 1, 5, 0},
        {"1.5 cells: the half does not count", 48, 64, 32, 0, 4, 1, 4, 2},
        {"empty cells do not divide by zero", 10, 10, 0, 0, 4, 11, 1, 10},
        {"spacing cancelling the cell", 10, 10, 2, -2, 4, 9, 1, 10},
        {"empty list", 128, 100, 32, 0, 0, 4, 0, 4},
    };
    for (const Case& c : cases) {
        for (ListOrientation o : {ListOrientation::Vertical, ListOrientation::Horizontal}) {
            const TListGeometry g = o == ListOrientation::Vertical
                                        ? Grid(o, c.across, c.along, c.item, c.spacing)
                                        : Grid(o, c.along, c.across, c.item, c.spacing);
            SCOPED_TRACE(std::string(c.name) + (g.IsVertical() ? " (vertical)" : " (horizontal)"));
            EXPECT_EQ(g.LineLength(), c.lineLength);
            EXPECT_EQ(g.TotalLines(c.count), c.total);
            EXPECT_EQ(g.VisibleLines(), c.visible);
        }
    }
}

TEST(ListGeometry, CellsHitTestsAndGapsMirrorEachOther) {
    TListGeometry v = Grid(ListOrientation::Vertical, 150, 100, 32, 4);
    v.marginLeft = 5;
    v.marginTop = 3;
    const TListGeometry h = Mirror(v);
    ASSERT_EQ(v.LineLength(), 4);  // (150 - 5 - 32) / 36 + 1
    ASSERT_EQ(h.LineLength(), 4);
    // Item 6 at scroll 1: column 2, row 0 of the view.
    EXPECT_EQ(v.ItemRect(6, 1), (TListRect{5 + 72, 3, 5 + 72 + 32, 3 + 32}));
    EXPECT_EQ(h.ItemRect(6, 1), (TListRect{3, 5 + 72, 3 + 32, 5 + 72 + 32}));
    EXPECT_EQ(v.ItemRect(-3, 0), v.ItemRect(0, 0));
    struct Hit {
        int32_t x, y, scroll, expected;
    };
    const Hit hits[] = {
        {5, 3, 0, 0},        // the first cell's corner
        {5 + 36, 3, 0, 1},   // the next cell
        {5 + 33, 10, 0, -1}, // the spacing between two cells
        {5 + 10, 3 + 34, 0, -1},
        {4, 3, 0, -1},       // the margin
        {5 + 100, 3 + 40, 0, 6},
        {5 + 100, 3 + 40, 1, 10},
        {5 + 10, 3 + 80, 1, -1},  // row 3 at scroll 1: item 12, past the count
        {149, 3, 0, -1},     // past the last column
        {-40, -40, 0, -1},
    };
    for (const Hit& t : hits) {
        SCOPED_TRACE(testing::Message() << t.x << "," << t.y << " scroll " << t.scroll);
        EXPECT_EQ(v.HitTest(t.x, t.y, t.scroll, 12), t.expected);
        EXPECT_EQ(h.HitTest(t.y, t.x, t.scroll, 12), t.expected);
    }
}

TEST(ListGeometry, ScrollStateAndItsCorrection) {
    struct Case {
        const char* name;
        int32_t along, count, scroll;
        int32_t maximum, page, position;
    };
    // Cells of 32 in lines of 4 (128 across).
    const Case cases[] = {
        {"everything fits", 128, 10, 0, 0, 3, 0},
        {"more lines than the view", 64, 40, 0, 10, 2, 0},
        {"position kept within range", 64, 40, 7, 10, 2, 7},
        {"position limited to maximum - page + 1", 64, 40, 30, 10, 2, 9},
        {"as many lines as visible, the last cut off", 90, 12, 0, 3, 3, 0},
        {"as many lines as visible, none cut off", 96, 12, 1, 0, 3, 0},
        {"no items", 64, 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TListGeometry v = Grid(ListOrientation::Vertical, 128, c.along);
        for (const TListGeometry& g : {v, Mirror(v)}) {
            const TListScrollInfo info = g.ScrollInfo(c.count, c.scroll, false);
            EXPECT_EQ(info.minimum, 0);
            EXPECT_EQ(info.maximum, c.maximum);
            EXPECT_EQ(info.page, static_cast<uint32_t>(c.page));
            EXPECT_EQ(info.position, c.position);
            EXPECT_EQ(info.size, 28u);
        }
    }
    EXPECT_EQ(Grid(ListOrientation::Horizontal, 64, 128).ScrollInfo(1, 0, true).mask, SIF_ALL | SIF_DISABLENOSCROLL);
}

// The strip's own scroll bar: its last position shows the last item whole, and a strip whose
// items all show has nothing to scroll (page above the maximum: the bar is disabled).
TEST(ListGeometry, BarScrollStateReachesTheLastItemWhole) {
    struct Case {
        const char* name;
        int32_t width, count, scroll;
        int32_t maximum, page, position;
        bool scrolls;
    };
    // Cells of 32 in two rows (64 high): 12 items fill 6 columns.
    const Case cases[] = {
        {"three columns shown whole", 96, 12, 10, 5, 3, 3, true},
        {"the third column cut off", 90, 12, 10, 6, 3, 4, true},
        {"position kept", 90, 12, 2, 6, 3, 2, true},
        {"all six shown whole", 192, 12, 4, 5, 6, 0, false},
        {"six shown, the last cut off", 180, 12, 4, 6, 6, 1, true},
        {"room for more than there are", 400, 12, 3, 5, 13, 0, false},
        {"an odd item: a column of its own", 96, 13, 10, 6, 3, 4, true},
        {"no items", 96, 0, 3, 0, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TListGeometry g = Grid(ListOrientation::Horizontal, c.width, 64);
        const TListScrollInfo info = g.BarScrollInfo(c.count, c.scroll);
        EXPECT_EQ(info.minimum, 0);
        EXPECT_EQ(info.maximum, c.maximum);
        EXPECT_EQ(info.page, static_cast<uint32_t>(c.page));
        EXPECT_EQ(info.position, c.position);
        EXPECT_EQ(info.mask & SIF_DISABLENOSCROLL, SIF_DISABLENOSCROLL);
        EXPECT_EQ(static_cast<int64_t>(info.page) <= info.maximum, c.scrolls);
        if (c.count == 0) continue;
        // The furthest position the bar reaches shows the last item inside the client.
        TListScrollInfo last = info;
        last.position = info.maximum;
        last.position = CorrectedScrollPosition(last);
        EXPECT_LE(g.ItemRect(c.count - 1, last.position).right, c.width);
        EXPECT_GE(g.ItemRect(c.count - 1, last.position).left, 0);
    }
}

TEST(ListGeometry, StripScrollInfoCorrection) {
    struct Case {
        int32_t minimum, maximum, page, position, expected;
    };
    const Case cases[] = {
        {0, 8, 5, 7, 4},    // limited to maximum - page + 1
        {0, 8, 5, 3, 3},
        {2, 8, 5, 0, 2},    // below the minimum
        {0, 4, 5, 3, 0},    // a page larger than the maximum: the minimum
        {1, 4, 9, 3, 1},
    };
    for (const Case& c : cases) {
        TListScrollInfo info;
        info.minimum = c.minimum;
        info.maximum = c.maximum;
        info.page = static_cast<uint32_t>(c.page);
        info.position = c.position;
        EXPECT_EQ(CorrectedScrollPosition(info), c.expected) << c.maximum << " " << c.page << " " << c.position;
    }
}

TEST(ListGeometry, ScrollRequests) {
    TListScrollInfo info;
    info.maximum = 10;
    info.page = 4;
    info.position = 2;
    struct Case {
        int code, thumb, expected;
    };
    const Case cases[] = {
        {SB_LINEUP, 0, 1}, {SB_LINEDOWN, 0, 3}, {SB_PAGEUP, 0, 0}, {SB_PAGEDOWN, 0, 6},
        {SB_THUMBPOSITION, 7, 7}, {SB_THUMBTRACK, 99, 10}, {SB_TOP, 0, 0}, {SB_BOTTOM, 0, 10},
        {8, 5, 2},  // codes above 7 leave the position
    };
    for (const Case& c : cases) EXPECT_EQ(ScrolledPosition(info, c.code, c.thumb), c.expected) << c.code;
    info.position = 0;
    EXPECT_EQ(ScrolledPosition(info, SB_LINEUP, 0), 0);
    info.position = 9;
    EXPECT_EQ(ScrolledPosition(info, SB_PAGEDOWN, 0), 10);
}

TEST(ListGeometry, ShowingAnItemScrollsWholeLines) {
    const TListGeometry v = Grid(ListOrientation::Vertical, 128, 100, 32, 4);  // 3 columns
    struct Case {
        int32_t index, scroll, lines;
    };
    const Case cases[] = {
        {0, 0, 0},   // in view
        {6, 0, 1},   // row 2: 72..104, 4 pixels below the client: one line
        {9, 0, 2},   // row 3: 108..140, 40 below: two lines
        {0, 2, -2},  // row 0 at scroll 2: top -72
        {-5, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.LinesToShow(c.index, c.scroll), c.lines) << c.index;
        EXPECT_EQ(Mirror(v).LinesToShow(c.index, c.scroll), c.lines) << c.index;
    }
}

TEST(ListGeometry, ArrowKeysInTenItemsOfFourColumns) {
    const TListGeometry v = Grid(ListOrientation::Vertical, 128, 200);
    ASSERT_EQ(v.LineLength(), 4);
    using A = TListGeometry::Arrow;
    struct Case {
        A key;
        int32_t focus, target;
        bool clear;
    };
    const Case cases[] = {
        {A::Down, 5, 9, true},
        {A::Down, 6, -1, false},  // cell (2, 2) has no item
        {A::Down, 9, -1, false},  // the last row
        {A::Up, 9, 5, true},
        {A::Up, 2, -1, false},
        {A::Left, 4, -1, false},
        {A::Left, 5, 4, true},
        {A::Right, 8, 9, true},
        {A::Right, 9, -1, false},  // no item right of the last
        {A::Right, 3, -1, false},  // the last column
    };
    for (const Case& c : cases) {
        const TListGeometry::TKeyMove m = v.ArrowTarget(c.key, c.focus, 10);
        EXPECT_EQ(m.target, c.target) << static_cast<int>(c.key) << " from " << c.focus;
        EXPECT_EQ(m.clearFirst, c.clear) << static_cast<int>(c.key) << " from " << c.focus;
    }
    // The strip: its lines are columns, so Right walks to the next column.
    const TListGeometry h = Mirror(v);
    EXPECT_EQ(h.ArrowTarget(A::Right, 5, 10).target, 9);
    EXPECT_EQ(h.ArrowTarget(A::Down, 5, 10).target, 6);
}

TEST(ListGeometry, RubberBandCollectsTheCellsItMeets) {
    const TListGeometry v = Grid(ListOrientation::Vertical, 128, 200, 32, 0);
    // A band over the corner of items 1, 2, 5 and 6.
    EXPECT_EQ(v.ItemsInBand({40, 20, 70, 40}, 0, 10), (std::vector<int32_t>{1, 2, 5, 6}));
    EXPECT_EQ(Mirror(v).ItemsInBand({20, 40, 40, 70}, 0, 10), (std::vector<int32_t>{1, 2, 5, 6}));
    // Scrolled by one row the same band meets rows 1 and 2.
    EXPECT_EQ(v.ItemsInBand({40, 20, 70, 40}, 1, 10), (std::vector<int32_t>{5, 6, 9}));
    EXPECT_TRUE(v.ItemsInBand({40, 20, 40, 40}, 0, 10).empty());  // no area
    EXPECT_TRUE(v.ItemsInBand({0, 0, 128, 200}, 0, 0).empty());
}

TEST(ListSelection, BandSelectionComparesMembers) {
    EXPECT_TRUE(SameMembers({1, 2, 3}, {3, 1, 2}));
    EXPECT_FALSE(SameMembers({1, 2, 3}, {1, 2, 4}));  // same count, other members
    EXPECT_FALSE(SameMembers({1, 2}, {1, 2, 2}));
    EXPECT_EQ(BandSelection({4, 1}, {1, 2}, false), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(BandSelection({4, 1}, {1, 2}, true), (std::vector<int32_t>{4, 1, 2}));
}

TEST(ListItems, InsertAndRemoveMoveTheIndexesWithTheirItems) {
    CListItems items;
    EXPECT_EQ(items.Insert(1, 10), -1);  // past the end of an empty list
    EXPECT_EQ(items.Insert(0, 10), 0);
    EXPECT_EQ(items.focus, 0);           // the first item becomes the focus
    for (uintptr_t v : {11u, 12u, 13u}) items.Insert(items.Count(), v);  // at count: appends
    EXPECT_EQ(items.Insert(5, 99), -1);
    EXPECT_EQ(items.Count(), 4);
    items.SelectSingle(2);
    items.hover = 3;
    items.pending = 2;
    // An insert before the selection keeps the same item selected, hovered, focused and pending.
    EXPECT_EQ(items.Insert(1, 20), 1);
    EXPECT_EQ(items.Value(items.SelectedItem()), 12u);
    EXPECT_EQ(items.Value(items.focus), 12u);
    EXPECT_EQ(items.Value(items.pending), 12u);
    EXPECT_EQ(items.Value(items.hover), 13u);
    // An insert after them changes nothing.
    items.Insert(5, 30);
    EXPECT_EQ(items.SelectedItem(), 3);
    // Removing an item before them moves them back; removing the selected item drops it.
    bool changed = true;
    EXPECT_TRUE(items.Remove(0, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(items.Value(items.SelectedItem()), 12u);
    EXPECT_TRUE(items.Remove(items.SelectedItem(), &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(items.SelectedItem(), -1);
    EXPECT_EQ(items.focus, -1);
    EXPECT_EQ(items.pending, -1);
    EXPECT_EQ(items.Value(items.hover), 13u);
    EXPECT_FALSE(items.Remove(9));
    EXPECT_EQ(items.Value(-1), 0u);
    EXPECT_EQ(items.Value(99), 0u);
}

TEST(ListItems, SelectionRules) {
    CListItems items;
    for (int i = 0; i < 5; ++i) items.Insert(i, static_cast<uintptr_t>(i));
    int32_t old = 7;
    EXPECT_TRUE(items.SelectSingle(3, &old));
    EXPECT_EQ(old, -1);
    EXPECT_EQ(items.focus, 3);
    EXPECT_FALSE(items.SelectSingle(3));
    EXPECT_TRUE(items.SelectSingle(1, &old));
    EXPECT_EQ(old, 3);
    EXPECT_EQ(items.selection, (std::vector<int32_t>{1}));
    EXPECT_TRUE(items.SelectMultiple(4));
    EXPECT_FALSE(items.SelectMultiple(4));
    EXPECT_EQ(items.selection, (std::vector<int32_t>{1, 4}));  // in the order selected
    EXPECT_EQ(items.SelectedItem(), -1);
    EXPECT_TRUE(items.Deselect(1));
    EXPECT_FALSE(items.Deselect(1));
    EXPECT_TRUE(items.ClearSelection());
    EXPECT_FALSE(items.ClearSelection());
}

TEST(ListWheel, SmallDeltasAddUpToNotches) {
    CWheelNotches wheel;
    EXPECT_EQ(wheel.Add(119), 0);  // less than a notch scrolls nothing
    wheel.Reset();
    int32_t notches = 0;
    for (int i = 0; i < 4; ++i) notches += wheel.Add(30);
    EXPECT_EQ(notches, 1);
    EXPECT_EQ(wheel.Add(-30), 0);  // the other way drops the rest
    EXPECT_EQ(wheel.Rest(), -30);
    EXPECT_EQ(wheel.Add(-240), -2);
    EXPECT_EQ(wheel.Add(360), 3);
}

}  // namespace
