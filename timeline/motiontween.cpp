/*
 * Works out how a character looks at step i of the n steps from key a to key b: its matrix, colour
 * transform and filters. TweenMatrix asks TweenPosition where the centre lies, either on a
 * straight line or on a layer guide that FindGuidePath picks and FollowPath walks, and then builds
 * a matrix that puts the centre there. Position, scale, rotation and colour go through EaseValue,
 * each group with its own ease setting, while filters move linearly. No state is kept between
 * calls, and a guide is split only in a private copy.
 */
#include "timeline/motiontween.h"

#include <algorithm>
#include <cmath>

#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

namespace {

// The single-precision pi and 2 pi, widened.
constexpr double kPi = static_cast<double>(3.14159274101257324f);
constexpr double kTwoPi = static_cast<double>(6.28318548202514648f);
constexpr int32_t kStandstill = 20;   // twips either way that still count as not moving
constexpr double kGuideReach = 39.0;  // twips between a position and its guide path

// Key k's centre through its matrix, truncated toward zero.
void MappedCentre(const kepCharacterKey* k, int32_t& x, int32_t& y) {
    const kepMatrix& m = k->matrix;
    const double cx = k->centreX, cy = k->centreY;
    x = TruncToInt32(cx * m.ScaleX + cy * m.RotateSkew1 + m.TranslateX);
    y = TruncToInt32(cx * m.RotateSkew0 + cy * m.ScaleY + m.TranslateY);
}

// The 64-bit product cannot overflow for 32-bit arguments. Division drops the fraction toward
// zero, so the result leans toward a: 10 to 5 at step 1 of 2 gives 10 - 2 = 8, and 5 to 10 gives
// 7. The range of i is not checked.
int32_t LerpInt(int32_t a, int32_t b, int32_t i, int32_t n) {
    if (n == 0) return a;
    return static_cast<int32_t>(int64_t{a} + (int64_t{b} - a) * i / n);
}

// Strengths are blended as unsigned 16-bit values although they are stored signed. Halfway from
// 0x7F00 to 0x8100 is therefore 0x8000; blended as signed numbers the two would meet at 0.
int16_t LerpStrength(int16_t a, int16_t b, int32_t i, int32_t n) {
    return static_cast<int16_t>(static_cast<uint16_t>(LerpInt(static_cast<uint16_t>(a), static_cast<uint16_t>(b), i, n)));
}

// Both filters must have the same type, because fb is cast by fa's type; TweenFilterEntries makes
// sure of this through SameFilterLayout. The result starts as a clone of fa, so any field not
// blended below keeps fa's value.
std::unique_ptr<CSWFFilter> TweenOneFilter(const CSWFFilter& fa, const CSWFFilter& fb, int32_t i, int32_t n) {
    auto out = fa.Clone();
    switch (fa.type) {
    case 0: {
        auto& r = static_cast<CSWFFilterShadow&>(*out);
        const auto& b = static_cast<const CSWFFilterShadow&>(fb);
        r.color = ColorLerp(r.color, b.color, i, n);
        r.blurX = LerpInt(r.blurX, b.blurX, i, n);
        r.blurY = LerpInt(r.blurY, b.blurY, i, n);
        r.angle = LerpInt(r.angle, b.angle, i, n);
        r.distance = LerpInt(r.distance, b.distance, i, n);
        r.strength = LerpStrength(r.strength, b.strength, i, n);
        break;
    }
    case 1: {
        auto& r = static_cast<CSWFFilterBlur&>(*out);
        const auto& b = static_cast<const CSWFFilterBlur&>(fb);
        r.blurX = LerpInt(r.blurX, b.blurX, i, n);
        r.blurY = LerpInt(r.blurY, b.blurY, i, n);
        break;
    }
    case 2: {
        auto& r = static_cast<CSWFFilterGlow&>(*out);
        const auto& b = static_cast<const CSWFFilterGlow&>(fb);
        r.color = ColorLerp(r.color, b.color, i, n);
        r.blurX = LerpInt(r.blurX, b.blurX, i, n);
        r.blurY = LerpInt(r.blurY, b.blurY, i, n);
        r.strength = LerpStrength(r.strength, b.strength, i, n);
        break;
    }
    case 3: {
        auto& r = static_cast<CSWFFilterBevel&>(*out);
        const auto& b = static_cast<const CSWFFilterBevel&>(fb);
        r.highlightColor = ColorLerp(r.highlightColor, b.highlightColor, i, n);
        r.shadowColor = ColorLerp(r.shadowColor, b.shadowColor, i, n);
        r.blurX = LerpInt(r.blurX, b.blurX, i, n);
        r.blurY = LerpInt(r.blurY, b.blurY, i, n);
        r.angle = LerpInt(r.angle, b.angle, i, n);
        r.distance = LerpInt(r.distance, b.distance, i, n);
        r.strength = LerpStrength(r.strength, b.strength, i, n);
        break;
    }
    case 4:
    case 7: {
        auto& r = static_cast<CSWFFilterGradientGlow&>(*out);
        const auto& b = static_cast<const CSWFFilterGradientGlow&>(fb);
        // The two gradients may differ in length, so only the stops present in all four arrays are
        // blended and the rest are cut off: 3 stops against 5 give 3.
        const size_t count = std::min({r.colors.size(), r.ratios.size(), b.colors.size(), b.ratios.size()});
        r.colors.resize(count);
        r.ratios.resize(count);
        for (size_t k = 0; k < count; ++k) {
            r.colors[k] = ColorLerp(r.colors[k], b.colors[k], i, n);
            r.ratios[k] = static_cast<uint8_t>(LerpInt(r.ratios[k], b.ratios[k], i, n));
        }
        r.blurX = LerpInt(r.blurX, b.blurX, i, n);
        r.blurY = LerpInt(r.blurY, b.blurY, i, n);
        r.angle = LerpInt(r.angle, b.angle, i, n);
        r.distance = LerpInt(r.distance, b.distance, i, n);
        r.strength = LerpStrength(r.strength, b.strength, i, n);
        break;
    }
    case 6: {
        auto& r = static_cast<CSWFFilterAdjustColor&>(*out);
        const auto& b = static_cast<const CSWFFilterAdjustColor&>(fb);
        // This float division has no zero check of its own and relies on the caller passing a
        // nonzero n.
        for (int k = 0; k < 20; ++k)
            r.matrix[k] = r.matrix[k] + static_cast<float>(i) * (b.matrix[k] - r.matrix[k]) / static_cast<float>(n);
        break;
    }
    default:  // convolution, reflection: a's filter as it is
        break;
    }
    return out;
}

}  // namespace

// Motion with constant acceleration: v is the starting speed, scaled by (ease + 100) / 100, and
// acc is chosen so that step n would land exactly on to. From 0 to 100 with n = 10 and ease 100, v
// is 20 and acc is -2, so step 5 gives 100 - 25 = 75; ease 0 gives 50 and ease -100 gives 25. An i
// outside 0 to n - 1 returns from, even i = n.
float EaseValue(float from, float to, int32_t n, int32_t ease, int32_t i) {
    if (n == 0 || i < 0 || i >= n) return from;
    const float d = to - from;
    const float v = static_cast<float>(static_cast<double>(d / static_cast<float>(n)) * static_cast<float>(ease + 100) / 100.0);
    // Widened because n * n no longer fits a signed 32-bit integer from n = 46341 on.
    const int64_t nn = int64_t{n} * n;
    const float acc = 2.0f * (d - static_cast<float>(n) * v) / static_cast<float>(nn);
    const float fi = static_cast<float>(i);
    return static_cast<float>(from + v * fi + 0.5 * acc * fi * fi);
}

uint32_t ColorLerp(uint32_t a, uint32_t b, int32_t i, int32_t n) {
    if (n == 0) return a;
    uint32_t out = 0;
    // Each byte is blended alone, so the channel order does not matter and no carry passes between
    // channels. The clamp matters when i lies outside 0 to n: 0 to 200 at step 4 of 2 would be 400
    // and becomes 255.
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const int64_t c = std::clamp<int64_t>(ca + (cb - ca) * i / n, 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// Finds the guide nearest to each end separately and succeeds only if both searches name the same
// one. The route returned owns its copy of the path, and from and to point into that copy, so they
// are valid only as long as the route's path lives.
std::optional<kepGuideRoute> FindGuidePath(const kepFrameClip& clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!clip.layer) return std::nullopt;
    const POINT p0{x0, y0}, p1{x1, y1};
    double best0 = 65536.0, best1 = 65536.0;
    const BezierRing* path0 = nullptr;
    const BezierRing* path1 = nullptr;
    POINT near0{}, near1{};
    // The comparisons are strict, so of two equally near guides the earlier one wins.
    for (const auto& g : clip.layer->guides) {
        if (!g) continue;
        BezierRing::Node* seg = nullptr;
        POINT q{};
        const double d0 = g->NearestPoint(p0, seg, q);
        if (d0 < best0) best0 = d0, path0 = g.get(), near0 = q;
        const double d1 = g->NearestPoint(p1, seg, q);
        if (d1 < best1) best1 = d1, path1 = g.get(), near1 = q;
    }
    if (!path0 || best0 > kGuideReach || best1 > kGuideReach || path0 != path1) return std::nullopt;
    // Ends that project onto the same point leave no stretch of path to travel.
    if (near0.x == near1.x && near0.y == near1.y) return std::nullopt;

    kepGuideRoute route;
    route.path = std::make_unique<BezierRing>();
    route.path->Create();
    // The splits below insert nodes, so they work on this copy and leave the layer's guide as it
    // was.
    route.path->Append(*path0);
    BezierRing& ring = *route.path;
    BezierRing::Node* const sentinel = ring.Sentinel();
    for (BezierRing::Node* n = ring.First(); n != sentinel; n = n->next) {
        if (n->kind != 3) continue;
        // An existing node at the point saves a split. If several share the point, from takes the
        // first and to takes the last.
        if (!route.from && n->x == near0.x && n->y == near0.y) route.from = n;
        if (n->x == near1.x && n->y == near1.y) route.to = n;
    }
    // The segment is searched for again because the one found earlier belongs to the layer's
    // guide, not to this copy. After the split, the new node lies two links past the start of the
    // segment, the same stride FollowPath uses.
    auto split = [&ring](const POINT& p) -> BezierRing::Node* {
        BezierRing::Node* seg = nullptr;
        POINT q{};
        ring.NearestPoint(p, seg, q);
        if (!seg || seg == ring.Sentinel() || !ring.SplitAt(seg, q)) return nullptr;
        return ring.NextOf(ring.NextOf(seg));
    };
    if (!route.from) route.from = split(near0);
    if (!route.to) route.to = split(near1);
    if (!route.from || !route.to || route.from == route.to) return std::nullopt;
    // Travel counts as backward unless to can be reached from from before the sentinel.
    route.reverse = true;
    for (BezierRing::Node* n = route.from; n != sentinel; n = n->next)
        if (n == route.to) {
            route.reverse = false;
            break;
        }
    return route;
}

// Easing applies to the distance travelled along the path, not to x and y, so speed does not
// depend on how the curve is cut into segments.
void FollowPath(const kepGuideRoute& route, int32_t ease, int32_t n, float& x, float& y, int32_t i) {
    const BezierRing& ring = *route.path;
    std::vector<POINT> points;
    BezierRing::Node* node = route.from;
    // A well-formed walk meets the end within one round; a damaged ring stops there.
    for (int32_t steps = 0; node != route.to && steps <= ring.Count(); ++steps) {
        int32_t quad[6];
        ring.GetSegment(node, quad, route.reverse);
        BezierRing::Flatten(quad, points);
        node = route.reverse ? ring.PrevOf(ring.PrevOf(node)) : ring.NextOf(ring.NextOf(node));
    }
    if (points.empty()) {
        x = static_cast<float>(route.from->x);
        y = static_cast<float>(route.from->y);
        return;
    }
    // Running distance from the start to each point: (0,0), (30,0), (30,40) give 0, 30, 70.
    // Halfway without ease, s is 35, the search stops at k = 2, and t = (35 - 30) / 40 = 0.125
    // yields (30, 5).
    std::vector<double> lengths(points.size(), 0.0);
    for (size_t k = 1; k < points.size(); ++k) {
        const double dx = static_cast<double>(points[k].x) - points[k - 1].x, dy = static_cast<double>(points[k].y) - points[k - 1].y;
        lengths[k] = lengths[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const float s = EaseValue(0.0f, static_cast<float>(lengths.back()), n, ease, i);
    size_t k = 1;
    while (k < points.size() && lengths[k] < s) ++k;
    // An s beyond the last length uses the last stretch; a single point leaves k at 0, which is
    // handled next because there is no point before it.
    if (k >= points.size()) k = points.size() - 1;
    if (k == 0) {
        x = static_cast<float>(points[0].x);
        y = static_cast<float>(points[0].y);
        return;
    }
    const double span = lengths[k] - lengths[k - 1];
    // Coinciding points have no length to divide by, so the point itself is taken.
    if (span > 1e-6) {
        const double t = (s - lengths[k - 1]) / span;
        x = static_cast<float>(points[k - 1].x + t * (static_cast<double>(points[k].x) - points[k - 1].x));
        y = static_cast<float>(points[k - 1].y + t * (static_cast<double>(points[k].y) - points[k - 1].y));
    } else {
        x = static_cast<float>(points[k].x);
        y = static_cast<float>(points[k].y);
    }
}

// Sets x and y in every case and returns true only when they come from a guide path, which
// TweenMatrix needs to know before orienting to it.
bool TweenPosition(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, float& x, float& y,
                   int32_t i) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    MappedCentre(a, x0, y0);
    MappedCentre(b, x1, y1);
    // The differences are taken in 64 bits since two far-apart 32-bit centres could overflow.
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    if (!clip.motion.tweenPosition || (std::abs(dx) <= kStandstill && std::abs(dy) <= kStandstill)) {
        x = static_cast<float>(x0);
        y = static_cast<float>(y0);
        return false;
    }
    const int32_t n = clip.length;
    if (clip.motion.followGuide) {
        if (auto route = FindGuidePath(clip, x0, y0, x1, y1)) {
            FollowPath(*route, clip.motion.positionEase, n, x, y, i);
            return true;
        }
    }
    // Both coordinates share one ease, so the centre stays on the straight line and only its speed
    // varies.
    x = EaseValue(static_cast<float>(x0), static_cast<float>(x1), n, clip.motion.positionEase, i);
    y = EaseValue(static_cast<float>(y0), static_cast<float>(y1), n, clip.motion.positionEase, i);
    return false;
}

kepMatrix TweenMatrix(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, int32_t i) {
    const kepMotionSettings& ms = clip.motion;
    const int32_t n = clip.length;
    const kepMatrix& A = a->matrix;
    const kepMatrix& B = b->matrix;
    float x = 0, y = 0;
    const bool onPath = TweenPosition(clip, a, b, x, y, i);

    kepMatrixParts partsA, partsB;
    partsA.FromMatrix(A);
    partsB.FromMatrix(B);
    float sx = float(partsA.scaleX), sy = float(partsA.scaleY);
    if (ms.tweenScale) {
        sx = EaseValue(sx, float(partsB.scaleX), n, ms.scaleEase, i);
        sy = EaseValue(sy, float(partsB.scaleY), n, ms.scaleEase, i);
    }

    // The two axes carry separate angles, equal for a pure rotation and different under skew, so
    // each is adjusted and eased by itself. With rotation mode 0 both stay at key a's values.
    double alpha = partsA.angle0, beta = partsA.angle1;
    if (ms.rotationMode != 0) {
        const double alphaA = alpha, betaA = beta;
        double alphaB = partsB.angle0, betaB = partsB.angle1;
        const double da = alphaB - alphaA, db = betaB - betaA;
        const double turns = ms.extraTurns;
        if (ms.rotationMode == 1) {
            // Takes the shorter way round: from 170 to -170 degrees the difference is -340, so the
            // target becomes 190 and the turn is 20 degrees.
            if (da > kPi) alphaB -= kTwoPi;
            if (da < -kPi) alphaB += kTwoPi;
            if (db > kPi) betaB -= kTwoPi;
            if (db < -kPi) betaB += kTwoPi;
        } else if (ms.rotationMode == 2) {
            // Makes the angle grow, adding a full turn when the target lies behind. From 90 to 30
            // degrees with one extra turn, the target is 30 + 2 * 360 = 750, a turn of 660.
            alphaB += (turns + (da < 0 ? 1 : 0)) * kTwoPi;
            betaB += (turns + (db < 0 ? 1 : 0)) * kTwoPi;
        } else {
            // The mirror case, where the angle falls: from 30 to 90 degrees without extra turns
            // the target is -270, a turn of -300.
            alphaB -= (turns + (da > 0 ? 1 : 0)) * kTwoPi;
            betaB -= (turns + (db > 0 ? 1 : 0)) * kTwoPi;
        }
        alpha = EaseValue(static_cast<float>(alphaA), static_cast<float>(alphaB), n, ms.rotationEase, i);
        beta = EaseValue(static_cast<float>(betaA), static_cast<float>(betaB), n, ms.rotationEase, i);
    }

    if (ms.orientToPath && onPath) {
        // The direction of travel now against the direction at the start. A step that does not
        // move has no direction: the key then keeps its angle rather than turning by NaN.
        int32_t x0 = 0, y0 = 0;
        MappedCentre(a, x0, y0);
        float x1 = 0, y1 = 0, x3 = 0, y3 = 0;
        TweenPosition(clip, a, b, x1, y1, 1);
        double wx = 0, wy = 0;
        if (i + 1 < n) {
            TweenPosition(clip, a, b, x3, y3, i + 1);
            wx = double{x3} - x;
            wy = double{y3} - y;
        } else {
            // The last in-between frame keeps the direction of its arrival (frame n is the
            // partner's, not on the path).
            TweenPosition(clip, a, b, x3, y3, i - 1);
            wx = double{x} - x3;
            wy = double{y} - y3;
        }
        const double ux0 = double{x1} - x0, uy0 = double{y1} - y0;
        const double lu = std::sqrt(ux0 * ux0 + uy0 * uy0), lw = std::sqrt(wx * wx + wy * wy);
        if (lu > 0 && lw > 0 && std::isfinite(lu) && std::isfinite(lw)) {
            const double ux = ux0 / lu, uy = uy0 / lu;
            wx /= lw;
            wy /= lw;
            // The sine of the angle from the current direction back to the starting one. Rounding
            // can push it slightly past 1, where asin would give NaN, hence the clamp.
            const double s = std::clamp(uy * wx - ux * wy, -1.0, 1.0);
            const double dot = ux * wx + uy * wy;
            double theta = std::asin(s);
            // asin covers only a quarter turn either way, so a negative dot product moves the
            // angle into the other half. From (1, 0) to (-0.6, 0.8), asin gives about -53 degrees,
            // which becomes -127; subtracting it turns the character by +127.
            if (dot < 0) theta = theta > 0 ? kPi - theta : -(theta + kPi);
            alpha -= theta;
            beta -= theta;
        }
    }

    kepMatrix m;
    m.ScaleX = static_cast<float>(std::cos(alpha) * sx);
    m.RotateSkew0 = static_cast<float>(std::sin(alpha) * sx);
    m.RotateSkew1 = static_cast<float>(-std::sin(beta) * sy);
    m.ScaleY = static_cast<float>(std::cos(beta) * sy);
    if (!std::isfinite(m.ScaleX) || !std::isfinite(m.RotateSkew0) || !std::isfinite(m.RotateSkew1) ||
        !std::isfinite(m.ScaleY))
        return A;  // no NaN or infinity reaches a matrix
    // Solves the translation so that key a's centre lands on (x, y), which makes scaling and
    // turning happen about the centre. With centre (100, 0), a quarter turn and target (500, 200),
    // the centre maps to (0, 100) and the translation is (500, 100).
    const double cx = a->centreX, cy = a->centreY;
    m.TranslateX = TruncToInt32(x - (cx * m.ScaleX + cy * m.RotateSkew1));
    m.TranslateY = TruncToInt32(y - (cx * m.RotateSkew0 + cy * m.ScaleY));
    return m;
}

kepCxform TweenCxform(const kepFrameClip& clip, const kepCharacterKey* a, const kepCharacterKey* b, int32_t i) {
    if (!clip.motion.tweenColor) return a->cxform;
    const int32_t n = clip.length, e = clip.motion.colorEase;
    const kepCxform& A = a->cxform;
    const kepCxform& B = b->cxform;
    auto add = [&](int32_t from, int32_t to) {
        // Adding a half before truncation rounds values from zero up to the nearest integer: 12.5
        // becomes 13.
        return TruncToInt32(static_cast<double>(EaseValue(static_cast<float>(from), static_cast<float>(to), n, e, i)) + 0.5);
    };
    kepCxform c = A;
    c.RedMult = EaseValue(A.RedMult, B.RedMult, n, e, i);
    c.GreenMult = EaseValue(A.GreenMult, B.GreenMult, n, e, i);
    c.BlueMult = EaseValue(A.BlueMult, B.BlueMult, n, e, i);
    c.AlphaMult = EaseValue(A.AlphaMult, B.AlphaMult, n, e, i);
    c.RedAdd = add(A.RedAdd, B.RedAdd);
    c.GreenAdd = add(A.GreenAdd, B.GreenAdd);
    c.BlueAdd = add(A.BlueAdd, B.BlueAdd);
    c.AlphaAdd = add(A.AlphaAdd, B.AlphaAdd);
    return c;
}

// Filters are paired by position, so the same filters in another order do not match. A missing
// filter counts as type -1 and matches only another missing one.
bool SameFilterLayout(const kepFilterEntries& a, const kepFilterEntries& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const CSWFFilter* fa = a[k]->filter.get();
        const CSWFFilter* fb = b[k]->filter.get();
        const int32_t ta = fa ? fa->type : -1, tb = fb ? fb->type : -1;
        if (ta != tb || a[k]->hidden != b[k]->hidden) return false;
    }
    return true;
}

// The result has a's entries in a's order. If the layouts differ, a's filters are held unchanged
// for the whole span instead of being blended.
kepFilterEntries TweenFilterEntries(const kepFilterEntries& a, const kepFilterEntries& b, int32_t i, int32_t n) {
    kepFilterEntries out;
    const bool tween = i != 0 && n != 0 && SameFilterLayout(a, b);
    for (size_t k = 0; k < a.size(); ++k) {
        auto e = a[k]->Clone();
        // Reading b[k] is in bounds only because tween implies equal sizes, so that test has to
        // come first.
        if (tween && !e->hidden && a[k]->filter && b[k]->filter)
            e->filter = TweenOneFilter(*a[k]->filter, *b[k]->filter, i, n);
        out.push_back(std::move(e));
    }
    return out;
}

// Appends to out without clearing it. The filters can be moved out because the entries are fresh
// clones that live until the loop ends.
void TweenFilters(const kepFilterEntries& a, const kepFilterEntries& b, int32_t i, int32_t n, SwfFilterList& out) {
    for (const auto& e : TweenFilterEntries(a, b, i, n))
        if (!e->hidden && e->filter) out.push_back(std::move(e->filter));
}
