// A movie placing a morph shape at a ratio, brought in with File > Import SWF in the real program
// offscreen: the canvas shows the in-between of that ratio. What the window shows is read from its
// pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "editor/shapeeditor.h"
#include "shell_fixture.h"
#include "tests/support/morph_movie.h"

namespace {

enum class Colour { kRed, kPurple, kBlue };

bool Is(Colour c, QRgb p) {
    switch (c) {
        case Colour::kRed: return qRed(p) > 220 && qGreen(p) < 40 && qBlue(p) < 40;
        case Colour::kPurple: return qRed(p) > 100 && qRed(p) < 156 && qGreen(p) < 40 && qBlue(p) > 100 && qBlue(p) < 156;
        case Colour::kBlue: return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 220;
    }
    return false;
}

class MorphCanvasTest : public ProgramOnHomeTest {
protected:
    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

}  // namespace

TEST_F(MorphCanvasTest, ImportSwfShowsTheMorphAtItsRatio) {
    Start();
    const struct {
        uint16_t ratio;
        Colour shown;
        int side;  // pixels at 100 %
    } cases[] = {{0, Colour::kRed, 100}, {32768, Colour::kPurple, 125}, {65535, Colour::kBlue, 150}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        const std::string path = Path("morph" + std::to_string(c.ratio) + ".swf");
        const std::vector<uint8_t> movie = morphmovie::Movie(c.ratio, false);
        Put(path, std::string(movie.begin(), movie.end()));
        services.fileAnswers = {path};
        // The movie imported before is not saved.
        if (!first) services.messageAnswers = {IDNO};
        first = false;
        frame->Commands().Action(ID_FILE_IMPORTSWF)->trigger();
        ASSERT_TRUE(services.fileAnswers.empty());
        ASSERT_TRUE(services.messageAnswers.empty());
        frame->Commands().Action(ID_VIEW_FIT)->trigger();  // the whole stage in view
        const double zoom = Editor().GetZoomPercent() / 100.0;
        Editor().UnselectAll();  // the selection's marks would cover the square's edges
        Editor().InvalidateView();
        QApplication::processEvents();
        const QImage shot = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const Colour colour : {Colour::kRed, Colour::kPurple, Colour::kBlue}) {
            QRect box;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (Is(colour, shot.pixel(x, y))) box |= QRect(x, y, 1, 1);
            if (colour != c.shown) {
                EXPECT_TRUE(box.isEmpty()) << int(colour) << " shows at " << box.x() << "," << box.y();
                continue;
            }
            EXPECT_NEAR(box.width(), c.side * zoom, 3);
            EXPECT_NEAR(box.height(), c.side * zoom, 3);
        }
    }
}
