#include "geometry/shapeparser.h"

#include "model/image.h"
#include "model/library.h"
#include "platform/errors.h"
#include "geometry/modelglue.h"

namespace {

// A cursor over bytes the caller lends; the tag reader works on a copy of them.
class Cursor : public kepSWFTagReader {
public:
    Cursor(const uint8_t* data, uint32_t size) { SetData(std::vector<uint8_t>(data, data + size)); }
    uint8_t U8() {
        AlignBits();
        return ReadU8();
    }
    uint16_t U16() {
        AlignBits();
        return ReadU16();
    }
};

uint8_t U8(kepSWFTagReader& r) {
    r.AlignBits();
    return r.ReadU8();
}

uint16_t U16(kepSWFTagReader& r) {
    r.AlignBits();
    return r.ReadU16();
}

uint16_t Count(kepSWFTagReader& r) {
    const uint8_t n = U8(r);
    return n == 0xFF ? U16(r) : n;
}

}  // namespace

kepImage* kepShapeParser::FindImage(uint16_t id) const {
    kepObj* obj = m_library ? m_library->FindById(id) : nullptr;
    return obj && obj->IsKindOf(kepObjImage) ? static_cast<kepImage*>(obj) : nullptr;
}

void kepShapeParser::ReadFillStyleBody(kepSWFTagReader& r, uint8_t code, int version, kepFillStyle& fill) const {
    const bool alpha = version >= 3;
    if (code & 0x10) {
        fill.type = code == 0x10 ? kepFillLinearGradient : kepFillRadialGradient;
        fill.gradient = std::make_unique<kepGradient>();
        r.ReadMatrix(&fill.gradientMatrix);
        const uint8_t g = U8(r);
        fill.gradient->spreadMode = static_cast<uint8_t>(g >> 6);
        fill.gradient->linearRGB = ((g >> 4) & 1) != 0;
        for (int i = 0; i < (g & 0x0F); ++i) {
            const uint8_t ratio = U8(r);
            kepColor c;
            r.ReadRGB(c, alpha);
            shape_glue::AddGradientStop(*fill.gradient, ratio, c);
        }
        if (code == 0x13) fill.gradient->focalPoint = U16(r);
    } else if (code & 0x40) {
        fill.type = code == 0x40 ? kepFillTiledBitmap : kepFillClippedBitmap;
        const uint16_t id = U16(r);
        kepMatrix m;
        r.ReadMatrix(&m);
        kepImage* image = FindImage(id);
        if (!image) {
            fill.type = kepFillSolid;
            fill.color = kepColor(0, 0, 0, 255);
        } else {
            m.ScaleX *= image->matrix.ScaleX;
            m.ScaleY *= image->matrix.ScaleY;
            fill.image = image;
            fill.bitmapMatrix = m;
        }
    } else {
        fill.type = kepFillSolid;
        r.AlignBits();
        r.ReadRGB(fill.color, alpha);
    }
}

void kepShapeParser::ReadStyleArrays(kepSWFTagReader& r, int version, Group& g) const {
    const uint16_t fills = Count(r);
    for (uint16_t i = 0; i < fills; ++i) {
        auto f = std::make_unique<kepFillStyle>();
        const uint8_t code = U8(r);
        ReadFillStyleBody(r, code, version, *f);
        g.fills.push_back(std::move(f));
    }
    const uint16_t lines = Count(r);
    for (uint16_t i = 0; i < lines; ++i) {
        auto l = std::make_unique<kepLineStyle>();
        l->width = U16(r);
        if (version < 4) {
            r.ReadRGB(l->color, version == 3);
        } else {
            const uint8_t b1 = U8(r), b2 = U8(r);
            if (b1 & 0x20) l->miterLimit = static_cast<int16_t>(U16(r));
            if (b1 & 0x08) {
                l->fill = std::make_unique<kepFillStyle>();
                const uint8_t code = U8(r);
                ReadFillStyleBody(r, code, version, *l->fill);
            } else {
                r.ReadRGB(l->color, true);
            }
            const uint8_t cap = b2 & 3, join = (b1 >> 4) & 3;
            l->cap = cap == 3 ? 0 : cap;
            l->join = join == 3 ? 0 : join;
            l->pixelHinting = b1 & 1;
            l->scaleMode = (b1 >> 1) & 3;
        }
        g.lines.push_back(std::move(l));
    }
}

int kepShapeParser::ReadShapeRecord(kepSWFTagReader& r, int fillBits, int lineBits, kepShapeRecord& rec) {
    if (r.ReadUBits(1) == 0) {
        const uint32_t flags = r.ReadUBits(5);
        if (flags == 0) return 0;
        rec.InitType(kShapeRecordStyleChange);
        if (flags & 1) {
            const int n = static_cast<int>(r.ReadUBits(5));
            rec.x = r.ReadSBits(n);
            rec.y = r.ReadSBits(n);
            rec.flags |= kStyleMoveTo;
        }
        if (flags & 2) {
            rec.fill0 = static_cast<uint16_t>(r.ReadUBits(fillBits));
            rec.flags |= kStyleFill0;
        }
        if (flags & 4) {
            rec.fill1 = static_cast<uint16_t>(r.ReadUBits(fillBits));
            rec.flags |= kStyleFill1;
        }
        if (flags & 8) {
            rec.line = static_cast<uint16_t>(r.ReadUBits(lineBits));
            rec.flags |= kStyleLine;
        }
        return (flags & 16) ? 2 : 1;
    }
    const bool straight = r.ReadUBits(1) != 0;
    const int n = static_cast<int>(r.ReadUBits(4)) + 2;
    if (!straight) {
        const int32_t cx = r.ReadSBits(n), cy = r.ReadSBits(n);
        const int32_t ax = r.ReadSBits(n), ay = r.ReadSBits(n);
        rec.SetCurve(cx, cy, ax, ay);
    } else if (r.ReadUBits(1)) {
        const int32_t dx = r.ReadSBits(n), dy = r.ReadSBits(n);
        rec.SetStraight(dx, dy);
    } else if (r.ReadUBits(1) == 0) {
        rec.SetStraight(r.ReadSBits(n), 0);
    } else {
        rec.SetStraight(0, r.ReadSBits(n));
    }
    return 1;
}

std::unique_ptr<kepShape> kepShapeParser::BuildShape(Group& g, bool glyph) {
    auto shape = std::make_unique<kepShape>();
    const auto nf = static_cast<uint32_t>(g.fills.size()), nl = static_cast<uint32_t>(g.lines.size());
    for (auto& f : g.fills) shape->AddFillStyle(std::move(f));
    for (auto& l : g.lines) shape->AddLineStyle(std::move(l));
    if (!glyph) {
        for (kepShapeRecord& rec : g.records) {
            if (!rec.IsStyleChange()) continue;
            if ((rec.flags & kStyleFill0) && rec.fill0 > nf) rec.fill0 = 0;
            if ((rec.flags & kStyleFill1) && rec.fill1 > nf) rec.fill1 = 0;
            if ((rec.flags & kStyleLine) && rec.line > nl) rec.line = 0;
        }
    }
    shape->SetRecords(g.records, false);
    g = Group{};
    return shape;
}

void kepShapeParser::ReadRecords(kepSWFTagReader& r, int version, bool glyph,
                                 std::vector<std::unique_ptr<kepShape>>& out) {
    Group g;
    int fillBits = 0, lineBits = 0;
    if (!glyph) ReadStyleArrays(r, version, g);
    r.AlignBits();
    fillBits = static_cast<int>(r.ReadUBits(4));
    lineBits = static_cast<int>(r.ReadUBits(4));
    for (;;) {
        kepShapeRecord rec;
        const int kind = ReadShapeRecord(r, fillBits, lineBits, rec);
        if (kind == 0) break;
        if (kind == 2) {
            out.push_back(BuildShape(g, glyph));
            ReadStyleArrays(r, version, g);
            r.AlignBits();
            fillBits = static_cast<int>(r.ReadUBits(4));
            lineBits = static_cast<int>(r.ReadUBits(4));
        }
        g.records.push_back(rec);
    }
    out.push_back(BuildShape(g, glyph));
}

int32_t kepShapeParser::ParseShapeTag(const uint8_t* data, uint32_t size, std::vector<std::unique_ptr<kepShape>>& out) {
    if (!data || size < 2) return -2;
    const uint16_t head = static_cast<uint16_t>(data[0] | data[1] << 8);
    uint32_t pos = 2, length = head & 0x3F;
    if (length == 0x3F) {
        if (size - pos < 4) return -2;
        length = data[2] | data[3] << 8 | data[4] << 16 | uint32_t{data[5]} << 24;
        pos += 4;
    }
    if (length > size - pos) return -2;
    int version;
    switch (head >> 6) {
    case 2: version = 1; break;
    case 22: version = 2; break;
    case 32: version = 3; break;
    case 83: version = 4; break;
    default: return -6;
    }
    const size_t before = out.size();
    try {
        Cursor r(data + pos, length);
        r.ReadU16();  // character id
        RECT bounds;
        r.ReadRect(&bounds);
        if (version == 4) {
            r.ReadRect(&bounds);
            r.U8();  // flags
        }
        r.AlignBits();
        ReadRecords(r, version, false, out);
    } catch (const DamagedDataError&) {
        out.resize(before);
        return 0;
    }
    return 1;
}

int32_t kepShapeParser::ParseGlyphShape(const uint8_t* data, uint32_t size, std::unique_ptr<kepShape>& out) {
    if (!data) return -2;
    try {
        Cursor r(data, size);
        std::vector<std::unique_ptr<kepShape>> shapes;
        ReadRecords(r, 1, true, shapes);
        out = std::move(shapes.front());
    } catch (const DamagedDataError&) {
        return 0;
    }
    return 1;
}
