#pragma once
// Reference pictures: a photograph of a real object (a card, a sign) with the place a printed logo
// takes on it. The publish page lists the ".ref" files of the program's "Reference" folder and sizes
// the export so that the design fills that place; the scale settled for each picture is kept in
// the document's property map under the picture's name.
//
// File layout, little-endian: 13 bytes magic "PDZ-REF-FILE" and a zero byte (letters compared
// without regard to case); u32 object width and height in millimetres; f32 left, top and size
// (fractions of the object's width, height and width); u32 raw length of the picture file; u32
// packed length; the picture file (PNG, JPEG, BMP or GIF) as one zlib stream. Bytes after the
// stream are ignored.
//
// Reading checks everything before using it: the magic's zero byte, a packed length the file
// holds, a raw length of at most kMaxReferenceRawLength and at most kMaxReferenceInflation times
// the packed length, a stream that inflates to exactly the raw length, sizes above 0 and finite
// placement fractions. A file failing any check gives no record and is not listed.
//
// Thread safety: every function here may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/png_glue.h"

inline constexpr size_t kReferenceHeaderSize = 41;
// The largest picture file a reference file may carry, and the most one packed byte may give (zlib
// never expands beyond about 1032 to 1).
inline constexpr uint32_t kMaxReferenceRawLength = 64u << 20;
inline constexpr uint64_t kMaxReferenceInflation = 1040;
// A reference file larger than this is not read at all.
inline constexpr uint64_t kMaxReferenceFileSize = uint64_t{128} << 20;

struct ReferencePicture {
    // The file title (the file name without its last extension), UTF-8; also the key of the
    // scale in the document's property map.
    std::string name;
    // The photograph: words 0xAARRGGBB (bytes B, G, R, A in memory), top row first. Empty for
    // the entry without a picture.
    DecodedImage32 picture;
    uint32_t objectWidth = 0;   // millimetres
    uint32_t objectHeight = 0;  // millimetres
    double left = 0;            // fraction of the object width
    double top = 0;             // fraction of the object height
    double size = 0;            // width of the logo's place, fraction of the object width
    // Output scale in inches per canvas pixel; 0: not chosen yet.
    double scale = 0;
};

struct ReferencePoint {
    double x = 0;
    double y = 0;
};

// Reads a reference file held in memory; name becomes the record's name. Null when any check
// fails or the picture cannot be decoded. properties (may be null): when it holds the name, the
// record's scale is that value.
std::unique_ptr<ReferencePicture> ParseReferencePicture(const uint8_t* data, size_t size, const std::string& name,
                                                        const std::map<std::string, double>* properties);

// The bytes of a reference file carrying the picture file (its bytes as they stand) for an object
// of the size in millimetres with the logo's place; empty when the picture is empty or larger than
// kMaxReferenceRawLength, or it cannot be packed.
std::vector<uint8_t> EncodeReferenceFile(const std::vector<uint8_t>& pictureFile, uint32_t objectWidth,
                                         uint32_t objectHeight, float left, float top, float size);

// Reads one reference file (UTF-8 path); its name is the file title.
std::unique_ptr<ReferencePicture> ReadReferencePicture(const std::string& path,
                                                       const std::map<std::string, double>* properties);

// The file title: the path after its last '/' and before the last '.' of that name (the whole
// name when it has no '.').
std::string ReferenceFileTitle(const std::string& path);

// The folder the publish page lists: GetAppFolder() + "/Reference".
std::string ReferenceFolder();

// The full paths of the folder's files whose names end in ".ref" (any letter case), in byte
// order of the names; subfolders are not searched. A missing folder gives nothing.
std::vector<std::string> ListReferenceFiles(const std::string& folder);

// Every readable reference file of the folder, in the order of ListReferenceFiles; files that
// give no record are left out.
std::vector<std::unique_ptr<ReferencePicture>> ListReferencePictures(const std::string& folder,
                                                                     const std::map<std::string, double>* properties);

// The centre of the logo's place: x = left + size / 2 (fraction of the object width), y = top +
// (object width × size / 2) / object height (fraction of the object height; 0 for a height of 0).
ReferencePoint ReferencePlacementCentre(const ReferencePicture& ref);

// The scale in inches per canvas pixel at which the design's longer side spans the logo's place:
// (object width × size / 25.4) / max(canvas width, canvas height); 0 when both sides are <= 0.
double ReferenceFittingScale(const ReferencePicture& ref, int32_t canvasWidth, int32_t canvasHeight);

// The record's scale, or the fitting scale while none is chosen.
double ReferenceEffectiveScale(const ReferencePicture& ref, int32_t canvasWidth, int32_t canvasHeight);

// Writes every record's non-zero scale into the property map under the record's name. True when
// the map changed (the document is then to be marked modified).
bool StoreReferenceScales(const std::vector<std::unique_ptr<ReferencePicture>>& refs,
                          std::map<std::string, double>& properties);
