/*
 * Applies the zoom commands to the shape editor and keeps their check marks in step with it. The
 * command table joins ids to a handler that changes the zoom and an update routine that sets the
 * state, and m_target offers that table to the command routing. The view stores no zoom of its
 * own; the editor holds it, and the checks are worked out from it afresh.
 */
#include "app/ui/plindoriaview.h"

#include <QVBoxLayout>

#include <iterator>

#include "app/base/command_ids.h"
#include "app/ribbon/ribbonpreview.h"
#include "app/ribbon/zoom.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"

namespace {

// One row covers the whole preset range, so its two methods use the id they receive to tell the
// presets apart.
const CommandEntry<CPlindoriaView> kViewCommands[] = {
    {ID_VIEW_ZOOMIN, ID_VIEW_ZOOMIN, &CPlindoriaView::OnZoomIn, &CPlindoriaView::OnUpdateAlwaysEnabled},
    {ID_VIEW_ZOOMOUT, ID_VIEW_ZOOMOUT, &CPlindoriaView::OnZoomOut, &CPlindoriaView::OnUpdateAlwaysEnabled},
    {ID_VIEW_FIT, ID_VIEW_FIT, &CPlindoriaView::OnFit, &CPlindoriaView::OnUpdateFit},
    {ID_VIEW_ZOOM_FIRST, ID_VIEW_ZOOM_LAST, &CPlindoriaView::OnZoomPreset, &CPlindoriaView::OnUpdateZoomPreset},
};

}  // namespace

CPlindoriaView::CPlindoriaView(TShapeEditor& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_canvas(new CDesignWnd(this)),
      m_target(*this, kViewCommands, std::size(kViewCommands)) {
    setObjectName(QStringLiteral("PlindoriaView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    m_canvas->setFrameShape(QFrame::StyledPanel);
    m_canvas->setFrameShadow(QFrame::Sunken);
}

CPlindoriaView::~CPlindoriaView() = default;

void CPlindoriaView::OnZoomIn(int) { m_editor.SetZoom(ZoomInPercent(m_editor.GetZoom())); }

void CPlindoriaView::OnZoomOut(int) { m_editor.SetZoom(ZoomOutPercent(m_editor.GetZoom())); }

// Computed from the present sizes on each call, so the Fit check follows a resized canvas or
// stage.
double CPlindoriaView::FitScaleNow() const {
    const POINT client = m_editor.GetCanvasSize();
    const POINT stage = m_editor.GetStageSize();
    return FitScale(client.x, client.y, stage.x, stage.y);
}

void CPlindoriaView::OnFit(int) {
    const double scale = FitScaleNow();
    // Without a positive scale there is nothing to fit to; zoom and stage position stay as they
    // are.
    if (scale <= 0.0) return;
    m_editor.SetZoom(FitPercent(scale));
    m_editor.CenterStage();
}

void CPlindoriaView::OnZoomPreset(int id) {
    // Through the ribbon's previewer: it ends a zoom preview of the menus and forgets the zoom it
    // would restore.
    if (CZvCmdPreViewer* previewer = CZvCmdPreViewer::Existing(); previewer != nullptr && &previewer->Editor() == &m_editor) {
        previewer->ApplyZoom(ZoomPresetScale(id));
        return;
    }
    // No previewer serves this editor, so the flag is cleared here; while it is set, the update
    // routines below set no check.
    m_editor.SetPreviewRunning(false);
    m_editor.SetZoom(ZoomPresetPercent(id));
}

void CPlindoriaView::OnUpdateAlwaysEnabled(CCmdUI& ui) { ui.Enable(true); }

void CPlindoriaView::OnUpdateZoomPreset(CCmdUI& ui) {
    ui.Enable(true);
    if (!m_editor.IsPreviewRunning()) ui.SetCheck(ZoomMatches(m_editor.GetZoom(), ZoomPresetScale(ui.Id())) ? 1 : 0);
}

void CPlindoriaView::OnUpdateFit(CCmdUI& ui) {
    ui.Enable(true);
    if (!m_editor.IsPreviewRunning()) ui.SetCheck(ZoomMatches(m_editor.GetZoom(), FitScaleNow()) ? 1 : 0);
}
