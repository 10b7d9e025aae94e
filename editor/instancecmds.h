#pragma once
// Library and instance commands: put an object into the document library (CCmdInsertObj), place
// a character key on a frame clip (CCmdInsertCharacterKey, CCmdInsertInstance, CCmdCreateInstance),
// take keys and selected parts off the canvas (CCmdRemoveInstance) and make a key show another
// object in the old one's place (CCmdReplaceObj). Ownership of an inserted object or key moves to
// the document on Execute and back to the command on Unexecute; a command destroyed while it holds
// something frees it. None of them merges with its neighbour.
//
// "ChangeMovie" is sent with kind 1 / 2 (object inserted / removed: kind, object, 0, 0, 0, 0) and
// 7 / 8 (key inserted / removed: kind, owner object of the layer's movie clip, layer, frame clip,
// key, 0).
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/command.h"
#include "model/valuetypes.h"
#include "timeline/charkey.h"

class kepFrameClip;

// Sends "ChangeMovie" with the change; nothing when the subject is not registered.
void NotifyChangeMovie(std::int32_t kind, NotifyArg first, NotifyArg second, NotifyArg third, NotifyArg fourth,
                       NotifyArg fifth);
// "ChangeMovie" kind 7 (inserted) or 8 (removed) for a key of a frame clip.
void NotifyKeyChange(std::int32_t kind, kepCharacterKey* key);

// Untransformed scale factors and angles of a matrix, as the transform commands read them: the
// parts of kepMatrixParts.
double KeyMatrixScaleX(const kepMatrix& m);
double KeyMatrixScaleY(const kepMatrix& m);
double KeyMatrixRotateX(const kepMatrix& m);  // radians
double KeyMatrixRotateY(const kepMatrix& m);  // radians

// The matrix that shows an object of bounds newBounds in the place where matrix k showed one of
// bounds oldBounds: k's angles, and its scales times one factor so that the larger transformed
// extent matches (1 without extent on either side); the new bounds' centre lands on the old
// bounds' transformed centre (centres in integer halves, the translation truncated).
kepMatrix FitReplacementMatrix(const kepMatrix& k, const RECT& oldBounds, const RECT& newBounds);

class CCmdInsertObj : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 138;
    explicit CCmdInsertObj(std::unique_ptr<kepObj> object);
    // False without a document library.
    bool Execute() override;
    bool Unexecute() override;
    // The object (owned by the command while not done, by the library while done).
    kepObj* GetObject() const { return object_; }

private:
    std::unique_ptr<kepObj> held_;
    kepObj* object_;
};

class CCmdInsertCharacterKey : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 141;
    // clip: non-owning, a frame clip of the document. The command owns the key while not done.
    CCmdInsertCharacterKey(kepFrameClip* clip, std::unique_ptr<kepCharacterKey> key);
    // Appends the key on top of the clip, selected. False without a frame clip.
    bool Execute() override;
    bool Unexecute() override;
    kepCharacterKey* GetKey() const { return key_; }

private:
    kepFrameClip* clip_;
    std::unique_ptr<kepCharacterKey> held_;
    kepCharacterKey* key_;
};

class CCmdInsertInstanceBase : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kNameId = 141;
    CCmdInsertInstanceBase(kepFrameClip* clip, kepObj* object, const kepMatrix& m, const kepCxform& c);
    // False when the key has no frame clip or no object.
    bool Execute() override;
    bool Unexecute() override;
    kepCharacterKey* GetKey() const { return key_; }

private:
    std::unique_ptr<kepCharacterKey> held_;
    kepCharacterKey* key_;
};

class CCmdInsertInstance : public TCommandGroup {
public:
    static constexpr std::uint32_t kNameId = 141;
    CCmdInsertInstance(kepFrameClip* clip, kepObj* object, const kepMatrix& m, const kepCxform& c);
    // The first run makes the child that places the key; later runs redo it.
    bool Execute() override;
    // The placed key, once the child exists.
    kepCharacterKey* GetKey() const;

private:
    kepFrameClip* clip_;  // non-owning
    // The library object, found by unique id when the first run places it: another path may
    // have deleted it since the command was made.
    std::uint64_t objectId_;
    kepMatrix matrix_;
    kepCxform cxform_;
};

class CCmdCreateInstance : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 223;
    // On the current frame clip, translated to the position.
    CCmdCreateInstance(kepObj* object, POINT position);
    // False (nothing recorded) without a current frame clip.
    bool Execute() override;
    bool Unexecute() override;
    kepCharacterKey* GetKey() const { return child_->GetKey(); }

private:
    std::unique_ptr<CCmdInsertInstance> child_;
};

class CCmdRemoveInstance : public CCmdUpdateObj<TCommandGroup> {
public:
    static constexpr std::uint32_t kNameId = 151;
    // Deep-copies the list (keys and parts stay shared).
    explicit CCmdRemoveInstance(const kepCharacterList& characters);
    // False when the list names no key in a frame clip and no attached part.
    bool Execute() override;
    bool Unexecute() override;

private:
    // Puts the removed keys back at their places, last removed first.
    void PutKeysBack(bool notify);
    kepCharacterList characters_;
    std::vector<std::int32_t> positions_;
    // The removed keys, while done (parallel to the kind-0 entries that were found).
    std::vector<std::unique_ptr<kepCharacterKey>> removed_;
    std::vector<kepFrameClip*> removedFrom_;
};

class CCmdReplaceObj : public TCommand {
public:
    // key: non-owning. The command owns the new object while not done.
    CCmdReplaceObj(kepCharacterKey* key, std::unique_ptr<kepObj> object);
    bool Execute() override;
    bool Unexecute() override;
    const kepMatrix& GetNewMatrix() const { return newMatrix_; }

private:
    kepCharacterKey* key_;
    // The objects by unique id (found in the document library on each run): the old one stays
    // in the library, where another path may delete it; the new one is the library's while done.
    std::uint64_t oldObjectId_ = 0;
    std::unique_ptr<kepObj> held_;
    std::uint64_t newObjectId_ = 0;
    kepMatrix oldMatrix_, newMatrix_;
    kepCxform oldCxform_, newCxform_;
    int32_t oldCentreX_ = 0, oldCentreY_ = 0;  // the key's transform origin before
};
