/*
 * Shows a gradient as a bar with a triangular marker for each stop inside the control, and turns
 * mouse input into selecting, adding, dragging and deleting stops. The m_stops object keeps the
 * stops and answers the position questions, while the widget paints them, runs the drag and
 * reports to its owner. A left press sends GCN_SELCHANGE and then, for a stop that is not fixed,
 * enters a nested input loop; GCN_CHANGE follows a finished drag or a deletion. The setters
 * repaint without sending a notification.
 */
#include "panels/ui/gradientfill.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

#include "app/base/stringids.h"
#include "app/base/strings.h"
#include "model/gradient.h"
#include "panels/ui/framepaint.h"
#include "platform/ui/modalinputloop.h"

CStaticLinearGradientFill::CStaticLinearGradientFill(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves would arrive only with a button held, and UpdateCursor could not
    // follow the idle pointer.
    setMouseTracking(true);
    m_stops.SetClientSize(width(), height());
    m_stops.AddAt(0);
    m_stops.AddAt(32767);
    m_stops.SelectStop(0);
    // The selected marker blinks every 500 ms while the control is idle.
    m_blinkTimer.setInterval(500);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() || !isEnabled() || m_dragging) return;
        m_blink = !m_blink;
        update();
    });
}

void CStaticLinearGradientFill::SetGradient(const kepGradient& gradient) {
    m_stops.SetGradient(gradient);
    update();
}

void CStaticLinearGradientFill::GetGradient(kepGradient& gradient) const { m_stops.GetGradient(gradient); }

void CStaticLinearGradientFill::SelectStop(int index) {
    m_stops.SelectStop(index);
    update();
}

void CStaticLinearGradientFill::SetSelectedStopColor(const kepColor& color) {
    m_stops.SetSelectedStopColor(color);
    update();
}

void CStaticLinearGradientFill::resizeEvent(QResizeEvent* event) {
    m_stops.SetClientSize(width(), height());
    QWidget::resizeEvent(event);
}

void CStaticLinearGradientFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    const int b = m_stops.BarWidth();
    // In a control 24 pixels high the bar fills rows 1 to 16 and its frame rows 0 and 17, which
    // leaves rows 18 to 23 below it.
    const QRect bar(6, 1, b, std::max(0, height() - 8));
    if (b > 0 && bar.height() > 0 && !m_stops.Stops().empty()) {
        QLinearGradient gradient(bar.left(), 0, bar.left() + b, 0);
        for (const TGradientStop& stop : m_stops.Stops())
            gradient.setColorAt(stop.ratio / 255.0,
                                QColor(stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha));
        // The white base makes stops with transparency blend with white instead of the window
        // colour.
        painter.fillRect(bar, Qt::white);
        painter.fillRect(bar, gradient);
    }
    // Markers of the stops inside the control, the selected one last.
    const int selected = m_stops.SelectedStop();
    auto marker = [&](int i) {
        const TGradientStop& stop = m_stops.Stops()[static_cast<size_t>(i)];
        if (!stop.inside) return;
        QPolygon triangle;
        for (const TStopPoint& p : m_stops.MarkerTriangle(stop.ratio)) triangle << QPoint(p.x, p.y);
        painter.setPen(QPen(Qt::black, 1));
        // The alpha is left out, so the marker of a fully transparent stop still shows its colour.
        painter.setBrush(QColor(stop.color.red, stop.color.green, stop.color.blue));
        painter.drawPolygon(triangle);
        if (i == selected && m_blink && !m_dragging) {
            painter.save();
            // Combining white with the black outline by exclusive or turns it white, which gives
            // the second phase of the blink.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(triangle);
            painter.restore();
        }
    };
    for (int i = 0; i < m_stops.Count(); ++i)
        if (i != selected) marker(i);
    if (selected >= 0) marker(selected);
    PaintFrame3d(painter, bar.adjusted(-1, -1, 1, 1), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    // The timer starts with the first paint, so a control that was never shown does not run it.
    if (!m_blinkTimer.isActive()) m_blinkTimer.start();
}

void CStaticLinearGradientFill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const CGradientStops::TPress press = m_stops.Press(event->position().toPoint().x());
    if (press.refused) {
        QApplication::beep();
        return;
    }
    update();
    // The owner hears of the selection before Drag, because Drag returns only when the dragging
    // has ended.
    emit notify(GCN_SELCHANGE);
    if (!m_stops.Stops()[static_cast<size_t>(press.index)].fixed) Drag(press.index);
}

// Runs until the left button is released, or any button or key is pressed. Moves repaint the
// control but send nothing, so the owner sees the new position only after the loop. One drag can
// send GCN_CHANGE twice, once for EndDrag and once for the movement, so a handler has to tolerate
// the repeat.
void CStaticLinearGradientFill::Drag(int index) {
    m_dragging = true;
    m_blink = false;
    bool moved = false;
    // The callback is created before the loop object it has to quit, so it reaches the loop
    // through this pointer, which stays null until the loop exists.
    CModalInputLoop* running = nullptr;
    CModalInputLoop loop(this, [this, &index, &moved, &running](QWidget*, QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            // The event may be addressed to another widget, so the global position is converted to
            // this control's coordinates.
            const QPoint p = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition()).toPoint();
            // DragTo returns the index to go on with, and the next move and EndDrag have to use
            // that one.
            index = m_stops.DragTo(index, p.x(), p.y());
            moved = true;
            update();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && running) running->Quit();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            if (running) running->Quit();
            break;
        default: break;
        }
        return CModalInputLoop::Verdict::Consume;
    });
    running = &loop;
    loop.Exec();
    m_dragging = false;
    if (m_stops.EndDrag(index)) {
        update();
        emit notify(GCN_CHANGE);
    }
    update();
    if (moved) emit notify(GCN_CHANGE);
}

void CStaticLinearGradientFill::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const int hit = m_stops.HitTest(event->position().toPoint().x());
        // Delete can refuse, and then nothing is repainted or reported.
        if (hit >= 0 && m_stops.Delete(hit)) {
            update();
            emit notify(GCN_CHANGE);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// The cross appears only where a click could add a stop: away from the markers and below the limit
// for adding by click.
void CStaticLinearGradientFill::UpdateCursor(int x) {
    if (m_stops.HitTest(x) < 0 && m_stops.Count() < CGradientStops::kMaxByClick)
        setCursor(Qt::CrossCursor);  // adds a stop
    else
        unsetCursor();
}

void CStaticLinearGradientFill::mouseMoveEvent(QMouseEvent* event) {
    UpdateCursor(event->position().toPoint().x());
    QWidget::mouseMoveEvent(event);
}

bool CStaticLinearGradientFill::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The hint to delete needs a marker under the pointer and more than two stops; otherwise a
        // tip still showing is hidden.
        if (m_stops.HitTest(help->pos().x()) >= 0 && m_stops.Count() > 2)
            QToolTip::showText(help->globalPos(), QString::fromUtf8(LoadString(kStrRightClickToDelete)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
