// The canvas window's display: the editor's picture and overlays on the viewport, the scroll
// bars, the client size.

#include "canvas/ui/designwnd.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "editor/shapeeditor.h"
#include "platform/ui/modalinputloop.h"
#include "platform/ui/overlaypainterqt.h"

CDesignWnd::CDesignWnd(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("DesignWnd"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The picture covers the viewport: no background erase, and a paint that draws nothing
    // (repainting locked) keeps what was shown.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    // Both bars start with the range 0 .. 10, page 1, position 0.
    for (bool vertical : {false, true})
        SetScrollBar(vertical, TScrollBarState{0, 10, 1, 0}, false);
}

CDesignWnd::~CDesignWnd()
{
    if (editor_ != nullptr && (editor_->GetCanvasWindow() == this || editor_->GetCanvasWindow() == toolsWindow_))
        editor_->SetToolsWindow(nullptr);
}

void CDesignWnd::SetEditor(TShapeEditor* editor)
{
    if (editor == editor_)
        return;
    if (editor_ != nullptr && (editor_->GetCanvasWindow() == this || editor_->GetCanvasWindow() == toolsWindow_))
        editor_->SetToolsWindow(nullptr);
    editor_ = editor;
    initialised_ = false;
    if (editor_ != nullptr)
        InitView();
    viewport()->update();
}

void CDesignWnd::InitView()
{
    if (editor_ == nullptr)
        return;
    initialised_ = false;
    editor_->SetToolsWindow(ToolsWindow());
    editor_->SetClientSize(viewport()->width(), viewport()->height());
    const TViewState fit = editor_->GetFitViewState(1);
    editor_->SetViewState(&fit, false);
    initialised_ = true;
    placed_ = EditorView();  // the fit view has the stage in the middle
    editor_->InvalidateView();
    viewport()->update();
}

RECT CDesignWnd::ClientRect() const { return RECT{0, 0, viewport()->width(), viewport()->height()}; }

void CDesignWnd::Invalidate(const RECT* client)
{
    if (client == nullptr) {
        viewport()->update();
        return;
    }
    const int32_t l = std::min(client->left, client->right), r = std::max(client->left, client->right);
    const int32_t t = std::min(client->top, client->bottom), b = std::max(client->top, client->bottom);
    const QRect area = QRect(QPoint(l, t), QPoint(r - 1, b - 1)) & viewport()->rect();
    if (!area.isEmpty())
        viewport()->update(area);
}

// ---- ICanvasWindow ----

void CDesignWnd::SetScrollBar(bool vertical, const TScrollBarState& state, bool /*redraw: Qt repaints the bar*/)
{
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int32_t page = std::max(state.page, 1);
    // A page of p over minimum .. maximum leaves maximum − p + 1 as the last position.
    const int64_t last = std::max<int64_t>(state.minimum, int64_t{state.maximum} - page + 1);
    ++settingBars_;
    bar->setRange(state.minimum, static_cast<int32_t>(last));
    bar->setPageStep(page);
    bar->setSingleStep(kLineStep);
    bar->setValue(std::clamp<int64_t>(state.position, state.minimum, last));
    --settingBars_;
}

bool CDesignWnd::HasKeyboardFocus() const { return hasFocus() || viewport()->hasFocus(); }

IOverlayPainter* CDesignWnd::BeginPaint()
{
    // Asked again from inside the paint (a tool's feedback asking for a repaint): the paint in
    // progress shows the present state already; a nested frame or another paint would only
    // repeat it, or never end.
    if (painting_ != nullptr)
        return nullptr;
    // Never drawn outside the paint event: painting now is repainting soon.
    viewport()->update();
    return nullptr;
}

void CDesignWnd::EndPaint(IOverlayPainter* /*painter: the paint event ends it*/) {}

// ---- events ----

bool CDesignWnd::OfferInput(QWidget* receiver, QEvent* event)
{
    if (sink_ == nullptr || !CModalInputLoop::IsInputEvent(event))
        return false;
    if (!sink_->CanvasInput(receiver, event))
        return false;
    event->accept();
    return true;
}

bool CDesignWnd::event(QEvent* event)
{
    if (OfferInput(this, event))
        return true;
    return QAbstractScrollArea::event(event);
}

bool CDesignWnd::viewportEvent(QEvent* event)
{
    if (OfferInput(viewport(), event))
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

void CDesignWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (!initialised_ || editor_ == nullptr || editor_->GetDevice() == nullptr || !editor_->GetDevice()->HasBitmap()) {
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        return;
    }
    // What the back buffer does not reach (a viewport not yet given to the editor).
    const CVGDevice& device = *editor_->GetDevice();
    const QRegion outside = QRegion(event->rect()) - QRegion(0, 0, device.Width(), device.Height());
    for (const QRect& r : outside)
        painter.fillRect(r, palette().color(QPalette::Window));

    CQtOverlayPainter overlay(painter);
    painting_ = &overlay;
    struct Reset {
        CQtOverlayPainter*& painting;
        ~Reset() { painting = nullptr; }
    } reset{painting_};
    editor_->PaintView(overlay);
    ++paintCount_;
}

void CDesignWnd::SizeEditor()
{
    if (!initialised_ || editor_ == nullptr)
        return;
    // The stage stays in the middle while the view is where the window placed it; a view the
    // user scrolled or zoomed is kept.
    if (placed_ && EditorView() == *placed_) {
        CenterStage();
        return;
    }
    placed_.reset();
    editor_->SetClientSize(viewport()->width(), viewport()->height());
    viewport()->update();
}

void CDesignWnd::CenterStage()
{
    if (editor_ == nullptr)
        return;
    editor_->SetClientSize(viewport()->width(), viewport()->height());
    editor_->CenterStage();
    placed_ = EditorView();
    viewport()->update();
}

CDesignWnd::PlacedView CDesignWnd::EditorView() const
{
    // The place on the stage: zoom and scroll origin (the extent follows the client size).
    const TViewState view = editor_->GetViewState();
    return PlacedView{view.zoom, view.originX, view.originY};
}

void CDesignWnd::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    SizeEditor();
}

void CDesignWnd::scrollContentsBy(int dx, int dy)
{
    // The bars' own changes (the user's line, page, drag, top and bottom actions) scroll the
    // editor by the difference; the editor's settings of the bars come back here and are its own.
    if (settingBars_ > 0 || !initialised_ || editor_ == nullptr)
        return;
    if (dx != 0)
        editor_->OnHScroll(-dx);
    if (dy != 0)
        editor_->OnVScroll(-dy);
    viewport()->update();
}

void CDesignWnd::RepaintOnFocusChange()
{
    // The overlays' pens follow the keyboard focus.
    if (initialised_ && editor_ != nullptr && editor_->IsDocumentOpen())
        viewport()->update();
}

void CDesignWnd::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RepaintOnFocusChange();
}

void CDesignWnd::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    RepaintOnFocusChange();
}

void CDesignWnd::wheelEvent(QWheelEvent* event)
{
    // Ctrl with the wheel zooms: the main frame's, so it travels on to the parent.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
