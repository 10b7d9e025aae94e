#pragma once
// The bound on the walks over placed characters. A clip may place another clip several times, and
// that one the next: a few bytes a level put 2^n copies on the stage, and every walk that visits
// every copy (drawing, hit tests, bounds, the SVG writer) would take time without bound. The walks
// of one operation (a frame drawn, a hit test, a bounds query, an SVG export, a movie's import)
// count their visits into one meter, whose bound follows what the operation walks: a base, and
// kWalkVisitsPerCharacter for each character of the list it starts from and of every clip frame
// (a clip's, a button's, a text's glyphs) the walk expands, each counted once however often it is
// placed. Past the bound a walk leaves the rest out; the meter
// says so, for whoever asked for the walk to tell the user.
//
// Visits are not all alike: one copy may be a shape of ten thousand edges, or a square over the
// whole of a picture of 26 million pixels. Besides the visits the meter counts the work done at
// each (Charge: the edges a drawing flattens and the pixels it covers at the drawing's scale, the
// edges a hit test tests, the bytes an SVG writer writes) against a bound of work of its own: a
// base, kepWalkBound::workPerCharacter for each character met as above, and kWalkCopiesPerShape
// times the edges of each shape met (MeetShape), so that a document of large or detailed shapes
// is drawn whole once over while its copies are cut. A visit is refused when either bound is
// spent. Past kWalkFullRateCharacters characters met, each further one adds an eighth of its
// visits: a clip of a hundred thousand characters does not buy a hundred and twenty-eight visits
// for each (its work it buys in full, so that it is drawn and written whole once over).
//
// The meter also keeps, for its operation's span, the bounds of the clips the operation measured
// in their own coordinates: a clip placed a thousand times is measured once. Nothing changes a
// clip while an operation walks it, and the kept bounds go with the meter, so that no kept bound
// outlives an edit, an undo, a read or an import. Only a measurement that left nothing out (no
// visit refused, no clip met inside itself or past the nesting limit) is kept.
//
// Each thread has one current meter at a time (kepWalkScope): a walk that starts where none is
// current opens one of the default bound for its span, so that every walk is bounded.
//
// Thread safety: a meter belongs to one operation on one thread; the current meter is the calling
// thread's own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "model/wintypes.h"

class kepObj;

// The visits any operation may make whatever it holds, and what each character of a clip frame
// the walk expands adds: a clip's characters may each be visited that many times (placed that
// often, directly or through nested clips) before the walk is cut. The base is small, as each
// visit may draw a shape over the whole picture: a few hundred bytes of nested clips get no more
// than a document of some thousands of characters (a movie of 2^22 copies of a square drawn at
// 550 x 400 takes about 0.7 microseconds a visit, its SVG about 2: a few tens of milliseconds),
// while a clip holding many characters may be placed many times over.
inline constexpr int64_t kWalkBaseVisits = int64_t{1} << 15;
inline constexpr int64_t kWalkVisitsPerCharacter = 128;
// The work any operation may do whatever it holds, in units of about one pixel filled (a fraction
// of a nanosecond): some seconds of drawing at most.
inline constexpr int64_t kWalkBaseWork = int64_t{1} << 33;
// What each character met adds: about a 550 x 400 picture filled.
inline constexpr int64_t kWalkWorkPerCharacter = int64_t{1} << 18;
// What each character met adds to a drawing's work: about a 256 x 256 square filled (a drawing
// at a large size may cover many more pixels for each character than a 550 x 400 one).
inline constexpr int64_t kWalkDrawWorkPerCharacter = int64_t{1} << 16;
// The work of one edge flattened and rasterised or tested, of one pixel covered and of one row of
// pixels begun, of one byte of SVG written.
inline constexpr int64_t kWalkWorkPerEdge = 2048;
inline constexpr int64_t kWalkWorkPerPixel = 1;
inline constexpr int64_t kWalkWorkPerRow = 1024;
inline constexpr int64_t kWalkWorkPerSvgByte = 512;
// Each shape met lets the walk draw (test, write) that many copies of its edges.
inline constexpr int64_t kWalkCopiesPerShape = 4;
// Characters met that grow the bound of visits at the full rate; each further one grows it by an
// eighth.
inline constexpr int64_t kWalkFullRateCharacters = 16384;

// The bound a meter keeps to. The program walks at the defaults; a caller that must walk faster
// (a fuzz run) gives smaller ones. Values below 0 count as 0.
struct kepWalkBound {
    int64_t base = kWalkBaseVisits;
    int64_t perCharacter = kWalkVisitsPerCharacter;
    int64_t work = kWalkBaseWork;
    int64_t workPerCharacter = kWalkWorkPerCharacter;
    friend bool operator==(const kepWalkBound&, const kepWalkBound&) = default;
};

class kepWalkMeter {
public:
    explicit kepWalkMeter(const kepWalkBound& bound = {});
    kepWalkMeter(const kepWalkMeter&) = delete;
    kepWalkMeter& operator=(const kepWalkMeter&) = delete;

    // Counts the visit of one character: true within the bound; past it false, and the refusal
    // is counted: the caller leaves the character (and the rest of its list) out.
    bool Visit() {
        if (visited_ < bound_ && work_ < workBound_) {
            ++visited_;
            return true;
        }
        ++refused_;
        return false;
    }
    // The work a visit did or is about to do (units of kWalkWorkPer...): the next visit is refused
    // once the work passes its bound. Values below 0 count as 0.
    void Charge(int64_t work);
    // A shape about to be drawn, tested or written (edges: its edges): the first time the meter
    // meets it, the bound of work grows by kWalkCopiesPerShape times their work.
    void MeetShape(const void* shape, int64_t edges);
    // Where the walks stand: a drawing that is abandoned and done again another way (a filtered
    // clip drawn without its filters) rewinds to where it started, so that what it counted is not
    // counted twice. What it left out no longer counts as left out, but results measured across
    // the rewind are not taken as whole.
    struct Mark {
        int64_t visited = 0;
        int64_t work = 0;
        int64_t refused = 0;
    };
    Mark Now() const { return Mark{visited_, work_, refused_}; }
    void Rewind(const Mark& mark);
    // The list the operation starts from: the first call on a meter grows the bound by
    // kepWalkBound::perCharacter for each of its characters; later calls (lists met inside the
    // walk) add nothing.
    void Begin(size_t characters);
    // The walk is about to walk the characters a holder shows at a frame (a clip's frame, the
    // glyphs of a text's clip): the first time it meets that holder and frame, the bound grows
    // by kepWalkBound::perCharacter for each of them.
    void Meet(const void* holder, uint16_t frame, size_t characters);
    // A part of a walk answered empty without the meter: a clip met inside itself, or past the
    // nesting limit. Only results measured while nothing was refused or cut are kept.
    void NoteCut() { ++cuts_; }

    const kepWalkBound& Settings() const { return settings_; }
    int64_t Visited() const { return visited_; }
    int64_t Bound() const { return bound_; }
    int64_t Work() const { return work_; }
    int64_t WorkBound() const { return workBound_; }
    // Visits refused past the bound: what the walks of the operation left out.
    int64_t Refused() const { return refused_; }
    bool LeftOut() const { return refused_ > 0; }
    // Grows with every refusal and cut: a result measured while it did not change is whole.
    uint64_t Incomplete() const { return uint64_t(refused_) + cuts_; }

    // The bounds of a clip object measured in this operation ("what": a measure the caller
    // names, e.g. a bounds mode), when kept; null otherwise. An object that died and whose memory
    // a new object took is told apart by its unique id.
    const RECT* FindKept(const kepObj& clip, int32_t what) const;
    void Keep(const kepObj& clip, int32_t what, const RECT& bounds);
    // Measures kept per clip at most.
    static constexpr int32_t kKeptMeasures = 8;

private:
    struct Kept {
        uint64_t uniqueId = 0;
        uint32_t have = 0;  // bit per measure
        RECT bounds[kKeptMeasures];
    };
    kepWalkBound settings_;
    // Grows both bounds for characters met.
    void Grow(size_t characters);
    int64_t bound_ = 0;
    int64_t visited_ = 0;
    int64_t workBound_ = 0;
    int64_t work_ = 0;
    int64_t characters_ = 0;  // met so far
    int64_t refused_ = 0;
    uint64_t cuts_ = 0;
    bool begun_ = false;
    std::unordered_set<uint64_t> met_;
    std::unordered_set<const void*> shapes_;
    std::unordered_map<const kepObj*, Kept> kept_;
};

// Makes a meter the calling thread's current one for the scope's span.
class kepWalkScope {
public:
    // The meter current on this thread, or, when none is, a new one of the default bound.
    kepWalkScope();
    // The given meter, whatever is current (that one is current again afterwards): for an
    // operation whose caller reads what the walks left out.
    explicit kepWalkScope(kepWalkMeter& meter);
    ~kepWalkScope();
    kepWalkScope(const kepWalkScope&) = delete;
    kepWalkScope& operator=(const kepWalkScope&) = delete;

    kepWalkMeter& Meter() const { return *m_meter; }

private:
    std::optional<kepWalkMeter> m_own;
    kepWalkMeter* m_meter = nullptr;
    kepWalkMeter* m_previous = nullptr;
    bool m_installed = false;
};

// The calling thread's current meter; null outside every scope.
kepWalkMeter* CurrentWalkMeter();
