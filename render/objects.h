#pragma once
// Drawing the object model: a frame's character list, single library objects by type code, and
// object thumbnails; plus the compositing helpers of offscreen 32-bit buffers (bytes blue, green,
// red, alpha, straight colour, rows top-down like the device).
// Thread safety: every function works on its arguments only; a device belongs to one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class CVGDevice;
class kepObj;
class kepCharacterList;
class kepCharacterKey;
class kepMorphShape;
class kepShape;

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

// The morph shape at t (0: the start shape, 1: the end shape; clamped, NaN is 0): its start and
// end edges paired one to one, points, colours, line widths and gradient stops interpolated.
// A placement's ratio r draws the shape at r / 65535.
std::unique_ptr<kepShape> MorphShapeAt(const kepMorphShape& morph, double t);

// The frame a placed video shows: the current frame of the clip that holds the key's frame clip,
// counted from the frame clip's start (0 for a key outside a clip).
int32_t VideoFrameOf(const kepCharacterKey& key);
