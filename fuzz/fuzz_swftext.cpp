// Reads SWF text tags from arbitrary bytes. Input: one control byte (bit 0: the movie stores
// UTF-8), then a tag with its header (DefineText, DefineText2, DefineEditText or any other code).
// The text is then laid out and its glyph records rebuilt; the bytes are also read as a
// CSMTextSettings body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/library.h"
#include "text/text.h"
#include "timeline/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > (1u << 16)) return 0;
    kepLibrary lib;
    kepText* text = lib.Add(std::make_unique<kepText>());
    text->SetData(std::vector<uint8_t>(data + 1, data + size));
    (void)text->ReadSwfText((data[0] & 1) != 0);
    if (text->textType == kepTextEdit && text->editInfo.font == nullptr) std::abort();  // never left without a font
    text->UpdateLayout();
    text->UpdateRecords();
    text->ReadSwfCsmTextSettings(data + 1, static_cast<uint32_t>(size - 1));
    if (text->antiAliasMode > 2) std::abort();
    return 0;
}
