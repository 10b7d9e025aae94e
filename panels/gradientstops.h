#pragma once
// The engine side of the gradient stop bar: the stops of a gradient (kept sorted by ratio), the
// bar and marker geometry of a W x H control, adding a stop with its interpolated colour, the
// press, drag and tear-off rules, and the exchange with the model's gradient records.
// Thread safety: a plain value; const functions may run on several threads at once.

#include <cstdint>
#include <vector>

#include "model/valuetypes.h"

class kepGradient;

struct TGradientStop {
    kepColor color;
    uint8_t ratio = 0;
    bool selected = false;
    bool inside = true;   // false while dragged away from the control (drawn hidden)
    bool fixed = false;   // a fixed stop cannot be dragged
};

struct TStopPoint {
    int32_t x = 0, y = 0;
    bool operator==(const TStopPoint&) const = default;
};

class CGradientStops {
public:
    // Stops a click may reach; a loaded gradient keeps up to kMaxLoaded.
    static constexpr int32_t kMaxByClick = 8;
    static constexpr int32_t kMaxLoaded = 15;
    // A stop is torn off more than this many pixels below the control.
    static constexpr int32_t kTearOffBelow = 20;

    void SetClientSize(int32_t width, int32_t height);
    int32_t ClientWidth() const { return m_width; }
    int32_t ClientHeight() const { return m_height; }
    // The bar: from (6, 1) to (W - 6, H - 7); its width B (never below 0).
    int32_t BarWidth() const;
    // The ratio a point at x stands for: clamp(x - 6, 0, B) * 255 / B (0 for an empty bar).
    uint8_t RatioAt(int32_t x) const;
    // The left of the marker of a ratio, B * r / 255, and its triangle (tip first at the top).
    int32_t MarkerLeft(uint8_t ratio) const;
    std::vector<TStopPoint> MarkerTriangle(uint8_t ratio) const;
    // The first stop whose marker spans x (m + 1 <= x <= m + 11), or -1.
    int32_t HitTest(int32_t x) const;

    const std::vector<TGradientStop>& Stops() const { return m_stops; }
    int32_t Count() const { return static_cast<int32_t>(m_stops.size()); }
    // Adds a stop at x with its colour from the neighbours; its index, or -1 when kMaxByClick or
    // more stops are there.
    int32_t AddAt(int32_t x);
    // Loads every record of the gradient (up to kMaxLoaded, not fixed); the first is selected.
    void SetGradient(const kepGradient& gradient);
    // Appends one record per stop, in order.
    void GetGradient(kepGradient& gradient) const;
    void Clear() { m_stops.clear(); }

    int32_t SelectedStop() const;
    void SelectStop(int32_t index);
    void SetSelectedStopColor(const kepColor& color);
    // The selected stop's colour; black with alpha 100 when none is selected.
    kepColor SelectedStopColor() const;
    void SetFixed(int32_t index, bool fixed);

    // A press at x: the stop hit or added (selected), or -1 when a new stop was refused.
    struct TPress {
        int32_t index = -1;
        bool added = false;
        bool refused = false;
    };
    TPress Press(int32_t x);
    // A drag move of the stop at index to (x, y); the index where the stop is now. Above the
    // control or more than kTearOffBelow below it a list of more than 2 stops marks the stop
    // outside; elsewhere it comes back inside and its ratio follows x, the list staying sorted.
    int32_t DragTo(int32_t index, int32_t x, int32_t y);
    // The end of a drag: a stop still outside is deleted (true).
    bool EndDrag(int32_t index);
    // Deletes the stop at index when more than 2 stops are there and selects the one before it
    // (or the first); false when refused.
    bool Delete(int32_t index);

private:
    std::vector<TGradientStop> m_stops;
    int32_t m_width = 0, m_height = 0;
};
