// Reads a whole document body from arbitrary bytes: the library section (clip objects, morph
// shapes of old libraries, placed objects) and the root scene. Input: the document version (major
// byte, minor byte), then the body. A document that reads cleanly answers the frame queries (bounds,
// characters, hit tests), is written back and read again.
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
        RegisterObjectType(kPlacedType, &MakePlaced);
        return true;
    }();
    (void)registered;
    if (size < 2 || size - 2 > (1u << 22)) return 0;
    kepLibrary lib;
    kepScene scene;
    {
        iBinStream in(&lib);
        in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
        if (!ReadDocument(in, data[0], data[1], lib, scene)) return 0;
    }
    const uint16_t frames = scene.GetFrameCount();
    for (uint16_t f = 0; f < frames && f < 8; ++f) {
        kepCharacterList list;
        scene.CollectCharacters(list, kepFrameRange{f, 3, f, true});
        RECT r{};
        scene.GetLayersBounds(&r, f);
        (void)list.HitTest(THitPoint(POINT{5, 5}, kepMatrix()));
        for (const auto& layer : scene.layers) (void)layer->GetFrameClip(f);
    }
    for (size_t i = 0; i < lib.GetCount(); ++i) {
        RECT r{};
        lib.GetAt(i)->GetBounds(&r);
    }
    oBinStream out;
    WriteDocument(out, lib, scene);
    const auto bytes = out.ToVector();
    kepLibrary lib2;
    kepScene back;
    iBinStream again(&lib2);
    again.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    if (!ReadDocument(again, kDocVersionMajor, kDocVersionMinor, lib2, back)) std::abort();
    if (!again.AtEnd() || back.layers.size() != scene.layers.size() || lib2.GetCount() != lib.GetCount()) std::abort();
    return 0;
}
