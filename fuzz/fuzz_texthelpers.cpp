// Arbitrary bytes through the UTF-8 readers and the script-literal escaper: no crash, and the
// invariants callers rely on hold.
#include "model/codepage.h"
#include "model/texthelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const size_t count = Utf8CharCount(data, size);
    if (count > size) std::abort();
    if (auto wide = Utf8ToWideBuffer(data, size)) {
        if (wide->size() != count) std::abort();
        // What we write, we read back unchanged (unpaired surrogates aside, which become U+FFFD).
        const std::string utf8 = WideToUtf8(*wide);
        if (Utf8ByteCount(wide->data(), wide->size()) != utf8.size()) std::abort();
        auto again = Utf8ToWideBuffer(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
        if (!again) std::abort();
        // One decoder: where the strict reader decodes (rather than reading Latin-1), the lenient
        // one reads the same units.
        if (count != size && Utf8ToUtf16(bytes) != *wide) std::abort();
    }
    (void)AnsiToUtf8(bytes);

    // Escaping keeps a prefix of the text; unescaping gives that prefix back.
    const std::string literal = EscapeScriptString(bytes, false);
    const std::string back = UnescapeScriptString(literal, false);
    if (bytes.substr(0, back.size()) != back) std::abort();
    (void)UnescapeScriptString(bytes, true);
    return 0;
}
