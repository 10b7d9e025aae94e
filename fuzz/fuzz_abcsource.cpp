// Fuzz target for the ActionScript 3 source writer: the first byte picks the tag (odd: DoABC2 with
// its flags and name, even: DoABC), the rest is the tag body. Writing the source directly and
// through an action segment of ABC language must end without a crash, in bounded time and
// memory, with a text whose size stays within a multiple of the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decompiler/abcsource.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const SwfTag tag = (data[0] & 1) ? SwfTag::DoABC2 : SwfTag::DoABC;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const uint64_t limit = 256 * static_cast<uint64_t>(size) + (96u << 20);
    AS3AbcFile file(data + 1, length, tag);
    const std::vector<std::string> out = WriteAbcSource(file);
    if (out.size() != 1 || out[0].size() > limit) std::abort();
    CSWFActionSegment segment(data + 1, length, TagCodeNumber(tag), CSWFActionSegment::kFrameAction, 0, nullptr, 0, 0, 0);
    if (segment.Decompile(0, 1, 2).size() > limit) std::abort();
    return 0;
}
