/*
 * Finds where a dragged point should land on grid lines, guides, other objects' centres or edges,
 * drawing edges and guide rings, and draws the hint that shows the result. The searches take plain
 * values plus a reach in logical twips, which SnapReach derives from the zoom, and accept a target
 * only when it is strictly closer, so a reach of 0 turns them all off. SnapRectToObjects also
 * writes alignment lines and the hint kind into a TSnapInfo without emptying it, so Clear has to
 * run first or lines of an earlier snap stay visible. DrawHint later reads that state and maps the
 * lines to pixels. Sums on coordinates are widened to 64 bits or double, since 32-bit values near
 * the limits would overflow.
 */
#include "editor/snap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "editor/canvasports.h"
#include "editor/saturate.h"
#include "geometry/bezier.h"
#include "geometry/shape.h"
#include "platform/profile.h"

namespace {

double Distance(const POINT& a, const POINT& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// Grows r by d on each side (64-bit) and tells whether p lies inside, borders included.
bool GrownContains(const RECT& r, int64_t d, const POINT& p)
{
    // Widening before the subtraction matters: a left side near INT32_MIN minus d would wrap in 32
    // bits and reject points that are inside.
    return int64_t(r.left) - d <= p.x && p.x <= int64_t(r.right) + d && int64_t(r.top) - d <= p.y &&
           p.y <= int64_t(r.bottom) + d;
}

// Halving the width and adding lo rounds towards lo wherever the rectangle lies: 0..5 gives 2 and
// -5..0 gives -3. Equal-sized rectangles therefore align exactly, also across zero, where (lo +
// hi) / 2 would truncate differently.
int64_t CentreOf(int32_t lo, int32_t hi) { return (int64_t(hi) - lo) / 2 + lo; }

}  // namespace

// ---- TSnapInfo ----

void TSnapInfo::Clear()
{
    hintKind = kSnapHintNone;
    hintPoint = POINT{};
    // Equal end points make IsSet false, which is how DrawHint knows to skip a line.
    edgeLineX = edgeLineY = centerLineX = centerLineY = TSnapLine{};
}

// The conditional yields the member itself, not a copy, so the assignment resets the chosen
// record.
void TSnapInfo::ClearSplitRecord(bool start) { (start ? startSplit : endSplit) = TSplitRecord{}; }

void TSnapInfo::LoadSettings(const IProfile& profile, std::string_view section)
{
    // The mask drops unknown bits from a stored value, for example 80 becomes 16. A missing entry
    // falls back to object snapping alone.
    options = profile.GetInt(section, "options", kSnapObjects) & kSnapAllOptions;
    hcenter = profile.GetInt(section, "hcenter", 1) != 0;
    vcenter = profile.GetInt(section, "vcenter", 1) != 0;
    edge = profile.GetInt(section, "edge", 1) != 0;
}

void TSnapInfo::SaveSettings(IProfile& profile, std::string_view section) const
{
    profile.WriteInt(section, "options", options);
    profile.WriteInt(section, "hcenter", hcenter ? 1 : 0);
    profile.WriteInt(section, "vcenter", vcenter ? 1 : 0);
    profile.WriteInt(section, "edge", edge ? 1 : 0);
}

POINT TSnapView::ToPixels(const POINT& logical) const
{
    // The division is on integers and drops the fraction towards zero: logical 105 at zoom 2 and
    // origin 0 gives 210 screen twips, hence pixel 10.
    return POINT{RoundI32(logical.x * zoom + originX) / 20, RoundI32(logical.y * zoom + originY) / 20};
}

void TSnapInfo::DrawHint(IOverlayPainter& painter, bool focused, const TSnapView& view) const
{
    if (hintKind == kSnapHintPoint) {
        painter.SetPen(PickPen(kPenSelection, focused));
        painter.SetBrush(nullptr);
        // hintPoint is already in canvas pixels, so unlike the lines it must not go through the
        // view.
        painter.Ellipse(RECT{hintPoint.x - 5, hintPoint.y - 5, hintPoint.x + 5, hintPoint.y + 5});
    } else if (hintKind == kSnapHintLines) {
        static const TPenSpec kDottedBlack{TPenStyle::Dotted, 1, kepColor{0, 0, 0, 255}};
        painter.SetPen(&kDottedBlack);
        // The switches are checked again at drawing time, so turning one off hides a line that an
        // earlier snap recorded. Both edge lines share one switch.
        const std::pair<const TSnapLine*, bool> lines[] = {
            {&edgeLineX, edge}, {&edgeLineY, edge}, {&centerLineX, hcenter}, {&centerLineY, vcenter}};
        for (const auto& [line, on] : lines)
            if (on && line->IsSet())
                painter.Line(view.ToPixels(line->a), view.ToPixels(line->b));
    }
}

// ---- search maths ----

int32_t SnapReach(double zoom)
{
    // The negated test also catches NaN, which would pass a plain zoom <= 0 check.
    if (!(zoom > 0))
        return 0;
    // Capping before the cast is needed because converting a double beyond the int32_t range is
    // undefined; a tiny zoom would get there. Zoom 1 gives 220, zoom 1.5 gives 146.
    return static_cast<int32_t>(std::min(220.0 / zoom, double(INT32_MAX)));
}

int64_t RoundToMultiple(int64_t v, int64_t step)
{
    int64_t q = v / step;
    const int64_t r = v % step;
    // The remainder has the sign of v, so the step goes away from zero: with step 20, -30 has
    // quotient -1 and remainder -10, and becomes -40, while 29 becomes 20.
    if (2 * std::llabs(r) >= step)
        q += r < 0 ? -1 : 1;
    return q * step;
}

POINT RoundToPixel(int32_t x, int32_t y)
{
    return POINT{SaturateI32(RoundToMultiple(x, 20)), SaturateI32(RoundToMultiple(y, 20))};
}

TSnapResult SnapToGridLines(const POINT& p, int32_t xDistance, int32_t yDistance, int32_t reach)
{
    TSnapResult out{p, false};
    auto axis = [&](int32_t v, int32_t distance, int32_t& result) {
        if (distance < 1)
            return;
        const int64_t g = RoundToMultiple(v, distance);
        // A grid line outside the 32-bit range leaves the axis where it was. With distance 400 and
        // reach 220, 590 goes to 400, as it is 190 away.
        if (std::llabs(g - v) < reach && g >= INT32_MIN && g <= INT32_MAX) {
            result = static_cast<int32_t>(g);
            out.snapped = true;
        }
    };
    axis(p.x, xDistance, out.point.x);
    axis(p.y, yDistance, out.point.y);
    return out;
}

std::optional<int32_t> NearestGuide(const std::vector<int32_t>& sortedGuides, int32_t v, int32_t reach)
{
    if (sortedGuides.empty())
        return std::nullopt;
    // The binary search needs ascending guides. It finds the first guide not below v, so only that
    // one and its predecessor can be nearest.
    const auto above = std::lower_bound(sortedGuides.begin(), sortedGuides.end(), v);
    int32_t best;
    if (above == sortedGuides.end()) {
        best = sortedGuides.back();
    } else if (above == sortedGuides.begin()) {
        best = *above;
    } else {
        const int32_t below = *(above - 1);
        best = int64_t(v) - below <= int64_t(*above) - v ? below : *above;
    }
    if (std::llabs(int64_t(best) - v) < reach)
        return best;
    return std::nullopt;
}

TSnapResult SnapToGuideLines(const POINT& p, const std::vector<int32_t>& horizontal,
                             const std::vector<int32_t>& vertical, int32_t reach)
{
    TSnapResult out{p, false};
    if (const auto y = NearestGuide(horizontal, p.y, reach)) {
        out.point.y = *y;
        out.snapped = true;
    }
    if (const auto x = NearestGuide(vertical, p.x, reach)) {
        out.point.x = *x;
        out.snapped = true;
    }
    return out;
}

TSnapResult SnapRectToObjects(const POINT& p, const RECT& m, const std::vector<RECT>& candidates, int32_t reach,
                              TSnapInfo& info)
{
    TSnapResult out{p, false};
    const int64_t mcx = CentreOf(m.left, m.right);
    const int64_t mcy = CentreOf(m.top, m.bottom);
    bool xDone = false, yDone = false;

    // The strict comparison keeps the earlier candidate on a tie, so the order of candidates
    // decides.
    auto bestCentre = [&](bool horizontal) -> const RECT* {
        const RECT* best = nullptr;
        int64_t bestDist = 0;
        for (const RECT& c : candidates) {
            const int64_t d = horizontal ? std::llabs(CentreOf(c.left, c.right) - mcx)
                                         : std::llabs(CentreOf(c.top, c.bottom) - mcy);
            if (d < reach && (best == nullptr || d < bestDist)) {
                best = &c;
                bestDist = d;
            }
        }
        return best;
    };

    if (info.hcenter) {
        if (const RECT* c = bestCentre(true)) {
            const int64_t ccx = CentreOf(c->left, c->right);
            const int64_t ccy = CentreOf(c->top, c->bottom);
            // p need not be the centre of m; it moves by the distance between the two centres,
            // which keeps its offset within the rectangle.
            out.point.x = SaturateI32(p.x + (ccx - mcx));
            info.centerLineX = TSnapLine{POINT{SaturateI32(ccx), SaturateI32(std::min(mcy, ccy) - 200)},
                                         POINT{SaturateI32(ccx), SaturateI32(std::max(mcy, ccy) + 200)}};
            xDone = out.snapped = true;
            info.hintKind = kSnapHintLines;
        }
    }
    if (info.vcenter) {
        if (const RECT* c = bestCentre(false)) {
            const int64_t ccx = CentreOf(c->left, c->right);
            const int64_t ccy = CentreOf(c->top, c->bottom);
            out.point.y = SaturateI32(p.y + (ccy - mcy));
            info.centerLineY = TSnapLine{POINT{SaturateI32(std::min(mcx, ccx) - 200), SaturateI32(ccy)},
                                         POINT{SaturateI32(std::max(mcx, ccx) + 200), SaturateI32(ccy)}};
            yDone = out.snapped = true;
            info.hintKind = kSnapHintLines;
        }
    }
    // Centre snaps found above are kept when edge alignment is off.
    if (!info.edge)
        return out;

    // One axis of the edge alignment: near/far are M's two sides, lo/hi each candidate's.
    struct EdgeHit {
        const RECT* c = nullptr;
        int64_t dist = 0;
        int64_t shift = 0;   // how far M moves
        int64_t target = 0;  // the aligned coordinate
    };
    auto bestEdge = [&](int32_t mLo, int32_t mHi, bool horizontal) {
        EdgeHit best;
        for (const RECT& c : candidates) {
            const int32_t cLo = horizontal ? c.left : c.top;
            const int32_t cHi = horizontal ? c.right : c.bottom;
            // kinds 1 to 4: M's low to C's low, M's high to C's low, M's low to C's high, M's high to C's high
            const int64_t pairs[4][2] = {{mLo, cLo}, {mHi, cLo}, {mLo, cHi}, {mHi, cHi}};
            for (const auto& pr : pairs) {
                const int64_t d = std::llabs(pr[0] - pr[1]);
                // The shift is signed, from M's side to the candidate's. M at 0..100 against a
                // candidate at 110..210 gives distances 110, 10, 210 and 110, so the second pair
                // wins with shift 10 and target 110.
                if (d < reach && (best.c == nullptr || d < best.dist))
                    best = EdgeHit{&c, d, pr[1] - pr[0], pr[1]};
            }
        }
        return best;
    };
    // Edges are searched only if no centre claimed this axis; a second shift would otherwise
    // overwrite the centre alignment.
    if (!xDone) {
        const EdgeHit h = bestEdge(m.left, m.right, true);
        if (h.c != nullptr) {
            out.point.x = SaturateI32(p.x + h.shift);
            info.edgeLineX = TSnapLine{
                POINT{SaturateI32(h.target), SaturateI32(int64_t(std::min(m.top, h.c->top)) - 1000)},
                POINT{SaturateI32(h.target), SaturateI32(int64_t(std::max(m.bottom, h.c->bottom)) + 1000)}};
            out.snapped = true;
            info.hintKind = kSnapHintLines;
        }
    }
    if (!yDone) {
        const EdgeHit h = bestEdge(m.top, m.bottom, false);
        if (h.c != nullptr) {
            out.point.y = SaturateI32(p.y + h.shift);
            info.edgeLineY = TSnapLine{
                POINT{SaturateI32(int64_t(std::min(m.left, h.c->left)) - 1000), SaturateI32(h.target)},
                POINT{SaturateI32(int64_t(std::max(m.right, h.c->right)) + 1000), SaturateI32(h.target)}};
            out.snapped = true;
            info.hintKind = kSnapHintLines;
        }
    }
    return out;
}

std::optional<TEdgeSnap> SnapToEdge(const v2::Edge& edge, const POINT& p, int32_t reach)
{
    const QuadBezier q = GetQuadCurvePoints(edge);
    // End points win over the curve even when p lies right on it: with reach 220, a point 200 from
    // the start goes to the start, and no split is reported.
    if (Distance(q.start, p) < reach)
        return TEdgeSnap{q.start, false};
    if (Distance(q.end, p) < reach)
        return TEdgeSnap{q.end, false};
    const POINT on = q.PointAt(q.NearestT(p));
    if (Distance(on, p) < reach)
        return TEdgeSnap{on, true};
    return std::nullopt;
}

std::optional<TDrawingSnap> SnapToShapeEdges(const kepShape& shape, const POINT& p, int32_t reach)
{
    for (v2::Path* path = shape.firstPath; path != nullptr; path = path->next)
        for (v2::Edge* e = path->first; e != nullptr; e = e->next) {
            // The bounds test spares distant edges the costlier nearest-point search on the curve.
            if (!GrownContains(e->GetBounds(), reach, p))
                continue;
            if (const auto s = SnapToEdge(*e, p, reach))
                return TDrawingSnap{*s, path, e};
        }
    return std::nullopt;
}

std::optional<TGuideHit> NearestGuideRingPoint(const std::vector<std::unique_ptr<BezierRing>>& rings,
                                               const POINT& p, double reach)
{
    std::optional<TGuideHit> best;
    for (const auto& ring : rings) {
        if (ring == nullptr || ring->IsEmpty())
            continue;
        BezierRing::Node* segment = nullptr;
        POINT point{};
        const double d = ring->NearestPoint(p, segment, point);
        // The ring pointer is borrowed from the vector's unique_ptr, so the hit must not outlive
        // that ring. On equal distances the earlier ring stays.
        if (d < reach && (!best || d < best->distance))
            best = TGuideHit{point, ring.get(), d};
    }
    return best;
}
