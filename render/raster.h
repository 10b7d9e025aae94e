#pragma once
// The anti-aliased scanline rasteriser: fixed-point helpers, fill records (solid colours,
// gradients through a 257-entry premultiplied ramp, tiled and clipped bitmaps), edge records,
// the stroke builder that turns paths into filled outlines, and the context that paints edge
// lists into 32-bit premultiplied pixels (bytes blue, green, red, alpha).
//
// Coordinates inside the rasteriser are sub-units, a quarter pixel; a pixel is a 4 x 4 grid of
// samples. Sub-unit coordinates are kept in 64 bits and every product that could pass 64 bits is
// formed in 128, so a shape far outside the picture draws the part that reaches into it exactly.
//
// Thread safety: a context, and the fill and edge records it paints, belong to one thread (painting
// changes the records' state); contexts on different threads may paint at once, each thread keeping
// its own buffers. SrgbToLinear and LinearToSrgb may run concurrently.

#include <array>
#include <cstdint>
#include <vector>

#include "model/valuetypes.h"

class kepBitmap32;

namespace render {

using int128 = __int128;

// 16.16 matrix; a..d are 16.16 factors, tx and ty integers in the target unit of the matrix.
// Maps x' = a*x + c*y + tx, y' = b*x + d*y + ty; each product is shifted right by 16.
struct FixedMatrix {
    int64_t a = 65536, b = 0, c = 0, d = 65536, tx = 0, ty = 0;

    // second after first.
    static FixedMatrix Concat(const FixedMatrix& first, const FixedMatrix& second);
    FixedMatrix Invert() const;
    int64_t MapX(int64_t x, int64_t y) const;
    int64_t MapY(int64_t x, int64_t y) const;
};

FixedMatrix ToFixedMatrix(const kepMatrix& m);

// Multipliers in 8.8 and addends, in the order alpha, red, green, blue.
struct ColourTransformRecord {
    int32_t flags = 0;  // bit 0: a multiplier is not 256; bit 1: an addend is not 0
    int16_t aMul = 256, aAdd = 0, rMul = 256, rAdd = 0, gMul = 256, gAdd = 0, bMul = 256, bAdd = 0;
};
ColourTransformRecord ToColourTransformRecord(const kepCxform& cx);

// A colour as four channels; premultiplied wherever it is blended.
struct WideColour {
    uint32_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const WideColour&, const WideColour&) = default;
};
inline uint32_t PackPixel(const WideColour& c) { return c.a << 24 | c.r << 16 | c.g << 8 | c.b; }
inline WideColour UnpackPixel(uint32_t p) { return {p & 255, (p >> 8) & 255, (p >> 16) & 255, p >> 24}; }

// alpha 255: unchanged, false; otherwise the colour channels become c * (alpha + 1) >> 8.
bool PremultiplyColour(WideColour& c);
void ApplyTransformToColours(const ColourTransformRecord& t, WideColour& c);

// Length of (x, y) from a 66-entry table of sqrt(1 + s^2), within about 0.01 %.
int64_t GradientDistance(int64_t x, int64_t y);
// Spread of a ramp index: 0 pad, 1 reflect, 2 repeat; any other value pads.
int32_t ApplySpread(int64_t t, int32_t spread);

// Degrees with `in` fraction bits; results with `out` fraction bits.
int64_t FixedSin(int64_t angle, int inBits, int outBits);
int64_t FixedCos(int64_t angle, int inBits, int outBits);
int64_t FixedAtan2(int64_t y, int64_t x, int inBits, int outBits);

// Line width in twips after the view: mode 0 both axes, 1 horizontal, 2 vertical, 3 none.
int32_t ScaleLineWidth(const FixedMatrix& view, int64_t width, int32_t mode);

class RasterContext;

enum FillKind : uint8_t { kFillSolid = 0, kFillBitmap = 1, kFillGradient = 2 };

struct GradientStop {
    uint8_t ratio = 0;
    WideColour colour;  // straight (not premultiplied)
};

// One fill or line style for the duration of one drawing.
class FillRecord {
public:
    // ---- set by the driver ----
    uint64_t key = 0;    // style index | layer << 32; higher lies on top
    bool transparent = false;
    uint8_t kind = kFillSolid;
    int32_t mode = 0;    // 0 normal, 2 selection highlight
    WideColour colour;   // solid colour, premultiplied (unless selected)

    // gradient
    int32_t gradientType = 0x10;  // 0x10 linear, 0x12 radial
    FixedMatrix gradientMatrix;   // a..d 16.16, tx, ty twips
    std::vector<GradientStop> stops;  // every stop of the style
    uint8_t spread = 0;
    uint8_t linearRgb = 0;
    int32_t focus = 0;  // focal point of radial gradients, signed 8.8, clamped to +-256

    // bitmap
    bool clipped = false;
    const kepBitmap32* bitmap = nullptr;  // top row first, premultiplied 0xAARRGGBB
    FixedMatrix bitmapMatrix;             // texels to twips
    ColourTransformRecord cxform;

    // ---- built by ComposeFillMatrix / Prepare ----
    FixedMatrix inverse;
    std::array<uint32_t, 257> ramp{};
    bool hasChannelTable = false;
    bool channelPremult = false;
    std::array<std::array<uint8_t, 256>, 4> channel{};  // red, green, blue, alpha
    bool prepared = false;

    // ---- painting state ----
    int32_t inside = 0;  // inside flag, or winding count of strokes
    int64_t lastSample = -1;
    WideColour sample;

    // Composes the style matrix with the view, then prepares the record.
    void ComposeFillMatrix(const FixedMatrix& view);
    void Prepare();
    // The fill's colour at a pixel (premultiplied; gradient and bitmap colours are cached).
    const WideColour& ColourAt(int32_t x, int32_t row);
    // Colours of n pixels from x on the row, with the selection overlay of the mode.
    void SpanColours(int32_t x, int32_t row, int32_t n, WideColour* out);

private:
    void BuildRamp();
    WideColour GradientColour(int32_t x, int32_t row) const;
    WideColour BitmapColour(int32_t x, int32_t row) const;
};

void SelectionOverlay(int32_t mode, int32_t x, int32_t row, int32_t n, WideColour* buf);

// The process-wide sRGB/linear tables, built once (thread-safe).
const std::array<uint8_t, 256>& SrgbToLinear();
const std::array<uint8_t, 256>& LinearToSrgb();

// Edge coordinates carry 8 fraction bits below the sub-unit, so flattened curves keep their
// shape between sample rows.
inline constexpr int kEdgeFractionBits = 8;

// An edge of a filled region in 1/256 sub-units, y0 <= y2. A sample row y (sub-units) crosses the
// edge when y0 <= 256 y < y2.
struct EdgeRecord {
    int64_t x0 = 0, y0 = 0, cx = 0, cy = 0, x2 = 0, y2 = 0;
    FillRecord* fill0 = nullptr;
    FillRecord* fill1 = nullptr;
    bool straight = true;
    uint8_t rule = 1;       // 0 toggles both fills, 1 toggles fill 0, 2 winds fill 0
    int8_t direction = 1;   // +1 built downwards, -1 swapped (rule 2)
};

struct SubPoint {
    int64_t x = 0, y = 0;
    friend bool operator==(const SubPoint&, const SubPoint&) = default;
};

// Turns paths of straight segments into outline edges (rule 2) with joins and caps.
class StrokeBuilder {
public:
    explicit StrokeBuilder(std::vector<EdgeRecord>* edges) : edges_(edges) {}

    uint8_t cap = 0;       // 0 round, 1 none, 2 square
    uint8_t join = 0;      // 0 round, 1 bevel, 2 miter
    int64_t miterLimit = 0x30000;  // 16.16
    uint8_t pixelHinting = 0;
    int32_t minWidth = 4;

    void Begin(int32_t width, FillRecord* fill);
    void AddSegment(SubPoint p0, SubPoint p1);
    void End();
    // Outline edges (also for tests): a quadratic piece or a line.
    void AddEdge(SubPoint p0, SubPoint c, SubPoint p1, bool straight);
    void AddLine(SubPoint p, SubPoint q);
    int32_t Width() const { return width_; }

private:
    void AddEdgeRec(SubPoint p0, SubPoint c, SubPoint p1, bool straight, int depth);
    void Join(SubPoint p, SubPoint q, SubPoint c, int style, bool isCap);
    void RoundArc(SubPoint p, SubPoint q, SubPoint c, int64_t a1, int64_t sweep);
    void MiterJoin(SubPoint p, SubPoint q, SubPoint c);
    void SquareCap(SubPoint p, SubPoint q, SubPoint c);

    std::vector<EdgeRecord>* edges_;
    FillRecord* fill_ = nullptr;
    int32_t width_ = 4;
    bool hasSegment_ = false;
    SubPoint firstLeft_, firstPoint_, firstRight_, lastLeft_, lastPoint_, lastRight_;
};

// Where a context draws: 32-bit pixels, bytes blue, green, red, alpha.
struct RasterTarget {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowBytes = 0;
    bool bottomUp = false;  // raster row y is memory row height - 1 - y
};

// One drawing pass at a time: bucket edge lists, then paint them.
class RasterContext {
public:
    // The per-scanline buffers come from the thread's last context and go back to it, so a run of
    // small drawings allocates once.
    RasterContext();
    ~RasterContext();
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;
    // clip in pixels (left, top, right, bottom), intersected with the target.
    void SetTarget(const RasterTarget& target, int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool readBack = true;  // false: blend over transparent white
    // A pass whose edges all toggle or wind one solid fill is painted through per-pixel sample
    // masks instead of coverage runs (same bytes, far less work per span); false keeps the runs.
    bool maskSweep = true;

    void ResetBuckets();
    // fills: the records of the list, each given key = its 1-based position | layer; the layer then grows, so
    // a later list lies above an earlier one.
    void AddEdges(const std::vector<EdgeRecord>& edges, const std::vector<FillRecord*>& fills);
    void Paint();

    // Clip in sub-units (max exclusive).
    int32_t clipXMin = 0, clipXMax = 0, clipYMin = 0, clipYMax = 0;

private:
    struct ActiveEdge {
        const EdgeRecord* rec = nullptr;
        int64_t curX = 0;
        int64_t endY = 0;
        // straight: exact DDA of round(x0 + (x2 - x0)(y - y0)/(y2 - y0))
        int64_t q = 0, r = 0, stepQ = 0, stepR = 0, den = 0;
        // curves: forward differences relative to the start (16.16)
        int64_t fx = 0, fy = 0, dx = 0, dy = 0, ddx = 0, ddy = 0;
        int64_t steps = 0;
        int8_t role = 0;  // mask sweep: SingleFillRole
    };
    struct Run {
        int32_t xs = 0, xe = 0;
        int32_t next = -1;
        uint8_t count = 0;
        uint8_t perPixel = 0;
        bool allSame = true;
        bool transparent = false;
        int32_t first = -1;  // sub-scanline of the first recorded stack
        std::array<int32_t, 4> off{};
        std::array<int32_t, 4> len{};
    };

    struct Buffers;
    static Buffers& KeptBuffers();
    void SwapBuffers(Buffers& b);

    // What a pass of edges toggles: one solid fill (mask sweep possible), or anything else.
    enum class PassKind : uint8_t { Empty, SingleFill, General };
    // How an edge counts for the single fill: 0 no crossing, 1 toggles, 2 winds.
    static int SingleFillRole(const EdgeRecord& e, const FillRecord* f);
    void NotePass(const EdgeRecord& e);

    void SetupActive(ActiveEdge& e, int64_t y) const;
    void PaintMasks(int32_t y0, int32_t y1);
    void ToggleSample(int64_t x, int32_t sub);
    void SweepMasks(int32_t row);
    void StepActive(ActiveEdge& e, int64_t y) const;
    // One scanline along a straight edge by its exact quotient and remainder; false for a curve.
    static bool StepStraight(ActiveEdge& a) {
        if (a.steps >= 0 || a.den == 0) return false;
        a.q += a.stepQ;
        a.r += a.stepR;
        if (a.r >= a.den) {
            a.r -= a.den;
            a.q += 1;
        }
        a.curX = a.q;
        return true;
    }
    // StepActive with the straight case inline.
    void Step(ActiveEdge& a, int64_t y) const {
        if (StepStraight(a)) return;
        StepActive(a, y);
    }
    void PaintScanline(int32_t y);
    // Orders the active edges by their x on the scanline: the edges kept from the scanline before
    // (nearly sorted) and the `added` ones at the end that start on it. Stable, and n log n in the
    // active edges however many of them crossed.
    void SortActiveByX(size_t added);
    // Orders a run of active edges by x, stably: insertion sort while few edges move, else a
    // merge sort through activeScratch_.
    void SortRunByX(std::vector<ActiveEdge>::iterator from, std::vector<ActiveEdge>::iterator to);
    void BeginFill(FillRecord* f, int64_t x);
    void EndFill(FillRecord* f, int64_t x);
    void EmitSpan(int64_t x);
    int32_t NewRun(const Run& from);
    int32_t SplitRun(int32_t run, int32_t x);
    void AddStack(Run& run);
    void ResolveRuns(int32_t row);
    void StackColour(const Run& run, int32_t x, int32_t row, uint32_t sum[4]);
    void CompositeStack(const Run& run, int32_t x0, int32_t x1, int32_t row);
    void BlendPixel(int32_t x, const WideColour& c);
    void WriteSpan(int32_t x, int32_t n, const WideColour* buf, bool blend);
    void ReadSpan(int32_t x, int32_t n, WideColour* buf) const;
    uint32_t* RowPtr() const;

    RasterTarget target_;
    int32_t row_ = 0;
    int32_t layer_ = 0;
    int32_t subY_ = 0;
    int64_t prevX_ = 0;

    std::vector<const EdgeRecord*> edgeList_;
    std::vector<int64_t> edgeRow_;  // first sample row of each edge inside the clip
    std::vector<int32_t> bucketHead_, edgeNext_;
    int64_t rowMin_ = 0, rowEnd_ = 0;
    std::vector<ActiveEdge> active_, activeScratch_;
    std::vector<FillRecord*> fills_;  // inside at the current x, topmost first

    std::vector<Run> runs_;
    std::vector<int32_t> freeRuns_;
    int32_t firstRun_ = -1, cursor_ = -1;
    std::vector<FillRecord*> stackArena_;

    // Mask sweep: one 16-bit mask a pixel of the clip (bit 4 s + c: a crossing at sample column
    // c of sub-scanline s), the touched cells of the current pixel row, and the single fill.
    PassKind passKind_ = PassKind::Empty;
    FillRecord* single_ = nullptr;
    bool winding_ = false, toggling_ = false;
    std::vector<uint16_t> masks_;
    std::array<uint32_t, 17> partial_{};  // the fill's packed colour at k of 16 samples
    int32_t maskMin_ = INT32_MAX, maskMax_ = -1;
    int32_t sweptMin_ = 0, sweptMax_ = -1;  // cells of the row swept last
};

}  // namespace render
