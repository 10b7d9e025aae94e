#pragma once
// The program's shell started offscreen from no settings at all, with the scripted services.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTest>

#include <memory>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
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
