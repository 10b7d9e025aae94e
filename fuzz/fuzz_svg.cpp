// A document from arbitrary bytes, exported as SVG: the text must be whole, with a balanced
// element structure, LF line ends and no non-finite numbers, and parse as XML with an svg root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <tinyxml2.h>

#include "app/document/documentfile.h"
#include "export/svgwriter.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace {

// Every element opened is closed in order; "<?...?>" is the declaration.
bool Balanced(std::string_view t) {
    std::vector<std::string_view> open;
    size_t i = 0;
    while ((i = t.find('<', i)) != std::string_view::npos) {
        const size_t end = t.find('>', i);
        if (end == std::string_view::npos) return false;
        std::string_view tag = t.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag.starts_with('?')) continue;
        if (tag.starts_with('/')) {
            if (open.empty() || open.back() != tag.substr(1)) return false;
            open.pop_back();
            continue;
        }
        if (tag.ends_with('/')) continue;
        open.push_back(tag.substr(0, tag.find_first_of(" \n\t")));
    }
    return open.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    DocumentReadResult r = ReadDocumentBytes(data, size, false);
    if (!r.ok()) return 0;
    const std::string text = SvgWriter(r.settings.get(), "").BuildText();
    if (!text.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<svg ") || !text.ends_with("</svg>\n")) std::abort();
    // Numbers are never "nan" or "inf"; picture data (Base64) may hold those letters.
    std::string numbers;
    for (size_t at = 0; at < text.size();) {
        const size_t data = text.find("base64,", at);
        numbers.append(text, at, data == std::string::npos ? std::string::npos : data - at);
        if (data == std::string::npos) break;
        at = text.find('"', data);
        if (at == std::string::npos) std::abort();
    }
    if (text.find('\r') != std::string::npos || numbers.find("nan") != std::string::npos ||
        numbers.find("inf") != std::string::npos)
        std::abort();
    if (!Balanced(text)) std::abort();
    tinyxml2::XMLDocument xml;
    if (xml.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || xml.RootElement() == nullptr ||
        std::string_view(xml.RootElement()->Name()) != "svg")
        std::abort();
    return 0;
}
