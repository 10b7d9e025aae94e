#pragma once
// The program's shell started offscreen from no settings at all, with the scripted services.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QString>
#include <QTest>

#include <memory>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "app/ui/ribbonbar.h"
#include "canvas/ui/designwnd.h"
#include "platform/ui/modalinputloop.h"
#include "platform/ui/qtprofile.h"

class ShellTest : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        QFile::remove(CQtProfile().FileName());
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
};

// The real program started offscreen from no settings, its Home page showing and the canvas
// focused; mouse events go straight to the canvas's viewport.
class ProgramOnHomeTest : public test_files::TempFolder {
protected:
    static constexpr int kHome = 4000;

    void SetUp() override {
        TempFolder::SetUp();
        QFile::remove(CQtProfile().FileName());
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

    std::unique_ptr<CPlindoriaAppUi> shell;
    CMainFrame* frame = nullptr;
    CDesignWnd* canvas = nullptr;
    CZvRibbonBar* ribbon = nullptr;
};
