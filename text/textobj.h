#pragma once
// The text object (type 0x202): one piece of text on the canvas, static (from DefineText or the
// text tool) or edit text (DefineEditText). Its content lives twice: as lines of runs
// (text/paragraph.h), which the embedded editor edits, and as a flat list of glyph records (one
// per visible character: font, colour, height, position in twips), which drawing, export and the
// text effects use. The object converts between the two, lays the lines out in its layout
// rectangle, reads its SWF tags (DefineText, DefineText2, DefineEditText, CSMTextSettings), reads
// and writes the HTML subset of edit texts, keeps a cached clip of per-glyph shapes for drawing,
// and writes and reads itself in the document stream (every layout since 1.0).
//
// Document record: base record; i32 type; edit-text block (type 2 only); u32 glyph count and the
// glyph records; u8 stored flags (kTextDrawsRunColours; the other bits are kept as read); the embedded set (u32 count, u16 codes ascending) and list (u32
// count, u16 codes); the paragraph block (i32 left, right, top, bottom of the stored region, u32
// line count, the lines); u8 has line style and its record; u8 has fill style and its record; u8
// has text effect and its record. Documents up to 1.61 end after the paragraph block.
//
// Text effects are a seam: the effect code installs TextEffectHooks (BuildTextEffectClip, the
// effect clip object, and the effect holder's record operations).
//
// Ownership: the text owns its glyph records, lines, styles, effect holder, placements and their
// targets, effect clip and key, embedded set and editor. Fonts belong to the library; every
// kepFont* here is a non-owning link to a library object.
//
// Thread safety: one thread at a time per text; const functions may run on several threads at
// once only while nothing changes the text (measuring may create fonts in the library).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/planarshape.h"
#include "model/obj.h"
#include "model/valuetypes.h"
#include "text/charformat.h"
#include "text/paragraph.h"
#include "text/texteditbase.h"

class oBinStream;
class iBinStream;
class kepFont;
class kepLibrary;
class kepLineStyle;
class kepFillStyle;
class kepCharacterKey;
class kepCharacterList;
class kepMovieClip;
class kepEmbedCharacterSet;
class kepTextTrans;  // the text-effect holder, built by the text effects code

enum kepTextType : uint32_t { kepTextStatic = 1, kepTextEdit = 2 };

// Bits of a text's stored flag byte.
enum kepTextStoredFlag : uint8_t {
    // The glyphs are drawn in the colours of their runs while the text's fill is a solid fill (a
    // text read from a movie, whose records and runs carry their own colours); a fill given to the
    // text afterwards paints every glyph. Documents that predate the bit hold 0: their texts are
    // drawn with their fill as before.
    kTextDrawsRunColours = 0x01,
};

// DefineEditText flags (first byte | second byte << 8).
enum kepEditTextFlag : uint16_t {
    kEditHasFont = 0x0001,
    kEditHasMaxLength = 0x0002,
    kEditHasTextColor = 0x0004,
    kEditReadOnly = 0x0008,
    kEditPassword = 0x0010,
    kEditMultiline = 0x0020,
    kEditWordWrap = 0x0040,
    kEditHasText = 0x0080,
    kEditUseOutlines = 0x0100,
    kEditHtml = 0x0200,
    kEditWasStatic = 0x0400,
    kEditBorder = 0x0800,
    kEditNoSelect = 0x1000,
    kEditHasLayout = 0x2000,
    kEditAutoSize = 0x4000,
    kEditHasFontClass = 0x8000,
};

// The DefineEditText properties of an edit text. Thread safety: as kepText.
class kepDynaTextInfo {
public:
    virtual ~kepDynaTextInfo() = default;
    void SetFlag(uint16_t mask, bool on) { flags = on ? uint16_t(flags | mask) : uint16_t(flags & ~mask); }
    bool HasFlag(uint16_t mask) const { return (flags & mask) != 0; }
    void SetHasText(bool on) { SetFlag(kEditHasText, on); }
    void SetWordWrap(bool on) { SetFlag(kEditWordWrap, on); }
    void SetMultiline(bool on) { SetFlag(kEditMultiline, on); }
    void SetPassword(bool on) { SetFlag(kEditPassword, on); }
    void SetReadOnly(bool on) { SetFlag(kEditReadOnly, on); }
    void SetHasTextColor(bool on) { SetFlag(kEditHasTextColor, on); }
    void SetHasMaxLength(bool on) { SetFlag(kEditHasMaxLength, on); }
    void SetHasFont(bool on) { SetFlag(kEditHasFont, on); }
    void SetHasLayout(bool on) { SetFlag(kEditHasLayout, on); }
    void SetBorder(bool on) { SetFlag(kEditBorder, on); }
    void SetHtml(bool on) { SetFlag(kEditHtml, on); }
    // Given whether the text can be selected.
    void SetSelectable(bool on) { SetFlag(kEditNoSelect, !on); }
    bool HasTextColor() const { return HasFlag(kEditHasTextColor); }
    bool HasFont() const { return HasFlag(kEditHasFont); }
    bool IsHtml() const { return HasFlag(kEditHtml); }
    bool UseOutlines() const { return HasFlag(kEditUseOutlines); }
    // 0 single line, 1 multiline, 2 multiline without wrapping, 3 password; others change nothing.
    void SetLineType(int32_t type);

    uint16_t flags = kEditReadOnly;
    kepFont* font = nullptr;  // non-owning: a library font
    uint16_t height = 0;
    kepColor textColor;
    uint16_t maxLength = 0;
    uint8_t alignment = 0;  // SWF order: 0 left, 1 right, 2 center, 3 justify
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    uint16_t indent = 0;
    uint16_t leading = 0;
    std::u16string variableName;
    std::u16string initialText;
};

// One visible character of a text. Record: i32 kind word; colour r, g, b, a; u16 height; i32 x;
// i32 y; font reference; i32 extra word; u16 code. Thread safety: as kepText.
class kepTextGlyphRecord {
public:
    virtual ~kepTextGlyphRecord() = default;
    virtual void Write(oBinStream& out) const;
    virtual void Read(iBinStream& in);

    int32_t kind = 0;
    kepColor color;
    uint16_t height = 0;  // twips, the em height
    int32_t x = 0;        // origin: left end of the baseline, in the text matrix's space
    int32_t y = 0;
    kepFont* font = nullptr;  // non-owning: a library font
    int32_t extra = 0;
    uint16_t code = 0;  // UTF-16 unit
};

// One placed object of the effect clip: the builder's output.
struct kepPlacement {
    // A shape clip, owned by the placements that place it: the glyphs of a text that look the
    // same (one outline, one colour, one fill) share one clip.
    std::shared_ptr<kepObj> target;
    kepMatrix matrix;
    kepCxform cxform;
    int32_t depth = 0;
    uint8_t flag = 0;
};

// What the hit test of a placed text (text/text.cpp) keeps of the text's effect clip between
// tests: made by the first test after the clip is built and dropped with the clip.
struct kepTextHitIndex {
    bool usable = false;     // the clip has the one-state form the index stands for
    bool holdsArea = false;  // the glyphs' bounds hold an area: else no point hits the text
    std::vector<kepCharacterKey*> glyphs;  // the clip's keys, in drawing order (owned by the clip)
    std::vector<RECT> boxes;               // each glyph's hit box, in the text's twips
};

// One group of a text's glyph records as the walks that reach only a part of a text see it
// (kepText::AppendShownCharacters): the records [first, end) in drawing order, the box its glyphs
// can be hit or draw in, and, once a walk reached the box, its glyph clip.
struct kepTextGlyphGroup {
    size_t first = 0;
    size_t end = 0;
    bool border = false;  // the box of an edit text with a border, drawn under every glyph
    // The glyphs' hit boxes united (each holds its glyph's ink and strokes), in the text's twips;
    // empty when the group draws nothing.
    RECT box{};
    RECT ink{};              // the glyphs' bounds united (valid when hasInk)
    bool hasInk = false;
    bool wholeHitBoxes = true;  // every glyph of the group has a hit box
    std::unique_ptr<kepObj> borderClip;     // the border's shape clip (a border group only)
    std::unique_ptr<kepObj> clip;           // a symbol of the group's glyph keys, once built
    std::unique_ptr<kepCharacterKey> key;   // places the clip
    std::unique_ptr<kepTextHitIndex> hitIndex;  // of the clip, made by the first hit test that reaches it
};

// How one glyph looks (its outline in one colour, or with the text's fill): the shape clip every
// glyph of that look places, its bounds with strokes and its hit box (outline units).
struct kepTextGlyphLook {
    std::shared_ptr<kepObj> clip;  // null: the look draws nothing
    RECT bounds{};
    std::optional<RECT> hitBox;    // null: no box is known (every group holding it is always walked)
};

// The glyphs of a text drawn without an effect, in groups of consecutive records, so that a walk
// that sees a part of a long text builds and visits the glyphs of that part only. Made from the
// records on first use and dropped with the effect clip; the looks are made once per text state
// (their planarizing shares one total, as one whole build's would).
struct kepTextGlyphs {
    kepTextGlyphs() = default;
    kepTextGlyphs(const kepTextGlyphs&) = delete;
    kepTextGlyphs& operator=(const kepTextGlyphs&) = delete;
    // The newest group first: each key leaves its look's users from the end of the list.
    ~kepTextGlyphs();
    static constexpr size_t kGroupSize = 64;
    size_t recordCount = 0;  // the records the groups were made for
    bool holdsArea = false;  // the glyphs' bounds hold an area (else no point hits the text)
    bool wholeHitBoxes = true;  // every glyph has a hit box
    v2::PlanarizeBudget budget{v2::kMaxPlanarizeWork, 2 * v2::kMaxPlanarizeWork};
    // By font (its address and unique id: a font made later at a freed font's address is another
    // key), character code and colour (declared before the groups, whose keys place them).
    std::map<std::tuple<const void*, uint64_t, uint16_t, uint64_t>, kepTextGlyphLook> looks;
    std::vector<kepTextGlyphGroup> groups;
};

// A stretch of a list replaced by another: the `removed` items from `before` (an index into the
// list as it was) gave way to the `added` items from `after` (an index into the list as it is).
// A list of splices is in order and leaves the items between them as they were, in order.
struct kepTextSplice {
    size_t before = 0;
    size_t removed = 0;
    size_t after = 0;
    size_t added = 0;
};

struct TETextState;  // text/tecommands.h

// What a text's glyph records were built from: its lines as one saved state of its editor
// (TETextState, sharing lines with the editor's history) and, for each line, where its records
// begin and where they were laid out (the line's start x and top y in the text's twips). A line
// of a later state that is still this state's line (the same shared copy) at the same place has
// these records, so a change of a few lines builds only theirs (text/textchange.h). Dropped with
// the records whenever anything else makes them.
struct kepTextRecordLines {
    std::shared_ptr<const TETextState> state;
    std::vector<size_t> starts;  // one per line and the record count last
    std::vector<int64_t> xs, ys;
    // False for a line whose records were laid out from runs raised differently from the state's
    // line (the rises a read takes from the records).
    std::vector<bool> reusable;
    const void* fonts = nullptr;  // the library whose fonts the records name (compared only)
    uint32_t textType = 0;
};

struct kepTextTransDeleter {
    void operator()(kepTextTrans* trans) const noexcept;
};
using kepTextTransPtr = std::unique_ptr<kepTextTrans, kepTextTransDeleter>;

class kepText;

// The text-effect seam, installed once by the text effects code (SetTextEffectHooks). Without
// it a text builds no placements and an effect record cannot be read (damaged data).
struct TextEffectHooks {
    // Fills out with one placement per drawn glyph (styled and bent by the text's effect).
    void (*buildClip)(kepText& text, const kepMatrix& matrix, const kepCxform& cxform,
                      std::vector<kepPlacement>& out) = nullptr;
    // The clip object (type 0x600) that owns the given movie clip; null leaves the text without
    // an effect clip.
    std::unique_ptr<kepObj> (*makeClipObject)(std::unique_ptr<kepMovieClip> clip) = nullptr;
    // Groups the glyph records of a text drawn without an effect (kepTextGlyphs), making the looks
    // of its glyphs; false leaves the text to whole builds.
    bool (*groupGlyphs)(kepText& text, kepTextGlyphs& out) = nullptr;
    // Builds the glyph clip and key of group g.
    void (*buildGlyphGroup)(kepText& text, kepTextGlyphs& glyphs, size_t g) = nullptr;
    // After the records changed by the splices (in order): the groups that held none of the
    // replaced records are kept (moved to their records' new places), the others made anew.
    void (*regroupGlyphs)(kepText& text, kepTextGlyphs& glyphs, const std::vector<kepTextSplice>& splices) = nullptr;
    void (*destroyTrans)(kepTextTrans* trans) = nullptr;
    kepTextTransPtr (*cloneTrans)(const kepTextTrans& trans) = nullptr;
    void (*writeTrans)(const kepTextTrans& trans, oBinStream& out) = nullptr;
    kepTextTransPtr (*readTrans)(iBinStream& in) = nullptr;
};
// Thread safety: install before other threads use texts.
void SetTextEffectHooks(const TextEffectHooks& hooks);
const TextEffectHooks& GetTextEffectHooks();

// Fills out through the installed builder (nothing without one).
void BuildTextEffectClip(kepText& text, const kepMatrix& matrix, const kepCxform& cxform,
                         std::vector<kepPlacement>& out);

// Font references in the document stream: wide string face, u8 bold, u8 italic, u8 wide codes.
void WriteFontRef(oBinStream& out, const kepFont* font);
// The library font of the face and style, from the stream's target library (else the data
// keeper's library in use); a stream read beside a document (its check library) takes the
// document's font of the face and style when the document has one.
kepFont* ReadFontRef(iBinStream& in);

class kepText : public kepObj {
public:
    kepText();
    ~kepText() override;

    void Write(oBinStream& out) override;
    void Read(iBinStream& in) override;
    int32_t CopyTo(kepObj* target) const override;
    std::unique_ptr<kepObj> Clone() const override;
    void GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const override;

    // Content and layout.
    void UpdateLayout();
    void UpdateRecords();
    void RebuildParagraphs();
    void BuildRecordsFromParagraphs();
    // The records of one line whose runs start at x (the line's start in the text's twips) and
    // whose top is y, as BuildRecordsFromParagraphs lays them out, appended to out.
    void AppendLineRecords(const CParagraph& line, int64_t x, int64_t y,
                           std::vector<std::unique_ptr<kepTextGlyphRecord>>& out) const;
    // The same records as values, in place of what out held.
    void MakeLineRecords(const CParagraph& line, int64_t x, int64_t y, std::vector<kepTextGlyphRecord>& out) const;
    // The start x of a line of this text in the text's twips (the layout rectangle's left and the
    // line's own start), as the records are laid out.
    int64_t LineRecordsX(const CParagraph& line) const;
    // An edit text's properties as its lines give them (margins, font, colour, alignment and the
    // text or its HTML), as BuildRecordsFromParagraphs leaves them; nothing for a static text.
    void UpdateEditInfoFromLines();
    void ParagraphsFromGlyphRecords();
    void ParagraphsFromPlainText();
    // A multiline edit text with word wrap breaks each line wider than its box (the bounds, less the 40
    // twips the lines keep from either side, the margins and the first line's indent) after the
    // blanks before the first word that passes it, or inside a word that fills a line alone; the
    // lines after a break continue the paragraph. Blanks hang past the box. Lines are measured.
    void WrapLinesToBox();
    void ClearGlyphRecords();
    void ClearParagraphs();
    void ClearContent();
    void AddGlyphRecord(uint16_t code, kepFont* font, const kepColor& color, int32_t x, int32_t y, uint16_t height,
                        int32_t extra);
    void EnsureGlyphs();
    void PreloadRunGlyphs();
    void CollectUsedFonts(std::set<kepFont*>& fonts);

    // Drawing.
    // Builds the whole effect clip now: every glyph placed, bent by the text's effect.
    void RebuildEffectClip();
    // After a change: what was built of the glyphs goes, and the walks build what they reach (a
    // text with an effect is rebuilt at once, as its bounds follow the effect).
    void InvalidateEffectClip();
    // The whole effect clip's character (built when missing).
    void AppendDisplayCharacter(kepCharacterList& list);
    // The characters that show the text to a walk that sees the rectangle reach of the text's
    // twips (null: everything), in drawing order. A text drawn without an effect shows the groups
    // of glyphs whose boxes meet it, each built on first use (kepTextGlyphs), so that what a walk
    // costs follows the part of a long text it sees; any other text shows its whole effect clip.
    void AppendShownCharacters(kepCharacterList& list, const RECT* reach);
    // The groups of the glyphs (made when missing or when the records changed in number); null
    // for a text with an effect or without the builder.
    kepTextGlyphs* GetGlyphGroups();
    // After the records changed by the splices (in order; the rest kept and in order): the whole
    // clip goes, a text with an effect is built again, and the groups of the glyphs that held
    // none of the replaced records are kept.
    void GlyphRecordsReplaced(const std::vector<kepTextSplice>& splices);
    void SetLineStyle(const kepLineStyle* style);
    // The glyphs take the given fill from now on, not the colours of their runs.
    void SetFillStyle(const kepFillStyle* style);
    void SetTextTrans(const kepTextTrans* trans);
    bool DrawsRunColours() const { return (storedFlag & kTextDrawsRunColours) != 0; }
    // Rebuilds the effect clip when the setting changes.
    void SetDrawsRunColours(bool on);

    // SWF import: the tag body is the data blob.
    // False when the tag is damaged; what was read before the damage stays. A text tag read
    // draws the colours of its records and runs (kTextDrawsRunColours), over a solid fill of its
    // first colour.
    bool ReadSwfText(bool utf8);
    // Reads one text record at the blob's read position; false at the end of the list.
    bool ReadTextRecord(bool withAlpha, int glyphBits, int advanceBits);
    void ReadSwfCsmTextSettings(const uint8_t* data, uint32_t size);

    // HTML subset of edit texts.
    static void ParseHtml(kepText& text);
    static void WriteHtml(kepText& text);

    // The library whose fonts this text uses: its own; while Read reads it into no library yet, the
    // library the stream reads into (a paste's own library until the paste is accepted); else the
    // data keeper's library in use.
    kepLibrary* GetFontLibrary() const;
    // The library's font of the face and style (created when missing); null without a library.
    // While Read reads the text beside a document (the stream's check library: a paste, a key's
    // copy), the document's own font of the face and style is used when it has one.
    kepFont* GetLibraryFont(const std::u16string& face, bool bold, bool italic) const;

    void WriteParagraphs(oBinStream& out);
    void ReadParagraphs(iBinStream& in);
    // A static text's runs take their rise again from the glyph records built from them: a run is
    // raised by as much as its first record lies above its line's first record (a superscript's
    // own shift aside). Nothing changes unless the records are those of the runs' characters.
    void TakeRisesFromGlyphRecords();
    // The same for one line whose characters' records start at record `first` (the records being
    // the runs' characters; a run without records lies on the line): true when a rise changed.
    bool TakeLineRisesFromRecords(CParagraph& line, size_t first);
    // The characters of a line that have glyph records (all but tabs).
    static size_t ShownCharacters(const CParagraph& line);

    CTextEditBase& GetEditor() { return m_editor; }
    const CTextEditBase& GetEditor() const { return m_editor; }

    uint32_t textType = kepTextStatic;
    kepMatrix textMatrix;
    std::vector<std::unique_ptr<kepTextGlyphRecord>> glyphRecords;
    kepDynaTextInfo editInfo;
    std::unique_ptr<kepLineStyle> lineStyle;
    std::unique_ptr<kepFillStyle> fillStyle;
    kepTextTransPtr textTrans;
    std::vector<kepPlacement> placements;
    std::unique_ptr<kepObj> effectClip;
    std::unique_ptr<kepCharacterKey> effectKey;
    std::unique_ptr<kepTextHitIndex> hitIndex;  // dropped with the effect clip
    std::unique_ptr<kepTextGlyphs> glyphs;      // dropped with the effect clip and the records
    // What the records were built from, when known (null: the records are taken as they are).
    std::shared_ptr<const kepTextRecordLines> recordLines;
    uint8_t effectDirty = 0;
    RECT storedRegion{};
    // The bounds of the bent text (grown by the effect margin) as the effect last placed it; the
    // text's own bounds follow it while an effect is held. Not stored: a text read with an effect
    // takes its stored bounds.
    RECT effectRect{};
    // SWF reading state.
    kepFont* currentFont = nullptr;  // non-owning: a library font
    kepColor currentColor;
    uint16_t currentHeight = 12;
    int32_t currentX = 0;
    int32_t currentY = 0;
    std::unique_ptr<kepEmbedCharacterSet> embedded;
    uint8_t storedFlag = 0;  // kepTextStoredFlag bits
    uint8_t antiAliasMode = 0;
    float antiAliasThickness = 0.0f;
    float antiAliasSharpness = 0.0f;
    RECT layoutRect{};
    std::vector<std::unique_ptr<CParagraph>> paragraphs;
    int32_t layoutDirty = 1;

private:
    void ClearEffectClip();
    // The whole effect clip, its key, placements and hit index (the groups stay).
    void ClearWholeClip();
    CTextEditBase m_editor;
    kepLibrary* m_readingLibrary = nullptr;  // non-owning: the stream's target library while Read runs
    kepLibrary* m_readingCheck = nullptr;    // non-owning: the stream's check library while Read runs
};
