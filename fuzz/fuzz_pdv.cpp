// Opens arbitrary bytes as a resource package, loads every item (whole and as a subset) and reads
// every element. A package that opens must give a payload of exactly its raw length; a loaded list
// has no more items than the payload names, each with a thumbnail inside its strip, and an
// element read back is a self-contained shape clip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/respackage.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace {

void CheckList(const ResItemList& list, uint32_t added, uint64_t most) {
    if (list.items.size() != added || added > most) std::abort();
    for (const auto& item : list.items) {
        const uint8_t* thumb = item->Thumbnail();
        if (thumb == nullptr) std::abort();
        const auto& strip = *item->Strip();
        const size_t band = size_t(strip.Width()) * size_t(strip.ThumbHeight()) * 4;
        if (thumb < strip.Pixels().data() || thumb + band > strip.Pixels().data() + strip.Pixels().size()) std::abort();
        volatile uint8_t sink = thumb[band - 1];
        (void)sink;
        kepMCObj* obj = item->GetObject();
        if (obj != nullptr) {
            if (obj->GetType() != kepObjShapeClip) std::abort();
            std::vector<kepObj*> used;
            obj->CollectUsedObjects(used);
            if (!used.empty()) std::abort();
            if (item->GetObject() != obj) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> payload;
    if (!ReadResourcePayload(data, size, payload)) {
        if (!payload.empty()) std::abort();
        return 0;
    }
    uint32_t raw = 0;
    std::memcpy(&raw, data + 7, 4);  // little-endian hosts only, as the project is built
    if (payload.size() != raw) std::abort();

    const uint32_t n = payload.size() >= 4 ? uint32_t(payload[0]) | uint32_t(payload[1]) << 8 |
                                                 uint32_t(payload[2]) << 16 | uint32_t(payload[3]) << 24
                                           : 0;
    ResItemList whole;
    CheckList(whole, whole.LoadPackageFromPayload(payload), n);
    const std::vector<uint32_t> chosen = {2, 0, 0, 5, 0xFFFFFFFFu};
    ResItemList subset;
    CheckList(subset, subset.LoadPackageItemsFromPayload(payload, chosen), chosen.size());
    return 0;
}
