#include "swf/actionsegment.h"

#include "model/codepage.h"

namespace {
ActionDecompileHook g_decompiler = nullptr;
ActionListHook g_lister = nullptr;
}

void SetActionDecompiler(ActionDecompileHook hook) { g_decompiler = hook; }
void SetActionLister(ActionListHook hook) { g_lister = hook; }

// Null bytes force the length to 0, so a length above 0 means there is a pointer to read from.
CSWFActionSegment::CSWFActionSegment(const uint8_t* bytes, uint32_t length, uint32_t version, uint8_t kind,
                                     uint32_t flags, const void* owner, uint32_t spriteArgument, uint8_t option,
                                     uint8_t language)
    : m_option(option), m_language(language), m_bytes(bytes), m_length(bytes != nullptr ? length : 0),
      m_version(version), m_kind(kind), m_flags(flags), m_owner(owner), m_spriteArgument(spriteArgument) {}

bool CSWFActionSegment::CopyBytes(std::vector<uint8_t>& out) const {
    if (m_length == 0) return false;
    out.assign(m_bytes, m_bytes + m_length);
    return true;
}

const std::string& CSWFActionSegment::Decompile(uint8_t endComment, uint32_t braceStyle, uint32_t indentWidth) {
    // The hook receives only the segment, so the options must be stored before it is called.
    m_endComment = endComment;
    m_braceStyle = braceStyle;
    m_indentWidth = indentWidth;
    m_text.clear();
    if (!skip && g_decompiler != nullptr) g_decompiler(*this);
    return m_text;
}

const std::string& CSWFActionSegment::DumpActions() {
    m_text.clear();
    if (!skip && g_lister != nullptr) g_lister(*this, false);
    return m_text;
}

const std::string& CSWFActionSegment::DumpActionBytes() {
    m_text.clear();
    if (!skip && g_lister != nullptr) g_lister(*this, true);
    return m_text;
}

std::string CSWFActionSegment::KeyName(uint32_t k) {
    switch (k) {
        case 1: return "<Left>";
        case 2: return "<Right>";
        case 3: return "<Home>";
        case 4: return "<End>";
        case 5: return "<Insert>";
        case 6: return "<Delete>";
        case 8: return "<Backspace>";
        case 13: return "<Enter>";
        case 14: return "<Up>";
        case 15: return "<Down>";
        case 16: return "<PageUp>";
        case 17: return "<PageDown>";
        case 18: return "<Tab>";
        case 19: return "<Escape>";
        case 32: return "<Space>";
        case 34: return "\\\"";
        case 92: return "\\\\";
        // The code is a Windows-1252 character, as in the old documents' key-press handlers;
        // the text is UTF-8. A clip event's key byte can be 0, which names no key (a zero byte
        // would end the source where a document stores it).
        default: return k == 0 ? std::string() : Cp1252ToUtf8(std::string(1, static_cast<char>(k)));
    }
}

// Each marker uses up three separators, and the search for the next one starts after the third. In
// "@%@f@%@7@%@" occurrence 0 gives 7 and occurrence 1 gives -1.
int32_t CSWFActionSegment::MarkerIndex(std::string_view text, int32_t occurrence) {
    if (occurrence < 0) return -1;
    size_t at = 0;
    for (int32_t i = 0;; ++i) {
        const size_t a = text.find("@%@", at);
        if (a == std::string_view::npos) return -1;
        const size_t b = text.find("@%@", a + 3);
        if (b == std::string_view::npos) return -1;
        const size_t c = text.find("@%@", b + 3);
        if (c == std::string_view::npos) return -1;
        if (i == occurrence) {
            // Two separators side by side hold no number; without this test the result would be 0.
            if (c == b + 3) return -1;
            int64_t n = 0;
            for (size_t p = b + 3; p < c; ++p) {
                // The bound is tested before the next digit is added, so n never exceeds 10000009
                // and the cast below keeps its value.
                if (text[p] < '0' || text[p] > '9' || n > 1000000) return -1;
                n = n * 10 + (text[p] - '0');
            }
            return static_cast<int32_t>(n);
        }
        at = c + 3;
    }
}

// The range is copied without a check, so offset + length must lie within the caller's buffer. The
// copy starts at index 0; m_offset only records where the block came from. Null bytes give an
// empty block.
AS3AbcFile::AS3AbcFile(const uint8_t* bytes, uint32_t offset, uint32_t length, SwfTag tagCode, const void* tagObject)
    : m_bytes(bytes != nullptr ? bytes + offset : nullptr, bytes != nullptr ? bytes + offset + length : nullptr),
      m_tagCode(tagCode), m_offset(offset), m_tagObject(tagObject) {}

AS3AbcFile::AS3AbcFile(const uint8_t* bytes, uint32_t length, SwfTag tagCode)
    : AS3AbcFile(bytes, 0, length, tagCode, nullptr) {}
