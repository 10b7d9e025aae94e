// Reads arbitrary bytes as a colour-scheme catalogue. Accepted schemes are numbered 1, 2, 3, ...
// without gaps; category pictures stay within the hex bound; filtering with "All" returns every
// scheme; decoding a picture never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "panels/colorscheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ColorSchemeLibrary lib;
    if (!lib.LoadFromMemory(bytes)) {
        if (!lib.Schemes().empty() || !lib.Hues().empty() || !lib.Groups().empty()) std::abort();
        return 0;
    }
    for (size_t i = 0; i < lib.Schemes().size(); ++i) {
        const ColorScheme& s = lib.Schemes()[i];
        if (s.id != int32_t(i + 1)) std::abort();
        if ((s.main | s.sub1 | s.sub2 | s.sub3) > 0xFFFFFFu) std::abort();
    }
    for (const ColorSchemeGroup& g : lib.Groups()) {
        if (g.image.size() > kMaxGroupHexChars / 2 || g.image.size() > size) std::abort();
        if (auto picture = DecodeSchemeGroupImage(g.image))
            if (uint64_t(picture->width) * picture->height > kMaxGroupImagePixels) std::abort();
    }
    std::vector<ColorScheme> all;
    lib.Filter(all, "ALL", "all");
    if (all.size() != lib.Schemes().size()) std::abort();
    for (const ColorSchemeHue& h : lib.Hues()) {
        std::vector<ColorScheme> some;
        lib.Filter(some, h.desc, "All");
        if (some.size() > all.size()) std::abort();
    }
    return 0;
}
