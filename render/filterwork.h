#pragma once
// The work of bitmap filters, bounded. A filter record from outside (a movie's placement, a
// document, a paste) can grow a tiny bitmap to just under the pixel cap and then make up to 31
// passes over it, and every further filter of its list works on the grown picture: the cap on
// pixels alone does not bound the time. Nor does a bound per list: a frame may place many filtered
// objects. Work is counted in pixel passes: the pixels of the picture a filter makes times the
// passes it makes over it, each step weighed by what it costs beside one blur pass (a shadow's or
// glow's blur passes, plus four for padding, colouring and placing; twice that for a bevel's two
// planes; kColourMatrixPasses for the colour matrix; one for a copy or a reflection). A filter is
// applied only when its own work stays within the bound of one filter, its list's running total
// within the bound of a list, the running total of every list of the frame being drawn within
// the bound of a frame, and the picture it makes within the pixel cap (kMaxFilterPixels); any
// other is left out of the drawing (the picture goes on to the next filter unchanged), the reason
// is written to the filter log and the frame counts it, so that whoever asked for the drawing can
// tell the user.
//
// The bounds are the same at every drawing scale, while a list drawn at a larger scale makes more
// pixel passes: a list that would pass a bound (or the cap) at the drawing scale has its effects
// made at a lower scale instead (PlanFilterList), never below the canvas's own 100 % unless the
// object itself is past the cap there, and scaled up onto the picture, the object staying sharp
// (render/filterlist.h). What such a list costs then depends on the document, not on the size it
// is drawn at.
//
// Thread safety: FilterResultSize, FilterWork and PlanFilterList have no state; a FilterWorkBudget
// belongs to one list being drawn and a FrameFilterWork to one frame being drawn (one thread); the
// filter log may be written from several threads at once, and its sink is set before drawing
// starts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSWFFilter;

// The bounds, in pixel passes: one filter may make four passes over the largest picture
// (kMaxFilterPixels), a whole list eight. A screen-sized picture (1920 x 1080) takes any list of
// the usual filters at their highest quality (3 passes).
//
// The list's bound is what about a second of drawing buys on an ordinary desktop processor
// (measured on a 2.1 GHz x86-64 server core, optimised build, lists drawn in place as
// RunFilterList draws them: bench/bench_growth_filters.cpp): a blur's pixel pass costs about
// 6.5 ns (6.2 to 9.4 ns on a busy machine), a colour matrix's counted pass 5.5 to 8 ns, a
// shadow's, glow's or bevel's 2.5 to 5 ns; the whole bound, 2^27 passes, takes about 0.85 s of
// blurs and less of anything else. It cannot be much lower: an ordinary list on a screen-sized
// picture (FilterWorkBudget's tests) needs about 10^8.
//
// A frame holds one and a half lists at their bound (about 1.3 s of blurs at the cost above; a
// movie of 16 objects of 255 blurs each drew in 4 to 5 s on a loaded machine): a movie that places
// many objects, each with a list just under its bound, costs no more than that. Ordinary frames
// stay below it: two of the heaviest ordinary lists on a screen-sized picture fit.
inline constexpr int64_t kMaxFilterWork = int64_t{1} << 26;
inline constexpr int64_t kMaxFilterListWork = int64_t{1} << 27;
inline constexpr int64_t kMaxFrameFilterWork = kMaxFilterListWork + kMaxFilterListWork / 2;
// What a colour-matrix pixel costs, in blur passes.
inline constexpr int64_t kColourMatrixPasses = 2;

struct FilterSize {
    int64_t width = 0, height = 0;
};

// The size of the picture the filter makes from a width x height bitmap (ApplySWFFilter, or
// ApplyReflectionEffect for a reflection with the object's height before any filter): the
// bitmap's own size when the filter gives an unchanged copy.
FilterSize FilterResultSize(const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                            int32_t objectHeight = 0);

// The filter's work on a width x height bitmap, in pixel passes; 0 for an empty bitmap.
int64_t FilterWork(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight = 0);

// True when the picture the filter would make from a width x height bitmap passes the pixel cap
// (or a side passes kMaxDeviceSide), so that the filter cannot be applied to it; false for a
// filter that leaves the picture as it is, and for a bitmap that is already past the cap.
bool FilterPassesCap(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight = 0);

// What a list drawn with its effects at a lower scale costs beside the same list drawn whole at
// that scale, per filter while the object is kept apart (render/filterlist.h): the picture the
// effect is made from, put together from the layers, and the effect laid into them, in pixel
// passes of the picture the filter makes.
inline constexpr int64_t kLayerPasses = 3;

// The bounds a drawing keeps to, in pixel passes. The program draws at the defaults; a caller
// that must draw faster than that allows (the filters' fuzz run) gives smaller ones. A bound below
// 0 counts as 0.
struct FilterWorkBounds {
    int64_t filter = kMaxFilterWork;
    int64_t list = kMaxFilterListWork;
    int64_t frame = kMaxFrameFilterWork;
    friend bool operator==(const FilterWorkBounds&, const FilterWorkBounds&) = default;
};

// The running count of one frame as it is drawn: every filter list of the frame (nested ones
// too) counts into it, under the frame's bound.
class FrameFilterWork {
public:
    explicit FrameFilterWork(const FilterWorkBounds& bounds = {}) : bounds_(bounds) {}
    const FilterWorkBounds& Bounds() const { return bounds_; }
    // The work admitted so far over all lists; never more than the frame's bound.
    int64_t Spent() const { return spent_; }
    // How many filters of the frame's lists were left out, for any bound or the pixel cap.
    int32_t Refused() const { return refused_; }
    // How many of the frame's lists had their effects made at a lower scale than the drawing's.
    int32_t Reduced() const { return reduced_; }
    // How many times the effects of a nested list were cut where they spilled past the pixel cap
    // of the picture they were put into.
    int32_t Cut() const { return cut_; }
    // Whether anything the frame's lists asked for is missing from the drawing: a filter left
    // out or an effect cut. The caller that drew the frame for the user tells the user.
    bool LeftOut() const { return refused_ > 0 || cut_ > 0; }
    void CountReduced() { ++reduced_; }
    // Shares the frame's bound out among its lists in proportion to what each costs at the
    // canvas's 100 % (canvasWork: their sum, CanvasListWork each): a list then plans its scale
    // within its share (Allowance), so that the first lists of a frame drawn at a large scale do
    // not leave the last ones without work. 0 (the default): each list may take what is left.
    void ShareOut(int64_t canvasWork);
    // What a list that costs listCanvasWork at 100 % may spend of the frame: its share, and never
    // more than is left.
    int64_t Allowance(int64_t listCanvasWork) const;
    // Counts a cut and writes it to the filter log.
    void CountCut(int64_t width, int64_t height);

private:
    friend class FilterWorkBudget;
    FilterWorkBounds bounds_;
    int64_t spent_ = 0;
    int32_t refused_ = 0;
    int32_t reduced_ = 0;
    int32_t cut_ = 0;
    int64_t canvasWork_ = 0;
};

// The running count of one filter list as it is drawn, filter by filter.
class FilterWorkBudget {
public:
    // A list on its own (a frame of one list), at the given bounds.
    explicit FilterWorkBudget(const FilterWorkBounds& bounds = {});
    // A list of the frame: at the frame's bounds, and counted into the frame's total too. The
    // frame outlives the budget.
    explicit FilterWorkBudget(FrameFilterWork& frame);
    FilterWorkBudget(const FilterWorkBudget&) = delete;
    FilterWorkBudget& operator=(const FilterWorkBudget&) = delete;

    // True when the filter's work on the width x height bitmap (with `extra` pixel passes of the
    // way it is drawn) stays within every bound and its picture within the pixel cap: it is
    // counted, and the filter is to be applied. False when it would pass one: nothing is
    // counted, the filter is to be left out, and the reason goes to the filter log.
    bool Admit(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight = 0,
               int64_t extra = 0);
    // Whether work of that many pixel passes would stay within the bounds of one filter, of the
    // list and of the frame now. Nothing is counted.
    bool Fits(int64_t work) const;
    // The work admitted so far in this list; never more than the list's bound.
    int64_t Spent() const { return spent_; }
    // How many filters of this list were left out.
    int32_t Refused() const { return refused_; }
    const FilterWorkBounds& Bounds() const { return frame_->bounds_; }

private:
    FrameFilterWork own_;       // the frame of a list on its own
    FrameFilterWork* frame_;    // non-owning: own_, or the frame the list is drawn in
    int64_t spent_ = 0;
    int32_t index_ = 0;
    int32_t refused_ = 0;
};

// The work of the list (records as stored) over an object of width x height pixels at the drawing
// scale, drawn with its effects at the canvas's 100 % (or at the drawing scale when that is
// lower) the way a list with its effects at a lower scale is drawn; at most kMaxFilterListWork.
int64_t CanvasListWork(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                       double scale);

// How a filter list is drawn (PlanFilterList).
struct FilterListPlan {
    // The scale its effects are made at: the drawing scale, or a lower one.
    double scale = 1;
    bool reduced = false;
    // For a reduced list, one entry a filter: 1 when a colour matrix or reflection is also applied
    // at the drawing scale (to the object kept sharp, with the effects before it put in), 0 when
    // it is applied at the lower scale only.
    std::vector<uint8_t> sharp;
};

// The scale the filters (records as stored: the drawing scale is applied here) are drawn at over
// an object of width x height pixels at the drawing scale, in a frame that has spent what it has.
// The drawing scale when the whole list there stays within the bounds and the frame's allowance
// for it, and every picture within the pixel cap; otherwise the largest of the scales
// drawing / 2^(i/4), down to the canvas's 100 % (lower only when the object there would still
// pass the pixel cap), at which it does, counted as render/filterlist.h draws it: first with the
// colour matrices and reflections also applied to the sharp object, then without. The lowest when
// none does, where the budget then leaves out what it must. A drawing at or below 100 % of an
// object within the cap is never reduced.
FilterListPlan PlanFilterList(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame);

// The name of a filter type in the log ("blur", "drop shadow", ...).
const char* FilterTypeName(uint8_t type);

// Where the filter log goes: a line without its line feed. Standard error until a sink is set (a
// null sink sets it back); there a line is not written again while it is among the last 64
// distinct lines written, so a picture drawn again and again does not fill the log.
using FilterLogSink = void (*)(const std::string& line);
void SetFilterLogSink(FilterLogSink sink);
void WriteFilterLog(const std::string& line);
