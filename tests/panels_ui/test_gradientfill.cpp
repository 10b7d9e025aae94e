// The gradient stop editor offscreen: a click adds a stop and drags it with one change notice,
// dragging away deletes, a right click deletes, and the exchange with the model's gradient.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "model/gradient.h"
#include "panels/ui/gradientfill.h"
#include "panels_ui_support.h"
#include "tests/support/modal_watchdog.h"

namespace {

class GradientFillTest : public testing::Test {
public:
    void SetUp() override {
        top = ShownTopLevel(200, 100);
        bar = new CStaticLinearGradientFill(top.get());
        bar->setGeometry(10, 10, 112, 30);  // bar width 100
        bar->show();
        QApplication::processEvents();
        spy = std::make_unique<QSignalSpy>(bar, &CStaticLinearGradientFill::notify);
    }
    void TearDown() override {
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::Quit);
        spy.reset();
        top.reset();
    }
    // Presses at x and moves through the points inside the drag loop, then releases.
    void Drag(int x, const std::vector<QPoint>& moves) {
        ModalWatchdog watchdog;
        watchdog.Start(5000);
        QTimer::singleShot(0, [&] {
            for (const QPoint& p : moves) DragMove(bar, p);
            Release(bar, moves.empty() ? QPoint(x, 28) : moves.back());
        });
        Press(bar, {x, 28});
        EXPECT_FALSE(watchdog.Fired());
    }
    std::vector<int> Codes() {
        std::vector<int> codes;
        for (const auto& args : *spy) codes.push_back(args.at(0).toInt());
        return codes;
    }
    std::vector<int> Ratios() {
        std::vector<int> r;
        for (const TGradientStop& s : bar->Stops().Stops()) r.push_back(s.ratio);
        return r;
    }

    std::unique_ptr<QWidget> top;
    CStaticLinearGradientFill* bar = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(GradientFillTest, ClickAddsAndDragMovesWithOneChange) {
    EXPECT_EQ(Ratios(), (std::vector<int>{0, 255}));
    Drag(56, {});
    EXPECT_EQ(Ratios(), (std::vector<int>{0, 127, 255}));
    EXPECT_EQ(bar->GetSelectedStop(), 1);
    EXPECT_EQ(bar->GetSelectedStopColor(), kepColor(127, 127, 127, 255));
    EXPECT_EQ(Codes(), std::vector<int>{GCN_SELCHANGE});  // no move: no change notice
    spy->clear();
    Drag(56, {{70, 20}, {90, 20}});
    EXPECT_EQ(Ratios(), (std::vector<int>{0, 214, 255}));
    EXPECT_EQ(Codes(), (std::vector<int>{GCN_SELCHANGE, GCN_CHANGE}));
    EXPECT_FALSE(bar->IsDragging());
}

TEST_F(GradientFillTest, DragAwayAndRightClickDelete) {
    Drag(56, {});
    spy->clear();
    Drag(56, {{56, 80}});  // more than 20 pixels below: torn off
    EXPECT_EQ(Ratios(), (std::vector<int>{0, 255}));
    EXPECT_EQ(bar->GetSelectedStop(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{GCN_SELCHANGE, GCN_CHANGE, GCN_CHANGE}));
    // With two stops a drag away keeps the stop.
    Drag(105, {{105, 80}});
    EXPECT_EQ(bar->Stops().Count(), 2);
    Drag(56, {});
    spy->clear();
    SendMouse(bar, QEvent::MouseButtonPress, {56, 28}, Qt::RightButton, Qt::RightButton);
    SendMouse(bar, QEvent::MouseButtonRelease, {56, 28}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(bar->Stops().Count(), 2);
    EXPECT_EQ(Codes(), std::vector<int>{GCN_CHANGE});
}

TEST_F(GradientFillTest, ExchangesStopsWithTheModel) {
    kepGradient in;
    for (int i = 0; i < 15; ++i) in.AddRecord(kepGradientRecord(static_cast<uint8_t>(i * 18), kepColor(9, 8, 7, 255)));
    bar->SetGradient(in);
    EXPECT_EQ(bar->GetSelectedStop(), 0);
    bar->SelectStop(4);
    bar->SetSelectedStopColor(kepColor(1, 2, 3, 4));
    kepGradient out;
    bar->GetGradient(out);
    ASSERT_EQ(out.GetCount(), 15u);
    EXPECT_EQ(out.GetRecord(4)->color, kepColor(1, 2, 3, 4));
    EXPECT_EQ(out.GetRecord(14)->ratio, 252);
    // A click on free space with 15 stops is refused (only the cap of 8 applies to clicks).
    const int before = bar->Stops().Count();
    Press(bar, {110, 28});
    EXPECT_EQ(bar->Stops().Count(), before);
    EXPECT_TRUE(spy->isEmpty());
}

}  // namespace
