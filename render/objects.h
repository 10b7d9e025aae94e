#pragma once
// Drawing the object model: a frame's character list, single library objects by type code, and
// object thumbnails; plus the compositing helpers of offscreen 32-bit buffers (bytes blue, green,
// red, alpha, straight colour, rows top-down like the device).
// Thread safety: every function works on its arguments only; a device belongs to one thread.

#include <cstdint>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class CVGDevice;
class kepObj;
class kepCharacterList;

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
