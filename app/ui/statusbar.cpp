/*
 * Fills the two panes of the status bar, the second from the editor's selection. The select
 * observer's Update calls ShowSelectionInfo, which formats the numbers and passes them to
 * SetPaneText, where the text is compared, stored and measured.
 */
#include "app/ui/statusbar.h"

#include <QFontMetrics>
#include <QLabel>

#include "app/base/ui/uistrings.h"
#include "editor/saturate.h"
#include "editor/shapeeditor.h"

CZvStatusBar::CZvStatusBar(TShapeEditor& editor, QWidget* parent)
    : QStatusBar(parent), m_editor(editor), m_message(new QLabel(this)), m_selection(new QLabel(this)) {
    setObjectName(QStringLiteral("StatusBar"));
    m_message->setText(Str(kStrReady));
    m_selection->setObjectName(QString::number(kStrSelectionFormat));
    // The width SetPaneText computes for an empty text: 0 + 8.
    m_selection->setFixedWidth(8);
    addWidget(m_message, 1);
    addPermanentWidget(m_selection);
}

CZvStatusBar::~CZvStatusBar() = default;

bool CZvStatusBar::SetPaneText(int index, const QString& text, bool update) {
    QLabel* pane = index == 0 ? m_message : index == 1 ? m_selection : nullptr;
    if (!pane) return false;
    if (pane->text() == text) return true;
    pane->setText(text);
    if (pane == m_selection) {
        const int width = pane->fontMetrics().horizontalAdvance(text) + 8;
        // The width is set only when it differs, which spares the bar a needless new layout.
        if (pane->width() != width || pane->minimumWidth() != width) pane->setFixedWidth(width);
    }
    if (update) pane->repaint();
    return true;
}

QString CZvStatusBar::PaneText(int index) const {
    if (index == 0) return m_message->text();
    if (index == 1) return m_selection->text();
    return {};
}

void CZvStatusBar::ShowSelectionInfo() {
    if (m_editor.IsPreviewRunning()) return;
    if (m_editor.GetSelection().size() == 1) {
        // Positions and sizes are divided by 20 for display, and the integer division drops the
        // rest: both 400 and 419 show as 20.
        const POINT position = m_editor.GetSelectionPosition();
        const POINT size = m_editor.GetSelectionSize();
        float scaleX = 1, scaleY = 1, angleY = 0, angleX = 0;
        m_editor.GetSelectionTransform(scaleX, scaleY, angleY, angleX);
        SetPaneText(1,
                    FormatStr(kStrSelectionFormat, position.x / 20, position.y / 20, size.x / 20, size.y / 20,
                              TruncI32(angleY), TruncI32(angleX)),
                    true);
    } else {
        SetPaneText(1, QString(), false);
    }
    m_selection->update();
}
