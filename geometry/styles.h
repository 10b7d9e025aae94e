#pragma once
// Fill and line styles of shapes and texts, in the manner of SWF: a fill is a solid colour, a
// linear or radial gradient, or a tiled or clipped bitmap; a line has a width, a colour or a
// fill of its own, caps, joins and a miter limit. Both write and read themselves through the
// model's byte streams, including the shorter records of older documents.
//
// Thread safety: the styles' const functions may run on several threads at once while no thread
// changes the style.

#include <cstdint>
#include <memory>

#include "model/gradient.h"
#include "model/valuetypes.h"

class oBinStream;
class iBinStream;
class kepImage;

enum kepFillType : uint32_t {
    kepFillNone = 0,
    kepFillSolid = 1,
    kepFillLinearGradient = 2,
    kepFillRadialGradient = 3,
    kepFillTiledBitmap = 4,
    kepFillClippedBitmap = 5,
};

class kepFillStyle {
public:
    kepFillStyle() = default;
    // Gradient types also get an empty gradient.
    explicit kepFillStyle(uint32_t type);
    kepFillStyle(const kepFillStyle&) = delete;
    kepFillStyle& operator=(const kepFillStyle&) = delete;
    virtual ~kepFillStyle() = default;

    // Record: i32 type; then the colour (solid), the gradient matrix and gradient (gradients),
    // or the bitmap matrix and the image reference (bitmaps).
    virtual void Write(oBinStream& out) const;
    // Reads the record in the layout of the stream's document version. A bitmap fill whose image
    // is absent, unknown or not an image becomes a solid fill.
    virtual void Read(iBinStream& in);

    // Type 0, no gradient, no image.
    void Clear();
    std::unique_ptr<kepFillStyle> Clone() const;
    bool IsEqual(const kepFillStyle& other) const;
    bool IsGradient() const { return type == kepFillLinearGradient || type == kepFillRadialGradient; }
    bool IsBitmap() const { return type == kepFillTiledBitmap || type == kepFillClippedBitmap; }

    uint32_t type = kepFillNone;
    kepColor color;                        // solid fills
    std::unique_ptr<kepGradient> gradient;  // gradient fills
    kepMatrix gradientMatrix;              // gradient square to shape space
    kepImage* image = nullptr;             // bitmap fills; owned by the document library
    kepMatrix bitmapMatrix;                // image pixels to shape space
    uint8_t flag = 0;                      // free for the owner; never stored or copied
};

class kepLineStyle {
public:
    kepLineStyle() = default;
    kepLineStyle(uint32_t width, const kepColor& color) : width(width), color(color) {}
    kepLineStyle(const kepLineStyle&) = delete;
    kepLineStyle& operator=(const kepLineStyle&) = delete;
    virtual ~kepLineStyle() = default;

    // Colour, u32 width, u8 cap, u8 join, u16 miter limit, u8 pixel hinting, u8 scale mode,
    // u8 has-fill and the fill record.
    virtual void Write(oBinStream& out) const;
    // ReadOld for documents up to 2.92, else ReadNew.
    virtual void Read(iBinStream& in);
    // Colour and width only; every other field keeps its value.
    virtual void ReadOld(iBinStream& in);
    virtual void ReadNew(iBinStream& in);

    std::unique_ptr<kepLineStyle> Clone() const;
    bool IsEqual(const kepLineStyle& other) const;

    uint32_t width = 0;  // twips
    kepColor color;
    uint8_t cap = 0;            // 0 round, 1 none, 2 square
    uint8_t join = 0;           // 0 round, 1 bevel, 2 miter
    int16_t miterLimit = 0x0300;  // 8.8 fixed point; used by miter joins
    std::unique_ptr<kepFillStyle> fill;  // paints the stroke in place of the colour
    uint8_t pixelHinting = 0;
    uint8_t scaleMode = 0;  // bit 0: no vertical scaling, bit 1: no horizontal scaling
    uint8_t flag = 0;       // free for the owner; never stored or copied
};
