#pragma once
// The colour-scheme catalogue the Colors pane offers: hues (a name and a sample colour), categories
// (a name and a small picture) and schemes (four colours tagged with one hue and any number of
// ";"-terminated category names). Read once from the XML file "Effects/color.scheme" of the program
// folder with TinyXML-2; never written. Attributes are UTF-8 and kept so.
// The reader is bounded: the file at most kMaxSchemeFileBytes, a category picture at most
// kMaxGroupHexChars hexadecimal digits; invalid entries are skipped without using a scheme id.
// Thread safety: the process-wide catalogue belongs to the user-interface thread; a separate
// ColorSchemeLibrary object may be used on any one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/colorhelpers.h"

struct ColorSchemeHue {
    std::string desc;
    ColorRef color = 0;
};

struct ColorSchemeGroup {
    std::string desc;
    std::vector<uint8_t> image;  // an image file (PNG, GIF), typically 16 x 16
};

struct ColorScheme {
    int32_t id = 0;  // 1-based among the accepted schemes, in file order
    ColorRef main = 0, sub1 = 0, sub2 = 0, sub3 = 0;
    std::string hue;
    std::string group;  // category names, each followed by ";"
};

inline constexpr size_t kMaxSchemeFileBytes = size_t{16} << 20;
inline constexpr size_t kMaxGroupHexChars = size_t{64} << 10;
// The largest category picture decoded, in pixels.
inline constexpr uint64_t kMaxGroupImagePixels = uint64_t{256} * 256;

// "RRGGBB" to a COLORREF: exactly six characters; a character that is not a hexadecimal digit
// counts as 0.
std::optional<ColorRef> ParseSchemeColor(std::string_view text);
// An even number of hexadecimal digits (at most kMaxGroupHexChars) to bytes; anything else none.
std::optional<std::vector<uint8_t>> ParseSchemeHexBytes(std::string_view text);
// True when the ";"-separated list holds the name as a whole entry.
bool SchemeGroupHas(std::string_view groups, std::string_view name);

class ColorSchemeLibrary {
public:
    // The process-wide catalogue, created empty on first use.
    static ColorSchemeLibrary* Create();
    // Deletes the catalogue and forgets it.
    static void Destroy();

    // Reads the file (UTF-8 path). False, the catalogue unchanged, when it cannot be read or parsed
    // or lacks "category" or "schema_list".
    bool Load(const std::string& path);
    // The same over the file's bytes.
    bool LoadFromMemory(std::string_view xml);
    // Appends copies of the schemes of the hue (or every hue for "All", any case) and the category
    // (or every category for "All"), in catalogue order. Category names match whole.
    void Filter(std::vector<ColorScheme>& out, std::string_view hue, std::string_view category) const;

    const std::vector<ColorSchemeHue>& Hues() const { return hues_; }
    const std::vector<ColorSchemeGroup>& Groups() const { return groups_; }
    const std::vector<ColorScheme>& Schemes() const { return schemes_; }

private:
    int32_t counter_ = 0;
    std::vector<ColorSchemeHue> hues_;
    std::vector<ColorSchemeGroup> groups_;
    std::vector<ColorScheme> schemes_;
};

// A category picture decoded (PNG or GIF, at most kMaxGroupImagePixels) into 0xAARRGGBB pixels;
// none when it cannot be decoded.
struct SchemeGroupPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
std::optional<SchemeGroupPicture> DecodeSchemeGroupImage(const std::vector<uint8_t>& bytes);
