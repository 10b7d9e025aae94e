// The canvas window's display: the editor's picture on the viewport.

#include "canvas/ui/designwnd.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "editor/shapeeditor.h"
#include "platform/ui/vgdeviceqt.h"

CDesignWnd::CDesignWnd(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("DesignWnd"));
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

CDesignWnd::~CDesignWnd() = default;

void CDesignWnd::SetEditor(TShapeEditor* editor)
{
    editor_ = editor;
    if (editor_ != nullptr) {
        editor_->SetClientSize(viewport()->width(), viewport()->height());
        editor_->InvalidateView();
    }
    viewport()->update();
}

void CDesignWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    CVGDevice* device = editor_ != nullptr ? editor_->GetDevice() : nullptr;
    if (device == nullptr || !device->HasBitmap()) {
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        return;
    }
    CVGDeviceQt(*device).Draw(&painter, 0, 0);
}

void CDesignWnd::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (editor_ != nullptr)
        editor_->SetClientSize(viewport()->width(), viewport()->height());
}
