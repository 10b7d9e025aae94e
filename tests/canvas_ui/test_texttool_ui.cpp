// The text tool in the real main window, offscreen: a click on the viewport, "Ab" typed with
// the keyboard and a click elsewhere put one text in the document, Ctrl+Z takes it away; an
// input method's pre-edit then commit types the committed text only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>
#include <QStyleHints>
#include <QTimer>

#include <memory>
#include <string>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "canvas/tooltext.h"
#include "canvas/ui/canvasqtinput.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "platform/ui/modalinputloop.h"
#include "tests/support/modal_watchdog.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

class TextToolUiTest : public test_files::TempFolder {
protected:
    void TearDown() override
    {
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
        if (shell) shell->ExitInstance();
        shell.reset();
        TempFolder::TearDown();
    }

    void Start()
    {
        shell = std::make_unique<CPlindoriaAppUi>();
        ASSERT_TRUE(shell->InitInstance(QString()));
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        canvas = frame->View()->DesignWnd();
        canvas->setFocus();
        QApplication::processEvents();
    }

    TShapeEditor& Editor() { return shell->Editor(); }
    static void Save(const QImage& image, const char* name)
    {
        QDir().mkpath(PLINDORIA_SCREENSHOT_DIR);
        QString file = QString(PLINDORIA_SCREENSHOT_DIR "/") + name;
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) file += "_" + QGuiApplication::platformName();
        image.save(file + ".png");
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* vp = canvas->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &event);
    }
    // A press and release; the press may run the tool's drag loop, so the release is scheduled
    // first and a watchdog ends every loop if it hangs.
    void Click(QPoint at)
    {
        ModalWatchdog watchdog;
        watchdog.Start();
        QTimer::singleShot(0, [this, at] { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); });
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QApplication::processEvents();
        watchdog.Stop();
        ASSERT_FALSE(watchdog.Fired()) << "the press did not end";
        EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
    }
    // The texts the current frame shows, in order.
    std::vector<std::u16string> Texts()
    {
        std::vector<std::u16string> out;
        kepCharacterList& frame = Editor().GetFrameCharacters();
        for (size_t i = 0; i < frame.size(); ++i) {
            const kepCharacter& c = *frame[i];
            if (c.kind != kepCharacter::kKey || c.key == nullptr || c.key->GetObject() == nullptr ||
                !c.key->GetObject()->IsKindOf(kepObjText))
                continue;
            std::u16string s;
            for (const auto& p : static_cast<const kepText*>(c.key->GetObject())->paragraphs) s += p->GetText();
            out.push_back(s);
        }
        return out;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    std::unique_ptr<CPlindoriaAppUi> shell;
    CMainFrame* frame = nullptr;
    CDesignWnd* canvas = nullptr;
};

TEST_F(TextToolUiTest, ClickTypeClickElsewhereThenCtrlZ)
{
    Start();
    Editor().SwitchTool(kToolText);
    ASSERT_NE(CurrentTextTool(), nullptr);
    const size_t steps = Editor().GetCommands().GetCount();
    Click(QPoint(60, 60));
    ASSERT_TRUE(CurrentTextTool()->IsEditing());
    QTest::keyClicks(canvas, "Ab");
    // The text being typed shows on the canvas: ink inside the white box right of the press.
    const QImage editing = canvas->viewport()->grab().toImage();
    Save(editing, "texttool_editing");
    int ink = 0, white = 0;
    for (int y = 60; y < 80 && y < editing.height(); ++y)
        for (int x = 60; x < 100 && x < editing.width(); ++x) {
            const QRgb px = editing.pixel(x, y);
            ink += qGray(px) < 100 ? 1 : 0;
            white += qGray(px) == 255 ? 1 : 0;
        }
    EXPECT_GT(ink, 10);
    EXPECT_GT(white, 10);
    Click(QPoint(canvas->viewport()->width() - 10, canvas->viewport()->height() - 10));
    EXPECT_FALSE(CurrentTextTool()->IsEditing());
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Ab"});
    EXPECT_EQ(Editor().GetCommands().GetCount(), steps + 1);
    Save(canvas->viewport()->grab().toImage(), "texttool_committed");

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(TextToolUiTest, PreeditThenCommitTypesTheCommitOnly)
{
    Start();
    Editor().SwitchTool(kToolText);
    Click(QPoint(60, 60));
    ASSERT_TRUE(CurrentTextTool()->IsEditing());
    QTest::keyClicks(canvas, "A");
    // The input method is on while a text is edited, its window beside the caret.
    {
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
        QApplication::sendEvent(canvas, &query);
        EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
        const QRect caret = query.value(Qt::ImCursorRectangle).toRect();
        const QPoint inViewport = canvas->viewport()->mapFrom(canvas, caret.topLeft());
        EXPECT_GT(inViewport.x(), 60);
        EXPECT_LT(inViewport.x(), 100);
        EXPECT_GE(inViewport.y(), 55);
        EXPECT_LT(inViewport.y(), 70);
        // As tall as the caret's line, and composing in the typing font (24 px of the 480-twip
        // default).
        EXPECT_GT(caret.height(), 15);
        QInputMethodQueryEvent fontQuery(Qt::ImFont);
        QApplication::sendEvent(canvas, &fontQuery);
        const QFont font = fontQuery.value(Qt::ImFont).value<QFont>();
        EXPECT_EQ(font.pixelSize(), 24);
    }
    {
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(canvas, &preedit);
    }
    EXPECT_TRUE(CurrentTextTool()->IsCompositionInserted());
    {
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf16(u"\u4F60"));
        QApplication::sendEvent(canvas, &commit);
    }
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_FALSE(CurrentTextTool()->IsEditing());
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(canvas, &query);
    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"A\u4F60"});
}

// The caret blinks on a timer of half the desktop's cursor flash time while a text is edited, and
// the timer stops with the edit.
TEST_F(TextToolUiTest, TheCaretBlinksAtTheDesktopsRateWhileEditing)
{
    Start();
    CCanvasQtInput* input = shell->CanvasInput();
    ASSERT_NE(input, nullptr);
    Editor().SwitchTool(kToolText);
    Click(QPoint(60, 60));
    ASSERT_TRUE(CurrentTextTool()->IsEditing());
    ASSERT_NE(input->CaretBlinkTimer(), nullptr);
    EXPECT_TRUE(input->CaretBlinkTimer()->isActive());
    EXPECT_EQ(input->CaretBlinkTimer()->interval(), QGuiApplication::styleHints()->cursorFlashTime() / 2);
    const bool shownBefore = CurrentTextTool()->GetEditor().GetCaretObject().shown != 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (CurrentTextTool()->GetEditor().GetCaretObject().shown != 0) != shownBefore; }, 5000))
        << "the caret did not blink";
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_FALSE(CurrentTextTool()->IsEditing());
    EXPECT_FALSE(input->CaretBlinkTimer()->isActive());
}

}  // namespace
