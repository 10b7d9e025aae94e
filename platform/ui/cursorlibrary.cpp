#include "platform/ui/cursorlibrary.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 32;

// Strokes the path twice: a wide white halo, then the black outline.
void HaloStroke(QPainter& p, const QPainterPath& path)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
}

QPainterPath Crosshair(QPointF c, double arm)
{
    QPainterPath path;
    path.moveTo(c.x() - arm, c.y());
    path.lineTo(c.x() - 2, c.y());
    path.moveTo(c.x() + 2, c.y());
    path.lineTo(c.x() + arm, c.y());
    path.moveTo(c.x(), c.y() - arm);
    path.lineTo(c.x(), c.y() - 2);
    path.moveTo(c.x(), c.y() + 2);
    path.lineTo(c.x(), c.y() + arm);
    return path;
}

QPainterPath Arrow()
{
    QPainterPath path;
    path.moveTo(2.5, 2.5);
    path.lineTo(2.5, 17.5);
    path.lineTo(6.5, 13.5);
    path.lineTo(9.5, 19.5);
    path.lineTo(11.5, 18.5);
    path.lineTo(8.5, 12.5);
    path.lineTo(13.5, 12.5);
    path.closeSubpath();
    return path;
}

// A small mark in the lower right telling the cursors apart: (id − 102) in three bits of
// squares and the rest as a bar length.
void IdBadge(QPainter& p, int32_t id)
{
    const int32_t n = id == CCursorLibrary::kExtraId ? 41 : id - CCursorLibrary::kFirstId;
    for (int bit = 0; bit < 3; ++bit) {
        const QRectF r(18.5 + bit * 4, 22.5, 3, 3);
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush((n >> bit) & 1 ? QBrush(Qt::black) : QBrush(Qt::white));
        p.drawRect(r);
    }
    const int bar = (n >> 3) + 1;
    p.fillRect(QRectF(18, 27, bar * 2 + 1, 3), Qt::white);
    p.fillRect(QRectF(18.5, 27.5, bar * 2, 2), Qt::black);
}

// The resource list's cursor: the arrow with a small square standing for the shape clip a click
// replaces, and a bent arrow into it.
QCursor DrawResourceList()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    HaloStroke(p, Arrow());
    QPainterPath box;
    box.addRect(QRectF(17.5, 17.5, 10, 10));
    p.fillRect(QRectF(16, 16, 13, 13), Qt::white);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(QBrush(Qt::white));
    p.drawPath(box);
    p.fillRect(QRectF(20, 20, 5, 5), Qt::black);
    QPainterPath bend;
    bend.moveTo(14.5, 21.5);
    bend.lineTo(14.5, 14.5);
    bend.lineTo(21.5, 14.5);
    HaloStroke(p, bend);
    p.end();
    return QCursor(pixmap, 2, 2);
}

QCursor Draw(int32_t id)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Even ids aim with a crosshair (hot spot at its centre), odd ids with an arrow tip.
    const bool cross = (id % 2) == 0;
    if (cross)
        HaloStroke(p, Crosshair(QPointF(8.5, 8.5), 7));
    else
        HaloStroke(p, Arrow());
    IdBadge(p, id);
    p.end();
    return cross ? QCursor(pixmap, 8, 8) : QCursor(pixmap, 2, 2);
}

// The eyedropper: a pipette from its tip at the bottom left up to its bulb at the top right.
QCursor DrawEyedropper()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath tube;
    tube.moveTo(1.5, 30.5);
    tube.lineTo(2.5, 26.5);
    tube.lineTo(16.5, 12.5);
    tube.lineTo(19.5, 15.5);
    tube.lineTo(5.5, 29.5);
    tube.closeSubpath();
    QPainterPath collar;
    collar.moveTo(14.5, 10.5);
    collar.lineTo(21.5, 17.5);
    QPainterPath bulb;
    bulb.moveTo(17.5, 12.5);
    bulb.lineTo(23.5, 6.5);
    bulb.cubicTo(26.5, 3.5, 29.5, 6.5, 26.5, 9.5);
    bulb.lineTo(20.5, 15.5);
    HaloStroke(p, tube);
    HaloStroke(p, collar);
    HaloStroke(p, bulb);
    p.fillPath(bulb, Qt::black);
    p.end();
    return QCursor(pixmap, 1, 30);
}

}  // namespace

CCursorLibrary& CCursorLibrary::Instance()
{
    static CCursorLibrary library;
    return library;
}

const QCursor& CCursorLibrary::Cursor(int32_t id)
{
    if (!IsKnownId(id)) id = 0;
    auto found = cache_.find(id);
    if (found != cache_.end()) return found->second;
    QCursor cursor = id == 0 ? QCursor(Qt::ArrowCursor) : Draw(id);
    return cache_.emplace(id, std::move(cursor)).first->second;
}

const QCursor& CCursorLibrary::ProgramCursor(int32_t id)
{
    if (!IsProgramId(id)) return Cursor(0);
    auto found = programCache_.find(id);
    if (found != programCache_.end()) return found->second;
    QCursor cursor = id == kResourceListId ? DrawResourceList() : DrawEyedropper();
    return programCache_.emplace(id, std::move(cursor)).first->second;
}
