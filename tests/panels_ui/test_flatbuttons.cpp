// The flat buttons offscreen: a press, a move out and back in and a release click, a release
// outside does not; a toggle clicked twice ends unchecked after two clicks; the bitmap button
// shows the frame its state chooses (a table over strips of 1 to 4 frames), keys its transparent
// colour out and greys a disabled frame; bad strips leave it without an image; the fill style
// button shows no fill as white with a red diagonal, a solid or gradient fill over the
// checkerboard, and keeps its own copy of the fill; a table over the look flags draws each button
// with and without its flag over a parent of its own colour and finds the pixels that tell them
// apart.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>

#include <cstdlib>
#include <functional>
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

// ---- the look flags -----------------------------------------------------------------------------

namespace {

// Colours no two roles share: the parent's background, the face and the four frame colours.
const QRgb kParent = qRgb(0, 128, 0);
const QRgb kFace = qRgb(180, 180, 180);
const QRgb kFaceTinted = qRgb(194, 194, 194);  // x 1.08
const QRgb kHighlight = qRgb(250, 250, 250);
const QRgb kShadow = qRgb(100, 100, 100);
const QRgb kDarkShadow = qRgb(10, 10, 10);
const QRgb kLight = qRgb(220, 220, 220);
const QRgb kContent = qRgb(255, 0, 0);

// A button whose image part is a 6 x 6 red square.
class ContentButton : public CFlatButton {
public:
    using CFlatButton::CFlatButton;

protected:
    QSize GetContentSize() const override { return QSize(6, 6); }
    void DrawContent(QPainter& p, const QRect& area) override { p.fillRect(area, QColor::fromRgb(kContent)); }
};

enum class Look { kNormal, kHot, kDown, kChecked, kDisabled };

bool Any(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) return true;
    return false;
}

bool IsInk(QRgb px) { return qRed(px) < 60 && qGreen(px) < 60 && qBlue(px) < 60; }

}  // namespace

TEST(FlatButtons, EachLookFlagChangesThePixelsItNames)
{
    auto top = ShownTopLevel(200, 100);
    QPalette pal = top->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, QColor::fromRgb(kParent));
        pal.setColor(group, QPalette::Button, QColor::fromRgb(kFace));
        pal.setColor(group, QPalette::Light, QColor::fromRgb(kHighlight));
        pal.setColor(group, QPalette::Dark, QColor::fromRgb(kShadow));
        pal.setColor(group, QPalette::Shadow, QColor::fromRgb(kDarkShadow));
        pal.setColor(group, QPalette::Midlight, QColor::fromRgb(kLight));
        pal.setColor(group, QPalette::ButtonText, Qt::black);
        pal.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? QColor(140, 140, 140) : QColor(Qt::black));
    }
    top->setPalette(pal);
    top->setAutoFillBackground(true);
    QFont font = top->font();
    font.setStyleStrategy(QFont::NoAntialias);  // text pixels in the pen's colour exactly
    top->setFont(font);

    using F = CFlatButton;
    const uint32_t classic = F::FBS_NOTHEME | F::FBS_FLAT;
    struct Case {
        const char* name;
        uint32_t base;   // the flags of both buttons
        uint32_t flag;   // added to the second
        Look look;
        bool content;
        const char* text;
        // True where the flag shows (and only there).
        std::function<bool(const QImage&)> shows;
    };
    auto px = [](const QImage& image, int x, int y) { return image.pixel(x, y); };
    const Case cases[] = {
        {"etched edge around a flat button at rest", classic, F::FBS_ETCHED, Look::kNormal, false, "",
         [&](const QImage& i) { return px(i, 0, 0) == kShadow && px(i, 39, 23) == kHighlight && px(i, 1, 1) == kFace; }},
        {"no classic frame when hot", classic, F::FBS_NOFRAME, Look::kHot, false, "",
         [&](const QImage& i) { return px(i, 0, 0) == kFace && px(i, 39, 23) == kFace; }},
        {"no themed panel when hot", F::FBS_FLAT, F::FBS_NOFRAME, Look::kHot, false, "",
         [&](const QImage& i) { return !Any(i, i.rect(), [](QRgb c) { return c != kParent; }); }},
        {"content stays in place when down", classic, F::FBS_NOPUSHOFFSET, Look::kDown, true, "",
         [&](const QImage& i) { return px(i, 17, 9) == kContent && px(i, 23, 15) != kContent; }},
        {"checked face keeps the plain colour", classic, F::FBS_NOCHECKTINT, Look::kChecked, false, "",
         [&](const QImage& i) { return px(i, 20, 12) == kFace; }},
        {"text at the left (else at the right)", classic | F::FBS_TEXT, F::FBS_TEXTLEFT, Look::kNormal, false, "ii",
         [&](const QImage& i) { return Any(i, QRect(0, 0, 12, 24), IsInk) && !Any(i, QRect(28, 0, 12, 24), IsInk); }},
        {"link text in its colour", classic, F::FBS_LINKTEXT, Look::kNormal, false, "ii",
         [&](const QImage& i) { return Any(i, i.rect(), [](QRgb c) { return c == F::kLinkTextColor; }); }},
        {"disabled link text in grey", classic, F::FBS_LINKTEXT, Look::kDisabled, false, "ii",
         [&](const QImage& i) {
             return Any(i, i.rect(), [](QRgb c) { return c == F::kLinkTextDisabledColor; }) &&
                    !Any(i, i.rect(), [](QRgb c) { return c == F::kLinkTextColor; });
         }},
        {"corner mark", classic, F::FBS_CORNERARROW, Look::kNormal, false, "",
         [&](const QImage& i) { return Any(i, QRect(30, 14, 10, 10), IsInk) && !Any(i, QRect(0, 0, 28, 24), IsInk); }},
        {"corner mark of a disabled button in grey", classic, F::FBS_CORNERARROW, Look::kDisabled, false, "",
         [&](const QImage& i) { return Any(i, QRect(30, 14, 10, 10), [](QRgb c) { return c == qRgb(140, 140, 140); }); }},
        {"parent's background instead of the face", classic, F::FBS_TRANSPARENT, Look::kNormal, false, "",
         [&](const QImage& i) { return px(i, 20, 12) == kParent && px(i, 0, 0) == kParent; }},
        {"classic raised frame instead of the style's panel", F::FBS_FLAT, F::FBS_NOTHEME, Look::kHot, false, "",
         [&](const QImage& i) {
             return px(i, 0, 0) == kHighlight && px(i, 0, 23) == kShadow && px(i, 39, 23) == kShadow && px(i, 20, 12) == kFace;
         }},
        {"classic sunken frame when down", F::FBS_FLAT, F::FBS_NOTHEME, Look::kDown, false, "",
         [&](const QImage& i) { return px(i, 0, 0) == kShadow && px(i, 39, 23) == kHighlight; }},
        {"outline around the raised frame", classic, F::FBS_OUTLINE, Look::kHot, false, "",
         [&](const QImage& i) { return px(i, 0, 0) == kDarkShadow && px(i, 1, 1) == kHighlight && px(i, 38, 22) == kShadow; }},
        {"thick raised frame", classic, F::FBS_THICK, Look::kHot, false, "",
         [&](const QImage& i) { return px(i, 39, 23) == kDarkShadow && px(i, 1, 1) == kLight && px(i, 38, 22) == kShadow; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage shots[2];
        for (int with = 0; with < 2; ++with) {
            std::unique_ptr<CFlatButton> button =
                c.content ? std::make_unique<ContentButton>(top.get()) : std::make_unique<CFlatButton>(top.get());
            button->ModifyFlags(~0u, c.base | (with ? c.flag : 0u));
            button->setText(QString::fromLatin1(c.text));
            button->setGeometry(10, 10, 40, 24);
            button->show();
            switch (c.look) {
            case Look::kNormal: break;
            case Look::kHot: Enter(button.get(), QPoint(5, 5)); break;
            case Look::kDown:
                Enter(button.get(), QPoint(5, 5));
                button->setDown(true);
                break;
            case Look::kChecked: button->SetCheck(true); break;
            case Look::kDisabled: button->setEnabled(false); break;
            }
            // As the screen shows it: the parent's pixels under the button.
            shots[with] = top->grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shots[with].size(), QSize(40, 24));
        }
        EXPECT_FALSE(c.shows(shots[0])) << "without the flag";
        EXPECT_TRUE(c.shows(shots[1])) << "with the flag";
        if (testing::Test::HasFailure()) {
            SaveScreenshot(shots[0], std::string("flat_flag_without_") + std::to_string(&c - cases));
            SaveScreenshot(shots[1], std::string("flat_flag_with_") + std::to_string(&c - cases));
        }
    }
}

TEST(FlatButtons, ColourButtonContentFollowsTheLook)
{
    CFlatColorButton themed, classic;
    classic.ModifyFlags(0, CFlatButton::FBS_NOTHEME);
    themed.resize(30, 20);
    classic.resize(30, 20);
    EXPECT_EQ(themed.ContentRect(themed.size()), QRect(3, 3, 24, 14));
    EXPECT_EQ(classic.ContentRect(classic.size()), QRect(2, 2, 26, 16));
}
