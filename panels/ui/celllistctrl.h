#pragma once
// The cell lists: CFlexListCtrl, a grid of equal cells in rows that scrolls up and down, and
// CHorizontalListCtrl, a strip of cells in columns that scrolls sideways. Both keep items with a
// pointer-sized value each, a selection (single or multiple), hover, focus and pending items, and
// tell their owner of selection changes and double-clicks through notify(). They paint nothing of
// an item themselves: derived lists paint the cells in DrawItem, and only visible cells are
// visited. The geometry and the item bookkeeping are the engine's (panels/celllist.h).
//
// A press on empty space of a multiple-selection list starts a rubber band that runs in a modal
// input loop over the list; it is painted by paintEvent.
// Thread safety: GUI thread only.

#include <QAbstractScrollArea>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "panels/celllist.h"

class CCellListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    ~CCellListCtrl() override;

    // 0 <= index <= count: inserts and returns index (selection, hover, focus and pending keep
    // naming their items); else -1.
    int InsertItem(int index, uintptr_t value);
    // Removes one item (OnDeleteItem first); the indexes move with their items, a selected item
    // leaves the selection with FLN_SELCHANGE. False when out of range.
    bool DeleteItem(int index);
    uintptr_t GetItem(int index) const { return m_items.Value(index); }
    int GetItemCount() const { return m_items.Count(); }
    void DeleteAllItems();

    void SetItemSize(int width, int height);
    void SetItemSpacing(int x, int y);
    void SetMargins(int left, int top, int right, int bottom);
    // A COLORREF, or with isSystemColorIndex a system colour index (15: button face, 5: window).
    void SetBackgroundColor(uint32_t value, bool isSystemColorIndex);
    QColor BackgroundColor() const;
    void SetListStyle(uint32_t style);
    uint32_t ListStyle() const { return m_style; }

    // In viewport pixels.
    int HitTest(const QPoint& point) const;
    QRect GetItemRect(int index) const;
    void EnsureVisible(int index);

    int GetSelectedItem() const { return m_items.SelectedItem(); }
    const std::vector<int32_t>& GetSelection() const { return m_items.selection; }
    void SelectItem(int index, bool notify);
    void DeselectItem(int index);
    void ClearSelection();
    void SetFocusItem(int index);
    int GetFocusItem() const { return m_items.focus; }
    int GetHoverItem() const { return m_items.hover; }
    int GetPendingItem() const { return m_items.pending; }
    // True while a click waits out the double-click time before it scrolls its item into view.
    bool IsScrollPending() const { return m_pendingTimer.isActive(); }

    // A scroll request (SB_LINEUP ... SB_BOTTOM) along the list's lines.
    void Scroll(int code, int thumb = 0);
    int ScrollPosition() const { return m_scroll.position; }
    const TListGeometry& Geometry() const { return m_geometry; }
    bool IsRubberBandActive() const { return m_band.active; }
    QRect RubberBand() const { return m_band.active ? m_band.drawn : QRect(); }

signals:
    // FLN_SELCHANGE or FLN_DBLCLK.
    void notify(int code);

protected:
    CCellListCtrl(ListOrientation orientation, uint32_t style, QWidget* parent);

    // Recomputes the scroll state from the client size and the items.
    virtual void RecalcLayout();
    // Paints one cell; empty here. The painter is shared by the cells of one paint: an item
    // that changes its clip, transform or composition mode puts them back.
    virtual void DrawItem(QPainter& painter, int index, const QRect& cell);
    // Before an item's record goes.
    virtual void OnDeleteItem(int index);
    // The tooltip of an item: true with text filled.
    virtual bool GetItemTipText(int index, QString& text);
    // The pointer entered (true) or left an item.
    virtual void OnHoverItem(bool enter, int index);
    // The scroll state changed (the vertical list shows it in its scroll bar).
    virtual void ScrollStateChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    TListScrollInfo m_scroll;

private:
    void InvalidateItem(int index);
    void UpdateGeometry();
    // After a scroll by lines (signed): the viewport's pixels move with the cells and only what
    // the move cannot reuse is painted; the whole viewport when it moved its length or more, or
    // while the rubber band is drawn.
    void ScrollViewport(int64_t lines);
    void SetHover(int index);
    void RunRubberBand(const QPoint& anchor, bool additive);
    void BandMove(QPoint point);
    void OnPendingTimer();

    TListGeometry m_geometry;
    CListItems m_items;
    CWheelNotches m_wheel;
    uint32_t m_style = 0;
    uint32_t m_background = 15;
    bool m_backgroundIsSystem = true;
    QTimer m_pendingTimer;
    struct TBand {
        bool active = false;
        bool moved = false;
        bool additive = false;
        QPoint anchor;
        QRect drawn;
        std::vector<int32_t> base;
    } m_band;
};

class CFlexListCtrl : public CCellListCtrl {
    Q_OBJECT
public:
    explicit CFlexListCtrl(uint32_t style = 0, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void ScrollStateChanged() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool m_syncing = false;  // the bar is being set from the list's state
};

class CHorizontalListCtrl : public CCellListCtrl {
    Q_OBJECT
public:
    explicit CHorizontalListCtrl(uint32_t style = 0, QWidget* parent = nullptr);

    // The strip's own scroll state (no scroll bar of the window is driven by it).
    int GetStripScrollPos() const { return m_scroll.position; }
    TListScrollInfo GetStripScrollInfo() const { return m_scroll; }
    // Copies the state in and corrects the position (CorrectedScrollPosition).
    void SetStripScrollInfo(const TListScrollInfo& info);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
