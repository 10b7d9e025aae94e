#include "text/font.h"

#include "model/binstream.h"

struct kepFontFace {};

kepFont::kepFont() : kepComponent(kepObjFont) {}
kepFont::kepFont(std::u16string face, bool bold, bool italic) : kepComponent(kepObjFont) {
    m_face = std::move(face);
    m_bold = bold ? 1 : 0;
    m_italic = italic ? 1 : 0;
}
kepFont::~kepFont() = default;

void kepFont::Write(oBinStream& out) { kepObj::Write(out); }
void kepFont::Read(iBinStream& in) { kepObj::Read(in); }
int32_t kepFont::CopyTo(kepObj* target) const {
    auto* f = dynamic_cast<kepFont*>(target);
    if (!f || kepObj::CopyTo(target) < 0) return -1;
    CopyFieldsTo(*f);
    return 1;
}
std::unique_ptr<kepObj> kepFont::Clone() const {
    auto c = std::make_unique<kepFont>();
    if (CopyTo(c.get()) < 0) return nullptr;
    return c;
}
bool kepFont::IsSameFace(const std::u16string& face, bool bold, bool italic) const {
    return face == m_face && (m_bold != 0) == bold && (m_italic != 0) == italic;
}
const kepGlyphEntry* kepFont::GetGlyph(uint16_t, bool) { return nullptr; }
int32_t kepFont::GetAdvance(uint16_t, uint16_t) { return 0; }
int32_t kepFont::GetKerning(uint16_t, uint16_t) { return 0; }
int32_t kepFont::GetAscent() { return 0; }
int32_t kepFont::GetDescent() { return 0; }
int32_t kepFont::GetCellHeight() { return 0; }
bool kepFont::HasOutlines() { return false; }
bool kepFont::ReadSwfDefineFont3(bool) { return false; }
bool kepFont::ReadSwfDefineFont(bool) { return false; }
bool kepFont::ReadSwfDefineFontInfo(bool) { return false; }
void kepFont::InitUnnamed() { SetFace(u"unnamed font", false, false); }
void kepFont::ClearGlyphs() {
    m_codeTable.clear();
    m_glyphs.clear();
}
void kepFont::SetFace(std::u16string face, bool bold, bool italic) {
    m_face = std::move(face);
    m_bold = bold ? 1 : 0;
    m_italic = italic ? 1 : 0;
    ClearGlyphs();
}
void kepFont::CopyFieldsTo(kepFont& t) const {
    t.m_face = m_face;
    t.m_bold = m_bold;
    t.m_italic = m_italic;
    t.m_wideCodes = m_wideCodes;
    t.m_glyphUnitDivisor = m_glyphUnitDivisor;
}
