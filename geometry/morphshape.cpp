/*
 * Turns the raw body of a morph tag into a start and an end shape, saves and reloads them, and
 * interpolates the shapes between them. Parse does the decoding: it reads the blob into locals,
 * then fills both shapes and the two record lists. Read runs it up to three times, first with
 * placeholder images, until the bitmap fills carry the images named by the stored shapes.
 * MakeInBetween works from the record lists, not from the planarized shapes, and InBetween caches
 * its results under a mutex. Code that changes the morph must call ForgetInBetweens, or drawing
 * would return shapes of the old state.
 */
#include "geometry/morphshape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "geometry/modelglue.h"
#include "geometry/shapeparser.h"
#include "model/binstream.h"
#include "model/image.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"

using shape_bytes::Count;
using shape_bytes::U16;
using shape_bytes::U8;

namespace {

// Morph tags store colours with alpha in both versions, so one reader serves fills, gradient stops
// and lines. A colour starts on a byte boundary, hence the alignment first.
void ReadColor(kepSWFTagReader& r, kepColor& c) {
    r.AlignBits();
    r.ReadRGB(c, true);
}

// A start and an end fill of the given type code.
void ReadMorphFill(kepShapeBitReader& r, uint8_t code, const std::function<kepImage*(uint16_t)>& images,
                   kepFillStyle& a, kepFillStyle& b) {
    // The 0x10 bit is tested before 0x40. Code 0x10 itself is linear; any other code with that
    // bit, such as 0x12 or 0x13, is radial.
    if (code & 0x10) {
        a.type = b.type = code == 0x10 ? kepFillLinearGradient : kepFillRadialGradient;
        a.gradient = std::make_unique<kepGradient>();
        b.gradient = std::make_unique<kepGradient>();
        r.Matrix(&a.gradientMatrix);
        r.Matrix(&b.gradientMatrix);
        a.gradient->matrix = a.gradientMatrix;
        b.gradient->matrix = b.gradientMatrix;
        // One byte holds the settings of both gradients: two bits of spread mode, two of
        // interpolation, four of stop count. For 0x53 the spread mode is 1, linearRGB is true and
        // 3 stops follow.
        const uint8_t g = U8(r);
        for (kepGradient* grad : {a.gradient.get(), b.gradient.get()}) {
            grad->spreadMode = static_cast<uint8_t>(g >> 6);
            grad->linearRGB = ((g >> 4) & 1) != 0;
        }
        // Start and end stops alternate in the data: start ratio, start colour, end ratio, end
        // colour. Both gradients therefore get the same number of stops, which LerpFill needs to
        // blend them one by one.
        for (int i = 0; i < (g & 0x0F); ++i) {
            kepColor c0, c1;
            const uint8_t r0 = U8(r);
            ReadColor(r, c0);
            const uint8_t r1 = U8(r);
            ReadColor(r, c1);
            shape_glue::AddGradientStop(*a.gradient, r0, c0);
            shape_glue::AddGradientStop(*b.gradient, r1, c1);
        }
        if (code == 0x13) {
            a.gradient->focalPoint = U16(r);
            b.gradient->focalPoint = U16(r);
        }
    } else if (code & 0x40) {
        // Tiled for 0x40 and 0x42, clipped for 0x41 and 0x43, as in shape tags.
        a.type = b.type = (code & 1) ? kepFillClippedBitmap : kepFillTiledBitmap;
        const uint16_t id = U16(r);
        kepImage* image = images(id);
        // Both matrices are read before the image is tested, because they are in the data whether
        // or not the image was found; skipping them would put the reader out of step for the next
        // fill.
        r.Matrix(&a.bitmapMatrix);
        r.Matrix(&b.bitmapMatrix);
        // Without an image both sides become opaque red. PairStandIns looks for exactly this
        // colour to recognise a missing image in a stored shape, so the two places must change
        // together.
        if (!image) {
            a.type = b.type = kepFillSolid;
            a.color = b.color = kepColor(255, 0, 0, 255);
        } else {
            a.image = b.image = image;
        }
    } else {
        a.type = b.type = kepFillSolid;
        ReadColor(r, a.color);
        ReadColor(r, b.color);
    }
}

// Edge records up to the end record; NewStyles bits are ignored.
std::vector<kepShapeRecord> ReadEdges(kepShapeBitReader& r) {
    // An edge list starts on a byte boundary with the bit widths of its fill and line indexes. The
    // widths hold for the whole list, and the end list brings its own pair.
    r.AlignBits();
    const int fillBits = static_cast<int>(r.UBits(4));
    const int lineBits = static_cast<int>(r.UBits(4));
    std::vector<kepShapeRecord> out;
    for (;;) {
        kepShapeRecord rec;
        if (kepShapeParser::ReadShapeRecord(r, fillBits, lineBits, rec) == 0) break;
        out.push_back(rec);
    }
    return out;
}

// Style indexes count from 1 and 0 means no style, so an index equal to the count is valid. With 2
// fills, index 2 stays and index 3 becomes 0. An index is looked at only if its flag says the
// record sets it.
void ClampIndexes(std::vector<kepShapeRecord>& records, size_t fills, size_t lines) {
    for (kepShapeRecord& rec : records) {
        if (!rec.IsStyleChange()) continue;
        if ((rec.flags & kStyleFill0) && rec.fill0 > fills) rec.fill0 = 0;
        if ((rec.flags & kStyleFill1) && rec.fill1 > fills) rec.fill1 = 0;
        if ((rec.flags & kStyleLine) && rec.line > lines) rec.line = 0;
    }
}

// The shape record of documents up to 2.60, read and thrown away.
void SkipOldShapeRecord(iBinStream& in) {
    // The styles are read into temporaries that die at once; reading them is the way to move the
    // stream past them. The lambda is shared because a style change record carries style lists of
    // its own.
    auto skipStyles = [&in] {
        const uint32_t fills = in.ReadCount(4);
        for (uint32_t i = 0; i < fills; ++i) kepFillStyle().Read(in);
        const uint32_t lines = in.ReadCount(8);
        for (uint32_t i = 0; i < lines; ++i) kepLineStyle().Read(in);
    };
    skipStyles();
    const uint32_t records = in.ReadCount(4);
    for (uint32_t i = 0; i < records; ++i) {
        int32_t kind = 0;
        in.ReadInt(kind);
        // The kinds differ in length: kind 1 has ten values and then nested style lists, kind 2
        // has two values, kind 3 has four. Any other kind ends the loop, whatever the count still
        // promises.
        if (kind == 1) {
            uint32_t v;
            int32_t xy;
            for (int k = 0; k < 5; ++k) in.ReadU32(v);
            in.ReadInt(xy).ReadInt(xy);
            for (int k = 0; k < 3; ++k) in.ReadU32(v);
            skipStyles();
        } else if (kind == 2) {
            int32_t d;
            in.ReadInt(d).ReadInt(d);
        } else if (kind == 3) {
            int32_t d;
            in.ReadInt(d).ReadInt(d).ReadInt(d).ReadInt(d);
        } else {
            break;
        }
    }
}

// Pairs the image of each bitmap fill of a shape parsed from the blob (a stand-in of its id) with
// the image the stored shape's fill at the same place names; null where the stored fill is the
// solid red of a missing image. False when the styles do not correspond: other counts, kinds or
// values, or one stand-in meeting two images. (A parse without bitmap fills only compares.)
bool PairStandIns(const kepShape& parsed, const kepShape& stored,
                  std::unordered_map<const kepImage*, kepImage*>& images) {
    // Fills without a bitmap image must simply be equal. For a bitmap fill the type and matrix
    // must agree, and its placeholder is then tied to the stored image, or to null if the stored
    // fill is the red one.
    auto pair = [&images](const kepFillStyle& a, const kepFillStyle& b) {
        if (!a.IsBitmap() || a.image == nullptr) return a.IsEqual(b);
        kepImage* image = nullptr;
        if (b.IsBitmap()) {
            if (b.type != a.type || !(b.bitmapMatrix == a.bitmapMatrix)) return false;
            image = b.image;
        } else if (b.type != kepFillSolid || !(b.color == kepColor(255, 0, 0, 255))) {
            return false;
        }
        // emplace leaves an existing entry alone, so the second meeting of a placeholder is
        // checked against the first. One id tied to image A in one fill and to image B in another
        // makes the pairing fail.
        const auto [at, added] = images.emplace(a.image, image);
        return added || at->second == image;
    };
    const auto &pf = parsed.FillStyles(), &sf = stored.FillStyles();
    const auto &pl = parsed.LineStyles(), &sl = stored.LineStyles();
    if (pf.size() != sf.size() || pl.size() != sl.size()) return false;
    for (size_t k = 0; k < pf.size(); ++k)
        if (!pair(*pf[k], *sf[k])) return false;
    // A line with a fill cannot be compared as a whole, since its fill may hold a placeholder
    // image. Its width, cap and join are compared here and the fill goes through pair.
    for (size_t k = 0; k < pl.size(); ++k) {
        const kepLineStyle &a = *pl[k], &b = *sl[k];
        if (!a.fill) {
            if (!a.IsEqual(b)) return false;
        } else if (!b.fill || a.width != b.width || a.cap != b.cap || a.join != b.join || !pair(*a.fill, *b.fill)) {
            return false;
        }
    }
    return true;
}

// Rounds to the nearest whole number, halves away from zero: from 10 to 15 at 0.5 gives 12.5 and
// so 13, from -10 to -15 gives -13. The 64-bit parameters keep b - a from overflowing for any two
// 32-bit values.
int32_t LerpInt(int64_t a, int64_t b, double t) {
    return TruncToInt32(std::round(double(a) + double(b - a) * t));
}
uint8_t LerpByte(uint8_t a, uint8_t b, double t) { return uint8_t(std::clamp(LerpInt(a, b, t), 0, 255)); }
float LerpFloat(float a, float b, double t) { return float(double(a) + (double(b) - double(a)) * t); }
kepColor LerpColour(const kepColor& a, const kepColor& b, double t) {
    return kepColor(LerpByte(a.red, b.red, t), LerpByte(a.green, b.green, t), LerpByte(a.blue, b.blue, t),
                    LerpByte(a.alpha, b.alpha, t));
}
// Scales and skews are blended as floats, the translations as rounded integers. Each entry is
// blended on its own, so a turn between two angles passes through matrices that are not pure
// rotations.
kepMatrix LerpMatrix(const kepMatrix& a, const kepMatrix& b, double t) {
    return kepMatrix(LerpFloat(a.ScaleX, b.ScaleX, t), LerpFloat(a.ScaleY, b.ScaleY, t),
                     LerpFloat(a.RotateSkew0, b.RotateSkew0, t), LerpFloat(a.RotateSkew1, b.RotateSkew1, t),
                     LerpInt(a.TranslateX, b.TranslateX, t), LerpInt(a.TranslateY, b.TranslateY, t));
}

// The result begins as a copy of the start fill, and whatever is not blended below stays as the
// start has it. With no end fill, or one of another type, that copy is returned unchanged.
std::unique_ptr<kepFillStyle> LerpFill(const kepFillStyle& a, const kepFillStyle* b, double t) {
    std::unique_ptr<kepFillStyle> out = a.Clone();
    if (b == nullptr || b->type != a.type) return out;
    out->color = LerpColour(a.color, b->color, t);
    out->gradientMatrix = LerpMatrix(a.gradientMatrix, b->gradientMatrix, t);
    out->bitmapMatrix = LerpMatrix(a.bitmapMatrix, b->bitmapMatrix, t);
    // Stops are blended in pairs by position, so the counts must match; if they differ, the copied
    // start stops remain.
    if (out->gradient && b->gradient && a.gradient && a.gradient->GetCount() == b->gradient->GetCount()) {
        out->gradient->ClearRecords();
        for (size_t i = 0; i < a.gradient->GetCount(); ++i) {
            const kepGradientRecord& ra = *a.gradient->GetRecord(i);
            const kepGradientRecord& rb = *b->gradient->GetRecord(i);
            out->gradient->AddRecord(kepGradientRecord(LerpByte(ra.ratio, rb.ratio, t), LerpColour(ra.color, rb.color, t)));
        }
    }
    return out;
}

// One edge in absolute coordinates, as a quadratic (a straight edge has its control point in the
// middle) when the other side of the pair is curved.
struct AbsEdge {
    bool curved = false;
    int64_t cx = 0, cy = 0, ex = 0, ey = 0;
};
// A curve's control point is relative to the pen, and its end point is relative to the control
// point. From pen (100, 100), a curve with dx 10, dy 0, ax 10, ay 20 has its control point at
// (110, 100) and its end at (120, 120). A straight edge of (20, 40) ends at (120, 140) with its
// control point at (110, 120).
AbsEdge Absolute(const kepShapeRecord& r, int64_t x, int64_t y) {
    AbsEdge e;
    if (r.kind == kShapeRecordCurvedEdge) {
        e.curved = true;
        e.cx = x + r.dx, e.cy = y + r.dy;
        e.ex = e.cx + r.ax, e.ey = e.cy + r.ay;
    } else {
        e.ex = x + r.dx, e.ey = y + r.dy;
        e.cx = (x + e.ex) / 2, e.cy = (y + e.ey) / 2;
    }
    return e;
}

}  // namespace

// Both shapes exist from construction on, and the other methods use the pointers without a test.
// They change what the shapes hold and do not replace the shapes themselves.
kepMorphShape::kepMorphShape()
    : kepObj(kepObjMorphShape), m_start(std::make_unique<kepShape>()), m_end(std::make_unique<kepShape>()) {
    m_start->morphFlag = 1;
    m_end->morphFlag = 1;
}

kepMorphShape::~kepMorphShape() = default;

// Any version other than 2 is taken as 1. The tag code is set along with it because the saved
// record has no other field for the version.
void kepMorphShape::SetMorphVersion(uint8_t version) {
    m_version = version == 2 ? 2 : 1;
    sourceTagCode = m_version == 2 ? kSwfTagDefineMorphShape2 : kSwfTagDefineMorphShape;
}

// The version is put into the source tag code before the base record is written. A morph that was
// loaded with some other code, its layout found by trial, is thus saved with a code that names the
// layout.
void kepMorphShape::Write(oBinStream& out) {
    SetMorphVersion(m_version);
    kepObj::Write(out);
    m_start->Write(out);
    m_end->Write(out);
}

void kepMorphShape::Read(iBinStream& in) {
    // Marks where the record begins, so that its full length, blob and stored shapes included, can
    // be turned into planarizing work further down.
    const uint32_t recordStart = in.GetPosition();
    kepObj::Read(in);
    const bool storedShapes = in.CompareVersion(2, 60) > 0;
    kepShape storedStart, storedEnd;
    // The older form holds two further objects, each a base record followed by an old shape
    // record. They are read into a scratch object so that this morph's own base data, read just
    // above, is not overwritten.
    if (!storedShapes) {
        for (int i = 0; i < 2; ++i) {
            kepObj scratch(kepObjMorphShape);
            scratch.Read(in);
            SkipOldShapeRecord(in);
        }
    } else {
        storedStart.Read(in);
        storedEnd.Read(in);
    }
    const kepShapeParser library(in.GetTargetLibrary());
    const ImageLookup byId = [&library](uint16_t id) { return library.FindImage(id); };
    // With the stored shapes, the blob is read first with a stand-in image for each id of its
    // bitmap fills; the stored fills at the same places then tell the images the ids stand for.
    std::map<uint16_t, std::unique_ptr<kepImage>> standIns;
    // Gives each id one image object of its own, the same one on every request, so that a fill's
    // image pointer tells which id it came from. The map owns these images, and the fills point to
    // them until a later parse replaces the fills.
    const ImageLookup standIn = [&standIns](uint16_t id) {
        std::unique_ptr<kepImage>& image = standIns[id];
        if (!image) image = std::make_unique<kepImage>();
        return image.get();
    };
    // The record brings work of its own to the read's total, so that a document reads back every
    // morph it holds, each admitted on its own when it came in.
    in.AddShapeWork(MorphRecordWork(in.GetPosition() - recordStart));
    // The first parse takes its planarizing work from the read's total. The parses that follow it
    // to find the images build the same edges again: their work is not taken a second time (each
    // keeps its own bound, which the first parse showed they keep).
    kepStreamPlanarizeBudget charged(in);
    v2::PlanarizeBudget* const first = &charged.Get();
    v2::PlanarizeBudget again;
    try {
        const ImageLookup& images = storedShapes ? standIn : byId;
        bool parsed;
        if (sourceTagCode == kSwfTagDefineMorphShape || sourceTagCode == kSwfTagDefineMorphShape2) {
            SetMorphVersion(sourceTagCode == kSwfTagDefineMorphShape2 ? 2 : 1);
            parsed = ReadMorphTagWith(images, first);
        } else {
            // Stored without its version: the layout that reads is the one.
            const uint16_t code = sourceTagCode;
            // The trials set m_version directly and not through SetMorphVersion, which would
            // overwrite the stored tag code. If neither layout reads, the version goes back to 1
            // and the shapes stay empty.
            m_version = 1;
            parsed = ReadMorphTagWith(images, first);
            if (!parsed) {
                m_version = 2;
                parsed = ReadMorphTagWith(images, first);
                if (!parsed) m_version = 1;
            }
            sourceTagCode = code;
        }
        // Only a blob turned down by the planarizing budget is counted; one that is merely
        // malformed leaves empty shapes without being counted.
        if (!parsed && first->refused) in.CountShapeLeftEmpty();
        // With no placeholder handed out, no fill needs its image exchanged and the first parse is
        // final. This holds for the older form too, which looks images up by id from the start.
        if (!parsed || standIns.empty()) return;
        std::unordered_map<const kepImage*, kepImage*> paired;
        // One map serves both shapes, so an id must stand for the same image in the start and in
        // the end.
        if (PairStandIns(*m_start, storedStart, paired) && PairStandIns(*m_end, storedEnd, paired)) {
            // Goes from the id to its placeholder and from there to the stored image. A null
            // result makes the fill red, as it was when the morph was saved.
            ReadMorphTagWith([&standIns, &paired](uint16_t id) -> kepImage* {
                const auto standInOfId = standIns.find(id);
                if (standInOfId == standIns.end()) return nullptr;
                const auto image = paired.find(standInOfId->second.get());
                return image == paired.end() ? nullptr : image->second;
            }, &again);
            return;
        }
        // A missing image's solid fill may have joined an equal fill: stored with every image
        // missing, the shapes are those of a parse without images.
        ReadMorphTagWith([](uint16_t) -> kepImage* { return nullptr; }, &again);
        // The failed comparison may have left pairs behind. This parse had no images, so the
        // comparison that follows checks equality alone.
        paired.clear();
        if (PairStandIns(*m_start, storedStart, paired) && PairStandIns(*m_end, storedEnd, paired)) return;
        ReadMorphTagWith(byId, &again);  // stored by a writer that shaped the blob otherwise
    } catch (...) {
        // No fill keeps a stand-in.
        ForgetInBetweens();
        // The placeholders are destroyed when this function is left, so fills still pointing to
        // them would dangle. The shapes are emptied before the exception travels on.
        m_start->ClearAll();
        m_end->ClearAll();
        throw;
    }
}

// The parser object does two jobs here: it finds the image in the library and passes the id to the
// collector. It has to outlive the parse, which calls it through the captured reference.
bool kepMorphShape::ReadMorphTag(kepLibrary* library, std::vector<uint16_t>* bitmapIds, v2::PlanarizeBudget* budget) {
    kepShapeParser parser(library);
    parser.SetBitmapIdCollector(bitmapIds);
    return ReadMorphTagWith([&parser](uint16_t id) { return parser.BitmapFillImage(id); }, budget);
}

// Turns damage into a false result; other exceptions pass through. The clearing is needed because
// Parse can also throw late: when the end shape exceeds the budget, the start shape and both
// record lists are already filled.
bool kepMorphShape::ReadMorphTagWith(const ImageLookup& images, v2::PlanarizeBudget* budget) {
    try {
        Parse(m_version, images, true, budget);
    } catch (const DamagedDataError&) {
        m_start->ClearAll();
        m_end->ClearAll();
        m_startRecords.clear();
        m_endRecords.clear();
        return false;
    }
    return true;
}

// Runs the same decoding with build off, so the shapes, records and kept in-betweens are
// untouched. The layout is taken from the current version, which must be set beforehand.
bool kepMorphShape::ReadMorphBitmapIds(std::vector<uint16_t>& bitmapIds) {
    kepShapeParser parser(nullptr);
    parser.SetBitmapIdCollector(&bitmapIds);
    try {
        Parse(m_version, [&parser](uint16_t id) { return parser.BitmapFillImage(id); }, false);
    } catch (const DamagedDataError&) {
        return false;
    }
    return true;
}

// Everything is decoded into locals first, and the members are filled after the whole blob has
// read. When building, the old contents are dropped at the start, so a failed parse does not leave
// the former shapes in place.
void kepMorphShape::Parse(int version, const ImageLookup& images, bool build, v2::PlanarizeBudget* budget) {
    if (build) {
        ForgetInBetweens();
        m_start->ClearAll();
        m_end->ClearAll();
        m_startRecords.clear();
        m_endRecords.clear();
    }
    kepShapeBitReader r(GetData());
    RECT startBounds, endBounds, edge;
    r.Rect(&startBounds);
    r.Rect(&endBounds);
    // Version 2 adds two edge bounds and a flag byte here. Their values are not used, but they
    // must be read to reach the offset.
    if (version == 2) {
        r.Rect(&edge);
        r.Rect(&edge);
        U8(r);
    }
    r.AlignBits();
    // The offset counts from the byte after itself. If that is position 40 and the offset is 200,
    // the end edges begin at 240. The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFFF
    // would wrap to 39 and pass the test below.
    const uint32_t offset = r.ReadU32();
    const uint64_t endEdges = uint64_t{r.GetTagPosition()} + offset;
    if (endEdges > r.GetDataSize()) throw DamagedDataError("morph end edges lie beyond the tag");

    std::vector<std::unique_ptr<kepFillStyle>> startFills, endFills;
    const uint16_t fills = Count(r);
    for (uint16_t i = 0; i < fills; ++i) {
        auto a = std::make_unique<kepFillStyle>(), b = std::make_unique<kepFillStyle>();
        const uint8_t code = U8(r);
        ReadMorphFill(r, code, images, *a, *b);
        startFills.push_back(std::move(a));
        endFills.push_back(std::move(b));
    }
    std::vector<std::unique_ptr<kepLineStyle>> startLines, endLines;
    const uint16_t lines = Count(r);
    for (uint16_t i = 0; i < lines; ++i) {
        auto a = std::make_unique<kepLineStyle>(), b = std::make_unique<kepLineStyle>();
        a->width = U16(r);
        b->width = U16(r);
        if (version == 2) {
            // Two flag bytes follow the widths in version 2. With b1 = 0x28 a miter limit follows,
            // the join is 2, and bit 0x08 says that a fill comes in place of the two colours. The
            // miter limit has to be read before that fill. Cap and join value 3 is turned into 0.
            const uint8_t b1 = U8(r), b2 = U8(r);
            if (b1 & 0x20) a->miterLimit = b->miterLimit = static_cast<int16_t>(U16(r));
            // The SWF cap and join codes, as shape tags keep them.
            const uint8_t cap = b2 & 3, join = (b1 >> 4) & 3;
            a->cap = b->cap = cap == 3 ? 0 : cap;
            a->join = b->join = join == 3 ? 0 : join;
            a->pixelHinting = b->pixelHinting = b1 & 1;
            a->scaleMode = b->scaleMode = (b1 >> 1) & 3;
            if (b1 & 0x08) {
                a->fill = std::make_unique<kepFillStyle>();
                b->fill = std::make_unique<kepFillStyle>();
                const uint8_t code = U8(r);
                ReadMorphFill(r, code, images, *a->fill, *b->fill);
            } else {
                ReadColor(r, a->color);
                ReadColor(r, b->color);
            }
        } else {
            ReadColor(r, a->color);
            ReadColor(r, b->color);
        }
        startLines.push_back(std::move(a));
        endLines.push_back(std::move(b));
    }
    std::vector<kepShapeRecord> startRecords = ReadEdges(r);
    // Jumps to the stated position instead of reading on from where the start edges ended, so
    // bytes between the two lists do no harm.
    r.SetTagPosition(static_cast<uint32_t>(endEdges));
    std::vector<kepShapeRecord> endRecords = ReadEdges(r);
    // The return comes after both edge lists, so a call for the ids alone reports damage in the
    // edges just as a full parse does.
    if (!build) return;
    // The start records alone need this: AlignEndRecords removes the end's own style indexes and
    // copies the checked ones from the start.
    ClampIndexes(startRecords, fills, lines);
    std::vector<kepShapeRecord> alignedEnd = AlignEndRecords(startRecords, endRecords);

    // Parsed without damage: build.
    bounds = RECT{std::min(startBounds.left, endBounds.left), std::min(startBounds.top, endBounds.top),
                  std::max(startBounds.right, endBounds.right), std::max(startBounds.bottom, endBounds.bottom)};
    for (auto& f : startFills) m_start->AddFillStyle(std::move(f));
    for (auto& f : endFills) m_end->AddFillStyle(std::move(f));
    for (auto& l : startLines) m_start->AddLineStyle(std::move(l));
    for (auto& l : endLines) m_end->AddLineStyle(std::move(l));
    // The records are kept as they were read, the end ones unaligned. Planarizing may split edges
    // at crossings, after which start and end edges would no longer pair one to one for
    // MakeInBetween.
    m_startRecords = std::move(startRecords);
    m_endRecords = std::move(endRecords);
    // Each shape within its own bound, and both within what an import has left.
    v2::PlanarizeBudget own;
    // Both shapes draw on the same budget, so what the start shape uses is gone for the end shape.
    // A refusal is thrown as damage, and ReadMorphTagWith then empties everything.
    v2::PlanarizeBudget& shared = budget ? *budget : own;
    if (!m_start->SetRecords(m_startRecords, true, &shared)) throw DamagedDataError(v2::kPlanarizeRefusal);
    if (!m_end->SetRecords(alignedEnd, true, &shared)) throw DamagedDataError(v2::kPlanarizeRefusal);
}

// Walks both lists, pairing edges by order. Take a start of style+move, edge, edge, style, edge
// and an end of move, edge, move, edge, edge. The result is style, move, edge, move, edge, style,
// edge: the styles from the start, the moves and edges from the end. End edges beyond the last
// start edge are dropped.
std::vector<kepShapeRecord> kepMorphShape::AlignEndRecords(const std::vector<kepShapeRecord>& start,
                                                           const std::vector<kepShapeRecord>& end) {
    std::vector<kepShapeRecord> out;
    size_t i = 0, j = 0;
    while (i < start.size()) {
        if (start[i].IsStyleChange()) {
            kepShapeRecord copy = start[i];
            // The start's move must not reach the end shape, where the pen is elsewhere. A record
            // that held nothing but a move is left out altogether.
            copy.flags &= ~kStyleMoveTo;
            if (copy.flags) out.push_back(copy);
            ++i;
            continue;
        }
        for (; j < end.size() && end[j].IsStyleChange(); ++j) {
            kepShapeRecord move = end[j];
            move.flags &= kStyleMoveTo;
            if (move.flags) out.push_back(move);
        }
        if (j >= end.size()) break;  // the end edges ran out
        for (; i < start.size() && j < end.size() && !start[i].IsStyleChange() && !end[j].IsStyleChange(); ++i, ++j) {
            out.push_back(end[j]);
        }
    }
    return out;
}

// Builds the styles first, then walks both record lists with one pen for each side and a third for
// the result. The morph itself is only read, so the const promise holds.
std::unique_ptr<kepShape> kepMorphShape::MakeInBetween(double t, uint64_t work) const {
    if (!(t > 0)) t = 0;  // NaN too
    if (t > 1) t = 1;
    auto out = std::make_unique<kepShape>();
    const auto& fills = m_start->FillStyles();
    const auto& endFills = m_end->FillStyles();
    for (size_t i = 0; i < fills.size(); ++i)
        out->AddFillStyle(LerpFill(*fills[i], i < endFills.size() ? endFills[i].get() : nullptr, t));
    const auto& lines = m_start->LineStyles();
    const auto& endLines = m_end->LineStyles();
    for (size_t i = 0; i < lines.size(); ++i) {
        // A line without a partner at the end keeps the start's width, colour and fill, as
        // LerpFill does for fills.
        std::unique_ptr<kepLineStyle> l = lines[i]->Clone();
        if (i < endLines.size()) {
            const kepLineStyle& e = *endLines[i];
            l->width = uint32_t(std::max(0, LerpInt(lines[i]->width, e.width, t)));
            l->color = LerpColour(lines[i]->color, e.color, t);
            if (l->fill && e.fill) l->fill = LerpFill(*lines[i]->fill, e.fill.get(), t);
        }
        out->AddLineStyle(std::move(l));
    }
    // Start and end edges pair up one to one; the pens move through the style changes of each.
    const std::vector<kepShapeRecord>& a = m_startRecords;
    const std::vector<kepShapeRecord>& b = m_endRecords;
    std::vector<kepShapeRecord> records;
    int64_t sx = 0, sy = 0, ex = 0, ey = 0;  // start and end pens
    int32_t px = 0, py = 0;                   // the in-between pen
    size_t j = 0;
    // Uses up the end's style changes before its next edge, keeping the last move-to. The result
    // tells whether the end pen jumped, which the caller needs when the start pen did not.
    auto endMoves = [&]() {
        bool moved = false;
        for (; j < b.size() && b[j].IsStyleChange(); ++j)
            if (b[j].flags & kStyleMoveTo) ex = b[j].x, ey = b[j].y, moved = true;
        return moved;
    };
    for (const kepShapeRecord& r : a) {
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) sx = r.x, sy = r.y;
            endMoves();
            kepShapeRecord c = r;
            // The record always gets a move-to, even if the start had none, because the end pen
            // may have moved at this place and the in-between pen with it.
            px = LerpInt(sx, ex, t), py = LerpInt(sy, ey, t);
            c.flags |= kStyleMoveTo;
            c.x = px, c.y = py;
            records.push_back(c);
            continue;
        }
        // The end starts a new contour where the start goes straight on. Without an added move the
        // next edge would be drawn from the old pen position.
        if (endMoves()) {
            px = LerpInt(sx, ex, t), py = LerpInt(sy, ey, t);
            records.push_back(kepShapeRecord::StyleChange(kStyleMoveTo, 0, 0, 0, px, py));
        }
        if (j >= b.size()) break;  // the end edges ran out
        const kepShapeRecord& rb = b[j++];
        const AbsEdge s = Absolute(r, sx, sy), e = Absolute(rb, ex, ey);
        const int32_t nx = LerpInt(s.ex, e.ex, t), ny = LerpInt(s.ey, e.ey, t);
        // If one side is curved the pair becomes a curve, with the straight side's midpoint as its
        // control point. Offsets are taken from the rounded pen, so rounding does not build up. At
        // 0.5, ends at 10 and 15, then 20 and 30, give 13 and 25, so steps of 13 and 12; rounding
        // each step alone would end at 26.
        if (s.curved || e.curved) {
            const int32_t cx = LerpInt(s.cx, e.cx, t), cy = LerpInt(s.cy, e.cy, t);
            records.push_back(kepShapeRecord::Curve(cx - px, cy - py, nx - cx, ny - cy));
        } else {
            records.push_back(kepShapeRecord::Straight(nx - px, ny - py));
        }
        px = nx, py = ny;
        sx = s.ex, sy = s.ey, ex = e.ex, ey = e.ey;
    }
    out->SetRecords(records, false);
    // Edges can shrink to nothing on the way: a step of +10 at the start and -10 at the end is 0
    // at half way. They are removed before planarizing.
    out->DropZeroLengthEdges();
    v2::PlanarizeBudget budget{work, UINT64_MAX};
    out->PlanarizeOrKeepAsGiven(budget);
    return out;
}

std::shared_ptr<const kepShape> kepMorphShape::InBetween(uint16_t ratio) const {
    // The lock is held while the shape is made, so two threads asking for one ratio get one shape
    // and the second waits instead of building it again.
    const std::lock_guard<std::mutex> lock(m_keptMutex);
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [ratio](const KeptInBetween& k) { return k.ratio == ratio; });
    if (kept != m_kept.end()) {
        // The most recently asked for goes last.
        std::rotate(kept, kept + 1, m_kept.end());
        return m_kept.back().shape;
    }
    // Ratio 0 gives exactly 0 and 65535 exactly 1. The shape is made before an old one is dropped,
    // so an exception here leaves the kept list as it was.
    std::shared_ptr<const kepShape> made = MakeInBetween(ratio / 65535.0, KeptInBetweenWork());
    ++m_inBetweensMade;
    // The front entry is the one not asked for the longest. A caller that still holds its shape
    // keeps it alive through the shared pointer.
    if (m_kept.size() >= kMaxKeptInBetweens) m_kept.erase(m_kept.begin());
    m_kept.push_back(KeptInBetween{ratio, made});
    return made;
}

// Four units for each edge of the two shapes, with 4096 as the floor and kMaxPlanarizeWork as the
// ceiling. Shapes of 500 and 700 edges give 4800; 300 and 200 would give 2000 and are raised to
// 4096.
uint64_t kepMorphShape::KeptInBetweenWork() const {
    const uint64_t own = uint64_t(m_start->EdgeCount()) + uint64_t(m_end->EdgeCount());
    return std::min(v2::kMaxPlanarizeWork, std::max(kKeptInBetweenWorkPerEdge * own, kMinKeptInBetweenWork));
}

uint64_t kepMorphShape::InBetweensMade() const {
    const std::lock_guard<std::mutex> lock(m_keptMutex);
    return m_inBetweensMade;
}

// Takes the mutex itself, which is not recursive, so it must not be called while the lock is held.
// Shapes already handed out live on with their holders.
void kepMorphShape::ForgetInBetweens() {
    const std::lock_guard<std::mutex> lock(m_keptMutex);
    m_kept.clear();
}

// Copying onto itself returns before anything is touched. The target's kept in-betweens are
// dropped since they show its former shapes; the source's are not copied, so the copy makes its
// own on demand.
int32_t kepMorphShape::CopyTo(kepObj* other) const {
    auto* target = dynamic_cast<kepMorphShape*>(other);
    if (!target) return -1;
    if (target == this) return 1;
    if (kepObj::CopyTo(target) != 1) return -1;
    target->ForgetInBetweens();
    target->m_start->CopyFrom(*m_start);
    target->m_end->CopyFrom(*m_end);
    target->m_startRecords = m_startRecords;
    target->m_endRecords = m_endRecords;
    target->m_version = m_version;
    return 1;
}

std::unique_ptr<kepMorphShape> kepMorphShape::CloneMorph() const {
    auto c = std::make_unique<kepMorphShape>();
    if (CopyTo(c.get()) != 1) return nullptr;
    return c;
}

std::unique_ptr<kepObj> kepMorphShape::Clone() const { return CloneMorph(); }

void kepMorphShape::CollectUsedObjects(std::vector<kepObj*>& used) const {
    // Looking at the start shape is enough for the fills, because ReadMorphFill gives both sides
    // of a pair the same image.
    for (const auto& f : m_start->FillStyles()) {
        if (f->IsBitmap() && f->image) used.push_back(f->image);
    }
}

void RegisterGeometryTypes() {
    RegisterObjectType(kepObjMorphShape, []() -> std::unique_ptr<kepObj> { return std::make_unique<kepMorphShape>(); });
}
