#pragma once
// The document file (.pdz): a header, then the document's library and root scene as the model's
// streams write them.
//
// Header, little-endian: u32 9 and the magic "Plindoria" (a string; the wide string form is read
// too); u8 file version (2: a property map follows; any other value: none); u8 model version
// major and minor (the writer always writes 3.2); i32 stage width, height and background colour;
// when the file version is 2, i32 property count and the properties (key string, IEEE-754 double,
// low word first) in key byte order. The library and the scene follow.
//
// Reading builds the whole document (library and settings with their scene) away from the open
// one, through the stream's read context, and flattens its layers into one; only a complete,
// sound document is handed back. Stage sizes outside kMinStageSize .. kMaxStageSize are clamped.
// The shapes it planarizes share one total of work (kMaxDocumentPlanarizeWork).
//
// Thread safety: the functions may run on several threads at once for different documents (each
// read fills its own library); the object type registration must be done before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "geometry/planarshape.h"
#include "model/library.h"
#include "timeline/docsettings.h"

class oBinStream;

inline constexpr std::string_view kDocumentMagic = "Plindoria";
inline constexpr uint8_t kDocumentFileVersion = 2;
// The shortest file the reader looks at.
inline constexpr size_t kMinDocumentFileSize = 23;
// The planarizing work of one document read together, past one chord per edge: the shapes
// stored non-planar (written by another program, or damaged) and the start and end shapes every
// morph shape rebuilds from its blob. Two shapes at one shape's bound (geometry/planarshape.h),
// as one SWF import's total, to which each morph shape's record adds what its bytes pay for
// (MorphRecordWork, geometry/morphshape.h): what this program saves reads back whole (its
// shapes are stored planar, and each morph holds the shapes it was rebuilt as, which pay for
// rebuilding it again), while the work of a read follows the file's size. Past it the read
// refuses what it reads as the per-shape bound does: a stored shape ends the read as damaged
// data, a morph shape is left empty and counted (DocumentReadResult::shapesLeftEmpty).
inline constexpr uint64_t kMaxDocumentPlanarizeWork = 2 * v2::kMaxPlanarizeWork;
// The stage size the editor accepts, in pixels.
inline constexpr int32_t kMinStageSize = 10;
inline constexpr int32_t kMaxStageSize = 2880;

// String ids of the document's messages (the user interface shows them).
inline constexpr uint32_t kMsgSaveFailed = 194;    // "Failed to save document: %s" (system error text)
inline constexpr uint32_t kMsgNotADocument = 198;  // "'%s' is not a valid Plindoria document!" (path)
inline constexpr uint32_t kMsgOpenFailed = 199;    // "Failed to open document: %s" (system error text)
// "'%s' was opened, but some of its shapes take too much work to rebuild and are left empty." (path)
inline constexpr uint32_t kMsgShapesLeftEmpty = 197;

enum class DocumentReadError {
    kNone,
    kTooShort,  // fewer than kMinDocumentFileSize bytes
    kBadMagic,  // the magic is not exactly "Plindoria"
    kDamaged,   // header or body truncated or inconsistent
};

struct DocumentReadResult {
    DocumentReadError error = DocumentReadError::kNone;
    std::string detail;  // what was wrong, for logs and tests
    uint8_t fileVersion = 0;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    // Set only when error is kNone: the read library and the settings holding the flattened scene
    // (whose keys place objects of that library).
    std::unique_ptr<kepLibrary> library;
    std::unique_ptr<DocSettings> settings;
    // Morph shapes read empty because rebuilding them was past the read's work (the user is told).
    uint32_t shapesLeftEmpty = 0;
    bool ok() const { return error == DocumentReadError::kNone; }
};

// Reads a whole document file held in memory. reattachKeys: every key re-attaches its object (a
// template is being opened). shapeWork: the read's total of planarizing work before what morph
// shapes add to it (the tests read heavy documents at smaller settings). Never throws for
// damaged input.
DocumentReadResult ReadDocumentBytes(const uint8_t* data, size_t size, bool reattachKeys,
                                     uint64_t shapeWork = kMaxDocumentPlanarizeWork);

// Writes header, library and scene of the document in the current format (file version 2, model
// version 3.2).
void WriteDocumentFile(oBinStream& out, const DocSettings& settings, kepLibrary& library);

// Turns every layer of the scene into one, keeping the picture the stage shows (frame 0: the
// editor has no other): the first frame clip of the last layer (the target) receives the keys of
// the frame clips of every layer that show at frame 0, visiting layers from the last to the first,
// so the first (top) layer's keys end up last and everything stacks as it was drawn. A clip's
// drawing is drawn over its keys: the drawing of a removed layer's clip becomes a shape clip object
// (added to library) placed at that clip's place, above its keys, and the target's own drawing,
// when keys of other layers come over it, becomes one too, between its keys and theirs. What later
// frames hold is never shown and is not moved onto the stage: the last layer's later clips keep
// their keys, and those of removed layers go with them, as do their actions and sounds (the
// objects stay in the library). A hidden layer showed nothing, and nothing of it comes onto the
// stage: its keys of frame 0 go (the objects they place stay in the library) and its drawing there
// becomes a shape clip object of the library that is placed nowhere; the last layer's own clip
// included when that layer is hidden. The layer left is shown and not locked, so that it can be
// edited. A scene without layers gets a new document's layer, a last layer without frame clips a
// one-frame clip. With reattachKeys every key re-attaches the object it holds. Layer 0 becomes
// current.
void FlattenLayers(kepScene& scene, kepLibrary& library, bool reattachKeys);
