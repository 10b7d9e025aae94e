/*
 * Places a list of cells in a grid and keeps their hot, selected and disabled bits in step with
 * the mouse. Layout gives the cells the rectangles that the hit, hover and selection methods test,
 * so it has to run before them. State changes go through the cells' setters, whose result tells
 * whether RedrawCell is needed, and changes of the hot cell are reported through OnCellHover.
 * Cells are filled in row by row in the order they were added.
 */
#include "panels/gridctrl.h"

#include <cstddef>

// Two columns in a width of 100 with a gap of 4 and no margins: 100 - 3 * 4 = 88, so cells are 44
// wide. Column 1 starts at 4 + 48 = 52 and ends at 96, one gap before the edge.
void CGridCtrl::Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft,
                       int32_t marginTop, int32_t marginRight, int32_t marginBottom, RECT area)
{
    // Returning here avoids a division by zero and leaves the gaps, bounds and rectangles of the
    // last layout in place.
    if (rows == 0 || cols == 0) return;
    gapX_ = gapX;
    gapY_ = gapY;
    // Unsigned division as the layout has always done: an area too small gives huge sizes that
    // wrap back when stored, which the hosts never rely on.
    const unsigned spanX = unsigned(area.right - area.left - int64_t(cols + 1) * gapX - marginLeft - marginRight);
    const unsigned spanY = unsigned(area.bottom - area.top - int64_t(rows + 1) * gapY - marginTop - marginBottom);
    const int32_t cellWidth = int32_t(spanX / cols);
    const int32_t cellHeight = int32_t(spanY / rows);
    const std::size_t count = std::size_t(rows) * cols;
    for (std::size_t i = 0; i < cells_.size() && i < count; ++i) {
        GridCell* cell = cells_[i];
        if (cell == nullptr) continue;
        const int32_t column = int32_t(i % cols), row = int32_t(i / cols);
        // 64-bit sums, kept modulo 2^32 as 32-bit coordinates (a wrapped size stays harmless).
        const int64_t left = int64_t(area.left) + marginLeft + gapX + int64_t(column) * (int64_t(cellWidth) + gapX);
        const int64_t top = int64_t(area.top) + marginTop + gapY + int64_t(row) * (int64_t(cellHeight) + gapY);
        cell->rect.left = int32_t(uint32_t(uint64_t(left)));
        cell->rect.top = int32_t(uint32_t(uint64_t(top)));
        cell->rect.right = int32_t(uint32_t(uint64_t(left + cellWidth)));
        cell->rect.bottom = int32_t(uint32_t(uint64_t(top + cellHeight)));
    }
    bounds_ = area;
}

void CGridCtrl::DrawBackground(CGridPainter* dc, RECT area)
{
    if (dc != nullptr) dc->FillRect(area, background_);
}

void CGridCtrl::OnCellHover(GridCell*, GridCell*) {}
void CGridCtrl::RedrawCell(GridCell*) {}

void CGridCtrl::AddCell(GridCell* cell)
{
    if (cell != nullptr) cells_.push_back(cell);
}

void CGridCtrl::DrawAll(CGridPainter* dc)
{
    // The background has to come first, or it would paint over the cells.
    DrawBackground(dc, bounds_);
    for (GridCell* cell : cells_)
        if (cell != nullptr) cell->Draw(dc, this);
}

// The search ends at the first cell under the point even when it is disabled, so an enabled cell
// beneath it is not found.
CGridCtrl::GridCell* CGridCtrl::HitTest(int32_t x, int32_t y) const
{
    for (GridCell* cell : cells_)
        if (cell != nullptr && cell->Contains(x, y)) return cell->IsEnabled() ? cell : nullptr;
    return nullptr;
}

// Returns null while the pointer stays in a cell that is already hot, as only a newly entered cell
// counts.
CGridCtrl::GridCell* CGridCtrl::HoverAt(int32_t x, int32_t y)
{
    GridCell* entered = nullptr;
    GridCell* left = nullptr;
    for (GridCell* cell : cells_) {
        if (cell == nullptr) continue;
        const bool inside = cell->Contains(x, y);
        if (inside && !cell->IsHot() && cell->IsEnabled()) {
            cell->SetHot(true);
            RedrawCell(cell);
            entered = cell;
        } else if (!inside && cell->IsHot()) {
            cell->SetHot(false);
            RedrawCell(cell);
            left = cell;
        }
    }
    // A cell cannot be both entered and left in one pass, so this holds back only the call where
    // both are null.
    if (entered != left) OnCellHover(left, entered);
    return entered;
}

// Unlike HoverAt, this takes the target as given, without looking at its position or whether it is
// enabled.
void CGridCtrl::SetHotCell(GridCell* target)
{
    GridCell* left = nullptr;
    for (GridCell* cell : cells_) {
        if (cell == nullptr || cell == target || !cell->IsHot()) continue;
        cell->SetHot(false);
        RedrawCell(cell);
        left = cell;
    }
    if (target != nullptr && target->SetHot(true)) RedrawCell(target);
    if (left != target) OnCellHover(left, target);
}

CGridCtrl::GridCell* CGridCtrl::SelectAt(int32_t x, int32_t y, bool select, bool force)
{
    GridCell* hit = nullptr;
    GridCell* previous = nullptr;
    for (GridCell* cell : cells_) {
        if (cell == nullptr) continue;
        if (cell->Contains(x, y)) {
            hit = cell;
            if (select && !cell->IsSelected() && cell->IsEnabled()) {
                cell->SetSelected(true);
                RedrawCell(cell);
            }
        } else if (cell->IsSelected()) {
            previous = cell;
        }
    }
    // A disabled hit keeps the old selection, even with force. A point outside the cells clears it
    // only with force.
    const bool hitUsable = hit == nullptr || hit->IsEnabled();
    if (previous != nullptr && hitUsable && (force || (hit != nullptr && hit != previous))) {
        if (previous->SetSelected(false)) RedrawCell(previous);
    }
    return hit;
}

void CGridCtrl::SetAllSelected(bool selected)
{
    for (GridCell* cell : cells_)
        if (cell != nullptr && cell->SetSelected(selected)) RedrawCell(cell);
}

// GridCell's own setter changes just the disabled bit; hot and selected stay as they are.
void CGridCtrl::SetAllEnabled(bool enabled)
{
    for (GridCell* cell : cells_)
        if (cell != nullptr && cell->SetEnabled(enabled)) RedrawCell(cell);
}
