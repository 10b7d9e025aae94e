#pragma once
// The dividers of the panes that keep their size: the main window's separators beside those panes,
// while they are docked, show no sizing cursor and cannot be dragged (the Effects pane's column of
// buttons and the Colors pane's strip have the sizes their pages give them). The separators of the
// other panes (the Resources pane) work as usual, and so does a drag begun on one of them that
// passes over a fixed divider.
// Thread safety: user-interface thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <vector>

class QDockWidget;
class QMainWindow;

class CNoReSizePaneDivider : public QObject {
    Q_OBJECT
public:
    // Watches the frame's own pointer events (the separators are the frame's); the object is a
    // child of the frame. panes: docks of the frame that are not resized.
    CNoReSizePaneDivider(QMainWindow* frame, const std::vector<QDockWidget*>& panes);
    // Whether the frame's point lies on a separator beside one of the panes while it is docked.
    bool IsFixedDivider(QPoint point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes back a sizing cursor the frame may show from a separator it left.
    void PlainCursor();

    QMainWindow* m_frame;  // the parent
    std::vector<QPointer<QDockWidget>> m_panes;
    bool m_otherDrag = false;  // a press the frame took (another separator's drag) is held
};
