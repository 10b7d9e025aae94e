// The text statics offscreen: font size from points, auto-size, the link's hover colours and
// click, and the passive button lit and clicked by a press begun elsewhere.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

#include "panels/ui/statictext.h"
#include "panels_ui_support.h"

namespace {

TEST(StaticText, FontSizeStyleAndAutoSize) {
    auto top = ShownTopLevel(300, 100);
    auto* text = new CStaticText("Short", top.get());
    text->show();
    ASSERT_EQ(text->logicalDpiY(), 96);
    text->SetFontSize(9);
    EXPECT_EQ(text->TextFont().pixelSize(), 12);
    const int shortWidth = text->width();
    text->setText("A much longer text");
    EXPECT_GT(text->width(), shortWidth);
    text->setText("S");
    EXPECT_LT(text->width(), shortWidth);
    EXPECT_EQ(text->size(), text->sizeHint());
    text->SetBold(true);
    EXPECT_TRUE(text->TextFont().bold());
    EXPECT_EQ(text->TextStyle(), STS_AUTOSIZE | STS_BOLD);
    text->ModifyTextStyle(STS_AUTOSIZE, STS_ITALIC);
    EXPECT_TRUE(text->TextFont().italic());
    const QSize fixed = text->size();
    text->setText("No longer sized to its text");
    EXPECT_EQ(text->size(), fixed);
    EXPECT_TRUE(text->SetBkColor(0x0000FF));
    EXPECT_EQ(text->grab().toImage().pixel(0, 0), qRgb(255, 0, 0));
}

TEST(StaticLink, HoverColoursAndClick) {
    auto top = ShownTopLevel(300, 100);
    auto* link = new CStaticLink("Visit", top.get());
    link->move(10, 10);
    link->show();
    QSignalSpy clicks(link, &CStaticLink::clicked);
    EXPECT_TRUE(link->TextFont().underline());
    EXPECT_EQ(link->TextColor(), QColor(0, 0, 0xC0));
    HoverMove(link, {2, 2});
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->TextColor(), QColor(0, 0, 0xFF));
    // Leaving quickly: the leave ends the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->IsHovering());
    EXPECT_EQ(link->TextColor(), QColor(0, 0, 0xC0));
    EXPECT_TRUE(link->TextFont().underline());
    Click(link, {2, 2});
    EXPECT_EQ(clicks.count(), 1);
}

TEST(StaticPasvButton, PressedOutsideReleasedInsideClicks) {
    auto top = ShownTopLevel(200, 100);
    auto* other = new QWidget(top.get());
    other->setGeometry(0, 0, 80, 100);
    auto* button = new CStaticPasvButton(top.get());
    button->setGeometry(100, 20, 40, 30);
    other->show();
    button->show();
    QApplication::processEvents();
    QSignalSpy clicks(button, &CStaticPasvButton::clicked);
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr);
    // Moving over it without a button held changes nothing.
    QTest::mouseMove(window, {110, 30});
    EXPECT_FALSE(button->IsHot());
    // Pressed on the other widget, moved over the button: it looks pressed.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, {20, 30});
    QTest::mouseMove(window, {110, 30});
    EXPECT_TRUE(button->IsHot());
    // The pointer leaves: the timer notices within its period.
    QTest::mouseMove(window, {60, 30});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->IsHot(); }, 5000));
    QTest::mouseMove(window, {120, 35});
    EXPECT_TRUE(button->IsHot());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, {120, 35});
    QApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(button->IsHot());
    // Released outside: no click.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, {110, 30});
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, {20, 30});
    QApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
