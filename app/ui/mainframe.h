#pragma once
// The main window: ribbon, status bar and three docked panes around the view, which holds the
// canvas. Every command goes through RouteCommand, which offers it to the canvas, the view, the
// document, the frame and the application in that order.
// Thread safety: user-interface thread only.

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "app/ui/commands.h"

class CMainFrame : public QMainWindow, public ICommandRouting {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Puts the canvas window into the view (the frame does not own it beyond Qt's parenting).
    void SetCentralCanvas(QWidget* canvas);
    QWidget* CentralCanvas() const { return m_canvas; }

    bool RouteCommand(int id) override;
    void UpdateCommand(CCmdUI& ui) override;
    CCommandRegistry& Commands() { return *m_commands; }

private:
    QPointer<QWidget> m_canvas;
    std::unique_ptr<CCommandRegistry> m_commands;
};
