// Reads a whole scene from arbitrary bytes. Input: the document version (major byte, minor byte),
// then the scene record. A scene that reads cleanly answers the frame queries, is written back
// and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/binstream.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "timeline/timeline.h"

namespace {
// The plain object the scene tests place (a bare kepObj of a test type code).
constexpr uint16_t kPlacedType = 0x7E12;
std::unique_ptr<kepObj> MakePlaced() { return std::make_unique<kepObj>(kPlacedType); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterTimelineTypes();
        RegisterObjectType(kPlacedType, &MakePlaced);
        return true;
    }();
    (void)registered;
    if (size < 2 || size - 2 > (1u << 22)) return 0;
    kepLibrary lib;
    kepScene scene;
    {
        iBinStream in(&lib);
        in.SetVersion(data[0], data[1]);
        in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
        try {
            scene.Read(in);
        } catch (const DamagedDataError&) {
            return 0;
        }
    }
    const uint16_t frames = scene.GetFrameCount();
    for (uint16_t f = 0; f < frames && f < 8; ++f) {
        kepCharacterList list;
        scene.CollectCharacters(list, kepFrameRange{f, 3, f, true});
        RECT r{};
        scene.GetLayersBounds(&r, f);
        for (const auto& layer : scene.layers) (void)layer->GetFrameClip(f);
    }
    oBinStream out;
    scene.Write(out);
    const auto bytes = out.ToVector();
    kepLibrary lib2;
    iBinStream again(&lib2);
    again.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepScene back;
    try {
        back.Read(again);
    } catch (const DamagedDataError&) {
        std::abort();
    }
    if (!again.AtEnd() || back.layers.size() != scene.layers.size()) std::abort();
    return 0;
}
