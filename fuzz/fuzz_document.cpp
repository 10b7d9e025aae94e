// Reads a whole document file from arbitrary bytes, as opening a file or a template does (the
// lowest input bit chooses whether keys re-attach their objects). A document that reads is one
// layer, shown and not locked (it is where the user edits), saves, and reads back as the same
// document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/document/documentfile.h"
#include "model/binstream.h"
#include "text/text.h"
#include "timeline/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    const bool reattach = size > 0 && (data[size - 1] & 1);
    DocumentReadResult r = ReadDocumentBytes(data, size, reattach);
    if (!r.ok()) {
        if (r.library || r.settings) std::abort();
        return 0;
    }
    if (!r.settings || !r.library || r.settings->scene->layers.size() != 1) std::abort();
    if (!r.settings->scene->layers[0]->visible || r.settings->scene->layers[0]->faded) std::abort();
    if (r.settings->canvasWidth < kMinStageSize || r.settings->canvasWidth > kMaxStageSize) std::abort();
    oBinStream out;
    WriteDocumentFile(out, *r.settings, *r.library);
    const auto saved = out.ToVector();
    DocumentReadResult again = ReadDocumentBytes(saved.data(), saved.size(), false);
    if (!again.ok()) std::abort();
    // The same document: stage, named numbers, objects and keys. (The bytes may still differ: a
    // damaged drawing can settle its edge records over more than one round.)
    const DocSettings& a = *r.settings;
    const DocSettings& b = *again.settings;
    if (a.canvasWidth != b.canvasWidth || a.canvasHeight != b.canvasHeight || a.background != b.background ||
        a.properties.size() != b.properties.size() || r.library->GetCount() != again.library->GetCount())
        std::abort();
    auto keyCount = [](const kepScene& s) {
        size_t n = 0;
        for (const auto& clip : s.layers[0]->clips) n += clip->keys.size();
        return n;
    };
    if (b.scene->layers.size() != 1 || keyCount(*a.scene) < keyCount(*b.scene)) std::abort();
    return 0;
}
