/*
 * Connects the timeline to the library and to the data keeper. New keys come from one shared
 * factory and are filled in by NewCharacterKey, while the small view functions turn a clip's
 * current frame and layer index into pointers the data keeper can ask for. ReadDocument fills a
 * local scene first and hands its contents over only once the whole body has been read.
 */
#include "timeline/keeper.h"

#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/document.h"
#include "model/library.h"
#include "model/video.h"

std::unique_ptr<kepCharacterKey> kepSWFLibFactory::CreateCharacterKey() { return std::make_unique<kepCharacterKey>(); }

kepSWFLibFactory& kepSWFLibFactory::Instance() {
    static kepSWFLibFactory factory;
    return factory;
}

std::unique_ptr<kepCharacterKey> NewCharacterKey(kepFrameClip* clip, kepObj* object, const kepMatrix& m,
                                                 const kepCxform& c) {
    auto key = kepSWFLibFactory::Instance().CreateCharacterKey();
    key->SetObject(object);
    key->clip = clip;
    key->matrix = m;
    key->cxform = c;
    if (object && object->IsKindOf(kepObjVideo)) {
        const auto* video = static_cast<const kepVideo*>(object);
        // A pixel is 20 twips, so half the size is the pixel size times 10: a width of 320 gives
        // 3200. The product is taken in 64 bits.
        key->centreX = static_cast<int32_t>(int64_t{video->width} * 10);
        key->centreY = static_cast<int32_t>(int64_t{video->height} * 10);
    }
    return key;
}

namespace {
int32_t ClipCurrentFrame(const kepMovieClip& clip) { return clip.currentFrame; }

kepLayer* ClipCurrentLayer(const kepMovieClip& clip) {
    const int32_t i = clip.GetCurrentLayerIndex();
    if (i < 0 || i >= static_cast<int32_t>(clip.layers.size())) return nullptr;
    return clip.layers[static_cast<size_t>(i)].get();
}

kepFrameClip* LayerFrameClip(kepLayer& layer, int32_t frame) {
    // The range is tested before narrowing, since 65536 would wrap to 0 and answer with the first
    // clip.
    if (frame < 0 || frame > 0xFFFF) return nullptr;
    return layer.GetFrameClip(static_cast<uint16_t>(frame));
}
}  // namespace

void InstallKeeperClipView() {
    kepDataKeeper::GetInstance()->SetHooks({&ClipCurrentFrame, &ClipCurrentLayer, &LayerFrameClip});
}

void WriteDocument(oBinStream& out, kepLibrary& library, kepScene& scene) {
    WriteDocumentBody(out, library, [&scene](oBinStream& o) { scene.Write(o); });
}

bool ReadDocument(iBinStream& in, uint8_t major, uint8_t minor, kepLibrary& library, kepScene& scene,
                  std::string* error) {
    kepScene read;
    const bool ok = ReadDocumentBody(in, major, minor, library, error, [&read](iBinStream& i) { read.Read(i); });
    if (!ok) {
        // The keys of a failed read die with it, before the objects they place are discarded.
        scene.layers.clear();
        scene.action.reset();
        return false;
    }
    scene.layers.clear();
    scene.layers = std::move(read.layers);
    // The layers must point at scene, because the local one they were read into dies on return.
    for (auto& l : scene.layers) l->owner = &scene;
    scene.name = read.name;
    scene.currentFrame = read.currentFrame;
    scene.layerCounter = read.layerCounter;
    scene.reserved = read.reserved;
    scene.action = std::move(read.action);
    scene.horizontalGuides = std::move(read.horizontalGuides);
    scene.verticalGuides = std::move(read.verticalGuides);
    // Set once the layers are in place, as the index counts into them.
    scene.SetCurrentLayerIndex(read.GetCurrentLayerIndex());
    return true;
}
