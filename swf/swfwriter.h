#pragma once
// SWF writing: a bit-level output stream, the basic records, a few tag objects and the movie
// container that writes a whole file (header, tags, End), optionally zlib-compressed.
//
// Thread safety: a stream, a movie and its tag objects are used by one thread at a time; their
// const functions may run on several threads at once. The free functions may run concurrently.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "swf/tagcodes.h"

class FOutStream;
class FActionRecord;

// Signed / unsigned bit counts: the bits a field needs to hold the value.
uint32_t BitsUnsigned(uint32_t value);
uint32_t BitsSigned(int32_t value);
// The largest magnitude of four values (a negative value counts as its bitwise complement).
int32_t MaxMagnitude(int32_t a, int32_t b, int32_t c, int32_t d);

// Character ids: each movie (FObjCollection) numbers its own definitions, 1 first. A definition
// made without an id of its own takes the next free one of its movie when it is added
// (FObjCollection::AddFObj); until then its ID() is 0.

// The tags always written with the long header form, whatever their length (SoundStreamBlock,
// DefineBitsLossless2, SymbolClass).
bool TagNeedsLongHeader(SwfTag code);

class FOutStream {
public:
    FOutStream() { bytes_.reserve(1024); }

    // value in n bits (0 to 32), most significant first. A value that does not fit is written
    // as all ones.
    void WriteBits(int64_t value, uint32_t n);
    void WriteByte(uint32_t v) { WriteBits(v & 0xFF, 8); }
    void WriteWord(uint32_t v) {
        WriteByte(v);
        WriteByte(v >> 8);
    }
    void WriteDWord(uint32_t v) {
        WriteWord(v);
        WriteWord(v >> 16);
    }
    // Pads a partial byte with zero bits.
    void FlushBits();
    // An outside block that belongs at the current position; not copied, so it must outlive the
    // stream's output. Pending bits are flushed first.
    void InsertBlock(const uint8_t* data, size_t length);
    // The other stream's bytes re-written at the current bit position, its blocks re-inserted.
    void Append(const FOutStream& other);
    // The tag header (short form below 63 bytes, except where TagNeedsLongHeader), then the body.
    void WriteTagHeader(SwfTag code, uint32_t length, const FOutStream* body);
    // Written bytes plus inserted blocks (a pending partial byte not counted).
    size_t Size() const;
    // The output with every block at its position.
    void CopyTo(std::vector<uint8_t>& out) const;

private:
    struct Block {
        size_t pos;
        const uint8_t* data;
        size_t length;
    };
    std::vector<uint8_t> bytes_;
    uint32_t freeBits_ = 8;
    uint32_t partial_ = 0;
    std::vector<Block> blocks_;
};

// ---- records ----

struct FColor {
    FColor() = default;
    FColor(uint32_t r_, uint32_t g_, uint32_t b_) : r(r_), g(g_), b(b_) {}
    FColor(uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_) : r(r_), g(g_), b(b_), a(a_), hasAlpha(true) {}
    void Write(FOutStream& s) const;
    uint32_t r = 0, g = 0, b = 0, a = 255;
    bool hasAlpha = false;
};

struct FRect {
    FRect() = default;
    FRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) : xmin(x0), xmax(x1), ymin(y0), ymax(y1) {}
    void Write(FOutStream& s) const;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

class FMatrix {
public:
    FMatrix() : empty_(true) {}
    FMatrix(bool hasScale, int32_t scaleX, int32_t scaleY, bool hasRotate, int32_t rotate0, int32_t rotate1,
            int32_t translateX, int32_t translateY);
    void Write(FOutStream& s) const;

    bool hasScale = false;
    int32_t scaleX = 0x10000, scaleY = 0x10000;
    bool hasRotate = false;
    int32_t rotate0 = 0, rotate1 = 0;
    int32_t translateX = 0, translateY = 0;

private:
    bool empty_ = false;
    uint32_t scaleBits_ = 0, rotateBits_ = 0, translateBits_ = 0;
};

struct FString {
    explicit FString(std::string t) : text(std::move(t)) {}
    void Write(FOutStream& s, bool terminate) const;
    std::string text;
};

// CXFORMWITHALPHA; terms in the order red, green, blue, alpha.
class FCXFormWAlpha {
public:
    FCXFormWAlpha(bool hasAdd, bool hasMult, int32_t rMul, int32_t gMul, int32_t bMul, int32_t aMul, int32_t rAdd,
                  int32_t gAdd, int32_t bAdd, int32_t aAdd);
    void Write(FOutStream& s) const;
    bool hasAdd, hasMult;
    int32_t mul[4], add[4];

private:
    uint32_t nbits_ = 0;
};
using FACXForm = FCXFormWAlpha;

struct FSoundEnvelope {
    uint32_t position = 0;
    uint16_t left = 0, right = 0;
};

struct FSoundInfo {
    void Write(FOutStream& s) const;
    uint32_t syncFlags = 0;  // 4 bits: stop, no multiple, 2 reserved
    bool hasEnvelope = false, hasLoops = false, hasOutPoint = false, hasInPoint = false;
    uint32_t inPoint = 0, outPoint = 0;
    uint16_t loopCount = 0;
    std::vector<FSoundEnvelope> envelope;
};

class FAFillStyle {
public:
    virtual ~FAFillStyle() = default;
    virtual void Write(FOutStream& s) const = 0;
};
class FFillStyle : public FAFillStyle {};

class FFillStyleSolid final : public FFillStyle {
public:
    explicit FFillStyleSolid(FColor c) : color(c) {}
    void Write(FOutStream& s) const override;
    FColor color;
};

class FFillStyleBitmap final : public FFillStyle {
public:
    FFillStyleBitmap(bool repeat_, uint16_t id, FMatrix m) : repeat(repeat_), bitmapId(id), matrix(m) {}
    void Write(FOutStream& s) const override;
    bool repeat;
    uint16_t bitmapId;
    FMatrix matrix;
};

struct FFillStyleArray {
    void Write(FOutStream& s) const;
    size_t Count() const { return styles.size(); }
    std::vector<std::unique_ptr<FAFillStyle>> styles;
};

struct FLineStyle {
    uint16_t width = 20;
    FColor color;
};
struct FLineStyleArray {
    void Write(FOutStream& s) const;
    size_t Count() const { return styles.size(); }
    std::vector<FLineStyle> styles;
};

class FShapeRec {
public:
    virtual ~FShapeRec() = default;
    virtual void Write(FOutStream& s) const = 0;
    // Bit counts of the style indexes, given when the record is added to a shape.
    uint32_t fillBits = 0, lineBits = 0;
};

class FShapeRecChange final : public FShapeRec {
public:
    void Write(FOutStream& s) const override;
    void SetMoveTo(int32_t dx, int32_t dy);
    void SetFill0(uint32_t i) { hasFill0 = true, fill0 = i; }
    void SetFill1(uint32_t i) { hasFill1 = true, fill1 = i; }
    void SetLine(uint32_t i) { hasLine = true, line = i; }
    // New style arrays; later records count their indexes with these arrays' bit counts.
    void SetNewStyles(std::unique_ptr<FFillStyleArray> fills, std::unique_ptr<FLineStyleArray> lines);
    bool hasNewStyles = false, hasLine = false, hasFill0 = false, hasFill1 = false, hasMoveTo = false;
    int32_t moveDx = 0, moveDy = 0;
    uint32_t moveBits = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    std::unique_ptr<FFillStyleArray> newFills;
    std::unique_ptr<FLineStyleArray> newLines;
};

class FShapeRecEdgeStraight final : public FShapeRec {
public:
    FShapeRecEdgeStraight(int32_t dx, int32_t dy);
    void Write(FOutStream& s) const override;
    bool general = false;
    int32_t dx = 0, dy = 0;
    bool vertical = false;
    uint32_t nbits = 2;
};

// A curved edge: control point = pen + (controlDx, controlDy), anchor = control + (anchorDx,
// anchorDy). A delta that needs more than 17 bits does not fit the record (see Fits).
class FShapeRecEdgeCurved final : public FShapeRec {
public:
    FShapeRecEdgeCurved(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy);
    void Write(FOutStream& s) const override;
    bool Fits() const { return fits; }
    int32_t controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;
    uint32_t nbits = 2;
    bool fits = true;
};

class FShapeRecEnd final : public FShapeRec {
public:
    void Write(FOutStream& s) const override;
};

class FTextRecord {
public:
    virtual ~FTextRecord() = default;
    virtual void Write(FOutStream& s, uint32_t glyphBits, uint32_t advanceBits) const = 0;
    virtual uint32_t GlyphBits() const { return 0; }
    virtual uint32_t AdvanceBits() const { return 0; }
};

class FTextGlyphRecord final : public FTextRecord {
public:
    struct Entry {
        uint16_t index;
        int16_t advance;
    };
    void Write(FOutStream& s, uint32_t glyphBits, uint32_t advanceBits) const override;
    uint32_t GlyphBits() const override;
    uint32_t AdvanceBits() const override;
    std::vector<Entry> entries;  // at most 127 are written
};

class FTextChangeRecord final : public FTextRecord {
public:
    void Write(FOutStream& s, uint32_t glyphBits, uint32_t advanceBits) const override;
    bool hasFont = false, hasColor = false, hasYOffset = false, hasXOffset = false;
    uint16_t fontId = 0;
    FColor color;
    int16_t xOffset = 0, yOffset = 0;
    uint16_t height = 0;
};

// ---- tags ----

class FObj {
public:
    virtual ~FObj() = default;
    virtual void WriteToSWFStream(FOutStream& s) const = 0;
    virtual bool IsShowFrame() const { return false; }
};

class FDT : public FObj {
public:
    virtual uint16_t ID() const = 0;
    // True while the definition waits for its movie to give it an id.
    virtual bool WantsId() const { return false; }
    virtual void TakeId(uint16_t) {}
};
class FCT : public FObj {};

class FCTShowFrame final : public FCT {
public:
    void WriteToSWFStream(FOutStream& s) const override;
    bool IsShowFrame() const override { return true; }
};

class FCTRemoveObject2 final : public FCT {
public:
    explicit FCTRemoveObject2(uint16_t d) : depth(d) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t depth;
};

class FCTSetBackgroundColor final : public FCT {
public:
    explicit FCTSetBackgroundColor(FColor c) : color(c.r, c.g, c.b) {}
    void WriteToSWFStream(FOutStream& s) const override;
    FColor color;
};

class FCTStartSound final : public FCT {
public:
    FCTStartSound(uint16_t id, FSoundInfo info) : soundId(id), soundInfo(std::move(info)) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t soundId;
    FSoundInfo soundInfo;
};

// One CLIPACTIONRECORD of a PlaceObject2.
class FClipActionRecord {
public:
    FClipActionRecord();
    ~FClipActionRecord();
    void WriteClipActionRecord(FOutStream& s) const;
    std::vector<std::unique_ptr<FActionRecord>> actions;
    uint32_t eventFlags = 0;
    uint8_t keyCode = 0;
    bool noEndAction = false;
};

class FCTPlaceObject2 final : public FCT {
public:
    FCTPlaceObject2(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, uint16_t depth,
                    uint16_t characterId, std::unique_ptr<FMatrix> matrix, std::unique_ptr<FCXFormWAlpha> cxform,
                    uint16_t ratio, std::unique_ptr<FString> name, uint16_t clipDepth);
    ~FCTPlaceObject2() override;
    void WriteToSWFStream(FOutStream& s) const override;
    // Clip-action bytes as a placement of a movie of version 6 or later holds them (reserved u16,
    // u32 all-events word, records, u32 end); referenced, not copied.
    void SetClipActionBytes(const uint8_t* bytes, uint32_t length) {
        recordedActions = bytes;
        recordedLength = length;
    }
    void AddClipAction(std::unique_ptr<FClipActionRecord> r) { clipActions.push_back(std::move(r)); }

    bool hasClipDepth, hasRatio, hasCharacter, move;
    uint16_t depth, characterId;
    std::unique_ptr<FMatrix> matrix;
    std::unique_ptr<FCXFormWAlpha> cxform;
    uint16_t ratio;
    std::unique_ptr<FString> name;
    uint16_t clipDepth;
    const uint8_t* recordedActions = nullptr;
    uint32_t recordedLength = 0;
    std::vector<std::unique_ptr<FClipActionRecord>> clipActions;
};

// Any tag as a code, an optional character id and a body block (referenced unless keepBody).
class FDTDefineBlockTag final : public FDT {
public:
    // newId: the movie gives it a fresh id when it is added, instead of characterId.
    FDTDefineBlockTag(bool hasId, SwfTag code, uint16_t characterId, bool newId, const uint8_t* body,
                      uint32_t length, bool keepBody);
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t ID() const override { return id_; }
    bool WantsId() const override { return wantsId_; }
    void TakeId(uint16_t id) override { id_ = id, wantsId_ = false; }
    SwfTag Code() const { return code_; }

private:
    bool hasId_;
    bool wantsId_;
    SwfTag code_;
    uint16_t id_;
    std::vector<uint8_t> copy_;
    const uint8_t* body_;
    uint32_t length_;
};

class FDTDefineShape final : public FDT {
public:
    // id 0: the movie numbers it when it is added.
    explicit FDTDefineShape(uint16_t id = 0) : id_(id) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t ID() const override { return id_; }
    bool WantsId() const override { return id_ == 0; }
    void TakeId(uint16_t id) override { id_ = id; }
    // 1-based index of the new style.
    uint32_t AddFillStyle(std::unique_ptr<FAFillStyle> style);
    uint32_t AddLineStyle(FLineStyle style);
    void FinishStyleArrays();
    void AddShapeRec(std::unique_ptr<FShapeRec> rec);
    FRect bounds;

private:
    uint16_t id_;
    FFillStyleArray fills_;
    FLineStyleArray lines_;
    std::vector<std::unique_ptr<FShapeRec>> records_;
    uint32_t fillBits_ = 0, lineBits_ = 0;
    bool finished_ = false;
};

class FDTDefineText2 final : public FDT {
public:
    // id 0: the movie numbers it when it is added.
    FDTDefineText2(FRect bounds, FMatrix matrix, uint16_t id = 0);
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t ID() const override { return id_; }
    bool WantsId() const override { return id_ == 0; }
    void TakeId(uint16_t id) override { id_ = id; }
    void AddTextRecord(std::unique_ptr<FTextRecord> r) { records_.push_back(std::move(r)); }

private:
    uint16_t id_;
    FRect bounds_;
    FMatrix matrix_;
    std::vector<std::unique_ptr<FTextRecord>> records_;
};

// DefineFont3 flag bits.
inline constexpr uint32_t kSwfFont3HasLayout = 0x80;
inline constexpr uint32_t kSwfFont3WideOffsets = 0x08;
inline constexpr uint32_t kSwfFont3WideCodes = 0x04;
inline constexpr uint32_t kSwfFont3Italic = 0x02;
inline constexpr uint32_t kSwfFont3Bold = 0x01;

// One glyph of a DefineFont3, in the tag's units (20 per unit of a 1024-unit em, y downward): its
// outline as exchange records (a style change with a move-to starts each contour; fill indexes
// are 0 or 1; line styles are ignored), its code (UTF-16), advance and bounds.
struct FFontGlyph {
    uint16_t code = 0;
    int32_t advance = 0;
    FRect bounds;
    std::vector<kepShapeRecord> records;
};

// DefineFont3: wide offsets, wide codes, layout with ascent, descent, leading, the
// advances and bounds of every glyph and no kerning pairs. The name is written as given (UTF-8
// for a movie of version 6 or later, at most 255 bytes); glyphs are written in the order given
// (the reader looks a code up in that order, so codes should be unique and ascending).
class FDTDefineFont3 final : public FDT {
public:
    // id 0: the movie numbers it when it is added.
    explicit FDTDefineFont3(uint16_t id = 0) : id_(id) {}
    // The whole tag (header included); false when the font cannot be written: more than 65535
    // glyphs, a name longer than 255 bytes, a value outside its field (an advance or metric,
    // an edge delta beyond 17 bits, a move-to beyond 31 bits).
    bool Build(std::vector<uint8_t>& tag) const;
    // Writes Build's bytes; a font that cannot be written writes nothing (Build first to know).
    void WriteToSWFStream(FOutStream& s) const override;
    uint16_t ID() const override { return id_; }
    bool WantsId() const override { return id_ == 0; }
    void TakeId(uint16_t id) override { id_ = id; }

    std::string name;
    bool bold = false, italic = false;
    uint8_t languageCode = 1;  // Latin
    int32_t ascent = 0, descent = 0, leading = 0;
    std::vector<FFontGlyph> glyphs;

private:
    bool WriteBody(FOutStream& body) const;
    uint16_t id_;
};

// The movie container: the objects of one movie in order, written as one SWF file.
class FObjCollection {
public:
    // A definition that wants an id takes NewCharacterId() here.
    void AddFObj(std::unique_ptr<FObj> obj);
    // The next id of this movie (1 first), for a definition that needs its id before it is added.
    uint16_t NewCharacterId();
    uint16_t FrameCount() const { return frameCount_; }
    // The whole file image: header, frame rectangle, rate, frame count, every object, End.
    // Compressed (CWS) only when compress is set and version >= 6. False when compression fails
    // or the movie is too large for the header's 32-bit length.
    bool BuildMovie(const FRect& frame, double rate, uint8_t version, bool compress, std::vector<uint8_t>& out);
    // BuildMovie written to the file (UTF-8 path) through a temporary file; false, with the
    // target left as it was, when building or writing fails.
    bool CreateMovie(const std::string& path, const FRect& frame, double rate, uint8_t version, bool compress);
    // Optional: a byte that stops the writing early when set (the movie is then incomplete and
    // not written).
    const volatile uint8_t* cancel = nullptr;

private:
    uint16_t frameCount_ = 0;
    uint16_t nextId_ = 0;
    std::vector<std::unique_ptr<FObj>> objects_;
};

class CSWFParse;
class CSWFTag;
// A parsed definition tag re-written as it was read (body referenced in the reader's buffer).
// A character-defining tag keeps its id with keepId, else takes a new one; references inside the
// body are not renumbered. Null when the tag's record does not lie in the reader's buffer.
std::unique_ptr<FDTDefineBlockTag> CopyTagForWriter(const CSWFParse& reader, const CSWFTag& tag, bool keepId);
