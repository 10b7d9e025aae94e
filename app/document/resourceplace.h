#pragma once
// Putting resource elements (shape clips read from resource packages) onto the canvas: dropping one
// at a point, previewing one in place of the selected shape clip while the pointer hovers over it
// in the Resources pane, and replacing the selected shape clip by one.
//
// Dropping and replacing are one undo step each. The preview changes the selected key directly
// (no undo entry) and restores its object, matrix and colour transform when it ends; its clones
// are taken out of the library again, so an ended preview leaves the document as it was.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>

class kepObj;
class kepCharacterKey;
class TCommandGroup;

// A captured format of a placed key (outline, fill, effects) that can be given to another key.
// The format painter's folder provides it; the program's composition root hands it to the
// placement's hooks.
class IResourceFormat {
public:
    virtual ~IResourceFormat() = default;
    // Adds to the group (executing them) the commands that give the key the captured format.
    virtual void Apply(kepCharacterKey* key, TCommandGroup& group) = 0;
};
// Captures a key's format; null captures nothing.
using ResourceFormatCapture = std::unique_ptr<IResourceFormat> (*)(kepCharacterKey* key);

// Drops a copy of the object at the logical point (twips): one undo step that unselects what was
// selected, adds the copy to the library under the next symbol name and places it centred on the
// point, selected, in the current frame clip; then the free transform tool is chosen. Nothing
// without an object, a document library or a current frame clip.
void InsertLibraryObjectAt(const kepObj* object, int32_t x, int32_t y);

// The previews and replacements of one resource pane (it owns this, and shares it with its
// windows' lists): at most one preview at a time.
class CResourcePlacement {
public:
    struct Hooks {
        // The format a previewed or replacing element takes from the key it stands in for; without
        // one, the element keeps its own format.
        ResourceFormatCapture captureFormat = nullptr;
    };

    CResourcePlacement();
    ~CResourcePlacement();
    CResourcePlacement(const CResourcePlacement&) = delete;
    CResourcePlacement& operator=(const CResourcePlacement&) = delete;

    Hooks& GetHooks() { return m_hooks; }

    // With an object: shows a copy of it in place of the one selected shape clip, fitted into the
    // remembered object's place (FitReplacementMatrix, editor/instancecmds.h); the first call of a
    // preview remembers the key's object, matrix and colour transform. With null: ends the
    // preview, restoring what was remembered (and, with notify, refreshing the canvas). Nothing
    // unless exactly one shape clip is selected (ending excepted).
    void PreviewInSelection(const kepObj* object, bool notify);

    // Ends any preview and replaces the one selected shape clip by a copy of the object, scaled
    // into the old one's place, as one undo step.
    void ReplaceSelection(const kepObj* object);

    // True while a preview is shown.
    bool IsPreviewActive() const;
    // Whether a click would replace something: exactly one shape clip is selected.
    bool CanReplaceSelection() const;

    struct PreviewState;

private:
    Hooks m_hooks;
    std::unique_ptr<PreviewState> m_preview;
};
