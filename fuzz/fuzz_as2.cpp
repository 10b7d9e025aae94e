// Fuzz target for the ActionScript 1/2 decompiler: the first byte is the SWF version, the rest one
// action block. The listing (with and without bytes) and the walk must end without a crash, within
// the bytes, in bounded time and memory.
#include "decompiler/actiondecompiler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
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
    return 0;
}
