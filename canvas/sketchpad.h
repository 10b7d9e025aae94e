#pragma once
// The freehand stroke recogniser of the pencil: closes strokes whose ends meet, turns a closed
// stroke that looks like a rectangle or an ellipse into the exact figure on its bounding box, and
// any other stroke into a chain of straight edges and quadratic curves. Points are float twips
// on the y-down canvas; "top" is the largest y.
//
// Thread safety: value types without shared state; each object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/wintypes.h"

class kepShape;
class kepFillStyle;
class kepLineStyle;

struct QSVector2F {
    float x = 0;
    float y = 0;

    QSVector2F() = default;
    QSVector2F(float px, float py) : x(px), y(py) {}
    virtual ~QSVector2F() = default;
    QSVector2F(const QSVector2F&) = default;
    QSVector2F& operator=(const QSVector2F&) = default;

    QSVector2F operator+(const QSVector2F& o) const { return {x + o.x, y + o.y}; }
    QSVector2F operator-(const QSVector2F& o) const { return {x - o.x, y - o.y}; }
    QSVector2F operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const QSVector2F& o) const { return x == o.x && y == o.y; }
    float Dot(const QSVector2F& o) const { return x * o.x + y * o.y; }
    float Cross(const QSVector2F& o) const { return x * o.y - y * o.x; }
    float Length() const;
    // ((a . b) / (b . b)) b; the zero vector onto a zero b.
    QSVector2F ProjectOnto(const QSVector2F& b) const;
    static float Distance(const QSVector2F& a, const QSVector2F& b) { return (a - b).Length(); }
    // (a . b) / (|a| |b|); 1 when either vector is zero (no turn), never NaN.
    static float Cosine(const QSVector2F& a, const QSVector2F& b);
};

struct QSRect {
    float left = 0;    // smallest x
    float top = 0;     // largest y
    float right = 0;   // largest x
    float bottom = 0;  // smallest y

    virtual ~QSRect() = default;
    QSVector2F Centre() const { return {(left + right) * 0.5f, (bottom + top) * 0.5f}; }
};

// One recognised edge. Every construction, copy and assignment normalises it with tolerance 0.5:
// a straight edge's control is its chord midpoint, and a curve whose control lies within 0.5 of
// the chord becomes straight.
class QSEdge {
public:
    QSVector2F start;
    QSVector2F control;
    QSVector2F end;
    int32_t curved = 0;

    QSEdge() = default;
    QSEdge(const QSVector2F& s, const QSVector2F& e);                         // straight
    QSEdge(const QSVector2F& s, const QSVector2F& c, const QSVector2F& e);    // quadratic
    QSEdge(const QSEdge& o);
    QSEdge& operator=(const QSEdge& o);
    virtual ~QSEdge() = default;

    void Normalize(float tolerance);
    bool IsNearlyStraight(float tolerance) const;
    bool IsDegenerate() const { return start == control && control == end; }
    QSVector2F PointAt(float t) const;
    float NearestParameter(const QSVector2F& p) const;
    // Halves at 1/2 of a curve that is not nearly straight; false otherwise.
    bool Split(float tolerance, QSEdge& first, QSEdge& second) const;
    // Area between the edge and its chord (fan from the start over the flattened curve) + 1e-7.
    float SegmentArea(float tolerance) const;
};

using QSEdgeList = std::vector<QSEdge>;

class QSVectorList2F {
public:
    std::vector<QSVector2F> points;

    QSVectorList2F() = default;
    // Integer twips; a point equal to the one before it is skipped.
    explicit QSVectorList2F(const std::vector<POINT>& pts);
    virtual ~QSVectorList2F() = default;

    std::vector<POINT> ToPoints() const;
    // Closes the stroke in place (ends within t1 joined directly, or the crossing of the first and
    // last segments near both ends). True when closed afterwards.
    bool CloseStroke(float t0, float t1);
    bool IsClosed() const;

    // The open-stroke path: chords within t4, then edges; true when an edge was added.
    bool RecognizeOpen(QSEdgeList& edges, float t4, float t5, float t6, float t7) const;

    // Least-squares control (truncated) of the quadratic from p[i] to p[j] through the points
    // between; the chord's midpoint when no point between carries weight.
    static QSVector2F EstimateControl(const std::vector<QSVector2F>& p, int32_t i, int32_t j);
    // Index of the interior point of (i, j) with the sharpest turn; -1 without one.
    static int32_t FindSharpestTurn(const std::vector<QSVector2F>& p, int32_t i, int32_t j);
};

class QSketchpad {
public:
    QSketchpad(float t0, float t1, float t2, float t3, float t4, float t5, float t6, float t7,
               const QSEdgeList& edges);
    virtual ~QSketchpad() = default;

    // Recognises the stroke into edges; true when at least one edge came out.
    bool Recognize(const QSVectorList2F& stroke);
    // Writes the edges into the shape (styles appended, paths replaced); false without edges.
    bool BuildShape(kepShape& shape, std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line,
                    bool planarize) const;
    const QSEdgeList& GetEdges() const { return m_edges; }

    // The pencil's tolerances.
    static QSketchpad ForPencil() { return QSketchpad(0.3f, 200, 0.15f, 0.1f, 80, 0.99f, 0.2f, 200, {}); }

private:
    bool RecognizeClosed(const QSVectorList2F& stroke);

    float m_t[8];
    QSEdgeList m_edges;
};
