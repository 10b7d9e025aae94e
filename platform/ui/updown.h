#pragma once
// Two small arrow buttons beside an edit (held: repeating); stepped(+1) for up, stepped(-1) for
// down. What a step does is the owner's.
// Thread safety: GUI thread only.

#include <QWidget>

class QToolButton;

class CUpDown : public QWidget {
    Q_OBJECT
public:
    explicit CUpDown(QWidget* parent = nullptr);
    QToolButton* Up() const { return m_up; }
    QToolButton* Down() const { return m_down; }

signals:
    void stepped(int direction);

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
