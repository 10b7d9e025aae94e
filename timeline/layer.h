#pragma once
// A layer is one row of a timeline: a named run of frame clips that tile its frames without gaps
// from frame 0, four flags, and guide paths. It answers which clip covers a frame, collects the
// characters of a range of frames with onion-skin fading, and inserts, splits and removes clips
// keeping the tiling.
//
// Record: u32 number; name; bools visible, faded, third flag, masked; u32 clip count and the
// clips; u32 guide-path count, each an i32 node count and (i32 kind, x, y) per node.
//
// Thread safety: a layer is used by one thread at a time; const functions may run on several
// threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/bezier.h"
#include "timeline/frameclip.h"

class kepMovieClip;

// A range of frames whose characters are collected.
struct kepFrameRange {
    uint16_t first = 0;
    uint16_t count = 1;
    uint16_t current = 0;
    bool includeHidden = false;
};

class kepLayer {
public:
    explicit kepLayer(const std::string& name = "layer", uint32_t frameCount = 0);
    virtual ~kepLayer() = default;
    kepLayer(const kepLayer&) = delete;
    kepLayer& operator=(const kepLayer&) = delete;

    virtual void Write(oBinStream& out);
    // Appends the clips and guide paths read.
    virtual void Read(iBinStream& in);
    void Clear();
    std::unique_ptr<kepLayer> Clone();

    int32_t GetFrameCount() const;
    bool IsEmpty() const;
    // Index of the clip covering the frame; the clip count when none.
    size_t FindFrameClip(uint16_t frame) const;
    kepFrameClip* GetFrameClip(uint16_t frame) const;
    size_t IndexOf(const kepFrameClip* clip) const;
    void Restack();
    void RestackFrom(size_t index);
    void InsertFrameClip(std::unique_ptr<kepFrameClip> clip, uint16_t frame, bool extendLast);
    void InsertFrameClipAtStart(std::unique_ptr<kepFrameClip> clip);
    // The clip that starts at the frame afterwards; null when no clip covers it.
    kepFrameClip* SplitFrameClip(uint16_t frame);
    // Splits the clip at index at frame, which must lie inside it after its first frame; the
    // keys go on in the new clip after it. Returns the new clip.
    kepFrameClip* SplitFrameClipAt(size_t index, uint16_t frame);
    std::unique_ptr<kepFrameClip> RemoveFrameClip(uint16_t frame);
    void CollectUsedObjects(std::vector<kepObj*>& used) const;
    void CollectCharacters(kepCharacterList& out, const kepFrameRange& range);
    void GetBounds(RECT* out, uint16_t frame);

    std::string name;
    bool current = false;
    bool visible = true;
    bool faded = false;
    bool thirdFlag = false;
    bool masked = false;
    std::vector<std::unique_ptr<kepFrameClip>> clips;
    kepMovieClip* owner = nullptr;  // non-owning
    std::vector<std::unique_ptr<BezierRing>> guides;
    uint32_t number = 0;

private:
    void Append(std::unique_ptr<kepFrameClip> clip);
};

void WriteLayerPointList(const BezierRing& ring, oBinStream& out);
std::unique_ptr<BezierRing> ReadLayerPointList(iBinStream& in);
