// Fuzz target for ABC blocks: the first byte picks the tag (odd: DoABC2 with its flags and name,
// even: DoABC), the rest is the tag body. Reading, the structural dump and the listings of every
// body (plain with labels and with bytes) must end without a crash, in bounded time and memory.
#include <cstddef>
#include <cstdint>

#include "decompiler/abcdump.h"
#include "swf/actionsegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const SwfTag tag = (data[0] & 1) ? SwfTag::DoABC2 : SwfTag::DoABC;
    AS3AbcFile file(data + 1, static_cast<uint32_t>(size - 1), tag);
    size_t total = 0;
    for (bool withBytes : {false, true}) {
        for (const auto& section : DumpAbcFile(file, withBytes)) total += section.size();
        total += ListAbcFile(file, withBytes).size();
    }
    (void)total;
    return 0;
}
