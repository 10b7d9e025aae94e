/*
 * Computes the layout, scrolling, hit testing, arrow-key moves and item bookkeeping of a cell
 * grid, without drawing or windows. Axes turns either orientation into across and along values, so
 * the line arithmetic is written once and only the final rectangles and points are swapped back.
 * LineLength is the base: line totals, cell rectangles, hits, band items and key targets derive
 * from it. Sums run in 64 bits and are clamped on return. CListItems is separate from the geometry
 * and keeps its indexes in step with its values.
 */
#include "panels/celllist.h"

#include <algorithm>
#include <limits>

namespace {

// Saturates at the int32_t limits, so an extreme coordinate stays on its own side instead of
// wrapping to the other sign.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }  // a >= 0, b > 0

// The geometry seen along the list's own axes.
struct TAxes {
    int64_t itemAcross, itemAlong;
    int64_t stepAcross, stepAlong;
    // 0 is the margin before the first cell or line, 1 the margin after the last.
    int64_t marginAcross0, marginAcross1, marginAlong0, marginAlong1;
    int64_t clientAcross, clientAlong;
    int64_t spacingAlong;
};

TAxes Axes(const TListGeometry& g) {
    if (g.IsVertical())
        return {g.itemWidth, g.itemHeight, g.StepAcross(), g.StepAlong(), g.marginLeft, g.marginRight,
                g.marginTop, g.marginBottom, g.clientWidth, g.clientHeight, g.spacingY};
    return {g.itemHeight, g.itemWidth, g.StepAcross(), g.StepAlong(), g.marginTop, g.marginBottom,
            g.marginLeft, g.marginRight, g.clientHeight, g.clientWidth, g.spacingX};
}

}  // namespace

// With minimum 0, maximum 10 and page 4, position 9 becomes 10 - 4 + 1 = 7. The page is unsigned
// in the record and is widened first, so that the comparison and subtraction are signed.
int32_t CorrectedScrollPosition(const TListScrollInfo& info) {
    if (info.position < info.minimum) return info.minimum;
    const int64_t page = info.page;
    if (page <= info.maximum) return Clamp32(std::min<int64_t>(info.position, int64_t{info.maximum} - page + 1));
    return info.minimum;
}

int32_t TListGeometry::StepAcross() const {
    const int64_t s = IsVertical() ? int64_t{itemWidth} + spacingX : int64_t{itemHeight} + spacingY;
    return Clamp32(std::max<int64_t>(1, s));
}

int32_t TListGeometry::StepAlong() const {
    const int64_t s = IsVertical() ? int64_t{itemHeight} + spacingY : int64_t{itemWidth} + spacingX;
    return Clamp32(std::max<int64_t>(1, s));
}

int32_t TListGeometry::LineLength() const {
    const TAxes a = Axes(*this);
    const int64_t room = a.clientAcross - a.marginAcross0;
    // The last cell needs no spacing after it, so one bare cell is taken off before dividing and
    // counted again by the + 1. With client 104, cell 32, spacing 4 and no margins: (104 - 32) /
    // 36 + 1 = 3 cells, ending exactly at 104.
    const int64_t n = (room - a.marginAcross1 - a.itemAcross) / a.stepAcross + (room > 0 ? 1 : 0);
    return Clamp32(std::max<int64_t>(1, n));
}

int32_t TListGeometry::TotalLines(int32_t count) const {
    if (count <= 0) return 0;
    return Clamp32(CeilDiv(count, LineLength()));
}

int32_t TListGeometry::VisibleLines() const {
    const TAxes a = Axes(*this);
    // CeilDiv needs a non-negative dividend, so margins larger than the client count as no room. A
    // room of 100 with a step of 32 gives 4 lines, the fourth one partly shown.
    return Clamp32(CeilDiv(std::max<int64_t>(0, a.clientAlong - a.marginAlong0 - a.marginAlong1), a.stepAlong));
}

TListRect TListGeometry::ItemRect(int32_t index, int32_t scroll) const {
    const TAxes a = Axes(*this);
    const int64_t i = std::max(index, 0);
    const int64_t n = LineLength();
    const int64_t across = (i % n) * a.stepAcross + a.marginAcross0;
    const int64_t along = (i / n - scroll) * a.stepAlong + a.marginAlong0;
    if (IsVertical())
        return {Clamp32(across), Clamp32(along), Clamp32(across + itemWidth), Clamp32(along + itemHeight)};
    return {Clamp32(along), Clamp32(across), Clamp32(along + itemWidth), Clamp32(across + itemHeight)};
}

int32_t TListGeometry::HitTest(int32_t x, int32_t y, int32_t scroll, int32_t count) const {
    const TAxes a = Axes(*this);
    const int64_t ca = IsVertical() ? x : y;
    const int64_t cl = IsVertical() ? y : x;
    const int64_t n = LineLength();
    const int64_t acrossIndex = (ca - a.marginAcross0) / a.stepAcross;
    // A place beyond the line's end would otherwise be counted as an item of the next line.
    if (acrossIndex >= n) return -1;
    const int64_t line = int64_t{scroll} + (cl - a.marginAlong0) / a.stepAlong;
    const int64_t index = n * line + acrossIndex;
    if (index < 0 || index >= count || acrossIndex < 0) return -1;
    // The division only finds a candidate: it ignores spacing and rounds toward zero, so a point
    // just inside the leading margin also yields 0. The cell rectangle decides.
    return ItemRect(static_cast<int32_t>(index), scroll).Contains(x, y) ? static_cast<int32_t>(index) : -1;
}

namespace {

// Whether the last line the client shows is cut off at its far edge.
bool LastLineCut(const TAxes& a, int32_t visible) {
    // The spacing after the last line may fall outside the client. With cell 32, spacing 4, no
    // margins and client 140, 4 lines take 144, which is not above 140 + 4, so the line is whole;
    // at client 139 it is cut.
    return int64_t{visible} * a.stepAlong > std::max<int64_t>(0, a.clientAlong - a.marginAlong0) + a.spacingAlong;
}

}  // namespace

// With 10 lines and 4 visible, the maximum is 10 and the page 4, so the furthest position is 7.
// When all lines fit uncut, the maximum is 0 and the page exceeds it, which brings the position
// back to 0.
TListScrollInfo TListGeometry::ScrollInfo(int32_t count, int32_t scroll, bool disableNoScroll) const {
    const TAxes a = Axes(*this);
    const int32_t total = TotalLines(count);
    const int32_t visible = VisibleLines();
    TListScrollInfo info;
    // Seven fields of four bytes each.
    info.size = 28;
    info.mask = SIF_ALL | (disableNoScroll ? SIF_DISABLENOSCROLL : 0);
    info.minimum = 0;
    const bool lastCut = LastLineCut(a, visible);
    info.maximum = (total > visible || (total == visible && lastCut)) ? total : 0;
    info.page = static_cast<uint32_t>(std::max(0, std::min(visible, total)));
    // An empty list gives -1 here, which the correction below raises to the minimum.
    info.position = std::min<int32_t>(scroll, Clamp32(int64_t{total} - 1));
    info.position = CorrectedScrollPosition(info);
    return info;
}

TListScrollInfo TListGeometry::BarScrollInfo(int32_t count, int32_t scroll) const {
    const TAxes a = Axes(*this);
    const int32_t total = TotalLines(count);
    const int32_t visible = VisibleLines();
    TListScrollInfo info;
    info.size = 28;
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.minimum = 0;
    info.maximum = visible <= total && LastLineCut(a, visible) ? total : std::max(total - 1, 0);
    info.page = static_cast<uint32_t>(std::max(0, visible));
    info.position = scroll;
    info.position = CorrectedScrollPosition(info);
    return info;
}

int32_t TListGeometry::LinesToShow(int32_t index, int32_t scroll) const {
    const TAxes a = Axes(*this);
    const TListRect r = ItemRect(std::max(index, 0), scroll);
    const int64_t start = IsVertical() ? r.top : r.left;
    const int64_t end = IsVertical() ? r.bottom : r.right;
    int64_t distance = 0;
    // The near edge is tested first, so a cell reaching past both edges scrolls back toward its
    // start.
    if (start < 0)
        distance = start;
    else if (end > a.clientAlong)
        distance = end - a.clientAlong;
    if (distance == 0) return 0;
    // Rounds away from zero, because part of a line still needs a whole step: 28 pixels too far at
    // step 32 gives 1, and -40 gives -2. The sign is taken out since CeilDiv accepts no negative
    // dividend.
    const int64_t lines = distance > 0 ? CeilDiv(distance, a.stepAlong) : -CeilDiv(-distance, a.stepAlong);
    return Clamp32(lines);
}

std::vector<int32_t> TListGeometry::ItemsInBand(const TListRect& band, int32_t scroll, int32_t count) const {
    std::vector<int32_t> items;
    if (band.IsEmpty() || count <= 0) return items;
    const TAxes a = Axes(*this);
    const int64_t b0 = IsVertical() ? band.top : band.left;
    const int64_t b1 = IsVertical() ? band.bottom : band.right;
    const int64_t total = TotalLines(count);
    // The band's edges pick the lines to walk, limited to lines that exist; each cell is then
    // tested by its rectangle, so spacing and margins select nothing.
    const int64_t first = std::max<int64_t>(0, scroll + (b0 - a.marginAlong0) / a.stepAlong);
    const int64_t last = std::min<int64_t>(total - 1, scroll + (b1 - a.marginAlong0) / a.stepAlong);
    const int64_t n = LineLength();
    for (int64_t line = first; line <= last; ++line)
        for (int64_t c = 0; c < n; ++c) {
            const int64_t index = line * n + c;
            // The last line may be only partly filled.
            if (index >= count) break;
            if (ItemRect(static_cast<int32_t>(index), scroll).Intersects(band))
                items.push_back(static_cast<int32_t>(index));
        }
    return items;
}

TListGeometry::TKeyMove TListGeometry::ArrowTarget(Arrow key, int32_t focus, int32_t count) const {
    TKeyMove move;
    if (count <= 0) return move;
    const int32_t n = LineLength();
    // Without a focus item (-1) the move starts from item 0.
    const int32_t f = std::clamp(focus, 0, count - 1);
    const int32_t line = f / n, place = f % n;
    int64_t target = -1;
    switch (key) {
    case Arrow::Left:
    case Arrow::Up:
        // The comparison is true for Up in the vertical list and Left in the strip, the keys that
        // go back a whole line; the other key goes back one place and stops at the line's start.
        // With 3 cells a line in the vertical list, Up from 4 gives 1 and Left gives 3.
        if (IsVertical() == (key == Arrow::Up) ? line > 0 : place > 0) {
            move.clearFirst = true;
            target = IsVertical() == (key == Arrow::Up) ? f - n : f - 1;
        }
        break;
    case Arrow::Right:
    case Arrow::Down:
        if (IsVertical() == (key == Arrow::Down) ? line < TotalLines(count) - 1 : place < n - 1) {
            target = IsVertical() == (key == Arrow::Down) ? int64_t{f} + n : int64_t{f} + 1;
            // The line below may be too short: with 8 items, 3 a line, Down from 5 would reach 8,
            // so there is no target and clearFirst stays false.
            if (target < count)
                move.clearFirst = true;
            else
                target = -1;
        }
        break;
    }
    move.target = static_cast<int32_t>(target);
    return move;
}

int32_t ScrolledPosition(const TListScrollInfo& info, int code, int32_t thumb) {
    const int64_t p = info.position;
    const int64_t page = info.page;
    int64_t next = p;
    switch (code) {
    case SB_LINEUP: next = std::max<int64_t>(p - 1, 0); break;
    case SB_LINEDOWN: next = std::min<int64_t>(p + 1, info.maximum); break;
    case SB_PAGEUP: next = p - std::min(page, p); break;
    // The step shrinks near the end: from 8 with page 4 and maximum 10 it is 2.
    case SB_PAGEDOWN: next = p + std::min(page, int64_t{info.maximum} - p); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = thumb; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = info.maximum; break;
    default: return info.position;
    }
    // The upper bound is raised to the minimum if need be, since std::clamp requires ordered
    // bounds.
    return Clamp32(std::clamp<int64_t>(next, info.minimum, std::max(info.minimum, info.maximum)));
}

// Deltas of 50, 50 and 50 return 0, 0 and 1 and leave 30. A following -30 drops that rest first
// and leaves -30. Division rounds toward zero, so the rest keeps the sign of the turn.
int32_t CWheelNotches::Add(int32_t delta) {
    if ((m_rest > 0 && delta < 0) || (m_rest < 0 && delta > 0)) m_rest = 0;
    const int64_t total = int64_t{m_rest} + delta;
    const int64_t notches = total / 120;
    m_rest = static_cast<int32_t>(total - notches * 120);
    return Clamp32(notches);
}

namespace {

// index after an item was inserted at (step 1) or removed from (step -1) at.
int32_t Moved(int32_t index, int32_t at, int step) {
    if (index < 0) return index;
    // An item at the insertion point is pushed up too, so its index moves with it.
    if (step > 0) return index >= at ? index + 1 : index;
    if (index == at) return -1;
    return index > at ? index - 1 : index;
}

}  // namespace

int32_t CListItems::Insert(int32_t index, uintptr_t value) {
    if (index < 0 || index > Count()) return -1;
    m_values.insert(m_values.begin() + index, value);
    for (int32_t& s : selection) s = Moved(s, index, 1);
    hover = Moved(hover, index, 1);
    focus = Moved(focus, index, 1);
    pending = Moved(pending, index, 1);
    // Applies whenever there is no focus item, also after the focused one was removed from a list
    // that still has items.
    if (focus < 0) focus = index;
    return index;
}

bool CListItems::Remove(int32_t index, bool* selectionChanged) {
    if (selectionChanged) *selectionChanged = false;
    if (index < 0 || index >= Count()) return false;
    m_values.erase(m_values.begin() + index);
    // The removed index must leave the selection before the shift below, which would otherwise
    // turn it into a -1 entry. Only one entry is erased, so an index may be selected only once;
    // SelectMultiple keeps to that.
    const auto it = std::find(selection.begin(), selection.end(), index);
    if (it != selection.end()) {
        selection.erase(it);
        if (selectionChanged) *selectionChanged = true;
    }
    for (int32_t& s : selection) s = Moved(s, index, -1);
    hover = Moved(hover, index, -1);
    focus = Moved(focus, index, -1);
    pending = Moved(pending, index, -1);
    return true;
}

void CListItems::Clear() {
    m_values.clear();
    selection.clear();
    hover = -1;
    focus = -1;
    pending = -1;
}

uintptr_t CListItems::Value(int32_t index) const {
    return index >= 0 && index < Count() ? m_values[static_cast<size_t>(index)] : 0;
}

bool CListItems::IsSelected(int32_t index) const {
    return std::find(selection.begin(), selection.end(), index) != selection.end();
}

// Neither checks index against Count() nor moves the focus.
bool CListItems::SelectMultiple(int32_t index) {
    if (IsSelected(index)) return false;
    selection.push_back(index);
    return true;
}

bool CListItems::SelectSingle(int32_t index, int32_t* old) {
    if (old) *old = -1;
    if (selection.empty()) {
        selection.push_back(index);
        focus = index;
        return true;
    }
    // Choosing one member of a larger selection still counts as a change: from {2, 5}, selecting 2
    // leaves {2} and reports 2 as old.
    if (selection.front() == index && selection.size() == 1) return false;
    if (old) *old = selection.front();
    selection.assign(1, index);
    focus = index;
    return true;
}

bool CListItems::Deselect(int32_t index) {
    const auto it = std::find(selection.begin(), selection.end(), index);
    if (it == selection.end()) return false;
    selection.erase(it);
    return true;
}

bool CListItems::ClearSelection() {
    if (selection.empty()) return false;
    selection.clear();
    return true;
}

bool SameMembers(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    if (a.size() != b.size()) return false;
    // Sorts copies, because the order of a selection has meaning for its owner. Repeats count: {1,
    // 1, 2} and {1, 2, 2} differ.
    std::vector<int32_t> sa = a, sb = b;
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    return sa == sb;
}

std::vector<int32_t> BandSelection(const std::vector<int32_t>& base, const std::vector<int32_t>& collected,
                                   bool additive) {
    if (!additive) return collected;
    // The base keeps its order: {5, 2} with collected {2, 3} gives {5, 2, 3}.
    std::vector<int32_t> result = base;
    for (int32_t i : collected)
        if (std::find(base.begin(), base.end(), i) == base.end()) result.push_back(i);
    return result;
}
