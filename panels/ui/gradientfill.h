#pragma once
// The gradient stop editor: the gradient in a bar with a triangular marker under it for each stop.
// A click adds a stop (up to 8) or selects the one under it and drags it; dragging it away (with
// more than 2 stops) or a right click on it deletes it. The owner hears of selections
// (GCN_SELCHANGE) and of moves and deletions (GCN_CHANGE) through notify(). The rules are the
// engine's (panels/gradientstops.h); the drag runs in a modal input loop over the control.
// Thread safety: GUI thread only.

#include <QTimer>
#include <QWidget>

#include "panels/gradientstops.h"

inline constexpr int GCN_SELCHANGE = 4096;
inline constexpr int GCN_CHANGE = 4097;

class CStaticLinearGradientFill : public QWidget {
    Q_OBJECT
public:
    // Starts with black at ratio 0 and white at 255, the first selected.
    explicit CStaticLinearGradientFill(QWidget* parent = nullptr);

    // Every record of the gradient becomes a stop (up to 15); the first is selected.
    void SetGradient(const kepGradient& gradient);
    // Appends one record per stop to gradient.
    void GetGradient(kepGradient& gradient) const;
    int GetSelectedStop() const { return m_stops.SelectedStop(); }
    void SelectStop(int index);
    void SetSelectedStopColor(const kepColor& color);
    // Black with alpha 100 when no stop is selected.
    kepColor GetSelectedStopColor() const { return m_stops.SelectedStopColor(); }
    const CGradientStops& Stops() const { return m_stops; }
    bool IsDragging() const { return m_dragging; }
    // Whether the blinking outline of the selected marker is drawn now.
    bool BlinkPhase() const { return m_blink; }

signals:
    void notify(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Drag(int index);
    void UpdateCursor(int x);

    CGradientStops m_stops;
    QTimer m_blinkTimer;
    bool m_blink = false;
    bool m_dragging = false;
};
