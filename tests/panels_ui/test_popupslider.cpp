// The pop-up slider, spin button and separator offscreen: the slider opens at the buddy's value
// and follows the pointer held on the spin button, telling the edit on every move and once at
// the end; the inverted scale; where it opens; the spin button's arrow; the separator's states and
// its shared pictures.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

#include "app/base/ui/panecolors.h"
#include "panels/slidermaps.h"
#include "panels/ui/popupslider.h"
#include "app/base/ui/sliderbuddy.h"
#include "panels_ui_support.h"
#include "platform/ui/traywnd.h"

namespace {

// An edit that takes part in the slider's talk: it starts the slider at its stored value, shows
// each value itself and commits once when tracking ends.
class BuddyEdit : public QLineEdit, public ISliderBuddy {
public:
    using QLineEdit::QLineEdit;
    std::optional<int> initValue;
    int changes = 0, commits = 0, ends = 0;
    bool modified = false;

    std::optional<int> OnSliderPosInit() override { return initValue; }
    bool OnSliderPosChanged(int value) override {
        ++changes;
        const QString text = QString::number(value);
        if (text != this->text()) {
            setText(text);
            modified = true;
        }
        return true;
    }
    void OnSliderEndTracking() override {
        ++ends;
        if (modified) ++commits;
        modified = false;
    }
};

class SpinTest : public testing::Test {
public:
    void SetUp() override {
        top = ShownTopLevel(300, 300);
        edit = new BuddyEdit(top.get());
        edit->setGeometry(10, 140, 60, 20);
        spin = new CStaticSpinButton(top.get());
        spin->setGeometry(72, 140, 16, 20);
        spin->SetBuddy(edit);
        edit->show();
        spin->show();
        QApplication::processEvents();
    }
    void TearDown() override { top.reset(); }

    std::unique_ptr<QWidget> top;
    BuddyEdit* edit = nullptr;
    CStaticSpinButton* spin = nullptr;
};

TEST_F(SpinTest, InvertedSpinDraggedDownEndsAtTheMinimumWithOneCommit) {
    spin->SetRange(-179, 180);
    edit->setText("0");
    CPopupSliderCtrlEx* slider = spin->Slider();
    EXPECT_TRUE(slider->IsInverted());
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->size(), QSize(23, 120));
    QSignalSpy tracked(slider, &CPopupSliderCtrl::tracked);
    QSignalSpy ended(slider, &CPopupSliderCtrl::trackingEnded);
    const QPoint press(8, 10);
    Press(spin, press);
    ASSERT_TRUE(slider->IsTracking());
    ASSERT_TRUE(slider->Frame()->isVisible());
    EXPECT_EQ(slider->GetPos(), 0);
    // The thumb's centre lies under the pointer.
    EXPECT_EQ(slider->mapToGlobal(slider->ThumbCentre()), spin->mapToGlobal(press));
    // The top end is the maximum: moving up raises the value.
    DragMove(spin, press - QPoint(0, 20));
    EXPECT_GT(edit->text().toInt(), 0);
    DragMove(spin, press + QPoint(0, 30));
    DragMove(spin, press + QPoint(0, 400));  // far below the slider's end
    EXPECT_EQ(edit->text(), "-179");
    Release(spin, press + QPoint(0, 400));
    EXPECT_FALSE(slider->IsTracking());
    EXPECT_FALSE(slider->Frame()->isVisible());
    EXPECT_EQ(tracked.count(), 3);  // every move (the release's point repeats the last)
    EXPECT_EQ(edit->changes, 3);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(edit->ends, 1);
    EXPECT_EQ(edit->commits, 1);
    EXPECT_EQ(edit->selectedText(), "-179");
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(SpinTest, PlainEditIsReadAndWrittenAsText) {
    auto* plain = new QLineEdit(top.get());
    plain->setText("42abc");
    plain->show();
    spin->SetBuddy(plain);
    spin->SetRange(0, 100);
    QSignalSpy texts(plain, &QLineEdit::textChanged);
    Press(spin, {8, 10});
    EXPECT_EQ(spin->Slider()->GetPos(), 42);  // the text's leading number
    EXPECT_EQ(spin->Slider()->value(), 58);   // stored inverted
    DragMove(spin, {8, 5});
    DragMove(spin, {8, 0});
    Release(spin, {8, 0});
    EXPECT_EQ(texts.count(), 2);  // the text follows every move
    EXPECT_GT(plain->text().toInt(), 42);
    EXPECT_TRUE(plain->hasFocus());
    // A buddy that gives its own starting value.
    edit->initValue = 17;
    spin->SetBuddy(edit);
    Press(spin, {8, 10});
    EXPECT_EQ(spin->Slider()->GetPos(), 17);
    Release(spin, {8, 10});
    EXPECT_EQ(edit->commits, 0);  // opened and closed without a move: nothing to commit
}

TEST_F(SpinTest, HorizontalSliderOpensAboveItsOwner) {
    spin->SetSliderStyle(true, 0);
    spin->SetRange(0, 100);
    edit->setText("30");
    CPopupSliderCtrlEx* slider = spin->Slider();
    EXPECT_FALSE(slider->IsInverted());
    EXPECT_EQ(slider->size(), QSize(120, 23));
    Press(spin, {8, 10});
    EXPECT_EQ(slider->GetPos(), 30);
    const QRect frame = slider->Frame()->frameGeometry();
    EXPECT_EQ(frame.bottom() + 1, spin->mapToGlobal(QPoint(0, 0)).y() - 1);
    DragMove(spin, {60, 10});
    EXPECT_GT(edit->text().toInt(), 30);  // rightwards raises a normal scale
    Release(spin, {60, 10});
    EXPECT_EQ(edit->commits, 1);
}

TEST(PopupSlider, InvertedScaleReadsBack) {
    CPopupSliderCtrl slider;
    slider.Create(false, 2);
    slider.SetRange(0, 100);
    slider.SetPos(30);
    EXPECT_EQ(slider.value(), 70);
    EXPECT_EQ(slider.GetPos(), 30);
    slider.Create(false, 1);
    slider.SetPos(30);
    EXPECT_EQ(slider.value(), 30);
}

TEST(SpinButton, DisabledArrowIsShadowWithTwoHighlightPixels) {
    auto top = ShownTopLevel(60, 60);
    auto* spin = new CStaticSpinButton(top.get());
    spin->setGeometry(5, 5, 16, 20);
    spin->show();
    for (bool enabled : {true, false}) {
        spin->setEnabled(enabled);
        const QPalette pal = spin->palette();  // the colour group follows the state
        const QImage image = spin->grab().toImage();
        const QRgb arrow = enabled ? qRgb(0, 0, 0) : pal.color(QPalette::Dark).rgb();
        for (const TPixel& p : SpinArrowPixels(16, 20, false)) EXPECT_EQ(image.pixel(p.x, p.y), arrow) << enabled;
        for (const TPixel& p : SpinEmbossPixels(16, 20))
            EXPECT_EQ(image.pixel(p.x, p.y) == pal.color(QPalette::Light).rgb(), !enabled);
        EXPECT_EQ(image.pixel(0, 0), pal.color(QPalette::Light).rgb());
        EXPECT_EQ(image.pixel(15, 19), pal.color(QPalette::Dark).rgb());
    }
}

TEST(Separator, MissingPicturesPaintPaneColourAndStatesFollowTheMouse) {
    auto top = ShownTopLevel(200, 60);
    auto* bar = new CSeparator(top.get());
    bar->setGeometry(0, 0, 180, 20);
    bar->show();
    QSignalSpy clicks(bar, &CSeparator::clicked);
    EXPECT_FALSE(CSeparator::ImagesLoaded());
    const QImage image = bar->grab().toImage();
    EXPECT_TRUE(CSeparator::ImagesLoaded());
    const QRgb pane = CPaneColors::GetInstance().Color(0).rgb();
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) other += image.pixel(x, y) != pane ? 1 : 0;
    EXPECT_EQ(other, 0);
    HoverMove(bar, {10, 10});
    EXPECT_TRUE(bar->State() & CSeparator::Hot);
    Press(bar, {10, 10});
    EXPECT_TRUE(bar->State() & CSeparator::Pressed);
    Release(bar, {10, 10});
    EXPECT_FALSE(bar->State() & CSeparator::Pressed);
    EXPECT_EQ(clicks.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->State() & CSeparator::Hot);
    bar->SetExpanded(true);
    EXPECT_TRUE(bar->IsExpanded());
    bar->setEnabled(false);
    EXPECT_FALSE(bar->State() & CSeparator::Enabled);
    // The last bar releases the pictures; a new one loads them again at its first paint.
    auto* second = new CSeparator(top.get());
    delete bar;
    EXPECT_TRUE(CSeparator::ImagesLoaded());
    delete second;
    EXPECT_FALSE(CSeparator::ImagesLoaded());
    EXPECT_EQ(CSeparator::Instances(), 0);
    CSeparator third;
    third.resize(50, 10);
    (void)third.grab();
    EXPECT_TRUE(CSeparator::ImagesLoaded());
}

}  // namespace
