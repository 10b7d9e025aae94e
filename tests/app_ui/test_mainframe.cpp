// The real main window offscreen: panes, ribbon commands, titles, the save prompt, placements,
// looks, the file commands and the messages of a damaged file, all through the scripted services.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHoverEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/base/command_ids.h"
#include "app/commands/documentcommands.h"
#include "app/ui/appshell.h"
#include "app/commands/ui/commands.h"
#include "app/ui/mainframe.h"
#include "app/base/ui/panecolors.h"
#include "app/ui/plindoriaview.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "canvas/ui/designwnd.h"
#include "editor/arrangecmds.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/profile.h"
#include "platform/ui/overlaypainterqt.h"
#include "platform/ui/qtprofile.h"
#include "shell_fixture.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/settled_grab.h"

namespace {

class MainFrameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        QDir().mkpath(QStringLiteral(PLINDORIA_SCREENSHOT_DIR));
    }

    // Writes settings before the shell starts.
    static void Store(const char* section, const char* entry, int value) {
        CQtProfile profile;
        profile.WriteInt(section, entry, value);
        profile.Sync();
    }

    std::string Title() const { return frame->windowTitle().toStdString(); }

    // A mouse event on the frame itself at a point of its own.
    void SendFrameMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(frame->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    }
};

TEST_F(MainFrameTest, PanesSitAroundTheViewAndCannotBeClosed) {
    Start();
    EXPECT_EQ(frame->dockWidgetArea(frame->ResourcesPane()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->ColorsPane()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->EffectsPane()), Qt::LeftDockWidgetArea);
    for (QDockWidget* pane : {frame->ResourcesPane(), frame->ColorsPane(), frame->EffectsPane()}) {
        EXPECT_FALSE(pane->features() & QDockWidget::DockWidgetClosable) << pane->objectName().toStdString();
        EXPECT_TRUE(pane->features() & QDockWidget::DockWidgetMovable);
        EXPECT_TRUE(pane->features() & QDockWidget::DockWidgetFloatable);
        EXPECT_TRUE(pane->isVisible());
    }
    EXPECT_EQ(frame->ResourcesPane()->windowTitle(), QStringLiteral("Resources"));
    EXPECT_EQ(frame->minimumSize(), kMinimumFrameSize);
    EXPECT_EQ(frame->View()->DesignWnd()->Editor(), &shell->Editor());
    // The first start is maximised.
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(frame->grab().save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/mainframe.png")));
}

// The Effects and Colors panes keep their sizes: the separators beside them show no sizing
// cursor and do not move, while the Resources pane's does both.
TEST_F(MainFrameTest, TheEffectsAndColorsPanesCannotBeResized) {
    Start();
    QApplication::processEvents();
    QDockWidget* effects = frame->EffectsPane();
    QDockWidget* colors = frame->ColorsPane();
    QDockWidget* resources = frame->ResourcesPane();
    const int extent = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame);
    ASSERT_GT(extent, 0);
    // A point in the gap beside each pane: the frame's own, where its separator is.
    const QPoint besideEffects(effects->geometry().right() + 1 + extent / 2, effects->geometry().center().y());
    const QPoint aboveColors(colors->geometry().center().x(), colors->geometry().top() - 1 - extent / 2);
    const QPoint besideResources(resources->geometry().left() - 1 - extent / 2, resources->geometry().center().y());
    for (QPoint p : {besideEffects, aboveColors, besideResources}) ASSERT_EQ(frame->childAt(p), nullptr) << p.x() << "," << p.y();
    const auto hover = [&](QPoint at) {
        QHoverEvent move(QEvent::HoverMove, QPointF(at), QPointF(frame->mapToGlobal(at)), QPointF(at));
        QApplication::sendEvent(frame, &move);
        return frame->cursor().shape();
    };
    // The frame moves a separator from a zero-time timer that a move starts, and only while the
    // button is held: a zero-time timer started after the move has fired once the frame's has.
    const auto frameMoved = [] {
        bool fired = false;
        QTimer after;
        after.setSingleShot(true);
        QObject::connect(&after, &QTimer::timeout, [&] { fired = true; });
        after.start(0);
        return QTest::qWaitFor([&] { return fired; }, 10000);
    };
    const auto drag = [&](QPoint from, QPoint by) {
        SendFrameMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (QPoint at : {from + by / 2, from + by}) {
            SendFrameMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            EXPECT_TRUE(frameMoved());
        }
        SendFrameMouse(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(frameMoved());
    };

    // The Resources pane's separator: the sizing cursor, and a drag widens the pane.
    EXPECT_EQ(hover(besideResources), Qt::SplitHCursor);
    const int resourcesWidth = resources->width();
    drag(besideResources, QPoint(-40, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources->width() > resourcesWidth; }, 10000));

    // Beside the Effects pane and above the Colors pane: no sizing cursor (not even one left from
    // the separator before), and a drag changes nothing.
    hover(besideResources);
    EXPECT_NE(hover(besideEffects), Qt::SplitHCursor);
    EXPECT_NE(hover(aboveColors), Qt::SplitVCursor);
    const QSize effectsSize = effects->size(), colorsSize = colors->size();
    drag(besideEffects, QPoint(60, 0));
    drag(aboveColors, QPoint(0, -60));
    EXPECT_EQ(effects->size(), effectsSize);
    EXPECT_EQ(colors->size(), colorsSize);
}

TEST_F(MainFrameTest, ImportSwfShowsTheMoviesTextsOnTheCanvas) {
    // Movies whose first frame places only texts: a static text without CSMTextSettings over a
    // DefineFont, and an edit text with a border over a DefineFont2.
    for (const char* name : {"tags__DefineFont-MX.swf", "tags__DefineEditText-MX.swf"}) {
        SCOPED_TRACE(name);
        const QString movie = QStringLiteral(PLINDORIA_CORPUS_DIR "/swf/") + QString::fromUtf8(name);
        if (!QFile::exists(movie)) GTEST_SKIP() << "no SWF corpus";
        if (shell == nullptr) Start();
        services.fileAnswers = {movie.toStdString()};
        frame->Commands().Action(ID_FILE_IMPORTSWF)->trigger();
        frame->Commands().Action(ID_VIEW_FIT)->trigger();  // the whole stage in view
        // Nothing selected: on a small canvas (a virtual X screen) the handles would cover the text.
        shell->Editor().UnselectAll();
        shell->Editor().InvalidateView();
        QApplication::processEvents();
        const QImage shown = frame->CentralCanvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The same canvas with the movie's characters deleted: the text's dark pixels go.
        frame->Commands().Action(ID_EDIT_SELECT_ALL)->trigger();
        frame->Commands().Action(ID_EDIT_DELETE)->trigger();
        QApplication::processEvents();
        const QImage bare = frame->CentralCanvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), bare.size());
        int text = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                // Black ink (grey where antialiased), not the blue handles of the selection.
                const QRgb p = shown.pixel(x, y);
                const bool neutral = std::abs(qRed(p) - qBlue(p)) < 24 && std::abs(qGreen(p) - qBlue(p)) < 24;
                if (neutral && qGray(p) + 60 < qGray(bare.pixel(x, y))) ++text;
            }
        EXPECT_GT(text, 8);
        shown.save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/import_text_") + QString::fromUtf8(name) + ".png");
    }
}

TEST_F(MainFrameTest, ZoomButtonsOfTheViewTab) {
    Start();
    TShapeEditor& editor = shell->Editor();
    editor.SetZoom(100);
    CZvRibbonBar* ribbon = frame->GetRibbonBar();
    ribbon->SetCategory(ribbon->CategoryIndex(4001));
    QToolButton* zoomIn = ribbon->Button(4001, ID_VIEW_ZOOMIN);
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zoomIn));
    frame->Commands().UpdateAll();
    QAction* preset100 = frame->Commands().Find(ID_VIEW_ZOOM_100);
    ASSERT_NE(preset100, nullptr);
    EXPECT_TRUE(preset100->isChecked());

    EXPECT_TRUE(ribbon->grab().save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/ribbon_view.png")));
    QTest::mouseClick(zoomIn, Qt::LeftButton, {}, QPoint(zoomIn->width() / 3, zoomIn->height() / 2));
    EXPECT_EQ(editor.GetZoomPercent(), 110);
    frame->Commands().UpdateAll();
    EXPECT_FALSE(preset100->isChecked());

    // The Zoom In button's menu holds the presets above 100 %; choosing one checks it.
    ASSERT_NE(zoomIn->menu(), nullptr);
    QAction* preset150 = nullptr;
    for (QAction* a : zoomIn->menu()->actions()) {
        if (a->objectName() == QString::number(ID_VIEW_ZOOM_FIRST + 10)) preset150 = a;
    }
    ASSERT_NE(preset150, nullptr);
    preset150->trigger();
    frame->Commands().UpdateAll();
    EXPECT_EQ(editor.GetZoomPercent(), 150);
    EXPECT_TRUE(preset150->isChecked());
    EXPECT_FALSE(preset100->isChecked());

    // Zoom Out from 150 % and the fit of the stage into the canvas.
    frame->Commands().Action(ID_VIEW_ZOOMOUT)->trigger();
    EXPECT_EQ(editor.GetZoomPercent(), 135);
    frame->Commands().Action(ID_VIEW_FIT)->trigger();
    const POINT client = editor.GetCanvasSize();
    const double fit = std::min((client.x - 2) / 550.0, (client.y - 2) / 400.0);
    EXPECT_EQ(editor.GetZoomPercent(), static_cast<int>(fit * 100));
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands().Find(ID_VIEW_FIT)->isChecked());
}

TEST_F(MainFrameTest, CtrlWheelZoomsAnywhereInTheWindow) {
    Start();
    TShapeEditor& editor = shell->Editor();
    editor.SetZoom(100);
    QWidget* target = frame->EffectsPane()->widget();
    const QPointF at(5, 5);
    auto wheel = [&](int delta, Qt::KeyboardModifiers keys) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Without Ctrl the wheel is not a zoom.
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(editor.GetZoomPercent(), 100);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(editor.GetZoomPercent(), 105);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor.GetZoomPercent(), 100);  // 105 x 0.95 + 0.5, truncated
    editor.SetZoom(100);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor.GetZoomPercent(), 95);
    editor.SetZoom(10);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor.GetZoomPercent(), 10);
}

TEST_F(MainFrameTest, AnEditMarksTheTitleAndClosingAsksToSave) {
    Start();
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled]");
    ASSERT_NE(shell->Document()->GetSettings(), nullptr);
    ASSERT_TRUE(shell->Editor().DoCommand(
        std::make_unique<CCmdChangeMovieProp>(*shell->Document()->GetSettings(), 0xFF0000, 600, 400)));
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled*]");

    // Cancel keeps the window; No closes it without saving.
    services.messageAnswers = {IDCANCEL};
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.calls.back().text, "Save changes to Untitled?");
    EXPECT_EQ(services.calls.back().type & MB_TYPEMASK, MB_YESNOCANCEL);

    services.messageAnswers = {IDNO};
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(services.CallsOf("GetSaveFileName").empty());
    // Closing stored the placement.
    EXPECT_TRUE(GetProfile().ReadString("Windows\\MainWnd", "showCmd").has_value());

    // Undo takes the edit back and with it the mark.
    frame->Commands().UpdateAll();
    ASSERT_TRUE(frame->Commands().Action(ID_EDIT_UNDO)->isEnabled());
    frame->Commands().Action(ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled]");
}

TEST_F(MainFrameTest, SaveAsThenReopenThroughTheRecentList) {
    Start();
    ASSERT_TRUE(shell->Editor().DoCommand(
        std::make_unique<CCmdChangeMovieProp>(*shell->Document()->GetSettings(), 0x00FF00, 320, 240)));
    const std::string path = Path("logo");  // the extension is added
    services.fileAnswers = {path};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_TRUE(std::filesystem::exists(path + ".pdz"));
    EXPECT_EQ(Title(), "Zarvek Plindoria - [" + path + ".pdz]");
    ASSERT_FALSE(shell->RecentFiles().empty());
    EXPECT_EQ(shell->RecentFiles().front(), path + ".pdz");

    frame->Commands().Action(ID_FILE_NEW)->trigger();
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled]");
    EXPECT_EQ(shell->Document()->GetSettings()->canvasWidth, 550);

    frame->Commands().UpdateAll();
    QAction* recent = frame->Commands().Find(ID_FILE_MRU_FIRST);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    recent->trigger();
    EXPECT_EQ(shell->Document()->GetPathName(), path + ".pdz");
    EXPECT_EQ(shell->Document()->GetSettings()->canvasWidth, 320);
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());

    // A cancelled Open dialog changes nothing.
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(shell->Document()->GetPathName(), path + ".pdz");
}

TEST_F(MainFrameTest, RecentFilesShowTheirNamesInTheApplicationMenu) {
    Start();
    shell->AddToRecentFileList("/work/R&D logo.pdz");
    shell->AddToRecentFileList("/work/plain.pdz");
    QAction* first = frame->Commands().Find(ID_FILE_MRU_FIRST);
    QAction* second = frame->Commands().Find(ID_FILE_MRU_FIRST + 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("&1 plain.pdz"));
    // An '&' of a name is doubled, so it shows and takes no mnemonic.
    EXPECT_EQ(second->text(), QStringLiteral("&2 R&&D logo.pdz"));
    EXPECT_EQ(second->statusTip(), QStringLiteral("/work/R&D logo.pdz"));
    EXPECT_TRUE(frame->GetRibbonBar()->ApplicationMenu()->actions().contains(second));
}

TEST_F(MainFrameTest, AnOffScreenPlacementComesBackOnScreen) {
    Store("Windows\\MainWnd", "showCmd", 1);
    Store("Windows\\MainWnd", "Left", -5000);
    Store("Windows\\MainWnd", "Top", 90000);
    Store("Windows\\MainWnd", "Right", -5000 + 950);
    Store("Windows\\MainWnd", "Bottom", 90000 + 780);
    Start();
    EXPECT_FALSE(frame->isMaximized());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect r = frame->geometry();
    EXPECT_EQ(r.size(), QSize(950, 780));
    // The left edge comes to the screen's left (the window frame's margin aside); the window,
    // stored far below, comes up to the screen.
    EXPECT_GE(r.left(), screen.left());
    EXPECT_LT(r.left(), screen.left() + 20);
    EXPECT_TRUE(screen.intersects(r));
    EXPECT_LT(r.top(), screen.bottom());
}

TEST_F(MainFrameTest, DamagedOrMissingFileArgumentGivesANewDocument) {
    const std::string damaged = Path("broken.pdz");
    const std::string bytes = "PDZ? certainly not a document, just some bytes that go on for a while";
    {
        std::ofstream out(damaged, std::ios::binary);
        out << bytes;
    }
    Start(QString::fromStdString(damaged));
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.calls[0].text, "'" + damaged + "' is not a valid Plindoria document!");
    EXPECT_EQ(services.calls[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled]");
    EXPECT_TRUE(shell->Document()->GetPathName().empty());
    ASSERT_NE(shell->Document()->GetSettings(), nullptr);
    EXPECT_EQ(shell->Document()->GetSettings()->canvasWidth, 550);
    EXPECT_TRUE(shell->RecentFiles().empty());
    std::ifstream in(damaged, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    shell->ExitInstance();
    shell.reset();

    services.calls.clear();
    const std::string missing = Path("missing.pdz");
    Start(QString::fromStdString(missing));
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.calls[0].text, "Failed to open document: No such file or directory");
    EXPECT_EQ(services.calls[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Title(), "Zarvek Plindoria - [Untitled]");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The first view is laid out for the window's first size; a window manager maximises the window
// only after it was shown. Until the user scrolls or zooms, the stage follows the canvas's size
// and stays in its middle, after a start with a file and after a cancelled template chooser
// alike; a view the user moved stays where the user put it.
class StartViewTest : public MainFrameTest {
protected:
    StartViewTest() { keepStartupTemplates = true; }

    // The stage in the canvas viewport's pixels.
    QRect StageOnCanvas() {
        const POINT stage = shell->Editor().GetStageSize();
        const RECT r = shell->Editor().LogicalToScreen(RECT{0, 0, stage.x * 20, stage.y * 20});
        return QRect(QPoint(r.left / 20, r.top / 20), QPoint(r.right / 20 - 1, r.bottom / 20 - 1));
    }
    QRect Viewport() { return frame->View()->DesignWnd()->viewport()->rect(); }
    // The window manager's resize: the window and its canvas take the size.
    void ResizeFrame(QSize size) {
        QWidget* viewport = frame->View()->DesignWnd()->viewport();
        const QSize old = viewport->size();
        frame->resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->size() == size && viewport->size() != old; }));
        QApplication::processEvents();
    }
    void ExpectWholeStageInTheMiddle() {
        const QRect stage = StageOnCanvas(), view = Viewport();
        EXPECT_TRUE(view.contains(stage)) << "stage " << stage.x() << "," << stage.y() << " " << stage.width() << "x"
                                          << stage.height() << " in " << view.width() << "x" << view.height();
        EXPECT_LE(std::abs(stage.center().x() - view.center().x()), 1);
        EXPECT_LE(std::abs(stage.center().y() - view.center().y()), 1);
    }

    // The window's stored placement: normal, at the first size.
    void StoreFirstPlacement() {
    Store("Windows\\MainWnd", "showCmd", 1);
    Store("Windows\\MainWnd", "Left", 0);
    Store("Windows\\MainWnd", "Top", 0);
    Store("Windows\\MainWnd", "Right", kFirst.width());
    Store("Windows\\MainWnd", "Bottom", kFirst.height());
    }

    static constexpr QSize kFirst{900, 760};   // the window's normal size before the manager acts
    static constexpr QSize kFinal{1600, 1100};  // the size it gives
};

TEST_F(StartViewTest, AStartWithAFileCentresTheStageInTheFinalWindowUntilTheUserScrolls) {
    StoreFirstPlacement();
    const std::string file = Path("start.pdz");
    templatetest::WriteBytes(file, templatetest::TemplateBytes(550, 400, 0xFFFFFF, 0, 0, 100, kepColor(255, 0, 0, 255)));
    Start(QString::fromStdString(file));
    QApplication::processEvents();
    ASSERT_EQ(shell->Document()->GetPathName(), file);
    ResizeFrame(kFinal);
    ExpectWholeStageInTheMiddle();

    // Scrolled by the user, the view stays where the user put it when the window changes size.
    QScrollBar* bar = frame->View()->DesignWnd()->horizontalScrollBar();
    bar->setValue(bar->value() + 40);
    const QRect scrolled = StageOnCanvas();
    ResizeFrame(kFinal - QSize(100, 80));
    EXPECT_EQ(StageOnCanvas(), scrolled);
}

TEST_F(StartViewTest, TheBlankDocumentAfterACancelledChooserIsCentredInTheFinalWindow) {
    StoreFirstPlacement();
    const auto installed = InstallOneTemplate(Path("prog"));
    ModalWatchdog watchdog([] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    watchdog.Start(30000);
    // The chooser opens by itself; the window gets its final size while it is open; then it is
    // cancelled.
    int chooserSeen = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<CDlgTemplates*>(QApplication::activeModalWidget());
        if (chooser == nullptr || chooserSeen > 0) return;
        ++chooserSeen;
        ResizeFrame(kFinal);
        chooser->reject();
    });
    poll.start();
    Start();
    for (int i = 0; i < 50 && chooserSeen == 0; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    poll.stop();
    watchdog.Stop();
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_EQ(chooserSeen, 1);
    ASSERT_TRUE(shell->Document()->GetPathName().empty());
    ASSERT_EQ(shell->Document()->GetSettings()->canvasWidth, 550);
    ASSERT_EQ(frame->size(), kFinal);
    ExpectWholeStageInTheMiddle();
}

namespace {

// Told when the object it watches dies.
struct DeathWatch : kepObjUser {
    explicit DeathWatch(kepObj* obj) { obj->AddUser(this); }
    void ObjectDestroyed(kepObj*) noexcept override { gone = true; }
    bool gone = false;
};

}  // namespace

TEST_F(MainFrameTest, TheDocumentAnOpenReplacesIsFreedAtTheNextIdleTurn) {
    const std::string document = PLINDORIA_SOURCE_DIR "/tests/export/data/gradients.pdz";
    Start(QString::fromStdString(document));
    QCoreApplication::processEvents();
    CPlindoriaDoc* doc = shell->Document();
    ASSERT_FALSE(doc->HasReplacedDocument());
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    ASSERT_GT(library->GetCount(), 0u);
    DeathWatch watch(library->GetAt(0));
    // The editor holds a selection of the old document's keys, and its history a step, when the
    // open comes (selecting modifies nothing: no save prompt).
    frame->Commands().UpdateAll();
    frame->Commands().Action(ID_EDIT_SELECT_ALL)->trigger();
    ASSERT_TRUE(shell->Editor().GetCommands().CanUndo());

    services.fileAnswers = {document};
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 0u);
    ASSERT_EQ(doc->GetPathName(), document);
    EXPECT_TRUE(doc->HasReplacedDocument());
    EXPECT_FALSE(watch.gone);
    EXPECT_EQ(kepDataKeeper::GetInstance()->GetCurrentClip(), doc->GetSettings()->scene.get());
    EXPECT_FALSE(shell->Editor().GetCommands().CanUndo());
    EXPECT_EQ(Title(), "Zarvek Plindoria - [" + document + "]");

    // The next idle turn frees it; the window then draws and updates its commands from the new
    // document alone (anything still pointing into the old one would read freed memory).
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.gone);
    EXPECT_FALSE(doc->HasReplacedDocument());
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands().Action(ID_EDIT_UNDO)->isEnabled());
    const QImage drawn = frame->View()->DesignWnd()->viewport()->grab().toImage();
    EXPECT_FALSE(drawn.isNull());
    frame->Commands().Action(ID_EDIT_SELECT_ALL)->trigger();

    // Two opens with no idle turn between, then the program ends with one still waiting: each
    // goes in its turn (the sanitizer's leak check sees anything left).
    services.calls.clear();
    services.fileAnswers = {document, document};
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_TRUE(doc->HasReplacedDocument());
    EXPECT_EQ(services.CallsOf("GetOpenFileName").size(), 2u);
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 0u) << "a selection step is no change to save";
    EXPECT_FALSE(doc->IsModified());
    shell->ExitInstance();
    QCoreApplication::processEvents();
}

TEST_F(MainFrameTest, LooksSetPaneColoursAndAreStored) {
    Store("Workspace", "ApplicationLook", 381);  // out of range: blue
    Start();
    EXPECT_EQ(frame->ApplicationLook(), 377);
    struct Case {
        int id;
        QColor pane;
    };
    const Case cases[] = {
        {378, QColor(0xD7, 0xDB, 0xDE)},
        {379, QColor(0xE3, 0xE7, 0xEA)},
        {380, QColor(0xDD, 0xE2, 0xEC)},
        {377, QColor(0xDE, 0xE9, 0xFB)},
    };
    for (const auto& c : cases) {
        frame->Commands().Action(c.id)->trigger();
        frame->Commands().UpdateAll();
        EXPECT_EQ(frame->ApplicationLook(), c.id);
        EXPECT_EQ(GetProfile().GetInt("Workspace", "ApplicationLook", 0), c.id);
        EXPECT_EQ(frame->ColorsPane()->widget()->palette().color(QPalette::Window), c.pane) << c.id;
        EXPECT_EQ(CPaneColors::GetInstance().Color(0), c.pane) << c.id;
        for (int other : {377, 378, 379, 380})
            EXPECT_EQ(frame->Commands().Find(other)->isChecked(), other == c.id) << c.id << " " << other;
    }
    // The Colors pane's own background shows beside its page, in the bottom-left corner (its
    // middle holds the white scheme strip).
    QImage grab = frame->ColorsPane()->widget()->grab().toImage();
    ASSERT_FALSE(grab.isNull());
    EXPECT_EQ(QColor(grab.pixel(3, grab.height() - 3)), QColor(0xDE, 0xE9, 0xFB));
}

// The whole main window at 1024 x 768 as the X server has it, a document of known shapes open:
// for each look the canvas area equals our own render of the same view (the editor's device
// drawn afresh, the overlays by our painter) within 2 levels, and the three panes show the
// look's colour exactly. Only a real display path shows this.
TEST_F(MainFrameTest, OnAnXDisplayTheWholeWindowShowsOurCanvasAndEachLooksPaneColour) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform (scripts/screenshots.sh)";
    Start(QStringLiteral(PLINDORIA_SOURCE_DIR "/tests/export/data/gradients.pdz"));
    ASSERT_TRUE(services.CallsOf("MessageBox").empty());
    frame->showNormal();
    frame->resize(1024, 768);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->size() == QSize(1024, 768); }, 20000));
    CDesignWnd* canvas = frame->View()->DesignWnd();
    TShapeEditor& editor = shell->Editor();
    ASSERT_GT(editor.GetFrameCharacters().size(), 0u);

    struct Look {
        int id;
        QRgb pane;
    };
    const Look looks[] = {{377, qRgb(0xDE, 0xE9, 0xFB)},
                          {378, qRgb(0xD7, 0xDB, 0xDE)},
                          {379, qRgb(0xE3, 0xE7, 0xEA)},
                          {380, qRgb(0xDD, 0xE2, 0xEC)}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.id);
        frame->Commands().Action(look.id)->trigger();
        frame->Commands().UpdateAll();
        editor.InvalidateView();  // the canvas drawn afresh
        const std::optional<QImage> settled = GrabWhenSettled(
            [&] { return frame->screen()->grabWindow(frame->winId()).toImage().convertToFormat(QImage::Format_RGB32); });
        ASSERT_TRUE(settled) << "the screen did not settle";
        const QImage& window = *settled;
        window.save(QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/mainframe_look%1_xcb.png").arg(look.id));
        ASSERT_EQ(window.size(), QSize(1024, 768));

        QImage ours(canvas->viewport()->size(), QImage::Format_RGB32);
        ours.fill(Qt::black);
        {
            QPainter p(&ours);
            CQtOverlayPainter overlay(p);
            editor.PaintView(overlay);
        }
        const QPoint at = canvas->viewport()->mapTo(frame, QPoint(0, 0));
        ASSERT_TRUE(QRect(QPoint(0, 0), window.size()).contains(QRect(at, ours.size())));
        int largest = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = window.pixel(at.x() + x, at.y() + y), b = ours.pixel(x, y);
                const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b))});
                if (diff > 2 && first.x() < 0) first = QPoint(x, y);
                largest = std::max(largest, diff);
            }
        EXPECT_LE(largest, 2) << "first difference at " << first.x() << "," << first.y();

        for (QDockWidget* pane : {frame->ResourcesPane(), frame->ColorsPane(), frame->EffectsPane()}) {
            QWidget* inside = pane->widget();
            // The Colors pane's middle is its white scheme strip and the Effects pane's its rows:
            // their own background shows in the bottom-left corner.
            const bool filled = pane == frame->ColorsPane() || pane == frame->EffectsPane();
            const QPoint spot = filled ? QPoint(3, inside->height() - 3) : inside->rect().center();
            const QPoint centre = inside->mapTo(frame, spot);
            EXPECT_EQ(window.pixel(centre), look.pane) << pane->objectName().toStdString();
        }
    }
}

TEST_F(MainFrameTest, NoCommandAnswersThatItIsNotYetAvailable) {
    Start();
    // The commands that once only said they were not there yet all have handlers of their own.
    for (int id : {ID_FILE_NEW_FROM_TEMPLATE, ID_HELP_CHECKUPDATE, ID_HELP_UPDATESETTING, ID_APP_ABOUT, ID_HELP_ONLINE,
                   ID_LANGUAGE_CHOOSE, ID_TEXT_FONT})
        EXPECT_TRUE(frame->HasRoute(id)) << id;

    // New From Template goes to the document's window hook ...
    auto& windows = shell->DocumentCommands()->GetHooks().windows;
    const std::function<void()> installed = windows[ID_FILE_NEW_FROM_TEMPLATE];
    int runs = 0;
    windows[ID_FILE_NEW_FROM_TEMPLATE] = [&] { ++runs; };
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands().Action(ID_FILE_NEW_FROM_TEMPLATE)->isEnabled());
    frame->Commands().Action(ID_FILE_NEW_FROM_TEMPLATE)->trigger();
    EXPECT_EQ(runs, 1);
    // ... and without one nothing answers it: disabled, and sent anyway it does nothing.
    windows[ID_FILE_NEW_FROM_TEMPLATE] = nullptr;
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->HasRoute(ID_FILE_NEW_FROM_TEMPLATE));
    EXPECT_FALSE(frame->Commands().Action(ID_FILE_NEW_FROM_TEMPLATE)->isEnabled());
    EXPECT_FALSE(frame->RouteCommand(ID_FILE_NEW_FROM_TEMPLATE));
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());
    windows[ID_FILE_NEW_FROM_TEMPLATE] = installed;

    // A command nobody handles is disabled; the home page opens through the services.
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands().Action(ID_EDIT_ALIGN_LEFT)->isEnabled());
    frame->Commands().Action(ID_HELP_HOMEPAGE)->trigger();
    ASSERT_EQ(services.CallsOf("OpenUrl").size(), 1u);
    EXPECT_EQ(services.CallsOf("OpenUrl")[0].text.rfind("https://", 0), 0u);
}

}  // namespace

namespace {

// Group and Ungroup share one split button of the Home tab, "(Un)Group", which groups several
// objects or ungroups one group; its menu holds both. The ribbon's captions are its own, and its
// tooltips come after half a second, while other windows keep the desktop's delay.
TEST_F(MainFrameTest, TheRibbonGroupsWithASplitButtonAndShowsItsTipsAfterHalfASecond) {
    Start();
    CZvRibbonBar* ribbon = frame->GetRibbonBar();
    ribbon->SetCategory(ribbon->CategoryIndex(kStrCategoryHome));
    EXPECT_EQ(ribbon->Button(kStrCategoryHome, ID_EDIT_GROUP), nullptr);
    EXPECT_EQ(ribbon->Button(kStrCategoryHome, ID_EDIT_UNGROUP), nullptr);
    QToolButton* group = ribbon->Button(kStrCategoryHome, IDC_GROUP_ROOT);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(), QStringLiteral("(Un)Group"));
    EXPECT_EQ(group->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_NE(group->menu(), nullptr);
    QList<QAction*> items = group->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], frame->Commands().Action(ID_EDIT_GROUP));
    EXPECT_EQ(items[1], frame->Commands().Action(ID_EDIT_UNGROUP));

    // Nothing selected: nothing to do. Two shapes: the button groups them, and a group: it
    // ungroups it.
    frame->Commands().UpdateAll();
    EXPECT_FALSE(group->defaultAction()->isEnabled());
    TShapeEditor& editor = shell->Editor();
    std::vector<kepCharacterKey*> keys;
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    ASSERT_NE(library, nullptr);
    kepFrameClip* target = editor.GetCurrentLayer()->clips[0].get();
    for (int32_t x : {0, 3000}) {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
        kepObj* clip = library->Add(std::make_unique<kepMCObj>(std::move(shape)));
        keys.push_back(target->AddInstance(clip, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, 0), kepCxform(), 0, nullptr));
    }
    editor.OnSelectionChanged();
    editor.SelectKey(keys[0], false);
    editor.SelectKey(keys[1], true);
    ASSERT_EQ(editor.GetSelection().size(), 2u);
    frame->Commands().UpdateAll();
    ASSERT_TRUE(group->defaultAction()->isEnabled());
    group->defaultAction()->trigger();
    ASSERT_EQ(editor.GetSelection().size(), 1u);
    frame->Commands().UpdateAll();
    ASSERT_TRUE(group->defaultAction()->isEnabled());
    group->defaultAction()->trigger();
    EXPECT_EQ(editor.GetSelection().size(), 2u);

    ribbon->SetCategory(ribbon->CategoryIndex(kStrCategoryFormat));
    ASSERT_NE(ribbon->Button(kStrCategoryFormat, ID_TOOL_TEXT), nullptr);
    EXPECT_EQ(ribbon->Button(kStrCategoryFormat, ID_TOOL_TEXT)->text(), QStringLiteral("Add Text"));
    ASSERT_NE(ribbon->Button(kStrCategoryView, ID_VIEW_BGCOLOR), nullptr);
    EXPECT_EQ(ribbon->Button(kStrCategoryView, ID_VIEW_BGCOLOR)->text(), QStringLiteral("BG Color"));
    EXPECT_EQ(frame->Commands().Action(ID_EDIT_ALIGN_LEFT)->statusTip(),
              QStringLiteral("Align to left edge of all selected objects."));

    const QList<QToolButton*> buttons = ribbon->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton* b : buttons)
        EXPECT_EQ(b->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, b), CZvRibbonBar::kToolTipDelayMs)
            << b->objectName().toStdString();
    EXPECT_EQ(CZvRibbonBar::kToolTipDelayMs, 500);
    QWidget* canvas = frame->View()->DesignWnd();
    EXPECT_NE(canvas->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, canvas), 500);
}

}  // namespace
