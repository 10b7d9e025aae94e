/*
 * Copies filter entries and converts them to and from their document record. Writing starts in
 * WriteFilterEntry, where TypeOf picks the type code from the filter's class, and that code then
 * selects the branch that writes the fields. ReadFilterEntry goes the other way: the stored code
 * selects the class to build and the fields to fill. The two switches, and the WriteTail and
 * ReadTail pair they share, have to agree on field order and width, because a record carries no
 * length by which a reader could skip a mismatch.
 */
#include "timeline/filterentry.h"

#include <algorithm>

#include "model/binstream.h"
#include "platform/errors.h"

// The entry owns its own clone, so later changes to the caller's filter do not reach it.
kepFilterEntry::kepFilterEntry(const CSWFFilter& f, uint32_t hiddenFlag)
    : filter(f.Clone()), hidden(hiddenFlag), type(f.type) {}

std::unique_ptr<kepFilterEntry> kepFilterEntry::Clone() const {
    auto copy = std::make_unique<kepFilterEntry>();
    // An entry without a filter stays without one; hidden and type are still copied, so a type
    // that has no filter class survives cloning.
    if (filter) copy->filter = filter->Clone();
    copy->hidden = hidden;
    copy->type = type;
    return copy;
}

namespace {

// The record's type code for the filter's class (the type byte names the fields that follow).
uint8_t TypeOf(const kepFilterEntry& e) {
    const CSWFFilter* f = e.filter.get();
    // With no object to inspect, the stored code is the one thing known about the entry, so it is
    // written back unchanged.
    if (!f) return e.type;
    if (dynamic_cast<const CSWFFilterShadow*>(f)) return 0;
    if (dynamic_cast<const CSWFFilterBlur*>(f)) return 1;
    if (dynamic_cast<const CSWFFilterGlow*>(f)) return 2;
    if (dynamic_cast<const CSWFFilterBevel*>(f)) return 3;
    // The gradient bevel derives from the gradient glow, so a cast to the glow succeeds for both.
    // Testing the bevel first keeps it at 7; in the other order it would be written as 4 and read
    // back as a glow.
    if (dynamic_cast<const CSWFFilterGradientBevel*>(f)) return 7;
    if (dynamic_cast<const CSWFFilterGradientGlow*>(f)) return 4;
    if (dynamic_cast<const CSWFConvolutionFilter*>(f)) return 5;
    if (dynamic_cast<const CSWFFilterAdjustColor*>(f)) return 6;
    if (dynamic_cast<const CSWFFilterReflection*>(f)) return 8;
    return e.type;
}

void WriteTail(oBinStream& out, int32_t blurX, int32_t blurY, int32_t angle, int32_t distance, int16_t strength,
               uint8_t flags) {
    out.WriteInt(blurX).WriteInt(blurY).WriteInt(angle).WriteInt(distance);
    // Strength is signed but goes out as its raw 16 bits: -256 is written as 0xFF00, and ReadShort
    // restores the sign.
    out.WriteU16(static_cast<uint16_t>(strength)).WriteByte(flags);
}

void ReadTail(iBinStream& in, int32_t& blurX, int32_t& blurY, int32_t& angle, int32_t& distance, int16_t& strength,
              uint8_t& flags) {
    in.ReadInt(blurX).ReadInt(blurY).ReadInt(angle).ReadInt(distance).ReadShort(strength).ReadByte(flags);
}

}  // namespace

void WriteFilterEntry(const kepFilterEntry& entry, oBinStream& out) {
    const uint8_t type = TypeOf(entry);
    out.WriteByte(type);
    out.WriteByte(entry.hidden ? 1 : 0);
    const CSWFFilter* f = entry.filter.get();
    // The record then ends after two bytes. For type 0xFF the reader's default case takes exactly
    // those two, so the next record starts in the right place.
    if (!f) return;
    switch (type) {
    case 0: {
        auto& s = static_cast<const CSWFFilterShadow&>(*f);
        out.WriteU32(s.color);
        WriteTail(out, s.blurX, s.blurY, s.angle, s.distance, s.strength, s.flags);
        break;
    }
    case 1: {
        auto& b = static_cast<const CSWFFilterBlur&>(*f);
        out.WriteInt(b.blurX).WriteInt(b.blurY).WriteByte(b.flags);
        break;
    }
    case 2: {
        auto& g = static_cast<const CSWFFilterGlow&>(*f);
        out.WriteU32(g.color).WriteInt(g.blurX).WriteInt(g.blurY);
        // A glow has no angle or distance, so it writes its fields itself instead of through
        // WriteTail.
        out.WriteU16(static_cast<uint16_t>(g.strength)).WriteByte(g.flags);
        break;
    }
    case 3: {
        auto& b = static_cast<const CSWFFilterBevel&>(*f);
        out.WriteU32(b.highlightColor).WriteU32(b.shadowColor);
        WriteTail(out, b.blurX, b.blurY, b.angle, b.distance, b.strength, b.flags);
        break;
    }
    case 4:
    case 7: {
        auto& g = static_cast<const CSWFFilterGradientGlow&>(*f);
        // The stop count is one byte and a stop needs both a colour and a ratio, so the shortest
        // list decides: 3 colours with 2 ratios write 2 stops, and 300 of both write 255.
        const size_t n = std::min<size_t>({g.colors.size(), g.ratios.size(), 255});
        out.WriteByte(static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i) out.WriteU32(g.colors[i]).WriteByte(g.ratios[i]);
        WriteTail(out, g.blurX, g.blurY, g.angle, g.distance, g.strength, g.flags);
        break;
    }
    case 5: {
        auto& c = static_cast<const CSWFConvolutionFilter&>(*f);
        const size_t n = size_t{c.width} * c.height;
        out.WriteByte(c.width).WriteByte(c.height);
        // The reader expects width times height floats whatever the matrix holds, so missing cells
        // are padded with 0: a 3 by 3 filter with 7 values writes 9 floats, the last two 0.
        for (size_t i = 0; i < n; ++i) out.WriteFloat(i < c.matrix.size() ? c.matrix[i] : 0.0f);
        out.WriteFloat(c.divisor).WriteFloat(c.bias).WriteU32(c.defaultColor).WriteByte(c.flags);
        break;
    }
    case 6: {
        auto& a = static_cast<const CSWFFilterAdjustColor&>(*f);
        for (float v : a.matrix) out.WriteFloat(v);
        break;
    }
    case 8: {
        auto& r = static_cast<const CSWFFilterReflection&>(*f);
        out.WriteInt(r.height).WriteInt(r.opacity).WriteInt(r.distance);
        break;
    }
    default: break;
    }
}

void ReadFilterEntry(kepFilterEntry& entry, iBinStream& in) {
    // The old filter goes first, and a new one is stored after its fields have been read, so an
    // exception midway leaves the entry with no filter, not a half-filled one.
    entry.filter.reset();
    uint8_t type = 0, hidden = 0;
    in.ReadByte(type).ReadByte(hidden);
    entry.type = type;
    // A nonzero byte such as 5 becomes 1, the same form the writer produces.
    entry.hidden = hidden ? 1 : 0;
    switch (type) {
    case 0: {
        auto s = std::make_unique<CSWFFilterShadow>();
        in.ReadU32(s->color);
        ReadTail(in, s->blurX, s->blurY, s->angle, s->distance, s->strength, s->flags);
        entry.filter = std::move(s);
        break;
    }
    case 1: {
        auto b = std::make_unique<CSWFFilterBlur>();
        in.ReadInt(b->blurX).ReadInt(b->blurY).ReadByte(b->flags);
        entry.filter = std::move(b);
        break;
    }
    case 2: {
        auto g = std::make_unique<CSWFFilterGlow>();
        in.ReadU32(g->color).ReadInt(g->blurX).ReadInt(g->blurY).ReadShort(g->strength).ReadByte(g->flags);
        entry.filter = std::move(g);
        break;
    }
    case 3: {
        auto b = std::make_unique<CSWFFilterBevel>();
        in.ReadU32(b->highlightColor).ReadU32(b->shadowColor);
        ReadTail(in, b->blurX, b->blurY, b->angle, b->distance, b->strength, b->flags);
        entry.filter = std::move(b);
        break;
    }
    case 4:
    case 7: {
        std::unique_ptr<CSWFFilterGradientGlow> g;
        if (type == 4)
            g = std::make_unique<CSWFFilterGradientGlow>();
        else
            g = std::make_unique<CSWFFilterGradientBevel>();
        uint8_t n = 0;
        in.ReadByte(n);
        // A stop takes 5 bytes, a 4-byte colour and a ratio, so 3 stops ask for 15 before the
        // lists are sized.
        in.Require(uint64_t{n} * 5);
        g->colors.assign(n, 0);
        g->ratios.assign(n, 0);
        for (size_t i = 0; i < n; ++i) in.ReadU32(g->colors[i]).ReadByte(g->ratios[i]);
        ReadTail(in, g->blurX, g->blurY, g->angle, g->distance, g->strength, g->flags);
        entry.filter = std::move(g);
        break;
    }
    case 5: {
        auto c = std::make_unique<CSWFConvolutionFilter>();
        in.ReadByte(c->width).ReadByte(c->height);
        const size_t n = size_t{c->width} * c->height;
        // The size comes from two stored bytes and can reach 255 * 255 = 65025 floats, so the
        // bytes are asked for before the matrix is allocated.
        in.Require(uint64_t{n} * 4);
        c->matrix.assign(n, 0.0f);
        for (float& v : c->matrix) in.ReadFloat(v);
        in.ReadFloat(c->divisor).ReadFloat(c->bias).ReadU32(c->defaultColor).ReadByte(c->flags);
        entry.filter = std::move(c);
        break;
    }
    case 6: {
        auto a = std::make_unique<CSWFFilterAdjustColor>();
        for (float& v : a->matrix) in.ReadFloat(v);
        entry.filter = std::move(a);
        break;
    }
    case 8: {
        auto r = std::make_unique<CSWFFilterReflection>();
        in.ReadInt(r->height).ReadInt(r->opacity).ReadInt(r->distance);
        entry.filter = std::move(r);
        break;
    }
    default: break;  // no fields, no filter
    }
}
