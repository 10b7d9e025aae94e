#include "app/ui/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <iterator>
#include <vector>

#include "app/base/frametitle.h"
#include "app/base/looks.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/panecolors.h"
#include "app/ui/panedivider.h"
#include "app/ui/plindoriaview.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "app/ui/statusbar.h"
#include "app/base/ui/uistrings.h"
#include "app/document/document.h"
#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/zoom.h"
#include "canvas/ui/canvasqtinput.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "panels/colorapply.h"
#include "panels/ui/effectsheet.h"
#include "panels/ui/texteffectsdlg.h"
#include "platform/profile.h"
#include "platform/ui/uiutils.h"
#include "platform/ui/waitcursor.h"
#include "platform/uiservices.h"
#include "text/ui/textfontdlg.h"
#include "timeline/charkey.h"

namespace {

// The frame's own commands: the application looks, the effect settings sheet, the text-effects
// pop-up and the text font dialog.
class CFrameCommands final : public ICommandTarget {
public:
    CFrameCommands(CMainFrame& frame, TShapeEditor& editor) : m_frame(frame), m_editor(editor) {}
    bool OnCommand(int id) override {
        if (id == ID_TEXT_FONT) {
            m_frame.OnTextFont();
            return true;
        }
        if (id == ID_TEXT_EFFECT) {
            m_frame.OnTextEffects();
            return true;
        }
        if (id == ID_COLOR_EFFECTS) {
            OnColorEffects();
            return true;
        }
        if (id < ID_VIEW_APPLOOK_FIRST || id > ID_VIEW_APPLOOK_LAST) return false;
        m_frame.OnApplicationLook(id);
        return true;
    }
    bool OnUpdateCommand(CCmdUI& ui) override {
        if (ui.Id() == ID_TEXT_FONT) {
            m_frame.OnUpdateTextFont(ui);
            return true;
        }
        if (ui.Id() == ID_TEXT_EFFECT) {
            m_frame.OnUpdateTextEffects(ui);
            return true;
        }
        if (ui.Id() == ID_COLOR_EFFECTS) {
            ui.Enable(ColorEffectsAvailable());
            return true;
        }
        if (ui.Id() < ID_VIEW_APPLOOK_FIRST || ui.Id() > ID_VIEW_APPLOOK_LAST) return false;
        m_frame.OnUpdateApplicationLook(ui);
        return true;
    }
    bool HasCommand(int id) const override {
        return id == ID_TEXT_FONT || id == ID_TEXT_EFFECT || id == ID_COLOR_EFFECTS ||
               (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST);
    }

private:
    // Color effects: one shape clip or text selected, and no preview holding the editor.
    bool ColorEffectsAvailable() const { return !m_editor.IsPreviewRunning() && IsSelectionColorable(); }
    void OnColorEffects() {
        if (!ColorEffectsAvailable()) return;
        CCustomSheet sheet(m_editor, &m_frame);
        sheet.DoModal();
    }

    CMainFrame& m_frame;
    TShapeEditor& m_editor;
};

}  // namespace

CMainFrame::CMainFrame(TShapeEditor& editor, QWidget* parent)
    : QMainWindow(parent), m_editor(editor), m_commands(std::make_unique<CCommandRegistry>(*this)),
      m_frameTarget(std::make_unique<CFrameCommands>(*this, editor)) {
    setObjectName(QStringLiteral("MainFrame"));
    // Small enough for a laptop's 1366 x 768 screen with a panel and a title bar (the ribbon's
    // pages give way to the width).
    setMinimumSize(kMinimumFrameSize);
    setWindowIcon(QIcon(QStringLiteral(":/images/plindoria.png")));

    // The stored look, before the windows that paint with its colours.
    OnApplicationLook(GetProfile().GetInt(kApplicationLookSection, kApplicationLookEntry, ID_VIEW_APPLOOK_BLUE));

    m_view = new CPlindoriaView(m_editor, this);
    setCentralWidget(m_view);
    m_canvas = m_view->DesignWnd();

    m_ribbon = new CZvRibbonBar(*m_commands, m_editor, this);
    setMenuWidget(m_ribbon);
    m_status = new CZvStatusBar(m_editor, this);
    setStatusBar(m_status);
    InstallUndoRouter(this, this);
    InstallStatusSink(this, this);

    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    m_resources = MakePane(kStrResourcesPane, "Resources", Qt::RightDockWidgetArea);
    m_colors = MakePane(kStrColorsPane, "Colors", Qt::BottomDockWidgetArea);
    m_effects = MakePane(kStrEffectsPane, "Effects", Qt::LeftDockWidgetArea);
    // The Colors and Effects panes keep their sizes: their dividers do not move.
    new CNoReSizePaneDivider(this, {m_colors, m_effects});
    resizeDocks({m_resources, m_effects}, {220, 160}, Qt::Horizontal);
    resizeDocks({m_colors}, {170}, Qt::Vertical);

    for (const bool forward : {true, false}) {
        auto* key = new QAction(this);
        key->setObjectName(forward ? QStringLiteral("NextPartKey") : QStringLiteral("PreviousPartKey"));
        key->setShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6));
        key->setShortcutContext(Qt::WindowShortcut);
        connect(key, &QAction::triggered, this, [this, forward] { FocusNextPart(forward); });
        addAction(key);
    }

    SetDocumentTitle({}, Str(kStrUntitledDocument).toStdString(), false);
    qApp->installEventFilter(this);
    // Command states follow focus, clipboard and application-state changes.
    connect(qApp, &QApplication::focusChanged, m_commands.get(), &CCommandRegistry::ScheduleUpdate);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A control that was disabled while it had the keyboard (a pane's, when the selection
        // changed) hands it to the canvas rather than to the next control, which may be a text
        // field that would take the document's keys.
        if (old != nullptr && !old->isEnabled() && now != nullptr && now != m_canvas && now->window() == this &&
            old->window() == this && m_canvas != nullptr && m_canvas->isVisible()) {
            m_canvas->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (now != nullptr && now->window() == this) m_lastFocus = now;
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, m_commands.get(), &CCommandRegistry::ScheduleUpdate);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, m_commands.get(), &CCommandRegistry::ScheduleUpdate);
    m_commands->ScheduleUpdate();
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    // The children outlive this part of the frame.
    InstallUndoRouter(this, nullptr);
    InstallStatusSink(this, nullptr);
}

QDockWidget* CMainFrame::MakePane(int captionId, const char* name, Qt::DockWidgetArea area) {
    auto* pane = new QDockWidget(Str(captionId), this);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* page = new QWidget(pane);
    page->setObjectName(QString::fromLatin1(name) + QStringLiteral("Page"));
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, CPaneColors::GetInstance().Color(0));
    page->setPalette(colours);
    page->setMinimumSize(60, 40);
    pane->setWidget(page);
    addDockWidget(area, pane);
    return pane;
}

void CMainFrame::SetCentralCanvas(QWidget* canvas) {
    if (!canvas || canvas == m_canvas) return;
    auto* layout = m_view->layout();
    if (m_canvas) {
        layout->removeWidget(m_canvas);
        m_canvas->hide();
    }
    canvas->setParent(m_view);
    layout->addWidget(canvas);
    canvas->show();
    m_canvas = canvas;
}

CCommandRouter CMainFrame::Router() {
    // The view exists from the frame's construction on; during it, commands skip it.
    ICommandTarget* view = m_view ? &m_view->CommandTarget() : nullptr;
    return CCommandRouter({m_canvasTarget, view, m_documentTarget, m_frameTarget.get(), m_applicationTarget,
                           &RegisteredUiCommands()});
}

bool CMainFrame::RouteCommand(int id) { return Router().Execute(id); }

void CMainFrame::RouteUndo(bool redo) { RouteCommand(redo ? ID_EDIT_REDO : ID_EDIT_UNDO); }

void CMainFrame::ShowStatus(const QString& text) {
    if (m_status != nullptr) m_status->SetPaneText(0, text, true);
}

bool CMainFrame::HasRoute(int id) { return Router().HasCommand(id); }

void CMainFrame::UpdateCommand(CCmdUI& ui) { Router().Update(ui); }

void CMainFrame::OnUpdateTextFont(CCmdUI& ui) {
    // The dialog changes the characters of a text edited in place, else the first selected item
    // when it is a text, and never while a preview shows a change on the document.
    bool enable = m_textFontContext != nullptr && !m_editor.IsPreviewRunning();
    const CZvFontHolder* fonts = CZvFontHolder::Existing();
    if (enable && (fonts == nullptr || !fonts->IsEditingText())) {
        kepCharacterList& selection = m_editor.GetSelection();
        const kepCharacter* first = selection.empty() ? nullptr : selection[0];
        const kepObj* object = first != nullptr && first->kind == kepCharacter::kKey && first->key != nullptr
                                   ? first->key->GetObject()
                                   : nullptr;
        enable = object != nullptr && object->GetType() == kepObjText;
    }
    ui.Enable(enable);
}

void CMainFrame::OnTextFont() {
    CCmdUI state(ID_TEXT_FONT);
    OnUpdateTextFont(state);
    if (!state.IsEnabled()) return;
    CTextFontDlg dialog(m_textFontContext(), this);
    dialog.exec();
    m_editor.InvalidateView();
    m_commands->ScheduleUpdate();
}

void CMainFrame::SetDocumentTitle(const std::string& path, const std::string& title, bool modified) {
    // The program's name and an untitled document's name in the language in effect.
    const std::string program = Str(kStrDocumentStrings).section(QLatin1Char('\n'), 0, 0).toStdString();
    const std::string shown = path.empty() ? Str(kStrUntitled).toStdString() : title;
    setWindowTitle(QString::fromStdString(MakeFrameTitle(program, path, shown, modified)));
}

void CMainFrame::OnApplicationLook(int id) {
    // Every window repaints in the new colours.
    const CQtWaitCursor wait;
    m_look = NormalizeLook(id);
    CPaneColors& colors = CPaneColors::GetInstance();
    colors.SetColors(LookPaneColors(m_look));
    const QPalette palette = colors.MakePalette(QApplication::style()->standardPalette());
    QApplication::setPalette(palette);
    setPalette(palette);
    for (QDockWidget* pane : {m_resources, m_colors, m_effects}) {
        if (pane && pane->widget()) {
            QPalette page = pane->widget()->palette();
            page.setColor(QPalette::Window, colors.Color(0));
            pane->widget()->setPalette(page);
        }
    }
    GetProfile().WriteInt(kApplicationLookSection, kApplicationLookEntry, m_look);
    update();
    emit lookChanged(m_look);
}

void CMainFrame::OnUpdateApplicationLook(CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(ui.Id() == m_look ? 1 : 0);
}

void CMainFrame::OnTextEffects() {
    if (m_editor.IsPreviewRunning()) return;
    CDesignWnd* canvas = m_view->DesignWnd();
    auto* input = dynamic_cast<CCanvasQtInput*>(canvas->InputSink());
    CTextEffectsDlg popup(m_editor, this, [input] {
        if (input != nullptr) input->PostDeferredUpdate();
    });
    if (!popup.Init()) return;
    // Under the ribbon button that opened it; without one on show (a key), over the canvas at its
    // top left corner.
    for (QObject* object : m_commands->Action(ID_TEXT_EFFECT)->associatedObjects()) {
        auto* button = qobject_cast<QWidget*>(object);
        if (button == nullptr || !button->isVisible() || button->window() != this) continue;
        popup.Run(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()), PopupSide::kBelow);
        RestoreFocus();
        return;
    }
    popup.Run(QRect(canvas->viewport()->mapToGlobal(QPoint(7, 8)), QSize(1, 0)), PopupSide::kRight);
    RestoreFocus();
}

void CMainFrame::OnUpdateTextEffects(CCmdUI& ui) {
    kepCharacterList& selection = m_editor.GetSelection();
    bool oneText = selection.size() == 1 && selection[0]->kind == kepCharacter::kKey && selection[0]->key != nullptr;
    if (oneText) {
        const kepObj* object = selection[0]->key->GetObject();
        oneText = object != nullptr && object->IsKindOf(kepObjText);
    }
    ui.Enable(oneText && !m_editor.IsPreviewRunning());
}

bool CMainFrame::ZoomByWheel(int angleDelta) {
    if (angleDelta == 0) return false;
    m_editor.SetZoom(WheelZoomPercent(m_editor.GetZoom(), angleDelta));
    m_commands->ScheduleUpdate();
    return true;
}

namespace {

// True when the widget is the part or inside it (a floating pane is a window of its own).
bool IsWithin(const QWidget* widget, const QWidget* part) {
    for (; widget != nullptr; widget = widget->parentWidget())
        if (widget == part) return true;
    return false;
}

// The first control of a pane the Tab key reaches, or null.
QWidget* FirstTabStop(QWidget* page) {
    if (page == nullptr) return nullptr;
    int guard = 0;
    for (QWidget* w = page->nextInFocusChain(); w != nullptr && w != page && ++guard < 100000; w = w->nextInFocusChain()) {
        if (!IsWithin(w, page)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()) return w;
    }
    return nullptr;
}

}  // namespace

void CMainFrame::FocusNextPart(bool forward) {
    const std::vector<QWidget*> parts = {m_ribbon, m_effects, m_canvas.data(), m_resources, m_colors};
    const int count = static_cast<int>(parts.size());
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (parts[static_cast<size_t>(i)] != nullptr && IsWithin(QApplication::focusWidget(), parts[static_cast<size_t>(i)]))
            current = i;
    for (int step = 1; step <= count; ++step) {
        const int index = current < 0 ? (forward ? step - 1 : count - step) : ((current + (forward ? step : -step)) % count + count) % count;
        QWidget* part = parts[static_cast<size_t>(index)];
        if (part == nullptr || !part->isVisible()) continue;
        QWidget* target = nullptr;
        if (part == m_ribbon)
            target = m_ribbon->Categories();
        else if (part == m_canvas)
            target = part;
        else if (auto* pane = qobject_cast<QDockWidget*>(part))
            target = FirstTabStop(pane->widget());
        if (target == nullptr || !target->isVisible() || !target->isEnabled()) continue;
        target->activateWindow();
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

QWidget* CMainFrame::LastFocus() const {
    QWidget* widget = m_lastFocus.data();
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled() || widget->window() != this)
        widget = m_canvas.data();
    return widget;
}

void CMainFrame::RestoreFocus() {
    m_focusRestorePending = false;
    if (!isVisible() || isMinimized()) return;
    // Another dialog or pop-up still up keeps the keyboard; so does any window that took it.
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return;
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->isVisible()) return;
    QWidget* target = LastFocus();
    activateWindow();
    if (target != nullptr) target->setFocus(Qt::ActiveWindowFocusReason);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // A dialog, menu or pop-up closing: without a window manager (and with some) nothing hands the
    // keyboard back, so the frame takes it at the next turn when nobody else has.
    if (event->type() == QEvent::Hide && watched != this && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Dialog || type == Qt::Popup || type == Qt::Sheet) && !m_focusRestorePending) {
            m_focusRestorePending = true;
            QTimer::singleShot(0, this, &CMainFrame::RestoreFocus);
        }
    }
    // A window of ours without a modal loop (the SWF resources window, a progress window) gets the
    // keyboard when it shows, so that Esc reaches it: without a window manager nothing else gives
    // it (Qt activates modal dialogs itself). Only while the user works in this program.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Dialog || type == Qt::Sheet) &&
            !widget->testAttribute(Qt::WA_ShowWithoutActivating)) {
            QTimer::singleShot(0, widget, [widget] {
                if (!widget->isVisible() || widget->isActiveWindow() || QApplication::activePopupWidget() != nullptr ||
                    QGuiApplication::applicationState() != Qt::ApplicationActive)
                    return;
                widget->activateWindow();
            });
        }
    }
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if ((wheel->modifiers() & Qt::ControlModifier) && widget->window() == this) {
            ZoomByWheel(wheel->angleDelta().y());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_closeWithoutAsking && m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    SavePlacement();
    event->accept();
}

void CMainFrame::SavePlacement() {
    SaveWindowPlacement(this, kMainWndPlacement);
    GetProfile().WriteString(kMainWndSection, "DockState", saveState().toBase64().toStdString());
}

void CMainFrame::RestorePlacement() {
    // The stored rectangle comes back on the screen; with nothing stored the window is maximised.
    RestoreWindowPlacement(this, kMainWndPlacement);
    if (const auto state = GetProfile().ReadString(kMainWndSection, "DockState")) {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*state));
        if (!bytes.isEmpty()) restoreState(bytes);
    }
    // The panes stay docked and visible whatever the stored layout says.
    for (QDockWidget* pane : {m_resources, m_colors, m_effects}) pane->show();
    show();
}
