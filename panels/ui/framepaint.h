#pragma once
// A classic one-pixel 3D frame: the top and left edges in one colour, the right and bottom edges
// in the other (a raised frame has the light colour top-left, a sunken one the shadow).
// Thread safety: GUI thread only (paints with the caller's painter).

#include <QColor>
#include <QPainter>
#include <QRect>

inline void PaintFrame3d(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.fillRect(r.x(), r.y(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.x(), r.y(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.x() + r.width() - 1, r.y(), 1, r.height(), bottomRight);
    painter.fillRect(r.x(), r.y() + r.height() - 1, r.width(), 1, bottomRight);
}
