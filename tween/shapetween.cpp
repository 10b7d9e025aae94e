/*
 * Builds the in-between shape of a start and an end shape for one frame position. The caller's
 * state holds an edge set per side, the hints and a cache. A request renews the edge sets that
 * changed, lets the cache bring its planar maps, morph elements and pairing up to date, then
 * writes one curve per paired edge into a new shape. The preparing pass must come before the
 * writing pass, because it leaves on the edges the style indexes that the records use. Change
 * flags on the sets and hints decide what is redone, while styles are made anew for every request.
 */
#include "tween/shapetween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "geometry/shape.h"
#include "model/binstream.h"
#include "platform/errors.h"

// ---- ratio and entry ----

double ShapeTweenRatio(uint32_t i, uint32_t n) {
    // With n = 10, frame 0 gives 0, frame 1 gives 0.2 and frame 9 gives 1. The last-frame test
    // comes first, so a one-frame tween (i = 0, n = 1) gives the end shape rather than the start.
    if (uint64_t{i} + 1 == n) return 1.0;
    if (i == 0) return 0.0;
    if (n == 0) return 1.0;
    return (static_cast<double>(i) + 1.0) / static_cast<double>(n);
}

// The pointers stay owned by the state and are valid until its hints are cleared.
std::vector<CKPTweenHint*> kepShapeTweenState::HintList() const {
    std::vector<CKPTweenHint*> out;
    for (const auto& h : hints) out.push_back(h.get());
    return out;
}

kepShapeTweenState::~kepShapeTweenState() {
    if (cache) cache->Release();
}

// Returns null when a shape is missing or a side has no edges. A side's edge set is rebuilt when
// it is absent or its geometry is flagged as changed; otherwise it just takes over the styles of
// the new copy.
std::unique_ptr<kepShape> ShapeTweenFrame(kepShape* start, kepShape* end, kepShapeTweenState& state) {
    if (!start || !end) return nullptr;
    // Every request brings fresh copies: their styles are matched to the indexes the edge sets
    // were built with (see CKPEdgeSet::UseStylesOf).
    bool startRebuilt = false, endRebuilt = false;
    if (!state.startSet || state.startSet->geometryChanged) {
        state.startSet = std::make_unique<CKPEdgeSet>(*start);
        startRebuilt = true;
    } else {
        state.startSet->UseStylesOf(*start);
    }
    if (!state.endSet || state.endSet->geometryChanged) {
        state.endSet = std::make_unique<CKPEdgeSet>(*end);
        endRebuilt = true;
    } else {
        state.endSet->UseStylesOf(*end);
    }
    if (state.startSet->EdgeCount() == 0 || state.endSet->EdgeCount() == 0) {
        // The old cache may point at a set just replaced.
        if (state.cache && (startRebuilt || endRebuilt)) {
            state.cache->Release();
            state.cache.reset();
        }
        return nullptr;
    }
    // The cache holds raw pointers to the edge sets, so replacing either set calls for a new
    // cache.
    if (startRebuilt || endRebuilt || !state.cache) {
        // Keep the planar map of a side whose set stayed.
        std::unique_ptr<CKPPlanarMap> keepStart, keepEnd;
        if (state.cache) {
            // The map is moved out before Release, which would free it. If only the end shape
            // changed, the start map survives and Prepare planarizes one side instead of two.
            if (!startRebuilt) keepStart = std::move(state.cache->startPlanar);
            if (!endRebuilt) keepEnd = std::move(state.cache->endPlanar);
            state.cache->Release();
        }
        state.cache = std::make_unique<CKPTweenCache>(state.startSet.get(), state.endSet.get(), &state);
        state.cache->startPlanar = std::move(keepStart);
        state.cache->endPlanar = std::move(keepEnd);
    }
    auto shape = std::make_unique<kepShape>();
    const double ratio = ShapeTweenRatio(state.frameIndex, state.frameCount);
    // Prepare adds the styles to this very shape and notes their indexes on the edges; MakeShape
    // then refers to them, so both calls need the same shape and the same ratio.
    state.cache->Prepare(*shape, ratio, state.hintsChanged);
    state.cache->MakeShape(*shape, ratio);
    return shape;
}

// ---- cache ----

CKPTweenCache::CKPTweenCache(CKPEdgeSet* s, CKPEdgeSet* e, kepShapeTweenState* st)
    : startSet(s), endSet(e), state(st) {}

CKPTweenCache::~CKPTweenCache() = default;

// The morph shapes were built from the planar maps, so they are freed first.
void CKPTweenCache::Release() {
    startMorph.reset();
    endMorph.reset();
    startPlanar.reset();
    endPlanar.reset();
}

namespace {

using StyleKey = std::tuple<int32_t, int32_t, uint8_t>;  // start index, end index, side
using StyleMap = std::map<StyleKey, std::vector<CKPMorphEdge*>>;

// Truncates the offset, not the sum, so the result leans towards s in both directions: from 10 to
// 5 at 0.5 the offset -2.5 becomes -2 and the result is 8. Doubles keep e - s from overflowing for
// distant values.
int32_t Lerp(int32_t s, int32_t e, double t) {
    const double d = (static_cast<double>(e) - static_cast<double>(s)) * t;
    const double v = static_cast<double>(s) + std::trunc(d);
    return TruncToInt32(v);
}

uint8_t Channel(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// s + trunc((e - s) t) per channel.
kepColor LerpColor(const kepColor& s, const kepColor& e, double t) {
    return kepColor(Channel(Lerp(s.red, e.red, t)), Channel(Lerp(s.green, e.green, t)),
                    Channel(Lerp(s.blue, e.blue, t)), Channel(Lerp(s.alpha, e.alpha, t)));
}

// trunc(s + (e - s) t) per channel (gradient stops).
kepColor LerpStop(const kepColor& s, const kepColor& e, double t) {
    // Truncating the sum differs from Lerp when the value falls: 10 to 5 at 0.5 gives 7 here,
    // against 8 there.
    const auto ch = [t](uint8_t a, uint8_t b) {
        return Channel(TruncToInt32(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
    };
    return kepColor(ch(s.red, e.red), ch(s.green, e.green), ch(s.blue, e.blue), ch(s.alpha, e.alpha));
}

// Scale and skew are blended as floats; the translation is an integer and goes through Lerp with
// its rounding towards the start.
kepMatrix LerpMatrix(const kepMatrix& s, const kepMatrix& e, double t) {
    const float ft = static_cast<float>(t);
    kepMatrix m;
    m.ScaleX = s.ScaleX + (e.ScaleX - s.ScaleX) * ft;
    m.ScaleY = s.ScaleY + (e.ScaleY - s.ScaleY) * ft;
    m.RotateSkew0 = s.RotateSkew0 + (e.RotateSkew0 - s.RotateSkew0) * ft;
    m.RotateSkew1 = s.RotateSkew1 + (e.RotateSkew1 - s.RotateSkew1) * ft;
    m.TranslateX = Lerp(s.TranslateX, e.TranslateX, t);
    m.TranslateY = Lerp(s.TranslateY, e.TranslateY, t);
    return m;
}

// The test is not symmetric: a start bitmap accepts any end type, start types 1 to 3 accept any
// end type but 0, and other start types need an equal one. MorphFill may still return null for a
// pair accepted here.
bool KindsCompatible(uint32_t s, uint32_t e) {
    if (s == kepFillTiledBitmap || s == kepFillClippedBitmap) return true;
    if (s >= 1 && s <= 3 && e != 0) return true;
    return s == e;
}

// Returns the stops in rising order, padded to cover 0 to 255: stops at 50 and 200 become 0, 50,
// 200, 255, the added ones repeating their neighbour's colour. The stable sort keeps equal ratios
// in their stored order. A null or empty gradient gives an empty list.
std::vector<kepGradientRecord> SortedStops(const kepGradient* g) {
    std::vector<kepGradientRecord> out;
    if (g)
        for (size_t i = 0; i < g->GetCount(); ++i) out.push_back(*g->GetRecord(i));
    std::stable_sort(out.begin(), out.end(),
                     [](const kepGradientRecord& a, const kepGradientRecord& b) { return a.ratio < b.ratio; });
    if (out.empty()) return out;
    if (out.front().ratio != 0) out.insert(out.begin(), kepGradientRecord(0, out.front().color));
    if (out.back().ratio != 255) out.push_back(kepGradientRecord(255, out.back().color));
    return out;
}

// Needs sorted stops. p becomes the last stop at or below x and q the first above it, so of
// several stops at one ratio the last one counts. With stops at 0 and 100, x = 25 blends them at
// 0.25.
kepColor ColorAt(const std::vector<kepGradientRecord>& stops, uint8_t x) {
    const kepGradientRecord* p = nullptr;
    const kepGradientRecord* q = nullptr;
    for (const auto& s : stops) {
        if (s.ratio <= x) {
            p = &s;
        } else {
            q = &s;
            break;
        }
    }
    if (!p) return q ? q->color : kepColor();
    if (!q || p->ratio == q->ratio) return p->color;
    const double f = (static_cast<double>(x) - p->ratio) / (static_cast<double>(q->ratio) - p->ratio);
    return LerpStop(p->color, q->color, f);
}

// The result has a stop wherever either gradient has one. The clone keeps the start gradient's
// other settings; its records are replaced.
std::unique_ptr<kepGradient> MergeGradients(const kepGradient& sg, const kepGradient* eg, double t) {
    std::vector<kepGradientRecord> a = SortedStops(&sg), b = SortedStops(eg);
    auto out = sg.Clone();
    out->ClearRecords();
    // With no stops on one side there is nothing to blend, so the other side's padded stops are
    // used unchanged at every t.
    if (a.empty() || b.empty()) {
        for (const auto& s : (a.empty() ? b : a)) out->AddRecord(s);
        return out;
    }
    size_t i = 0, j = 0;
    while (i < a.size()) {
        // Reached when the start list has further stops at 255 after the end list has run out.
        if (j >= b.size()) {
            out->AddRecord(kepGradientRecord(a[i].ratio, LerpStop(a[i].color, ColorAt(b, a[i].ratio), t)));
            ++i;
            continue;
        }
        const uint8_t ra = a[i].ratio, rb = b[j].ratio;
        if (ra == rb) {
            out->AddRecord(kepGradientRecord(ra, LerpStop(a[i].color, b[j].color, t)));
        } else if (ra < rb) {
            const kepColor ec = ColorAt(b, ra);
            out->AddRecord(kepGradientRecord(ra, LerpStop(a[i].color, ec, t)));
            // The computed stop is inserted into the list that lacked it, so both indexes can step
            // together. With a = 0, 100, 255 and b = 0, 255, the second round emits 100 and puts
            // it into b; the third then meets 255 on both sides.
            b.insert(b.begin() + static_cast<long>(j), kepGradientRecord(ra, ec));
        } else {
            const kepColor sc = ColorAt(a, rb);
            out->AddRecord(kepGradientRecord(rb, LerpStop(sc, b[j].color, t)));
            a.insert(a.begin() + static_cast<long>(i), kepGradientRecord(rb, sc));
        }
        ++i;
        ++j;
    }
    return out;
}

// The in-between fill of S and E at t; null for a pair of kinds that makes none.
std::unique_ptr<kepFillStyle> MorphFill(const kepFillStyle& S, const kepFillStyle& E, double t) {
    // Solid and gradient fills blend into each other. A bitmap paired with another kind is not
    // blended: it is used for the whole tween, set to tiled.
    const bool sSolid = S.type == kepFillSolid, eSolid = E.type == kepFillSolid;
    const bool sGrad = S.IsGradient(), eGrad = E.IsGradient();
    const bool sBmp = S.IsBitmap(), eBmp = E.IsBitmap();
    std::unique_ptr<kepFillStyle> f;
    if (sSolid && eSolid) {
        f = S.Clone();
        f->color = LerpColor(S.color, E.color, t);
    } else if (sSolid && eGrad) {
        // The gradient keeps its own geometry throughout; its stops start at the solid colour and
        // move to their own colours.
        f = E.Clone();
        if (f->gradient)
            for (size_t i = 0; i < f->gradient->GetCount(); ++i) {
                kepGradientRecord* r = f->gradient->GetRecord(i);
                r->color = LerpColor(S.color, r->color, t);
            }
    } else if (sGrad && eSolid) {
        f = S.Clone();
        if (f->gradient)
            for (size_t i = 0; i < f->gradient->GetCount(); ++i) {
                kepGradientRecord* r = f->gradient->GetRecord(i);
                r->color = LerpColor(r->color, E.color, t);
            }
    } else if (sGrad && eGrad) {
        f = S.Clone();
        f->gradientMatrix = LerpMatrix(S.gradientMatrix, E.gradientMatrix, t);
        if (S.gradient) {
            f->gradient = MergeGradients(*S.gradient, E.gradient.get(), t);
            // Without an end gradient the start matrix stands on both sides, so the blend leaves
            // it unchanged.
            const kepMatrix em = E.gradient ? E.gradient->matrix : S.gradient->matrix;
            f->gradient->matrix = LerpMatrix(S.gradient->matrix, em, t);
        }
    } else if (sBmp && (eSolid || eGrad)) {
        f = S.Clone();
        f->type = kepFillTiledBitmap;
    } else if ((sSolid || sGrad) && eBmp) {
        f = E.Clone();
        f->type = kepFillTiledBitmap;
    } else if (sBmp && eBmp) {
        // The start bitmap is used up to the end; only its matrix moves towards the end fill's.
        f = S.Clone();
        f->type = kepFillTiledBitmap;
        f->bitmapMatrix = LerpMatrix(S.bitmapMatrix, E.bitmapMatrix, t);
    }
    return f;
}

// The shape records take 16-bit indexes. A value outside 1 to 65535 becomes 0, the value of an
// edge without a style, instead of wrapping round to some other style.
uint16_t StyleIndex(int32_t v) { return v > 0 && v <= 0xFFFF ? static_cast<uint16_t>(v) : 0; }

}  // namespace

// Runs on every request. Steps 1 to 4 do work only where something changed; step 5 always runs,
// because the target shape is new and its styles depend on the ratio.
void CKPTweenCache::Prepare(kepShape& target, double ratio, bool& hintsChanged) {
    std::vector<CKPTweenHint*> hints = state ? state->HintList() : std::vector<CKPTweenHint*>{};
    // 1. Snap moved hints onto the edges.
    for (CKPTweenHint* h : hints) {
        if (h->startMoved) SnapTweenHint(*h, *startSet, 4.0, true);
        if (h->endMoved) SnapTweenHint(*h, *endSet, 4.0, false);
    }
    // 2. Planarize changed sides.
    bool rebuilt = false;
    if (!startPlanar || startSet->geometryChanged) {
        startPlanar = std::make_unique<CKPPlanarMap>(*startSet, 1, 1);
        if (state) ++state->planarizeCount;
    }
    if (!endPlanar || endSet->geometryChanged) {
        endPlanar = std::make_unique<CKPPlanarMap>(*endSet, 1, 1);
        if (state) ++state->planarizeCount;
    }
    // 3. Elements.
    if (hintsChanged || startSet->elementsChanged || endSet->elementsChanged || !startMorph || !endMorph) {
        // Both sides are replaced together: partner pointers link the edges of the two morph
        // shapes, so renewing one side alone would leave them dangling.
        startMorph.reset();
        endMorph.reset();
        startMorph = std::make_unique<CKPMorphShape>(*startPlanar);
        endMorph = std::make_unique<CKPMorphShape>(*endPlanar);
        rebuilt = true;
    }
    // 4. Pairing (new elements are always paired).
    if (rebuilt || hintsChanged || startSet->geometryChanged || endSet->geometryChanged) {
        // The moved flags are cleared here, not at the snap. A moved flag by itself does not bring
        // about a new pairing, so code that moves a hint must set hintsChanged as well.
        for (CKPTweenHint* h : hints) {
            AttachTweenHint(*h, true, *startMorph);
            h->startMoved = false;
            AttachTweenHint(*h, false, *endMorph);
            h->endMoved = false;
        }
        startMorph->PrepareElements(true);
        endMorph->PrepareElements(false);
        startMorph->PairElements(*endMorph, hints);
        if (state) ++state->pairCount;
    }
    // 5. Styles. One morph fill per pair of fills, whichever side of its edges it lies on: a
    // region bounded by edges with the fill on different sides (a hole in a filled area) keeps
    // one fill.
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<CKPMorphEdge*, uint8_t>>> fills;
    StyleMap lines;
    const CKPEdgeSet* S = startSet;
    const CKPEdgeSet* E = endSet;
    for (auto& el : startMorph->elements) {
        std::pair<int32_t, int32_t> key0{}, key1{};
        bool has0 = false, has1 = false;
        bool first = true;
        for (auto& up : el->edges) {
            CKPMorphEdge* e = up.get();
            CKPMorphEdge* p = e->partner;
            // The morph shapes outlive a request, so indexes that belong to the previous target
            // shape must be cleared.
            e->morphFill0 = e->morphFill1 = e->morphLine = 0;
            if (!p) continue;
            // The first edge with a partner settles the fill pairs for the whole element. If it
            // has fill 2 and its partner fill 5, of compatible kinds, every paired edge of the
            // element gets the morph fill of (2, 5) on that side.
            if (first) {
                first = false;
                const kepFillStyle* s0 = S ? S->FillStyle(e->fill0) : nullptr;
                const kepFillStyle* e0 = E ? E->FillStyle(p->fill0) : nullptr;
                if (e->fill0 && p->fill0 && s0 && e0 && KindsCompatible(s0->type, e0->type)) {
                    key0 = {e->fill0, p->fill0};
                    has0 = true;
                }
                const kepFillStyle* s1 = S ? S->FillStyle(e->fill1) : nullptr;
                const kepFillStyle* e1 = E ? E->FillStyle(p->fill1) : nullptr;
                if (e->fill1 && p->fill1 && s1 && e1 && KindsCompatible(s1->type, e1->type)) {
                    key1 = {e->fill1, p->fill1};
                    has1 = true;
                }
            }
            // The second member tells the side apart when the index is handed out: 1 for fill 0, 0
            // for fill 1.
            if (has0) fills[key0].push_back({e, 1});
            if (has1) fills[key1].push_back({e, 0});
            // Lines are matched edge by edge, not per element. An edge with a line on just one
            // side is kept and fades; one with no line on either side is left out, so a key never
            // has both indexes 0.
            if (e->line || p->line) lines[{e->line, p->line, 1}].push_back(e);
        }
    }
    for (auto& [key, edges] : fills) {
        const kepFillStyle* s = S->FillStyle(key.first);
        const kepFillStyle* e = E->FillStyle(key.second);
        if (!s || !e) continue;
        auto f = MorphFill(*s, *e, ratio);
        if (!f) continue;
        const int32_t index = target.AddFillStyle(std::move(f));
        for (auto [edge, side] : edges) (side ? edge->morphFill0 : edge->morphFill1) = index;
    }
    for (auto& [key, edges] : lines) {
        int32_t si = std::get<0>(key), ei = std::get<1>(key);
        // A line missing on one side borrows the other side's style with alpha 0. An end line of
        // alpha 200 with no start line is drawn at alpha 100 halfway through, its width constant.
        const bool fadeIn = si == 0, fadeOut = ei == 0;
        if (fadeIn) si = ei;
        if (fadeOut) ei = si;
        const kepLineStyle* s = S->LineStyle(si);
        const kepLineStyle* e = E->LineStyle(ei);
        // The index was borrowed from the other side, so the style must be looked up in that
        // side's set, replacing the result found above.
        if (fadeIn) s = E->LineStyle(ei);
        if (fadeOut) e = S->LineStyle(si);
        if (!s || !e) continue;
        kepColor sc = s->color, ec = e->color;
        if (fadeIn) sc.alpha = 0;
        if (fadeOut) ec.alpha = 0;
        auto l = std::make_unique<kepLineStyle>();
        l->color = LerpColor(sc, ec, ratio);
        // Doubles are needed because the unsigned widths would wrap when the line gets thinner: 60
        // to 20 at 0.25 gives 60 - 10 = 50.
        const double w = static_cast<double>(s->width) +
                         std::trunc((static_cast<double>(e->width) - static_cast<double>(s->width)) * ratio);
        l->width = static_cast<uint32_t>(std::clamp(w, 0.0, 4294967295.0));
        const int32_t index = target.AddLineStyle(std::move(l));
        for (CKPMorphEdge* edge : edges) edge->morphLine = index;
    }
    // 6. Up to date.
    startSet->geometryChanged = endSet->geometryChanged = false;
    // The flags are lowered last because the steps above read them. A further request without
    // changes then reuses the maps, elements and pairing.
    startSet->elementsChanged = endSet->elementsChanged = false;
    hintsChanged = false;
}

// Writes each paired edge on its own, as a move with its styles followed by one curve, so the
// order of edges does not matter for their position. Edges without a partner are dropped.
void CKPTweenCache::MakeShape(kepShape& target, double t) {
    std::vector<kepShapeRecord> records;
    if (!startMorph) return;
    const auto lerp = [t](double s, double e) { return TruncToInt32(s + (e - s) * t); };
    // The difference of two 32-bit values may need 33 bits, so it is taken in 64 bits and clamped.
    const auto delta = [](int32_t a, int32_t b) {
        const int64_t d = int64_t{b} - int64_t{a};
        return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
    };
    for (auto& el : startMorph->elements) {
        for (auto& up : el->edges) {
            const CKPMorphEdge& e = *up;
            const CKPMorphEdge* p = e.partner;
            if (!p) continue;
            const int32_t sx = lerp(e.x0, p->x0), sy = lerp(e.y0, p->y0);
            const int32_t cx = lerp(e.cx, p->cx), cy = lerp(e.cy, p->cy);
            const int32_t ex = lerp(e.x1, p->x1), ey = lerp(e.y1, p->y1);
            records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine,
                                                          StyleIndex(e.morphFill0), StyleIndex(e.morphFill1),
                                                          StyleIndex(e.morphLine), sx, sy));
            // The control point is relative to the start and the end point relative to the control
            // point: x values 10, 25, 30 give 15 and 5. Taking the differences from rounded points
            // makes the curve end exactly on the rounded end point, so edges that share a point
            // still meet.
            records.push_back(kepShapeRecord::Curve(delta(sx, cx), delta(sy, cy), delta(cx, ex), delta(cy, ey)));
        }
    }
    target.SetRecords(records, false);
}

// ---- hints ----

CKPTweenHint* AddTweenHint(kepShapeTweenState& state, CKPPoint point) {
    // Returns null once the limit is reached. Numbers count from 1 in list order. The hint is
    // allocated by itself, so the returned pointer stays valid while the list grows, until the
    // hints are freed.
    if (state.hints.size() >= kMaxTweenHints) return nullptr;
    auto h = std::make_unique<CKPTweenHint>();
    h->number = static_cast<uint8_t>(state.hints.size() + 1);
    h->startPoint = h->endPoint = point;
    state.hints.push_back(std::move(h));
    state.hintsChanged = true;
    return state.hints.back().get();
}

// Pointers from AddTweenHint and HintList are invalid after this. Raising the flag makes the next
// request pair again without the old hints.
void FreeTweenHints(kepShapeTweenState& state) {
    state.hints.clear();
    state.hintsChanged = true;
}

// The numbers are not stored; reading gives them out again by position.
void WriteTweenHints(oBinStream& out, const kepShapeTweenState& state) {
    out.WriteU32(static_cast<uint32_t>(state.hints.size()));
    for (const auto& h : state.hints)
        out.WriteDouble(h->startPoint.x).WriteDouble(h->startPoint.y).WriteDouble(h->endPoint.x).WriteDouble(h->endPoint.y);
}

void ReadTweenHints(iBinStream& in, kepShapeTweenState& state) {
    // 32 is the size of one stored hint: four doubles of 8 bytes.
    const uint32_t n = in.ReadCount(32);
    std::vector<std::pair<CKPPoint, CKPPoint>> read;
    for (uint32_t i = 0; i < n; ++i) {
        CKPPoint s, e;
        in.ReadDouble(s.x).ReadDouble(s.y).ReadDouble(e.x).ReadDouble(e.y);
        // A hint with a non-finite coordinate is skipped, and those after it move up: if the
        // second of three is dropped, the third becomes number 2.
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(e.x) || !std::isfinite(e.y)) continue;
        // Hints past the limit are still read from the stream, so that it stands behind the whole
        // record afterwards.
        if (read.size() < kMaxTweenHints) read.push_back({s, e});
    }
    // The old hints go only after everything has been read, so an exception while reading leaves
    // the state as it was.
    FreeTweenHints(state);
    for (const auto& [s, e] : read) {
        CKPTweenHint* h = AddTweenHint(state, s);
        if (!h) break;
        h->endPoint = e;
        // Both points are marked as moved so that the next Prepare snaps them onto the current
        // edges.
        h->startMoved = h->endMoved = true;
    }
    state.hintsChanged = true;
}
