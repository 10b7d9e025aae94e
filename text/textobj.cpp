/*
 * Converts a text between its glyph records and the lines of runs used for editing and layout, and
 * makes the clip it is drawn through. Read fills both forms from a stream; RebuildParagraphs makes
 * the lines when there are none, from the records of a static text or from the plain text or HTML
 * of an edit text. UpdateLayout then fits layoutRect to the measured lines, and UpdateRecords
 * writes records and edit info back from the lines, so it needs that rectangle to be current.
 * Drawing goes through the hooks in g_effectHooks, either as one clip for the whole text or as
 * separate glyph groups. Clips, groups and line totals derive from the records or lines and have
 * to be dropped or redone when those change.
 */
#include "text/textobj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/codepage.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/errors.h"
#include "text/font.h"
#include "text/fontglue.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

// One table shared by all texts. A hook may be null, so the code here tests a pointer before
// calling through it.
TextEffectHooks g_effectHooks;

// Smallest stored glyph record: kind, colour, height, x, y, font reference (empty face and three
// bytes), extra word, code.
constexpr uint32_t kMinGlyphBytes = 4 + 4 + 2 + 4 + 4 + (4 + 3) + 4 + 2;
// Smallest stored line: ten integers.
constexpr uint32_t kMinLineBytes = 40;

// A piece of a line lies at most this far above or below its baseline, as a line's leading.
constexpr int32_t kMaxRise = kMaxLeading;

// Twips a record lies above its line's baseline, given as a distance in the text matrix's space,
// on the layout's scale.
int32_t RiseOf(double distance, double scaleY) {
    // The clamp comes before the rounding, so the result fits an int32_t however large the
    // distance is. A NaN or infinite product gives no rise.
    const double rise = distance * scaleY;
    return std::isfinite(rise) ? static_cast<int32_t>(std::llround(std::clamp(rise, -double(kMaxRise), double(kMaxRise))))
                               : 0;
}

// What a superscript run's records lie above its line's baseline besides its rise.
int64_t ShiftOf(const TECharFormat& f) { return f.baseline == kTEBaselineSuper ? f.size / 2 : 0; }

kepLibrary* KeeperLibrary() { return kepDataKeeper::GetInstance()->GetLibrary(); }

// Saturates instead of wrapping: 70000 becomes 65535 and -5 becomes 0.
uint16_t ClampU16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF)); }

// Red goes in the lowest byte and alpha in the highest: red 0x11, green 0x22, blue 0x33, alpha
// 0xFF gives 0xFF332211. RunToColor takes the bytes apart in the same order.
uint32_t ColorToRun(const kepColor& c) {
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
}

// A glyph's colour as a run colour. A run colour without an alpha byte is opaque, so a fully
// transparent glyph keeps the faintest alpha instead, which draws nothing visible either.
uint32_t GlyphColorToRun(const kepColor& c) {
    kepColor kept = c;
    if (kept.alpha == 0) kept.alpha = 1;
    return ColorToRun(kept);
}

// A run colour as an RGBA value; a colour without an alpha byte is opaque.
kepColor RunToColor(uint32_t c) {
    const uint8_t alpha = static_cast<uint8_t>(c >> 24);
    return kepColor(uint8_t(c & 0xFF), uint8_t(c >> 8 & 0xFF), uint8_t(c >> 16 & 0xFF), alpha ? alpha : 255);
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------------------------

void SetTextEffectHooks(const TextEffectHooks& hooks) { g_effectHooks = hooks; }
const TextEffectHooks& GetTextEffectHooks() { return g_effectHooks; }

void kepTextTransDeleter::operator()(kepTextTrans* trans) const noexcept {
    if (trans != nullptr && g_effectHooks.destroyTrans != nullptr) g_effectHooks.destroyTrans(trans);
}

// With no buildClip hook, out is left as it was, and the caller goes on with the placements it
// already holds.
void BuildTextEffectClip(kepText& text, const kepMatrix& matrix, const kepCxform& cxform,
                         std::vector<kepPlacement>& out) {
    if (g_effectHooks.buildClip != nullptr) g_effectHooks.buildClip(text, matrix, cxform, out);
}

// ---- Font references --------------------------------------------------------------------------

void WriteFontRef(oBinStream& out, const kepFont* font) {
    // A null font is stored as plain Arial with its three style bytes zero, so a reference has the
    // same fields in either case. ReadFontRef reads them in this order.
    out.WriteWString(font ? TextFontFace(font) : std::u16string(u"Arial"));
    out.WriteByte(font && TextFontBold(font) ? 1 : 0);
    out.WriteByte(font && TextFontItalic(font) ? 1 : 0);
    out.WriteByte(font && TextFontWideCodes(font) ? 1 : 0);
}

kepFont* ReadFontRef(iBinStream& in) {
    std::u16string face;
    uint8_t bold = 0, italic = 0, wide = 0;
    // The wide byte is read to keep the stream in step; it takes no part in finding the font.
    in.ReadWString(face).ReadByte(bold).ReadByte(italic).ReadByte(wide);
    // Read beside a document (a paste, a key's copy): the document's font of the face and style,
    // when it has one, rather than a new font object of the same face.
    if (in.GetTargetLibrary() != nullptr && in.GetCheckLibrary() != nullptr)
        if (kepFont* own = in.GetCheckLibrary()->FindFont(face, bold != 0, italic != 0)) return own;
    // With no target library on the stream, the font comes from the data keeper's current library.
    kepLibrary* lib = in.GetTargetLibrary() ? in.GetTargetLibrary() : KeeperLibrary();
    return TextLibraryFont(lib, face, bold != 0, italic != 0);
}

// ---- Glyph records ----------------------------------------------------------------------------

void kepTextGlyphRecord::Write(oBinStream& out) const {
    // Read takes the fields in exactly this order, and kMinGlyphBytes adds up the same fields. A
    // change here has to be made in all three places.
    out.WriteInt(kind);
    color.Write(out);
    out.WriteU16(height);
    out.WriteInt(x);
    out.WriteInt(y);
    WriteFontRef(out, font);
    out.WriteInt(extra);
    out.WriteU16(code);
}

void kepTextGlyphRecord::Read(iBinStream& in) {
    in.ReadInt(kind);
    color.Read(in);
    in.ReadU16(height).ReadInt(x).ReadInt(y);
    font = ReadFontRef(in);
    in.ReadInt(extra);
    uint16_t c = 0;
    in.ReadU16(c);
    if (c > 0xFF && in.CompareVersion(2, 2) <= 0) {
        // Old documents kept double-byte ANSI values: high byte, then low byte.
        const char bytes[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        // A record holds one code, so the first converted character is kept. If the conversion
        // yields nothing, the stored value stays.
        const std::u16string wide = Cp1252ToUtf16(std::string_view(bytes, 2));
        c = wide.empty() ? c : static_cast<uint16_t>(wide[0]);
    }
    code = c;
}

// ---- kepDynaTextInfo --------------------------------------------------------------------------

void kepDynaTextInfo::SetLineType(int32_t type) {
    // Type 0 is a single line, 1 a wrapped multiline field, 2 a multiline field without wrapping
    // and 3 a password line. Each case sets all three flags, so nothing remains of the earlier
    // type; another value changes nothing.
    switch (type) {
        case 0: SetWordWrap(false); SetMultiline(false); SetPassword(false); break;
        case 1: SetWordWrap(true); SetMultiline(true); SetPassword(false); break;
        case 2: SetWordWrap(false); SetMultiline(true); SetPassword(false); break;
        case 3: SetWordWrap(false); SetMultiline(false); SetPassword(true); break;
        default: break;
    }
}

// ---- kepText ----------------------------------------------------------------------------------

kepText::kepText() : kepObj(kepObjText), embedded(std::make_unique<kepEmbedCharacterSet>()) {
    // A new text fills with opaque black. Read replaces this fill with the stored one, except for
    // old streams that end before the styles.
    fillStyle = std::make_unique<kepFillStyle>(kepFillSolid);
    fillStyle->color = kepColor(0, 0, 0, 255);
    m_editor.Bind(this);
}

kepText::~kepText() {
    // The lines were made with a pointer to m_editor. Clearing them in the destructor's body
    // destroys them while that member still exists.
    glyphRecords.clear();
    embedded.reset();
    paragraphs.clear();
    lineStyle.reset();
    fillStyle.reset();
    textTrans.reset();
    ClearEffectClip();
}

kepLibrary* kepText::GetFontLibrary() const {
    // The text's own library comes first, then the one set for the duration of a Read, then the
    // data keeper's.
    if (kepLibrary* own = GetLibrary()) return own;
    return m_readingLibrary ? m_readingLibrary : KeeperLibrary();
}

kepFont* kepText::GetLibraryFont(const std::u16string& face, bool bold, bool italic) const {
    // While a text is being read and belongs to no library yet, the check library's font of the
    // face and style is preferred. This is the same preference ReadFontRef has, so runs and glyph
    // records find the same fonts.
    if (GetLibrary() == nullptr && m_readingLibrary != nullptr && m_readingCheck != nullptr)
        if (kepFont* own = m_readingCheck->FindFont(face, bold, italic)) return own;
    return TextLibraryFont(GetFontLibrary(), face, bold, italic);
}

void kepText::Write(oBinStream& out) {
    kepObj::Write(out);
    // The type decides whether the edit fields follow, so it has to come before them. Optional
    // parts further down have a presence byte in front, and Read expects the whole sequence in
    // this order.
    out.WriteInt(static_cast<int32_t>(textType));
    if (textType == kepTextEdit) {
        const kepDynaTextInfo& e = editInfo;
        out.WriteU16(e.flags);
        out.WriteByte(e.font ? 1 : 0);
        if (e.font) WriteFontRef(out, e.font);
        out.WriteU16(e.height);
        e.textColor.Write(out);
        out.WriteU16(e.maxLength);
        out.WriteByte(e.alignment);
        out.WriteU16(e.leftMargin).WriteU16(e.rightMargin).WriteU16(e.indent).WriteU16(e.leading);
        out.WriteWString(e.variableName);
        out.WriteWString(e.initialText);
    }
    out.WriteU32(static_cast<uint32_t>(glyphRecords.size()));
    for (const auto& g : glyphRecords) g->Write(out);
    out.WriteByte(storedFlag);
    out.WriteU32(static_cast<uint32_t>(embedded->codes.size()));
    for (uint16_t c : embedded->codes) out.WriteU16(c);
    out.WriteU32(static_cast<uint32_t>(embedded->list.size()));
    for (uint16_t c : embedded->list) out.WriteU16(c);
    WriteParagraphs(out);
    out.WriteByte(lineStyle ? 1 : 0);
    if (lineStyle) lineStyle->Write(out);
    out.WriteByte(fillStyle ? 1 : 0);
    if (fillStyle) fillStyle->Write(out);
    // Without a writeTrans hook the effect is left out and its presence byte is 0, so a reader
    // does not look for a record that is not there.
    const bool hasTrans = textTrans && g_effectHooks.writeTrans != nullptr;
    out.WriteByte(hasTrans ? 1 : 0);
    if (hasTrans) g_effectHooks.writeTrans(*textTrans, out);
}

void kepText::WriteParagraphs(oBinStream& out) {
    // A text without an effect stores its current layout rectangle. With an effect the region
    // already held in storedRegion is written unchanged.
    if (!textTrans) storedRegion = layoutRect;
    out.WriteInt(storedRegion.left).WriteInt(storedRegion.right).WriteInt(storedRegion.top).WriteInt(storedRegion.bottom);
    out.WriteU32(static_cast<uint32_t>(paragraphs.size()));
    for (const auto& p : paragraphs) p->Write(out);
}

void kepText::ReadParagraphs(iBinStream& in) {
    RECT r;
    in.ReadInt(r.left).ReadInt(r.right).ReadInt(r.top).ReadInt(r.bottom);
    storedRegion = r;
    layoutRect = r;
    // The count is read along with the least number of bytes a line can take, ten integers of four
    // bytes.
    const uint32_t n = in.ReadCount(kMinLineBytes);
    m_editor.InvalidateLineTotals();
    paragraphs.clear();
    paragraphs.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        paragraphs.push_back(std::make_unique<CParagraph>(&m_editor, 1, 0, 0, 0, 0, 0));
        paragraphs.back()->Read(in);
    }
    // This compares the lines with glyphRecords, so the records must already have been read; Read
    // does that first.
    TakeRisesFromGlyphRecords();
}

void kepText::TakeRisesFromGlyphRecords() {
    // Works in two passes: the first only checks that records and runs hold the same characters,
    // the second sets the rises. A mismatch found halfway therefore leaves every run as it was.
    if (textType == kepTextEdit || glyphRecords.empty()) return;
    // The records must be the runs' characters, tabs aside, in order.
    size_t n = 0;
    for (const auto& p : paragraphs)
        for (const auto& r : p->runs)
            for (char16_t c : r->text) {
                // Tabs are skipped because MakeLineRecords makes no record for them.
                if (c == u'\t') continue;
                if (n >= glyphRecords.size() || glyphRecords[n]->code != c) return;
                ++n;
            }
    // Records left over after the last run also mean the two do not match.
    if (n != glyphRecords.size()) return;
    n = 0;
    for (const auto& p : paragraphs) {
        // n is the index of the line's first record and moves on by the number of characters that
        // have one.
        TakeLineRisesFromRecords(*p, n);
        n += ShownCharacters(*p);
    }
}

size_t kepText::ShownCharacters(const CParagraph& line) {
    size_t n = 0;
    for (const auto& r : line.runs)
        n += static_cast<size_t>(std::count_if(r->text.begin(), r->text.end(), [](char16_t c) { return c != u'\t'; }));
    return n;
}

// n is the index of the line's first record. Returns whether a run's rise changed, so a caller can
// tell if the line needs more work.
bool kepText::TakeLineRisesFromRecords(CParagraph& p, size_t n) {
    bool changed = false;
    bool first = true;
    int64_t lineY = 0;
    for (const auto& r : p.runs) {
        const auto shown = std::count_if(r->text.begin(), r->text.end(), [](char16_t c) { return c != u'\t'; });
        if (shown == 0 || n >= glyphRecords.size()) {
            // No record says where it lies: on the line, as a run read without one.
            changed = changed || r->format.rise != 0;
            r->format.rise = 0;
            continue;
        }
        // Undoes the superscript shift MakeLineRecords subtracts, leaving the baseline less the
        // run's rise. For a superscript run of size 240 with its record at y 380, the shift is 120
        // and y becomes 500; on a line whose lineY is 500 its rise is 0. A plain run recorded at
        // 440 on that line gets rise 60.
        const int64_t y = int64_t(glyphRecords[n]->y) + ShiftOf(r->format);
        // The first run with shown characters sets the line's reference, so its own rise comes out
        // as 0 and later runs are measured from it.
        if (first) lineY = y;
        first = false;
        const int32_t rise = RiseOf(double(lineY - y), 1.0);
        changed = changed || rise != r->format.rise;
        r->format.rise = rise;
        // One record stands for the whole run; the others are stepped over.
        n += static_cast<size_t>(shown);
    }
    return changed;
}

void kepText::Read(iBinStream& in) {
    // Measuring the runs looks fonts up: in the library the stream reads into, not in the
    // document, which a stream that is then refused must leave as it was.
    struct ReadingLibrary {
        // The destructor sets the slot back to null on each way out of Read: the early return for
        // old streams, the normal end, and an exception from damaged data.
        kepLibrary*& slot;
        ReadingLibrary(kepLibrary*& s, kepLibrary* library) : slot(s) { slot = library; }
        ~ReadingLibrary() { slot = nullptr; }
    } reading(m_readingLibrary, in.GetTargetLibrary()), checking(m_readingCheck, in.GetCheckLibrary());
    kepObj::Read(in);
    int32_t type = 0;
    in.ReadInt(type);
    textType = static_cast<uint32_t>(type);
    if (textType == kepTextEdit) {
        kepDynaTextInfo& e = editInfo;
        uint8_t hasFont = 0;
        in.ReadU16(e.flags).ReadByte(hasFont);
        e.font = hasFont == 1 ? ReadFontRef(in) : nullptr;
        in.ReadU16(e.height);
        e.textColor.Read(in);
        in.ReadU16(e.maxLength).ReadByte(e.alignment);
        in.ReadU16(e.leftMargin).ReadU16(e.rightMargin).ReadU16(e.indent).ReadU16(e.leading);
        in.ReadWString(e.variableName).ReadWString(e.initialText);
    }
    // kMinGlyphBytes comes to 31: 24 bytes of fixed fields and 7 for a font reference with an
    // empty face.
    const uint32_t n = in.ReadCount(kMinGlyphBytes);
    // recordLines belongs to the records as they are, so it is dropped wherever records are added,
    // replaced or cleared.
    recordLines.reset();
    glyphRecords.clear();
    glyphRecords.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        auto g = std::make_unique<kepTextGlyphRecord>();
        g->Read(in);
        glyphRecords.push_back(std::move(g));
    }
    // Streams up to version 1.61 have the lines straight after the records. The flag byte,
    // embedded characters, styles and effect keep the values the object already has.
    if (in.CompareVersion(1, 61) <= 0) {
        ReadParagraphs(in);
        return;
    }
    in.ReadByte(storedFlag);
    uint32_t count = in.ReadCount(2);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t c = 0;
        in.ReadU16(c);
        embedded->codes.insert(c);
    }
    count = in.ReadCount(2);
    embedded->list.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t c = 0;
        in.ReadU16(c);
        embedded->list.push_back(c);
    }
    ReadParagraphs(in);
    uint8_t has = 0;
    in.ReadByte(has);
    lineStyle.reset();
    // Only the value 1 means that a style follows; any other byte is taken as absent.
    if (has == 1) {
        lineStyle = std::make_unique<kepLineStyle>();
        lineStyle->Read(in);
    }
    in.ReadByte(has);
    fillStyle.reset();
    if (has == 1) {
        fillStyle = std::make_unique<kepFillStyle>();
        fillStyle->Read(in);
        effectDirty = 1;
    }
    in.ReadByte(has);
    textTrans.reset();
    if (has == 1) {
        // Nothing here knows how long an effect record is, so it cannot be skipped. Without a
        // reader the whole stream is refused, which Clone turns into a null result.
        if (g_effectHooks.readTrans == nullptr) throw DamagedDataError("text effect record and no effect reader");
        textTrans = g_effectHooks.readTrans(in);
        effectDirty = 1;
        effectRect = bounds;
    }
}

int32_t kepText::CopyTo(kepObj* target) const {
    auto* t = dynamic_cast<kepText*>(target);
    // A target that is not a text gives -1, as does a failure in the base class.
    if (t == nullptr) return -1;
    if (kepObj::CopyTo(t) < 0) return -1;
    t->textType = textType;
    t->editInfo = editInfo;
    t->recordLines.reset();
    // The records are copied one by one into new objects, while the font pointers are shared with
    // this text. The code here does not carry over lines, styles or the effect; Clone takes those
    // along by way of the stream.
    for (const auto& g : glyphRecords) {
        auto c = std::make_unique<kepTextGlyphRecord>();
        c->kind = g->kind;
        c->color = g->color;
        c->height = g->height;
        c->x = g->x;
        c->y = g->y;
        c->font = g->font;
        c->extra = g->extra;
        c->code = g->code;
        t->glyphRecords.push_back(std::move(c));
    }
    *t->embedded = *embedded;
    t->storedFlag = storedFlag;
    t->antiAliasMode = antiAliasMode;
    t->antiAliasThickness = antiAliasThickness;
    t->antiAliasSharpness = antiAliasSharpness;
    return 1;
}

std::unique_ptr<kepObj> kepText::Clone() const {
    auto copy = std::make_unique<kepText>();
    try {
        oBinStream out;
        // The copy is made by writing the text out and reading it back, so Write and Read have to
        // agree on the format. Write is not const because it updates storedRegion when there is no
        // effect.
        const_cast<kepText*>(this)->Write(out);
        const std::vector<uint8_t> bytes = out.ToVector();
        kepLibrary* target = GetFontLibrary();
        iBinStream in(target);
        // The copy uses the fonts this text uses: a text read beside a document (a paste) uses
        // the document's fonts of its faces, so its copy looks there first too.
        kepLibrary* fonts = editInfo.font != nullptr ? editInfo.font->GetLibrary() : nullptr;
        // The edit font's library is preferred; failing that, the first record with a font that
        // gives a library decides.
        for (size_t i = 0; fonts == nullptr && i < glyphRecords.size(); ++i)
            if (glyphRecords[i]->font != nullptr) fonts = glyphRecords[i]->font->GetLibrary();
        // Read consults the check library before the target, so it is set only when it differs
        // from the target.
        if (fonts != nullptr && fonts != target) in.SetCheckLibrary(fonts);
        in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
        copy->Read(in);
    } catch (const DamagedDataError&) {
        return nullptr;
    }
    return copy;
}

void kepText::GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const {
    // A null rectangle is ignored. A missing transform, or one whose mode does not use its matrix,
    // gives the plain bounds.
    if (rect == nullptr) return;
    *rect = spec != nullptr && UsesMatrix(spec->mode) ? spec->matrix.TransformRect(bounds) : bounds;
}

// ---- Content ----------------------------------------------------------------------------------

void kepText::ClearGlyphRecords() {
    glyphs.reset();
    recordLines.reset();
    glyphRecords.clear();
}

void kepText::ClearParagraphs() {
    // The editor's caret line and totals refer to the lines about to be destroyed, so they are
    // dropped first.
    m_editor.ResetCaretLine();
    m_editor.InvalidateLineTotals();
    paragraphs.clear();
}

void kepText::ClearContent() {
    ClearGlyphRecords();
    ClearParagraphs();
    FreeData();
}

void kepText::AddGlyphRecord(uint16_t code, kepFont* font, const kepColor& color, int32_t x, int32_t y, uint16_t height,
                             int32_t extra) {
    auto g = std::make_unique<kepTextGlyphRecord>();
    g->code = code;
    g->font = font;
    g->color = color;
    g->x = x;
    g->y = y;
    g->height = height;
    g->extra = extra;
    recordLines.reset();
    glyphRecords.push_back(std::move(g));
}

void kepText::EnsureGlyphs() {
    for (const auto& g : glyphRecords) {
        // Works from the records; PreloadRunGlyphs does the same from the runs, for text whose
        // records may not be made yet.
        if (g->font) TextFontEnsureGlyph(g->font, g->code);
    }
}

void kepText::PreloadRunGlyphs() {
    for (const auto& p : paragraphs) {
        for (const auto& r : p->runs) {
            kepFont* font = GetLibraryFont(r->format.face, r->format.bold == 1, r->format.italic == 1);
            // Only fonts that keep stored glyphs are filled in ahead; the others are passed over.
            if (font == nullptr || !TextFontHasStoredGlyphs(font)) continue;
            for (char16_t c : r->text) {
                if (c != u'\t') TextFontEnsureGlyph(font, c);
            }
        }
    }
}

void kepText::CollectUsedFonts(std::set<kepFont*>& fonts) {
    // Goes by the runs, not the records, so the lines must have been built before a text's fonts
    // can be collected.
    for (const auto& p : paragraphs) {
        for (const auto& r : p->runs) {
            if (kepFont* f = GetLibraryFont(r->format.face, r->format.bold == 1, r->format.italic == 1)) fonts.insert(f);
        }
    }
}

namespace {

// Whether glyph g starts a new line after glyph prev: it sits on another baseline, unless it goes
// on to the right of prev and lies less than a glyph's height above or below it (a raised or
// lowered piece of the same line).
bool StartsNewLine(const kepTextGlyphRecord& prev, const kepTextGlyphRecord& g) {
    // With both heights 240 and prev at y 1000, a glyph to the right at y 900 stays on the line,
    // since 100 is less than 240. One at y 1300 starts a new line, as does one at y 900 that lies
    // to the left of prev. The difference is taken in 64 bits, so far-apart coordinates do not
    // overflow.
    if (g.y == prev.y) return false;
    const int64_t dy = std::llabs(int64_t(g.y) - prev.y);
    return !(g.x > prev.x && dy < std::max(g.height, prev.height));
}

}  // namespace

void kepText::ParagraphsFromGlyphRecords() {
    // A text without records still gets one line with an empty run, so there is a format to start
    // typing with and later code finds a first line. Lines must be empty on entry: baselines and
    // starts are indexed in step with paragraphs below.
    if (glyphRecords.empty()) {
        paragraphs.push_back(std::make_unique<CParagraph>(&m_editor, 1, 0, 0, 0, 0, 0));
        paragraphs.back()->AppendRun(
            std::make_unique<TERun>(TECharFormat(u"Arial", 12, 0, 0, 0, 0, 0, u"", u""), std::u16string()));
        return;
    }
    // One line per baseline of the records, each remembering where its first glyph lies on the
    // canvas (through the text matrix, as the layout places the first glyph): the x where the
    // line starts and the y of its baseline.
    const kepMatrix& m = textMatrix;
    std::vector<double> baselines;
    std::vector<int32_t> starts;
    std::vector<std::unique_ptr<TERun>> runs;
    auto endLine = [&] {
        paragraphs.push_back(std::make_unique<CParagraph>(&m_editor, 1, 0, 0, 0, 0, 0));
        paragraphs.back()->AppendRuns(std::move(runs));
        // A moved-from vector has no promised content, and the loop recognises a line's first
        // record by runs being empty.
        runs.clear();
    };
    const kepTextGlyphRecord* prev = nullptr;
    int32_t lineY = 0;  // the y of the line's first record: its baseline
    for (const auto& g : glyphRecords) {
        if (prev != nullptr && StartsNewLine(*prev, *g)) endLine();
        if (runs.empty()) {
            baselines.push_back(double(g->x) * m.RotateSkew0 + double(g->y) * m.ScaleY + m.TranslateY);
            starts.push_back(TruncToInt32(double(g->x) * m.ScaleX + double(g->y) * m.RotateSkew1 + m.TranslateX));
            lineY = g->y;
        }
        TECharFormat f;
        // A record raised above or lowered below the line's baseline keeps its place.
        f.rise = RiseOf(double(lineY) - g->y, m.ScaleY);
        f.face = g->font ? TextFontFace(g->font) : std::u16string(u"Arial");
        f.size = g->height;
        f.color = GlyphColorToRun(g->color);
        f.bold = g->font && TextFontBold(g->font) ? 1 : 0;
        f.italic = g->font && TextFontItalic(g->font) ? 1 : 0;
        runs.push_back(std::make_unique<TERun>(f, std::u16string(1, static_cast<char16_t>(g->code))));
        prev = g.get();
    }
    endLine();
    // Each line's leading makes the next line's baseline fall where the records put it (a line
    // never gets a negative height: lines the records put above their predecessors overlap it).
    for (size_t k = 0; k + 1 < paragraphs.size(); ++k) {
        CParagraph& line = *paragraphs[k];
        const CParagraph& next = *paragraphs[k + 1];
        // The difference may be infinite or NaN with an extreme matrix. It is made finite and
        // brought into range before the conversion to an integer, which would otherwise be
        // undefined.
        const double d = baselines[k + 1] - baselines[k];
        const double spacing = std::isfinite(d) ? std::clamp(d, -double(INT32_MAX), double(INT32_MAX)) : 0.0;
        const int64_t want = int64_t(spacing) - next.ascent + line.ascent;
        const int64_t leading = want - line.height;
        line.leading = static_cast<int32_t>(std::clamp<int64_t>(leading, std::max<int64_t>(-line.height, -kMaxLeading),
                                                                 kMaxLeading));
        line.UpdateMetrics();
    }
    // Each line starts where its first record starts (a centred or right-aligned text's lines
    // each have their own x): lines are left-aligned, each moved right of the leftmost by its left
    // margin, so the layout (which places the first line's first glyph at its own x) puts every
    // line's first glyph at its record's x.
    const int32_t leftmost = *std::min_element(starts.begin(), starts.end());
    for (size_t k = 0; k < paragraphs.size(); ++k)
        paragraphs[k]->leftMargin =
            static_cast<int32_t>(std::min<int64_t>(int64_t(starts[k]) - leftmost, INT32_MAX));
}

void kepText::ParagraphsFromPlainText() {
    const kepDynaTextInfo& e = editInfo;
    TECharFormat f;
    f.face = e.font ? TextFontFace(e.font) : std::u16string(u"Arial");
    f.size = e.height;
    f.color = ColorToRun(e.textColor);
    f.bold = e.font && TextFontBold(e.font) ? 1 : 0;
    f.italic = e.font && TextFontItalic(e.font) ? 1 : 0;
    uint32_t align = kTEAlignLeft;
    if (e.alignment == 1) align = kTEAlignRight;
    else if (e.alignment == 2) align = kTEAlignCenter;
    // The margins and indent are stored as unsigned 16-bit values but may be negative: 65496
    // stands for -40. UpdateEditInfoFromLines makes the opposite conversion.
    const int32_t lm = static_cast<int16_t>(e.leftMargin);
    const int32_t rm = static_cast<int16_t>(e.rightMargin);
    const int32_t indent = static_cast<int16_t>(e.indent);
    auto newLine = [&] {
        // Every line begins with an empty run, so a line without characters still carries the
        // field's format.
        paragraphs.push_back(std::make_unique<CParagraph>(&m_editor, 1, align, 0, lm, rm, indent));
        paragraphs.back()->AppendRun(std::make_unique<TERun>(f, std::u16string()));
    };
    newLine();
    // A multiline field breaks its lines at CR, LF and CR LF alike; a single-line field only at CR.
    const bool multiline = e.HasFlag(kEditMultiline);
    const std::u16string& source = e.initialText;
    std::u16string acc;
    for (size_t i = 0; i < source.size(); ++i) {
        const char16_t c = source[i];
        if (c == u'\r' || (multiline && c == u'\n')) {
            // The LF of a CR LF pair is stepped over, so a multiline "a\r\nb" gives two lines, not
            // three. In a single-line field an LF stays in the text as a character. A break at the
            // very end leaves an empty last line.
            if (multiline && c == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') ++i;
            paragraphs.back()->AppendRun(std::make_unique<TERun>(f, acc));
            acc.clear();
            newLine();
        } else {
            acc.push_back(c);
        }
    }
    if (!acc.empty()) paragraphs.back()->AppendRun(std::make_unique<TERun>(f, acc));
}

void kepText::RebuildParagraphs() {
    // Existing lines are taken as current. To have them made again from their source, clear them
    // first with ClearParagraphs.
    if (!paragraphs.empty()) return;
    if (textType != kepTextEdit) ParagraphsFromGlyphRecords();
    else if (editInfo.IsHtml()) ParseHtml(*this);
    else ParagraphsFromPlainText();
    for (const auto& p : paragraphs) {
        // The order matters: runs are put in their normal form, then measured, and only then can
        // the line's metrics and the wrapping use their widths.
        p->Normalize();
        for (const auto& r : p->runs) {
            r->Measure();
            r->UpdateFontMetrics();
        }
        p->UpdateMetrics();
    }
    WrapLinesToBox();
}

namespace {

// The characters after which a line may break.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// What a line keeps clear of its box on the left and on the right, in twips.
constexpr int64_t kLineInset = 40;

}  // namespace

void kepText::WrapLinesToBox() {
    // Only an edit text that is both multiline and word-wrapped is broken to its box. Other texts
    // keep the lines their source gave them.
    if (textType != kepTextEdit || !editInfo.HasFlag(kEditWordWrap) || !editInfo.HasFlag(kEditMultiline)) return;
    const int64_t box = int64_t(bounds.right) - bounds.left;
    if (box <= 0) return;
    std::vector<std::unique_ptr<CParagraph>> wrapped;
    wrapped.reserve(paragraphs.size());
    std::vector<int64_t> sums;  // sums[k]: the widths of the line's characters before k
    std::vector<size_t> starts;
    for (auto& line : paragraphs) {
        // In a box 4000 wide with margins of 100 on both sides, inner is 4000 - 80 - 200 = 3720. A
        // paragraph's first line with an indent of 240 has 3480.
        const int64_t inner = box - 2 * kLineInset - line->leftMargin - line->rightMargin;
        const int64_t firstInner = inner - (line->startsParagraph ? line->indent : 0);
        const bool measured = std::all_of(line->runs.begin(), line->runs.end(),
                                          [](const auto& r) { return r->widths.size() == r->text.size(); });
        // A line with an unmeasured run cannot be broken, since the sums below need one width per
        // character. It goes through whole, like a line that fits.
        if (!measured || line->GetRunsWidth() <= firstInner) {
            wrapped.push_back(std::move(line));
            continue;
        }
        // Where each of the line's pieces starts, in characters of the line, one pass.
        sums.assign(1, 0);
        std::u16string text;
        for (const auto& r : line->runs) {
            text += r->text;
            for (int32_t i = 0; i < r->GetLength(); ++i) sums.push_back(sums.back() + r->GetCharWidth(i));
        }
        starts.assign(1, 0);
        size_t start = 0, breakAt = 0;  // breakAt: after the last blanks of the piece (0: none)
        for (size_t k = 0; k < text.size(); ++k) {
            // A blank is not tested against the width, so blanks at the end of a piece may hang
            // over the margin instead of starting the next line.
            if (IsBlank(text[k])) {
                breakAt = k + 1;
                continue;
            }
            // The width from start through k is compared. Take "ab cd" with characters 10 wide and
            // room for 30: at "c" the width is 40, so the piece ends after the blank and "cd"
            // starts the next. This is a loop because the rest of a long word may still be too
            // wide; k > start leaves every piece at least one character and ends the loop.
            while (k > start && sums[k + 1] - sums[start] > (starts.size() == 1 ? firstInner : inner)) {
                // Without a blank in the piece the word itself is cut: "abcd" with room for three
                // characters gives "abc" and "d".
                start = breakAt > start ? breakAt : k;
                breakAt = 0;
                starts.push_back(start);
            }
        }
        // Still one piece when only hanging blanks, or a single wide character, went over the
        // width.
        if (starts.size() == 1) {
            wrapped.push_back(std::move(line));
            continue;
        }
        starts.push_back(text.size());
        // The pieces, each of the parts of the runs it covers. The parts keep the widths their
        // characters were measured at, but for the piece's last character, which ends a line now.
        size_t run = 0, runStart = 0;
        for (size_t j = 0; j + 1 < starts.size(); ++j) {
            // Only the first piece keeps the paragraph start and the indent.
            // UpdateEditInfoFromLines puts a CR before paragraph starts alone, so breaks made here
            // do not get into the field's text.
            auto piece = std::make_unique<CParagraph>(&m_editor, j == 0 ? line->startsParagraph : 0, line->alignment,
                                                      line->leading, line->leftMargin, line->rightMargin,
                                                      j == 0 ? line->indent : 0);
            const size_t from = starts[j], to = starts[j + 1];
            while (run < line->runs.size()) {
                const TERun& r = *line->runs[run];
                const size_t runEnd = runStart + r.text.size();
                // The part of the run inside the piece. A run covering characters 4 to 9 gives a
                // piece that covers 0 to 6 its first three characters, and the next piece, from 7
                // on, its last three.
                const size_t a = std::max(from, runStart), b = std::min(to, runEnd);
                if (a < b) {
                    auto part = std::make_unique<TERun>(r.format, r.text.substr(a - runStart, b - a));
                    const auto widths = r.widths.begin() + ptrdiff_t(a - runStart);
                    part->widths.assign(widths, widths + ptrdiff_t(b - a));
                    if (b == to) part->widths.back() = std::max(m_editor.GetCharAdvance(part->text.back(), 0, r.format), 0);
                    part->RecomputeWidth();
                    part->SetParagraphOnly(piece.get());
                    part->UpdateFontMetrics();
                    piece->runs.push_back(std::move(part));
                }
                // The run goes on beyond this piece, so it stays current for the next one.
                if (runEnd > to) break;
                runStart = runEnd;
                ++run;
            }
            piece->UpdateMetrics();
            wrapped.push_back(std::move(piece));
        }
    }
    paragraphs = std::move(wrapped);
    // The lines have been replaced by new objects, so what the editor remembers of the old ones no
    // longer holds.
    m_editor.ResetCaretLine();
    m_editor.InvalidateLineTotals();
}

void kepText::UpdateLayout() {
    RebuildParagraphs();
    CParagraph::UpdateTopYs(paragraphs, 0);
    // A static text's position comes from its first record, so while the layout is dirty its
    // bounds are moved to put the first glyph back where that record lies on the canvas.
    if (textType != kepTextEdit && layoutDirty && !paragraphs.empty() && !glyphRecords.empty()) {
        const kepTextGlyphRecord& g = *glyphRecords.front();
        const kepMatrix& m = textMatrix;
        const int32_t X = TruncToInt32(double(g.x) * m.ScaleX + double(g.y) * m.RotateSkew1 + m.TranslateX);
        const int32_t Y = TruncToInt32(double(g.x) * m.RotateSkew0 + double(g.y) * m.ScaleY + m.TranslateY);
        const int64_t L = paragraphs.front()->GetLineStartX();
        const int64_t A = paragraphs.front()->ascent;
        bounds.left = static_cast<int32_t>(std::clamp<int64_t>(X - L, INT32_MIN, INT32_MAX));
        // The 40 is the gap BuildRecordsFromParagraphs leaves below the region's top. With Y 1000
        // and ascent 200 the top is 760, and building the records gives 760 + 40 + 200 = 1000
        // again.
        bounds.top = static_cast<int32_t>(std::clamp<int64_t>(Y - A - 40, INT32_MIN, INT32_MAX));
    }
    if (!layoutDirty) {
        layoutRect = bounds;
    } else {
        int64_t W = 0, H = 0;
        for (const auto& p : paragraphs) {
            W = std::max<int64_t>(W, p->GetRunsWidth());
            H += p->height;
        }
        auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        layoutRect.left = bounds.left;
        layoutRect.top = bounds.top;
        if (textType != kepTextEdit) {
            // Static text takes its size from its content, with 40 on either side.
            layoutRect.right = clamp32(int64_t(bounds.left) + W + 80);
            layoutRect.bottom = clamp32(int64_t(bounds.top) + H + 80);
        } else {
            layoutRect.right = bounds.right;
            layoutRect.bottom = bounds.bottom;
            // An edit box keeps its drawn size unless the text is too tall. With lines totalling
            // 500 and a box 560 high, 560 is less than 581, so the region grows to 581 while
            // bounds stays as it was.
            if (int64_t(bounds.bottom) - bounds.top < H + 81) layoutRect.bottom = clamp32(int64_t(bounds.top) + H + 81);
        }
        layoutDirty = 0;
    }
    for (const auto& p : paragraphs) p->UpdateMetrics();
    if (paragraphs.empty()) return;
    // Each line fits the region, to the widest line with its margins (each line of an imported
    // static text has its own left margin); a line lowers the bottom to its own height, so the
    // region then grows to hold the lines together.
    const int64_t width = CParagraph::WidestLine(paragraphs);
    for (const auto& p : paragraphs) p->FitRegion(0, width);
    m_editor.InvalidateLineTotals();  // the lines were measured anew
    int64_t widest = 0, total = 0;
    for (const auto& p : paragraphs) {
        widest = std::max<int64_t>(widest, int64_t(p->leftMargin) + p->indent + p->rightMargin + p->GetLineWidth());
        total += p->height;
    }
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    RECT& r = layoutRect;
    // The region only grows here; a box larger than its text keeps its right and bottom edges.
    r.right = clamp32(std::max<int64_t>(r.right, int64_t(r.left) + widest));
    r.bottom = clamp32(std::max<int64_t>(r.bottom, int64_t(r.top) + total));
}

void kepText::UpdateRecords() {
    // Takes positions from layoutRect, so UpdateLayout has to run first when the lines have
    // changed. Clearing layoutDirty afterwards makes the next UpdateLayout take the bounds as they
    // are instead of placing them by the first record again.
    BuildRecordsFromParagraphs();
    layoutDirty = 0;
}

void kepText::BuildRecordsFromParagraphs() {
    ClearGlyphRecords();
    // y is the top of the current line; MakeLineRecords adds the ascent to reach its baseline. It
    // is summed in 64 bits and clamped only when stored in a record.
    int64_t y = int64_t(layoutRect.top) + 40;
    for (const auto& p : paragraphs) {
        AppendLineRecords(*p, LineRecordsX(*p), y, glyphRecords);
        y += p->height;
    }
    UpdateEditInfoFromLines();
}

int64_t kepText::LineRecordsX(const CParagraph& line) const { return int64_t(layoutRect.left) + line.GetLineStartX(); }

void kepText::AppendLineRecords(const CParagraph& p, int64_t x, int64_t y,
                                std::vector<std::unique_ptr<kepTextGlyphRecord>>& out) const {
    std::vector<kepTextGlyphRecord> made;
    MakeLineRecords(p, x, y, made);
    // Grown geometrically: the records of a text of many lines are appended line after line.
    if (out.capacity() < out.size() + made.size()) out.reserve(std::max(out.size() + made.size(), 2 * out.capacity()));
    for (const kepTextGlyphRecord& r : made) out.push_back(std::make_unique<kepTextGlyphRecord>(r));
}

void kepText::MakeLineRecords(const CParagraph& p, int64_t x, int64_t y, std::vector<kepTextGlyphRecord>& out) const {
    // Whatever out held is discarded, so AppendLineRecords collects each line in a vector of its
    // own before appending it.
    out.clear();
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (const auto& r : p.runs) {
        const TECharFormat& f = r->format;
        // A static text keeps the alpha its runs carry (a movie's DefineText2 colours); an edit
        // text's colour is opaque, as players draw it.
        kepColor color = RunToColor(f.color);
        if (textType == kepTextEdit) color.alpha = 255;
        kepFont* font = GetLibraryFont(f.face, f.bold == 1, f.italic == 1);
        // Both raised and lowered baselines draw at half size, but ShiftOf moves superscript
        // alone. A superscript run of size 240 gets height 120 and lies 120 above the baseline,
        // plus its rise.
        const int64_t h = f.baseline != 0 ? f.size / 2 : f.size;
        const int64_t shift = ShiftOf(f) + f.rise;
        for (int32_t i = 0; i < r->GetLength(); ++i) {
            const char16_t c = r->text[static_cast<size_t>(i)];
            if (c != u'\t') {
                kepTextGlyphRecord& g = out.emplace_back();
                g.code = c;
                g.font = font;
                g.color = color;
                g.x = clamp32(x);
                g.y = clamp32(p.ascent + y - shift);
                g.height = ClampU16(h);
            }
            // A tab makes no record but still moves x on by its width, so the characters after it
            // land in the right place.
            x += r->GetCharWidth(i);
        }
    }
}

void kepText::UpdateEditInfoFromLines() {
    // Margins, indent, leading, font and, for plain text, size, colour and alignment come from the
    // first line and its first run; a plain field has one format for all its text.
    if (textType != kepTextEdit || paragraphs.empty()) return;
    kepDynaTextInfo& e = editInfo;
    const CParagraph& first = *paragraphs.front();
    e.leftMargin = static_cast<uint16_t>(first.leftMargin);
    e.rightMargin = static_cast<uint16_t>(first.rightMargin);
    e.indent = static_cast<uint16_t>(first.indent);
    e.leading = static_cast<uint16_t>(first.leading);
    const TERun* run = first.GetFirstRun();
    if (run != nullptr) e.font = GetLibraryFont(run->format.face, run->format.bold == 1, run->format.italic == 1);
    if (!e.IsHtml()) {
        if (run != nullptr) {
            e.height = ClampU16(run->format.size);
            e.textColor = RunToColor(run->format.color);
        }
        // The inverse of the mapping in ParagraphsFromPlainText: 1 is right, 2 is centre and 0 is
        // left.
        e.alignment = first.alignment == kTEAlignRight ? 1 : first.alignment == kTEAlignCenter ? 2 : 0;
        std::u16string text;
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            // Lines that merely continue a wrapped paragraph are joined without a break, so the
            // text does not depend on the width it was wrapped at.
            if (i > 0 && paragraphs[i]->startsParagraph != 0) text.push_back(u'\r');
            text += paragraphs[i]->GetText();
        }
        e.initialText = std::move(text);
        e.SetHasTextColor(true);
        e.SetHasFont(true);
        e.SetHtml(false);
    } else {
        WriteHtml(*this);
        e.SetHtml(true);
        e.SetHasTextColor(false);
        e.SetHasFont(true);
    }
    // A maximum length of 0 means the field has no limit, so the flag is off.
    e.SetHasMaxLength(e.maxLength != 0);
    e.SetHasText(true);
    e.SetHasLayout(true);
}

// ---- Drawing ----------------------------------------------------------------------------------

void kepText::ClearEffectClip() {
    glyphs.reset();
    ClearWholeClip();
}

void kepText::ClearWholeClip() {
    // The key points at effectClip and the clip's instances were made from the placements'
    // targets, so users go before what they use.
    hitIndex.reset();
    effectKey.reset();
    effectClip.reset();
    placements.clear();
}

void kepText::RebuildEffectClip() {
    // The old clip goes first, which also leaves placements empty for the hook to fill.
    ClearEffectClip();
    BuildTextEffectClip(*this, kepMatrix(), kepCxform(), placements);
    auto clip = std::make_unique<kepMovieClip>();
    kepLayer* layer = clip->AddLayer(std::make_unique<kepLayer>("", 1));
    if (!layer->clips.empty()) {
        kepFrameClip* frame = layer->clips.front().get();
        for (const kepPlacement& p : placements) {
            if (p.target) frame->AddInstance(p.target.get(), p.matrix, p.cxform, 0, nullptr);
        }
    }
    // Without the hook there is no clip object, but the key is still made. A key that exists is
    // what stops AppendDisplayCharacter from rebuilding on every call.
    if (g_effectHooks.makeClipObject != nullptr) effectClip = g_effectHooks.makeClipObject(std::move(clip));
    effectKey = std::make_unique<kepCharacterKey>();
    if (effectClip) effectKey->SetObject(effectClip.get());
}

void kepText::InvalidateEffectClip() {
    // A text with an effect is rebuilt at once. Otherwise the clip is just dropped, and
    // AppendDisplayCharacter makes it when it is next needed.
    if (textTrans) {
        RebuildEffectClip();
        return;
    }
    ClearEffectClip();
}

void kepText::AppendDisplayCharacter(kepCharacterList& list) {
    if (!effectKey) RebuildEffectClip();
    // The character is given a raw pointer to the key this text owns, so the list should not be
    // used once the clip has been cleared or rebuilt.
    list.push_back(std::make_unique<kepCharacter>(effectKey.get(), kepMatrix(), kepCxform()));
}

// Removes the groups from last to first, an order the standard containers do not promise in their
// own destructors.
kepTextGlyphs::~kepTextGlyphs() {
    while (!groups.empty()) groups.pop_back();
}

kepTextGlyphs* kepText::GetGlyphGroups() {
    // Null tells the caller to draw the text as one clip. That is the case for a text with an
    // effect and when the grouping hooks are not set.
    if (textTrans || g_effectHooks.groupGlyphs == nullptr || g_effectHooks.buildGlyphGroup == nullptr) return nullptr;
    // Kept groups are recognised by the record count alone. A change that leaves the count the
    // same has to drop them or go through GlyphRecordsReplaced.
    if (glyphs && glyphs->recordCount == glyphRecords.size()) return glyphs.get();
    glyphs.reset();
    auto made = std::make_unique<kepTextGlyphs>();
    if (!g_effectHooks.groupGlyphs(*this, *made)) return nullptr;
    glyphs = std::move(made);
    return glyphs.get();
}

void kepText::GlyphRecordsReplaced(const std::vector<kepTextSplice>& splices) {
    if (textTrans) {
        RebuildEffectClip();
        return;
    }
    ClearWholeClip();
    if (!glyphs) return;
    // The groups must have been made for the records as they were.
    size_t before = glyphRecords.size();
    // Works back to the count before the splices: 10 records now, after a splice that removed 2
    // and added 5, means there were 7. The arithmetic is unsigned, so a step that dips below zero
    // still comes out right in the end.
    for (const kepTextSplice& s : splices) before = before + s.removed - s.added;
    if (glyphs->recordCount != before || g_effectHooks.regroupGlyphs == nullptr) {
        glyphs.reset();
        return;
    }
    g_effectHooks.regroupGlyphs(*this, *glyphs, splices);
}

void kepText::AppendShownCharacters(kepCharacterList& list, const RECT* reach) {
    kepTextGlyphs* g = reach != nullptr ? GetGlyphGroups() : nullptr;
    if (g == nullptr) {
        AppendDisplayCharacter(list);
        return;
    }
    const RECT& r = *reach;
    for (size_t i = 0; i < g->groups.size(); ++i) {
        kepTextGlyphGroup& group = g->groups[i];
        const RECT& b = group.box;
        // Groups with an empty box draw nothing and are left out. Boxes that merely touch the edge
        // of the reach still count as inside.
        if (!(b.left < b.right && b.top < b.bottom) || b.right < r.left || b.left > r.right || b.bottom < r.top ||
            b.top > r.bottom)
            continue;
        // A group's key is built the first time the group comes into reach; if the hook leaves it
        // null, the group is skipped. The hook must not resize groups, since the reference to this
        // one is used again afterwards.
        if (!group.key) g_effectHooks.buildGlyphGroup(*this, *g, i);
        if (group.key) list.push_back(std::make_unique<kepCharacter>(group.key.get(), kepMatrix(), kepCxform()));
    }
}

void kepText::SetLineStyle(const kepLineStyle* style) {
    // The style is copied, so the caller keeps its own; null removes the line.
    lineStyle = style ? style->Clone() : nullptr;
    RebuildEffectClip();
}

void kepText::SetFillStyle(const kepFillStyle* style) {
    fillStyle = style ? style->Clone() : nullptr;
    // A fill chosen for the whole text takes over from the runs' own colours, so that bit is
    // cleared before the rebuild.
    storedFlag = static_cast<uint8_t>(storedFlag & ~kTextDrawsRunColours);
    RebuildEffectClip();
}

void kepText::SetDrawsRunColours(bool on) {
    // Nothing is rebuilt when the setting stays the same.
    if (DrawsRunColours() == on) return;
    storedFlag = static_cast<uint8_t>(on ? storedFlag | kTextDrawsRunColours : storedFlag & ~kTextDrawsRunColours);
    RebuildEffectClip();
}

void kepText::SetTextTrans(const kepTextTrans* trans) {
    textTrans.reset();
    // The effect is cloned, not taken over. Null, or a missing cloneTrans hook, leaves the text
    // without one. The clip is not rebuilt here; a new effect only marks it dirty.
    if (trans != nullptr && g_effectHooks.cloneTrans != nullptr) {
        textTrans = g_effectHooks.cloneTrans(*trans);
        effectDirty = 1;
    }
}
