/*
 * Pushes and pops cursors on Qt's application-wide override stack, one pop per push, so guards
 * must end in reverse order of construction.
 */
#include "platform/ui/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

CQtWaitCursor::CQtWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

CQtWaitCursor::~CQtWaitCursor() noexcept { QGuiApplication::restoreOverrideCursor(); }

CQtNormalCursorWhileAsking::CQtNormalCursorWhileAsking() : m_pushed(IsWaitCursorShown())
{
    if (m_pushed) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

CQtNormalCursorWhileAsking::~CQtNormalCursorWhileAsking() noexcept
{
    if (m_pushed) QGuiApplication::restoreOverrideCursor();
}

bool IsWaitCursorShown()
{
    // Only the top of the stack counts: under a pushed arrow this gives false.
    const QCursor* shown = QGuiApplication::overrideCursor();
    return shown != nullptr && shown->shape() == Qt::WaitCursor;
}
