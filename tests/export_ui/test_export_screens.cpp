// The export preview and the page setup miniature on screen (offscreen, and on a virtual X display
// as xcb_export_ui), grabbed from their windows and compared with pictures the test paints from
// their rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <functional>

#include "../app_ui/shell_fixture.h"
#include "../support/screenshots.h"
#include "app/document/document.h"
#include "timeline/docsettings.h"
#include "export/ui/exportpreviewwnd.h"
#include "export/ui/printdlg.h"

namespace {

// Pixels of the two pictures that differ.
int Differing(const QImage& a, const QImage& b) {
    // A size mismatch gives -1, which no caller's expected 0 can equal, and keeps the loop from
    // reading outside the smaller picture. The mask drops the alpha byte.
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

class ExportScreens : public ShellTest {
protected:
    // Puts the control at a fixed size into a new top-level window and waits until it is exposed.
    // The window becomes the control's parent and so deletes it; callers must not delete it
    // themselves.
    void Show(QWidget* control, int w, int h) {
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        control->setParent(window.get());
        control->setFixedSize(w, h);
        layout->addWidget(control);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QImage Grab(QWidget* control, const std::string& name) {
        // Lets pending paint and layout events run first, so that the grab shows the state the
        // test has just set.
        QApplication::processEvents();
        const QImage shown = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        SaveScreenshot(shown, name);
        return shown;
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(ExportScreens, ExportPreviewOpaqueAndFramedTransparent) {
    Start();
    CPlindoriaDoc::GetDocument()->GetSettings()->background = 0x00FF00;  // green stage
    auto* preview = new CExportPreviewWnd;
    Show(preview, 280, 240);
    const QColor face = preview->palette().color(QPalette::Button);
    // A 400 × 400 output fits the 280 × 240 control at scale 0.6, giving 240 × 240 and leaving
    // (280 - 240) / 2 = 20 pixels at each side.
    preview->SetOutputSize(400, 400);
    preview->SetTransparency(false, true);
    preview->RenderPreview(true);
    // 280 × 240 with a square output: x 20 … 260, the full height.
    QImage expected(280, 240, QImage::Format_RGB32);
    expected.fill(face);
    QPainter(&expected).fillRect(QRect(20, 0, 240, 240), QColor(0, 255, 0));
    EXPECT_EQ(Differing(Grab(preview, "export_preview_opaque"), expected), 0);

    // Transparent: the empty design lets the background through, framed in 0xC0C0C0.
    EXPECT_TRUE(preview->SetTransparency(true, true));
    // Setting the same state again must report no change, hence true and then false for identical
    // arguments.
    EXPECT_FALSE(preview->SetTransparency(true, true));
    preview->RenderPreview(true);
    expected.fill(face);
    {
        QPainter p(&expected);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its given size, so 239
        // covers x 20 to 259, the same area as the opaque picture.
        p.drawRect(QRect(20, 0, 239, 239));
    }
    EXPECT_EQ(Differing(Grab(preview, "export_preview_transparent"), expected), 0);
}

TEST_F(ExportScreens, PrintPreviewCheckerMarginsAndLogo) {
    Start();
    // The stage colour keeps red in its low byte, so 0x0000FF is red here while qRgb and QColor
    // below take red first.
    CPlindoriaDoc::GetDocument()->GetSettings()->background = 0x0000FF;  // red stage
    auto* preview = new CPrintPreviewWnd;
    Show(preview, 200, 240);
    PrintSettings s;
    s.printBackground = 1;
    s.horizontal = 1;
    const auto sheet = ComputePageSetupSheet(PageSetupPaper{210, 297, 0, 0, 150}, 550, 400, s);
    ASSERT_TRUE(sheet);
    preview->SetPage(sheet, false);
    preview->update();
    const QImage shown = Grab(preview, "print_preview");

    // The expected picture is built from the rectangles the preview itself reports. The fixed
    // checks on the page's top and bottom near the end keep a wrongly placed sheet from agreeing
    // with itself.
    const RECT pr = preview->PageRect();
    const RECT mr = preview->MarginRect();
    const RECT lr = preview->LogoRect();
    const QPalette pal = preview->palette();
    QImage expected(200, 240, QImage::Format_RGB32);
    expected.fill(pal.color(QPalette::Button));
    for (int y = pr.top; y < pr.bottom; ++y)
        for (int x = pr.left; x < pr.right; ++x)
            expected.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0xEB, 0xEB, 0xEB));
    const QRgb dark = pal.color(QPalette::Shadow).rgb(), light = pal.color(QPalette::Light).rgb();
    // The border lies just outside the page rectangle. Dark top and left edges are painted before
    // the light ones, so the top right and bottom left corners end up light and only the top left
    // stays dark.
    for (int x = pr.left - 1; x <= pr.right; ++x) expected.setPixel(x, pr.top - 1, dark);
    for (int y = pr.top - 1; y <= pr.bottom; ++y) expected.setPixel(pr.left - 1, y, dark);
    for (int x = pr.left - 1; x <= pr.right; ++x) expected.setPixel(x, pr.bottom, light);
    for (int y = pr.top - 1; y <= pr.bottom; ++y) expected.setPixel(pr.right, y, light);
    // Margin lines run one pixel outside the margin rectangle. Dots that fall off the page are
    // dropped, since a margin at the sheet's edge would otherwise overwrite the border.
    auto dot = [&](int x, int y) {
        if (x >= pr.left && x < pr.right && y >= pr.top && y < pr.bottom) expected.setPixel(x, y, qRgb(0xC0, 0xC0, 0xC0));
    };
    for (int x = mr.left - 1; x <= mr.right; x += 2) {
        dot(x, mr.top - 1);
        dot(x, mr.bottom);
    }
    for (int y = mr.top - 1; y <= mr.bottom; y += 2) {
        dot(mr.left - 1, y);
        dot(mr.right, y);
    }
    // Painted last, because the logo covers any margin dots beneath it.
    for (int y = lr.top; y < lr.bottom; ++y)
        for (int x = lr.left; x < lr.right; ++x) expected.setPixel(x, y, qRgb(255, 0, 0));
    // The sheet fills the height of the box inside a one-pixel border.
    EXPECT_EQ(pr.top, 1);
    // Right and bottom edges are exclusive: rows 1 to 238 are the sheet, and rows 0 and 239 hold
    // its border.
    EXPECT_EQ(pr.bottom, 239);
    EXPECT_GT(lr.right, lr.left);
    EXPECT_EQ(Differing(shown, expected), 0);
}

}  // namespace
