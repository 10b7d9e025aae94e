#pragma once
// The program's shell started offscreen from no settings at all, with the scripted services.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRect>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/modal_watchdog.h"
#include "../support/template_fixtures.h"
#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "library/ui/dlgtemplates.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "platform/ui/modalinputloop.h"
#include "platform/ui/qtprofile.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

// A start without a file offers the template chooser while "Templates"/"Show at Startup" is set
// (1 when unset) and a templates folder is there. The shell tests start with it switched off in the
// profile, so that no modal chooser waits whatever the program folder holds; a test of the chooser
// at start-up leaves the profile as it is.
inline void SwitchOffStartupTemplates() {
    CQtProfile profile;
    profile.WriteInt(kTemplatesSection, kShowAtStartupEntry, 0);
    profile.Sync();
}

// One installed template (category "Logo", wide.pdz) in the program folder <programFolder>, which
// the program reads as its own until the returned guard goes.
struct InstalledTemplate {
    InstalledTemplate() = default;
    InstalledTemplate(const InstalledTemplate&) = delete;
    InstalledTemplate& operator=(const InstalledTemplate&) = delete;
    ~InstalledTemplate() { SetAppFolder(std::string()); }
};
[[nodiscard]] inline std::unique_ptr<InstalledTemplate> InstallOneTemplate(const std::string& programFolder) {
    std::filesystem::create_directories(programFolder + "/Templates/01_Logo");
    templatetest::WriteBytes(programFolder + "/Templates/01_Logo/wide.pdz",
                             templatetest::TemplateBytes(640, 200, 0x00FFFF, 0, 0, 100, kepColor(255, 0, 0, 255)));
    SetAppFolder(programFolder);
    return std::make_unique<InstalledTemplate>();
}

#ifdef PLINDORIA_PROGRAM
// The build's program folder (its fonts beside the program) read as the program's own while the
// object lives; a fixture holds one as a member, so it spans SetUp to TearDown. Only the test
// programs that are told where the program is built have it.
struct ProgramFolderInUse {
    ProgramFolderInUse() {
        const std::string program = PLINDORIA_PROGRAM;
        SetAppFolder(program.substr(0, program.rfind('/')));
    }
    ~ProgramFolderInUse() { SetAppFolder(std::string()); }
    ProgramFolderInUse(const ProgramFolderInUse&) = delete;
    ProgramFolderInUse& operator=(const ProgramFolderInUse&) = delete;
};
#endif

class ShellTest : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        QFile::remove(CQtProfile().FileName());
        if (!keepStartupTemplates) SwitchOffStartupTemplates();
    }
    void TearDown() override {
        if (shell) shell->ExitInstance();
        shell.reset();
        TempFolder::TearDown();
    }

    // Starts the shell with the file as its first document (none: a new one) and waits for the
    // window.
    void Start(const QString& file = QString()) {
        shell = std::make_unique<CPlindoriaAppUi>();
        ASSERT_TRUE(shell->InitInstance(file));
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->Commands().UpdateAll();
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    std::unique_ptr<CPlindoriaAppUi> shell;
    CMainFrame* frame = nullptr;
    // Set by a test's constructor: the profile keeps the chooser at start-up as it is.
    bool keepStartupTemplates = false;
};

// The real program started offscreen from no settings, its Home page showing and the canvas
// focused; mouse events go straight to the canvas's viewport.
class ProgramOnHomeTest : public test_files::TempFolder {
protected:
    static constexpr int kHome = 4000;

    void SetUp() override {
        TempFolder::SetUp();
        QFile::remove(CQtProfile().FileName());
        SwitchOffStartupTemplates();
    }
    void TearDown() override {
        CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
        if (shell) shell->ExitInstance();
        shell.reset();
        TempFolder::TearDown();
    }

    void Start() {
        shell = std::make_unique<CPlindoriaAppUi>();
        ASSERT_TRUE(shell->InitInstance(QString()));
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        canvas = frame->View()->DesignWnd();
        ribbon = frame->GetRibbonBar();
        ribbon->SetCategory(ribbon->CategoryIndex(kHome));
        canvas->setFocus();
        QApplication::processEvents();
        frame->Commands().UpdateAll();
    }

    TShapeEditor& Editor() { return shell->Editor(); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* vp = canvas->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &event);
    }

    kepLibrary* Library() { return kepDataKeeper::GetInstance()->GetDocumentLibrary(); }
    // The current layer's first clip, where placed objects go.
    kepFrameClip* Clip() { return Editor().GetCurrentLayer()->clips[0].get(); }
    size_t History() { return Editor().GetCommands().GetCount(); }

    // The document as its file stores it (bounds brought up to date first, as drawing would).
    std::vector<uint8_t> DocumentBytes() {
        CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
        kepLibrary* lib = Library();
        if (doc == nullptr || doc->GetSettings() == nullptr || lib == nullptr) return {};
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        oBinStream out;
        WriteDocumentFile(out, *doc->GetSettings(), *lib);
        return out.GetBuffer();
    }

    // Clicks a tool's button on the Home page and gives the canvas the focus back.
    void ChooseTool(int32_t tool) {
        QToolButton* button = ribbon->Button(kHome, ID_TOOL_FIRST + tool);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        ASSERT_EQ(Editor().GetCurrentToolId(), tool);
        canvas->setFocus();
        QApplication::processEvents();
    }

    // A press at `from`; the moves; then, once the tool has seen them and the drag still runs,
    // `during`, and Esc or a release at the last point. Returns when the drag is over.
    void Drag(QPoint from, std::vector<QPoint> moves, bool escape = false, std::function<void()> during = {}) {
        ModalWatchdog watchdog;
        watchdog.Start();
        const QPoint last = moves.empty() ? from : moves.back();
        QTimer::singleShot(0, [&] {
            for (const QPoint& p : moves) Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            // The next turn runs after the drag loop has handed the moves to the tool.
            QTimer::singleShot(0, [&] {
                if (during) during();
                if (escape) {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(canvas->viewport(), &esc);
                } else {
                    Mouse(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
                }
            });
        });
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        watchdog.Stop();
        QApplication::processEvents();
        ASSERT_FALSE(watchdog.Fired()) << "the drag did not end";
    }
    void ClickCanvas(QPoint at) { Drag(at, {}); }

    // A key as the window system delivers it: to the window, then to whatever has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frame->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }

    // Clicks, then double-clicks, the first point of the area (canvas pixels, row by row) where an
    // object of the frame is hit, as the user opens a placed text for editing in place. The point,
    // or (-1, -1) when nothing is hit there (nothing is clicked then).
    QPoint DoubleClickObjectIn(QRect area) {
        QPoint at(-1, -1);
        for (int y = area.top(); y <= area.bottom() && at.x() < 0; ++y)
            for (int x = area.left(); x <= area.right() && at.x() < 0; ++x)
                if (Editor().HitTestFrame(POINT{x, y}) != nullptr) at = QPoint(x, y);
        if (at.x() < 0) return at;
        ClickCanvas(at);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        return at;
    }

    std::unique_ptr<CPlindoriaAppUi> shell;
    CMainFrame* frame = nullptr;
    CDesignWnd* canvas = nullptr;
    CZvRibbonBar* ribbon = nullptr;
};
