// The gradient stop bar's stops: bar and marker geometry, adding with interpolated colours, the
// press, drag and tear-off rules, and the exchange with the model's gradient records.

#include <gtest/gtest.h>

#include <vector>

#include "model/gradient.h"
#include "panels/gradientstops.h"

namespace {

// A bar of width B = 100 with black at 0 and white at 255, as the control starts.
CGradientStops StartingBar() {
    CGradientStops stops;
    stops.SetClientSize(112, 30);
    stops.AddAt(0);
    stops.AddAt(32767);
    stops.SelectStop(0);
    return stops;
}

std::vector<int> Ratios(const CGradientStops& s) {
    std::vector<int> r;
    for (const TGradientStop& stop : s.Stops()) r.push_back(stop.ratio);
    return r;
}

TEST(GradientStops, GeometryOfBarAndMarkers) {
    CGradientStops s = StartingBar();
    EXPECT_EQ(s.BarWidth(), 100);
    EXPECT_EQ(Ratios(s), (std::vector<int>{0, 255}));
    EXPECT_EQ(s.Stops()[0].color, kepColor(0, 0, 0, 255));
    EXPECT_EQ(s.Stops()[1].color, kepColor(255, 255, 255, 255));
    struct Case {
        int32_t x;
        int ratio;
    };
    for (const Case& c : {Case{-5, 0}, Case{6, 0}, Case{56, 127}, Case{106, 255}, Case{500, 255}})
        EXPECT_EQ(s.RatioAt(c.x), c.ratio) << c.x;
    EXPECT_EQ(s.MarkerLeft(127), 49);
    EXPECT_EQ(s.MarkerTriangle(127), (std::vector<TStopPoint>{{55, 24}, {60, 29}, {50, 29}}));
    // Markers span m + 1 ... m + 11: the first stop's marker covers 1 ... 11.
    EXPECT_EQ(s.HitTest(1), 0);
    EXPECT_EQ(s.HitTest(11), 0);
    EXPECT_EQ(s.HitTest(12), -1);
    EXPECT_EQ(s.HitTest(101), 1);
    EXPECT_EQ(s.HitTest(0), -1);
    // A bar with no room divides by nothing.
    CGradientStops narrow;
    narrow.SetClientSize(8, 10);
    EXPECT_EQ(narrow.BarWidth(), 0);
    EXPECT_EQ(narrow.RatioAt(50), 0);
}

TEST(GradientStops, ClickAddsAStopWithTheIntegerInterpolatedColour) {
    CGradientStops s;
    s.SetClientSize(112, 30);
    s.AddAt(0);
    s.AddAt(32767);
    // Give the ends colours whose mix shows the integer arithmetic.
    s.SelectStop(0);
    s.SetSelectedStopColor(kepColor(10, 200, 0, 255));
    s.SelectStop(1);
    s.SetSelectedStopColor(kepColor(211, 0, 255, 55));
    const CGradientStops::TPress p = s.Press(56);
    EXPECT_TRUE(p.added);
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(s.SelectedStop(), 1);
    const TGradientStop& mid = s.Stops()[1];
    EXPECT_EQ(mid.ratio, 127);
    // c0 + (c1 - c0) * 127 / 255, truncated towards zero.
    EXPECT_EQ(mid.color, kepColor(10 + 201 * 127 / 255, 200 - 200 * 127 / 255, 255 * 127 / 255, 255 - 200 * 127 / 255));
    EXPECT_EQ(mid.color, kepColor(110, 101, 127, 156));
    // A press on an existing marker selects it without adding.
    const CGradientStops::TPress again = s.Press(56);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.index, 1);
    EXPECT_EQ(s.Count(), 3);
}

TEST(GradientStops, AddsAtTheEndsWithTheEndColoursAndRefusesTheNinth) {
    CGradientStops s;
    s.SetClientSize(112, 30);
    kepGradient g;
    g.AddRecord(kepGradientRecord(50, kepColor(1, 2, 3, 4)));
    g.AddRecord(kepGradientRecord(200, kepColor(5, 6, 7, 8)));
    s.SetGradient(g);
    EXPECT_EQ(s.AddAt(6), 0);  // before the first stop: its colour, first
    EXPECT_EQ(s.Stops()[0].color, kepColor(1, 2, 3, 4));
    EXPECT_EQ(s.AddAt(106), 3);  // after the last: its colour, last
    EXPECT_EQ(s.Stops()[3].color, kepColor(5, 6, 7, 8));
    // Fill up to 8 with presses on free space, then the ninth is refused.
    for (int x : {40, 48, 60, 75}) EXPECT_FALSE(s.Press(x).refused) << x;
    ASSERT_EQ(s.Count(), 8);
    const CGradientStops::TPress ninth = s.Press(90);
    EXPECT_TRUE(ninth.refused);
    EXPECT_EQ(ninth.index, -1);
    EXPECT_EQ(s.Count(), 8);
    const std::vector<int> r = Ratios(s);
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
}

TEST(GradientStops, DragKeepsTheOrderAndTearOffNeedsThreeStops) {
    CGradientStops s = StartingBar();
    ASSERT_EQ(s.Press(56).index, 1);  // 127
    ASSERT_EQ(s.Press(80).index, 2);  // 188
    ASSERT_EQ(s.Press(90).index, 3);  // 214
    // One move of the 127 stop past both neighbours: it lands behind them, the list sorted.
    int32_t at = s.DragTo(1, 100, 10);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(Ratios(s), (std::vector<int>{0, 188, 214, 239, 255}));
    EXPECT_EQ(s.Stops()[3].color, kepColor(127, 127, 127, 255));  // the stop itself travelled
    at = s.DragTo(at, 7, 10);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(Ratios(s), (std::vector<int>{0, 2, 188, 214, 255}));
    // More than 20 pixels below (H = 30), or above: outside; 20 below is still inside.
    at = s.DragTo(at, 56, 50);
    EXPECT_TRUE(s.Stops()[static_cast<size_t>(at)].inside);
    at = s.DragTo(at, 56, 51);
    EXPECT_FALSE(s.Stops()[static_cast<size_t>(at)].inside);
    at = s.DragTo(at, 56, -1);
    EXPECT_FALSE(s.Stops()[static_cast<size_t>(at)].inside);
    // Coming back before the release keeps it.
    at = s.DragTo(at, 56, 10);
    EXPECT_FALSE(s.EndDrag(at));
    EXPECT_EQ(s.Count(), 5);
    for (int i = 0; i < 3; ++i) {
        at = s.DragTo(1, 56, 80);
        EXPECT_TRUE(s.EndDrag(at));
    }
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.SelectedStop(), 0);
    // With 2 stops a tear-off keeps the stop: it follows x and stays inside.
    at = s.DragTo(1, 56, 80);
    EXPECT_TRUE(s.Stops()[static_cast<size_t>(at)].inside);
    EXPECT_FALSE(s.EndDrag(at));
    EXPECT_EQ(s.Count(), 2);
    EXPECT_FALSE(s.Delete(0));
}

TEST(GradientStops, DeleteSelectsTheStopBefore) {
    CGradientStops s = StartingBar();
    s.Press(56);
    s.Press(80);
    ASSERT_EQ(s.Count(), 4);
    EXPECT_TRUE(s.Delete(2));
    EXPECT_EQ(s.SelectedStop(), 1);
    EXPECT_TRUE(s.Delete(0));
    EXPECT_EQ(s.SelectedStop(), 0);
    EXPECT_FALSE(s.Delete(5));
}

TEST(GradientStops, SelectedColourAndLoadRoundTrip) {
    CGradientStops empty;
    EXPECT_EQ(empty.SelectedStopColor(), kepColor(0, 0, 0, 100));
    kepGradient in;
    for (int i = 0; i < 15; ++i)
        in.AddRecord(kepGradientRecord(static_cast<uint8_t>(i * 17), kepColor(static_cast<uint8_t>(i), 2, 3, 255)));
    CGradientStops s;
    s.SetClientSize(112, 30);
    s.SetGradient(in);
    EXPECT_EQ(s.Count(), 15);  // every record kept, past the cap for clicks
    EXPECT_EQ(s.SelectedStop(), 0);
    EXPECT_TRUE(s.Press(200).refused || s.HitTest(200) >= 0);
    kepGradient out;
    s.GetGradient(out);
    ASSERT_EQ(out.GetCount(), 15u);
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(*out.GetRecord(i), *in.GetRecord(i)) << i;
    // More records than a gradient may hold: the first 15.
    in.AddRecord(kepGradientRecord(255, kepColor()));
    s.SetGradient(in);
    EXPECT_EQ(s.Count(), 15);
    // A fixed stop: the flag is kept for the control's drag rule.
    s.SetFixed(3, true);
    EXPECT_TRUE(s.Stops()[3].fixed);
}

}  // namespace
