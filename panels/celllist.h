#pragma once
// The engine side of the cell lists: the geometry of a grid of equal cells that scrolls by whole
// lines (rows of the vertical list, columns of the horizontal strip), its scroll state, the
// keyboard moves, the rubber band's cells, the wheel's notches, and the items with their
// selection, hover, focus and pending indexes. One code serves both orientations: "across" is the
// direction the cells of one line are laid out in (x for the vertical list, y for the strip),
// "along" the direction the lines scroll in.
// Thread safety: plain values; const functions may run on several threads at once, anything that
// changes a value needs it to itself.

#include <cstdint>
#include <vector>

// The list's own style bits.
inline constexpr uint32_t FLS_MULTIPLESEL = 0x1;
inline constexpr uint32_t FLS_GRIDLINES = 0x4;
inline constexpr uint32_t FLS_DISABLENOSCROLL = 0x8;

// Notification codes a list sends to its owner.
inline constexpr int FLN_SELCHANGE = 1;
inline constexpr int FLN_DBLCLK = 3;

// Scroll requests, with the classic numbers.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;

enum class ListOrientation : uint8_t {
    Vertical,    // rows of cells, scrolled up and down
    Horizontal,  // columns of cells, scrolled sideways
};

struct TListRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TListRect&) const = default;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Intersects(const TListRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// The seven fields of a scroll bar's state.
struct TListScrollInfo {
    uint32_t size = 0;
    uint32_t mask = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint32_t page = 0;
    int32_t position = 0;
    int32_t trackPosition = 0;
    bool operator==(const TListScrollInfo&) const = default;
};
inline constexpr uint32_t SIF_RANGE = 0x1;
inline constexpr uint32_t SIF_PAGE = 0x2;
inline constexpr uint32_t SIF_POS = 0x4;
inline constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
inline constexpr uint32_t SIF_TRACKPOS = 0x10;
inline constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// The position a scroll bar keeps of info: not below the minimum, at most maximum - page + 1 while
// the page fits the range, the minimum when the page is larger than the maximum.
int32_t CorrectedScrollPosition(const TListScrollInfo& info);

// The grid: cell size, spacing, margins and client size in pixels.
struct TListGeometry {
    ListOrientation orientation = ListOrientation::Vertical;
    int32_t itemWidth = 32, itemHeight = 32;
    int32_t spacingX = 0, spacingY = 0;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int32_t clientWidth = 0, clientHeight = 0;

    bool IsVertical() const { return orientation == ListOrientation::Vertical; }
    // One cell plus its spacing across and along the lines (at least 1, so that a list of empty
    // cells never divides by zero).
    int32_t StepAcross() const;
    int32_t StepAlong() const;
    // Cells in one line (columns of the vertical list, rows of the strip), never below 1.
    int32_t LineLength() const;
    // Lines the items fill, and lines the client shows (a cut-off last line counts).
    int32_t TotalLines(int32_t count) const;
    int32_t VisibleLines() const;
    // The cell of item index (a negative index is taken as 0) at scroll position (in lines).
    TListRect ItemRect(int32_t index, int32_t scroll) const;
    // The item whose cell holds the point, or -1 (the spacing between cells hits nothing).
    int32_t HitTest(int32_t x, int32_t y, int32_t scroll, int32_t count) const;
    // The scroll state for count items: range, page and the position kept from scroll.
    TListScrollInfo ScrollInfo(int32_t count, int32_t scroll, bool disableNoScroll) const;
    // The state a scroll bar of the list's own shows (the Colors pane's scheme strip): the range
    // ends at the last line, or one line further when the last line shown is cut off, so that the
    // last line scrolls wholly into view; the page is the lines shown; the bar stays, disabled,
    // when nothing scrolls (page above the maximum).
    TListScrollInfo BarScrollInfo(int32_t count, int32_t scroll) const;
    // Lines to scroll so that the cell of index is wholly in the client (0 when it is).
    int32_t LinesToShow(int32_t index, int32_t scroll) const;
    // The items whose cells meet the band, in index order.
    std::vector<int32_t> ItemsInBand(const TListRect& band, int32_t scroll, int32_t count) const;
    // The target of an arrow key from the focus item for count items (-1: none), and whether the
    // selection is cleared even when there is no target.
    enum class Arrow : uint8_t { Left, Up, Right, Down };
    struct TKeyMove {
        int32_t target = -1;
        bool clearFirst = false;
    };
    TKeyMove ArrowTarget(Arrow key, int32_t focus, int32_t count) const;
};

// The position a scroll request gives from info (the position argument for thumb requests);
// requests above SB_BOTTOM leave the position as it is. Not corrected for the page.
int32_t ScrolledPosition(const TListScrollInfo& info, int code, int32_t thumb);

// Adds wheel deltas (120 a notch) up to whole notches; a turn the other way drops the rest.
class CWheelNotches {
public:
    // The whole notches the delta completes (positive away from the user).
    int32_t Add(int32_t delta);
    void Reset() { m_rest = 0; }
    int32_t Rest() const { return m_rest; }

private:
    int32_t m_rest = 0;
};

// The items of a list and the indexes that refer to them. Inserting and deleting items moves the
// selection, hover, focus and pending indexes with the items they name.
class CListItems {
public:
    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    // 0 <= index <= Count(): index, else -1 and nothing changes. The first item of an empty list
    // (no focus item) becomes the focus item.
    int32_t Insert(int32_t index, uintptr_t value);
    // Removes the item at index: false when out of range. A selected item leaves the selection
    // (selectionChanged tells), an index naming it becomes -1, later indexes move down.
    bool Remove(int32_t index, bool* selectionChanged = nullptr);
    void Clear();
    // The value at index, 0 out of range.
    uintptr_t Value(int32_t index) const;
    const std::vector<uintptr_t>& Values() const { return m_values; }

    // Selected indexes in the order they were selected.
    std::vector<int32_t> selection;
    int32_t hover = -1;
    int32_t focus = -1;
    int32_t pending = -1;

    bool IsSelected(int32_t index) const;
    // The one selected index, -1 when none or several are selected.
    int32_t SelectedItem() const { return selection.size() == 1 ? selection.front() : -1; }
    // Selecting and deselecting: true when the selection changed. SelectSingle also moves the
    // focus when it changed the selection (old: the index it replaced, -1 when none).
    bool SelectMultiple(int32_t index);
    bool SelectSingle(int32_t index, int32_t* old = nullptr);
    bool Deselect(int32_t index);
    bool ClearSelection();

private:
    std::vector<uintptr_t> m_values;
};

// Whether two selections hold the same members (in any order).
bool SameMembers(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
// The rubber band's selection: the collected items alone, or with additive the base selection
// followed by the collected items not in it.
std::vector<int32_t> BandSelection(const std::vector<int32_t>& base, const std::vector<int32_t>& collected,
                                   bool additive);
