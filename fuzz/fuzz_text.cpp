// Reads a text object from arbitrary bytes. Input: the document version (major byte, minor
// byte), then the text record. A text that reads cleanly is laid out, its glyph records are
// rebuilt, and its record written, read and written again must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "text/text.h"
#include "timeline/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Measuring a line is linear in its runs; keep inputs small enough to stay fast.
    if (size < 2 || size - 2 > (1u << 16)) return 0;
    kepLibrary lib;
    kepText* text = lib.Add(std::make_unique<kepText>());
    try {
        iBinStream in(&lib);
        in.SetVersion(data[0], data[1]);
        in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
        text->Read(in);
    } catch (const DamagedDataError&) {
        return 0;
    }
    oBinStream first;
    text->Write(first);
    const auto bytes = first.ToVector();
    kepText* again = lib.Add(std::make_unique<kepText>());
    try {
        iBinStream in(&lib);
        in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
        again->Read(in);
        if (!in.AtEnd()) std::abort();
    } catch (const DamagedDataError&) {
        std::abort();  // what we wrote must read back
    }
    oBinStream second;
    again->Write(second);
    if (second.ToVector() != bytes) std::abort();

    size_t chars = 0;
    text->UpdateLayout();
    for (const auto& p : text->paragraphs) chars += static_cast<size_t>(p->GetLength());
    text->UpdateRecords();
    if (text->glyphRecords.size() > chars) std::abort();
    return 0;
}
