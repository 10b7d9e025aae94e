// The colour statics on screen (offscreen, and on a virtual X display as xcb_panels_ui): each
// control in each state is grabbed from its window and compared with the picture the test paints
// from the controls' rules (a 6 x 6 grey and white checkerboard, the colour opaque or blended).

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "../support/screenshots.h"
#include "geometry/styles.h"
#include "panels/ui/colorstatics.h"

namespace {

constexpr int kSize = 30;

// The expected picture: colour(x, y) for every pixel.
QImage Paint(const std::function<QRgb(int, int)>& colour) {
    QImage image(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) image.setPixel(x, y, colour(x, y));
    return image;
}
QRgb Checker(int x, int y) { return ((x / 6 + y / 6) % 2 == 0) ? qRgb(192, 192, 192) : qRgb(255, 255, 255); }
int Blend(int c, int t, int alpha) { return ((t - c) * alpha + 256 * c) / 256; }

class ColourStaticScreens : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        swatch = new CStaticColor(window.get());
        alpha = new CStaticColorAlpha(window.get());
        fill = new CStaticFillStyle(window.get());
        for (QWidget* w : {static_cast<QWidget*>(swatch), static_cast<QWidget*>(alpha), static_cast<QWidget*>(fill)}) {
            w->setFixedSize(kSize, kSize);
            layout->addWidget(w);
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The control as the window shows it, compared with the expected picture.
    void Check(QWidget* control, const QImage& expected, const std::string& name) {
        QApplication::processEvents();
        const QImage shown = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        SaveScreenshot(shown, "colorstatic_" + name);
        ASSERT_EQ(shown.size(), expected.size()) << name;
        int differing = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << name;
    }

    std::unique_ptr<QWidget> window;
    CStaticColor* swatch = nullptr;
    CStaticColorAlpha* alpha = nullptr;
    CStaticFillStyle* fill = nullptr;
};

TEST_F(ColourStaticScreens, EveryControlInEveryState) {
    swatch->SetColor(0x00204080);
    Check(swatch, Paint([](int, int) { return qRgb(0x80, 0x40, 0x20); }), "swatch");

    alpha->SetColor(CStaticColor::kNoColor);
    Check(alpha, Paint(Checker), "alpha_none");
    alpha->SetColor(0x0000FF00);
    alpha->SetAlpha(255);
    Check(alpha, Paint([](int, int) { return qRgb(0, 255, 0); }), "alpha_opaque");
    alpha->SetAlpha(100);
    Check(alpha, Paint([](int x, int y) {
              const QRgb c = Checker(x, y);
              return qRgb(Blend(qRed(c), 0, 100), Blend(qGreen(c), 255, 100), Blend(qBlue(c), 0, 100));
          }),
          "alpha_blended");
    alpha->SetAlpha(0);
    Check(alpha, Paint(Checker), "alpha_clear");

    Check(fill, Paint(Checker), "fill_none");
    auto solid = std::make_unique<kepFillStyle>(kepFillSolid);
    solid->color = kepColor(200, 10, 10, 255);
    fill->SetFillStyle(std::move(solid));
    Check(fill, Paint([](int, int) { return qRgb(200, 10, 10); }), "fill_solid");
}

}  // namespace
