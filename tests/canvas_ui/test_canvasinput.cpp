// The canvas input on the real main window, offscreen: keys select, nudge, copy, paste, delete
// and undo; a right press opens the objects' menu; half notches of the wheel add up to one
// scroll step; a press, moves and a release on the viewport make a drag of the current tool, Esc
// cancels it; dropped pictures land at the drop point and bad files give one message naming
// them with the document and its history unchanged; the application's end while the format
// painter waits ends it. Plus the key and cursor tables.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "canvas/toolfactory.h"
#include "../support/image_fixtures.h"
#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "canvas/designinput.h"
#include "canvas/formatpainter.h"
#include "canvas/tool.h"
#include "canvas/ui/canvasqtinput.h"
#include "canvas/ui/designwnd.h"
#include "app/ribbon/ribbonpreview.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "editor/tooltable.h"
#include "platform/ui/cursorlibrary.h"
#include "platform/ui/modalinputloop.h"
#include "platform/vk.h"
#include "tests/support/modal_watchdog.h"

namespace {

// A drag tool that writes down the drag events it hears.
std::vector<std::string>* g_dragLog = nullptr;

class LoggingDragTool : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    int32_t CanStartDrag(const POINT&) override { return 1; }
    void EndDrag(bool cancelled) override { Log(cancelled ? "end cancelled" : "end"); }
    int32_t Begin(uintptr_t k, int32_t x, int32_t y)
    {
        Log("begin " + std::to_string(x) + "," + std::to_string(y));
        return CToolDragDrop::OnDragBegin(k, x, y);
    }
    int32_t Move(uintptr_t k, int32_t x, int32_t y)
    {
        Log("move " + std::to_string(x) + "," + std::to_string(y));
        return CToolDragDrop::OnDragMove(k, x, y);
    }

private:
    static void Log(const std::string& s)
    {
        if (g_dragLog != nullptr) g_dragLog->push_back(s);
    }
};

const EventMapEntry kLoggingEntries[] = {
    EVENT_ENTRY(CM_DRAGBEGIN, &LoggingDragTool::Begin),
    EVENT_ENTRY(CM_DRAGMOVE, &LoggingDragTool::Move),
};
const EventMap LoggingDragTool::s_eventMap{&CToolDragDrop::s_eventMap, kLoggingEntries};

std::vector<std::unique_ptr<IEditorTool>> MakeLoggingTools()
{
    std::vector<std::unique_ptr<IEditorTool>> tools;
    for (int32_t i = 0; i < kStandardToolCount; ++i) tools.push_back(std::make_unique<LoggingDragTool>());
    return tools;
}

class CanvasInputTest : public test_files::TempFolder {
protected:
    void TearDown() override
    {
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
        if (shell) shell->ExitInstance();
        shell.reset();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        g_dragLog = nullptr;
        TempFolder::TearDown();
    }

    // Starts the program with the file as its first document (none: a new one).
    void Start(const QString& file = QString())
    {
        shell = std::make_unique<CPlindoriaAppUi>();
        ASSERT_TRUE(shell->InitInstance(file));
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        canvas = frame->View()->DesignWnd();
        glue = shell->CanvasInput();
        ASSERT_NE(glue, nullptr);
        canvas->setFocus();
        QApplication::processEvents();
    }

    TShapeEditor& Editor() { return shell->Editor(); }
    size_t Objects() { return Editor().GetFrameCharacters().size(); }
    size_t History() { return Editor().GetCommands().GetCount(); }
    bool Hit(QPoint p) { return Editor().HitTestFrame(POINT{p.x(), p.y()}) != nullptr; }
    // The messages shown, the save prompt before opening a dropped document left out.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const auto& call : services.CallsOf("MessageBox"))
            if (call.text.rfind("Save changes", 0) != 0) out.push_back(call.text);
        return out;
    }
    size_t Messages() const { return Shown().size(); }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(canvas, Qt::Key(key), mods); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* vp = canvas->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &event);
    }

    std::string WritePng(const std::string& name, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> samples(size_t{w} * h * 4, 0);
        for (size_t i = 0; i < samples.size(); i += 4) {
            samples[i] = 200;
            samples[i + 3] = 255;
        }
        const auto bytes = test_images::EncodePng(samples.data(), w, h, PNG_FORMAT_RGBA);
        return WriteFile(name, bytes);
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    void DropFiles(const std::vector<std::string>& paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        data.setUrls(urls);
        QWidget* vp = canvas->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &drop);
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    std::unique_ptr<CPlindoriaAppUi> shell;
    CMainFrame* frame = nullptr;
    CDesignWnd* canvas = nullptr;
    CCanvasQtInput* glue = nullptr;
};

TEST_F(CanvasInputTest, ADroppedPictureThenTabNudgeCopyPasteDeleteAndUndo)
{
    Start();
    const QPoint at(120, 90);
    ASSERT_FALSE(Hit(at + QPoint(3, 3)));
    DropFiles({WritePng("red.png", 40, 30)}, at);
    EXPECT_EQ(Messages(), 0u);
    ASSERT_EQ(Objects(), 1u);
    // The picture lies at the drop point, not at the centre or the origin.
    EXPECT_TRUE(Hit(at + QPoint(3, 3)));
    EXPECT_FALSE(Hit(at - QPoint(60, 60)));

    Editor().UnselectAll();
    Key(Qt::Key_Tab);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);

    const size_t steps = History();
    Key(Qt::Key_Right);
    EXPECT_EQ(History(), steps + 1);  // one move step

    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Objects(), 2u);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Objects(), 1u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Objects(), 2u);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(CanvasInputTest, AClipboardPicturePastesAtTheCentreAsOneStep)
{
    Start();
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 160, 0, 255));
    QGuiApplication::clipboard()->setImage(picture);
    const size_t steps = History();
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Messages(), 0u);
    ASSERT_EQ(Objects(), 1u);
    EXPECT_EQ(History(), steps + 1);
    const QPoint centre = canvas->viewport()->rect().center();
    EXPECT_TRUE(Hit(centre + QPoint(3, 3)));  // the picture's corner is at the centre
    EXPECT_FALSE(Hit(QPoint(2, 2)));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Objects(), 0u);
}

TEST_F(CanvasInputTest, BacktabSelectsBackwardsAndEscClearsTheSelection)
{
    Start();
    DropFiles({WritePng("a.png", 20, 20), WritePng("b.png", 20, 20)}, QPoint(100, 100));
    ASSERT_EQ(Objects(), 2u);
    Editor().UnselectAll();
    Key(Qt::Key_Tab);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    const kepCharacterKey* first = Editor().GetSelection()[0]->key;
    Key(Qt::Key_Tab);
    const kepCharacterKey* second = Editor().GetSelection()[0]->key;
    EXPECT_NE(first, second);
    Key(Qt::Key_Backtab);
    EXPECT_EQ(Editor().GetSelection()[0]->key, first);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Editor().GetSelection().empty());
}

TEST_F(CanvasInputTest, RightPressOpensTheObjectsMenu)
{
    Start();
    Mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(glue->LastMenuId(), 134);
    ASSERT_NE(glue->OpenMenu(), nullptr);
    EXPECT_FALSE(glue->OpenMenu()->actions().isEmpty());
    glue->OpenMenu()->close();
}

TEST_F(CanvasInputTest, FigureCursorOutlinesTheTipAroundItsHotspot)
{
    Start();
    TFigureCursor figure;
    figure.ellipse = true;
    figure.box = RECT{4, 4, 28, 28};
    figure.hotspot = POINT{16, 16};
    EXPECT_TRUE(glue->SetFigureCursor(figure));
    EXPECT_EQ(glue->CursorId(), 0);
    const QCursor cursor = canvas->viewport()->cursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    const QImage image = cursor.pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 0);  // the canvas shows through the tip
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(4, 16)), 0);  // its outline
    EXPECT_GT(qAlpha(image.pixel(16, 27)), 0);
}

TEST_F(CanvasInputTest, TwoHalfNotchesScrollOneStep)
{
    Start();
    Editor().SetZoom(800);  // room to scroll
    QApplication::processEvents();
    QScrollBar* bar = canvas->verticalScrollBar();
    const int before = bar->value();
    auto wheel = [&](int delta) {
        QWidget* vp = canvas->viewport();
        const QPointF at(40, 40);
        QWheelEvent event(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &event);
        QApplication::processEvents();
    };
    wheel(-60);
    EXPECT_EQ(bar->value(), before);
    wheel(-60);
    EXPECT_NE(bar->value(), before);
}

// Every event of a timer callback is sent at once: the moves after the first and the release
// reach the window after the loop that took the first move has ended, but before it returned;
// they must still reach the drag, in order. A watchdog ends every loop so a hang fails the test.
TEST_F(CanvasInputTest, PressMoveReleaseDragsTheToolAndEscCancels)
{
    std::vector<std::string> log;
    g_dragLog = &log;
    SetToolFactory(&MakeLoggingTools);
    Start();
    ASSERT_NE(dynamic_cast<LoggingDragTool*>(Editor().GetCurrentTool()), nullptr);

    ModalWatchdog watchdog;
    struct Drag {
        const char* name;
        std::function<void()> then;
        std::vector<std::string> expected;
    };
    const std::vector<Drag> drags{
        {"release ends",
         [&] {
             Mouse(QEvent::MouseMove, QPoint(60, 50), Qt::NoButton, Qt::LeftButton);
             Mouse(QEvent::MouseMove, QPoint(80, 70), Qt::NoButton, Qt::LeftButton);
             Mouse(QEvent::MouseButtonRelease, QPoint(80, 70), Qt::LeftButton, Qt::NoButton);
         },
         {"begin 50,40", "move 60,50", "move 80,70", "end"}},
        {"Esc cancels",
         [&] {
             Mouse(QEvent::MouseMove, QPoint(70, 60), Qt::NoButton, Qt::LeftButton);
             QTest::keyClick(canvas, Qt::Key_Escape);
         },
         {"begin 50,40", "move 70,60", "end cancelled"}},
        {"Esc alone in its own pass",
         [&] {
             Mouse(QEvent::MouseMove, QPoint(52, 42), Qt::NoButton, Qt::LeftButton);
             QTimer::singleShot(0, [&] { QTest::keyClick(canvas, Qt::Key_Escape); });
         },
         {"begin 50,40", "move 52,42", "end cancelled"}},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        log.clear();
        watchdog.Start();
        QTimer::singleShot(0, d.then);
        Mouse(QEvent::MouseButtonPress, QPoint(50, 40), Qt::LeftButton, Qt::LeftButton);
        watchdog.Stop();
        ASSERT_FALSE(watchdog.Fired()) << "the drag did not end";
        EXPECT_EQ(log, d.expected);
        EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
        EXPECT_FALSE(glue->HasCapture());
    }
}

// The application told to end while the format painter waits for its target: the painter's
// loop ends, the command returns having painted nothing, and the application's loop ends with
// the code it was given. A watchdog turns a swallowed quit into a failure instead of a hang.
TEST_F(CanvasInputTest, QuittingWhileTheFormatPainterWaitsEndsTheApplication)
{
    Start(QStringLiteral(PLINDORIA_SOURCE_DIR "/tests/export/data/gradients.pdz"));
    ASSERT_EQ(Messages(), 0u);
    ASSERT_GE(Objects(), 1u);
    Editor().UnselectAll();
    Key(Qt::Key_Tab);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);
    const size_t steps = History();

    bool waiting = false;
    bool returned = false;
    ModalWatchdog watchdog([] { QCoreApplication::exit(1); });
    QTimer::singleShot(0, [&] {
        // Runs inside the painter's wait.
        QTimer::singleShot(0, [&] {
            waiting = CModalInputLoop::RunningCount() > 0 && glue->Input().QueryCommand(ID_EDIT_COPYEFFECTS).checked;
            QCoreApplication::exit(7);
        });
        // The painter over the program's canvas (its command is offered for shapes and texts;
        // the wait is the same for any selected object).
        RunFormatPainter(glue->Input());
        returned = true;
    });
    watchdog.Start();
    const int code = QApplication::exec();
    watchdog.Stop();
    ASSERT_FALSE(watchdog.Fired()) << "the quit was swallowed";
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(returned);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
    EXPECT_EQ(History(), steps);
    EXPECT_FALSE(glue->Input().QueryCommand(ID_EDIT_COPYEFFECTS).checked);  // the painter no longer waits
}

TEST_F(CanvasInputTest, BadDroppedFilesGiveOneMessageNamingThemAndChangeNothing)
{
    Start();
    DropFiles({WritePng("keep.png", 20, 20)}, QPoint(100, 100));
    ASSERT_EQ(Objects(), 1u);
    std::vector<uint8_t> png;
    {
        std::ifstream in(WritePng("x.png", 20, 20), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> damaged = png;
    for (size_t i = 40; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    std::vector<uint8_t> pdz{'P', 'K', 3, 4, 20, 0};
    std::filesystem::create_directory(Path("a.png"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool folder;
    };
    const std::vector<Case> cases{
        {"damaged.png", damaged, false},
        {"truncated.pdz", pdz, false},
        {"empty.jpg", {}, false},
        {"a.png", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.folder ? Path(c.name) : WriteFile(c.name, c.bytes);
        const size_t objects = Objects(), steps = History(), messages = Messages();
        services.messageAnswers = {IDNO};  // a document asks to save the changed one first
        DropFiles({path}, QPoint(150, 150));
        EXPECT_EQ(Objects(), objects);
        EXPECT_EQ(History(), steps);
        ASSERT_EQ(Messages(), messages + 1);
        EXPECT_NE(Shown().back().find(c.name), std::string::npos) << Shown().back();
    }
}

// Counts the selection-changed notifications while it lives.
class SelectCounter : public CObserver {
public:
    SelectCounter() { FindSubject(kSubjectSelect)->Attach(this); }
    ~SelectCounter() override { FindSubject(kSubjectSelect)->Detach(this); }
    void Update(NotifyArg) override { ++count; }
    int count = 0;
};

TEST_F(CanvasInputTest, DeferredUpdatesPostedTogetherGiveOneRefresh)
{
    Start();
    ASSERT_NE(FindSubject(kSubjectSelect), nullptr);
    SelectCounter heard;
    for (int i = 0; i < 50; ++i) glue->PostDeferredUpdate();
    EXPECT_EQ(heard.count, 0);  // deferred: nothing before the event loop runs
    QApplication::processEvents();
    EXPECT_EQ(heard.count, 1);
    QApplication::processEvents();
    EXPECT_EQ(heard.count, 1);  // no copy left behind

    // A later post is a new update, and the ribbon's previews go the same way.
    CZvCmdPreViewer* previewer = CZvCmdPreViewer::Existing();
    ASSERT_NE(previewer, nullptr);
    for (int percent : {20, 40, 60}) previewer->PreviewOpacity(percent);
    previewer->CancelOpacity();
    QApplication::processEvents();
    EXPECT_EQ(heard.count, 2);
    EXPECT_EQ(History(), 0u);
}

TEST(CanvasKeyTable, KeysAndCursors)
{
    struct Case {
        int qt;
        uint32_t vk;
    };
    for (const Case& c : {Case{Qt::Key_A, 'A'}, Case{Qt::Key_7, '7'}, Case{Qt::Key_Backtab, VK_TAB},
                          Case{Qt::Key_Enter, VK_RETURN}, Case{Qt::Key_Delete, VK_DELETE}, Case{Qt::Key_F5, VK_F1 + 4},
                          Case{Qt::Key_PageDown, VK_NEXT}, Case{Qt::Key_Eacute, 0u}})
        EXPECT_EQ(VirtualKeyFromQt(c.qt), c.vk) << c.qt;
    // The ten keys of the canvas's table and Ctrl+Shift+Z, the desktops' Redo beside Ctrl+Y.
    EXPECT_EQ(CanvasKeys().size(), 11u);

    CCursorLibrary& cursors = CCursorLibrary::Instance();
    for (int32_t id : {102, 142, 258}) {
        EXPECT_TRUE(CCursorLibrary::IsKnownId(id));
        const QCursor& c = cursors.Cursor(id);
        EXPECT_FALSE(c.pixmap().isNull()) << id;
        EXPECT_EQ(&cursors.Cursor(id), &c);  // cached
    }
    for (int32_t id : {0, 101, 143, 257})
        EXPECT_EQ(cursors.Cursor(id).shape(), Qt::ArrowCursor) << id;
}

}  // namespace
