#pragma once
// Undoable edits of a frame's drawing shape: CCmdInsertShape gives a frame clip a drawing shape,
// CCmdMoveShape moves every point of a shape, and CCmdChangeShapeFromMemo undoes any other change
// by swapping the shape's styles and edges with a snapshot taken before the change. After every
// Execute and Unexecute the shape tweens that depend on the changed drawing rebuild before their
// next in-between frame. None of them merges with its neighbour.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/command.h"
#include "geometry/shape.h"

class kepFrameClip;

// A shape's fill styles, line styles and edge records; not its matrix nor its attached parts.
class CShapeSnapshot {
public:
    CShapeSnapshot() = default;
    virtual ~CShapeSnapshot() = default;
    CShapeSnapshot(const CShapeSnapshot&) = delete;
    CShapeSnapshot& operator=(const CShapeSnapshot&) = delete;

    // Replaces the snapshot's contents by the shape's.
    void Capture(const kepShape& shape);
    // Replaces the shape's styles and edges by the snapshot's.
    void Restore(kepShape& shape) const;

    const std::vector<kepShapeRecord>& Records() const { return records_; }

private:
    std::vector<std::unique_ptr<kepFillStyle>> fills_;
    std::vector<std::unique_ptr<kepLineStyle>> lines_;
    std::vector<kepShapeRecord> records_;
};

// The drawing of the current frame and the one it was made from changed: the shape tweens that
// start or end at the frame clip holding the shape, and at the current frame clip, rebuild before
// their next in-between frame.
void RefreshShapeTweens(const kepShape* shape);

// Sets the fill's matrix so that it covers the rectangle (twips): gradients scaled by width and
// height ÷ 32768 about the centre, a clipped bitmap stretched over it from its top-left corner, a
// tiled bitmap at 20 twips a pixel from there. Solid fills are left alone. Width and height below 1
// count as 1; a clipped bitmap without an image of some size keeps its matrix.
void FitFillStyleToRect(kepFillStyle& fill, const RECT& r);

class CCmdInsertShape : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kNameId = 135;
    // clip: non-owning, a frame clip of the document. The command owns the shape while not done.
    CCmdInsertShape(kepFrameClip* clip, std::unique_ptr<kepShape> shape);
    bool Execute() override;
    bool Unexecute() override;
    const kepShape* GetHeld() const { return held_.get(); }

private:
    kepFrameClip* clip_;
    std::unique_ptr<kepShape> held_;
    kepShape* shape_;  // non-owning view: owned by held_ or by the frame clip
    std::unique_ptr<kepShape> previous_;  // a drawing the clip had before, while done
};

class CCmdMoveShape : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kNameId = 142;
    // shape: non-owning, a frame's drawing shape or one of its parts.
    CCmdMoveShape(kepShape* shape, int32_t dx, int32_t dy);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Move(int32_t dx, int32_t dy);
    kepShape* shape_;
    int32_t dx_, dy_;
};

// The protocol: build the command (it takes the snapshot), change the shape directly, then execute
// the command (normally as a child of a TCommandGroupX). The first Execute keeps the shape as the
// caller made it; every later Unexecute and Execute swaps the shape's contents with the snapshot.
class CCmdChangeShapeFromMemo : public CCmdUpdateObj<TCommand> {
public:
    // The names of the memos the selection makes: the cut of a part out of its drawing as it is
    // selected ("Select") and its merge back as everything is unselected ("Unselect All").
    static constexpr std::uint32_t kSelectNameId = 131;
    static constexpr std::uint32_t kUnselectAllNameId = 137;

    CCmdChangeShapeFromMemo(std::uint32_t nameId, kepShape* shape);
    bool Execute() override;
    bool Unexecute() override;
    // A selection's cut or merge: the drawing with its parts stays the same picture.
    bool IsSelectionOnly() const override
    {
        return GetNameId() == kSelectNameId || GetNameId() == kUnselectAllNameId;
    }
    // Puts the snapshot back into the shape without executing: for a caller whose change failed
    // half way before the command was executed.
    void RollBack();

private:
    void Swap();
    bool first_ = true;
    kepShape* shape_;  // non-owning: a frame's drawing shape
    std::unique_ptr<CShapeSnapshot> snapshot_;
};

// The memo protocol with a guard: the snapshot is taken, the change made, and when the change
// fails half way the shape gets its snapshot back before the failure goes on.
template <class Change>
std::unique_ptr<CCmdChangeShapeFromMemo> ChangeWithMemo(std::uint32_t nameId, kepShape* shape, Change&& change)
{
    auto memo = std::make_unique<CCmdChangeShapeFromMemo>(nameId, shape);
    try {
        change();
    } catch (...) {
        memo->RollBack();
        throw;
    }
    return memo;
}
