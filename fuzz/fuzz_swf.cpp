// The SWF reader over arbitrary bytes: the header, the inflation, every tag reader, and the
// walks over the tag model that the importer makes afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/swfparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSWFParse reader;
    if (!reader.ParseMemory(data, size)) return 0;
    std::vector<CSWFTag*> all;
    reader.Root().CollectTags(all);
    reader.Root().FindTag(0xFFFF, true);
    size_t extracted = 0;
    for (CSWFTag* t : all) {
        t->GetDisplayName(true, true);
        const SwfTag c = t->code;
        if (extracted < 4 && (c == SwfTag::DefineSound || c == SwfTag::SoundStreamHead || c == SwfTag::SoundStreamHead2 ||
                              c == SwfTag::DefineBitsLossless || c == SwfTag::DefineBitsLossless2)) {
            std::vector<uint8_t> out;
            bool mp3 = false;
            reader.GetSoundBytes(*t, out, mp3);
            reader.GetImageBytes(*t, out);
            ++extracted;
        }
    }
    for (const auto& f : reader.Root().frames) {
        for (const auto& c : f->characters) {
            if (c->values->clipActions != nullptr) c->values->ToPlaceObject2(true);
        }
    }
    CSWFParse header;
    header.ParseMemory(data, size, true);
    return 0;
}
