// The SWF font readers of kepFont: stored DefineFont3 glyph data, and the name, style and code
// table of imported DefineFont, DefineFont2, DefineFont3, DefineFontInfo and DefineFontInfo2 tags.
// Every position and size in the tag is checked against the data blob: a glyph or table that lies
// outside it counts as not stored.

#include <algorithm>
#include <string>

#include "geometry/shapeparser.h"
#include "model/codepage.h"
#include "platform/errors.h"
#include "swf/tagcodes.h"
#include "text/font.h"

namespace {

// Assembles a little-endian value: bytes 34 12 with width 2 give 0x1234. It checks no bounds, so
// the caller must first make sure that pos + width lies within d.
uint32_t LoadLE(const std::vector<uint8_t>& d, uint64_t pos, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t(d[pos + i]) << (8 * i);
    return v;
}
}  // namespace

// UTF-8 movies hold character codes that pass through unchanged, while older codes go through the
// Windows-1252 table. A narrow 0x80 becomes U+20AC, and a wide 0x9341 is decoded from its high
// byte 0x93 to U+201C.
uint16_t kepFont::DecodeSwfCode(uint32_t value, bool wideCodes, bool utf8) {
    if (utf8) return static_cast<uint16_t>(value);
    if (!wideCodes) value &= 0xFF;
    // A movie before UTF-8 kept Windows-1252 codes; a wide value above 0xFF is a double-byte
    // value whose lead byte stands for the character.
    const char byte = static_cast<char>(value > 0xFF ? (value >> 8) & 0xFF : value);
    const std::u16string wide = Cp1252ToUtf16(std::string_view(&byte, 1));
    return wide.empty() ? static_cast<uint16_t>(value) : wide[0];
}

std::u16string kepFont::ReadSwfFontName(bool utf8) {
    const uint32_t length = ReadU8();
    // The name is read straight from m_data through a raw pointer, so the length has to be checked
    // before that pointer is used.
    Need(length);
    const char* bytes = reinterpret_cast<const char*>(m_data.data()) + m_tagPos;
    std::string_view name(bytes, length);
    // The position moves by the stored length even when a NUL cuts the name short, so the fields
    // after it stay in step. Six bytes holding "Arial" and a NUL give a five-letter name but move
    // the position by 6.
    SetTagPosition(m_tagPos + length);
    if (const size_t nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
    return utf8 ? Utf8ToUtf16(name) : Cp1252ToUtf16(name);
}

// Everything is parsed into locals first, and the members are set only once the whole header and
// offset table have been read. A tag that is cut short there therefore returns false with the
// stored glyph fields still as they were.
bool kepFont::ReadSwfDefineFont3(bool utf8) {
    SetTagPosition(0);
    try {
        if (ToSwfTag(ReadTagHeader()) != SwfTag::DefineFont3) return false;
        ReadU16();  // font id
        const uint16_t flags = ReadU16();
        std::u16string face = ReadSwfFontName(utf8);
        const uint16_t count = ReadU16();
        const uint32_t tablePos = GetTagPosition();
        const uint32_t width = (flags & kSwfFontWideOffsets) ? 4 : 2;
        std::vector<uint32_t> offsets(count), sizes(count);
        uint32_t codeTable = 0;
        if (count != 0) {  // a font without glyphs (a device font) may end after its count
            // The table has one entry more than there are glyphs: the last one is the offset of
            // the code table. Like the glyph offsets, it counts from the start of this table, not
            // of the tag.
            Need(uint32_t((uint64_t(count) + 1) * width));
            for (auto& off : offsets) off = width == 4 ? ReadU32() : ReadU16();
            codeTable = width == 4 ? ReadU32() : ReadU16();
        }
        // A glyph's size is the distance to the next offset, or to the code table for the last
        // glyph. Offsets 10 and 25 with the code table at 40 give sizes 15 and 15; an offset that
        // runs backwards gives 0 instead of wrapping round.
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t next = i + 1 < count ? offsets[i + 1] : codeTable;
            sizes[i] = next > offsets[i] ? next - offsets[i] : 0;
        }
        SetFace(std::move(face), flags & kSwfFontBold, flags & kSwfFontItalic);
        m_stored = 1;
        m_utf8 = utf8 ? 1 : 0;
        m_swfFlags = flags;
        m_wideCodes = (flags & kSwfFontWideCodes) ? 1 : 0;
        m_glyphCount = count;
        m_offsetTablePos = tablePos;
        m_codeTableOffset = codeTable;
        m_glyphOffsets = std::move(offsets);
        m_glyphSizes = std::move(sizes);
        ResetStoredKerning();
        OpenFace();
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

bool kepFont::ReadSwfDefineFont(bool utf8) {
    SetTagPosition(0);
    try {
        const SwfTag tag = ToSwfTag(ReadTagHeader());
        // DefineFont carries neither a name nor codes, so it succeeds without touching the face or
        // the code table.
        if (tag == SwfTag::DefineFont) {
            ReadU16();           // font id
            (void)(ReadU16() / 2);  // the glyph count; the outlines are not used
            return true;
        }
        if (tag != SwfTag::DefineFont2 && tag != SwfTag::DefineFont3) return false;
        ReadU16();  // font id
        const uint16_t flags = ReadU16();
        std::u16string face = ReadSwfFontName(utf8);
        const uint16_t count = ReadU16();
        const uint32_t tablePos = GetTagPosition();
        const uint32_t width = (flags & kSwfFontWideOffsets) ? 4 : 2;
        uint32_t codeTable = 0;
        if (count != 0) {
            Need(uint32_t((uint64_t(count) + 1) * width));
            // Skips the glyph offsets to land on the extra last entry, the code table offset: with
            // 3 glyphs and 4-byte offsets that is 12 bytes past tablePos.
            SetTagPosition(tablePos + count * width);
            codeTable = width == 4 ? ReadU32() : ReadU16();
        }
        const bool wide = flags & kSwfFontWideCodes;
        SetFace(std::move(face), flags & kSwfFontBold, flags & kSwfFontItalic);
        m_wideCodes = wide ? 1 : 0;
        OpenFace();
        if (count == 0) return true;
        // The code table: entry i is the code of glyph index i. Codes are entered without
        // building their glyphs (they are built when a text asks), so the table keeps the
        // tag's order even for codes the system font cannot draw.
        SetTagPosition(uint32_t(std::min<uint64_t>(uint64_t(tablePos) + codeTable, UINT32_MAX)));
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t code = DecodeSwfCode(wide ? ReadU16() : ReadU8(), wide, utf8);
            m_codeTable.push_back(code);
            m_codeList.push_back(code);
        }
        if (flags & kSwfFontHasLayout) {
            ReadU16();  // ascent
            ReadU16();  // descent
            ReadU16();  // leading
        }
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

bool kepFont::ReadSwfDefineFontInfo(bool utf8) {
    SetTagPosition(0);
    try {
        const SwfTag tag = ToSwfTag(ReadTagHeader());
        if (tag != SwfTag::DefineFontInfo && tag != SwfTag::DefineFontInfo2) return false;
        ReadU16();  // font id
        std::u16string face = ReadSwfFontName(utf8);
        const uint8_t flags = ReadU8();
        if (tag == SwfTag::DefineFontInfo2) ReadU8();  // language code
        const bool wide = flags & 0x01;
        // The tag stores no code count, so it follows from the bytes left, bounded by both the
        // tag's end and the data. Seven bytes left with wide codes give three codes, and the odd
        // byte is ignored.
        const uint32_t end = std::min<uint32_t>(GetTagEnd(), GetDataSize());
        const uint32_t left = end > GetTagPosition() ? end - GetTagPosition() : 0;
        const uint32_t n = wide ? left / 2 : left;
        SetFace(std::move(face), flags & 0x02, flags & 0x04);
        m_wideCodes = wide ? 1 : 0;
        OpenFace();
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t code = DecodeSwfCode(wide ? ReadU16() : ReadU8(), wide, utf8);
            m_codeTable.push_back(code);
            m_codeList.push_back(code);
        }
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

// Searches the stored code table in order, and the first entry that decodes to code gives the
// glyph index. That index then selects the outline and the advance. On failure shape is left
// alone, so a caller can rely on it only after true.
bool kepFont::ParseEmbeddedGlyph(uint16_t code, std::unique_ptr<kepShape>& shape, int32_t& advance) {
    const std::vector<uint8_t>& d = m_data;
    const uint64_t size = d.size();
    const uint32_t width = m_wideCodes ? 2 : 1;
    const uint64_t codeTable = uint64_t(m_offsetTablePos) + m_codeTableOffset;
    const size_t count = std::min<size_t>(m_glyphCount, m_glyphOffsets.size());
    size_t found = count;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t p = codeTable + i * width;
        if (p + width > size) return false;
        if (DecodeSwfCode(LoadLE(d, p, width), m_wideCodes, m_utf8) == code) {
            found = i;
            break;
        }
    }
    if (found == count) return false;
    const uint64_t start = uint64_t(m_offsetTablePos) + m_glyphOffsets[found];
    if (start >= size) return false;
    // The outline may run at most to the end of the data, and no further than the glyph's own size
    // when one was worked out.
    uint64_t length = size - start;
    if (found < m_glyphSizes.size()) length = std::min<uint64_t>(length, m_glyphSizes[found]);
    kepShapeParser parser;
    std::unique_ptr<kepShape> parsed;
    if (parser.ParseGlyphShape(d.data() + start, uint32_t(length), parsed) != 1 || !parsed) return false;
    // Glyph outlines in a font tag bring no fill styles of their own, so the shape gets one solid
    // fill for its edges to refer to.
    parsed->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
    advance = 0;
    if (m_swfFlags & kSwfFontHasLayout) {
        // After the codes come three 2-byte values (ascent, descent, leading) and then one 2-byte
        // advance for each glyph. With 10 wide codes, the advance of glyph 3 lies 20 + 6 + 6 = 32
        // bytes into the code table.
        const uint64_t p = codeTable + uint64_t(m_glyphCount) * width + 6 + 2 * uint64_t(found);
        if (p + 2 <= size) advance = int32_t(LoadLE(d, p, 2));
    }
    shape = std::move(parsed);
    return true;
}

void kepFont::LoadStoredKerning() {
    m_kerningPending = 0;
    m_kerning.clear();
    m_kerningIndex.clear();
    if (!(m_swfFlags & kSwfFontHasLayout)) return;
    const uint32_t width = m_wideCodes ? 2 : 1;
    // The glyph bounds start after the codes, the 6 bytes of font metrics and the advances: for 50
    // one-byte codes, 50 + 6 + 100 = 156 bytes past the code table.
    const uint64_t after = uint64_t(m_offsetTablePos) + m_codeTableOffset + uint64_t(m_glyphCount) * width + 6 +
                           2 * uint64_t(m_glyphCount);
    if (after >= GetDataSize()) return;
    try {
        SetTagPosition(uint32_t(after));
        RECT box;
        // The boxes are packed in bits and vary in length, so the kerning count can only be found
        // by reading through all of them and then aligning to a byte.
        for (uint16_t i = 0; i < m_glyphCount; ++i) ReadRect(&box);
        AlignBits();
        uint32_t n = ReadU16();
        const uint32_t left = GetDataSize() - std::min(GetTagPosition(), GetDataSize());
        // Caps the stored count at what the data can hold, which also bounds the reserve. A pair
        // takes 6 bytes with wide codes and 4 otherwise, so 20 bytes left allow three wide pairs.
        n = std::min<uint32_t>(n, left / (2 * width + 2));
        m_kerning.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = width == 2 ? ReadU16() : ReadU8();
            const uint32_t b = width == 2 ? ReadU16() : ReadU8();
            const int16_t adjust = static_cast<int16_t>(ReadU16());
            kepKerningPair pair{DecodeSwfCode(a, m_wideCodes, m_utf8), DecodeSwfCode(b, m_wideCodes, m_utf8),
                                adjust / 20};
            m_kerning.push_back(pair);
            // The key packs the first character into the high half and the second into the low
            // half: A followed by V is 0x00410056.
            m_kerningIndex.emplace((uint32_t(pair.first) << 16) | pair.second, pair.amount);
        }
    } catch (const DamagedDataError&) {
        // The pairs read so far stay.
    }
}
