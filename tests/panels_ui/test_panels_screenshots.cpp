// Pictures of the owner-drawn panel controls in each state, compared pixel by pixel with pictures
// painted here from the controls' geometry and colours (text and the style's own thumb masked),
// and kept in the screenshot folder (with "_xcb" under the X11 path).

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygon>

#include <memory>
#include <string>
#include <vector>

#include "app/base/ui/panecolors.h"
#include "panels/slidermaps.h"
#include "panels/ui/celllistctrl.h"
#include "panels/ui/framepaint.h"
#include "panels/ui/gradientfill.h"
#include "panels/ui/popupslider.h"
#include "panels/ui/statictext.h"
#include "panels_ui_support.h"
#include "platform/ui/uiutils.h"
#include "tests/support/screenshots.h"

namespace {

// Pixels that differ outside the masked rectangles; the picture is kept under name.
int Differences(const QImage& actualIn, const QImage& expectedIn, const std::string& name,
                const std::vector<QRect>& masks = {}) {
    // Both go to RGB32 so that a difference in alpha or format alone does not count.
    const QImage actual = actualIn.convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedIn.convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(SaveScreenshot(actual, "panels_" + name));
    // Sizes that differ give one more than the picture has pixels, which is above 0 even for an
    // empty picture.
    if (actual.size() != expected.size()) return actual.width() * actual.height() + 1;
    int differences = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            bool masked = false;
            for (const QRect& m : masks) masked = masked || m.contains(x, y);
            if (!masked && actual.pixel(x, y) != expected.pixel(x, y)) {
                // Only the first six differences are reported one by one; the rest are just
                // counted.
                if (differences < 6)
                    ADD_FAILURE() << name << " differs at " << x << "," << y << ": " << std::hex << actual.pixel(x, y)
                                  << " for " << expected.pixel(x, y);
                ++differences;
            }
        }
    return differences;
}

QImage Canvas(QSize size, const QColor& fill) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

TEST(PanelsScreenshots, SpinButtonInEachState) {
    auto top = ShownTopLevel(100, 60);
    for (bool horizontal : {false, true}) {
        for (bool enabled : {true, false}) {
            auto* spin = new CStaticSpinButton(top.get());
            spin->setAutoFillBackground(true);
            spin->SetSliderStyle(horizontal, horizontal ? 0 : 2);
            spin->setGeometry(5, 5, 15, 21);
            spin->setEnabled(enabled);
            spin->show();
            // Read after setEnabled(): the palette's current colour group, and with it Light and
            // Dark, follows the enabled state.
            const QPalette pal = spin->palette();
            QImage expected = Canvas(spin->size(), pal.color(QPalette::Window));
            {
                QPainter p(&expected);
                PaintFrame3d(p, expected.rect(), pal.color(QPalette::Light), pal.color(QPalette::Dark));
                for (const TPixel& px : SpinArrowPixels(15, 21, horizontal))
                    p.fillRect(px.x, px.y, 1, 1, enabled ? QColor(Qt::black) : pal.color(QPalette::Dark));
                if (!enabled)
                    for (const TPixel& px : SpinEmbossPixels(15, 21)) p.fillRect(px.x, px.y, 1, 1, pal.color(QPalette::Light));
            }
            const std::string name = std::string("spin_") + (horizontal ? "horizontal" : "vertical") +
                                     (enabled ? "" : "_disabled");
            EXPECT_EQ(Differences(spin->grab().toImage(), expected, name), 0) << name;
            delete spin;
        }
    }
}

TEST(PanelsScreenshots, SeparatorWithoutPicturesInEachState) {
    auto top = ShownTopLevel(200, 60);
    auto* bar = new CSeparator(top.get());
    bar->setGeometry(0, 0, 160, 18);
    bar->show();
    // One picture serves both comparisons: without pictures the separator is a plain area of pane
    // colour 0, whether collapsed, or expanded, hovered and pressed.
    const QImage expected = Canvas(bar->size(), CPaneColors::GetInstance().Color(0));
    EXPECT_EQ(Differences(bar->grab().toImage(), expected, "separator_collapsed"), 0);
    bar->SetExpanded(true);
    HoverMove(bar, {5, 5});
    Press(bar, {5, 5});
    EXPECT_EQ(Differences(bar->grab().toImage(), expected, "separator_expanded_pressed"), 0);
    Release(bar, {5, 5});
}

TEST(PanelsScreenshots, PassiveButtonNormalAndHot) {
    auto top = ShownTopLevel(200, 100);
    auto* button = new CStaticPasvButton(top.get());
    button->setGeometry(20, 20, 24, 22);
    // A 10 x 8 picture: red with a magenta key border.
    QImage picture(10, 8, QImage::Format_RGB32);
    // The fill is the key colour given to SetBitmap() below, so just the 8 x 6 red inside is to
    // show; the border lets the button's face through.
    picture.fill(QColor(255, 0, 255));
    // The temporary painter ends with this statement, so the picture is complete before
    // SetBitmap() takes it.
    QPainter(&picture).fillRect(1, 1, 8, 6, QColor(200, 0, 0));
    button->SetBitmap(picture, 0xFF00FF);
    button->show();
    QApplication::processEvents();
    const QPalette pal = button->palette();
    for (bool hot : {false, true}) {
        if (hot) {
            QWindow* window = top->windowHandle();
            // The button turns hot when the mouse is pressed elsewhere and dragged onto it: (5, 5)
            // is outside its 24 x 22 area at (20, 20), (30, 30) inside. The events go to the
            // window so that Qt delivers them as it would real ones.
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, {5, 5});
            QTest::mouseMove(window, {30, 30});
            ASSERT_TRUE(button->IsHot());
        }
        QImage expected = Canvas(button->size(), pal.color(QPalette::Button));
        {
            QPainter p(&expected);
            const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
            PaintFrame3d(p, expected.rect(), hot ? dark : light, hot ? light : dark);
            const int shift = hot ? 1 : 0;
            // The 10 x 8 picture is centred at (7, 7) and its red starts one further in, at (8,
            // 8); hot moves it to (9, 9), while the swapped frame colours make the button look
            // sunken.
            p.fillRect((24 - 10) / 2 + 1 + shift, (22 - 8) / 2 + 1 + shift, 8, 6, QColor(200, 0, 0));
        }
        EXPECT_EQ(Differences(button->grab().toImage(), expected, hot ? "pasvbutton_hot" : "pasvbutton"), 0) << hot;
    }
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, {30, 30});
}

TEST(PanelsScreenshots, PopupSliderColours) {
    for (bool popupColours : {false, true}) {
        CPopupSliderCtrlEx slider;
        slider.Create(false, 2);
        slider.SetRange(0, 100);
        slider.SetPos(30);
        slider.SetPopupColors(popupColours);
        const QColor face = ColorFromRef(popupColours ? 0xFBE9DE : 0xD8E9EC);
        const QColor shade = ColorFromRef(popupColours ? 0xD3AC82 : 0x646F71);
        const QColor channel = ColorFromRef(popupColours ? 0xF5E1CC : 0xD8E9EC);
        // Groove and handle are asked of the slider, so the test checks how they are painted, not
        // where they lie.
        const QRect groove = slider.ChannelRect();
        const QRect handle = slider.ThumbRect();
        EXPECT_EQ(slider.ThumbCentre().y(), handle.center().y());
        QImage expected = Canvas(slider.size(), face);
        {
            QPainter p(&expected);
            PaintFrame3d(p, expected.rect(), Qt::white, shade);
            p.fillRect(groove, channel);
            // The groove's frame swaps the two colours of the outer one, so it looks sunken in a
            // raised panel.
            PaintFrame3d(p, groove, shade, Qt::white);
        }
        // The thumb is the style's own: masked with a pixel of its shadow.
        EXPECT_EQ(Differences(slider.grab().toImage(), expected, popupColours ? "slider_popupcolours" : "slider",
                              {handle.adjusted(-1, -1, 1, 1)}),
                  0);
    }
}

class GridList : public CFlexListCtrl {
public:
    using CFlexListCtrl::CFlexListCtrl;

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override {
        // With nothing selected the first test settles it, so the selected index is read only when
        // there is one. Flat colours replace the item's content, which leaves no text to mask.
        painter.fillRect(cell, GetSelection().empty() || GetSelectedItem() != index ? QColor(0, 120, 0) : QColor(0, 0, 200));
    }
};

TEST(PanelsScreenshots, FlexListWithGridLines) {
    auto top = ShownTopLevel(200, 200);
    auto* list = new GridList(FLS_GRIDLINES, top.get());
    list->setFrameShape(QFrame::NoFrame);
    list->setGeometry(0, 0, 130, 90);
    list->SetItemSize(20, 16);
    list->SetItemSpacing(6, 4);
    list->SetMargins(4, 3, 0, 0);
    list->SetBackgroundColor(0xE0E0E0, false);
    // Thirteen items in five columns make three rows, the last ending at 3 + 2 * 20 + 16 = 59 of
    // 90, so nothing scrolls.
    for (int i = 0; i < 13; ++i) list->InsertItem(i, 0);
    list->show();
    QApplication::processEvents();
    // The unselected pass must come first, as the click's selection stays. Item 6 is in column 1
    // of row 1, at (30, 23).
    for (int selected : {-1, 6}) {
        if (selected >= 0) Click(list->viewport(), list->GetItemRect(selected).center());
        QImage expected = Canvas(list->viewport()->size(), QColor(0xE0, 0xE0, 0xE0));
        {
            QPainter p(&expected);
            // An item takes 26 with its spacing, the last column just its own 20: 106 / 26 is 4,
            // plus 1 makes 5, and the fifth ends at 4 + 104 + 20 = 128 of 130.
            const int columns = (130 - 4 - 20) / 26 + 1;  // 5
            for (int i = 0; i < 13; ++i) {
                const QRect cell(4 + (i % columns) * 26, 3 + (i / columns) * 20, 20, 16);
                p.fillRect(cell, i == selected ? QColor(0, 0, 200) : QColor(0, 120, 0));
                p.setPen(Qt::black);
                // Half the spacing is added on each side, which makes 26 x 20, and one is taken
                // off since drawRect() paints a pixel more than the size it is given. Neighbouring
                // boxes so touch without overlapping.
                p.drawRect(cell.adjusted(-3, -2, 3, 2).adjusted(0, 0, -1, -1));
            }
        }
        EXPECT_EQ(Differences(list->viewport()->grab().toImage(), expected,
                              selected < 0 ? "flexlist_grid" : "flexlist_grid_selected"),
                  0);
    }
}

TEST(PanelsScreenshots, GradientBarMarkersAndFrame) {
    auto top = ShownTopLevel(200, 100);
    auto* bar = new CStaticLinearGradientFill(top.get());
    bar->setGeometry(10, 10, 112, 30);
    bar->show();
    QApplication::processEvents();
    const QPalette pal = bar->palette();
    QImage expected = Canvas(bar->size(), pal.color(QPalette::Window));
    {
        QPainter p(&expected);
        PaintFrame3d(p, QRect(5, 0, 102, 24), pal.color(QPalette::Dark), pal.color(QPalette::Light));
        // Unselected white marker at 255 first, the selected black one at 0 on top.
        for (int m : {100, 0}) {
            QPolygon triangle;
            // The tip is under the stop's place and the base reaches five to each side: 1 to 11
            // for position 0, 101 to 111 for position 100, just inside the width of 112.
            triangle << QPoint(m + 6, 24) << QPoint(m + 11, 29) << QPoint(m + 1, 29);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(m == 0 ? QColor(Qt::black) : QColor(Qt::white));
            p.drawPolygon(triangle);
        }
    }
    const QImage actual = bar->grab().toImage();
    // The bar's inside is the gradient: masked here, its ends checked.
    const QRect inside(6, 1, 100, 22);
    EXPECT_EQ(Differences(actual, expected, "gradientbar", {inside}), 0);
    // The masked gradient is probed in its first and last column, 6 and 105, with some slack for
    // the interpolation.
    EXPECT_LE(QColor(actual.pixel(6, 10)).lightness(), 2);
    EXPECT_GE(QColor(actual.pixel(105, 10)).lightness(), 250);
}

TEST(PanelsScreenshots, StaticTextBackgroundWithTextMasked) {
    auto top = ShownTopLevel(200, 100);
    auto* text = new CStaticText("Label", top.get());
    text->SetBkColor(0x00D0E0F0);
    text->move(10, 10);
    text->show();
    const QImage expected = Canvas(text->size(), ColorFromRef(0x00D0E0F0));
    // Glyphs depend on the fonts at hand, so all but a one pixel border is masked, and the border
    // is what shows the background colour.
    const QRect textRect(1, 1, text->width() - 2, text->height() - 2);
    EXPECT_EQ(Differences(text->grab().toImage(), expected, "statictext", {textRect}), 0);
}

}  // namespace
