// Drawing the object model through the device: character lists, library objects, thumbnails and
// the compositing of straight-colour buffers.

#include "render/objects.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "geometry/morphshape.h"
#include "geometry/shape.h"
#include "model/image.h"
#include "model/obj.h"
#include "render/device.h"
#include "render/filterlist.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "render/keptpictures.h"
#include "swf/swffilter.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/walkmeter.h"

namespace {

bool IsClipType(uint32_t type) {
    return type == kepObjShapeClip || type == kepObjButton || type == kepObjSymbol || type == kepObjOldSymbol ||
           type == kepObjGroup;
}

// Clip nesting deeper than this is a loop in damaged data: it draws nothing further.
constexpr int kMaxDepth = 64;
thread_local int t_depth = 0;

struct DepthGuard {
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
    bool TooDeep() const { return t_depth > kMaxDepth; }
};

}  // namespace

int32_t VideoFrameOf(const kepCharacterKey& key) {
    const kepFrameClip* clip = key.clip;
    const kepMovieClip* movie = clip && clip->layer ? clip->layer->owner : nullptr;
    if (movie == nullptr) return 0;
    return std::clamp<int32_t>(movie->currentFrame - int32_t(clip->start), 0, 0xFFFF);
}

std::optional<RECT> TextReach(const RECT& reach, const kepMatrix& matrix) {
    kepMatrix inverse;
    if (!matrix.Invert(inverse)) return std::nullopt;
    const double xs[2] = {double(reach.left), double(reach.right)};
    const double ys[2] = {double(reach.top), double(reach.bottom)};
    double l = HUGE_VAL, t = HUGE_VAL, r = -HUGE_VAL, b = -HUGE_VAL;
    for (double x : xs)
        for (double y : ys) {
            const double nx = x * double(inverse.ScaleX) + y * double(inverse.RotateSkew1) + double(inverse.TranslateX);
            const double ny = x * double(inverse.RotateSkew0) + y * double(inverse.ScaleY) + double(inverse.TranslateY);
            l = std::min(l, nx), t = std::min(t, ny), r = std::max(r, nx), b = std::max(b, ny);
        }
    // Room for the float error of the mapping and the matrices' truncation to whole twips.
    const double room = 64.0 + 1e-4 * std::max({std::fabs(l), std::fabs(t), std::fabs(r), std::fabs(b)});
    const double limit = 2147483000.0;
    if (!(l - room > -limit && t - room > -limit && r + room < limit && b + room < limit))
        return RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    return RECT{int32_t(std::floor(l - room)), int32_t(std::floor(t - room)), int32_t(std::ceil(r + room)),
                int32_t(std::ceil(b + room))};
}

namespace {

// The characters that show a text placed by the character under the matrix to the sink: the glyphs
// that can reach the sink's Reach, unless the placement carries filters (they take the whole text
// as one picture).
void AppendTextCharacters(kepText& text, const kepCharacter& placed, const kepMatrix& matrix,
                          const std::optional<RECT>& reach, kepCharacterList& shown) {
    std::optional<RECT> own;
    if (reach && placed.filters.empty()) own = TextReach(*reach, matrix);
    text.AppendShownCharacters(shown, own ? &*own : nullptr);
}

}  // namespace

void WalkCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                       CharacterSink& sink) {
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    meter.Begin(list.size());
    const std::optional<RECT> reach = sink.Reach();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!meter.Visit()) return;  // past the bound: the rest of the list is left out
        const kepCharacter* ch = list[i];
        if (ch == nullptr) continue;
        const kepMatrix m = ch->matrix.Concat(matrix);
        const kepCxform c = ch->cxform.Concat(cxform);
        switch (ch->kind) {
            case kepCharacter::kShape:
                if (ch->shape != nullptr) sink.Shape(*ch->shape, c, m, true);
                break;
            case kepCharacter::kKey: {
                kepObj* object = ch->key ? ch->key->GetObject() : nullptr;
                if (object == nullptr) break;
                if (object->GetType() == kepObjText) {
                    // The text's glyph clip, carrying the character's filters.
                    kepCharacterList shown;
                    AppendTextCharacters(*static_cast<kepText*>(object), *ch, m, reach, shown);
                    for (auto& item : shown.Items()) item->CopyFilters(ch->filters);  // the route of filters
                    WalkCharacterList(shown, m, c, sink);
                    break;
                }
                if (object->GetType() == kepObjMorphShape) {
                    // Drawn at the placement's ratio (made once, kept by the morph); filters do not
                    // apply to morph shapes.
                    if (auto* morph = dynamic_cast<kepMorphShape*>(object)) sink.Shape(*morph->InBetween(ch->ratio), c, m, false);
                    break;
                }
                const uint16_t frame = object->GetType() == kepObjVideo ? uint16_t(VideoFrameOf(*ch->key)) : 0;
                sink.Object(object, frame, m, c, ch->filters);
                break;
            }
            case kepCharacter::kObject:
                if (auto* image = dynamic_cast<kepImage*>(ch->object)) {
                    kepShape rect;
                    rect.MakeImageRect(image);
                    sink.Shape(rect, c, m, false);
                }
                break;
            default:
                break;
        }
    }
}

bool CollectClipObjectCharacters(kepObj* object, uint16_t frame, kepCharacterList& list) {
    if (object == nullptr || !IsClipType(object->GetType())) return false;
    auto* clip = dynamic_cast<kepMCObj*>(object);
    kepMovieClip* movie = clip ? clip->GetMovieClip() : nullptr;
    if (movie == nullptr) return false;
    kepFrameRange range;
    range.first = frame;
    range.current = frame;
    movie->CollectCharacters(list, range);
    return true;
}

namespace {

// What a frame's filter lists cost at 100 %, and the lists it holds (each placement record with
// filters once, however often it is drawn).
struct FrameMeasure {
    FilterWorkBounds bounds;
    double scale = 1;
    CanvasCosts costs;
    std::unordered_map<const void*, int64_t> held;  // the most each costs
};

void MeasureList(const kepCharacterList& list, const kepMatrix& matrix, FrameMeasure& out);
void MeasureClip(kepObj* object, uint16_t frame, const kepMatrix& matrix,
                 const std::vector<std::unique_ptr<CSWFFilter>>* filters, const void* record, FrameMeasure& out);

// The device's clip in the screen twips its matrices map to, grown by two pixels (antialiased
// edges); nothing without a picture.
std::optional<RECT> DeviceReach(const CVGDevice& device) {
    if (!device.HasBitmap()) return std::nullopt;
    const RECT c = device.GetClipRect();
    auto twips = [](int64_t px) { return static_cast<int32_t>(std::clamp<int64_t>(px * 20, INT32_MIN, INT32_MAX)); };
    return RECT{twips(int64_t{c.left} - 2), twips(int64_t{c.top} - 2), twips(int64_t{c.right} + 2),
                twips(int64_t{c.bottom} + 2)};
}

// What drawing a shape (with its attached parts when withParts) under the matrix costs the walk
// (timeline/walkmeter.h), charged to the calling thread's meter: its edges, and the pixels and rows
// of the box of its points inside the clip (pixels) at the drawing's scale. The box holds the shape
// (curves lie within their points' box); strokes past it are few pixels.
void ChargeShapeDrawing(const kepShape& shape, const kepMatrix& m, bool withParts, const RECT& clip) {
    kepWalkMeter* meter = CurrentWalkMeter();
    if (meter == nullptr) return;
    const auto one = [&](const kepShape& s, const kepMatrix& sm) {
        int64_t edges = 0;
        int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        const auto add = [&](const POINT& p) {
            l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
        };
        for (const v2::Path* path = s.firstPath; path; path = path->next)
            for (const v2::Edge* e = path->first; e; e = e->next) {
                ++edges;
                add(e->start), add(e->end);
                if (!e->straight) add(e->control);
            }
        if (edges == 0) return;
        meter->MeetShape(&s, edges);
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const double x : {double(l), double(r)})
            for (const double y : {double(t), double(b)}) {
                const double nx = x * double(sm.ScaleX) + y * double(sm.RotateSkew1) + double(sm.TranslateX);
                const double ny = x * double(sm.RotateSkew0) + y * double(sm.ScaleY) + double(sm.TranslateY);
                x0 = std::min(x0, nx), x1 = std::max(x1, nx), y0 = std::min(y0, ny), y1 = std::max(y1, ny);
            }
        // Twips to pixels, inside the clip.
        const double w = std::min(x1 / 20 + 1, double(clip.right)) - std::max(x0 / 20 - 1, double(clip.left));
        const double h = std::min(y1 / 20 + 1, double(clip.bottom)) - std::max(y0 / 20 - 1, double(clip.top));
        const double pixels = w > 0 && h > 0 ? std::min(w * h, 1e15) : 0;
        const double rows = w > 0 && h > 0 ? std::min(h, 1e9) : 0;
        meter->Charge(edges * kWalkWorkPerEdge + int64_t(pixels) * kWalkWorkPerPixel + int64_t(rows) * kWalkWorkPerRow);
    };
    one(shape, m);
    if (withParts)
        for (const auto& part : shape.Attached())
            if (part) one(*part, part->transform.Concat(m));
}

}  // namespace

void CVGDevice::MeasureFrame() {
    // The measuring walk has a meter of its own, so that it leaves the frame's to the drawing.
    kepWalkMeter measureWalk(walkBound);
    const kepWalkScope measureScope(measureWalk);
    FrameMeasure m;
    m.bounds = frameFilters_.Bounds(), m.scale = scale;
    if (root_.list != nullptr) {
        MeasureList(*root_.list, root_.matrix, m);
    } else if (root_.object != nullptr && root_.object->GetType() == kepObjText) {
        kepCharacterList shown;
        static_cast<kepText*>(root_.object)->AppendDisplayCharacter(shown);
        MeasureList(shown, root_.matrix, m);
    } else if (root_.object != nullptr) {
        MeasureClip(root_.object, root_.frame, root_.matrix, root_.filters, root_.filters, m);
    }
    std::vector<int64_t> held;
    held.reserve(m.held.size());
    for (const auto& [record, work] : m.held) held.push_back(work);
    frameFilters_.Measure(m.costs, held);
}

void CVGDevice::DrawCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform) {
    const FrameScope frameScope(*this, FrameRoot{&list, nullptr, 0, nullptr, matrix});
    class DeviceSink final : public CharacterSink {
    public:
        explicit DeviceSink(CVGDevice& device) : device_(device) {}
        void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
            ChargeShapeDrawing(shape, m, withParts, device_.GetClipRect());
            device_.DrawShape(shape, c, m, false);
            if (withParts)
                for (const auto& part : shape.Attached())
                    if (part) device_.DrawShape(*part, c, part->transform.Concat(m), true);
        }
        void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                    const SwfFilterList& filters) override {
            if (filters.empty()) {
                device_.DrawObject(object, frame, m, c);
            } else {
                device_.DrawObjectWithFilters(object, frame, m, c, filters);
            }
        }
        std::optional<RECT> Reach() const override { return DeviceReach(device_); }

    private:
        CVGDevice& device_;
    } sink(*this);
    WalkCharacterList(list, matrix, cxform, sink);
}

void CVGDevice::DrawObject(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform) {
    if (object == nullptr) return;
    const FrameScope frameScope(*this, FrameRoot{nullptr, object, frame, nullptr, matrix});
    DepthGuard guard;
    if (guard.TooDeep()) return;
    const uint32_t type = object->GetType();
    if (type == kepObjImage) {
        if (auto* image = dynamic_cast<kepImage*>(object)) {
            kepShape rect;
            rect.MakeImageRect(image);
            DrawShape(rect, cxform, matrix, false);
        }
    } else if (type == kepObjMorphShape) {
        if (auto* morph = dynamic_cast<kepMorphShape*>(object)) DrawShape(*morph->InBetween(0), cxform, matrix, false);
    } else if (type == kepObjText) {
        kepCharacterList shown;
        const std::optional<RECT> reach = DeviceReach(*this);
        const std::optional<RECT> own = reach ? TextReach(*reach, matrix) : std::nullopt;
        static_cast<kepText*>(object)->AppendShownCharacters(shown, own ? &*own : nullptr);
        DrawCharacterList(shown, matrix, cxform);
    } else {
        kepCharacterList list;
        if (CollectClipObjectCharacters(object, frame, list)) DrawCharacterList(list, matrix, cxform);
    }
}

namespace {

// Every pixel a twips rectangle touches: the partly covered edge pixels too (truncating both
// ends towards zero would cut off the last row and column of antialiased edges).
struct PixelArea {
    int64_t x = 0, y = 0, w = 0, h = 0;
};
PixelArea PixelAreaOf(const RECT& b) {
    auto floorDiv = [](int64_t v) { return v >= 0 ? v / 20 : -((-v + 19) / 20); };
    PixelArea a;
    a.x = floorDiv(b.left), a.y = floorDiv(b.top);
    a.w = -floorDiv(-int64_t{b.right}) - a.x, a.h = -floorDiv(-int64_t{b.bottom}) - a.y;
    return a;
}

// How far (pixels, per side) a filter can move pixels beyond the object's own rectangle.
int64_t FilterReach(const CSWFFilter& f, double scale) {
    auto blur = [](int32_t fixed) { return int64_t(std::clamp(fixed >> 16, 0, 255) / 2); };
    auto dist = [scale](int32_t fixed) {
        const double d = std::fabs(double(fixed >> 16) * scale) + 1;
        return d < 1e9 ? int64_t(d) : int64_t(1e9);
    };
    if (const auto* s = dynamic_cast<const CSWFFilterShadow*>(&f))
        return std::max(blur(s->blurX), blur(s->blurY)) * (s->flags & 0x1F) + dist(s->distance);
    if (const auto* b = dynamic_cast<const CSWFFilterBlur*>(&f))
        return std::max(blur(b->blurX), blur(b->blurY)) * (b->flags >> 3);
    if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(&f)) return std::max(blur(g->blurX), blur(g->blurY)) * (g->flags & 0x1F);
    if (const auto* v = dynamic_cast<const CSWFFilterBevel*>(&f))
        return std::max(blur(v->blurX), blur(v->blurY)) * (v->flags & 0x0F) + dist(v->distance);
    if (const auto* gg = dynamic_cast<const CSWFFilterGradientGlow*>(&f))
        return std::max(blur(gg->blurX), blur(gg->blurY)) * (gg->flags & 0x0F) + dist(gg->distance);
    return 0;
}

// The characters a clip object shows at the frame, and their pixel area under the matrix; false
// when the object is no clip or shows nothing. Under a matrix that scales or turns, the area is
// the box of the characters' bounds in the clip's own space mapped through it: those bounds are
// measured once per clip in a walk (timeline/walkmeter.h), where the exact bounds under such a
// matrix would visit every copy of a clip placed over and over, and spend the walk's bound
// before anything is drawn. (A box of exact bounds scaled is the exact box scaled.)
bool CollectClipCharacters(kepObj* object, uint16_t frame, const kepMatrix& matrix, kepCharacterList& list,
                           PixelArea& area) {
    if (!CollectClipObjectCharacters(object, frame, list)) return false;
    const bool moveOnly = matrix.ScaleX == 1 && matrix.ScaleY == 1 && matrix.RotateSkew0 == 0 && matrix.RotateSkew1 == 0;
    RECT b{};
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, moveOnly ? matrix : kepMatrix()};
    list.GetBounds(&b, &spec);
    if (b.right <= b.left || b.bottom <= b.top) return false;
    if (!moveOnly) {
        double l = HUGE_VAL, t = HUGE_VAL, r = -HUGE_VAL, btm = -HUGE_VAL;
        for (const double x : {double(b.left), double(b.right)})
            for (const double y : {double(b.top), double(b.bottom)}) {
                const double nx = x * double(matrix.ScaleX) + y * double(matrix.RotateSkew1) + double(matrix.TranslateX);
                const double ny = x * double(matrix.RotateSkew0) + y * double(matrix.ScaleY) + double(matrix.TranslateY);
                l = std::min(l, nx), t = std::min(t, ny), r = std::max(r, nx), btm = std::max(btm, ny);
            }
        const auto twips = [](double v) { return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); };
        b = RECT{twips(std::floor(l)), twips(std::floor(t)), twips(std::ceil(r)), twips(std::ceil(btm))};
        if (b.right <= b.left || b.bottom <= b.top) return false;
    }
    area = PixelAreaOf(b);
    return true;
}

// A list's filters (records as stored, drawn at the drawing scale) over its buffer, in order; a
// filter the budget does not admit is left out (and logged). The reflection takes the frame's
// size before any filter as the object's.
void RunFilterList(ListBuffer& buffer, const std::vector<std::unique_ptr<CSWFFilter>>& records, double scale,
                   FilterWorkBudget& budget) {
    const int32_t ow = buffer.width, oh = buffer.height;
    FilterScratch scratch;  // the list's filters share their buffers
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) continue;
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*records[i], scale);
        if (!budget.Admit(i, *f, buffer.width, buffer.height, scale, oh)) continue;
        RunFilter(buffer, *f, ow, oh, scale, scratch);
    }
}

// Every filter of the list left out (the admission's reason, or the frame's bound), for a list
// drawn as it is.
void LeaveOutAll(FilterWorkBudget& budget, const std::vector<std::unique_ptr<CSWFFilter>>& records) {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]) budget.LeaveOut(i, *records[i]);
}

// The part of a filtered clip's area whose filtered pixels can reach the device's clip: the clip
// grown by every filter's reach (filters at the drawing scale). A reflection mirrors the whole
// height, so with one the rows are kept whole.
PixelRect FilterRegion(const PixelArea& area, const std::vector<std::unique_ptr<CSWFFilter>>& filters, double scale,
                       const RECT& clip) {
    int64_t reach = 0;
    bool reflection = false;
    for (const auto& f : filters) {
        if (f->type == 8) {
            reflection = true;
        } else {
            reach = std::min<int64_t>(reach + FilterReach(*f, scale), int64_t(1) << 31);
        }
    }
    PixelRect r{std::max(area.x, int64_t{clip.left} - reach), area.y, std::min(area.x + area.w, int64_t{clip.right} + reach),
                area.y + area.h};
    if (!reflection) r.y0 = std::max(area.y, int64_t{clip.top} - reach), r.y1 = std::min(area.y + area.h, int64_t{clip.bottom} + reach);
    return r.Empty() ? PixelRect{} : r;
}

// The lists of a frame measured at 100 %, nested ones too, as the drawing walks them: each
// filtered clip's cost over its whole area (CanvasListWork), whatever part of it is drawn.
void MeasureList(const kepCharacterList& list, const kepMatrix& matrix, FrameMeasure& out) {
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepWalkScope scope;
    kepWalkMeter& meter = scope.Meter();
    meter.Begin(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!meter.Visit()) break;
        const kepCharacter* ch = list[i];
        kepObj* object = ch && ch->kind == kepCharacter::kKey && ch->key ? ch->key->GetObject() : nullptr;
        if (object == nullptr) continue;
        const kepMatrix m = ch->matrix.Concat(matrix);
        if (object->GetType() == kepObjText) {
            // Its glyphs carry no filters: only a filtered placement costs work.
            if (ch->filters.empty()) continue;
            kepCharacterList shown;
            static_cast<kepText*>(object)->AppendDisplayCharacter(shown);
            for (auto& item : shown.Items()) item->CopyFilters(ch->filters);
            MeasureList(shown, m, out);
        } else if (IsClipType(object->GetType())) {
            MeasureClip(object, 0, m, &ch->filters, ch->key, out);
        }
    }
}

// A clip with its filters (none: only its characters' lists count); record: what the lists held
// are told apart by (the placement).
void MeasureClip(kepObj* object, uint16_t frame, const kepMatrix& matrix,
                 const std::vector<std::unique_ptr<CSWFFilter>>* filters, const void* record, FrameMeasure& out) {
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList inner;
    if (filters == nullptr || filters->empty()) {
        // No list of its own: no bounds needed.
        if (!CollectClipObjectCharacters(object, frame, inner)) return;
    } else {
        PixelArea area;
        if (!CollectClipCharacters(object, frame, matrix, inner, area)) return;
        const int64_t work = CanvasListWork(*filters, area.w, area.h, out.scale, out.bounds);
        out.costs.Add(work);
        int64_t& most = out.held[record];
        most = std::max(most, work);
    }
    MeasureList(inner, matrix, out);
}

// The shift of a list drawn into a buffer whose pixel (0, 0) is at (x, y) of the grid.
kepMatrix ShiftedTo(const kepMatrix& matrix, int64_t x, int64_t y) {
    return matrix.Concat(kepMatrix(1, 1, 0, 0, TruncToInt32(double(-x) * 20), TruncToInt32(double(-y) * 20)));
}

// A list whose filters are drawn at the plan's lower scale: the object's characters drawn at that
// scale over the region [x0, x1) x [y0, y1) of the drawing grid, and (keep) at the drawing scale
// over the region itself, kept apart; then the filters. Null when the frame ran out of work while
// the object was drawn (the list is then drawn as it is).
std::unique_ptr<ReducedFilterList> RunReducedList(const kepCharacterList& list, const kepMatrix& matrix,
                                                  const kepCxform& cxform, int64_t x0, int64_t y0, int64_t x1,
                                                  int64_t y1, ListBuffer* keep,
                                                  const std::vector<std::unique_ptr<CSWFFilter>>& records,
                                                  const FilterListPlan& plan, double scale, FilterWorkBudget& budget,
                                                  FrameFilterWork& frame) {
    const double factor = scale / plan.scale;
    const int64_t lx0 = int64_t(std::floor(double(x0) / factor)), ly0 = int64_t(std::floor(double(y0) / factor));
    const int64_t lx1 = int64_t(std::ceil(double(x1) / factor)), ly1 = int64_t(std::ceil(double(y1) / factor));
    ListBuffer low;
    low.Reset(int32_t(std::clamp<int64_t>(lx1 - lx0, 0, kMaxDeviceSide)),
              int32_t(std::clamp<int64_t>(ly1 - ly0, 0, kMaxDeviceSide)));
    const float down = float(1 / factor);
    DrawCharacterListToBuffer(list, ShiftedTo(matrix.Concat(kepMatrix(down, down, 0, 0, 0, 0)), lx0, ly0), cxform, low,
                              plan.scale, frame);
    if (frame.Left() == 0) return nullptr;  // the frame ran out of work while the object was drawn
    const int64_t lowX = lx0 - low.ox, lowY = ly0 - low.oy;
    auto reduced = std::make_unique<ReducedFilterList>(std::move(low), lowX, lowY, factor);
    if (keep != nullptr) {
        const int64_t x = x0 - keep->ox, y = y0 - keep->oy;
        reduced->KeepObject(std::move(*keep), x, y);
    }
    reduced->Run(records, plan, scale, budget);
    frame.CountReduced();
    return reduced;
}

// The part of a reduced list put onto the device, inside its clip: premultiplied over
// premultiplied. The pixels it put.
int64_t CompositeRows(CVGDevice& device, const ReducedFilterList& list, ReducedFilterList::Part part) {
    const RECT clip = device.GetClipRect();
    const PixelRect rect = list.Extent(part).Intersect(PixelRect{clip.left, clip.top, clip.right, clip.bottom});
    if (rect.Empty() || device.Bits() == nullptr) return 0;
    list.OverRows(part, rect.x0, rect.y0, int32_t(rect.Width()), int32_t(rect.Height()),
                  device.Bits() + rect.y0 * int64_t{device.Pitch()} + rect.x0 * 4, device.Pitch());
    return rect.Width() * rect.Height();
}

// How a placement went through the device's kept pictures.
enum class KeptResult {
    kNotKept,  // not one a picture is kept for: drawn the usual way
    kDrawn,    // composed from its kept picture, or made whole, composed and kept
    kAsItIs,   // the frame ran out of work while it was made: drawn as it is
};

int64_t FloorDiv20(int64_t v) { return v >= 0 ? v / 20 : -((-v + 19) / 20); }

// The picture put onto the device with its pixel (0, 0) at (x, y), inside the clip; the pixels
// it put are charged to the frame.
void ComposeKept(CVGDevice& device, FrameFilterWork& work, const KeptPictures::Picture& picture, int64_t x, int64_t y) {
    const RECT clip = device.GetClipRect();
    const PixelRect put =
        PixelRect{x, y, x + picture.width, y + picture.height}.Intersect(PixelRect{clip.left, clip.top, clip.right, clip.bottom});
    if (put.Empty()) return;
    device.CompositeBuffer(picture.pixels.data(), picture.width, picture.height,
                           int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
    work.Charge(DrawingPasses(put.Width() * put.Height()));
}

// A filtered clip's list (its characters, over `area` under the matrix) through the kept
// pictures: only a list whose every filter is drawn, at the drawing scale and within the caps,
// over an area the store can keep. Its picture is made over the whole area, whatever part of it
// the clip shows, so that it serves every later drawing of any part.
KeptResult DrawThroughKept(CVGDevice& device, KeptPictures& kept, FrameFilterWork& work, const kepCharacterList& list,
                           const PixelArea& area, const kepMatrix& matrix, const kepCxform& cxform,
                           const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterAdmission& admission,
                           FilterWorkBudget& budget) {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] && !admission.Drawn(i)) return KeptResult::kNotKept;
    if (!FitsFilterCap(area.w, area.h) || !kept.Fits(area.w * area.h * 4)) return KeptResult::kNotKept;
    const double scale = device.scale;
    if (PlanFilterList(records, area.w, area.h, scale, work, &admission).reduced) return KeptResult::kNotKept;
    // The whole device pixels of the translation are left out of the stamp: a placement moved by
    // them finds its picture again.
    const int64_t px = FloorDiv20(matrix.TranslateX), py = FloorDiv20(matrix.TranslateY);
    kepMatrix local = matrix;
    local.TranslateX = int32_t(matrix.TranslateX - px * 20);
    local.TranslateY = int32_t(matrix.TranslateY - py * 20);
    KeptPictureStamp stamp;
    stamp.Mix(scale);
    stamp.Mix(local);
    stamp.Mix(cxform);
    stamp.Mix(work.Bounds());
    // Whether the frame's lists fit its bound together (and the cap if not): it decides which
    // filters of nested lists are drawn.
    stamp.Mix(work.CanvasCap(INT64_MAX / 4));
    stamp.Mix(device.walkBound);
    // The area's place on the grid less the translation's pixels, and its size.
    stamp.Mix(area.x - px), stamp.Mix(area.y - py), stamp.Mix(area.w), stamp.Mix(area.h);
    if (!stamp.Filters(records)) return KeptResult::kNotKept;
    kepWalkMeter meter(device.walkBound);
    if (!stamp.Content(list, local, cxform, meter)) return KeptResult::kNotKept;
    const KeptPictureKey key = stamp.Key();
    if (const KeptPictures::Picture* picture = kept.Find(key)) {
        work.Charge(picture->work);
        ComposeKept(device, work, *picture, picture->x + px, picture->y + py);
        return KeptResult::kDrawn;
    }
    const FrameFilterWork::Counts counted = work.CountsNow();
    const int64_t spent = work.Spent();
    ListBuffer buf;
    buf.Reset(int32_t(area.w), int32_t(area.h));
    DrawCharacterListToBuffer(list, ShiftedTo(matrix, area.x, area.y), cxform, buf, scale, work);
    if (work.Left() == 0) return KeptResult::kAsItIs;
    RunFilterList(buf, records, scale, budget);
    // The list's frame sits at (ox, oy) of the buffer its filters grew evenly around it.
    KeptPictures::Picture picture;
    picture.width = buf.width, picture.height = buf.height;
    picture.x = area.x - buf.ox - px, picture.y = area.y - buf.oy - py;
    picture.work = work.Spent() - spent;
    picture.pixels = std::move(buf.pixels);
    const FrameFilterWork::Counts now = work.CountsNow();
    const bool whole = now.refused == counted.refused && now.cut == counted.cut;
    ComposeKept(device, work, picture, picture.x + px, picture.y + py);
    // Kept only when nothing of it was left out: a picture missing an effect is made anew.
    if (whole) kept.Keep(key, std::move(picture));
    return KeptResult::kDrawn;
}

}  // namespace

void CVGDevice::DrawObjectWithFilters(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform,
                                      const std::vector<std::unique_ptr<CSWFFilter>>& recordFilters) {
    if (object == nullptr || !HasBitmap()) return;
    const FrameScope frameScope(*this, FrameRoot{nullptr, object, frame, &recordFilters, matrix});
    const uint32_t type = object->GetType();
    if (!IsClipType(type)) {
        if (type == kepObjImage || type == kepObjMorphShape) DrawObject(object, frame, matrix, cxform);
        return;
    }
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList list;
    PixelArea area;
    if (!CollectClipCharacters(object, frame, matrix, list, area)) return;
    if (!frameFilters_.Measured()) MeasureFrame();
    // The filters drawn are those the canvas at 100 % draws, whatever the scale.
    const FilterAdmission admission = AdmitAtCanvas(recordFilters, area.w, area.h, scale, frameFilters_);
    FilterWorkBudget budget(frameFilters_, &admission);
    // Drawn as it is: no filter of it drawn, or the frame has no work left for it (also when the
    // frame ran out while its object was drawn into a buffer: what that drawing counted as left
    // out is counted anew).
    const FrameFilterWork::Counts counted = frameFilters_.CountsNow();
    // The walk too starts again where it stood: a drawing abandoned does not spend its bound.
    const kepWalkMeter::Mark walked = frameWalk_->Now();
    const auto asItIs = [&] {
        frameFilters_.RewindCounts(counted);
        frameWalk_->Rewind(walked);
        LeaveOutAll(budget, recordFilters);
        DrawCharacterList(list, matrix, cxform);
    };
    if (!admission.Any() || frameFilters_.Left() == 0) return asItIs();
    const std::vector<std::unique_ptr<CSWFFilter>> filters = FiltersAtScale(recordFilters, scale);
    const PixelRect region = FilterRegion(area, filters, scale, clip_);
    if (region.Empty()) return;
    if (keptPictures != nullptr) {
        const KeptResult kept = DrawThroughKept(*this, *keptPictures, frameFilters_, list, area, matrix, cxform,
                                                recordFilters, admission, budget);
        if (kept == KeptResult::kDrawn) return;
        if (kept == KeptResult::kAsItIs) return asItIs();
    }
    int64_t x0 = region.x0, y0 = region.y0;
    const int64_t x1 = region.x1, y1 = region.y1;
    const kepMatrix shifted = ShiftedTo(matrix, x0, y0);
    ListBuffer buf;
    const bool fits = FitsFilterCap(x1 - x0, y1 - y0);
    const int64_t clipPixels = int64_t{clip_.right - clip_.left} * (clip_.bottom - clip_.top);
    const FilterListPlan plan =
        PlanFilterList(recordFilters, x1 - x0, y1 - y0, scale, frameFilters_, &admission, std::max<int64_t>(clipPixels, 1));
    if (plan.reduced || !fits) {
        // Past a bound or the cap at this scale: the effects at a lower one. The object is drawn
        // apart only when an effect is cut to it or a colour matrix or reflection is applied to it.
        const bool apart = fits && NeedsObjectApart(recordFilters, plan, &admission);
        if (apart) {
            buf.Reset(int32_t(x1 - x0), int32_t(y1 - y0));
            DrawCharacterListToBuffer(list, shifted, cxform, buf, scale, frameFilters_);
            if (frameFilters_.Left() == 0) return asItIs();
        }
        const std::unique_ptr<ReducedFilterList> r = RunReducedList(list, matrix, cxform, x0, y0, x1, y1,
                                                                    apart ? &buf : nullptr, recordFilters, plan, scale,
                                                                    budget, frameFilters_);
        if (!r) return asItIs();
        if (r->ObjectKept() || !r->ObjectShown()) {
            frameFilters_.Charge(DrawingPasses(CompositeRows(*this, *r, ReducedFilterList::Part::kAll)));
        } else {
            // The object drawn here, sharp, between what lies under and over it.
            frameFilters_.Charge(DrawingPasses(CompositeRows(*this, *r, ReducedFilterList::Part::kUnder)));
            DrawCharacterList(list, matrix, cxform);
            frameFilters_.Charge(DrawingPasses(CompositeRows(*this, *r, ReducedFilterList::Part::kOver)));
        }
        return;
    }
    buf.Reset(int32_t(x1 - x0), int32_t(y1 - y0));
    DrawCharacterListToBuffer(list, shifted, cxform, buf, scale, frameFilters_);
    if (frameFilters_.Left() == 0) return asItIs();
    RunFilterList(buf, recordFilters, scale, budget);
    // The list's frame sits at (ox, oy) of the buffer that nested filters and its own filters grew
    // evenly around it: the unfiltered content stays in place.
    x0 -= buf.ox;
    y0 -= buf.oy;
    const PixelRect put = PixelRect{x0, y0, x0 + buf.width, y0 + buf.height}.Intersect(
        PixelRect{clip_.left, clip_.top, clip_.right, clip_.bottom});
    CompositeBuffer(buf.pixels.data(), buf.width, buf.height, int32_t(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)));
    frameFilters_.Charge(DrawingPasses(put.Width() * put.Height()));
}

// ---- the buffer path: lists drawn into straight-colour buffers ----

void ListBuffer::Reset(int32_t w, int32_t h) {
    width = std::max(w, 0), height = std::max(h, 0);
    frameWidth = width, frameHeight = height;
    ox = oy = 0;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

void CompositeBufferCentred(const uint8_t* source, int32_t width, int32_t height, ListBuffer& target) {
    if (source == nullptr) return;
    const int64_t left = target.ox, top = target.oy;
    for (int32_t row = 0; row < height; ++row) {
        const int64_t ty = top + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < width; ++col) {
            const int64_t tx = left + col;
            if (tx < 0 || tx >= target.width) continue;
            OverStraight(source + (int64_t{row} * width + col) * 4, &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
}

int64_t GrowExtentToContain(int64_t left, int64_t right, int64_t extent) {
    int64_t out = extent;
    if (right > extent) out = std::max(out, 2 * right - extent);
    if (left < 0) out = std::max(out, extent + 2 * -left);
    return out;
}

bool GrowToHold(ListBuffer& target, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return true;
    // In the buffer: the frame is at (ox, oy) of the current buffer; it grows evenly to hold the
    // whole rectangle, so that the frame stays centred.
    const int64_t bl = left + target.ox, bt = top + target.oy;
    const int64_t w2 = GrowExtentToContain(bl, bl + width, target.width);
    const int64_t h2 = GrowExtentToContain(bt, bt + height, target.height);
    if (w2 <= target.width && h2 <= target.height) return true;
    if (!(w2 <= kMaxDeviceSide && h2 <= kMaxDeviceSide && w2 * h2 <= kMaxFilterPixels)) return false;
    {
        const int64_t dx = (w2 - target.width) / 2, dy = (h2 - target.height) / 2;
        std::vector<uint8_t> grown(size_t(w2 * h2 * 4), 0);
        for (int32_t row = 0; row < target.height; ++row)
            std::memcpy(&grown[size_t(((row + dy) * w2 + dx) * 4)], &target.pixels[size_t(int64_t{row} * target.width * 4)],
                        size_t(target.width) * 4);
        target.pixels.swap(grown);
        target.width = int32_t(w2), target.height = int32_t(h2);
        target.ox += int32_t(dx), target.oy += int32_t(dy);
    }
    return true;
}

bool CompositeBufferGrowing(ListBuffer& target, const uint8_t* source, int32_t width, int32_t height, int64_t left,
                            int64_t top) {
    if (source == nullptr || width <= 0 || height <= 0) return true;
    const bool whole = GrowToHold(target, left, top, width, height);
    const int64_t px = left + target.ox, py = top + target.oy;
    for (int32_t row = 0; row < height; ++row) {
        const int64_t ty = py + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < width; ++col) {
            const int64_t tx = px + col;
            if (tx < 0 || tx >= target.width) continue;
            OverStraight(source + (int64_t{row} * width + col) * 4, &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
    return whole;
}

namespace {

// One shape (with its selected parts) drawn into the scratch over the list's frame, only inside
// the part it covers, and put over the list buffer. The pixels of that part.
int64_t ShapeToBuffer(CVGDevice& scratch, const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts,
                      ListBuffer& target) {
    RECT r{};
    const_cast<kepShape&>(shape).GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, m});
    const PixelArea a = PixelAreaOf(r);
    // Antialiased edges and hairlines reach a little past the bounds.
    const int64_t l = std::max<int64_t>(a.x - 2, 0), t = std::max<int64_t>(a.y - 2, 0);
    const int64_t rr = std::min<int64_t>(a.x + a.w + 2, scratch.Width()), bb = std::min<int64_t>(a.y + a.h + 2, scratch.Height());
    if (l >= rr || t >= bb) return 0;
    scratch.FillRect(int32_t(l), int32_t(t), int32_t(rr), int32_t(bb), kepColor(0, 0, 0, 0));
    scratch.SetClipRect(RECT{int32_t(l), int32_t(t), int32_t(rr), int32_t(bb)});
    scratch.DrawShape(shape, c, m, false);
    if (withParts)
        for (const auto& part : shape.Attached())
            if (part) scratch.DrawShape(*part, c, part->transform.Concat(m), true);
    const int32_t w = int32_t(rr - l), h = int32_t(bb - t);
    std::vector<uint8_t> piece(size_t(w) * size_t(h) * 4);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(&piece[size_t(row) * size_t(w) * 4], scratch.Bits() + ((t + row) * scratch.Width() + l) * 4, size_t(w) * 4);
    UnpremultiplyBuffer(piece.data(), int64_t(w) * h);
    // The piece sits at (l, t) of the frame.
    const int64_t left = target.ox + l, top = target.oy + t;
    for (int32_t row = 0; row < h; ++row) {
        const int64_t ty = top + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int32_t col = 0; col < w; ++col) {
            const int64_t tx = left + col;
            if (tx < 0 || tx >= target.width) continue;
            OverStraight(&piece[(size_t(row) * size_t(w) + size_t(col)) * 4], &target.pixels[size_t((ty * target.width + tx) * 4)]);
        }
    }
    return int64_t{w} * h;
}

// The pixels of a buffer, to charge a pass over it once it grew.
int64_t GrownPixels(const ListBuffer& buffer, int64_t before) {
    const int64_t now = int64_t{buffer.width} * buffer.height;
    return now > before ? now : 0;
}

void ListToBuffer(CVGDevice& scratch, const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                  ListBuffer& buffer, double scale, FrameFilterWork& frame);

// A key's object in the buffer path, with its filters. Once the frame has no work left, nothing
// more is drawn into buffers (the list they are for is drawn anew as it is).
void DrawObjectWithFiltersToBuffer(CVGDevice& scratch, kepObj* object, uint16_t frame, const kepMatrix& m,
                               const kepCxform& c, const std::vector<std::unique_ptr<CSWFFilter>>& recordFilters,
                               ListBuffer& buffer, double scale, FrameFilterWork& work) {
    const uint32_t type = object->GetType();
    if (type == kepObjImage) {
        if (auto* image = dynamic_cast<kepImage*>(object)) {
            kepShape rect;
            rect.MakeImageRect(image);
            work.Charge(DrawingPasses(ShapeToBuffer(scratch, rect, c, m, false, buffer)));
        }
        return;
    }
    if (!IsClipType(type)) return;
    DepthGuard guard;
    if (guard.TooDeep()) return;
    kepCharacterList list;
    PixelArea area;
    if (!CollectClipCharacters(object, frame, m, list, area)) return;
    // Each nested list has its own admission and budget, and counts into the frame's.
    const FilterAdmission admission = AdmitAtCanvas(recordFilters, area.w, area.h, scale, work);
    FilterWorkBudget budget(work, &admission);
    if (!admission.Any() || work.Left() == 0) {
        // Drawn as it is, into the list's buffer.
        LeaveOutAll(budget, recordFilters);
        ListToBuffer(scratch, list, m, c, buffer, scale, work);
        return;
    }
    // Only the part inside the list's frame is drawn (the frame holds the whole parent).
    const int64_t x0 = std::max<int64_t>(area.x, 0), y0 = std::max<int64_t>(area.y, 0);
    const int64_t x1 = std::min<int64_t>(area.x + area.w, buffer.frameWidth), y1 = std::min<int64_t>(area.y + area.h, buffer.frameHeight);
    if (x0 >= x1 || y0 >= y1) return;
    ListBuffer sub;
    sub.Reset(int32_t(x1 - x0), int32_t(y1 - y0));
    const kepMatrix shifted = ShiftedTo(m, x0, y0);
    DrawCharacterListToBuffer(list, shifted, c, sub, scale, work);
    if (work.Left() == 0) return;  // the frame ran out of work: the list drawing this one starts anew
    const FilterListPlan plan = PlanFilterList(recordFilters, x1 - x0, y1 - y0, scale, work, &admission);
    bool whole = true;
    PixelRect extent;
    const int64_t before = int64_t{buffer.width} * buffer.height;
    if (plan.reduced) {
        const std::unique_ptr<ReducedFilterList> r =
            RunReducedList(list, m, c, x0, y0, x1, y1, &sub, recordFilters, plan, scale, budget, work);
        if (!r) return;
        extent = r->Extent(ReducedFilterList::Part::kAll);
        if (extent.Empty()) return;
        whole = GrowToHold(buffer, extent.x0, extent.y0, extent.Width(), extent.Height());
        // The rows of the picture that fall inside the grown buffer, put over it.
        const PixelRect inside = extent.Intersect(
            PixelRect{-int64_t{buffer.ox}, -int64_t{buffer.oy}, buffer.width - int64_t{buffer.ox}, buffer.height - int64_t{buffer.oy}});
        std::vector<uint8_t> row(size_t(inside.Width()) * 4);
        for (int64_t y = inside.y0; y < inside.y1; ++y) {
            r->StraightRows(ReducedFilterList::Part::kAll, inside.x0, y, int32_t(inside.Width()), 1, row.data());
            uint8_t* target = &buffer.pixels[size_t(((y + buffer.oy) * buffer.width + inside.x0 + buffer.ox) * 4)];
            for (int64_t i = 0; i < inside.Width(); ++i) OverStraight(&row[size_t(i) * 4], target + i * 4);
        }
        work.Charge(DrawingPasses(inside.Width() * inside.Height()) + DrawingPasses(GrownPixels(buffer, before)));
    } else {
        RunFilterList(sub, recordFilters, scale, budget);
        // The sub-buffer's own frame, at (ox, oy) of it, lies at (x0, y0) of the list's frame.
        extent = PixelRect{x0 - sub.ox, y0 - sub.oy, x0 - sub.ox + sub.width, y0 - sub.oy + sub.height};
        whole = CompositeBufferGrowing(buffer, sub.pixels.data(), sub.width, sub.height, x0 - sub.ox, y0 - sub.oy);
        work.Charge(DrawingPasses(int64_t{sub.width} * sub.height) + DrawingPasses(GrownPixels(buffer, before)));
    }
    if (!whole) work.CountCut(extent.Width(), extent.Height());
}

void ListToBuffer(CVGDevice& scratch, const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                  ListBuffer& buffer, double scale, FrameFilterWork& frame) {
    class BufferSink final : public CharacterSink {
    public:
        BufferSink(CVGDevice& scratch, ListBuffer& buffer, double scale, FrameFilterWork& work)
            : scratch_(scratch), buffer_(buffer), scale_(scale), work_(work) {}
        void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
            if (work_.Left() == 0) return;
            ChargeShapeDrawing(shape, m, withParts, RECT{0, 0, scratch_.Width(), scratch_.Height()});
            work_.Charge(DrawingPasses(ShapeToBuffer(scratch_, shape, c, m, withParts, buffer_)));
        }
        void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                    const SwfFilterList& filters) override {
            if (work_.Left() == 0) return;
            DrawObjectWithFiltersToBuffer(scratch_, object, frame, m, c, filters, buffer_, scale_, work_);
        }

    private:
        CVGDevice& scratch_;
        ListBuffer& buffer_;
        double scale_;
        FrameFilterWork& work_;
    } sink(scratch, buffer, scale, frame);
    WalkCharacterList(list, matrix, cxform, sink);
}

}  // namespace

void DrawCharacterListToBuffer(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                               ListBuffer& buffer, double scale, FrameFilterWork& frame) {
    if (buffer.frameWidth <= 0 || buffer.frameHeight <= 0 || frame.Left() == 0) return;
    CVGDevice scratch;
    if (!scratch.Create(buffer.frameWidth, buffer.frameHeight)) return;
    // The buffer and the scratch, cleared.
    frame.Charge(DrawingPasses(int64_t{buffer.frameWidth} * buffer.frameHeight));
    scratch.scale = scale;
    ListToBuffer(scratch, list, matrix, cxform, buffer, scale, frame);
}

void RunFilter(ListBuffer& buffer, const CSWFFilter& filter, int32_t objectWidth, int32_t objectHeight, double scale,
               FilterScratch& scratch) {
    if (buffer.pixels.empty()) return;
    int32_t w = buffer.width, h = buffer.height;
    ApplyFilterInPlace(buffer.pixels, w, h, filter, objectWidth, objectHeight, scale, scratch);
    // The frame stays centred in the grown buffer.
    buffer.ox += (w - buffer.width) / 2;
    buffer.oy += (h - buffer.height) / 2;
    buffer.width = w, buffer.height = h;
}

void CVGDevice::CompositeBuffer(const uint8_t* buffer, int32_t width, int32_t height, int32_t x, int32_t y) {
    if (!HasBitmap() || buffer == nullptr || width <= 0 || height <= 0) return;
    const int64_t x0 = std::max<int64_t>(x, clip_.left), x1 = std::min<int64_t>(int64_t{x} + width, clip_.right);
    const int64_t y0 = std::max<int64_t>(y, clip_.top), y1 = std::min<int64_t>(int64_t{y} + height, clip_.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    uint8_t* dst = Bits();
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* s = buffer + ((row - y) * width + (x0 - x)) * 4;
        uint8_t* d = dst + (row * width_ + x0) * 4;
        for (int64_t col = x0; col < x1; ++col, s += 4, d += 4) {
            // A clear source pixel leaves the target as it is and an opaque one replaces it: what
            // the blend below gives for them, exactly, without its arithmetic.
            if (s[3] == 0) continue;
            if (s[3] == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
                continue;
            }
            const float as = s[3] / 255.0f;
            for (int k = 0; k < 3; ++k) {
                const float v = s[k] * as + d[k] * (1 - as);
                d[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            d[3] = static_cast<uint8_t>(std::min(255, s[3] + (255 - s[3]) * d[3] / 255));
        }
    }
}

std::vector<uint32_t> CVGDevice::Detach() {
    std::vector<uint32_t> out;
    if (selectCount_ > 0) return out;  // a painter still points into the picture
    out.swap(pixels_);
    width_ = height_ = 0;
    clip_ = RECT{};
    return out;
}

void UnpremultiplyBuffer(uint8_t* pixels, int64_t count) {
    if (pixels == nullptr) return;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t a = p[3];
        if (a == 0 || a == 255) continue;
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::min<uint32_t>(255, p[k] * 255u / a));
    }
}

ObjectThumbnail CreateObjectThumbnail(const RECT& rect, kepObj* object, uint32_t background, bool leftAlign) {
    ObjectThumbnail out;
    CVGDevice device;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!device.Create(w, h)) return out;
    // COLORREF: red in the low byte.
    device.background = kepColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF, 255);
    device.Clear();
    if (object != nullptr) {
        RECT b{};
        const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
        object->GetBoundsWith(&b, &spec);
        const bool empty = b.right <= b.left || b.bottom <= b.top;
        const int64_t bw = int64_t{b.right} - b.left + 40, bh = int64_t{b.bottom} - b.top + 40;
        if (!empty && bw > 0 && bh > 0) {
            const float scale = std::min(static_cast<float>(w) * 20 / static_cast<float>(bw),
                                         static_cast<float>(h) * 20 / static_cast<float>(bh));
            const int64_t cx = (int64_t{b.left} + b.right) / 2, cy = (int64_t{b.top} + b.bottom) / 2;
            const int32_t tx = leftAlign ? 0 : TruncToInt32(w * 10.0 - static_cast<double>(cx) * scale);
            const int32_t ty = TruncToInt32(h * 10.0 - static_cast<double>(cy) * scale);
            const kepMatrix m(scale, scale, 0, 0, tx, ty);
            device.DrawObject(object, 0, m, kepCxform());
        }
    }
    out.width = device.Width();
    out.height = device.Height();
    out.pixels = device.Detach();
    return out;
}
