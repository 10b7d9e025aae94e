// The drawing helpers, the pane colours' slots and the colour statics, drawn into pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <memory>

#include "app/base/ui/panecolors.h"
#include "geometry/styles.h"
#include "panels/ui/colorstatics.h"
#include "panels/ui/drawhelpers.h"
#include "platform/ui/uiutils.h"

namespace {

// The fill is needed because a new QImage holds undefined pixels. The default is opaque black, so
// expected values in these tests carry 0xFF as alpha.
QImage Canvas(int w, int h, QRgb fill = 0xFF000000u) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Slots 0 to 5 hold the six pane colours. Outside them the two getters differ: GetColor returns a
// fixed colour for 6 and -1, while Color falls back to slot 0. Brushes follow their own rule:
// slots 3 and 5 have a colour but no brush, and slot 6 has a brush in the application's Base
// colour.
TEST(PaneColorSlots, ColoursAndBrushesBySlot) {
    CPaneColors colours;
    colours.SetColors(PaneColors{0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
    EXPECT_EQ(colours.GetColor(0), 0x010203u);
    EXPECT_EQ(colours.GetColor(5), 0x101112u);
    EXPECT_EQ(colours.GetColor(6), 0xFAE9DCu);
    EXPECT_EQ(colours.GetColor(-1), 0xFAE9DCu);
    EXPECT_EQ(colours.Color(6), ColorFromRef(0x010203)) << "the palette's Color keeps slot 0 for others";
    ASSERT_TRUE(colours.GetBrush(1));
    EXPECT_EQ(colours.GetBrush(1)->color(), ColorFromRef(0x040506));
    EXPECT_FALSE(colours.GetBrush(3));
    EXPECT_FALSE(colours.GetBrush(5));
    ASSERT_TRUE(colours.GetBrush(6));
    EXPECT_EQ(colours.GetBrush(6)->color(), QApplication::palette().color(QPalette::Active, QPalette::Base));
}

TEST(Dib, CreateFillRectBlendAndDraw) {
    CDib dib;
    // A refused size leaves the picture null, and Fill on it must do nothing. The second cap is on
    // the area: 20000 x 20000 is 400 million pixels.
    EXPECT_FALSE(dib.Create(0, 5));
    EXPECT_TRUE(dib.IsNull());
    dib.Fill(1, 2, 3);  // nothing on an empty picture
    EXPECT_FALSE(dib.Create(-3, 5));
    EXPECT_FALSE(dib.Create(40000, 1)) << "beyond the side cap";
    EXPECT_FALSE(dib.Create(20000, 20000)) << "beyond the pixel cap";
    EXPECT_TRUE(dib.IsNull());
    ASSERT_TRUE(dib.Create(8, 4));
    dib.Fill(0, 0, 0);
    // The rectangle reaches past the 8 x 4 picture and is cut at its edges, so the last pixel, (7,
    // 3), is still painted while (5, 3) stays black.
    dib.FillRect(6, 2, 10, 10, 255, 0, 0);
    EXPECT_EQ(dib.Pixel(7, 3), 0xFFFF0000u);
    EXPECT_EQ(dib.Pixel(5, 3), 0xFF000000u);
    EXPECT_EQ(dib.Pixel(8, 0), 0u) << "outside";
    dib.Blend(255, 255, 255, 0);
    EXPECT_EQ(dib.Pixel(0, 0), 0xFF000000u);
    // Alpha is divided by 256, so 255 does not quite reach the new colour: 255 * 255 / 256 is 254,
    // or 0xFE. A channel already at 255 stays there, which leaves the red pixel at FF FE FE.
    dib.Blend(255, 255, 255, 255);
    EXPECT_EQ(dib.Pixel(0, 0), 0xFFFEFEFEu);
    QImage target = Canvas(10, 10, 0xFF00FF00u);
    {
        // The inner scope ends the painter before the target's pixels are read.
        QPainter p(&target);
        dib.Draw(p, 2, 2, 8, 4);
    }
    EXPECT_EQ(target.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(target.pixel(2, 2), 0xFFFEFEFEu);
    // Picture pixel (7, 3) drawn at offset (2, 2), the one that was red before the blend.
    EXPECT_EQ(target.pixel(9, 5), 0xFFFFFEFEu);
}

TEST(MemDC, BuffersPicturesAndDrawsPrintersDirectly) {
    QImage target = Canvas(20, 20);
    {
        QPainter p(&target);
        // The buffer is copied to the target when this object is destroyed. It is declared after
        // the painter and so goes first, while the painter is still active. The clip covers 5 to
        // 14 on both axes, which makes (4, 4) and (15, 15) the nearest diagonal pixels outside.
        CMemDCEx mem(p, QRect(5, 5, 10, 10));
        EXPECT_TRUE(mem.IsBuffered());
        mem.Painter().fillRect(QRect(0, 0, 20, 20), Qt::red);  // limited to the clip
        EXPECT_EQ(target.pixel(6, 6), 0xFF000000u) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(target.pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(4, 4), 0xFF000000u);
    EXPECT_EQ(target.pixel(15, 15), 0xFF000000u);

    // Printing to a PDF file in the temporary folder needs no real printer. On a printer the
    // helper hands back the caller's own painter, so drawing goes straight to the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir::tempPath() + QStringLiteral("/memdc.pdf"));
    QPainter p(&printer);
    CMemDCEx mem(p, QRect(0, 0, 100, 100));
    EXPECT_FALSE(mem.IsBuffered());
    EXPECT_EQ(&mem.Painter(), &p);
}

TEST(DrawHelpers, GradientStripesEmbossAndTransparency) {
    QImage target = Canvas(10, 3);
    {
        QPainter p(&target);
        // Ten columns make five stripes of two, numbered 0 to 4, and the last has the full end
        // colour. Stripe 1 is therefore a quarter of the way: 255 / 4, rounded to 64. The final
        // argument picks left to right (true) or top to bottom (false).
        GradientFillRect(p, QRect(0, 0, 10, 3), 0x000000, 0x0000FF, true);
    }
    // Columns 0-1 start colour, 8-9 the end colour, 2-3 a quarter of the way.
    EXPECT_EQ(target.pixel(0, 2), 0xFF000000u);
    EXPECT_EQ(target.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(target.pixel(2, 0), qRgb(64, 0, 0));
    EXPECT_EQ(target.pixel(9, 1), qRgb(255, 0, 0));
    QImage vertical = Canvas(3, 10);
    {
        QPainter p(&vertical);
        GradientFillRect(p, QRect(0, 0, 3, 10), 0xFF0000, 0x000000, false);
    }
    EXPECT_EQ(vertical.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(vertical.pixel(0, 9), qRgb(0, 0, 0));
    // A rectangle far wider than the picture: only the visible stripes are drawn, with the
    // colours of their place in the whole gradient.
    QImage wide = Canvas(10, 2);
    {
        QPainter p(&wide);
        // The right edge, 1,999,000,010, still fits in an int. Picture column 0 lies 1,000,000
        // pixels into the gradient, the offset given to GradientStripeColour below.
        GradientFillRect(p, QRect(-1000000, 0, 2000000010, 2), 0x000000, 0x0000FF, true);
    }
    const ColorRef atZero = GradientStripeColour(1000000, 2000000010, 0x000000, 0x0000FF);
    EXPECT_EQ(wide.pixel(0, 0), ColorFromRef(atZero).rgb());
    // A translated painter sees the same stripes as an untranslated one.
    QImage shifted = Canvas(10, 3);
    {
        QPainter p(&shifted);
        p.translate(-3, 0);
        // The shift of -3 and the start at x = 3 cancel out, so the gradient covers device columns
        // 0 to 9 and the whole picture must equal the first one.
        GradientFillRect(p, QRect(3, 0, 10, 3), 0x000000, 0x0000FF, true);
    }
    EXPECT_EQ(shifted, target);

    // A 4 x 4 picture: white with a black 2 x 2 block at (1, 1).
    QImage bitmap = Canvas(4, 4, 0xFFFFFFFFu);
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) bitmap.setPixel(x, y, 0xFF000000u);
    // Larger than the bitmap, to leave room for the relief that is shifted by one pixel.
    QImage embossed = Canvas(6, 6, qRgb(10, 20, 30));
    {
        QPainter p(&embossed);
        DrawEmbossedBitmap(p, 0, 0, 4, 4, bitmap, 0, 0, 0x00C86432);
    }
    // Read from the palette at run time, so the test holds under different colour themes.
    const QRgb shadow = QApplication::palette().color(QPalette::Dark).rgb();
    EXPECT_EQ(embossed.pixel(1, 1), shadow);
    // The light colour is the given one raised by a quarter: 50, 100 and 200 become 62, 125 and
    // 250. Source pixel (2, 2) lands at (3, 3), which the unshifted shadow does not reach.
    EXPECT_EQ(embossed.pixel(3, 3), qRgb(0x3E, 0x7D, 0xFA)) << "the light relief one pixel down and right";
    EXPECT_EQ(embossed.pixel(0, 0), qRgb(10, 20, 30)) << "white pixels keep the target";

    QImage transparent = Canvas(4, 4, qRgb(1, 2, 3));
    {
        QPainter p(&transparent);
        // White is the key colour: white source pixels leave the target alone and the black block
        // is copied.
        DrawTransparentBitmap(p, 0, 0, 4, 4, bitmap, 0, 0, 0xFFFFFF);
    }
    EXPECT_EQ(transparent.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(transparent.pixel(1, 1), qRgb(0, 0, 0));
    // A source part outside the picture draws white (nothing under the key colour).
    QImage outside = Canvas(4, 4, qRgb(1, 2, 3));
    {
        QPainter p(&outside);
        DrawTransparentBitmap(p, 0, 0, 4, 4, bitmap, 100, 100, 0xFFFFFF);
        DrawEmbossedBitmap(p, 0, 0, 0, 4, bitmap, 0, 0, 0);  // empty part: nothing
    }
    EXPECT_EQ(outside.pixel(2, 2), qRgb(1, 2, 3));
}

TEST(ColourStatics, SwatchAlphaAndFillPreviews) {
    CStaticColor swatch;
    // Render works on a control that was never shown, but it needs a size. With 12 x 12 there are
    // two checker cells each way, so (0, 0) and (6, 6) are grey and (6, 0) is white.
    swatch.resize(12, 12);
    swatch.SetColor(0x00336699);
    EXPECT_EQ(swatch.Render().pixel(5, 5), qRgb(0x99, 0x66, 0x33));

    CStaticColorAlpha alpha;
    alpha.resize(12, 12);
    alpha.SetColor(CStaticColor::kNoColor);
    QImage none = alpha.Render();
    EXPECT_EQ(none.pixel(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(none.pixel(6, 0), qRgb(255, 255, 255));
    EXPECT_EQ(none.pixel(6, 6), qRgb(192, 192, 192));
    alpha.SetColor(0x000000FF);
    alpha.SetAlpha(0);
    EXPECT_EQ(alpha.Render(), none) << "alpha 0 leaves the checkerboard";
    // Values above 255 are clamped, and 255 hides the checkerboard.
    alpha.SetAlpha(300);
    EXPECT_EQ(alpha.GetAlpha(), 255);
    EXPECT_EQ(alpha.Render().pixel(6, 0), qRgb(255, 0, 0));
    alpha.SetAlpha(128);
    EXPECT_EQ(alpha.Render().pixel(0, 0), qRgb(223, 96, 96));  // (255-192)*128/256 + 192 = 223

    CStaticFillStyle fill;
    fill.resize(12, 12);
    EXPECT_EQ(fill.Render(), none) << "no fill: the checkerboard";
    auto solid = std::make_unique<kepFillStyle>(kepFillSolid);
    solid->color = kepColor(0, 128, 0, 255);
    // The control takes ownership of the fill, so solid is empty after this line.
    fill.SetFillStyle(std::move(solid));
    EXPECT_EQ(fill.Render().pixel(6, 6), qRgb(0, 128, 0));
    auto half = std::make_unique<kepFillStyle>(kepFillSolid);
    half->color = kepColor(0, 0, 0, 0);  // fully transparent: the checkerboard shows
    fill.SetFillStyle(std::move(half));  // the previous fill is deleted (the sanitizer watches)
    EXPECT_EQ(fill.Render().pixel(0, 0), qRgb(192, 192, 192));
    // A null fill is allowed and brings back the bare checkerboard of a new control.
    fill.SetFillStyle(nullptr);
    EXPECT_EQ(fill.GetFillStyle(), nullptr);
    EXPECT_EQ(fill.Render(), none);
}

}  // namespace
