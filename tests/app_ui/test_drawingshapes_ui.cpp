// Drawn shapes in the real program, offscreen: Break Apart turns a drawn object into the frame's
// drawing, where the paint bucket reaches it; a shape turned by Free Transform looks, while it is
// dragged and while it is selected, as the renderer draws it once unselected.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <vector>

#include "../support/modal_watchdog.h"
#include "app/base/command_ids.h"
#include "canvas/shapetools.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app/commands/ui/commands.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "timeline/frameclip.h"
#include "timeline/charkey.h"
#include "shell_fixture.h"

namespace {

class DrawnShapeTest : public ProgramOnHomeTest {
protected:
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    QImage Canvas() {
        canvas->viewport()->repaint();
        QApplication::processEvents();
        return canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The fill colours of the current frame's drawing (none when it has no drawing).
    static std::vector<uint32_t> DrawingFills() {
        std::vector<uint32_t> colours;
        kepFrameClip* frame = kepDataKeeper::GetInstance()->GetCurrentFrameClip();
        kepShape* drawing = frame != nullptr ? frame->GetShape() : nullptr;
        if (drawing == nullptr) return colours;
        for (const auto& f : drawing->FillStyles())
            colours.push_back(uint32_t(f->color.red) << 16 | uint32_t(f->color.green) << 8 | f->color.blue);
        return colours;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    const QPoint from{140, 110}, to{240, 180};
};

// With the default "Draw As" every drawn shape is an object of its own; Break Apart turns it into
// the frame's drawing in one undo step, where the paint bucket recolours it.
TEST_F(DrawnShapeTest, BreakApartOfADrawnRectangleLetsThePaintBucketFillIt) {
    Start();
    ASSERT_FALSE(HasFailure());
    ChooseTool(kToolRect);
    Drag(from, {(from + to) / 2, to});
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    ASSERT_TRUE(DrawingFills().empty());
    const QPoint inside = (from + to) / 2;

    // The paint bucket does nothing to the object.
    Editor().GetEditorFillStyle()->color = kepColor(0, 0, 255);
    ChooseTool(kToolPaintBucket);
    std::vector<uint8_t> bytes = DocumentBytes();
    size_t steps = Editor().GetCommands().GetCount();
    Click(inside);
    EXPECT_EQ(Editor().GetCommands().GetCount(), steps);
    EXPECT_EQ(DocumentBytes(), bytes);

    // Break Apart (Ctrl+Shift+G, as the ribbon's button) of the selected rectangle.
    ChooseTool(kToolSelection);
    Editor().SelectKey(Editor().HitTestKeys(POINT{inside.x(), inside.y()}), false);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    const std::vector<uint8_t> drawn = DocumentBytes();
    steps = Editor().GetCommands().GetCount();
    frame->Commands().UpdateAll();
    QAction* breakApart = frame->Commands().Action(ID_EDIT_UNGROUP);
    ASSERT_NE(breakApart, nullptr);
    ASSERT_TRUE(breakApart->isEnabled());
    QTest::keyClick(frame->windowHandle(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_EQ(Editor().GetCommands().GetCount(), steps + 1);
    EXPECT_EQ(Editor().HitTestKeys(POINT{inside.x(), inside.y()}), nullptr);  // no object any more
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    EXPECT_EQ(Editor().GetSelection()[0]->kind, kepCharacter::kShape);
    const std::vector<uint8_t> broken = DocumentBytes();

    // The paint bucket now fills the rectangle, one more step.
    Editor().UnselectAll();
    ChooseTool(kToolPaintBucket);
    Editor().GetEditorFillStyle()->color = kepColor(0, 0, 255);
    const size_t before = Editor().GetCommands().GetCount();
    Click(inside);
    EXPECT_EQ(Editor().GetCommands().GetCount(), before + 1);
    const std::vector<uint32_t> fills = DrawingFills();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills, std::vector<uint32_t>(fills.size(), 0x0000FFu));

    // Undo back to Break Apart's result, then past it: the drawn object's bytes again.
    for (size_t i = Editor().GetCommands().GetCount(); i > steps + 1; --i) ASSERT_TRUE(Editor().GetCommands().Undo());
    EXPECT_EQ(DocumentBytes(), broken);
    ASSERT_TRUE(Editor().GetCommands().Undo());
    EXPECT_EQ(DocumentBytes(), drawn);
    EXPECT_NE(Editor().HitTestKeys(POINT{inside.x(), inside.y()}), nullptr);
    ASSERT_TRUE(Editor().GetCommands().Redo());
    EXPECT_EQ(DocumentBytes(), broken);
}

// Pixels of `shown` that differ from `rendered` by more than a small tolerance, away from the
// overlay (near the blue box and its handles, and the origin mark at `origin`).
static std::vector<QPoint> Differences(const QImage& shown, const QImage& rendered, QPoint origin) {
    std::vector<QPoint> out;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y), q = rendered.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d <= 40 || (QPoint(x, y) - origin).manhattanLength() <= 8) continue;
            bool overlay = false;
            for (int dy = -3; dy <= 3 && !overlay; ++dy)
                for (int dx = -3; dx <= 3 && !overlay; ++dx)
                    if (shown.valid(x + dx, y + dy)) {
                        const QRgb c = shown.pixel(x + dx, y + dy);
                        overlay = qBlue(c) > qRed(c) + 40;
                    }
            if (!overlay) out.push_back(QPoint(x, y));
        }
    return out;
}

// Pixels of the overlay's solid blue that belong to no horizontal or vertical run of it (the
// handles' squares are such runs): the steps of a slanted line drawn through whole pixels.
static int StairPixels(const QImage& image) {
    const auto blue = [&](int x, int y) { return image.valid(x, y) && image.pixel(x, y) == qRgb(0, 128, 255); };
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (blue(x, y) && !(blue(x - 1, y) && blue(x + 1, y)) && !(blue(x, y - 1) && blue(x, y + 1))) ++count;
    return count;
}

// A rectangle, an oval and then a star drawn one after the other all take the current fill: each
// object's middle shows the fill colour, the new star selected and once nothing is, in every Draw
// As setting and whether the star's second drag ends inside or outside the first drag's circle.
TEST_F(DrawnShapeTest, AStarDrawnAfterARectangleAndAnOvalIsFilledAsTheyAre) {
    const QPoint rect{120, 120}, oval{260, 120}, star{190, 260};
    for (const int32_t drawAs : {0, 1, 2}) {
        for (const QPoint second : {QPoint(0, 25), QPoint(-70, -10), QPoint(20, -20)}) {
            SCOPED_TRACE(testing::Message() << "Draw As " << drawAs << ", second point " << second.x() << "," << second.y());
            ASSERT_NO_FATAL_FAILURE(Start());
            Editor().SetDrawAs(drawAs);
            ChooseTool(kToolRect);
            Drag(rect - QPoint(40, 30), {rect, rect + QPoint(40, 30)});
            ChooseTool(kToolOval);
            Drag(oval - QPoint(40, 30), {oval, oval + QPoint(40, 30)});
            ChooseTool(kToolStar);
            Drag(star, {star + QPoint(30, 0), star + QPoint(60, 0)});  // the circle of the outer points
            Drag(star + second + QPoint(3, 3), {star + second + QPoint(1, 1), star + second});  // the inner points
            const QImage selectedView = Canvas();
            EXPECT_EQ(selectedView.pixel(star), qRgb(255, 0, 0)) << "selected star";
            EXPECT_EQ(selectedView.pixel(oval), qRgb(255, 0, 0)) << "oval while the star is selected";
            Editor().UnselectAll();
            QApplication::processEvents();
            const QImage shown = Canvas();
            for (const auto& [name, at] : {std::pair{"rectangle", rect}, std::pair{"oval", oval}, std::pair{"star", star}}) {
                if (drawAs != 0) {
                    EXPECT_NE(Editor().HitTestKeys(POINT{at.x(), at.y()}), nullptr) << name;
                }
                EXPECT_EQ(shown.pixel(at), qRgb(255, 0, 0)) << name;
            }
            CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
            shell->ExitInstance();
            shell.reset();
        }
    }
}

// A shape turned by Free Transform: the preview while the handle is dragged and the selected
// shape after it draw the shape as the renderer does once it is unselected, the box over it
// smooth.
TEST_F(DrawnShapeTest, ARotatedShapeLooksTheSameWhileDraggedSelectedAndUnselected) {
    for (const int32_t tool : {kToolOval, kToolRect}) {
        SCOPED_TRACE(tool);
        ASSERT_NO_FATAL_FAILURE(Start());
        ChooseTool(tool);
        Drag(from, {(from + to) / 2, to});
        ASSERT_EQ(Editor().GetCurrentToolId(), kToolFreeTransform);
        ASSERT_EQ(Editor().GetSelection().size(), 1u);
        // Turned by the bottom-right corner's rotation zone, about the centre.
        const QPoint grip = to + QPoint(4, 4), centre = (from + to) / 2;
        QImage dragged;
        Drag(grip, {grip + QPoint(-10, 10), grip + QPoint(-30, 30)}, false, [&] { dragged = Canvas(); });
        kepCharacterKey* key = Editor().HitTestKeys(POINT{centre.x(), centre.y()});
        ASSERT_NE(key, nullptr);
        EXPECT_GT(std::abs(key->matrix.RotateSkew0), 0.3f);  // turned by some 35 degrees
        const QImage selected = Canvas();
        // The box's sides lie on a turned rectangle's edges: drawn through whole pixels they
        // notch them with steps of solid blue.
        EXPECT_LE(StairPixels(selected), 8 * 4 + 8);  // the handles' corners, and a few more
        Editor().UnselectAll();
        QApplication::processEvents();
        const QImage rendered = Canvas();

        EXPECT_EQ(Differences(selected, rendered, centre).size(), 0u);
        // The preview shows the turned shape over a dimmed original: wherever the renderer
        // draws the fill, the preview draws it too.
        int fill = 0, missed = 0;
        for (int y = 0; y < rendered.height(); ++y)
            for (int x = 0; x < rendered.width(); ++x)
                if (rendered.pixel(x, y) == qRgb(255, 0, 0) && (QPoint(x, y) - centre).manhattanLength() > 8) {
                    ++fill;
                    if (dragged.pixel(x, y) != qRgb(255, 0, 0)) ++missed;
                }
        EXPECT_GT(fill, 2000);
        EXPECT_EQ(missed, 0);
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
        shell->ExitInstance();
        shell.reset();
    }
}

}  // namespace
