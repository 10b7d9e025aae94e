/*
 * Undoable changes to a drawing: putting one into a frame clip, shifting it, and swapping its
 * whole content with a stored snapshot. Each command changes the model, marks the affected shape
 * tweens stale and has the editor redraw; undo goes through the same steps. The snapshot command
 * is created before its change is made, so its first Execute only announces the change and later
 * runs exchange the two states. A drawing taken out of its clip is owned by the command until it
 * is put back.
 */
#include "editor/shapecmds.h"

#include <algorithm>

#include "editor/selectcmds.h"
#include "editor/shapeeditor.h"
#include "model/datakeeper.h"
#include "model/image.h"
#include "timeline/frameclip.h"

// ---- CShapeSnapshot ----

void CShapeSnapshot::Capture(const kepShape& shape)
{
    // Emptied first, so a snapshot can be captured again without keeping older content. Styles are
    // cloned, so later edits to the shape's own styles do not reach the snapshot.
    fills_.clear();
    lines_.clear();
    records_.clear();
    for (const auto& f : shape.FillStyles())
        fills_.push_back(f->Clone());
    for (const auto& l : shape.LineStyles())
        lines_.push_back(l->Clone());
    kepShape::RecordEnumerator e = shape.EnumRecords();
    while (const kepShapeRecord* r = e.Next())
        records_.push_back(*r);
}

// Clones the styles once more instead of handing them over, so the snapshot stays whole and can be
// restored again. They are added in the order they were captured.
void CShapeSnapshot::Restore(kepShape& shape) const
{
    shape.ClearFillStyles();
    shape.ClearLineStyles();
    for (const auto& f : fills_)
        shape.AddFillStyle(f->Clone());
    for (const auto& l : lines_)
        shape.AddLineStyle(l->Clone());
    shape.SetRecords(records_.data(), static_cast<int32_t>(records_.size()), false);
}

// ---- tween refresh ----

void RefreshShapeTweens(const kepShape* shape)
{
    // A null shape refreshes the current frame clip only, because FindFrameClipOfShape returns
    // null for it.
    kepFrameClip* current = kepDataKeeper::GetInstance()->GetCurrentFrameClip();
    if (current != nullptr)
        current->MarkShapeTweensStale();
    // The changed drawing may lie on another layer than the current one (a net selection cuts
    // every layer's drawing): its own clip's tweens are stale as well.
    kepFrameClip* own = FindFrameClipOfShape(shape);
    if (own != nullptr && own != current)
        own->MarkShapeTweensStale();
}

// ---- CCmdInsertShape ----

CCmdInsertShape::CCmdInsertShape(kepFrameClip* clip, std::unique_ptr<kepShape> shape)
    : CCmdUpdateObj<TCommand>(kNameId), clip_(clip), held_(std::move(shape)), shape_(held_.get())
{
}

bool CCmdInsertShape::Execute()
{
    if (clip_ == nullptr || !held_)
        return false;
    // A drawing the clip already had is kept for undo rather than deleted.
    previous_ = clip_->TakeShape();
    // Leaves held_ empty, so a second Execute without an undo between them returns false;
    // Unexecute fills it again for redo.
    clip_->SetShape(std::move(held_));
    RefreshShapeTweens(shape_);
    TShapeEditor::GetInstance()->OnSelectionChanged();
    SwapUniqueId();
    return TCommand::Execute();
}

bool CCmdInsertShape::Unexecute()
{
    // Takes the drawing back only if the clip still has this one.
    if (clip_->GetShape() == shape_)
        held_ = clip_->TakeShape();
    if (previous_)
        clip_->SetShape(std::move(previous_));
    // The drawing has already left the clip and can no longer be used to find it, so the clip is
    // marked directly and the call below covers the current one.
    clip_->MarkShapeTweensStale();
    RefreshShapeTweens(nullptr);
    TShapeEditor::GetInstance()->OnSelectionChanged();
    SwapUniqueId();
    return TCommand::Unexecute();
}

// ---- CCmdMoveShape ----

CCmdMoveShape::CCmdMoveShape(kepShape* shape, int32_t dx, int32_t dy)
    : CCmdUpdateObj<TCommand>(kNameId), shape_(shape), dx_(dx), dy_(dy)
{
}

void CCmdMoveShape::Move(int32_t dx, int32_t dy)
{
    auto shift = [dx, dy](POINT& p) {
        // Unsigned addition wraps where signed overflow would be undefined, so undo gets the exact
        // value back: 2147483647 moved by 1 becomes -2147483648, and moving by -1 returns it.
        p.x = static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(dx));
        p.y = static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(dy));
    };
    for (v2::Path* path = shape_->firstPath; path != nullptr; path = path->next) {
        for (v2::Edge* e = path->first; e != nullptr; e = e->next) {
            shift(e->start);
            // Every edge stores both of its ends, so both are shifted; the control point is moved
            // only for a curved edge.
            shift(e->end);
            if (!e->straight)
                shift(e->control);
        }
    }
    shape_->MarkDirty();
    RefreshShapeTweens(shape_);
    TShapeEditor* editor = TShapeEditor::GetInstance();
    editor->InvalidateView();
    editor->UpdateView();
}

bool CCmdMoveShape::Execute()
{
    if (shape_ == nullptr)
        return false;
    Move(dx_, dy_);
    SwapUniqueId();
    return TCommand::Execute();
}

bool CCmdMoveShape::Unexecute()
{
    Move(-dx_, -dy_);
    SwapUniqueId();
    return TCommand::Unexecute();
}

// ---- CCmdChangeShapeFromMemo ----

CCmdChangeShapeFromMemo::CCmdChangeShapeFromMemo(std::uint32_t nameId, kepShape* shape)
    : CCmdUpdateObj<TCommand>(nameId), shape_(shape), snapshot_(std::make_unique<CShapeSnapshot>())
{
    if (shape_ != nullptr)
        snapshot_->Capture(*shape_);
}

// The current state is captured before the old one is restored, so snapshot_ always ends up with
// the state the shape does not have.
void CCmdChangeShapeFromMemo::Swap()
{
    auto now = std::make_unique<CShapeSnapshot>();
    now->Capture(*shape_);
    snapshot_->Restore(*shape_);
    snapshot_ = std::move(now);
}

// Works only until the first Execute, for a change already made whose command never ran;
// afterwards Unexecute is the way back.
void CCmdChangeShapeFromMemo::RollBack()
{
    if (shape_ != nullptr && first_)
        snapshot_->Restore(*shape_);
}

bool CCmdChangeShapeFromMemo::Execute()
{
    if (shape_ == nullptr)
        return false;
    if (first_)
        first_ = false;
    else
        Swap();
    RefreshShapeTweens(shape_);
    TShapeEditor::GetInstance()->OnSelectionChanged();
    SwapUniqueId();
    return TCommand::Execute();
}

bool CCmdChangeShapeFromMemo::Unexecute()
{
    Swap();
    RefreshShapeTweens(shape_);
    TShapeEditor::GetInstance()->OnSelectionChanged();
    SwapUniqueId();
    return TCommand::Unexecute();
}

void FitFillStyleToRect(kepFillStyle& fill, const RECT& r)
{
    // A rectangle without width or height still gives the fill a size (no zero scale).
    const double w = std::max(double(r.right) - r.left, 1.0), h = std::max(double(r.bottom) - r.top, 1.0);
    if (fill.IsGradient()) {
        // The matrix scales by size and is placed at the rectangle's centre. A width of 65536
        // gives a scale of 2, and sides at 100 and 301 give a centre of 200, truncated from 200.5.
        fill.gradientMatrix = kepMatrix(float(w / 32768.0), float(h / 32768.0), 0, 0,
                                        TruncToInt32((double(r.left) + r.right) / 2),
                                        TruncToInt32((double(r.top) + r.bottom) / 2));
    } else if (fill.type == kepFillClippedBitmap) {
        // Without an image of some size the matrix stays as it is.
        if (fill.image == nullptr || fill.image->GetWidth() == 0 || fill.image->GetHeight() == 0) return;
        // Stretches the image over the rectangle from its top left corner: a width of 4000 with an
        // image width of 200 gives a scale of 20.
        fill.bitmapMatrix = kepMatrix(float(w / fill.image->GetWidth()), float(h / fill.image->GetHeight()), 0, 0,
                                      r.left, r.top);
    } else if (fill.type == kepFillTiledBitmap) {
        // The scale is fixed, so only the rectangle's top left corner matters here, not its size.
        fill.bitmapMatrix = kepMatrix(20.0f, 20.0f, 0, 0, r.left, r.top);
    }
}
