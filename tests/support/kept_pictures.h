#pragma once
// Shared by the tests of the canvas's kept pictures of filtered placements: the canvas's back
// buffer beside a fresh drawing of the whole frame made without any kept picture, and the bytes of
// document files of filtered squares to open over one another.

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/document/documentfile.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/library.h"
#include "render/device.h"
#include "render/keptpictures.h"
#include "tests/support/effect_documents.h"
#include "timeline/docsettings.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace kept_pictures {

// Where the back buffer the canvas shows differs from a fresh drawing of the whole view.
struct Difference {
    size_t pixels = 0;
    size_t x = 0, y = 0;  // the first differing pixel, when any
};

// The editor's back buffer beside a fresh drawing of the whole view made with the kept pictures
// detached (the way exports draw); the canvas keeps showing its own picture afterwards, so later
// steps go on drawing piece by piece over it.
inline Difference BackBufferAgainstFresh(TShapeEditor& ed) {
    CVGDevice& device = *ed.GetDevice();
    const size_t w = size_t(device.Width()), n = w * size_t(device.Height());
    const auto* bits = reinterpret_cast<const uint32_t*>(device.Bits());
    const std::vector<uint32_t> shown(bits, bits + n);
    KeptPictures* kept = device.keptPictures;
    device.keptPictures = nullptr;
    ed.InvalidateView();
    const std::vector<uint32_t> fresh(bits, bits + n);
    device.keptPictures = kept;
    std::memcpy(device.Bits(), shown.data(), n * sizeof(uint32_t));
    Difference d;
    for (size_t i = 0; i < n; ++i)
        if (shown[i] != fresh[i]) {
            if (d.pixels++ == 0) d.x = i % w, d.y = i / w;
        }
    return d;
}

// The bytes of a document file of a 380 x 280 stage with one square symbol of 50 px in `colour`,
// placed at each logical point of `at`, each placement with a glow, a drop shadow and a bevel.
inline std::vector<uint8_t> FilteredSquaresDocument(kepColor colour, const std::vector<std::pair<int32_t, int32_t>>& at) {
    RegisterTimelineTypes();
    kepLibrary library;
    DocSettings settings;
    settings.canvasWidth = 380, settings.canvasHeight = 280;
    settings.scene = std::make_unique<kepScene>();
    settings.scene->AddLayer(std::make_unique<kepLayer>("only", 1));
    settings.scene->SetCurrentLayerIndex(0);
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = colour;
    shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
    kepObj* square = library.Add(std::make_unique<kepMCObj>(std::move(shape)));
    for (const auto& [x, y] : at) {
        kepCharacterKey* key = settings.scene->layers[0]->clips[0]->AddInstance(
            square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        for (const auto& f : effect_docs::GlowShadowBevel(1, 5, 5))
            key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
    }
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    settings.scene.reset();  // the keys go before the objects they place
    return out.ToVector();
}

}  // namespace kept_pictures
