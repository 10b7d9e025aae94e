#pragma once
// Undoable selection: CCmdSelectKey selects or unselects one character key (bit 0 of its flags),
// CCmdSelectShape attaches a part shape to a frame's drawing shape as a selected part, or detaches
// it. Selecting something makes its layer the current layer of its movie clip; undoing the
// selection brings back the layer that was current before. Every Execute and Unexecute marks the
// editor's selection cache dirty, notifies "Select" once and redraws. Neither command merges.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>

#include "editor/command.h"
#include "geometry/shape.h"
#include "timeline/charkey.h"

class kepFrameClip;
class kepMovieClip;

// The frame clip of the current movie clip whose drawing shape is the shape (a part attached to
// a drawing counts as its drawing's), or null.
kepFrameClip* FindFrameClipOfShape(const kepShape* shape);

class CCmdSelectKey : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 131;
    // key: non-owning, a key of the document's timeline.
    CCmdSelectKey(kepCharacterKey* key, bool select) : TCommand(kNameId), key_(key), select_(select ? 1 : 0) {}
    bool Execute() override;
    bool Unexecute() override;
    bool IsSelectionOnly() const override { return true; }

private:
    kepCharacterKey* key_;
    std::int32_t select_;
    std::int32_t savedLayerIndex_ = -1;
    bool wasSelected_ = false;  // the key's selected bit before Execute
};

class CCmdSelectShape : public CCmdUpdateObj<TCommand> {
public:
    // Attaches part to container as a selected part (select 1). The command owns the part while
    // it is not attached (before Execute and after undo).
    CCmdSelectShape(kepShape* container, std::unique_ptr<kepShape> part, std::uint32_t nameId);
    // Detaches the attached part from container (select 0); the command owns it while detached.
    CCmdSelectShape(kepShape* container, kepShape* attachedPart, std::uint32_t nameId);
    bool Execute() override;
    bool Unexecute() override;
    bool IsSelectionOnly() const override { return true; }

    kepShape* GetContainer() const { return container_; }
    kepShape* GetPart() const { return part_; }
    bool IsSelect() const { return select_ != 0; }
    // True while the command holds the part (it is not attached).
    bool HoldsPart() const { return held_ != nullptr; }

private:
    void Attach();
    void Detach();
    void SetCurrentLayer(bool restore);

    kepShape* container_;  // non-owning: a frame clip's drawing shape
    kepShape* part_;       // non-owning view of the part; owned by held_ or by container_
    std::unique_ptr<kepShape> held_;
    // Where the part stood among the container's parts when it was detached: it goes back there,
    // so the parts keep their order (and the stored drawing its bytes) over undo and redo.
    size_t index_ = SIZE_MAX;
    std::int32_t select_;
    std::int32_t savedLayerIndex_ = -1;
};
