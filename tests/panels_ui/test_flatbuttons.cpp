// The flat buttons offscreen: a press, a move out and back in and a release click, a release
// outside does not; a toggle clicked twice ends unchecked after two clicks; the bitmap button
// shows the frame its state chooses (a table over strips of 1 to 4 frames), keys its transparent
// colour out and greys a disabled frame; bad strips leave it without an image; the fill style
// button shows no fill as white with a red diagonal, a solid or gradient fill over the
// checkerboard, and keeps its own copy of the fill.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>

#include <cstdlib>
#include <memory>

#include "geometry/styles.h"
#include "model/gradient.h"
#include "model/valuetypes.h"
#include "panels/ui/flatbuttons.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "tests/support/screenshots.h"

namespace {

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void Enter(QWidget* w, QPoint at)
{
    QEnterEvent e{QPointF(at), QPointF(at), QPointF(w->mapToGlobal(at))};
    QApplication::sendEvent(w, &e);
}

// Frame colours of the test strips (no grey among them) and the key colour (magenta).
const QRgb kFrameColours[4] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(255, 160, 0)};
const ColorRef kKey = MakeColorRef(255, 0, 255);

// A strip of frames 8 x 8 pixels each, every frame one colour with its top-left pixel keyed out.
QImage Strip(int frames)
{
    QImage strip(8 * frames, 8, QImage::Format_ARGB32);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) strip.setPixel(f * 8 + x, y, x == 0 && y == 0 ? qRgb(255, 0, 255) : kFrameColours[f]);
    return strip;
}

}  // namespace

TEST(FlatButtons, PressOutAndBackInClicksAndReleasingOutsideDoesNot)
{
    auto top = ShownTopLevel(200, 100);
    CFlatButton button(top.get());
    button.setGeometry(10, 10, 40, 22);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    Press(&button, QPoint(5, 5));
    EXPECT_EQ(button.VisualState(), 3);
    DragMove(&button, QPoint(100, 50));
    EXPECT_EQ(button.VisualState(), 1);  // pressed outside: not down
    DragMove(&button, QPoint(6, 6));
    EXPECT_EQ(button.VisualState(), 3);
    Release(&button, QPoint(6, 6));
    EXPECT_EQ(clicks.count(), 1);

    Press(&button, QPoint(5, 5));
    DragMove(&button, QPoint(100, 50));
    Release(&button, QPoint(100, 50));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.VisualState(), 1);
}

TEST(FlatButtons, ToggleClickedTwiceEndsUncheckedAfterTwoClicks)
{
    auto top = ShownTopLevel(200, 100);
    CFlatButton button(top.get());
    button.ModifyFlags(0, CFlatButton::FBS_TOGGLE);
    button.setGeometry(10, 10, 40, 22);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    Press(&button, QPoint(5, 5));
    Release(&button, QPoint(5, 5));
    EXPECT_TRUE(button.IsChecked());
    EXPECT_EQ(button.VisualState(), 3);
    Press(&button, QPoint(5, 5));
    Release(&button, QPoint(5, 5));
    EXPECT_FALSE(button.IsChecked());
    EXPECT_EQ(clicks.count(), 2);
    button.SetCheck(true);  // set from outside: down look, no click
    EXPECT_EQ(button.VisualState(), 3);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(FlatBitmapButton, StateChoosesTheFrame)
{
    auto top = ShownTopLevel(200, 100);
    struct Case {
        int frames;
        bool lastDisabled;
        int normal, hot, down, disabled;
    };
    const Case cases[] = {
        {1, false, 0, 0, 0, 0}, {2, false, 0, 1, 1, 1}, {3, false, 0, 1, 2, 1},
        {4, false, 0, 1, 2, 1}, {4, true, 0, 1, 2, 3},  {2, true, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, last disabled " << c.lastDisabled);
        CFlatBitmapButton button(top.get());
        button.setGeometry(10, 10, 20, 20);
        button.show();
        ASSERT_TRUE(button.SetBitmaps(Strip(c.frames), c.frames, kKey));
        button.SetLastFrameDisabled(c.lastDisabled);
        EXPECT_EQ(button.FrameSize(), QSize(8, 8));
        EXPECT_EQ(button.CurrentFrame(), c.normal);
        Enter(&button, QPoint(5, 5));
        EXPECT_EQ(button.CurrentFrame(), c.hot);
        button.setDown(true);
        EXPECT_EQ(button.CurrentFrame(), c.down);
        // What is drawn: the frame's colour in the (pushed) centre, the key colour left out.
        const QImage down = button.grab().toImage();
        EXPECT_EQ(down.pixel(10, 10), kFrameColours[c.down]);
        EXPECT_NE(down.pixel(7, 7), qRgb(255, 0, 255));  // the keyed pixel (6, 6) moved by (1, 1)
        button.setDown(false);
        button.setEnabled(false);
        EXPECT_EQ(button.CurrentFrame(), c.disabled);
        const QImage off = button.grab().toImage();
        if (c.lastDisabled) {
            EXPECT_EQ(off.pixel(10, 10), kFrameColours[c.disabled]);
        } else {
            // A grey relief, none of the frame colours.
            const QRgb px = off.pixel(10, 10);
            EXPECT_TRUE(qRed(px) == qGreen(px) && qGreen(px) == qBlue(px)) << std::hex << px;
        }
    }
}

TEST(FlatBitmapButton, UnusableStripsLeaveNoImage)
{
    CFlatBitmapButton button;
    EXPECT_FALSE(button.LoadBitmaps(987654, 2, kKey));  // no such resource
    EXPECT_EQ(button.CurrentFrame(), -1);
    EXPECT_FALSE(button.SetBitmaps(Strip(2), 0, kKey));
    EXPECT_FALSE(button.SetBitmaps(Strip(4), 5, kKey));
    EXPECT_FALSE(button.SetBitmaps(QImage(3, 8, QImage::Format_ARGB32), 4, kKey));  // narrower than the frames
    EXPECT_EQ(button.CurrentFrame(), -1);
    EXPECT_TRUE(button.SetBitmaps(Strip(2), 2, kKey));
    EXPECT_EQ(button.CurrentFrame(), 0);
    EXPECT_FALSE(button.LoadBitmaps(987654, 2, kKey));  // replaces the strip even when it fails
    EXPECT_EQ(button.CurrentFrame(), -1);
    button.resize(20, 20);
    (void)button.grab();  // paints without an image
}

TEST(FillStyleButton, NoFillSolidAndGradientLooksAndOwnCopy)
{
    CFillStyleButton button;
    const QSize size(30, 20);
    const QImage none = button.RenderFill(size);
    EXPECT_EQ(none.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(none.pixel(15, 10), qRgb(255, 0, 0));  // on the diagonal
    EXPECT_EQ(none.pixel(25, 17), qRgb(255, 255, 255));

    {
        kepFillStyle solid(kepFillSolid);
        solid.color = kepColor(0, 0, 255, 255);
        button.SetFillStyle(&solid);
    }  // the button keeps its own copy
    ASSERT_NE(button.GetFillStyle(), nullptr);
    const QImage blue = button.RenderFill(size);
    for (QPoint p : {QPoint(0, 0), QPoint(4, 0), QPoint(15, 10), QPoint(29, 19)})
        EXPECT_TRUE(Near(blue.pixel(p), qRgb(0, 0, 255), 2)) << p.x() << "," << p.y();

    kepFillStyle half(kepFillSolid);
    half.color = kepColor(0, 0, 0, 128);
    button.SetFillStyle(&half);
    const QImage over = button.RenderFill(size);
    // Half black over the grey cell (0, 0) and over the white cell (4, 0).
    EXPECT_TRUE(Near(over.pixel(0, 0), qRgb(96, 96, 96), 3));
    EXPECT_TRUE(Near(over.pixel(4, 0), qRgb(127, 127, 127), 3));

    kepFillStyle gradient(kepFillLinearGradient);
    gradient.gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 255)));
    gradient.gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255, 255)));
    button.SetFillStyle(&gradient);
    const QImage ramp = button.RenderFill(size);
    EXPECT_GT(qRed(ramp.pixel(1, 10)), 200);
    EXPECT_GT(qBlue(ramp.pixel(28, 10)), 200);

    button.SetFillStyle(nullptr);
    EXPECT_EQ(button.GetFillStyle(), nullptr);
    EXPECT_EQ(button.RenderFill(QSize(0, 5)).isNull(), true);

    auto top = ShownTopLevel(200, 100);
    auto* shown = new CFillStyleButton(top.get());
    shown->setGeometry(10, 10, 40, 22);
    shown->SetFillStyle(&gradient);
    shown->show();
    EXPECT_TRUE(SaveScreenshot(*shown, "fill_style_button"));
}
