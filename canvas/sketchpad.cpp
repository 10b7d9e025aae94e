/*
 * Turns a freehand stroke into a chain of straight and quadratic edges, then writes that chain as
 * shape records. QSketchpad::Recognize clears the edges, tries a closed stroke as a rectangle or
 * ellipse, and otherwise lets RecognizeOpen thin the points to chords and fit edges over them.
 * BuildShape writes whatever the last Recognize, or the constructor, left in m_edges. Recognition
 * never joins loose ends itself, so CloseStroke has to run first if ends that nearly meet are to
 * count as closed. Geometry stays in floating point until BuildShape truncates each point to whole
 * twips.
 */
#include "canvas/sketchpad.h"

#include <algorithm>
#include <cmath>

#include "geometry/shape.h"
#include "geometry/styles.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kNormalizeTolerance = 0.5f;
// Halving a curve in floats far from the origin can keep its control half a twip off the chord
// forever; the area's subdivision stops this deep.
constexpr int kMaxSplitDepth = 24;

// Twips are kept within ±1e9 so that the delta between any two points fits a shape record.
constexpr float kCoordLimit = 1.0e9f;

// NaN becomes 0 and other values are clamped before the cast, because converting a float outside
// the int32_t range is undefined. The cast cuts toward zero, so -2.7 gives -2. Two clamped values
// differ by at most 2e9, still below 2,147,483,647.
int32_t Trunc(float v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vectors and edges

float QSVector2F::Length() const { return std::sqrt(x * x + y * y); }

QSVector2F QSVector2F::ProjectOnto(const QSVector2F& b) const {
    const float bb = b.Dot(b);
    if (bb == 0) return {};
    return b * (Dot(b) / bb);
}

float QSVector2F::Cosine(const QSVector2F& a, const QSVector2F& b) {
    const float n = a.Length() * b.Length();
    if (!(n > 0)) return 1;
    // Rounding can push the quotient slightly past 1 for parallel vectors, hence the clamp.
    return std::clamp(a.Dot(b) / n, -1.0f, 1.0f);
}

QSEdge::QSEdge(const QSVector2F& s, const QSVector2F& e) : start(s), end(e), curved(0) {
    Normalize(kNormalizeTolerance);
}

QSEdge::QSEdge(const QSVector2F& s, const QSVector2F& c, const QSVector2F& e)
    : start(s), control(c), end(e), curved(1) {
    Normalize(kNormalizeTolerance);
}

// The declared copy members suppress implicit moves, so a growing vector of edges comes through
// here too. An edge whose public fields were changed by hand can therefore turn straight when it
// is stored.
QSEdge::QSEdge(const QSEdge& o) : start(o.start), control(o.control), end(o.end), curved(o.curved) {
    Normalize(kNormalizeTolerance);
}

QSEdge& QSEdge::operator=(const QSEdge& o) {
    start = o.start;
    control = o.control;
    end = o.end;
    curved = o.curved;
    Normalize(kNormalizeTolerance);
    return *this;
}

// Can turn a curve into a straight edge but never the reverse. The midpoint control gives a
// straight edge a usable end tangent, which FitEdges reads as end - control.
void QSEdge::Normalize(float tolerance) {
    if (curved && !IsNearlyStraight(tolerance)) return;
    curved = 0;
    control = (start + end) * 0.5f;
}

bool QSEdge::IsNearlyStraight(float tolerance) const {
    const QSVector2F chord = end - start;
    const float len2 = chord.Dot(chord);
    // A closed curve (start = end) has no chord direction: it is straight when its control sits
    // on the shared end.
    const float tau = len2 > 0 ? (control - start).Dot(chord) / len2 : 0.0f;
    // A control beyond either end is not straight even when it lies on the chord's line, because
    // the curve overshoots. With start (0,0), end (100,0) and control (150,0), tau is 1.5 and the
    // curve reaches x = 112.5 before turning back.
    if (!(tau >= 0 && tau <= 1)) return false;
    return (control - (start + chord * tau)).Length() < tolerance;
}

QSVector2F QSEdge::PointAt(float t) const {
    if (!curved) return start + (end - start) * t;
    const QSVector2F a = start + (control - start) * t;
    const QSVector2F b = control + (end - control) * t;
    return a + (b - a) * t;
}

// For a curve this is an estimate from the distances to both ends, not the true nearest point: 30
// from the start and 10 from the end gives 0.75. Weights uses the same ratio, so fitting and
// checking agree on the parameter. For a straight edge the projection is not clamped, and PointAt
// then extrapolates along the line.
float QSEdge::NearestParameter(const QSVector2F& p) const {
    if (p == start) return 0;
    if (p == end) return 1;
    if (curved) {
        const float ds = QSVector2F::Distance(start, p), de = QSVector2F::Distance(end, p);
        return ds + de > 0 ? ds / (de + ds) : 0.0f;
    }
    const QSVector2F chord = end - start;
    const float len2 = chord.Dot(chord);
    return len2 > 0 ? (p - start).Dot(chord) / len2 : 0.0f;
}

bool QSEdge::Split(float tolerance, QSEdge& first, QSEdge& second) const {
    if (!curved || IsNearlyStraight(tolerance)) return false;
    // Midpoint subdivision: (0,0), (100,100), (200,0) gives a = (50,50), b = (150,50) and the
    // halves meet at m = (100,50). The outputs are written only when true is returned. The
    // constructors already flatten at 0.5, so the extra Normalize calls matter only for a larger
    // tolerance.
    const QSVector2F a = (start + control) * 0.5f, b = (control + end) * 0.5f;
    const QSVector2F m = (a + b) * 0.5f;
    first = QSEdge(start, a, m);
    second = QSEdge(m, b, end);
    first.Normalize(tolerance);
    second.Normalize(tolerance);
    return true;
}

namespace {
// Appends only end points, so the caller must put the start in first. A degenerate half is skipped
// because its end repeats the point before it.
void Flatten(const QSEdge& e, float tolerance, int depth, std::vector<QSVector2F>& out) {
    QSEdge a, b;
    if (depth >= kMaxSplitDepth || !e.Split(tolerance, a, b)) {
        out.push_back(e.end);
        return;
    }
    if (!a.IsDegenerate()) Flatten(a, tolerance, depth + 1, out);
    if (!b.IsDegenerate()) Flatten(b, tolerance, depth + 1, out);
}
}  // namespace

// The small constant keeps the result above zero for a straight edge. For (0,0), (100,100),
// (200,0) the exact area is two thirds of the 10,000 control triangle; the inscribed polygon comes
// out slightly below that.
float QSEdge::SegmentArea(float tolerance) const {
    if (!curved) return 1e-07f;
    std::vector<QSVector2F> poly{start};
    Flatten(*this, tolerance, 0, poly);
    float sum = 0;
    for (size_t k = 1; k + 1 < poly.size(); ++k) sum += (poly[k] - start).Cross(poly[k + 1] - start);
    return std::fabs(sum) / 2 + 1e-07f;
}

// ---------------------------------------------------------------------------------------------
// Strokes

QSVectorList2F::QSVectorList2F(const std::vector<POINT>& pts) {
    points.reserve(pts.size());
    for (const POINT& p : pts) {
        const QSVector2F v(static_cast<float>(p.x), static_cast<float>(p.y));
        // Compared after the conversion, because distinct integers above 16,777,216 can become the
        // same float and would otherwise leave a repeated point.
        if (points.empty() || !(points.back() == v)) points.push_back(v);
    }
}

std::vector<POINT> QSVectorList2F::ToPoints() const {
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const QSVector2F& v : points) out.push_back(POINT{Trunc(v.x), Trunc(v.y)});
    return out;
}

// Four points are the least that enclose an area, a triangle plus its repeated start. The ends
// must match exactly, with no tolerance.
bool QSVectorList2F::IsClosed() const { return points.size() >= 4 && points.front() == points.back(); }

namespace {

// Crossing of the lines through segments a0-a1 and b0-b1: s along a, t along b. A shared end
// point is the crossing itself. False for parallel lines.
bool IntersectSegments(const QSVector2F& a0, const QSVector2F& a1, const QSVector2F& b0, const QSVector2F& b1,
                       QSVector2F& x, float& s, float& t) {
    // Checking shared ends first yields exact parameters of 0 or 1 and avoids a division. If only
    // the inner neighbours p1 and q1 coincide, CloseStroke gets s = 1 and t = 0, which its
    // parameter test rejects for a t0 below 1.
    const QSVector2F ends[2] = {a0, a1}, others[2] = {b0, b1};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            if (ends[i] == others[j]) {
                x = ends[i];
                s = float(i);
                t = float(j);
                return true;
            }
        }
    }
    // Doubles are used because products of large twip differences exceed a float's 24 bits of
    // precision.
    const double d1x = double(a1.x) - a0.x, d1y = double(a1.y) - a0.y;
    const double d2x = double(b1.x) - b0.x, d2y = double(b1.y) - b0.y;
    const double rx = double(b0.x) - a0.x, ry = double(b0.y) - a0.y;
    const double den = d1x * d2y - d1y * d2x;
    // Only exactly parallel lines stop here. Nearly parallel ones give a distant crossing, which
    // the caller's nearness tests have to reject.
    if (den == 0) return false;
    const double ss = (rx * d2y - ry * d2x) / den;
    const double tt = (rx * d1y - ry * d1x) / den;
    const double x1 = a0.x + ss * d1x, y1 = a0.y + ss * d1y;
    const double x2 = b0.x + tt * d2x, y2 = b0.y + tt * d2y;
    x = QSVector2F(float((x1 + x2) / 2), float((y1 + y2) / 2));
    s = float(ss);
    t = float(tt);
    return true;
}

void DropRepeats(std::vector<QSVector2F>& p) {
    p.erase(std::unique(p.begin(), p.end()), p.end());
}

}  // namespace

// Tries the cheapest closing first: ends already equal, then ends within t1, then the crossing of
// the outer segments. Each false return comes before any change to the points.
bool QSVectorList2F::CloseStroke(float t0, float t1) {
    if (points.size() < 4) return false;
    const QSVector2F p0 = points.front(), p1 = points[1];
    const QSVector2F q1 = points[points.size() - 2], q = points.back();
    if (p0 == q) return true;
    if (QSVector2F::Distance(p0, q) <= t1) {
        points.push_back(p0);
        return true;
    }
    QSVector2F x;
    float s = 0, t = 0;
    // Parallel first and last segments have no crossing: the stroke stays open.
    if (!IntersectSegments(p0, p1, q1, q, x, s, t)) return false;
    // The crossing should lie near the start of the first segment (s near 0) and the end of the
    // last (t near 1). With t0 = 0.3, a first segment (0,0)-(1000,0) and a last one
    // (100,1000)-(100,200) cross at (100,0) with s = 0.1 and t = 1.25, so the stroke closes there.
    const bool nearParams = std::fabs(s) <= t0 && std::fabs(t - 1) <= t0;
    const bool nearEnds = QSVector2F::Distance(p0, x) <= t1 && QSVector2F::Distance(q, x) <= t1;
    if (!nearParams && !nearEnds) return false;
    points.front() = x;
    points.back() = x;
    // Moving the ends can land them on their neighbours; a repeated point has no direction.
    DropRepeats(points);
    // If all points collapsed into one, x is added again so that there are still two equal ends.
    if (points.size() < 2 || !(points.front() == points.back())) points.push_back(x);
    return true;
}

// The sharpest turn has the smallest cosine: 1 is straight on, 0 a right angle, -1 a reversal.
// Ties keep the earliest point. Reading p[k + 1] requires j to be a valid index.
int32_t QSVectorList2F::FindSharpestTurn(const std::vector<QSVector2F>& p, int32_t i, int32_t j) {
    int32_t best = -1;
    float bestCos = 0;
    for (int32_t k = i + 1; k < j; ++k) {
        const float c = QSVector2F::Cosine(p[k] - p[k - 1], p[k + 1] - p[k]);
        if (best < 0 || c < bestCos) {
            best = k;
            bestCos = c;
        }
    }
    return best;
}

namespace {

// Measures to the infinite line, not to the segment, and falls back to the distance from a when a
// and b coincide.
float DistanceToLine(const QSVector2F& p, const QSVector2F& a, const QSVector2F& b) {
    const QSVector2F d = b - a;
    const float len = d.Length();
    if (!(len > 0)) return QSVector2F::Distance(p, a);
    return std::fabs(d.Cross(p - a)) / len;
}

// Chord simplification: the run from i to j is cut at its farthest point until every point lies
// within t4 of its chord. Returns the end of the accepted run, or n to stop the pass.
int32_t SimplifyRun(const std::vector<QSVector2F>& p, int32_t i, int32_t j, float t4, std::vector<QSVector2F>& out) {
    const int32_t n = static_cast<int32_t>(p.size());
    for (;;) {
        if (j - i + 1 > 2) {
            // Equal ends give a chord without direction, so the run is cut at its sharpest turn
            // instead.
            if (p[i] == p[j]) {
                const int32_t k = QSVectorList2F::FindSharpestTurn(p, i, j);
                if (k < 0) return n;
                j = k;
                continue;
            }
            int32_t best = -1;
            float bestD = 0;
            for (int32_t k = i + 1; k < j; ++k) {
                const float d = DistanceToLine(p[k], p[i], p[j]);
                if (best < 0 || d > bestD) {
                    best = k;
                    bestD = d;
                }
            }
            if (bestD > t4) {
                // The cut lies strictly between i and j, so the run shrinks each time and the loop
                // ends. With t4 = 80, the points (0,0), (100,0), (200,0), (200,300) are first cut
                // at (200,0), about 166 off the chord; the shorter run then passes, and the next
                // starts at (200,0).
                j = best;
                continue;
            }
        }
        // Successive runs share a point, so the start is added only if the previous run did not
        // just add it.
        if (out.empty() || !(out.back() == p[i])) out.push_back(p[i]);
        if (!(p[j] == p[i])) out.push_back(p[j]);
        return j;
    }
}

// Entry 0 belongs to point i of the run, not to point 0 of the stroke. u is the estimated curve
// parameter and w = 2u(1 - u) the control's share there: u = 0.75 gives w = 0.375. Both ends have
// w = 0 and do not influence the fit.
struct RunWeights {
    std::vector<float> u;
    std::vector<float> w;
};

RunWeights Weights(const std::vector<QSVector2F>& r, int32_t i, int32_t j) {
    RunWeights rw;
    for (int32_t k = i; k <= j; ++k) {
        const float a = QSVector2F::Distance(r[k], r[i]), b = QSVector2F::Distance(r[k], r[j]);
        const float u = a + b > 0 ? a / (a + b) : 0.0f;
        rw.u.push_back(u);
        rw.w.push_back(2 * u * (1 - u));
    }
    return rw;
}

QSVector2F TruncVec(double x, double y) {
    return QSVector2F(float(std::trunc(std::clamp(x, -2.0e9, 2.0e9))), float(std::trunc(std::clamp(y, -2.0e9, 2.0e9))));
}

// Least-squares control of the quadratic through r[i] and r[j] fitted to the run; the chord's
// midpoint when no interior point carries weight.
QSVector2F EstimateControl(const std::vector<QSVector2F>& r, int32_t i, int32_t j, const RunWeights& rw) {
    // Subtracts the fixed ends' share from each point and solves for the control that best
    // explains the rest. For (0,0), (100,50), (200,0) the middle has u = w = 0.5, a remainder of
    // (50,50), and sums 25, 25 and 0.25, which give the control (100,100).
    double sx = 0, sy = 0, sw = 0;
    for (int32_t k = i; k <= j; ++k) {
        const double u = rw.u[k - i], w = rw.w[k - i];
        sx += w * (r[k].x - (1 - u) * (1 - u) * r[i].x - u * u * r[j].x);
        sy += w * (r[k].y - (1 - u) * (1 - u) * r[i].y - u * u * r[j].y);
        sw += w * w;
    }
    if (!(sw > 0)) return TruncVec((double(r[i].x) + r[j].x) / 2, (double(r[i].y) + r[j].y) / 2);
    return TruncVec(sx / sw, sy / sw);
}

// The control on the incoming tangent's line through r[i] that fits the run best; nothing when
// the fit is undefined.
bool EstimateTangentControl(const std::vector<QSVector2F>& r, int32_t i, int32_t j, const RunWeights& rw,
                            const QSVector2F& tin, QSVector2F& control) {
    // Only the distance s along tin is free, so the least-squares problem has one unknown. den is
    // zero when tin is zero or no point carries weight.
    double num = 0, den = 0;
    for (int32_t k = i; k <= j; ++k) {
        const double u = rw.u[k - i], w = rw.w[k - i];
        const double ex = r[k].x - (1 - u) * (1 - u) * r[i].x - u * u * r[j].x - w * r[i].x;
        const double ey = r[k].y - (1 - u) * (1 - u) * r[i].y - u * u * r[j].y - w * r[i].y;
        num += w * tin.x * ex + w * tin.y * ey;
        den += w * w * (double(tin.x) * tin.x + double(tin.y) * tin.y);
    }
    if (!(den > 0)) return false;
    const double s = num / den;
    control = TruncVec(r[i].x + s * tin.x, r[i].y + s * tin.y);
    return true;
}

// Fits edges to the chord points from i on: one edge for (i, j) when it is good enough, else the
// run is shortened to its worst point. Returns where the next run starts, or m to stop.
int32_t FitEdges(const std::vector<QSVector2F>& r, int32_t i, int32_t j, QSEdgeList& edges, float t5, float t6,
                 float t7) {
    const int32_t m = static_cast<int32_t>(r.size());
    for (;;) {
        if (j - i + 1 < 2) return m;
        if (j - i + 1 == 2) {
            const QSEdge e(r[i], r[j]);
            if (e.IsDegenerate()) return m;
            edges.push_back(e);
            return j;
        }
        const RunWeights rw = Weights(r, i, j);
        // The constructor may flatten the fitted curve, so a nearly straight run yields one
        // straight edge.
        QSEdge edge(r[i], EstimateControl(r, i, j, rw), r[j]);
        if (edge.IsDegenerate()) {
            const int32_t k = QSVectorList2F::FindSharpestTurn(r, i, j);
            if (k < 0) return m;
            j = k;
            continue;
        }
        if (!edges.empty()) {
            const QSEdge& prev = edges.back();
            const QSVector2F tin = prev.end - prev.control;
            const QSVector2F tout = edge.control - r[i];
            QSVector2F c;
            // With t5 = 0.99 the directions must agree within about 8 degrees. The control then
            // moves onto the previous edge's tangent line and the joint has no kink; a sharper
            // turn stays a corner.
            if (QSVector2F::Cosine(tin, tout) > t5 && EstimateTangentControl(r, i, j, rw, tin, c)) {
                edge = QSEdge(r[i], c, r[j]);
            }
        }
        // Compares the area under the chord points with that under the edge. With t6 = 0.2, the
        // run (0,0), (100,50), (200,0) has ap = 5,000 against roughly 6,650 for its curve; err is
        // near 0.33, so it is cut and ends as two straight edges.
        double fan = 0;
        for (int32_t k = i + 2; k <= j; ++k) fan += double((r[k] - r[i]).Cross(r[k - 1] - r[i]));
        const double ap = std::fabs(fan) / 2 + 1e-07;
        const double ae = edge.SegmentArea(kNormalizeTolerance);
        const double err = std::fabs(ae - ap) / ap;
        int32_t worst = -1;
        float worstD = 0;
        for (int32_t k = i + 1; k < j; ++k) {
            const float d = QSVector2F::Distance(r[k], edge.PointAt(edge.NearestParameter(r[k])));
            if (worst < 0 || d > worstD) {
                worst = k;
                worstD = d;
            }
        }
        // Either test alone cuts the run, at the farthest point in both cases. That point is
        // interior, so j keeps falling until the run passes or only two points remain, which
        // become a straight edge.
        if (worst >= 0 && (err > t6 || worstD > t7)) {
            j = worst;
            continue;
        }
        edges.push_back(edge);
        return j;
    }
}

}  // namespace

QSVector2F QSVectorList2F::EstimateControl(const std::vector<QSVector2F>& p, int32_t i, int32_t j) {
    // The leading :: selects the file's own four-argument function; without it the lookup would
    // stop at this member.
    return ::EstimateControl(p, i, j, Weights(p, i, j));
}

bool QSVectorList2F::RecognizeOpen(QSEdgeList& edges, float t4, float t5, float t6, float t7) const {
    const size_t before = edges.size();
    // Signed counts keep n - 1 negative for an empty stroke, so neither loop runs. Both loops
    // depend on the helpers returning an index beyond i. Edges already in the list are kept, and
    // the last of them can steer the first fitted curve's tangent.
    const int32_t n = static_cast<int32_t>(points.size());
    std::vector<QSVector2F> chords;
    for (int32_t i = 0; i < n - 1;) i = SimplifyRun(points, i, n - 1, t4, chords);
    const int32_t m = static_cast<int32_t>(chords.size());
    for (int32_t i = 0; i < m - 1;) i = FitEdges(chords, i, m - 1, edges, t5, t6, t7);
    return edges.size() > before;
}

// ---------------------------------------------------------------------------------------------
// Sketchpad

QSketchpad::QSketchpad(float t0, float t1, float t2, float t3, float t4, float t5, float t6, float t7,
                       const QSEdgeList& edges)
    : m_t{t0, t1, t2, t3, t4, t5, t6, t7}, m_edges(edges) {}

// Needs at least one point, which IsClosed guarantees in Recognize.
bool QSketchpad::RecognizeClosed(const QSVectorList2F& stroke) {
    const std::vector<QSVector2F>& p = stroke.points;
    QSRect r;
    r.left = r.right = p[0].x;
    r.top = r.bottom = p[0].y;
    for (const QSVector2F& v : p) {
        r.left = std::min(r.left, v.x);
        r.right = std::max(r.right, v.x);
        r.bottom = std::min(r.bottom, v.y);
        r.top = std::max(r.top, v.y);
    }
    // Taking the cross products about the box centre keeps the terms small, which limits float
    // rounding for strokes far from the origin.
    const QSVector2F c = r.Centre();
    float sum = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const QSVector2F& prev = p[k == 0 ? p.size() - 1 : k - 1];
        sum += (p[k] - c).Cross(prev - c);
    }
    const float area = std::fabs(sum) / 2 + 1e-07f;
    const float w = r.right - r.left, h = r.top - r.bottom;
    const float a = std::fabs(w) / 2, b = std::fabs(h) / 2;
    // A flat stroke has no second axis: neither figure.
    if (!(a > 0) || !(b > 0)) return false;
    const float count = static_cast<float>(p.size());
    // A stroke filling 0.9 of its box passes both area tests at 0.15, so the order matters: it is
    // judged as a rectangle only, and failing the outline test below does not lead on to the
    // ellipse.
    if (std::fabs(std::fabs(h) * std::fabs(w) - area) / area <= m_t[2]) {
        float total = 0;
        for (const QSVector2F& v : p) {
            const float dx = std::min(std::fabs(v.x - r.left), std::fabs(v.x - r.right));
            const float dy = std::min(std::fabs(v.y - r.bottom), std::fabs(v.y - r.top));
            // 1 - dev is 0 on the nearest side and 1 on the centre line. With b = 500, a point 50
            // from the top adds 0.1. The average over the points is held against m_t[3].
            const float dev = dy <= dx ? std::fabs(dy - b) / b : std::fabs(dx - a) / a;
            total += 1 - dev;
        }
        if (total / count > m_t[3]) return false;
        const QSVector2F lt(r.left, r.top), rt(r.right, r.top), rb(r.right, r.bottom), lb(r.left, r.bottom);
        m_edges = {QSEdge(lt, rt), QSEdge(rt, rb), QSEdge(rb, lb), QSEdge(lb, lt)};
        return true;
    }
    if (std::fabs(kPi * a * b - area) / area > m_t[2]) return false;
    float total = 0;
    for (const QSVector2F& v : p) {
        // Scaling by the half axes maps the ellipse to the unit circle, so each point adds its
        // relative distance from radius 1.
        const float ex = (v.x - c.x) / a, ey = (v.y - c.y) / b;
        total += std::fabs(std::sqrt(ex * ex + ey * ey) - 1);
    }
    if (total / count > m_t[3]) return false;
    // The ellipse is drawn as eight curves. Besides the axis ends, they meet where the tangent has
    // slope 1 or -1, and each control is the crossing of the tangents at both ends, so the joints
    // are smooth. For a = 300 and b = 400, rr is 500, the joint is at (180,320) from the centre
    // and its neighbouring controls are (100,400) and (300,200).
    const float rr = std::sqrt(a * a + b * b), pp = a * a / rr, qq = b * b / rr;
    const float cx = c.x, cy = c.y;
    const QSVector2F on[9] = {{cx, cy + b},  {cx + pp, cy + qq}, {cx + a, cy},      {cx + pp, cy - qq}, {cx, cy - b},
                              {cx - pp, cy - qq}, {cx - a, cy},  {cx - pp, cy + qq}, {cx, cy + b}};
    const QSVector2F ctl[8] = {{cx + (rr - b), cy + b}, {cx + a, cy + (rr - a)}, {cx + a, cy - (rr - a)},
                               {cx + (rr - b), cy - b}, {cx - (rr - b), cy - b}, {cx - a, cy - (rr - a)},
                               {cx - a, cy + (rr - a)}, {cx - (rr - b), cy + b}};
    m_edges.clear();
    for (int k = 0; k < 8; ++k) m_edges.push_back(QSEdge(on[k], ctl[k], on[k + 1]));
    return true;
}

// A closed stroke that matches neither figure still goes through the open path, which copes with
// equal ends.
bool QSketchpad::Recognize(const QSVectorList2F& stroke) {
    m_edges.clear();
    if (stroke.IsClosed() && RecognizeClosed(stroke)) return true;
    m_edges.clear();
    return stroke.RecognizeOpen(m_edges, m_t[4], m_t[5], m_t[6], m_t[7]);
}

// Takes ownership of both styles; either may be null, leaving its number 0 and its flag unset.
// Without edges it returns before touching the shape.
bool QSketchpad::BuildShape(kepShape& shape, std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line,
                            bool planarize) const {
    if (m_edges.empty()) return false;
    std::vector<kepShapeRecord> records;
    uint32_t flags = kStyleMoveTo;
    int32_t fillIndex = 0, lineIndex = 0;
    if (fill) {
        flags |= kStyleFill0;
        fillIndex = shape.AddFillStyle(std::move(fill));
    }
    if (line) {
        flags |= kStyleLine;
        lineIndex = shape.AddLineStyle(std::move(line));
    }
    // Every point is truncated on its own and the deltas taken between truncated points, so the
    // pen lands exactly on each truncated end and the closing edge meets the start.
    POINT pen{Trunc(m_edges.front().start.x), Trunc(m_edges.front().start.y)};
    const POINT first = pen;
    kepShapeRecord head;
    head.SetStyleChange(flags, static_cast<uint16_t>(fillIndex), 0, static_cast<uint16_t>(lineIndex), pen.x, pen.y);
    records.push_back(head);
    for (const QSEdge& e : m_edges) {
        // Ends at x = 1.6, 3.2 and 4.8 become 1, 3 and 4, so the deltas after the first are 2 and
        // 1 and the pen finishes on 4. Truncating each step of 1.6 would accumulate the loss.
        const POINT end{Trunc(e.end.x), Trunc(e.end.y)};
        if (e.curved) {
            const POINT c{Trunc(e.control.x), Trunc(e.control.y)};
            // The control is relative to the pen, but the end is relative to the control.
            records.push_back(kepShapeRecord::Curve(c.x - pen.x, c.y - pen.y, end.x - c.x, end.y - c.y));
        } else {
            records.push_back(kepShapeRecord::Straight(end.x - pen.x, end.y - pen.y));
        }
        pen = end;
    }
    // A filled outline gets a side back to its start, of zero length if the pen is already there.
    // An unfilled stroke stays as drawn.
    if (fillIndex != 0) records.push_back(kepShapeRecord::Straight(first.x - pen.x, first.y - pen.y));
    // The records carry the style numbers obtained above, so those styles have to outlast Clear.
    shape.Clear();
    shape.SetRecords(records, planarize);
    return true;
}
