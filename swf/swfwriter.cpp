#include "swf/swfwriter.h"

#include <algorithm>
#include <cmath>

#include "codec/zinflate.h"
#include "platform/files.h"
#include "swf/actionrecords.h"
#include "swf/swfparse.h"

uint32_t BitsUnsigned(uint32_t value) {
    uint32_t n = 0;
    while (value != 0) {
        ++n;
        value >>= 1;
    }
    return n;
}

uint32_t BitsSigned(int32_t value) {
    const uint32_t mag = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return BitsUnsigned(mag) + 1;
}

int32_t MaxMagnitude(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t best = 0;
    for (int32_t v : {a, b, c, d}) best = std::max(best, v < 0 ? ~v : v);
    return best;
}

// ---- FOutStream ----

void FOutStream::WriteBits(int64_t value, uint32_t n) {
    if (n == 0) return;
    if (n > 32) n = 32;
    const int64_t high = value >> n;
    if (high != 0 && high != -1) value = (int64_t{1} << n) - 1;
    if (n == 8 && freeBits_ == 8) {  // whole bytes on a byte boundary
        bytes_.push_back(static_cast<uint8_t>(value));
        return;
    }
    const uint64_t v = static_cast<uint64_t>(value);
    for (uint32_t i = n; i-- > 0;) {
        partial_ = (partial_ << 1) | static_cast<uint32_t>((v >> i) & 1u);
        if (--freeBits_ == 0) {
            bytes_.push_back(static_cast<uint8_t>(partial_));
            partial_ = 0;
            freeBits_ = 8;
        }
    }
}

void FOutStream::FlushBits() {
    if (freeBits_ < 8) {
        bytes_.push_back(static_cast<uint8_t>(partial_ << freeBits_));
        partial_ = 0;
        freeBits_ = 8;
    }
}

void FOutStream::InsertBlock(const uint8_t* data, size_t length) {
    FlushBits();
    if (length != 0) blocks_.push_back({bytes_.size(), data, length});
}

void FOutStream::Append(const FOutStream& other) {
    if (freeBits_ == 8) {  // on a byte boundary: the bytes go in as they are
        for (const Block& blk : other.blocks_) blocks_.push_back({bytes_.size() + blk.pos, blk.data, blk.length});
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
        if (other.freeBits_ < 8) WriteBits(other.partial_, 8 - other.freeBits_);
        return;
    }
    size_t b = 0;
    for (size_t i = 0; i <= other.bytes_.size(); ++i) {
        while (b < other.blocks_.size() && other.blocks_[b].pos == i) {
            blocks_.push_back({bytes_.size(), other.blocks_[b].data, other.blocks_[b].length});
            ++b;
        }
        if (i < other.bytes_.size()) WriteBits(other.bytes_[i], 8);
    }
    if (other.freeBits_ < 8) WriteBits(other.partial_, 8 - other.freeBits_);
}

bool TagNeedsLongHeader(SwfTag code) {
    return code == SwfTag::SoundStreamBlock || code == SwfTag::DefineBitsLossless2 || code == SwfTag::SymbolClass;
}

void FOutStream::WriteTagHeader(SwfTag code, uint32_t length, const FOutStream* body) {
    const uint32_t number = TagCodeNumber(code);
    if (length < 0x3F && !TagNeedsLongHeader(code)) {
        WriteWord(number << 6 | length);
    } else {
        WriteWord(number << 6 | 0x3F);
        WriteDWord(length);
    }
    if (body != nullptr) Append(*body);
}

size_t FOutStream::Size() const {
    size_t n = bytes_.size();
    for (const Block& b : blocks_) n += b.length;
    return n;
}

void FOutStream::CopyTo(std::vector<uint8_t>& out) const {
    out.clear();
    out.reserve(Size());
    size_t from = 0;
    for (const Block& b : blocks_) {
        out.insert(out.end(), bytes_.begin() + static_cast<ptrdiff_t>(from), bytes_.begin() + static_cast<ptrdiff_t>(b.pos));
        out.insert(out.end(), b.data, b.data + b.length);
        from = b.pos;
    }
    out.insert(out.end(), bytes_.begin() + static_cast<ptrdiff_t>(from), bytes_.end());
}

// ---- records ----

void FColor::Write(FOutStream& s) const {
    s.WriteByte(r);
    s.WriteByte(g);
    s.WriteByte(b);
    if (hasAlpha) s.WriteByte(a);
}

void FRect::Write(FOutStream& s) const {
    const uint32_t n = std::min<uint32_t>(31, BitsSigned(MaxMagnitude(xmin, xmax, ymin, ymax)));
    s.WriteBits(n, 5);
    s.WriteBits(xmin, n);
    s.WriteBits(xmax, n);
    s.WriteBits(ymin, n);
    s.WriteBits(ymax, n);
    s.FlushBits();
}

FMatrix::FMatrix(bool hs, int32_t sx, int32_t sy, bool hr, int32_t r0, int32_t r1, int32_t tx, int32_t ty)
    : hasScale(hs), scaleX(sx), scaleY(sy), hasRotate(hr), rotate0(r0), rotate1(r1), translateX(tx), translateY(ty) {
    scaleBits_ = std::min<uint32_t>(31, BitsSigned(MaxMagnitude(sx, sy, 0, 0)));
    rotateBits_ = std::min<uint32_t>(31, BitsSigned(MaxMagnitude(r0, r1, 0, 0)));
    translateBits_ = (tx == 0 && ty == 0) ? 0 : std::min<uint32_t>(31, BitsSigned(MaxMagnitude(tx, ty, 0, 0)));
}

void FMatrix::Write(FOutStream& s) const {
    if (empty_) {
        s.FlushBits();
        s.WriteByte(0);
        return;
    }
    s.WriteBits(hasScale ? 1 : 0, 1);
    if (hasScale) {
        s.WriteBits(scaleBits_, 5);
        s.WriteBits(scaleX, scaleBits_);
        s.WriteBits(scaleY, scaleBits_);
    }
    s.WriteBits(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        s.WriteBits(rotateBits_, 5);
        s.WriteBits(rotate0, rotateBits_);
        s.WriteBits(rotate1, rotateBits_);
    }
    s.WriteBits(translateBits_, 5);
    s.WriteBits(translateX, translateBits_);
    s.WriteBits(translateY, translateBits_);
    s.FlushBits();
}

void FString::Write(FOutStream& s, bool terminate) const {
    for (char c : text) s.WriteByte(static_cast<uint8_t>(c));
    if (terminate) s.WriteByte(0);
}

FCXFormWAlpha::FCXFormWAlpha(bool hasAdd_, bool hasMult_, int32_t rMul, int32_t gMul, int32_t bMul, int32_t aMul,
                             int32_t rAdd, int32_t gAdd, int32_t bAdd, int32_t aAdd)
    : hasAdd(hasAdd_), hasMult(hasMult_), mul{rMul, gMul, bMul, aMul}, add{rAdd, gAdd, bAdd, aAdd} {
    int32_t m = 0;
    for (int i = 0; i < 4; ++i) m = std::max({m, MaxMagnitude(mul[i], add[i], 0, 0)});
    nbits_ = std::min<uint32_t>(15, BitsSigned(m));
}

void FCXFormWAlpha::Write(FOutStream& s) const {
    s.WriteBits(hasAdd ? 1 : 0, 1);
    s.WriteBits(hasMult ? 1 : 0, 1);
    s.WriteBits(nbits_, 4);
    if (hasMult) {
        for (int32_t v : mul) s.WriteBits(v, nbits_);
    }
    if (hasAdd) {
        for (int32_t v : add) s.WriteBits(v, nbits_);
    }
    s.FlushBits();
}

void FSoundInfo::Write(FOutStream& s) const {
    s.WriteBits(syncFlags & 0xF, 4);
    s.WriteBits(hasEnvelope, 1);
    s.WriteBits(hasLoops, 1);
    s.WriteBits(hasOutPoint, 1);
    s.WriteBits(hasInPoint, 1);
    if (hasInPoint) s.WriteDWord(inPoint);
    if (hasOutPoint) s.WriteDWord(outPoint);
    if (hasLoops) s.WriteWord(loopCount);
    if (hasEnvelope) {
        const size_t n = std::min<size_t>(envelope.size(), 255);
        s.WriteByte(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            s.WriteDWord(envelope[i].position);
            s.WriteWord(envelope[i].left);
            s.WriteWord(envelope[i].right);
        }
    }
}

void FFillStyleSolid::Write(FOutStream& s) const {
    s.WriteByte(0x00);
    color.Write(s);
}

void FFillStyleBitmap::Write(FOutStream& s) const {
    s.WriteByte(repeat ? 0x40 : 0x41);
    s.WriteWord(bitmapId);
    matrix.Write(s);
}

namespace {
void WriteCount(FOutStream& s, size_t n) {
    if (n >= 255) {
        s.WriteByte(0xFF);
        s.WriteWord(static_cast<uint32_t>(std::min<size_t>(n, 0xFFFF)));
    } else {
        s.WriteByte(static_cast<uint32_t>(n));
    }
}
}  // namespace

void FFillStyleArray::Write(FOutStream& s) const {
    s.FlushBits();
    WriteCount(s, styles.size());
    for (size_t i = 0; i < std::min<size_t>(styles.size(), 0xFFFF); ++i) styles[i]->Write(s);
}

void FLineStyleArray::Write(FOutStream& s) const {
    s.FlushBits();
    WriteCount(s, styles.size());
    for (size_t i = 0; i < std::min<size_t>(styles.size(), 0xFFFF); ++i) {
        s.WriteWord(styles[i].width);
        styles[i].color.Write(s);
    }
}

void FShapeRecChange::SetMoveTo(int32_t dx, int32_t dy) {
    hasMoveTo = true;
    moveDx = dx;
    moveDy = dy;
    moveBits = std::min<uint32_t>(31, BitsSigned(MaxMagnitude(dx, dy, 0, 0)));
}

void FShapeRecChange::SetNewStyles(std::unique_ptr<FFillStyleArray> fills, std::unique_ptr<FLineStyleArray> lines) {
    hasNewStyles = true;
    newFills = fills ? std::move(fills) : std::make_unique<FFillStyleArray>();
    newLines = lines ? std::move(lines) : std::make_unique<FLineStyleArray>();
}

void FShapeRecChange::Write(FOutStream& s) const {
    s.WriteBits(0, 1);
    s.WriteBits(hasNewStyles, 1);
    s.WriteBits(hasLine, 1);
    s.WriteBits(hasFill1, 1);
    s.WriteBits(hasFill0, 1);
    s.WriteBits(hasMoveTo, 1);
    if (hasMoveTo) {
        s.WriteBits(moveBits, 5);
        s.WriteBits(moveDx, moveBits);
        s.WriteBits(moveDy, moveBits);
    }
    if (hasFill0) s.WriteBits(fill0, fillBits);
    if (hasFill1) s.WriteBits(fill1, fillBits);
    if (hasLine) s.WriteBits(line, lineBits);
    if (hasNewStyles) {
        newFills->Write(s);
        newLines->Write(s);
        s.WriteBits(std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(newFills->Count()))), 4);
        s.WriteBits(std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(newLines->Count()))), 4);
    }
}

FShapeRecEdgeStraight::FShapeRecEdgeStraight(int32_t dx_, int32_t dy_) : dx(dx_), dy(dy_) {
    general = dx != 0 && dy != 0;
    vertical = dx == 0;
    nbits = std::clamp<uint32_t>(BitsSigned(MaxMagnitude(dx, dy, 0, 0)), 2, 17);
}

void FShapeRecEdgeStraight::Write(FOutStream& s) const {
    s.WriteBits(1, 1);
    s.WriteBits(1, 1);
    s.WriteBits(nbits - 2, 4);
    s.WriteBits(general, 1);
    if (general) {
        s.WriteBits(dx, nbits);
        s.WriteBits(dy, nbits);
    } else {
        s.WriteBits(vertical, 1);
        s.WriteBits(vertical ? dy : dx, nbits);
    }
}

FShapeRecEdgeCurved::FShapeRecEdgeCurved(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady)
    : controlDx(cdx), controlDy(cdy), anchorDx(adx), anchorDy(ady) {
    const uint32_t need = std::max<uint32_t>(2, BitsSigned(MaxMagnitude(cdx, cdy, adx, ady)));
    fits = need <= 17;
    nbits = std::min<uint32_t>(need, 17);
}

void FShapeRecEdgeCurved::Write(FOutStream& s) const {
    s.WriteBits(1, 1);
    s.WriteBits(0, 1);
    s.WriteBits(nbits - 2, 4);
    s.WriteBits(controlDx, nbits);
    s.WriteBits(controlDy, nbits);
    s.WriteBits(anchorDx, nbits);
    s.WriteBits(anchorDy, nbits);
}

void FShapeRecEnd::Write(FOutStream& s) const {
    s.WriteBits(0, 6);
    s.FlushBits();
}

void FTextGlyphRecord::Write(FOutStream& s, uint32_t glyphBits, uint32_t advanceBits) const {
    const size_t n = std::min<size_t>(entries.size(), 127);
    s.WriteBits(0, 1);
    s.WriteBits(static_cast<int64_t>(n), 7);
    for (size_t i = 0; i < n; ++i) {
        s.WriteBits(entries[i].index, glyphBits);
        s.WriteBits(entries[i].advance, advanceBits);
    }
}

uint32_t FTextGlyphRecord::GlyphBits() const {
    uint32_t m = 0;
    for (const Entry& e : entries) m = std::max<uint32_t>(m, e.index);
    return BitsUnsigned(m);
}

uint32_t FTextGlyphRecord::AdvanceBits() const {
    int32_t m = 0;
    for (const Entry& e : entries) m = std::max(m, MaxMagnitude(e.advance, 0, 0, 0));
    return BitsSigned(m);
}

void FTextChangeRecord::Write(FOutStream& s, uint32_t, uint32_t) const {
    s.FlushBits();
    s.WriteBits(1, 1);
    s.WriteBits(0, 3);
    s.WriteBits(hasFont, 1);
    s.WriteBits(hasColor, 1);
    s.WriteBits(hasYOffset, 1);
    s.WriteBits(hasXOffset, 1);
    if (hasFont) s.WriteWord(fontId);
    if (hasColor) color.Write(s);
    if (hasXOffset) s.WriteWord(static_cast<uint16_t>(xOffset));
    if (hasYOffset) s.WriteWord(static_cast<uint16_t>(yOffset));
    if (hasFont) s.WriteWord(height);
}

// ---- tags ----

namespace {
void WriteTag(FOutStream& s, SwfTag code, FOutStream& body) {
    body.FlushBits();
    s.WriteTagHeader(code, static_cast<uint32_t>(body.Size()), &body);
}
}  // namespace

void FCTShowFrame::WriteToSWFStream(FOutStream& s) const { s.WriteTagHeader(SwfTag::ShowFrame, 0, nullptr); }

void FCTRemoveObject2::WriteToSWFStream(FOutStream& s) const {
    FOutStream body;
    body.WriteWord(depth);
    WriteTag(s, SwfTag::RemoveObject2, body);
}

void FCTSetBackgroundColor::WriteToSWFStream(FOutStream& s) const {
    FOutStream body;
    color.Write(body);
    WriteTag(s, SwfTag::SetBackgroundColor, body);
}

void FCTStartSound::WriteToSWFStream(FOutStream& s) const {
    FOutStream body;
    body.WriteWord(soundId);
    soundInfo.Write(body);
    WriteTag(s, SwfTag::StartSound, body);
}

FCTPlaceObject2::FCTPlaceObject2(bool hcd, bool hr, bool hc, bool mv, uint16_t d, uint16_t id,
                                 std::unique_ptr<FMatrix> m, std::unique_ptr<FCXFormWAlpha> cx, uint16_t r,
                                 std::unique_ptr<FString> n, uint16_t cd)
    : hasClipDepth(hcd), hasRatio(hr), hasCharacter(hc), move(mv), depth(d), characterId(id), matrix(std::move(m)),
      cxform(std::move(cx)), ratio(r), name(std::move(n)), clipDepth(cd) {}

FCTPlaceObject2::~FCTPlaceObject2() = default;

void FCTPlaceObject2::WriteToSWFStream(FOutStream& s) const {
    const bool hasRecorded = recordedActions != nullptr && recordedLength >= 6;
    const bool hasClipActions = hasRecorded || !clipActions.empty();
    FOutStream body;
    body.WriteBits(hasClipActions, 1);
    body.WriteBits(hasClipDepth, 1);
    body.WriteBits(name != nullptr, 1);
    body.WriteBits(hasRatio, 1);
    body.WriteBits(cxform != nullptr, 1);
    body.WriteBits(matrix != nullptr, 1);
    body.WriteBits(hasCharacter, 1);
    body.WriteBits(move, 1);
    body.WriteWord(depth);
    if (hasCharacter) body.WriteWord(characterId);
    if (matrix) matrix->Write(body);
    if (cxform) cxform->Write(body);
    if (hasRatio) body.WriteWord(ratio);
    if (name) name->Write(body, true);
    if (hasClipDepth) body.WriteWord(clipDepth);
    if (hasClipActions) {
        FOutStream records;
        uint32_t flags = 0;
        for (const auto& r : clipActions) {
            r->WriteClipActionRecord(records);
            flags |= r->eventFlags;
        }
        const uint8_t* inserted = nullptr;
        size_t insertedLength = 0;
        if (hasRecorded) {
            const uint8_t* p = recordedActions;
            flags |= p[2] | p[3] << 8 | p[4] << 16 | uint32_t{p[5]} << 24;
            inserted = p + 6;
            insertedLength = recordedLength - 6;
            if (recordedLength > 9 && p[recordedLength - 4] == 0 && p[recordedLength - 3] == 0 &&
                p[recordedLength - 2] == 0 && p[recordedLength - 1] == 0) {
                insertedLength -= 4;
            }
        }
        body.WriteWord(0);
        body.WriteDWord(flags);
        body.Append(records);
        body.InsertBlock(inserted, insertedLength);
        body.WriteDWord(0);
    }
    WriteTag(s, SwfTag::PlaceObject2, body);
}

FDTDefineBlockTag::FDTDefineBlockTag(bool hasId, SwfTag code, uint16_t characterId, bool newId,
                                     const uint8_t* body, uint32_t length, bool keepBody)
    : hasId_(hasId), wantsId_(hasId && newId), code_(code), id_(hasId && !newId ? characterId : 0), body_(body),
      length_(length) {
    if (keepBody && length != 0) {
        copy_.assign(body, body + length);
        body_ = copy_.data();
    }
}

void FDTDefineBlockTag::WriteToSWFStream(FOutStream& s) const {
    const uint32_t length = length_ + (hasId_ ? 2 : 0);
    const uint32_t number = TagCodeNumber(code_);
    if (length < 0x3F && !TagNeedsLongHeader(code_)) {
        s.WriteWord(number << 6 | length);
    } else {
        s.WriteWord(number << 6 | 0x3F);
        s.WriteDWord(length);
    }
    if (hasId_) s.WriteWord(id_);
    s.InsertBlock(body_, length_);
}

uint32_t FDTDefineShape::AddFillStyle(std::unique_ptr<FAFillStyle> style) {
    fills_.styles.push_back(std::move(style));
    return static_cast<uint32_t>(fills_.styles.size());
}

uint32_t FDTDefineShape::AddLineStyle(FLineStyle style) {
    lines_.styles.push_back(style);
    return static_cast<uint32_t>(lines_.styles.size());
}

void FDTDefineShape::FinishStyleArrays() {
    fillBits_ = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(fills_.Count())));
    lineBits_ = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(lines_.Count())));
    finished_ = true;
}

void FDTDefineShape::AddShapeRec(std::unique_ptr<FShapeRec> rec) {
    if (!finished_) FinishStyleArrays();
    rec->fillBits = fillBits_;
    rec->lineBits = lineBits_;
    if (auto* change = dynamic_cast<FShapeRecChange*>(rec.get()); change != nullptr && change->hasNewStyles) {
        fillBits_ = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(change->newFills->Count())));
        lineBits_ = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(change->newLines->Count())));
    }
    records_.push_back(std::move(rec));
}

void FDTDefineShape::WriteToSWFStream(FOutStream& s) const {
    FOutStream body;
    body.WriteWord(id_);
    bounds.Write(body);
    fills_.Write(body);
    lines_.Write(body);
    const uint32_t fb = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(fills_.Count())));
    const uint32_t lb = std::min<uint32_t>(15, BitsUnsigned(static_cast<uint32_t>(lines_.Count())));
    body.WriteBits(fb, 4);
    body.WriteBits(lb, 4);
    for (const auto& r : records_) r->Write(body);
    WriteTag(s, SwfTag::DefineShape, body);
}

FDTDefineText2::FDTDefineText2(FRect bounds, FMatrix matrix, uint16_t id) : id_(id), bounds_(bounds), matrix_(matrix) {}

void FDTDefineText2::WriteToSWFStream(FOutStream& s) const {
    uint32_t glyphBits = 0, advanceBits = 0;
    for (const auto& r : records_) {
        glyphBits = std::max(glyphBits, r->GlyphBits());
        advanceBits = std::max(advanceBits, r->AdvanceBits());
    }
    FOutStream body;
    body.WriteWord(id_);
    bounds_.Write(body);
    matrix_.Write(body);
    body.WriteByte(glyphBits);
    body.WriteByte(advanceBits);
    for (const auto& r : records_) r->Write(body, glyphBits, advanceBits);
    body.FlushBits();
    body.WriteByte(0);
    WriteTag(s, SwfTag::DefineText2, body);
}

// ---- DefineFont3 ----

namespace {

// One glyph as a SHAPE: 1 fill bit, 0 line bits, its records, the end record (byte-aligned).
// False when a value does not fit its field.
bool WriteGlyphShape(FOutStream& s, const FFontGlyph& glyph) {
    s.WriteBits(1, 4);
    s.WriteBits(0, 4);
    for (const kepShapeRecord& r : glyph.records) {
        if (r.kind == kShapeRecordCurvedEdge) {
            const FShapeRecEdgeCurved edge(r.dx, r.dy, r.ax, r.ay);
            if (!edge.Fits()) return false;
            edge.Write(s);
        } else if (r.kind == kShapeRecordStraightEdge) {
            if (BitsSigned(MaxMagnitude(r.dx, r.dy, 0, 0)) > 17) return false;
            FShapeRecEdgeStraight(r.dx, r.dy).Write(s);
        } else {
            FShapeRecChange change;
            change.fillBits = 1;
            change.lineBits = 0;
            if (r.flags & kStyleMoveTo) {
                if (BitsSigned(MaxMagnitude(r.x, r.y, 0, 0)) > 31) return false;
                change.SetMoveTo(r.x, r.y);
            }
            if (r.flags & kStyleFill0) change.SetFill0(r.fill0 != 0 ? 1 : 0);
            if (r.flags & kStyleFill1) change.SetFill1(r.fill1 != 0 ? 1 : 0);
            // A change without any field would read as the end of the shape.
            if (!change.hasMoveTo && !change.hasFill0 && !change.hasFill1) continue;
            change.Write(s);
        }
    }
    FShapeRecEnd().Write(s);
    return true;
}

bool FitsU16(int32_t v) { return v >= 0 && v <= 0xFFFF; }
bool FitsS16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

}  // namespace

bool FDTDefineFont3::WriteBody(FOutStream& body) const {
    if (glyphs.size() > 0xFFFF || name.size() > 0xFF) return false;
    if (!FitsU16(ascent) || !FitsU16(descent) || !FitsS16(leading)) return false;
    const uint32_t count = static_cast<uint32_t>(glyphs.size());
    std::vector<std::vector<uint8_t>> shapes(count);
    uint64_t offset = 4 * (uint64_t(count) + 1);
    std::vector<uint32_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i) {
        const FFontGlyph& g = glyphs[i];
        if (!FitsS16(g.advance)) return false;
        FOutStream shape;
        if (!WriteGlyphShape(shape, g)) return false;
        shape.CopyTo(shapes[i]);
        offsets[i] = static_cast<uint32_t>(offset);
        offset += shapes[i].size();
        if (offset > UINT32_MAX / 2) return false;
    }
    body.WriteWord(id_);
    body.WriteByte(static_cast<uint32_t>(kSwfFont3HasLayout | kSwfFont3WideOffsets | kSwfFont3WideCodes |
                                         (italic ? kSwfFont3Italic : 0) | (bold ? kSwfFont3Bold : 0)));
    body.WriteByte(languageCode);
    body.WriteByte(static_cast<uint32_t>(name.size()));
    for (char c : name) body.WriteByte(static_cast<uint8_t>(c));
    body.WriteWord(count);
    for (uint32_t off : offsets) body.WriteDWord(off);
    body.WriteDWord(static_cast<uint32_t>(offset));  // the code table follows the shapes
    for (const auto& shape : shapes)
        for (uint8_t b : shape) body.WriteByte(b);
    for (const FFontGlyph& g : glyphs) body.WriteWord(g.code);
    body.WriteWord(static_cast<uint32_t>(ascent));
    body.WriteWord(static_cast<uint32_t>(descent));
    body.WriteWord(static_cast<uint32_t>(leading) & 0xFFFF);
    for (const FFontGlyph& g : glyphs) body.WriteWord(static_cast<uint32_t>(g.advance) & 0xFFFF);
    for (const FFontGlyph& g : glyphs) g.bounds.Write(body);
    body.WriteWord(0);  // no kerning pairs
    return true;
}

bool FDTDefineFont3::Build(std::vector<uint8_t>& tag) const {
    FOutStream body;
    if (!WriteBody(body)) return false;
    FOutStream s;
    WriteTag(s, SwfTag::DefineFont3, body);
    s.CopyTo(tag);
    return true;
}

void FDTDefineFont3::WriteToSWFStream(FOutStream& s) const {
    FOutStream body;
    if (WriteBody(body)) WriteTag(s, SwfTag::DefineFont3, body);
}

// ---- movie ----

uint16_t FObjCollection::NewCharacterId() {
    if (nextId_ < 0xFFFF) ++nextId_;
    return nextId_;
}

void FObjCollection::AddFObj(std::unique_ptr<FObj> obj) {
    if (!obj) return;
    if (auto* def = dynamic_cast<FDT*>(obj.get()); def != nullptr && def->WantsId()) def->TakeId(NewCharacterId());
    if (obj->IsShowFrame() && frameCount_ < 0xFFFF) ++frameCount_;
    objects_.push_back(std::move(obj));
}

bool FObjCollection::BuildMovie(const FRect& frame, double rate, uint8_t version, bool compress,
                                std::vector<uint8_t>& out) {
    out.clear();
    const bool doCompress = compress && version >= 6;
    FOutStream body;
    frame.Write(body);
    const double whole = std::trunc(rate);
    const int64_t fraction = static_cast<int64_t>(std::trunc((rate - whole) * 256.0));
    body.WriteByte(static_cast<uint32_t>(fraction & 0xFF));
    body.WriteByte(static_cast<uint32_t>(static_cast<int64_t>(whole) & 0xFF));
    body.WriteWord(frameCount_);
    for (const auto& obj : objects_) {
        if (cancel != nullptr && *cancel != 0) return false;
        obj->WriteToSWFStream(body);
    }
    body.WriteTagHeader(SwfTag::End, 0, nullptr);
    body.FlushBits();

    std::vector<uint8_t> bytes;
    body.CopyTo(bytes);
    if (bytes.size() > 0xFFFFFFFFull - 8) return false;
    const uint32_t fileLength = static_cast<uint32_t>(bytes.size() + 8);
    if (doCompress) {
        std::vector<uint8_t> packed;
        if (!CompressZlib(bytes.data(), bytes.size(), packed, 9)) return false;
        bytes.swap(packed);
    }
    out.reserve(bytes.size() + 8);
    out.push_back(doCompress ? 'C' : 'F');
    out.push_back('W');
    out.push_back('S');
    out.push_back(version);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(fileLength >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool FObjCollection::CreateMovie(const std::string& path, const FRect& frame, double rate, uint8_t version,
                                 bool compress) {
    std::vector<uint8_t> image;
    if (!BuildMovie(frame, rate, version, compress, image)) return false;
    return WriteBufferToFile(path, image.data(), image.size(), false);
}

std::unique_ptr<FDTDefineBlockTag> CopyTagForWriter(const CSWFParse& reader, const CSWFTag& tag, bool keepId) {
    const std::vector<uint8_t>& buf = reader.buffer();
    if (tag.recordSize < 2 || uint64_t{tag.recordOffset} + tag.recordSize > buf.size()) return nullptr;
    const uint8_t* p = buf.data() + tag.recordOffset;
    const uint16_t head = static_cast<uint16_t>(p[0] | p[1] << 8);
    const SwfTag code = ToSwfTag(head >> 6);  // the code as stored (the model may hold another)
    size_t header = 2;
    if ((head & 0x3F) == 0x3F) header = 6;
    if (tag.recordSize < header) return nullptr;
    const uint8_t* body = p + header;
    size_t size = tag.recordSize - header;
    // The tags whose body starts with the character id they define.
    static constexpr SwfTag kDefining[] = {
        SwfTag::DefineBits, SwfTag::DefineBitsJPEG2, SwfTag::DefineBitsJPEG3, SwfTag::DefineBitsLossless,
        SwfTag::DefineBitsLossless2, SwfTag::DefineButton, SwfTag::DefineButton2, SwfTag::DefineSprite,
        SwfTag::DefineShape, SwfTag::DefineShape2, SwfTag::DefineShape3, SwfTag::DefineShape4,
        SwfTag::DefineMorphShape, SwfTag::DefineFont, SwfTag::DefineFont2, SwfTag::DefineFont3,
        SwfTag::DefineText, SwfTag::DefineText2, SwfTag::DefineEditText, SwfTag::DefineSound,
        SwfTag::DefineVideo, SwfTag::DefineMorphShape2, SwfTag::DefineBitsJPEG4, SwfTag::DefineVideoStream,
        SwfTag::DefineBinaryData,
    };
    bool hasId = false;
    for (SwfTag c : kDefining) hasId = hasId || c == code;
    uint16_t id = 0;
    if (hasId) {
        if (size < 2) return nullptr;
        id = static_cast<uint16_t>(body[0] | body[1] << 8);
        body += 2;
        size -= 2;
    }
    return std::make_unique<FDTDefineBlockTag>(hasId, code, id, hasId && !keepId, body, static_cast<uint32_t>(size), false);
}
