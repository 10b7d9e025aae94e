#pragma once
// The window-less cell grid: lays a list of cells out in rows and columns inside a rectangle of a
// host window, tracks the hot (under the mouse), selected and disabled cells and redraws only the
// cells whose state changed. The host forwards its mouse events and paints with DrawAll; the Qt
// hosts in panels/ui give the painter and route RedrawCell to a repaint of the cell's rectangle.
// Thread safety: user-interface thread only; no function may run concurrently on one grid.

#include <cstdint>
#include <vector>

#include "model/wintypes.h"

// The painter a host hands to DrawAll; opaque here (the Qt hosts pass their QPainter wrapper).
class CGridPainter {
public:
    virtual ~CGridPainter() = default;
    virtual void FillRect(const RECT& area, uint32_t colour) = 0;
};

class CGridCtrl {
public:
    class GridCell {
    public:
        enum : uint8_t { kSelected = 1, kHot = 2, kDisabled = 4 };
        virtual ~GridCell() = default;
        virtual void Draw(CGridPainter* dc, CGridCtrl* grid) = 0;
        // Each setter changes its bit; true only when the bit changed.
        virtual bool SetSelected(bool selected) { return SetBit(kSelected, selected); }
        virtual bool SetHot(bool hot) { return SetBit(kHot, hot); }
        virtual bool SetEnabled(bool enabled) { return SetBit(kDisabled, !enabled); }
        bool IsSelected() const { return (state & kSelected) != 0; }
        bool IsHot() const { return (state & kHot) != 0; }
        bool IsEnabled() const { return (state & kDisabled) == 0; }
        bool Contains(int32_t x, int32_t y) const {
            return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        }

        uint8_t state = 0;
        RECT rect{};

    private:
        bool SetBit(uint8_t bit, bool on) {
            const uint8_t next = on ? uint8_t(state | bit) : uint8_t(state & ~bit);
            if (next == state) return false;
            state = next;
            return true;
        }
    };

    CGridCtrl() = default;
    virtual ~CGridCtrl() = default;
    CGridCtrl(const CGridCtrl&) = delete;
    CGridCtrl& operator=(const CGridCtrl&) = delete;

    // Nothing when rows or cols is 0. Cell sizes use unsigned division; cells past rows x cols
    // keep their rectangles; a null entry uses up an index.
    virtual void Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft,
                        int32_t marginTop, int32_t marginRight, int32_t marginBottom, RECT area);
    virtual void DrawBackground(CGridPainter* dc, RECT area);
    // The hot cell changed (either may be null).
    virtual void OnCellHover(GridCell* left, GridCell* entered);
    // Repaints one cell whose state changed; the Qt host repaints its rectangle. Empty here.
    virtual void RedrawCell(GridCell* cell);

    void SetBackgroundColor(uint32_t colour) { background_ = colour; }
    uint32_t GetBackgroundColor() const { return background_; }
    // A null cell is ignored. The grid does not own its cells.
    void AddCell(GridCell* cell);
    void DrawAll(CGridPainter* dc);
    // The first cell containing the point; null when that cell is disabled.
    GridCell* HitTest(int32_t x, int32_t y) const;
    // The hover update; the entered cell or null.
    GridCell* HoverAt(int32_t x, int32_t y);
    // Makes the cell (or none) the only hot cell.
    void SetHotCell(GridCell* cell);
    // The last cell containing the point. Deselects the previous selection when force is set, or
    // when it differs from the hit cell; never when the hit cell is disabled. A missing cell is
    // never touched.
    GridCell* SelectAt(int32_t x, int32_t y, bool select, bool force);
    void SetAllSelected(bool selected);
    void SetAllEnabled(bool enabled);

    const std::vector<GridCell*>& Cells() const { return cells_; }
    const RECT& Bounds() const { return bounds_; }
    int32_t GapX() const { return gapX_; }
    int32_t GapY() const { return gapY_; }

protected:
    uint32_t background_ = 0xFFFFFF;
    int32_t gapX_ = 0, gapY_ = 0;
    RECT bounds_{};
    std::vector<GridCell*> cells_;  // owned by the host
};
