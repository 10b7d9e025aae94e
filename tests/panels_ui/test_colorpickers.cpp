// The colour pickers as widgets: dragging, swatch choice, the hue selector and the hex edit.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "panels/ui/colorpickers.h"
#include "tests/panels_ui/panels_ui_support.h"

namespace {

// A press, one drag step and a release together send four notifications. The begin of the drag
// must come first and a plain change last; the kinds of the two in between are left open here.
TEST(ColorPickersUi, HueBarDragSendsBeginChangesAndAFinalChange) {
    auto top = ShownTopLevel(300, 100);
    CColorPickerH bar(top.get());
    bar.setGeometry(0, 0, 181, 20);
    bar.show();
    QSignalSpy spy(&bar, &CColorPickerH::notify);
    Press(&bar, QPoint(90, 10));
    EXPECT_EQ(bar.GetHue(), 178);
    DragMove(&bar, QPoint(500, 10));  // clamped to the right edge
    EXPECT_EQ(bar.GetHue(), 360);
    Release(&bar, QPoint(500, 10));
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy[0][0].toInt(), int(CPN_BEGINDRAG));
    EXPECT_EQ(spy[3][0].toInt(), int(CPN_CHANGE));
    HoverMove(&bar, QPoint(10, 10));  // no drag: nothing
    EXPECT_EQ(spy.count(), 4);
}

// Saturation runs along x and value along y, both falling from 255 at the top left to 0 at the
// bottom right. The last pixel of a 101 x 81 square is (100, 80), so the drag to (101, 81) ends
// just outside and has to be clamped.
TEST(ColorPickersUi, SquareDragSetsSaturationAndValue) {
    auto top = ShownTopLevel(300, 200);
    CColorPickerSV sq(top.get());
    sq.setGeometry(0, 0, 101, 81);
    sq.show();
    Press(&sq, QPoint(0, 0));
    EXPECT_EQ(sq.GetSaturation(), 255);
    EXPECT_EQ(sq.GetValue(), 255);
    DragMove(&sq, QPoint(101, 81));
    EXPECT_EQ(sq.GetSaturation(), 0);
    EXPECT_EQ(sq.GetValue(), 0);
    Release(&sq, QPoint(101, 81));
}

TEST(ColorPickersUi, SwatchChoosesCellsButNeverTheSeparator) {
    auto top = ShownTopLevel(300, 200);
    CColorSwatch sw(top.get());
    // The palette is 19 columns by 15 rows, so 171 x 150 makes cells of 9 x 10 pixels. The click
    // points depend on that: y = 125 falls in row 12, and (83, 82) in column 9, row 8.
    sw.setGeometry(0, 0, 171, 150);
    sw.show();
    sw.SetHoverSelects(false);
    QSignalSpy spy(&sw, &CColorSwatch::notify);
    Click(&sw, QPoint(20, 125));  // row 12
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(sw.GetColor(), kNoColor);
    Click(&sw, QPoint(9 * 9 + 2, 8 * 10 + 2));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(sw.GetColor(), 0x0000FFu);
    Click(&sw, QPoint(9 * 9 + 2, 8 * 10 + 2));  // same cell: nothing sent
    EXPECT_EQ(spy.count(), 1);
    sw.SetColor(0x00FF00);  // no notification
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(sw.Chosen(), (PaletteCell{9, 4}));
}

TEST(ColorPickersUi, SelectorCellsSelectHueAndMoreButtonOnlyWhenEnabled) {
    auto top = ShownTopLevel(300, 200);
    CColorSelectorCtrl sel(top.get());
    sel.setGeometry(0, 0, 160, 130);
    sel.show();
    // The factor keeps the colours distinct: at i = 31 the bytes are 217, 155 and 93, so none
    // carries into the next.
    for (int i = 0; i < 32; ++i) sel.AddColor(std::string("h").append(std::to_string(i)), ColorRef(i * 0x070503));
    // Five by six gives 30 places, for cells 0 to 29. The clicks below need this call first, since
    // it places the cells and the More button.
    sel.Layout(5, 6, 1, 1, 6, 6, 1, 2, RECT{0, 0, 160, 130});
    EXPECT_EQ(sel.Cells()[31]->rect, RECT{});  // past 30: never laid out
    QSignalSpy hue(&sel, &CColorSelectorCtrl::hueClicked);
    QSignalSpy more(&sel, &CColorSelectorCtrl::moreClicked);
    Click(&sel, QPoint(8, 8));
    EXPECT_EQ(hue.count(), 1);
    ASSERT_NE(sel.GetSelectedCell(), nullptr);
    EXPECT_EQ(sel.GetSelectedCell()->name, "h0");
    Click(&sel, QPoint(27, 8));
    EXPECT_EQ(sel.GetSelectedCell()->name, "h1");
    const QPoint inMore(sel.MoreRect().left + 5, sel.MoreRect().top + 5);
    Click(&sel, inMore);
    EXPECT_EQ(more.count(), 0);
    sel.SetMoreEnabled(true);
    Click(&sel, inMore);
    EXPECT_EQ(more.count(), 1);
    sel.SetAllEnabled(false);
    Click(&sel, QPoint(45, 8));
    EXPECT_EQ(sel.GetSelectedCell()->name, "h1");  // disabled cells stay unselected
}

TEST(ColorPickersUi, HexEditBeepsOnABadCharacterAndKeepsTheText) {
    auto top = ShownTopLevel(300, 100);
    CHexColorEdit edit(top.get());
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "#12");
    EXPECT_EQ(edit.text(), "#12");
    // Counted as a difference, so beeps from the earlier typing don't matter.
    const int beeps = edit.BeepCount();
    QTest::keyClicks(&edit, "g");
    EXPECT_EQ(edit.text(), "#12");
    EXPECT_EQ(edit.BeepCount(), beeps + 1);
    QTest::keyClicks(&edit, "34567");  // a seventh digit is cut off
    EXPECT_EQ(edit.text(), "#123456");
    // A short text is read as a plain number, without being padded to six digits.
    EXPECT_EQ(ParseHexColor(u"#12"), 0x12u);
}

}  // namespace
