// plindoria-export IN.swf|IN.pdz OUT.png|OUT.svg [W H]
// Draws the first frame of a SWF movie or of a document with the engine's importer, reader and
// renderer and writes it as a PNG picture, at stage size or at W x H pixels; a document can be
// written as SVG instead (no size then). The kinds are told by the names' extensions (any letter
// case). Exit status 0 on success, 1 on a failure (said on standard error), 2 on wrong arguments.
// A picture written without some of its effects (filters left out by the bounds of work, each
// named in the filter log), or an SVG without effects it cannot express, says so on standard
// error, and so does one whose walk left copies of placed things out (timeline/walkmeter.h); its
// exit status is still 0. So does a document whose morph shapes were read empty because
// rebuilding them took too much work, and a movie whose import left shapes out for that reason.

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "codec/png_glue.h"
#include "model/image.h"
#include "platform/files.h"
#include "startup/registerengine.h"
#include "tools/plindoria-export/exportframe.h"

namespace {

bool ParseSide(const char* text, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v <= 0 || v > 32768) return false;
    out = int32_t(v);
    return true;
}

bool HasExtension(const std::string& path, const char* ext) {
    const size_t n = std::strlen(ext);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: plindoria-export IN.swf|IN.pdz OUT.png|OUT.svg [W H]\n");
        return 2;
    }
    const bool document = HasExtension(argv[1], ".pdz"), svg = HasExtension(argv[2], ".svg");
    if (svg && (!document || argc != 3)) {
        std::fprintf(stderr, "plindoria-export: SVG is written from a .pdz document, without a size\n");
        return 2;
    }
    int32_t width = 0, height = 0;
    if (argc == 5 && (!ParseSide(argv[3], width) || !ParseSide(argv[4], height))) {
        std::fprintf(stderr, "plindoria-export: W and H are whole numbers from 1 to 32768\n");
        return 2;
    }
    try {
        std::vector<uint8_t> movie;
        if (!ReadWholeFile(argv[1], movie)) {
            std::fprintf(stderr, "plindoria-export: cannot read %s\n", argv[1]);
            return 1;
        }
        ExportedPicture picture;
        std::string error;
        if (svg) {
            int32_t effectsLeftOut = 0;
            std::string kinds;
            bool partsLeftOut = false;
            if (!ExportDocumentSvg(movie, argv[2], error, effectsLeftOut, kinds, &partsLeftOut)) {
                std::fprintf(stderr, "plindoria-export: %s: %s\n", argv[1], error.c_str());
                return 1;
            }
            if (effectsLeftOut > 0)
                std::fprintf(stderr, "plindoria-export: %s lacks effects of the frame that SVG cannot express (%s)\n",
                             argv[2], kinds.c_str());
            if (partsLeftOut)
                std::fprintf(stderr,
                             "plindoria-export: %s lacks parts of the frame: it places them so many times over, "
                             "or they are so large, that not every copy could be written\n",
                             argv[2]);
            return 0;
        }
        const bool drawn = document ? ExportDocumentFirstFrame(movie, width, height, picture, error)
                                    : ExportFirstFrame(movie, width, height, picture, error);
        if (!drawn) {
            std::fprintf(stderr, "plindoria-export: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        std::vector<uint8_t> png;
        if (!EncodePngRgba(picture.rgba.data(), uint32_t(picture.width), uint32_t(picture.height), png) ||
            !WriteBufferToFile(argv[2], png.data(), png.size(), false)) {
            std::fprintf(stderr, "plindoria-export: cannot write %s\n", argv[2]);
            return 1;
        }
        if (picture.filtersLeftOut > 0 || picture.effectsCut > 0)
            std::fprintf(stderr,
                         "plindoria-export: %s lacks effects of the frame (filters left out: %d, nested effects "
                         "cut: %d): they take too much work to draw at %d x %d\n",
                         argv[2], int(picture.filtersLeftOut), int(picture.effectsCut), int(picture.width),
                         int(picture.height));
        if (picture.partsLeftOut)
            std::fprintf(stderr,
                         "plindoria-export: %s lacks parts of the frame: it places them so many times over, or "
                         "they take so much work to draw at %d x %d, that not every copy could be drawn\n",
                         argv[2], int(picture.width), int(picture.height));
        if (picture.shapesLeftOut > 0)
            std::fprintf(stderr,
                         "plindoria-export: %s lacks shapes of the movie: %u of them take too much work to build "
                         "and were left out of the import\n",
                         argv[2], unsigned(picture.shapesLeftOut));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plindoria-export: %s\n", e.what());
        return 1;
    }
    return 0;
}
