#pragma once
// Pictures into the document: a BMP, JPEG, PNG or GIF file (or the same bytes from a paste or a
// drop) becomes a kepImage in the document library and, when asked, an instance of it on the
// current frame at a logical point. The unselect, the insertion and the instance form one undo
// step named "Add Image", so one Undo takes the whole import back. A picture that does not load
// leaves the document as it was and the host shows message 221 with the path (or name).
//
// GIF pictures (first frame only) are decoded and kept as PNG data (stored format 2); nothing is
// written to disk on the way. JPEG data is rewritten losslessly, BMP data kept as PNG.
//
// Thread safety: user-interface thread only (the editor and the data keeper belong to it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/stringids.h"
#include "model/wintypes.h"

class IDocumentHost;
class TShapeEditor;
class kepImage;

// Message kStrImportFailed "Failed to import '%s'." and the undo name kStrUndoAddImage "Add Image".

// What the first bytes say the picture is.
enum class PictureKind { kNone, kBmp, kJpeg, kPng, kGif };
PictureKind SniffPicture(const uint8_t* data, size_t size);

// A new image from picture bytes (BMP, JPEG, PNG or GIF, told apart by their signature), its
// output format set to its stored format. Null when the bytes are none of these or do not read to
// their end (a picture cut short).
std::unique_ptr<kepImage> LoadImageFromMemory(const uint8_t* data, size_t size);

// Imports the picture file (UTF-8 path), its bytes read once and taken as LoadImageFromMemory
// takes them. The image is named after the file and keeps the path;
// with place set an instance of it is put on the current frame clip at `at` (logical twips).
bool ImportImageFile(TShapeEditor& editor, IDocumentHost& host, const std::string& path, POINT at, bool place);
// The same for a GIF file only.
bool ImportGifFile(TShapeEditor& editor, IDocumentHost& host, const std::string& path, POINT at, bool place);
// The same from bytes (paste, drop of data): the image is named `name`, which is also the
// argument of message 221; no source path is kept.
bool ImportImageFromMemory(TShapeEditor& editor, IDocumentHost& host, const std::vector<uint8_t>& bytes,
                           const std::string& name, POINT at, bool place);

// The logical point under the centre of a canvas client area of the size in pixels.
POINT CanvasCentreToLogical(const TShapeEditor& editor, int32_t clientWidth, int32_t clientHeight);
// ImportImageFile and ImportGifFile at the canvas centre.
bool ImportImageAtCenter(TShapeEditor& editor, IDocumentHost& host, const std::string& path, int32_t clientWidth,
                         int32_t clientHeight, bool place);
bool ImportGifAtCenter(TShapeEditor& editor, IDocumentHost& host, const std::string& path, int32_t clientWidth,
                       int32_t clientHeight, bool place);
