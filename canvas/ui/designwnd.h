#pragma once
// The canvas window: a scroll area whose viewport shows the editor's view. The editor owns the
// picture (back buffer, zoom, scroll origin); the window blits it, paints the overlays over it,
// keeps the scroll bars in step with the editor and gives the editor its size.
// Thread safety: none; user-interface thread only.

#include <QAbstractScrollArea>

#include <cstdint>

class TShapeEditor;

class CDesignWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CDesignWnd(QWidget* parent = nullptr);
    ~CDesignWnd() override;

    // The editor shown (not owned: the process's editor, which outlives the window); null for none.
    void SetEditor(TShapeEditor* editor);
    TShapeEditor* Editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TShapeEditor* editor_ = nullptr;  // non-owning: see SetEditor
};
