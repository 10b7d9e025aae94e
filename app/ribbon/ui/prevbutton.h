#pragma once
// The ribbon's preset buttons (Rotate, Opacity, Auto Fit, Zoom In, Zoom Out): a button with a
// menu of preset commands whose items preview on the document while the pointer rests on them.
// Resting on an enabled item reports it highlighted; leaving the menu or closing it reports the
// un-highlight of the item last reported; clicking an item triggers its command (the command then
// commits the preview when it was made for that item). The reports go to the ribbon's preview
// protocol through the sink given at construction.
// Thread safety: user-interface thread only.

#include <QToolButton>

#include <functional>

#include "app/ribbon/ribbonpreview.h"

class QAction;
class QMenu;

class CZvPrevButton : public QToolButton {
    Q_OBJECT
public:
    // sink(item, highlighted): a highlight change of a preset item.
    using Sink = std::function<void(const PreviewItem& item, bool highlighted)>;
    CZvPrevButton(Sink sink, QWidget* parent = nullptr);
    ~CZvPrevButton() override;

    // Makes menu the button's preset menu (the button does not take it over: it is a child of the
    // button already) and watches its items.
    void ConvertSubItems(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnHovered(QAction* action);
    void EndHighlight();

    Sink m_sink;
    QMenu* m_menu = nullptr;
    PreviewItem m_highlighted;  // kind None: nothing highlighted
};
