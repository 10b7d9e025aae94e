#pragma once
// The layer-type names of the user-interface language (string-table texts 172 to 181), read by
// the model as plain UTF-8 strings: new layer names, mask layers, new symbol names and the layers
// of imported timelines. English until the application loads its language.
// Thread safety: reading the names may run on several threads at once; loading a language needs
// the names to itself.

#include <array>
#include <string>

enum class LayerTypeNameId : int {
    Layer = 172,
    MaskLayer = 173,
    MaskedLayer = 174,
    DummyLayer = 175,
    ActionLayer = 176,
    StreamSoundLayer = 177,
    EventSoundLayer = 178,
    LabelLayer = 179,
    Symbol = 180,
    Effect = 181,
};

inline constexpr int kFirstLayerTypeName = 172;
inline constexpr int kLayerTypeNameCount = 10;

// The English texts, in string-table order.
const std::array<std::string, kLayerTypeNameCount>& EnglishLayerTypeNames();

// The current text; an id outside 172..181 yields an empty string.
const std::string& LayerTypeName(LayerTypeNameId id);
const std::string& LayerTypeName(int stringId);

// Replaces the texts (UTF-8, in string-table order). Called once at start-up, before any reader
// or worker thread runs.
void LoadLayerTypeNames(const std::array<std::string, kLayerTypeNameCount>& names);
