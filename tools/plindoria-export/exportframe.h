#pragma once
// The first frame of a SWF movie or of a document as a picture. A movie is imported the way the
// importer brings a movie into a document (SWFImporter into a fresh library and clip), then its
// first frame is drawn at stage size (or scaled to a given size) over the stage colour. A document
// (.pdz bytes) is read as the editor opens it and its first frame drawn the way the picture export
// draws it, with the alpha kept (nothing drawn: alpha 0). A document also gives its SVG text.
// Thread safety: ExportFirstFrame uses only its arguments and may run on several threads at once
// once RegisterEngine has run.

#include <cstdint>
#include <string>
#include <vector>

struct DocSettings;

struct ExportedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width x height x (red, green, blue, alpha), top row first
    // Filters the bounds of work left out and nested effects cut at the pixel cap (each also
    // written to the filter log): what the picture lacks of the frame.
    int32_t filtersLeftOut = 0;
    int32_t effectsCut = 0;
    // Whether the frame's walk passed its bound of visits or of work (timeline/walkmeter.h): copies
    // of placed things the picture lacks.
    bool partsLeftOut = false;
    // Shapes of the movie its import left out for the work they take to build (morph shapes
    // whose start or end crosses too often: SwfImportReport::LeftOutForWork).
    uint32_t shapesLeftOut = 0;
};

// The first frame of the movie in bytes, at width x height (0, 0: the stage size). False, with
// error set, when the movie does not parse, imports nothing or the size is beyond the device's
// caps.
bool ExportFirstFrame(const std::vector<uint8_t>& movie, int32_t width, int32_t height, ExportedPicture& out,
                      std::string& error);

// The first frame of the document in bytes (a .pdz file), width x height (0, 0: the stage size),
// with the alpha of the picture export's transparent form. False, with error set, when the
// document cannot be read or the size is outside 1 ... 16384.
bool ExportDocumentFirstFrame(const std::vector<uint8_t>& document, int32_t width, int32_t height,
                              ExportedPicture& out, std::string& error);

// Writes the document in bytes as an SVG file at the UTF-8 path; effectsLeftOut: the filters the
// stage draws that the SVG cannot express, and kindsLeftOut their kinds with how many of each
// ("reflections: 1"); partsLeftOut (optional): whether the walk over the frame passed its bound of
// visits (SvgWriter::PartsLeftOut). False, with error set, when the document cannot be read or the
// file cannot be written.
bool ExportDocumentSvg(const std::vector<uint8_t>& document, const std::string& path, std::string& error,
                       int32_t& effectsLeftOut, std::string& kindsLeftOut, bool* partsLeftOut = nullptr);
