#pragma once
// Blocks of script byte code as the SWF reader and the action objects hand them to the
// decompilers: CSWFActionSegment (one block of action byte code, not copied, with where it came
// from) and AS3AbcFile (one DoABC body, copied). These classes hold the data only; decompiling
// and ABC parsing are installed behind them by the decompiler library (see SetActionDecompiler).
//
// Thread safety: SetActionDecompiler and SetActionLister install process-wide hooks: call them
// before other threads start. A segment's Decompile and dumps change its text, so a segment is used
// by one thread at a time; its other const functions, and an ABC block's, may run on several
// threads at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "swf/tagcodes.h"

class CSWFActionSegment;

// The decompiler's entry point: fills the segment's text (and class flag and name) for the
// options given. Installed by the decompiler library; while none is installed Decompile returns
// an empty text.
using ActionDecompileHook = void (*)(CSWFActionSegment& segment);
void SetActionDecompiler(ActionDecompileHook hook);
// The listing entry point: fills the segment's text with its action listing (withBytes: with
// each record's bytes). Installed beside the decompiler; while none is installed the dumps are
// empty.
using ActionListHook = void (*)(CSWFActionSegment& segment, bool withBytes);
void SetActionLister(ActionListHook hook);

class CSWFActionSegment {
public:
    enum Kind : uint8_t { kFrameAction = 1, kButtonCondition = 2, kClipEvent = 3, kInitAction = 4 };

    // bytes are not copied: they must outlive the segment. owner and spriteArgument are kept for
    // the caller (the reader passes the owning tag and 0).
    CSWFActionSegment(const uint8_t* bytes, uint32_t length, uint32_t version, uint8_t kind, uint32_t flags,
                      const void* owner, uint32_t spriteArgument, uint8_t option, uint8_t language = 1);
    virtual ~CSWFActionSegment() = default;
    CSWFActionSegment(const CSWFActionSegment&) = default;
    CSWFActionSegment& operator=(const CSWFActionSegment&) = default;

    void SetSpriteAndFrame(uint16_t spriteId, uint16_t frame) {
        m_spriteId = spriteId;
        m_frame = frame;
    }
    // A copy of the bytes; false (out untouched) when there are none.
    bool CopyBytes(std::vector<uint8_t>& out) const;
    uint8_t GetInitActionOption() const { return m_kind == kInitAction ? m_option : 0; }
    // The decompiled text for these options (through the installed decompiler).
    const std::string& Decompile(uint8_t endComment, uint32_t braceStyle, uint32_t indentWidth);
    // The action listing (through the installed lister), without and with the record bytes.
    const std::string& DumpActions();
    const std::string& DumpActionBytes();
    std::string GetClassName() const { return m_classFound ? m_className : std::string(); }

    // The display name of a SWF key code, as key-press conditions print it: a name in angle
    // brackets, an escaped quote or backslash, else the Windows-1252 character in UTF-8 (nothing
    // for 0).
    static std::string KeyName(uint32_t code);
    // The number inside the given occurrence (0-based) of an anonymous-function marker
    // ("@%@" head "@%@" n "@%@") in text, or -1 when there is no such marker or no number.
    static int32_t MarkerIndex(std::string_view text, int32_t occurrence);

    const uint8_t* Bytes() const { return m_bytes; }
    uint32_t Length() const { return m_length; }
    uint32_t Version() const { return m_version; }
    uint8_t Kind() const { return m_kind; }
    uint32_t Flags() const { return m_flags; }
    uint8_t Option() const { return m_option; }
    uint8_t Language() const { return m_language; }
    const void* Owner() const { return m_owner; }
    uint32_t SpriteArgument() const { return m_spriteArgument; }
    int32_t SpriteId() const { return m_spriteId; }
    int32_t Frame() const { return m_frame; }
    uint8_t EndComment() const { return m_endComment; }
    uint32_t BraceStyle() const { return m_braceStyle; }
    uint32_t IndentWidth() const { return m_indentWidth; }

    // For the decompiler: the output and the class found in the code.
    std::string& Text() { return m_text; }
    void SetClass(bool found, std::string name) {
        m_classFound = found;
        m_className = std::move(name);
    }
    bool skip = false;  // while set, Decompile only clears the text

private:
    uint8_t m_option;
    uint8_t m_language;
    bool m_classFound = false;
    std::string m_className;
    const uint8_t* m_bytes;
    uint32_t m_length;
    uint32_t m_version;
    uint8_t m_kind;
    uint32_t m_flags;
    const void* m_owner;
    uint32_t m_spriteArgument;
    int32_t m_spriteId = -1;
    int32_t m_frame = -1;
    std::string m_text;
    uint8_t m_endComment = 1;
    uint32_t m_braceStyle = 0;
    uint32_t m_indentWidth = 4;
};

// One ABC block of a DoABC (the body is the ABC data) or DoABC2 (u32 flags and a name come first)
// tag, with its own copy of the bytes. The tables are read by the decompiler.
class AS3AbcFile {
public:
    // Copies length bytes from bytes + offset.
    AS3AbcFile(const uint8_t* bytes, uint32_t offset, uint32_t length, SwfTag tagCode, const void* tagObject);
    AS3AbcFile(const uint8_t* bytes, uint32_t length, SwfTag tagCode);
    virtual ~AS3AbcFile() = default;
    AS3AbcFile(const AS3AbcFile&) = default;
    AS3AbcFile& operator=(const AS3AbcFile&) = default;

    const uint8_t* GetBuffer(uint32_t& length, SwfTag& tagCode, uint32_t& offset) const {
        length = static_cast<uint32_t>(m_bytes.size());
        tagCode = m_tagCode;
        offset = m_offset;
        return m_bytes.data();
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    SwfTag TagCode() const { return m_tagCode; }
    uint32_t Offset() const { return m_offset; }
    const void* TagObject() const { return m_tagObject; }
    void SetOptions(bool comments, int32_t braceStyle, int32_t indentWidth) {
        m_comments = comments;
        m_braceStyle = braceStyle;
        m_indentWidth = indentWidth;
    }
    bool Comments() const { return m_comments; }
    int32_t BraceStyle() const { return m_braceStyle; }
    int32_t IndentWidth() const { return m_indentWidth; }

    uint16_t majorVersion = 0, minorVersion = 0;
    bool parsed = false;
    int32_t readPosition = 0;
    int32_t writerMode = 0;

private:
    std::vector<uint8_t> m_bytes;
    SwfTag m_tagCode;
    uint32_t m_offset;
    const void* m_tagObject;
    bool m_comments = true;
    int32_t m_braceStyle = 0;
    int32_t m_indentWidth = 4;
};
