/*
 * Turns a list of sampled points into a chain of cubic Bezier segments. FitCurve thins out
 * near-duplicate points and hands the rest to a Fitter, which tries one cubic over the whole
 * range. Estimate places the inner controls by least squares, MaxError measures the result, and
 * Reparameterize moves the parameters when the error is moderate. A range that still misses is
 * split at its worst point, and both parts share a tangent there so the joint stays smooth.
 * Segments are emitted in curve order, which the shared end points in the output depend on.
 */
#include "geometry/curvefit.h"

#include <cmath>
#include <vector>

namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double Distance(Vec a, Vec b) { return Length(a - b); }

// A zero vector comes back unchanged, so coincident points give a zero tangent rather than a
// division by zero.
Vec Normalized(Vec v) {
    const double len = Length(v);
    if (len != 0) {
        v.x /= len;
        v.y /= len;
    }
    return v;
}

// v scaled to the given length; a zero vector stays zero.
Vec ScaledTo(Vec v, double newLength) {
    const double len = Length(v);
    if (len != 0) {
        v.x *= newLength / len;
        v.y *= newLength / len;
    }
    return v;
}

// de Casteljau evaluation of a Bezier curve of the given degree (at most 3).
Vec EvalBezier(int degree, const Vec* ctrl, double t) {
    Vec tmp[4];
    for (int i = 0; i <= degree; ++i) tmp[i] = ctrl[i];
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j) {
            // Ascending j lets the level be computed in place: tmp[j + 1] still holds the previous
            // level's value when it is read.
            tmp[j].x = (1.0 - t) * tmp[j].x + t * tmp[j + 1].x;
            tmp[j].y = (1.0 - t) * tmp[j].y + t * tmp[j + 1].y;
        }
    return tmp[0];
}

class Fitter {
public:
    // Run needs at least two points, because it reads a neighbour at both ends for the tangents.
    Fitter(std::vector<Vec> pts, double error) : p_(std::move(pts)), error_(error) {}

    void Run(std::vector<Vec>& out, int32_t& segments) {
        const int n = static_cast<int>(p_.size());
        const Vec t1 = Normalized(p_[1] - p_[0]);
        const Vec t2 = Normalized(p_[n - 2] - p_[n - 1]);
        out_ = &out;
        segments_ = 0;
        // An explicit stack in place of the recursion: the left part of a split is fitted first.
        struct Task {
            // Indices are inclusive, and neighbouring tasks share their split point. Both tangents
            // point into the range, t1 forward from first and t2 backward from last.
            int first, last;
            Vec t1, t2;
        };
        std::vector<Task> stack{{0, n - 1, t1, t2}};
        while (!stack.empty()) {
            const Task task = stack.back();
            stack.pop_back();
            int split = 0;
            if (FitRange(task.first, task.last, task.t1, task.t2, split)) continue;
            const Vec tc = CenterTangent(split);
            // The centre tangent points back towards the start, so it serves the left part as it
            // is and the right part negated. The right part is pushed first so that the left one
            // is popped first.
            stack.push_back({split, task.last, tc * -1.0, task.t2});
            stack.push_back({task.first, split, task.t1, tc});
        }
        segments = segments_;
    }

private:
    // Fits one range; true when a segment was emitted, else split receives the point to split
    // at (strictly inside the range).
    bool FitRange(int first, int last, Vec t1, Vec t2, int& split) {
        if (last - first == 1) {
            // With no interior point to fit, each control goes a third of the chord along its
            // tangent: (0, 0) to (9, 0) with tangents along the chord gives controls (3, 0) and
            // (6, 0).
            const double d = Distance(p_[last], p_[first]) / 3.0;
            Emit({p_[first], p_[first] + ScaledTo(t1, d), p_[last] + ScaledTo(t2, d), p_[last]});
            return true;
        }
        std::vector<double> u = ChordLengthParams(first, last);
        Bez bez = Estimate(first, last, u, t1, t2);
        double maxErr = MaxError(first, last, bez, u, split);
        if (maxErr < error_) {
            Emit(bez);
            return true;
        }
        // Only a moderate miss is worth refining: with error 4, a squared distance from 4 to below
        // 16 gets up to four rounds, while 16 or more splits at once. With error at or below 1
        // this band is empty.
        if (maxErr < error_ * error_) {
            for (int i = 0; i < 4; ++i) {
                std::vector<double> u2 = Reparameterize(first, last, u, bez);
                bez = Estimate(first, last, u2, t1, t2);
                maxErr = MaxError(first, last, bez, u2, split);
                if (maxErr < error_) {
                    Emit(bez);
                    return true;
                }
                // The next round starts from the parameters that produced the current bez, so the
                // two must advance together.
                u = std::move(u2);
            }
        }
        // A split at either end would put the same range back on the stack forever. The middle
        // lies strictly inside because the range has at least three points here: 4 to 9 gives 6.
        if (split <= first || split >= last) split = first + (last - first) / 2;
        return false;
    }

    struct Bez {
        Vec b[4];
    };

    void Emit(const Bez& bez) {
        // Later segments start at the previous end, so their first point is left out and the
        // output holds 3 * segments + 1 points.
        if (segments_ == 0) out_->push_back(bez.b[0]);
        out_->push_back(bez.b[1]);
        out_->push_back(bez.b[2]);
        out_->push_back(bez.b[3]);
        ++segments_;
    }

    // Parameters are proportional to the distance travelled: (0, 0), (3, 4), (3, 9) give 0, 0.5,
    // 1. If all points coincide they stay 0.
    std::vector<double> ChordLengthParams(int first, int last) const {
        std::vector<double> u(static_cast<size_t>(last - first + 1));
        u[0] = 0.0;
        for (int k = 1; k <= last - first; ++k)
            u[k] = u[k - 1] + Distance(p_[first + k], p_[first + k - 1]);
        const double total = u[last - first];
        if (total != 0)
            for (int k = 1; k <= last - first; ++k) u[k] = u[k] / total;
        return u;
    }

    // The ends and tangent directions are fixed, leaving two unknowns, the control distances
    // alpha1 and alpha2, which a 2 x 2 system of normal equations solves.
    Bez Estimate(int first, int last, const std::vector<double>& u, Vec t1, Vec t2) const {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        const Vec pf = p_[first], pl = p_[last];
        for (int k = 0; k <= last - first; ++k) {
            const double t = u[k];
            const double s = 1.0 - t;
            const double b0 = s * s * s;
            const double b1 = 3 * t * (s * s);
            const double b2 = 3 * t * t * s;
            const double b3 = t * t * t;
            const Vec a1 = ScaledTo(t1, b1);
            const Vec a2 = ScaledTo(t2, b2);
            c00 += Dot(a1, a1);
            c01 += Dot(a1, a2);
            c11 += Dot(a2, a2);
            // The residual is what remains of the point after a cubic whose controls sit on its
            // ends; the two tangent terms have to account for it.
            const Vec r = p_[first + k] - (pf * (b0 + b1) + pl * (b2 + b3));
            x0 += Dot(a1, r);
            x1 += Dot(a2, r);
        }
        const double det = c00 * c11 - c01 * c01;
        Bez bez;
        bez.b[0] = pf;
        bez.b[3] = pl;
        if (std::fabs(det) >= 1e-6) {
            const double alpha1 = (x0 * c11 - x1 * c01) / det;
            const double alpha2 = (c00 * x1 - c01 * x0) / det;
            // A distance that is not positive would put a control behind its end point, so such a
            // solution is rejected like a near-singular system. For (0, 0), (30, 0), (60, 0) det
            // is 0, and the fallback gives controls (20, 0) and (40, 0).
            if (alpha1 >= 1e-6 && alpha2 >= 1e-6) {
                bez.b[1] = pf + ScaledTo(t1, alpha1);
                bez.b[2] = pl + ScaledTo(t2, alpha2);
                return bez;
            }
        }
        const double d = Distance(pl, pf) / 3.0;
        bez.b[1] = pf + ScaledTo(t1, d);
        bez.b[2] = pl + ScaledTo(t2, d);
        return bez;
    }

    double MaxError(int first, int last, const Bez& bez, const std::vector<double>& u,
                    int& split) const {
        split = (last - first + 1) / 2;
        double maxErr = 0.0;
        for (int i = first + 1; i < last; ++i) {
            const Vec d = EvalBezier(3, bez.b, u[i - first]) - p_[i];
            const double e = d.x * d.x + d.y * d.y;
            // Accepting equality lets even an exact fit select an interior point; among equal
            // errors the last one wins.
            if (e >= maxErr) {
                maxErr = e;
                split = i;
            }
        }
        return maxErr;
    }

    // One Newton step per point towards the parameter where the offset from the point is
    // perpendicular to the curve's derivative. Results are not clamped, so they may leave 0 to 1
    // or change order.
    std::vector<double> Reparameterize(int first, int last, const std::vector<double>& u,
                                       const Bez& bez) const {
        Vec q1[3], q2[2];
        for (int i = 0; i < 3; ++i) q1[i] = (bez.b[i + 1] - bez.b[i]) * 3.0;
        for (int i = 0; i < 2; ++i) q2[i] = (q1[i + 1] - q1[i]) * 2.0;
        std::vector<double> out(u.size());
        for (int k = 0; k <= last - first; ++k) {
            const double t = u[k];
            const Vec q = EvalBezier(3, bez.b, t);
            const Vec d1 = EvalBezier(2, q1, t);
            const Vec d2 = EvalBezier(1, q2, t);
            const Vec diff = q - p_[first + k];
            const double num = Dot(diff, d1);
            const double den = Dot(d1, d1) + Dot(diff, d2);
            out[k] = den == 0 ? 0.0 : t - num / den;
        }
        return out;
    }

    // Needs a neighbour on both sides of c. The sum reduces to half of p_[c - 1] - p_[c + 1],
    // which is zero when those neighbours coincide.
    Vec CenterTangent(int c) const {
        const Vec v1 = p_[c - 1] - p_[c];
        const Vec v2 = p_[c] - p_[c + 1];
        return Normalized(Vec{(v1.x + v2.x) / 2.0, (v1.y + v2.y) / 2.0});
    }

    std::vector<Vec> p_;
    // Compared with squared distances, so a tolerance of 3 units is passed as 9.
    double error_;
    std::vector<Vec>* out_ = nullptr;
    int32_t segments_ = 0;
};

// Drops points closer than eps on both axes to their predecessor; then a last point within eps
// of the one before replaces it.
void RemoveNearPoints(std::vector<Vec>& p, double eps) {
    // One pass: a point is compared with the last point kept; once only two points would
    // remain, the rest is kept.
    const size_t total = p.size();
    std::vector<Vec> kept;
    kept.reserve(total);
    kept.push_back(p[0]);
    for (size_t j = 1; j < total; ++j) {
        // Counts the kept points plus those not yet decided, including this one, so at least two
        // survive for the Fitter. With eps 4 and x values 0, 3, 6, 20 on one row, 3 is dropped and
        // 6 stays, being measured from 0.
        const size_t remaining = kept.size() + (total - j);
        if (remaining > 2 && std::fabs(p[j].x - kept.back().x) < eps &&
            std::fabs(p[j].y - kept.back().y) < eps)
            continue;
        kept.push_back(p[j]);
    }
    p.swap(kept);
    const size_t n = p.size();
    if (n > 2 && std::fabs(p[n - 1].x - p[n - 2].x) < eps &&
        std::fabs(p[n - 1].y - p[n - 2].y) < eps) {
        p[n - 2] = p[n - 1];
        p.pop_back();
    }
}

}  // namespace

void FitCurve(const double* points, int32_t n, double error, PointArray& out) {
    // Emptied before the arguments are checked, so an early return leaves an empty result; points
    // must therefore not refer to storage owned by out.
    FreePointArray(out);
    if (!points || n < 2) return;
    std::vector<Vec> p(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) p[i] = Vec{points[2 * i], points[2 * i + 1]};
    RemoveNearPoints(p, 4.0);
    std::vector<Vec> result;
    int32_t segments = 0;
    Fitter(std::move(p), error).Run(result, segments);
    out.count = segments;
    out.points.resize(result.size() * 2);
    for (size_t i = 0; i < result.size(); ++i) {
        out.points[2 * i] = result[i].x;
        out.points[2 * i + 1] = result[i].y;
    }
}
