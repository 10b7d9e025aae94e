/*
 * Keeps a frameless window wrapped around a borrowed child. SetChild, SetInset and showing the
 * frame all go through Layout, which sizes the frame from the child.
 */
#include "platform/ui/traywnd.h"

CTrayWnd::CTrayWnd(QWidget* owner, int inset)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_inset(inset < 0 ? 0 : inset) {
    setAttribute(Qt::WA_NoSystemBackground);
}

CTrayWnd::~CTrayWnd() {
    // Detached here because QWidget's destructor deletes the children it still has. A child since
    // moved to another parent is left alone.
    if (m_child && m_child->parentWidget() == this) {
        m_child->hide();
        m_child->setParent(nullptr);
    }
}

void CTrayWnd::SetChild(QWidget* child) {
    if (m_child && m_child != child && m_child->parentWidget() == this) m_child->setParent(nullptr);
    m_child = child;
    if (child && child->parentWidget() != this) child->setParent(this);
    Layout();
}

void CTrayWnd::SetInset(int inset) {
    m_inset = inset < 0 ? 0 : inset;
    Layout();
}

void CTrayWnd::Layout() {
    if (!m_child) return;
    // Inset 3 gives margin 5, so a 100 x 40 child makes a 110 x 50 frame.
    const int margin = m_inset + 2;
    const QSize childSize = m_child->size();
    resize(childSize.width() + 2 * margin, childSize.height() + 2 * margin);
    m_child->move(margin, margin);
}

void CTrayWnd::showEvent(QShowEvent* event) {
    Layout();
    if (m_child) m_child->show();
    QWidget::showEvent(event);
}

void CTrayWnd::hideEvent(QHideEvent* event) {
    if (m_child) m_child->hide();
    QWidget::hideEvent(event);
}
