// A document of several layers written elsewhere, opened in the real program offscreen: its layers
// become the one layer this program edits, showing what the file's visible layers showed (hidden
// layers, the last one included, draw nothing), keeping every object in the library, and taking
// what the drawing tools draw.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/document/documentfile.h"
#include "app/document/exportimage.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "render/device.h"
#include "shell_fixture.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

// A filled square of the colour, in twips.
std::unique_ptr<kepShape> Square(int32_t x, int32_t y, int32_t size, kepColor colour) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = colour;
    s->MakeRect(RECT{x, y, x + size, y + size}, std::move(fill), nullptr);
    return s;
}

// The stage's picture of frame 0 of the scene (visible layers only), as Export Image draws it.
std::vector<uint8_t> Picture(kepMovieClip& scene) {
    kepCharacterList frame;
    scene.CollectCharacters(frame, kepFrameRange{});
    CVGDevice device;
    if (!RenderExportPicture(frame, 550, 0xFFFFFF, 550, 400, device)) return {};
    return ExportPixelsRgba(device, 0xFFFFFF, false);
}

// The RGB of a pixel of a picture of 550 x 400.
uint32_t RgbAt(const std::vector<uint8_t>& picture, int x, int y) {
    const uint8_t* p = &picture.at((size_t(y) * 550 + size_t(x)) * 4);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The pixels in which two pictures of the same size differ (all of them when the sizes differ).
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    return n;
}

class HiddenLayerTest : public ProgramOnHomeTest {
protected:
    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

// Four layers, top first: a visible one placing a green square; a hidden one placing a grey square
// over everything, with a drawing; a visible one placing a cyan square, with a magenta drawing; and
// a hidden last layer placing a blue square, with a yellow drawing. Opened, the stage shows the
// visible layers' picture, nothing of the hidden ones; every object is in the library (the
// drawings as shape clips); a rectangle drawn with the tool lands on the one layer and shows.
TEST_F(HiddenLayerTest, ADocumentWhoseLastLayerIsHiddenOpensShowingItsVisibleLayersAndTakesADrawing) {
    const std::string path = Path("layers.pdz");
    std::vector<uint8_t> written;
    std::vector<uint8_t> picture;
    size_t objects = 0;
    {
        DocSettings settings;
        kepScene& scene = *settings.scene;
        kepLibrary library;
        const auto object = [&](int32_t x, int32_t y, int32_t size, kepColor colour) {
            return library.Add(std::make_unique<kepMCObj>(Square(x, y, size, colour)));
        };
        for (int i = 0; i < 4; ++i) {
            std::string name;
            scene.NewLayerName(name);
            scene.AddLayer(std::make_unique<kepLayer>(name, 1));
        }
        const auto clip = [&](int layer) { return scene.layers[size_t(layer)]->clips[0].get(); };
        clip(0)->AddInstance(object(1000, 1000, 2000, kepColor(0, 160, 0, 255)), kepMatrix(), kepCxform(), 0, nullptr);
        scene.layers[1]->visible = false;
        clip(1)->AddInstance(object(0, 0, 11000, kepColor(128, 128, 128, 255)), kepMatrix(), kepCxform(), 0, nullptr);
        clip(1)->SetShape(Square(6000, 1000, 2000, kepColor(128, 0, 0, 255)));
        clip(2)->AddInstance(object(2000, 2000, 2000, kepColor(0, 255, 255, 255)), kepMatrix(), kepCxform(), 0,
                             nullptr);
        clip(2)->SetShape(Square(4500, 1500, 2000, kepColor(255, 0, 255, 255)));
        scene.layers[3]->visible = false;
        clip(3)->AddInstance(object(4000, 4000, 3000, kepColor(0, 0, 255, 255)), kepMatrix(), kepCxform(), 0,
                             nullptr);
        clip(3)->SetShape(Square(8000, 4000, 2000, kepColor(255, 255, 0, 255)));
        scene.SetCurrentLayerIndex(3);
        objects = library.GetCount();

        picture = Picture(scene);
        oBinStream out;
        WriteDocumentFile(out, settings, library);
        written = out.ToVector();
    }
    // The picture shows the visible layers (green over cyan, magenta), nothing hidden.
    ASSERT_EQ(picture.size(), size_t(550) * 400 * 4);
    EXPECT_EQ(RgbAt(picture, 75, 75), 0x00A000u);
    EXPECT_EQ(RgbAt(picture, 175, 175), 0x00FFFFu);
    EXPECT_EQ(RgbAt(picture, 275, 125), 0xFF00FFu);
    EXPECT_EQ(RgbAt(picture, 300, 300), 0xFFFFFFu);  // the hidden blue square
    EXPECT_EQ(RgbAt(picture, 450, 250), 0xFFFFFFu);  // the hidden yellow drawing
    Put(path, std::string(written.begin(), written.end()));

    Start();
    ASSERT_FALSE(HasFailure());
    services.fileAnswers = {path};
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 0u);
    ASSERT_EQ(shell->Document()->GetPathName(), path);
    kepMovieClip* opened = kepDataKeeper::GetInstance()->GetCurrentClip();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->layers.size(), 1u);
    EXPECT_EQ(Differing(Picture(*opened), picture), 0u);
    // Every object of the file is in the library, with the three drawings as shape clips.
    EXPECT_EQ(Library()->GetCount(), objects + 3);
    EXPECT_FALSE(shell->Document()->IsModified());

    // The one layer is edited: a rectangle drawn on it is one step, one more object on the stage,
    // and shows where it was drawn.
    ASSERT_TRUE(Editor().CanEditCurrentFrame());
    const size_t keys = Clip()->keys.size();
    const size_t steps = History();
    ChooseTool(kToolRect);
    Drag(QPoint(140, 110), {QPoint(190, 145), QPoint(240, 180)});
    EXPECT_EQ(History(), steps + 1);
    ASSERT_EQ(Clip()->keys.size(), keys + 1);
    const std::vector<uint8_t> drawn = Picture(*opened);
    EXPECT_GT(Differing(drawn, picture), 0u);
    RECT box{};
    ASSERT_NE(Clip()->keys.back()->GetObject(), nullptr);
    Clip()->keys.back()->GetObject()->GetBounds(&box);
    const kepMatrix& m = Clip()->keys.back()->matrix;
    const int cx = (box.left + box.right) / 2 / 20 + m.TranslateX / 20;
    const int cy = (box.top + box.bottom) / 2 / 20 + m.TranslateY / 20;
    ASSERT_TRUE(cx >= 0 && cx < 550 && cy >= 0 && cy < 400) << cx << "," << cy;
    EXPECT_EQ(RgbAt(drawn, cx, cy), 0xFF0000u);  // the tool's red fill
}

}  // namespace
