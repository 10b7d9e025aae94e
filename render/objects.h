#pragma once
// Drawing the object model: a frame's character list, single library objects by type code, and
// object thumbnails; plus the compositing helpers of offscreen 32-bit buffers (bytes blue, green,
// red, alpha, straight colour, rows top-down like the device).
// Thread safety: every function works on its arguments only; a device belongs to one thread.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class CVGDevice;
class FilterScratch;
class FrameFilterWork;
class kepObj;
class kepCharacterList;
class kepCharacterKey;
class kepMorphShape;
class kepShape;
class CSWFFilter;

// CVGDevice::DrawCharacterList, CVGDevice::DrawObject and CVGDevice::CompositeBuffer are declared
// with the device (render/device.h).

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

// The morph shape at t (0: the start shape, 1: the end shape; clamped, NaN is 0): its start and
// end edges paired one to one, points, colours, line widths and gradient stops interpolated.
// A placement's ratio r draws the shape at r / 65535.
std::unique_ptr<kepShape> MorphShapeAt(const kepMorphShape& morph, double t);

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
