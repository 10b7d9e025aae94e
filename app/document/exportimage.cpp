/*
 * Draws a frame's characters into a bitmap device, then encodes the pixels as PNG, BMP, JPEG or
 * TIFF. RenderExportPicture has to succeed first, because WriteExportPicture reads the device's
 * bitmap and refuses a device without one. All formats get their pixels through ExportPixelsRgba,
 * and only PNG can keep transparency. Both steps need the same stage colour: the first sets it as
 * the background, the second takes its share out of partly transparent pixels. The picture is
 * encoded wholly in memory, so a failed encoding never reaches the file at the path.
 */
#include "app/document/exportimage.h"

#include <algorithm>
#include <cstring>

#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "codec/tiff_glue.h"
#include "model/valuetypes.h"
#include "platform/atomicfile.h"
#include "render/device.h"
#include "timeline/charkey.h"

namespace {

// Appends the low bytes of v, lowest first: 54 in four bytes becomes 54, 0, 0, 0. bytes must not
// exceed 4, the width of v.
void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Solves c = (x * alpha + stage * (255 - alpha)) / 255 for x. With c 200, stage 255 and alpha 128
// this is (51000 - 32385) / 128 = 145. Signed arithmetic matters: c 100 gives a negative result,
// which is clamped to 0 and not wrapped. alpha must not be 0.
uint8_t Unblend(uint32_t c, uint32_t stage, uint32_t alpha) {
    const int64_t v = (int64_t{c} * 255 - int64_t{255 - alpha} * stage) / alpha;
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

POINT PointTwipsToPixels(const POINT& twips) { return POINT{twips.x / 20, twips.y / 20}; }

bool RenderExportPicture(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour, int32_t width,
                         int32_t height, CVGDevice& device) {
    // A stage width of 0 would make the scale below a division by zero; the side limits are
    // checked before the bitmap is created.
    if (stageWidth <= 0 || width < 1 || height < 1 || width > kMaxExportSide || height > kMaxExportSide) return false;
    if (!device.Create(width, height)) return false;
    const uint32_t c = static_cast<uint32_t>(stageColour);
    device.background = kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255);
    device.Clear();
    // The width alone sets the scale for both axes, so the drawing is never stretched: a 500 pixel
    // stage exported 1000 wide is drawn at 2, and height only decides how much of it fits.
    const float scale = static_cast<float>(width) / static_cast<float>(stageWidth);
    device.scale = scale;  // filters are drawn at the picture's scale
    device.DrawCharacterList(frame, kepMatrix(scale, scale, 0, 0, 0, 0), kepCxform());
    return true;
}

std::vector<uint8_t> ExportPixelsRgba(const CVGDevice& device, int32_t stageColour, bool transparent) {
    const int32_t w = device.Width(), h = device.Height();
    std::vector<uint8_t> rgba;
    if (!device.HasBitmap()) return rgba;
    rgba.resize(size_t(w) * size_t(h) * 4);
    const uint32_t stage = static_cast<uint32_t>(stageColour);
    // The stage colour has red in its lowest byte, while the device's pixels have blue there,
    // hence the different shifts in the loop.
    const uint32_t sr = stage & 255, sg = (stage >> 8) & 255, sb = (stage >> 16) & 255;
    uint8_t* out = rgba.data();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x, out += 4) {
            const uint32_t v = device.PixelAt(x, y);
            uint32_t r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255, a = v >> 24;
            if (!transparent) {
                a = 255;
            } else if (a != 0 && a != 255) {
                // Alpha 0 would divide by zero and alpha 255 contains no stage colour, so both
                // skip this step and keep their colour as read.
                r = Unblend(r, sr, a);
                g = Unblend(g, sg, a);
                b = Unblend(b, sb, a);
            }
            out[0] = uint8_t(r);
            out[1] = uint8_t(g);
            out[2] = uint8_t(b);
            out[3] = uint8_t(a);
        }
    }
    return rgba;
}

std::vector<uint8_t> EncodeBmp32(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t dpi) {
    std::vector<uint8_t> out;
    const uint64_t image = uint64_t{width} * height * 4;
    // The file size field has 32 bits and must also count the 54 header bytes (14 and 40). A
    // picture that does not fit returns empty, which WriteExportPicture treats as failure.
    if (width == 0 || height == 0 || image > 0xFFFFFFFFu - 54) return out;
    out.reserve(54 + size_t(image));
    out.push_back('B');
    out.push_back('M');
    PutLE(out, uint32_t(54 + image), 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, width, 4);
    PutLE(out, height, 4);  // positive: bottom-up
    PutLE(out, 1, 2);
    PutLE(out, 32, 2);
    PutLE(out, 0, 4);  // BI_RGB
    PutLE(out, uint32_t(image), 4);
    // An inch is 254 tenths of a millimetre, and adding 127 rounds to nearest: 96 dpi gives 960127
    // / 254 = 3780 pixels per metre. 0 stays 0.
    const uint32_t perMetre = dpi <= 65535 ? uint32_t((uint64_t{dpi} * 10000 + 127) / 254) : 0;
    PutLE(out, perMetre, 4);
    PutLE(out, perMetre, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    // Rows go out from the last to the first to match the positive height. The test comes before
    // the decrement, so the unsigned y ends the loop after row 0.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* p = rgba + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            // BMP stores blue first, so red and blue change places.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    return out;
}

bool WriteExportPicture(const std::string& path, int32_t format, const CVGDevice& device, int32_t stageColour,
                        bool transparent, int32_t quality, int32_t dpi) {
    if (!device.HasBitmap()) return false;
    const uint32_t resolution = dpi > 0 && dpi <= 65535 ? uint32_t(dpi) : 0;
    const uint32_t w = uint32_t(device.Width()), h = uint32_t(device.Height());
    std::vector<uint8_t> file;
    switch (format) {
    case kExportPng: {
        const std::vector<uint8_t> rgba = ExportPixelsRgba(device, stageColour, transparent);
        if (!EncodePngRgba(rgba.data(), w, h, file, resolution)) return false;
        break;
    }
    case kExportBmp: {
        const std::vector<uint8_t> rgba = ExportPixelsRgba(device, stageColour, false);
        file = EncodeBmp32(rgba.data(), w, h, resolution);
        break;
    }
    case kExportJpeg: {
        const std::vector<uint8_t> rgba = ExportPixelsRgba(device, stageColour, false);
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        // Copies three of every four bytes, dropping the alpha that ExportPixelsRgba has set to
        // 255.
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
        if (!EncodeJpegRgb(rgb.data(), w, h, quality, file, resolution)) return false;
        break;
    }
    case kExportTiff: {
        const std::vector<uint8_t> rgba = ExportPixelsRgba(device, stageColour, false);
        if (!EncodeTiffRgba(rgba.data(), w, h, file, resolution)) return false;
        break;
    }
    default:
        return false;
    }
    // EncodeBmp32 has no status to return, so its refusal shows up here as an empty buffer.
    if (file.empty()) return false;
    return WriteFileAtomically(path, file.data(), file.size());
}
