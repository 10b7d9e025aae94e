#pragma once
// Drawing the object model: a frame's character list, single library objects by type code, and
// object thumbnails; plus the compositing helpers of offscreen 32-bit buffers (bytes blue, green,
// red, alpha, straight colour, rows top-down like the device).
// Thread safety: every function works on its arguments only; a device belongs to one thread. A
// drawn morph shape keeps the in-between it was drawn at, under its own lock (geometry/morphshape.h),
// so two threads may draw one morph at once; the program draws a document on one thread at a time
// (the template chooser's worker draws the templates it read itself).

#include <cstdint>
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
class kepShape;
class CSWFFilter;

// CVGDevice::DrawCharacterList, CVGDevice::DrawObject and CVGDevice::CompositeBuffer are declared
// with the device (render/device.h).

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
// A width x height straight-colour source over the buffer with its top-left at (left, top) of the
// frame; the buffer grows evenly to hold it (within the filter buffer cap; past it, only the part
// that fits is put).
void CompositeBufferGrowing(ListBuffer& target, const uint8_t* source, int32_t width, int32_t height, int64_t left,
                            int64_t top);
// One filter on the buffer (type 8: the reflection of an object of objectWidth x objectHeight),
// in the buffers of the list's scratch (ApplyFilterInPlace); the frame stays centred in the result.
void RunFilter(ListBuffer& buffer, const CSWFFilter& filter, int32_t objectWidth, int32_t objectHeight, double scale,
               FilterScratch& scratch);
