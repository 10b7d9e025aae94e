#pragma once
// Snapping: what the last snap of a dragged point did (TSnapInfo, so that a tool can draw the hint
// and the insertion of a drawn line can split the edge its end snapped onto), and the search maths
// of each kind of snap, as free functions over plain values. The editor object strings them
// together in its SnapPoint.
// Thread safety: TSnapInfo is used from the user-interface thread only; the free functions may run
// concurrently.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/wintypes.h"

class IProfile;
class IOverlayPainter;
class BezierRing;
class kepShape;
namespace v2 {
class Path;
class Edge;
}  // namespace v2

// Snap option bits, in the order SnapPoint tries them: guide paths, ruler guides, grid, objects,
// drawing, pixels.
inline constexpr int32_t kSnapGuidePaths = 1;
inline constexpr int32_t kSnapGrid = 2;
inline constexpr int32_t kSnapRulerGuides = 4;
inline constexpr int32_t kSnapDrawing = 8;
inline constexpr int32_t kSnapObjects = 16;
inline constexpr int32_t kSnapPixels = 32;
inline constexpr int32_t kSnapAllOptions = 0x3F;

// Hint kinds.
inline constexpr int32_t kSnapHintNone = 0;
inline constexpr int32_t kSnapHintPoint = 8;
inline constexpr int32_t kSnapHintLines = 16;

// The profile section of the snap entries.
inline constexpr std::string_view kSnapSection = "View\\Snap";

// A line of the alignment hint, in logical twips; unused while both points are equal.
struct TSnapLine {
    POINT a{};
    POINT b{};
    bool IsSet() const { return !(a == b); }
    friend bool operator==(const TSnapLine&, const TSnapLine&) = default;
};

// Where one end of a stroke snapped onto the middle of an edge of the frame's drawing. Non-owning
// links into the drawing shape (owned by its frame clip); valid while the drag and the insertion
// that follows it run.
struct TSplitRecord {
    kepShape* shape = nullptr;
    v2::Path* path = nullptr;
    v2::Edge* edge = nullptr;
    bool IsSet() const { return edge != nullptr; }
};

// The logical-to-screen mapping a hint is drawn with: screen = round(logical × zoom + origin).
struct TSnapView {
    double zoom = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    POINT ToPixels(const POINT& logical) const;
};

class TSnapInfo {
public:
    // Empties hint kind, hint point and the four lines (not the split records).
    void Clear();
    // true: the start record, false: the end record.
    void ClearSplitRecord(bool start);

    // Reads and writes "options", "hcenter", "vcenter", "edge". Options keep only the six known
    // bits; the three switches read any non-zero value as on.
    void LoadSettings(const IProfile& profile, std::string_view section = kSnapSection);
    void SaveSettings(IProfile& profile, std::string_view section = kSnapSection) const;

    // The hint on the painter: kind 8 a hollow circle of ±5 pixels round hintPoint with the
    // selection pen (focus-dependent); kind 16 the alignment lines whose switch is on and whose
    // two points differ, dotted black, each point mapped to pixels through the view (logical to
    // screen twips, then ÷ 20).
    void DrawHint(IOverlayPainter& painter, bool focused, const TSnapView& view) const;

    int32_t hintKind = kSnapHintNone;
    int32_t options = kSnapObjects;
    bool hcenter = true;
    bool vcenter = true;
    bool edge = true;
    TSplitRecord startSplit;
    TSplitRecord endSplit;
    POINT splitPointStart{};
    POINT splitPointEnd{};
    bool recordingStart = true;
    POINT hintPoint{};  // canvas pixels
    TSnapLine edgeLineX;    // runs along y at the snapped x
    TSnapLine edgeLineY;    // runs along x at the snapped y
    TSnapLine centerLineX;
    TSnapLine centerLineY;
};

// ---- search maths ------------------------------------------------------------------------------

// The reach of every snap but the pixel snap: trunc(220 / zoom) twips (11 pixels at any zoom).
int32_t SnapReach(double zoom);
// Both coordinates to the nearest multiple of 20; a remainder of ±10 goes away from zero.
POINT RoundToPixel(int32_t x, int32_t y);
// v rounded to the nearest multiple of step (halves away from zero); step > 0.
int64_t RoundToMultiple(int64_t v, int64_t step);

struct TSnapResult {
    POINT point{};
    bool snapped = false;
};

// Each axis to its nearest grid line when that lies closer than reach. Distances below 1 never snap.
TSnapResult SnapToGridLines(const POINT& p, int32_t xDistance, int32_t yDistance, int32_t reach);
// The nearer neighbour in a sorted vector (the smaller one on a tie) when closer than reach.
std::optional<int32_t> NearestGuide(const std::vector<int32_t>& sortedGuides, int32_t v, int32_t reach);
// Each axis to its nearest ruler guide: horizontal guides hold y values, vertical ones x values.
TSnapResult SnapToGuideLines(const POINT& p, const std::vector<int32_t>& horizontal,
                             const std::vector<int32_t>& vertical, int32_t reach);
// The moving rectangle aligned with the candidates' centres (hcenter, vcenter) or edges (edge,
// only on an axis no centre snapped): p moves by the same amount. The alignment lines of info
// are filled for what snapped (the caller clears them first).
TSnapResult SnapRectToObjects(const POINT& p, const RECT& moving, const std::vector<RECT>& candidates,
                              int32_t reach, TSnapInfo& info);

// p onto one edge (in its quadratic form, GetQuadCurvePoints): its start, else its end, else its nearest curve point when closer than reach.
// onMiddle tells the last case (the point then splits the edge when a stroke starts or ends there).
struct TEdgeSnap {
    POINT point{};
    bool onMiddle = false;
};
std::optional<TEdgeSnap> SnapToEdge(const v2::Edge& edge, const POINT& p, int32_t reach);
// The first edge of the shape's paths (in order) that p snaps onto, with its path and edge; only
// edges whose bounds grown by reach contain p are tried.
struct TDrawingSnap {
    TEdgeSnap snap;
    v2::Path* path = nullptr;
    v2::Edge* edge = nullptr;
};
std::optional<TDrawingSnap> SnapToShapeEdges(const kepShape& shape, const POINT& p, int32_t reach);

// The nearest point of the guide rings within reach (strictly closer), with the ring; none otherwise.
struct TGuideHit {
    POINT point{};
    const BezierRing* ring = nullptr;
    double distance = 0.0;
};
std::optional<TGuideHit> NearestGuideRingPoint(const std::vector<std::unique_ptr<BezierRing>>& rings,
                                               const POINT& p, double reach);
