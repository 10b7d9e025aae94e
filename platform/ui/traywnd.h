#pragma once
// A frameless tool window that carries one child with a margin of (inset + 2) pixels on each side.
// Showing the frame lays it out and shows the child; hiding it hides the child. The frame paints
// nothing itself.
// Thread safety: GUI thread only.

#include <QPointer>
#include <QWidget>

class CTrayWnd : public QWidget {
    Q_OBJECT
public:
    // owner: the window the frame stays above (null: none).
    explicit CTrayWnd(QWidget* owner = nullptr, int inset = 0);
    // The child is not owned: it is given back (without a parent) when the frame goes.
    ~CTrayWnd() override;

    // Takes child into the frame and lays out.
    void SetChild(QWidget* child);
    QWidget* Child() const { return m_child; }
    void SetInset(int inset);
    int Inset() const { return m_inset; }
    // The frame takes the child's size plus the margin; the child sits inside the margin.
    void Layout();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_child;  // not owned
    int m_inset = 0;
};
