/*
 * Holds the stops of a gradient and turns pointer positions on a bar into changes of them. RatioAt
 * and MarkerLeft map between pixels and ratios using the size from SetClientSize, and hit testing,
 * adding and dragging build on them. A pointer action runs as Press, then DragTo for the moves,
 * then EndDrag; the index moves with the stop, so the caller passes on the one it got last.
 * Interpolation and dragging rely on the stops being in ascending ratio order.
 */
#include "panels/gradientstops.h"

#include <algorithm>
#include <utility>

#include "model/gradient.h"

void CGradientStops::SetClientSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
}

// The 12 pixels are the margins of 6 at both ends, which leave room for half a marker beyond the
// bar.
int32_t CGradientStops::BarWidth() const { return std::max(0, m_width - 12); }

// With a width of 212 the bar is 200 wide, and x = 106 gives 100 * 255 / 200 = 127. Points beyond
// the ends count as 0 or 255.
uint8_t CGradientStops::RatioAt(int32_t x) const {
    const int64_t b = BarWidth();
    if (b <= 0) return 0;
    const int64_t along = std::clamp<int64_t>(int64_t{x} - 6, 0, b);
    return static_cast<uint8_t>(along * 255 / b);
}

int32_t CGradientStops::MarkerLeft(uint8_t ratio) const {
    return static_cast<int32_t>(int64_t{BarWidth()} * ratio / 255);
}

std::vector<TStopPoint> CGradientStops::MarkerTriangle(uint8_t ratio) const {
    const int32_t m = MarkerLeft(ratio);
    return {{m + 6, m_height - 6}, {m + 11, m_height - 1}, {m + 1, m_height - 1}};
}

// The 11 pixels tested are the base of the marker's triangle; where markers overlap, the lower
// index wins.
int32_t CGradientStops::HitTest(int32_t x) const {
    for (size_t i = 0; i < m_stops.size(); ++i) {
        const int32_t m = MarkerLeft(m_stops[i].ratio);
        if (x >= m + 1 && x <= m + 11) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CGradientStops::AddAt(int32_t x) {
    if (Count() >= kMaxByClick) return -1;
    TGradientStop stop;
    stop.ratio = RatioAt(x);
    if (m_stops.empty()) {
        stop.color = kepColor(0, 0, 0, 255);
        m_stops.push_back(stop);
        return 0;
    }
    if (m_stops.size() == 1) {
        // The second stop is white, on the side of the first its ratio gives.
        stop.color = kepColor(255, 255, 255, 255);
        const bool before = stop.ratio < m_stops.front().ratio;
        m_stops.insert(before ? m_stops.begin() : m_stops.end(), stop);
        return before ? 0 : 1;
    }
    // Outside the present stops there is nothing to interpolate, so the new stop takes the colour
    // of the nearest end.
    if (stop.ratio <= m_stops.front().ratio) {
        stop.color = m_stops.front().color;
        m_stops.insert(m_stops.begin(), stop);
        return 0;
    }
    if (stop.ratio >= m_stops.back().ratio) {
        stop.color = m_stops.back().color;
        m_stops.push_back(stop);
        return Count() - 1;
    }
    // The ratio now lies strictly between the first and last stop, so a pair around it exists, and
    // its strict lower bound keeps span above 0.
    size_t i = 1;
    while (i < m_stops.size() && !(m_stops[i - 1].ratio < stop.ratio && stop.ratio <= m_stops[i].ratio)) ++i;
    const TGradientStop& a = m_stops[i - 1];
    const TGradientStop& b = m_stops[i];
    const int span = b.ratio - a.ratio;
    const int at = stop.ratio - a.ratio;
    // Between 0 at ratio 100 and 200 at ratio 200, a stop at 150 gets 0 + 200 * 50 / 100 = 100.
    // The arithmetic is in int, so falling channels work too.
    auto mix = [&](uint8_t ca, uint8_t cb) { return static_cast<uint8_t>(ca + (cb - ca) * at / span); };
    stop.color = kepColor(mix(a.color.red, b.color.red), mix(a.color.green, b.color.green),
                          mix(a.color.blue, b.color.blue), mix(a.color.alpha, b.color.alpha));
    m_stops.insert(m_stops.begin() + static_cast<std::ptrdiff_t>(i), stop);
    return static_cast<int32_t>(i);
}

// The order of the records is kept without sorting, so they must come with ascending ratios. A
// skipped null record still counts towards kMaxLoaded.
void CGradientStops::SetGradient(const kepGradient& gradient) {
    m_stops.clear();
    const size_t n = std::min<size_t>(gradient.GetCount(), kMaxLoaded);
    for (size_t i = 0; i < n; ++i) {
        const kepGradientRecord* record = gradient.GetRecord(i);
        if (!record) continue;
        TGradientStop stop;
        stop.color = record->color;
        stop.ratio = record->ratio;
        m_stops.push_back(stop);
    }
    if (!m_stops.empty()) m_stops.front().selected = true;
}

void CGradientStops::GetGradient(kepGradient& gradient) const {
    for (const TGradientStop& stop : m_stops) gradient.AddRecord(kepGradientRecord(stop.ratio, stop.color));
}

int32_t CGradientStops::SelectedStop() const {
    for (size_t i = 0; i < m_stops.size(); ++i)
        if (m_stops[i].selected) return static_cast<int32_t>(i);
    return -1;
}

// An index that matches no stop, such as -1, clears the selection.
void CGradientStops::SelectStop(int32_t index) {
    for (size_t i = 0; i < m_stops.size(); ++i) m_stops[i].selected = static_cast<int32_t>(i) == index;
}

void CGradientStops::SetSelectedStopColor(const kepColor& color) {
    const int32_t i = SelectedStop();
    if (i >= 0) m_stops[static_cast<size_t>(i)].color = color;
}

kepColor CGradientStops::SelectedStopColor() const {
    const int32_t i = SelectedStop();
    return i >= 0 ? m_stops[static_cast<size_t>(i)].color : kepColor(0, 0, 0, 100);
}

void CGradientStops::SetFixed(int32_t index, bool fixed) {
    if (index >= 0 && index < Count()) m_stops[static_cast<size_t>(index)].fixed = fixed;
}

CGradientStops::TPress CGradientStops::Press(int32_t x) {
    TPress press;
    press.index = HitTest(x);
    if (press.index < 0) {
        press.index = AddAt(x);
        // A refused press leaves the stops and the selection as they were.
        if (press.index < 0) {
            press.refused = true;
            return press;
        }
        press.added = true;
    }
    SelectStop(press.index);
    return press;
}

int32_t CGradientStops::DragTo(int32_t index, int32_t x, int32_t y) {
    if (index < 0 || index >= Count()) return index;
    TGradientStop* stop = &m_stops[static_cast<size_t>(index)];
    // With a height of 40, y = 60 still counts as inside and y = 61 as away. The 64-bit difference
    // cannot overflow.
    const bool away = y < 0 || int64_t{y} - m_height > kTearOffBelow;
    // With two stops or fewer the stop cannot be torn off and goes on following x.
    if (away && Count() > 2) {
        stop->inside = false;
        return index;
    }
    stop->inside = true;
    stop->ratio = RatioAt(x);
    // However far the pointer jumped, the stop passes every neighbour it overtook.
    while (index > 0 && m_stops[static_cast<size_t>(index) - 1].ratio > m_stops[static_cast<size_t>(index)].ratio) {
        // Whole stops are swapped, so colour, selection and flags travel along; equal ratios do
        // not swap, which keeps their order.
        std::swap(m_stops[static_cast<size_t>(index) - 1], m_stops[static_cast<size_t>(index)]);
        --index;
    }
    while (index + 1 < Count() && m_stops[static_cast<size_t>(index) + 1].ratio < m_stops[static_cast<size_t>(index)].ratio) {
        std::swap(m_stops[static_cast<size_t>(index) + 1], m_stops[static_cast<size_t>(index)]);
        ++index;
    }
    return index;
}

bool CGradientStops::EndDrag(int32_t index) {
    if (index < 0 || index >= Count() || m_stops[static_cast<size_t>(index)].inside) return false;
    // Delete refuses when the list has shrunk to two stops since the stop was dragged away; it is
    // then shown again.
    if (!Delete(index)) {
        m_stops[static_cast<size_t>(index)].inside = true;
        return false;
    }
    return true;
}

bool CGradientStops::Delete(int32_t index) {
    if (index < 0 || index >= Count() || Count() <= 2) return false;
    m_stops.erase(m_stops.begin() + index);
    // After the erase, index - 1 is still the stop before the deleted one; deleting the first
    // selects the new first.
    SelectStop(std::max(index - 1, 0));
    return true;
}
