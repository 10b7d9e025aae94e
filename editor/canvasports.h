#pragma once
// How the editor meets the canvas window without knowing the user-interface toolkit: the window
// (two scroll bars, keyboard focus, painting now), the overlay painter the editor and the tools
// draw their light feedback with, and the fixed table of overlay pens and brushes. The toolkit
// implements both interfaces in canvas/ui; CRecordingPainter and CRecordingCanvasWindow record
// what they are asked to do, for tests.
// Thread safety: none; user-interface thread only. The pen and brush tables are constant data and
// may be read from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

// ---- pens and brushes ----------------------------------------------------------------------

enum class TPenStyle : uint8_t { Solid, Dotted };

struct TPenSpec {
    TPenStyle style = TPenStyle::Solid;
    int32_t width = 1;  // pixels
    kepColor colour{0, 0, 0, 255};
    friend bool operator==(const TPenSpec&, const TPenSpec&) = default;
};

struct TBrushSpec {
    kepColor colour{255, 255, 255, 255};
    friend bool operator==(const TBrushSpec&, const TBrushSpec&) = default;
};

// 0 to 5 for the canvas with the keyboard focus, 6 to 11 their counterparts without it.
inline constexpr int32_t kOverlayPenCount = 12;
inline constexpr int32_t kOverlayPenPairs = 6;
// 0 to 2 with the focus, 3 to 5 without.
inline constexpr int32_t kOverlayBrushCount = 6;
inline constexpr int32_t kOverlayBrushPairs = 3;

// Pen names by their focused index.
inline constexpr int32_t kPenSelection = 0;     // selection outline, snap-hint circle
inline constexpr int32_t kPenFeedbackDotted = 1;
inline constexpr int32_t kPenMarks = 2;         // guide-path end marks, tools' feedback
inline constexpr int32_t kPenFeedbackBlack = 3;
inline constexpr int32_t kPenGuideHighlight = 4;  // its unfocused twin (10) draws the other guides
inline constexpr int32_t kPenRulerGuides = 5;
inline constexpr int32_t kPenGuideOther = 10;

// The pen or brush of a table index, or null when the index is outside the table.
const TPenSpec* OverlayPen(int32_t tableIndex);
const TBrushSpec* OverlayBrush(int32_t tableIndex);
// The pen for a focused index 0 to 5: itself with the focus, index + 6 without; indexes from 6 on
// name their table entry as they are. Null for an index outside the table.
const TPenSpec* PickPen(int32_t index, bool focused);
// The same for brushes (0 to 2; + 3 without the focus).
const TBrushSpec* PickBrush(int32_t index, bool focused);

// ---- the overlay painter ---------------------------------------------------------------------

enum class TRasterOp : uint8_t {
    Copy,        // the pen's colour
    NotXorPen,   // drawing twice restores the pixels (rubber bands)
};

// Draws on one frame of the canvas. Coordinates are client pixels. A frame starts with BeginFrame
// (false: nothing can be drawn, the window keeps its previous picture), usually DrawPicture of the
// back buffer, then overlays, and ends with EndFrame, which shows it. Pen and brush stay selected
// until changed; a null pen draws no outline, a null brush no fill.
class IOverlayPainter {
public:
    virtual ~IOverlayPainter() = default;

    virtual bool BeginFrame(int32_t width, int32_t height) = 0;
    virtual void EndFrame() = 0;

    // A picture (0xAARRGGBB, rows top-down, `width` pixels apart) with its top-left at (x, y),
    // shown opaque whatever its alpha bytes hold: the back buffer is passed as it stands, and the
    // painter sets the alpha while it copies (one pass over the frame, no picture in between).
    virtual void DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) = 0;

    virtual void SetPen(const TPenSpec* pen) = 0;
    virtual void SetBrush(const TBrushSpec* brush) = 0;
    virtual void SetRasterOp(TRasterOp op) = 0;

    virtual void Line(const POINT& from, const POINT& to) = 0;
    // Closed polygon: filled with the brush, outlined with the pen.
    virtual void Polygon(const POINT* points, int32_t count) = 0;
    // One quadratic Bézier curve with the pen.
    virtual void QuadCurve(const POINT& start, const POINT& control, const POINT& end) = 0;
    // The ellipse inscribed in the half-open box: filled with the brush, outlined with the pen.
    virtual void Ellipse(const RECT& box) = 0;
    // The half-open rectangle filled with the brush, no outline.
    virtual void FillRect(const RECT& r, const TBrushSpec& brush) = 0;
    // A closed outline with the pen, not filled, through points given in twentieths of a pixel,
    // so that a slanted side lies where the drawing's own edge lies. A painter that can smooths
    // it (a solid pen drawn as is); this one draws the polygon through the pixels the points fall
    // in.
    virtual void Outline(const POINT* twentieths, int32_t count)
    {
        if (twentieths == nullptr || count < 2) return;
        std::vector<POINT> pixels(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) pixels[size_t(i)] = POINT{twentieths[i].x / 20, twentieths[i].y / 20};
        SetBrush(nullptr);
        Polygon(pixels.data(), count);
    }
};

// ---- the canvas window -----------------------------------------------------------------------

struct TScrollBarState {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t page = 0;
    int32_t position = 0;
    friend bool operator==(const TScrollBarState&, const TScrollBarState&) = default;
};

class ICanvasWindow {
public:
    virtual ~ICanvasWindow() = default;
    virtual void SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw) = 0;
    virtual bool HasKeyboardFocus() const = 0;
    // A painter for the window's surface, valid until EndPaint; null when none can be had.
    virtual IOverlayPainter* BeginPaint() = 0;
    virtual void EndPaint(IOverlayPainter* painter) = 0;
};

// ---- recording fakes -------------------------------------------------------------------------

// One call the recording painter heard, with the pen, brush and raster operation then selected.
struct TPaintOp {
    enum Kind : uint8_t { Begin, End, Picture, Line, Polygon, Quad, Ellipse, FillRect };
    Kind kind = Begin;
    std::vector<POINT> points;  // Line: 2; Polygon: n; Quad: 3; Ellipse, FillRect, Picture: 2 corners
    const TPenSpec* pen = nullptr;
    const TBrushSpec* brush = nullptr;  // FillRect: the brush given
    TRasterOp op = TRasterOp::Copy;
};

class CRecordingPainter final : public IOverlayPainter {
public:
    bool BeginFrame(int32_t width, int32_t height) override;
    void EndFrame() override;
    void DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) override;
    void SetPen(const TPenSpec* pen) override { pen_ = pen; }
    void SetBrush(const TBrushSpec* brush) override { brush_ = brush; }
    void SetRasterOp(TRasterOp op) override { op_ = op; }
    void Line(const POINT& from, const POINT& to) override;
    void Polygon(const POINT* points, int32_t count) override;
    void QuadCurve(const POINT& start, const POINT& control, const POINT& end) override;
    void Ellipse(const RECT& box) override;
    void FillRect(const RECT& r, const TBrushSpec& brush) override;

    // Counts the recorded operations of a kind.
    size_t Count(TPaintOp::Kind kind) const;

    std::vector<TPaintOp> ops;
    // The last picture drawn (a copy, alpha bytes as given), where it came from, and its size.
    std::vector<uint32_t> picture;
    const uint32_t* pictureSource = nullptr;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    // When set, BeginFrame fails (no memory bitmap).
    bool refuseFrames = false;

private:
    void Record(TPaintOp::Kind kind, std::vector<POINT> points, const TBrushSpec* brush = nullptr);
    const TPenSpec* pen_ = nullptr;
    const TBrushSpec* brush_ = nullptr;
    TRasterOp op_ = TRasterOp::Copy;
};

class CRecordingCanvasWindow final : public ICanvasWindow {
public:
    void SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw) override;
    bool HasKeyboardFocus() const override { return focused; }
    IOverlayPainter* BeginPaint() override;
    void EndPaint(IOverlayPainter* painter) override;

    bool focused = true;
    TScrollBarState horizontal;
    TScrollBarState vertical;
    int32_t scrollBarUpdates = 0;
    int32_t paints = 0;  // BeginPaint calls answered with the painter
    bool painting = false;
    CRecordingPainter painter;
};
