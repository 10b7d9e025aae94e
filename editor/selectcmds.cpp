#include "editor/selectcmds.h"

#include <algorithm>
#include <vector>

#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

// The movie clip of a frame clip's layer, or null.
kepMovieClip* MovieClipOf(const kepFrameClip* clip)
{
    if (clip == nullptr || clip->layer == nullptr)
        return nullptr;
    return clip->layer->owner;
}

// Makes the frame clip's layer the current layer of its movie clip and returns the index that was
// current; -1 (and nothing changed) without a movie clip.
int32_t MakeLayerCurrent(kepFrameClip* clip, bool& changed)
{
    changed = false;
    kepMovieClip* m = MovieClipOf(clip);
    if (m == nullptr)
        return -1;
    const int32_t saved = m->GetCurrentLayerIndex();
    m->SetCurrentLayerIndex(m->GetLayerIndex(clip->layer));
    changed = true;
    NotifySubject(kSubjectChangeCurLayer, 0);
    return saved;
}

void RestoreLayer(kepFrameClip* clip, int32_t saved)
{
    kepMovieClip* m = MovieClipOf(clip);
    if (m == nullptr)
        return;
    m->SetCurrentLayerIndex(saved);
    NotifySubject(kSubjectChangeCurLayer, 0);
}

void SelectionRedraw()
{
    TShapeEditor* editor = TShapeEditor::GetInstance();
    editor->SetNeedsFullRedraw();
    NotifySubject(kSubjectSelect, 0);
    editor->InvalidateView();
    editor->UpdateView();
}

}  // namespace

kepFrameClip* FindFrameClipOfShape(const kepShape* shape)
{
    if (shape == nullptr)
        return nullptr;
    while (shape->GetOwner() != nullptr)
        shape = shape->GetOwner();
    kepMovieClip* clip = kepDataKeeper::GetInstance()->GetCurrentClip();
    if (clip == nullptr)
        return nullptr;
    for (const auto& layer : clip->layers)
        for (const auto& fc : layer->clips)
            if (fc->GetShape() == shape)
                return fc.get();
    return nullptr;
}

// ---- CCmdSelectKey ----

bool CCmdSelectKey::Execute()
{
    if (key_ == nullptr)
        return false;
    const uint16_t flags = key_->flags;
    wasSelected_ = key_->IsSelected();
    kepMovieClip* m = MovieClipOf(key_->clip);
    const int32_t layerBefore = m != nullptr ? m->GetCurrentLayerIndex() : -1;
    try {
        if (select_ != 0) {
            key_->SetSelected(true);
            bool changed = false;
            savedLayerIndex_ = MakeLayerCurrent(key_->clip, changed);
        } else {
            key_->SetSelected(false);
        }
        SelectionRedraw();
    } catch (...) {
        // A failing observer: the command is dropped, so the model goes back as it was.
        key_->flags = flags;
        if (m != nullptr)
            m->SetCurrentLayerIndex(layerBefore);
        throw;
    }
    return TCommand::Execute();
}

bool CCmdSelectKey::Unexecute()
{
    // The bit goes back to what Execute found: selecting a key that was already selected (a
    // Shift-marquee over it) must leave it selected when undone.
    key_->SetSelected(wasSelected_);
    if (select_ != 0)
        RestoreLayer(key_->clip, savedLayerIndex_);
    SelectionRedraw();
    return TCommand::Unexecute();
}

// ---- CCmdSelectShape ----

CCmdSelectShape::CCmdSelectShape(kepShape* container, std::unique_ptr<kepShape> part, std::uint32_t nameId)
    : CCmdUpdateObj<TCommand>(nameId), container_(container), part_(part.get()), held_(std::move(part)),
      select_(1)
{
}

CCmdSelectShape::CCmdSelectShape(kepShape* container, kepShape* attachedPart, std::uint32_t nameId)
    : CCmdUpdateObj<TCommand>(nameId), container_(container), part_(attachedPart), select_(0)
{
}

void CCmdSelectShape::Attach()
{
    if (!held_)
        return;  // already attached (or never held): nothing to give
    held_->selectedFlag = 1;
    container_->Attach(std::move(held_));
    // Back to its place: the parts after it move behind it again, in their order.
    std::vector<kepShape*> after;
    const auto& parts = container_->Attached();
    for (size_t i = index_; i < parts.size() - 1; ++i)
        after.push_back(parts[i].get());
    for (kepShape* p : after)
        container_->Attach(container_->Detach(p));
}

void CCmdSelectShape::Detach()
{
    const auto& parts = container_->Attached();
    const auto at = std::find_if(parts.begin(), parts.end(), [this](const auto& p) { return p.get() == part_; });
    const size_t index = static_cast<size_t>(at - parts.begin());
    std::unique_ptr<kepShape> part = container_->Detach(part_);
    if (!part)
        return;  // not attached here: the container keeps what it has
    part->selectedFlag = 0;
    index_ = index;
    held_ = std::move(part);
}

void CCmdSelectShape::SetCurrentLayer(bool restore)
{
    kepFrameClip* clip = FindFrameClipOfShape(container_);
    if (restore) {
        RestoreLayer(clip, savedLayerIndex_);
    } else {
        bool changed = false;
        savedLayerIndex_ = MakeLayerCurrent(clip, changed);
    }
}

bool CCmdSelectShape::Execute()
{
    if (container_ == nullptr || part_ == nullptr)
        return false;
    kepMovieClip* m = MovieClipOf(FindFrameClipOfShape(container_));
    const int32_t layerBefore = m != nullptr ? m->GetCurrentLayerIndex() : -1;
    try {
        if (select_ != 0) {
            Attach();
            SetCurrentLayer(false);
        } else {
            Detach();
        }
        SelectionRedraw();
    } catch (...) {
        // A failing observer: the command is dropped, so the part goes back where it was.
        if (select_ != 0)
            Detach();
        else
            Attach();
        if (m != nullptr)
            m->SetCurrentLayerIndex(layerBefore);
        throw;
    }
    SwapUniqueId();
    return TCommand::Execute();
}

bool CCmdSelectShape::Unexecute()
{
    if (select_ != 0) {
        Detach();
        SetCurrentLayer(true);
    } else {
        Attach();
    }
    SelectionRedraw();
    SwapUniqueId();
    return TCommand::Unexecute();
}
