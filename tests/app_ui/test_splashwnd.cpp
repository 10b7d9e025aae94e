// The splash window: no picture, no window; a picture shows centred with its white keyed out and
// fades away, after which the window is gone.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <QtTest/QTest>

#include "app/ui/splashwnd.h"

TEST(SplashWnd, WithoutItsPictureThereIsNoWindow)
{
    CSplashWnd& splash = CSplashWnd::GetInstance();
    EXPECT_FALSE(splash.ShowPicture(nullptr, QImage()));
    EXPECT_EQ(splash.Window(), nullptr);
    splash.FadeOut();  // nothing to fade
    CSplashWnd::Release();
}

TEST(SplashWnd, WhiteIsSeeThroughAndOtherColoursStay)
{
    QImage picture(3, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(254, 255, 255));
    picture.setPixel(2, 0, qRgb(10, 20, 30));
    const QImage keyed = CSplashWnd::KeyOutWhite(picture);
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(keyed.pixel(1, 0), qRgba(254, 255, 255, 255));
    EXPECT_EQ(keyed.pixel(2, 0), qRgba(10, 20, 30, 255));
}

TEST(SplashWnd, ShowsCentredOnItsOwnerAndFadesAway)
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(qRgb(40, 80, 120));
    CSplashWnd& splash = CSplashWnd::GetInstance();
    ASSERT_TRUE(splash.ShowPicture(&owner, picture));
    QPointer<QWidget> window = splash.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(200, 100));
    EXPECT_TRUE(window->isVisible());
    EXPECT_LE((window->geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    splash.FadeOut();
    CSplashWnd::Release();  // the fading window outlives the release
    EXPECT_EQ(CSplashWnd::GetInstance().Window(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 3000));
    CSplashWnd::Release();
}
