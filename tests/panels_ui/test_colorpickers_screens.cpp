// The colour controls' pictures against pictures this test works out itself: hue bar columns,
// the SV square's corners and marker, swatch cells and the chosen frame, the selector's hot and
// disabled cells, the colour button's half-transparent face and the scheme circles (anti-aliased
// edges: only the circles' inner parts are compared, within 2 levels). Saved for a look.

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>

#include "editor/colorhsv.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorspane.h"
#include "panels/ui/flatbuttons.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "tests/support/screenshots.h"

namespace {

// Takes hue in degrees and saturation and value from 0 to 255, and returns an opaque pixel that
// can be compared with QImage::pixel directly. The expected colours rest on HsvToRgb, so a change
// there moves them too.
QRgb Hsv(int h, int s, int v) {
    const RgbTriple c = HsvToRgb(HsvColor{h, s, v});
    return qRgb(c.red, c.green, c.blue);
}

// The tolerance is inclusive and applies to each channel by itself: 127 against 129 passes with 2,
// 127 against 130 does not. Alpha is ignored, and a tolerance of 0 asks for equal red, green and
// blue.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(ColorPickerScreens, HueBarAndSquare) {
    auto top = ShownTopLevel(400, 300);
    CColorPickerH bar(top.get());
    bar.setGeometry(0, 0, 180, 20);
    bar.SetHue(180);
    const QImage hue = bar.Render();
    const std::vector<int32_t> hues = HueBarLineHues(180);
    // The bar shows pure hues, with saturation and value both at 255. The sampled columns have to
    // stay clear of the marker, which would cover the hue.
    for (int x : {0, 30, 60, 179}) EXPECT_EQ(hue.pixel(x, 1), Hsv(hues[size_t(x)], 255, 255)) << x;
    const int mx = HueMarkerPosition(180, 180);
    EXPECT_EQ(hue.pixel(mx - 6, 10), qRgb(0, 0, 0));  // marker's black pixel
    EXPECT_EQ(hue.pixel(mx - 8, 10), qRgb(255, 255, 255));  // white bar
    EXPECT_TRUE(SaveScreenshot(hue, "picker_hue"));

    CColorPickerSV sq(top.get());
    sq.setGeometry(0, 0, 101, 81);
    sq.SetHue(120);
    sq.SetSaturation(128);
    sq.SetValue(200);
    const QImage sv = sq.Render();
    // One step per pixel: 101 entries for the columns (saturation) and 81 for the rows (value), so
    // a pixel's coordinates serve directly as indexes.
    const std::vector<int32_t> s = SquareSteps(101), v = SquareSteps(81);
    EXPECT_EQ(sv.pixel(100, 80), Hsv(120, s[100], v[80]));
    EXPECT_EQ(sv.pixel(0, 80), Hsv(120, s[0], v[80]));
    // The marker is placed from the same saturation and value as set above. Its black outline is
    // met 6 pixels right of the centre.
    const POINT m = SatValMarkerPosition(128, 200, 101, 81);
    EXPECT_EQ(sv.pixel(m.x + 6, m.y), qRgb(0, 0, 0));
    EXPECT_EQ(sv.pixel(m.x, m.y), Hsv(120, s[size_t(m.x)], v[size_t(m.y)]));  // the centre stays free
    EXPECT_TRUE(SaveScreenshot(sv, "picker_sv"));
}

TEST(ColorPickerScreens, SwatchSelectorAndButtons) {
    auto top = ShownTopLevel(400, 300);
    CColorSwatch sw(top.get());
    // Cells of 12 x 12 plus one closing line give 229 x 181. Column 9, row 8 then starts at (109,
    // 97), and the pixel read inside it is (112, 100). The frame is read at x = 108, on the line
    // just left of the cell.
    sw.setGeometry(0, 0, 19 * 12 + 1, 15 * 12 + 1);
    sw.SetColor(0x0000FF);
    const QImage pal = sw.Render();
    EXPECT_EQ(pal.pixel(1 + 9 * 12 + 3, 1 + 8 * 12 + 3), qRgb(255, 0, 0));
    EXPECT_EQ(pal.pixel(9 * 12, 8 * 12 + 4), qRgb(255, 255, 255));  // the chosen frame
    EXPECT_EQ(pal.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(SaveScreenshot(pal, "swatch_palette"));

    CColorSelectorCtrl sel(top.get());
    sel.setGeometry(0, 0, 124, 130);
    sel.AddColor("a", 0x0000FF);
    sel.AddColor("b", 0x00FF00);
    sel.AddColor("c", 0x808080);
    sel.Layout(5, 6, 1, 1, 6, 6, 1, 2, RECT{0, 0, 124, 130});
    // The hover point comes from the cell's rectangle, so Layout has to run before this. Both
    // states are set before Render so that one picture shows a hot and a disabled cell.
    sel.HoverAt(sel.Cells()[0]->rect.left + 3, sel.Cells()[0]->rect.top + 3);
    sel.Cells()[1]->SetEnabled(false);
    const QImage cells = sel.Render();
    const RECT a = sel.Cells()[0]->rect, b = sel.Cells()[1]->rect;
    EXPECT_EQ(cells.pixel(a.left, a.top + 5), qRgb(0, 0, 0));  // hot frame
    EXPECT_EQ(cells.pixel(a.left + 5, a.top + 5), qRgb(255, 0, 0));
    // 85 is the plain mean of the green cell's channels, (0 + 255 + 0) / 3; a grey weighted by
    // brightness would come out lighter.
    EXPECT_EQ(cells.pixel(b.left + 5, b.top + 5), qRgb(85, 85, 85));  // disabled grey
    EXPECT_TRUE(SaveScreenshot(cells, "selector_cells"));

    CFlatColorButton button(top.get());
    button.SetColor(0x0000FF, 128);
    const QImage face = button.RenderContent(QSize(12, 12));
    // Over white: 255 -> red half-way; over the grey checker cell (0, 0) likewise.
    EXPECT_TRUE(Near(face.pixel(4, 0), qRgb(255, 127, 127), 2));
    // Half-way from the grey 192: red is 192 + 63 / 2, about 223, and green and blue are 192 / 2 =
    // 96.
    EXPECT_TRUE(Near(face.pixel(0, 0), qRgb(223, 96, 96), 2));
    // This value means no colour: the bare checkerboard shows although alpha is 255.
    button.SetColor(0xFFFFFFFFu, 255);
    const QImage none = button.RenderContent(QSize(12, 12));
    EXPECT_EQ(none.pixel(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(none.pixel(4, 0), qRgb(255, 255, 255));
    button.setGeometry(0, 0, 40, 22);
    button.SetColor(0x00FF00, 255);
    EXPECT_TRUE(SaveScreenshot(button, "flat_color_button"));
}

TEST(ColorPickerScreens, SchemeCircles) {
    auto top = ShownTopLevel(600, 200);
    CColorSchemeItemListCtrl strip(top.get());
    strip.setGeometry(0, 0, 500, 130);
    strip.show();
    ColorScheme s;
    s.main = 0x0000FF;
    s.sub1 = 0x00FF00;
    s.sub2 = 0xFF0000;
    s.sub3 = 0x00FFFF;
    // The same scheme is given twice, but the probes below read item 0.
    strip.SetSchemes({s, s});
    QApplication::processEvents();
    const QImage shot = strip.viewport()->grab().toImage();
    // A ColorRef holds red in its low byte, so 0x0000FF is red here, 0xFF0000 blue and 0x00FFFF
    // yellow.
    const QRgb expect[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    for (int k = 0; k < 4; ++k) {
        // The centre is used as a position in the viewport's picture, which is why the viewport is
        // grabbed and not the whole control with its frame.
        const QPoint c = strip.CircleCentre(0, k);
        for (const QPoint d : {QPoint(0, 0), QPoint(5, 0), QPoint(0, -5)})
            EXPECT_TRUE(Near(shot.pixel(c + d), expect[k], 2)) << k;
    }
    EXPECT_TRUE(Near(shot.pixel(2, 2), qRgb(255, 255, 255), 0));
    EXPECT_TRUE(SaveScreenshot(shot, "scheme_circles"));
}

}  // namespace
