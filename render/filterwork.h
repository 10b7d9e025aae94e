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
// Which filters are drawn never depends on the size a frame is drawn at: it is decided at the
// canvas's 100 % (AdmitAtCanvas), from what each list costs there and what the frame holds. The
// frame's bound is a base and an allowance for each filter list the frame holds (each placement
// record with filters once, however often it is drawn; the allowance follows what the list costs
// at 100 %), and the renderer measures the frame at 100 % before it draws its first filtered list
// (FrameFilterWork::Measure): while its lists fit the bound together, every list keeps every
// filter its own bounds allow; past it, the lists are cut to one cap, so that the cheapest keep
// all their filters. What the canvas at 100 % draws, every other size draws.
//
// The bounds are the same at every drawing scale, while a list drawn at a larger scale makes more
// pixel passes: a list that would pass a bound (or the cap) at the drawing scale has its effects
// made at a lower scale instead (PlanFilterList), never below the canvas's own 100 % unless the
// object itself is past the cap there, and scaled up onto the picture, the object staying sharp
// (render/filterlist.h). What such a list costs then depends on the document, not on the size it
// is drawn at. Every pass over pixels a filtered list makes is counted into the frame once, where
// it is made: its filters (FilterWorkBudget::Admit), the layers of effects made lower, and the
// passes that make no effect (drawing the object into a list's buffer, scaling effects up,
// compositing: DrawingPasses, FrameFilterWork::Charge). Past the frame's bound (a hostile movie, a
// size past the largest export) a list is drawn without its filters, and that is counted and
// logged like any filter left out.
//
// Thread safety: FilterResultSize, FilterWork, CanvasListWork, AdmitAtCanvas and PlanFilterList
// have no state; a CanvasCosts belongs to one measure, a FilterWorkBudget to one list being drawn
// and a FrameFilterWork to one frame being drawn (one thread); the filter log may be written from
// several threads at once, and its sink is set before drawing starts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSWFFilter;

// The bounds, in pixel passes: one filter may make four passes over the largest picture
// (kMaxFilterPixels), a whole list eight. A screen-sized picture (1920 x 1080) takes any list of
// the usual filters at their highest quality (3 passes).
//
// The list's bound is what at most about a second of drawing buys on an ordinary desktop
// processor (measured on a 2.1 GHz x86-64 server core, optimised build, lists drawn in place as
// RunFilterList draws them: bench/bench_growth_filters.cpp): a blur's pixel pass costs about 3 to
// 4 ns, a shadow's, glow's or bevel's counted pass about 1 ns, a colour matrix's 7.5 ns; the
// whole bound, 2^27 passes, takes about 1 s of colour matrices, 0.4 s of blurs and less of
// anything else. (The blurs and effects were once three to five times as dear a pass; their
// passes are still counted as they were, so the same filters are drawn, in less time.) It cannot
// be much lower: an ordinary list on a screen-sized picture (FilterWorkBudget's tests) needs
// about 10^8.
//
// A frame's base holds one and a half lists at their bound (about 0.6 s of blurs at the cost
// above), and each filter list the frame holds adds kListAllowanceFactor times what it costs at
// 100 %, at most kFilterListAllowance (about 0.1 s of blurs): drawn at the largest export size (about 11
// times the stage), a list spends most of its work on the passes that make no effect, which grow
// with the square of the size while its effects can stay at 100 %; 16 times its cost at 100 %
// holds them for a list of a single light effect over an object as large as the stage. A list
// of a glow, a drop shadow and a bevel of blur 30 in three passes over a stage-sized rectangle
// costs about 12 M at 100 % and 30 M at the largest export size, so any number of such lists
// fit; a movie of 16 objects of 255 blurs each, every list near its own bound, is held to about
// 0.75 G (a few seconds), and a movie of many small filtered clips placed again and again to
// little more than the base.
inline constexpr int64_t kMaxFilterWork = int64_t{1} << 26;
inline constexpr int64_t kMaxFilterListWork = int64_t{1} << 27;
inline constexpr int64_t kMaxFrameFilterWork = kMaxFilterListWork + kMaxFilterListWork / 2;
inline constexpr int64_t kFilterListAllowance = int64_t{3} << 23;
inline constexpr int64_t kListAllowanceFactor = 16;
// What a colour-matrix pixel is counted as, in blur passes (what it cost beside the slower blur
// passes of old; about four of today's).
inline constexpr int64_t kColourMatrixPasses = 2;
// A pass over pixels that makes no effect (clearing a list's buffer, drawing the object into it,
// scaling a layer up and compositing it, compositing a list's buffer) costs about 2 ns a pixel
// (scaling up, the most pixels by far at a large size, and drawing the object) to 5 or 6 ns
// (compositing onto the picture or into a parent's buffer) (bench/bench_growth_filters.cpp,
// BM_DrawingPassBesideABlurPass): half a blur pass to one and a half. It is counted as half, as
// when a blur pass cost twice what it does now: a frame's bound then stays the time it was for a
// frame spent on such passes, and less for one spent on effects.
inline constexpr int64_t kPixelsPerDrawingPass = 2;
inline constexpr int64_t DrawingPasses(int64_t pixels) {
    return pixels > 0 ? (pixels + kPixelsPerDrawingPass - 1) / kPixelsPerDrawingPass : 0;
}
// Drawing an object of that many pixels into a list's buffer: the buffer and the drawing's
// scratch cleared, and the object's pieces put over the buffer.
inline constexpr int64_t ObjectIntoBuffer(int64_t pixels) { return 2 * DrawingPasses(pixels); }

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
// 0 counts as 0. The frame's bound is `frame` and, for each filter list it holds,
// kListAllowanceFactor times what the list costs at 100 %, at most `perList`.
struct FilterWorkBounds {
    int64_t filter = kMaxFilterWork;
    int64_t list = kMaxFilterListWork;
    int64_t frame = kMaxFrameFilterWork;
    int64_t perList = kFilterListAllowance;
    friend bool operator==(const FilterWorkBounds&, const FilterWorkBounds&) = default;
};

// The costs at 100 % of the filter lists a frame draws, one for each time a list is drawn, kept
// as counts and sums in buckets of an eighth of an octave: what a cap on each list's cost leaves
// of their sum is known from above to within an eighth.
class CanvasCosts {
public:
    void Add(int64_t work);
    int64_t Total() const { return total_; }
    int64_t Count() const { return count_; }
    // What the costs sum to with each cut to the cap, from above.
    int64_t CappedTotal(int64_t cap) const;
    // The largest cap under which they sum to at most the bound (CappedTotal); no cap (the
    // largest number) when their whole sum is within it.
    int64_t CapFor(int64_t bound) const;

private:
    static constexpr int kBuckets = 64 * 8;
    int64_t counts_[kBuckets] = {};
    int64_t sums_[kBuckets] = {};
    int64_t total_ = 0, count_ = 0;
};

// The running count of one frame as it is drawn: every filter list of the frame (nested ones
// too) counts into it, under the frame's bound.
class FrameFilterWork {
public:
    explicit FrameFilterWork(const FilterWorkBounds& bounds = {}) : bounds_(bounds) {}
    const FilterWorkBounds& Bounds() const { return bounds_; }
    // The frame's bound: the bounds' base, and the allowance of each list the frame holds
    // (Measure; none before).
    int64_t Bound() const;
    // How many filter lists the frame holds (Measure).
    int64_t ListsHeld() const { return held_; }
    // The work counted so far over all lists, filters and the passes that make no effect. Filters
    // and lists are admitted only within the bound; a pass a list admitted must still make once it
    // has started (compositing what it made) is counted all the same, so that the count may pass
    // the bound by that.
    int64_t Spent() const { return spent_; }
    // What is left of the bound (0 once it is spent).
    int64_t Left() const;
    // Counts passes over pixels that make no effect, where they are made (never refused).
    void Charge(int64_t passes);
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
    // The frame measured at 100 % before its filters are drawn: the cost there of each list it
    // draws (CanvasListWork, a list drawn twice counted twice) and of each list it holds (once,
    // the most it costs where it is drawn). Until then the frame's bound is its base, and a list
    // may take what is left of it.
    void Measure(const CanvasCosts& costs, const std::vector<int64_t>& held);
    bool Measured() const { return measured_; }
    // What a list that costs canvasWork at 100 % may spend there: all of it while the frame's
    // lists fit its bound together, else the cap that makes them fit.
    int64_t CanvasCap(int64_t canvasWork) const;
    // What a list that costs canvasWork at 100 % may spend of the frame at the drawing scale: the
    // frame's bound shared out among its lists by what each may spend at 100 % (CanvasCap), so
    // that the first lists of a frame drawn at a large scale do not leave the last ones without
    // work; never more than is left.
    int64_t Allowance(int64_t canvasWork) const;
    // Counts a cut and writes it to the filter log.
    void CountCut(int64_t width, int64_t height);
    // The counts of filters left out and effects cut, to go back to when a list is drawn anew as
    // it is (what it counted while it was drawn with its filters is counted again).
    struct Counts {
        int32_t refused = 0, cut = 0;
    };
    Counts CountsNow() const { return Counts{refused_, cut_}; }
    void RewindCounts(const Counts& to) { refused_ = to.refused, cut_ = to.cut; }

private:
    friend class FilterWorkBudget;
    FilterWorkBounds bounds_;
    int64_t spent_ = 0;
    int32_t refused_ = 0;
    int32_t reduced_ = 0;
    int32_t cut_ = 0;
    bool measured_ = false;
    int64_t held_ = 0;
    int64_t allowance_ = 0;    // what the lists held add to the base
    int64_t cap_ = 0;          // CanvasCap's cap
    int64_t cappedTotal_ = 0;  // what the lists may spend at 100 %, together
};

// Which filters of a list are drawn (one entry a record), decided at 100 % (AdmitAtCanvas).
struct FilterAdmission {
    std::vector<uint8_t> drawn;
    // For each filter left out, the log line that says why ("" for one drawn).
    std::vector<std::string> why;
    // What the list costs at 100 % (CanvasListWork).
    int64_t canvasWork = 0;
    bool Drawn(size_t record) const { return record < drawn.size() && drawn[record] != 0; }
    bool Any() const;
};

// The running count of one filter list as it is drawn, filter by filter.
class FilterWorkBudget {
public:
    // A list on its own (a frame of one list), at the given bounds.
    explicit FilterWorkBudget(const FilterWorkBounds& bounds = {});
    // A list of the frame: at the frame's bounds, and counted into the frame's total too. The
    // frame outlives the budget. With an admission (outliving the budget too), the filters it
    // leaves out are left out (counted and logged as it says), and the bounds of one filter and
    // of the list, which it applied at 100 %, are not applied again: the plan keeps the list
    // within them at the scale it draws at, and only the pixel cap and the frame's bound remain.
    explicit FilterWorkBudget(FrameFilterWork& frame, const FilterAdmission* admission = nullptr);
    FilterWorkBudget(const FilterWorkBudget&) = delete;
    FilterWorkBudget& operator=(const FilterWorkBudget&) = delete;

    // True when the filter's work on the width x height bitmap (with `extra` pixel passes of the
    // way it is drawn) stays within every bound and its picture within the pixel cap: it is
    // counted, and the filter is to be applied. False when it would pass one: nothing is
    // counted, the filter is to be left out, and the reason goes to the filter log.
    bool Admit(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight = 0,
               int64_t extra = 0);
    // The same for the list's record number `record` (records as stored, counted from 0), as the
    // admission says.
    bool Admit(size_t record, const CSWFFilter& filter, int32_t width, int32_t height, double scale,
               int32_t objectHeight = 0, int64_t extra = 0);
    // Leaves record number `record` out because the frame has no work left for the list (counted
    // and logged), or as the admission says.
    void LeaveOut(size_t record, const CSWFFilter& filter);
    // Whether work of that many pixel passes would stay within the bounds of one filter, of the
    // list and of the frame now (with an admission: of the frame). Nothing is counted.
    bool Fits(int64_t work) const;
    // Whether the admission (if any) draws record number `record`.
    bool Draws(size_t record) const;
    // Counts passes over pixels of the list that make no effect into the frame (never refused).
    void Charge(int64_t passes) { frame_->Charge(passes); }
    // The work admitted so far in this list; never more than the list's bound.
    int64_t Spent() const { return spent_; }
    // How many filters of this list were left out.
    int32_t Refused() const { return refused_; }
    const FilterWorkBounds& Bounds() const { return frame_->bounds_; }

private:
    bool Refuse(int32_t index, const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                int32_t objectHeight, int64_t work, const char* bound, int64_t spent, int64_t of);

    FrameFilterWork own_;       // the frame of a list on its own
    FrameFilterWork* frame_;    // non-owning: own_, or the frame the list is drawn in
    const FilterAdmission* admission_ = nullptr;  // non-owning: the caller's
    int64_t spent_ = 0;
    int32_t index_ = 0;
    int32_t refused_ = 0;
};

// The size at 100 % of an object of width x height pixels at the drawing scale: each side divided
// by the scale, rounded up, and a pixel for its edges; lower still (in proportion) when the
// object there would pass the pixel cap.
FilterSize CanvasSize(int64_t width, int64_t height, double scale);

// What the list (records as stored) over an object of width x height pixels at the drawing scale
// costs drawn whole at 100 % (CanvasSize): each filter its own bounds and the pixel cap admit
// there, and the passes of drawing the object into the list's buffer and compositing the result
// (DrawingPasses), at the given bounds. 0 for an empty object.
int64_t CanvasListWork(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                       double scale, const FilterWorkBounds& bounds = {});

// Which filters of the list are drawn over an object of width x height pixels at the drawing
// scale, in a frame measured at 100 %: those that fit, drawn whole at 100 % in list order, the
// bound of one filter, the list's bound, the pixel cap and what the list may spend at 100 %
// (FrameFilterWork::CanvasCap, with the passes of drawing the object and compositing it). The
// same at every drawing scale.
FilterAdmission AdmitAtCanvas(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame);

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

// The scale the filters (records as stored: the drawing scale is applied here; only those the
// admission draws, all without one) are drawn at over an object of width x height pixels at the
// drawing scale, in a frame that has spent what it has; the list's share of the frame follows
// what it costs at 100 % (the admission's canvasWork; without one, it may take what is left);
// composited: the most pixels a picture put onto the target can cover (the target's clip; 0: no
// limit). The work counted is that of the filters and of the passes that make no effect
// (drawing the object into buffers, scaling up, compositing). The drawing scale when the whole
// list there stays within the bounds and the frame's allowance for it, and every picture within
// the pixel cap; otherwise the largest of the scales drawing / 2^(i/4), down to the canvas's
// 100 % (lower only when the object there would still pass the pixel cap), at which it does,
// counted as render/filterlist.h draws it: first with the colour matrices and reflections also
// applied to the sharp object, then without. The lowest when none does, where the budget then
// leaves out what it must. A drawing at or below 100 % of an object within the cap is never
// reduced.
FilterListPlan PlanFilterList(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame, const FilterAdmission* admission = nullptr,
                              int64_t composited = 0);

// The name of a filter type in the log ("blur", "drop shadow", ...).
const char* FilterTypeName(uint8_t type);

// Where the filter log goes: a line without its line feed. Standard error until a sink is set (a
// null sink sets it back); there a line is not written again while it is among the last 64
// distinct lines written, so a picture drawn again and again does not fill the log.
using FilterLogSink = void (*)(const std::string& line);
void SetFilterLogSink(FilterLogSink sink);
void WriteFilterLog(const std::string& line);
