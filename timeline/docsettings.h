#pragma once
// The document's settings record: stage size and colour, the named numbers carried from file to
// file, and the root scene. The document owns the active record and hands it to the editor and
// to the commands that change the stage.
// Thread safety: none; user-interface thread only, like the document that owns it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "timeline/movieclip.h"

struct DocSettings {
    DocSettings();
    ~DocSettings() noexcept;
    DocSettings(const DocSettings&) = delete;
    DocSettings& operator=(const DocSettings&) = delete;

    // Stage size in pixels.
    int32_t canvasWidth = 550;
    int32_t canvasHeight = 400;
    // Stage colour in COLORREF layout (red in the lowest byte, then green, then blue); the
    // highest byte is kept as stored. -1 is white.
    int32_t background = -1;
    // Named numbers, keyed by UTF-8 text, ordered by byte value.
    std::map<std::string, double> properties;
    // The document's root scene; never null.
    std::unique_ptr<kepScene> scene;
};
