#include "swf/actionsegment.h"

namespace {
ActionDecompileHook g_decompiler = nullptr;
}

void SetActionDecompiler(ActionDecompileHook hook) { g_decompiler = hook; }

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
    m_endComment = endComment;
    m_braceStyle = braceStyle;
    m_indentWidth = indentWidth;
    m_text.clear();
    if (!skip && g_decompiler != nullptr) g_decompiler(*this);
    return m_text;
}

AS3AbcFile::AS3AbcFile(const uint8_t* bytes, uint32_t offset, uint32_t length, uint8_t tagCode, const void* tagObject)
    : m_bytes(bytes != nullptr ? bytes + offset : nullptr, bytes != nullptr ? bytes + offset + length : nullptr),
      m_tagCode(tagCode), m_offset(offset), m_tagObject(tagObject) {}

AS3AbcFile::AS3AbcFile(const uint8_t* bytes, uint32_t length, uint8_t tagCode)
    : AS3AbcFile(bytes, 0, length, tagCode, nullptr) {}
