#pragma once
// Drawing the object model: a frame's character list, single library objects by type code, and
// object thumbnails; plus the compositing helpers of offscreen 32-bit buffers (bytes blue, green,
// red, alpha, straight colour, rows top-down like the device).
// Thread safety: every function works on its arguments only; a device belongs to one thread. A
// drawn morph shape keeps the in-between it was drawn at, under its own lock (geometry/morphshape.h),
// so two threads may draw one morph at once; the program draws a document on one thread at a time
// (the template chooser's worker draws the templates it read itself).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "swf/swffilter.h"

class CVGDevice;
class FilterScratch;
class FrameFilterWork;
class kepObj;
class kepCharacterList;
class kepCharacterKey;
class kepShape;
class CSWFFilter;

// CVGDevice::DrawCharacterList, CVGDevice::DrawObject and CVGDevice::CompositeBuffer are declared
// with the device (render/device.h).

// What a walk over a character list hands on, in drawing order (each over the ones before): the
// device, the buffer path of filtered clips and the SVG writer each draw through one, so that
// they show the same things in the same order.
class CharacterSink {
public:
    virtual ~CharacterSink() = default;
    // A shape under the full matrix and colour transform: a frame's drawing (withParts: with the
    // parts attached to it, each through its own transform concatenated with the matrix), a morph
    // shape at its placement's ratio, or the rectangle of an in-between picture.
    virtual void Shape(const kepShape& shape, const kepCxform& cxform, const kepMatrix& matrix, bool withParts) = 0;
    // A placed object that is neither a text nor a morph shape (a picture, a clip, a video, ...)
    // with the character's filters; frame: the frame it shows (a video's, else 0).
    virtual void Object(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform,
                        const SwfFilterList& filters) = 0;
    // The rectangle of the space the matrices map to (grown by what drawing may spill over it)
    // outside which nothing handed on shows; nothing: anything may show. A text placed without
    // filters is then walked as the glyphs that can reach it (kepText::AppendShownCharacters).
    virtual std::optional<RECT> Reach() const { return std::nullopt; }
};

// The part of a text's twips that a rectangle of the space the matrix maps to shows; nothing
// when the matrix cannot be inverted.
std::optional<RECT> TextReach(const RECT& reach, const kepMatrix& matrix);

// Hands the list's characters to the sink in order, each under its matrix and colour transform
// concatenated with the given ones. A text is walked as its glyph clip (which takes the
// character's filters), a morph shape is handed on as its shape at the placement's ratio, an
// in-between picture as its rectangle; characters without a target are left out; a text placed
// without filters shows only the glyphs that can reach the sink's Reach. Nesting deeper than 64
// lists (a loop in damaged data) hands on nothing further. Every character handed on, at any
// depth, is a visit of the calling thread's walk meter (timeline/walkmeter.h; a walk started
// outside any has one of its own): past its bound the rest is left out.
void WalkCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                       CharacterSink& sink);

// The characters a clip object (shape clip, group, symbol, button) shows at the frame, in drawing
// order, its hidden layers left out, appended to the list; false (nothing appended) when the
// object is no clip or has no movie clip.
bool CollectClipObjectCharacters(kepObj* object, uint16_t frame, kepCharacterList& list);

// Straight-colour "over": the source pixel (blue, green, red, alpha) over the target pixel, in
// place.
inline void OverStraight(const uint8_t* s, uint8_t* d) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    const uint32_t da = d[3];
    const uint32_t A = sa + (255 - sa) * da / 255;
    if (A == 0) {
        std::memset(d, 0, 4);
        return;
    }
    const float as = float(sa) / 255, ad = float(da) / 255;
    for (int k = 0; k < 3; ++k) {
        const float v = (float(s[k]) * as + float(d[k]) * (1 - as) * ad) * 255 / float(A);
        d[k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
    d[3] = uint8_t(A);
}

// Colour divided by alpha for alphas 1 … 254 (integer division, at most 255); alpha 0 and 255 stay.
void UnpremultiplyBuffer(uint8_t* pixels, int64_t count);
// An object drawn to fit a width x height picture over an opaque background (a 1-pixel margin at
// scale 1), centred, or with left alignment at the left edge. Rows top-down, 0xAARRGGBB.
struct ObjectThumbnail {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};
ObjectThumbnail CreateObjectThumbnail(const RECT& rect, kepObj* object, uint32_t background, bool leftAlign);

// A placed morph shape draws the shape of its placement's ratio, which the morph makes once and
// keeps (kepMorphShape::InBetween, geometry/morphshape.h).

// The frame a placed video shows: the current frame of the clip that holds the key's frame clip,
// counted from the frame clip's start (0 for a key outside a clip).
int32_t VideoFrameOf(const kepCharacterKey& key);

// The buffer path of filtered clips: a straight-colour buffer (rows top-down) that holds a list's
// frame of frameWidth x frameHeight pixels at (ox, oy); nested filtered clips whose filters spill
// past the frame grow the buffer evenly around it, so the frame stays centred.
struct ListBuffer {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t ox = 0, oy = 0;
    // A zeroed buffer that is the frame.
    void Reset(int32_t width, int32_t height);
};
// The list into the buffer (its frame at the origin of the matrix), each character in order over
// the earlier ones; filtered clips are drawn into their own buffers, filtered, and put over this
// one, growing it to hold what spills past it. scale: the drawing scale the filters follow; frame:
// the work of the frame being drawn, which the nested filter lists count into.
void DrawCharacterListToBuffer(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                               ListBuffer& buffer, double scale, FrameFilterWork& frame);
// A width x height straight-colour source over the buffer's frame (its top-left on the frame's).
void CompositeBufferCentred(const uint8_t* source, int32_t width, int32_t height, ListBuffer& target);
// The extent of a span [0, extent) grown evenly on both sides to hold [left, right).
int64_t GrowExtentToContain(int64_t left, int64_t right, int64_t extent);
// Grows the buffer evenly around its frame to hold the width x height rectangle with its top-left
// at (left, top) of the frame; false, the buffer as it was, when that would pass the filter buffer
// cap.
bool GrowToHold(ListBuffer& target, int64_t left, int64_t top, int64_t width, int64_t height);
// A width x height straight-colour source over the buffer with its top-left at (left, top) of the
// frame; the buffer grows evenly to hold it (within the filter buffer cap; past it, only the part
// that fits is put, and the result is false).
bool CompositeBufferGrowing(ListBuffer& target, const uint8_t* source, int32_t width, int32_t height, int64_t left,
                            int64_t top);
// One filter on the buffer (type 8: the reflection of an object of objectWidth x objectHeight),
// in the buffers of the list's scratch (ApplyFilterInPlace); the frame stays centred in the result.
void RunFilter(ListBuffer& buffer, const CSWFFilter& filter, int32_t objectWidth, int32_t objectHeight, double scale,
               FilterScratch& scratch);
