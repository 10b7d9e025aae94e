/*
 * Turns the colour-scheme XML into the catalogue's lists of hues, groups and schemes and answers
 * filter queries over them. Load reads the bytes and passes them to LoadFromMemory, which checks
 * the document's outline first, then empties the lists and refills them, dropping bad entries one
 * by one. Group pictures stay encoded in the catalogue until a caller hands their bytes to
 * DecodeSchemeGroupImage.
 */
#include "panels/colorscheme.h"

#include <tinyxml2.h>

#include <cstring>
#include <fstream>

#include "codec/gif_glue.h"
#include "codec/png_glue.h"

namespace {
std::unique_ptr<ColorSchemeLibrary> g_library;

// Gives -1 for a character that is no hexadecimal digit; ParseSchemeColor turns that into 0, while
// ParseSchemeHexBytes rejects the whole text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsAllIgnoringCase(std::string_view s)
{
    return s.size() == 3 && (s[0] == 'a' || s[0] == 'A') && (s[1] == 'l' || s[1] == 'L') &&
           (s[2] == 'l' || s[2] == 'L');
}

const tinyxml2::XMLElement* FirstChildNamed(const tinyxml2::XMLNode* parent, const char* name)
{
    for (const tinyxml2::XMLNode* n = parent->FirstChild(); n != nullptr; n = n->NextSibling())
        if (const tinyxml2::XMLElement* e = n->ToElement(); e != nullptr && std::strcmp(e->Name(), name) == 0)
            return e;
    return nullptr;
}
}  // namespace

std::optional<ColorRef> ParseSchemeColor(std::string_view text)
{
    if (text.size() != 6) return std::nullopt;
    uint32_t channel[3];
    for (size_t i = 0; i < 3; ++i) {
        const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        // A bad digit spoils just its own half of the byte: "1G" gives 1 * 16 + 0 = 16.
        channel[i] = uint32_t((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
    }
    return MakeColorRef(channel[0], channel[1], channel[2]);
}

std::optional<std::vector<uint8_t>> ParseSchemeHexBytes(std::string_view text)
{
    // The length is checked before the reserve, which bounds the allocation. An empty text passes
    // and gives an empty vector, not none.
    if (text.size() % 2 != 0 || text.size() > kMaxGroupHexChars) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return bytes;
}

bool SchemeGroupHas(std::string_view groups, std::string_view name)
{
    // In "Red;Blue;" the entries are characters 0 to 2 and 4 to 7; start then becomes 9, the size,
    // and the loop ends, so the closing ";" makes no empty entry. A last entry without ";" still
    // counts.
    size_t start = 0;
    while (start < groups.size()) {
        size_t end = groups.find(';', start);
        if (end == std::string_view::npos) end = groups.size();
        if (groups.substr(start, end - start) == name) return true;
        start = end + 1;
    }
    return false;
}

ColorSchemeLibrary* ColorSchemeLibrary::Create()
{
    if (!g_library) g_library = std::make_unique<ColorSchemeLibrary>();
    return g_library.get();
}

// Pointers from an earlier Create dangle after this; the next Create starts with an empty
// catalogue that must be loaded again.
void ColorSchemeLibrary::Destroy() { g_library.reset(); }

bool ColorSchemeLibrary::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the stream's fail state, yet gcount still
        // tells how many bytes arrived, so the tail is kept.
        bytes.append(buffer, size_t(in.gcount()));
        if (bytes.size() > kMaxSchemeFileBytes) return false;
    }
    return LoadFromMemory(bytes);
}

bool ColorSchemeLibrary::LoadFromMemory(std::string_view xml)
{
    if (xml.size() > kMaxSchemeFileBytes) return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) return false;
    const tinyxml2::XMLElement* category = FirstChildNamed(root, "category");
    const tinyxml2::XMLElement* schemeList = FirstChildNamed(root, "schema_list");
    if (category == nullptr || schemeList == nullptr) return false;

    // Nothing was changed up to here, so each failure above keeps the old catalogue. From here on
    // a bad entry is skipped and does not fail the load.
    counter_ = 0;
    hues_.clear();
    groups_.clear();
    schemes_.clear();

    if (const tinyxml2::XMLElement* list = FirstChildNamed(category, "hue_list"))
        for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            const char* desc = e->Attribute("desc");
            const char* color = e->Attribute("color");
            if (desc == nullptr || color == nullptr) continue;
            if (auto c = ParseSchemeColor(color)) hues_.push_back({desc, *c});
        }

    if (const tinyxml2::XMLElement* list = FirstChildNamed(category, "group_list"))
        for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            const char* desc = e->Attribute("desc");
            // The picture must be a CDATA section that is the element's very first node; a comment
            // or plain text in front of it gets the group skipped.
            const tinyxml2::XMLNode* first = e->FirstChild();
            const tinyxml2::XMLText* text = first != nullptr ? first->ToText() : nullptr;
            if (desc == nullptr || text == nullptr || !text->CData()) continue;
            const char* value = text->Value();
            if (auto bytes = ParseSchemeHexBytes(value != nullptr ? value : ""))
                groups_.push_back({desc, std::move(*bytes)});
        }

    for (const tinyxml2::XMLElement* e = schemeList->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char* hue = e->Attribute("hue");
        const char* group = e->Attribute("group");
        const char* names[4] = {"main", "sub1", "sub2", "sub3"};
        const char* values[4];
        bool present = hue != nullptr && group != nullptr;
        for (size_t i = 0; i < 4 && present; ++i) present = (values[i] = e->Attribute(names[i])) != nullptr;
        if (!present) continue;
        ColorRef colours[4];
        bool valid = true;
        for (size_t i = 0; i < 4 && valid; ++i) {
            auto c = ParseSchemeColor(values[i]);
            valid = c.has_value();
            if (valid) colours[i] = *c;
        }
        if (!valid) continue;
        ColorScheme s;
        // Counted after all checks have passed, so ids have no gaps and a scheme's id is its index
        // in schemes_ plus 1.
        s.id = ++counter_;
        s.main = colours[0];
        s.sub1 = colours[1];
        s.sub2 = colours[2];
        s.sub3 = colours[3];
        s.hue = hue;
        s.group = group;
        schemes_.push_back(std::move(s));
    }
    return true;
}

void ColorSchemeLibrary::Filter(std::vector<ColorScheme>& out, std::string_view hue, std::string_view category) const
{
    // Apart from the word "All", names compare with their case. The output vector is not cleared,
    // so the results of several calls add up.
    const bool anyHue = EqualsAllIgnoringCase(hue), anyCategory = EqualsAllIgnoringCase(category);
    for (const ColorScheme& s : schemes_) {
        if (!anyHue && s.hue != hue) continue;
        if (!anyCategory && !SchemeGroupHas(s.group, category)) continue;
        out.push_back(s);
    }
}

std::optional<SchemeGroupPicture> DecodeSchemeGroupImage(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return std::nullopt;
    DecodedImage32 image;
    uint16_t w = 0, h = 0;
    uint8_t depth = 0;
    if (ReadPngInfoFromMemory(bytes.data(), bytes.size(), w, h, depth)) {
        // The header's size is checked before the pixels are decoded. Widening to 64 bits matters:
        // uint16_t operands promote to int, and 65535 * 65535 would overflow it.
        if (w == 0 || h == 0 || uint64_t(w) * h > kMaxGroupImagePixels) return std::nullopt;
        if (!DecodePngFromMemory(bytes.data(), bytes.size(), image)) return std::nullopt;
    } else if (IsGifData(bytes.data(), bytes.size())) {
        if (!DecodeGifFromMemory(bytes.data(), bytes.size(), image, kMaxGroupImagePixels)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Callers can rely on pixels holding exactly width * height values, 256 for a 16 x 16 picture.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height)
        return std::nullopt;
    return SchemeGroupPicture{image.width, image.height, std::move(image.pixels)};
}
