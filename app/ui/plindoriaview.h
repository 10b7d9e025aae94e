#pragma once
// The view of the main window: it holds only the canvas window, which fills it, and answers the
// zoom commands (Zoom In, Zoom Out, Fit and the presets).
// Thread safety: user-interface thread only.

#include <QWidget>

#include "app/commands/commandrouting.h"

class CDesignWnd;
class TShapeEditor;

class CPlindoriaView : public QWidget {
    Q_OBJECT
public:
    // editor: the process's editor (not owned; outlives the view).
    explicit CPlindoriaView(TShapeEditor& editor, QWidget* parent = nullptr);
    ~CPlindoriaView() override;

    CDesignWnd* DesignWnd() const { return m_canvas; }
    ICommandTarget& CommandTarget() { return m_target; }

    void OnZoomIn(int id);
    void OnZoomOut(int id);
    void OnFit(int id);
    void OnZoomPreset(int id);
    void OnUpdateAlwaysEnabled(CCmdUI& ui);
    void OnUpdateZoomPreset(CCmdUI& ui);
    void OnUpdateFit(CCmdUI& ui);

private:
    double FitScaleNow() const;

    TShapeEditor& m_editor;
    CDesignWnd* m_canvas;  // owned by Qt as a child
    CTableCommandTarget<CPlindoriaView> m_target;
};
