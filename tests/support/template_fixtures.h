#pragma once
// Template documents for the chooser's tests and benchmark: a stage of a given size and colour
// with one solid square shape clip, written as the document writer writes it.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/document/documentfile.h"
#include "timeline/docsettings.h"
#include "model/binstream.h"
#include "model/library.h"
#include "timeline/timeline.h"

namespace templatetest {

// stageColour: 0x00BBGGRR; the square (in pixels) is drawn in squareColour (r, g, b).
inline std::vector<uint8_t> TemplateBytes(int32_t width, int32_t height, int32_t stageColour, int32_t squareX,
                                          int32_t squareY, int32_t squareSize, kepColor squareColour) {
    kepLibrary library;
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = squareColour;
    shape->MakeRect(RECT{0, 0, squareSize * 20, squareSize * 20}, std::move(fill), nullptr);
    auto* clip = library.Add(std::make_unique<kepMCObj>(std::move(shape)));
    DocSettings settings;
    settings.canvasWidth = width;
    settings.canvasHeight = height;
    settings.background = stageColour;
    kepScene& scene = *settings.scene;
    if (scene.layers.empty()) {
        std::string name;
        scene.NewLayerName(name);
        scene.AddLayer(std::make_unique<kepLayer>(name, 1));
    }
    kepMatrix at;
    at.TranslateX = squareX * 20;
    at.TranslateY = squareY * 20;
    scene.layers[0]->clips[0]->AddInstance(clip, at, kepCxform(), 0, nullptr);
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    return out.ToVector();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace templatetest
