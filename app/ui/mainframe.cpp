#include "app/ui/mainframe.h"

#include <QVBoxLayout>

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_commands(std::make_unique<CCommandRegistry>(*this)) {
    setMinimumSize(900, 760);
    SetCentralCanvas(new QWidget(this));
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetCentralCanvas(QWidget* canvas) {
    m_canvas = canvas;
    setCentralWidget(canvas);
}

bool CMainFrame::RouteCommand(int id) {
    CCommandRouter router({&RegisteredUiCommands()});
    return router.Execute(id);
}

void CMainFrame::UpdateCommand(CCmdUI& ui) {
    CCommandRouter router({&RegisteredUiCommands()});
    router.Update(ui);
}
