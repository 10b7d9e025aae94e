// Stored pictures of image objects: the bitmap decoders behind GetBitmap (device-independent
// bitmaps, PNG, JPEG with an alpha plane), both colour forms. The first byte picks the form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t selector = data[0];
    const uint8_t* body = data + 1;
    const uint32_t n = static_cast<uint32_t>(size - 1);

    kepBitmap32 bitmap;
    {
        kepWinBitmapFilter dib(body, n);
        bitmap.Decode(dib, selector & 1);
    }
    if ((selector & 6) == 6) {
        // JPEG followed by a zlib alpha plane; the byte after the selector says where it splits.
        const uint32_t split = n > 1 ? 1 + (body[0] * (n - 1)) / 255 : n;
        kepJPEGFilter jpeg;
        jpeg.SetMemorySource(body + 1, split > 0 ? split - 1 : 0, body + split, n - split);
        bitmap.Decode(jpeg, false);
        return 0;
    }
    const int32_t format = 1 + (selector >> 1) % 3;  // JPEG, PNG or BMP file bytes
    kepImage image;
    image.SetData(std::vector<uint8_t>(body, body + n), format);
    image.GetBitmap(false);
    image.GetBitmap(true);
    return 0;
}
