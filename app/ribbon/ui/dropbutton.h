#pragma once
// A ribbon button with a menu of values from a DropItemTable (the letter-space button): one
// item per table entry, a separator before "More...". Picking an item selects it in the table
// and sends the table's command; before the menu opens the owner refreshes the table, and each
// item shows a check mark exactly when the table checks it. Resting on an item reports it
// highlighted to the sink (as the preset buttons do), kind given at construction.
// Thread safety: user-interface thread only.

#include <QToolButton>

#include <functional>

#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/ribbonpreview.h"

class QAction;
class QMenu;

class CZvDropButton : public QToolButton {
    Q_OBJECT
public:
    using Sink = std::function<void(const PreviewItem& item, bool highlighted)>;
    // table: not owned, outlives the button. send(commandId): the command of a picked item.
    CZvDropButton(DropItemTable& table, PreviewKind kind, Sink sink, std::function<void(int)> send,
                  QWidget* parent = nullptr);
    ~CZvDropButton() override;

    // Rebuilds the items from the table.
    void SetItems();
    // A valid index marks the table clicked and selects the item.
    bool SelectItem(int index) { return m_table->SelectItem(index); }
    void RefreshSelection() { m_table->RefreshSelection(); }
    const DropItem* GetItem(int index) const;
    const DropItem* GetSelectedItem() const { return GetItem(m_table->selected); }
    void SelectValue(int32_t value, int customIndex) { m_table->SelectValue(value, customIndex); }
    QMenu* Menu() const { return m_menu; }
    // Runs before the menu shows (the owner refreshes the table there).
    void SetBeforeShow(std::function<void()> beforeShow) { m_beforeShow = std::move(beforeShow); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateChecks();
    void EndHighlight();

    DropItemTable* m_table;
    PreviewKind m_kind;
    Sink m_sink;
    std::function<void(int)> m_send;
    std::function<void()> m_beforeShow;
    QMenu* m_menu;
    std::vector<QAction*> m_items;
    int m_highlighted = -1;
};
