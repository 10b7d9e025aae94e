#pragma once
// The document as a picture: the frame's characters drawn at a chosen size over the stage colour,
// and the picture written as PNG, BMP, JPEG or TIFF through the codec glue and the atomic file writer.
//
// Thread safety: every function works on its arguments only; a device belongs to one thread.

#include <cstdint>
#include <string>
#include <vector>

#include "model/wintypes.h"

class CVGDevice;
class kepCharacterList;

// Picture formats of the export, in the order the export dialog lists them.
enum ExportImageFormat : int32_t { kExportPng = 0, kExportBmp = 1, kExportJpeg = 2, kExportTiff = 3 };

// Largest side of an exported picture in pixels.
inline constexpr int32_t kMaxExportSide = 16384;

// The canvas's own resolution: one canvas pixel is 1/96 inch, the logo's size on the screen at
// 100 %. A print at 100 % has this size on paper; a picture sized in pixels records it.
inline constexpr int32_t kCanvasDpi = 96;

// The point with both coordinates divided by 20 (twips to pixels), truncated toward zero.
POINT PointTwipsToPixels(const POINT& twips);

// Draws the characters into a new width x height picture of the device: the surface is cleared
// to the stage colour (COLORREF layout, red lowest) with alpha 0, then the characters are drawn
// scaled by width / stageWidth. False, device untouched, for a side outside 1 ... kMaxExportSide
// or a stage width <= 0.
bool RenderExportPicture(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour, int32_t width,
                         int32_t height, CVGDevice& device);

// The pixels of the picture as rows of R, G, B, A bytes, top row first. transparent: each pixel of
// alpha strictly between 0 and 255 gets its colour taken back out of the blend with the stage
// colour, c' = (255 c - (255 - A) s) / A clamped to 0 ... 255, and every pixel keeps its alpha;
// otherwise every alpha is 255.
std::vector<uint8_t> ExportPixelsRgba(const CVGDevice& device, int32_t stageColour, bool transparent);

// A 32-bit uncompressed (BI_RGB) bottom-up BMP file of R, G, B, A rows, recording the resolution
// (pixels per metre, rounded; 0 for a dpi of 0 or above 65535).
std::vector<uint8_t> EncodeBmp32(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t dpi);

// Writes the picture to the path (temporary file, then rename). PNG keeps the alpha when
// transparent; BMP, JPEG (at quality 1 ... 100) and TIFF (RGBA, Deflate) are written opaque.
// Every format records the resolution dpi (1 ... 65535; 0 records none) in its own field.
// False for another format. False when encoding or writing fails; the old file is then untouched.
bool WriteExportPicture(const std::string& path, int32_t format, const CVGDevice& device, int32_t stageColour,
                        bool transparent, int32_t quality, int32_t dpi);
