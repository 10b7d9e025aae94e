#pragma once
// The brush outline engine: turns a brush track (twips) and a tip shape into the closed outline
// of the area the tip sweeps, as shape records filled on the inside with fill style 1. The same
// engine re-fits polylines into cubic runs and emits them as quadratic edges, which the brush
// uses to smooth a finished stroke.
//
// Everything works in integer twips on the y-down canvas. Tip polygons run clockwise on screen,
// so the inside of an emitted loop lies on the right of its direction (fill 1).
//
// Thread safety: TBrushTip and the free functions keep no shared state and may run on several
// threads at once; a CBrushOutline is used by one thread at a time.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/pointarray.h"
#include "geometry/shape.h"
#include "model/wintypes.h"

// Tip sizes are bounded to this range (pixels): a smaller tip has no area for the support search,
// a larger one leaves the coordinate range the outline is built in.
inline constexpr int32_t kBrushTipMinSize = 2;
inline constexpr int32_t kBrushTipMaxSize = 10000;
// Most tip vertices the engine holds; finer ellipses are capped here (still convex).
inline constexpr int32_t kBrushTipMaxVertices = 100;

enum TBrushTipStyle : int32_t {
    kBrushTipRound = 0,
    kBrushTipFlatEllipse = 1,
    kBrushTipUprightEllipse = 2,
    kBrushTipSquare = 3,
    kBrushTipHorizontalBar = 4,
    kBrushTipVerticalBar = 5,
    kBrushTipSlash = 6,
};

// The tip of the brush and the eraser. The fields hold what the settings hold; every reader goes
// through the bounded accessors (size clamped to [2, 10000] px, a style outside 0 ... 6 is 0).
struct TBrushTip {
    int32_t size = 24;
    int32_t style = kBrushTipRound;

    int32_t BoundedSize() const;
    int32_t BoundedStyle() const;
    // Styles 0 to 2 (ellipses): the bounding rectangle in pixels around the tip centre; the other
    // styles answer the round tip's square.
    RECT GetRect() const;
    int32_t GetPolygonCount() const { return 4; }
    // Styles 3 to 6: the four corners in pixels, clockwise on screen; the ellipse styles answer
    // the corners of their rectangle.
    void GetPolygon(POINT out[4]) const;
    bool IsEllipse() const { return BoundedStyle() <= kBrushTipUprightEllipse; }
};

// The tip polygon in twips as the brush sweeps it: 4 to 100 vertices, clockwise on screen, with
// area (a tip whose truncated ellipse vertices collapse onto a line takes its rectangle's corners).
std::vector<POINT> MakeBrushTipPolygon(const TBrushTip& tip);

// One entry of a piece list.
enum OutlinePieceKind : int32_t {
    kOutlineJoint = 0,    // polyline kept straight (connectors, arcs around the tip, caps)
    kOutlineSideRun = 1,  // polyline along one side of the stroke, to be smoothed
    kOutlineCubicRun = 2, // `points.count` cubic segments, 3 * count + 1 points
};

struct OutlinePiece {
    int32_t kind = kOutlineJoint;
    PointArray points;  // for kinds 0 and 1, count = number of points

    int32_t PointCount() const { return static_cast<int32_t>(points.points.size() / 2); }
    POINT PointAt(int32_t i) const;
    void SetPoint(int32_t i, const POINT& p);
};

using OutlinePieceList = std::vector<OutlinePiece>;

class CBrushOutline {
public:
    CBrushOutline();

    // Copies count tip vertices (twips); a negative count changes nothing, more than 100 are cut
    // to the first 100.
    void SetTipPolygon(const POINT* points, int32_t count);
    // Smoothing percent, clamped to 0 ... 100.
    void SetSmoothing(int32_t percent);
    int32_t GetSmoothing() const { return m_smoothing; }
    // Replaces the track unless it has fewer than two points.
    void SetTrack(const std::vector<POINT>& track);
    const std::vector<POINT>& GetTrack() const { return m_track; }
    int32_t GetTipCount() const { return m_tipCount; }
    const POINT& GetTipVertex(int32_t i) const { return m_tip[static_cast<size_t>(i)]; }

    // Simplifies, resamples and sweeps; the result stays owned by the engine.
    const OutlinePieceList& Build();
    const OutlinePieceList& GetOutline() const { return m_outline; }

    void SimplifyTrack();
    void ResampleTrack();
    void SweepTip();

    // Index of the tip vertex farthest to the left (right) of the travel from s to e. Ties keep
    // `previous` on the left and go to the highest index on the right. -1 only for an empty tip.
    int32_t FindLeftSupport(int32_t previous, const POINT& s, const POINT& e) const;
    int32_t FindRightSupport(int32_t previous, const POINT& s, const POINT& e) const;

    // The squared fitting tolerance of the smoothing percent: (0.9 * percent)^2 square twips.
    double GetSmoothTolerance() const;
    // Resampling spacing in twips: trunc(1.5 * smoothing).
    int32_t GetSpacing() const;

    // Replaces every side run (and every joint when fitJoints) by cubic runs split at corners
    // of 112.5 degrees or sharper; a run of two points becomes a joint.
    static void FitPath(OutlinePieceList& pieces, double tolerance, bool fitJoints);
    static OutlinePiece FitCubicRun(const std::vector<POINT>& points, double tolerance);
    // Snaps each piece's last point to the next piece's first (and the last to the first when
    // closed).
    static void ConnectPieces(OutlinePieceList& pieces, bool closed);
    // Reverses the entries and the points of each.
    static void ReversePieces(OutlinePieceList& pieces);
    // Appends the pieces as records: one style change (move-to, fill0 0, fill1 1), then straight
    // edges for kinds 0 and 1 and quadratic edges for cubic runs.
    static void EmitCurves(const OutlinePieceList& pieces, std::vector<kepShapeRecord>& records);

private:
    std::array<POINT, kBrushTipMaxVertices> m_tip{};
    std::vector<POINT> m_track;
    OutlinePieceList m_outline;
    int32_t m_tipCount = 0;
    int32_t m_smoothing = 50;
};

// The swept outline of a brush track (double twips) as straight-edged records appended to
// `records`; nothing for a track that does not leave its first point.
void BrushStrokeToOutline(const double* points, int32_t count, const TBrushTip& tip,
                          int32_t smoothing, std::vector<kepShapeRecord>& records);
