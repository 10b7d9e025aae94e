#pragma once
// Edge geometry of the shape tween: straight and quadratic edges in double-precision twips, their
// flattening into line segments, lengths, midpoints and the measures built on flattening (point at
// an arc length, splitting, curve parameter of a point, point-on-edge and snapping), plus the
// small point and box helpers the tween shares.
//
// Tolerances are squared distances: 1.0 is one twip, 2.0 about 1.414 twips.
//
// Thread safety: edges are plain data; const functions may run on several threads at once. The
// free functions keep no shared state.

#include <cstdint>
#include <memory>
#include <vector>

class CKPEdge;

struct CKPPoint {
    double x = 0, y = 0;
};
// Equal within 1e-5 in both coordinates.
bool PointsEqual(double ax, double ay, double bx, double by);
// Orders by y, then x.
bool PointBefore(double ax, double ay, double bx, double by);

struct CKPSegment {
    uint8_t swapped = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const CKPEdge* edge = nullptr;  // the edge it came from (owned elsewhere)
};
using CKPSegmentList = std::vector<CKPSegment>;

struct CKPBox {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool IsEmpty() const { return minX == maxX && minY == maxY && minX == 0 && minY == 0; }
    bool Contains(double x, double y, bool inclusive) const {
        return inclusive ? (minX <= x && x <= maxX && minY <= y && y <= maxY)
                         : (minX < x && x < maxX && minY < y && y < maxY);
    }
    double CenterX() const { return (minX + maxX) / 2; }
    double CenterY() const { return (minY + maxY) / 2; }
};
CKPBox BoxOfSegments(const CKPSegmentList& segments);

// Deepest halving of a quadratic while flattening: at most 2^16 segments per curve, enough to
// reach a one-twip tolerance on curves spanning the whole 32-bit coordinate range.
inline constexpr int kMaxFlattenDepth = 16;

class CKPEdge {
public:
    enum Kind : int32_t { kStraight = 0, kQuadratic = 1 };

    CKPEdge(int32_t kind, double x0, double y0, double x1, double y1, int32_t fill0, int32_t fill1, int32_t line);
    virtual ~CKPEdge() = default;

    // Appends segments from start to end; a degenerate edge appends nothing. With normalize each
    // segment starts at its smaller point (by y, then x) and is marked swapped when turned.
    virtual void Flatten(CKPSegmentList& out, double tolerance, bool normalize) const = 0;
    virtual void GetMidpoint(double& x, double& y) const = 0;
    // Length, or its square when root is false. First-pixel mode (straight edges only) adds one
    // to every non-zero delta.
    virtual double GetLength(bool firstPixel, bool root) const = 0;
    virtual bool IsDegenerate() const = 0;

    // Control point: the curve's, or the middle of the chord.
    virtual double ControlX() const { return (x0 + x1) / 2; }
    virtual double ControlY() const { return (y0 + y1) / 2; }

    // Swaps the end points and the two fills; toggles flipped.
    virtual void Reverse();

    // The point at arc length d measured from the end (fromEnd) or the start; a length not
    // shorter than the edge gives the point at half its length. Coordinates outside the span of
    // the end points' coordinates become the middle of that span.
    CKPPoint PointAtLength(double d, bool fromEnd) const;
    // True when the point lies on one of the edge's segments (tolerance 1.0).
    bool ContainsPoint(double x, double y) const;

    uint8_t inLoop = 0;
    uint8_t flipped = 0;
    int32_t kind = kStraight;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t fill0 = 0, fill1 = 0, line = 0;
    int32_t originalFill0 = 0, originalFill1 = 0;
};

class CKPStraightEdge : public CKPEdge {
public:
    CKPStraightEdge(double x0, double y0, double x1, double y1, int32_t fill0, int32_t fill1, int32_t line)
        : CKPEdge(kStraight, x0, y0, x1, y1, fill0, fill1, line) {}
    void Flatten(CKPSegmentList& out, double tolerance, bool normalize) const override;
    void GetMidpoint(double& x, double& y) const override;
    double GetLength(bool firstPixel, bool root) const override;
    bool IsDegenerate() const override;
};

class CKPQuadraticBezier : public CKPEdge {
public:
    CKPQuadraticBezier(double x0, double y0, double cx, double cy, double x1, double y1, int32_t fill0, int32_t fill1,
                       int32_t line);
    CKPQuadraticBezier(const CKPQuadraticBezier&) = default;
    void Flatten(CKPSegmentList& out, double tolerance, bool normalize) const override;
    void GetMidpoint(double& x, double& y) const override;
    double GetLength(bool firstPixel, bool root) const override;
    bool IsDegenerate() const override;
    double ControlX() const override { return cx; }
    double ControlY() const override { return cy; }

    // Curve parameter of a point, or -1.0.
    double ParameterOf(double x, double y) const;
    // Shortens the edge to end at (x, y); returns the controls (first part, second part) that
    // SplitAt gives the two parts, the second part being the caller's new edge.
    void SplitControls(double x, double y, double& c1x, double& c1y, double& c2x, double& c2y) const;

    double cx = 0, cy = 0;
};

// Number of real roots (0, 1 or 2) of a t^2 + b t + c; a single root is returned in both outputs.
int SolveQuadratic(double a, double b, double c, double& root1, double& root2);

// Moves the point onto the nearest point of the edges within the squared distance tolerance;
// false (point unchanged) when none lies that near.
bool SnapPoint(CKPPoint& point, const std::vector<const CKPEdge*>& edges, double tolerance);
