#pragma once
// A filter list drawn with its effects at a lower scale than the object (PlanFilterList,
// render/filterwork.h says when): the smooth effects (shadows, glows, bevels, blurs) are made from
// the object drawn at the lower scale and scaled up onto the picture, while the object itself is
// drawn at the drawing scale and stays sharp. The work the filters make is then that of the lower
// scale, under the same bounds, whatever the size the picture is drawn at.
//
// The picture is kept in layers at the lower scale: the object (top), what lies under it (the
// outer effects), what lies over it, cut to it (the inner effects), and what lies over all of
// them (a bevel on top, and an inner effect that comes after one, cut to the whole picture). Each
// effect is made from the layers put together, exactly as the whole list would make it at that
// scale, and laid into them by its role (RoleOf, render/filters.h). At one scale the layers give
// the whole list's picture, but where the object is partly transparent (its antialiased edge)
// and an inner effect meets an outer one. A blur, a knockout or a
// shadow that hides its object replaces the picture with a smooth one: from there on the whole
// picture is drawn from the lower scale. A colour matrix or a reflection (not smooth) puts the
// layers together at the drawing scale with the object kept apart, and is applied there and to
// the lower scale's picture alike, when the plan found the work for it; otherwise it is applied
// at the lower scale only, and the whole picture is drawn from there.
//
// Put onto the picture at the drawing scale, the layers are sampled bilinearly (premultiplied):
// the scaled-up under layer, then the object, then the over layer cut to the object's alpha (at
// the drawing scale when the object is kept apart, else scaled up from the lower one), then the
// above layer.
//
// Thread safety: an object belongs to one list being drawn (one thread).

#include <cstdint>
#include <memory>
#include <vector>

#include "render/filters.h"
#include "render/objects.h"

class CSWFFilter;
class FilterWorkBudget;
class FrameFilterWork;
struct FilterAdmission;
struct FilterListPlan;

// The pixels [x0, x1) x [y0, y1) of a grid.
struct PixelRect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t Width() const { return x1 - x0; }
    int64_t Height() const { return y1 - y0; }
    PixelRect Intersect(const PixelRect& o) const;
    PixelRect Union(const PixelRect& o) const;
};

// Whether a reduced list (records as stored; only those the admission draws, when given) needs
// the object at the drawing scale kept apart: an inner effect is cut to it, or the plan applies a
// colour matrix or reflection to it. Otherwise the object can be drawn by itself between the
// under and the over part.
bool NeedsObjectApart(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan,
                      const FilterAdmission* admission = nullptr);

class ReducedFilterList {
public:
    // low: the object drawn at the lower scale (a list buffer as DrawCharacterListToBuffer leaves
    // it), its pixel (0, 0) at (lowX, lowY) of the lower grid; factor: the drawing scale over the
    // lower one (> 0). Pixel x of the lower grid covers [x * factor, (x + 1) * factor) of the
    // drawing scale's.
    ReducedFilterList(ListBuffer low, int64_t lowX, int64_t lowY, double factor);
    ~ReducedFilterList();
    ReducedFilterList(const ReducedFilterList&) = delete;
    ReducedFilterList& operator=(const ReducedFilterList&) = delete;

    // The object at the drawing scale, its pixel (0, 0) at (x, y) of the drawing scale's grid: kept
    // apart, and what Rows gives for it. Without it the caller draws the object itself
    // (ObjectShown: between the under and the over part).
    void KeepObject(ListBuffer full, int64_t x, int64_t y);

    // The list's filters (records as stored, one entry of plan.sharp each), drawn at the plan's
    // scale; scale: the drawing scale. Every filter is admitted by the list's budget (by record
    // number), which counts the passes of the layers' premultiplied copies too.
    void Run(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan, double scale,
             FilterWorkBudget& budget);
    // The same with a budget of its own in the frame.
    void Run(const std::vector<std::unique_ptr<CSWFFilter>>& records, const FilterListPlan& plan, double scale,
             FrameFilterWork& frame);

    // Which part of the picture Rows gives: all of it (the object kept apart, or no longer shown),
    // what lies under the object, or what lies over it (cut to the object's alpha scaled up).
    enum class Part { kAll, kUnder, kOver };
    // Where the part lies on the drawing scale's grid (empty when there is nothing).
    PixelRect Extent(Part part) const;
    // Rows [y0, y0 + rows) of the part, columns [x0, x0 + width), premultiplied (blue, green,
    // red, alpha; width x 4 bytes a row).
    void Rows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows, uint8_t* out) const;
    // The same in straight colour.
    void StraightRows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows, uint8_t* out) const;
    // The same put over a premultiplied picture in place (what Rows gives, over what is there):
    // rows [y0, y0 + rows) x [x0, x0 + width) of the part over `target`, whose rows lie `pitch`
    // bytes apart, its first pixel the part's (x0, y0).
    void OverRows(Part part, int64_t x0, int64_t y0, int32_t width, int32_t rows, uint8_t* target,
                  int64_t pitch) const;

    bool ObjectShown() const { return shown_; }
    bool ObjectKept() const { return shown_ && !full_.pixels.empty(); }
    bool HasUnder() const { return !under_.pixels.empty(); }
    bool HasOver() const { return shown_ && !over_.pixels.empty(); }
    bool HasAbove() const { return shown_ && !above_.pixels.empty(); }

    // A layer: w x h straight-colour pixels, pixel (0, 0) at (x, y) of its grid.
    struct Layer {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        int64_t x = 0, y = 0;
        PixelRect Rect() const { return PixelRect{x, y, x + w, y + h}; }
    };

private:
    std::vector<uint8_t> Compose() const;
    void Lay(FilterRole role, std::vector<uint8_t> effect, int32_t width, int32_t height,
             const std::vector<uint8_t>& picture);
    void Replace(std::vector<uint8_t> picture);
    // The premultiplied copies; the pixels they hold.
    int64_t Prepare();
    PixelRect Mapped(const PixelRect& low) const;

    double factor_;
    Layer top_, over_, above_, under_, full_;
    Layer picture_;  // the extent of the whole picture at the lower scale (no pixels)
    std::vector<uint8_t> underP_, overP_, aboveP_, topP_;  // premultiplied copies, for sampling
    int32_t lowObjectWidth_ = 0, lowObjectHeight_ = 0, objectWidth_ = 0, objectHeight_ = 0;
    bool shown_ = true;
};
