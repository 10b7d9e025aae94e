// The resource keyword files from arbitrary bytes: the search (the keyword is the input's first
// line), the editor's load, its line map and its save, which reads back to the same bytes; and the
// resource drag's token, which whatever decodes encodes back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "library/resdrag.h"
#include "library/reslibrary.h"
#include "library/respackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The drag token: whatever decodes encodes and decodes to the same.
    if (auto d = DecodeResourceDrag(bytes)) {
        if (d->token == 0 || d->processId <= 0) std::abort();
        auto again = DecodeResourceDrag(EncodeResourceDrag(*d));
        if (!again || !(*again == *d)) std::abort();
    }
    // Keyword search: the keyword is the input's first line (at most 64 bytes), the text the rest.
    const size_t nl = bytes.find('\n');
    const std::string keyword(bytes.substr(0, nl == std::string_view::npos ? 0 : std::min<size_t>(nl, 64)));
    const std::string_view text = nl == std::string_view::npos ? bytes : bytes.substr(nl + 1);
    std::vector<uint32_t> found;
    SearchKeywordText(text, keyword, found);
    for (size_t i = 1; i < found.size(); ++i)
        if (found[i] <= found[i - 1]) std::abort();
    if (found.size() > text.size()) std::abort();
    // The editor's load, line map and save.
    const auto t = KeywordTextOfBytes(bytes);
    if (!t) return 0;
    if (t->size() > bytes.size()) std::abort();
    for (char16_t c : *t)
        if (c == u'\r' || c == u'\t') std::abort();
    const KeyLineMap map = MapLineToItem(*t);
    int64_t p = 0;
    for (size_t k = 0; k < map.records.size(); ++k) {
        const KeyLineRecord& r = map.records[k];
        if (r.lead < 0 || r.trimmed <= 0 || r.total < r.trimmed || r.total > map.longest) std::abort();
        p += r.lead;
        const auto content = map.ContentOf(k);
        if (content.first != p || content.second != p + r.trimmed) std::abort();
        p += r.total;
        if (p > int64_t(t->size())) std::abort();
        const auto item = map.ItemAtCaret(int32_t(content.first + 1));
        if (!item || *item != int32_t(k)) std::abort();
        const auto sel = map.SelectionForItem(int32_t(k));
        if (!sel || sel->first != content.first || sel->second != content.second) std::abort();
    }
    (void)map.ItemAtCaret(int32_t(t->size()) + 1);
    (void)map.SelectionForItem(int32_t(map.records.size()));
    const std::string saved = KeywordFileBytes(*t);
    if (saved.empty() != map.records.empty()) std::abort();
    if (saved.empty()) return 0;
    // Saving what a saved file loads as gives the same bytes (a text that starts with U+FEFF is
    // left out: its saved bytes start with a byte-order mark, which loading drops).
    if (saved.size() >= 3 && saved.compare(0, 3, "\xEF\xBB\xBF") == 0) return 0;
    const auto t2 = KeywordTextOfBytes(saved);
    if (!t2) std::abort();
    if (KeywordFileBytes(*t2) != saved) std::abort();
    return 0;
}
