/*
 * Turns the bytes of a movie or a document into an RGBA picture of the first frame, or a document
 * into an SVG file. Both picture paths gather the frame's characters into a list, draw it on a
 * local device, then copy out the pixels and the device's counts of what was left out. A movie is
 * first parsed and imported into a temporary library and clip, while documents share one reading
 * helper. Results are false with a message in error on failure; error is not cleared on success,
 * so it means something only after false.
 */
#include "tools/plindoria-export/exportframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/formatstr.h"
#include "app/base/strings.h"
#include "app/document/documentfile.h"
#include "app/document/exportimage.h"
#include "export/svgwriter.h"
#include "geometry/keptmemory.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

bool ExportFirstFrame(const std::vector<uint8_t>& movie, int32_t width, int32_t height, ExportedPicture& out,
                      std::string& error) {
    // Cleared first and filled only after the last check, so a failed call leaves an empty
    // picture, not an earlier one.
    out = ExportedPicture{};
    CSWFParse parser;
    parser.dumpEnabled = parser.listingEnabled = false;
    if (!parser.ParseMemory(movie.data(), movie.size())) {
        error = "the file is not a SWF movie that can be read";
        return false;
    }
    // The importer holds the addresses of parser, library and clip, so all three are declared
    // before it and outlive it.
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&parser, &library);
    // A failed import is fatal only when it left no layers; otherwise the part that did arrive is
    // drawn.
    if (!importer.ImportSWF(&parser.Root(), &clip) && clip.layers.empty()) {
        error = "the movie imported nothing: " + importer.report().error;
        return false;
    }
    LayOutImportedTexts(library);
    // The shapes are made: the memory their operations keep for the next one is not needed
    // while the frame is drawn.
    v2::ReleaseKeptShapeMemory();
    const SwfRect stage = parser.frameRect;
    // 20 twips make a pixel: 0 to 11000 gives 550. Widening to double before subtracting keeps
    // extreme bounds from overflowing.
    const double stageW = (double(stage.xmax) - stage.xmin) / 20, stageH = (double(stage.ymax) - stage.ymin) / 20;
    // One missing side replaces both, so a lone width is not kept.
    if (width <= 0 || height <= 0) width = parser.frameWidth, height = parser.frameHeight;
    CVGDevice device;
    // The sides are tested again because the movie's own stage size may be empty too.
    if (width <= 0 || height <= 0 || !device.Create(width, height)) {
        error = "the picture size is empty or too large";
        return false;
    }
    const uint32_t bg = parser.background;  // 0xRRGGBB
    device.background = kepColor((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF, 255);
    device.Clear();
    // Stage twips to picture twips: scaled to the requested size, the stage's corner at the origin.
    const double sx = stageW > 0 ? width / stageW : 1, sy = stageH > 0 ? height / stageH : 1;
    // The geometric mean gives one scale for uneven stretching: sx 2 and sy 0.5 give 1.
    device.scale = std::sqrt(sx * sy);  // filters are drawn at the picture's scale
    // With xmin -200 and sx 2 the offset is 400, which brings the left edge, scaled to -400, to 0.
    const kepMatrix m(float(sx), float(sy), 0, 0, TruncToInt32(-double(stage.xmin) * sx),
                      TruncToInt32(-double(stage.ymin) * sy));
    kepCharacterList frame;
    kepFrameRange range;
    clip.CollectCharacters(frame, range);
    device.DrawCharacterList(frame, m, kepCxform());

    out.width = width, out.height = height;
    out.filtersLeftOut = device.FrameFilters().Refused(), out.effectsCut = device.FrameFilters().Cut();
    out.partsLeftOut = device.FrameWalk().LeftOut();
    out.shapesLeftOut = importer.report().LeftOutForWork();
    // Drawn over the opaque stage colour, the picture is opaque: its colours are final.
    out.rgba = ExportPixelsRgba(device, 0, false);
    return true;
}

namespace {

DocumentReadResult ReadDocumentForExport(const std::vector<uint8_t>& document, std::string& error) {
    DocumentReadResult doc = ReadDocumentBytes(document.data(), document.size(), false);
    // The result is returned even on failure, so callers must test ok() before using settings.
    if (!doc.ok()) error = "the file is not a document that can be read: " + doc.detail;
    if (doc.shapesLeftEmpty > 0)
        std::fprintf(stderr, "plindoria-export: %u morph shapes of the document take too much work to rebuild and are left empty\n",
                     unsigned(doc.shapesLeftEmpty));
    return doc;
}

}  // namespace

bool ExportDocumentFirstFrame(const std::vector<uint8_t>& document, int32_t width, int32_t height,
                              ExportedPicture& out, std::string& error) {
    out = ExportedPicture{};
    DocumentReadResult doc = ReadDocumentForExport(document, error);
    if (!doc.ok()) return false;
    v2::ReleaseKeptShapeMemory();
    // A reference into doc, which therefore has to live until the pixels are copied.
    const DocSettings& settings = *doc.settings;
    if (width <= 0 || height <= 0) width = settings.canvasWidth, height = settings.canvasHeight;
    kepCharacterList frame;
    kepFrameRange range;
    settings.scene->CollectCharacters(frame, range);
    CVGDevice device;
    if (!RenderExportPicture(frame, settings.canvasWidth, settings.background, width, height, device)) {
        error = "the picture size is empty or too large";
        return false;
    }
    out.width = width, out.height = height;
    out.filtersLeftOut = device.FrameFilters().Refused(), out.effectsCut = device.FrameFilters().Cut();
    out.partsLeftOut = device.FrameWalk().LeftOut();
    // Unlike the movie path this passes true, keeping alpha, so places where nothing was drawn
    // stay transparent.
    out.rgba = ExportPixelsRgba(device, settings.background, true);
    return true;
}

bool ExportDocumentSvg(const std::vector<uint8_t>& document, const std::string& path, std::string& error,
                       int32_t& effectsLeftOut, std::string& kindsLeftOut, bool* partsLeftOut) {
    // Reset before reading, so a failed call reports no omissions.
    effectsLeftOut = 0;
    kindsLeftOut.clear();
    if (partsLeftOut != nullptr) *partsLeftOut = false;
    DocumentReadResult doc = ReadDocumentForExport(document, error);
    if (!doc.ok()) return false;
    // The writer gets a plain pointer to settings owned by doc, so doc must outlive it.
    SvgWriter writer(doc.settings.get(), path);
    if (!writer.Write()) {
        error = "the SVG file could not be written";
        return false;
    }
    effectsLeftOut = writer.EffectsLeftOut();
    // Each kind's text is a string resource formatted with its count; if formatting fails, that
    // kind yields an empty string.
    kindsLeftOut = writer.EffectsLeftOutText([](uint32_t id, int32_t count) {
        const FormatValue args[] = {int64_t{count}};
        return FormatChecked(LoadString(int(id)), args).value_or(std::string());
    });
    if (partsLeftOut != nullptr) *partsLeftOut = writer.PartsLeftOut();
    return true;
}
