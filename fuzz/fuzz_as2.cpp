// Fuzz target for the ActionScript 1/2 decompiler: the first byte is the SWF version, the rest one
// action block. The listing (with and without bytes) and the walk must end without a crash, within
// the bytes, in bounded time and memory. The block is then decompiled through a segment of every
// kind (conditions and key taken from the block's last bytes) with one of the option sets (1, 0, 4)
// and (0, 1, 2), in turns: the text must end with the kind's footer and report the class the walk
// found.
#include "decompiler/actiondecompiler.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint32_t version = data[0];
    const uint8_t* bytes = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    CSWFActionDecompiler d(bytes, length, version);
    d.ListActions(false);
    (void)d.ListingText();
    d.ListActions(true);
    (void)d.ListingText();
    d.Decompile(true);
    d.SetOffsetAnnotation(false);
    d.Decompile();
    size_t total = 0;
    for (const auto& s : d.Statements()) total += s->text.size();
    (void)total;

    if (length == 0) return 0;
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 4 && i < length; ++i) flags = flags << 8 | bytes[length - 1 - i];
    const uint8_t key = bytes[length / 2];
    for (const uint8_t kind : {0, 1, 2, 3, 4}) {
        CSWFActionSegment segment(bytes, length, version, kind, flags, nullptr, 0, key);
        if (kind == 3) segment.SetSpriteAndFrame(static_cast<uint16_t>(flags), static_cast<uint16_t>(flags >> 16));
        // The option sets take turns over the kinds (which set a kind starts with comes from the
        // block's middle byte): each block meets both, and each kind both over the inputs, for
        // half the decompiling of every kind with every set.
        const auto [endComment, brace, indent] = (kind + key) % 2 == 0 ? std::tuple{1, 0u, 4u} : std::tuple{0, 1u, 2u};
        const std::string& text = segment.Decompile(static_cast<uint8_t>(endComment), brace, indent);
        const bool handler = kind == 2 || kind == 3;
        if (handler && !EndsWith(text, "}\r\n")) std::abort();
        if (kind == 4 && !EndsWith(text, "#endinitclip\r\n")) std::abort();
        if (segment.GetClassName() != (d.ClassFound() ? d.GetClassName() : std::string())) std::abort();
    }
    return 0;
}
