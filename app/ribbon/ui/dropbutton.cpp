/*
 * Fills a drop-down menu from an item table and turns pointer movement over it into highlight and
 * un-highlight reports for the preview sink, while a click selects the item and sends the table's
 * command. Menu entries and table items share one index, so SetItems must run again when the
 * table's items change. The table is held by pointer and must outlive the button.
 */
#include "app/ribbon/ui/dropbutton.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

#include <algorithm>

#include "app/base/ui/uistrings.h"

CZvDropButton::CZvDropButton(DropItemTable& table, PreviewKind kind, Sink sink, std::function<void(int)> send,
                             QWidget* parent)
    : QToolButton(parent), m_table(&table), m_kind(kind), m_sink(std::move(sink)), m_send(std::move(send)),
      m_menu(new QMenu(this)) {
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    m_menu->installEventFilter(this);
    // The checks come last so that they show the state the hook and the refresh leave behind.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_beforeShow) m_beforeShow();
        RefreshSelection();
        UpdateChecks();
    });
    connect(m_menu, &QMenu::aboutToHide, this, &CZvDropButton::EndHighlight);
    connect(m_menu, &QMenu::hovered, this, [this](QAction* action) {
        // An action outside m_items gives an index equal to its size, which the range test
        // rejects.
        const int index = m_items.empty() ? -1 : static_cast<int>(std::find(m_items.begin(), m_items.end(), action) - m_items.begin());
        if (index < 0 || index >= static_cast<int>(m_items.size())) return;
        const bool ends = m_table->items[static_cast<size_t>(index)].isMore;
        // An ending item is reported as un-highlighted at once, so -1 keeps EndHighlight from
        // cancelling a second time.
        m_highlighted = ends ? -1 : index;
        if (m_sink) m_sink(PreviewItem{m_kind, index, ends}, !ends);
    });
    SetItems();
}

CZvDropButton::~CZvDropButton() = default;

void CZvDropButton::SetItems() {
    m_menu->clear();
    m_items.clear();
    // Separators stay out of m_items: three presets and "More..." make five menu actions but four
    // entries, with "More..." at index 3.
    for (size_t i = 0; i < m_table->items.size(); ++i) {
        const DropItem& item = m_table->items[i];
        if (item.isMore) m_menu->addSeparator();
        QAction* action = m_menu->addAction(item.isMore ? Str(kStrMore) : QString::fromStdString(item.text));
        action->setCheckable(true);
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] {
            if (SelectItem(index) && m_send) m_send(m_table->commandId);
        });
        m_items.push_back(action);
    }
}

const DropItem* CZvDropButton::GetItem(int index) const {
    if (index < 0 || index >= static_cast<int>(m_table->items.size())) return nullptr;
    return &m_table->items[static_cast<size_t>(index)];
}

void CZvDropButton::UpdateChecks() {
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->setChecked(m_table->IsChecked(static_cast<int>(i)));
}

// Clears the index before calling the sink, so a Leave followed by aboutToHide reports one
// un-highlight only.
void CZvDropButton::EndHighlight() {
    if (m_highlighted < 0) return;
    const int index = m_highlighted;
    m_highlighted = -1;
    if (m_sink) m_sink(PreviewItem{m_kind, index, false}, false);
}

bool CZvDropButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_menu && event->type() == QEvent::Leave) EndHighlight();
    return QToolButton::eventFilter(watched, event);
}
