#pragma once
// The process-wide data keeper of the user interface: it owns the document's library, knows the
// movie clip being edited and the library object whose timeline is open, and holds the version of
// the document being read. Readers do not consult it: they take the version and the target
// library from the stream they read (iBinStream's read context).

#include <cstdint>
#include <memory>

#include "model/binstream.h"

class kepLibrary;
class kepMovieClip;
class kepLayer;
class kepFrameClip;
class kepObj;

// Thread safety: user-interface thread only, const functions included.
class kepDataKeeper {
public:
    // The singleton, created with an empty library and version 1.62 at the first call.
    static kepDataKeeper* GetInstance();
    // Destroys the singleton (and its library with every object); the next GetInstance gives a
    // fresh one, which keeps the hooks of the one destroyed.
    static void Release();
    // Hands the document's library to the caller, who then frees it when it suits (a document
    // being replaced is freed after the new one is shown), and gives the keeper a fresh empty
    // one. The current clip and the edited object, which belong to that document, are forgotten.
    std::unique_ptr<kepLibrary> TakeDocumentLibrary();

    // -1 when the held version is older than (major, minor), 0 when equal, 1 when newer.
    int CompareVersion(uint8_t major, uint8_t minor) const {
        return CompareDocVersion(m_major, m_minor, major, minor);
    }
    void SetVersion(uint8_t major, uint8_t minor) {
        m_major = major;
        m_minor = minor;
    }
    uint8_t GetVersionMajor() const { return m_major; }
    uint8_t GetVersionMinor() const { return m_minor; }

    // The library in use: the document's own, or one lent with SetLibrary (the font previews
    // lend the application font library for a while).
    kepLibrary* GetLibrary() const { return m_lent ? m_lent : m_library.get(); }
    kepLibrary* GetDocumentLibrary() const { return m_library.get(); }
    // Lends a library the keeper does not own; null gives the document's library back.
    void SetLibrary(kepLibrary* lib) { m_lent = lib; }
    kepLibrary* GetLentLibrary() const { return m_lent; }

    kepMovieClip* GetCurrentClip() const { return m_currentClip; }
    void SetCurrentClip(kepMovieClip* clip) { m_currentClip = clip; }
    kepObj* GetEditedObject() const { return m_editedObject; }
    void SetEditedObject(kepObj* obj) { m_editedObject = obj; }

    // Where the user works: the current clip's current frame (0 without a clip); its layer at the
    // current layer index (null when the index is outside the layers); that layer's frame clip at
    // the current frame (null when there is none). The clip's timeline answers, through the hooks.
    int32_t GetCurrentFrame() const;
    kepLayer* GetCurrentLayer() const;
    kepFrameClip* GetCurrentFrameClip() const;

    // The timeline's view of a clip, installed by the timeline's registration
    // (RegisterTimelineTypes, timeline/keeper.cpp). Only the timeline makes the clips the keeper
    // holds, so holding one while the view is missing is a programming error (PL_CHECK). Release
    // hands the hooks on to the fresh keeper.
    struct Hooks {
        int32_t (*currentFrame)(const kepMovieClip& clip) = nullptr;
        kepLayer* (*currentLayer)(const kepMovieClip& clip) = nullptr;
        kepFrameClip* (*frameClip)(kepLayer& layer, int32_t frame) = nullptr;
    };
    void SetHooks(const Hooks& hooks) { m_hooks = hooks; }
    const Hooks& GetHooks() const { return m_hooks; }

    // Makes a reader for this keeper's document: its version and the library in use as target.
    void PrepareReader(iBinStream& in) const;

private:
    kepDataKeeper();
    ~kepDataKeeper();

    std::unique_ptr<kepLibrary> m_library;
    kepLibrary* m_lent = nullptr;          // non-owning: the lender keeps it alive while lent
    kepMovieClip* m_currentClip = nullptr;  // non-owning: owned by the document's timeline
    kepObj* m_editedObject = nullptr;       // non-owning: owned by the document library
    Hooks m_hooks;
    uint8_t m_major = 1;
    uint8_t m_minor = 62;
};
