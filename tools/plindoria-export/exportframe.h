#pragma once
// The first frame of a SWF movie as a picture: the movie is imported the way the importer brings
// a movie into a document (SWFImporter into a fresh library and clip), then its first frame is
// drawn at stage size (or scaled to a given size) over the stage colour.
// Thread safety: ExportFirstFrame uses only its arguments and may run on several threads at once
// once RegisterExportTypes has run.

#include <cstdint>
#include <string>
#include <vector>

struct ExportedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width x height x (red, green, blue, alpha), top row first
};

// Registers the model's object types once; harmless when called again.
void RegisterExportTypes();

// The first frame of the movie in bytes, at width x height (0, 0: the stage size). False, with
// error set, when the movie does not parse, imports nothing or the size is beyond the device's
// caps.
bool ExportFirstFrame(const std::vector<uint8_t>& movie, int32_t width, int32_t height, ExportedPicture& out,
                      std::string& error);
