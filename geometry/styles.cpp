/*
 * Copies, compares and serialises fill and line styles. A fill's type decides which of its fields
 * count: writing, reading and comparing branch on it, and the written type comes first so that
 * reading can pick the same branch. A line style may own a fill, and its methods pass cloning,
 * comparing, writing and reading on to that fill. Writing has one layout, while reading also takes
 * older ones, chosen by the stream's document version.
 */
#include "geometry/styles.h"

#include "geometry/modelglue.h"
#include "model/binstream.h"
#include "model/image.h"
#include "model/library.h"

kepFillStyle::kepFillStyle(uint32_t t) : type(t) {
    if (IsGradient()) gradient = std::make_unique<kepGradient>();
}

// Colour and both matrices keep their values. Read relies on this for the colour: a bitmap fill
// that turns solid shows the colour held before the read.
void kepFillStyle::Clear() {
    type = kepFillNone;
    gradient.reset();
    image = nullptr;
}

// The gradient is copied deeply, but the image pointer is shared because the fill does not own it.
std::unique_ptr<kepFillStyle> kepFillStyle::Clone() const {
    auto c = std::make_unique<kepFillStyle>();
    c->type = type;
    c->color = color;
    c->gradientMatrix = gradientMatrix;
    c->bitmapMatrix = bitmapMatrix;
    if (gradient) c->gradient = shape_glue::CloneGradient(*gradient);
    c->image = image;
    return c;
}

bool kepFillStyle::IsEqual(const kepFillStyle& o) const {
    if (type != o.type) return false;
    if (type == kepFillSolid) return color == o.color;
    if (IsGradient()) {
        if (!gradient || !o.gradient) return !gradient && !o.gradient && gradientMatrix == o.gradientMatrix;
        return *gradient == *o.gradient && gradientMatrix == o.gradientMatrix;
    }
    return image == o.image && bitmapMatrix == o.bitmapMatrix;
}

void kepFillStyle::Write(oBinStream& out) const {
    out.WriteInt(static_cast<int32_t>(type));
    if (type == kepFillSolid) {
        color.Write(out);
    } else if (IsGradient()) {
        gradientMatrix.Write(out);
        if (gradient) {
            gradient->Write(out);
        } else {
            // Read expects a gradient after the matrix, so a missing one is written as a default
            // gradient to keep the following data aligned.
            kepGradient().Write(out);
        }
    } else if (IsBitmap()) {
        bitmapMatrix.Write(out);
        out.WriteByte(image ? 1 : 0);
        if (image) WriteObjectRef(out, image);
    }
}

void kepFillStyle::Read(iBinStream& in) {
    Clear();
    int32_t t = 0;
    in.ReadInt(t);
    type = static_cast<uint32_t>(t);
    if (type == kepFillSolid) {
        color.Read(in);
    } else if (IsGradient()) {
        gradientMatrix.Read(in);
        auto g = std::make_unique<kepGradient>();
        g->Read(in);
        gradient = std::move(g);
        color = kepColor(1, 2, 3, 0);  // a gradient fill's colour is not stored
    } else if (IsBitmap()) {
        bitmapMatrix.Read(in);
        kepObj* found = nullptr;
        // Documents up to 2.90 hold a 16-bit library id, with 0xFFFF for no image; later ones hold
        // a presence byte, then a reference only if it is nonzero. The id is consumed even when
        // there is no library to look it up in.
        if (in.CompareVersion(2, 90) <= 0) {
            uint16_t id = 0;
            in.ReadU16(id);
            if (id != 0xFFFF && in.GetTargetLibrary()) found = in.GetTargetLibrary()->FindById(id);
        } else {
            uint8_t has = 0;
            in.ReadByte(has);
            if (has) found = in.ReadObjectRef();
        }
        // A reference to anything but an image cannot be shown as a bitmap: the fill turns solid
        // and keeps its colour.
        image = found && found->IsKindOf(kepObjImage) ? static_cast<kepImage*>(found) : nullptr;
        if (!image) type = kepFillSolid;
    }
}

// ---- kepLineStyle ----

std::unique_ptr<kepLineStyle> kepLineStyle::Clone() const {
    auto c = std::make_unique<kepLineStyle>(width, color);
    c->cap = cap;
    c->join = join;
    c->miterLimit = miterLimit;
    c->pixelHinting = pixelHinting;
    c->scaleMode = scaleMode;
    if (fill) c->fill = fill->Clone();
    return c;
}

bool kepLineStyle::IsEqual(const kepLineStyle& o) const {
    if (cap != o.cap || join != o.join || width != o.width || pixelHinting != o.pixelHinting ||
        scaleMode != o.scaleMode) {
        return false;
    }
    bool paint;
    if (!fill && !o.fill) {
        paint = color == o.color;
    } else if (fill && o.fill) {
        paint = fill->IsEqual(*o.fill);
    } else {
        // Just one line has a fill here. It matches the other line's plain colour if it is solid
        // and of that colour, so a red line equals one with a solid red fill.
        const kepFillStyle& f = fill ? *fill : *o.fill;
        const kepColor& c = fill ? o.color : color;
        paint = f.type == kepFillSolid && f.color == c;
    }
    if (!paint) return false;
    // The miter limit counts only for miter joins: limits 0x0300 and 0x0400 differ with join 2 but
    // are ignored with join 0.
    return join != 2 || miterLimit == o.miterLimit;
}

void kepLineStyle::Write(oBinStream& out) const {
    color.Write(out);
    out.WriteU32(width);
    out.WriteByte(cap);
    out.WriteByte(join);
    out.WriteU16(static_cast<uint16_t>(miterLimit));
    out.WriteByte(pixelHinting);
    out.WriteByte(scaleMode);
    out.WriteByte(fill ? 1 : 0);
    if (fill) fill->Write(out);
}

void kepLineStyle::Read(iBinStream& in) {
    if (in.CompareVersion(2, 92) <= 0) {
        ReadOld(in);
    } else {
        ReadNew(in);
    }
}

void kepLineStyle::ReadOld(iBinStream& in) {
    color.Read(in);
    in.ReadU32(width);
}

// The reads must follow the field order of Write.
void kepLineStyle::ReadNew(iBinStream& in) {
    color.Read(in);
    in.ReadU32(width);
    in.ReadByte(cap);
    in.ReadByte(join);
    in.ReadShort(miterLimit);
    in.ReadByte(pixelHinting);
    in.ReadByte(scaleMode);
    uint8_t hasFill = 0;
    in.ReadByte(hasFill);
    // Drops any earlier fill, so a record without one leaves the line painted by its colour.
    fill.reset();
    if (hasFill) {
        auto f = std::make_unique<kepFillStyle>();
        f->Read(in);
        fill = std::move(f);
    }
}
