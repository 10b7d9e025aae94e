// A picture brought in with Import Image, in the real program offscreen: it answers the mouse
// exactly where the window shows it, fresh from the import and after the document was saved and
// opened again. What the window shows is read from its pixels, never from the code under test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QTest>

#include <string>
#include <vector>

#include "../support/image_fixtures.h"
#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/document/document.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "editor/tooltable.h"
#include "model/image.h"
#include "platform/ui/waitcursor.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "shell_fixture.h"

namespace {

// A colour nothing else on the canvas has; JPEG keeps a flat field of it close to exact.
bool IsPictureColour(QRgb p) { return qRed(p) > 200 && qGreen(p) < 70 && qBlue(p) > 200; }

class ImportedPictureTest : public ProgramOnHomeTest {
protected:
    // A flat magenta picture of w x h pixels in the format's own file.
    std::string WritePicture(const std::string& name, bool jpeg, uint32_t w, uint32_t h) {
        std::vector<uint8_t> rgb;
        for (uint32_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {255, 0, 255});
        const std::vector<uint8_t> bytes = jpeg ? test_images::EncodeJpeg(rgb.data(), w, h, 3, false, 95)
                                                : test_images::EncodePng(rgb.data(), w, h, PNG_FORMAT_RGB);
        const std::string path = Path(name);
        Put(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    CPlindoriaDoc* Document() { return shell->Document(); }

    // The keys of the current frame that place a picture.
    std::vector<kepCharacterKey*> PictureKeys() {
        std::vector<kepCharacterKey*> out;
        for (const auto& key : Clip()->keys)
            if (key->IsImage()) out.push_back(key.get());
        return out;
    }
    kepCharacterKey* OnlyPicture() {
        const auto keys = PictureKeys();
        return keys.size() == 1 ? keys[0] : nullptr;
    }

    // Where the window shows the picture: the pixels of its colour, nothing selected (the
    // selection's marks would cover its edges).
    QRect Shown() {
        Editor().UnselectAll();
        QApplication::processEvents();
        const QImage shot = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (IsPictureColour(shot.pixel(x, y))) box |= QRect(x, y, 1, 1);
        return box;
    }

    bool PictureSelected() {
        const kepCharacterKey* key = OnlyPicture();
        return key != nullptr && key->IsSelected() && Editor().GetSelection().size() == 1;
    }

    // Clicks on the picture and just beside it, then drags it by a corner.
    void ExpectAnswersWhereShown(QSize size) {
        const QRect box = Shown();
        ASSERT_EQ(box.size(), size) << "the picture is drawn whole, at 100 %";
        const int in = 3;
        const struct {
            const char* name;
            QPoint at;
        } inside[] = {
            {"centre", box.center()},
            {"top left", box.topLeft() + QPoint(in, in)},
            {"top right", box.topRight() + QPoint(-in, in)},
            {"bottom left", box.bottomLeft() + QPoint(in, -in)},
            {"bottom right", box.bottomRight() + QPoint(-in, -in)},
        };
        for (const auto& c : inside) {
            SCOPED_TRACE(c.name);
            Editor().UnselectAll();
            ClickCanvas(c.at);
            EXPECT_TRUE(PictureSelected());
        }
        const int out = 3;
        const struct {
            const char* name;
            QPoint at;
        } outside[] = {
            {"left", QPoint(box.left() - out, box.center().y())},
            {"above", QPoint(box.center().x(), box.top() - out)},
            {"right", QPoint(box.right() + out, box.center().y())},
            {"below", QPoint(box.center().x(), box.bottom() + out)},
            {"below right", box.bottomRight() + QPoint(out, out)},
        };
        for (const auto& c : outside) {
            SCOPED_TRACE(c.name);
            Editor().UnselectAll();
            ClickCanvas(c.at);
            EXPECT_TRUE(Editor().GetSelection().empty());
        }

        // A press near the top-left corner takes the picture along: it is moved by the drag and
        // stays selected, where a marquee would leave it in place and select nothing.
        Editor().UnselectAll();
        const kepMatrix before = OnlyPicture()->matrix;
        const QPoint press = box.topLeft() + QPoint(4, 4), by(30, 20);
        Drag(press, {press + QPoint(5, 3), press + by / 2, press + by});
        ASSERT_NE(OnlyPicture(), nullptr);
        EXPECT_TRUE(PictureSelected());
        EXPECT_NE(OnlyPicture()->matrix.TranslateX, before.TranslateX);
        EXPECT_EQ(Shown(), box.translated(by));
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(ImportedPictureTest, AnswersTheMouseWhereItIsDrawnAfterImportAndAfterReopening) {
    Start();
    ASSERT_FALSE(HasFailure());
    ChooseTool(kToolSelection);
    const QSize size(64, 48);
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "JPEG" : "PNG");
        const std::string picture = WritePicture(jpeg ? "flat.jpg" : "flat.png", jpeg, 64, 48);
        services.fileAnswers = {picture};
        frame->Commands().Action(ID_RESOURCE_IMPORTIMAGE)->trigger();
        QApplication::processEvents();
        ASSERT_NE(OnlyPicture(), nullptr) << "the import placed one picture";
        const std::string saved = Path(jpeg ? "jpeg.pdz" : "png.pdz");
        services.fileAnswers = {saved};
        frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
        ASSERT_EQ(Document()->GetPathName(), saved);
        {
            SCOPED_TRACE("imported");
            ExpectAnswersWhereShown(size);
        }

        // Opened again from its file (the moved picture's change is not kept).
        services.messageAnswers = {IDNO};
        services.fileAnswers = {saved};
        frame->Commands().Action(ID_FILE_OPEN)->trigger();
        QApplication::processEvents();
        services.messageAnswers.clear();
        ASSERT_EQ(Document()->GetPathName(), saved);
        ASSERT_NE(OnlyPicture(), nullptr);
        {
            SCOPED_TRACE("reopened");
            ExpectAnswersWhereShown(size);
        }

        // A fresh document for the next format.
        services.messageAnswers = {IDNO};
        frame->Commands().Action(ID_FILE_NEW)->trigger();
        QApplication::processEvents();
        services.messageAnswers.clear();
        ASSERT_TRUE(PictureKeys().empty());
    }
}

// The wait cursor shows while a picture or a GIF is imported and while an export runs, and it is
// gone afterwards whatever the outcome; a message shown on the way comes while it is still up.
TEST_F(ImportedPictureTest, TheWaitCursorShowsWhileAPictureIsImportedAndWhileAnExportRuns) {
    Start();
    ASSERT_FALSE(HasFailure());
    // Read while the import changes the document, and while a message box would show.
    struct Watch : CNamedObserver {
        Watch() : CNamedObserver(std::string(kSubjectModifyDocument)) {}
        void Update(NotifyArg) override { seen.push_back(IsWaitCursorShown()); }
        std::vector<bool> seen;
    } changes;
    std::vector<bool> messages;
    services.duringMessageBox = [&](const CUiServicesDouble::Call&) { messages.push_back(IsWaitCursorShown()); };
    auto noCursorLeft = [] { return QGuiApplication::overrideCursor() == nullptr; };
    ASSERT_TRUE(noCursorLeft());

    services.fileAnswers = {WritePicture("flat.png", false, 16, 16)};
    frame->Commands().Action(ID_RESOURCE_IMPORTIMAGE)->trigger();
    ASSERT_NE(OnlyPicture(), nullptr);
    ASSERT_FALSE(changes.seen.empty());
    EXPECT_EQ(changes.seen, std::vector<bool>(changes.seen.size(), true)) << "the picture went in without it";
    EXPECT_TRUE(noCursorLeft());

    // A GIF that cannot be read: its message comes during the wait, which ends with the import.
    const std::string gif = Path("broken.gif");
    Put(gif, "GIF89a\x10");
    services.fileAnswers = {gif};
    frame->Commands().Action(ID_RESOURCE_IMPORTIMAGE)->trigger();
    EXPECT_EQ(messages, std::vector<bool>{true});
    EXPECT_TRUE(noCursorLeft());

    // The picture export, and the SVG export, each into a folder that is not there: each says so
    // while its wait cursor is up.
    messages.clear();
    EXPECT_FALSE(Document()->ExportImage(Path("missing/logo.png"), 0, 40, 30, false, 90, 96));
    EXPECT_EQ(messages, std::vector<bool>{true});
    EXPECT_TRUE(noCursorLeft());
    EXPECT_TRUE(Document()->ExportImage(Path("logo.png"), 0, 40, 30, false, 90, 96));
    EXPECT_TRUE(noCursorLeft());
    messages.clear();
    services.fileAnswers = {Path("missing/logo.svg")};
    frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
    EXPECT_EQ(messages, std::vector<bool>{true});
    EXPECT_TRUE(noCursorLeft());
    services.duringMessageBox = nullptr;
}

}  // namespace
