#pragma once
// The shape tween of a frame clip: the in-between drawing of one frame between the clip's drawing
// and the next clip's drawing. The expensive work (edge sets, loops and paths, pairing, edge
// correspondence) is kept in a cache inside the clip's kepShapeTweenState; a later frame of an
// unchanged clip only interpolates styles and edges. Optional hint pairs steer which parts of the
// two drawings correspond; they are stored in the clip's record (u32 count, then four doubles per
// hint: start x, start y, end x, end y, little-endian).
//
// In-between coordinates, colour channels, widths and translations are truncated toward zero.
//
// Thread safety: a state belongs to one thread at a time; different states may be tweened on
// several threads at once (nothing is shared but an atomic id counter).

#include <cstdint>
#include <memory>
#include <vector>

#include "tween/shapetween_elements.h"

class kepShape;
class oBinStream;
class iBinStream;
class kepShapeTweenState;

// Most hints a clip holds.
inline constexpr size_t kMaxTweenHints = 255;

class CKPTweenCache {
public:
    CKPTweenCache(CKPEdgeSet* startSet, CKPEdgeSet* endSet, kepShapeTweenState* state);
    ~CKPTweenCache();
    CKPTweenCache(const CKPTweenCache&) = delete;
    CKPTweenCache& operator=(const CKPTweenCache&) = delete;

    // Deletes both planar maps and both morph shapes.
    void Release();
    // Brings the cache up to date and appends the in-between styles to target.
    void Prepare(kepShape& target, double ratio, bool& hintsChanged);
    // Writes the in-between edges into target (after Prepare with the same ratio).
    void MakeShape(kepShape& target, double ratio);

    std::unique_ptr<CKPMorphShape> startMorph, endMorph;
    std::unique_ptr<CKPPlanarMap> startPlanar, endPlanar;
    CKPEdgeSet* startSet = nullptr;       // owned by the state
    CKPEdgeSet* endSet = nullptr;         // owned by the state
    kepShapeTweenState* state = nullptr;  // the owning state
};

class kepShapeTweenState {
public:
    kepShapeTweenState() = default;
    ~kepShapeTweenState();
    kepShapeTweenState(const kepShapeTweenState&) = delete;
    kepShapeTweenState& operator=(const kepShapeTweenState&) = delete;

    // The start drawing changed (the tween of this clip starts from it).
    void MarkStartChanged() {
        if (startSet) startSet->geometryChanged = true;
    }
    // The end drawing changed (the tween of the previous clip ends in it).
    void MarkEndChanged() {
        if (endSet) endSet->geometryChanged = true;
    }
    std::vector<CKPTweenHint*> HintList() const;

    std::vector<std::unique_ptr<CKPTweenHint>> hints;
    bool hintsChanged = false;
    std::unique_ptr<CKPTweenCache> cache;
    std::unique_ptr<CKPEdgeSet> startSet, endSet;
    uint32_t frameCount = 60;
    uint32_t frameIndex = 30;

    // How often the sides were planarized and the elements paired (for tests and tuning).
    uint32_t planarizeCount = 0;
    uint32_t pairCount = 0;
};

// The ratio of frame index i of a clip of n frames: 1.0 for the last frame, 0.0 for the first,
// else (i + 1) / n.
double ShapeTweenRatio(uint32_t frameIndex, uint32_t frameCount);

// The in-between drawing at the state's frame index, or null when a shape is null or yields no
// edge. A shape may be normalized in place (always when its edge set is built).
std::unique_ptr<kepShape> ShapeTweenFrame(kepShape* start, kepShape* end, kepShapeTweenState& state);

// A new hint at the point on both sides, or null when the list holds 255 hints already.
CKPTweenHint* AddTweenHint(kepShapeTweenState& state, CKPPoint point);
void FreeTweenHints(kepShapeTweenState& state);
// The hint record.
void WriteTweenHints(oBinStream& out, const kepShapeTweenState& state);
// Replaces the hints by the record's; hints past the 255th and hints with a coordinate that is
// not finite are skipped. A count beyond the bytes left raises DamagedDataError (no hint is
// changed then). Marks every hint moved and the state's hints changed.
void ReadTweenHints(iBinStream& in, kepShapeTweenState& state);
