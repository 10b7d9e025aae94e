#pragma once
// The export fixture shared by the app tests and the export benchmark: one frame of a 550 x 400
// stage holding an opaque shape, a linear gradient, a bitmap fill (a PNG image of the library), a
// text in DejaVu Sans (left out when the font is not installed) and a 50 % red fill, and the
// picture the rasteriser itself draws of it, which every exported file must reproduce.

#include <png.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "model/image.h"
#include "model/library.h"
#include "render/device.h"
#include "tests/render/render_test_util.h"
#include "tests/text/font_fixtures.h"
#include "text/text.h"
#include "timeline/charkey.h"
#include "timeline/timeline.h"

namespace export_fixture {

inline constexpr int32_t kStageWidth = 550;
inline constexpr int32_t kStageHeight = 400;

struct Document {
    kepLibrary library;
    kepCharacterKey textKey;
    kepCharacterList frame;
    bool hasText = false;
};

inline std::unique_ptr<kepShape> Filled(std::unique_ptr<kepFillStyle> fill, int32_t l, int32_t t, int32_t r,
                                        int32_t b) {
    auto s = std::make_unique<kepShape>();
    s->AddFillStyle(std::move(fill));
    render_test::SetPolys(*s, {render_test::Rect(l, t, r, b)});
    return s;
}

// Builds the frame (twips): the shapes left to right along the top, the text below them, and the
// 50 % red square at (5000, 5000) - (7000, 7000), which covers the stage pixels 250 ... 349.
inline std::unique_ptr<Document> Make() {
    RegisterTimelineTypes();
    RegisterTextTypes();
    auto doc = std::make_unique<Document>();
    using render_test::Solid;
    doc->frame.push_back(std::make_unique<kepCharacter>(Filled(Solid(0, 128, 0), 200, 200, 2200, 2200)));

    auto gradient = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    gradient->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 255, 0)));
    gradient->gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255)));
    gradient->gradientMatrix = kepMatrix(0.1f, 0.1f, 0, 0, 3400, 1200);  // 1638 twips wide
    doc->frame.push_back(std::make_unique<kepCharacter>(Filled(std::move(gradient), 2600, 200, 4200, 2200)));

    // A 4 x 4 picture of four coloured quarters, one texel to 10 stage pixels.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool right = x >= 2, bottom = y >= 2;
            rgba.insert(rgba.end(), {uint8_t(right ? 255 : 0), uint8_t(bottom ? 255 : 0), uint8_t(right && bottom ? 0 : 200), 255});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
    png.resize(size);
    kepImage* picture = doc->library.Add(std::make_unique<kepImage>());
    picture->SetData(std::move(png), kepImage::kPng);
    auto bitmap = std::make_unique<kepFillStyle>(kepFillClippedBitmap);
    bitmap->image = picture;
    bitmap->bitmapMatrix = kepMatrix(200.0f, 200.0f, 0, 0, 4600, 200);
    doc->frame.push_back(std::make_unique<kepCharacter>(Filled(std::move(bitmap), 4600, 200, 6200, 1800)));

    if (fonttest::FileExists(fonttest::kDejaVuSans)) {
        kepText* text = doc->library.Add(std::make_unique<kepText>());
        text->textType = kepTextEdit;
        text->editInfo.font = doc->library.GetFont(u"DejaVu Sans", false, false);
        if (text->editInfo.font != nullptr) {
            text->editInfo.height = 600;
            text->editInfo.initialText = u"Logo";
            text->bounds = RECT{0, 0, 6000, 1000};
            text->UpdateLayout();
            text->UpdateRecords();
            doc->textKey.SetObject(text);
            doc->frame.push_back(
                std::make_unique<kepCharacter>(&doc->textKey, kepMatrix(1, 1, 0, 0, 400, 2600), kepCxform()));
            doc->hasText = true;
        }
    }

    doc->frame.push_back(std::make_unique<kepCharacter>(Filled(Solid(255, 0, 0, 128), 5000, 5000, 7000, 7000)));
    return doc;
}

// The rasteriser's own picture of the frame at width x height over the stage colour (COLORREF
// layout) with alpha 0, as the export must draw it.
inline std::unique_ptr<CVGDevice> Draw(const Document& doc, int32_t stageColour, int32_t width, int32_t height) {
    auto d = std::make_unique<CVGDevice>();
    if (!d->Create(width, height)) return nullptr;
    const uint32_t c = uint32_t(stageColour);
    d->background = kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0);
    d->Clear();
    const float scale = float(width) / float(kStageWidth);
    d->DrawCharacterList(doc.frame, kepMatrix(scale, scale, 0, 0, 0, 0), kepCxform());
    return d;
}

}  // namespace export_fixture
