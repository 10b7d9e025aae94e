// The Tools panel on the real main window, offscreen: a button per tool that follows the current
// tool and is disabled for tools still to come; choosing Rect and dragging on the viewport draws a
// rectangle that the canvas shows exactly as the project's own render, and Ctrl+Z takes it away;
// the drop menus set the tools' options and the Pencil's mode.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/base/command_ids.h"
#include "app/ui/appshell.h"
#include "app/commands/ui/commands.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "app/ribbon/ui/toolspanel.h"
#include "canvas/shapetools.h"
#include "canvas/toolfactory.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "platform/profile.h"
#include "platform/ui/modalinputloop.h"
#include "../support/modal_watchdog.h"
#include "platform/ui/qtprofile.h"
#include "render/device.h"

#include "shell_fixture.h"

namespace {

class ToolsPanelTest : public ProgramOnHomeTest {
protected:
    QToolButton* ToolButton(int32_t tool) { return ribbon->Button(kHome, ID_TOOL_FIRST + tool); }

    // Press, two moves and a release on the viewport; the press returns when the drag is over.
    void Drag(QPoint from, QPoint to) {
        ModalWatchdog watchdog;
        watchdog.Start();
        QTimer::singleShot(0, [&] {
            Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
            Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        });
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        watchdog.Stop();
        ASSERT_FALSE(watchdog.Fired()) << "the drag did not end";
    }

    // The largest per-channel difference between the viewport as shown and a fresh editor's
    // render of the same document and view.
    int32_t DifferenceFromOwnRender(const char* screenshot) {
        QApplication::processEvents();
        const QImage shown = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(PLINDORIA_SCREENSHOT_DIR));
        shown.save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/") + QString::fromLatin1(screenshot));
        TShapeEditor ref;
        ref.InitDocument();
        ref.SetClientSize(Editor().GetCanvasSize().x, Editor().GetCanvasSize().y);
        const POINT stage = Editor().GetStageSize();
        ref.SetStageSize(stage.x, stage.y, false);
        ref.SetBackgroundColor(Editor().GetReferenceColor(), false);
        const TViewState view = Editor().GetViewState();
        ref.SetViewState(&view, false);
        ref.InvalidateView();
        const CVGDevice& device = *ref.GetDevice();
        EXPECT_EQ(shown.width(), device.Width());
        EXPECT_EQ(shown.height(), device.Height());
        int32_t largest = 0;
        for (int32_t y = 0; y < std::min(device.Height(), shown.height()); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            for (int32_t x = 0; x < std::min(device.Width(), shown.width()); ++x) {
                const uint32_t want = device.PixelAt(x, y);
                largest = std::max({largest, std::abs(qRed(row[x]) - int32_t((want >> 16) & 0xFF)),
                                    std::abs(qGreen(row[x]) - int32_t((want >> 8) & 0xFF)),
                                    std::abs(qBlue(row[x]) - int32_t(want & 0xFF))});
            }
        }
        return largest;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(ToolsPanelTest, OneButtonPerToolCheckedWhileCurrentAndDisabledWhileIdle) {
    Start();
    for (int32_t tool = 0; tool < kStandardToolCount; ++tool) {
        QToolButton* button = ToolButton(tool);
        ASSERT_NE(button, nullptr) << tool;
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->isEnabled(), IsStandardToolAvailable(tool)) << tool;
        EXPECT_EQ(button->isChecked(), Editor().GetCurrentToolId() == tool) << tool;
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ToolButton(kToolRect)));
    QDir().mkpath(QStringLiteral(PLINDORIA_SCREENSHOT_DIR));
    EXPECT_TRUE(ribbon->grab().save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/ribbon_tools.png")));

    QTest::mouseClick(ToolButton(kToolStar), Qt::LeftButton, {}, QPoint(4, ToolButton(kToolStar)->height() / 2));
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolStar);
    // A switch from elsewhere shows at the next turn of the event loop.
    Editor().SwitchTool(kToolOval);
    QApplication::processEvents();
    EXPECT_TRUE(ToolButton(kToolOval)->isChecked());
    EXPECT_FALSE(ToolButton(kToolStar)->isChecked());
}

TEST_F(ToolsPanelTest, RectDrawnOnTheViewportShowsAsRenderedAndCtrlZRemovesIt) {
    Start();
    const size_t objects = Editor().GetFrameCharacters().size();
    QTest::mouseClick(ToolButton(kToolRect), Qt::LeftButton, {}, QPoint(4, ToolButton(kToolRect)->height() / 2));
    ASSERT_EQ(Editor().GetCurrentToolId(), kToolRect);

    const POINT from{120, 100}, to{260, 190};
    Drag(QPoint(from.x, from.y), QPoint(to.x, to.y));
    if (HasFailure()) return;
    ASSERT_EQ(Editor().GetFrameCharacters().size(), objects + 1);
    EXPECT_EQ(Editor().GetCommands().GetCount(), 1u);
    // Where the drag was, in the model's twips: the instance's bounds.
    kepCharacter* drawn = Editor().HitTestFrame(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    ASSERT_NE(drawn, nullptr);
    // The tool that follows drawing is current now, and its button shows it.
    frame->Commands().UpdateAll();
    EXPECT_FALSE(ToolButton(kToolRect)->isChecked());

    // One Ctrl+Z takes the rectangle away; Ctrl+Y brings it back.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(Editor().GetFrameCharacters().size(), objects);
    EXPECT_EQ(Editor().HitTestFrame(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}), nullptr);
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(Editor().GetFrameCharacters().size(), objects + 1);

    // Without selection marks the canvas shows the project's own render of the document.
    Editor().UnselectAll();
    EXPECT_LE(DifferenceFromOwnRender("toolspanel_rect.png"), 2);
}

QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu() != nullptr)
            if (QAction* inner = Item(a->menu(), text)) return inner;
    }
    return nullptr;
}

TEST_F(ToolsPanelTest, DropMenusSetTheToolOptionsAndThePencilMode) {
    Start();
    // Only tools with options have a menu.
    EXPECT_EQ(ToolButton(kToolRect)->menu(), nullptr);
    for (int32_t tool : {kToolPolygon, kToolStar, kToolRoundRect, kToolBrush, kToolEraser, kToolPencil})
        EXPECT_NE(ToolButton(tool)->menu(), nullptr) << tool;

    QMenu* polygon = ToolButton(kToolPolygon)->menu();
    emit polygon->aboutToShow();
    QAction* three = Item(polygon, QStringLiteral("3"));
    ASSERT_NE(three, nullptr);
    EXPECT_TRUE(three->isChecked());
    QAction* seven = Item(polygon, QStringLiteral("7"));
    ASSERT_NE(seven, nullptr);
    seven->trigger();
    EXPECT_EQ(dynamic_cast<CToolPolygon&>(*Editor().GetTools().GetAt(kToolPolygon)).GetVertexCount(), 7);
    EXPECT_EQ(Editor().GetToolSettings().polygonVertices, 7);
    emit polygon->aboutToShow();
    EXPECT_TRUE(seven->isChecked());
    EXPECT_FALSE(three->isChecked());

    QMenu* round = ToolButton(kToolRoundRect)->menu();
    QAction* twelve = Item(round, QStringLiteral("12 px"));
    ASSERT_NE(twelve, nullptr);
    twelve->trigger();
    EXPECT_EQ(dynamic_cast<CToolRoundRect&>(*Editor().GetTools().GetAt(kToolRoundRect)).GetRadius(), 12);

    // The brush's tip goes to the editor's settings (the brush tool takes it when it exists).
    QAction* slash = Item(ToolButton(kToolBrush)->menu(), QStringLiteral("Slash"));
    ASSERT_NE(slash, nullptr);
    slash->trigger();
    EXPECT_EQ(Editor().GetToolSettings().brushStyle, 6);
    QAction* half = Item(ToolButton(kToolBrush)->menu(), QStringLiteral("50%"));
    ASSERT_NE(half, nullptr);

    QMenu* pencil = ToolButton(kToolPencil)->menu();
    emit pencil->aboutToShow();
    QAction* smooth = Item(pencil, QStringLiteral("Smooth"));
    ASSERT_NE(smooth, nullptr);
    EXPECT_TRUE(smooth->isChecked());  // the default
    QAction* ink = Item(pencil, QStringLiteral("Ink"));
    ASSERT_NE(ink, nullptr);
    ink->trigger();
    EXPECT_EQ(GetProfile().GetInt(kPencilSection, kPencilModeEntry, -1), kPencilModeInk);
    QAction* recognise = Item(pencil, QStringLiteral("Recognise shapes"));
    ASSERT_NE(recognise, nullptr);
    recognise->trigger();
    EXPECT_EQ(GetProfile().GetInt(kPencilSection, kPencilModeEntry, -1), kPencilModeRecognise);
    // A tampered mode reads as the default.
    GetProfile().WriteInt(kPencilSection, kPencilModeEntry, 9);
    emit pencil->aboutToShow();
    EXPECT_TRUE(smooth->isChecked());
}

}  // namespace
