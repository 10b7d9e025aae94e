// The cell lists offscreen: clicks, Ctrl and Shift toggling, clicks on empty space, the rubber
// band, double-clicks and the pending item, the wheel's small deltas, keyboard moves, items
// inserted and deleted under a selection, painting of the visible cells only, and the strip.

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "panels/ui/celllistctrl.h"
#include "panels_ui_support.h"
#include "tests/support/modal_watchdog.h"

namespace {

// Paints each cell in the colour its value holds and counts the cells painted.
template <class Base>
class PaintingList : public Base {
public:
    explicit PaintingList(uint32_t style, QWidget* parent) : Base(style, parent) {}
    int drawn = 0;
    std::vector<int> deleted;
    using Base::viewport;

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override {
        ++drawn;
        painter.fillRect(cell, QColor::fromRgb(static_cast<QRgb>(this->GetItem(index))));
    }
    void OnDeleteItem(int index) override { deleted.push_back(index); }
};

using FlexList = PaintingList<CFlexListCtrl>;
using Strip = PaintingList<CHorizontalListCtrl>;

std::vector<int> Selection(const CCellListCtrl& list) {
    return std::vector<int>(list.GetSelection().begin(), list.GetSelection().end());
}

class FlexListTest : public testing::Test {
public:
    void Make(uint32_t style, int count, QSize size = {150, 200}) {
        top = ShownTopLevel(size.width() + 20, size.height() + 20);
        list = new FlexList(style, top.get());
        list->setFrameShape(QFrame::NoFrame);
        list->setGeometry(10, 10, size.width(), size.height());
        list->SetItemSpacing(4, 4);
        list->SetMargins(6, 6, 0, 0);
        for (int i = 0; i < count; ++i) list->InsertItem(i, static_cast<uintptr_t>(i));
        list->show();
        QApplication::processEvents();
        spy = std::make_unique<QSignalSpy>(list, &CCellListCtrl::notify);
    }
    void TearDown() override {
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::Quit);
        spy.reset();
        top.reset();
    }
    QWidget* View() { return list->viewport(); }
    QPoint Centre(int index) { return list->GetItemRect(index).center(); }
    int Count(int code) {
        int n = 0;
        for (const auto& args : *spy) n += args.at(0).toInt() == code ? 1 : 0;
        return n;
    }
    // Presses at from and runs the steps inside the list's modal loop (a rubber band), which the
    // last step ends by releasing at its point.
    void Band(QPoint from, const std::vector<QPoint>& moves, Qt::KeyboardModifiers m = Qt::NoModifier,
              std::function<void()> during = {}) {
        ModalWatchdog watchdog;
        watchdog.Start(5000);
        QTimer::singleShot(0, [&] {
            for (const QPoint& p : moves) DragMove(View(), p);
            if (during) during();
            Release(View(), moves.empty() ? from : moves.back(), m);
        });
        Press(View(), from, m);
        EXPECT_FALSE(watchdog.Fired());
    }

    std::unique_ptr<QWidget> top;
    FlexList* list = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(FlexListTest, ClicksToggleAndEmptySpaceClearsInMultipleMode) {
    Make(FLS_MULTIPLESEL, 10);
    ASSERT_EQ(list->Geometry().LineLength(), 4);  // (150 - 6 - 32) / 36 + 1
    Click(View(), Centre(1));
    EXPECT_EQ(Selection(*list), std::vector<int>{1});
    EXPECT_EQ(list->GetFocusItem(), 1);
    Click(View(), Centre(3), Qt::ControlModifier);
    EXPECT_EQ(Selection(*list), (std::vector<int>{1, 3}));
    Click(View(), Centre(1), Qt::ControlModifier);  // Ctrl on a selected item deselects it
    EXPECT_EQ(Selection(*list), std::vector<int>{3});
    Click(View(), Centre(3), Qt::ShiftModifier);  // Shift toggles the same way
    EXPECT_TRUE(Selection(*list).empty());
    Click(View(), Centre(2));
    Click(View(), Centre(5));  // a plain click replaces the selection
    EXPECT_EQ(Selection(*list), std::vector<int>{5});
    // A click on the spacing between two cells hits nothing: empty space.
    const QPoint gap(list->GetItemRect(5).right() + 2, Centre(5).y());
    EXPECT_EQ(list->HitTest(gap), -1);
    spy->clear();
    Band(gap, {});
    EXPECT_TRUE(Selection(*list).empty());
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(Count(FLN_SELCHANGE), 1);
}

TEST_F(FlexListTest, EmptySpaceKeepsTheSelectionInSingleMode) {
    Make(0, 10);
    Click(View(), Centre(6));
    EXPECT_EQ(list->GetSelectedItem(), 6);
    spy->clear();
    Click(View(), Centre(11));  // no item 11: empty space
    EXPECT_EQ(list->GetSelectedItem(), 6);
    EXPECT_EQ(spy->count(), 0);
    Click(View(), Centre(6));  // the selected item again: no change
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(FlexListTest, RubberBandSelectsWhatItMeetsAndNotifiesOnlyChanges) {
    Make(FLS_MULTIPLESEL, 10);
    const QPoint corner(2, 2);  // the margin: empty space
    bool activeInside = false;
    QRect bandInside;
    Band(corner, {Centre(0), Centre(0) + QPoint(3, 1), Centre(5)}, Qt::NoModifier, [&] {
        activeInside = list->IsRubberBandActive();
        bandInside = list->RubberBand();
    });
    EXPECT_TRUE(activeInside);
    EXPECT_EQ(bandInside, QRect(corner.x(), corner.y(), Centre(5).x() - corner.x(), Centre(5).y() - corner.y()));
    EXPECT_FALSE(list->IsRubberBandActive());
    EXPECT_EQ(Selection(*list), (std::vector<int>{0, 1, 4, 5}));
    // {0}, then the same set again (no notice), then {0, 1, 4, 5}.
    EXPECT_EQ(Count(FLN_SELCHANGE), 2);
    // With Ctrl the band adds to the selection it started from.
    Click(View(), Centre(9));
    spy->clear();
    Band(corner, {Centre(0)}, Qt::ControlModifier);
    EXPECT_EQ(Selection(*list), (std::vector<int>{9, 0}));
    EXPECT_EQ(Count(FLN_SELCHANGE), 1);
}

TEST_F(FlexListTest, RubberBandScrollsAtTheEdge) {
    Make(FLS_MULTIPLESEL, 40, {150, 100});
    ASSERT_EQ(list->ScrollPosition(), 0);
    Band({2, 2}, {{60, 50}, {60, 200}, {60, 200}});
    EXPECT_EQ(list->ScrollPosition(), 2);
    // The anchor moved up with the rows: the band reaches from row 0 to the bottom.
    const std::vector<int> s = Selection(*list);
    EXPECT_NE(std::find(s.begin(), s.end(), 0), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), 13), s.end());
}

TEST_F(FlexListTest, DoubleClickNotifiesAndKeepsThePendingItemStill) {
    Make(0, 40, {150, 90});  // the third row (72 ... 104 with the margin) is cut off
    const int cut = 2 * list->Geometry().LineLength();  // the first item of the third row
    ASSERT_GT(list->GetItemRect(cut).bottom(), View()->height());
    ASSERT_LT(list->GetItemRect(cut).top(), View()->height());
    const QPoint p = Centre(cut) - QPoint(0, 8);
    Press(View(), p);
    Release(View(), p);
    SendMouse(View(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Release(View(), p);
    EXPECT_EQ(Count(FLN_DBLCLK), 1);
    // Not scrolled between or after the clicks: the double-click took the pending scroll back,
    // so no timer is left to scroll later.
    EXPECT_EQ(list->ScrollPosition(), 0);
    EXPECT_FALSE(list->IsScrollPending());
    // A single click scrolls the pending item into view once the double-click time passed.
    Click(View(), p);
    EXPECT_EQ(list->ScrollPosition(), 0);
    EXPECT_TRUE(list->IsScrollPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->ScrollPosition() == 1; }, 5000));
    EXPECT_FALSE(list->IsScrollPending());
    // Over empty space a double-click still notifies.
    spy->clear();
    SendMouse(View(), QEvent::MouseButtonDblClick, {148, 2}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Count(FLN_DBLCLK), 1);
}

TEST_F(FlexListTest, SmallWheelDeltasAddUpToOneStep) {
    Make(0, 40, {150, 100});
    EXPECT_FALSE(SendWheel(View(), {20, 20}, -119));  // less than a notch: passed on
    EXPECT_EQ(list->ScrollPosition(), 0);
    EXPECT_FALSE(SendWheel(View(), {20, 20}, 119));   // the other way: the rest is dropped
    bool taken = false;
    for (int i = 0; i < 4; ++i) taken = SendWheel(View(), {20, 20}, -30);
    EXPECT_TRUE(taken);
    EXPECT_EQ(list->ScrollPosition(), 1);
    EXPECT_TRUE(SendWheel(View(), {20, 20}, 120));
    EXPECT_EQ(list->ScrollPosition(), 0);
    EXPECT_FALSE(SendWheel(View(), {20, 20}, 240));  // at the top: nothing to scroll
}

TEST_F(FlexListTest, ArrowKeysMoveTheSelection) {
    Make(FLS_MULTIPLESEL, 10);
    Click(View(), Centre(5));
    Click(View(), Centre(2), Qt::ControlModifier);
    Click(View(), Centre(5), Qt::ControlModifier);
    ASSERT_EQ(Selection(*list), std::vector<int>{2});
    list->SetFocusItem(5);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Selection(*list), std::vector<int>{9});  // keyboard selection replaces the selection
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Selection(*list), std::vector<int>{9});
    list->SetFocusItem(6);
    QTest::keyClick(list, Qt::Key_Down);  // no item below 6
    EXPECT_EQ(list->GetFocusItem(), 6);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(Selection(*list), std::vector<int>{5});
}

TEST_F(FlexListTest, InsertAndDeleteKeepTheSelectedItem) {
    Make(0, 10);
    Click(View(), Centre(5));
    list->InsertItem(0, 100);
    EXPECT_EQ(list->GetSelectedItem(), 6);
    EXPECT_EQ(list->GetItem(list->GetSelectedItem()), 5u);
    EXPECT_EQ(list->GetItem(list->GetFocusItem()), 5u);
    EXPECT_EQ(list->InsertItem(12, 1), -1);
    spy->clear();
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItem(list->GetSelectedItem()), 5u);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(list->DeleteItem(5));
    EXPECT_EQ(list->GetSelectedItem(), -1);
    EXPECT_EQ(Count(FLN_SELCHANGE), 1);
    list->deleted.clear();
    list->DeleteAllItems();
    EXPECT_EQ(list->deleted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetFocusItem(), -1);
}

TEST_F(FlexListTest, PaintsOnlyTheVisibleCells) {
    Make(0, 10000, {150, 200});
    list->drawn = 0;
    (void)list->grab();
    const int visibleCells = list->Geometry().LineLength() * list->Geometry().VisibleLines();
    EXPECT_GT(list->drawn, 0);
    EXPECT_LE(list->drawn, visibleCells);
    list->Scroll(SB_PAGEDOWN);
    EXPECT_GT(list->ScrollPosition(), 0);
    list->drawn = 0;
    const QImage shot = list->grab().toImage();
    EXPECT_LE(list->drawn, visibleCells);
    // The first cell shown is the first of the row at the scroll position.
    const int first = list->ScrollPosition() * list->Geometry().LineLength();
    EXPECT_EQ(shot.pixel(Centre(first)), QColor::fromRgb(static_cast<QRgb>(first)).rgb());
}

// What the window shows after the pending paints: the offscreen screen's copy of its backing
// store, the pixels a scroll moved included.
QImage Shown(QWidget* window) {
    QApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// A scroll moves the pixels shown and paints only what they cannot give, and the scroll bar
// repaints only what its new value changes: after every step the window shows what a paint of
// the whole list and bar shows, rows, margins, grid lines, thumb and arrows alike.
TEST_F(FlexListTest, ScrolledListShowsWhatAWholePaintShows) {
    struct Step {
        int code, thumb;
    };
    const std::vector<Step> steps = {{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEUP, 0},   {SB_PAGEDOWN, 0},
                                     {SB_LINEDOWN, 0}, {SB_PAGEUP, 0},   {SB_THUMBPOSITION, 40},
                                     {SB_THUMBPOSITION, 37}, {SB_THUMBPOSITION, 39}, {SB_BOTTOM, 0},
                                     {SB_LINEUP, 0},   {SB_TOP, 0}};
    for (const uint32_t style : {0u, uint32_t(FLS_GRIDLINES)}) {
        Make(style, 700, {150, 200});
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        list->SetMargins(6, 9, 3, 7);
        QApplication::processEvents();
        for (size_t i = 0; i < steps.size(); ++i) {
            const int before = list->ScrollPosition();
            list->drawn = 0;
            list->Scroll(steps[i].code, steps[i].thumb);
            const QImage scrolled = Shown(top.get());
            // A step of one line paints the lines it brings in and those beside the margins.
            const int moved = std::abs(list->ScrollPosition() - before);
            if (moved == 1) {
                EXPECT_LE(list->drawn, 3 * list->Geometry().LineLength()) << i;
            }
            list->viewport()->update();
            list->verticalScrollBar()->update();
            const QImage whole = Shown(top.get());
            EXPECT_TRUE(scrolled == whole) << "style " << style << ", step " << i << " from " << before << " to "
                                           << list->ScrollPosition();
            // The first cell shown is the first of the row at the scroll position.
            const int first = list->ScrollPosition() * list->Geometry().LineLength();
            const QPoint at = list->viewport()->mapTo(top.get(), Centre(first));
            EXPECT_EQ(scrolled.pixel(at), QColor::fromRgb(static_cast<QRgb>(first)).rgb()) << i;
        }
    }
}

TEST(HorizontalList, StripScrollsSidewaysByColumns) {
    auto top = ShownTopLevel(200, 100);
    auto* strip = new Strip(0, top.get());
    strip->setFrameShape(QFrame::NoFrame);
    strip->setGeometry(0, 0, 100, 48);  // 1.5 cells high: one row
    for (int i = 0; i < 10; ++i) strip->InsertItem(i, static_cast<uintptr_t>(i));
    strip->show();
    QApplication::processEvents();
    EXPECT_EQ(strip->Geometry().LineLength(), 1);
    EXPECT_EQ(strip->GetItemRect(2), QRect(64, 0, 32, 32));
    QSignalSpy spy(strip, &CCellListCtrl::notify);
    Click(strip->viewport(), strip->GetItemRect(3).center());  // partly beyond the right edge
    EXPECT_EQ(strip->GetSelectedItem(), 3);
    EXPECT_EQ(spy.count(), 1);
    // Once the double-click time passed: scrolled left by whole columns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->GetStripScrollPos() == 1; }, 5000)) << strip->GetStripScrollPos();
    for (int i = 0; i < 4; ++i) SendWheel(strip->viewport(), {10, 10}, -30);
    EXPECT_EQ(strip->GetStripScrollPos(), 2);
    TListScrollInfo info = strip->GetStripScrollInfo();
    info.page = 5;
    info.maximum = 8;
    info.position = 7;
    strip->SetStripScrollInfo(info);
    EXPECT_EQ(strip->GetStripScrollPos(), 4);
    info.page = 9;
    strip->SetStripScrollInfo(info);
    EXPECT_EQ(strip->GetStripScrollPos(), 0);
}

}  // namespace
