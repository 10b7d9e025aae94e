// Reads arbitrary bytes as the template chooser does (from a file, bounded, through the document
// reader) and draws both thumbnails. A template that cannot be read draws nothing (an empty cell);
// one that reads draws exactly the cell, opaque, in its frame.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/document/templatefile.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-template-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return pattern;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    const DocumentReadResult r = ReadTemplateDocument(ScratchFile());
    constexpr int32_t w = 24, h = 18;
    for (bool hovered : {false, true}) {
        const TemplatePicture p = DrawTemplateThumbnail(r, w, h, hovered);
        if (!r.ok()) {
            if (!p.pixels.empty() || r.library || r.settings) std::abort();
            continue;
        }
        if (p.width != w || p.height != h || p.pixels.size() != size_t(w) * size_t(h)) std::abort();
        const uint32_t edge = hovered ? 0xFF9DB1C9u : 0xFFE7E8ECu;
        if (p.pixels[0] != edge || p.pixels.back() != edge) std::abort();
        for (uint32_t px : p.pixels)
            if ((px >> 24) != 0xFF) std::abort();
    }
    return 0;
}
