#pragma once
// Where the user works and how keys are made: the key factory (kepSWFLibFactory, one process-wide
// instance through which every key of the timeline is created), NewCharacterKey for the editor's
// key commands, and the document body with its root scene. InstallKeeperClipView gives the data
// keeper (model/datakeeper.h) the timeline's view of its current clip: frame, layer, frame clip.
//
// Thread safety: the factory's CreateCharacterKey may run on several threads at once; the rest
// follows the objects it is given (one thread per document).

#include <cstdint>
#include <memory>
#include <string>

#include "timeline/movieclip.h"

// Installs the data keeper's hooks (kepDataKeeper::Hooks; RegisterTimelineTypes calls it; calling it
// again is harmless). They outlive kepDataKeeper::Release.
void InstallKeeperClipView();

class kepSWFLibFactory {
public:
    kepSWFLibFactory() = default;
    virtual ~kepSWFLibFactory() = default;
    kepSWFLibFactory(const kepSWFLibFactory&) = delete;
    kepSWFLibFactory& operator=(const kepSWFLibFactory&) = delete;

    // A new default key.
    virtual std::unique_ptr<kepCharacterKey> CreateCharacterKey();

    static kepSWFLibFactory& Instance();
};

// A key made by the factory that places object in clip with the matrix and colour transform; a
// video is centred on half its pixel size in twips. The key is not added to the clip, its colour
// mode is not derived and it has no per-frame characters: the caller (a key command) does that.
std::unique_ptr<kepCharacterKey> NewCharacterKey(kepFrameClip* clip, kepObj* object, const kepMatrix& m,
                                                 const kepCxform& c);

// The document body: the library section, then the root scene.
void WriteDocument(oBinStream& out, kepLibrary& library, kepScene& scene);
// Reads the body of a document of version (major, minor) into library and scene. False on
// damaged data: every object the read created is discarded, the scene is left empty (no layers)
// and error (optional) receives the reason.
bool ReadDocument(iBinStream& in, uint8_t major, uint8_t minor, kepLibrary& library, kepScene& scene,
                  std::string* error = nullptr);
