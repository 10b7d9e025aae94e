#include "app/document/documentfile.h"

#include <algorithm>

#include "model/binstream.h"
#include "platform/errors.h"
#include "timeline/keeper.h"
#include "timeline/mcobj.h"

namespace {

// Each property takes at least its key's length field and the double.
constexpr uint32_t kMinPropertyBytes = 4 + 8;

// The magic string, raw: the narrow form (u32 length and bytes) or the wide form (u32 0xFFFFFFFF,
// u32 unit count, UTF-16 units). True when it is exactly the nine characters.
bool ReadMagic(iBinStream& in) {
    uint32_t length = 0;
    in.ReadU32(length);
    if (length == 0xFFFFFFFFu) {
        uint32_t units = 0;
        in.ReadU32(units);
        if (units != kDocumentMagic.size()) return false;
        in.Require(uint64_t{units} * 2);
        for (char c : kDocumentMagic) {
            uint16_t u = 0;
            in.ReadU16(u);
            if (u != static_cast<unsigned char>(c)) return false;
        }
        return true;
    }
    if (length != kDocumentMagic.size()) return false;
    char magic[9];
    in.Require(length);
    in.ReadBytes(reinterpret_cast<uint8_t*>(magic), length);
    return std::string_view(magic, 9) == kDocumentMagic;
}

int32_t ClampStageSize(int32_t v) { return std::clamp(v, kMinStageSize, kMaxStageSize); }

}  // namespace

DocumentReadResult ReadDocumentBytes(const uint8_t* data, size_t size, bool reattachKeys, uint64_t shapeWork) {
    DocumentReadResult r;
    if (size < kMinDocumentFileSize) {
        r.error = DocumentReadError::kTooShort;
        r.detail = "shorter than the smallest document";
        return r;
    }
    if (size > UINT32_MAX) {
        r.error = DocumentReadError::kDamaged;
        r.detail = "larger than a document stream can hold";
        return r;
    }
    auto library = std::make_unique<kepLibrary>();
    auto settings = std::make_unique<DocSettings>();
    iBinStream in(library.get());
    in.SetBorrowedBuffer(static_cast<uint32_t>(size), data);  // the caller's bytes outlive the stream
    in.SetShapeWorkLeft(shapeWork);
    try {
        if (!ReadMagic(in)) {
            r.error = DocumentReadError::kBadMagic;
            r.detail = "not the document magic";
            return r;
        }
    } catch (const DamagedDataError& e) {
        r.error = DocumentReadError::kBadMagic;
        r.detail = "magic past the end: " + e.detail();
        return r;
    }
    try {
        in.ReadByte(r.fileVersion).ReadByte(r.versionMajor).ReadByte(r.versionMinor);
        int32_t width = 0, height = 0, background = 0;
        in.ReadInt(width).ReadInt(height).ReadInt(background);
        settings->canvasWidth = ClampStageSize(width);
        settings->canvasHeight = ClampStageSize(height);
        settings->background = background;
        if (r.fileVersion == kDocumentFileVersion) {
            int32_t count = 0;
            in.ReadInt(count);
            if (count > 0 && static_cast<uint32_t>(count) > in.Remaining() / kMinPropertyBytes)
                throw DamagedDataError("property count past the end of the file");
            for (int32_t i = 0; i < count; ++i) {
                std::string key;
                double value = 0;
                in.ReadString(key).ReadDouble(value);
                settings->properties.insert_or_assign(std::move(key), value);
            }
        }
    } catch (const DamagedDataError& e) {
        r.error = DocumentReadError::kDamaged;
        r.detail = "header: " + e.detail();
        return r;
    }
    std::string error;
    if (!ReadDocument(in, r.versionMajor, r.versionMinor, *library, *settings->scene, &error)) {
        r.error = DocumentReadError::kDamaged;
        r.detail = "body: " + error;
        return r;
    }
    FlattenLayers(*settings->scene, *library, reattachKeys);
    r.shapesLeftEmpty = in.GetShapesLeftEmpty();
    r.library = std::move(library);
    r.settings = std::move(settings);
    return r;
}

void WriteDocumentFile(oBinStream& out, const DocSettings& settings, kepLibrary& library) {
    out.WriteString(std::string(kDocumentMagic));
    out.WriteByte(kDocumentFileVersion).WriteByte(kDocVersionMajor).WriteByte(kDocVersionMinor);
    out.WriteInt(settings.canvasWidth).WriteInt(settings.canvasHeight).WriteInt(settings.background);
    out.WriteInt(static_cast<int32_t>(settings.properties.size()));
    for (const auto& [key, value] : settings.properties) out.WriteString(key).WriteDouble(value);
    WriteDocument(out, library, *settings.scene);
}

void FlattenLayers(kepScene& scene, kepLibrary& library, bool reattachKeys) {
    if (scene.layers.empty()) {
        std::string name;
        scene.NewLayerName(name);
        scene.AddLayer(std::make_unique<kepLayer>(name, 1));
    }
    kepLayer* last = scene.layers.back().get();
    if (last->clips.empty()) last->InsertFrameClipAtStart(std::make_unique<kepFrameClip>(0, 1));
    kepFrameClip* target = last->clips.front().get();
    // A drawing becomes a shape clip object placed where it was drawn.
    auto placeDrawing = [&](std::unique_ptr<kepShape> shape) {
        kepMCObj* drawing = library.Add(std::make_unique<kepMCObj>(std::move(shape)));
        target->AddInstance(drawing, kepMatrix(), kepCxform(), 0, nullptr);
    };
    // What a hidden layer holds at frame 0 never showed and does not come onto the stage: its
    // keys go with their layer (the objects they place stay in the library), its drawing becomes
    // a shape clip object of the library, placed nowhere.
    auto keepDrawingUnplaced = [&](kepFrameClip& clip) {
        if (!clip.IsShapeEmpty()) library.Add(std::make_unique<kepMCObj>(clip.TakeShape()));
    };
    if (!last->visible) {
        keepDrawingUnplaced(*target);
        target->keys.clear();
    }
    bool targetDrawingPlaced = target->IsShapeEmpty();
    for (size_t li = scene.layers.size(); li-- > 0;) {
        kepLayer& layer = *scene.layers[li];
        const bool removed = &layer != last;
        for (auto& clip : layer.clips) {
            if (reattachKeys) {
                for (auto& key : clip->keys)
                    if (kepObj* obj = key->GetObject()) key->SetObject(obj);
            }
            if (clip.get() == target || !kepFrameClipContains(*clip, 0)) continue;
            if (!layer.visible) {
                if (removed) keepDrawingUnplaced(*clip);
                continue;
            }
            const bool drawing = removed && !clip->IsShapeEmpty();
            if (clip->keys.empty() && !drawing) continue;
            // What this clip shows goes over the target's drawing: that drawing keeps its place
            // below it as an object of its own.
            if (!targetDrawingPlaced) {
                placeDrawing(target->TakeShape());
                targetDrawingPlaced = true;
            }
            for (auto& key : clip->keys) {
                key->clip = target;
                target->keys.push_back(std::move(key));
            }
            clip->keys.clear();
            if (drawing) placeDrawing(clip->TakeShape());
        }
    }
    scene.layers.erase(scene.layers.begin(), scene.layers.end() - 1);
    // The one layer left is where everything is drawn and edited: shown and not locked.
    last->visible = true;
    last->faded = false;
    scene.SetCurrentLayerIndex(0);
}
