#pragma once
// A movie clip is a timeline: an ordered stack of layers (index 0 the top layer), the editor's
// current layer and frame, the counter that names new layers, an optional init action and the
// editor's guide lines. A scene is a movie clip with a name: the document's root.
//
// Record (current layout): u32 layer count and the layers; i32 current layer index; i32 current
// frame; i32 layer counter; u32 reserved; bool has action and the action; u32 count and i32
// horizontal guides; u32 count and i32 vertical guides. Scene: name, then the movie clip record.
// Older layouts (1.0, up to 1.5, up to 1.60) are read.
//
// Thread safety: a movie clip is used by one thread at a time; const functions may run on
// several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline/layer.h"

class kepMCObj;

class kepMovieClip {
public:
    kepMovieClip() = default;
    virtual ~kepMovieClip() = default;
    kepMovieClip(const kepMovieClip&) = delete;
    kepMovieClip& operator=(const kepMovieClip&) = delete;

    virtual void Write(oBinStream& out);
    // Raises DamagedDataError on damaged data.
    virtual void Read(iBinStream& in);

    kepLayer* AddLayer(std::unique_ptr<kepLayer> layer);
    // Inserts at the index of position (appends when position is not a layer of this clip).
    kepLayer* InsertLayer(const kepLayer* position, std::unique_ptr<kepLayer> layer);
    // Below the mask layer named "<Mask layer> <mask>"; the layer comes back when there is none.
    std::unique_ptr<kepLayer> AddMaskLayer(std::unique_ptr<kepLayer> layer, uint16_t mask);
    void NewLayerName(std::string& out);
    static int32_t ParseLayerNumber(const kepLayer& layer);
    kepLayer* FindLayer(const char* name) const;
    int32_t GetLayerIndex(const kepLayer* layer) const;
    int32_t GetCurrentLayerIndex() const { return m_currentLayer; }
    void SetCurrentLayerIndex(int32_t index);
    uint16_t GetFrameCount() const;
    kepFrameClip* FindFrameClipStartingAt(uint16_t frame) const;
    void CollectUsedObjects(std::vector<kepObj*>& used) const;
    void CollectCharacters(kepCharacterList& out, const kepFrameRange& range);
    void GetBounds(RECT* out, uint16_t frame, const kepTransformSpec* spec);
    void GetLayersBounds(RECT* out, uint16_t frame);
    std::unique_ptr<kepMovieClip> Clone();

    std::vector<std::unique_ptr<kepLayer>> layers;
    int32_t currentFrame = 0;
    int32_t layerCounter = 0;
    uint32_t reserved = 0;
    kepMCObj* owner = nullptr;  // non-owning: the clip object; null for a scene
    std::unique_ptr<kepAction> action;
    std::vector<int32_t> horizontalGuides;
    std::vector<int32_t> verticalGuides;

protected:
    void CopyInto(kepMovieClip& target);

private:
    void ReadGuides(iBinStream& in);
    int32_t m_currentLayer = -1;
};

class kepScene : public kepMovieClip {
public:
    void Write(oBinStream& out) override;
    void Read(iBinStream& in) override;
    std::string name;
};
