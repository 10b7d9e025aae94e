#pragma once
// Pictures of a document's stage as colours over white, to compare the program's own drawing
// with a PNG it wrote or an outside renderer drew.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/document/exportimage.h"
#include "codec/png_glue.h"
#include "render/device.h"
#include "timeline/charkey.h"
#include "timeline/docsettings.h"
#include "timeline/movieclip.h"

namespace stagepicture {

using Rgb = std::array<int, 3>;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The program's own picture of the scene's first frame at stage size over a white stage.
inline Picture OurPicture(DocSettings& settings) {
    kepCharacterList frame;
    settings.scene->CollectCharacters(frame, kepFrameRange{});
    CVGDevice device;
    Picture p;
    if (!RenderExportPicture(frame, settings.canvasWidth, 0xFFFFFF, settings.canvasWidth, settings.canvasHeight, device))
        return p;
    const std::vector<uint8_t> rgba = ExportPixelsRgba(device, 0xFFFFFF, false);
    p.width = device.Width(), p.height = device.Height();
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) p.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return p;
}

// A PNG file's pixels over white.
inline bool PictureOfPng(const std::string& path, Picture& out) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    DecodedImage32 image;
    if (!DecodePngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image)) return false;
    out.width = int32_t(image.width), out.height = int32_t(image.height);
    for (uint32_t v : image.pixels) {
        const int a = int(v >> 24);
        Rgb c;
        for (int k = 0; k < 3; ++k) c[k] = (int((v >> (16 - 8 * k)) & 0xFF) * a + 255 * (255 - a) + 127) / 255;
        out.pixels.push_back(c);
    }
    return true;
}

}  // namespace stagepicture
